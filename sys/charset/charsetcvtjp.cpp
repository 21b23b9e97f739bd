#include "sys/charset/charsetcvtjp.h"

#include <cstdio>

#include "sys/charset/charstep.h"

namespace {

const unsigned kNone = 0xFFFD;

// The private-use code points of the user-defined areas.
const unsigned kPrivateFirst = 0xE000;
const unsigned kPrivateLast = 0xE757;

// Shift-JIS: leads 0xF0-0xF9, 188 trail bytes each (0x40-0xFC without 0x7F).
const unsigned kSjisUserLead = 0xF0;
const unsigned kSjisUserLastLead = 0xF9;
const unsigned kSjisTrails = 188;

// EUC-JP: rows 0xF5-0xFE of 94 columns, first in two-byte form, then in
// three-byte form.
const unsigned kEucUserRow = 0xF5;
const unsigned kEucColumns = 94;
const unsigned kEucUserRows = 10;

int InRange(unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; }

} // namespace

// --- Shift-JIS -------------------------------------------------------------

CharSetCvt *CharSetCvtShiftJistoUTF8::Clone() { return new CharSetCvtShiftJistoUTF8; }
CharSetCvt *CharSetCvtShiftJistoUTF8::Reverse() { return new CharSetCvtUTF8toShiftJis; }
CharSetCvt *CharSetCvtUTF8toShiftJis::Clone() { return new CharSetCvtUTF8toShiftJis; }
CharSetCvt *CharSetCvtUTF8toShiftJis::Reverse() { return new CharSetCvtShiftJistoUTF8; }

CharStep *CharSetCvtShiftJistoUTF8::NewCharStep(const char *p) { return new CharStepShiftJis(p); }

// 0xA0 and 0xFD-0xFF are single bytes of the table, not lead bytes.
int CharSetCvtShiftJistoUTF8::IsLeadByte(unsigned b)
{
    return InRange(b, 0x80, 0x9F) || InRange(b, 0xE0, 0xFC);
}

unsigned CharSetCvtShiftJistoUTF8::ToUnicode(unsigned code)
{
    if (code <= 0x20)
        return code;
    unsigned v = MapCode(code, ShiftJistoUCS2, ShiftJistoUCS2Count, kNone);
    if (v != kNone)
        return v;
    unsigned lead = code >> 8, trail = code & 0xFF;
    if (InRange(lead, kSjisUserLead, kSjisUserLastLead) && InRange(trail, 0x40, 0xFC) &&
        trail != 0x7F)
        return kPrivateFirst + (lead - kSjisUserLead) * kSjisTrails + (trail - 0x40) -
               (trail >= 0x80 ? 1 : 0);
    return kNone;
}

unsigned CharSetCvtUTF8toShiftJis::FromUnicode(unsigned code)
{
    unsigned v = MapCode(code, UCS2toShiftJis, UCS2toShiftJisCount, kNone);
    if (v != kNone || !InRange(code, kPrivateFirst, kPrivateLast))
        return v;
    unsigned h = code - kPrivateFirst;
    unsigned trail = 0x40 + h % kSjisTrails;
    if (h % kSjisTrails > 62)
        ++trail; // over 0x7F
    return ((kSjisUserLead + h / kSjisTrails) << 8) | trail;
}

int CharSetCvtShiftJistoUTF8::Convert(const char **src, const char *srcEnd, char **dst,
                                      char *dstEnd)
{
    return ReadChars(src, srcEnd, dst, dstEnd,
                     [this](const unsigned char *s, const unsigned char *end, uint32_t *cp) {
                         unsigned code;
                         int n = ReadCode(s, end, IsLeadByte(*s), &code);
                         return n && Mapped(ToUnicode(code), cp) ? n : 0;
                     });
}

