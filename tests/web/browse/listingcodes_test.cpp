// The folder page's listing codes through the real q9web against the
// model depot, in the depot, client-view and workspace modes: which
// commands each runs (as the model depot sees them), which rows appear
// in which order, with which status texts, and the listing closed once.
// Then a filtered listing in headless Chromium.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/webharness.h"
#include "tests/web/browse/pagetext.h"
#include "tests/web/browse/scratchtree.h"

namespace {

// alice-ws has //depot/main/ in its workspace under the scratch tree:
//   a.txt     #1/1, opened for edit
//   b.txt     #1/2, opened for delete by bob
//   sub/c.txt #1/1, opened for edit
//   Zed/d.txt #1/1
//   new/e.txt not synced (head #1)
std::string Fixture(const std::string &root)
{
    // Indented lines belong to the client or change above them. The root is spliced in so that
    // alice-ws points at the scratch tree of the running test. Only alice's lines decide what
    // counts as out of date: b.txt has two revisions but a have line for 1, and new/e.txt has no
    // have line at all. //other/x.txt lies outside both views, and its file must stay out of the
    // depot root listing since nobody opened it.
    return "level 33\n"
           "security none\n"
           "depot depot type=local desc=\"d\\n\" time=1704103200\n"
           "depot other type=local desc=\"o\\n\" time=1704103200\n"
           "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
           "user bob email=b@example.com name=Bob update=1704103200 access=1704103200\n"
           "client alice-ws owner=alice host=\"\" root=\"" +
           root +
           "\" desc=\"w\\n\" update=1704103200 access=1704103200\n"
           "    view //depot/... //alice-ws/depot/...\n"
           "    have //depot/main/a.txt 1\n"
           "    have //depot/main/b.txt 1\n"
           "    have //depot/main/sub/c.txt 1\n"
           "    have //depot/main/Zed/d.txt 1\n"
           "    open //depot/main/a.txt edit\n"
           "    open //depot/main/sub/c.txt edit\n"
           "client bob-ws owner=bob host=\"\" root=/nonexistent/bob desc=\"w\\n\" "
           "update=1704103200 access=1704103200\n"
           "    view //depot/... //bob-ws/depot/...\n"
           "    open //depot/main/b.txt delete\n"
           "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
           "    add //depot/main/a.txt content=\"a\\n\"\n"
           "    add //depot/main/b.txt content=\"b\\n\"\n"
           "    add //depot/main/sub/c.txt content=\"c\\n\"\n"
           "    add //depot/main/Zed/d.txt content=\"d\\n\"\n"
           "    add //depot/main/new/e.txt content=\"e\\n\"\n"
           "    add //other/x.txt content=\"x\\n\"\n"
           "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
           "    edit //depot/main/b.txt content=\"b2\\n\"\n";
}

// Options of q9web for all tests here: requests run as alice in alice-ws, without browser
// authentication. Opened and synced states in the expected rows are therefore seen from her
// workspace, and bob's open of b.txt shows as one by another user.
const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

// A file row's link and text.
std::string FileRow(const std::string &link, const std::string &name)
{
    // The link is relative to the listed folder while the name is the last part only, so c.txt
    // seen from //depot/main/ is FileRow("sub/c.txt", "c.txt"). Nothing is escaped here, so it
    // fits only names without special characters.
    return "<a href=\"" + link + "?ac=22\">" + name + "</a>";
}

// The listing part of a page, for failure messages.
std::string ListingPart(const std::string &page)
{
    // A page without the marker, such as an error page, comes back whole, so a failure message
    // still shows what was received.
    size_t at = page.find("Tree:</span>");
    return at == std::string::npos ? page : page.substr(at);
}

// One request with what its page and its commands must look like. Check runs it against servers of
// its own.
struct Listing {
    const char *name;
    // Path and query after "/@" + state + "@" (the workspace folder for
    // md=w is put in front).
    std::string state;
    // Depot path with its query, as in "//depot/main/?ac=83". It must begin with "//", because
    // Check cuts off two characters when it builds a workspace path.
    std::string folder;
    // Command names without the "user-" prefix, with the exact number of runs. A count of 0
    // demands that the command was not sent; a command left out of the list is not checked.
    std::vector<std::pair<std::string, size_t>> commands;
    // Each text is searched for after the end of the one before it, so the list fixes the order of
    // the rows and two equal entries need two occurrences.
    std::vector<std::string> inOrder;
    // These are searched for in the whole page, not just in the listing. Entries like "d.txt<" end
    // in "<" to match the end of a link's text, so that the same name inside an address does not
    // count.
    std::vector<std::string> absent;
    // An argument that some "fstat" must carry, or "".
    std::string fstatArgument;
};

// Starts a new model depot and q9web for each case, so the command counts belong to a single page
// request.
class ListingCodes : public WebHarness {
  protected:
    void SetUp() override
    {
        // The disk differs from the have list on purpose: b.txt is recorded as synced but has no
        // file, and Zed/d.txt holds "changed" where the depot has "d", without being opened. new/
        // does not exist, matching its unsynced file.
        ASSERT_TRUE(tree.Make({"ws", "ws/depot", "ws/depot/main", "ws/depot/main/sub",
                               "ws/depot/main/Zed"},
                              {{"ws/depot/main/a.txt", "a\n"},
                               {"ws/depot/main/sub/c.txt", "c\n"},
                               {"ws/depot/main/Zed/d.txt", "changed\n"}}));
    }

