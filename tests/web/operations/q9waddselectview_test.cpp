// Adding new workspace files through the real q9web against the model
// depot: the add-select form finds the workspace folder with "where", its
// post scans the folder (or takes typed names) and shows the "Open for
// Add" form with the files the depot does not know; the file opened for
// add and submitted shows in the submitted list and in its history.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/web/modelreader.h"
#include "tests/web/operations/workspacedepot.h"

namespace {

// Walks the add-files forms from the select page (ac=34) through the scan or typed names (ac=101)
// to the post that opens files (ac=85), and also the one-file page (ac=105). Tests put files into
// the workspace with NewFile, post bodies as a browser would encode them, and look for exact
// pieces of HTML in the answers. Where it matters what q9web asked the server, they read the
// recorded arguments through CommandArgs. Tests that count files the depot already knows call
// SyncMain first, because those files must be on disk for a scan to meet them.
class AddFiles : public WorkspaceDepot {
  protected:
    // Only the folder is encoded here; depth goes into the body as given, so callers pass it
    // already form-encoded, as in "and+subdirectories".
    std::string ScanBody(const std::string &folder, const char *depth)
    {
        return "Files=inAdd&LocalPath=" + Encoded(Local(folder)) + "&dirVal=" + depth +
               "&CheckOption=checked&submitFiles=Continue";
    }
    void SyncMain()
    {
        HttpAnswer sync = Submit("/@md=d@//depot/main/?ac=86",
                                 "Files=in&Path=%2F%2Fdepot%2Fmain%2F&dirVal=and+subdirectories&"
                                 "Option=default&formActions=sync&sync=Sync");
        ASSERT_EQ(sync.status, 200) << sync.raw;
        // Reading a.txt back shows that the sync wrote the workspace and did not merely answer
        // 200; the later counts of existing files rest on this.
        ASSERT_EQ(Read(Local("depot/main/a.txt")), "a\n") << sync.body;
    }
};

TEST_F(AddFiles, ANewWorkspaceFileIsAddedAndSubmitted)
{
    SyncMain();
    NewFile("depot/main/new.txt", "new\n");

    std::string select = Page("/@md=d@//depot/main/?ac=34");
    EXPECT_TRUE(Has(select, "BEGIN ADD SELECT PANE")) << select;
    EXPECT_TRUE(Has(select, "name=\"ADDSELECT\"")) << select;
    // Shown writes each "/" as "&#x2F;", so the expected value must go through it to match the
    // page's bytes.
    EXPECT_TRUE(Has(select, "name=\"LocalPath\" value=\"" + Shown(Local("depot/main/")) + "\""))
        << select;
    EXPECT_TRUE(Has(select, "Let Q9Web scan \"" + Shown(Local("depot/main/")) + "\"")) << select;
    // The select form must post to ac=101, the action the next step submits to by hand.
    EXPECT_TRUE(Has(select, "?ac=101")) << select;
    EXPECT_TRUE(Has(select, "END ADDSELECT PANE")) << select;

    HttpAnswer found =
        Submit("/@md=d@//depot/main/?ac=101", ScanBody("depot/main", "and+subdirectories"));
    ASSERT_EQ(found.status, 200) << found.raw;
    const std::string &form = found.body;
    EXPECT_TRUE(Has(form, "<Title>Q9Web - Open files for add...")) << form;
    EXPECT_TRUE(Has(form, "BEGIN ADD PANE")) << form;
    EXPECT_TRUE(Has(form, "?ac=85")) << form;
    // The word "checked" directly after the value comes from CheckOption=checked in the scan's
    // body.
    EXPECT_TRUE(Has(form, "value=\"" + Shown(Local("depot/main/new.txt")) + "\" checked")) << form;
    EXPECT_FALSE(Has(form, "value=\"" + Shown(Local("depot/main/a.txt")) + "\"")) << form;
    // The three are a.txt, c.txt and sub/b.txt; the last is reached only because the scan includes
    // subdirectories.
    EXPECT_TRUE(Has(form, "3 existing files cannot be added.")) << form;
    EXPECT_TRUE(Has(form, "END ADD PANE")) << form;

    HttpAnswer add = Submit("/@md=d@//depot/main/?ac=85",
                            "File=" + Encoded(Local("depot/main/new.txt")) + "&add=Open+for+add");
    ASSERT_EQ(add.status, 200) << add.raw;
    EXPECT_TRUE(Has(add.body, "opened for add")) << add.body;

    SubmitDefault("Add the new file.", {"//depot/main/new.txt"});
    std::string changes = Page("/@md=d@//depot/?ac=43");
    EXPECT_TRUE(Has(changes, "Add the new file.")) << changes;
    std::string history = Page("/@md=d@//depot/main/new.txt?ac=22");
    EXPECT_TRUE(Has(history, "Add the new file.")) << history;
    // The scan must ask about its four files in a single fstat, in this order: find compares whole
    // argument strings, so one call per file or another order would fail.
    std::vector<std::string> fstat = CommandArgs("fstat");
    EXPECT_TRUE(std::find(fstat.begin(), fstat.end(),
                          Local("depot/main/a.txt") + " " + Local("depot/main/c.txt") + " " +
                              Local("depot/main/new.txt") + " " + Local("depot/main/sub/b.txt")) !=
                fstat.end());
}

TEST_F(AddFiles, TypedNamesAndAFolderOfKnownFiles)
{
    SyncMain();
    NewFile("depot/main/typed.txt", "t\n");
    // The typed name is relative to LocalPath, which has no trailing slash here, and ends in an
    // encoded CR LF as a line of a text area does.
    HttpAnswer typed =
        Submit("/@md=d@//depot/main/?ac=101",
               "Files=entered&LocalPath=" + Encoded(Local("depot/main")) +
                   "&File=typed.txt%0D%0A&CheckOption=unchecked&submitFiles=Continue");
    ASSERT_EQ(typed.status, 200) << typed.raw;
    // Unchecked, as asked.
    const std::string typedFile = "value=\"" + Shown(Local("depot/main/typed.txt")) + "\"";
    // Finding " id=" straight after the value shows that the file is offered with no "checked" in
    // between.
    EXPECT_TRUE(Has(typed.body, typedFile + " id=")) << typed.body;
    EXPECT_FALSE(Has(typed.body, typedFile + " checked")) << typed.body;

    HttpAnswer none =
        Submit("/@md=d@//depot/main/?ac=101", ScanBody("depot/main/sub", "at+this+level+only"));
    // The message names the folder of the page's target, //depot/main/, although the folder
    // scanned was its sub.
    EXPECT_TRUE(Has(none.body, "No new files found in " + Shown("//depot/main/") + "."))
        << none.body;
    // At this level sub holds only the synced b.txt, so the count is one and the wording singular.
    EXPECT_TRUE(Has(none.body, "1 existing file cannot be added.")) << none.body;
}

// The scan reads only folders inside the client's root; names that climb
// out of it or would be flags are refused before anything runs.
TEST_F(AddFiles, OutsideTheRootNothingIsRead)
{
    // In order: an absolute path elsewhere, the root's parent reached by "..", a typed name that
    // climbs out, and a typed name that reads as a flag.
    struct Case {
        std::string body;
        const char *shown;
    } cases[] = {
        {"Files=inAdd&LocalPath=%2Fetc&dirVal=at+this+level+only&submitFiles=Continue",
         "Error: The directory is not inside the client&#x27;s root: &#x2F;etc"},
        {"Files=inAdd&LocalPath=" + Encoded(Local("../")) + "&submitFiles=Continue",
         "Error: The directory is not inside the client&#x27;s root"},
        {"Files=entered&LocalPath=" + Encoded(ws.path) +
             "&File=..%2F..%2Fetc%2Fpasswd&submitFiles=Continue",
         "Error: Invalid file name: ..&#x2F;..&#x2F;etc&#x2F;passwd"},
        {"Files=entered&LocalPath=" + Encoded(ws.path) + "&File=-f&submitFiles=Continue",
         "Error: Invalid file name: -f"},
    };
    for (const Case &c : cases) {
        HttpAnswer a = Submit("/@md=d@//depot/main/?ac=101", c.body);
        EXPECT_EQ(a.status, 200) << c.body;
        EXPECT_TRUE(Has(a.body, c.shown)) << c.body << "\n" << a.body;
        // A refusal is still a whole page with status 200, so the closing marker must follow the
        // error.
        EXPECT_TRUE(Has(a.body, "END ADD PANE")) << a.body;
    }
    // The folder is a valid one here, so the 403 comes from the foreign Origin and not from the
    // path check.
    HttpAnswer cross =
        Post("/@md=d@//depot/main/?ac=101", "Files=inAdd&LocalPath=" + Encoded(Local("depot/main")),
             {"Origin: http://evil.example"});
    EXPECT_EQ(cross.status, 403) << cross.raw;
    // Checked last so that it covers the four refused bodies and the cross-origin post together:
    // none of them got as far as asking the server.
    EXPECT_TRUE(CommandArgs("fstat").empty());
}

TEST_F(AddFiles, AFolderOutsideTheClientViewGetsNoForm)
{
    std::string page = Page("/@md=d@//other/?ac=34");
    // The "..." belongs to the message's path: the form asks about everything below the folder,
    // //other/...
    EXPECT_TRUE(Has(page, "<Font color=\"red\">\n" + Shown("//other/") +
                              "... - file(s) not in client view."))
        << page;
    EXPECT_FALSE(Has(page, "name=\"ADDSELECT\"")) << page;
}

// One file, from the Action menu: "Open for add" in one page.
TEST_F(AddFiles, OneFileFromTheMenu)
{
    // This test does not sync, so a.txt counts as existing because the depot knows it.
    std::string known = Page("/@md=d@//depot/main/a.txt?ac=105");
    EXPECT_TRUE(Has(known, Shown("//depot/main/a.txt") + ": can&#x27;t add existing file."))
        << known;
    NewFile("depot/main/one.txt", "1\n");
    std::string fresh = Page("/@md=d@//depot/main/one.txt?ac=105");
    EXPECT_TRUE(Has(fresh, "BEGIN ADD PANE")) << fresh;
    // With a single file there is nothing to tick: its name travels in a hidden field, and as a
    // depot path where the scan's form uses local paths.
    EXPECT_TRUE(
        Has(fresh, "type=\"hidden\" name=\"File\" value=\"" + Shown("//depot/main/one.txt") + "\""))
        << fresh;
    EXPECT_FALSE(Has(fresh, "can&#x27;t add")) << fresh;
}

// A workspace name holding "..." cannot be named by any argument (the
// wildcard has no escape): the add form does not ask the server about it
// nor offer it, and says why; a name holding "*" is one file, offered and
// added as it is named.
TEST_F(AddFiles, ANameHoldingAWildcardIsOfferedOnlyWhenOneArgumentNamesIt)
{
    NewFile("depot/new/...txt", "e\n");
    NewFile("depot/new/a*b", "s\n");
    const std::string why =
        ": can&#x27;t add a file whose name holds &quot;...&quot;, which is a wildcard.";
    const std::string ellipsis = Shown(Local("depot/new/...txt"));
    const std::string star = "value=\"" + Shown(Local("depot/new/a*b")) + "\" checked";
    struct Row {
        const char *what;
        std::string body;
        // False only for the row whose body never names a*b.
        bool offersStar;
    } rows[] = {
        {"scanned", ScanBody("depot/new", "and+subdirectories"), true},
        {"typed", "Files=entered&LocalPath=" + Encoded(Local("depot/new")) +
                      "&File=...txt%0D%0Aa*b&CheckOption=checked&submitFiles=Continue",
         true},
        {"typed alone", "Files=entered&LocalPath=" + Encoded(Local("depot/new")) +
                            "&File=...txt&CheckOption=checked&submitFiles=Continue",
         false},
    };
    for (const Row &r : rows) {
        HttpAnswer form = Submit("/@md=d@//depot/new/?ac=101", r.body);
        ASSERT_EQ(form.status, 200) << r.what << "\n" << form.raw;
        EXPECT_TRUE(Has(form.body, ellipsis + why)) << r.what << "\n" << form.body;
        EXPECT_FALSE(Has(form.body, "value=\"" + ellipsis + "\"")) << r.what << "\n" << form.body;
        EXPECT_EQ(Has(form.body, star), r.offersStar) << r.what << "\n" << form.body;
        // In the "typed alone" row the refused name is the only one, and the page must give the
        // wildcard reason instead of claiming that nothing was chosen.
        EXPECT_FALSE(Has(form.body, "No files were selected")) << r.what << "\n" << form.body;
        EXPECT_TRUE(Has(form.body, "END ADD PANE")) << r.what << "\n" << form.body;
    }
    // From the Action menu of the one file: the same reason, nothing asked.
    std::string one = Page("/@md=d@//depot/new/...txt?ac=105");
    EXPECT_TRUE(Has(one, Shown("//depot/new/...txt") + why)) << one;
    EXPECT_FALSE(Has(one, "can&#x27;t add existing file")) << one;

    HttpAnswer add = Submit("/@md=d@//depot/new/?ac=85",
                            "File=" + Encoded(Local("depot/new/a*b")) + "&add=Open+for+add");
    ASSERT_EQ(add.status, 200) << add.raw;
    EXPECT_TRUE(Has(add.body, "opened for add")) << add.body;
    {
        ModelReader model(server.Address(), "alice", "alice-ws");
        // The depot path holds the star as %2A, though the post named the local file with a plain
        // "*".
        EXPECT_EQ(model.Values("opened", {}, "depotFile"),
                  std::vector<std::string>{"//depot/new/a%2Ab"});
    }
    // The server was asked about the name with "*" escaped, never about a
    // name holding "...".
    std::vector<std::string> fstat = CommandArgs("fstat");
    for (const std::string &args : fstat)
        EXPECT_EQ(args.find("..."), std::string::npos) << args;
    // Two calls, from the "scanned" and "typed" rows. The "typed alone" row and the one-file page
    // have only the "..." name, which leaves nothing to ask about.
    EXPECT_EQ(std::count(fstat.begin(), fstat.end(), Local("depot/new/a%2Ab")), 2) << fstat.size();
    // Unlike fstat, add receives the name unescaped, together with -f.
    EXPECT_EQ(CommandArgs("add"), std::vector<std::string>{"-f " + Local("depot/new/a*b")});
}

TEST_F(AddFiles, TheFormsBuildInTheBrowser)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    DevToolsPage page = InBrowser("/@md=d@//depot/main/?ac=34");
    ASSERT_TRUE(page.loaded) << page.error;
    // The streamed message is evaluated only when the check fails, so exceptions[0] is read only
    // if there is an element.
    EXPECT_TRUE(page.exceptions.empty()) << page.exceptions[0];
    EXPECT_TRUE(Has(page.value, "Select files to add:")) << page.value;
    EXPECT_TRUE(Has(page.value, "name=\"ADDSELECT\"")) << page.value;
}

} // namespace
