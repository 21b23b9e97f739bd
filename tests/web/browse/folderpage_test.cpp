// The folder page through the real q9web against the model depot: which
// commands each listing runs, the folder and file rows it writes with
// their status texts, and the listing closed once; then the demo depot
// and the escaping fixture in headless Chromium.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/webharness.h"
#include "tests/web/browse/pagetext.h"

namespace {

const char kFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\\n\" time=1704103200\n"
    "depot other type=local desc=\"o\\n\" time=1704103200\n"
    "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
    "user bob email=b@example.com name=Bob update=1704103200 access=1704103200\n"
    "client alice-ws owner=alice host=\"\" root=ws/alice desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/... //alice-ws/depot/...\n"
    "    have //depot/main/a.txt 1\n"
    "    have //depot/main/b.txt 1\n"
    "    open //depot/main/a.txt edit\n"
    "client bob-ws owner=bob host=\"\" root=ws/bob desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/... //bob-ws/depot/...\n"
    "    open //depot/main/b.txt delete\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
    "    add //depot/main/a.txt content=\"a\\n\"\n"
    "    add //depot/main/b.txt content=\"b\\n\"\n"
    "    add //depot/main/sub/c.txt content=\"c\\n\"\n"
    "    add //depot/main/Zed/d.txt content=\"d\\n\"\n"
    "    add //other/x.txt content=\"x\\n\"\n"
    "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
    "    edit //depot/main/b.txt content=\"b2\\n\"\n";

// The statuses the tests expect depend on alice-ws being the client: seen from bob-ws, the edit of
// a.txt would be the other user's.
const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-P", "alice", "-c", "alice-ws"};

// One page request and what must come of it. Command names are given without their "user-" prefix,
// a count of 0 means the command must not be sent at all, and a command left out of the list is
// not checked.
struct Listing {
    const char *name;
    const char *target;
    // Commands the model depot must see, and how often.
    std::vector<std::pair<std::string, size_t>> commands;
    // Parts of the page in this order.
    std::vector<std::string> inOrder;
    // Searched for in the whole page, not just in the listing, so a part must not occur in headers
    // or links either.
    std::vector<std::string> absent;
};

class FolderPage : public WebHarness {
  protected:
    // The servers are started anew on each call, so the counts cover a single request. A failed
    // ASSERT leaves only this function: the calling test goes on with whatever follows its call.
    void Check(const Listing &c)
    {
        SCOPED_TRACE(c.name);
        std::string why;
        ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
        ASSERT_TRUE(StartWeb(kAsAlice));
        HttpAnswer a = Get(c.target);
        ASSERT_EQ(a.status, 200) << a.raw;
        const std::string &page = a.body;
        // The search resumes behind the previous match, so a part must follow the one before it
        // and cannot overlap it. That ties a status to its row: in the folder test, "Needs sync"
        // is only accepted after the revision text of a.txt.
        size_t at = 0;
        for (const std::string &part : c.inOrder) {
            size_t found = page.find(part, at);
            ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << part << "\n"
                                                << page;
            at = found + part.size();
        }
        for (const std::string &part : c.absent)
            EXPECT_FALSE(Has(page, part)) << part << "\n" << page;
        // Checked for every Listing, even one that names no parts, so an empty listing must be
        // closed too, and none twice.
        EXPECT_EQ(Count(page, "END FILE PANE"), 1u) << page;
        // The commands are counted after the stop, when no further request can add to them.
        StopAll();
        for (const auto &command : c.commands)
            EXPECT_EQ(server.Received("user-" + command.first).size(), command.second)
                << command.first;
    }
};

// A file row's name cell.
std::string FileRow(const std::string &name) { return "?ac=22\">" + name + "</a>"; }

// The root's folders come from "depots", so "dirs" must not run. x.txt lies directly in the depot
// other and would show up here if the root listed files.
TEST_F(FolderPage, DepotRootListsTheDepotsAndNoFiles)
{
    // The one "fstat" asks for the files opened below the depots.
    Check({"depot root",
           "/@md=d@//?ac=83",
           {{"depots", 1}, {"where", 0}, {"dirs", 0}, {"fstat", 1}},
           {"Depot Tree:", FolderRow("depot/"), FolderRow("other/")},
           {"x.txt"}});
}

TEST_F(FolderPage, ClientViewRootLeavesOutUnmappedDepots)
{
    // Unlike the depot view of the root, this one sends "where", once. alice-ws maps only
    // //depot/..., so other/ gets no row although "depots" names it.
    Check({"client-view root",
           "/@md=c@//?ac=83",
           {{"depots", 1}, {"where", 1}, {"dirs", 0}, {"fstat", 1}},
           {FolderRow("depot/")},
           {FolderRow("other/")}});
}

TEST_F(FolderPage, FolderListsSubfoldersThenFilesWithTheirStatus)
{
    // The two "fstat" calls are one for the opened files of the subfolders and one for the
    // folder's own files. In plain byte order "Zed/" would come before "sub/". The revision text
    // is the synced revision, then the head: "#1/1" for a.txt and "#1/2" for b.txt. c.txt is one
    // level down in sub/ and not opened, so it must get no row.
    Check({"depot folder",
           "/@md=d@//depot/main/?ac=83",
           {{"depots", 0}, {"dirs", 1}, {"fstat", 2}},
           {// Folders sorted ignoring case, before every file.
            FolderRow("sub/"), FolderRow("Zed/"),
            // a.txt: opened here for edit, in sync.
            "alt=\"Opened for edit\"", "alt=\"In sync\"", FileRow("a.txt"), "&nbsp;#1/1&nbsp;text",
            // b.txt: one behind head, opened for delete by bob.
            "alt=\"Needs sync\"", "alt=\"Opened for delete by other user\"", FileRow("b.txt"),
            "&nbsp;#1/2&nbsp;text", "END FILE PANE"},
           {FileRow("c.txt"), FileRow("x.txt")}});
}

TEST_F(FolderPage, ClientViewFolderAsksOnlyForMappedFiles)
{
    Check({"client-view folder",
           "/@md=c@//depot/main/?ac=83",
           {{"dirs", 1}, {"fstat", 2}},
           {FolderRow("sub/"), FileRow("a.txt"), FileRow("b.txt")},
           {}});
    // Both files are mapped, so the rows would look the same without the limit; only the arguments
    // sent can show it. One "fstat" with "-C" is enough to pass. The records are read after Check
    // has stopped the servers.
    bool limited = false;
    for (const TestServerRecord *r : server.Received("user-fstat"))
        for (const auto &var : r->vars)
            limited = limited || var.second == "-C";
    EXPECT_TRUE(limited) << "fstat without -C in client-view mode";
}

TEST_F(FolderPage, EmptyFolderClosesTheListingOnce)
{
    // With no parts to find, the test rests on the status 200, the single closing mark that Check
    // counts, and the absence of file links.
    Check({"missing folder", "/@md=d@//depot/nothing/?ac=83", {{"dirs", 1}}, {}, {"?ac=22"}});
}

TEST_F(FolderPage, TwoFolderFormInPlaceOfTheListing)
{
    // Check cannot be used here, as it requires one "END FILE PANE" and this page must have none.
    std::string why;
    ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    HttpAnswer a = Get("/@md=d@//depot/main/?ac=208");
    ASSERT_EQ(a.status, 200) << a.raw;
    const std::string &page = a.body;
    EXPECT_TRUE(Has(page, "BEGIN DIFF2 FILES PANE")) << page;
    EXPECT_TRUE(Has(page, "END DIFF2 FILES PANE")) << page;
    EXPECT_TRUE(Has(page, "name=\"Diff2Files\"")) << page;
    // Both path fields start out with the current folder and "...", hence the count of two; the
    // slashes are written as character references inside the attribute.
    EXPECT_EQ(Count(page, "value=\"&#x2F;&#x2F;depot&#x2F;main&#x2F;...\""), 2u) << page;
    EXPECT_TRUE(Has(page, "First folder path:")) << page;
    EXPECT_TRUE(Has(page, "value=\"Diff Folders\"")) << page;
    EXPECT_TRUE(Has(page, "?ac=206")) << page;
    EXPECT_FALSE(Has(page, "END FILE PANE")) << page;
    EXPECT_FALSE(Has(page, "is not available yet")) << page;
}

class FolderPageInChromium : public WebHarness {
  protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so without a browser these tests
        // are reported as skipped, not failed.
        if (Chromium::Binary().empty())
            GTEST_SKIP() << "chromium is not installed";
    }
    BrowserPage Load(const std::string &fixture, const std::string &target)
    {
        std::string why;
        // EXPECT is used because the ASSERT macros need a void function. A failed start is
        // therefore reported and the page is still requested; the caller's check of page.loaded
        // then ends the test.
        EXPECT_TRUE(server.StartModelFile(std::string(Q9_SOURCE_DIR) + fixture, &why)) << why;
        EXPECT_TRUE(StartWeb(kAsAlice));
        return Chromium::DumpDom(Url(target));
    }
};

