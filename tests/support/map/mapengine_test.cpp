/*
 * Checks the engine that maps paths between two sides by lines with wildcards, and the ViewMap
 * wrapped round it. Tests fill small maps, then compare the whole list from Lines or the result of
 * a translation. The engine lists its lines from the highest precedence down, the last one
 * inserted first, while ViewMap reads them in the order of insertion. Joins and CopyExcept return
 * a new map that the caller deletes. The limits in q9tunable are shared by the whole process, so a
 * test sets them just before the calls they concern and unsets them afterwards.
 */
#include "support/map/mapengine.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/debug.h"
#include "support/map/casefold.h"
#include "support/map/viewmap.h"
#include "support/msgs.h"
#include "tests/lib/debugcapture.h"

namespace {

struct Line {
    const char *lhs, *rhs;
    int type;
};

// The order matters: a later line gets the higher precedence, so the last one in the list comes
// out as Get(0).
void Fill(MapEngine &m, const std::vector<Line> &lines)
{
    for (const Line &l : lines)
        m.Insert(StrRef(l.lhs), StrRef(l.rhs), l.type);
}

// The lines from the highest precedence down, as "<type char>lhs rhs".
std::vector<std::string> Lines(MapEngine &m)
{
    std::vector<std::string> out;
    for (int i = 0; i < m.Count(); ++i) {
        MapLine *l = m.Get(i);
        // The type is the index into the four characters: 0 include, 1 exclude, 2 overlay, 3
        // MapType3. A larger value would read beyond them.
        out.push_back(std::string(1, " -+$"[l->type]) + l->sides[0].text.Text() + " " +
                      l->sides[1].text.Text());
    }
    return out;
}

std::string Translated(MapEngine &m, int side, const char *path)
{
    StrBuf to;
    return m.Translate(side, StrRef(path), &to) ? to.Text() : "-";
}

TEST(MapEngine, InsertGivesPrecedenceAndFlags)
{
    MapEngine m;
    EXPECT_EQ(m.Hash(), 0u);
    EXPECT_FALSE(m.HeadIsLiteral());
    Fill(m, {{"//a/...", "//w/...", MapExclude}});
    EXPECT_EQ(m.hasMapping, 0);
    Fill(m, {{"//b/...", "//w/b/...", MapOverlay}, {"//c/f", "//w/c/f", MapInclude}});
    EXPECT_EQ(m.hasMapping, 1);
    EXPECT_EQ(m.hasOverlay, 1);
    EXPECT_EQ(m.hasType3, 0);
    EXPECT_EQ(Lines(m), (std::vector<std::string>{" //c/f //w/c/f", "+//b/... //w/b/...",
                                                  "-//a/... //w/..."}));
    // Slots number the lines in order of insertion from 0, Get numbers them from the top, so the
    // third line inserted has slot 2 and position 0.
    EXPECT_EQ(m.Get(0)->slot, 2);
    EXPECT_EQ(m.LinePosition(m.Get(0)), 0);
    EXPECT_EQ(m.LinePosition(m.Get(2)), 2);
    EXPECT_EQ(m.Get(3), nullptr);
    EXPECT_EQ(m.CountOfType(MapExclude), 1);
    // The head is the line of highest precedence. //c/f has no wildcard; once //d/... is on top of
    // it, the answer changes.
    EXPECT_TRUE(m.HeadIsLiteral());
    Fill(m, {{"//d/...", "//w/d/...", MapType3}});
    EXPECT_EQ(m.hasType3, 1);
    EXPECT_FALSE(m.HeadIsLiteral());

    m.emptyReason = &MsgDb::TooWild;
    m.Clear();
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.hasMapping + m.hasOverlay + m.hasType3, 0);
    EXPECT_EQ(m.emptyReason, &MsgDb::TooWild) << "Clear keeps the reason";
}

TEST(MapEngine, Hash)
{
    MapEngine m;
    Fill(m, {{"a", "b", MapInclude}});
    // ((97 * 293) + 98) * 293, plus the type.
    EXPECT_EQ(m.Hash(), 8356067u);
    MapEngine x;
    Fill(x, {{"a", "b", MapExclude}});
    EXPECT_EQ(x.Hash(), 8356068u);
    MapEngine high;
    Fill(high, {{"\xe9", "", MapInclude}});
    // The byte 0xe9 counts as the signed value -23. The product -6739 wraps modulo 2^32 to
    // 4294960557, and that is expected whether plain char is signed or not.
    EXPECT_EQ(high.Hash(), (uint32_t)(-23 * 293));
}

