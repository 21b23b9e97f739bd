#include "web/server/charsetsearch.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "sys/charset/charsetapi.h"
#include "sys/charset/charsetcvt.h"

namespace {

// Runs a check under a process character set and puts the old one back.
class GlobalSet {
  public:
    explicit GlobalSet(int set) : saved(GlobalCharSet::globCharSet)
    {
        GlobalCharSet::globCharSet = set;
    }
    ~GlobalSet() { GlobalCharSet::globCharSet = saved; }

  private:
    int saved;
};

TEST(CharsetSearch, EveryCharacterSet)
{
    struct {
        int set;
        std::string text;
        char ch;
        int at;
    } table[] = {
        {CharSetApi::NOCONV, "", '/', -1},
        {CharSetApi::NOCONV, "//depot/a/b", '/', 9},
        {CharSetApi::NOCONV, "abc", '/', -1},
        // A Shift-JIS character whose second byte is a backslash is not
        // one; a backslash standing alone is.
        {CharSetApi::SHIFTJIS, "a\\b\x83\x5C", '\\', 1},
        {CharSetApi::SHIFTJIS, "\x83\x5C", '\\', -1},
        {CharSetApi::SHIFTJIS, "\x83\x5C\\", '\\', 2},
        {CharSetApi::SHIFTJIS, "", '/', -1},
        {CharSetApi::SHIFTJIS, "abc", '/', -1},
        // EUC-JP: a three-byte character after 0x8F hides its trail bytes.
        {CharSetApi::EUCJP, "x.\x8F\xA1.", '.', 1},
        {CharSetApi::EUCJP, "x.\xA1\xA1.", '.', 4},
        // CP949: trail bytes may be letters and punctuation.
        {CharSetApi::CP949, "a.\x81.", '.', 1},
        {CharSetApi::CP949, "a.\xC9.", '.', 3},
        // UTF-8: the offset of "/" is the byte search's.
        {CharSetApi::UTF_8, "//d/caf\xC3\xA9/x", '/', 9},
        {CharSetApi::UTF_8, "\xE4\xB8\x80/\xF0\x9F\x98\x80", '/', 3},
        // Every other set is stepped byte by byte.
        {CharSetApi::ISO8859_1, "a/\xE9/", '/', 3},
        {CharSetApi::CP936, "a\x81/", '/', 2},
        {CharSetApi::UTF_16, "a/b", '/', 1},
    };
    for (auto &row : table) {
        GlobalSet set(row.set);
        const char *text = row.text.c_str();
        const char *found = CharsetStrrchr(text, row.ch);
        if (row.at < 0)
            EXPECT_EQ(found, nullptr) << row.set << " " << row.text;
        else
            EXPECT_EQ(found, text + row.at) << row.set << " " << row.text;
    }
}

TEST(CharsetSearch, NulIsNeverFound)
{
    for (int set : {CharSetApi::NOCONV, CharSetApi::UTF_8}) {
        GlobalSet g(set);
        EXPECT_EQ(CharsetStrrchr("abc", 0), nullptr);
    }
}

// A converter that refuses every character, to see what a failed
// conversion leaves.
class RefusingCvt : public CharSetCvt {
  public:
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override
    {
        (void)dst;
        (void)dstEnd;
        if (*src < srcEnd)
            lastError = NOMAPPING;
        return 0;
    }
};

TEST(CharsetSearch, ConvertCString)
{
    CharSetCvt copy;
    std::unique_ptr<char[]> out(ConvertCString(&copy, "caf\xC3\xA9"));
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out.get(), "caf\xC3\xA9");
    RefusingCvt refusing;
    EXPECT_EQ(ConvertCString(&refusing, "x"), nullptr);
    std::unique_ptr<char[]> empty(ConvertCString(&refusing, ""));
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty.get(), "");
}

} // namespace
