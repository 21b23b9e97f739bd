/*
 * Tests the map's search trees against plain scans and hand-worked cases. Seeded random maps are
 * looked up on both sides and compared with a scan over each line, while small fixed maps pin the
 * debug trace, the excludes, the tree's shape and very deep nesting. The last two tests check the
 * pairs collected for joining two maps and the sorted lines of a side. A line's slot is its place
 * in insertion order here, and the highest matching slot wins.
 */
#include "support/map/maptree.h"

#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/debug.h"
#include "support/map/mapengine.h"
#include "tests/lib/debugcapture.h"

namespace {

// Sets the global case mode for one scope. The destructor puts the old value back even when a
// failed ASSERT returns from the test early, so later tests do not inherit the mode.
struct CaseUse {
    explicit CaseUse(int v) : saved(StrPtr::caseUse) { StrPtr::caseUse = v; }
    ~CaseUse() { StrPtr::caseUse = saved; }
    int saved;
};

// The line of highest precedence whose half on side matches path, or
// null, by looking at every line.
MapLine *BruteForce(MapEngine &m, int side, const std::string &path)
{
    MapLine *best = nullptr;
    StrRef p(path.data(), (int)path.size());
    for (int i = 0; i < m.Count(); ++i) {
        MapLine *line = m.Get(i);
        if (line->Usable() && line->sides[side].Matches(p) && (!best || line->slot > best->slot))
            best = line;
    }
    // The exclude is judged only after the scan. Were excludes skipped in the loop, a lower
    // include would win where the map must hide the path.
    return best && best->type == MapExclude ? nullptr : best;
}

std::string RandomPattern(std::mt19937 &rng)
{
    // So few names make shared prefixes frequent, and "a" beside "A" gives the case modes
    // something to differ on.
    const char *dirs[] = {"a", "b", "ab", "A", "x.c"};
    const char *tails[] = {"...", "*", "", "*.c", "%%1/...", "b", "*/..."};
    std::string s = "//";
    for (int i = rng() % 4; i > 0; --i)
        s += std::string(dirs[rng() % 5]) + "/";
    s += tails[rng() % 7];
    return s;
}

std::string RandomPath(std::mt19937 &rng)
{
    // No pattern has "c" as a whole directory, so only a wildcard can cover it.
    const char *dirs[] = {"a", "b", "ab", "A", "x.c", "c"};
    std::string s = "//";
    // An extra slash may precede a directory unless it is the last one added here, so paths such
    // as //a//b/a/c occur.
    for (int i = 1 + rng() % 4; i > 0; --i)
        s += std::string(i == 1 || rng() % 2 ? "" : "/") + dirs[rng() % 6] + "/";
    s += dirs[rng() % 6];
    return s;
}

TEST(MapTree, SearchEqualsABruteForceScan)
{
    std::mt19937 rng(3);
    for (int caseUse : {0, 1, 2}) {
        CaseUse use(caseUse);
        int found = 0;
        for (int round = 0; round < 150; ++round) {
            MapEngine m;
            // About three in four lines are includes, and one in eight each are excludes and
            // overlays.
            for (int i = 1 + rng() % 30; i > 0; --i)
                m.Insert(StrRef(RandomPattern(rng).c_str()), StrRef(RandomPattern(rng).c_str()),
                         rng() % 4 ? MapInclude : (rng() % 2 ? MapExclude : MapOverlay));
            for (int side = 0; side < 2; ++side) {
                m.EnsureTree(side);
                for (int q = 0; q < 40; ++q) {
                    std::string path = RandomPath(rng);
                    MapLine *expect = BruteForce(m, side, path);
                    MapLine *got = m.Lookup(side, StrRef(path.c_str()));
                    // Pointers are compared, so of two lines with the same pattern the one in the
                    // higher slot must be found.
                    ASSERT_EQ(got, expect)
                        << "caseUse " << caseUse << " side " << side << " " << path;
                    found += expect != nullptr;
                }
            }
        }
        // Two null answers also agree, so of the 12000 lookups in each mode (150 maps, 2 sides, 40
        // paths) more than 1000 must find a line.
        EXPECT_GT(found, 1000) << caseUse;
    }
}

TEST(MapTree, SearchVisitsOnlyLinesWhosePrefixFits)
{
    MapEngine m;
    m.Insert(StrRef("//a/..."), StrRef("//w/1/..."), MapInclude);
    m.Insert(StrRef("//a/b/..."), StrRef("//w/2/..."), MapInclude);
    m.Insert(StrRef("//c/..."), StrRef("//w/3/..."), MapInclude);
    StrBuf to;
    DebugCapture capture("map=6");
    MapLine *line = m.Translate(0, StrRef("//a/b/x"), &to);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(to.Text()), "//w/2/x");
    // Matching ran on the two lines of //a/ only ("matching" lines name
    // the wildcard and the rest of the path).
    EXPECT_EQ(capture.text.find("matching . vs c"), std::string::npos) << capture.text;
    EXPECT_NE(capture.text.find("matching . vs x\n"), std::string::npos) << capture.text;
    EXPECT_NE(capture.text.find("MapTrans: //a/b/x (1) -> //w/2/x\n"), std::string::npos)
        << capture.text;
}

