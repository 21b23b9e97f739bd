// The operation processors through the real q9web against the model
// depot: a file opened for edit shows as opened on its file page and the
// folder page; reverted it no longer does; delete, lock and unlock, and a
// file type change each show on the next page. Posts that another site
// sends, and GETs that would run an operation, change nothing. The form
// readings that pick the files, the revision and the command's flags are
// checked through the command the model depot receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/web/operations/opsdepot.h"

using opsdepot::Has;
using opsdepot::kEditA;
using Processors = opsdepot::Depot;

namespace {


TEST_F(Processors, EditShowsOpenedThenRevertShowsNotOpened)
{
    ASSERT_FALSE(Has(FilePage(), "alt=\"Opened for Edit\""));
    ASSERT_FALSE(Has(FolderPage(), "alt=\"Opened for edit\""));

    HttpAnswer edit = Submit("/@md=d@//depot/main/?ac=87", kEditA);
    ASSERT_EQ(edit.status, 200) << edit.raw;
    EXPECT_TRUE(Has(edit.body, "<Title>Q9Web - Edit Result")) << edit.body;
    EXPECT_TRUE(Has(edit.body, "Edit " + Shown("//depot/main/a.txt"))) << edit.body;
    EXPECT_TRUE(Has(edit.body, "opened for edit")) << edit.body;

    // The state holds across connections: the next pages show it.
    EXPECT_TRUE(Has(FilePage(), "alt=\"Opened for Edit\""));
    EXPECT_TRUE(Has(FolderPage(), "alt=\"Opened for edit\""));

    HttpAnswer revert = Submit("/@md=d@//depot/main/?ac=90",
                               "formActions=preview&formActions=revert&formActions=redisplay&"
                               "Files=selected&File=%2F%2Fdepot%2Fmain%2Fa.txt&revert=Revert");
    ASSERT_EQ(revert.status, 200) << revert.raw;
    EXPECT_TRUE(Has(revert.body, "<Title>Q9Web - Revert Result")) << revert.body;
    EXPECT_FALSE(Has(FilePage(), "alt=\"Opened for Edit\""));
    EXPECT_FALSE(Has(FolderPage(), "alt=\"Opened for edit\""));
    EXPECT_EQ(CommandArgs("edit"), std::vector<std::string>{"//depot/main/a.txt"});
    EXPECT_EQ(CommandArgs("revert"), std::vector<std::string>{"//depot/main/a.txt"});
}

TEST_F(Processors, RevertPreviewRunsWithNAndKeepsTheFileOpened)
{
    ASSERT_EQ(Submit("/@md=d@//depot/main/?ac=87", kEditA).status, 200);
    HttpAnswer a = Submit("/@md=d@//depot/main/?ac=90",
                          "formActions=preview&formActions=revert&Files=selected&"
                          "OptionChg=1&changelistVal=default&"
                          "File=%2F%2Fdepot%2Fmain%2Fa.txt&preview=Preview");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "<Title>Q9Web - Revert Preview Result")) << a.body;
    EXPECT_TRUE(Has(a.body, "Revert -n -c default " + Shown("//depot/main/a.txt"))) << a.body;
    EXPECT_TRUE(Has(FilePage(), "alt=\"Opened for Edit\""));
}

TEST_F(Processors, LockUnlockDeleteAndTypeChangeShowOnTheNextPage)
{
    ASSERT_EQ(Submit("/@md=d@//depot/main/?ac=87", kEditA).status, 200);
    const std::string a = "Files=selected&File=%2F%2Fdepot%2Fmain%2Fa.txt";
    ASSERT_EQ(Submit("/@md=d@//depot/main/?ac=91", a + "&lock=Lock").status, 200);
    EXPECT_TRUE(Has(FilePage(), "alt=\"Locked by You\""));
    ASSERT_EQ(Submit("/@md=d@//depot/main/?ac=92", a + "&unlock=Unlock").status, 200);
    EXPECT_FALSE(Has(FilePage(), "alt=\"Locked by You\""));

    HttpAnswer type =
        Submit("/@md=d@//depot/main/?ac=96", a + "&basicType=binary&fileRevs=def&xmod=x");
    ASSERT_EQ(type.status, 200) << type.raw;
    EXPECT_TRUE(Has(type.body, "Reopen -t binary+x " + Shown("//depot/main/a.txt"))) << type.body;
    EXPECT_TRUE(Has(FilePage(), "binary+x")) << FilePage();

    HttpAnswer del = Submit("/@md=d@//depot/main/?ac=88",
                            "Files=selected&File=%2F%2Fdepot%2Fmain%2Fb.txt&OptionChg=1&"
                            "changelistVal=2");
    ASSERT_EQ(del.status, 200) << del.raw;
    EXPECT_TRUE(Has(del.body, "<Title>Q9Web - Delete Result")) << del.body;
    EXPECT_TRUE(Has(FilePage("b.txt"), "alt=\"Opened for Delete\"")) << FilePage("b.txt");
    EXPECT_EQ(CommandArgs("delete"), std::vector<std::string>{"-c 2 //depot/main/b.txt"});
}

