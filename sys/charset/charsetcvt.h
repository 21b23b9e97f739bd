// Character-set converters: one converter turns text between UTF-8 and one
// other set, in one direction. Concrete converters implement Convert; the
// buffer-managing conversions are built on it.
#pragma once

#include <cstdint>

#include "sys/charset/charsetapi.h"

class CharStep;

// One entry of a sorted mapping table.
struct CvtPair {
    uint16_t from;
    uint16_t to;
};

// The plain converter copies bytes unchanged.
class CharSetCvt : public CharSetApi {
  public:
    // Values of LastError.
    enum {
        NONE = 0,
        NOMAPPING = 1,   // an input character that cannot be converted
        PARTIALCHAR = 2, // out of output room, or the input ends inside a character
    };

    CharSetCvt() = default;
    CharSetCvt(const CharSetCvt &) = delete;
    CharSetCvt &operator=(const CharSetCvt &) = delete;
    virtual ~CharSetCvt();

    // A new converter of the same class and direction, with fresh counters.
    virtual CharSetCvt *Clone();
    // A new converter for the opposite direction.
    virtual CharSetCvt *Reverse();
    // Converts from *src (up to srcEnd) into *dst (up to dstEnd), moving
    // both cursors past what was done; never writes part of a character.
    // Stops early with LastError set: NOMAPPING with *src on the character
    // that cannot be converted, PARTIALCHAR when the next character does
    // not fit or the input ends inside it. Returns 0.
    virtual int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd);
    virtual int LastError() { return lastError; }
    virtual void ResetError() { lastError = NONE; }
    // The whole input converted into a new buffer that the caller frees
    // with delete[], followed by two NUL bytes; null on failure.
    virtual char *ConvertAlloc(const char *src, int len, int *outLen);
    // The same into the converter's own buffer, valid until the next call.
    virtual char *ConvertOwned(const char *src, int len, int *outLen);
    // As ConvertOwned, but every character that cannot be converted becomes
    // one "?".
    virtual char *ConvertLossy(const char *src, int len, int *outLen);
    // Marks the start of a new text.
    virtual void ResetStream() {}
    // Debug lines of one mapping.
    virtual void TraceMapping3(unsigned from, unsigned mid, unsigned back);
    virtual void TraceMapping(unsigned from, unsigned to);
    // A new stepper over the input set of this converter, at p.
    virtual CharStep *NewCharStep(const char *p);

    // Line (from 1) and characters since the last LF of what was converted.
    int Line() const { return line; }
    int CharCount() const { return charCount; }

    // A converter between two sets, one of which must be UTF-8; null when
    // there is none for the pair. The caller owns the result.
    static CharSetCvt *Create(int from, int to);
    // The `to` of the entry whose `from` is the low 16 bits of code, or dflt.
    static unsigned MapCode(unsigned code, const CvtPair *table, int count, unsigned dflt);

    // Continuation bytes after each lead byte, and the offsets to subtract
    // after decoding a sequence with that many continuation bytes.
    static const unsigned char bytesFromUTF8[256];
    static const uint32_t offsetsFromUTF8[6];

  protected:
    // Counts one converted character.
    void CountChar(unsigned code)
    {
        ++charCount;
        if (code == '\n') {
            ++line;
            charCount = 0;
        }
    }

    int lastError = NONE;
    int line = 1;
    int charCount = 0;

  private:
    char *ConvertToOwn(const char *src, int len, int *outLen, int lossy);
    const char *Pass(const char *src, const char *srcEnd, char *out, int room, int lossy,
                     char **outEnd);
    const char *StepOverChar(const char *s, const char *srcEnd);
    int GrowOwn(int64_t size);

    char *ownBuf = nullptr;
    int ownSize = 0;
};

// Base of every converter whose input is UTF-8: after ResetStream a leading
// U+FEFF is skipped instead of converted.
class CharSetCvtFromUTF8 : public CharSetCvt {
  public:
    CharSetCvt *Clone() override = 0;
    CharSetCvt *Reverse() override = 0;
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override = 0;
    void ResetStream() override { atStart = 1; }
    CharStep *NewCharStep(const char *p) override;

  protected:
    int atStart = 0;
};
