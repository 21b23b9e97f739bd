// The command views through the real q9web against the model depot: the
// buttons of the pending-changelist form (and only those) run their
// commands, URL actions run on the object path with no flag the browser
// chose, spec saves reach the server as "-i" forms, a remote browser's
// client save keeps the client's Owner, Root and AltRoots, a save from
// another site changes nothing, and each save shows on the next page.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/lib/webharness.h"
#include "tests/web/operations/workspacedepot.h"

namespace {

// Most expectations below rest on these contents. Change 2 holds a.txt (edit) and b.txt (delete),
// while c.txt and d.txt are open with no change= and so sit in the default changelist. Change 3
// holds no files, so a delete of it can succeed, and 3 is the highest number, so the next
// changelist made is 4. The folder gone holds only d.txt, which gives a folder action exactly one
// file to work on. Altering a number, path or description here means checking the cases that name
// it.
const char kFixture[] =
    "level %LEVEL%\n"
    "security none\n"
    "depot depot type=local desc=\"d\\n\" time=1704103200\n"
    "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
    "user bob email=b@example.com name=Bob update=1704103200 access=1704103200\n"
    "client alice-ws owner=alice host=\"\" root=%ROOT% desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/... //alice-ws/depot/...\n"
    "    have //depot/main/a.txt 1\n"
    "    have //depot/main/b.txt 1\n"
    "    have //depot/main/c.txt 1\n"
    "    open //depot/main/a.txt edit change=2\n"
    "    open //depot/main/b.txt delete change=2\n"
    "    open //depot/main/c.txt edit\n"
    "    have //depot/gone/d.txt 1\n"
    "    open //depot/gone/d.txt delete\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
    "    add //depot/main/a.txt content=\"a\\n\"\n"
    "    add //depot/main/b.txt content=\"b\\n\"\n"
    "    add //depot/main/c.txt content=\"c\\n\"\n"
    "    add //depot/gone/d.txt content=\"d\\n\"\n"
    "change 2 pending user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
    "change 3 pending user=alice client=alice-ws time=1704110400 desc=\"three\\n\"\n"
    "label rel owner=alice desc=\"release\\n\"\n"
    "    view //depot/...\n"
    "branch main-rel owner=alice desc=\"b\\n\"\n"
    "    view //depot/main/... //depot/rel/...\n";

std::string Fixture(int level, const std::string &root)
{
    // Works on a copy, so the template stays intact for the next test.
    std::string text = kFixture;
    // The 7 and 6 in the two replace calls are the lengths of "%LEVEL%" and "%ROOT%" and must
    // follow any renaming. Only the first occurrence is filled in. A placeholder missing from the
    // template makes find return npos, and replace then throws std::out_of_range.
    size_t at = text.find("%LEVEL%");
    text.replace(at, 7, std::to_string(level));
    at = text.find("%ROOT%");
    text.replace(at, 6, root);
    return text;
}

// The usual q9web arguments. Tests that need more flags append them through With; tests that need
// another client write out the whole list.
const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

// What follows the page's head, for the messages of failed checks.
std::string Tail(const std::string &page)
{
    // A page without the end tag is returned whole, so a short refusal page still shows in the
    // failure message.
    size_t at = page.find("</Style>");
    return at == std::string::npos ? page : page.substr(at);
}

bool Has(const std::string &text, const std::string &part)
{
    // The match is case sensitive and on raw page text, so an expected part must be written with
    // the page's own escapes, such as &lt; for a less-than sign.
    return text.find(part) != std::string::npos;
}

// Takes args by value, so passing the shared kAsAlice leaves it unchanged.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string> &more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The commands a pending-form action may run; a refused post runs none.
const char *const kChanging[] = {"change", "submit", "revert",    "reopen", "client", "user",
                                 "label",  "branch", "integrate", "edit",   "delete", "sync"};

// A test calls Begin first, then sends its requests with Submit or Page, and reads what the server
// received last. Runs and ExpectNothingChanged both stop the servers, so no request can follow
// them in the same test.
class CmdViews : public WebHarness {
  protected:
    // Returns void because the ASSERT macros return from the function they stand in. The model
    // server starts before q9web, and a failed start of the model skips StartWeb.
    void Begin(const std::vector<std::string> &args = kAsAlice, int level = 33)
    {
        std::string why;
        ASSERT_TRUE(server.StartModel(Fixture(level, "/srv/ws/alice"), &why)) << why;
        ASSERT_TRUE(StartWeb(args));
    }
    // Posts need this header: SaveFromAnotherSiteChangesNothing shows that a post with a foreign
    // Origin, or with none at all, is answered with 403.
    std::vector<std::string> Own() { return {"Origin: " + Url("")}; }
    // A form of this server posted to target.
    HttpAnswer Submit(const std::string &target, const std::string &body)
    {
        return Post(target, body, Own());
    }
    // A link of this server followed; a redirect that adds state is
    // followed once.
    std::string Page(const std::string &target)
    {
        // The Referer makes the request look like a followed link of this server. A URL action
        // that arrives with another site's Referer gets 403 and would never reach the command
        // under test.
        HttpAnswer a = Get(target, {"Referer: " + Url("/")});
        // Just one 302 is followed. A second redirect, or a 303, stays in the answer and fails the
        // status check below.
        if (a.status == 302 && a.Header("location")) {
            std::string location = *a.Header("location");
            size_t path = location.find('/', location.find("//") + 2);
            a = Get(location.substr(path), {"Referer: " + Url("/")});
        }
        // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT. The
        // body is returned even after a wrong status, and the caller's own checks still run on it.
        EXPECT_EQ(a.status, 200) << target;
        return a.body;
    }
    // The runs of command whose arguments hold word (every run when word
    // is empty); stops both servers.
    std::vector<std::string> Runs(const std::string &command, const std::string &word = "")
    {
        std::vector<std::string> out;
        // Both the argument line and the word are padded with blanks so that only a whole argument
        // matches, also at either end: "-c" is found in "-c 2 //depot/main/a.txt" but would not be
        // found in "-change 2".
        for (const std::string &args : CommandArgs(command))
            if (word.empty() || (" " + args + " ").find(" " + word + " ") != std::string::npos)
                out.push_back(args);
        return out;
    }
    // Nothing of kChanging ran (read after both servers stopped).
    void ExpectNothingChanged()
    {
        // The servers stop first because the records are read afterwards. The check covers the
        // commands listed in kChanging and no others, so an action that runs a further command
        // needs its name in that list.
        StopAll();
        for (const char *c : kChanging)
            for (const TestServerRecord *r : server.Received(std::string("user-") + c)) {
                // Each argument is joined with a blank in front, so {"-o", "2"} becomes " -o 2"
                // and a flag in first place is found too. A run of a listed command without such a
                // flag fails the test.
                std::string joined;
                for (const std::string &a : r->Args())
                    joined += " " + a;
                // Reading a spec form changes nothing.
                EXPECT_TRUE(Has(joined, " -o")) << c << joined;
            }
    }
};

// --- the pending-changelist form --------------------------------------

struct PendingCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char *name;
    const char *body;    // posted to action code 6
    const char *command; // the command that must run; null: none
    // The complete argument line with single blanks between arguments. It is compared for
    // equality, so order and extra flags matter.
    const char *args;    // its arguments
    // The level the model server is started with. It changes the flags of a submit: at 22 and 33
    // the options travel as "-f" with a value, at 21 as "-r" and "-R".
    int level;
};