TEST_F(Processors, CrossSitePostAndGetChangeNothing)
{
    HttpAnswer post = Post("/@md=d@//depot/main/?ac=87", kEditA,
                           {"Origin: http://evil.example"});
    EXPECT_EQ(post.status, 403) << post.raw;
    HttpAnswer postNoOrigin = Post("/@md=d@//depot/main/?ac=87", kEditA);
    EXPECT_EQ(postNoOrigin.status, 403) << postNoOrigin.raw;
    HttpAnswer get = Get(std::string("/@md=d@//depot/main/?ac=87&") + kEditA,
                         {"Referer: http://evil.example/page"});
    EXPECT_EQ(get.status, 403) << get.raw;
    HttpAnswer lockGet = Get("/@md=d@//depot/main/a.txt?ac=91",
                             {"Referer: http://evil.example/page"});
    EXPECT_EQ(lockGet.status, 403) << lockGet.raw;
    // The page that follows asks the server after the refusals: the file
    // is still not opened, and no edit ever reached the server.
    EXPECT_FALSE(Has(FilePage(), "alt=\"Opened for Edit\""));
    EXPECT_TRUE(CommandArgs("edit").empty());
}

// Form values that would become flags or odd revisions are refused
// before anything runs; the model depot sees no command.
TEST_F(Processors, HostileFieldsRunNothing)
{
    struct Case {
        const char *body;
        const char *shown;
    } cases[] = {
        {"Files=selected&File=-a", "Error: Invalid file name: -a"},
        {"Files=selected", "Error: No files were selected."},
        {"Files=in&Path=-c&dirVal=at+this+level+only", "Error: Invalid path: -c"},
        {"Files=changelist&changelistVal=-x", "Error: Invalid changelist: -x"},
        {"OptionChg=1&changelistVal=1%20-f&Files=selected&File=%2F%2Fdepot%2Fmain%2Fa.txt",
         "Error: Invalid changelist: 1 -f"},
        {"Files=selected&File=%2F%2Fdepot%2Fmain%2Fa.txt&Option=rev&revVal=1+-n",
         "Error: Invalid revision: 1 -n"},
        {"Files=selected&File=%2F%2Fdepot%2Fmain%2Fa.txt&Option=at&atVal=x%23head",
         "Error: Invalid revision: x#head"},
        {"Files=selected&File=%2F%2Fdepot%2Fmain%2Fa.txt&Option=atChange&atChangeVal=1%2Cx",
         "Error: Invalid revision: 1,x"},
        {"Files=entered&LocalPath=%2Fetc%2F&File=passwd",
         "Error: The directory is not inside the client&#x27;s root: &#x2F;etc"},
        {"Files=inAdd&LocalPath=%2F&dirVal=and+subdirectories",
         "Error: The directory is not inside the client&#x27;s root: &#x2F;</font>"},
    };
    for (const Case &c : cases) {
        HttpAnswer a = Submit("/@md=d@//depot/main/?ac=87", c.body);
        EXPECT_EQ(a.status, 200) << c.body;
        EXPECT_TRUE(Has(a.body, c.shown)) << c.body << "\n" << a.body;
    }
    HttpAnswer link = Submit("/@md=d@//depot/main/?ac=96",
                             "Files=selected&File=%2F%2Fdepot%2Fmain%2Fa.txt&basicType=symlink");
    // The test's browser is local: the link type is allowed to it.
    EXPECT_TRUE(Has(link.body, "Reopen -t symlink")) << link.body;
    EXPECT_TRUE(CommandArgs("edit").empty());
}

TEST_F(Processors, RevisionSuffixesAndFileSelections)
{
    struct Case {
        const char *body;
        const char *args;
    } cases[] = {
        {"Files=selected&File=%2F%2Fdepot%2Fmain%2Fa.txt&Option=rev&revVal=%231",
         "//depot/main/a.txt#1"},
        {"Files=selected&File=%2F%2Fdepot%2Fmain%2Fa.txt&Option=rev&revVal=1",
         "//depot/main/a.txt#1"},
        {"Files=selected&File=%2F%2Fdepot%2Fmain%2Fa.txt&Option=head", "//depot/main/a.txt#head"},
        {"Files=selected&File=%2F%2Fdepot%2Fmain%2Fa.txt%0D%0A%2F%2Fdepot%2Fmain%2Fb.txt%0D%0A",
         "//depot/main/a.txt //depot/main/b.txt"},
        {"Files=in&Path=%2F%2Fdepot%2Fmain%2F&dirVal=at+this+level+only", "//depot/main/*"},
        {"Files=in&Path=%2F%2Fdepot%2F&dirVal=and+subdirectories&Option=atChange&"
         "atChangeVal=1&OptionSync=restricted",
         "//depot/...@1,1"},
    };
    std::vector<std::string> expected;
    for (const Case &c : cases) {
        HttpAnswer a = Submit("/@md=d@//depot/main/?ac=91", c.body);
        EXPECT_EQ(a.status, 200) << c.body;
        expected.push_back(c.args);
    }
    EXPECT_EQ(CommandArgs("lock"), expected);
}