TEST(MapEngine, ReverseCopyAndCopyExcept)
{
    MapEngine m;
    Fill(m, {{"//a/...", "//w/a/...", MapInclude},
             {"//b/...", "//w/b/...", MapExclude},
             {"//c/...", "//w/c/...", MapOverlay}});
    std::vector<std::string> order = Lines(m);

    MapEngine copy;
    copy = m;
    EXPECT_EQ(Lines(copy), order);
    EXPECT_EQ(copy.Get(0)->slot, 2);
    EXPECT_EQ(copy.Hash(), m.Hash());

    MapEngine swapped;
    // Arguments 1, 1 swap the sides and keep the order of the lines; 0, 0 keep the sides and turn
    // the order round.
    swapped.Copy(&m, 1, 1);
    EXPECT_EQ(Lines(swapped)[0], "+//w/c/... //c/...");
    MapEngine backwards;
    backwards.Copy(&m, 0, 0);
    EXPECT_EQ(Lines(backwards)[0], " //a/... //w/a/...");

    MapEngine *some = MapEngine::CopyExcept(&m, MapExclude);
    EXPECT_EQ(Lines(*some), (std::vector<std::string>{"+//c/... //w/c/...", " //a/... //w/a/..."}));
    // Slots are given anew: of the two lines left, the top one has slot 1.
    EXPECT_EQ(some->Get(0)->slot, 1);
    delete some;

    m.Reverse();
    EXPECT_EQ(Lines(m)[0], " //a/... //w/a/...");
    EXPECT_EQ(m.Get(0)->slot, 2);
    EXPECT_EQ(m.Get(2)->slot, 0);
}

TEST(MapEngine, InsertNoDupLooksBackEightLines)
{
    MapEngine m;
    // This line covers //a/b/... to //w/b/... on both sides with the same rest, so the next insert
    // adds nothing. With //v/b/... only the left side is covered and the line goes in.
    m.InsertNoDup(StrRef("//a/..."), StrRef("//w/..."), MapExclude);
    m.InsertNoDup(StrRef("//a/b/..."), StrRef("//w/b/..."), MapExclude); // covered
    m.InsertNoDup(StrRef("//a/b/..."), StrRef("//v/b/..."), MapExclude); // right differs
    m.InsertNoDup(StrRef("//a/b/..."), StrRef("//w/b/..."), MapOverlay); // overlay: exact
    m.InsertNoDup(StrRef("//a/b/..."), StrRef("//w/b/..."), MapOverlay); // now a duplicate
    EXPECT_EQ(Lines(m), (std::vector<std::string>{"+//a/b/... //w/b/...", "-//a/b/... //v/b/...",
                                                  "-//a/... //w/..."}));
    // Eight unrelated lines push the three earlier ones out of reach of the search. 3 + 8 is 11,
    // so a count of 12 shows that the next line was added although //a/... covers it.
    for (int i = 0; i < 8; ++i) {
        std::string p = "//x" + std::to_string(i) + "/f";
        m.Insert(StrRef(p.c_str()), StrRef(p.c_str()), MapInclude);
    }
    m.InsertNoDup(StrRef("//a/c/..."), StrRef("//w/c/..."), MapExclude);
    EXPECT_EQ(m.Count(), 12) << "the covering line is nine lines back";
}

// The common tail of the two paths becomes a wildcard. A tail with a further directory in it, such
// as /src/a.c, turns into ..., while one within the last name, such as .c, turns into *.
TEST(MapEngine, InsertGeneral)
{
    struct Case {
        const char *lhs, *rhs, *line;
    };
    // Some pairs stay literal. ab and cb share a single character; with b..c/f the shared tail
    // .c/f leaves b. on the right, whose dot would run into the three of the wildcard.
    const Case cases[] = {
        {"//depot/main/src/a.c", "//ws/x/src/a.c", " //depot/main/... //ws/x/..."},
        {"//d/x/a.c", "//w/y/b.c", " //d/x/a* //w/y/b*"},
        {"//d/x/abc", "//w/y/qbc", " //d/x/a* //w/y/q*"},
        {"//d/x/a", "//w/y/b", " //d/x/a //w/y/b"},
        {"//d/x/ab", "//w/y/cb", " //d/x/ab //w/y/cb"},
        {"//d/a/x.c", "//w/b/x.c", " //d/a/* //w/b/*"},
        {"//d", "//w/a/b", " //d //w/a/b"},
        {"//d/m.x/k/f", "//w/n.x/k/f", " //d/m... //w/n..."},
        {"//d/x/a.c/f", "//w/y/b..c/f", " //d/x/a.c/f //w/y/b..c/f"},
    };
    for (const Case &c : cases) {
        MapEngine m;
        m.InsertGeneral(StrRef(c.lhs), StrRef(c.rhs), MapInclude);
        ASSERT_EQ(m.Count(), 1);
        EXPECT_EQ(Lines(m)[0], c.line) << c.lhs << " " << c.rhs;
    }
}

