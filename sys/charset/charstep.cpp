/*
 * Moves through text one character at a time, taking the length of a character from its lead byte
 * alone. Each stepper's Next passes its Width to StepOver, which halts at a NUL; Advance and
 * CountChars reach the right rule through the virtual Next. NextIn applies the same Width
 * functions without a stepper object, bounded by an end pointer as well as by a NUL.
 */
#include "sys/charset/charstep.h"

#include "sys/charset/charsetapi.h"

const char *CharStep::StepOver(int width)
{
    if (!*cur)
        return cur;
    ++cur;
    // A NUL cuts a character short: the bytes E3 81 00 with width 3 move the cursor two bytes,
    // onto the NUL.
    for (int i = 1; i < width && *cur; ++i)
        ++cur;
    return cur;
}

const char *CharStep::Next() { return StepOver(1); }

const char *CharStep::Advance(int n)
{
    for (int i = 0; i < n && *cur; ++i)
        Next();
    return cur;
}

int CharStep::CountChars(const char *end)
{
    int n = 0;
    // The last character may straddle end and still counts: for UTF-8 bytes 41 C3 A9 with end
    // after C3, the result is 2 and the cursor rests one byte beyond end.
    while (cur < end) {
        const char *before = cur;
        // Next stays put on a NUL, so without the extra step the loop would never finish.
        if (Next() == before)
            ++cur; // a NUL inside the range: one byte
        ++n;
    }
    return n;
}

int CharStepUTF8::Width(unsigned char c)
{
    if (c >= 0xC0 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xF0 && c <= 0xF7)
        return 4;
    if (c >= 0xF8 && c <= 0xFB)
        return 5;
    if (c >= 0xFC && c <= 0xFD)
        return 6;
    // ASCII, stray continuation bytes and 0xFE or 0xFF step singly, so a cursor that starts inside
    // a character reaches the next lead byte.
    return 1;
}

// The lead bytes run to 0xFC: the extensions at 0xF0-0xFC are two-byte
// characters too.
int CharStepShiftJis::Width(unsigned char c)
{
    return ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
}

int CharStepEUCJP::Width(unsigned char c)
{
    if (c == 0x8F)
        return 3;
    return (c == 0x8E || (c >= 0xA1 && c <= 0xFE)) ? 2 : 1;
}

int CharStepCP949::Width(unsigned char c) { return (c >= 0x81 && c <= 0xFD && c != 0xC9) ? 2 : 1; }

int CharStepCN::Width(unsigned char c) { return (c >= 0x81 && c <= 0xFE) ? 2 : 1; }

const char *CharStepUTF8::Next() { return StepOver(Width((unsigned char)*cur)); }
const char *CharStepShiftJis::Next() { return StepOver(Width((unsigned char)*cur)); }
const char *CharStepEUCJP::Next() { return StepOver(Width((unsigned char)*cur)); }
const char *CharStepCP949::Next() { return StepOver(Width((unsigned char)*cur)); }
const char *CharStepCN::Next() { return StepOver(Width((unsigned char)*cur)); }

CharStep *CharStep::Create(const char *p, int charset)
{
    switch (charset) {
    case CharSetApi::UTF_8:
        return new CharStepUTF8(p);
    case CharSetApi::SHIFTJIS:
        return new CharStepShiftJis(p);
    case CharSetApi::EUCJP:
        return new CharStepEUCJP(p);
    case CharSetApi::CP949:
        return new CharStepCP949(p);
    default:
        return new CharStep(p);
    }
}

namespace {

typedef int (*WidthFn)(unsigned char lead);

// The width rule of the characters of a set, or null for one byte each:
// every encoding of UTF-8 steps as UTF-8, and the double-byte sets step as
// their readers do.
WidthFn WidthOf(int charset)
{
    switch (charset) {
    case CharSetApi::UTF_8:
    case CharSetApi::UTF_8_BOM:
    case CharSetApi::UTF_8_UNCHECKED:
    case CharSetApi::UTF_8_UNCHECKED_BOM:
        return CharStepUTF8::Width;
    case CharSetApi::SHIFTJIS:
        return CharStepShiftJis::Width;
    case CharSetApi::EUCJP:
        return CharStepEUCJP::Width;
    case CharSetApi::CP949:
        return CharStepCP949::Width;
    case CharSetApi::CP936:
    case CharSetApi::CP950:
        return CharStepCN::Width;
    default:
        return nullptr;
    }
}

} // namespace

const char *CharStep::NextIn(int charset, const char *p, const char *end)
{
    WidthFn width = WidthOf(charset);
    // The first byte is passed whatever it holds, even a NUL, so p must lie before end.
    const char *q = p + 1;
    if (!width || q >= end)
        return q;
    // Counting stops at 1 because q is already past the lead byte. A three-byte character with
    // only two bytes before end yields end.
    for (int i = width((unsigned char)*p); i > 1 && q < end && *q; --i)
        ++q;
    return q;
}
