// Converters between the system's UTF-8 and the Unicode encodings:
// UTF-16 and UTF-32 in either byte order with or without a byte-order
// mark, and UTF-8 itself with a mark or with validation.
#pragma once

#include "sys/charset/charsetcvt.h"

class CharSetValid;

// Shared by the UTF-16 and UTF-32 converters of both directions.
class CharSetCvtUTF16 : public CharSetCvtFromUTF8 {
  public:
    // Byte orders: 1 little-endian, 0 big-endian; -1 counts as
    // little-endian. wantBom: a writer puts a mark before the text.
    CharSetCvtUTF16(int byteOrder, int wantBom);

    void ResetStream() override;

  protected:
    // Whether a decoded code point is a character the readers pass.
    static int IsCharacter(uint32_t code);
    int Character(uint32_t code, uint32_t *cp);
    int StartMark(uint32_t unit, uint32_t swapped, uint32_t *cp);
    int PutMark(char **dst, char *dstEnd, int size);

    int initialOrder; // 1 little-endian, 0 big-endian
    int order;        // the current byte order
    int wantBom;
    int markPending = 0; // a writer still owes the mark
};

// UTF-8 to UTF-16.
class CharSetCvtUTF816 : public CharSetCvtUTF16 {
  public:
    using CharSetCvtUTF16::CharSetCvtUTF16;
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override;
};

// UTF-16 to UTF-8. A mark at the start of a text is dropped and sets the
// byte order.
class CharSetCvtUTF168 : public CharSetCvtUTF16 {
  public:
    using CharSetCvtUTF16::CharSetCvtUTF16;
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override;
    // Steps 16-bit units (a surrogate pair as one character).
    CharStep *NewCharStep(const char *p) override;
};

// UTF-8 to UTF-32.
class CharSetCvtUTF832 : public CharSetCvtUTF16 {
  public:
    using CharSetCvtUTF16::CharSetCvtUTF16;
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override;
};

// UTF-32 to UTF-8.
class CharSetCvtUTF328 : public CharSetCvtUTF16 {
  public:
    using CharSetCvtUTF16::CharSetCvtUTF16;
    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override;
    // Steps 32-bit units.
    CharStep *NewCharStep(const char *p) override;
};

// UTF-8 to UTF-8: drops a leading mark of a text, writes one when asked,
// and validates on the reading side when asked.
class CharSetCvtUTF8UTF8 : public CharSetCvtFromUTF8 {
  public:
    enum { WRITING = 1, READING = -1 };
    enum { MARK = 1, VALIDATE = 2 };

    CharSetCvtUTF8UTF8(int direction, int flags);
    ~CharSetCvtUTF8UTF8() override;

    CharSetCvt *Clone() override;
    CharSetCvt *Reverse() override;
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override;

  private:
    int Copy(const char **src, const char *srcEnd, char **dst, char *dstEnd);

    int direction;
    int flags;
    CharSetValid *validator = nullptr; // reading with validation only
};