TEST(MapEngine, TranslateBothWays)
{
    // Later lines win, so the exclude of //d/x/... beats the first line. The third line swaps its
    // numbered wildcards: in //d/p/q/y.c they stand for p and q, and the result is //w/y/q/p.c.
    ViewMap v;
    v.Insert(StrRef("//d/..."), StrRef("//w/..."));
    v.Insert(StrRef("//d/x/..."), StrRef("//w/x/..."), MapExclude);
    v.Insert(StrRef("//d/%%1/%%2/y.c"), StrRef("//w/y/%%2/%%1.c"));
    v.Insert(StrRef("//d/*.h"), StrRef("//w/inc/*.h"));
    v.Insert(StrRef("//o/..."), StrRef("//w/o/..."), MapOverlay);
    struct Case {
        const char *from;
        int dir;
        const char *to;
    };
    // //w/k.h has no way back: the first line would give //d/k.h, but the later *.h line owns that
    // path and sends it to //w/inc. The overlay blocks nothing from left to right, so //d/o/z
    // still maps to //w/o/z, yet from right to left that path goes to //o/z. The last case shows
    // that ... also matches empty text.
    const Case cases[] = {
        {"//d/a/f", MapLeftRight, "//w/a/f"},
        {"//d/x/f", MapLeftRight, "-"},
        {"//w/x/f", MapRightLeft, "-"},
        {"//d/p/q/y.c", MapLeftRight, "//w/y/q/p.c"},
        {"//w/y/q/p.c", MapRightLeft, "//d/p/q/y.c"},
        {"//d/k.h", MapLeftRight, "//w/inc/k.h"},
        {"//w/k.h", MapRightLeft, "-"},
        {"//w/inc/k.h", MapRightLeft, "//d/k.h"},
        {"//o/z", MapLeftRight, "//w/o/z"},
        {"//w/o/z", MapRightLeft, "//o/z"},
        {"//d/o/z", MapLeftRight, "//w/o/z"},
        {"//e/f", MapLeftRight, "-"},
        {"//d/", MapLeftRight, "//w/"},
    };
    for (const Case &c : cases) {
        StrBuf to;
        int ok = v.Translate(StrRef(c.from), &to, c.dir);
        EXPECT_EQ(ok ? std::string(to.Text()) : "-", c.to) << c.from << " " << c.dir;
    }
}

TEST(MapEngine, TheViewCasesOfIncludeExcludeAndOverlay)
{
    struct Case {
        std::vector<Line> lines;
        const char *from;
        int dir;
        const char *to;
    };
    // When two includes share the right side //w/..., the later one takes it whole: //w/f leads
    // back to //d/b/f and //d/a/f no longer maps. With an overlay as the later line both left
    // sides map to //w/f, and the way back goes to the overlay's side.
    const Case cases[] = {
        {{{"//d/...", "//w/...", MapInclude}, {"//d/x/...", "//w/x/...", MapExclude}},
         "//d/a/f",
         MapLeftRight,
         "//w/a/f"},
        {{{"//d/...", "//w/...", MapInclude}, {"//d/x/...", "//w/x/...", MapExclude}},
         "//d/x/f",
         MapLeftRight,
         "-"},
        {{{"//d/a/...", "//w/...", MapInclude}, {"//d/b/...", "//w/...", MapInclude}},
         "//w/f",
         MapRightLeft,
         "//d/b/f"},
        {{{"//d/a/...", "//w/...", MapInclude}, {"//d/b/...", "//w/...", MapInclude}},
         "//d/a/f",
         MapLeftRight,
         "-"},
        {{{"//d/a/...", "//w/...", MapInclude}, {"//d/b/...", "//w/...", MapOverlay}},
         "//d/a/f",
         MapLeftRight,
         "//w/f"},
        {{{"//d/a/...", "//w/...", MapInclude}, {"//d/b/...", "//w/...", MapOverlay}},
         "//d/b/f",
         MapLeftRight,
         "//w/f"},
        {{{"//d/a/...", "//w/...", MapInclude}, {"//d/b/...", "//w/...", MapOverlay}},
         "//w/f",
         MapRightLeft,
         "//d/b/f"},
    };
    for (const Case &c : cases) {
        ViewMap v;
        for (const Line &l : c.lines)
            v.Insert(StrRef(l.lhs), StrRef(l.rhs), l.type);
        StrBuf to;
        int ok = v.Translate(StrRef(c.from), &to, c.dir);
        EXPECT_EQ(ok ? std::string(to.Text()) : "-", c.to) << c.from;
    }
}

