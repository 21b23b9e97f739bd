// The pending-changelist page through the real q9web against the model
// depot: the commands it runs for each URL, the rows of an own changelist
// with files, of an empty one (its Delete row), of the default changelist,
// of another user's and another client's changelist; the submit options
// by the server's level; the move select; the jobs of the form; refused
// changelist numbers; and the page in Chromium.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/htmlnesting.h"
#include "tests/lib/webharness.h"
#include "tests/web/specs/pendingdepot.h"

namespace {

// Starts a scripted model server and a q9web process for alice, fetches pages over HTTP, and
// judges them by text found in the HTML or by the commands the server recorded. StartPending
// brings both processes up on client ws; tests that need a different client build their own depot
// text and start the pair themselves. Page gives a request the site's own address as Referer. The
// searches are for exact text, so a change in attribute order, quoting or line breaks of the
// markup shows up here as a failure.
class PendingPage : public WebHarness {
  protected:
    // The model server has to be up before q9web, and && skips StartWeb when it is not, so one
    // ASSERT_TRUE covers both. level goes to PendingDepot as the server level, which decides the
    // submit options; extra is further depot text for a test's own clients and changelists.
    bool StartPending(int level = 33, const std::string &extra = "")
    {
        return server.StartModel(PendingDepot(level, extra)) &&
               StartWeb({"-a", "-u", "alice", "-c", "ws"});
    }
    HttpAnswer Page(const std::string &target) { return Get(target, {"Referer: " + Url("/")}); }
};

// Targets and recorded arguments are paired by position: a URL added here needs an entry at the
// same place in the change and opened lists, and the count of the changes list raised.
TEST_F(PendingPage, CommandsByParameters)
{
    ASSERT_TRUE(StartPending());
    const char *targets[] = {
        "/@md=d&cd=//depot/a/@/?ac=12",
        "/@md=d&cd=//depot/a/@/?ac=12&arg=5",
        "/@md=d&cd=//depot/a/@/?ac=12&arg=5&bp=1",
        "/@md=d&cd=//depot/b/&cdf=//depot/a/x.c@/?ac=12&arg=5&bp=1",
        "/@md=d&cd=//@/?ac=12&arg=5&bp=1",
        "/@md=d&cd=//depot/a/@/?ac=12&arg=5&bp=true",
        "/@md=d&cd=//depot/a/@/?ac=12&arg=5&bp=0",
    };
    for (const char *t : targets)
        EXPECT_EQ(Page(t).status, 200) << t;
    StopAll();
    // The first URL has no arg and reads the default form with a bare -o. The six with arg=5 give
    // "-o 5" whatever bp says, because the path choice narrows only the file list.
    EXPECT_EQ(CommandArgs("change"),
              (std::vector<std::string>{"-o", "-o 5", "-o 5", "-o 5", "-o 5", "-o 5", "-o 5"}));
    // bp=1 adds the current path to opened, the other two values tried (true and 0) do not. With
    // cdf the path is the folder of that file: cd=//depot/b/ with cdf=//depot/a/x.c asks for
    // //depot/a/..., not for b. At the depot root there is nothing to narrow to, so the path is
    // left out although bp=1.
    EXPECT_EQ(CommandArgs("opened"), (std::vector<std::string>{
                                         "-c default",
                                         "-c 5",
                                         "-c 5 //depot/a/...",
                                         "-c 5 //depot/a/...",
                                         "-c 5",
                                         "-c 5",
                                         "-c 5",
                                     }));
    // One query a page, with no user or client in it. Narrowing the list to alice's changelists of
    // ws is thus left to q9web, and the move select checks in OwnChangelistWithFiles cover that
    // part.
    EXPECT_EQ(CommandArgs("changes"), std::vector<std::string>(7, "-s pending"));
}

TEST_F(PendingPage, TitlesByArgumentAndAction)
{
    ASSERT_TRUE(StartPending());
    HttpAnswer numbered = Page("/@md=d@//depot/a/?ac=12&arg=5");
    EXPECT_TRUE(Has(numbered.body, "<Title>Q9Web - Pending Changelist #5 - ")) << numbered.body;
    EXPECT_TRUE(Has(numbered.body, "Pending Changelist - 5:"));
    HttpAnswer deflt = Page("/@md=d@//depot/a/?ac=12");
    EXPECT_TRUE(Has(deflt.body, "<Title>Q9Web - Pending Changelist - "));
    EXPECT_TRUE(Has(deflt.body, "Pending Changelist - Default:"));
    // The same changelist as above, asked for with ac=11 in place of ac=12: the form is built
    // without its title rows.
    HttpAnswer bare = Page("/@md=d@//depot/a/?ac=11&arg=5");
    EXPECT_FALSE(Has(bare.body, "Pending Changelist - 5:"));
    // Without the title rows the form still has its frame and its end.
    EXPECT_TRUE(Has(bare.body, "<!-- END CHANGEPENDINGEDIT PANE -->")) << bare.body;
    EXPECT_TRUE(Has(bare.body, "name=\"change\" value=\"Update Changelist\""));
}

// Changelist 5 is alice's own on ws and has files, so this is the page with the full set of
// controls. The tests after it check which of them drop out when one of those conditions fails.
TEST_F(PendingPage, OwnChangelistWithFiles)
{
    ASSERT_TRUE(StartPending());
    std::string b = Page("/@md=d@//depot/a/?ac=12&arg=5").body;
    EXPECT_TRUE(Has(b, "<!-- BEGIN SPEC PANE -->"));
    EXPECT_TRUE(Has(b, "name=\"spec\"")) << b;
    EXPECT_TRUE(Has(b, "?ac=6\"")) << b;
    EXPECT_TRUE(Has(b, "<TextArea name=\"Description\"")) << b;
    // Two checked file rows, each with its editor and diff icons.
    EXPECT_EQ(Count(b, "name=\"Files\""), 2u) << b;
    // Slashes are written as entities in a field value but stay plain in a link, which is why this
    // text and the href checks below spell the same path differently.
    EXPECT_TRUE(Has(b, "name=\"Files\" value=\"&#x2F;&#x2F;depot&#x2F;a&#x2F;x.c\" checked")) << b;
    EXPECT_EQ(Count(b, "launcheditsmallIcon"), 2u);
    EXPECT_EQ(Count(b, "rundiffsmallIcon"), 2u);
    // The links differ by their ac number: 66 is the diff, 70 the editor on the local host, 22 the
    // link of the path itself. FileRowIconsByTypeAndAction checks when the first two are left out.
    EXPECT_TRUE(Has(b, "depot/a/x.c?ac=66\""));
    EXPECT_TRUE(Has(b, "depot/a/x.c?ac=70\"")) << b; // the browser runs on this host
    EXPECT_TRUE(Has(b, "depot/a/x.c?ac=22\""));
    EXPECT_TRUE(Has(b, "#3 text edit"));
    EXPECT_TRUE(Has(b, "<b>Files:</b>"));
    EXPECT_TRUE(Has(b, "name=\"allbox\""));
    // List options, submit, the last row, the move select, revert.
    EXPECT_TRUE(Has(b, "name=\"ByPath\" value=\"unchecked\" checked"));
    EXPECT_TRUE(Has(b, "name=\"redisplay\" value=\"Redisplay\""));
    EXPECT_TRUE(Has(b, "name=\"submit\" value=\"Submit\""));
    EXPECT_TRUE(Has(b, "name=\"change\" value=\"Update Changelist\""));
    // The hidden inputs are joined into one string before the search, so they must stand directly
    // after one another, one a line and in this order. Six separate searches would miss a changed
    // order or something put between them.
    std::string actions;
    for (const char *a : {"change", "submit", "delete", "reopen", "redisplay", "addjobfix"})
        actions +=
            std::string("<Input type=\"hidden\" name=\"formActions\" value=\"") + a + "\">\n";
    EXPECT_TRUE(Has(b, actions)) << b;
    // Only the text inside the select is searched, since numbers and descriptions also occur
    // elsewhere on the page. It must not be empty, or the EXPECT_FALSE checks on it would pass
    // without having looked at anything.
    std::string move = Between(b, "name=\"reopen\"", "</Select>");
    ASSERT_FALSE(move.empty()) << b;
    EXPECT_TRUE(Has(move, "<Option>\ndefault\n")) << move;
    // Alice's other changelists of ws, but not 5 itself, bob's 8 or 9 of
    // the other client; the description is text.
    EXPECT_TRUE(Has(move, "<Option>\n7 - Other &lt;b&gt;work&lt;&#x2F;b&gt;.")) << move;
    EXPECT_TRUE(Has(move, "<Option>\n6 - Empty."));
    // The option text begins on its own line, so the leading line break ties the number to the
    // start of an option and keeps "5 - " from matching the end of a longer number.
    EXPECT_FALSE(Has(move, "\n5 - "));
    EXPECT_FALSE(Has(move, "\n8 - "));
    EXPECT_FALSE(Has(move, "\n9 - "));
    EXPECT_TRUE(Has(b, "name=\"revert\" value=\"Revert\""));
    EXPECT_TRUE(Has(b, "name=\"revertOpt\" value=\"unchanged\" checked"));
    EXPECT_FALSE(Has(b, "Delete Changelist"));
    // The jobs of the changelist, and the job buttons.
    EXPECT_TRUE(Has(b, "job1\n</TextArea>")) << b;
    EXPECT_TRUE(Has(b, "name=\"addjobfix\" value=\"Add Jobs\""));
    EXPECT_TRUE(Has(b, "Remove All Jobs"));
    EXPECT_TRUE(Has(b, "<!-- END CHANGEPENDINGEDIT PANE -->"));
    // The form holds the table of the fields and files, inside one cell.
    EXPECT_EQ(HtmlNestingFault(b), "");
}

// With no files opened there is nothing to submit, move or revert, so those buttons go away, while
// Redisplay and Update stay. Deleting is offered only now; OwnChangelistWithFiles checks that it
// is absent when files are there.
TEST_F(PendingPage, EmptyChangelistKeepsItsDeleteRow)
{
    ASSERT_TRUE(StartPending());
    std::string b = Page("/@md=d@//depot/a/?ac=12&arg=6").body;
    // The server's "not opened" warning is no error box.
    EXPECT_FALSE(Has(b, "not opened")) << b;
    EXPECT_FALSE(Has(b, "<b>Files:</b>"));
    EXPECT_TRUE(Has(b, "name=\"redisplay\""));
    EXPECT_FALSE(Has(b, "name=\"submit\""));
    EXPECT_TRUE(Has(b, "name=\"change\" value=\"Update Changelist\""));
    EXPECT_TRUE(Has(b, "name=\"delete\" value=\"Delete Changelist\"")) << b;
    // The delete row carries the number in a field of its own, so the post names the changelist to
    // delete.
    EXPECT_TRUE(Has(b, "name=\"changelistVal\" value=\"6\""));
    EXPECT_FALSE(Has(b, "name=\"reopen\""));
    EXPECT_FALSE(Has(b, "name=\"revert\""));
}

TEST_F(PendingPage, DefaultChangelist)
{
    ASSERT_TRUE(StartPending());
    std::string b = Page("/@md=d@//depot/a/?ac=12").body;
    EXPECT_EQ(Count(b, "name=\"Files\""), 1u) << b;
    EXPECT_TRUE(Has(b, "#none text add") || Has(b, " text add")) << b;
    // The default changelist has no number to update: saving its form makes a new one, hence the
    // other label on the same "change" button.
    EXPECT_TRUE(Has(b, "name=\"change\" value=\"Create Changelist\""));
    // The move select lists alice's numbered changelists of ws.
    std::string move = Between(b, "name=\"reopen\"", "</Select>");
    ASSERT_FALSE(move.empty()) << b;
    // A changelist is not offered as a target for its own files: here that leaves out "default",
    // on the page of 5 it left out 5.
    EXPECT_FALSE(Has(move, "default\n"));
    EXPECT_TRUE(Has(move, "<Option>\n5 - Two files."));
    EXPECT_TRUE(Has(move, "<Option>\n7 - "));
    EXPECT_FALSE(Has(b, "Delete Changelist"));
}

// Alice's numbered changelists belong to ws, so on client solo there is no target left and the
// whole move row disappears instead of showing an empty select.
TEST_F(PendingPage, DefaultChangelistWithoutOtherChangelistsHasNoMoveRow)
{
    std::string alone = "client solo owner=alice host=\"\" root=solo update=1704103200 "
                        "access=1704103200\n"
                        "    view //depot/... //solo/depot/...\n"
                        "    open //depot/s/s.c add\n";
    // StartPending is tied to client ws, so the two processes are started here by hand, in the
    // same order.
    ASSERT_TRUE(server.StartModel(PendingDepot(33, alone)) &&
                StartWeb({"-a", "-u", "alice", "-c", "solo"}));
    std::string b = Page("/@md=d@//depot/?ac=12").body;
    EXPECT_EQ(Count(b, "name=\"Files\""), 1u) << b;
    EXPECT_FALSE(Has(b, "Move to Changelist"));
    EXPECT_TRUE(Has(b, "Create Changelist"));
}

// Changelist 8 is bob's on the current client and 9 belongs to another client. Both are read-only,
// but 8 keeps its editor icons because its files are in this workspace, while 9 has none.
TEST_F(PendingPage, AnotherUsersAndAnotherClientsChangelistAreText)
{
    ASSERT_TRUE(StartPending());
    std::string bob = Page("/@md=d@//depot/a/?ac=12&arg=8").body;
    EXPECT_TRUE(Has(bob, "Bob&#x27;s.")) << bob;
    EXPECT_FALSE(Has(bob, "name=\"Description\""));
    EXPECT_TRUE(Has(bob, "depot/b/q.c?ac=22\"")); // listed, whoever opened it
    EXPECT_FALSE(Has(bob, "name=\"Files\""));
    EXPECT_TRUE(Has(bob, "launcheditsmallIcon")); // on this client: icons
    for (const char *button : {"name=\"submit\"", "name=\"change\"", "name=\"reopen\"",
                               "name=\"revert\"", "name=\"delete\"", "name=\"redisplay\""})
        EXPECT_FALSE(Has(bob, button)) << button;
    std::string other = Page("/@md=d@//depot/a/?ac=12&arg=9").body;
    EXPECT_TRUE(Has(other, "depot/a/o.c?ac=22\"")) << other;
    EXPECT_FALSE(Has(other, "launcheditsmallIcon"));
    EXPECT_FALSE(Has(other, "name=\"Files\""));
    EXPECT_FALSE(Has(other, "name=\"submit\""));
    EXPECT_TRUE(Has(other, "<!-- END CHANGEPENDINGEDIT PANE -->"));
}

TEST_F(PendingPage, FileRowIconsByTypeAndAction)
{
    ASSERT_TRUE(StartPending());
    std::string b = Page("/@md=d@//depot/a/?ac=12&arg=7").body;
    // Binary at revision 4: diff icon, no editor icon; delete: neither
    // editor nor diff; add: editor, no diff.
    EXPECT_TRUE(Has(b, "depot/a/pic.bin?ac=66\"")) << b;
    EXPECT_FALSE(Has(b, "depot/a/pic.bin?ac=70\""));
    EXPECT_FALSE(Has(b, "depot/b/z.c?ac=70\""));
    EXPECT_FALSE(Has(b, "depot/b/z.c?ac=66\""));
    EXPECT_TRUE(Has(b, "depot/a/new.c?ac=70\""));
    EXPECT_FALSE(Has(b, "depot/a/new.c?ac=66\""));
    EXPECT_EQ(Count(b, "name=\"Files\""), 3u);
    // A remote browser gets the in-browser editor instead.
    std::string remote =
        GetFrom("127.0.0.2", "/@md=d@//depot/a/?ac=12&arg=7", {"Referer: " + Url("/")}).body;
    EXPECT_TRUE(Has(remote, "depot/a/new.c?ac=175\"")) << remote;
    EXPECT_TRUE(Has(remote, "Edit workspace file in browser"));
}

TEST_F(PendingPage, UncheckedStartAndPathChoice)
{
    // Level 21 is chosen because it is the one level tried in SubmitOptionsByServerLevel that has
    // the unchgOption choice; at the default 33 the check on it would fail.
    ASSERT_TRUE(StartPending(21));
    std::string b = Page("/@md=d@//depot/a/?ac=12&arg=5&uch=1&bp=1").body;
    EXPECT_EQ(Count(b, "name=\"Files\""), 2u) << b;
    // uch=1 starts the page with file boxes cleared, and the option for unchanged files moves with
    // it from "submit", the start value without uch, to "revert".
    EXPECT_FALSE(Has(b, "x.c\" checked"));
    EXPECT_TRUE(Has(b, "name=\"CheckOption\" value=\"unchecked\" checked")) << b;
    EXPECT_TRUE(Has(b, "name=\"unchgOption\" value=\"revert\" checked"));
    EXPECT_TRUE(Has(b, "name=\"ByPath\" value=\"checked\" checked"));
}

TEST_F(PendingPage, SubmitOptionsByServerLevel)
{
    struct Case {
        int level;
        // select is the submitOptions list, leaveOpen the openOpt box and unchanged the
        // unchgOption pair. The levels sit on both sides of each switch: 22 against 21 for the
        // list, 21 against 20 for the pair, 13 against 12 for the box.
        bool select, leaveOpen, unchanged;
    } cases[] = {{33, true, false, false}, {22, true, false, false}, {21, false, true, true},
                 {20, false, true, false}, {13, false, true, false}, {12, false, false, false}};
    for (const Case &c : cases) {
        ASSERT_TRUE(StartPending(c.level)) << c.level;
        std::string b = Page("/@md=d@//depot/a/?ac=12&arg=5").body;
        // The search is limited to the rest of the submit button's table row, so options elsewhere
        // in the form cannot satisfy or spoil a check.
        std::string row = Between(b, "name=\"submit\" value=\"Submit\"", "</tr>");
        ASSERT_FALSE(row.empty()) << c.level << b;
        EXPECT_EQ(Has(row, "<b>On Submit:</b>"), c.select) << c.level << row;
        EXPECT_EQ(Has(row, "name=\"submitOptions\""), c.select) << c.level;
        EXPECT_EQ(Has(row, "name=\"openOpt\" value=\"y\""), c.leaveOpen) << c.level;
        EXPECT_EQ(Has(row, "name=\"unchgOption\" value=\"submit\" checked"), c.unchanged)
            << c.level;
        EXPECT_EQ(Has(row, "name=\"unchgOption\" value=\"revert\""), c.unchanged) << c.level;
        if (c.select) {
            EXPECT_EQ(Count(row, "<Option"), 7u) << row;
            EXPECT_TRUE(Has(row, "<Option selected>\nUse client spec SubmitOptions value")) << row;
        }
        // Every round brings up its own server and q9web, so the pair of this level has to be gone
        // before the next one starts.
        StopAll();
    }
}

TEST_F(PendingPage, JobFromTheJobList)
{
    ASSERT_TRUE(StartPending());
    // jb names a job picked from the job list. It is put in front of the jobs the changelist
    // already has, so job2 comes before job1, and the button that leads to that list is no longer
    // shown.
    std::string numbered = Page("/@md=d@//depot/a/?ac=12&arg=5&jb=job2").body;
    EXPECT_TRUE(Has(numbered, ">\njob2\njob1\n</TextArea>")) << numbered;
    EXPECT_FALSE(Has(numbered, "name=\"addjobfix\""));
    std::string deflt = Page("/@md=d@//depot/a/?ac=12&jb=job2").body;
    EXPECT_TRUE(Has(deflt, ">\njob2\n</TextArea>")) << deflt;
}

TEST_F(PendingPage, OnlyChangelistNumbersReachTheServer)
{
    ASSERT_TRUE(StartPending());
    // These cover a flag, trailing letters, an empty value, a word, a leading space and a trailing
    // line break. An empty arg is refused and does not fall back to the default changelist, which
    // needs arg to be absent.
    for (const char *bad : {"-d", "5x", "", "new", "%205", "5%0A"}) {
        HttpAnswer a = Page(std::string("/@md=d@//depot/a/?ac=12&arg=") + bad);
        EXPECT_TRUE(Has(a.body, "Invalid changelist number.")) << bad << a.body;
    }
    // The error text alone would not show that the value stayed in q9web; the empty lists show
    // that neither command was run for any of the six.
    EXPECT_TRUE(CommandArgs("change").empty());
    EXPECT_TRUE(CommandArgs("opened").empty());
}

TEST_F(PendingPage, HostileDescriptionAndNames)
{
    // Markup, quotes, a trailing backslash, and a long multibyte text.
    std::string euros;
    // 1,667 signs of 3 bytes make 5,001 bytes. The backslashes are doubled so that the escapes
    // reach the depot text as written and are turned into bytes there.
    for (int i = 0; i < 1667; ++i)
        euros += "\\xe2\\x82\\xac";
    // Two layers of escaping apply, C++ and then the depot text. The end of the first description,
    // four backslashes and an escaped quote, becomes two backslashes and a quote in the depot
    // text, which means one backslash and the end of the string.
    std::string extra =
        "client \"w<s>&'\" owner=alice host=\"\" root=hostile update=1704103200 "
        "access=1704103200\n"
        "    view //depot/... \"//w<s>&'/depot/...\"\n"
        "    open \"//depot/h/<b>&\\\"q\\\".c\" add change=10\n"
        "change 10 pending user=alice client=\"w<s>&'\" time=1704452400 desc=\"<script>x</script> "
        "\\\"q\\\" 'a' \\\\\"\n"
        "change 11 pending user=alice client=\"w<s>&'\" time=1704452400 desc=\"" +
        euros + "\"\n";
    ASSERT_TRUE(server.StartModel(PendingDepot(33, extra)) &&
                StartWeb({"-a", "-u", "alice", "-c", "w<s>&'"}));
    std::string b = Page("/@md=d@//depot/?ac=12&arg=10").body;
    EXPECT_FALSE(Has(b, "<script>x</script>"));
    EXPECT_TRUE(Has(b, "&lt;script&gt;x&lt;&#x2F;script&gt; &quot;q&quot; &#x27;a&#x27; \\")) << b;
    EXPECT_FALSE(Has(b, "<b>&\"q\".c"));
    EXPECT_TRUE(Has(b, "&lt;b&gt;&amp;&quot;q&quot;.c")) << b;
    // The whole long description stands in its text area, as text.
    std::string big = Page("/@md=d@//depot/?ac=12&arg=11").body;
    // An exact count shows both that nothing was cut from the text and that no sign was broken
    // into separate bytes.
    EXPECT_EQ(Count(big, "&#8364;"), 1667u) << big.size();
}

// The form is written whole past the page-content limit, as the other
// spec forms are: every file row and every button, and no truncation
// warning inside it; the pending page (12) and the submit page (23) alike.
// 300 long file rows take the form well past the limit and the slack the
// page keeps after it.
TEST_F(PendingPage, FormKeepsItsRowsAndButtonsPastThePageLimit)
{
    std::string extra = "client big owner=alice host=\"\" root=big update=1704103200 "
                        "access=1704103200\n"
                        "    view //depot/... //big/depot/...\n";
    // A path comes to 136 to 138 characters, so 300 of them are about 41,000 bytes even if written
    // once. A row repeats its path in the box's value and in its links, which carries the form
    // past the size checked below.
    std::string folder(120, 'f');
    for (int i = 0; i < 300; ++i)
        extra += "    open //depot/" + folder + "/file" + std::to_string(i) + ".c add change=12\n";
    extra += "change 12 pending user=alice client=big time=1704452400 desc=\"Many.\\n\"\n"
             "change 13 pending user=alice client=big time=1704452400 desc=\"Other.\\n\"\n";
    ASSERT_TRUE(server.StartModel(PendingDepot(33, extra)) &&
                StartWeb({"-a", "-u", "alice", "-c", "big"}));
    for (const char *target :
         {"/@md=d&pc=1@//depot/?ac=12&arg=12", "/@md=d&pc=1@//depot/?ac=23&arg=12"}) {
        std::string b = Page(target).body;
        // pc=1 sets a limit of 1 KiB, and 64 KiB more allow for the slack: 66,560 bytes in all.
        // Without this check the others could pass on a page that had not reached the limit.
        EXPECT_GT(b.size(), 1024u + 64 * 1024) << target;
        EXPECT_EQ(Count(b, "name=\"Files\""), 300u) << target;
        EXPECT_TRUE(Has(b, "file299.c")) << target;
        for (const char *button :
             {"name=\"submit\" value=\"Submit\"", "name=\"change\" value=\"Update Changelist\"",
              "name=\"reopen\" value=\"Move to Changelist\"", "name=\"revert\" value=\"Revert\""})
            EXPECT_TRUE(Has(b, button)) << target << " " << button;
        // The move select comes after the file rows, so finding changelist 13 in it shows that the
        // form went on normally behind them.
        EXPECT_TRUE(Has(b, "<Option>\n13 - Other.")) << target;
        EXPECT_TRUE(Has(b, "<!-- END CHANGEPENDINGEDIT PANE -->")) << target;
        EXPECT_FALSE(Has(b, "page content limit was exceeded")) << target;
        EXPECT_TRUE(Has(b, "</Html>")) << target;
    }
}

TEST_F(PendingPage, BuildsInTheBrowserWithoutScriptErrors)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(StartPending());
    for (const char *target : {"/@md=d@//depot/a/?ac=12&arg=5", "/@md=d@//depot/a/?ac=12",
                               "/@md=d@//depot/a/?ac=12&arg=6"}) {
        // The page is fetched through Page, Referer included, and the saved HTML is then loaded in
        // the browser. page.dom is the document after its scripts ran, not the text q9web sent.
        BrowserPage page = DumpSavedPage(Page(target).body);
        ASSERT_TRUE(page.loaded) << page.error;
        EXPECT_FALSE(page.ScriptError()) << target << "\n" << page.ConsoleText();
        EXPECT_TRUE(Has(page.dom, "name=\"change\"")) << target << page.dom;
        // The scripts wrote the select-all box and the clear button.
        EXPECT_TRUE(Has(page.dom, "Remove All Jobs")) << target;
    }
}

} // namespace
