// A branch's display and edit pages, the new-branch form and the branch
// comparison, through the real q9web against the model depot: the option
// boxes by the server's level, the name kept on the edit form, the
// command log, the "-d" letters that may reach the server, and the
// comparison of a branch whose sides differ and of one whose sides do not.
#include "web/specs/q9wbranchview.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/web/specs/specpagefixture.h"

namespace {

TEST(BranchOptions, IndirectIsOfferedFromLevel14To17)
{
    // 13 and 18 are the levels just outside the range and 14 and 17 its two ends, so a bound moved
    // by one fails here.
    for (int level : {0, 13, 18, 33})
        EXPECT_FALSE(q9wBranchPane::OffersIndirect(level)) << level;
    for (int level : {14, 15, 16, 17})
        EXPECT_TRUE(q9wBranchPane::OffersIndirect(level)) << level;
}

TEST(BranchDiff, DiffFlagsTakeOnlyBWAndL)
{
    // Each row gives the dw letters, the server level and the expected flag. Letters keep the
    // order they came in, a repeated one counts once and unknown characters are dropped: "bbww"
    // gives "-dbw" and "u-x;w" gives "-dw". The level filters too: "wbl" is whole at 17, loses its
    // l at 16 and gives nothing at 13. When no letter is left the result is empty, not a bare
    // "-d".
    struct Case {
        const char *dw;
        int level;
        const char *flags;
    } cases[] = {
        {"l", 15, ""},       {"l", 17, "-dl"},     {"wbl", 17, "-dwbl"},
        {"wbl", 16, "-dwb"}, {"wbl", 13, ""},      {"bbww", 20, "-dbw"},
        {"ncsuO", 20, ""},   {"u-x;w", 20, "-dw"}, {"", 20, ""},
    };
    for (const Case &c : cases) {
        StrBuf out;
        q9wBranchDiffPane::DiffFlags(c.dw, c.level, out);
        EXPECT_STREQ(out.Text(), c.flags) << c.dw << " at " << c.level;
    }
}

// The fixture at another server level.
std::string AtLevel(int level)
{
    // The first line of the fixture must be its level line, since everything before the first
    // newline is replaced. The newline itself stays with the rest, so AtLevel(15) begins with
    // "level 15" on a line of its own. A text without a newline would make substr throw.
    std::string text = kSpecPagesDepot;
    return "level " + std::to_string(level) + text.substr(text.find('\n'));
}

using BranchPages = SpecPages;

TEST_F(BranchPages, DisplayPageShowsTheSpecAndLogsItsCommand)
{
    ASSERT_TRUE(StartPages());
    HttpAnswer a = Page("/@md=d&M=c@/rel?ac=14");
    EXPECT_TRUE(Has(a.body, "<Title>Q9Web - Branch rel - ")) << a.body;
    std::string pane = PaneOf(a.body, "SPEC");
    // The two literals join into one string, "Branch Specification:".
    EXPECT_TRUE(Has(pane, "Branch Spec"
                          "ification:"))
        << pane;
    EXPECT_TRUE(Has(pane, "<pre class=\"normal\">\nRelease &lt;line&gt;.\n</pre>")) << pane;
    EXPECT_TRUE(Has(pane, "&#x2F;&#x2F;depot&#x2F;main&#x2F;... "
                          "&#x2F;&#x2F;depot&#x2F;rel&#x2F;...<br>"))
        << pane;
    // The display page is for reading only, so its pane must hold no form.
    EXPECT_FALSE(Has(pane, "<Form"));
    EXPECT_TRUE(Has(a.body, "q9 branch -o rel<br>")) << a.body;
    // The comparison is with the whole list, so a second branch command run for the same page
    // would fail it too.
    EXPECT_EQ(CommandArgs("branch"), std::vector<std::string>{"-o rel"});
}

TEST_F(BranchPages, EditFormKeepsTheNameAndTicksItsOptions)
{
    ASSERT_TRUE(StartPages());
    std::string rel = PaneOf(Page("/@md=d@/rel?ac=121").body, "SPEC");
    EXPECT_TRUE(Has(rel, "Edit Branch Spec:")) << rel;
    EXPECT_TRUE(Has(rel, "action=\"rel?ac=125\" name=\"spec\"")) << rel;
    // The name stands as plain text with a hidden field beside it: the form still posts Branch,
    // but the user gets no box to rename the spec in.
    EXPECT_TRUE(Has(rel, "rel<Input type=\"hidden\" name=\"Branch\" value=\"rel\">")) << rel;
    EXPECT_FALSE(Has(rel, "<Input type=\"text\" name=\"Branch\""));
    EXPECT_TRUE(Has(rel, "<Input type=\"checkbox\" name=\"Options\" value=\"locked\" checked "
                         "id=\"locked\">\n<label for=\"locked\">Only allow owner to change "
                         "branch spec <I>(locked)</I></label>"))
        << rel;
    // Level 33 offers no indirect box.
    EXPECT_FALSE(Has(rel, "value=\"indirect\""));
    // In an unticked box the id follows the value directly; a ticked one has "checked" between
    // them, as rel has above.
    std::string same = PaneOf(Page("/@md=d@/same?ac=121").body, "SPEC");
    EXPECT_TRUE(Has(same, "value=\"locked\" id=\"locked\">")) << same;
    // A name the server does not know gives a new spec.
    EXPECT_TRUE(Has(Page("/@md=d@/newbranch?ac=121").body, "New Branch Spec:"));
}

TEST_F(BranchPages, LevelFifteenOffersTheIndirectBox)
{
    // Level 15 lies inside the range of 14 to 17, so the same depot now offers the second box. The
    // branch rel has both options set and same has neither, which covers the ticked and the
    // unticked form of each.
    ASSERT_TRUE(StartPages({}, AtLevel(15)));
    std::string rel = PaneOf(Page("/@md=d@/rel?ac=121").body, "SPEC");
    EXPECT_TRUE(Has(rel, "value=\"locked\" checked id=\"locked\">")) << rel;
    EXPECT_TRUE(Has(rel, "<Input type=\"checkbox\" name=\"Options\" value=\"indirect\" checked "
                         "id=\"indirect\">\n<label for=\"indirect\">Use indirect integration "
                         "history to find base <I>(indirect)</I></label>"))
        << rel;
    std::string same = PaneOf(Page("/@md=d@/same?ac=121").body, "SPEC");
    EXPECT_TRUE(Has(same, "value=\"indirect\" id=\"indirect\">")) << same;
    EXPECT_TRUE(Has(same, "value=\"locked\" id=\"locked\">")) << same;
}

TEST_F(BranchPages, NewBranchFormHasAnEmptyName)
{
    ASSERT_TRUE(StartPages());
    std::string form = PaneOf(Page("/@md=d@//depot/main/?ac=123").body, "SPEC");
    EXPECT_TRUE(Has(form, "Create Branch Spec:")) << form;
    EXPECT_TRUE(Has(form, "<Input type=\"text\" name=\"Branch\" value=\"\"")) << form;
    // The form is filled from a spec that the server gives for a placeholder name. That name must
    // not show on the page, or the user could save a branch under it; the command list below
    // proves that it was asked for.
    EXPECT_FALSE(Has(form, "xxx_An_Unlikely"));
    EXPECT_EQ(CommandArgs("branch"),
              std::vector<std::string>{"-o xxx_An_Unlikely_BRANCH_Name_xxx"});
}

TEST_F(BranchPages, ComparisonListsTheFilesThatDiffer)
{
    ASSERT_TRUE(StartPages());
    std::string rel = PaneOf(Page("/@md=d@/rel?ac=126").body, "BRANCHDIFF");
    // The pane is checked for both outcomes: rel has a differing text file, so it lists a pair and
    // must not carry the "No files differ." message, while same has only the message.
    EXPECT_TRUE(Has(rel, "<span class=\"title\">Compare Branched Files rel:</span>")) << rel;
    EXPECT_TRUE(Has(rel, "<dd>&#x2F;&#x2F;depot&#x2F;main&#x2F;a.txt#2 (text) - "
                         "&#x2F;&#x2F;depot&#x2F;rel&#x2F;a.txt#1 (text) \n"))
        << rel;
    // The binary file is the same on both sides.
    EXPECT_FALSE(Has(rel, "b.bin"));
    EXPECT_FALSE(Has(rel, "No files differ."));
    std::string same = PaneOf(Page("/@md=d@/same?ac=126").body, "BRANCHDIFF");
    EXPECT_TRUE(Has(same, "<dd><Font color=\"red\">\nNo files differ.")) << same;
    // A branch the server does not know: its message alone.
    std::string unknown = PaneOf(Page("/@md=d@/nobranch?ac=126").body, "BRANCHDIFF");
    EXPECT_TRUE(Has(unknown, "Branch &#x27;nobranch&#x27; doesn&#x27;t exist.")) << unknown;
    // An unknown branch must not look like a comparison that found nothing, so the error excludes
    // the other message.
    EXPECT_FALSE(Has(unknown, "No files differ."));
    // dw letters: only those the level takes reach the server.
    Page("/@md=d&dw=lnO@/rel?ac=126");
    // A name with a leading dash would be read as an option, so this request must add no diff2
    // command. The list below has four entries for the five pages asked for. Its last is from
    // dw=lnO, of which only the l is left.
    Page("/@md=d@/-x?ac=126");
    EXPECT_EQ(CommandArgs("diff2"), (std::vector<std::string>{"-q -b rel", "-q -b same",
                                                              "-q -b nobranch", "-q -dl -b rel"}));
}

TEST_F(BranchPages, NamesTheServerWouldMisreadNeverReachIt)
{
    ASSERT_TRUE(StartPages());
    // One target each for the display, the edit and the comparison page, all with a name that
    // looks like an option. The refusal is an ordinary page with status 200 and a message.
    for (const char *target : {"/@md=d@/-d?ac=14", "/@md=d@/-f?ac=121", "/@md=d@/-q?ac=126"}) {
        HttpAnswer a = Page(target);
        EXPECT_EQ(a.status, 200) << target;
        EXPECT_TRUE(Has(a.body, "Invalid branch name.")) << target << a.body;
    }
    // This covers the pages that run the branch command; the diff2 list in
    // ComparisonListsTheFilesThatDiffer does the same for the comparison.
    EXPECT_TRUE(CommandArgs("branch").empty());
}

} // namespace