TEST_F(FolderPageInChromium, DemoRootBuildsWithNoScriptError)
{
    BrowserPage page = Load("/tests/data/depots/demo/demo.txt", "/@md=d@//?ac=83");
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_FALSE(page.ScriptError()) << page.ConsoleText();
    EXPECT_TRUE(Has(page.dom, ">depot/</a>")) << page.dom;
    EXPECT_TRUE(Has(page.dom, "END FILE PANE")) << page.dom;
}

TEST_F(FolderPageInChromium, NamesWithMarkupShowAsText)
{
    BrowserPage page = Load("/tests/data/depots/escaping.txt", "/@md=d@//depot/?ac=83");
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_FALSE(page.ScriptError()) << page.ConsoleText();
    // The DOM is written back out as HTML, where "<", ">" and "&" in text appear as entities. A
    // name inserted as markup would instead have created an element, which the "<with" check would
    // find.
    EXPECT_TRUE(Has(page.dom, ">dir &lt;with&gt; &amp; spaces/</a>")) << page.dom;
    EXPECT_FALSE(Has(page.dom, "<with")) << page.dom;
}

TEST_F(FolderPageInChromium, FileNamesWithQuotesAndAmpersandsShowAsText)
{
    // The folder's name is percent-encoded in the address and decodes to "dir <with> & spaces/".
    // Quotes in text need no entity when the DOM is written out, so the file name is expected with
    // plain ones.
    BrowserPage page = Load("/tests/data/depots/escaping.txt",
                            "/@md=d@//depot/dir%20%3Cwith%3E%20%26%20spaces/?ac=83");
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_FALSE(page.ScriptError()) << page.ConsoleText();
    EXPECT_TRUE(Has(page.dom, ">file \"quoted\".txt</a>")) << page.dom;
    EXPECT_FALSE(Has(page.dom, "<with")) << page.dom;
}

} // namespace