// A body may name several actions in formActions; the pressed button is the one that also has a
// field of its own. So "formActions=change&formActions=submit&change=Update" runs change, although
// submit is listed too. A changelistVal of "3+-+three" decodes to "3 - three", and only the number
// in front reaches the command, as "-c 3". Change=new stands for the default changelist and gives
// "-c default" in a revert.
const PendingCase kPendingCases[] = {
    {"Save", "Change=2&Description=two+more&formActions=change&formActions=submit&change=Update",
     "change", "-i", 33},
    {"SaveByItsName", "Change=2&Description=two+more&formActions=save&save=Save", "change", "-i",
     33},
    {"Delete", "Change=3&Description=three&formActions=change&formActions=delete&delete=Delete",
     "change", "-d 3", 33},
    {"Reopen",
     "Change=2&Description=two&formActions=change&formActions=reopen&reopen=Move&"
     "changelistVal=3+-+three&Files=%2F%2Fdepot%2Fmain%2Fa.txt",
     "reopen", "-c 3 //depot/main/a.txt", 33},
    {"RevertUnchangedOfTheNewChangelist",
     "Change=new&Description=x&formActions=revert&revert=Revert&revertOpt=unchanged&"
     "Files=%2F%2Fdepot%2Fgone%2Fd.txt&Files=%2F%2Fdepot%2Fmain%2Fb.txt",
     "revert", "-a -c default //depot/gone/d.txt //depot/main/b.txt", 33},
    {"RevertAllSelected",
     "Change=2&Description=x&formActions=revert&revert=Revert&revertOpt=selected&"
     "Files=%2F%2Fdepot%2Fmain%2Fa.txt",
     "revert", "-c 2 //depot/main/a.txt", 33},
    {"SubmitLeaveAndReopen",
     "Change=2&Description=two&Files=%2F%2Fdepot%2Fmain%2Fb.txt&formActions=change&"
     "formActions=submit&submit=Submit&submitOptions=Leave+unchanged+files+in+default+"
     "changelist+and+reopen+submitted+files",
     "submit", "-i -f leaveunchanged+reopen", 22},
    {"SubmitRevertUnchanged",
     "Change=2&Description=two&Files=%2F%2Fdepot%2Fmain%2Fb.txt&formActions=submit&"
     "submit=Submit&submitOptions=Revert+unchanged+files",
     "submit", "-i -f revertunchanged", 33},
    {"SubmitAsTheClientSays",
     "Change=2&Description=two&Files=%2F%2Fdepot%2Fmain%2Fb.txt&formActions=submit&"
     "submit=Submit&submitOptions=Use+client+spec+SubmitOptions+value",
     "submit", "-i", 33},
    {"SubmitOnAnOlderServer",
     "Change=2&Description=two&Files=%2F%2Fdepot%2Fmain%2Fb.txt&formActions=submit&"
     "submit=Submit&openOpt=y&unchgOption=revert",
     "submit", "-i -r -R", 21},
};

// GoogleTest finds this overload by the argument's type and prints the case's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const PendingCase &c, std::ostream *os) { *os << c.name; }

// Uses WithParamInterface instead of TestWithParam because CmdViews already brings in the test
// base class, and a second one would make it ambiguous.
class PendingForm : public CmdViews, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingForm, RunsThePressedButton)
{
    const PendingCase &c = GetParam();
    Begin(kAsAlice, c.level);
    HttpAnswer a = Submit("/?ac=6", c.body);
    ASSERT_EQ(a.status, 200) << a.raw;
    // The status pane is the mark of a page that ran a command. The refusal tests below look for
    // its absence.
    EXPECT_TRUE(Has(a.body, "BEGIN STATUS PANE")) << Tail(a.body);
    EXPECT_FALSE(Has(a.body, "Unknown form action")) << Tail(a.body);
    // Equality with a one-element vector means the command ran exactly once. Runs with "-o" are
    // not filtered out here, so an additional read of the spec through the same command would fail
    // the case. This has to come last because Runs stops the servers.
    EXPECT_EQ(Runs(c.command), std::vector<std::string>{c.args});
}

INSTANTIATE_TEST_SUITE_P(Buttons, PendingForm, ::testing::ValuesIn(kPendingCases),
                         [](const ::testing::TestParamInfo<PendingCase> &i) {
                             return std::string(i.param.name);
                         });

TEST_F(CmdViews, PendingFormRedisplayAndAddJobsRedirectAndRunNothing)
{
    Begin();
    // The body also lists change in formActions, but without a field named change, so the post
    // must be taken as a redisplay and must not save the changelist.
    HttpAnswer redisplay =
        Submit("/?ac=6", "Change=2&formActions=change&formActions=redisplay&redisplay=Redisplay&"
                         "CheckOption=unchecked");
    // A 303 makes the browser fetch the new address with GET, so reloading the page it lands on
    // does not post the form again.
    ASSERT_EQ(redisplay.status, 303) << redisplay.raw;
    // Header gives a pointer, null when the header is absent. The ASSERT ends the test before the
    // lines below dereference it.
    ASSERT_NE(redisplay.Header("location"), nullptr);
    EXPECT_TRUE(Has(*redisplay.Header("location"), "ac=12")) << *redisplay.Header("location");
    EXPECT_TRUE(Has(*redisplay.Header("location"), "arg=2")) << *redisplay.Header("location");
    HttpAnswer jobs =
        Submit("/?ac=6", "Change=2&formActions=change&formActions=addjobfix&addjobfix=Add+Jobs");
    ASSERT_EQ(jobs.status, 303) << jobs.raw;
    ASSERT_NE(jobs.Header("location"), nullptr);
    EXPECT_TRUE(Has(*jobs.Header("location"), "ac=107")) << *jobs.Header("location");
    EXPECT_TRUE(Has(*jobs.Header("location"), "pcl=2")) << *jobs.Header("location");
    ExpectNothingChanged();
}