    // A failed ASSERT leaves only this method, not the test, so the calling loop goes on with its
    // next case.
    void Check(const Listing &c)
    {
        SCOPED_TRACE(c.name);
        // A case that failed before left its servers running.
        StopAll();
        std::string why;
        ASSERT_TRUE(server.StartModel(Fixture(tree.top + "/ws"), &why)) << why;
        ASSERT_TRUE(StartWeb(kAsAlice));
        std::string folder = c.folder;
        // In workspace mode the folder is a local path. With tree.top at /tmp/t,
        // "//depot/main/?ac=83" loses its "//" and becomes "//tmp/t/ws/depot/main/?ac=83"; the
        // query travels along unchanged.
        if (Has(c.state, "md=w"))
            folder = "/" + tree.top + "/ws/" + folder.substr(2);
        HttpAnswer a = Get("/@" + c.state + "@" + folder);
        ASSERT_EQ(a.status, 200) << a.raw;
        const std::string &page = a.body;
        size_t at = 0;
        for (const std::string &part : c.inOrder) {
            size_t found = page.find(part, at);
            ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << part << "\n"
                                                << ListingPart(page);
            // Moving past the whole match keeps two expected texts from overlapping.
            at = found + part.size();
        }
        for (const std::string &part : c.absent)
            EXPECT_FALSE(Has(page, part)) << part << "\n" << ListingPart(page);
        // Counting catches both a listing that was never closed and one closed twice, for example
        // by the listing and again by its filter.
        EXPECT_EQ(Count(page, "END FILE PANE"), 1u) << ListingPart(page);
        EXPECT_FALSE(Has(page, "is not available yet")) << page;
        // The servers are stopped before the records are read, so no late command can change the
        // counts.
        StopAll();
        for (const auto &command : c.commands)
            EXPECT_EQ(server.Received("user-" + command.first).size(), command.second)
                << command.first;
        // With several fstat runs it is enough that one carries the argument. The plain folder
        // page runs two, and "-W" needs to be on just one of them.
        if (!c.fstatArgument.empty()) {
            bool seen = false;
            for (const TestServerRecord *r : server.Received("user-fstat"))
                for (const auto &var : r->vars)
                    seen = seen || (var.first.empty() && var.second == c.fstatArgument);
            EXPECT_TRUE(seen) << "no fstat with " << c.fstatArgument;
        }
    }