TEST(MapEngine, Disambiguate)
{
    struct Case {
        std::vector<Line> lines;
        std::vector<std::string> result; // highest precedence first
    };
    // An exclude is placed between a line and a later include that claims part of its right side.
    // //e/... takes //w/e/..., so //d/e/... is cut out of the first line. An overlay cuts nothing.
    const Case cases[] = {
        {{{"//d/...", "//w/...", MapInclude}, {"//d/x/...", "//w/x/...", MapExclude}},
         {"-//d/x/... //w/x/...", " //d/... //w/..."}},
        {{{"//d/a/...", "//w/...", MapInclude}, {"//d/b/...", "//w/...", MapInclude}},
         {" //d/b/... //w/...", "-//d/a/... //w/...", " //d/a/... //w/..."}},
        {{{"//d/a/...", "//w/...", MapInclude}, {"//d/b/...", "//w/...", MapOverlay}},
         {"+//d/b/... //w/...", " //d/a/... //w/..."}},
        {{{"//d/...", "//w/...", MapInclude}, {"//e/...", "//w/e/...", MapInclude}},
         {" //e/... //w/e/...", "-//d/e/... //w/e/...", " //d/... //w/..."}},
        {{{"//d/*", "//w/*", MapInclude}, {"//d/x", "//v/x", MapExclude}},
         {"-//d/x //w/x", " //d/* //w/*"}},
        {{{"//d/...", "//w/...", MapExclude}}, {}},
    };
    for (const Case &c : cases) {
        MapEngine m;
        Fill(m, c.lines);
        // The exclude of //d/x to //v/x comes back as //d/x to //w/x, with the right side that the
        // included line would give it. An exclude with no include below it is dropped, which
        // leaves the last case empty.
        m.Disambiguate();
        EXPECT_EQ(Lines(m), c.result);
    }
}

TEST(MapEngine, ViewMapReadsInViewOrderAfterDisambiguation)
{
    ViewMap v;
    v.Insert(StrRef("//d/..."), StrRef("//w/..."));
    v.Insert(StrRef("//d/x/..."), StrRef("//w/x/..."), MapExclude);
    v.Insert(StrRef("//e/..."), StrRef("//w/e/..."), 7);
    // Three lines went in; the fourth is the exclude of //d/e/... that disambiguation adds because
    // //e/... takes //w/e/... from the first line.
    EXPECT_EQ(v.Count(), 4);
    EXPECT_STREQ(v.GetLeft(0)->Text().Text(), "//d/...");
    EXPECT_STREQ(v.GetRight(0)->Text().Text(), "//w/...");
    EXPECT_EQ(v.GetType(0), MapInclude);
    EXPECT_EQ(v.GetType(1), MapExclude);
    EXPECT_STREQ(v.GetLeft(3)->Text().Text(), "//e/...");
    EXPECT_EQ(v.GetLeft(4), nullptr);
    v.Clear();
    EXPECT_EQ(v.Count(), 0);
    // With one path given, both sides get it.
    v.Insert(StrRef("//p/..."), MapOverlay);
    EXPECT_EQ(v.GetType(0), MapOverlay);
    EXPECT_STREQ(v.GetRight(0)->Text().Text(), "//p/...");

    MapEngine *t = new MapEngine;
    t->Insert(StrRef("//q/..."), StrRef("//r/..."), MapType3);
    ViewMap owned(t);
    EXPECT_EQ(owned.GetType(0), MapInclude) << "type 3 reads as include";
}

