#include "support/markcuts.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The runs of the cuts, each followed by "<" its mark's index ">" ("" after
// the last run), as one text.
std::string Shown(const MarkCuts &cuts)
{
    std::string shown;
    for (const MarkCuts::Cut &c : cuts.Cuts()) {
        StrRef run = cuts.Run(c);
        shown.append(run.Text(), run.Length());
        if (c.mark != MarkCuts::kEnd)
            shown += "<" + std::to_string(c.mark) + ">";
    }
    return shown;
}

} // namespace

// A text is cut at every mark from the start on, whichever mark stands
// first, the same mark as often as it stands; the runs lie in the text as
// kept, and the last run (possibly empty) ends it.
TEST(MarkCuts, CutsAtEveryMarkWhicheverStandsFirst)
{
    const char *const marks[] = {"NAME", "REV", "1234"};
    const struct {
        const char *text, *shown;
        size_t runs;
    } cases[] = {
        {"no marks at all", "no marks at all", 1},
        {"", "", 1},
        {"<a href='NAME#REV'>NAME</a>", "<a href='<0>#<1>'><0></a>", 4},
        // Marks at both ends: the first and last runs are empty.
        {"REVxNAME", "<1>x<0>", 3},
        // Marks side by side, the later-listed mark first in the text.
        {"1234REVNAME!", "<2><1><0>!", 4},
        // A mark found again after the one cut just before it.
        {"aNAMENAMEb", "a<0><0>b", 3},
        // Part of a mark is no mark.
        {"NAM RE 123", "NAM RE 123", 1},
    };
    for (const auto &c : cases) {
        MarkCuts cuts;
        cuts.Make(StrRef(c.text), marks, 3);
        EXPECT_EQ(Shown(cuts), c.shown) << c.text;
        EXPECT_EQ(cuts.Cuts().size(), c.runs) << c.text;
        EXPECT_EQ(cuts.Cuts().back().mark, MarkCuts::kEnd) << c.text;
        EXPECT_STREQ(cuts.Text().Text(), c.text);
    }
}

// Of two marks that stand at one place (one the start of the other), the
// one listed first is cut out; a text cut again forgets the cuts before.
TEST(MarkCuts, AtOnePlaceTheMarkListedFirstIsCutAndAMakeStartsAfresh)
{
    const char *const longFirst[] = {"ab", "a"};
    const char *const shortFirst[] = {"a", "ab"};
    MarkCuts cuts;
    cuts.Make(StrRef("xaby"), longFirst, 2);
    EXPECT_EQ(Shown(cuts), "x<0>y");
    cuts.Make(StrRef("xaby"), shortFirst, 2);
    EXPECT_EQ(Shown(cuts), "x<0>by");
    EXPECT_EQ(cuts.Cuts().size(), 2u);
}

// The marks of a text against an order: the same marks one after the
// other, no more and no fewer; a mark may stand more than once.
TEST(MarkCuts, MarksAreTheOrderOnlyWhenTheyMatchItWhole)
{
    const char *const marks[] = {"LEAF", "KEY", "REV", "REV", "KEY"};
    const struct {
        const char *text;
        bool inOrder;
    } cases[] = {
        {"(LEAF,KEY,REV)REV;KEY.", true},
        {"(LEAF,KEY,REV)REV;", false},        // one fewer
        {"(LEAF,KEY,REV)REV;KEY.KEY", false}, // one more
        {"(KEY,LEAF,REV)REV;KEY.", false},    // two swapped
        {"(LEAF,KEY,REV)KEY;REV.", false},    // two swapped further on
        {"no marks", false},
    };
    for (const auto &c : cases) {
        MarkCuts cuts;
        cuts.Make(StrRef(c.text), marks, 5);
        EXPECT_EQ(cuts.MarksAre(marks, marks, 5), c.inOrder) << c.text;
    }
}
