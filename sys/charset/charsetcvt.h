// Character-set converters: one converter turns text between UTF-8 and one
// other set, in one direction. Concrete converters implement Convert; the
// buffer-managing conversions are built on it.
#pragma once

#include <cstdint>
#include <cstring>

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
    // Starts the counters again: line 1, no characters.
    void ResetCount()
    {
        line = 1;
        charCount = 0;
    }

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
    // Debug lines of a mapping: "a -> b\n", and "a -> b -> c\n" or, when
    // c is null, "a -> b -> unknown\n".
    static void TraceLine(const char *a, const char *b);
    static void TraceLine3(const char *a, const char *b, const char *c);
    // The lines of the table converters: a reader's code and code point,
    // a writer's code point and code.
    static void TraceReader(unsigned from, unsigned to);
    static void TraceReader3(unsigned from, unsigned mid, unsigned back);
    static void TraceWriter(unsigned from, unsigned to);
    static void TraceWriter3(unsigned from, unsigned mid, unsigned back);
    // A value of a debug line: a code as "%04x", a code point as
    // "U+%04x".
    struct TraceText {
        TraceText(const char *fmt, unsigned v);
        char text[24];
    };

    // The loop of every converter whose output is UTF-8. read(s, end, &cp)
    // reads one character at s (input up to end) and gives its length,
    // or 0 with lastError set to stop; a character read as kSkip is
    // consumed without output. The code points are written as UTF-8.
    static const uint32_t kSkip = 0xFFFFFFFF;
    template <class Read>
    int ReadChars(const char **src, const char *srcEnd, char **dst, char *dstEnd, Read read)
    {
        const unsigned char *s = (const unsigned char *)*src;
        const unsigned char *end = (const unsigned char *)srcEnd;
        char *d = *dst;
        while (s < end) {
            uint32_t cp;
            int n = read(s, end, &cp);
            if (!n)
                break;
            if (cp != kSkip) {
                int w = PutUTF8(cp, d, dstEnd);
                if (!w) {
                    lastError = PARTIALCHAR;
                    break;
                }
                d += w;
                CountChar(cp);
            }
            s += n;
        }
        *src = (const char *)s;
        *dst = d;
        return 0;
    }

    // The code at s of a double-byte set: one byte, or two when the first
    // is a lead byte; its length, 0 with lastError PARTIALCHAR when the
    // input ends after the lead byte.
    int ReadCode(const unsigned char *s, const unsigned char *end, int lead, unsigned *code);
    // A code point read: 1 with *cp set, or 0 with lastError NOMAPPING
    // when it is 0xFFFD, which stands for none.
    int Mapped(unsigned v, uint32_t *cp)
    {
        *cp = v;
        if (v != 0xFFFD)
            return 1;
        lastError = NOMAPPING;
        return 0;
    }
    // The bytes of a code of a double-byte set (high byte first when it
    // has two); 0 for 0xFFFD, which stands for no code.
    static int PutCode(unsigned code, unsigned char *out);

    // Writes code as UTF-8 (1 to 4 bytes) at d; the bytes written, or 0
    // when they do not fit before dEnd (nothing is written then).
    static int PutUTF8(unsigned code, char *d, const char *dEnd);
    // The UTF-8 length of a code point (1 to 4).
    static int UTF8Length(unsigned code);

    int lastError = NONE;
    int line = 1;
    int charCount = 0;

  private:
    char *ConvertToOwn(const char *src, int len, int *outLen, int lossy);
    int ConvertGrowing(const char *src, int len, int lossy, char *&buf, int64_t &size, int *outLen);
    const char *Pass(const char *src, const char *srcEnd, char *out, int room, int lossy,
                     char **outEnd);
    const char *StepOverChar(const char *s, const char *srcEnd);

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
    // Decodes the UTF-8 character at s into *code with the shared tables
    // and returns its length in bytes; returns 0 with lastError set when
    // it cannot: NOMAPPING for a stray continuation byte, a lead byte
    // announcing more than maxExtra continuation bytes, a following byte
    // that is no continuation byte, or an overlong form; PARTIALCHAR when
    // the sequence does not end before end.
    int DecodeChar(const char *s, const char *end, int maxExtra, unsigned *code);
    // A leading U+FEFF of a new text is dropped, not converted: 1 when
    // code is one to drop.
    int SkipMark(unsigned code) const { return atStart && code == 0xFEFF; }

    // The loop of every converter whose input is UTF-8: each character is
    // decoded (with at most maxExtra continuation bytes), a leading mark
    // of a text is dropped, and encode(cp, out) puts the character's
    // bytes (at most 8) into out and gives their number, 0 when the
    // character cannot be converted.
    template <class Encode>
    int WriteChars(const char **src, const char *srcEnd, char **dst, char *dstEnd, int maxExtra,
                   Encode encode)
    {
        const char *s = *src;
        char *d = *dst;
        while (s < srcEnd) {
            uint32_t cp;
            int n = DecodeChar(s, srcEnd, maxExtra, &cp);
            if (!n)
                break;
            if (!SkipMark(cp)) {
                unsigned char out[8];
                int need = encode(cp, out);
                if (need <= 0) {
                    lastError = NOMAPPING;
                    break;
                }
                if (dstEnd - d < need) {
                    lastError = PARTIALCHAR;
                    break;
                }
                memcpy(d, out, need);
                d += need;
                CountChar(cp);
            }
            s += n;
            atStart = 0;
        }
        *src = s;
        *dst = d;
        return 0;
    }

    int atStart = 0;
};
