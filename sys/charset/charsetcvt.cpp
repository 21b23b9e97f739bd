#include "sys/charset/charsetcvt.h"

#include <cstdio>
#include <cstring>

#include "support/debug.h"
#include "support/strbuf.h"
#include "sys/charset/charsetcvtcp.h"
#include "sys/charset/charsetcvtjp.h"
#include "sys/charset/charsetcvtsimple.h"
#include "sys/charset/charsetcvtutf.h"
#include "sys/charset/charstep.h"

// clang-format off
const unsigned char CharSetCvt::bytesFromUTF8[256] = {
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1, 1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,
    2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2, 3,3,3,3,3,3,3,3,4,4,4,4,5,5,5,5,
};
// clang-format on

const uint32_t CharSetCvt::offsetsFromUTF8[6] = {0x00000000, 0x00003080, 0x000E2080,
                                                 0x03C82080, 0xFA082080, 0x82082080};

namespace {

// The largest buffer the conversions allocate.
const int64_t kMaxOwn = StrBuf::kMaxSize;

// A stepper reads at most this many bytes of one character.
const int kMaxCharBytes = 8;

} // namespace

CharSetCvt::~CharSetCvt() { delete[] ownBuf; }

CharSetCvt *CharSetCvt::Clone() { return new CharSetCvt; }

CharSetCvt *CharSetCvt::Reverse() { return new CharSetCvt; }

int CharSetCvt::Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd)
{
    int64_t n = srcEnd - *src;
    if (dstEnd - *dst < n)
        n = dstEnd - *dst;
    if (n <= 0)
        return 0;
    memcpy(*dst, *src, (size_t)n);
    for (const char *p = *src; p < *src + n; ++p)
        CountChar((unsigned char)*p);
    *src += n;
    *dst += n;
    return 0;
}

CharSetCvt::TraceText::TraceText(const char *fmt, unsigned v)
{
    snprintf(text, sizeof text, fmt, v);
}

void CharSetCvt::TraceLine(const char *a, const char *b) { q9debug.Printf("%s -> %s\n", a, b); }

void CharSetCvt::TraceLine3(const char *a, const char *b, const char *c)
{
    q9debug.Printf("%s -> %s -> %s\n", a, b, c ? c : "unknown");
}

void CharSetCvt::TraceReader(unsigned from, unsigned to)
{
    TraceLine(TraceText("%04x", from).text, TraceText("U+%04x", to).text);
}

void CharSetCvt::TraceReader3(unsigned from, unsigned mid, unsigned back)
{
    TraceLine3(TraceText("%04x", from).text, TraceText("U+%04x", mid).text,
               back == 0xFFFE ? nullptr : TraceText("%04x", back).text);
}

void CharSetCvt::TraceWriter(unsigned from, unsigned to)
{
    TraceLine(TraceText("U+%04x", from).text, TraceText("%04x", to).text);
}

void CharSetCvt::TraceWriter3(unsigned from, unsigned mid, unsigned back)
{
    TraceLine3(TraceText("U+%04x", from).text, TraceText("%04x", mid).text,
               back == 0xFFFE ? nullptr : TraceText("U+%04x", back).text);
}

void CharSetCvt::TraceMapping(unsigned from, unsigned to)
{
    TraceLine(TraceText("%04x", from).text, TraceText("%04x", to).text);
}

void CharSetCvt::TraceMapping3(unsigned from, unsigned mid, unsigned back)
{
    TraceLine3(TraceText("%04x", from).text, TraceText("%04x", mid).text,
               back == 0xFFFE ? nullptr : TraceText("%04x", back).text);
}

CharStep *CharSetCvt::NewCharStep(const char *p) { return new CharStep(p); }

CharStep *CharSetCvtFromUTF8::NewCharStep(const char *p) { return new CharStepUTF8(p); }

int CharSetCvt::ReadCode(const unsigned char *s, const unsigned char *end, int lead, unsigned *code)
{
    *code = s[0];
    if (!lead)
        return 1;
    if (end - s < 2) {
        lastError = PARTIALCHAR;
        return 0;
    }
    *code = (s[0] << 8) | s[1];
    return 2;
}

int CharSetCvt::PutCode(unsigned code, unsigned char *out)
{
    if (code == 0xFFFD)
        return 0;
    if (code <= 0xFF) {
        out[0] = (unsigned char)code;
        return 1;
    }
    out[0] = (unsigned char)(code >> 8);
    out[1] = (unsigned char)code;
    return 2;
}

