// Links that name another page, followed through the real q9web against
// the model depot, reach that page: the integration lines, the later
// records' breadcrumbs and text and diff icons of a branched file's
// history (-i) and the file links of the folder comparison, from the
// workspace and the client view as from the depot; the print page's
// line-number link, with and without a current file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/lib/webharness.h"
#include "tests/web/browse/pagetext.h"
#include "tests/web/browse/scratchtree.h"

namespace {

// //depot/b/f.txt is branched from revision 2 of //depot/a/f.txt; a later
// edit of a/f.txt ("four") is not part of that history.
std::string Fixture(const std::string &root)
{
    return "level 33\n"
           "security none\n"
           "depot depot type=local desc=\"d\\n\" time=1704103200\n"
           "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
           "client alice-ws owner=alice host=\"\" root=\"" +
           root +
           "\" desc=\"w\\n\" update=1704103200 access=1704103200\n"
           "    view //depot/... //alice-ws/depot/...\n"
           "    have //depot/b/f.txt 1\n"
           "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
           "    add //depot/a/f.txt content=\"l1\\nl2\\n\"\n"
           "    add //depot/a/gone.txt content=\"g\\n\"\n"
           "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
           "    edit //depot/a/f.txt content=\"l1\\nL2 second\\n\"\n"
           "change 3 submitted user=alice client=alice-ws time=1704114000 desc=\"three\\n\"\n"
           "    branch //depot/b/f.txt content=\"l1\\nL2 second\\n\" from=//depot/a/f.txt#1,#2\n"
           "    add //depot/b/new.txt content=\"n\\n\"\n"
           "change 4 submitted user=alice client=alice-ws time=1704117600 desc=\"four\\n\"\n"
           "    edit //depot/a/f.txt content=\"l1\\nL2 second\\nend\\n\"\n";
}

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

// An escaped depot path as the pages show it.
std::string Shown(const std::string &path)
{
    std::string out;
    for (char c : path)
        out += c == '/' ? std::string("&#x2F;") : std::string(1, c);
    return out;
}

// The text between the pane's markers.
std::string PaneOf(const std::string &page, const std::string &pane)
{
    size_t from = page.find("BEGIN " + pane + " PANE");
    size_t to = page.find("END " + pane + " PANE");
    if (from == std::string::npos || to == std::string::npos || to < from)
        return "";
    return page.substr(from, to - from);
}

// An attribute value as a browser reads it: its character references
// turned back.
std::string Unescaped(std::string value)
{
    const std::pair<const char *, const char *> refs[] = {{"&#x2F;", "/"}, {"&quot;", "\""},
                                                          {"&#x27;", "'"}, {"&lt;", "<"},
                                                          {"&gt;", ">"},   {"&amp;", "&"}};
    for (const auto &r : refs)
        for (size_t a; (a = value.find(r.first)) != std::string::npos;)
            value.replace(a, strlen(r.first), r.second);
    return value;
}

// The href of the link right after marker in text, as a browser reads it.
std::string HrefAfter(const std::string &text, const std::string &marker, size_t from = 0)
{
    size_t at = text.find(marker, from);
    if (at == std::string::npos)
        return "";
    size_t begin = text.find("href=\"", at);
    if (begin == std::string::npos)
        return "";
    begin += 6;
    return Unescaped(text.substr(begin, text.find('"', begin) - begin));
}

// The href of the link whose start tag holds the text at pos.
std::string HrefOfTagAt(const std::string &text, size_t pos)
{
    if (pos == std::string::npos)
        return "";
    size_t tag = text.rfind("<a href=\"", pos);
    return tag == std::string::npos ? "" : HrefAfter(text, "<a href=\"", tag);
}

// Every href of a link in text, as a browser reads them.
std::vector<std::string> Hrefs(const std::string &text)
{
    std::vector<std::string> out;
    for (size_t at = text.find("href=\""); at != std::string::npos;
         at = text.find("href=\"", at + 1)) {
        std::string href = HrefAfter(text, "href=\"", at);
        if (!href.empty() && href.compare(0, 11, "javascript:") != 0)
            out.push_back(href);
    }
    return out;
}

class PageLinks : public WebHarness {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tree.Make({"ws", "ws/depot", "ws/depot/a", "ws/depot/b"},
                              {{"ws/depot/b/f.txt", "l1\nL2 second\n"}}));
        std::string why;
        ASSERT_TRUE(server.StartModel(Fixture(tree.top + "/ws"), &why)) << why;
        ASSERT_TRUE(StartWeb(kAsAlice));
    }
    // The page at target (a link of a page: relative ones are taken from
    // the folder of from), following redirects to this server.
    std::string Follow(std::string target, const std::string &from = "/")
    {
        if (target.empty() || target[0] != '/')
            target = from.substr(0, from.rfind('/', from.find('?')) + 1) + target;
        for (int hops = 0; hops < 4; ++hops) {
            HttpAnswer a = Get(target, {"Referer: " + Url("/")});
            const std::string *location = a.Header("location");
            if ((a.status == 302 || a.status == 303) && location) {
                target = location->substr(location->find('/', location->find("//") + 2));
                continue;
            }
            EXPECT_EQ(a.status, 200) << target << "\n" << a.raw.substr(0, 400);
            last = target;
            return a.body;
        }
        ADD_FAILURE() << "too many redirects from " << target;
        return "";
    }
    // The page names no path it could not find.
    static void ExpectFound(const std::string &page, const std::string &link)
    {
        EXPECT_FALSE(Has(page, "is not under client")) << link;
        EXPECT_FALSE(Has(page, "could not be found")) << link;
        EXPECT_FALSE(Has(page, "no such file")) << link;
        EXPECT_FALSE(Has(page, "not in client view")) << link;
    }
    std::vector<std::vector<std::string>> Args(const char *command)
    {
        std::vector<std::vector<std::string>> out;
        for (const TestServerRecord *r : server.Received(command))
            out.push_back(r->Args());
        return out;
    }
    static bool Ran(const std::vector<std::vector<std::string>> &runs,
                    const std::vector<std::string> &args)
    {
        for (const auto &r : runs)
            if (r == args)
                return true;
        return false;
    }

    ScratchTree tree;
    std::string last;
};

