/*
 * Checks the lookup table of character sets, then how the string tools step through text under the
 * process-wide set. The CharSetApi tests pass plain ids and names and depend on no state. The
 * GlobalCharSet tests work through the global globCharSet, since StrTools calls take no set of
 * their own, so each one builds a ProcessCharSet before it touches any text. CharStep::NextIn is
 * the exception: it is given both the set and the end of the text.
 */
#include "sys/charset/charsetapi.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

#include "support/strtools.h"
#include "sys/charset/charstep.h"

namespace {

// Sets the process character set for one test and puts the old one back.
struct ProcessCharSet {
    // The old id is saved in the initializer list, before the body overwrites the global.
    // Restoring it in the destructor also covers a test that an ASSERT leaves early.
    explicit ProcessCharSet(int id) : saved(GlobalCharSet::globCharSet)
    {
        GlobalCharSet::globCharSet = id;
    }
    ~ProcessCharSet() { GlobalCharSet::globCharSet = saved; }
    int saved;
};

TEST(CharSetApi, NamesInIdOrder)
{
    const char *names[] = {
        "none",        "utf8",          "iso8859-1",         "utf16-nobom",
        "shiftjis",    "eucjp",         "winansi",           "winoem",
        "macosroman",  "iso8859-15",    "iso8859-5",         "koi8-r",
        "cp1251",      "utf16le",       "utf16be",           "utf16le-bom",
        "utf16be-bom", "utf16",         "utf8-bom",          "utf32-nobom",
        "utf32le",     "utf32be",       "utf32le-bom",       "utf32be-bom",
        "utf32",       "utf8unchecked", "utf8unchecked-bom", "cp949",
        "cp936",       "cp950",
    };
    // This has to stop the test on a mismatch, because the loop below indexes names by every id up
    // to CHARSET_COUNT and would read past a shorter array.
    ASSERT_EQ(sizeof names / sizeof *names, (size_t)CharSetApi::CHARSET_COUNT);
    for (int id = 0; id < CharSetApi::CHARSET_COUNT; ++id) {
        ASSERT_NE(CharSetApi::Name(id), nullptr) << id;
        EXPECT_STREQ(CharSetApi::Name(id), names[id]) << id;
        EXPECT_EQ(CharSetApi::Lookup(names[id]), id) << names[id];
    }
}

TEST(CharSetApi, LookupIsExact)
{
    // A name must match whole and in the same case: the prefix "utf" and the padded "utf8 " give
    // -1, while "utf16" gives 17 although longer names begin with it.
    struct {
        const char *name;
        int id;
    } table[] = {
        {"utf8", 1},      {"UTF8", -1},   {"Utf8", -1},  {"utf8 ", -1},
        {" utf8", -1},    {"utf-8", -1},  {"", -1},      {"utf", -1},
        {"utf16", 17},    {"utf16-", -1}, {"cp950", 29}, {"utf8unchecked", 25},
        {"nonesuch", -1},
    };
    for (auto &row : table)
        EXPECT_EQ(CharSetApi::Lookup(row.name), row.id) << "'" << row.name << "'";
    EXPECT_EQ(CharSetApi::Lookup(nullptr), -1);
}

TEST(CharSetApi, NameOutsideTableIsNull)
{
    // Valid ids run from 0 to 29, so 30 is the first one past the end.
    EXPECT_EQ(CharSetApi::Name(30), nullptr);
    EXPECT_EQ(CharSetApi::Name(-1), nullptr);
    EXPECT_EQ(CharSetApi::Name(1000), nullptr);
    EXPECT_STREQ(CharSetApi::Name(0), "none");
}

TEST(CharSetApi, UnicodeSetsAndUnitSizes)
{
    std::set<int> unicode = {1, 3};
    for (int id = 13; id <= 26; ++id)
        unicode.insert(id);
    // The range passes both ends of the table, so ids such as -1 and 30 must answer 0 to both
    // questions instead of reading outside it.
    for (int id = -2; id <= 32; ++id) {
        EXPECT_EQ(CharSetApi::IsUnicode(id), unicode.count(id) ? 1 : 0) << id;
        // Valid ids that no branch below catches keep size 1. That includes "none" and the UTF-8
        // variants 1, 18, 25 and 26.
        int size = 1;
        if (id == 3 || (id >= 13 && id <= 17))
            size = 2;
        else if (id >= 19 && id <= 24)
            size = 4;
        else if (id < 0 || id >= 30)
            size = 0;
        EXPECT_EQ(CharSetApi::UnitSize(id), size) << id;
    }
}

TEST(GlobalCharSet, StringToolsCountBytesWithoutASet)
{
    ProcessCharSet set(CharSetApi::NOCONV);
    StrRef text("a\xC3\xA9\xE4\xB8\x80");
    // The text holds characters of 1, 2 and 3 bytes. With no set each byte counts as one, giving
    // 6, and taking two of them splits the second character.
    EXPECT_EQ(StrTools::CharLen(text), 6);
    StrBuf out;
    StrTools::FirstChars(text, &out, 2);
    EXPECT_EQ(std::string(out.Text(), out.Length()), "a\xC3");
}

TEST(GlobalCharSet, StringToolsCountCharactersOfTheProcessSet)
{
    // Lengths follow the lead bytes of each set: the EUC-JP row is 3 + 2 + 1 bytes, so 3
    // characters and 5 bytes for the first two. The UTF-16 row shows that this set is stepped byte
    // by byte here.
    struct {
        int set;
        const char *text;
        int chars;
        int firstTwo; // bytes of the first two characters
    } table[] = {
        {CharSetApi::UTF_8, "a\xC3\xA9\xE4\xB8\x80", 3, 3},
        {CharSetApi::UTF_8_BOM, "\xF0\x9F\x98\x80z", 2, 5},
        {CharSetApi::UTF_8_UNCHECKED, "\xE4\xB8\x80\xE4\xB8\x80", 2, 6},
        {CharSetApi::SHIFTJIS, "\x82\xA0\x82\xA2x", 3, 4},
        {CharSetApi::SHIFTJIS, "\xB1\x82\xA0", 2, 3}, // half-width katakana is one byte
        {CharSetApi::EUCJP, "\x8F\xF5\xA1\x8E\xB1x", 3, 5},
        {CharSetApi::CP949, "\xB0\xA1\xC9\xA1", 3, 3}, // 0xC9 is not a lead byte
        {CharSetApi::CP936, "\x81\x40\xFE\xFEq", 3, 4},
        {CharSetApi::CP950, "\xA4\x40q", 2, 3},
        {CharSetApi::ISO8859_1, "\xE9\xE9\xE9", 3, 2},
        {CharSetApi::UTF_16_LE, "ab", 2, 2},
    };
    for (auto &row : table) {
        // Declared inside the loop, so the global is put back before the next row installs its own
        // set.
        ProcessCharSet set(row.set);
        StrRef text(row.text);
        EXPECT_EQ(StrTools::CharLen(text), row.chars) << CharSetApi::Name(row.set);
        StrBuf out;
        StrTools::FirstChars(text, &out, 2);
        EXPECT_EQ(out.Length(), row.firstTwo) << CharSetApi::Name(row.set);
    }
}

TEST(GlobalCharSet, SteppingStaysInsideTheText)
{
    // A view that ends inside a character: the last character is cut at
    // the end of the view, never continued past it.
    ProcessCharSet set(CharSetApi::UTF_8);
    const char text[] = "x\xE4\xB8\x80";
    // Three bytes take in "x" and two of the three bytes of U+4E00. Asking for five characters
    // then returns just the three bytes there are.
    StrRef view(text, 3);
    EXPECT_EQ(StrTools::CharLen(view), 2);
    StrBuf out;
    StrTools::FirstChars(view, &out, 5);
    EXPECT_EQ(out.Length(), 3);
    EXPECT_EQ(CharStep::NextIn(CharSetApi::UTF_8, text + 1, text + 3), text + 3);
    EXPECT_EQ(CharStep::NextIn(CharSetApi::UTF_8, text + 1, text + 4), text + 4);
}

TEST(GlobalCharSet, EmbeddedNulIsOneCharacter)
{
    ProcessCharSet set(CharSetApi::SHIFTJIS);
    // The length must be passed explicitly below, since a search for the terminator would end at
    // the embedded NUL after one byte.
    const char text[] = "\x82\0a";
    EXPECT_EQ(StrTools::CharLen(StrRef(text, 3)), 3) << "the lead byte stops at the NUL";
    EXPECT_EQ(CharStep::NextIn(CharSetApi::SHIFTJIS, text + 1, text + 3), text + 2);
}

} // namespace