TEST_F(Processors, RedisplayAnswersAPostWithSeeOther)
{
    HttpAnswer a = Submit("/@md=d@//depot/main/?ac=87",
                          "formActions=edit&formActions=redisplay&CheckOption=unchecked&"
                          "redisplay=Redisplay");
    EXPECT_EQ(a.status, 303) << a.raw;
    const std::string *location = a.Header("location");
    ASSERT_NE(location, nullptr) << a.raw;
    EXPECT_TRUE(Has(*location, "?ac=33&uch=1")) << *location;
    EXPECT_TRUE(CommandArgs("edit").empty());
}

TEST_F(Processors, AGetOfAProcessorRunsNothing)
{
    HttpAnswer a = Get("/@md=d@//depot/main/?ac=87", {"Referer: " + Url("/")});
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(Has(a.body, "Requested URL is invalid in this context.")) << a.body;
    EXPECT_TRUE(Has(a.body, "<Title>Q9Web - Error")) << a.body;
    EXPECT_TRUE(CommandArgs("edit").empty());
}

TEST_F(Processors, FilePageAfterEditBuildsInTheBrowser)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_EQ(Submit("/@md=d@//depot/main/?ac=87", kEditA).status, 200);
    BrowserPage page = Chromium::DumpDom(Url("/@md=d@//depot/main/a.txt?ac=22"));
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_FALSE(page.ScriptError()) << page.ConsoleText();
    EXPECT_TRUE(Has(page.dom, "Opened for Edit"));
}

} // namespace

namespace {

// The edit forms of the Action menu: for a folder, the files not yet
// opened with the user's own pending changelists to choose from; for a
// single file, the file as a hidden field. Posting the form opens the
// file.
TEST_F(Processors, EditFormListsFilesAndPostsToTheEditProcessor)
{
    std::string folder = Page("/@md=d@//depot/main/?ac=33");
    EXPECT_TRUE(Has(folder, "<Title>Q9Web - Open for edit")) << folder;
    EXPECT_TRUE(Has(folder, "BEGIN EDIT PANE")) << folder;
    EXPECT_TRUE(Has(folder, "?ac=87")) << folder;
    EXPECT_TRUE(Has(folder, "name=\"changelistVal\"")) << folder;
    EXPECT_TRUE(Has(folder, "<Option>\n2\n")) << folder;
    EXPECT_TRUE(Has(folder, "value=\"" + Shown("//alice-ws/depot/main/a.txt") + "\"")) << folder;
    EXPECT_TRUE(Has(folder, "END EDIT PANE")) << folder;

    ASSERT_EQ(Submit("/@md=d@//depot/main/?ac=87", kEditA).status, 200);
    // An opened file is no longer offered.
    folder = Page("/@md=d@//depot/main/?ac=33");
    EXPECT_FALSE(Has(folder, "value=\"" + Shown("//alice-ws/depot/main/a.txt") + "\"")) << folder;
    EXPECT_TRUE(Has(folder, "value=\"" + Shown("//alice-ws/depot/main/b.txt") + "\"")) << folder;

    std::string file = Page("/@md=d@//depot/main/b.txt?ac=46");
    EXPECT_TRUE(Has(file, "type=\"hidden\" name=\"File\" value=\"" +
                              Shown("//depot/main/b.txt") + "\""))
        << file;
    EXPECT_TRUE(Has(file, "name=\"basicType\"")) << file;
    EXPECT_TRUE(CommandArgs("fstat").size() >= 3);
}

// From the file page (its state names the current file) the result is
// shown inside the file page, which already shows the file opened.
TEST_F(Processors, EditFromTheFilePageShowsTheResultInIt)
{
    HttpAnswer a = Submit("/@md=d&cdf=//depot/main/a.txt@//depot/main/a.txt?ac=87", kEditA);
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "BEGIN FILEBROWSER PANE")) << a.body;
    EXPECT_TRUE(Has(a.body, "opened for edit")) << a.body;
    EXPECT_TRUE(Has(a.body, "alt=\"Opened for Edit\"")) << a.body;
}