// The history of the branched file through -i, from each mode: the
// "branch from" line, the later record's breadcrumb and its text and
// diff icons each lead to the page of //depot/a/f.txt they name.
TEST_F(PageLinks, BranchedHistoryLinksReachTheSourceFile)
{
    const std::string root = tree.top + "/ws";
    struct Start {
        const char *mode;
        std::string object;
    } starts[] = {
        {"w", "/" + root + "/depot/b/f.txt"}, {"c", "//depot/b/f.txt"}, {"d", "//depot/b/f.txt"}};
    for (const Start &s : starts) {
        SCOPED_TRACE(std::string("mode ") + s.mode);
        std::string start = std::string("/@md=") + s.mode + "@" + s.object + "?ac=22&fl=-i";
        std::string page = Follow(start);
        std::string pane = PaneOf(page, "FILELOG");
        ASSERT_TRUE(Has(pane, "<td colspan=\"12\">")) << page;
        std::string from = last;

        // "branch from" names the source's history: it lists the edit
        // after the branch too.
        std::string branch = HrefAfter(pane, "branch from ");
        ASSERT_FALSE(branch.empty()) << pane;
        std::string history = Follow(branch, from);
        ExpectFound(history, branch);
        EXPECT_TRUE(Has(PaneOf(history, "FILELOG"), "four")) << branch << "\n" << history;

        // The later record: its header row's breadcrumb ends in a link to
        // the file's history.
        size_t header = pane.find("<td colspan=\"12\">");
        std::string crumb = HrefAfter(pane, ">a</a>", header);
        ASSERT_FALSE(crumb.empty()) << pane;
        std::string crumbPage = Follow(crumb, from);
        ExpectFound(crumbPage, crumb);
        EXPECT_TRUE(Has(PaneOf(crumbPage, "FILELOG"), "four")) << crumb << "\n" << crumbPage;

        // Its text icon shows revision 2 of a/f.txt; its diff icon the
        // change from 1 to 2.
        size_t textIcon = pane.find("title=\"View revision text\"", header);
        ASSERT_NE(textIcon, std::string::npos) << pane;
        std::string text = HrefOfTagAt(pane, textIcon);
        ASSERT_FALSE(text.empty()) << pane;
        std::string print = Follow(text, from);
        ExpectFound(print, text);
        EXPECT_TRUE(Has(PaneOf(print, "PRINT"), "L2 second")) << text << "\n" << print;
        EXPECT_TRUE(Has(print, "<Title>Q9Web - " + Shown("//depot/a/f.txt"))) << print;

        size_t diffIcon = pane.find("alt=\"Diff rev #1 vs. rev #2\"", header);
        ASSERT_NE(diffIcon, std::string::npos) << pane;
        std::string diff = HrefOfTagAt(pane, diffIcon);
        std::string diffPage = Follow(diff, from);
        ExpectFound(diffPage, diff);
        std::string diffPane = PaneOf(diffPage, "DIFF");
        EXPECT_TRUE(Has(diffPane, "L2 second")) << diff << "\n" << diffPage;
        EXPECT_TRUE(Has(diffPane, "l2")) << diff << "\n" << diffPage;
    }
    StopAll();
    // What the server was asked: the source's history and its revisions,
    // by their depot path, once for each mode.
    auto filelogs = Args("user-filelog");
    int sourceHistories = 0;
    for (const auto &args : filelogs)
        sourceHistories += !args.empty() && args.back() == "//depot/a/f.txt";
    EXPECT_EQ(sourceHistories, 2 * 3);
    auto prints = Args("user-print");
    int sourceTexts = 0;
    for (const auto &args : prints)
        sourceTexts += !args.empty() && args.back() == "//depot/a/f.txt#2";
    EXPECT_GE(sourceTexts, 3);
}