// A redirect's location is a valid address: blanks of posted or query
// values are escaped there like every other byte that may not stand raw.
TEST_F(CmdViews, RedirectLocationsHoldNoRawBlank)
{
    Begin();
    // The part is the escaped form expected in the location. A plus in a posted body is a blank,
    // so "Change=2+3" is read as "2 3" and must come out as "2%203". The third case takes its
    // blanks from the query of the target instead, where they arrive as %20 and must be escaped
    // again after decoding.
    struct Case {
        const char *what, *target, *body, *part;
    } cases[] = {
        {"pending form redisplay", "/?ac=6",
         "Change=2+3&formActions=change&formActions=redisplay&redisplay=Redisplay&"
         "CheckOption=unchecked",
         "arg=2%203"},
        {"pending form job list", "/?ac=6",
         "Change=2+3&formActions=change&formActions=addjobfix&addjobfix=Add+Jobs", "pcl=2%203"},
        {"sync form redisplay", "/@md=d@//depot/main/?ac=86&sr=%40a%20b%20c",
         "formActions=preview&formActions=sync&formActions=redisplay&redisplay=Redisplay",
         "sr=%40a%20b%20c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HttpAnswer a = Submit(c.target, c.body);
        ASSERT_EQ(a.status, 303) << a.raw;
        ASSERT_NE(a.Header("location"), nullptr) << a.raw;
        const std::string &location = *a.Header("location");
        EXPECT_TRUE(Has(location, c.part)) << location;
        // Refuses blanks, control bytes and DEL. The cast matters where char is signed: a byte
        // such as 0xC3 would otherwise be negative, compare below ' ' and fail the check although
        // it is not a blank.
        for (char ch : location)
            EXPECT_TRUE((unsigned char)ch > ' ' && ch != 0x7f) << location;
    }
    // The third body lists preview and sync beside redisplay, so this confirms that the redirect
    // was the only effect. It stands behind the loop because Runs stops the servers that the loop
    // still needs.
    EXPECT_TRUE(Runs("sync").empty());
}

TEST_F(CmdViews, PendingFormActionOutsideTheAllowListRunsNothing)
{
    Begin();
    // The shown text is what follows the error's prefix on the page, already escaped. The "Change"
    // case has a field of that name in its body, so it does look like a pressed button. It is
    // still unknown, because only the lower-case "change" is an action.
    struct Case {
        const char *body;
        const char *shown;
    } cases[] = {
        // A command of the server's named as the button.
        {"Change=2&Description=x&formActions=integrate&integrate=1", "integrate"},
        {"Change=2&Description=x&formActions=client&client=1", "client"},
        // A spec field named as the button (names are compared exactly).
        {"Change=2&Description=x&formActions=Change", "Change"},
        {"Change=2&Description=x&formActions=-d&-d=1", "-d"},
        {"Change=2&Description=x&formActions=%3Cb%3Ex&<b>x=1", "&lt;b&gt;x"},
    };
    for (const Case &c : cases) {
        HttpAnswer a = Submit("/?ac=6", c.body);
        ASSERT_EQ(a.status, 200) << a.raw;
        EXPECT_TRUE(Has(a.body, std::string("Error: Unknown form action: ") + c.shown))
            << c.body << "\n"
            << Tail(a.body);
        EXPECT_FALSE(Has(a.body, "BEGIN STATUS PANE")) << Tail(a.body);
        // Looking for the escaped name above is not enough: the page could print the name a second
        // time without escaping it.
        EXPECT_FALSE(Has(a.body, "<b>x")) << Tail(a.body);
    }
    ExpectNothingChanged();
}

TEST_F(CmdViews, PendingFormValuesThatAreNotChangelistsOrFilesRunNothing)
{
    Begin();
    // Each body would put something other than a changelist number or a depot file on a command
    // line. "-f" and "-a" would be read as flags, "2+-k" decodes to "2 -k", and "%0A-n" puts a
    // line break and a flag behind a good path. A delete needs a number, so "default" and a
    // missing Change are refused as well, even though "-c default" is valid for a revert.
    const char *bodies[] = {
        "Change=-f&formActions=delete&delete=Delete",
        "Change=default&formActions=delete&delete=Delete",
        "formActions=delete&delete=Delete",
        "Change=2&formActions=reopen&reopen=Move&changelistVal=-c+x&Files=%2F%2Fdepot%2Fa",
        "Change=2&formActions=revert&revert=Revert&Files=-a",
        "Change=2&formActions=revert&revert=Revert&Files=%2F%2Fdepot%2Fa%0A-n",
        "Change=2+-k&formActions=revert&revert=Revert&Files=%2F%2Fdepot%2Fa",
    };
    for (const char *body : bodies) {
        HttpAnswer a = Submit("/?ac=6", body);
        ASSERT_EQ(a.status, 200) << a.raw;
        // The text stops after "Invalid " because the rest of the message differs with the kind of
        // value refused.
        EXPECT_TRUE(Has(a.body, "Error: Invalid ")) << body << "\n" << Tail(a.body);
        EXPECT_FALSE(Has(a.body, "BEGIN STATUS PANE")) << body << "\n" << Tail(a.body);
    }
    ExpectNothingChanged();
}

// --- URL actions and spec saves: posted forms to command arguments --------

struct ArgsCase {
    const char *name;
    // Holds the view's state between two at signs where there is any, then the path or spec name
    // the action works on, then the query, whose ac value selects the action.
    const char *target;
    const char *body; // null: a GET
    const char *command;
    const char *args;
};

// For the URL actions the file argument comes from the path: a folder such as //depot/main/
// becomes "//depot/main/...", and "rev1=1" is appended as "#1". The spec saves have only flags
// here because "-i" makes the command read the form from its input. Saving a submitted changelist
// adds "-u", while a pending one in kPendingCases is saved with "-i" alone.
const ArgsCase kArgsCases[] = {
    // The folder's revert: the router's "-a" on the folder's files.
    {"FolderRevert", "/@md=d@//depot/gone/?ac=4", nullptr, "revert", "-a //depot/gone/..."},
    {"FolderSync", "/@md=d@//depot/main/?ac=1", nullptr, "sync", "//depot/main/..."},
    {"FileRevertIfUnchanged", "/@md=d@//depot/gone/d.txt?ac=29&fl=-a", nullptr, "revert",
     "-a //depot/gone/d.txt"},
    {"FileLock", "/@md=d@//depot/main/a.txt?ac=3", nullptr, "lock", "//depot/main/a.txt"},
    {"SyncToARevision", "/@md=d@//depot/main/a.txt?ac=192&rev1=1", nullptr, "sync",
     "//depot/main/a.txt#1"},
    // A submitted changelist's description.
    {"SubmittedChangeSave", "/1?ac=5", "Change=1&Description=first", "change", "-i -u"},
    {"ClientSave", "/alice-ws?ac=7",
     "Client=alice-ws&Owner=alice&Root=%2Fsrv%2Fws%2Falice&Description=w2&"
     "View=%2F%2Fdepot%2F...+%2F%2Falice-ws%2Fdepot%2F...",
     "client", "-i"},
    {"UserSave", "/alice?ac=8", "User=alice&Email=a2%40example.com&FullName=Alice", "user", "-i"},
    {"LabelSave", "/rel?ac=119", "Label=rel&Owner=alice&Description=r2&View=%2F%2Fdepot%2F...",
     "label", "-i"},
    {"BranchSave", "/main-rel?ac=125",
     "Branch=main-rel&Owner=alice&Description=b2&View=%2F%2Fdepot%2Fmain%2F...+%2F%2Fdepot%2F"
     "rel%2F...",
     "branch", "-i"},
};

void PrintTo(const ArgsCase &c, std::ostream *os) { *os << c.name; }

class CommandArguments : public CmdViews, public ::testing::WithParamInterface<ArgsCase> {};

TEST_P(CommandArguments, AreThoseOfTheAction)
{
    const ArgsCase &c = GetParam();
    Begin();
    // The GET carries the server's own Referer for the same reason as in Page. A redirect is not
    // followed here, so the targets must answer 200 directly.
    HttpAnswer a = c.body ? Submit(c.target, c.body) : Get(c.target, {"Referer: " + Url("/")});
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "BEGIN STATUS PANE")) << Tail(a.body);
    // Runs that only read the spec form with "-o" are left out, since a save may read the stored
    // spec first. The padding makes "-o" match as a whole argument. What remains must be exactly
    // one run with the expected arguments.
    std::vector<std::string> runs;
    for (const std::string &r : CommandArgs(c.command))
        if (!Has(" " + r + " ", " -o "))
            runs.push_back(r);
    EXPECT_EQ(runs, std::vector<std::string>{c.args});
}

