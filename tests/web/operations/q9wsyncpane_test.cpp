// The sync, remove, submit-selection and "Files matching" forms of the
// Action menu through the real q9web against the model depot: a folder
// synced from its form lands in the workspace, a file removed from it
// goes; the variants for a changelist and a label; and every form shown
// a depot of hostile names keeps them as text.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/web/operations/workspacedepot.h"

namespace {

// Drives the forms in two steps: Page fetches a form and its fields are checked, then Submit posts
// a body such as the form would send. The effect is read from the workspace files and from the
// arguments of the commands that were run. State builds up within a test, so a file is synced
// before it is removed or opened for edit. SyncForms uses the WorkspaceDepot fixture as it is,
// while HostileForms starts the server on another depot and looks at escaping alone. The browser
// test is skipped where Chromium is absent.
class SyncForms : public WorkspaceDepot {};

TEST_F(SyncForms, AFolderSyncedFromItsFormLandsInTheWorkspace)
{
    std::string form = Page("/@md=d@//depot/main/?ac=31");
    EXPECT_TRUE(Has(form, "BEGIN SYNC PANE")) << form;
    EXPECT_TRUE(Has(form, "Sync:")) << form;
    EXPECT_TRUE(Has(form, "Head Revision")) << form;
    EXPECT_TRUE(Has(form, "name=\"atChangeVal\"")) << form;
    EXPECT_TRUE(Has(form, "All Files")) << form;
    EXPECT_TRUE(Has(form, "value=\"" + Shown("//alice-ws/depot/main/a.txt") + "\"")) << form;
    EXPECT_TRUE(Has(form, "?ac=86")) << form;
    EXPECT_TRUE(Has(form, "name=\"preview\" value=\"Preview Sync\"")) << form;
    EXPECT_TRUE(Has(form, "END SYNC PANE")) << form;

    // formActions is sent three times and names the possible actions; sync=Sync is the one chosen.
    // The command list at the end of the test holds no preview run, so the extra names must not
    // start anything.
    HttpAnswer sync = Submit("/@md=d@//depot/main/?ac=86",
                             "Files=in&Path=%2F%2Fdepot%2Fmain%2F&dirVal=and+subdirectories&"
                             "Option=default&formActions=preview&formActions=sync&"
                             "formActions=redisplay&sync=Sync");
    ASSERT_EQ(sync.status, 200) << sync.raw;
    EXPECT_EQ(Read(Local("depot/main/a.txt")), "a\n") << sync.body;
    EXPECT_EQ(Read(Local("depot/main/sub/b.txt")), "b\n");
    EXPECT_EQ(Read(Local("depot/main/c.txt")), "c\n");
    // depot/rel lies outside the posted Path, so its file must not arrive with the others.
    EXPECT_EQ(Read(Local("depot/rel/a.txt")), "(missing)");

    // Synced files are no longer offered for removal only when absent:
    // now the remove form lists them, and removing one deletes it.
    std::string remove = Page("/@md=d@//depot/main/?ac=37");
    EXPECT_TRUE(Has(remove, "Remove from Workspace:")) << remove;
    EXPECT_TRUE(Has(remove, "name=\"isRemove\" value=\"1\"")) << remove;
    EXPECT_TRUE(Has(remove, "?ac=86&amp;lac=37")) << remove;
    EXPECT_TRUE(Has(remove, "value=\"" + Shown("//alice-ws/depot/main/a.txt") + "\"")) << remove;
    // Option=rev with revVal=none becomes the suffix #none on the file's path, and syncing to that
    // takes the file out of the workspace. Files=selected makes the File field count, so the rest
    // of the folder stays.
    HttpAnswer gone = Submit("/@md=d@//depot/main/?ac=86&lac=37",
                             "Option=rev&revVal=none&isRemove=1&Files=selected&"
                             "File=%2F%2Fdepot%2Fmain%2Fa.txt&formActions=sync&sync=Remove");
    ASSERT_EQ(gone.status, 200) << gone.raw;
    // access returns 0 for a file that exists, so any other result means it is gone.
    EXPECT_NE(access(Local("depot/main/a.txt").c_str(), F_OK), 0) << gone.body;
    // One command for each post, in order: "and subdirectories" turned the folder into
    // //depot/main/..., and fetching the two forms ran no sync.
    EXPECT_EQ(CommandArgs("sync"),
              (std::vector<std::string>{"//depot/main/...", "//depot/main/a.txt#none"}));
}

TEST_F(SyncForms, ChangelistAndLabelVariants)
{
    std::string change = Page("/@md=d@//depot/main/?ac=134&sr=1");
    EXPECT_TRUE(Has(change, "Sync to Changelist #1:")) << change;
    EXPECT_TRUE(Has(change, "name=\"Option\" value=\"atChange\"")) << change;
    EXPECT_TRUE(Has(change, "name=\"atChangeVal\" value=\"1\"")) << change;
    EXPECT_TRUE(Has(change, "?ac=86&amp;sr=1&amp;lac=134")) << change;
    // Without sr there is no changelist to sync to, so the page must show the message and no form.
    // The quotes in the message may come escaped or plain; both are accepted.
    std::string noRev = Page("/@md=d@//depot/main/?ac=134");
    EXPECT_TRUE(Has(noRev, "Unintelligible revision spec"
                           "ification &#x27;&#x27; - unable to process!") ||
                Has(noRev, "Unintelligible revision spec"
                           "ification '' - unable to process!"))
        << noRev;
    EXPECT_FALSE(Has(noRev, "Sync to Changelist")) << noRev;
    std::string label = Page("/@md=d@//depot/main/?ac=114&sr=rel1");
    EXPECT_TRUE(Has(label, "Sync Workspace to Label rel1:")) << label;
    EXPECT_TRUE(Has(label, "name=\"atVal\" value=\"rel1\"")) << label;
    HttpAnswer at1 = Submit("/@md=d@//depot/main/?ac=86&sr=1&lac=134",
                            "Option=atChange&atChangeVal=1&Files=in&Path=%2F%2Fdepot%2Fmain%2F&"
                            "dirVal=and+subdirectories&formActions=sync&sync=Sync");
    ASSERT_EQ(at1.status, 200) << at1.raw;
    // This file shows that the sync really ran; without it, the missing c.txt below would prove
    // nothing.
    EXPECT_EQ(Read(Local("depot/main/a.txt")), "a\n");
    EXPECT_EQ(Read(Local("depot/main/c.txt")), "(missing)") << "c.txt came in change 3";
}

TEST_F(SyncForms, SubmitSelectionAndFilesMatching)
{
    std::string all = Page("/@md=d@//depot/main/?ac=32");
    EXPECT_TRUE(Has(all, "BEGIN SUBMITDEF PANE")) << all;
    EXPECT_TRUE(Has(all, "Select files to submit:")) << all;
    EXPECT_TRUE(Has(all, "All opened files")) << all;
    EXPECT_TRUE(Has(all, "name=\"Path\" value=\"" + Shown("//depot/main/") + "\"")) << all;
    EXPECT_TRUE(Has(all, "?ac=23")) << all;
    EXPECT_TRUE(Has(all, "name=\"submitFiles\" value=\"Continue\"")) << all;

    // The sync puts c.txt into the workspace so that the next post can open it for edit. The page
    // for ac=45 is then asked about an opened file.
    ASSERT_EQ(Submit("/@md=d@//depot/main/?ac=86",
                     "Files=selected&File=%2F%2Fdepot%2Fmain%2Fc.txt&sync=Sync")
                  .status,
              200);
    ASSERT_EQ(Submit("/@md=d@//depot/main/?ac=87",
                     "Files=selected&File=%2F%2Fdepot%2Fmain%2Fc.txt&edit=Open+for+edit")
                  .status,
              200);
    std::string one = Page("/@md=d@//depot/main/c.txt?ac=45");
    EXPECT_TRUE(Has(one, "id=\"Filesfile\"")) << one;
    EXPECT_TRUE(Has(one, "name=\"File\" value=\"" + Shown("//depot/main/c.txt") + "\"")) << one;
    EXPECT_TRUE(Has(one, "name=\"Path\" value=\"" + Shown("//depot/main/") + "\"")) << one;

    std::string match = Page("/@md=d@//depot/main/?ac=61");
    EXPECT_TRUE(Has(match, "BEGIN MATCH PANE")) << match;
    EXPECT_TRUE(Has(match, "Files matching " + Shown("//depot/main/"))) << match;
    EXPECT_TRUE(Has(match, "name=\"Pattern\"")) << match;
    EXPECT_TRUE(Has(match, "?ac=94")) << match;
    // Only the page for the single file asks for opened files. The folder's selection form offers
    // its choices without running the command.
    EXPECT_EQ(CommandArgs("opened"), std::vector<std::string>{"-c default //depot/main/c.txt"});
}

// "Files matching" (61) posts the typed pattern to 94, which leads to the
// folder's listing of the files that match it (30): the pattern reaches
// the listing and the server; an empty pattern lists every file.
TEST_F(SyncForms, FilesMatchingListsTheTypedPattern)
{
    HttpAnswer typed = Submit("/@md=d@//depot/main/?ac=94", "Pattern=c%2A");
    // Integer division accepts any redirect status: 302 / 100 is 3.
    ASSERT_EQ(typed.status / 100, 3) << typed.raw;
    ASSERT_NE(typed.Header("location"), nullptr);
    std::string location = *typed.Header("location");
    EXPECT_NE(location.find("pat=c*"), std::string::npos) << location;
    EXPECT_EQ(location.substr(location.size() - 6), "?ac=30") << location;
    // Cuts scheme and host from the absolute location, since Page takes a path. With http the two
    // slashes are at 5, so the search for the next slash starts at 7, on the host's first
    // character, and finds the start of the path.
    std::string listing = Page(location.substr(location.find('/', location.find("//") + 2)));
    EXPECT_TRUE(Has(listing, "c.txt")) << listing;
    EXPECT_FALSE(Has(listing, "a.txt")) << listing;

    HttpAnswer empty = Submit("/@md=d@//depot/main/?ac=94", "Pattern=");
    ASSERT_EQ(empty.status / 100, 3) << empty.raw;
    EXPECT_NE(empty.Header("location")->find("pat=*"), std::string::npos)
        << *empty.Header("location");
    StopAll();
    auto fstat = CommandArgs("fstat");
    ASSERT_FALSE(fstat.empty());
    // The redirect for the empty pattern was checked but not followed, so the last fstat still
    // belongs to the c* listing. The assertion above guards back() against an empty list.
    EXPECT_NE(fstat.back().find("//depot/main/c*"), std::string::npos) << fstat.back();
}

TEST_F(SyncForms, TheFormsBuildInTheBrowser)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    for (const char *target : {"/@md=d@//depot/main/?ac=31", "/@md=d@//depot/main/?ac=32",
                               "/@md=d@//depot/main/?ac=134&sr=1"}) {
        DevToolsPage page = InBrowser(target);
        ASSERT_TRUE(page.loaded) << page.error;
        // exceptions[0] is evaluated only when the check fails, and then the list has at least one
        // entry.
        EXPECT_TRUE(page.exceptions.empty()) << target << "\n" << page.exceptions[0];
        EXPECT_TRUE(Has(page.value, "name=\"Run\"")) << target << "\n" << page.value;
    }
}