int CharSetCvtUTF8toShiftJis::Convert(const char **src, const char *srcEnd, char **dst,
                                      char *dstEnd)
{
    return WriteChars(src, srcEnd, dst, dstEnd, 2, [](uint32_t cp, unsigned char *out) {
        return PutCode(cp < 0x80 ? cp : FromUnicode(cp), out);
    });
}

void CharSetCvtShiftJistoUTF8::TraceMapping(unsigned from, unsigned to) { TraceReader(from, to); }

void CharSetCvtShiftJistoUTF8::TraceMapping3(unsigned from, unsigned mid, unsigned back)
{
    TraceReader3(from, mid, back);
}

void CharSetCvtUTF8toShiftJis::TraceMapping(unsigned from, unsigned to) { TraceWriter(from, to); }

void CharSetCvtUTF8toShiftJis::TraceMapping3(unsigned from, unsigned mid, unsigned back)
{
    TraceWriter3(from, mid, back);
}

// --- EUC-JP ----------------------------------------------------------------

CharSetCvt *CharSetCvtEUCJPtoUTF8::Clone() { return new CharSetCvtEUCJPtoUTF8; }
CharSetCvt *CharSetCvtEUCJPtoUTF8::Reverse() { return new CharSetCvtUTF8toEUCJP; }
CharSetCvt *CharSetCvtUTF8toEUCJP::Clone() { return new CharSetCvtUTF8toEUCJP; }
CharSetCvt *CharSetCvtUTF8toEUCJP::Reverse() { return new CharSetCvtEUCJPtoUTF8; }

CharStep *CharSetCvtEUCJPtoUTF8::NewCharStep(const char *p) { return new CharStepEUCJP(p); }

unsigned CharSetCvtEUCJPtoUTF8::ToUnicode(unsigned code)
{
    if (code <= 0x20)
        return code;
    unsigned v = MapCode(code, EUCJPtoUCS2, EUCJPtoUCS2Count, kNone);
    if (v != kNone)
        return v;
    // The user-defined rows, two-byte form first, then three-byte form.
    unsigned row = code >> 8, col = code & 0xFF;
    unsigned base = kPrivateFirst;
    if (row < 0x80) {
        row += 0x80;
        col += 0x80;
        base += kEucUserRows * kEucColumns;
    }
    if (InRange(row, kEucUserRow, 0xFE) && InRange(col, 0xA1, 0xFE))
        return base + (row - kEucUserRow) * kEucColumns + (col - 0xA1);
    return kNone;
}

// The user-defined rows 0xF9-0xFC of the two-byte form hold the code page
// 932 extensions; a private-use code point whose code is one of them has
// no code, or it would read back as another character.
unsigned CharSetCvtUTF8toEUCJP::FromUnicode(unsigned code)
{
    unsigned v = MapCode(code, UCS2toEUCJP, UCS2toEUCJPCount, kNone);
    if (v != kNone || !InRange(code, kPrivateFirst, kPrivateLast))
        return v;
    unsigned h = code - kPrivateFirst;
    unsigned row = h / kEucColumns, col = h % kEucColumns;
    if (row < kEucUserRows)
        v = ((kEucUserRow + row) << 8) | (0xA1 + col);
    else
        v = (((kEucUserRow + row - kEucUserRows) << 8) | (0xA1 + col)) - 0x8080;
    return CharSetCvtEUCJPtoUTF8::ToUnicode(v) == code ? v : kNone;
}

// Reads one code at s: its table code and length, 0 when the input ends
// inside it (PARTIALCHAR) or its bytes cannot form a code (NOMAPPING).
// The bytes after 0x8E and 0x8F must lie in their ranges, so that a
// malformed sequence never reads as another code (0x8E 0x2F as '/').
static int ReadEUCJP(const unsigned char *s, const unsigned char *end, unsigned *code, int *err)
{
    unsigned c = s[0];
    if (c < 0x7F || c == 0xA0 || c == 0xFF) {
        *code = c;
        return 1;
    }
    int n = c == 0x8F ? 3 : 2;
    if (end - s < n) {
        *err = CharSetCvt::PARTIALCHAR;
        return 0;
    }
    if (c == 0x8E) {
        *code = s[1];
        if (InRange(s[1], 0xA1, 0xDF))
            return 2;
    } else if (c == 0x8F) {
        *code = ((s[1] << 8) | s[2]) - 0x8080;
        if (InRange(s[1], 0xA1, 0xFE) && InRange(s[2], 0xA1, 0xFE))
            return 3;
    } else {
        *code = (c << 8) | s[1];
        return 2;
    }
    *err = CharSetCvt::NOMAPPING;
    return 0;
}

