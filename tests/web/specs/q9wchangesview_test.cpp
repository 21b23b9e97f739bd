// The submitted changelists and a changelist's page through the real
// q9web against the model depot: the command of the list for each form of
// path, range and filter; rows, menus by user, the chooser and the file
// page; the empty list; a changelist's header, files and links, fixes,
// the add-jobs form and its post, a pending changelist sent on to its
// page; hostile descriptions as text; and both pages in Chromium.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/htmlnesting.h"
#include "tests/lib/webharness.h"
#include "tests/web/browse/pagetext.h"

namespace {

// Builds a small depot as script text, serves it through the model server, and compares q9web's
// pages and the recorded commands with expected text. Fixture's numbers run through the tests:
// changes 1 and 3 are alice's, 2 is bob's and 4 is pending. x.c is added, edited and deleted by 1,
// 2 and 3, which gives a first, a middle and a deleted revision to look at. Tests that need more
// append users, clients or changes from 5 on to this text before they start the server, then
// follow the links or split the HTML into rows.
std::string Fixture(int level)
{
    std::string f = "level " + std::to_string(level) + "\n";
    // Job1 is fixed by change 2 while job2 has no fix, so the add-jobs tests can use it as a new
    // one. The first description ends in a backslash and a line end once both layers of escaping
    // are undone. The third repeats a 5-byte piece 1,000 times, 5,000 bytes with markup
    // throughout.
    f += "security none\n"
         "depot depot type=local desc=\"d\" time=1704103200\n"
         "user alice email=alice@example.com name=Alice update=1704103200 access=1704103200\n"
         "user bob email=bob@example.com name=Bob update=1704103200 access=1704103200\n"
         "client ws owner=alice host=\"\" root=ws update=1704103200 access=1704103200\n"
         "    view //depot/... //ws/depot/...\n"
         "change 1 submitted user=alice client=ws time=1704106800 desc=\"First <b>x</b> & "
         "\\\"q\\\" \\\\\\n\"\n"
         "    add //depot/a/x.c content=\"x\\n\"\n"
         "    add //depot/a/pic.bin type=binary content=\"\\x00\\x01\"\n"
         "change 2 submitted user=bob client=ws time=1704193200 desc=\"Second.\\n\"\n"
         "    edit //depot/a/x.c content=\"y\\n\"\n"
         "    add //depot/b/y.c content=\"y\\n\"\n"
         "change 3 submitted user=alice client=ws time=1704279600 desc=repeat:1000:\"\\xc3\\xa9"
         "<&>\"\n"
         "    delete //depot/a/x.c\n"
         "change 4 pending user=alice client=ws time=1704366000 desc=\"Pending.\\n\"\n"
         "job job1 Status=open User=alice Date=\"2024/01/02 10:00:00\" Description=\"J1.\\n\"\n"
         "job job2 Status=open User=alice Date=\"2024/01/02 10:00:00\" Description=\"J2.\\n\"\n"
         "fix job1 change=2\n";
    return f;
}

class Changelists : public WebHarness {
  protected:
    // Starts the model server, then q9web only if that worked. The current user decides what is
    // offered: as alice, changes 1 and 3 count as one's own and change 2 as someone else's.
    bool StartChanges(int level = 33,
                      const std::vector<std::string> &args = {"-a", "-u", "alice", "-c", "ws"})
    {
        return server.StartModel(Fixture(level)) && StartWeb(args);
    }
    HttpAnswer Page(const std::string &target) { return Get(target, {"Referer: " + Url("/")}); }
};

TEST_F(Changelists, ListCommandByParameters)
{
    ASSERT_TRUE(StartChanges());
    // "%20%7C%20" is " | ", the separator between two paths in one address. Each entry belongs to
    // the line at the same position in the expected list below, so the two must be changed
    // together.
    const char *targets[] = {
        "/@md=d@//depot/?ac=43&mx=50",
        "/@md=d@//depot/a/x.c?ac=69&al=y",
        "/@md=d&pat=*.c&is=1@//depot/a/?ac=43",
        "/@md=d&pat=...*.c&is=1@//depot/a/?ac=43",
        "/@md=d@//depot/a/?ac=43&rev1=100&sr=2010/01/01",
        "/@md=d&sr=2009/06/30@//depot/a/?ac=43",
        "/@md=d@//depot/a/...%20%7C%20//depot/b/?ac=43&rev1=10&rev2=20",
        // A first path with one "/" (the address then loses a slash of
        // the second), and a second path with none or three.
        "/depot/a/...%20%7C%20//depot/b/?ac=43",
        "/@md=d@/depot/a/...%20%7C%20//depot/b/?ac=43",
        "/@md=d@//depot/a/...%20%7C%20depot/b/?ac=43",
        "/@md=d@//depot/a/...%20%7C%20///depot/b/?ac=43",
        "/@md=d@//depot/?ac=43&fl=-i&u=bob&cl=ws",
        "/@md=d@//depot/?ac=43&fl=-x",
        "/@md=d@//depot/a/x.c?ac=69",
    };
    for (const char *t : targets)
        EXPECT_EQ(Page(t).status, 200) << t;
    // What decides the arguments: al=y drops the path; a pattern without leading dots is put below
    // "/.../", one with them directly after the folder. rev1=100 wins over sr when both are given,
    // and sr alone gives an @date. With two paths the range follows the last, "#10,20". Of the two
    // fl values tried, -i is passed on and -x is dropped. A file keeps its own path with no "/..."
    // behind it.
    EXPECT_EQ(CommandArgs("changes"), (std::vector<std::string>{
                                          "-m 50 -s submitted -l //depot/...",
                                          "-s submitted -l",
                                          "-s submitted -l //depot/a/.../*.c",
                                          "-s submitted -l //depot/a/...*.c",
                                          "-s submitted -l //depot/a/...#100",
                                          "-s submitted -l //depot/a/...@2009/06/30",
                                          "-s submitted -l //depot/a/... //depot/b/...#10,20",
                                          "-s submitted -l //depot/a/... //depot/b/...",
                                          "-s submitted -l //depot/a/... //depot/b/...",
                                          "-s submitted -l //depot/a/... //depot/b/...",
                                          "-s submitted -l //depot/a/... //depot/b/...",
                                          "-i -s submitted -u bob -c ws -l //depot/...",
                                          "-s submitted -l //depot/...",
                                          "-s submitted -l //depot/a/x.c",
                                      }));
}

// At level 33 the list passes u=bob on as "-u bob"; at 11 the same parameter is ignored
// throughout. The field, the feed's title and the command have to agree, or the page would name a
// filter that was not applied.
TEST_F(Changelists, OldServerTakesNoUserOrClient)
{
    ASSERT_TRUE(StartChanges(11));
    HttpAnswer a = Page("/@md=d@//depot/?ac=43&u=bob");
    EXPECT_FALSE(Has(a.body, "name=\"User\""));
    // The feed's title names no user either.
    EXPECT_TRUE(Has(a.body, "title=\"&#x2F;&#x2F;depot&#x2F;... - (All Changes)\"")) << a.body;
    EXPECT_FALSE(Has(a.body, " for bob)"));
    EXPECT_EQ(CommandArgs("changes"), (std::vector<std::string>{"-s submitted -l //depot/..."}));
}

TEST_F(Changelists, RowsMenusAndNote)
{
    ASSERT_TRUE(StartChanges());
    HttpAnswer a = Page("/@md=d@//depot/?ac=43&mx=50");
    EXPECT_TRUE(Has(a.body, "<span class=\"title\">Submitted Changelists:</span>"));
    EXPECT_TRUE(Has(a.body, "@/2?ac=10\">2</a>"));
    // The menu call sits in the page with a backslash before its quotes, and the C++ literal
    // escapes both characters, hence three backslashes for each quote. Change 1 is alice's and has
    // the call; for bob's change 2 the same call must be absent.
    EXPECT_TRUE(Has(a.body, "showMenu(\\\"1\\\",\\\"m2\\\",\\\"subchg\\\",-1,")) << a.body;
    EXPECT_FALSE(Has(a.body, "showMenu(\\\"2\\\",\\\"m1\\\",\\\"subchg\\\",-1,"));
    EXPECT_TRUE(Has(a.body, "@/bob?ac=17\">bob</a>"));
    // The description as text, with its line ends as line breaks.
    EXPECT_TRUE(Has(a.body, "First &lt;b&gt;x&lt;&#x2F;b&gt; &amp; &quot;q&quot; \\<br>"))
        << a.body;
    // The note puts the active filter into words: the path limit is on because al was not given,
    // and 50 is the mx of the request.
    EXPECT_TRUE(Has(a.body, "(Limit to current path; Show 50 changelists)"));
    EXPECT_TRUE(Has(a.body, "?ac=164&amp;mx=50.q9webrss.xml"));
    EXPECT_FALSE(Has(a.body, ">4</a>")); // pending changes are not listed
}

// User and client names that hold the characters of a URL's syntax still
// lead to their own pages from the submitted list.
TEST_F(Changelists, NamesWithUrlCharactersReachTheirPages)
{
    // The user name holds "?", "#" and a literal "%40". If the name were decoded once too often,
    // "%40" would turn into "@" and another user would be asked for; an unescaped "?" or "#" would
    // cut the path short.
    std::string fixture = Fixture(33) +
                          "user e?v#e%40 email=e@example.com name=E update=1704103200 "
                          "access=1704103200\n"
                          "client w@s?1 owner=alice host=\"\" root=ws2 update=1704103200 "
                          "access=1704103200\n"
                          "    view //depot/... //w@s?1/depot/...\n"
                          "change 5 submitted user=e?v#e%40 client=w@s?1 time=1704452400 "
                          "desc=\"Odd names.\\n\"\n"
                          "    add //depot/c/z.c content=\"z\\n\"\n";
    ASSERT_TRUE(server.StartModel(fixture));
    ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "ws"}));
    HttpAnswer list = Page("/@md=d@//depot/?ac=43&mx=50");
    struct Case {
        std::string name, command;
    } cases[] = {{"e?v#e%40", "user"}, {"w@s?1", "client"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The link is taken from the list and followed as it stands, so the test covers the
        // escaping in the page and the decoding of the request together, without fixing the
        // escaped form.
        std::string href = HrefOf(list.body, c.name);
        ASSERT_FALSE(href.empty()) << list.body;
        EXPECT_EQ(Page(href).status, 200);
    }
    std::vector<std::string> users = CommandArgs("user");
    std::vector<std::string> clients = CommandArgs("client");
    // The recorded command shows which name reached the server, which a status of 200 does not.
    // The lists are searched and not compared whole, so other user or client commands do no harm.
    EXPECT_NE(std::find(users.begin(), users.end(), "-o e?v#e%40"), users.end());
    EXPECT_NE(std::find(clients.begin(), clients.end(), "-o w@s?1"), clients.end());
}

