#include "sys/charset/charsetcvt.h"

#include <cstring>

#include "support/debug.h"
#include "support/strbuf.h"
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

void CharSetCvt::TraceMapping(unsigned from, unsigned to)
{
    q9debug.Printf("%04x -> %04x\n", from, to);
}

void CharSetCvt::TraceMapping3(unsigned from, unsigned mid, unsigned back)
{
    if (back == 0xFFFE)
        q9debug.Printf("%04x -> %04x -> unknown\n", from, mid);
    else
        q9debug.Printf("%04x -> %04x -> %04x\n", from, mid, back);
}

CharStep *CharSetCvt::NewCharStep(const char *p) { return new CharStep(p); }

CharStep *CharSetCvtFromUTF8::NewCharStep(const char *p) { return new CharStepUTF8(p); }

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

CharSetCvt *CharSetCvt::Create(int from, int to)
{
    int other;
    if (from == UTF_8)
        other = to;
    else if (to == UTF_8)
        other = from;
    else
        return nullptr;
    if (other <= NOCONV || other >= CHARSET_COUNT)
        return nullptr;
    // The library has the byte-copying converter; every other pair has no
    // converter and gives null, like a pair without UTF-8.
    switch (other) {
    case UTF_8_UNCHECKED:
        return new CharSetCvt;
    default:
        return nullptr;
    }
}

int CharSetCvt::GrowOwn(int64_t size)
{
    if (size > kMaxOwn)
        return 0;
    delete[] ownBuf;
    ownBuf = new char[size];
    ownSize = (int)size;
    return 1;
}

// Moves over one input character with this converter's stepper. The
// stepper sees a NUL-ended copy of at most a few bytes, so it reads nothing
// beyond the input, and it always moves at least one byte.
const char *CharSetCvt::StepOverChar(const char *s, const char *srcEnd)
{
    char one[kMaxCharBytes + 1];
    int avail = (int)(srcEnd - s < kMaxCharBytes ? srcEnd - s : kMaxCharBytes);
    memcpy(one, s, avail);
    one[avail] = 0;
    CharStep *step = NewCharStep(one);
    step->Next();
    int n = (int)(step->Ptr() - one);
    delete step;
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

char *CharSetCvt::ConvertToOwn(const char *src, int len, int *outLen, int lossy)
{
    if (len < 0 || (len && !src)) {
        lastError = PARTIALCHAR;
        return nullptr;
    }
    if (ownSize < (int64_t)len + 2 && !GrowOwn(2 * (int64_t)len + 2)) {
        lastError = PARTIALCHAR;
        return nullptr;
    }
    const char *srcEnd = src + len, *lastStop = nullptr;
    for (;;) {
        ResetError();
        char *end;
        const char *stop = Pass(src, srcEnd, ownBuf, ownSize - 2, lossy, &end);
        if (stop == srcEnd) {
            end[0] = end[1] = 0;
            if (outLen)
                *outLen = (int)(end - ownBuf);
            return ownBuf;
        }
        if (lastError == NOMAPPING)
            return nullptr;
        if (ownBuf + ownSize - 2 - end > 10 || stop == lastStop)
            return nullptr; // the input ends inside a character
        lastStop = stop;
        if (!GrowOwn(2 * (int64_t)ownSize))
            return nullptr;
    }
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
    if (len < 0 || (len && !src)) {
        lastError = PARTIALCHAR;
        return nullptr;
    }
    const char *srcEnd = src + len, *lastStop = nullptr;
    for (int64_t room = len + (len & 1); room + 2 <= kMaxOwn; room *= 2) {
        char *buf = new char[room + 2];
        char *end;
        ResetError();
        const char *stop = Pass(src, srcEnd, buf, (int)room, 0, &end);
        if (stop == srcEnd) {
            end[0] = end[1] = 0;
            if (outLen)
                *outLen = (int)(end - buf);
            return buf;
        }
        delete[] buf;
        if (lastError == NOMAPPING || stop == lastStop)
            return nullptr;
        lastStop = stop;
    }
    lastError = PARTIALCHAR;
    return nullptr;
}
