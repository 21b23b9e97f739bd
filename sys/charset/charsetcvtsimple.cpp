/*
 * Turns single bytes into code points and back, for ISO 8859-1 and for the sets that have tables.
 * Each Convert hands ReadChars or WriteChars a lambda that deals with one character. ISO 8859-1
 * needs no table, because its bytes equal their code points. The other converters hold a
 * descriptor pointer that Clone and Reverse pass on, so both directions work from the same set of
 * tables.
 */
#include "sys/charset/charsetcvtsimple.h"

#include "sys/charset/charsetapi.h"

namespace {

// The descriptor of each table-driven id, in descriptor order.
const int simpleIds[7] = {
    CharSetApi::WINOEM, CharSetApi::MACOSROMAN, CharSetApi::ISO8859_15, CharSetApi::ISO8859_5,
    CharSetApi::KOI8_R, CharSetApi::CP1251,     CharSetApi::WINANSI,
};

} // namespace

const SimpleCharSet *SimpleCharSet::ForId(int id)
{
    // The position in simpleIds is also the index into descriptors, so the two arrays must keep
    // the same order and length.
    for (int i = 0; i < 7; ++i)
        if (simpleIds[i] == id)
            return &descriptors[i];
    return nullptr;
}

// --- ISO 8859-1 ------------------------------------------------------------

CharSetCvt *CharSetCvt8859_1toUTF8::Clone() { return new CharSetCvt8859_1toUTF8; }
CharSetCvt *CharSetCvt8859_1toUTF8::Reverse() { return new CharSetCvtUTF8to8859_1; }
CharSetCvt *CharSetCvtUTF8to8859_1::Clone() { return new CharSetCvtUTF8to8859_1; }
CharSetCvt *CharSetCvtUTF8to8859_1::Reverse() { return new CharSetCvt8859_1toUTF8; }

int CharSetCvt8859_1toUTF8::Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd)
{
    return ReadChars(src, srcEnd, dst, dstEnd,
                     [](const unsigned char *s, const unsigned char *, uint32_t *cp) {
                         *cp = *s;
                         return 1;
                     });
}

// Every code point up to U+00FF is its own byte: a C2 sequence gives its
// second byte, a C3 sequence its second byte plus 0x40.
int CharSetCvtUTF8to8859_1::Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd)
{
    return WriteChars(src, srcEnd, dst, dstEnd, 2, [](uint32_t cp, unsigned char *out) {
        // The byte is stored before the range test, and the returned count decides: U+20AC leaves
        // 0xAC in out but returns 0.
        out[0] = (unsigned char)cp;
        return cp <= 0xFF ? 1 : 0;
    });
}

// --- table-driven sets -----------------------------------------------------

CharSetCvt *CharSetCvtSimpletoUTF8::Clone() { return new CharSetCvtSimpletoUTF8(descriptor); }
CharSetCvt *CharSetCvtSimpletoUTF8::Reverse() { return new CharSetCvtUTF8toSimple(descriptor); }
CharSetCvt *CharSetCvtUTF8toSimple::Clone() { return new CharSetCvtUTF8toSimple(descriptor); }
CharSetCvt *CharSetCvtUTF8toSimple::Reverse() { return new CharSetCvtSimpletoUTF8(descriptor); }

int CharSetCvtSimpletoUTF8::Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd)
{
    return ReadChars(src, srcEnd, dst, dstEnd,
                     [this](const unsigned char *s, const unsigned char *, uint32_t *cp) {
                         unsigned c = *s, first = descriptor->firstByte;
                         if (c < 0x80)
                             return Mapped(c, cp);
                         // Testing against first keeps the index from wrapping below zero. With a
                         // firstByte of 0xA0, byte 0xA4 reads entry 4 and byte 0x85 gives 0xFFFD.
                         return Mapped(c < first ? 0xFFFD : descriptor->toUCS2[c - first], cp);
                     });
}

int CharSetCvtUTF8toSimple::Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd)
{
    return WriteChars(src, srcEnd, dst, dstEnd, 2, [this](uint32_t cp, unsigned char *out) {
        unsigned code =
            cp < 0x80 ? cp : MapCode(cp, descriptor->fromUCS2, descriptor->fromCount, 0xFFFD);
        out[0] = (unsigned char)code;
        // The test uses the full code, since 0xFFFD narrowed to a byte is 0xFD, which a set may
        // use.
        return code == 0xFFFD ? 0 : 1;
    });
}