    // Lives as long as the test, so all its cases share the same files on disk.
    ScratchTree tree;
};

// The second fstat is what brings in opened files of subfolders: with po=h there is one fstat less
// and the row of sub/c.txt is gone, while the folder sub/ stays.
TEST_F(ListingCodes, PlainListingsShowOpenedFilesOfSubfoldersUnderTheirFolder)
{
    std::vector<Listing> cases = {
        {"depot folder",
         "md=d",
         "//depot/main/?ac=83",
         {{"dirs", 1}, {"fstat", 2}},
         {FolderRow("new/"), FolderRow("sub/"), "alt=\"Opened for edit\"",
          FileRow("sub/c.txt", "c.txt"), FolderRow("Zed/"), FileRow("a.txt", "a.txt"),
          FileRow("b.txt", "b.txt"), "END FILE PANE"},
         {"d.txt<", "e.txt<"},
         "-W"},
        {"current path only",
         "md=d&po=h",
         "//depot/main/?ac=83",
         {{"dirs", 1}, {"fstat", 1}},
         {FolderRow("sub/"), FolderRow("Zed/"), FileRow("a.txt", "a.txt")},
         {"c.txt<"},
         ""},
        {"depot root: the opened files below each depot",
         "md=d",
         "//?ac=83",
         {{"depots", 1}, {"dirs", 0}, {"fstat", 1}},
         {FolderRow("depot/"), "<a href=\"depot/main/?ac=83\">main</a>",
          FileRow("depot/main/a.txt", "a.txt"), FolderRow("other/")},
         {"x.txt<"},
         "//*/..."},
        {"as of a change",
         "md=d",
         "//depot/main/?ac=83&sr=1",
         {{"dirs", 1}, {"fstat", 2}},
         {" (as of @1)", FolderRow("sub/")},
         {},
         "//depot/main/*@1"},
    };
    for (const Listing &c : cases)
        Check(c);
}

// Most of these filters take two steps: a first command names the files, then one fstat gets their
// details by path. That is why the expected fstat argument is often a single file's path.
TEST_F(ListingCodes, FilterCodesListTheFilesTheirCommandFinds)
{
    // For pb=56, b.txt is had at 1 of 2 and new/e.txt not at all, so sync names just these two.
    // For pb=57 fstat does the filtering itself with "-Ru" and no resolve is sent. For pb=62 in
    // new/, opened finds nothing and fstat must not run, since there are no paths to give it. The
    // workspace case needs one client command more and shows the folder's slash as an entity.
    std::vector<Listing> cases = {
        // The files come in the order their command named them; a
        // filter shows only the folders that hold them.
        {"unsynced",
         "md=c&pb=56",
         "//depot/main/?ac=83",
         {{"sync", 1}, {"fstat", 1}, {"dirs", 1}},
         {"alt=\"Needs sync\"", FileRow("b.txt", "b.txt"), FolderRow("new/"),
          FileRow("new/e.txt", "e.txt")},
         {"a.txt<", "d.txt<", FolderRow("sub/"), FolderRow("Zed/"), "No files found."},
         "//depot/main/b.txt"},
        {"unresolved: none",
         "md=c&pb=57",
         "//depot/main/?ac=83",
         {{"fstat", 1}, {"resolve", 0}},
         {"No files found.", "END FILE PANE"},
         {"a.txt<", "b.txt<", FolderRow("sub/")},
         "-Ru"},
        {"opened by all clients",
         "md=c&pb=62",
         "//depot/main/?ac=83",
         {{"opened", 1}, {"fstat", 1}},
         {FileRow("a.txt", "a.txt"), FolderRow("sub/"), FileRow("sub/c.txt", "c.txt"),
          "alt=\"Opened for delete by other user\"", FileRow("b.txt", "b.txt")},
         {"d.txt<", "e.txt<", FolderRow("new/"), FolderRow("Zed/")},
         "//depot/main/sub/c.txt"},
        {"opened by all clients, nothing opened",
         "md=c&pb=62",
         "//depot/main/new/?ac=83",
         {{"opened", 1}, {"fstat", 0}},
         {"No files found."},
         {"e.txt<"},
         ""},
        {"workspace: opened by all clients",
         "md=w&pb=62",
         "//depot/main/?ac=83",
         {{"client", 1}, {"opened", 1}, {"fstat", 1}},
         // Workspace rows link through the state's "path".
         {"Workspace Tree:", ">a.txt</a>", ">sub&#x2F;</a>", ">c.txt</a>"},
         {"e.txt<"},
         "//depot/main/sub/c.txt"},
    };
    for (const Listing &c : cases)
        Check(c);
}

TEST_F(ListingCodes, DetailsDisplayHasItsHeaderAndColumnChooser)
{
    // The details display costs one depots command more than the plain one. With hd=1024 the Head
    // Rev Size heading goes and its neighbour stays; M=A adds the "Show All Columns" entry. The
    // absent headings are given with their nobr tags, so a bare mention elsewhere in the page does
    // not fail the case.
    std::vector<Listing> cases = {
        {"details",
         "md=d&rt=s&thv=d",
         "//depot/main/?ac=83",
         {{"depots", 1}, {"dirs", 1}, {"fstat", 2}},
         {"bgcolor=\"#7F7F7F\"", "id='id_fcols' title='Visible columns'", "menu_filcols",
          "Head Rev Size", "Last Submitted Change", "Pending&nbsp;Changes",
          "Other Clients' Pending Changes", FolderRow("sub/"), FileRow("a.txt", "a.txt")},
         {"Show All Columns"},
         "-Ol"},
        {"details, a column hidden, the full chooser",
         "md=d&rt=s&thv=d&hd=1024&M=A",
         "//depot/main/?ac=83",
         {{"depots", 1}, {"fstat", 2}},
         {"Show All Columns", "<nobr>&nbsp; Last Submitted Change &nbsp;</nobr>"},
         {"<nobr>Head Rev Size</nobr>"},
         ""},
        {"a filter that allows no columns",
         "md=c&rt=s&thv=d&pb=56",
         "//depot/main/?ac=83",
         {{"depots", 1}, {"sync", 1}},
         {"Visible columns", FileRow("b.txt", "b.txt")},
         {"<nobr>&nbsp; Last Submitted Change &nbsp;</nobr>", "<nobr>Head Rev Size</nobr>"},
         ""},
    };
    for (const Listing &c : cases)
        Check(c);
}

TEST_F(ListingCodes, PatternSearch)
{
    std::vector<Listing> cases = {
        {"this folder",
         "md=d&pat=*.txt",
         "//depot/main/?ac=30",
         {{"fstat", 1}},
         {FileRow("a.txt", "a.txt"), FileRow("b.txt", "b.txt")},
         {"c.txt<", "No files found."},
         "//depot/main/*.txt"},
        {"with subfolders",
         "md=d&pat=c.txt&is=y",
         "//depot/main/?ac=30",
         {{"fstat", 1}},
         {FolderRow("sub/"), FileRow("sub/c.txt", "c.txt")},
         {"a.txt<"},
         "//depot/main/.../c.txt"},
        {"a leading ... searches this folder's names",
         "md=d&pat=...txt",
         "//depot/main/?ac=30",
         {{"fstat", 1}},
         {FileRow("a.txt", "a.txt")},
         {},
         "//depot/main/*txt"},
        {"nothing matches",
         "md=d&pat=*.none",
         "//depot/main/?ac=30",
         {{"fstat", 1}},
         {"No files found."},
         {"a.txt<"},
         ""},
        {"no pattern",
         "md=d",
         "//depot/main/?ac=30",
         {{"fstat", 0}},
         {"END FILE PANE", "No file matching pattern was entered."},
         {"No files found."},
         ""},
    };
    for (const Listing &c : cases)
        Check(c);
}

// The filter block: the description of the current filter in its
// heading, the menu's selected and offered filters, the pattern field;
// texts from the browser escaped.
TEST_F(ListingCodes, FilterBlockDescribesTheCurrentFilter)
{
    // Holds the complete request target, since these cases look only at the filter form and not at
    // the commands run.
    struct Case {
        const char *name;
        std::string target;
        std::vector<std::string> inOrder;
        std::vector<std::string> absent;
    };
    const std::string folder = "//depot/main/?ac=83";
    // The pattern case decodes to <b>x and is escaped twice in the heading: "<" becomes "&lt;" for
    // HTML, then its "&" becomes "\x26" for the script string. The input field stands in plain
    // HTML and gets the first step only. The raw "<b>x" may appear nowhere.
    std::vector<Case> cases = {
        {"default, depot mode",
         "/@md=d@" + folder,
         {"(Files in current path or opened in subfolders)", "<Option selected value=\"147\">"},
         {"Limit to client view)"}},
        {"client view",
         "/@md=c@" + folder,
         {"(Files in current path or opened in subfolders; Limit to client view)",
          "name=\"showClient\" value=\"showClient\" checked"},
         {}},
        // Without browser authentication (-a) the description of "po"
        // names the default filter; the menu still selects 148.
        {"current path only, deleted files shown",
         "/@md=d&po=h&df=s@" + folder,
         {"(Files in current path or opened in subfolders; Include deleted files)",
          "<Option selected value=\"148\">",
          "name=\"showDeleted\" value=\"showDeleted\" checked"},
         {}},
        {"opened files",
         "/@md=d&cf=h@" + folder,
         {"(Opened files)", "<Option selected value=\"149\">"},
         {}},
        {"a filter code",
         "/@md=d&pb=62@" + folder,
         {"(Opened files - all clients)", "<Option selected value=\"62\">"},
         {}},
        {"as of a revision: only the filters that work with one",
         "/@md=d&sr=1@" + folder,
         {"value=\"147\"", "value=\"148\"", "value=\"149\"", "value=\"58\"",
          "value=\"56\""},
         {"value=\"62\"", "value=\"59\"", "value=\"60\"", "value=\"57\""}},
        {"a pattern with markup",
         "/@md=d&pat=%3Cb%3Ex&is=y@//depot/main/?ac=30",
         // The description stands HTML-escaped inside a script string.
         {"(Pattern: \\x26quot;\\x26lt;b\\x26gt;x\\x26quot;; Search subfolders)",
          "name=\"fileFilter\" value=\"matching\" checked",
          "name=\"pattern\" value=\"&lt;b&gt;x\"",
          "name=\"incSubfolders\" value=\"subfolders\" checked"},
         {"<b>x"}},
    };
    // The checks are inside the test body here, so a failed ASSERT ends the test and the later
    // cases do not run, unlike in the loops over Check.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StopAll();
        std::string why;
        ASSERT_TRUE(server.StartModel(Fixture(tree.top + "/ws"), &why)) << why;
        ASSERT_TRUE(StartWeb(kAsAlice));
        HttpAnswer a = Get(c.target);
        ASSERT_EQ(a.status, 200) << a.raw;
        size_t at = 0;
        for (const std::string &part : c.inOrder) {
            size_t found = a.body.find(part, at);
            ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << part << "\n"
                                                << ListingPart(a.body);
            at = found + part.size();
        }
        for (const std::string &part : c.absent)
            EXPECT_FALSE(Has(a.body, part)) << part << "\n" << ListingPart(a.body);
        // The closing tag shows that the form was written to its end.
        EXPECT_TRUE(Has(a.body, "</Form>")) << ListingPart(a.body);
        StopAll();
    }
}