int CharSetCvtEUCJPtoUTF8::Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd)
{
    return ReadChars(src, srcEnd, dst, dstEnd,
                     [this](const unsigned char *s, const unsigned char *end, uint32_t *cp) {
                         unsigned code;
                         int n = ReadEUCJP(s, end, &code, &lastError);
                         return n && Mapped(ToUnicode(code), cp) ? n : 0;
                     });
}

// The EUC bytes of a table code, into out; their count, or 0 for a code
// that cannot be written: a lone 0xFD or 0xFE would be taken for the
// lead byte of a user-defined character when read back.
static int EUCJPBytes(unsigned code, unsigned char *out)
{
    if (code <= 0xA0 || code == 0xFF) {
        out[0] = (unsigned char)code;
        return 1;
    }
    if (code <= 0xDF) {
        out[0] = 0x8E;
        out[1] = (unsigned char)code;
        return 2;
    }
    if (code < 0x100)
        return 0;
    if (code <= 0x7E7E) {
        out[0] = 0x8F;
        out[1] = (unsigned char)((code >> 8) + 0x80);
        out[2] = (unsigned char)((code & 0xFF) + 0x80);
        return 3;
    }
    out[0] = (unsigned char)(code >> 8);
    out[1] = (unsigned char)code;
    return 2;
}

// Bytes up to 0x20 are themselves; everything else goes through the table
// (so DEL, which it lacks, has no code).
int CharSetCvtUTF8toEUCJP::Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd)
{
    return WriteChars(src, srcEnd, dst, dstEnd, 2, [](uint32_t cp, unsigned char *out) {
        unsigned code = cp <= 0x20 ? cp : FromUnicode(cp);
        return code == kNone ? 0 : EUCJPBytes(code, out);
    });
}

void CharSetCvtEUCJPtoUTF8::CodeText(unsigned code, char *out, int size)
{
    if (InRange(code, 0xA1, 0xDF))
        snprintf(out, size, "  8e%2x", code);
    else if (InRange(code, 0x2121, 0x7E7E))
        snprintf(out, size, "8f%4x", code + 0x8080);
    else
        snprintf(out, size, "%6x", code);
}

namespace {

struct EucText {
    explicit EucText(unsigned code) { CharSetCvtEUCJPtoUTF8::CodeText(code, text, sizeof text); }
    char text[16];
};

} // namespace

void CharSetCvtEUCJPtoUTF8::TraceMapping(unsigned from, unsigned to)
{
    TraceLine(EucText(from).text, TraceText("U+%04x", to).text);
}

void CharSetCvtEUCJPtoUTF8::TraceMapping3(unsigned from, unsigned mid, unsigned back)
{
    TraceLine3(EucText(from).text, TraceText("U+%04x", mid).text,
               back == 0xFFFE ? nullptr : EucText(back).text);
}

void CharSetCvtUTF8toEUCJP::TraceMapping(unsigned from, unsigned to)
{
    TraceLine(TraceText("U+%04x", from).text, EucText(to).text);
}

void CharSetCvtUTF8toEUCJP::TraceMapping3(unsigned from, unsigned mid, unsigned back)
{
    TraceLine3(TraceText("U+%04x", from).text, EucText(mid).text,
               back == 0xFFFE ? nullptr : TraceText("U+%04x", back).text);
}
