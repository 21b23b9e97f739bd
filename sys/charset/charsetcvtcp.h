// Converters between the system's UTF-8 and the Microsoft double-byte
// code pages 949 (Korean), 936 (simplified Chinese) and 950 (traditional
// Chinese), driven by sorted static tables.
#pragma once

#include "sys/charset/charsetcvt.h"

// A code page to UTF-8: a lead byte and the byte after it form a
// two-byte code; bytes below 0x80 are themselves; every other code is
// looked up.
class CharSetCvtCptoUTF8 : public CharSetCvt {
  public:
    // Keeps the pointer, not a copy: the table must outlive the converter and be sorted by from,
    // and count is in entries, not bytes.
    CharSetCvtCptoUTF8(const CvtPair *t, int count) : table(t), tableCount(count) {}

    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override;
    void TraceMapping3(unsigned from, unsigned mid, unsigned back) override;
    void TraceMapping(unsigned from, unsigned to) override;
    CharStep *NewCharStep(const char *p) override;

    // Tells from the first byte of a character, a value from 0 to 255, whether a second byte
    // belongs to it. It must be false below 0x80, or an ASCII byte would swallow the one after it.
    virtual int IsLeadByte(unsigned byte) = 0;

  protected:
    // Here from is a code of the code page and to its code point; in CharSetCvtUTF8toCp the roles
    // are swapped.
    const CvtPair *table;
    int tableCount;
};

// UTF-8 to a code page.
class CharSetCvtUTF8toCp : public CharSetCvtFromUTF8 {
  public:
    CharSetCvtUTF8toCp(const CvtPair *t, int count) : table(t), tableCount(count) {}

    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override;
    void TraceMapping3(unsigned from, unsigned mid, unsigned back) override;
    void TraceMapping(unsigned from, unsigned to) override;

  protected:
    const CvtPair *table;
    int tableCount;
};

// Brings its own stepper, while the readers for 936 and 950 keep the one of CharSetCvtCptoUTF8.
class CharSetCvtCp949toUTF8 : public CharSetCvtCptoUTF8 {
  public:
    CharSetCvtCp949toUTF8() : CharSetCvtCptoUTF8(Cp949toUCS2, Cp949toUCS2Count) {}
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    CharStep *NewCharStep(const char *p) override;
    int IsLeadByte(unsigned byte) override;
    static int TableCount() { return Cp949toUCS2Count; }

    static const CvtPair Cp949toUCS2[];
    // Declared beside the array because its bound is not known here, so sizeof cannot supply it.
    // It has to change together with the table.
    static const int Cp949toUCS2Count;
};

class CharSetCvtCp936toUTF8 : public CharSetCvtCptoUTF8 {
  public:
    CharSetCvtCp936toUTF8() : CharSetCvtCptoUTF8(Cp936toUCS2, Cp936toUCS2Count) {}
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    int IsLeadByte(unsigned byte) override;
    static int TableCount() { return Cp936toUCS2Count; }

    static const CvtPair Cp936toUCS2[];
    static const int Cp936toUCS2Count;
};

class CharSetCvtCp950toUTF8 : public CharSetCvtCptoUTF8 {
  public:
    CharSetCvtCp950toUTF8() : CharSetCvtCptoUTF8(Cp950toUCS2, Cp950toUCS2Count) {}
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    int IsLeadByte(unsigned byte) override;
    static int TableCount() { return Cp950toUCS2Count; }

    static const CvtPair Cp950toUCS2[];
    static const int Cp950toUCS2Count;
};

class CharSetCvtUTF8toCp949 : public CharSetCvtUTF8toCp {
  public:
    CharSetCvtUTF8toCp949() : CharSetCvtUTF8toCp(UCS2toCp949, UCS2toCp949Count) {}
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    static int TableCount() { return UCS2toCp949Count; }

    static const CvtPair UCS2toCp949[];
    static const int UCS2toCp949Count;
};

class CharSetCvtUTF8toCp936 : public CharSetCvtUTF8toCp {
  public:
    CharSetCvtUTF8toCp936() : CharSetCvtUTF8toCp(UCS2toCp936, UCS2toCp936Count) {}
    // The new converter begins with atStart 0, so a leading U+FEFF is treated like any other
    // character until ResetStream is called on it.
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    static int TableCount() { return UCS2toCp936Count; }

    static const CvtPair UCS2toCp936[];
    static const int UCS2toCp936Count;
};

class CharSetCvtUTF8toCp950 : public CharSetCvtUTF8toCp {
  public:
    CharSetCvtUTF8toCp950() : CharSetCvtUTF8toCp(UCS2toCp950, UCS2toCp950Count) {}
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    static int TableCount() { return UCS2toCp950Count; }

    // Separate from Cp950toUCS2 because a lookup searches by from only, here the code point. A
    // mapping changed in one table has to be changed in the other too, or text no longer survives
    // the round trip.
    static const CvtPair UCS2toCp950[];
    static const int UCS2toCp950Count;
};
