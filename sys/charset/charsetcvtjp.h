// Converters between the system's UTF-8 and the Japanese sets Shift-JIS
// (code page 932) and EUC-JP, driven by sorted static tables; the
// user-defined areas of both sets map to private-use code points by
// arithmetic.
#pragma once

#include "sys/charset/charsetcvt.h"

class CharSetCvtShiftJistoUTF8 : public CharSetCvt {
  public:
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override;
    void TraceMapping3(unsigned from, unsigned mid, unsigned back) override;
    void TraceMapping(unsigned from, unsigned to) override;
    CharStep *NewCharStep(const char *p) override;

    // Whether a byte starts a two-byte code.
    static int IsLeadByte(unsigned byte);
    // The code point of a code (a single byte, or lead and trail byte in
    // the high and low 8 bits), or 0xFFFD.
    static unsigned ToUnicode(unsigned code);
    static int TableCount() { return ShiftJistoUCS2Count; }

    static const CvtPair ShiftJistoUCS2[];
    static const int ShiftJistoUCS2Count;
};

class CharSetCvtUTF8toShiftJis : public CharSetCvtFromUTF8 {
  public:
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override;
    void TraceMapping3(unsigned from, unsigned mid, unsigned back) override;
    void TraceMapping(unsigned from, unsigned to) override;

    // The code of a code point, or 0xFFFD.
    static unsigned FromUnicode(unsigned code);
    static int TableCount() { return UCS2toShiftJisCount; }

    static const CvtPair UCS2toShiftJis[];
    static const int UCS2toShiftJisCount;
};

// Codes of the EUC-JP tables are 16 bits: a JIS X 0208 code is its two
// bytes (0xA1A1-0xFEFE), a half-width katakana its byte after 0x8E
// (0xA1-0xDF), a JIS X 0212 code its two bytes after 0x8F less 0x8080
// (0x2121-0x7E7E); ASCII and a few single bytes are themselves.
class CharSetCvtEUCJPtoUTF8 : public CharSetCvt {
  public:
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override;
    void TraceMapping3(unsigned from, unsigned mid, unsigned back) override;
    void TraceMapping(unsigned from, unsigned to) override;
    CharStep *NewCharStep(const char *p) override;

    // The code point of a table code, or 0xFFFD.
    static unsigned ToUnicode(unsigned code);
    static int TableCount() { return EUCJPtoUCS2Count; }
    // A code as its EUC bytes, 6 characters wide, for debug lines.
    static void CodeText(unsigned code, char *out, int size);

    static const CvtPair EUCJPtoUCS2[];
    static const int EUCJPtoUCS2Count;
};

class CharSetCvtUTF8toEUCJP : public CharSetCvtFromUTF8 {
  public:
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override;
    void TraceMapping3(unsigned from, unsigned mid, unsigned back) override;
    void TraceMapping(unsigned from, unsigned to) override;

    // The table code of a code point, or 0xFFFD.
    static unsigned FromUnicode(unsigned code);
    static int TableCount() { return UCS2toEUCJPCount; }

    static const CvtPair UCS2toEUCJP[];
    static const int UCS2toEUCJPCount;
};