// Rows of plain names between a row whose user and client need escaping,
// with a date a row: each row has its own links and date.
TEST_F(Changelists, EachRowHasItsOwnLinksAndDate)
{
    std::string fixture = Fixture(33) +
                          "user e?v#e%40 email=e@example.com name=E update=1704103200 "
                          "access=1704103200\n"
                          "client w@s?1 owner=alice host=\"\" root=ws2 update=1704103200 "
                          "access=1704103200\n"
                          "    view //depot/... //w@s?1/depot/...\n"
                          "change 5 submitted user=e?v#e%40 client=w@s?1 time=1704452400 "
                          "desc=\"Odd names.\\n\"\n"
                          "    add //depot/c/z.c content=\"z\\n\"\n"
                          "change 6 submitted user=bob client=ws time=1704538800 desc=\"Six.\\n\"\n"
                          "    add //depot/c/six.c content=\"6\\n\"\n";
    ASSERT_TRUE(server.StartModel(fixture));
    ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "ws"}));
    HttpAnswer list = Page("/@md=d@//depot/?ac=43&mx=50");
    std::vector<std::string> rows;
    const std::string start = "<tr valign=\"top\" class=\"list_row";
    // Cuts the page at the start of each list row. The last piece has no following row and runs to
    // the end of the page, since substr takes npos as "the rest"; the loop then ends because at
    // becomes npos.
    for (size_t at = list.body.find(start); at != std::string::npos;) {
        size_t next = list.body.find(start, at + 1);
        rows.push_back(list.body.substr(at, next == std::string::npos ? next : next - at));
        at = next;
    }
    // Rows are expected newest first, and 4 is skipped because it is pending. In the links the
    // names are escaped twice: "?" becomes "%3F" and then "%253F", and the name's own "%40"
    // becomes "%2540" and then "%252540". The "@" of the client name is left as it is.
    struct Row {
        const char *change, *date, *user, *client;
    } expected[] = {
        {"@/6?ac=10\">6</a>", "<td nowrap>2024/01/06</td>", "@/bob?ac=17\">bob</a>",
         "@/ws?ac=15\">ws</a>"},
        {"@/5?ac=10\">5</a>", "<td nowrap>2024/01/05</td>", "@/e%253Fv%2523e%252540?ac=17\">e?v#e%40</a>",
         "@/w@s%253F1?ac=15\">w@s?1</a>"},
        {"@/3?ac=10\">3</a>", "<td nowrap>2024/01/03</td>", "@/alice?ac=17\">alice</a>",
         "@/ws?ac=15\">ws</a>"},
        {"@/2?ac=10\">2</a>", "<td nowrap>2024/01/02</td>", "@/bob?ac=17\">bob</a>",
         "@/ws?ac=15\">ws</a>"},
        {"@/1?ac=10\">1</a>", "<td nowrap>2024/01/01</td>", "@/alice?ac=17\">alice</a>",
         "@/ws?ac=15\">ws</a>"},
    };
    // The counts must match before the loop, which uses the index of a row to read the expected
    // table.
    ASSERT_EQ(rows.size(), std::size(expected)) << list.body;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The parts are looked for inside one row's text only, so a link or date carried over from
        // a neighbouring row fails here even though it exists elsewhere on the page.
        for (const char *part : {expected[i].change, expected[i].date, expected[i].user,
                                 expected[i].client})
            EXPECT_TRUE(Has(rows[i], part)) << i << ": " << part << " in " << rows[i];
    }
}