TEST(MapEngine, Joins)
{
    // A workspace view joined with a map of the workspace's files.
    ViewMap client, files;
    client.Insert(StrRef("//d/..."), StrRef("//c/..."));
    client.Insert(StrRef("//d/tmp/..."), StrRef("//c/tmp/..."), MapExclude);
    files.Insert(StrRef("//c/src/..."), StrRef("/ws/src/..."));
    files.Insert(StrRef("//c/tmp/..."), StrRef("/ws/tmp/..."));
    ViewMap *joined = ViewMap::Join(&client, MapLeftRight, &files, MapLeftRight);
    StrBuf to;
    EXPECT_TRUE(joined->Translate(StrRef("//d/src/a.c"), &to));
    EXPECT_STREQ(to.Text(), "/ws/src/a.c");
    EXPECT_FALSE(joined->Translate(StrRef("//d/tmp/a.c"), &to));
    // client maps this path to //c/doc/a, but no line of files takes it further.
    EXPECT_FALSE(joined->Translate(StrRef("//d/doc/a"), &to));
    EXPECT_TRUE(joined->Translate(StrRef("/ws/src/b"), &to, MapRightLeft));
    EXPECT_STREQ(to.Text(), "//d/src/b");
    delete joined;

    // Joining right to left: the second map's right side meets the
    // first map's right side.
    ViewMap back;
    back.Insert(StrRef("/ws/src/..."), StrRef("//c/src/..."));
    joined = ViewMap::Join(&client, MapLeftRight, &back, MapRightLeft);
    EXPECT_TRUE(joined->Translate(StrRef("//d/src/x"), &to));
    EXPECT_STREQ(to.Text(), "/ws/src/x");
    delete joined;
}

TEST(MapEngine, JoinTypesAndReasons)
{
    MapEngine includes, exclude;
    Fill(includes, {{"//a/...", "//x/...", MapInclude}, {"//b/...", "//y/...", MapInclude}});
    Fill(exclude, {{"//...", "//...", MapExclude}});
    // The sides 0 and 0 make the left sides meet. //... matches both includes, and each match
    // gives an exclude, so the result has two lines and maps nothing.
    MapEngine *j = MapEngine::Join(&includes, 0, &exclude, 0, &MsgDb::TooWild2);
    EXPECT_EQ(j->Count(), 2);
    EXPECT_EQ(j->CountOfType(MapExclude), 2);
    EXPECT_EQ(j->hasMapping, 0);
    EXPECT_EQ(j->emptyReason, &MsgDb::TooWild2) << "no mapping: the caller's reason";
    delete j;

    // Types from the grid.
    struct Case {
        int t1, t2, joined;
    };
    // In these pairs the joined type is the larger number of the two, except that an exclude beats
    // an overlay.
    const Case cases[] = {
        {MapInclude, MapOverlay, MapOverlay}, {MapOverlay, MapInclude, MapOverlay},
        {MapType3, MapOverlay, MapType3},     {MapOverlay, MapExclude, MapExclude},
        {MapInclude, MapType3, MapType3},     {MapOverlay, MapOverlay, MapOverlay}};
    for (const Case &c : cases) {
        MapEngine a, b;
        a.Insert(StrRef("//a/..."), StrRef("//b/..."), c.t1);
        b.Insert(StrRef("//b/..."), StrRef("//c/..."), c.t2);
        MapEngine *r = MapEngine::Join2(&a, 1, &b, 0, nullptr);
        ASSERT_EQ(r->Count(), 1);
        EXPECT_EQ(r->Get(0)->type, c.joined) << c.t1 << " " << c.t2;
        EXPECT_EQ(Lines(*r)[0].substr(1), "//a/... //c/...");
        delete r;
    }

    // An input without mapping passes its reason on.
    MapEngine empty, some;
    empty.emptyReason = &MsgDb::Juxtaposed;
    Fill(some, {{"//a/...", "//a/...", MapInclude}});
    // No reason is passed in here, so the one found can only be that of empty.
    j = MapEngine::Join(&empty, 0, &some, 0, nullptr);
    EXPECT_EQ(j->emptyReason, &MsgDb::Juxtaposed);
    delete j;
}

TEST(MapEngine, JoinThroughTheTreeGivesTheSameLines)
{
    MapEngine m1, m2;
    Fill(m1, {{"//d/...", "//c/...", MapInclude},
              {"//d/a/*.c", "//c/src/*.c", MapInclude},
              {"//d/b/...", "//c/b/...", MapExclude}});
    Fill(m2, {{"//c/src/...", "/w/s/...", MapInclude},
              {"//c/b/...", "/w/b/...", MapInclude},
              {"//c/x", "/w/x", MapInclude},
              {"//c/src/*.h", "/w/h/*.h", MapOverlay},
              {"//z/...", "/w/z/...", MapInclude}});
    MapEngine *plain = MapEngine::Join2(&m1, 1, &m2, 0, nullptr);
    // The tree is built for side 0 of m2, the side this join matches against. It must come after
    // the plain join, or there would be nothing to compare with.
    m2.EnsureTree(0);
    MapEngine *viaTree = MapEngine::Join2(&m1, 1, &m2, 0, nullptr);
    EXPECT_EQ(Lines(*viaTree), Lines(*plain));
    // Guards against two lists that agree because both are nearly empty.
    EXPECT_GE(plain->Count(), 5);
    delete plain;
    delete viaTree;
}

