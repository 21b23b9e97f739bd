/*
 * Checks the converters between UTF-8 and the single-byte sets, such as ISO 8859, KOI8-R and the
 * Windows code pages. Every byte from 0x80 up is sent to UTF-8 and back, and chosen bytes are
 * compared with known code points. Other tests cover malformed and unmappable UTF-8, lossy
 * conversion, output growth, and the classes and tables that Clone and Reverse yield. The last
 * test leaves the converters aside and compares the two tables of each descriptor with each other.
 */
#include "sys/charset/charsetcvtsimple.h"

#include <gtest/gtest.h>
#include <string>
#include <typeinfo>

#include "sys/charset/charsetapi.h"
#include "tests/sys/charset/cvttest.h"
#include "tests/sys/charset/dynamictype.h"

using namespace cvttest;

namespace {

const int U8 = CharSetApi::UTF_8;

struct SetCase {
    int id;
    int defined;   // bytes 0x80-0xFF that convert
    int firstByte; // the first of them
};

// The counts below 128 follow from the gaps: WINANSI lacks 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which
// leaves 123, and CP1251 lacks 0x98, which leaves 127. Sets that start at 0xA0 have 96.
const SetCase kSets[] = {
    {CharSetApi::ISO8859_1, 128, 0x80},  {CharSetApi::WINOEM, 128, 0x80},
    {CharSetApi::MACOSROMAN, 128, 0x80}, {CharSetApi::ISO8859_15, 96, 0xA0},
    {CharSetApi::ISO8859_5, 96, 0xA0},   {CharSetApi::KOI8_R, 128, 0x80},
    {CharSetApi::CP1251, 127, 0x80},     {CharSetApi::WINANSI, 123, 0x80},
};

TEST(CharSetCvtSimple, EveryDefinedByteRoundTripsAndTheRestIsRefused)
{
    for (auto &set : kSets) {
        int defined = 0;
        // Starts at 0x80 even for sets whose first byte is 0xA0, so that 0x80-0x9F are seen to be
        // refused there.
        for (int b = 0x80; b <= 0xFF; ++b) {
            std::string in(1, (char)b);
            Result r = Convert(set.id, U8, in);
            if (!r.ok) {
                EXPECT_EQ(r.error, CharSetCvt::NOMAPPING) << set.id << " " << b;
                continue;
            }
            ++defined;
            EXPECT_GE(b, set.firstByte) << set.id;
            Result back = Convert(U8, set.id, r.out);
            ASSERT_TRUE(back.ok) << set.id << " " << b;
            EXPECT_EQ(back.out, in) << set.id << " " << b;
        }
        EXPECT_EQ(defined, set.defined) << set.id;

        // ASCII, control characters included, passes both ways unchanged.
        std::string ascii;
        // Built a character at a time because the text begins with a zero byte, which a string
        // made from a literal would stop at.
        for (int c = 0; c < 0x80; ++c)
            ascii += (char)c;
        EXPECT_EQ(Convert(set.id, U8, ascii).out, ascii) << set.id;
        EXPECT_EQ(Convert(U8, set.id, ascii).out, ascii) << set.id;
    }
}

TEST(CharSetCvtSimple, KnownMappings)
{
    struct {
        int id;
        int byte;
        unsigned cp; // 0: the byte cannot be converted
    } table[] = {
        {CharSetApi::ISO8859_1, 0xE9, 0xE9},    {CharSetApi::ISO8859_1, 0x80, 0x80},
        {CharSetApi::ISO8859_15, 0xA4, 0x20AC}, {CharSetApi::ISO8859_15, 0x85, 0},
        {CharSetApi::ISO8859_15, 0xBC, 0x0152}, {CharSetApi::WINANSI, 0x80, 0x20AC},
        {CharSetApi::WINANSI, 0x81, 0},         {CharSetApi::WINANSI, 0x8D, 0},
        {CharSetApi::WINANSI, 0x8F, 0},         {CharSetApi::WINANSI, 0x90, 0},
        {CharSetApi::WINANSI, 0x9D, 0},         {CharSetApi::WINANSI, 0x9F, 0x0178},
        {CharSetApi::MACOSROMAN, 0xDB, 0x20AC}, {CharSetApi::MACOSROMAN, 0x80, 0xC4},
        {CharSetApi::WINOEM, 0x80, 0xC7},       {CharSetApi::WINOEM, 0xDB, 0x2588},
        {CharSetApi::ISO8859_5, 0xA1, 0x0401},  {CharSetApi::ISO8859_5, 0x9F, 0},
        {CharSetApi::KOI8_R, 0xC1, 0x0430},     {CharSetApi::CP1251, 0x98, 0},
        {CharSetApi::CP1251, 0xC0, 0x0410},
    };
    for (auto &row : table) {
        Result r = Convert(row.id, U8, std::string(1, (char)row.byte));
        // Zero can serve as the mark for a refused byte since no row of the table expects U+0000.
        if (!row.cp) {
            EXPECT_FALSE(r.ok) << row.id << " " << row.byte;
            EXPECT_EQ(r.error, CharSetCvt::NOMAPPING);
            continue;
        }
        EXPECT_EQ(Hex(r.out), Hex(Utf8(row.cp))) << row.id << " " << row.byte;
    }
    // A character outside the set.
    Result e = Convert(U8, CharSetApi::KOI8_R, "\xC3\xA9");
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.error, CharSetCvt::NOMAPPING);
}