INSTANTIATE_TEST_SUITE_P(Actions, CommandArguments, ::testing::ValuesIn(kArgsCases),
                         [](const ::testing::TestParamInfo<ArgsCase> &i) {
                             return std::string(i.param.name);
                         });

TEST_F(CmdViews, UrlFlagsAndArgumentsTheLinksDoNotSendRunNothing)
{
    Begin();
    // The same action can accept one flag and refuse another: "ac=29" with "fl=-a" runs a revert
    // in kArgsCases, while "fl=-n" is refused here. A depot path in fl and a file name with a line
    // break and "-f" behind it are refused as well.
    const char *targets[] = {
        "/@md=d@//depot/main/a.txt?ac=24&fl=-f",  "/@md=d@//depot/main/a.txt?ac=29&fl=-n",
        "/@md=d@//depot/main/?ac=4&fl=-k",        "/@md=d@//depot/main/?ac=26&fl=%2F%2Fdepot%2F...",
        "/@md=d@//depot/main/a.txt?ac=25&arg=-c", "/@md=d@//depot/main/a.txt?ac=196&arg=%2Fx%0A-f",
    };
    for (const char *target : targets) {
        HttpAnswer a = Get(target, {"Referer: " + Url("/")});
        ASSERT_EQ(a.status, 200) << a.raw;
        EXPECT_TRUE(Has(a.body, "Error: Invalid ")) << target << "\n" << Tail(a.body);
        EXPECT_FALSE(Has(a.body, "BEGIN STATUS PANE")) << target << "\n" << Tail(a.body);
    }
    // A spec save takes no flag from the URL either.
    HttpAnswer save = Submit("/1?ac=5&fl=-f", "Change=1&Description=first");
    ASSERT_EQ(save.status, 200) << save.raw;
    // Apart from "fl=-f" this is the post of the SubmittedChangeSave case, which succeeds, so the
    // flag alone causes the refusal.
    EXPECT_TRUE(Has(save.body, "Error: Invalid flag: -f")) << Tail(save.body);
    ExpectNothingChanged();
}

TEST_F(CmdViews, SpecSaveWithoutAFormIsInvalid)
{
    Begin();
    // The targets are those of real saves, and the Referer is this server's own, so the request is
    // not turned away as foreign. What it lacks is the posted form, and without one no spec may be
    // written.
    for (const char *target : {"/alice-ws?ac=7", "/1?ac=5", "/rel?ac=119"}) {
        HttpAnswer a = Get(target, {"Referer: " + Url("/")});
        ASSERT_EQ(a.status, 200) << a.raw;
        EXPECT_TRUE(Has(a.body, "Requested URL is invalid in this context.")) << Tail(a.body);
    }
    ExpectNothingChanged();
}

TEST_F(CmdViews, WorkspaceModeClientSaveFollowsItsRoot)
{
    Begin();
    // Sent with Post and not from kRemote, so the limits on a remote browser's client save do not
    // apply and the new Root is stored. The request itself still names the old root in its path.
    HttpAnswer a = Submit("/@md=w@/srv/ws/alice/?ac=7",
                          "Client=alice-ws&Owner=alice&Root=%2Fhome%2Fu%2Fws&Description=w&"
                          "View=%2F%2Fdepot%2F...+%2F%2Falice-ws%2Fdepot%2F...");
    ASSERT_EQ(a.status, 200) << a.raw;
    // The page's links carry the new root as the workspace root and the
    // current directory.
    EXPECT_TRUE(Has(a.body, "wr=/home/u/ws/")) << Tail(a.body);
    // The root was posted without a slash at its end, but the links carry it with one, as a
    // directory.
    EXPECT_TRUE(Has(a.body, "cd=/home/u/ws/")) << Tail(a.body);
    StopAll();
    EXPECT_TRUE(Has(server.ModelState(), "root=/home/u/ws")) << server.ModelState();
}

// --- a remote browser's client save ---------------------------------------

const char kRemote[] = "127.0.0.2";

// The arguments go into the body as they are, so callers pass them URL-encoded, and more has to
// begin with "&". The Access and Update dates belong to the form of a client that already exists;
// the PosedAsNew case builds its body by hand in order to leave them out.
std::string ClientForm(const std::string &owner, const std::string &root,
                       const std::string &more = "")
{
    return "Client=alice-ws&Owner=" + owner + "&Root=" + root +
           "&Access=2024%2F01%2F01+10%3A00%3A00&Update=2024%2F01%2F01+10%3A00%3A00"
           "&Description=changed+remotely&"
           "View=%2F%2Fdepot%2F...+%2F%2Falice-ws%2Fdepot%2F..." +
           more;
}

