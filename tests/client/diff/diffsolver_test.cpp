// The analysis: the list of common runs of two token sequences.
#include "client/diff/diffsolver.h"

#include <gtest/gtest.h>

#include "support/debug.h"
#include "tests/client/diff/difftest.h"

using namespace difftest;

namespace {

// The runs of the analysis of two texts, as "aStart-aEnd/bStart-bEnd"
// separated by blanks.
std::string Runs(const std::string &a, const std::string &b, const char *flags = "",
                 int *limit = nullptr)
{
    TempDir dir;
    auto fa = FileAt(dir.Write("a", a));
    auto fb = FileAt(dir.Write("b", b));
    DiffOptions o;
    o.Init(flags);
    Error e;
    DiffTokens ta(fa.get(), o, &e), tb(fb.get(), o, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    DiffSolver solver(&ta, &tb);
    if (limit)
        *limit = solver.Limit();
    std::string out;
    for (const DiffRun *r = solver.FirstRun(); r; r = r->next) {
        EXPECT_EQ(r->aEnd - r->aStart, r->bEnd - r->bStart);
        out += (out.empty() ? "" : " ") + std::to_string(r->aStart) + "-" +
               std::to_string(r->aEnd) + "/" + std::to_string(r->bStart) + "-" +
               std::to_string(r->bEnd);
    }
    return out;
}

TEST(DiffSolver, RunListsOfSmallCases)
{
    const struct {
        const char *name;
        std::string a, b, runs;
    } cases[] = {
        {"identical", "x\ny\n", "x\ny\n", "0-2/0-2"},
        {"both empty", "", "", "0-0/0-0"},
        {"a empty", "", "1\n2\n3\n", "0-0/0-0 0-0/3-3"},
        {"b empty", "1\n2\n", "", "0-0/0-0 2-2/0-0"},
        {"nothing common", "1\n2\n", "3\n", "0-0/0-0 2-2/1-1"},
        {"changed middle", "1\n2\n3\n", "1\nX\n3\n", "0-1/0-1 2-3/2-3"},
        {"added at end", "1\n2\n3\n", "1\n2\n3\n4\n", "0-3/0-3 3-3/4-4"},
        {"deleted at start", "0\n1\n2\n", "1\n2\n", "0-0/0-0 1-3/0-2"},
        // The inserted copy of a line is reported after the existing one.
        {"repeated line", "x\ny\n", "x\ny\ny\n", "0-2/0-2 2-2/3-3"},
        {"repeated inside", "a\nx\nb\n", "a\nx\nx\nb\n", "0-2/0-2 2-3/3-4"},
        {"repeated first", "x\nb\n", "x\nx\nb\n", "0-1/0-1 1-2/2-3"},
        {"two changes", "a\nb\nc\nd\ne\n", "a\nB\nc\nD\ne\n", "0-1/0-1 2-3/2-3 4-5/4-5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Runs(c.a, c.b), c.runs) << c.name;
}

// A change between equal tokens slides as far towards the end as it can.
TEST(DiffSolver, ChangesSlideTowardsTheEnd)
{
    EXPECT_EQ(Runs("a\nb\na\nb\n", "a\nb\na\nb\na\nb\n"), "0-4/0-4 4-4/6-6");
    // The search pairs A's y with B's last y; the run before it then takes
    // the first y over, and the insertion moves behind it.
    EXPECT_EQ(Runs("q\nx\ny\n", "r\nx\ny\ny\n"), "0-0/0-0 1-3/1-3 3-3/4-4");
    EXPECT_EQ(RunDiff("q\nx\ny\nm\n", "r\nx\ny\ny\nm\n", ""), "1c1\n< q\n---\n> r\n3a4\n> y\n");
}

// These two lines have the same hash: they are reported as one changed
// line on each side, and the runs around them stay apart.
TEST(DiffSolver, EqualHashesOfDifferentLines)
{
    std::string a = "same\nweuzaetzn\nsame\n", b = "same\nulnuhjmpv\nsame\n";
    EXPECT_EQ(Runs(a, b), "0-1/0-1 2-3/2-3");
    EXPECT_EQ(RunDiff(a, b, ""), "2c2\n< weuzaetzn\n---\n> ulnuhjmpv\n");
    EXPECT_EQ(Runs("weuzaetzn\n", "ulnuhjmpv\n"), "0-0/0-0 1-1/1-1");
}

TEST(DiffSolver, SearchLimitFollowsTheSizes)
{
    const struct {
        int lines;
        int limit;
    } cases[] = {
        {1, 42},    // fewer than 42 tokens on average
        {100, 100}, // the average itself
        {1000, 1000},
    };
    for (const auto &c : cases) {
        std::string text;
        for (int i = 0; i < c.lines; ++i)
            text += "l\n";
        int limit = 0;
        Runs(text, text, "", &limit);
        EXPECT_EQ(limit, c.limit) << c.lines;
    }
    // Past diff.sthresh the smaller budget holds: 100,000,000 / 50,000.
    q9tunable.Set("diff.sthresh=1000");
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "l\n";
    int limit = 0;
    Runs(text, text, "", &limit);
    EXPECT_EQ(limit, 1000) << "10,000,000 / 1,000 is larger than the average";
    q9tunable.Set("diff.slimit1=20000");
    Runs(text, text, "", &limit);
    EXPECT_EQ(limit, 42) << "20,000 / 1,000 is below the smallest limit";
    q9tunable.Unset("diff.sthresh");
    q9tunable.Unset("diff.slimit1");
}

// Tokens of the other kinds: equal hashes of unequal words are confirmed
// with the tokeniser, and white-space kinds join what they ignore.
TEST(DiffSolver, OtherTokenKinds)
{
    EXPECT_EQ(Runs("a b c", "a x c", "h"), "0-1/0-1 2-3/2-3");
    EXPECT_EQ(Runs("a  b\n", "a b\n", "b"), "0-1/0-1");
    EXPECT_EQ(Runs("a\r\nb\r\n", "a\nb\n", "l"), "0-2/0-2");
}

} // namespace