TEST_F(Changelists, ChooserAndFilePage)
{
    ASSERT_TRUE(StartChanges());
    // The chooser is the same list with a job to place: its changelist links lead to the add-jobs
    // form (ac=153) and not to the changelist page (ac=10), and take jb along. The row menus are
    // left out.
    HttpAnswer chooser = Page("/@md=d@//depot/?ac=156&jb=job2");
    EXPECT_TRUE(Has(chooser.body, "Add Job job2 to Submitted Changelist:"));
    EXPECT_TRUE(Has(chooser.body, "@/2?ac=153&amp;jb=job2\">2</a>")) << chooser.body;
    EXPECT_TRUE(Has(chooser.body, "?ac=158&amp;jb=job2"));
    EXPECT_FALSE(Has(chooser.body, "\\\"subchg\\\""));
    HttpAnswer file = Page("/@md=d@//depot/a/x.c?ac=69");
    // A single file leaves nothing for a name pattern to select, so that field is missing. The
    // hidden IsFile mark takes its place in the form.
    EXPECT_FALSE(Has(file.body, "name=\"PatVal\""));
    EXPECT_TRUE(Has(file.body, "name=\"IsFile\" value=\"yes\""));
    // The filter's form, with the file's mark, ends in its own cell.
    size_t mark = file.body.find("name=\"IsFile\"");
    // No "</td>" may come between the mark and the end of the form: if one did, the form would
    // have been opened inside a cell and closed outside it.
    size_t formEnd = file.body.find("</Form>", mark);
    ASSERT_NE(formEnd, std::string::npos);
    EXPECT_EQ(file.body.substr(mark, formEnd - mark).find("</td>"), std::string::npos);
    for (const HttpAnswer *page : {&chooser, &file})
        EXPECT_EQ(HtmlNestingFault(page->body), "");
    // The advice to uncheck the path limit is given only while that limit is on. With al=y it is
    // already off and the list is empty because of the user, so the second page must not repeat
    // the advice.
    HttpAnswer empty = Page("/@md=d@//depot/nothing/?ac=43");
    EXPECT_TRUE(Has(empty.body, "No submitted changelists found."));
    EXPECT_TRUE(Has(empty.body, "Uncheck &quot;Include only changelists"));
    EXPECT_EQ(HtmlNestingFault(empty.body), "");
    HttpAnswer whole = Page("/@md=d@//depot/?ac=43&al=y&u=nobody");
    EXPECT_TRUE(Has(whole.body, "No submitted changelists found."));
    EXPECT_FALSE(Has(whole.body, "Uncheck"));
}