// The refusals as the page writes them.
const char kCorrupt[] = "The Client spec was corrupt when received by Q9Web. Use your "
                        "browser&#x27;s Back button to retry.";
// Contains the prefix itself, so it fits only cases that start q9web with "-r /srv/ws".
const char kOutsidePrefix[] = "The Client must begin with &#x2F;srv&#x2F;ws. Use your "
                              "browser&#x27;s Back button and correct the Root field.";

struct RemoteCase {
    const char *name;
    // Appended to kAsAlice. In the cases below "-s E" lets a remote browser change the Owner and
    // Root, and "-r" sets the prefix that roots must lie under.
    std::vector<std::string> flags; // after the user and client
    std::string body;
    const char *refusal;  // null: saved
    const char *stateHas; // the saved state holds this afterwards
    // Also checked after a successful save, where it shows that a value was ignored.
    const char *stateNot; // ... and not this
};

const std::vector<RemoteCase> &RemoteCases()
{
    // When Owner is posted twice the first one counts: alice before bob is saved as alice, bob
    // before alice is refused. The prefix is compared by whole path parts, so "/srv/wsx/alice" is
    // outside "/srv/ws" although the text begins alike, and "/srv/ws/../etc" is outside because it
    // resolves to "/srv/etc". AltRoots holds one path per line; "%0A" separates a good first line
    // from a bad second one, and the bad one is enough to refuse the save.
    static const std::vector<RemoteCase> cases = {
        {"Unchanged",
         {},
         ClientForm("alice", "%2Fsrv%2Fws%2Falice"),
         nullptr,
         "desc=\"changed remotely",
         nullptr},
        {"OwnerChanged",
         {},
         ClientForm("bob", "%2Fsrv%2Fws%2Falice"),
         kCorrupt,
         nullptr,
         "owner=bob"},
        {"OwnerChangedInASecondField",
         {},
         ClientForm("alice", "%2Fsrv%2Fws%2Falice", "&Owner=bob"),
         nullptr,
         "owner=alice",
         "owner=bob"},
        {"OwnerChangedBeforeTheStoredOne",
         {},
         "Owner=bob&" + ClientForm("alice", "%2Fsrv%2Fws%2Falice"),
         kCorrupt,
         nullptr,
         "owner=bob"},
        {"RootChanged", {}, ClientForm("alice", "%2Ftmp%2Fx"), kCorrupt, nullptr, "root=/tmp/x"},
        {"AltRootsAdded",
         {},
         ClientForm("alice", "%2Fsrv%2Fws%2Falice", "&AltRoots=%2Ftmp%2Fy"),
         kCorrupt,
         nullptr,
         "/tmp/y"},
        {"NamedAnotherClient",
         {},
         "Client=bob-ws&Owner=bob&Root=%2Ftmp%2Fz&Description=x&View=%2F%2Fdepot%2F..."
         "+%2F%2Fbob-ws%2Fdepot%2F...",
         kCorrupt,
         nullptr,
         "bob-ws"},
        // Leaving out the dates does not make it a new client.
        {"PosedAsNew",
         {},
         "Client=alice-ws&Owner=bob&Root=%2Ftmp%2Fx&Description=x&View=%2F%2Fdepot%2F..."
         "+%2F%2Falice-ws%2Fdepot%2F...",
         kCorrupt,
         nullptr,
         "owner=bob"},
        {"OwnerChangedUnderE",
         {"-s", "E"},
         ClientForm("bob", "%2Fsrv%2Fws%2Falice"),
         nullptr,
         "owner=bob",
         nullptr},
        {"RootUnderThePrefix",
         {"-s", "E", "-r", "/srv/ws"},
         ClientForm("alice", "%2Fsrv%2Fws%2Fother"),
         nullptr,
         "root=/srv/ws/other",
         nullptr},
        {"RootOnlyBeginsWithThePrefixText",
         {"-s", "E", "-r", "/srv/ws"},
         ClientForm("alice", "%2Fsrv%2Fwsx%2Falice"),
         kOutsidePrefix,
         nullptr,
         "wsx"},
        {"RootClimbsOutOfThePrefix",
         {"-s", "E", "-r", "/srv/ws"},
         ClientForm("alice", "%2Fsrv%2Fws%2F..%2Fetc"),
         kOutsidePrefix,
         nullptr,
         "etc"},
        {"AltRootOutsideThePrefix",
         {"-s", "E", "-r", "/srv/ws"},
         ClientForm("alice", "%2Fsrv%2Fws%2Falice", "&AltRoots=%2Fsrv%2Fws%2Fb%0A%2Ftmp%2Fy"),
         kOutsidePrefix,
         nullptr,
         "/tmp/y"},
        // Without E the prefix does not open the Root to changes.
        {"RootChangedUnderThePrefixWithoutE",
         {"-r", "/srv/ws"},
         ClientForm("alice", "%2Fsrv%2Fws%2Fother"),
         kCorrupt,
         nullptr,
         "/srv/ws/other"},
    };
    return cases;
}

void PrintTo(const RemoteCase &c, std::ostream *os) { *os << c.name; }

class RemoteClientSave : public CmdViews, public ::testing::WithParamInterface<RemoteCase> {};

TEST_P(RemoteClientSave, KeepsWhatTheBrowserMayNotChange)
{
    const RemoteCase &c = GetParam();
    Begin(With(kAsAlice, c.flags));
    // The request comes from the remote address but with the server's own Origin. It therefore
    // passes the check for foreign sites, and a refusal can only come from the rules for remote
    // clients.
    HttpAnswer a = PostFrom(kRemote, "/alice-ws?ac=7", c.body, Own());
    ASSERT_EQ(a.status, 200) << a.raw;
    if (c.refusal) {
        EXPECT_TRUE(Has(a.body, c.refusal)) << Tail(a.body);
        EXPECT_FALSE(Has(a.body, "BEGIN STATUS PANE")) << Tail(a.body);
    } else {
        EXPECT_TRUE(Has(a.body, "Client alice-ws saved.")) << Tail(a.body);
    }
    // The model's state is read after the servers have stopped, so a late write cannot be missed.
    StopAll();
    const std::string &state = server.ModelState();
    if (c.stateHas) {
        EXPECT_TRUE(Has(state, c.stateHas)) << state;
    }
    if (c.stateNot) {
        EXPECT_FALSE(Has(state, c.stateNot)) << state;
    }
    // Counts the "-i" arguments, adding 1 for each match. Reads with "-o" add nothing, so a
    // refused save must leave 0, and an accepted one exactly 1.
    int saves = 0;
    for (const TestServerRecord *r : server.Received("user-client"))
        for (const std::string &arg : r->Args())
            saves += arg == "-i";
    EXPECT_EQ(saves, c.refusal ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Checks, RemoteClientSave, ::testing::ValuesIn(RemoteCases()),
                         [](const ::testing::TestParamInfo<RemoteCase> &i) {
                             return std::string(i.param.name);
                         });

// Ends in "Root=" so that a test can append the encoded root it wants to try.
const char kNewClientForm[] = "Client=new-ws&Owner=alice&Description=n&"
                              "View=%2F%2Fdepot%2F...+%2F%2Fnew-ws%2Fdepot%2F...&Root=";

TEST_F(CmdViews, RemoteBrowserCreatesNoClientWithoutD)
{
    // The client new-ws is not in the fixture, so saving it means creating it. The root posted
    // below lies under the prefix and is accepted in the next test, where "-s D" is given, so the
    // refusal here is due to the missing D alone.
    Begin({"-a", "-u", "alice", "-c", "new-ws", "-r", "/srv/ws"});
    HttpAnswer a =
        PostFrom(kRemote, "/new-ws?ac=7", std::string(kNewClientForm) + "%2Fsrv%2Fws%2Fnew", Own());
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "You are not allowed to create new clients.")) << Tail(a.body);
    StopAll();
    EXPECT_FALSE(Has(server.ModelState(), "client new-ws")) << server.ModelState();
}

