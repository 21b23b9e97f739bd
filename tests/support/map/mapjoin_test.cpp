/*
 * Joins pairs of map patterns and checks that the resulting patterns describe the same paths as
 * the two halves do together. JoinOf compiles both texts, runs MapSide::Join with a RecordJoiner
 * and returns plain strings that outlive the halves. Table tests compare those strings exactly,
 * while the random test holds them against MapEngine::Match over short paths. The remaining tests
 * cover the wildcard limits, where the join sets tooWild or yields nothing, and the debug trace.
 */
#include "support/map/mapjoin.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "support/debug.h"
#include "support/map/mapengine.h"
#include "tests/lib/debugcapture.h"

namespace {

std::string Str(const StrPtr &s) { return std::string(s.Text(), s.Length()); }

// Records each joined result as the joined text J, then the two halves
// expanded with their captures within J (both give the pattern of the
// shared paths).
class RecordJoiner : public Joiner {
  public:
    RecordJoiner(const MapSide &a, const MapSide &b) : A(a), B(b) {}
    void Emit() override
    {
        StrBuf fromA, fromB;
        A.Expand(*this, &fromA, &capsA);
        B.Expand(*this, &fromB, &capsB);
        results.push_back(Str(*this) + " " + Str(fromA) + " " + Str(fromB));
        patterns.push_back(Str(fromA));
    }
    const MapSide &A;
    const MapSide &B;
    std::vector<std::string> results;
    std::vector<std::string> patterns;
};

struct Joined {
    std::vector<std::string> results;
    std::vector<std::string> patterns;
    int tooWild;
};

Joined JoinOf(const std::string &a, const std::string &b)
{
    // The joiner keeps references to both halves, so they are declared first and outlive it.
    MapSide A, B;
    A.Set(StrRef(a.c_str()));
    B.Set(StrRef(b.c_str()));
    RecordJoiner j(A, B);
    A.Join(B, &j);
    return {j.results, j.patterns, j.tooWild};
}

TEST(MapJoin, Results)
{
    struct Case {
        const char *a, *b;
        std::vector<std::string> results;
    };
    // J holds only what a wildcard took, so two equal literals give an empty J and a result that
    // begins with a space. In the last case J is %%1%%2 without the slash, which is literal in
    // both halves.
    const Case cases[] = {
        {"//a/...", "//a/b/*", {"b/%%1 //a/b/%%1 //a/b/%%1"}},
        {"//a/*", "//b/*", {}},
        {"//a/...", "//a/...", {"... //a/... //a/..."}},
        {"//a/*.c", "//a/x*", {"x%%1.c //a/x%%1.c //a/x%%1.c"}},
        {"//a/*", "//a/b/c", {}},
        {"//a/...", "//a/b/c", {"b/c //a/b/c //a/b/c"}},
        {"//a/b", "//a/b", {" //a/b //a/b"}},
        {"//a/*/x", "//a/.../x", {"%%1 //a/%%1/x //a/%%1/x"}},
        {"%%1/%%2", "*/*", {"%%1%%2 %%1/%%2 %%1/%%2"}},
    };
    for (const Case &c : cases) {
        Joined j = JoinOf(c.a, c.b);
        EXPECT_EQ(j.results, c.results) << c.a << " with " << c.b;
        EXPECT_EQ(j.tooWild, 0);
    }
}

// Every path over {a, b, /} up to length n.
std::vector<std::string> AllPaths(int n)
{
    std::vector<std::string> paths = {""};
    // The list grows while it is walked, so the loop uses an index: push_back may move the
    // storage. For n = 6 this makes 1 + 3 + 9 + ... + 729 = 1093 paths.
    for (size_t i = 0; i < paths.size(); ++i)
        if ((int)paths[i].size() < n)
            for (char c : {'a', 'b', '/'})
                paths.push_back(paths[i] + c);
    return paths;
}

int Matches(const std::string &pattern, const std::string &path)
{
    return MapEngine::Match(StrRef(pattern.c_str()), StrRef(path.data(), (int)path.size()));
}

TEST(MapJoin, JoinedPatternsDescribeExactlyTheSharedPaths)
{
    std::mt19937 rng(11);
    const char *pieces[] = {"a", "b", "/", "*", "...", "%%1", "%%2"};
    std::vector<std::string> paths = AllPaths(6);
    int withResults = 0;
    for (int round = 0; round < 400; ++round) {
        std::string a, b;
        for (int i = 1 + rng() % 4; i > 0; --i)
            a += pieces[rng() % 7];
        for (int i = 1 + rng() % 4; i > 0; --i)
            b += pieces[rng() % 7];
        // A "%%" digit used twice in one half is refused by validation.
        auto twice = [](const std::string &s, const char *w) {
            size_t at = s.find(w);
            return at != std::string::npos && s.find(w, at + 1) != std::string::npos;
        };
        if (twice(a, "%%1") || twice(a, "%%2") || twice(b, "%%1") || twice(b, "%%2"))
            continue;
        Joined j = JoinOf(a, b);
        ASSERT_EQ(j.tooWild, 0) << a << " with " << b;
        for (const std::string &r : j.results) {
            // Both halves expand to the same pattern.
            size_t s1 = r.find(' '), s2 = r.find(' ', s1 + 1);
            // None of the pieces holds a space, so the two spaces found are the separators; s1 is
            // 0 when J is empty.
            EXPECT_EQ(r.substr(s1 + 1, s2 - s1 - 1), r.substr(s2 + 1)) << a << " with " << b;
        }
        withResults += !j.results.empty();
        for (const std::string &p : paths) {
            // Equality checks both directions: a shared path that no result matches fails, and so
            // does a result that matches a path outside either half.
            int both = Matches(a, p) && Matches(b, p);
            int joined = 0;
            for (const std::string &pattern : j.patterns)
                joined |= Matches(pattern, p);
            EXPECT_EQ(joined, both) << a << " with " << b << " on '" << p << "'";
        }
    }
    EXPECT_GT(withResults, 100);
}

TEST(MapJoin, TooManyWildcardsInAResult)
{
    // The pair's one result needs two wildcards, which is over a limit of 1. The tunable has to be
    // unset before the second join, which expects the same pair to succeed.
    q9tunable.Set("map.maxwild=1");
    Joined j = JoinOf("//a/*/*", "//a/*/*");
    q9tunable.Unset("map.maxwild");
    EXPECT_EQ(j.tooWild, 1);
    EXPECT_TRUE(j.results.empty());
    EXPECT_EQ(JoinOf("//a/*/*", "//a/*/*").results,
              (std::vector<std::string>{"%%1%%2 //a/%%1/%%2 //a/%%1/%%2"}));
}

TEST(MapJoin, HostilePairsAreBounded)
{
    // Every alignment of these is a result or a dead end; the join gives
    // up rather than walk them all.
    std::string a, b;
    for (int i = 0; i < 10; ++i) {
        a += "...a";
        b += "...a";
    }
    Joined j = JoinOf(a, b);
    EXPECT_EQ(j.tooWild, 1);
    // Halves beyond the capture table never join.
    std::string stars;
    // Eleven stars are one more than the ten slots a half has for *.
    for (int i = 0; i < 11; ++i)
        stars += "*x";
    EXPECT_TRUE(JoinOf(stars, "...").results.empty());
    EXPECT_EQ(JoinOf(stars, "...").tooWild, 0);
}

TEST(MapJoin, Trace)
{
    std::string text;
    {
        DebugCapture capture("map=4");
        JoinOf("//a/...", "//a/b/*");
        text = capture.text;
    }
    // If nothing was traced, npos + 1 wraps to 0 and the comparison fails on an empty string
    // instead of throwing.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "//a/-... //a/-b/* 0 LHS-WILD\n");
    EXPECT_NE(text.find("//a/=... //a/b/-* 0 LHS-STAR\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" OK\n"), std::string::npos) << text;
}

} // namespace
