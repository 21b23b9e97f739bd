// The menu object of a file row written whole equals the one written
// through each escape in turn, for every byte, alone and among plain
// ones, for plain and escaped names, with and without high bytes kept,
// nested in a written script or not.
#include "web/browse/q9wfilerows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/strbuf.h"

namespace {

std::string Written(const std::string &name, int keepHigh, int nested, bool whole)
{
    StrBuf out;
    out << "before:";
    if (whole)
        AppendMenuObject(out, name.c_str(), keepHigh, nested);
    else
        AppendMenuObjectEscaped(out, name.c_str(), keepHigh, nested);
    return std::string(out.Text(), out.Length());
}

TEST(FileRowMenuObject, WrittenWholeIsWhatTheEscapesWrite)
{
    std::vector<std::string> names = {"file0001.c", "a-b_c.d", "READ.ME", "x",   ".hidden",
                                      "a b",        "a%41",    "a?b#c",   "a/b", "caf\xc3\xa9",
                                      "a\"'<>&\\",  "\xe2\x80\xa8", "-", "a..b"};
    for (int c = 1; c < 256; ++c) {
        names.push_back(std::string(1, (char)c));
        names.push_back("ab" + std::string(1, (char)c) + "yz");
    }
    for (const std::string &name : names)
        for (int keepHigh = 0; keepHigh < 2; ++keepHigh)
            for (int nested = 0; nested < 2; ++nested)
                EXPECT_EQ(Written(name, keepHigh, nested, true),
                          Written(name, keepHigh, nested, false))
                    << "name \"" << name << "\" keepHigh " << keepHigh << " nested " << nested;
}

TEST(FileRowMenuObject, EscapesWhatAScriptLinkCannotHold)
{
    // Not the same text, where a byte needs an escape.
    EXPECT_EQ(Written("a b", 0, 1, true), "before:a%2520b");
    EXPECT_EQ(Written("plain.c", 0, 1, true), "before:plain.c");
    EXPECT_NE(Written("a\"b", 0, 1, true), "before:a\"b");
}

} // namespace