TEST_F(CmdViews, RemoteBrowserCreatesAClientUnderThePrefixWithD)
{
    Begin({"-a", "-u", "alice", "-c", "new-ws", "-r", "/srv/ws", "-s", "D"});
    // The root "/srv/wsnew" shares the text of the prefix but is not a directory below it. D
    // permits creating a client, but it does not lift the rule about the prefix. As this post is
    // refused, the next one still finds no client new-ws.
    HttpAnswer outside =
        PostFrom(kRemote, "/new-ws?ac=7", std::string(kNewClientForm) + "%2Fsrv%2Fwsnew", Own());
    ASSERT_EQ(outside.status, 200) << outside.raw;
    EXPECT_TRUE(Has(outside.body, kOutsidePrefix)) << Tail(outside.body);
    HttpAnswer inside =
        PostFrom(kRemote, "/new-ws?ac=7", std::string(kNewClientForm) + "%2Fsrv%2Fws%2Fnew", Own());
    ASSERT_EQ(inside.status, 200) << inside.raw;
    EXPECT_TRUE(Has(inside.body, "Client new-ws saved.")) << Tail(inside.body);
    StopAll();
    EXPECT_TRUE(Has(server.ModelState(), "client new-ws")) << server.ModelState();
    EXPECT_TRUE(Has(server.ModelState(), "root=/srv/ws/new")) << server.ModelState();
}

// --- saves from another site ----------------------------------------------

// The folder's revert of unchanged files, on a workspace whose root q9web
// may not touch (not a full path): the server's question about each file
// gets the refusal at once, nothing is reverted, and the page shows why.
TEST_F(CmdViews, RevertUnchangedOfAnUnreachableWorkspaceAnswersTheServer)
{
    std::string why;
    // Starts the model directly because Begin always fills in the root "/srv/ws/alice".
    ASSERT_TRUE(server.StartModel(Fixture(33, "ws/alice"), &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    std::string revert = Page("/@md=d@//depot/main/?ac=4");
    EXPECT_TRUE(Has(revert, "BEGIN STATUS PANE")) << Tail(revert);
    EXPECT_TRUE(Has(revert, "is not inside permitted filesystem path")) << Tail(revert);
    EXPECT_FALSE(Has(revert, "reverted")) << Tail(revert);
    // Reads the file's page after the failed revert. The icon's text shows that a.txt is still
    // open; other tests look for the same text to be gone after a revert that worked.
    std::string file = Page("/@md=d@//depot/main/a.txt?ac=22");
    EXPECT_TRUE(Has(file, "alt=\"Opened for Edit\"")) << Tail(file);
    StopAll();
    // Both opened files were asked about, and each question was answered.
    EXPECT_EQ(server.Sent("client-CheckFile").size(), 2u);
    // Three files are open under //depot/main, but b.txt is open for delete, so the two questions
    // are about a.txt and c.txt. The answer "same" would tell the server that a file is unchanged,
    // and "revert -a" would then give up the opened file, so a refusal must never be sent as that.
    auto answers = server.Received("dm-Checked");
    ASSERT_EQ(answers.size(), 2u);
    for (const TestServerRecord *r : answers)
        EXPECT_NE(r->Get("status"), "same");
}

TEST_F(CmdViews, SaveFromAnotherSiteChangesNothing)
{
    Begin();
    // These are saves that this server's own pages can make, so the origin of the request is all
    // that is wrong with them. The delete of change 3, for example, succeeds when it is sent
    // through Submit.
    struct Case {
        const char *target;
        const char *body;
    } cases[] = {
        {"/alice-ws?ac=7", "Client=alice-ws&Owner=bob&Root=%2Ftmp&Description=evil"},
        {"/?ac=6", "Change=2&Description=evil&formActions=change&change=Update"},
        {"/?ac=6", "Change=3&formActions=delete&delete=Delete"},
        {"/1?ac=5", "Change=1&Description=evil"},
        {"/alice?ac=8", "User=alice&Email=evil%40example.com&FullName=Evil"},
    };
    for (const Case &c : cases) {
        HttpAnswer a = Post(c.target, c.body, {"Origin: http://evil.example"});
        EXPECT_EQ(a.status, 403) << c.target;
        // A post without any Origin or Referer is refused like a foreign one; a missing header
        // must not count as permission.
        HttpAnswer none = Post(c.target, c.body);
        EXPECT_EQ(none.status, 403) << c.target;
    }
    // A URL action from another site's link.
    HttpAnswer link = Get("/@md=d@//depot/main/?ac=4", {"Referer: http://evil.example/page"});
    EXPECT_EQ(link.status, 403);
    ExpectNothingChanged();
    // Four of the five posts carry the word "evil" and would leave it in the state. The delete
    // carries none, so the line below checks that change 3 still exists.
    EXPECT_FALSE(Has(server.ModelState(), "evil")) << server.ModelState();
    EXPECT_TRUE(Has(server.ModelState(), "change 3 pending")) << server.ModelState();
}

// --- saves that later pages show ------------------------------------------

TEST_F(CmdViews, SavesShowOnTheNextPage)
{
    Begin();
    // A new pending changelist, then its description changed.
    HttpAnswer created = Submit("/?ac=6", "Change=new&Description=brand+new+work&"
                                          "formActions=change&formActions=submit&change=Create");
    ASSERT_EQ(created.status, 200) << created.raw;
    // The fixture ends at change 3, so the new changelist is number 4. The steps below address it
    // by that number, which means nothing may create a changelist before this one.
    EXPECT_TRUE(Has(created.body, "Change 4 created")) << Tail(created.body);
    EXPECT_TRUE(Has(Page("/4?ac=10"), "brand new work"));
    ASSERT_EQ(
        Submit("/?ac=6", "Change=4&Description=renamed+work&formActions=change&change=U").status,
        200);
    EXPECT_TRUE(Has(Page("/4?ac=10"), "renamed work"));

    // A submitted changelist's description.
    HttpAnswer edited = Submit("/1?ac=5", "Change=1&Description=first+light");
    ASSERT_EQ(edited.status, 200) << edited.raw;
    EXPECT_TRUE(Has(Page("/1?ac=10"), "first light"));

    // The empty changelist deleted.
    HttpAnswer deleted = Submit("/?ac=6", "Change=3&formActions=delete&delete=Delete");
    ASSERT_EQ(deleted.status, 200) << deleted.raw;
    EXPECT_TRUE(Has(deleted.body, "Change 3 deleted.")) << Tail(deleted.body);
    // The word "three" is the fixture's description of change 3 and must not appear once the
    // changelist is gone. Page still expects status 200 for the deleted number.
    EXPECT_FALSE(Has(Page("/3?ac=10"), "three"));

    // A user, a label and a branch.
    ASSERT_EQ(Submit("/alice?ac=8", "User=alice&Email=alice%40example.org&FullName=Alice+A").status,
              200);
    // The posted address ends in .org while the fixture's ends in .com, so a page that still shows
    // the old user cannot pass.
    EXPECT_TRUE(Has(Page("/?ac=81"), "alice@example.org"));
    ASSERT_EQ(Submit("/rel?ac=119", "Label=rel&Owner=alice&Description=release+two&"
                                    "View=%2F%2Fdepot%2F...")
                  .status,
              200);
    EXPECT_TRUE(Has(Page("/?ac=77"), "release two"));
    ASSERT_EQ(Submit("/main-rel?ac=125", "Branch=main-rel&Owner=alice&Description=to+release&"
                                         "View=%2F%2Fdepot%2Fmain%2F...+%2F%2Fdepot%2Frel%2F...")
                  .status,
              200);
    EXPECT_TRUE(Has(Page("/?ac=82"), "to release"));
}

TEST_F(CmdViews, SubmitFromThePendingFormMakesASubmittedChange)
{
    Begin();
    // Change 2 holds a.txt and b.txt, but the form selects only b.txt, so the submit has to leave
    // a.txt behind.
    HttpAnswer a = Submit("/?ac=6", "Change=2&Description=two+done&"
                                    "Files=%2F%2Fdepot%2Fmain%2Fb.txt&formActions=change&"
                                    "formActions=submit&submit=Submit&"
                                    "submitOptions=Submit+all+selected+files");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "submitted")) << Tail(a.body);
    std::string changes = Page("/@md=d@//depot/?ac=43");
    EXPECT_TRUE(Has(changes, "two done")) << Tail(changes);
    std::string history = Page("/@md=d@//depot/main/b.txt?ac=22");
    EXPECT_TRUE(Has(history, "two done")) << Tail(history);
    // a.txt stayed out of the changelist's submit.
    StopAll();
    // The searched text ends with "edit", so this shows that a.txt is still open but does not say
    // in which changelist.
    EXPECT_TRUE(Has(server.ModelState(), "open //depot/main/a.txt edit")) << server.ModelState();
}