// The folder comparison from each mode: every file link and the diff
// icon of the changed file lead to their pages.
TEST_F(PageLinks, FolderComparisonLinksReachTheirFiles)
{
    const std::string root = tree.top + "/ws";
    struct Start {
        const char *mode;
        std::string object;
    } starts[] = {{"w", "/" + root + "/depot/"}, {"c", "//depot/"}, {"d", "//depot/"}};
    for (const Start &s : starts) {
        SCOPED_TRACE(std::string("mode ") + s.mode);
        std::string page = Follow(std::string("/@md=") + s.mode + "@" + s.object +
                                  "?ac=209&fil1=//depot/a/...&fil2=//depot/b/...");
        std::string pane = PaneOf(page, "DIFF 2 DIRS");
        ASSERT_TRUE(Has(pane, "Total Diffs")) << page;
        std::string from = last;
        std::vector<std::string> links = Hrefs(pane);
        int histories = 0, diffs = 0;
        for (const std::string &link : links) {
            if (Has(link, "ac=83"))
                continue; // the breadcrumb of the compared path
            std::string target = Follow(link, from);
            ExpectFound(target, link);
            if (Has(link, "ac=22")) {
                ++histories;
                EXPECT_TRUE(Has(target, "BEGIN FILELOG PANE")) << link << "\n" << target;
                EXPECT_FALSE(Has(target, "Filelog not available.")) << link << "\n" << target;
            } else if (Has(link, "ac=207")) {
                ++diffs;
                std::string diffPane = PaneOf(target, "DIFF");
                EXPECT_TRUE(Has(diffPane, "end")) << link << "\n" << target;
                EXPECT_TRUE(Has(diffPane, "L2 second")) << link << "\n" << target;
            }
        }
        // f.txt on both sides, gone.txt and new.txt; one changed file.
        EXPECT_EQ(histories, 4) << pane;
        EXPECT_EQ(diffs, 1) << pane;
    }
}

// A path the workspace does not have: the "Depot Tree" choice of the
// error leads to the depot's folders in the client view.
TEST_F(PageLinks, NotFoundChoicesLeadToTheTrees)
{
    const std::string root = tree.top + "/ws";
    std::string page = Follow("/@md=w@/" + root + "/depot/nothere.txt?ac=22");
    ASSERT_TRUE(Has(page, "Please re-enter path or choose one of the following:")) << page;
    std::string depotTree = HrefOfTagAt(page, page.find("\">Depot Tree</a>"));
    ASSERT_FALSE(depotTree.empty()) << page;
    std::string folders = Follow(depotTree, last);
    ExpectFound(folders, depotTree);
    EXPECT_FALSE(Has(folders, "Please re-enter path")) << depotTree << "\n" << folders;
    EXPECT_TRUE(Has(folders, ">depot&#x2F;</a>")) << depotTree << "\n" << folders;
}

// The print page's line-number link names the file it shows, with or
// without a current file, and turns the numbers on and off.
TEST_F(PageLinks, PrintPageLineNumberLinkNamesItsFile)
{
    for (const char *start : {"/@md=d@//depot/a/f.txt?ac=18&rev1=2",
                              "/@md=d&cdf=//depot/a/f.txt@//depot/a/f.txt?ac=18&rev1=2",
                              "/@md=d&lno=n@//depot/a/f.txt?ac=18&rev1=2"}) {
        SCOPED_TRACE(start);
        std::string page = Follow(start);
        std::string show = HrefOfTagAt(page, page.find("\">Show line numbers</a>"));
        if (show.empty()) {
            ADD_FAILURE() << page;
            continue;
        }
        EXPECT_TRUE(Has(show, "lno=y")) << show;
        std::string numbered = Follow(show, start);
        ExpectFound(numbered, show);
        std::string pane = PaneOf(numbered, "PRINT");
        EXPECT_TRUE(Has(pane, "    2.\t<a name=\"2\">L2 second")) << show << "\n" << numbered;
        EXPECT_FALSE(Has(numbered, "File not found, or file is empty.")) << show;

        std::string hide = HrefOfTagAt(numbered, numbered.find("\">Hide line numbers</a>"));
        if (hide.empty()) {
            ADD_FAILURE() << numbered;
            continue;
        }
        EXPECT_FALSE(Has(hide, "lno=")) << hide;
        std::string plain = Follow(hide, show);
        EXPECT_TRUE(Has(PaneOf(plain, "PRINT"), "<a name=\"2\" title=\"ln:2\">L2 second"))
            << hide << "\n"
            << plain;
    }
}

} // namespace