TEST_F(Changelists, ChangelistPage)
{
    ASSERT_TRUE(StartChanges());
    HttpAnswer own = Page("/@md=d@/2?ac=10");
    EXPECT_TRUE(Has(own.body, "<Title>Q9Web - Changelist #2 - "));
    EXPECT_TRUE(Has(own.body, "<b>Changelist:</b></td>\n<td>\n2</td>")) << own.body;
    // An edit with an earlier revision: text and difference links.
    EXPECT_TRUE(Has(own.body, "depot/a/x.c?ac=64&amp;rev1=2\" title=\"View file text\""))
        << own.body;
    // Change 2 made revision 2 of x.c, so the difference link compares it with the one before,
    // rev1=1 and rev2=2. A file's first revision has nothing to compare with.
    EXPECT_TRUE(Has(own.body, "depot/a/x.c?ac=19&amp;rev1=1&amp;rev2=2\""));
    EXPECT_TRUE(Has(own.body, "alt=\"Diff rev #1 vs. rev #2\""));
    EXPECT_TRUE(Has(own.body, "<b>Fixes:</b>"));
    EXPECT_TRUE(Has(own.body, "job1?ac=111\">job1</a> fixed by change 2 on "));
    // Another user's change: no edit form.
    EXPECT_FALSE(Has(own.body, "?ac=174&arg=2"));
    // Change 1 belongs to the current user, so its page links to the ac=174 action with the
    // change's number.
    HttpAnswer mine = Page("/@md=d@/1?ac=10");
    EXPECT_TRUE(Has(mine.body, "@/1?ac=174&amp;arg=1\"")) << mine.body;
    // A binary file: no text link; a deleted file: neither link.
    EXPECT_FALSE(Has(mine.body, "pic.bin?ac=64"));
    // Change 3 deletes x.c, and that revision has no content to show or compare.
    HttpAnswer deleted = Page("/@md=d@/3?ac=10");
    EXPECT_FALSE(Has(deleted.body, "x.c?ac=64"));
    EXPECT_FALSE(Has(deleted.body, "x.c?ac=19"));
    // A long multibyte description is shown whole, as text.
    EXPECT_TRUE(Has(deleted.body, "&lt;&amp;&gt;"));
    EXPECT_FALSE(Has(deleted.body, "<&>"));
    HttpAnswer pending = Page("/@md=d@/4?ac=10");
    // A pending change is sent on by a script in the page. The "&" stands in a script string as
    // "\x26", so the expected text holds a backslash, not an entity.
    EXPECT_TRUE(Has(pending.body, "window.location = '")) << pending.body;
    EXPECT_TRUE(Has(pending.body, "?ac=12\\x26arg=4';"));
    EXPECT_FALSE(Has(pending.body, "4?ac=174&arg=4\""));
    for (const char *bad : {"/@md=d@/-s?ac=10", "/@md=d@/1x?ac=10"})
        EXPECT_TRUE(Has(Page(bad).body, "Invalid changelist number.")) << bad;
    // One describe for each of the four valid pages, in the order fetched. "-s" and "1x" are
    // missing from the list: they were refused before a command was run.
    EXPECT_EQ(CommandArgs("describe"), (std::vector<std::string>{"-s 2", "-s 1", "-s 3", "-s 4"}));
}