int CharSetCvt::UTF8Length(unsigned code)
{
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

int CharSetCvt::PutUTF8(unsigned code, char *d, const char *dEnd)
{
    int n = UTF8Length(code);
    if (dEnd - d < n)
        return 0;
    static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (int i = n - 1; i > 0; --i) {
        d[i] = (char)(0x80 | (code & 0x3F));
        code >>= 6;
    }
    d[0] = (char)(n == 1 ? code : lead[n] | code);
    return n;
}

int CharSetCvtFromUTF8::DecodeChar(const char *s, const char *end, int maxExtra, unsigned *code)
{
    unsigned char c = (unsigned char)*s;
    int extra = bytesFromUTF8[c];
    if ((c >= 0x80 && c < 0xC0) || extra > maxExtra) {
        lastError = NOMAPPING;
        return 0;
    }
    uint32_t v = c;
    for (int i = 1; i <= extra; ++i) {
        if (end - s <= i) {
            lastError = PARTIALCHAR;
            return 0;
        }
        unsigned char b = (unsigned char)s[i];
        if (b < 0x80 || b >= 0xC0) {
            lastError = NOMAPPING;
            return 0;
        }
        v = (v << 6) + b;
    }
    v -= offsetsFromUTF8[extra];
    // An overlong form would turn into a character, such as '/', that
    // the text does not hold.
    if (UTF8Length(v) != extra + 1) {
        lastError = NOMAPPING;
        return 0;
    }
    *code = v;
    return extra + 1;
}

unsigned CharSetCvt::MapCode(unsigned code, const CvtPair *table, int count, unsigned dflt)
{
    unsigned key = code & 0xFFFF;
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        if (table[mid].from == key)
            return table[mid].to;
        if (table[mid].from < key)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return dflt;
}

namespace {

// The byte order and mark of each UTF-16 and UTF-32 id: 1 little-endian,
// 0 big-endian, -1 the host's order (little-endian here).
struct UnicodeForm {
    int id16, id32;
    int order, bom;
};
const UnicodeForm unicodeForms[] = {
    {CharSetApi::UTF_16, CharSetApi::UTF_32, -1, 0},
    {CharSetApi::UTF_16_LE, CharSetApi::UTF_32_LE, 1, 0},
    {CharSetApi::UTF_16_BE, CharSetApi::UTF_32_BE, 0, 0},
    {CharSetApi::UTF_16_LE_BOM, CharSetApi::UTF_32_LE_BOM, 1, 1},
    {CharSetApi::UTF_16_BE_BOM, CharSetApi::UTF_32_BE_BOM, 0, 1},
    {CharSetApi::UTF_16_BOM, CharSetApi::UTF_32_BOM, -1, 1},
};

// The converters from UTF-8 to the set, or from the set to UTF-8.
template <class ToSet, class FromSet> CharSetCvt *Make(int toSet)
{
    if (toSet)
        return new ToSet;
    return new FromSet;
}

CharSetCvt *MakeUnicode(int other, int toSet)
{
    for (const UnicodeForm &f : unicodeForms) {
        if (other == f.id16)
            return toSet ? (CharSetCvt *)new CharSetCvtUTF816(f.order, f.bom)
                         : new CharSetCvtUTF168(f.order, f.bom);
        if (other == f.id32)
            return toSet ? (CharSetCvt *)new CharSetCvtUTF832(f.order, f.bom)
                         : new CharSetCvtUTF328(f.order, f.bom);
    }
    return nullptr;
}

CharSetCvt *MakeUTF8(int flags, int toSet)
{
    return new CharSetCvtUTF8UTF8(toSet ? CharSetCvtUTF8UTF8::WRITING : CharSetCvtUTF8UTF8::READING,
                                  flags);
}

} // namespace

CharSetCvt *CharSetCvt::Create(int from, int to)
{
    int other;
    if (from == UTF_8)
        other = to;
    else if (to == UTF_8)
        other = from;
    else
        return nullptr;
    int toSet = from == UTF_8;
    if (const SimpleCharSet *simple = SimpleCharSet::ForId(other))
        return toSet ? (CharSetCvt *)new CharSetCvtUTF8toSimple(simple)
                     : new CharSetCvtSimpletoUTF8(simple);
    switch (other) {
    case UTF_8:
        return new CharSetCvtUTF8UTF8(CharSetCvtUTF8UTF8::WRITING, CharSetCvtUTF8UTF8::VALIDATE);
    case UTF_8_BOM:
        return MakeUTF8(CharSetCvtUTF8UTF8::MARK | CharSetCvtUTF8UTF8::VALIDATE, toSet);
    case UTF_8_UNCHECKED:
        return new CharSetCvt;
    case UTF_8_UNCHECKED_BOM:
        return MakeUTF8(CharSetCvtUTF8UTF8::MARK, toSet);
    case ISO8859_1:
        return Make<CharSetCvtUTF8to8859_1, CharSetCvt8859_1toUTF8>(toSet);
    case SHIFTJIS:
        return Make<CharSetCvtUTF8toShiftJis, CharSetCvtShiftJistoUTF8>(toSet);
    case EUCJP:
        return Make<CharSetCvtUTF8toEUCJP, CharSetCvtEUCJPtoUTF8>(toSet);
    case CP949:
        return Make<CharSetCvtUTF8toCp949, CharSetCvtCp949toUTF8>(toSet);
    case CP936:
        return Make<CharSetCvtUTF8toCp936, CharSetCvtCp936toUTF8>(toSet);
    case CP950:
        return Make<CharSetCvtUTF8toCp950, CharSetCvtCp950toUTF8>(toSet);
    default:
        return MakeUnicode(other, toSet);
    }
}

// Moves over one input character with this converter's stepper. The
// stepper sees a zero-filled copy of at most a few bytes, so it reads
// nothing beyond the input, and it always moves at least one byte.
const char *CharSetCvt::StepOverChar(const char *s, const char *srcEnd)
{
    char one[kMaxCharBytes + 1] = {};
    int avail = (int)(srcEnd - s < kMaxCharBytes ? srcEnd - s : kMaxCharBytes);
    memcpy(one, s, avail);
    CharStep *step = NewCharStep(one);
    step->Next();
    int n = (int)(step->Ptr() - one);
    delete step;
    // A stepper over code units may move past the NUL; never past the input.
    if (n > avail)
        n = avail;
    return s + (n > 0 ? n : 1);
}

// One conversion of the whole input into out, with `room` bytes. Returns
// where the input stopped; *outEnd is the end of the output.
const char *CharSetCvt::Pass(const char *src, const char *srcEnd, char *out, int room, int lossy,
                             char **outEnd)
{
    const char *s = src;
    char *d = out, *dEnd = out + room;
    for (;;) {
        Convert(&s, srcEnd, &d, dEnd);
        if (s >= srcEnd || !lossy || lastError != NOMAPPING)
            break;
        if (d >= dEnd) {
            lastError = PARTIALCHAR; // no room for the replacement
            break;
        }
        *d++ = '?';
        s = StepOverChar(s, srcEnd);
        ResetError();
    }
    if (s < srcEnd && lastError == NONE)
        lastError = PARTIALCHAR; // stopped without saying why: out of room
    *outEnd = d;
    return s;
}

// Converts the whole input into buf (size bytes, two of them kept for the
// terminating NULs), growing it as needed. When the output runs out of
// room the conversion goes on from where it stopped in a buffer twice the
// size, so the converter's stream state (a byte-order mark written, the
// byte order read, the line count) is that of one pass over the text.
// The input ends inside a character when an attempt stops with more than
// 10 bytes of room left, or when two attempts in a row get nowhere.
int CharSetCvt::ConvertGrowing(const char *src, int len, int lossy, char *&buf, int64_t &size,
                               int *outLen)
{
    const char *s = src, *srcEnd = src + len;
    int64_t used = 0;
    int stalled = 0;
    for (;;) {
        ResetError();
        char *end;
        const char *stop = Pass(s, srcEnd, buf + used, (int)(size - 2 - used), lossy, &end);
        int64_t now = end - buf;
        if (stop == srcEnd) {
            end[0] = end[1] = 0;
            if (outLen)
                *outLen = (int)now;
            return 1;
        }
        if (lastError == NOMAPPING)
            return 0;
        int moved = stop != s || now != used;
        if (size - 2 - now > 10 || (!moved && stalled))
            return 0;
        stalled = !moved;
        s = stop;
        used = now;
        if (2 * size > kMaxOwn) {
            lastError = PARTIALCHAR;
            return 0;
        }
        char *bigger = new char[2 * size];
        memcpy(bigger, buf, (size_t)used);
        delete[] buf;
        buf = bigger;
        size *= 2;
    }
}

// A length the buffers can hold, for an input of len bytes.
static int BadInput(const char *src, int len) { return len < 0 || (len && !src); }

char *CharSetCvt::ConvertToOwn(const char *src, int len, int *outLen, int lossy)
{
    int64_t want = 2 * (int64_t)len + 2;
    if (BadInput(src, len) || want > kMaxOwn) {
        lastError = PARTIALCHAR;
        return nullptr;
    }
    if (ownSize < (int64_t)len + 2) {
        delete[] ownBuf;
        ownBuf = new char[want];
        ownSize = (int)want;
    }
    int64_t size = ownSize;
    int ok = ConvertGrowing(src, len, lossy, ownBuf, size, outLen);
    ownSize = (int)size;
    return ok ? ownBuf : nullptr;
}

char *CharSetCvt::ConvertOwned(const char *src, int len, int *outLen)
{
    return ConvertToOwn(src, len, outLen, 0);
}

char *CharSetCvt::ConvertLossy(const char *src, int len, int *outLen)
{
    return ConvertToOwn(src, len, outLen, 1);
}

char *CharSetCvt::ConvertAlloc(const char *src, int len, int *outLen)
{
    int64_t size = len + (int64_t)(len & 1) + 2;
    if (BadInput(src, len) || size > kMaxOwn) {
        lastError = PARTIALCHAR;
        return nullptr;
    }
    char *buf = new char[size];
    if (ConvertGrowing(src, len, 0, buf, size, outLen))
        return buf;
    delete[] buf;
    return nullptr;
}
