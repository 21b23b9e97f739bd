// The option forms of the Action menu through the real q9web against the
// model depot: the lock, unlock, revert and filetype forms list what they
// should and their posts change what the next page shows; the revert
// preview shows what would happen and its own form carries it out; the
// confirmation pages before a delete or a revert; the one-file commands
// and the spec deletes. Posts and GETs that another site sends change
// nothing on the server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/web/operations/opsdepot.h"

using opsdepot::Has;
using opsdepot::kEditA;

namespace {

// The fixture for the option forms. The tests read the HTML as text: they cut out one pane, look
// for exact fragments in it, then send the post a browser would send and check both the next page
// and the arguments the server was given. Expected fragments are therefore written as they stand
// in the markup, with a slash in a value as &#x2F;, while post bodies have the same slash as %2F.
class MenuForms : public opsdepot::Depot {
  protected:
    // Opens a.txt for edit, the state that most of these forms need before they have a file to
    // list. An ASSERT returns only from the function it stands in, so when the edit fails the test
    // is marked failed but its body still goes on.
    void EditA() { ASSERT_EQ(Submit("/@md=d@//depot/main/?ac=87", kEditA).status, 200); }
    // The hidden inputs of a form, in order, as name=value.
    static std::vector<std::string> Hidden(const std::string &html)
    {
        std::vector<std::string> out;
        // Only inputs that write type, name and value in this order, with one blank between type
        // and name, are seen. Names and values come back still escaped, so a test compares them
        // with the markup and not with the decoded text.
        const std::string tag = "type=\"hidden\" name=\"";
        for (size_t at = html.find(tag); at != std::string::npos; at = html.find(tag, at + 1)) {
            size_t name = at + tag.size();
            size_t nameEnd = html.find('"', name);
            size_t value = html.find("value=\"", nameEnd);
            if (value == std::string::npos)
                break;
            // Steps over the seven characters of value=" so that the substring starts at the value
            // itself and runs up to its closing quote.
            value += 7;
            out.push_back(html.substr(name, nameEnd - name) + "=" +
                          html.substr(value, html.find('"', value) - value));
        }
        return out;
    }
    // The part of a page between a pane's markers.
    static std::string Pane(const std::string &page, const std::string &name)
    {
        size_t begin = page.find("BEGIN " + name + " PANE");
        size_t end = page.find("END " + name + " PANE");
        // A page without both markers gives an empty string. Every "is not there" check would pass
        // on that, so tests that mainly look for missing text assert first that the pane isn't
        // empty.
        if (begin == std::string::npos || end == std::string::npos)
            return "";
        // The text ends just before the END marker, so that marker can be counted only in the
        // whole page, never in the returned pane.
        return page.substr(begin, end - begin);
    }
};

// The folder forms name files in client syntax, //alice-ws/depot/main/a.txt, as the value to post
// back. The closing quote is part of the fragment, so a longer name that begins the same way
// doesn't match.
const char kFileA[] = "value=\"&#x2F;&#x2F;alice-ws&#x2F;depot&#x2F;main&#x2F;a.txt\"";
const char kFileB[] = "value=\"&#x2F;&#x2F;alice-ws&#x2F;depot&#x2F;main&#x2F;b.txt\"";

// Follows one file through the whole cycle: not opened, opened and offered for locking, locked and
// offered for unlocking, unlocked. The steps build on each other, since each form lists only files
// in the state that the step before left behind.
TEST_F(MenuForms, LockFormListsOpenedFilesAndLocksThem)
{
    std::string empty = Pane(Page("/@md=d@//depot/main/?ac=40"), "LOCK");
    ASSERT_FALSE(empty.empty());
    // Nothing opened: only the folder's choice, checked.
    EXPECT_FALSE(Has(empty, "name=\"File\"")) << empty;
    EXPECT_TRUE(Has(empty, "value=\"in\" checked")) << empty;

    EditA();
    std::string form = Page("/@md=d@//depot/main/?ac=40");
    std::string pane = Pane(form, "LOCK");
    EXPECT_TRUE(Has(form, "<Title>Q9Web - Lock")) << form;
    EXPECT_TRUE(Has(pane, "Lock:")) << pane;
    EXPECT_TRUE(Has(pane, "?ac=91")) << pane;
    EXPECT_TRUE(Has(pane, "Lock files in changelist")) << pane;
    EXPECT_TRUE(Has(pane, "<Option>\n2\n")) << pane;
    EXPECT_TRUE(Has(pane, kFileA)) << pane;
    EXPECT_FALSE(Has(pane, kFileB)) << pane; // not opened
    EXPECT_TRUE(Has(pane, "name=\"lock\" value=\"Lock\"")) << pane;

    // The post names the file in the client syntax that the form offered. The field lock=Lock is
    // the button, and Files=selected makes the File value count rather than a folder or a
    // changelist.
    HttpAnswer lock = Submit("/@md=d@//depot/main/?ac=91",
                             "formActions=lock&formActions=redisplay&Files=selected&"
                             "File=%2F%2Falice-ws%2Fdepot%2Fmain%2Fa.txt&lock=Lock");
    ASSERT_EQ(lock.status, 200) << lock.raw;
    EXPECT_TRUE(Has(FilePage(), "alt=\"Locked by You\""));
    // A locked file is no longer offered for locking, and is for unlocking.
    EXPECT_FALSE(Has(Pane(Page("/@md=d@//depot/main/?ac=40"), "LOCK"), kFileA));
    std::string unlock = Pane(Page("/@md=d@//depot/main/?ac=41"), "UNLOCK");
    EXPECT_TRUE(Has(unlock, kFileA)) << unlock;
    EXPECT_TRUE(Has(unlock, "Unlock files in changelist")) << unlock;
    EXPECT_TRUE(Has(unlock, "name=\"unlock\" value=\"Unlock\"")) << unlock;
    // Unlocks by changelist instead of by file, so the post carries no File field. The command
    // must then be exactly "-c default" with no path after it, which the comparison of the whole
    // list below checks together with the number of runs.
    HttpAnswer u = Submit("/@md=d@//depot/main/?ac=92",
                          "formActions=unlock&formActions=redisplay&Files=changelist&"
                          "changelistVal=default&unlock=Unlock");
    ASSERT_EQ(u.status, 200) << u.raw;
    EXPECT_FALSE(Has(FilePage(), "alt=\"Locked by You\""));
    EXPECT_EQ(CommandArgs("unlock"), std::vector<std::string>{"-c default"});
}

// The preview must change nothing and still carry enough in its own form to repeat the request for
// real. The test checks the hidden fields of that form and then sends them by hand, so the post
// further down has to be kept in step with the expected list.
TEST_F(MenuForms, RevertFormPreviewThenRepost)
{
    EditA();
    std::string form = Page("/@md=d@//depot/main/?ac=42");
    std::string pane = Pane(form, "REVERT");
    EXPECT_TRUE(Has(pane, "Revert:")) << pane;
    EXPECT_TRUE(Has(pane, "name=\"OptionUnch\" value=\"unchanged\"")) << pane;
    EXPECT_TRUE(Has(pane, "Restrict to changelist")) << pane;
    EXPECT_TRUE(Has(pane, kFileA)) << pane;
    EXPECT_TRUE(Has(pane, "&#x2F;&#x2F;depot&#x2F;main&#x2F;a.txt edit")) << pane;
    EXPECT_TRUE(Has(pane, "All Files")) << pane;
    // The server can preview a revert.
    EXPECT_TRUE(Has(pane, "name=\"preview\" value=\"Preview Revert\"")) << pane;
    EXPECT_TRUE(Has(pane, "name=\"revert\" value=\"Revert\"")) << pane;

    HttpAnswer preview =
        Submit("/@md=d@//depot/main/?ac=90",
               "formActions=revert&formActions=redisplay&formActions=preview&Files=selected&"
               "File=%2F%2Falice-ws%2Fdepot%2Fmain%2Fa.txt&OptionChg=changelist&"
               "changelistVal=default&preview=Preview+Revert");
    ASSERT_EQ(preview.status, 200) << preview.raw;
    std::string shown = Pane(preview.body, "PREVIEW");
    EXPECT_TRUE(Has(preview.body, "<Title>Q9Web - Revert Preview Result")) << preview.body;
    EXPECT_TRUE(Has(shown, "Preview Revert:")) << shown;
    // The blank at the end matters: a file argument has to follow the changelist, so the
    // restriction to the default changelist and the selected file are both in force.
    EXPECT_TRUE(Has(shown, "Revert -n -c default ")) << shown;
    EXPECT_TRUE(Has(shown, "reverted")) << shown;
    EXPECT_TRUE(Has(FilePage(), "alt=\"Opened for Edit\"")); // -n changed nothing
    std::vector<std::string> hidden = Hidden(shown);
    // The preview was posted with three formActions values: revert, redisplay and preview. Only
    // revert comes back in the form, because a preview value carried along would make the second
    // post a preview again. The comparison also fixes the order and shows that no other hidden
    // field is added.
    std::vector<std::string> expected = {
        "Files=selected", "OptionChg=changelist", "changelistVal=default",
        "File=&#x2F;&#x2F;alice-ws&#x2F;depot&#x2F;main&#x2F;a.txt", "formActions=revert"};
    EXPECT_EQ(hidden, expected) << shown;
    EXPECT_TRUE(Has(shown, "name=\"revert\" value=\"Revert\"")) << shown;
    EXPECT_TRUE(Has(shown, "?ac=90")) << shown;

    // The re-post form, as the browser sends it: the revert runs for real.
    HttpAnswer revert = Submit("/@md=d@//depot/main/?ac=90",
                               "Files=selected&OptionChg=changelist&changelistVal=default&"
                               "File=%2F%2Falice-ws%2Fdepot%2Fmain%2Fa.txt&"
                               "formActions=revert&revert=Revert");
    ASSERT_EQ(revert.status, 200) << revert.raw;
    EXPECT_TRUE(Has(revert.body, "<Title>Q9Web - Revert Result")) << revert.body;
    EXPECT_FALSE(Has(FilePage(), "alt=\"Opened for Edit\""));
    // One entry for each run, in order. The two differ only in -n, which shows that the real
    // revert had the same scope as the one that was previewed.
    EXPECT_EQ(CommandArgs("revert"),
              (std::vector<std::string>{"-n -c default //alice-ws/depot/main/a.txt",
                                        "-c default //alice-ws/depot/main/a.txt"}));
}

// Each form that two commands fill (the user's pending changelists, then
// the files) offers the own changelist in a closed choice, heads its file
// rows once, and ends once.
TEST_F(MenuForms, FormsFilledByTwoCommandsEndOnce)
{
    struct Form {
        const char *target, *pane;
    };
    // The pane name is both the marker to cut at and the one counted below. Five targets are the
    // folder, while the add form is asked for a single file name, one.txt.
    const Form kForms[] = {
        {"/@md=d@//depot/main/?ac=33", "EDIT"},     {"/@md=d@//depot/main/?ac=35", "DELETE"},
        {"/@md=d@//depot/main/?ac=40", "LOCK"},     {"/@md=d@//depot/main/?ac=41", "UNLOCK"},
        {"/@md=d@//depot/main/?ac=42", "REVERT"},   {"/@md=d@//depot/main/one.txt?ac=105", "ADD"},
    };
    auto count = [](const std::string &text, const std::string &part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    // Without an opened file some of these forms would have no file rows, and the heading that
    // belongs to the rows couldn't be counted.
    EditA();
    for (const Form &f : kForms) {
        SCOPED_TRACE(f.target);
        std::string page = Page(f.target);
        std::string pane = Pane(page, f.pane);
        ASSERT_FALSE(pane.empty()) << page;
        EXPECT_TRUE(Has(pane, "<Option>\n2\n")) << pane;
        // The first command fills the changelist choice and the second the rows. A choice left
        // open between them would take in the rows that follow, which shows as more opening than
        // closing tags.
        EXPECT_EQ(count(pane, "<Select"), count(pane, "</Select>")) << pane;
        EXPECT_EQ(count(pane, ">Files:<"), 1) << pane;
        EXPECT_EQ(count(pane, "</Form>"), 1) << pane;
        // Counted in the whole page because the pane stops at the first END marker: a second end
        // written by the other command would lie outside it.
        EXPECT_EQ(count(page, "END " + std::string(f.pane) + " PANE"), 1) << page;
        // If </Form> were missing, find would give npos, the largest value, and this comparison
        // would pass. The count of exactly one above rules that out.
        EXPECT_LT(pane.find(">Files:<"), pane.find("</Form>")) << pane;
    }
}

// With no opened file the form falls back to the folder as a whole, and that choice is checked
// from the start. At the depot root the choice is not offered but fixed: Files=in goes along as a
// hidden field.
TEST_F(MenuForms, RevertFormWithNothingOpened)
{
    std::string pane = Pane(Page("/@md=d@//depot/main/?ac=42"), "REVERT");
    ASSERT_FALSE(pane.empty());
    EXPECT_FALSE(Has(pane, "name=\"File\"")) << pane;
    EXPECT_TRUE(Has(pane, "value=\"all\"")) << pane;
    EXPECT_TRUE(Has(pane, "value=\"in\" checked")) << pane;
    std::string root = Pane(Page("/@md=d@//?ac=42"), "REVERT");
    EXPECT_TRUE(Has(root, "All files in //...")) << root;
    EXPECT_TRUE(Has(root, "type=\"hidden\" name=\"Files\" value=\"in\"")) << root;
}

TEST_F(MenuForms, FiletypeFormsAndReopen)
{
    EditA();
    std::string folder = Pane(Page("/@md=d@//depot/main/?ac=36"), "FILE TYPE");
    EXPECT_TRUE(Has(folder, "Change Filetype:")) << folder;
    EXPECT_TRUE(Has(folder, "?ac=96")) << folder;
    EXPECT_TRUE(Has(folder, "name=\"basicType\"")) << folder;
    EXPECT_TRUE(Has(folder, kFileA)) << folder;
    EXPECT_FALSE(Has(folder, kFileB)) << folder; // only opened files
    EXPECT_TRUE(Has(folder, "#1&#x2F;1 text")) << folder;
    EXPECT_TRUE(Has(folder, "name=\"reopen\" value=\"Change Filetype\"")) << folder;

    // The type is put together from separate fields: basicType=binary gives the base and xmod=x
    // the modifier, so the file page shows binary+x. The value fileRevs=def adds nothing to it.
    HttpAnswer reopen = Submit("/@md=d@//depot/main/?ac=96",
                               "formActions=reopen&formActions=redisplay&Files=selected&"
                               "File=%2F%2Falice-ws%2Fdepot%2Fmain%2Fa.txt&basicType=binary&"
                               "fileRevs=def&xmod=x&reopen=Change+Filetype");
    ASSERT_EQ(reopen.status, 200) << reopen.raw;
    EXPECT_TRUE(Has(FilePage(), "binary+x"));
    // Now the rows say what the file is opened as, and the single-file
    // form starts at that type.
    folder = Pane(Page("/@md=d@//depot/main/?ac=36"), "FILE TYPE");
    EXPECT_TRUE(Has(folder, "#1&#x2F;1 text, opened as binary+x")) << folder;
    std::string file = Pane(Page("/@md=d@//depot/main/a.txt?ac=48"), "FILE TYPE");
    // The form for one file carries the path in depot syntax, as it came in the URL, unlike the
    // folder form above, whose rows use client syntax.
    EXPECT_TRUE(Has(file, "type=\"hidden\" name=\"File\" value=\"&#x2F;&#x2F;depot&#x2F;main&#x2F;"
                          "a.txt\""))
        << file;
    // The choice and the checkbox start at binary+x, the type the file is opened as, and not at
    // the text type of its revision. Otherwise posting the form unchanged would take the type
    // back.
    EXPECT_TRUE(Has(file, "<Option selected value=\"binary\">")) << file;
    EXPECT_TRUE(Has(file, "name=\"xmod\" value=\"x\" checked")) << file;
}

TEST_F(MenuForms, FiletypeFormOfAnUnknownFileHasNoButton)
{
    std::string file = Pane(Page("/@md=d@//depot/main/nosuch.txt?ac=48"), "FILE TYPE");
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(Has(file, "no such file")) << file;
    EXPECT_TRUE(Has(file, "type=\"hidden\" name=\"File\"")) << file;
    // The hidden File field is still written, so only the missing button keeps the user from
    // posting a change for a file that doesn't exist.
    EXPECT_FALSE(Has(file, "name=\"reopen\"")) << file;
}

TEST_F(MenuForms, ConfirmationPages)
{
    struct Case {
        // The last two columns serve twice: as the names of the Yes and No buttons and as the
        // formActions values, Yes first. For a folder they are revert and path, for one file
        // revertFile and file. The link of the folder case drops the "..." from its target but
        // keeps it in the text shown.
        const char *url, *title, *sentence, *link, *yes, *no;
    } cases[] = {
        {"/@md=d@/job1?ac=136", "Delete Job:", "You are about to delete job spec ",
         "job1?ac=111\">job1</a>", "deleteJob", "job"},
        {"/@md=d@/rel1?ac=137", "Delete Label Spec:", "You are about to delete label spec ",
         "rel1?ac=16\">rel1</a>", "deleteLabel", "label"},
        {"/@md=d@/br1?ac=138", "Delete Branch Spec:", "You are about to delete branch spec ",
         "br1?ac=14\">br1</a>", "deleteBranch", "branch"},
        {"/@md=d@//depot/main/a.txt?ac=145", "Revert:", "You are about to revert ",
         "a.txt?ac=22\">&#x2F;&#x2F;depot&#x2F;main&#x2F;a.txt</a>", "revertFile", "file"},
        {"/@md=d@//depot/main/...?ac=145", "Revert:", "You are about to revert ",
         "main/?ac=83\">&#x2F;&#x2F;depot&#x2F;main&#x2F;...</a>", "revert", "path"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        std::string page = Page(c.url);
        std::string pane = Pane(page, "DELETE CONFIRM");
        ASSERT_FALSE(pane.empty()) << page;
        EXPECT_TRUE(Has(pane, c.title)) << pane;
        EXPECT_TRUE(Has(pane, c.sentence)) << pane;
        EXPECT_TRUE(Has(pane, c.link)) << pane;
        EXPECT_TRUE(Has(pane, ".<BR>Are you sure you want to do this?")) << pane;
        EXPECT_TRUE(Has(pane, "?ac=139\"")) << pane;
        EXPECT_TRUE(Has(pane, std::string("name=\"") + c.yes + "\" value=\"Yes\"")) << pane;
        EXPECT_TRUE(Has(pane, std::string("name=\"") + c.no + "\" value=\"No\"")) << pane;
        std::vector<std::string> hidden = Hidden(pane);
        // Both actions are listed whichever button is pressed, so the hidden fields can't tell the
        // answer. Only the name of the button that is sent along does.
        EXPECT_EQ(hidden, (std::vector<std::string>{std::string("formActions=") + c.yes,
                                                     std::string("formActions=") + c.no}));
    }
    // The confirmation runs nothing on the server.
    EXPECT_TRUE(CommandArgs("job").empty());
    EXPECT_TRUE(CommandArgs("revert").empty());
}

TEST_F(MenuForms, ConfirmationWithoutAnObjectIsInvalid)
{
    std::string page = Page("/@md=d@/?ac=136");
    EXPECT_TRUE(Has(page, "Requested URL is invalid in this context")) << page;
    EXPECT_FALSE(Has(page, "BEGIN DELETE CONFIRM PANE")) << page;
}

// Yes on the job's confirmation: the post is answered with "see other" to
// the deleting page, which deletes the job; the job page then says so.
TEST_F(MenuForms, ConfirmedJobDeleteRunsAndNoLeadsBack)
{
    // The two posts have the same formActions and differ only in the button field, job=No against
    // deleteJob=Yes. No leads to ac=111, the page that the confirmation itself links the job to.
    HttpAnswer no = Submit("/@md=d@/job1?ac=139", "job=No&formActions=deleteJob&"
                                                  "formActions=job");
    ASSERT_EQ(no.status, 303) << no.raw;
    // Asserted, not expected, because the next line dereferences the pointer.
    ASSERT_NE(no.Header("location"), nullptr);
    EXPECT_TRUE(Has(*no.Header("location"), "job1?ac=111")) << *no.Header("location");

    HttpAnswer yes = Submit("/@md=d@/job1?ac=139", "deleteJob=Yes&formActions=deleteJob&"
                                                   "formActions=job");
    ASSERT_EQ(yes.status, 303) << yes.raw;
    ASSERT_NE(yes.Header("location"), nullptr);
    std::string location = Target(*yes.Header("location"));
    EXPECT_TRUE(Has(location, "job1?ac=129")) << location;
    // The test follows the redirect itself. A 303 makes a browser fetch the new address with GET,
    // so reloading the result page doesn't send the confirmation post again.
    std::string result = Page(location);
    EXPECT_TRUE(Has(result, "<Title>Q9Web - Job -d job1 Result")) << result;
    EXPECT_TRUE(Has(result, "Job -d job1")) << result;
    EXPECT_TRUE(Has(result, "deleted")) << result;
    std::string jobs = Page("/@md=d@//depot/?ac=107");
    EXPECT_FALSE(Has(jobs, "job1?ac=111")) << jobs;
    // A single entry for the whole test: the No answer ran no job command, and the delete ran
    // once.
    EXPECT_EQ(CommandArgs("job"), std::vector<std::string>{"-d job1"});
}

TEST_F(MenuForms, LabelAndBranchSpecDeletes)
{
    std::string label = Page("/@md=d@/rel1?ac=112");
    EXPECT_TRUE(Has(label, "<Title>Q9Web - Label -d rel1 Result")) << label;
    EXPECT_TRUE(Has(label, "deleted")) << label;
    std::string branch = Page("/@md=d@/br1?ac=122");
    EXPECT_TRUE(Has(branch, "Branch -d br1")) << branch;
    EXPECT_TRUE(Has(branch, "deleted")) << branch;
    // A name that would be read as a flag runs nothing.
    std::string flag = Page("/@md=d@/-f?ac=112");
    EXPECT_TRUE(Has(flag, "Requested URL is invalid in this context.")) << flag;
    // The list holds only the delete of rel1, so the request for the name -f never reached the
    // server, where it would have stood in the place of an option.
    EXPECT_EQ(CommandArgs("label"), std::vector<std::string>{"-d rel1"});
    EXPECT_EQ(CommandArgs("branch"), std::vector<std::string>{"-d br1"});
}

// The job creation form of the menu is the job's edit form of a new job,
// posting to the job save.
TEST_F(MenuForms, CreateJobForm)
{
    std::string page = Page("/@md=d@//depot/?ac=128");
    EXPECT_TRUE(Has(page, "<Title>Q9Web - Create job")) << page;
    EXPECT_TRUE(Has(page, "?ac=110\" name=\"spec\"")) << page;
    EXPECT_TRUE(Has(page, "name=\"Job\" value=\"new\"")) << page;
    // The form is filled from the job command with -o and no job name, and nothing is saved by
    // opening it.
    EXPECT_EQ(CommandArgs("job"), std::vector<std::string>{"-o"});
}

TEST_F(MenuForms, OneFileRevertFromTheMenu)
{
    EditA();
    // This URL acts on a plain GET, with no form in between. The bare Get in
    // CrossSiteRequestsChangeNothing asks for the same URL and is answered with 403.
    std::string page = Page("/@md=d@//depot/main/a.txt?ac=55");
    EXPECT_TRUE(Has(page, "Revert " + Shown("//depot/main/a.txt"))) << page;
    EXPECT_TRUE(Has(page, "reverted")) << page;
    EXPECT_FALSE(Has(FilePage(), "alt=\"Opened for Edit\""));
}

// Another site's post and GET of these pages: refused before anything
// runs, and the model depot's state shows no change afterwards.
TEST_F(MenuForms, CrossSiteRequestsChangeNothing)
{
    EditA();
    // The posts are sent with a foreign Origin and the GETs with a foreign Referer, so both
    // headers are tried. The file is opened first so that a lock, revert or reopen that did get
    // through would have something to change.
    const std::vector<std::string> evil = {"Origin: http://evil.example"};
    const std::vector<std::string> evilReferer = {"Referer: http://evil.example/x"};
    EXPECT_EQ(Post("/@md=d@//depot/main/?ac=91", "Files=selected&File=%2F%2Fdepot%2Fmain%2Fa.txt",
                   evil)
                  .status,
              403);
    EXPECT_EQ(Post("/@md=d@//depot/main/?ac=90", "Files=all&revert=Revert", evil).status, 403);
    EXPECT_EQ(Post("/@md=d@//depot/main/?ac=96",
                   "Files=selected&File=%2F%2Fdepot%2Fmain%2Fa.txt&basicType=binary", evil)
                  .status,
              403);
    EXPECT_EQ(Post("/@md=d@/job1?ac=139", "deleteJob=Yes&formActions=deleteJob", evil).status,
              403);
    EXPECT_EQ(Get("/@md=d@//depot/main/a.txt?ac=55", evilReferer).status, 403);
    EXPECT_EQ(Get("/@md=d@/job1?ac=129", evilReferer).status, 403);
    EXPECT_EQ(Get("/@md=d@/rel1?ac=112", evilReferer).status, 403);
    // A request that says nothing about where it comes from is refused like a foreign one, so a
    // page that runs a command can't be fetched without one of these headers.
    EXPECT_EQ(Get("/@md=d@//depot/main/a.txt?ac=55").status, 403); // neither header
    // The next pages ask the server: still opened, unlocked, text; the job
    // and the label are still there.
    std::string file = FilePage();
    EXPECT_TRUE(Has(file, "alt=\"Opened for Edit\"")) << file;
    EXPECT_FALSE(Has(file, "alt=\"Locked by You\"")) << file;
    EXPECT_FALSE(Has(file, "binary")) << file;
    EXPECT_TRUE(Has(Page("/@md=d@//depot/?ac=107"), "job1?ac=111"));
    EXPECT_TRUE(Has(Page("/@md=d@//depot/?ac=77"), "rel1"));
    // The page checks above show that the state is the same. The empty lists show more: no such
    // command was even tried, so the refusal doesn't rest on the server turning it down.
    EXPECT_TRUE(CommandArgs("lock").empty());
    EXPECT_TRUE(CommandArgs("revert").empty());
    EXPECT_TRUE(CommandArgs("reopen").empty());
    EXPECT_TRUE(CommandArgs("job").empty());
    EXPECT_TRUE(CommandArgs("label").empty());
}

TEST_F(MenuForms, FolderComparisonWithoutLeftSideIsAnError)
{
    std::string page = Page("/@md=d@//depot/main/?ac=209&fil2=//depot/main/...");
    EXPECT_TRUE(Has(page, "Requested URL is invalid in this context.")) << page;
    // Only fil2, one side of the comparison, is given. The request has to be turned down before a
    // diff2 is run with half of its arguments.
    EXPECT_TRUE(CommandArgs("diff2").empty());
}

// In the browser: each form is fetched from a page of this server (the
// way its links ask for it) and written into the page, whose scripts
// then run; none may fail, and the form is there.
TEST_F(MenuForms, FormsBuildInTheBrowser)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    EditA();
    for (const char *url : {"/@md=d@//depot/main/?ac=40", "/@md=d@//depot/main/?ac=42",
                            "/@md=d@//depot/main/a.txt?ac=48", "/@md=d@//depot/main/a.txt?ac=145"}) {
        SCOPED_TRACE(url);
        // The third argument of open, false, makes the request synchronous, so responseText is
        // complete when it is written into the document. The result has the shape status|number of
        // forms|title, for example "200|1|Q9Web - Lock", which is why "|0|" below means a page
        // without a form.
        const std::string script = std::string("(function(){var x=new XMLHttpRequest();"
                                               "x.open('GET','") +
                                   url +
                                   "',false);x.send();document.open();"
                                   "document.write(x.responseText);document.close();"
                                   "return x.status+'|'+document.forms.length+'|'+"
                                   "document.title;})()";
        DevToolsPage page = DevToolsPage::Load(Url("/@md=d@//depot/main/?ac=83"), script);
        ASSERT_TRUE(page.loaded) << page.error;
        // The streamed part is evaluated only when the expectation fails, so exceptions[0] is
        // never read from an empty list.
        EXPECT_TRUE(page.exceptions.empty()) << page.exceptions[0];
        EXPECT_TRUE(Has(page.value, "200|")) << page.value;
        EXPECT_FALSE(Has(page.value, "|0|")) << page.value;
        EXPECT_FALSE(Has(page.value, "Error")) << page.value;
    }
}

// A browser on another host may not make a file a symbolic link: the
// chooser does not offer the type, and a post that names it is refused
// before anything runs.
TEST_F(MenuForms, RemoteBrowserCannotChooseSymlinks)
{
    EditA();
    const std::string post = "formActions=reopen&Files=selected&"
                             "File=%2F%2Fdepot%2Fmain%2Fa.txt&basicType=symlink&reopen=Change";
    // The request comes from another loopback address, which counts as a remote browser, but its
    // Origin is this server's own. It thus passes the check for other sites, and the refusal comes
    // from the rule about symlinks alone. That refusal is a normal page with status 200, so the
    // text has to be checked.
    HttpAnswer a = PostFrom("127.0.0.2", "/@md=d@//depot/main/?ac=96", post,
                            {"Origin: " + Url("")});
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "Remote user cannot change a file to a symlink filetype.")) << a.body;
    HttpAnswer form = GetFrom("127.0.0.2", "/@md=d@//depot/main/a.txt?ac=48",
                              {"Referer: " + Url("/")});
    ASSERT_EQ(form.status, 200) << form.raw;
    // Shows that the type chooser is on the page at all. Without this the missing symlink entry
    // would prove nothing.
    EXPECT_TRUE(Has(form.body, "value=\"binary\"")) << form.body;
    EXPECT_FALSE(Has(form.body, "value=\"symlink\"")) << form.body;
    EXPECT_TRUE(CommandArgs("reopen").empty());
}