TEST(MapTree, BestExcludeHidesLowerMatches)
{
    MapEngine m;
    m.Insert(StrRef("//a/..."), StrRef("//w/..."), MapInclude);
    m.Insert(StrRef("//a/x/..."), StrRef("//w/x/..."), MapExclude);
    StrBuf to;
    // Both lines match and the exclude has the higher slot; //a/y/f meets only the include.
    EXPECT_EQ(m.Translate(0, StrRef("//a/x/f"), &to), nullptr);
    EXPECT_NE(m.Translate(0, StrRef("//a/y/f"), &to), nullptr);
    EXPECT_EQ(m.Lookup(0, StrRef("//a/x/f")), nullptr);
}

TEST(MapTree, DumpShowsTheShape)
{
    MapEngine m;
    for (const char *p : {"//a/...", "//a/b/...", "//c/...", "//a/c/...", "//d/x"})
        m.Insert(StrRef(p), StrRef(p), MapInclude);
    m.Insert(StrRef("//a/b/q/..."), StrRef("//a/b/q/..."), MapExclude);
    m.EnsureTree(0);
    // Capturing starts after the tree is built, so the text compared whole holds only what Dump
    // prints.
    DebugCapture capture("map=1");
    m.Tree(0)->Dump();
    // "===" hangs a line below one whose prefix it extends, ">>>" below one it sorts after, and
    // "-" marks the exclude. The two tabs of the deepest lines make three levels, the depth
    // expected below.
    EXPECT_EQ(capture.text, "MapTree\n"
                            "  //a/...\n"
                            "\t===  //a/b/...\n"
                            "\t\t=== -//a/b/q/...\n"
                            "\t\t>>>  //a/c/...\n"
                            "\t>>>  //c/...\n"
                            "\t\t>>>  //d/x\n");
    EXPECT_EQ(m.Tree(0)->Depth(), 3);
}

TEST(MapTree, DeepChains)
{
    MapEngine m;
    std::string p = "//";
    for (int i = 0; i < 1000; ++i) {
        p += "d/";
        m.Insert(StrRef((p + "...").c_str()), StrRef("//w/..."), MapInclude);
    }
    m.EnsureTree(0);
    EXPECT_EQ(m.Tree(0)->Depth(), 1000);
    StrBuf to;
    MapLine *line = m.Translate(0, StrRef((p + "f").c_str()), &to);
    ASSERT_NE(line, nullptr);
    // The path fits all 1000 lines. The last one leaves just "f" to its wildcard; slot 998 would
    // have given //w/d/f.
    EXPECT_EQ(line->slot, 999);
    EXPECT_EQ(std::string(to.Text()), "//w/f");
}

TEST(MapPairArray, CollectFindsEveryLineThatCanJoin)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        MapEngine m2;
        for (int i = 1 + rng() % 20; i > 0; --i)
            m2.Insert(StrRef(RandomPattern(rng).c_str()), StrRef("x"), MapInclude);
        m2.EnsureTree(0);
        MapEngine m1;
        m1.Insert(StrRef(RandomPattern(rng).c_str()), StrRef("y"), MapInclude);
        MapLine *line1 = m1.Get(0);
        MapPairArray pairs(0, 0);
        pairs.Collect(line1, m2.Tree(0)->Root());
        pairs.Sort();
        std::set<MapLine *> collected;
        for (int i = 0; i < pairs.Count(); ++i) {
            collected.insert(pairs.At(i)->line2);
            if (i) {
                // Strictly falling slots also prove that no line was collected twice, which the
                // set alone would hide.
                EXPECT_GT(pairs.At(i - 1)->line2->slot, pairs.At(i)->line2->slot);
            }
        }
        // A line left out has a prefix or a tail that no path can share.
        for (int i = 0; i < m2.Count(); ++i) {
            MapLine *line2 = m2.Get(i);
            MapSide &h = line2->sides[0];
            int canJoin = !h.PrefixOrder(line1->sides[0]) && !h.TailConflict(line1->sides[0]);
            // Checks both directions: a joinable line must be collected, and one that cannot join
            // must not be.
            EXPECT_EQ(collected.count(line2), (size_t)canJoin)
                << line1->sides[0].text.Text() << " with " << h.text.Text();
        }
    }
}

TEST(MapLineArray, FreshOrder)
{
    MapEngine m;
    const char *texts[] = {"//a/x",   "//a/...", "//a/*", "//a/b.c", "//a/bc",
                           "//a/b/c", "%%1/z",   "9x/y",  "//a/x"};
    for (const char *t : texts)
        m.Insert(StrRef(t), StrRef(t), MapInclude);
    for (int side : {0, 1}) {
        // The caller owns the array. It can be deleted before the check because order holds its
        // own strings.
        MapLineArray *fresh = m.SortedLines(side, 1);
        std::vector<std::string> order;
        // //a/x stands in slots 0 and 8. The "!" marks the later one, so the lists below also pin
        // that equal texts keep slot order.
        for (int i = 0; i < fresh->Count(); ++i)
            order.push_back(fresh->Line(i)->sides[side].text.Text() +
                            std::string(fresh->Line(i)->slot == 8 ? "!" : ""));
        delete fresh;
        // '/' sorts first on the right side, last on the left side.
        std::vector<std::string> expect =
            side ? std::vector<std::string>{"//a/...", "//a/*",  "//a/b/c", "//a/bc", "//a/b.c",
                                            "//a/x",   "//a/x!", "9x/y",    "%%1/z"}
                 : std::vector<std::string>{"9x/y",    "%%1/z",   "//a/...", "//a/*", "//a/bc",
                                            "//a/b.c", "//a/b/c", "//a/x",   "//a/x!"};
        EXPECT_EQ(order, expect) << side;
    }
}

} // namespace
