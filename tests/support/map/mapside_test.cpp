/*
 * Compiles patterns into elements, matches paths against them and expands other patterns with what
 * the wildcards took. Set comes first; ComparePrefix and Match then fill a MapParams with ranges
 * into the path, indexed by wildcard slot, and Expand reads those ranges back from the same text.
 * Captures wraps the matching steps for the table, random and worst-case tests, and RefMatch gives
 * the random test a second answer. Further tests cover ordering, tails, coverage, validation and
 * the trace. Letter case is the static StrPtr::caseUse, so tests change it through the scoped
 * CaseUse.
 */
#include "support/map/mapside.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "support/debug.h"
#include "support/map/mapengine.h"
#include "support/msgs.h"
#include "tests/lib/debugcapture.h"

namespace {

std::string Str(const StrPtr &s) { return std::string(s.Text(), s.Length()); }

// Sets StrPtr::caseUse for one scope.
struct CaseUse {
    // The old value is saved in the initializer list, before the body overwrites it.
    explicit CaseUse(int v) : saved(StrPtr::caseUse) { StrPtr::caseUse = v; }
    ~CaseUse() { StrPtr::caseUse = saved; }
    int saved;
};

// The captures of a match, as the texts of the wildcards in pattern
// order joined by '|'; "no" when the path does not match.
std::string Captures(const char *pattern, const std::string &path)
{
    MapSide h;
    h.Set(StrRef(pattern));
    MapParams caps;
    StrRef p(path.data(), (int)path.size());
    int pos = 0;
    // ComparePrefix settles the fixed text before the first wildcard, with 0 for equal, and Match
    // runs only after that.
    if (h.ComparePrefix(p, &pos) || !h.Match(p, &caps))
        return "no";
    std::string out;
    for (const MapChar *m = h.chars; m < h.end; ++m) {
        if (!m->IsWild())
            continue;
        // The slot is the index into the capture table, so two %%1 elements read the same range
        // here.
        const MapParams::Range &r = caps.vector[m->slot];
        // The bar depends on the text so far, so an empty first capture leaves none: captures of
        // nothing and then b read as b, not |b.
        out += (out.empty() ? "" : "|") + path.substr(r.start, r.end - r.start);
    }
    return out;
}

TEST(MapSide, Compile)
{
    MapSide h;
    h.Set(StrRef("//a/%%1x*y....z"));
    // Elements: / / a / %%1 x * y ... . z END
    const char kinds[] = {MC_SLASH, MC_SLASH, MC_CHAR, MC_SLASH, MC_PERCENT, MC_CHAR,
                          MC_STAR,  MC_CHAR,  MC_DOTS, MC_CHAR,  MC_CHAR,    MC_END};
    ASSERT_EQ(h.ElementCount(), 11);
    // ElementCount leaves out the closing MC_END, so the loop goes one element further to check
    // it.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(h.chars[i].kind, kinds[i]) << i;
    // Slots are split by kind: %% uses its digit, * counts up from 10 and ... from 20.
    EXPECT_EQ(h.chars[4].slot, 1);
    EXPECT_EQ(h.chars[6].slot, 10);
    EXPECT_EQ(h.chars[8].slot, 20);
    EXPECT_EQ(h.fixedLen, 4);
    EXPECT_EQ(h.hasWild, 1);
    EXPECT_EQ(h.wildCount, 3);
    // The tail begins right after the last wildcard. That is element 9, the fourth dot, since the
    // first three form the wildcard.
    EXPECT_EQ(h.tailStart, h.chars + 9);
    EXPECT_EQ(Str(h.Text()), "//a/%%1x*y....z");

    MapSide literal;
    // A %% needs a digit and ... needs three dots, so neither ending is a wildcard here. All ten
    // characters are fixed, and the tail is the whole pattern.
    literal.Set(StrRef("//a/b%%x.."));
    EXPECT_EQ(literal.wildCount, 0);
    EXPECT_EQ(literal.hasWild, 0);
    EXPECT_EQ(literal.fixedLen, 10);
    EXPECT_EQ(literal.tailStart, literal.chars);

    MapSide cut;
    // The length takes in the zero byte and the dots after it, yet the compiled text ends at the
    // zero, so the dots do not become a wildcard.
    cut.Set(StrRef("//a/\0...", 8));
    EXPECT_EQ(Str(cut.Text()), "//a/");
    EXPECT_EQ(cut.wildCount, 0);
}

TEST(MapSide, MatchAndCapture)
{
    struct Case {
        const char *pattern;
        const char *path;
        const char *captures; // "no" when it does not match
    };
    const Case cases[] = {
        {"//a/...", "//a/", ""},
        {"//a/...", "//a/b/c", "b/c"},
        {"//a/...", "//a", "no"},
        {"//a/...", "//b/x", "no"},
        {"//a/*", "//a/b", "b"},
        {"//a/*", "//a/b/c", "no"},
        {"//a/*", "//a/", ""},
        {"//a/*.c", "//a/x.c", "x"},
        {"//a/*.c", "//a/x.h", "no"},
        {"//a/*/x/...", "//a/b/x/y/z", "b|y/z"},
        {"//a/.../*.c", "//a/b/c.c", "b|c"},
        {"//a/.../*.c", "//a/c.c", "no"},
        {"//a/...b", "//a/xbyb", "xby"},
        {"*a*", "baab", "ba|b"},
        {"%%1/%%2", "a/b", "a|b"},
        {"%%1/%%2", "a/b/c", "no"},
        {"...", "", ""},
        {"...", "x/y", "x/y"},
        {"*", "a/b", "no"},
        {"//a/b", "//a/b", ""},
        {"//a/b", "//a/bc", "no"},
        {"//a/b", "//a/", "no"},
        {"//a/....", "//a/x.", "x"},
        {"//a/....", "//a/x", "no"},
        {"//a/.../...", "//a/b/c/d", "b/c|d"},
        {"//a/*...", "//a/bc/d", "bc|/d"},
        {"//a/%%", "//a/%%", ""},
        {"a*b*c", "axbyc", "x|y"},
        {"a*b*c", "axbybc", "xby|"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Captures(c.pattern, c.path), c.captures) << c.pattern << " ~ " << c.path;
}

TEST(MapSide, ExpandWithCaptures)
{
    struct Case {
        const char *from, *path, *to, *expanded;
    };
    // The two patterns meet through the slots: %%1 and %%2 keep their digits and so can swap
    // places, while the first * feeds the first * and the first ... the first ... on the other
    // side.
    const Case cases[] = {
        {"//a/*/x/...", "//a/b/x/y/z", "//w/*/...", "//w/b/y/z"},
        {"//d/%%1/%%2/...", "//d/p/q/r/s", "//w/%%2/%%1/...", "//w/q/p/r/s"},
        {"//d/...", "//d/", "//w/...", "//w/"},
        {"//d/*.c", "//d/x.c", "//w/*.obj", "//w/x.obj"},
        {"//d/f", "//d/f", "//w/g", "//w/g"},
    };
    for (const Case &c : cases) {
        MapSide from, to;
        from.Set(StrRef(c.from));
        to.Set(StrRef(c.to));
        MapParams caps;
        ASSERT_TRUE(from.Matches(StrRef(c.path))) << c.from;
        ASSERT_TRUE(from.Match(StrRef(c.path), &caps)) << c.from;
        // The old content shows that Expand replaces the buffer rather than adding to it.
        StrBuf out("stale");
        // The captures are offsets, so Expand must get the same path that Match saw.
        to.Expand(StrRef(c.path), &out, &caps);
        EXPECT_EQ(Str(out), c.expanded) << c.from;
    }
    // Captures that do not fit the source expand to nothing.
    MapSide to;
    to.Set(StrRef("x/*/y"));
    MapParams caps;
    // Slot 10 is the first *. Its range ends at 99 in a source of 3 characters, so nothing is put
    // between the slashes.
    caps.vector[10] = {2, 99};
    StrBuf out;
    to.Expand(StrRef("abc"), &out, &caps);
    EXPECT_EQ(Str(out), "x//y");
}

TEST(MapSide, LetterCaseFollowsTheServer)
{
    struct Case {
        int caseUse;
        const char *pattern, *path;
        int matches;
    };
    // Of these settings only 1 folds letters, both in the fixed part and after a wildcard; 0 and 2
    // compare exactly.
    const Case cases[] = {
        {1, "//A/...", "//a/x", 1},   {0, "//A/...", "//a/x", 0},   {2, "//A/...", "//a/x", 0},
        {1, "//a/*.C", "//A/X.c", 1}, {0, "//a/*.C", "//a/x.c", 0}, {2, "//a/B", "//a/B", 1},
    };
    for (const Case &c : cases) {
        CaseUse use(c.caseUse);
        EXPECT_EQ(MapEngine::Match(StrRef(c.pattern), StrRef(c.path)), c.matches)
            << c.caseUse << " " << c.pattern << " ~ " << c.path;
    }
}

// A reference matcher: plain recursion over the elements, each wildcard
// trying its longest capture first.
bool RefMatch(const MapChar *m, const std::string &path, size_t j, std::vector<std::string> *caps)
{
    if (m->kind == MC_END)
        return j == path.size();
    if (!m->IsWild())
        return j < path.size() && path[j] == m->c && RefMatch(m + 1, path, j + 1, caps);
    size_t limit = j;
    // The longest capture ends with the path or, for a wildcard other than ..., before the next
    // slash.
    while (limit < path.size() && (m->kind == MC_DOTS || path[limit] != '/'))
        ++limit;
    // The test compares before it decrements, so q runs from limit down to j, the empty capture,
    // and the unsigned loop also ends correctly when j is 0.
    for (size_t q = limit + 1; q-- > j;) {
        caps->push_back(path.substr(j, q - j));
        if (RefMatch(m + 1, path, q, caps))
            return true;
        // A failed try takes its capture back, so on success the list holds one entry per wildcard
        // in pattern order.
        caps->pop_back();
    }
    return false;
}

TEST(MapSide, MatchAgreesWithPlainBacktracking)
{
    std::mt19937 rng(7);
    const char *pieces[] = {"a", "b", "/", "*", "...", "%%1", "%%2", "ab"};
    const char pathChars[] = "ab/";
    int matched = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string pattern, path;
        // With at most six pieces no pattern can run out of the ten slots of a kind, so a refusal
        // for lack of slots cannot upset the comparison.
        int np = 1 + rng() % 6, nq = rng() % 9;
        for (int i = 0; i < np; ++i)
            pattern += pieces[rng() % 8];
        for (int i = 0; i < nq; ++i)
            path += pathChars[rng() % 3];
        MapSide h;
        h.Set(StrRef(pattern.c_str()));
        std::vector<std::string> ref;
        // The reference walks the elements that Set produced, so this compares matching only; a
        // parsing mistake would mislead both sides alike. The Compile test covers parsing.
        bool expect = RefMatch(h.chars, path, 0, &ref);
        std::string want;
        // This joins by the same rule as Captures, so empty captures look alike on both sides.
        for (const std::string &s : ref)
            want += (want.empty() ? "" : "|") + s;
        // Two "%%" wildcards of one digit share a capture slot: only the
        // outcome is comparable then.
        bool shared = false;
        for (const char *d : {"%%1", "%%2"}) {
            size_t at = pattern.find(d);
            shared |= at != std::string::npos && pattern.find(d, at + 1) != std::string::npos;
        }
        std::string got = Captures(pattern.c_str(), path);
        if (shared)
            EXPECT_EQ(got != "no", expect) << pattern << " ~ " << path;
        else
            EXPECT_EQ(got, expect ? want : "no") << pattern << " ~ " << path;
        matched += expect;
    }
    EXPECT_GT(matched, 400) << "the random cases reach both outcomes";
}

TEST(MapSide, HostilePatternsAreBounded)
{
    // Each would take longer than the universe's age with plain
    // backtracking; here the answer comes in one pass per wildcard.
    std::string path(3000, 'a');
    // The path has no b, so every way of placing the wildcards has to be ruled out.
    EXPECT_EQ(Captures("*a*a*a*a*a*a*a*a*a*b", path), "no");
    EXPECT_EQ(Captures("...a...a...a...a...a...a...a...a...a...b", path), "no");
    EXPECT_EQ(Captures("%%1a%%2a%%3a%%4a%%5a%%6a%%7a%%8a%%9a%%0b", path), "no");
    // This is a/ 200 times, 400 characters. In the last check the rest of the pattern needs at
    // least 11 of them, /a/ a /a/ a /a/ with an empty final capture, so the first wildcard gets
    // all but 11.
    std::string deep;
    for (int i = 0; i < 200; ++i)
        deep += "a/";
    EXPECT_EQ(Captures(".../a/.../a/.../a/.../a/.../b", deep), "no");
    // The first "..." takes all it can and leaves the least the rest needs.
    EXPECT_EQ(Captures(".../a/.../a/.../a/...", deep), deep.substr(0, deep.size() - 11) + "|a|a|");
}

TEST(MapSide, MoreWildcardsThanSlotsNeverMatch)
{
    struct Case {
        std::string pattern;
        std::string path;
    };
    std::string stars, dots, percents, path;
    for (int i = 0; i < 11; ++i) {
        // Eleven of one kind is one more than its ten slots.
        stars += "*x";
        dots += "...x";
        path += "ax";
    }
    // These share a single slot, so it is their number that makes the pattern unusable, not a lack
    // of slots.
    for (int i = 0; i < 31; ++i)
        percents += "%%1";
    const Case cases[] = {{stars, path}, {dots, path}, {percents, "abc"}};
    for (const Case &c : cases) {
        MapSide h;
        h.Set(StrRef(c.pattern.c_str()));
        EXPECT_FALSE(h.Usable()) << c.pattern;
        EXPECT_FALSE(h.Matches(StrRef(c.path.c_str()))) << c.pattern;
    }
    // Ten of each still work.
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += "*x...y";
    MapSide h;
    h.Set(StrRef(ten.c_str()));
    EXPECT_TRUE(h.Usable());
    std::string p;
    // In each ax/y the * takes a and the ... takes the slash, so all twenty wildcards are used.
    for (int i = 0; i < 10; ++i)
        p += "ax/y";
    EXPECT_TRUE(h.Matches(StrRef(p.c_str())));
}

TEST(MapSide, Orders)
{
    struct Case {
        const char *a, *b;
        int compare; // sign of a.Compare(b)
        int common;  // a.CommonPrefix(b)
        int prefixOrder;
    };
    const Case cases[] = {
        {"//a/...", "//a/b", -1, 4, 0},  {"//a/b", "//a/c", -1, 4, 1},
        {"//a/*", "//a/...", 0, 4, 0},   {"//a/", "//a/b", -1, 4, 0},
        {"//a/b/...", "//a/b", 1, 5, 0}, {"//b/...", "//a/...", 1, 2, -1},
        {"//a/b", "//a/b", 0, 5, 0},     {"//ab", "//a/", 1, 3, -1},
        {"*", "//a", -1, 0, 0},
    };
    for (const Case &c : cases) {
        MapSide a, b;
        a.Set(StrRef(c.a));
        b.Set(StrRef(c.b));
        int r = a.Compare(b);
        // The result is reduced to -1, 0 or 1, so the test does not depend on its size.
        EXPECT_EQ((r > 0) - (r < 0), c.compare) << c.a << " vs " << c.b;
        int back = b.Compare(a);
        EXPECT_EQ((back > 0) - (back < 0), -c.compare) << c.b << " vs " << c.a;
        EXPECT_EQ(a.CommonPrefix(b), c.common) << c.a << " vs " << c.b;
        EXPECT_EQ(a.PrefixOrder(b), c.prefixOrder) << c.a << " vs " << c.b;
    }
    CaseUse folded(1);
    MapSide upper, lower;
    upper.Set(StrRef("//A/x"));
    lower.Set(StrRef("//a/y"));
    EXPECT_LT(upper.Compare(lower), 0);
    // With folding, A equals a and the common part is //a/, 4 characters; an exact comparison
    // would stop after 2.
    EXPECT_EQ(upper.CommonPrefix(lower), 4);
}

TEST(MapSide, ComparePrefixMovesPastEqualCharacters)
{
    struct Case {
        const char *pattern, *path;
        int from;
        int sign, pos;
    };
    // The sign is that of the path against the pattern: c against b gives 1 at position 4, and a
    // path that ends early gives -1. The position is read as well as written, so the case that
    // starts at 3 skips //a and still ends at 6, the length of //a/b/.
    const Case cases[] = {
        {"//a/b/...", "//a/b/c", 0, 0, 6}, {"//a/b/...", "//a/c", 0, 1, 4},
        {"//a/b/...", "//a/a", 0, -1, 4},  {"//a/b/...", "//a/", 0, -1, 4},
        {"//a/b/...", "//a/b/", 3, 0, 6},  {"...", "x", 0, 0, 0},
    };
    for (const Case &c : cases) {
        MapSide h;
        h.Set(StrRef(c.pattern));
        int pos = c.from;
        int r = h.ComparePrefix(StrRef(c.path), &pos);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.pattern << " " << c.path;
        EXPECT_EQ(pos, c.pos) << c.pattern << " " << c.path;
    }
}

TEST(MapSide, TailsAndCoverage)
{
    struct Case {
        const char *a, *b;
        int tailConflict;
        int covers; // a covers b
    };
    const Case cases[] = {
        {"//a/...", "//a/b/...", 0, 1},
        {"//a/...", "//a/*", 0, 1},
        {"//a/*", "//a/b/...", 0, 0},
        {"//a/*", "//a/x*", 0, 1},
        {"//a/*", "//a/x/y", 0, 0},
        {"//a/...", "//b/x", 0, 0},
        {"...", "//q/%%1/*.c", 0, 1},
        {"*", "%%1", 0, 1},
        {"%%1", "*", 0, 1},
        {"//a/*.c", "//a/x.c", 0, 1},
        {"//a/*.c", "//a/....h", 1, 0},
        {"//a/*.c", "//a/*.c", 0, 1},
        {"//a/b", "//a/*b", 0, 0},
        {"//a/x.c", "//a/y.c", 1, 0},
        {"//a/*", "//a/*", 0, 1},
        {"//a/b/...", "//a/...", 0, 0},
    };
    for (const Case &c : cases) {
        MapSide a, b;
        a.Set(StrRef(c.a));
        b.Set(StrRef(c.b));
        EXPECT_EQ(a.TailConflict(b), c.tailConflict) << c.a << " vs " << c.b;
        // The conflict must be the same from both sides, unlike coverage.
        EXPECT_EQ(b.TailConflict(a), c.tailConflict) << c.b << " vs " << c.a;
        EXPECT_EQ(a.Covers(b), c.covers) << c.a << " covers " << c.b;
    }
}

TEST(MapSide, Validate)
{
    struct Case {
        const char *a, *b; // b null: validate a alone
        const char *message;
    };
    // Validation is stricter than matching: four ... are refused although ten have slots, and so
    // is a repeated %%1. In //a/.... the last dot is literal, so no two wildcards touch. Ten * and
    // one %%1 pass the count of each kind but not the limit on their combination.
    const Case cases[] = {
        {"//a/...", "//b/...", nullptr},
        {"//a/%%1/%%2/...", "//b/%%2/%%1/...", nullptr},
        {"a**", nullptr, "Senseless juxtaposition of wildcards in 'a**'."},
        {"**a", nullptr, "Senseless juxtaposition of wildcards in '**a'."},
        {"//a/...*", nullptr, "Senseless juxtaposition of wildcards in '//a/...*'."},
        {"//a/....", nullptr, nullptr},
        {"*1*2*3*4*5*6*7*8*9*0*", nullptr, "Too many *'s in '*1*2*3*4*5*6*7*8*9*0*'."},
        {".../.../.../...", nullptr, "Only three ... permitted in '.../.../.../...'."},
        {"%%1/%%1", nullptr, "Duplicate wildcards in '%%1/%%1'."},
        {"*1*2*3*4*5*6*7*8*9*0%%1", nullptr,
         "Excessive combinations of wildcards in path and maps."},
        {"//a/*", "//b/...", "Incompatible wildcards '//a/*' <-> '//b/...'."},
        {"//a/%%1", "//b/%%2", "Incompatible wildcards '//a/%%1' <-> '//b/%%2'."},
        {"//a/*/*", "//b/*", "Incompatible wildcards '//a/*/*' <-> '//b/*'."},
        {"//a/...", "a**", "Senseless juxtaposition of wildcards in 'a**'."},
    };
    for (const Case &c : cases) {
        Error e;
        if (c.b)
            MapEngine::ValidatePair(StrRef(c.a), StrRef(c.b), &e);
        else {
            MapSide a;
            a.Set(StrRef(c.a));
            // A lone pattern is passed with null for the other half, so there is nothing to pair
            // its wildcards with.
            MapSide::ValidatePair(&a, nullptr, &e);
        }
        StrBuf msg;
        e.Fmt(&msg);
        // An Error that was not set formats to an empty text, which stands for a valid pattern.
        EXPECT_EQ(std::string(msg.Text()), c.message ? c.message : "") << c.a;
    }
}

TEST(MapSide, PatternTests)
{
    struct Case {
        const char *text;
        int simpleSubtree, hasPercent, innerWildcard, trailingDots;
    };
    const Case cases[] = {
        {"//a/...", 1, 0, 0, 1},   {"//a/b", 0, 0, 0, 0},       {"//a/*", 0, 0, 0, 0},
        {"//a/.../b", 0, 0, 1, 0}, {"//a/%%1/...", 0, 1, 1, 1}, {"//a/...x", 0, 0, 1, 0},
        {"...", 0, 0, 0, 0},       {"*/x/...", 0, 0, 0, 1},     {"//a/*/...", 0, 0, 1, 1},
        {"c:\\...", 1, 0, 0, 1},   {"//a/%%x", 0, 0, 0, 0},     {"//a/*...", 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        MapSide h;
        h.Set(StrRef(c.text));
        EXPECT_EQ(MapEngine::IsSimpleSubtree(StrRef(c.text)), c.simpleSubtree) << c.text;
        EXPECT_EQ(MapEngine::HasPercent(c.text), c.hasPercent) << c.text;
        EXPECT_EQ(MapEngine::HasInnerWildcard(c.text), c.innerWildcard) << c.text;
        EXPECT_EQ(h.IsTrailingDots(), c.trailingDots) << c.text;
    }
    MapSide h;
    h.Set(StrRef("ab*cd/e"));
    // The argument is an element index, and the search includes that element: the slash is element
    // 5, so 5 finds it and 6 does not.
    EXPECT_EQ(h.SlashOrDotsAhead(0), 1);
    EXPECT_EQ(h.SlashOrDotsAhead(5), 1);
    EXPECT_EQ(h.SlashOrDotsAhead(6), 0);
    h.Set(StrRef("ab*..."));
    // Element 3 is the ... itself, which counts like a slash because it can take one.
    EXPECT_EQ(h.SlashOrDotsAhead(3), 1);
}

TEST(MapSide, MatchTrace)
{
    // The capture is set up before the calls whose trace it records.
    DebugCapture capture("map=6");
    MapSide from, to;
    from.Set(StrRef("//a/*/..."));
    to.Set(StrRef("//w/..."));
    MapParams caps;
    from.Match(StrRef("//a/b/c"), &caps);
    StrBuf out;
    to.Expand(StrRef("//a/b/c"), &out, &caps);
    // Each matching line shows the path left at that wildcard: b/c at the *, then c at the dots.
    // The target has no *, so b is dropped and the expansion is //w/c.
    EXPECT_NE(capture.text.find("matching * vs b/c\n"), std::string::npos) << capture.text;
    EXPECT_NE(capture.text.find("matching . vs c\n"), std::string::npos) << capture.text;
    EXPECT_NE(capture.text.find("Expand //w/...\n"), std::string::npos) << capture.text;
    EXPECT_NE(capture.text.find("Expanded to //w/c\n"), std::string::npos) << capture.text;
}

} // namespace