TEST(MapEngine, JoinLimits)
{
    MapEngine m1, m2;
    // Each right side //a/i/... in m1 lies within the left side //a/... of the three lines of m2,
    // so the join has 3 x 3 = 9 lines.
    for (int i = 0; i < 3; ++i) {
        std::string a = "//a/" + std::to_string(i) + "/...";
        m1.Insert(StrRef("//x/..."), StrRef(a.c_str()), MapInclude);
        m2.Insert(StrRef("//a/..."), StrRef(("//y" + std::to_string(i) + "/...").c_str()),
                  MapInclude);
    }
    MapEngine *full = MapEngine::Join2(&m1, 1, &m2, 0, nullptr);
    EXPECT_EQ(full->Count(), 9);
    EXPECT_EQ(full->emptyReason, nullptr);
    delete full;

    // Nine lines are more than these limits allow. The result is emptied, not cut to the first
    // few, and emptyReason tells why; joinError stays 0.
    q9tunable.Set("map.joinmax1=1,map.joinmax2=5");
    MapEngine *cut = MapEngine::Join2(&m1, 1, &m2, 0, nullptr);
    q9tunable.Unset("map.joinmax1");
    q9tunable.Unset("map.joinmax2");
    EXPECT_EQ(cut->Count(), 0);
    EXPECT_EQ(cut->emptyReason, &MsgDb::TooWild);
    EXPECT_EQ(cut->joinError, 0);
    EXPECT_EQ(cut->ShallowerThan(&m1, 0), 0);
    delete cut;

    q9tunable.Set("map.maxwild=1");
    MapEngine w1, w2;
    // Two wildcards on each side against a limit of one. This sets joinError as well, unlike the
    // limit on the number of lines.
    Fill(w1, {{"//x/*/*", "//a/*/*", MapInclude}});
    Fill(w2, {{"//a/*/*", "//y/*/*", MapInclude}});
    MapEngine *wild = MapEngine::Join2(&w1, 1, &w2, 0, nullptr);
    q9tunable.Unset("map.maxwild");
    EXPECT_EQ(wild->joinError, 1);
    EXPECT_EQ(wild->emptyReason, &MsgDb::TooWild);
    EXPECT_EQ(wild->Count(), 0);
    delete wild;
}

TEST(MapEngine, DisambiguationBeyondTheLimitMapsNothing)
{
    q9tunable.Set("map.joinmax1=1,map.joinmax2=4");
    MapEngine m;
    Fill(m, {{"//d/...", "//w/...", MapInclude},
             {"//d/a/...", "//w/a/...", MapExclude},
             {"//d/b/...", "//w/b/...", MapExclude},
             {"//d/c/...", "//w/c/...", MapExclude},
             {"//d/e/...", "//w/e/...", MapExclude}});
    // Going over the limit leaves no lines at all, so even //d/x, which the include alone would
    // map, isn't translated. A list cut halfway could hold an include without its excludes.
    m.Disambiguate();
    q9tunable.Unset("map.joinmax1");
    q9tunable.Unset("map.joinmax2");
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.emptyReason, &MsgDb::TooWild);
    EXPECT_EQ(Translated(m, 0, "//d/x"), "-");
}

// A view of a few lines full of "..." from the server: every pair of lines
// has a great many alignments. Disambiguating it and joining it with itself
// stops at a budget of work shared by the joins of each map, instead of
// spending the most a single join may on every pair (seconds of work).
TEST(MapEngine, AViewFullOfWildcardsJoinsWithinABoundedWork)
{
    const char *const hostile[][2] = {
        {"///...", "//......"},
        {"//b.........//...", "//....../aa/...a"},
        {"//aaa...//aa/...", "///......ab"},
        {"//......", "//b......bb.../..."},
        {"//............", "//a......ba...aa..."},
        {"//......a...bab/bb", "//......//..."},
        {"//aa...", "//a......a...a"},
    };
    ViewMap view;
    for (auto &line : hostile)
        view.Insert(StrRef(line[0]), StrRef(line[1]));
    // clock counts processor time, not elapsed time, so a busy machine affects the limit less.
    std::clock_t start = std::clock();
    StrBuf to;
    // Called for its work, not its result: the time of disambiguating the view is measured
    // together with the join.
    view.Translate(StrRef("//aaa/b"), &to);
    std::unique_ptr<ViewMap> joined(ViewMap::Join(&view, 0, &view, 1));
    double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    // Without the shared budget this took over five seconds of processor
    // time in the sanitizer build; with it, a few hundredths.
    EXPECT_LT(seconds, 2.0);
    EXPECT_EQ(joined->Count(), 0);
    EXPECT_EQ(joined->Engine()->emptyReason, &MsgDb::TooWild);

    // A view as wild but less hostile still joins as a whole.
    const char *const wild[][2] = {
        {"//...a...a...b...", "//x/...a...a...b..."}, {"//...a...b...a...", "//x/...b...a...a..."},
        {"//...b...a...a...", "//x/...a...b...a..."}, {"//...a...a...a...", "//x/...a...a...a..."},
        {"//a...a...a...a", "//x/...a...a...a..."},   {"//...a...a...a...", "//x/a...a...a...a"},
    };
    ViewMap tame;
    for (auto &line : wild)
        tame.Insert(StrRef(line[0]), StrRef(line[1]));
    // Six lines went in; the count includes those that disambiguation added.
    EXPECT_EQ(tame.Count(), 12);
    std::unique_ptr<ViewMap> both(ViewMap::Join(&tame, 0, &tame, 1));
    EXPECT_EQ(both->Count(), 86);
    EXPECT_EQ(both->Engine()->emptyReason, nullptr);
}

