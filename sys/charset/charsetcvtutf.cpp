#include "sys/charset/charsetcvtutf.h"

#include <cstring>

#include "sys/charset/charsetvalid.h"
#include "sys/charset/charstep.h"

namespace {

const unsigned kMaxCode = 0x10FFFF;

uint32_t Unit16(const char *s, int littleEndian)
{
    const unsigned char *p = (const unsigned char *)s;
    return littleEndian ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1];
}

uint32_t Unit32(const char *s, int littleEndian)
{
    const unsigned char *p = (const unsigned char *)s;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= (uint32_t)p[littleEndian ? i : 3 - i] << (8 * i);
    return v;
}

void PutUnit(uint32_t unit, int size, int littleEndian, unsigned char *d)
{
    for (int i = 0; i < size; ++i)
        d[littleEndian ? i : size - 1 - i] = (unsigned char)(unit >> (8 * i));
}

// Steps whole code units of the UTF-16 or UTF-32 readers, a surrogate
// pair as one character. Used only over a bounded copy of the input
// (CharSetCvt::ConvertLossy), which is zero-filled beyond the input: a
// unit is stepped over even when its bytes are zero.
class CharStepUnits : public CharStep {
  public:
    CharStepUnits(const char *p, int size, int littleEndian)
        : CharStep(p), size(size), littleEndian(littleEndian)
    {
    }
    const char *Next() override
    {
        int n = size;
        if (size == 2) {
            uint32_t hi = Unit16(cur, littleEndian);
            uint32_t lo = Unit16(cur + 2, littleEndian);
            if (hi >= 0xD800 && hi <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF)
                n = 4;
        }
        cur += n;
        return cur;
    }

  private:
    int size;
    int littleEndian;
};

} // namespace

// --- shared ----------------------------------------------------------------

CharSetCvtUTF16::CharSetCvtUTF16(int byteOrder, int bom)
    : initialOrder(byteOrder == 0 ? 0 : 1), order(initialOrder), wantBom(bom)
{
}

void CharSetCvtUTF16::ResetStream()
{
    CharSetCvtFromUTF8::ResetStream();
    order = initialOrder;
    markPending = wantBom;
}

// The mark of a new text: the first unit after ResetStream, when it is
// U+FEFF in the current order (or swapped, which switches the order),
// is consumed without output.
int CharSetCvtUTF16::StartMark(uint32_t unit, uint32_t swapped, uint32_t *cp)
{
    if (!atStart)
        return 0;
    atStart = 0;
    if (unit != 0xFEFF && unit != swapped)
        return 0;
    if (unit == swapped)
        order = !order;
    *cp = kSkip;
    return 1;
}

// A unit read as a code point: 1 when it is a character, else 0 with
// lastError set.
int CharSetCvtUTF16::Character(uint32_t code, uint32_t *cp)
{
    if (!IsCharacter(code)) {
        lastError = NOMAPPING;
        return 0;
    }
    *cp = code;
    return 1;
}

// A writer owes the mark at the start of a new text; it is written only
// when more than `size` bytes of room are left. 0 when it does not fit.
int CharSetCvtUTF16::PutMark(char **dst, char *dstEnd, int size)
{
    if (!markPending)
        return 1;
    if (dstEnd - *dst <= size) {
        lastError = PARTIALCHAR;
        return 0;
    }
    PutUnit(0xFEFF, size, order, (unsigned char *)*dst);
    *dst += size;
    markPending = 0;
    return 1;
}

// Not characters: a lone surrogate, the 32 non-characters U+FDD0-U+FDEF,
// the last two code points of every plane, and anything that no UTF-8
// sequence of four bytes holds.
int CharSetCvtUTF16::IsCharacter(uint32_t code)
{
    if (code > kMaxCode || (code & 0xFFFE) == 0xFFFE)
        return 0;
    if (code >= 0xD800 && code <= 0xDFFF)
        return 0;
    return code < 0xFDD0 || code > 0xFDEF;
}

// --- UTF-16 ----------------------------------------------------------------

CharSetCvt *CharSetCvtUTF816::Clone() { return new CharSetCvtUTF816(initialOrder, wantBom); }
CharSetCvt *CharSetCvtUTF816::Reverse() { return new CharSetCvtUTF168(initialOrder, wantBom); }
CharSetCvt *CharSetCvtUTF168::Clone() { return new CharSetCvtUTF168(initialOrder, wantBom); }
CharSetCvt *CharSetCvtUTF168::Reverse() { return new CharSetCvtUTF816(initialOrder, wantBom); }

CharStep *CharSetCvtUTF168::NewCharStep(const char *p) { return new CharStepUnits(p, 2, order); }

int CharSetCvtUTF816::Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd)
{
    if (*src < srcEnd && !PutMark(dst, dstEnd, 2))
        return 0;
    return WriteChars(src, srcEnd, dst, dstEnd, 3, [this](uint32_t cp, unsigned char *out) {
        // Above U+10FFFF there is no surrogate pair.
        if (cp > kMaxCode)
            return 0;
        if (cp <= 0xFFFF) {
            PutUnit(cp, 2, order, out);
            return 2;
        }
        PutUnit(0xD7C0 + (cp >> 10), 2, order, out);
        PutUnit(0xDC00 + (cp & 0x3FF), 2, order, out + 2);
        return 4;
    });
}

