#include "web/server/codecs.h"

#include <climits>
#include <cstdint>

#include "support/strtools.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNoDigit = -1;

// Digit values of the alphabet's bytes; every other byte is no digit.
struct DigitTable {
    signed char value[256];
    constexpr DigitTable() : value()
    {
        for (int i = 0; i < 256; ++i)
            value[i] = kNoDigit;
        for (int i = 0; i < 64; ++i)
            value[(unsigned char)kAlphabet[i]] = (signed char)i;
    }
};

constexpr DigitTable kDigits;

int DigitOf(char c) { return kDigits.value[(unsigned char)c]; }

// The white space of the strict decoder: blank, tab, line feed, vertical
// tab, form feed and carriage return.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The output size of `length` input bytes taken `in` at a time, `per`
// output bytes each (0 when that does not fit an int), and whether out is
// given and holds it.
struct Sizing {
    int needed;
    bool write;
};

Sizing SizeFor(int length, int in, int per, const char *out, int outSize)
{
    int64_t needed = length > 0 ? per * (((int64_t)length + in - 1) / in) : 0;
    if (needed > INT_MAX)
        return {0, false};
    return {(int)needed, out && outSize >= needed};
}

} // namespace

int HexToBytes(const char *hex, int length, char *out)
{
    if (length < 0 || length % 2)
        return -1;
    for (int i = 0; i < length; i += 2) {
        int hi = StrTools::HexValue(hex[i]);
        int lo = StrTools::HexValue(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return -1;
        out[i / 2] = (char)(hi << 4 | lo);
    }
    return length / 2;
}

int Base64Encode(const char *data, int length, char *out, int outSize)
{
    Sizing size = SizeFor(length, 3, 4, out, outSize);
    if (!size.write)
        return out ? 0 : size.needed;
    const unsigned char *in = (const unsigned char *)data;
    for (int i = 0; i < length; i += 3, out += 4) {
        int rest = length - i;
        unsigned group = in[i] << 16 | (rest > 1 ? in[i + 1] << 8 : 0) | (rest > 2 ? in[i + 2] : 0);
        out[0] = kAlphabet[group >> 18];
        out[1] = kAlphabet[(group >> 12) & 63];
        out[2] = rest > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out[3] = rest > 2 ? kAlphabet[group & 63] : '=';
    }
    return size.needed;
}

int Base64Decode(const char *text, int length, char *out, int outSize)
{
    Sizing size = SizeFor(length, 4, 3, out, outSize);
    if (!size.write)
        return out ? 0 : size.needed;
    int written = 0, digits = 0, pads = 0;
    unsigned group = 0;
    for (int i = 0; i < length; ++i) {
        int d = DigitOf(text[i]);
        if (d != kNoDigit) {
            pads = 0;
        } else if (text[i] == '=') {
            d = 0;
            ++pads;
        } else {
            continue;
        }
        group = group << 6 | (unsigned)d;
        if (++digits < 4)
            continue;
        int bytes = pads == 1 ? 2 : pads == 2 ? 1 : 3;
        for (int k = 0; k < bytes; ++k)
            out[written++] = (char)(group >> (16 - 8 * k));
        if (pads)
            break;
        digits = 0;
        group = 0;
    }
    return written;
}

int Base64DecodeStrict(const char *text, char *out, int outSize)
{
    int index = 0, state = 0;
    const char *p = text;
    for (; *p && *p != '='; ++p) {
        if ((unsigned char)*p < 0x80 && IsSpace(*p))
            continue;
        int d = DigitOf(*p);
        if (d == kNoDigit)
            return -1;
        // The first digit of a group starts a byte; the second and third
        // complete one and start the next; the fourth completes one.
        int need = (state == 1 || state == 2) ? index + 1 : index;
        if (out && need >= outSize)
            return -1;
        if (state == 0) {
            if (out)
                out[index] = (char)(d << 2);
        } else {
            // Digit 2, 3 or 4 of the group: its high bits end the current
            // byte, its low bits (digits 2 and 3) start the next one.
            if (out) {
                out[index] |= (char)(d >> (6 - 2 * state));
                if (state < 3)
                    out[index + 1] = (char)((d << (2 + 2 * state)) & 0xff);
            }
            ++index;
        }
        state = (state + 1) % 4;
    }
    if (!*p)
        return state == 0 ? index : -1;
    // A pad ended the digits.
    if (state < 2)
        return -1;
    ++p;
    if (state == 2) {
        while ((unsigned char)*p < 0x80 && *p && IsSpace(*p))
            ++p;
        if (*p != '=')
            return -1;
        ++p;
    }
    for (; *p; ++p)
        if ((unsigned char)*p >= 0x80 || !IsSpace(*p))
            return -1;
    if (out && out[index] != 0)
        return -1;
    return index;
}
