/*
 * Checks how a string of option letters becomes an output format, a kind of comparison and a
 * context count. Init reads the string from left to right, so later letters override earlier ones
 * while digits add up to one number. The raw count stays in the context field, and Context() turns
 * 0 into the default of 3.
 */
#include "client/diff/diffoptions.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

struct OptionCase {
    const char *letters;
    int format;
    int kind;
    int context;
};

TEST(DiffOptions, LettersSetFormatKindAndContext)
{
    // Letters between digits don't start a new number: in "u1c2" the 1 and the 2 join to 12, while
    // c replaces the format u had set. A null string counts as an empty one.
    const OptionCase cases[] = {
        {nullptr, DiffOptions::FormatNormal, DiffOptions::KindLines, 0},
        {"", DiffOptions::FormatNormal, DiffOptions::KindLines, 0},
        {"u3", DiffOptions::FormatUnified, DiffOptions::KindLines, 3},
        {"U", DiffOptions::FormatUnified, DiffOptions::KindLines, 0},
        {"c10", DiffOptions::FormatContext, DiffOptions::KindLines, 10},
        {"C", DiffOptions::FormatContext, DiffOptions::KindLines, 0},
        {"n", DiffOptions::FormatRcs, DiffOptions::KindLines, 0},
        {"s", DiffOptions::FormatSummary, DiffOptions::KindLines, 0},
        {"h", DiffOptions::FormatHtml, DiffOptions::KindWords, 0},
        {"H", DiffOptions::FormatHtml, DiffOptions::KindWords, 0},
        {"v", DiffOptions::FormatHtml, DiffOptions::KindClasses, 0},
        // A later letter overrides the kind an earlier one set, and back.
        {"hb", DiffOptions::FormatHtml, DiffOptions::KindBlanks, 0},
        {"bh", DiffOptions::FormatHtml, DiffOptions::KindWords, 0},
        {"l", DiffOptions::FormatNormal, DiffOptions::KindLineEnds, 0},
        {"b", DiffOptions::FormatNormal, DiffOptions::KindBlanks, 0},
        {"w", DiffOptions::FormatNormal, DiffOptions::KindAllBlanks, 0},
        {"cu", DiffOptions::FormatUnified, DiffOptions::KindLines, 0},
        {"u1c2", DiffOptions::FormatContext, DiffOptions::KindLines, 12},
        // Anything else is ignored, so "-dub" and "ub" mean the same.
        {"-dub", DiffOptions::FormatUnified, DiffOptions::KindBlanks, 0},
        {"NSVLBWgGtT", DiffOptions::FormatNormal, DiffOptions::KindLines, 0},
        {"u007", DiffOptions::FormatUnified, DiffOptions::KindLines, 7},
    };
    for (const OptionCase &c : cases) {
        DiffOptions o;
        o.Init(c.letters);
        const char *name = c.letters ? c.letters : "(null)";
        EXPECT_EQ(o.format, c.format) << name;
        EXPECT_EQ(o.kind, c.kind) << name;
        EXPECT_EQ(o.context, c.context) << name;
    }
}

TEST(DiffOptions, InitStartsAgainFromTheDefaults)
{
    DiffOptions o;
    // The first call sets all three fields, so anything it left behind would show after the
    // second.
    o.Init("cw5");
    o.Init("n");
    EXPECT_EQ(o.format, DiffOptions::FormatRcs);
    EXPECT_EQ(o.kind, DiffOptions::KindLines);
    EXPECT_EQ(o.context, 0);
    EXPECT_EQ(o.Context(), 3) << "0 stands for the writers' default";
}

// A context count that does not fit an int stops at the largest one
// instead of wrapping to a negative or small number.
TEST(DiffOptions, ContextCountIsClamped)
{
    // With a 32-bit int, 2147483647 just fits and one more must clamp. 4294967299 is 2^32 + 3,
    // which would wrap to 3; 214748364 has one digit fewer and stays as it is.
    const struct {
        const char *letters;
        int context;
    } cases[] = {
        {"u2147483647", INT_MAX},  {"u2147483648", INT_MAX}, {"u99999999999999999999", INT_MAX},
        {"u214748364", 214748364}, {"c4294967299", INT_MAX},
    };
    for (const auto &c : cases) {
        DiffOptions o;
        o.Init(c.letters);
        EXPECT_EQ(o.context, c.context) << c.letters;
        EXPECT_EQ(o.Context(), c.context) << c.letters;
    }
}

} // namespace