int CharSetCvtUTF168::Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd)
{
    return ReadChars(src, srcEnd, dst, dstEnd,
                     [this](const unsigned char *s, const unsigned char *end, uint32_t *cp) {
                         if (end - s < 2) {
                             lastError = PARTIALCHAR;
                             return 0;
                         }
                         uint32_t code = Unit16((const char *)s, order);
                         if (StartMark(code, 0xFFFE, cp))
                             return 2;
                         int n = 2;
                         if (code >= 0xD800 && code <= 0xDBFF) {
                             if (end - s < 4) {
                                 lastError = PARTIALCHAR;
                                 return 0;
                             }
                             uint32_t low = Unit16((const char *)s + 2, order);
                             if (low < 0xDC00 || low > 0xDFFF) {
                                 lastError = NOMAPPING;
                                 return 0;
                             }
                             code = (code << 10) + low - 0x35FDC00;
                             n = 4;
                         }
                         return Character(code, cp) ? n : 0;
                     });
}

// --- UTF-32 ----------------------------------------------------------------

CharSetCvt *CharSetCvtUTF832::Clone() { return new CharSetCvtUTF832(initialOrder, wantBom); }
CharSetCvt *CharSetCvtUTF832::Reverse() { return new CharSetCvtUTF328(initialOrder, wantBom); }
CharSetCvt *CharSetCvtUTF328::Clone() { return new CharSetCvtUTF328(initialOrder, wantBom); }
CharSetCvt *CharSetCvtUTF328::Reverse() { return new CharSetCvtUTF832(initialOrder, wantBom); }

CharStep *CharSetCvtUTF328::NewCharStep(const char *p) { return new CharStepUnits(p, 4, order); }

int CharSetCvtUTF832::Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd)
{
    if (*src < srcEnd && !PutMark(dst, dstEnd, 4))
        return 0;
    return WriteChars(src, srcEnd, dst, dstEnd, 3, [this](uint32_t cp, unsigned char *out) {
        if (cp > kMaxCode)
            return 0;
        PutUnit(cp, 4, order, out);
        return 4;
    });
}

int CharSetCvtUTF328::Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd)
{
    return ReadChars(src, srcEnd, dst, dstEnd,
                     [this](const unsigned char *s, const unsigned char *end, uint32_t *cp) {
                         if (end - s < 4) {
                             lastError = PARTIALCHAR;
                             return 0;
                         }
                         uint32_t code = Unit32((const char *)s, order);
                         if (StartMark(code, 0xFFFE0000, cp))
                             return 4;
                         return Character(code, cp) ? 4 : 0;
                     });
}

// --- UTF-8 -----------------------------------------------------------------

CharSetCvtUTF8UTF8::CharSetCvtUTF8UTF8(int dir, int f) : direction(dir), flags(f)
{
    if ((flags & VALIDATE) && direction == READING)
        validator = new CharSetUTF8Valid;
}

CharSetCvtUTF8UTF8::~CharSetCvtUTF8UTF8() { delete validator; }

CharSetCvt *CharSetCvtUTF8UTF8::Clone() { return new CharSetCvtUTF8UTF8(direction, flags); }

CharSetCvt *CharSetCvtUTF8UTF8::Reverse() { return new CharSetCvtUTF8UTF8(-direction, flags); }

int CharSetCvtUTF8UTF8::Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd)
{
    if (atStart && *src < srcEnd) {
        // A mark at the start of the text is dropped; the writing side
        // with the mark flag puts its own. Nothing moves until both fit.
        const char *s = *src;
        if ((unsigned char)*s == 0xEF) {
            if (srcEnd - s < 3) {
                lastError = PARTIALCHAR;
                return 0;
            }
            if (!memcmp(s, "\xEF\xBB\xBF", 3))
                s += 3;
        }
        if ((flags & MARK) && direction == WRITING) {
            if (dstEnd - *dst < 3) {
                lastError = PARTIALCHAR;
                return 0;
            }
            memcpy(*dst, "\xEF\xBB\xBF", 3);
            *dst += 3;
        }
        *src = s;
        atStart = 0;
    }
    return Copy(src, srcEnd, dst, dstEnd);
}

int CharSetCvtUTF8UTF8::Copy(const char **src, const char *srcEnd, char **dst, char *dstEnd)
{
    int64_t n = srcEnd - *src;
    if (dstEnd - *dst < n)
        n = dstEnd - *dst;
    if (n <= 0)
        return 0;
    if (validator) {
        const char *good = *src;
        int r = validator->Valid(*src, (int)n, &good);
        if (r != CharSetValid::VALID) {
            n = good - *src;
            lastError = r == CharSetValid::INVALID ? NOMAPPING : PARTIALCHAR;
            validator->Reset();
        }
        for (const char *p = *src; p < *src + n; ++p)
            if (*p == '\n')
                CountChar('\n');
    }
    memcpy(*dst, *src, (size_t)n);
    *src += n;
    *dst += n;
    return 0;
}
