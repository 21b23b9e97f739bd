// The values of one form. SpecData is the interface through which
// Spec::Format and Spec::Parse read and store values one at a time;
// SpecDataTable keeps them in a dictionary under the field tags (list
// values under the tag followed by their index: View0, View1, ...).
//
// The base class also offers a word level for subclasses that store word
// values split: SetLine splits a word-type value into words and checks the
// field's word count, GetLine joins the words again; a subclass then
// implements Get and Set.
#pragma once

#include "support/error.h"
#include "support/spec.h"
#include "support/strbuf.h"

class StrDict;

class SpecData {
  public:
    SpecData() = default;
    SpecData(const SpecData &) = delete;
    SpecData &operator=(const SpecData &) = delete;
    virtual ~SpecData();

    // Value x of field f, or null; *cmt receives the value's comment or
    // null. The text stays valid until the next call.
    virtual StrPtr *GetLine(SpecField *f, int x, const char **cmt);
    virtual void SetLine(SpecField *f, int x, const StrPtr *value, Error *e);
    // The word level: words ends with a null pointer.
    virtual int RawGet(SpecField *f, int x, char **words, const char **cmt);
    virtual void RawSet(SpecField *f, int x, char **words, Error *e);
    // The hooks a word-level subclass implements. Get without one is a
    // program fault and ends the program; Set reports it in e.
    virtual int Get(SpecField *f, int x, char **words, const char **cmt);
    virtual void Set(SpecField *f, int x, char **words, Error *e);

    // Splits text in place into at most SpecField::kMaxWords words (a
    // word in double quotes may hold blanks; the quotes go); returns the
    // count and ends the list with a null pointer.
    static int SplitWords(char *text, char **words);
    // The words joined by single blanks; an empty word or one holding
    // white space or '#' is written in double quotes.
    static void JoinWords(char *const *words, int n, StrBuf *out);

  protected:
    StrBuf line;
    char *words[SpecField::kMaxWords + 1] = {};
};

class SpecDataTable : public SpecData {
  public:
    // Uses dict, or a dictionary of its own when dict is null.
    explicit SpecDataTable(StrDict *dict = nullptr);
    ~SpecDataTable() override;

    StrPtr *GetLine(SpecField *f, int x, const char **cmt) override;
    void SetLine(SpecField *f, int x, const StrPtr *value, Error *e) override;

    StrDict *Dict() { return dict; }

  private:
    StrDict *dict;
    int ownsDict;
};