TEST_F(CmdViews, RevertAndReopenFromThePendingFormShowOnTheFilePage)
{
    Begin();
    // The second post depends on this one: it reverts a.txt in change 3, where the file is only
    // after the move from change 2.
    ASSERT_EQ(Submit("/?ac=6", "Change=2&formActions=reopen&reopen=Move&"
                               "changelistVal=3+-+three&Files=%2F%2Fdepot%2Fmain%2Fa.txt")
                  .status,
              200);
    std::string moved = Page("/3?ac=10");
    // The page may write the slash of a path raw or as &#x2F;, and either form is accepted.
    EXPECT_TRUE(Has(moved, "main&#x2F;a.txt") || Has(moved, "main/a.txt")) << Tail(moved);
    ASSERT_EQ(Submit("/?ac=6", "Change=3&formActions=revert&revert=Revert&revertOpt=selected&"
                               "Files=%2F%2Fdepot%2Fmain%2Fa.txt")
                  .status,
              200);
    std::string file = Page("/@md=d@//depot/main/a.txt?ac=22");
    EXPECT_FALSE(Has(file, "alt=\"Opened for Edit\"")) << Tail(file);
}

TEST_F(CmdViews, FileActionInTheFilePageShowsItsResultThere)
{
    Begin();
    // The state between the at signs names the same file in cdf, so the answer has to hold the
    // file's own pane together with the status pane of the revert, and not the status pane alone.
    std::string page = Page("/@md=d&cdf=//depot/gone/d.txt@//depot/gone/d.txt?ac=29&fl=-a");
    EXPECT_TRUE(Has(page, "BEGIN STATUS PANE")) << Tail(page);
    EXPECT_TRUE(Has(page, "BEGIN FILEBROWSER PANE")) << Tail(page);
    EXPECT_EQ(Runs("revert"), std::vector<std::string>{"-a //depot/gone/d.txt"});
}

// --- hostile texts ----------------------------------------------------------

TEST_F(CmdViews, HostileTextsInAPostedSpecStayInTheirField)
{
    Begin();
    // A description that tries to add spec fields, markup and control
    // bytes; the label's name with markup.
    const std::string hostile =
        "line%0AOwner%3A+bob%0AStatus%3A+submitted%0A%3Cscript%3Ealert(1)%3C%2Fscript%3E+%22q%22"
        "+%27s%27+back%5Cslash+%01%1B";
    HttpAnswer a =
        Submit("/?ac=6", "Change=2&Description=" + hostile + "&formActions=change&change=Update");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_FALSE(Has(a.body, "<script>alert(1)")) << Tail(a.body);
    // The label's name "<b>x" is sent in the path and again in the form, so both ways it could
    // reach the page are tried.
    HttpAnswer label =
        Submit("/%3Cb%3Ex?ac=119",
               "Label=%3Cb%3Ex&Owner=alice&Description=" + hostile + "&View=%2F%2Fdepot%2F...");
    ASSERT_EQ(label.status, 200) << label.raw;
    EXPECT_FALSE(Has(label.body, "<b>x")) << Tail(label.body);
    std::string describe = Page("/2?ac=10");
    EXPECT_FALSE(Has(describe, "<script>alert(1)")) << Tail(describe);
    StopAll();
    const std::string &state = server.ModelState();
    EXPECT_TRUE(Has(state, "change 2 pending user=alice")) << state;
    EXPECT_FALSE(Has(state, "change 2 submitted")) << state;
    // The posted line "Owner: bob" must stay inside the description. The state writes such a
    // description in hex, so a plain "owner=bob" could only come from a real field that was
    // overwritten.
    EXPECT_FALSE(Has(state, "owner=bob")) << state;
    // The description holds the whole text ("line\nOwner: bob" in hex).
    EXPECT_TRUE(Has(state, "desc=hex:6c696e650a4f776e65723a20626f620a")) << state;
}

} // namespace