// A changelist's file lines of different revisions and actions, a path
// that needs escaping among them: each line's icons, links, revision and
// action are its own.
// A changelist of more files than the page-content limit holds: the file
// lines stop at the first that begins past the limit (pc=50: 50 KiB of the
// response, its head included), which is followed by the warning.
TEST_F(Changelists, FileLinesStopAtThePageContentLimit)
{
    // 400 added files of similar names give lines of nearly the same length, far more than 50 KiB
    // can hold.
    std::string fixture =
        Fixture(33) + "change 5 submitted user=alice client=ws time=1704452400 desc=\"Many.\\n\"\n";
    for (int i = 0; i < 400; ++i)
        fixture += "    add //depot/many/f" + std::to_string(i) + ".txt content=\"x\\n\"\n";
    ASSERT_TRUE(server.StartModel(fixture));
    ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "ws"}));
    HttpAnswer a = Page("/@md=d&pc=50@/5?ac=10");
    ASSERT_EQ(a.status, 200);
    // Offsets are measured in the raw answer and not in the body, because the response head counts
    // towards the limit.
    const std::string &raw = a.raw;
    size_t warning = raw.find("WARNING: data on this page has been truncated");
    ASSERT_NE(warning, std::string::npos) << raw;
    // Where each file line ends in the response.
    std::vector<size_t> ends;
    // Collects the position just behind each file line, the searched text being 19 characters
    // long. Lines are counted only up to the warning.
    for (size_t at = raw.find(".txt</a>#1 add<br>\n"); at != std::string::npos && at < warning;
         at = raw.find(".txt</a>#1 add<br>\n", at + 1))
        ends.push_back(at + 19);
    // Two lines at least are needed, or the index size() - 2 below would wrap around.
    ASSERT_GE(ends.size(), 2u);
    EXPECT_LT(ends.size(), 400u);
    const size_t limit = 50 * 1024;
    // With pc=50 the limit is 51,200 bytes. The line before the last ends within it and the last
    // ends beyond it, so the last one began before the limit and was still written whole, and no
    // further line followed.
    EXPECT_LE(ends[ends.size() - 2], limit);
    EXPECT_GT(ends.back(), limit);
    EXPECT_TRUE(Has(a.body, "</Html>"));
}