namespace {

// A server that answers with untagged lines.
class UntaggedLines : public WebHarness {};

TEST_F(UntaggedLines, ComparisonAndLabelFilesShowTheLinesPart)
{
    // The server is scripted here: each "command" line names the exact arguments it answers, and
    // the lines under it are the plain text it sends back. The pages must therefore find the file
    // names by cutting the text.
    ASSERT_TRUE(Start("command diff2 args -q -b rel\n"
                      "    send client-OutputInfo data=\"==== //depot/main/a.c#3 (text) - "
                      "//depot/rel/a.c#2 (text) ==== content\" level=0\n"
                      "    send client-OutputInfo data=\"==== //depot/main/b.c#1 (text) - "
                      "<none> ==== left only\" level=0\n"
                      "    send client-OutputInfo data=\"a <b> line ==== tail\" level=0\n"
                      "command diff2 args -q -b gone\n"
                      "    send client-OutputInfo data=\"==== < none > - //depot/rel/c.c#1 "
                      "(text) ==== right only\" level=0\n"
                      "command files args @v1\n"
                      "    send client-OutputInfo data=\"//depot/a.c#3 - edit change 12 (text)\" "
                      "level=0\n"
                      "    send client-OutputInfo data=\"a line without a dash\" level=0\n"));
    std::string rel =
        PaneOf(Get("/@md=d@/rel?ac=126", {"Referer: " + Url("/")}).body, "BRANCHDIFF");
    // Only the part between the two "====" marks is shown, so the closing word "content" is gone
    // and the space before the second mark stays.
    EXPECT_TRUE(Has(rel,
                    "<dd>&#x2F;&#x2F;depot&#x2F;main&#x2F;a.c#3 (text) - &#x2F;&#x2F;depot&#x2F;"
                    "rel&#x2F;a.c#2 (text) \n"))
        << rel;
    EXPECT_FALSE(Has(rel, "b.c"));
    // A line without the opening mark is not dropped: "a <b> line ==== tail" is cut at the mark
    // and the rest is shown escaped.
    EXPECT_TRUE(Has(rel, "<dd>a &lt;b&gt; line \n")) << rel;
    EXPECT_FALSE(Has(rel, "No files differ."));
    // Every line on one side only: nothing differs.
    std::string gone =
        PaneOf(Get("/@md=d@/gone?ac=126", {"Referer: " + Url("/")}).body, "BRANCHDIFF");
    // The missing side is written "< none >" here, with spaces and on the left, and must be
    // recognised as well. With its only line left out, the page falls back to the message.
    EXPECT_FALSE(Has(gone, "c.c")) << gone;
    EXPECT_TRUE(Has(gone, "No files differ.")) << gone;
    std::string files =
        PaneOf(Get("/@md=d@/v1?ac=118", {"Referer: " + Url("/")}).body, "LABELFILES");
    // The label's list keeps what stands before " - ", so the action, change and type are cut off;
    // a line without a dash is shown whole.
    EXPECT_TRUE(Has(files, "<dd>&#x2F;&#x2F;depot&#x2F;a.c#3\n")) << files;
    EXPECT_TRUE(Has(files, "<dd>a line without a dash\n")) << files;
}

} // namespace
