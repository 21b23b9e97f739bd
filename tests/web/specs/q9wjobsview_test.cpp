// The job pages through the real q9web against the model depot: the job
// list's command, columns, chooser links, filter note and feed address;
// a job's page with its fixes, the edit form and the jobspec page;
// the save with its existence check; a job created, fixed and then seen in
// the list, its page and the jobs feed; the escaping fixture's job names
// as text; and the pages in Chromium with no script error.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/htmlnesting.h"
#include "tests/lib/webharness.h"
#include "tests/web/browse/pagetext.h"

namespace {

const char kFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\" time=1704103200\n"
    "user alice email=alice@example.com name=Alice update=1704103200 access=1704103200\n"
    "client ws owner=alice host=\"\" root=ws update=1704103200 access=1704103200\n"
    "    view //depot/... //ws/depot/...\n"
    "jobspec\n"
    "    field 101 Job word 32 required\n"
    "    field 102 Status select 10 required values=open/suspended/closed preset=open\n"
    "    field 103 User word 32 required\n"
    "    field 104 Date date 20 always\n"
    "    field 105 Description text 0 required\n"
    "    field 106 Severity select 10 optional values=A/B/C\n"
    "change 1 submitted user=alice client=ws time=1704106800 desc=\"Fix it.\\n\"\n"
    "    add //depot/a/x.c content=\"x\\n\"\n"
    "change 2 submitted user=alice client=ws time=1704193200 desc=\"Again.\\n\"\n"
    "    edit //depot/a/x.c content=\"y\\n\"\n"
    "job job000001 Status=open User=alice Date=\"2024/01/02 10:00:00\" Severity=A "
    "Description=repeat:6:\"0123456789\"\n"
    "job job000002 Status=closed User=alice Date=\"2024/01/03 10:00:00\" "
    "Description=repeat:5:\"0123456789\"\n"
    "job job000012 Status=open User=alice Date=\"2024/01/04 10:00:00\" "
    "Description=\"See https://example.com/x for it.\\nSecond <b> line.\\n\"\n"
    "fix job000012 change=1\n"
    "fix job000012 change=2\n";

class JobPages : public WebHarness {
  protected:
    bool StartJobs(const std::string &fixture = kFixture,
                   const std::vector<std::string> &args = {"-a", "-u", "alice", "-c", "ws"})
    {
        return server.StartModel(fixture) && StartWeb(args);
    }
    // A page of this server, as a link of one of its pages asks for it.
    HttpAnswer Page(const std::string &target) { return Get(target, {"Referer: " + Url("/")}); }
    HttpAnswer Save(const std::string &target, const std::string &body,
                    const std::string &origin = "")
    {
        return Post(target, body, {"Origin: " + (origin.empty() ? Url("") : origin)});
    }
};

// The address of the page's link whose text is shown, as the browser reads
// it from the attribute; empty when there is none.
std::string LinkTo(const std::string &page, const std::string &shown)
{
    size_t text = page.find("\">" + shown + "</a>");
    if (text == std::string::npos)
        return "";
    size_t start = page.rfind("<a href=\"", text);
    if (start == std::string::npos)
        return "";
    std::string href = page.substr(start + 9, text - start - 9);
    for (size_t at = 0; (at = href.find("&amp;", at)) != std::string::npos; ++at)
        href.replace(at, 5, "&");
    return href;
}

// --- the list -------------------------------------------------------------------

TEST_F(JobPages, ListCommandByParameters)
{
    ASSERT_TRUE(StartJobs());
    struct Case {
        const char *target;
        const char *title;
    } cases[] = {
        {"/@md=d@//depot/?ac=107", "Jobs"},
        {"/@md=d@//depot/?ac=107&mx=25&jasc=1", "Jobs"},
        {"/@md=d@//depot/a/?ac=107&jfp=1", "Jobs"},
        {"/@md=d@//depot/a/?ac=107&jin=1", "Jobs"},
        {"/@md=d@//depot/?ac=107&ft=&mx=", "Jobs ()"},
        {"/@md=d@//depot/?ac=107&ft=status=open", "Jobs (status=open)"},
    };
    for (const Case &c : cases) {
        HttpAnswer a = Page(c.target);
        EXPECT_EQ(a.status, 200) << c.target;
        EXPECT_TRUE(Has(a.body, std::string("<Title>Q9Web - ") + c.title + " - ")) << c.target;
    }
    EXPECT_EQ(CommandArgs("jobs"),
              (std::vector<std::string>{"-r", "-m 25", "-r //depot/a/...", "-r -i //depot/a/...",
                                        "-r", "-e status=open -r"}));
}

TEST_F(JobPages, ColumnsRowsAndLinks)
{
    ASSERT_TRUE(StartJobs());
    HttpAnswer a = Page("/@md=d@//depot/?ac=107&jasc=1");
    // The default columns are the fields up to code 105.
    EXPECT_TRUE(Has(a.body, "<th align=\"left\">\nStatus</th>")) << a.body;
    EXPECT_FALSE(Has(a.body, "<th align=\"left\">\nSeverity</th>"));
    // A text of 60 bytes shows 50 and "..."; one of 50 whole.
    EXPECT_TRUE(Has(a.body, "01234567890123456789012345678901234567890123456789...</td>"));
    EXPECT_TRUE(Has(a.body, ">\n01234567890123456789012345678901234567890123456789</td>"));
    // Dates lose their time.
    EXPECT_TRUE(Has(a.body, ">\n2024&#x2F;01&#x2F;02</td>")) << a.body;
    EXPECT_TRUE(Has(a.body, "@/job000001?ac=111\">job000001</a>"));
    EXPECT_TRUE(Has(a.body, "showMenu(\\\"job000001\\\",\\\"m0\\\",\\\"job\\\",-1,\\\"\\\")"));
    // The chooser's toggles keep the other default columns.
    EXPECT_TRUE(Has(a.body, "runurl('?ac=210\\x26show=Severity\\x26jsf=Job\\x26jsf=Status"
                            "\\x26jsf=User\\x26jsf=Date\\x26jsf=Description')"))
        << a.body;
    EXPECT_TRUE(Has(a.body, "(Show lowest )")) << a.body;
    // The column menu's cell and the filter's form nest in the list.
    EXPECT_EQ(HtmlNestingFault(a.body), "");

    HttpAnswer some = Page("/@md=d@//depot/?ac=107&jsf=Severity&jsf=Job&mx=25&jasc=1");
    EXPECT_TRUE(Has(some.body, "<th align=\"left\">\nSeverity</th>"));
    EXPECT_FALSE(Has(some.body, "<th align=\"left\">\nStatus</th>"));
    EXPECT_TRUE(Has(some.body, "(Show lowest 25 jobs)"));
    EXPECT_TRUE(
        Has(some.body, "?ac=165&amp;mx=25&amp;jasc=1&amp;jsf=Severity&amp;jsf=Job.q9webrss.xml\""))
        << some.body;
}

// A list that shows more fields than a row's pass over its record looks
// for (sixteen, with the record's data and spec definition) shows every
// value in its own column, in the order of the spec, also past the
// sixteenth field.
TEST_F(JobPages, EveryShownFieldOfManyHasItsValueInItsColumn)
{
    std::string fixture =
        "level 33\n"
        "security none\n"
        "depot depot type=local desc=\"d\" time=1704103200\n"
        "user alice email=alice@example.com name=Alice update=1704103200 access=1704103200\n"
        "client ws owner=alice host=\"\" root=ws update=1704103200 access=1704103200\n"
        "    view //depot/... //ws/depot/...\n"
        "jobspec\n"
        "    field 101 Job word 32 required\n";
    std::string job = "job job000001", jsf = "&jsf=Job";
    std::vector<std::string> values;
    for (int code = 102; code <= 120; ++code) {
        std::string name = "F" + std::to_string(code);
        fixture += "    field " + std::to_string(code) + " " + name + " word 32 optional\n";
        values.push_back("v" + std::to_string(code) + "x");
        job += " " + name + "=" + values.back();
        jsf += "&jsf=" + name;
    }
    ASSERT_TRUE(StartJobs(fixture + job + "\n"));
    HttpAnswer list = Page("/@md=d@//depot/?ac=107" + jsf);
    ASSERT_EQ(list.status, 200);
    size_t row = list.body.find("<tr valign=\"top\" class=\"list_row");
    ASSERT_NE(row, std::string::npos) << list.body;
    size_t at = list.body.find("job000001</a>", row);
    ASSERT_NE(at, std::string::npos) << list.body;
    size_t rowEnd = list.body.find("</tr>", at);
    ASSERT_NE(rowEnd, std::string::npos);
    for (const std::string &value : values) {
        size_t cell = list.body.find("<td>\n" + value + "</td>", at);
        ASSERT_NE(cell, std::string::npos) << value << ": " << list.body.substr(row, 6000);
        EXPECT_LT(cell, rowEnd) << value;
        at = cell;
    }
}

// A job name that holds the characters of a URL's syntax still leads to
// its own page from the list.
TEST_F(JobPages, NameWithUrlCharactersReachesItsPage)
{
    ASSERT_TRUE(StartJobs(std::string(kFixture) +
                          "job j?b#1%41 Status=open User=alice Date=\"2024/01/05 10:00:00\" "
                          "Description=\"Odd.\\n\"\n"));
    HttpAnswer list = Page("/@md=d@//depot/?ac=107");
    std::string href = HrefOf(list.body, "j?b#1%41");
    ASSERT_FALSE(href.empty()) << list.body;
    EXPECT_EQ(Page(href).status, 200);
    std::vector<std::string> runs = CommandArgs("job");
    EXPECT_NE(std::find(runs.begin(), runs.end(), "-o j?b#1%41"), runs.end());
}

// Each row's name links to its own job's page, a name that needs escaping
// between plain ones included.
TEST_F(JobPages, EachRowLinksToItsOwnJob)
{
    ASSERT_TRUE(StartJobs(std::string(kFixture) +
                          "job job000005 Status=open User=alice Date=\"2024/01/05 10:00:00\" "
                          "Description=\"Five.\\n\"\n"
                          "job job000003?x Status=open User=alice Date=\"2024/01/05 10:00:00\" "
                          "Description=\"Odd.\\n\"\n"));
    HttpAnswer list = Page("/@md=d@//depot/?ac=107");
    const char *expected[] = {"@/job000012?ac=111\">job000012</a>",
                              "@/job000005?ac=111\">job000005</a>",
                              "@/job000003%253Fx?ac=111\">job000003?x</a>",
                              "@/job000002?ac=111\">job000002</a>",
                              "@/job000001?ac=111\">job000001</a>"};
    std::vector<std::string> rows;
    const std::string start = "<tr valign=\"top\" class=\"list_row";
    for (size_t at = list.body.find(start); at != std::string::npos;) {
        size_t next = list.body.find(start, at + 1);
        rows.push_back(list.body.substr(at, next == std::string::npos ? next : next - at));
        at = next;
    }
    ASSERT_EQ(rows.size(), std::size(expected)) << list.body;
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(Has(rows[i], expected[i])) << i << ": " << rows[i];
}

TEST_F(JobPages, ChoosingAJobForAChangelist)
{
    ASSERT_TRUE(StartJobs());
    HttpAnswer def = Page("/@md=d@//depot/?ac=107&pcl=new");
    EXPECT_TRUE(Has(def.body, "<span class=\"title\">Select Job to Add to Default Changelist"));
    EXPECT_TRUE(Has(def.body, "@/?ac=12&amp;jb=job000012\">job000012</a>")) << def.body;
    EXPECT_FALSE(Has(def.body, "id='id_m0'"));
    HttpAnswer sub = Page("/@md=d@//depot/?ac=107&sr=1234");
    EXPECT_TRUE(Has(sub.body, "Select Job to Add to Changelist 1234"));
    EXPECT_TRUE(Has(sub.body, "@/1234?ac=153&amp;jb=job000012\">")) << sub.body;
    HttpAnswer pending = Page("/@md=d@//depot/?ac=107&pcl=7");
    EXPECT_TRUE(Has(pending.body, "@/?ac=12&amp;arg=7&amp;jb=job000012\">")) << pending.body;
}

TEST_F(JobPages, ScriptlessListHasNoScriptedCells)
{
    ASSERT_TRUE(StartJobs());
    HttpAnswer a = Page("/@md=d&X=j@//depot/?ac=107");
    EXPECT_FALSE(Has(a.body, "id='id_jcols'"));
    EXPECT_FALSE(Has(a.body, "showMenu(\\\"job"));
    EXPECT_TRUE(Has(a.body, "Visible fields:</td>"));
}

TEST_F(JobPages, EmptyListAndBadFilter)
{
    ASSERT_TRUE(StartJobs());
    HttpAnswer none = Page("/@md=d@//depot/?ac=107&ft=status=suspended");
    EXPECT_TRUE(Has(none.body, "No jobs found."));
    EXPECT_TRUE(Has(none.body, "Please re-try your request."));
    HttpAnswer bad = Page("/@md=d@//depot/?ac=107&ft=(status");
    EXPECT_TRUE(Has(bad.body, "Syntax error in job view")) << bad.body;
    EXPECT_TRUE(Has(bad.body, "<!-- END JOBS PANE -->"));
}

// --- a job's pages ------------------------------------------------------------

TEST_F(JobPages, JobPageWithFixes)
{
    ASSERT_TRUE(StartJobs());
    HttpAnswer fixes = Page("/@md=d@/job000012?ac=135");
    EXPECT_TRUE(Has(fixes.body, "<Title>Q9Web - Fixes for job job000012 - "));
    EXPECT_TRUE(Has(fixes.body, "View Fixes for Job:"));
    EXPECT_TRUE(Has(fixes.body, "job000012 fixed by change <a href=\"1?ac=10\">1</a> on "));
    EXPECT_TRUE(Has(fixes.body, "job000012 fixed by change <a href=\"2?ac=10\">2</a> on "));
    // A link in the description; its markup as text.
    EXPECT_TRUE(Has(fixes.body, "<a href=\"https://example.com/x\""));
    EXPECT_TRUE(Has(fixes.body, "Second &lt;b&gt; line."));
    Page("/@md=d&jf=y@/job000012?ac=111");
    Page("/@md=d&jf=yes@/job000012?ac=111");
    HttpAnswer none = Page("/@md=d&jf=y@/job000001?ac=111");
    EXPECT_TRUE(Has(none.body, "<b>Fixes:\n</b>\n</td>\n</tr>")) << none.body;
    EXPECT_EQ(CommandArgs("job"), (std::vector<std::string>{"-o job000012", "-o job000012",
                                                            "-o job000012", "-o job000001"}));
    EXPECT_EQ(CommandArgs("fixes"),
              (std::vector<std::string>{"-j job000012", "-j job000012", "-j job000001"}));
}

TEST_F(JobPages, EditFormAndJobSpec)
{
    ASSERT_TRUE(StartJobs());
    HttpAnswer edit = Page("/@md=d@/job000012?ac=108");
    EXPECT_TRUE(Has(edit.body, "action=\"job000012?ac=110\" name=\"spec\"")) << edit.body;
    EXPECT_TRUE(Has(edit.body, "<input type=\"text\" name=\"Job\" value=\"job000012\""));
    EXPECT_TRUE(Has(edit.body, "[Click <a href=\"job000012?ac=130\">here</a> for job field"));
    HttpAnswer created = Page("/@md=d@/?ac=108");
    EXPECT_TRUE(Has(created.body, "name=\"Job\" value=\"new\"")) << created.body;
    for (const char *target : {"/@md=d@/?ac=130", "/@md=d@/?ac=131"}) {
        HttpAnswer spec = Page(target);
        EXPECT_TRUE(Has(spec.body, "View Field Descriptions:")) << target;
        EXPECT_TRUE(Has(spec.body, "106 Severity select 10 optional")) << target;
        // The table this page opens is closed again.
        size_t begin = spec.body.find("<!-- BEGIN SPEC PANE -->");
        size_t end = spec.body.find("<!-- END SPEC PANE -->");
        ASSERT_NE(end, std::string::npos) << target;
        std::string pane = spec.body.substr(begin, end - begin);
        size_t opens = 0, closes = 0;
        for (size_t at = 0; (at = pane.find("<Table", at)) != std::string::npos; ++at)
            ++opens;
        for (size_t at = 0; (at = pane.find("</Table>", at)) != std::string::npos; ++at)
            ++closes;
        EXPECT_EQ(opens, closes) << target;
    }
    EXPECT_EQ(CommandArgs("job"), (std::vector<std::string>{"-o job000012", "-o"}));
}

// --- saving -------------------------------------------------------------------

TEST_F(JobPages, SaveFlows)
{
    ASSERT_TRUE(StartJobs());
    const std::string rest = "&Status=closed&User=alice&Description=Saved%20%3Cb%3E.";
    struct Case {
        const char *target;
        std::string job;
        const char *shows;
        const char *saved; // the saved job, as the confirmation names it
    } cases[] = {
        {"/@md=d@/job000012?ac=110", "job000012", "Job ", "job000012"},
        {"/@md=d@/?ac=110", "new", "Job ", "job000013"},
        {"/@md=d@/job000012?ac=110", "job000001", "Error: Job job000001 already exists.", nullptr},
        {"/@md=d@/job000012?ac=110", "job%7Cx%5E1", "Job ", "job|x^1"},
        {"/@md=d@/job000012?ac=110", "-d", "Error: Invalid job name.", nullptr},
    };
    for (const Case &c : cases) {
        HttpAnswer a = Save(c.target, "Job=" + c.job + rest);
        EXPECT_EQ(a.status, 200) << c.job;
        EXPECT_TRUE(Has(a.body, c.shows)) << c.job << "\n" << a.body;
        EXPECT_TRUE(Has(a.body, "<!-- END STATUS PANE -->")) << c.job;
        if (!c.saved)
            continue;
        // The confirmation names the job (a new one by the number the
        // server gave it) as a link to its page, which shows what was
        // saved.
        EXPECT_TRUE(Has(a.body, std::string(">") + c.saved + "</a> saved.")) << a.body;
        std::string link = LinkTo(a.body, c.saved);
        ASSERT_FALSE(link.empty()) << c.job << "\n" << a.body;
        HttpAnswer job = Page(link);
        EXPECT_EQ(job.status, 200) << link;
        EXPECT_TRUE(Has(job.body, "Job Spec")) << link << "\n" << job.body;
        EXPECT_TRUE(Has(job.body, c.saved)) << link;
        EXPECT_TRUE(Has(job.body, "Saved &lt;b&gt;.")) << link << "\n" << job.body;
    }
    EXPECT_TRUE(Has(Save("/@md=d@/?ac=110", "Job=new" + rest).body, "Create Job Status:"));
    // Without the form, nothing runs.
    HttpAnswer get = Page("/@md=d@/job000012?ac=110");
    EXPECT_TRUE(Has(get.body, "Requested URL is invalid in this context.")) << get.body;
    EXPECT_EQ(CommandArgs("jobs"),
              (std::vector<std::string>{"-e \"job000001\"", "-e \"job|x^1\""}));
    // Four saves; the job pages that the links led to only read.
    std::vector<std::string> job = CommandArgs("job");
    EXPECT_EQ(std::count(job.begin(), job.end(), "-i"), 4) << job.size();
}

TEST_F(JobPages, SaveFromAnotherSiteChangesNothing)
{
    ASSERT_TRUE(StartJobs());
    HttpAnswer a =
        Save("/@md=d@/job000012?ac=110", "Job=job000012&Status=closed&User=alice&Description=Evil.",
             "http://evil.example");
    EXPECT_EQ(a.status, 403);
    HttpAnswer page = Page("/@md=d@/job000012?ac=111");
    EXPECT_FALSE(Has(page.body, "Evil.")) << page.body;
    EXPECT_TRUE(CommandArgs("job").size() == 1u);
}

TEST_F(JobPages, CaseInsensitiveServerComparesNamesFolded)
{
    ASSERT_TRUE(StartJobs(std::string("nocase\n") + kFixture));
    // The page's own job under another case: no check.
    HttpAnswer same =
        Save("/@md=d@/job000012?ac=110", "Job=JOB000012&Status=open&User=alice&Description=Same.");
    EXPECT_TRUE(Has(same.body, "saved.")) << same.body;
    // Another job's name in another case exists.
    HttpAnswer other =
        Save("/@md=d@/job000012?ac=110", "Job=JOB000001&Status=open&User=alice&Description=Other.");
    EXPECT_TRUE(Has(other.body, "Error: Job JOB000001 already exists.")) << other.body;
    // A name that other jobs only mention does not count.
    HttpAnswer mention =
        Save("/@md=d@/job000012?ac=110", "Job=example&Status=open&User=alice&Description=New.");
    EXPECT_TRUE(Has(mention.body, ">example</a> saved.")) << mention.body;
}

// A job created through the form, fixed by a change, then in the list, on
// its page and in the jobs feed.
TEST_F(JobPages, CreatedJobShowsEverywhere)
{
    ASSERT_TRUE(StartJobs());
    HttpAnswer saved =
        Save("/@md=d@/?ac=110", "Job=new&Status=open&User=alice&Description=Brand%20new%20job.");
    ASSERT_TRUE(Has(saved.body, ">job000013</a> saved.")) << saved.body;
    HttpAnswer fix = Page("/q9%20fix%20-c%202%20job000013?ac=160");
    EXPECT_EQ(fix.status, 200);
    HttpAnswer list = Page("/@md=d@//depot/?ac=107");
    EXPECT_TRUE(Has(list.body, ">job000013</a>")) << list.body;
    EXPECT_TRUE(Has(list.body, "Brand new job."));
    HttpAnswer page = Page("/@md=d@/job000013?ac=135");
    EXPECT_TRUE(Has(page.body, "job000013 fixed by change <a href=\"2?ac=10\">2</a>")) << page.body;
    HttpAnswer feed = Get("/@md=d@//depot/?ac=165&jfp=1");
    EXPECT_TRUE(Has(feed.body, "<title>Job: job000013: Brand new job.</title>")) << feed.body;
}

TEST_F(JobPages, HostileJobNamesStayText)
{
    ASSERT_TRUE(
        server.StartModelFile(std::string(Q9_SOURCE_DIR) + "/tests/data/depots/escaping.txt"));
    ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    HttpAnswer list = Page("/@md=d@//depot/?ac=107");
    EXPECT_TRUE(Has(list.body, ">job&lt;&amp;&gt;&quot;1&quot;</a>")) << list.body;
    EXPECT_FALSE(Has(list.body, "<script>alert"));
    HttpAnswer page = Page("/@md=d@/job%3C%26%3E%221%22?ac=111");
    EXPECT_FALSE(Has(page.body, "<script>alert")) << page.body;
    EXPECT_TRUE(Has(page.body, "Job with &lt;script&gt;alert('job')&lt;/script&gt;")) << page.body;
}

TEST_F(JobPages, PagesBuildInTheBrowserWithoutScriptErrors)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(StartJobs());
    for (const char *target : {"/@md=d@//depot/?ac=107", "/@md=d@/job000012?ac=135"}) {
        BrowserPage page = Chromium::DumpDom(Url(target));
        ASSERT_TRUE(page.loaded) << page.error;
        EXPECT_FALSE(page.ScriptError()) << target << "\n" << page.ConsoleText();
        EXPECT_TRUE(Has(page.dom, "job000012")) << target;
    }
}

} // namespace