TEST_F(Changelists, EachFileLineHasItsOwnLinks)
{
    // Change 5 exists only so that change 6 can edit the oddly named file, which gives it a
    // revision 2 and a difference link. y.c reaches revision 2 the same way, after its add in
    // change 2.
    std::string fixture = Fixture(33) +
                          "change 5 submitted user=alice client=ws time=1704452400 desc=\"Add.\\n\"\n"
                          "    add //depot/h/a&b<c>.txt content=\"h\\n\"\n"
                          "change 6 submitted user=alice client=ws time=1704538800 desc=\"Six.\\n\"\n"
                          "    edit //depot/h/a&b<c>.txt content=\"h2\\n\"\n"
                          "    edit //depot/b/y.c content=\"y2\\n\"\n"
                          "    add //depot/c/new.c content=\"n\\n\"\n"
                          "    add //depot/c/pic.bin type=binary content=\"\\x00\"\n";
    ASSERT_TRUE(server.StartModel(fixture));
    ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "ws"}));
    std::string page = Page("/@md=d@/6?ac=10").body;
    // Returns one file line with its line end, found by the path as shown. It starts behind the
    // nearer of the previous "<br>" line end (5 characters) and the cell's opening tag (12
    // characters); the latter applies to the first line of the cell. An unknown path gives an
    // empty string, which fails the comparison below.
    auto line = [&](const std::string &shown) {
        size_t at = page.find("\">" + shown + "</a>#");
        if (at == std::string::npos)
            return std::string();
        // After the line before, or the cell's start for the first line.
        size_t br = page.rfind("<br>\n", at), cell = page.rfind("<td nowrap>\n", at);
        size_t begin = cell == std::string::npos || (br != std::string::npos && br > cell)
                           ? br + 5
                           : cell + 12;
        return page.substr(begin, page.find("<br>\n", at) + 5 - begin);
    };
    // An icon that does not apply is replaced by a clear picture of the same 25 by 18 size, so the
    // paths stay in line under one another.
    const std::string blank = "<img src=\"/clearpixelIcon?ac=20\" height=\"18\" width=\"25\" "
                              "border=\"0\" alt=\"\" title=\"\">";
    // These three build the expected pieces of a line in the order they appear: text icon,
    // difference icon, then the path with its revision and action. object is the path as escaped
    // for a link, shown the path as escaped for text.
    auto text = [](const std::string &object, const std::string &rev) {
        return "<a href=\"" + object + "?ac=64&amp;rev1=" + rev +
               "\" title=\"View file text\"><img src=\"/showtextsmallIcon?ac=20\" height=\"18\" "
               "width=\"25\" border=\"0\" align=\"absmiddle\" alt=\"View file text\"></a>";
    };
    auto diff = [](const std::string &object, const std::string &before, const std::string &rev) {
        return "<a href=\"" + object + "?ac=19&amp;rev1=" + before + "&amp;rev2=" + rev +
               "\"><img src=\"/rundiffprevsmallIcon?ac=20\" height=\"18\" width=\"25\" "
               "border=\"0\" align=\"absmiddle\" alt=\"Diff rev #" + before + " vs. rev #" + rev +
               "\"></a>";
    };
    auto history = [](const std::string &object, const std::string &shown, const std::string &rev,
                      const std::string &action) {
        return " <a href=\"" + object + "?ac=22\">" + shown + "</a>#" + rev + " " + action +
               "<br>\n";
    };
    // The four files cover the combinations: an edit has both icons, a text add has no difference,
    // a binary add has neither, and the last is an edit whose path needs escaping. There "<" is
    // "%3C" in the link but "&lt;" in the shown text, while "&" is "&amp;" in both.
    struct Line {
        std::string shown, whole;
    } lines[] = {
        {"&#x2F;&#x2F;depot&#x2F;b&#x2F;y.c",
         text("depot/b/y.c", "2") + diff("depot/b/y.c", "1", "2") +
             history("depot/b/y.c", "&#x2F;&#x2F;depot&#x2F;b&#x2F;y.c", "2", "edit")},
        {"&#x2F;&#x2F;depot&#x2F;c&#x2F;new.c",
         text("depot/c/new.c", "1") + blank +
             history("depot/c/new.c", "&#x2F;&#x2F;depot&#x2F;c&#x2F;new.c", "1", "add")},
        {"&#x2F;&#x2F;depot&#x2F;c&#x2F;pic.bin",
         blank + blank +
             history("depot/c/pic.bin", "&#x2F;&#x2F;depot&#x2F;c&#x2F;pic.bin", "1", "add")},
        {"&#x2F;&#x2F;depot&#x2F;h&#x2F;a&amp;b&lt;c&gt;.txt",
         text("depot/h/a&amp;b%3Cc%3E.txt", "2") + diff("depot/h/a&amp;b%3Cc%3E.txt", "1", "2") +
             history("depot/h/a&amp;b%3Cc%3E.txt",
                     "&#x2F;&#x2F;depot&#x2F;h&#x2F;a&amp;b&lt;c&gt;.txt", "2", "edit")},
    };
    // Whole lines are compared, so a leftover icon or a revision taken from another file is
    // noticed as well as a missing one.
    for (const Line &l : lines)
        EXPECT_EQ(line(l.shown), l.whole) << page;
}

