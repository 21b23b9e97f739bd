// The history pages through the real q9web against the model depot: the
// history of a file with five revisions and a branch, a diff of two
// revisions that shows exactly the changed lines (both sides rebuilt
// equal the two revisions), the diff with the previous revision and of
// two files, the annotated text, the two-file form and the folder
// comparison, the URL values refused before any command runs; in
// headless Chromium the history and annotate pages with no script error
// and the diff page's next and previous keys moving between changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/webharness.h"
#include "tests/web/browse/diffrows.h"
#include "tests/web/browse/pagetext.h"
#include "tests/web/browse/scratchtree.h"

namespace {

const char kFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\\n\" time=1704103200\n"
    "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
    "client alice-ws owner=alice host=\"\" root=/ws/alice desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/... //alice-ws/...\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
    "    add //depot/a/f.txt content=\"l1\\nl2\\nl3\\nl4\\nl5\\nl6\\nl7\\nl8\\nl9\\nl10\\n\"\n"
    "    add //depot/a/same.txt content=\"s\\n\"\n"
    "    add //depot/a/gone.txt content=\"g\\n\"\n"
    "    add //depot/a/kind.txt content=\"k\\n\"\n"
    "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two <b>\\n\"\n"
    "    edit //depot/a/f.txt content=\"l1\\nl2\\nL3 <new>\\nl4\\nl5\\nl7\\nl8\\nadded\\nl9\\nl10\\n\"\n"
    "    branch //depot/b/f.txt content=\"l1\\nl2\\nl3\\n\" from=//depot/a/f.txt#1,#1\n"
    "    branch //depot/b/same.txt content=\"s\\n\" from=//depot/a/same.txt#1,#1\n"
    "    add //depot/b/new.txt content=\"n\\n\"\n"
    "    add //depot/b/kind.txt type=binary content=\"k\\n\"\n"
    "change 3 submitted user=alice client=alice-ws time=1704114000 desc=\"three\\n\"\n"
    "    edit //depot/a/f.txt content=\"l1\\nl2\\nL3 <new>\\nl4\\nl5\\nl7\\nl8\\nadded\\nl9\\nl10\\nend\\n\"\n";

// (The demo depot checks passwords: -P gives alice's.)
const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-P", "alice", "-c", "alice-ws"};

std::string DemoPath() { return std::string(Q9_SOURCE_DIR) + "/tests/data/depots/demo/demo.txt"; }

// A side of the diff as text: the lines of its numbered halves.
std::string Side(const std::vector<DiffRow> &rows, bool right)
{
    std::string out;
    for (const DiffRow &r : rows) {
        const DiffHalf &half = right ? r.right : r.left;
        if (!r.gap && !half.number.empty())
            out += half.text + "\n";
    }
    return out;
}

// Every table a pane opens between its markers is closed there.
bool TablesClosed(const std::string &page, const std::string &pane)
{
    size_t from = page.find("BEGIN " + pane + " PANE");
    size_t to = page.find("END " + pane + " PANE");
    if (from == std::string::npos || to == std::string::npos)
        return false;
    std::string part = page.substr(from, to - from);
    return Count(part, "<Table") == Count(part, "</Table>") && Count(part, "<tr") == Count(part, "</tr>");
}

class HistoryPage : public WebHarness {
  protected:
    // A GET, following one redirect (a relocated action code).
    std::string Page(const std::string &target)
    {
        HttpAnswer a = Get(target);
        if (a.status == 302 && a.Header("location")) {
            std::string location = *a.Header("location");
            a = Get(location.substr(location.find('/', location.find("//") + 2)));
        }
        EXPECT_EQ(a.status, 200) << target << "\n" << a.raw;
        return a.body;
    }
    void StartFixture()
    {
        std::string why;
        ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
        ASSERT_TRUE(StartWeb(kAsAlice));
    }
    std::vector<std::vector<std::string>> Args(const char *command)
    {
        std::vector<std::vector<std::string>> out;
        for (const TestServerRecord *r : server.Received(command))
            out.push_back(r->Args());
        return out;
    }
};

TEST_F(HistoryPage, FiveRevisionsAndTheBranchOfTheDemo)
{
    std::string why;
    ASSERT_TRUE(server.StartModelFile(DemoPath(), &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    // The release file's history followed through its branch: its own
    // record, then the five revisions of the main line.
    std::string page = Page("/@md=d&cdf=//depot/rel/1.0/src/main.c@//depot/rel/1.0/src/main.c"
                            "?ac=22&fl=-i");
    EXPECT_EQ(Count(page, "BEGIN FILELOG PANE"), 1u) << page;
    EXPECT_EQ(Count(page, "<td colspan=\"12\">"), 1u) << page;
    EXPECT_TRUE(Has(page, "branch from <a href=")) << page;
    // The main line up to the revision branched: 3 of its 5.
    for (const char *rev : {"-1", "-2", "-3"})
        EXPECT_TRUE(Has(page, std::string("value=\\x27") + rev + "\\x26#x2F;")) << rev;
    EXPECT_FALSE(Has(page, "value=\\x27-4")) << page;
    EXPECT_TRUE(Has(page, "Release greeting.")) << page;
    EXPECT_TRUE(Has(page, "main takes arguments.")) << page;
    EXPECT_TRUE(TablesClosed(page, "FILELOG")) << page;

    // The main line's own history: five revisions, the branch into the
    // release at revision 3.
    std::string main = Page("/@md=d&cdf=//depot/main/src/main.c@//depot/main/src/main.c?ac=22");
    EXPECT_EQ(Count(main, "title=\"Open revision in browser\""), 5u) << main;
    EXPECT_TRUE(Has(main, "branch into <a href=")) << main;
    EXPECT_TRUE(Has(main, "&#x2F;&#x2F;depot&#x2F;rel&#x2F;1.0&#x2F;src&#x2F;main.c</a>#1"))
        << main;
    EXPECT_TRUE(Has(main, "alt=\"Diff rev #4 vs. rev #5\"")) << main;
    StopAll();
    auto args = Args("user-filelog");
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], (std::vector<std::string>{"-l", "-i", "//depot/rel/1.0/src/main.c"}));
    EXPECT_EQ(args[1], (std::vector<std::string>{"-l", "//depot/main/src/main.c"}));
}

// A file opened for add and not yet submitted has no history: its page
// says so, in plain text; a file the server does not know at all still
// gets the server's error.
TEST_F(HistoryPage, AFileOpenedForAddHasNoHistoryYet)
{
    std::string why;
    ASSERT_TRUE(server.StartModelFile(DemoPath(), &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    std::string added = Page("/@md=d&cdf=//depot/main/src/test.c@//depot/main/src/test.c?ac=22");
    std::string pane = added.substr(added.find("BEGIN FILELOG PANE"));
    EXPECT_TRUE(Has(pane, "No history yet: the file is opened for add and has not been "
                          "submitted."))
        << pane;
    EXPECT_FALSE(Has(pane, "no such file")) << pane;
    EXPECT_FALSE(Has(pane, "color=\"red\"")) << pane;
    EXPECT_FALSE(Has(pane, "Filelog not available.")) << pane;
    EXPECT_TRUE(TablesClosed(added, "FILELOG")) << added;

    std::string unknown =
        Page("/@md=d&cdf=//depot/main/src/nosuch.c@//depot/main/src/nosuch.c?ac=22");
    EXPECT_FALSE(Has(unknown, "No history yet")) << unknown;
    StopAll();
    auto args = Args("user-filelog");
    ASSERT_GE(args.size(), 1u);
    EXPECT_EQ(args[0], (std::vector<std::string>{"-l", "//depot/main/src/test.c"}));
}

TEST_F(HistoryPage, DiffPageLimitFallsBetweenWholeRows)
{
    // 3,000 equal lines and one more: a page limit of 62 to 66 KiB falls
    // into the common rows before the only change.
    std::string fixture = std::string(kFixture) +
                          "change 4 submitted user=alice client=alice-ws time=1704117600 "
                          "desc=\"long\\n\"\n"
                          "    add //depot/a/long.txt content=repeat:3000:\"same <line>\\n\"\n"
                          "change 5 submitted user=alice client=alice-ws time=1704121200 "
                          "desc=\"longer\\n\"\n"
                          "    edit //depot/a/long.txt content=repeat:3001:\"same <line>\\n\"\n";
    std::string why;
    ASSERT_TRUE(server.StartModel(fixture, &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    // Limits a KiB apart fall at other places of a row: inside either
    // half or just past a whole row.
    for (int limit = 62; limit <= 66; ++limit) {
        SCOPED_TRACE("page limit " + std::to_string(limit) + " KiB");
        std::string page = Page("/@md=d&pc=" + std::to_string(limit) +
                                "&cdf=//depot/a/long.txt@//depot/a/long.txt?ac=19&rev1=1&rev2=2");
        EXPECT_TRUE(Has(page, "WARNING: data on this page has been truncated")) << page;
        EXPECT_TRUE(Has(page, "<b>1</b> Total Diffs:")) << page;
        // The rows before the limit are whole and in order; the chunk's
        // anchor is still there.
        std::vector<DiffRow> rows = DiffRowsOf(page);
        ASSERT_GT(rows.size(), 10u) << page;
        EXPECT_LT(rows.size(), 3000u);
        for (size_t i = 0; i < rows.size(); ++i) {
            std::string n = std::to_string(i + 1);
            EXPECT_EQ(rows[i].Shape(), "n" + n + "|n" + n);
            EXPECT_EQ(rows[i].left.text, "same &lt;line&gt;");
            EXPECT_EQ(rows[i].right.text, "same &lt;line&gt;");
        }
        EXPECT_TRUE(Has(page, "<a name=\"1\">")) << page;
        EXPECT_TRUE(TablesClosed(page, "DIFF")) << page;
    }
}

// The page-content limit cuts a long history between whole revisions: the
// newest ones are listed each with both of its rows, the warning stands
// once, and the tables are closed.
TEST_F(HistoryPage, PageLimitCutsTheHistoryBetweenWholeRevisions)
{
    std::string fixture = std::string(kFixture);
    for (int c = 4; c < 44; ++c)
        fixture += "change " + std::to_string(c) +
                   " submitted user=alice client=alice-ws time=" + std::to_string(1704117600 + c) +
                   " desc=repeat:40:\"change " + std::to_string(c) +
                   " <long> text \"\n"
                   "    edit //depot/a/f.txt content=\"v" +
                   std::to_string(c) + "\\n\"\n";
    std::string why;
    ASSERT_TRUE(server.StartModel(fixture, &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    std::string page = Page("/@md=d&pc=72&cdf=//depot/a/f.txt@//depot/a/f.txt?ac=22");
    EXPECT_EQ(Count(page, "WARNING: data on this page has been truncated"), 1u) << page;
    size_t listed = Count(page, "title=\"Open revision in browser\"");
    EXPECT_GT(listed, 0u) << page;
    EXPECT_LT(listed, 43u) << page;
    // The newest revisions, in order, each with its text link (the second
    // row) written.
    size_t at = 0;
    for (size_t i = 0; i < listed; ++i) {
        std::string rev = std::to_string(43 - i);
        size_t open = page.find("<b>&nbsp;" + rev + "&nbsp;</b>", at);
        ASSERT_NE(open, std::string::npos) << rev << "\n" << page;
        size_t text = page.find("f.txt?ac=64&amp;rev1=" + rev + "\"", open);
        ASSERT_NE(text, std::string::npos) << rev << "\n" << page;
        at = text;
    }
    EXPECT_FALSE(Has(page, "f.txt?ac=64&amp;rev1=" + std::to_string(43 - listed) + "\"")) << page;
    EXPECT_TRUE(TablesClosed(page, "FILELOG")) << page;
}

TEST_F(HistoryPage, DiffOfTwoRevisionsShowsExactlyTheChangedLines)
{
    StartFixture();
    std::string page = Page("/@md=d&cdf=//depot/a/f.txt@//depot/a/f.txt?ac=19&rev1=1&rev2=2");
    std::vector<DiffRow> rows = DiffRowsOf(page);
    std::vector<std::string> changed;
    for (const DiffRow &r : rows)
        if (r.left.kind != "n" || r.right.kind != "n")
            changed.push_back(r.Shape() + " " + r.left.text + "|" + r.right.text);
    EXPECT_EQ(changed, (std::vector<std::string>{"b3|b3 l3|L3 &lt;new&gt;", "r6|n l6|&nbsp;",
                                                 "n|g8 |added"}))
        << page;
    // The rebuilt sides are the two revisions.
    EXPECT_EQ(Side(rows, false), "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10\n");
    EXPECT_EQ(Side(rows, true), "l1\nl2\nL3 &lt;new&gt;\nl4\nl5\nl7\nl8\nadded\nl9\nl10\n");
    EXPECT_TRUE(Has(page, "<b>3</b> Total Diffs:")) << page;
    EXPECT_FALSE(Has(page, "<new>")) << page;
    EXPECT_TRUE(TablesClosed(page, "DIFF")) << page;

    // With the previous revision, and with two files.
    std::string previous = Page("/@md=d&cdf=//depot/a/f.txt@//depot/a/f.txt?ac=185&rev1=3");
    EXPECT_EQ(Side(DiffRowsOf(previous), true),
              "l1\nl2\nL3 &lt;new&gt;\nl4\nl5\nl7\nl8\nadded\nl9\nl10\nend\n")
        << previous;
    std::string files = Page("/@md=d&cdf=//depot/b/f.txt@//depot/b/f.txt?ac=207"
                             "&fil1=//depot/a/f.txt&rev1=3");
    std::vector<DiffRow> fileRows = DiffRowsOf(files);
    EXPECT_EQ(Side(fileRows, true), "l1\nl2\nl3\n") << files;
    EXPECT_EQ(Side(fileRows, false), "l1\nl2\nL3 &lt;new&gt;\nl4\nl5\nl7\nl8\nadded\nl9\nl10\nend\n");
    // Identical revisions of two files.
    std::string same = Page("/@md=d&cdf=//depot/b/same.txt@//depot/b/same.txt?ac=207"
                            "&fil1=//depot/a/same.txt");
    EXPECT_TRUE(Has(same, "&nbsp; No differences found.")) << same;
    StopAll();
    auto diffs = Args("user-diff2");
    ASSERT_EQ(diffs.size(), 4u);
    EXPECT_EQ(diffs[0], (std::vector<std::string>{"//depot/a/f.txt#1", "//depot/a/f.txt#2"}));
    EXPECT_EQ(diffs[1], (std::vector<std::string>{"//depot/a/f.txt#2", "//depot/a/f.txt#3"}));
    auto prints = Args("user-print");
    ASSERT_EQ(prints.size(), 3u); // none for the identical files
    EXPECT_EQ(prints[0], (std::vector<std::string>{"-q", "//depot/a/f.txt#1"}));
}

TEST_F(HistoryPage, DiffFormatsOfTheDiffsMenu)
{
    StartFixture();
    const std::string base = "&cdf=//depot/a/f.txt@//depot/a/f.txt?ac=19&rev1=1&rev2=2";
    std::string unified = Page("/@md=d&dw=u" + base);
    EXPECT_TRUE(Has(unified, "<pre>")) << unified;
    EXPECT_TRUE(Has(unified, "+L3 &lt;new&gt;")) << unified;
    EXPECT_FALSE(Has(unified, "Total Diffs")) << unified;
    std::string context = Page("/@md=d&dw=c&dc=1" + base);
    std::vector<std::string> shapes = ShapesOf(context);
    EXPECT_LT(shapes.size() - std::count(shapes.begin(), shapes.end(), "gap"), 10u) << context;
    EXPECT_TRUE(Has(context, "<tr bgcolor=\"#666666\">")) << context;
    std::string only = Page("/@md=d&dw=O" + base);
    EXPECT_TRUE(Has(only, "3c3\n&lt; l3\n---\n&gt; L3 &lt;new&gt;")) << only;
    StopAll();
    auto diffs = Args("user-diff2");
    ASSERT_EQ(diffs.size(), 3u);
    EXPECT_EQ(diffs[0].front(), "-du");
    EXPECT_EQ(diffs[1].front(), "//depot/a/f.txt#1"); // the context is the page's own
    EXPECT_EQ(diffs[2].front(), "//depot/a/f.txt#1");
}

TEST_F(HistoryPage, UrlValuesAreRefusedBeforeAnyCommand)
{
    StartFixture();
    const char *targets[] = {
        "?ac=22&rev1=-m",        "?ac=22&mx=-1",          "?ac=22&sr=1,%402",
        "?ac=19&rev1=1&rev2=-x", "?ac=207&fil1=-dx",      "?ac=142&rev1=3%23",
        "?ac=193&sr2=-a",        "?ac=185&rev1=head",
    };
    for (const char *t : targets) {
        std::string page = Page(std::string("/@md=d&cdf=//depot/a/f.txt@//depot/a/f.txt") + t);
        EXPECT_TRUE(Has(page, "Requested URL is invalid in this context.")) << t << "\n" << page;
    }
    // Flags that are not on the allow list are dropped.
    Page("/@md=d&cdf=//depot/a/f.txt@//depot/a/f.txt?ac=22&fl=-x");
    Page("/@md=d&dw=w%3B-q&cdf=//depot/a/f.txt@//depot/a/f.txt?ac=19&rev1=1&rev2=2");
    Page("/@md=d&cdf=//depot/a/f.txt@//depot/a/f.txt?ac=193&fl=-h");
    StopAll();
    auto filelogs = Args("user-filelog");
    ASSERT_EQ(filelogs.size(), 2u);
    EXPECT_EQ(filelogs[0], (std::vector<std::string>{"-l", "//depot/a/f.txt"}));
    EXPECT_EQ(filelogs[1], (std::vector<std::string>{"-L", "//depot/a/f.txt"}));
    auto diffs = Args("user-diff2");
    ASSERT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs[0], (std::vector<std::string>{"-dw", "//depot/a/f.txt#1", "//depot/a/f.txt#2"}));
    auto annotates = Args("user-annotate");
    ASSERT_EQ(annotates.size(), 1u);
    EXPECT_EQ(annotates[0], (std::vector<std::string>{"-q", "-c", "//depot/a/f.txt"}));
}

TEST_F(HistoryPage, AnnotatedText)
{
    StartFixture();
    std::string plain = Page("/@md=d&cdf=//depot/a/f.txt@//depot/a/f.txt?ac=142");
    EXPECT_TRUE(Has(plain, "?ac=22&amp;rev1=2\" class=\"fixed\">2</a>:L3 &lt;new&gt;")) << plain;
    EXPECT_TRUE(Has(plain, "class=\"fixed\">3</a>:end")) << plain;
    EXPECT_TRUE(Has(plain, "name=\"annOpts\"")) << plain;
    std::string deleted = Page("/@md=d&M=d&cdf=//depot/a/f.txt@//depot/a/f.txt?ac=143");
    // l6 was removed in revision 2: struck through in red, its link asks
    // for the history from the revision that removed it back to the one
    // that added it; the lines still there are not struck.
    EXPECT_TRUE(Has(deleted, "<a href=\"f.txt?ac=22&amp;rev1=2&amp;mx=2\" class=\"fixed\">1-1</a>:"
                             "<strike><Font color=\"FF0000\">l6\n</Font></strike>"))
        << deleted;
    EXPECT_TRUE(
        Has(deleted, "<a href=\"f.txt?ac=22&amp;rev1=3&amp;mx=3\" class=\"fixed\">1-3</a>:l5\n"))
        << deleted;
    EXPECT_EQ(Count(deleted, "<strike>"), 2u) << deleted; // l3 and l6
    // (the line with its end: a random value in the answer may hold the
    // two letters)
    EXPECT_FALSE(Has(plain, "l6\n")) << plain;
    std::string detailed = Page("/@md=d&M=ud&cdf=//depot/a/f.txt@//depot/a/f.txt?ac=194");
    EXPECT_TRUE(Has(detailed, "BEGIN ANNOTATE POPUPS")) << detailed;
    // The detailed layout names the change that removed l6 (2), linked to
    // its changelist, and strikes the line through.
    EXPECT_TRUE(Has(detailed,
                    "@/2?ac=10\" class=\"fixed\" onmouseover=\"showPopup('b4','2',-1,'')\" "
                    "id=\"id_b4\">2</a> alice&#9474;<strike><Font color=\"FF0000\">l6\n"))
        << detailed;
    EXPECT_TRUE(Has(detailed, "id=\"menu_2\"")) << detailed;
    EXPECT_TRUE(Has(detailed, "two &lt;b&gt;")) << detailed;
    EXPECT_FALSE(Has(detailed, "two <b>")) << detailed;
    EXPECT_TRUE(Has(detailed, "showPopup('0','1',-1,'')")) << detailed;
    EXPECT_TRUE(TablesClosed(detailed, "ANNOTATE")) << detailed;
}

TEST_F(HistoryPage, TwoFileFormAndFolderComparison)
{
    StartFixture();
    std::string form = Page("/@md=d&cdf=//depot/a/f.txt@//depot/a/f.txt?ac=205");
    EXPECT_TRUE(Has(form, "value=\"Diff Files\"")) << form;
    std::string dirs = Page("/@md=d@//depot?ac=209&fil1=//depot/a/...&fil2=//depot/b/...");
    EXPECT_TRUE(Has(dirs, "Diff Two Folders:")) << dirs;
    EXPECT_TRUE(Has(dirs, "<b>4</b> Total Diffs: ")) << dirs;
    EXPECT_TRUE(Has(dirs, "&nbsp; 1 Added &nbsp;")) << dirs;      // new.txt
    EXPECT_TRUE(Has(dirs, "&nbsp; 1 Deleted &nbsp;")) << dirs;    // gone.txt
    EXPECT_TRUE(Has(dirs, "&nbsp; 1 Changed")) << dirs;           // f.txt
    EXPECT_TRUE(Has(dirs, "(1 filetype-only change)")) << dirs;   // kind.txt
    EXPECT_FALSE(Has(dirs, "same.txt")) << dirs;
    EXPECT_TRUE(TablesClosed(dirs, "DIFF 2 DIRS")) << dirs;
    // The form's post leads there.
    HttpAnswer post = Post("/@md=d@//depot/a/?ac=206",
                           "File1=%2F%2Fdepot%2Fa%2F...&File2=%2F%2Fdepot%2Fb%2F...&Rev1=default"
                           "&Rev2=default&Diff2=Diff+Folders",
                           {"Origin: " + Url(""), "Content-Type: application/x-www-form-urlencoded"});
    EXPECT_EQ(post.status, 303) << post.raw;
    ASSERT_NE(post.Header("location"), nullptr) << post.raw;
    EXPECT_TRUE(Has(*post.Header("location"), "ac=209")) << *post.Header("location");
    StopAll();
    auto diffs = Args("user-diff2");
    ASSERT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs[0], (std::vector<std::string>{"-q", "//depot/a/...", "//depot/b/..."}));
}

TEST_F(HistoryPage, DiffWithTheWorkspaceFile)
{
    ScratchTree tree;
    ASSERT_TRUE(tree.Make({"ws", "ws/main"}, {{"ws/main/a.txt", "a <1>\nmore\n"}}));
    std::string fixture =
        "level 33\nsecurity none\ndepot depot type=local desc=\"d\\n\" time=1704103200\n"
        "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
        "client alice-ws owner=alice host=\"\" root=\"" + tree.top + "/ws\" desc=\"w\\n\" "
        "update=1704103200 access=1704103200\n"
        "    view //depot/main/... //alice-ws/main/...\n"
        "    have //depot/main/a.txt 1\n"
        "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
        "    add //depot/main/a.txt content=\"a\\n\"\n"
        "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
        "    edit //depot/main/a.txt content=\"a\\nb\\n\"\n";
    std::string why;
    ASSERT_TRUE(server.StartModel(fixture, &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    const std::string page = "/@md=d&cdf=//depot/main/a.txt@//depot/main/a.txt";
    for (const char *ac : {"?ac=66", "?ac=68", "?ac=190&rev1=1"}) {
        HttpAnswer a = Get(page + ac, {"Referer: " + Url("/")});
        ASSERT_EQ(a.status, 200) << ac << a.raw;
        std::vector<DiffRow> rows = DiffRowsOf(a.body);
        EXPECT_EQ(Side(rows, true), "a &lt;1&gt;\nmore\n") << ac << "\n" << a.body;
        EXPECT_FALSE(Has(a.body, "<1>")) << ac;
        EXPECT_FALSE(Has(a.body, "not inside permitted")) << ac << a.body;
    }
    StopAll();
    auto diffs = Args("user-diff");
    ASSERT_EQ(diffs.size(), 3u);
    EXPECT_EQ(diffs[0], (std::vector<std::string>{"-f", "//depot/main/a.txt#have"}));
    EXPECT_EQ(diffs[1], (std::vector<std::string>{"-f", "//depot/main/a.txt#head"}));
    EXPECT_EQ(diffs[2], (std::vector<std::string>{"-f", "//depot/main/a.txt#1"}));
}

// --- in Chromium ---

class HistoryInChromium : public HistoryPage {
  protected:
    void SetUp() override
    {
        if (Chromium::Binary().empty())
            GTEST_SKIP() << "chromium is not installed";
    }
};

TEST_F(HistoryInChromium, HistoryAndAnnotateBuildTheirDom)
{
    std::string why;
    ASSERT_TRUE(server.StartModelFile(DemoPath(), &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    BrowserPage history = Chromium::DumpDom(
        Url("/@md=d&cdf=//depot/rel/1.0/src/main.c@//depot/rel/1.0/src/main.c?ac=22&fl=-i"));
    ASSERT_TRUE(history.loaded) << history.error;
    EXPECT_FALSE(history.ScriptError()) << history.ConsoleText();
    // The script-written cells are in the DOM: the row menus and radios.
    EXPECT_TRUE(Has(history.dom, "id=\"id_0_2\"")) << history.dom;
    EXPECT_TRUE(Has(history.dom, "<input type=\"radio\" name=\"revs\" value=\"-3//depot/main/src/main.c\""))
        << history.dom;
    EXPECT_TRUE(Has(history.dom, "id=\"menu_revhist\"")) << history.dom;

    BrowserPage annotate = Chromium::DumpDom(
        Url("/@md=d&M=u&cdf=//depot/main/src/main.c@//depot/main/src/main.c?ac=193"));
    ASSERT_TRUE(annotate.loaded) << annotate.error;
    EXPECT_FALSE(annotate.ScriptError()) << annotate.ConsoleText();
    EXPECT_TRUE(Has(annotate.dom, "id=\"menu_22\"")) << annotate.dom;
    EXPECT_TRUE(Has(annotate.dom, "onmouseover=\"showPopup('0','1',-1,'')\"")) << annotate.dom;
}

TEST_F(HistoryInChromium, NextAndPreviousKeysMoveBetweenChanges)
{
    StartFixture();
    HttpAnswer a = Get("/@md=d&cdf=//depot/a/f.txt@//depot/a/f.txt?ac=19&rev1=1&rev2=2");
    ASSERT_EQ(a.status, 200);
    // The page as served, and a script that presses n, n, n, n, p, p and
    // notes where each key left the page (the chunk and its mark).
    std::string probe =
        "<script>\n"
        "var seen = [];\n"
        "function press(c) {\n"
        "  var e = new KeyboardEvent('keypress', {charCode: c, keyCode: c, which: c, bubbles: true});\n"
        "  document.dispatchEvent(e);\n"
        "  var marked = [];\n"
        "  for (var i = 1; i <= mDif; i++) {\n"
        "    var t = document.getElementById('an' + i);\n"
        "    if (t && t.className == 'np') marked.push(i);\n"
        "  }\n"
        "  seen.push(nDif + ':' + marked.join('+'));\n"
        "}\n"
        "[110, 110, 110, 110, 112, 112].forEach(press);\n"
        "document.body.setAttribute('data-seen', seen.join(','));\n"
        "</script>\n";
    std::string page = a.body;
    size_t end = page.rfind("</Body>");
    if (end == std::string::npos)
        end = page.rfind("</body>");
    ASSERT_NE(end, std::string::npos);
    page.insert(end, probe);
    char dir[] = "/tmp/q9histnavXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/diff.html";
    std::ofstream(file) << page;
    BrowserPage loaded = Chromium::DumpDom("file://" + file);
    unlink(file.c_str());
    rmdir(dir);
    ASSERT_TRUE(loaded.loaded) << loaded.error;
    EXPECT_FALSE(loaded.ScriptError()) << loaded.ConsoleText();
    EXPECT_TRUE(Has(loaded.dom, "data-seen=\"1:1,2:2,3:3,1:1,3:3,2:2\"")) << loaded.dom;
}

} // namespace