namespace {

// Names and texts with markup, quotes, ampersands and backslashes reach
// the result page only escaped.
TEST_F(CmdViews, HostileNamesOnTheResultPageAreEscaped)
{
    std::string why;
    // Uses a depot file from the source tree instead of kFixture, because the names stored in it
    // contain markup themselves. Q9_SOURCE_DIR has to be defined by the build as a string literal,
    // as it is passed to std::string.
    ASSERT_TRUE(
        server.StartModelFile(std::string(Q9_SOURCE_DIR) + "/tests/data/depots/escaping.txt", &why))
        << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    // The path decodes to "//weird&depot/a&b<c>.txt". The checks below want the escaped file name
    // on the page and, separately, no raw copy of it.
    std::string edit = Page("/@md=d@//weird%26depot/a%26b%3Cc%3E.txt?ac=25");
    EXPECT_TRUE(Has(edit, "BEGIN STATUS PANE")) << Tail(edit);
    EXPECT_TRUE(Has(edit, "a&amp;b&lt;c&gt;.txt")) << Tail(edit);
    EXPECT_FALSE(Has(edit, "a&b<c>")) << Tail(edit);

    HttpAnswer label =
        Submit("/rel%3C1%3E%26%22x%22?ac=119", "Label=rel%3C1%3E%26%22x%22&Owner=alice&"
                                               "Description=%3Cscript%3Ealert(2)%3C%2Fscript%3E&"
                                               "View=%2F%2Fdepot%2Funicode%2F...");
    ASSERT_EQ(label.status, 200) << label.raw;
    EXPECT_TRUE(Has(label.body, "BEGIN STATUS PANE")) << Tail(label.body);
    EXPECT_FALSE(Has(label.body, "rel<1>")) << Tail(label.body);
    EXPECT_FALSE(Has(label.body, "<script>alert(2)")) << Tail(label.body);
    // A double quote may be escaped by name or by number; both are valid HTML and either is
    // accepted.
    EXPECT_TRUE(Has(label.body, "rel&lt;1&gt;&amp;&quot;x&quot;") ||
                Has(label.body, "rel&lt;1&gt;&amp;&#x22;x&#x22;"))
        << Tail(label.body);

    // The value decodes to a quote, two angle brackets and an x, which would close an attribute
    // and open a new tag if it were printed raw. The same text is sent as a field name, so it
    // counts as the pressed button.
    HttpAnswer refused = Submit("/?ac=6", "Change=3&formActions=%22%3E%3Cx&\"><x=1");
    ASSERT_EQ(refused.status, 200) << refused.raw;
    EXPECT_TRUE(Has(refused.body, "Error: Unknown form action: ")) << Tail(refused.body);
    EXPECT_FALSE(Has(refused.body, "\"><x")) << Tail(refused.body);
}

} // namespace

namespace {

// Adds nothing to WorkspaceDepot; it gives the test below a suite name of its own.
class CmdViewWorkspace : public WorkspaceDepot {};

// The toolbar's sync of a folder puts its files in the workspace; a file
// opened for edit and left unchanged goes back with "Revert unchanged
// files"; an edited one is submitted from the changelist form, and its
// history shows the new revision.
TEST_F(CmdViewWorkspace, SyncRevertUnchangedAndSubmitThroughTheCommandViews)
{
    // The sync comes first because the later steps need the files in the workspace. Reading them
    // back from disk checks that the contents arrived, not only that the page reported a run.
    std::string sync = Page("/@md=d@//depot/main/?ac=1");
    EXPECT_TRUE(Has(sync, "BEGIN STATUS PANE")) << sync;
    EXPECT_EQ(Read(Local("depot/main/a.txt")), "a\n");
    EXPECT_EQ(Read(Local("depot/main/sub/b.txt")), "b\n");

    std::string edit = Page("/@md=d@//depot/main/a.txt?ac=25");
    EXPECT_TRUE(Has(edit, "opened for edit")) << edit;
    // c.txt is opened next to a.txt and left unchanged, so the folder's revert below closes both.
    // That is why c.txt is opened once more before it is changed.
    ASSERT_TRUE(Has(Page("/@md=d@//depot/main/c.txt?ac=25"), "opened for edit"));
    std::string revert = Page("/@md=d@//depot/main/?ac=4");
    EXPECT_TRUE(Has(revert, "Revert -a " + Shown("//depot/main/..."))) << revert;
    EXPECT_TRUE(Has(revert, "reverted")) << revert;
    std::string opened = Page("/@md=d@//depot/main/a.txt?ac=22");
    EXPECT_FALSE(Has(opened, "alt=\"Opened for Edit\"")) << opened;

    // Edited, then submitted from the form of the default changelist.
    ASSERT_TRUE(Has(Page("/@md=d@//depot/main/c.txt?ac=25"), "opened for edit"));
    // Makes the local file writable before the test overwrites it.
    chmod(Local("depot/main/c.txt").c_str(), 0666);
    // The new content must differ from the depot's, and the last check of the test looks for this
    // text.
    ws.Write("depot/main/c.txt", "c changed\n");
    // Change=new addresses the default changelist, where c.txt is open, because the edit above
    // named no changelist.
    HttpAnswer submit = Submit("/?ac=6", "Change=new&Description=change+c&"
                                         "Files=%2F%2Fdepot%2Fmain%2Fc.txt&formActions=change&"
                                         "formActions=submit&submit=Submit&"
                                         "submitOptions=Submit+all+selected+files");
    ASSERT_EQ(submit.status, 200) << submit.raw;
    EXPECT_TRUE(Has(submit.body, "submitted")) << submit.body;
    std::string history = Page("/@md=d@//depot/main/c.txt?ac=22");
    EXPECT_TRUE(Has(history, "change c")) << history;
    // The history above proves only the description. Printing the file shows that the changed
    // content itself reached the depot.
    std::string print = Page("/@md=d@//depot/main/c.txt?ac=64");
    EXPECT_TRUE(Has(print, "c changed")) << print;
}

} // namespace