TEST(MapEngine, IsMappedLookupAndLineTranslate)
{
    MapEngine m;
    Fill(m, {{"//d/...", "//w/...", MapInclude}, {"//d/x/...", "//w/x/...", MapExclude}});
    EXPECT_TRUE(m.IsMapped(0, StrRef("//d/a/...")));
    EXPECT_FALSE(m.IsMapped(0, StrRef("//e/...")));
    EXPECT_TRUE(m.IsMapped(1, StrRef("//w/f")));
    MapLine *line = m.Lookup(0, StrRef("//d/a/f"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->type, MapInclude);
    StrBuf to;
    // Applies the given line: //d/q matches it, //e/q doesn't. The exclude line gives 0 even for a
    // path it matches.
    EXPECT_EQ(m.LineTranslate(line, 0, StrRef("//d/q"), &to), 1);
    EXPECT_STREQ(to.Text(), "//w/q");
    EXPECT_EQ(m.LineTranslate(line, 0, StrRef("//e/q"), &to), 0);
    EXPECT_EQ(m.LineTranslate(m.Get(0), 0, StrRef("//d/x/q"), &to), 0) << "an exclude line";
}

TEST(MapEngine, ValidateAndDepth)
{
    MapEngine m;
    Fill(m, {{"//a/...", "//b/*", MapInclude}, {"//a/**", "//b/x", MapInclude}});
    Error e;
    m.Validate(1, &e);
    EXPECT_FALSE(e.Test());
    m.Validate(0, &e);
    StrBuf msg;
    e.Fmt(&msg);
    EXPECT_STREQ(msg.Text(), "Senseless juxtaposition of wildcards in '//a/**'.");

    MapEngine flat, deep;
    Fill(flat, {{"//a/...", "x", 0}, {"//b/...", "x", 0}, {"//c/...", "x", 0}});
    Fill(deep, {{"//a/...", "x", 0}, {"//a/b/...", "x", 0}, {"//a/b/c/...", "x", 0}});
    EXPECT_EQ(flat.ShallowerThan(&deep, 0), 1);
    EXPECT_EQ(deep.ShallowerThan(&flat, 0), 0);
}

TEST(MapEngine, MapStrings)
{
    MapEngine m;
    Fill(m, {{"//a/...", "x", MapInclude},
             {"//a/b/*", "x", MapInclude},
             {"//a/bc", "x", MapInclude},
             {"//c/x", "x", MapInclude},
             {"//d/...", "x", MapExclude}});
    // Gives the fixed text before the first wildcard of the lines, without those that a shorter
    // one covers: //a/ covers //a/b/ and //a/bc. The flag is 1 where a wildcard follows, and the
    // exclude of //d/... adds nothing. The list is the caller's to delete.
    MapStringList *list = m.MapStrings(0);
    std::vector<std::string> got;
    StrRef prefix;
    int flag;
    for (int i = 0; list->Get(i, &prefix, &flag); ++i)
        got.push_back(std::string(prefix.Text(), prefix.Length()) + " " + std::to_string(flag));
    EXPECT_EQ(got, (std::vector<std::string>{"//a/ 1", "//c/x 0"}));
    EXPECT_EQ(list->Count(), 2);
    delete list;
}

TEST(MapEngine, Dump)
{
    MapEngine m;
    Fill(m, {{"//a/...", "//w/...", MapInclude}, {"//a/x/...", "//w/x/...", MapExclude}});
    m.emptyReason = &MsgDb::TooWild;
    // Must live while Dump runs: it turns the map level to 1 and collects the lines.
    DebugCapture capture("map=1");
    m.Dump("test");
    // With the second argument 1 the lines come in the order of insertion, lowest precedence
    // first.
    m.Dump("view", 1);
    EXPECT_EQ(capture.text, "map test: 2 items, joinError 0, emptyReason 73\n"
                            "\t- //a/x/... -> //w/x/...\n"
                            "\t  //a/... -> //w/...\n"
                            "map view: 2 items, joinError 0, emptyReason 73\n"
                            "\t  //a/... -> //w/...\n"
                            "\t- //a/x/... -> //w/x/...\n");
}

std::string Folded(const std::string &in, int *rc)
{
    // The text put in first shows that FoldCase appends to the buffer, and that on failure it
    // leaves what was there alone.
    StrBuf out("keep:");
    *rc = MapEngine::FoldCase(StrRef(in.data(), (int)in.size()), &out);
    return std::string(out.Text(), out.Length());
}

TEST(MapEngine, FoldCase)
{
    struct Case {
        const char *in;
        const char *out; // after "keep:"
        int rc;
    };
    // The first literals are split because B is a hex digit and would be read as part of the
    // escape before it. The last four inputs aren't valid UTF-8 (cut short, wrong second byte,
    // overlong, impossible byte); nothing is appended for them, not even the folded form of a good
    // A before the fault.
    const Case cases[] = {
        {"\xc3\x80"
         "B",
         "\xc3\xa0"
         "b",
         0}, // À B
        {"//Depot/Main", "//depot/main", 0},
        {"\xc2\xb5", "\xce\xbc", 0},                                 // micro sign to mu
        {"\xce\xa3\xce\x91\xcf\x82", "\xcf\x83\xce\xb1\xcf\x83", 0}, // ΣΑς
        {"\xe1\xba\x9e", "\xc3\x9f", 0},                             // capital sharp s
        {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8", 0},                 // Deseret
        {"\xc4\xb0", "\xc4\xb0", 0},         // dotted capital I: no simple fold
        {"\xe2\x82\xac", "\xe2\x82\xac", 0}, // euro sign
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", 0},
        {"A\xc3", "", 1},
        {"A\xc3\x41", "", 1},
        {"\xc0\x80", "", 1},
        {"\xff", "", 1},
    };
    for (const Case &c : cases) {
        int rc;
        EXPECT_EQ(Folded(c.in, &rc), std::string("keep:") + c.out) << c.in;
        EXPECT_EQ(rc, c.rc) << c.in;
    }
}

TEST(CaseFold, TablesAreTheGeneratorsOutput)
{
    // Every pair folds to a different code point, tables are sorted, and
    // the first pairs are the Latin-1 ones.
    for (int i = 1; i < caseFoldBasicCount; ++i)
        ASSERT_LT(caseFoldBasic[i - 1].from, caseFoldBasic[i].from);
    // The strict comparison also rules out a code point listed twice.
    for (int i = 1; i < caseFoldPlane1Count; ++i)
        ASSERT_LT(caseFoldPlane1[i - 1].from, caseFoldPlane1[i].from);
    EXPECT_EQ(caseFoldBasic[0].from, 0xB5);
    EXPECT_EQ(caseFoldBasic[0].to, 0x3BC);
    EXPECT_EQ(caseFoldBasic[1].from, 0xC0);
    EXPECT_EQ(CaseFold(0x10400), 0x10428u);
    EXPECT_EQ(CaseFold(0x10428), 0x10428u);
    EXPECT_EQ(CaseFold(0x20000), 0x20000u);
    EXPECT_EQ(CaseFold('A'), (unsigned)'A') << "ASCII is folded by the caller";

    // The checked-in table is what the script writes today.
    std::string out = testing::TempDir() + "casefold-regenerated.cpp";
    // Needs python3 on the path. The script's output goes to a temporary file, so the checked-in
    // table isn't touched.
    std::string cmd = std::string("python3 ") + Q9_SOURCE_DIR + "/scripts/gen-casefold.py " + out;
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    std::ifstream fresh(out), kept(std::string(Q9_SOURCE_DIR) + "/support/map/generated/casefold.cpp");
    std::stringstream a, b;
    // Both files are compared whole, so an edit by hand in the generated table fails here.
    a << fresh.rdbuf();
    b << kept.rdbuf();
    EXPECT_EQ(a.str(), b.str());
    std::remove(out.c_str());
}

} // namespace