TEST_F(Changelists, AddJobsFormAndPost)
{
    ASSERT_TRUE(StartChanges());
    HttpAnswer form = Page("/@md=d@/1?ac=153&jb=job2");
    // The form posts to ac=154 of the same changelist, which is the address used by the two posts
    // below.
    EXPECT_TRUE(Has(form.body, "action=\"1?ac=154\"")) << form.body;
    EXPECT_TRUE(Has(form.body, "job2</TextArea>") || Has(form.body, "job2</textarea>"))
        << form.body;
    EXPECT_TRUE(Has(form.body, "<option>(default)</option><option>open</option>"));
    // The body decodes to a line break followed by "job1, job2". Line break, comma and space all
    // separate jobs and leave no empty names, so the fix command gets exactly two. The answer is
    // the changelist page, now with both fixes.
    HttpAnswer post =
        Post("/@md=d@/1?ac=154", "Jobs=%0Ajob1%2C+job2&JobStatus=closed", {"Origin: " + Url("")});
    EXPECT_EQ(post.status, 200) << post.raw;
    EXPECT_TRUE(Has(post.body, "job1?ac=111\">job1</a> fixed by change 1")) << post.body;
    EXPECT_TRUE(Has(post.body, "job2?ac=111\">job2</a> fixed by change 1"));
    // A post whose Origin is another site is answered with 403. It asks for the status "open", so
    // it would be easy to tell apart in the list of commands.
    HttpAnswer other =
        Post("/@md=d@/1?ac=154", "Jobs=job1&JobStatus=open", {"Origin: http://evil.example"});
    EXPECT_EQ(other.status, 403);
    // Just the first post led to a fix, with its status as -s. The refused one left no entry,
    // which shows it was stopped before the command and not only answered with an error.
    EXPECT_EQ(CommandArgs("fix"), (std::vector<std::string>{"-s closed -c 1 job1 job2"}));
}

TEST_F(Changelists, PagesBuildInTheBrowserWithoutScriptErrors)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(StartChanges());
    for (const char *target : {"/@md=d@//depot/?ac=43&mx=50", "/@md=d@/2?ac=10"}) {
        // The browser fetches these pages from the running q9web itself, so pictures and scripts
        // are requested from it too, unlike a page that is saved first.
        BrowserPage page = Chromium::DumpDom(Url(target));
        ASSERT_TRUE(page.loaded) << page.error;
        EXPECT_FALSE(page.ScriptError()) << target << "\n" << page.ConsoleText();
        // One check serves both targets: the list shows the description of change 2, and the page
        // of change 2 has the link to job1 as well.
        EXPECT_TRUE(Has(page.dom, "job1") || Has(page.dom, "Second.")) << target;
    }
}

} // namespace
