// Translating dictionaries: a view of a dictionary whose names and values
// are UTF-8 (the variables of a received message) in the client's
// character set. What they converted is kept in their own entries.
#pragma once

#include "support/strdict.h"

class CharSetCvt;
class Error;

// Converts on the fly both ways: lookups and enumeration convert from
// UTF-8, stores convert to UTF-8. A conversion that fails is remembered,
// so that VarMissing can tell which bytes could not be translated.
class TransDict : public StrBufDict {
  public:
    // Takes ownership of cvt (UTF-8 to the client's set) and makes its
    // reverse.
    TransDict(StrDict *other, CharSetCvt *cvt);
    TransDict(const TransDict &) = delete;
    TransDict &operator=(const TransDict &) = delete;
    ~TransDict() override;

    StrPtr *FindVar(const StrPtr &name) override;
    void PutVar(const StrPtr &name, const StrPtr &value) override;
    int VarAt(int i, StrRef &name, StrRef &value) override;
    void VarMissing(const StrPtr &name, Error *e) override;

    // The converter from UTF-8 to the client's set.
    CharSetCvt *Converter() { return cvt; }
    // The error of the latest conversion (0 when it went through).
    int LastError() const { return lastError; }

  private:
    StrDict *other;
    CharSetCvt *cvt;
    CharSetCvt *reverse;
    int lastError = 0;
    StrBuf failed; // the text whose conversion failed last
};

// A read-only view that never fails: a character the client's set cannot
// hold comes out as "?".
class TransDictQues : public StrBufDict {
  public:
    // Neither is owned.
    TransDictQues(StrDict *other, CharSetCvt *cvt) : other(other), cvt(cvt) {}

    StrPtr *FindVar(const StrPtr &name) override;

  private:
    StrDict *other;
    CharSetCvt *cvt;
};
