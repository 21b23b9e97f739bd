// The changelist number a browser may send, and the cut of a text on a
// character.
#include "web/specs/changetext.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(ChangeText, NumbersAreDigitsOnly)
{
    struct Case {
        const char *text;
        bool number;
    } cases[] = {{"0", true},    {"123", true}, {"", false},    {"-1", false},
                 {"1a", false},  {" 1", false}, {"1 ", false},  {"default", false},
                 {"new", false}, {"+1", false}, {"1\n", false}, {"12-3", false}};
    for (const Case &c : cases)
        EXPECT_EQ(IsChangeNumber(StrRef(c.text)), c.number) << c.text;
}

TEST(ChangeText, CutNeverSplitsACharacter)
{
    struct Case {
        std::string text;
        int max;
        std::string cut;
    } cases[] = {
        {"abcdef", 10, "abcdef"},
        {"abcdef", 3, "abc"},
        {"abcdef", 0, ""},
        {"ab\xe2\x82\xac", 4, "ab"}, // inside a 3-byte sign
        {"ab\xe2\x82\xac", 3, "ab"}, // just after its lead byte
        {"ab\xe2\x82\xac", 5, "ab\xe2\x82\xac"},
        {"\xc3\xa9\xc3\xa9", 3, "\xc3\xa9"}, // a 2-byte letter split
        {"\xf0\x9f\x98\x80x", 4, "\xf0\x9f\x98\x80"},
        {"\xf0\x9f\x98\x80x", 2, ""},
        {"\xe9t\xe9", 2, "\xe9t"}, // single-byte text stays bytes
    };
    for (const Case &c : cases) {
        StrBuf out;
        CutOnCharacter(StrRef(c.text.c_str()), c.max, out);
        EXPECT_EQ(std::string(out.Text(), out.Length()), c.cut) << c.text << " " << c.max;
    }
}

} // namespace
