/*
 * Converts text in both directions between UTF-8 and three double-byte code pages by table lookup.
 * The inherited loops ReadChars and WriteChars move the cursors, count characters and check output
 * room, while the lambdas given to them handle one character at a time. A reader asks its class's
 * IsLeadByte how long a code is and looks the code up; a writer looks up the decoded code point
 * and splits the result into bytes.
 */
#include "sys/charset/charsetcvtcp.h"

#include "sys/charset/charstep.h"

namespace {

// Must equal the value that Mapped and PutCode take for no mapping, since a failed lookup reaches
// them as this number.
const unsigned kNone = 0xFFFD;

int InRange(unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; }

} // namespace

// --- code pages to UTF-8 ---------------------------------------------------

int CharSetCvtCptoUTF8::Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd)
{
    return ReadChars(src, srcEnd, dst, dstEnd,
                     [this](const unsigned char *s, const unsigned char *end, uint32_t *cp) {
                         unsigned code;
                         int n = ReadCode(s, end, IsLeadByte(*s), &code);
                         unsigned v = code < 0x80 ? code : MapCode(code, table, tableCount, kNone);
                         return n && Mapped(v, cp) ? n : 0;
                     });
}

CharStep *CharSetCvtCptoUTF8::NewCharStep(const char *p) { return new CharStepCN(p); }

void CharSetCvtCptoUTF8::TraceMapping(unsigned from, unsigned to) { TraceReader(from, to); }

void CharSetCvtCptoUTF8::TraceMapping3(unsigned from, unsigned mid, unsigned back)
{
    TraceReader3(from, mid, back);
}

CharSetCvt *CharSetCvtCp949toUTF8::Clone() { return new CharSetCvtCp949toUTF8; }
CharSetCvt *CharSetCvtCp949toUTF8::Reverse() { return new CharSetCvtUTF8toCp949; }
CharSetCvt *CharSetCvtCp936toUTF8::Clone() { return new CharSetCvtCp936toUTF8; }
CharSetCvt *CharSetCvtCp936toUTF8::Reverse() { return new CharSetCvtUTF8toCp936; }
CharSetCvt *CharSetCvtCp950toUTF8::Clone() { return new CharSetCvtCp950toUTF8; }
CharSetCvt *CharSetCvtCp950toUTF8::Reverse() { return new CharSetCvtUTF8toCp950; }

CharStep *CharSetCvtCp949toUTF8::NewCharStep(const char *p) { return new CharStepCP949(p); }

// 0xC9 and 0xFE stand alone, so 0xC9 0x41 is looked up as 0x00C9 and does not take in the 0x41.
int CharSetCvtCp949toUTF8::IsLeadByte(unsigned b) { return InRange(b, 0x81, 0xFD) && b != 0xC9; }
int CharSetCvtCp936toUTF8::IsLeadByte(unsigned b) { return InRange(b, 0x81, 0xFE); }
int CharSetCvtCp950toUTF8::IsLeadByte(unsigned b)
{
    return InRange(b, 0xA1, 0xC6) || InRange(b, 0xC9, 0xF9);
}

// --- UTF-8 to code pages ---------------------------------------------------

int CharSetCvtUTF8toCp::Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd)
{
    // Two continuation bytes reach U+FFFF, the limit of the 16-bit table keys. MapCode uses only
    // the low 16 bits, so U+10041 would otherwise be looked up as U+0041; DecodeChar refuses it
    // with NOMAPPING.
    return WriteChars(src, srcEnd, dst, dstEnd, 2, [this](uint32_t cp, unsigned char *out) {
        return PutCode(cp < 0x80 ? cp : MapCode(cp, table, tableCount, kNone), out);
    });
}

void CharSetCvtUTF8toCp::TraceMapping(unsigned from, unsigned to) { TraceWriter(from, to); }

void CharSetCvtUTF8toCp::TraceMapping3(unsigned from, unsigned mid, unsigned back)
{
    TraceWriter3(from, mid, back);
}

CharSetCvt *CharSetCvtUTF8toCp949::Clone() { return new CharSetCvtUTF8toCp949; }
CharSetCvt *CharSetCvtUTF8toCp949::Reverse() { return new CharSetCvtCp949toUTF8; }
CharSetCvt *CharSetCvtUTF8toCp936::Clone() { return new CharSetCvtUTF8toCp936; }
CharSetCvt *CharSetCvtUTF8toCp936::Reverse() { return new CharSetCvtCp936toUTF8; }
CharSetCvt *CharSetCvtUTF8toCp950::Clone() { return new CharSetCvtUTF8toCp950; }
CharSetCvt *CharSetCvtUTF8toCp950::Reverse() { return new CharSetCvtCp950toUTF8; }