class LinksAllowed : public MenuForms {
  protected:
    // Set in the constructor because gtest runs it before SetUp, so the arguments are in place by
    // then. With them the remote post that MenuForms sees refused goes through to reopen.
    LinksAllowed() { extraArgs = {"-s", "L"}; }
};

TEST_F(LinksAllowed, RemoteBrowserMayChooseSymlinks)
{
    EditA();
    HttpAnswer a = PostFrom("127.0.0.2", "/@md=d@//depot/main/?ac=96",
                            "Files=selected&File=%2F%2Fdepot%2Fmain%2Fa.txt&basicType=symlink",
                            {"Origin: " + Url("")});
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_FALSE(Has(a.body, "Remote user cannot")) << a.body;
    EXPECT_EQ(CommandArgs("reopen"), std::vector<std::string>{"-t symlink //depot/main/a.txt"});
}

class HostileMenuForms : public MenuForms {
  protected:
    // Replaces the depot in the constructor, ahead of SetUp, with one whose names contain markup
    // characters.
    HostileMenuForms() { fixtureFile = "/tests/data/depots/escaping.txt"; }
};

// Hostile file, job and label names reach the forms and the confirmation
// pages as text, and a preview re-posts a value exactly as it was posted.
TEST_F(HostileMenuForms, NamesStayText)
{
    // Form encoding of //depot/dir <with> & spaces/file "quoted".txt, with + for a blank. The URLs
    // below encode the same folder as part of a path, where a blank has to be %20.
    const char kHostile[] = "%2F%2Fdepot%2Fdir+%3Cwith%3E+%26+spaces%2Ffile+%22quoted%22.txt";
    ASSERT_EQ(Submit("/@md=d@//depot/?ac=87",
                     std::string("Files=selected&File=") + kHostile + "&edit=Open+for+edit")
                  .status,
              200);
    for (const char *url : {"/@md=d@//depot/dir%20%3Cwith%3E%20%26%20spaces/?ac=40",
                            "/@md=d@//depot/dir%20%3Cwith%3E%20%26%20spaces/?ac=42",
                            "/@md=d@//depot/dir%20%3Cwith%3E%20%26%20spaces/?ac=36"}) {
        SCOPED_TRACE(url);
        std::string page = Page(url);
        // The escaped name must be there and the raw one absent. Either check alone could pass on
        // a page that dropped the name or wrote it twice, once in each way.
        EXPECT_TRUE(Has(page, "file &quot;quoted&quot;.txt")) << page;
        EXPECT_FALSE(Has(page, "<with>")) << page;
        EXPECT_FALSE(Has(page, "<script>alert")) << page;
    }
    std::string job = Page("/@md=d@/job%3C%26%3E%221%22?ac=136");
    EXPECT_TRUE(Has(job, "job&lt;&amp;&gt;&quot;1&quot;</a>")) << job;
    EXPECT_FALSE(Has(job, "job<&>")) << job;
    std::string label = Page("/@md=d@/rel%3C1%3E%26%22x%22?ac=137");
    EXPECT_TRUE(Has(label, "rel&lt;1&gt;&amp;&quot;x&quot;</a>")) << label;

    HttpAnswer preview = Submit("/@md=d@//depot/?ac=90",
                                std::string("formActions=revert&formActions=preview&"
                                            "Files=selected&File=") +
                                    kHostile + "&preview=Preview");
    ASSERT_EQ(preview.status, 200) << preview.raw;
    // The posted value is decoded once and escaped once for the attribute. A browser undoes the
    // escapes when it sends the form, so the revert gets the same path as the preview; escaping
    // twice would show here as &amp;lt; and name another file.
    EXPECT_TRUE(Has(preview.body, "name=\"File\" value=\"&#x2F;&#x2F;depot&#x2F;dir &lt;with&gt; "
                                  "&amp; spaces&#x2F;file &quot;quoted&quot;.txt\""))
        << preview.body;
    EXPECT_FALSE(Has(preview.body, "<with>")) << preview.body;
}

} // namespace