TEST_F(Processors, DeleteFormPostsToTheDeleteProcessor)
{
    std::string folder = Page("/@md=d@//depot/main/?ac=35");
    EXPECT_TRUE(Has(folder, "BEGIN DELETE PANE")) << folder;
    EXPECT_TRUE(Has(folder, "Open for Delete:")) << folder;
    EXPECT_TRUE(Has(folder, "?ac=88")) << folder;
    EXPECT_TRUE(Has(folder, "value=\"" + Shown("//alice-ws/depot/main/b.txt") + "\"")) << folder;
    EXPECT_FALSE(Has(folder, "name=\"basicType\"")) << folder;
    EXPECT_TRUE(Has(folder, "name=\"delete\" value=\"Open for delete\"")) << folder;
    std::string file = Page("/@md=d@//depot/main/b.txt?ac=47");
    EXPECT_TRUE(Has(file, "type=\"hidden\" name=\"File\" value=\"" +
                              Shown("//depot/main/b.txt") + "\""))
        << file;
    HttpAnswer del = Submit("/@md=d@//depot/main/?ac=88",
                            "formActions=delete&formActions=redisplay&Files=selected&"
                            "File=%2F%2Fdepot%2Fmain%2Fb.txt&delete=Open+for+delete");
    ASSERT_EQ(del.status, 200) << del.raw;
    EXPECT_TRUE(Has(FilePage("b.txt"), "alt=\"Opened for Delete\""));
}

TEST_F(Processors, MenuItemsOutsideTheMenuAreInvalid)
{
    std::string page = Page("/@md=d@//depot/main/?ac=140");
    EXPECT_TRUE(Has(page, "Requested URL is invalid in this context.")) << page;
    EXPECT_FALSE(Has(page, "is not available yet")) << page;
    page = Page("/@md=d@//depot/main/?ac=63");
    EXPECT_TRUE(Has(page, "Pending integrations currently not supported.")) << page;
}

// In the browser: from the file page, the single-file edit form is
// fetched and posted as the browser posts it (with its own Origin), and
// the result page says the file was opened.
TEST_F(Processors, EditFormPostedFromTheBrowserOpensTheFile)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    const std::string script =
        "(function(){"
        "var x=new XMLHttpRequest();x.open('GET','/@md=d@//depot/main/a.txt?ac=46',false);"
        "x.send();"
        "var d=new DOMParser().parseFromString(x.responseText,'text/html');"
        "var f=d.forms['Run'];if(!f)return 'no form';"
        "var data=new URLSearchParams(new FormData(f));data.append('edit','Open for edit');"
        "var p=new XMLHttpRequest();"
        "p.open('POST',new URL(f.getAttribute('action'),"
        "location.origin+'/@md=d@//depot/main/a.txt').href,false);"
        "p.setRequestHeader('Content-Type','application/x-www-form-urlencoded');"
        "p.send(data.toString());"
        "var r=new DOMParser().parseFromString(p.responseText,'text/html');"
        "return p.status+'|'+r.title+'|'+(p.responseText.indexOf('opened for edit')>=0);"
        "})()";
    DevToolsPage page = DevToolsPage::Load(Url("/@md=d@//depot/main/a.txt?ac=22"), script);
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_TRUE(page.exceptions.empty()) << page.exceptions[0];
    EXPECT_TRUE(Has(page.value, "200|Q9Web - Edit Result")) << page.value;
    EXPECT_TRUE(Has(page.value, "|true")) << page.value;
    EXPECT_TRUE(Has(FilePage(), "alt=\"Opened for Edit\""));
}

} // namespace

namespace {

class HostileNames : public Processors {
  protected:
    HostileNames() { fixtureFile = "/tests/data/depots/escaping.txt"; }
};

// Names with markup, quotes and ampersands reach the forms and the result
// pages as text, and a posted hostile name is opened as the file it names.
TEST_F(HostileNames, FormsAndResultsKeepNamesAsText)
{
    std::string form = Page("/@md=d@//depot/dir%20%3Cwith%3E%20%26%20spaces/?ac=33");
    EXPECT_TRUE(Has(form, "BEGIN EDIT PANE")) << form;
    EXPECT_TRUE(Has(form, "file &quot;quoted&quot;.txt")) << form;
    EXPECT_FALSE(Has(form, "<with>")) << form;
    HttpAnswer edit = Submit("/@md=d@//depot/?ac=87",
                             "Files=selected&File=%2F%2Fdepot%2Fdir+%3Cwith%3E+%26+spaces%2F"
                             "file+%22quoted%22.txt&edit=Open+for+edit");
    ASSERT_EQ(edit.status, 200) << edit.raw;
    EXPECT_FALSE(Has(edit.body, "<with>")) << edit.body;
    EXPECT_TRUE(Has(edit.body, "&lt;with&gt; &amp; spaces")) << edit.body;
    EXPECT_TRUE(Has(edit.body, "opened for edit")) << edit.body;
    EXPECT_FALSE(Has(edit.body, "<script>alert")) << edit.body;
}

} // namespace