// The forms shown a depot of hostile names: every name and URL value is
// text, never markup or script.
class HostileForms : public WorkspaceDepot {
  protected:
    void SetUp() override
    {
        // The base class's SetUp is not called, so this depot takes the place of the usual one.
        // The model server has to be up before the web server is started against it. A failed
        // assertion leaves SetUp at once, and gtest then skips the test body.
        ASSERT_TRUE(
            server.StartModelFile(std::string(Q9_SOURCE_DIR) + "/tests/data/depots/escaping.txt"));
        ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    }
};

TEST_F(HostileForms, NamesStayText)
{
    const std::string folder = "/@md=d@//depot/dir%20%3Cwith%3E%20%26%20spaces/";
    for (const char *ac : {"31", "37", "32", "38", "34", "61"}) {
        std::string page = Page(folder + "?ac=" + ac);
        // Both checks are needed: the escaped name proves that the folder is shown at all, since a
        // page without it would also pass the check for raw markup.
        EXPECT_TRUE(Has(page, "&lt;with&gt; &amp; spaces")) << ac << "\n" << page;
        EXPECT_FALSE(Has(page, "<with>")) << ac << "\n" << page;
    }
    HttpAnswer submit =
        Submit("/@md=d@//?ac=23", "Files=in&Path=%2F%2Fdepot%2Fdir+%3Cwith%3E+%26+spaces%2F&"
                                  "dirVal=and+subdirectories&submitFiles=Continue");
    EXPECT_EQ(submit.status, 200) << submit.raw;
    EXPECT_FALSE(Has(submit.body, "<with>")) << submit.body;
    // The changelist form must be there, so the check above is not met merely by an error page.
    EXPECT_TRUE(Has(submit.body, "name=\"spec\"")) << submit.body;
    std::string sync = Page(folder + "?ac=31");
    EXPECT_TRUE(Has(sync, "file &quot;quoted&quot;.txt")) << sync;
    // bv decodes to br&<x>" and lands in an attribute value, where an unescaped quote would end
    // the value early.
    std::string branch = Page("/@md=d@//depot/?ac=124&bv=br%26%3Cx%3E%22");
    EXPECT_TRUE(Has(branch, "name=\"Branch\" value=\"br&amp;&lt;x&gt;&quot;\"")) << branch;
    EXPECT_FALSE(Has(branch, "<x>")) << branch;
    std::string label = Page("/@md=d@//depot/?ac=114&sr=%3Cscript%3Ealert(1)%3C%2Fscript%3E");
    EXPECT_FALSE(Has(label, "<script>alert(1)")) << label;
    EXPECT_TRUE(Has(label, "&lt;script&gt;alert(1)")) << label;
    // sr decodes to 1"><b>, which would close both the attribute and its tag if it were written
    // out as it came.
    std::string change = Page("/@md=d@//depot/?ac=134&sr=1%22%3E%3Cb%3E");
    EXPECT_FALSE(Has(change, "\"><b>")) << change;
    // Here the branch name comes from a posted field and is shown again in the text of the
    // integrate command, so that output has to be escaped as well.
    HttpAnswer integ =
        Submit("/@md=d@//depot/?ac=95", "Use=b&Branch=br%26%3Cx%3E&integType=2&Pattern=...&"
                                        "formActions=integrate&integrate=Integrate");
    EXPECT_TRUE(Has(integ.body, "Integrate -b br&amp;&lt;x&gt;")) << integ.body;
    EXPECT_FALSE(Has(integ.body, "br&<x>")) << integ.body;
}

} // namespace