class ListingCodesInChromium : public WebHarness {
  protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running.
        if (Chromium::Binary().empty())
            GTEST_SKIP() << "chromium is not installed";
        // An empty client root is enough, as the expected rows come from the depot's records of
        // opened files.
        ASSERT_TRUE(tree.Make({"ws"}, {}));
    }
    ScratchTree tree;
};

// Filtered, in the details display with its column chooser menu.
TEST_F(ListingCodesInChromium, FilteredListingBuildsWithNoScriptError)
{
    std::string why;
    ASSERT_TRUE(server.StartModel(Fixture(tree.top + "/ws"), &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    // The dump is the document after its scripts ran, so rows and menus written by script are in
    // it, which the plain HTTP tests cannot show.
    BrowserPage page = Chromium::DumpDom(Url("/@md=c&pb=62&rt=s&thv=d@//depot/main/?ac=83"));
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_FALSE(page.ScriptError()) << page.ConsoleText();
    EXPECT_TRUE(Has(page.dom, ">c.txt</a>")) << page.dom;
    // The quotes are part of the check: a dumped document has its attributes in double quotes,
    // however the page wrote them.
    EXPECT_TRUE(Has(page.dom, "id=\"menu_filcols\"")) << page.dom;
    EXPECT_TRUE(Has(page.dom, "END FILE PANE")) << page.dom;
}

} // namespace
