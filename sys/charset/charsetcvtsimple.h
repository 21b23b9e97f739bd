// Converters between the system's UTF-8 and the single-byte sets: ISO
// 8859-1 by arithmetic, the seven others through tables.
#pragma once

#include "sys/charset/charsetcvt.h"

// One table-driven single-byte set. Bytes below 0x80 are ASCII; bytes
// from 0x80 up to firstByte cannot be converted; toUCS2 holds the code
// point of each byte from firstByte to 0xFF, U+FFFD for an undefined one;
// fromUCS2 is its inverse, sorted by code point.
struct SimpleCharSet {
    const CvtPair *fromUCS2;
    int fromCount;
    const uint16_t *toUCS2;
    int firstByte;

    // By descriptor: winoem, macosroman, iso8859-15, iso8859-5, koi8-r,
    // cp1251, winansi.
    static const SimpleCharSet descriptors[7];
    // The descriptor of a character-set id, or null.
    static const SimpleCharSet *ForId(int id);
};

// ISO 8859-1 to UTF-8.
class CharSetCvt8859_1toUTF8 : public CharSetCvt {
  public:
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override;
};

// UTF-8 to ISO 8859-1.
class CharSetCvtUTF8to8859_1 : public CharSetCvtFromUTF8 {
  public:
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override;
};

// A table-driven single-byte set to UTF-8.
class CharSetCvtSimpletoUTF8 : public CharSetCvt {
  public:
    explicit CharSetCvtSimpletoUTF8(const SimpleCharSet *d) : descriptor(d) {}
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override;

  private:
    const SimpleCharSet *descriptor;
};

// UTF-8 to a table-driven single-byte set.
class CharSetCvtUTF8toSimple : public CharSetCvtFromUTF8 {
  public:
    explicit CharSetCvtUTF8toSimple(const SimpleCharSet *d) : descriptor(d) {}
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override;

  private:
    const SimpleCharSet *descriptor;
};