TEST(CharSetCvtSimple, WritersDecodeAtMostThreeBytes)
{
    // ISO 8859-1 has a writer class of its own, so the refusals are checked on it and on another
    // set.
    for (int id : {CharSetApi::ISO8859_1, CharSetApi::WINANSI}) {
        struct {
            std::string in;
            int error;
        } table[] = {
            {"\xF0\x9F\x98\x80", CharSetCvt::NOMAPPING}, // four bytes
            {"\xE4\xB8\x80", CharSetCvt::NOMAPPING},     // not in the set
            {"\xA9", CharSetCvt::NOMAPPING},             // a stray continuation byte
            {"\xC0\xAF", CharSetCvt::NOMAPPING},         // overlong
            {"a\xC3", CharSetCvt::PARTIALCHAR},
        };
        // A lead byte at the end is PARTIALCHAR, not NOMAPPING, since the bytes that complete it
        // may still come.
        for (auto &row : table) {
            Result r = Convert(U8, id, row.in);
            EXPECT_FALSE(r.ok) << id << " " << Hex(row.in);
            EXPECT_EQ(r.error, row.error) << id << " " << Hex(row.in);
        }
        // A mark at the start of a text is dropped, only after ResetStream.
        EXPECT_EQ(Convert(U8, id, "\xEF\xBB\xBFz", true).out, "z") << id;
        // Without the reset the mark is an ordinary U+FEFF, which neither set can express.
        EXPECT_FALSE(Convert(U8, id, "\xEF\xBB\xBFz").ok) << id;
    }
}

TEST(CharSetCvtSimple, LossyConversionReplacesEachCharacter)
{
    auto cvt = Make(U8, CharSetApi::ISO8859_1);
    int len;
    // The literal is split because b is a hex digit and would otherwise be taken into the escape
    // before it.
    char *out = cvt->ConvertLossy("a\xE4\xB8\x80"
                                  "b",
                                  5, &len);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out, len), "a?b");

    auto reader = Make(CharSetApi::WINANSI, U8);
    out = reader->ConvertLossy("x\x81y", 3, &len);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out, len), "x?y");
}

TEST(CharSetCvtSimple, TextThatTriplesConvertsInOneCall)
{
    auto cvt = Make(CharSetApi::WINANSI, U8);
    // In WINANSI 0x80 is the euro sign, three bytes in UTF-8, so 1000 bytes grow to 3000 and the
    // output buffer has to hold three times the input.
    std::string in(1000, '\x80');
    int len = 0;
    char *out = cvt->ConvertOwned(in.data(), (int)in.size(), &len);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(len, 3000);
    std::string want;
    for (int i = 0; i < 1000; ++i)
        want += "\xE2\x82\xAC";
    EXPECT_EQ(std::string(out, len), want);
}

TEST(CharSetCvtSimple, CloneAndReverseKeepTheTable)
{
    auto writer = Make(U8, CharSetApi::KOI8_R);
    std::unique_ptr<CharSetCvt> reader(writer->Reverse());
    std::unique_ptr<CharSetCvt> clone(reader->Clone());
    EXPECT_EQ(DynamicType(reader), typeid(CharSetCvtSimpletoUTF8));
    // The class alone does not show which table is in use, so a byte is converted too: 0xC1 is
    // U+0430 in KOI8-R but U+0411 in CP1251.
    EXPECT_EQ(Owned(clone.get(), "\xC1").out, "\xD0\xB0") << "koi8-r, not another table";
    std::unique_ptr<CharSetCvt> latin(Make(CharSetApi::ISO8859_1, U8)->Reverse());
    EXPECT_EQ(DynamicType(latin), typeid(CharSetCvtUTF8to8859_1));
}

TEST(CharSetCvtSimple, DescriptorsAreSortedInversesOfEachOther)
{
    for (const SimpleCharSet &d : SimpleCharSet::descriptors) {
        int defined = 0;
        for (int b = d.firstByte; b <= 0xFF; ++b) {
            // toUCS2 starts at firstByte, not at zero: in a set that begins at 0xA0, byte 0xA4 is
            // at index 4. An entry of 0xFFFD means the byte is undefined.
            unsigned cp = d.toUCS2[b - d.firstByte];
            if (cp == 0xFFFD)
                continue;
            ++defined;
            EXPECT_EQ(CharSetCvt::MapCode(cp, d.fromUCS2, d.fromCount, 0xFFFD), (unsigned)b);
        }
        // Each defined byte was found through fromUCS2 above, so equal counts also prove that
        // fromUCS2 has no entry beyond those.
        EXPECT_EQ(defined, d.fromCount);
        for (int i = 1; i < d.fromCount; ++i)
            EXPECT_LT(d.fromUCS2[i - 1].from, d.fromUCS2[i].from);
    }
}

} // namespace
