// The revision history page's URL values turned into the arguments of
// "fstat" and "filelog", for a local and a remote browser, with and
// without -s h (no branching history for remote browsers): each row gives
// exactly the arguments the model server received, and the page lists
// exactly the revisions of that answer. One model server and one q9web
// (per set of -s letters) serve the whole table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/web/argtable.h"
#include "tests/web/browse/pagetext.h"

namespace {

// //depot/b/f.txt: branched from revision 1 of //depot/a/f.txt in change
// 2, edited in changes 4 and 5 (three revisions). //depot/a/f.txt has
// three revisions of its own.
const char kFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\\n\" time=1704103200\n"
    "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
    "client alice-ws owner=alice host=\"\" root=/ws/alice desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/... //alice-ws/...\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
    "    add //depot/a/f.txt content=\"a1\\n\"\n"
    "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
    "    edit //depot/a/f.txt content=\"a2\\n\"\n"
    "    branch //depot/b/f.txt content=\"a1\\n\" from=//depot/a/f.txt#1,#1\n"
    "change 3 submitted user=alice client=alice-ws time=1704114000 desc=\"three\\n\"\n"
    "    edit //depot/a/f.txt content=\"a3\\n\"\n"
    "change 4 submitted user=alice client=alice-ws time=1704117600 desc=\"four\\n\"\n"
    "    edit //depot/b/f.txt content=\"b2\\n\"\n"
    "change 5 submitted user=alice client=alice-ws time=1704121200 desc=\"five\\n\"\n"
    "    edit //depot/b/f.txt content=\"b3\\n\"\n";

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

const char kFile[] = "//depot/b/f.txt";

// The page of the file with state arguments (the display) before it.
std::string PageOf(const std::string &state)
{
    return "/@md=d" + state + "&cdf=" + kFile + "@" + kFile + "?ac=22";
}

struct Value {
    const char *state; // state arguments: the display
    const char *query;
    // The status probe, and "filelog" with branching history allowed and
    // with it hidden (-s h, remote browser).
    const char *status;
    const char *shown;
    const char *hidden;
    // The revisions the page lists (the "Open revision in browser" links)
    // and the records of other files (header rows), for each answer.
    size_t revisionsShown, otherFilesShown;
    size_t revisionsHidden;
};

// From the page's rule: the status probe has "-P" (server level above
// 12), the thumbnail fields ("-Odae -A thumb") in the thumbnails display
// (above level 19), "-Ol" (above 18) and the file with "@sr". "filelog":
// "-m" and "mx" first when given; "-l"; "-i" for fl "-i", "-h" for fl
// "-h" above server level 23, nothing for any other fl and nothing at all
// for a remote browser under -s h; the file with "#rev1", else "@sr".
const Value kValues[] = {
    {"", "", "fstat -P -Ol //depot/b/f.txt", "filelog -l //depot/b/f.txt",
     "filelog -l //depot/b/f.txt", 3, 0, 3},
    {"", "&mx=2", "fstat -P -Ol //depot/b/f.txt", "filelog -m 2 -l //depot/b/f.txt",
     "filelog -m 2 -l //depot/b/f.txt", 2, 0, 2},
    {"", "&mx=1", "fstat -P -Ol //depot/b/f.txt", "filelog -m 1 -l //depot/b/f.txt",
     "filelog -m 1 -l //depot/b/f.txt", 1, 0, 1},
    {"", "&rev1=2", "fstat -P -Ol //depot/b/f.txt", "filelog -l //depot/b/f.txt#2",
     "filelog -l //depot/b/f.txt#2", 2, 0, 2},
    {"", "&rev1=3&mx=1", "fstat -P -Ol //depot/b/f.txt", "filelog -m 1 -l //depot/b/f.txt#3",
     "filelog -m 1 -l //depot/b/f.txt#3", 1, 0, 1},
    {"", "&sr=4", "fstat -P -Ol //depot/b/f.txt@4", "filelog -l //depot/b/f.txt@4",
     "filelog -l //depot/b/f.txt@4", 2, 0, 2},
    {"&sr=4", "", "fstat -P -Ol //depot/b/f.txt@4", "filelog -l //depot/b/f.txt@4",
     "filelog -l //depot/b/f.txt@4", 2, 0, 2},
    {"", "&fl=-i", "fstat -P -Ol //depot/b/f.txt", "filelog -l -i //depot/b/f.txt",
     "filelog -l //depot/b/f.txt", 4, 1, 3},
    {"", "&fl=-h", "fstat -P -Ol //depot/b/f.txt", "filelog -l -h //depot/b/f.txt",
     "filelog -l //depot/b/f.txt", 4, 1, 3},
    // The count limits each file's revisions; the branch source still
    // follows.
    {"", "&fl=-i&mx=2", "fstat -P -Ol //depot/b/f.txt", "filelog -m 2 -l -i //depot/b/f.txt",
     "filelog -m 2 -l //depot/b/f.txt", 3, 1, 2},
    {"", "&fl=-x", "fstat -P -Ol //depot/b/f.txt", "filelog -l //depot/b/f.txt",
     "filelog -l //depot/b/f.txt", 3, 0, 3},
    {"", "&fl=-i&rev1=1", "fstat -P -Ol //depot/b/f.txt", "filelog -l -i //depot/b/f.txt#1",
     "filelog -l //depot/b/f.txt#1", 2, 1, 1},
    // The displays: thumbnails, details.
    {"&rt=s&thv=t", "&fl=-i", "fstat -P -Odae -A thumb -Ol //depot/b/f.txt",
     "filelog -l -i //depot/b/f.txt", "filelog -l //depot/b/f.txt", 4, 1, 3},
    {"&rt=s&thv=d", "&mx=2", "fstat -P -Ol //depot/b/f.txt", "filelog -m 2 -l //depot/b/f.txt",
     "filelog -m 2 -l //depot/b/f.txt", 2, 0, 2},
};

class HistoryArgs : public ArgTable {};

TEST_F(HistoryArgs, EveryValueForEveryBrowserWithAndWithoutTheBranchRule)
{
    ASSERT_TRUE(StartTable(kFixture, kAsAlice));
    for (const char *flags : {"", "h"}) {
        if (*flags) {
            ASSERT_TRUE(RestartWeb({"-a", "-u", "alice", "-c", "alice-ws", "-s", flags}));
        }
        for (bool remote : {false, true}) {
            bool hidden = remote && *flags;
            for (const Value &v : kValues) {
                std::string target = PageOf(v.state) + v.query;
                std::string name = RowName(target, remote, flags);
                std::string page = Page(target, remote);
                size_t revisions = hidden ? v.revisionsHidden : v.revisionsShown;
                EXPECT_EQ(Count(page, "title=\"Open revision in browser\""), revisions)
                    << name << "\n"
                    << page;
                // The branch source's own rows, only when it was asked for.
                EXPECT_EQ(Count(page, "<td colspan=\"12\">"), hidden ? 0 : v.otherFilesShown)
                    << name;
                EndRow(name, {v.status, hidden ? v.hidden : v.shown});
            }
        }
    }
    CheckRows({"fstat", "filelog"});
}

// A history at server level 23 or below knows no "-h": the content history
// is asked for with "-i".
TEST_F(HistoryArgs, ContentHistoryOfAnOlderServerIsTheBranchHistory)
{
    std::string fixture = kFixture;
    fixture.replace(0, fixture.find('\n'), "level 23");
    ASSERT_TRUE(StartTable(fixture, kAsAlice));
    for (const char *fl : {"-h", "-i"}) {
        std::string page = Page(PageOf("") + "&fl=" + fl);
        EXPECT_EQ(Count(page, "<td colspan=\"12\">"), 1u) << fl << "\n" << page;
        EndRow();
    }
    auto got = RowCommands({"filelog"});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (std::vector<std::string>{"filelog -l -i //depot/b/f.txt"}));
    EXPECT_EQ(got[1], (std::vector<std::string>{"filelog -l -i //depot/b/f.txt"}));
}

// The revisions a limited history lists are the newest ones, in order.
TEST_F(HistoryArgs, ACountListsTheNewestRevisions)
{
    ASSERT_TRUE(StartTable(kFixture, kAsAlice));
    std::string page = Page(PageOf("") + "&mx=2");
    // Revisions 3 and 2 (changes 5 and 4), not revision 1 (change 2).
    EXPECT_TRUE(Has(page, "<b>&nbsp;3&nbsp;</b>")) << page;
    EXPECT_TRUE(Has(page, "<b>&nbsp;2&nbsp;</b>")) << page;
    EXPECT_FALSE(Has(page, "<b>&nbsp;1&nbsp;</b>")) << page;
    EXPECT_TRUE(Has(page, "\nfive<br>")) << page;
    EXPECT_TRUE(Has(page, "\nfour<br>")) << page;
    EXPECT_FALSE(Has(page, "\ntwo<br>")) << page;
    EndRow();
    auto got = RowCommands({"filelog"});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::vector<std::string>{"filelog -m 2 -l //depot/b/f.txt"}));
}

} // namespace
