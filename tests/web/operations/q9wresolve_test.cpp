// Resolve through the real q9web against the model depot: the in-browser
// three-way page (yours, theirs, the merged text as shown and as edited),
// its conflict markers, merged texts held to what diff3 -m gives, a stale
// Key and a cross-site post that change nothing; the form and URL choices
// as the server receives them; the remote client rules; and the terminal
// launch's argument vector, caught by a stand-in terminal program.
#include <algorithm>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/lib/webharness.h"
#include "tests/web/operations/postsatonce.h"

namespace {

// Runs resolves end to end: each test describes a depot and a workspace as a Case, StartCase
// writes the workspace files, starts the model server on a matching fixture and then the web
// program, and the test posts forms as a browser would. ThreeWayPage fetches the in-browser merge
// page, Answer posts it back with the hidden fields taken from that page, and the outcome is read
// from the workspace file and, after StopAll, from the model's state through ResolvedHow. Extra
// files and the state of the open file must be set before StartCase, because the fixture is built
// there. The parameterised classes reuse this for merges, option choices and remote browsers, and
// Terminal replaces the empty display with a fake terminal program.
bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

std::string ReadFile(const std::string &path)
{
    // Binary mode keeps carriage returns and NULs as they are. A file that cannot be opened reads
    // as an empty string, so callers that expect text fail on the comparison.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of HTML as the browser reads it (the references the pages use).
std::string Unescape(const std::string &html)
{
    // One pass only, so text that was escaped twice stays escaped once: "&amp;lt;" gives "&lt;"
    // and not "<".
    std::string out;
    for (size_t i = 0; i < html.size(); ++i) {
        if (html[i] != '&') {
            out += html[i];
            continue;
        }
        // An ampersand with no semicolon anywhere after it is plain text and is kept.
        size_t semi = html.find(';', i);
        if (semi == std::string::npos) {
            out += html[i];
            continue;
        }
        // The reference without its ampersand and semicolon. A numeric one becomes a single byte,
        // hexadecimal after "#x" and decimal otherwise: "#x2F" gives 47, a slash. An unknown name
        // is put back unchanged.
        std::string ref = html.substr(i + 1, semi - i - 1);
        if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "amp")
            out += '&';
        else if (ref == "quot")
            out += '"';
        else if (!ref.empty() && ref[0] == '#')
            out += (char)(ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X')
                              ? strtol(ref.c_str() + 2, nullptr, 16)
                              : strtol(ref.c_str() + 1, nullptr, 10));
        else
            out += "&" + ref + ";";
        // Moves to the semicolon; the loop's own step then passes it.
        i = semi;
    }
    return out;
}

// The value of the attribute name in the tag that starts at or after from.
std::string Attribute(const std::string &html, size_t tag, const std::string &name)
{
    // The tag is taken to end at the next '>', which holds as long as the page escapes that
    // character inside values. An attribute found after that point belongs to a later tag and
    // counts as missing.
    size_t end = html.find('>', tag);
    size_t at = html.find(name + "=\"", tag);
    if (at == std::string::npos || at > end)
        return "";
    at += name.size() + 2;
    return Unescape(html.substr(at, html.find('"', at) - at));
}

// The value of the hidden (or other) input named name.
std::string InputValue(const std::string &html, const std::string &name)
{
    // The name is looked for first and its tag found by going back to the nearest '<', so value
    // may stand before or after name in the tag. The first element with the name wins, and a
    // missing one gives an empty string.
    size_t at = html.find("name=\"" + name + "\"");
    if (at == std::string::npos)
        return "";
    size_t tag = html.rfind('<', at);
    return Attribute(html, tag, "value");
}

// The three texts of a merge: base becomes revision 1 in the depot, theirs revision 2, and yours
// the content of the workspace file.
struct Case {
    const char *name;
    std::string base, theirs, yours;
};

// GoogleTest finds this through the argument's namespace and uses it to print a parameter by its
// name instead of dumping its contents.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Holds the temporary tree that serves as the client root, plus the pieces of fixture text that
// tests add before StartCase. ResolvedHow reads the model's saved state, so StopAll has to run
// before it.
class ResolveE2E : public WebHarness {
  protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/q9w-resolve-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        // mkdtemp creates the directory with mode 0700; this opens it to processes running as
        // another user.
        ASSERT_EQ(chmod(root.c_str(), 0777), 0);
        // With an empty display an interactive resolve is answered with the page in the browser
        // and no terminal is started. Terminal sets another value after this.
        web.SetEnv("DISPLAY", "");
    }
    void TearDown() override
    {
        // The harness is torn down before the tree is removed, since the server and the web
        // program work on files in it.
        WebHarness::TearDown();
        // FTW_DEPTH hands over a directory after its contents, which remove needs because it
        // deletes only empty directories. FTW_PHYS does not follow symbolic links, so nothing
        // outside the root is touched.
        nftw(
            root.c_str(),
            [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }

    // The client view maps //depot/... to //alice-ws/depot/..., so the depot path
    // //depot/main/a.txt lands at depot/main/a.txt under the root.
    std::string Workspace() const { return root + "/depot/main/a.txt"; }

    // The depot holds base (#1) and theirs (#2) of //depot/main/a.txt;
    // alice has it open for edit with yours in her workspace and the
    // merge of #2 pending (as a sync leaves it), unless pending is 0: then
    // she has #1 and a sync must schedule it.
    std::string Fixture(const Case &c, const std::string &clientExtra = kOwnClient, int pending = 1)
    {
        // The text is assembled in a fixed order: users, the client with its have and open lines,
        // then the two changes. clientExtra goes into the client line as it stands and must
        // already be in the form "owner=... host=...".
        std::string f =
            "level 33\nsecurity none\n"
            "depot depot type=local desc=\"d\\n\" time=1704103200\n"
            "user alice password=secret email=a@example.com name=Alice update=1704103200 "
            "access=1704103200\n"
            "user bob email=b@example.com name=Bob update=1704103200 access=1704103200\n"
            "client alice-ws " +
            clientExtra + " root=" + root +
            " desc=\"w\\n\" update=1704103200 access=1704103200\n"
            "    view //depot/... //alice-ws/depot/...\n";
        // With the merge pending she has revision 2 and the open line names #2 as its source.
        // Otherwise both have and open stay at revision 1. openExtra is used only in the pending
        // form.
        if (pending)
            f += "    have //depot/main/a.txt 2\n"
                 "    open //depot/main/a.txt edit rev=2 from=//depot/main/a.txt#2,#2" +
                 openExtra + "\n";
        else
            f += "    have //depot/main/a.txt 1\n"
                 "    open //depot/main/a.txt edit rev=1\n";
        // Indented lines belong to the heading above them, so the pieces gathered by AddFile go in
        // at three places: clientLines under the client, firstLines under change 1 and secondLines
        // under change 2.
        f += clientLines;
        f += "change 1 submitted user=bob client=bob-ws time=1704106800 desc=\"one\\n\"\n"
             "    add //depot/main/a.txt content=" +
             TestServerQuoted(c.base) + "\n" + firstLines +
             "change 2 submitted user=bob client=bob-ws time=1704110400 desc=\"two\\n\"\n"
             "    edit //depot/main/a.txt content=" +
             TestServerQuoted(c.theirs) + "\n" + secondLines;
        return f;
    }

    // One more file under //depot/main/, opened with the merge of #2
    // pending, yours in the workspace.
    void AddFile(const std::string &name, const Case &c)
    {
        // Quoted because names used here hold spaces, quotes and a backslash. The source with its
        // "#2,#2" suffix is quoted as a whole below.
        std::string path = TestServerQuoted("//depot/main/" + name);
        clientLines += "    have " + path + " 2\n    open " + path +
                       " edit rev=2 from=" + TestServerQuoted("//depot/main/" + name + "#2,#2") +
                       "\n";
        firstLines += "    add " + path + " content=" + TestServerQuoted(c.base) + "\n";
        secondLines += "    edit " + path + " content=" + TestServerQuoted(c.theirs) + "\n";
        // Only remembered here; StartCase writes the file to disk. A call after StartCase would
        // therefore have no effect on the running depot.
        extraFiles.push_back({root + "/depot/main/" + name, c.yours});
    }

    // The order matters: the workspace files are written first, then the model starts on the
    // fixture, then the web program that talks to it. An ASSERT failing in here returns from this
    // function alone, so the calling test goes on.
    void StartCase(const Case &c, const std::vector<std::string> &args = kAsAlice,
                   const std::string &clientExtra = kOwnClient, int pending = 1)
    {
        std::string dir = root + "/depot";
        // The mode given to mkdir is cut by the process's umask, so chmod sets it again in full.
        // The same is done for the directory below.
        mkdir(dir.c_str(), 0777);
        chmod(dir.c_str(), 0777);
        dir += "/main";
        mkdir(dir.c_str(), 0777);
        chmod(dir.c_str(), 0777);
        {
            // The inner block closes the stream, so the text is on disk before the mode is changed
            // and the server starts.
            std::ofstream out(Workspace(), std::ios::binary | std::ios::trunc);
            out << c.yours;
        }
        chmod(Workspace().c_str(), 0666);
        for (const auto &file : extraFiles) {
            // The unnamed stream is destroyed at the end of the statement, which flushes and
            // closes the file.
            std::ofstream(file.first, std::ios::binary | std::ios::trunc) << file.second;
            chmod(file.first.c_str(), 0666);
        }
        std::string why;
        ASSERT_TRUE(server.StartModel(Fixture(c, clientExtra, pending), &why)) << why;
        ASSERT_TRUE(StartWeb(args));
        // The first connection after the start gets the login page.
        Get("/?ac=83");
    }

    HttpAnswer Submit(const std::string &target, const std::string &body,
                      const std::string &peer = "")
    {
        std::vector<std::string> head = {"Origin: " + Url(""), kAuth};
        return peer.empty() ? Post(target, body, head) : PostFrom(peer, target, body, head);
    }

    // The resolve form of the file posted with the interactive choice: the
    // three-way page (no terminal here: DISPLAY is empty).
    std::string ThreeWayPage(const std::string &extra = "", const std::string &peer = "")
    {
        // The extra text is appended to the form body, so it has to begin with "&", as in
        // "&OptionMark=mark".
        HttpAnswer a = Submit("/@md=d@//depot/main/a.txt?ac=89", kInteractive + extra, peer);
        EXPECT_EQ(a.status, 200) << a.raw;
        return a.body;
    }

    // The Edit box's text as the browser would post it.
    static std::string EditText(const std::string &page)
    {
        // A page without the box gives a text of its own rather than an empty string, so that an
        // empty box and a missing one can be told apart.
        size_t at = page.find("name=\"Edit\"");
        if (at == std::string::npos)
            return "<no Edit box>";
        size_t start = page.find('>', at) + 1;
        // A browser drops the line feed right after the opening tag.
        if (page.compare(start, 1, "\n") == 0)
            ++start;
        // The first closing tag ends the text. A closing tag inside the merged text has to be
        // escaped by the page, or the result would be cut short here.
        size_t end = page.find("</TextArea>", start);
        return Unescape(page.substr(start, end - start));
    }

    // The three-way form posted with the fields a browser sends after
    // pressing button (yours, theirs or merged).
    HttpAnswer Answer(const std::string &page, const std::string &button, const std::string &edit,
                      bool conflictsOK = false, const std::string &peer = "")
    {
        // AnswerBody has to run before Submit, because it sets the address that Submit is given.
        std::string body = AnswerBody(page, button, edit, conflictsOK);
        return Submit(lastAction, body, peer);
    }
    // The body of that post; its address goes to lastAction.
    std::string AnswerBody(const std::string &page, const std::string &button,
                           const std::string &edit, bool conflictsOK = false)
    {
        // The search for the form starts at the pane's marker, so forms that stand earlier on the
        // page are passed over.
        size_t pane = page.find("BEGIN NONLOCAL INTERACTIVE RESOLVE PANE");
        size_t form = page.find("<Form", pane);
        std::string action = Attribute(page, form, "action");
        // An absolute action is cut down to its path, which begins with "/@"; an action without
        // that part is posted to as it stands.
        size_t path = action.find("/@");
        if (path != std::string::npos)
            action = action.substr(path);
        // Anything other than "yours" or "theirs" gets the merged label, but the field name is
        // still the button text passed in.
        std::string value = button == "yours"    ? "Accept Yours"
                            : button == "theirs" ? "Accept Theirs"
                                                 : "Accept Merged";
        // The Key is sent back as the page gave it. The Edit text goes along with every button, as
        // a browser would send it.
        std::string body = button + "=" + FormEncode(value) +
                           "&Key=" + FormEncode(InputValue(page, "Key")) +
                           "&Edit=" + FormEncode(edit);
        if (conflictsOK)
            body += "&conflictsOK=y";
        // The hidden options travel from the page to the post unchanged. A test that wants other
        // values edits the page text first, as the force option test does.
        body += "&dwbFlag=" + FormEncode(InputValue(page, "dwbFlag")) +
                "&forceOption=" + InputValue(page, "forceOption") +
                "&markOption=" + InputValue(page, "markOption");
        lastAction = action;
        return body;
    }

    // After StopAll: how the model recorded the file's resolve.
    std::string ResolvedHow(const std::string &depotPath = "//depot/main/a.txt")
    {
        // The space after the path stops a longer name with the same beginning from matching. No
        // such line gives "<not opened>", and a line without "resolved=" gives an empty string,
        // which means the merge is still pending.
        const std::string &state = server.ModelState();
        size_t at = state.find("open " + depotPath + " ");
        if (at == std::string::npos)
            return "<not opened>";
        std::string line = state.substr(at, state.find('\n', at) - at);
        size_t r = line.find("resolved=");
        if (r == std::string::npos)
            return "";
        // The 9 is the length of "resolved=". When no space follows, the length wraps to a very
        // large number and substr takes the rest of the line.
        return line.substr(r + 9, line.find(' ', r) - r - 9);
    }

    static const std::vector<std::string> kAsAlice;
    static const std::string kInteractive;
    static const std::string kAuth;
    static const std::string kOwnClient;
    // The temporary directory, used as the client root in the fixture. The helpers' own files,
    // such as the diff3 inputs and the fake terminal, live in it too.
    std::string root;
    std::string openExtra; // more of the file's open line, e.g. " resolved=yours"
    // Written by each AnswerBody call; it holds the address for the most recently built body only.
    std::string lastAction;
    // Fixture text gathered by AddFile for the client, the first change and the second change.
    std::string clientLines, firstLines, secondLines;
    // Full path and content of each added workspace file.
    std::vector<std::pair<std::string, std::string>> extraFiles;
};

// The in-browser resolve needs the browser's own login (not -a).
const std::vector<std::string> ResolveE2E::kAsAlice = {"-u", "alice", "-c", "alice-ws"};
// An empty host leaves the client open to any machine. A local browser may use it as it is; the
// remote tests show when it is refused.
const std::string ResolveE2E::kOwnClient = "owner=alice host=\"\"";
const std::string ResolveE2E::kAuth = "Authorization: Basic YWxpY2U6c2VjcmV0"; // alice:secret
// OptionRes=-as is posted as well, but the interactive choice overrides it:
// CrossSitePostChangesNothing sees this form run resolve with no -as.
const std::string ResolveE2E::kInteractive =
    "formActions=preview&formActions=resolve&formActions=redisplay&Option=interactive&"
    "OptionRes=-as&File=%2F%2Fdepot%2Fmain%2Fa.txt&actionFile=%2F%2Fdepot%2Fmain%2Fa.txt&"
    "headType=text&resolve=Resolve";

// Yours adds a line at the top and theirs changes the last one, so both fit together: the merge is
// zero, one, two, three by them.
const Case kNoConflict = {"no conflict", "one\ntwo\nthree\n", "one\ntwo\nthree by them\n",
                          "zero\none\ntwo\nthree\n"};
// Both sides change line two, so the merge cannot choose and puts markers around the three
// versions.
const Case kConflict = {"conflict", "one\ntwo\nthree\n", "one\ntwo by them\nthree\n",
                        "one\ntwo by me\nthree\n"};

TEST_F(ResolveE2E, ThreeWayPageShowsTheMergeAndChangesNothing)
{
    StartCase(kNoConflict);
    std::string page = ThreeWayPage();
    EXPECT_TRUE(Has(page, "BEGIN NONLOCAL INTERACTIVE RESOLVE PANE")) << page;
    EXPECT_TRUE(Has(page, "END NONLOCAL INTERACTIVE RESOLVE PANE")) << page;
    EXPECT_TRUE(Has(page, "<b>Recommended Action: </b>accept merged")) << page;
    EXPECT_TRUE(Has(page, "value=\"Accept Yours\"")) << page;
    EXPECT_TRUE(Has(page, "value=\"Accept Theirs\"")) << page;
    EXPECT_TRUE(Has(page, "title=\"View text of rev#2\"")) << page;
    std::string key = InputValue(page, "Key");
    // InputValue gives an empty string for a missing field, so the length check also shows that
    // the page carries a Key.
    EXPECT_EQ(key.size(), 32u) << page;
    EXPECT_EQ(EditText(page), "zero\none\ntwo\nthree by them\n");
    // The page made no change: the workspace holds yours, still unresolved.
    EXPECT_EQ(ReadFile(Workspace()), kNoConflict.yours);
    // The model's state is read only after the programs have stopped; an empty result means the
    // file is still open with its merge pending.
    StopAll();
    EXPECT_EQ(ResolvedHow(), "");
}

TEST_F(ResolveE2E, AcceptYoursKeepsTheWorkspaceFile)
{
    StartCase(kConflict);
    std::string page = ThreeWayPage();
    // The Edit text sent here still holds conflict markers and conflictsOK is not ticked, yet the
    // answer is taken: for this button the text is not examined.
    HttpAnswer a = Answer(page, "yours", EditText(page));
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "BEGIN INTERACTIVE RESOLVE END PANE")) << a.body;
    EXPECT_TRUE(Has(a.body, "Your file accepted at ")) << a.body;
    EXPECT_EQ(ReadFile(Workspace()), kConflict.yours);
    StopAll();
    EXPECT_EQ(ResolvedHow(), "yours");
}

TEST_F(ResolveE2E, AcceptTheirsTakesTheirText)
{
    StartCase(kConflict);
    std::string page = ThreeWayPage();
    HttpAnswer a = Answer(page, "theirs", EditText(page));
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "Their file accepted at ")) << a.body;
    // The whole file becomes their revision; neither the posted text nor the local change
    // survives.
    EXPECT_EQ(ReadFile(Workspace()), kConflict.theirs);
    StopAll();
    EXPECT_EQ(ResolvedHow(), "theirs");
}

TEST_F(ResolveE2E, TheWordTheirsInTheTextIsNoChoice)
{
    // A text that holds what a raw search for the button would find is
    // still the edited text.
    StartCase(kConflict);
    std::string page = ThreeWayPage();
    // Once form-encoded, the ampersands and equals signs are part of the Edit value. Only a search
    // in the decoded text would see a second field here.
    std::string edit = "&theirs=Accept+Theirs&\nmine\n";
    HttpAnswer a = Answer(page, "merged", edit);
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "Edited Merged file accepted at ")) << a.body;
    EXPECT_EQ(ReadFile(Workspace()), edit);
    StopAll();
    // The state says "edit" and not "merged" because the posted text differs from the merge the
    // page offered.
    EXPECT_EQ(ResolvedHow(), "edit");
}

TEST_F(ResolveE2E, EditedTextIsWrittenWithLineFeeds)
{
    StartCase(kNoConflict);
    std::string page = ThreeWayPage();
    // Each CR LF pair becomes one LF, while a carriage return on its own is content and stays:
    // "mine CR LF CR lone" is written as "mine LF CR lone".
    HttpAnswer a = Answer(page, "merged", "zero\r\none\r\nmine\r\n\rlone\n");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "Edited Merged file accepted at ")) << a.body;
    EXPECT_EQ(ReadFile(Workspace()), "zero\none\nmine\n\rlone\n");
    StopAll();
    EXPECT_EQ(ResolvedHow(), "edit");
}

// A text area cannot carry a NUL: a posted text holding one (as a script
// may post it) is refused and nothing is written, neither the text nor an
// escape in its place.
TEST_F(ResolveE2E, ATextWithANulIsRefusedAndWritesNothing)
{
    StartCase(kNoConflict);
    std::string page = ThreeWayPage();
    // The length is given because a string built from the literal alone would end at the NUL. The
    // count is 5 for "zero" with its line feed, 3 for "one", 1 for the NUL and 4 for "two" with
    // its line feed.
    HttpAnswer a = Answer(page, "merged", std::string("zero\none\0two\n", 13));
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "Unable to resolve the file: The edited text holds a NUL byte"))
        << a.body;
    EXPECT_EQ(ReadFile(Workspace()), kNoConflict.yours);
    StopAll();
    EXPECT_EQ(ResolvedHow(), "");
}

TEST_F(ResolveE2E, UnchangedTextIsAcceptedAsMerged)
{
    StartCase(kNoConflict);
    std::string page = ThreeWayPage();
    HttpAnswer a = Answer(page, "merged", EditText(page));
    ASSERT_EQ(a.status, 200) << a.raw;
    // This text is also the tail of "Edited Merged file accepted at ", so the next check, that
    // "Edited Merged" is absent, is what tells the two outcomes apart.
    EXPECT_TRUE(Has(a.body, "Merged file accepted at ")) << a.body;
    EXPECT_FALSE(Has(a.body, "Edited Merged")) << a.body;
    EXPECT_EQ(ReadFile(Workspace()), "zero\none\ntwo\nthree by them\n");
    StopAll();
    EXPECT_EQ(ResolvedHow(), "merged");
}

TEST_F(ResolveE2E, ConflictMarkersStandInOrderAndMustBeAccepted)
{
    StartCase(kConflict);
    std::string page = ThreeWayPage();
    EXPECT_TRUE(Has(page, "<b>Recommended Action: </b>accept merged after editing")) << page;
    std::string text = EditText(page);
    // The sections are expected in the order base, theirs, yours, closed by "<<<<". Each position
    // marks where one section ends and the next begins.
    size_t base = text.find(">>>> ORIGINAL ");
    size_t theirs = text.find("==== THEIRS ");
    size_t yours = text.find("==== YOURS ");
    size_t end = text.find("<<<<");
    // Asserted rather than expected, since the substr calls below would throw if the first marker
    // were missing.
    ASSERT_NE(base, std::string::npos) << text;
    EXPECT_LT(base, theirs) << text;
    EXPECT_LT(theirs, yours) << text;
    EXPECT_LT(yours, end) << text;
    // Each section holds that side's version of line two, so the check looks between neighbouring
    // markers and not in the whole text.
    EXPECT_TRUE(Has(text.substr(base, theirs - base), "two\n")) << text;
    EXPECT_TRUE(Has(text.substr(theirs, yours - theirs), "two by them\n")) << text;
    EXPECT_TRUE(Has(text.substr(yours, end - yours), "two by me\n")) << text;

    // Posted with its markers, the text is refused and nothing changes.
    HttpAnswer refused = Answer(page, "merged", text);
    EXPECT_TRUE(Has(refused.body, "Unable to resolve the file: ")) << refused.body;
    EXPECT_TRUE(Has(refused.body, "still contains conflicts")) << refused.body;
    EXPECT_EQ(ReadFile(Workspace()), kConflict.yours);

    // Ticked, it is taken as it stands.
    HttpAnswer taken = Answer(page, "merged", text, true);
    EXPECT_TRUE(Has(taken.body, "Merged file accepted at ")) << taken.body;
    EXPECT_EQ(ReadFile(Workspace()), text);
    StopAll();
    // Recorded as "merged" even with markers in the file, because the posted text equals the merge
    // that was offered.
    EXPECT_EQ(ResolvedHow(), "merged");
}

TEST_F(ResolveE2E, MarkersInAnotherOrderDoNotCount)
{
    StartCase(kConflict);
    std::string page = ThreeWayPage();
    // These are the three marker words in reverse order. They count as a conflict only in the
    // order original, theirs, yours, so this text is accepted without conflictsOK.
    std::string text = "==== YOURS x\n==== THEIRS x\n>>>> ORIGINAL x\n";
    HttpAnswer a = Answer(page, "merged", text);
    EXPECT_TRUE(Has(a.body, "Edited Merged file accepted at ")) << a.body;
    EXPECT_EQ(ReadFile(Workspace()), text);
}

TEST_F(ResolveE2E, NoConflictWithMarkingShowsTheChangesMarked)
{
    StartCase(kNoConflict);
    std::string page = ThreeWayPage("&OptionMark=mark");
    EXPECT_TRUE(Has(page, "(changes enclosed between")) << page;
    // The hidden field repeats the choice made on the form, so that the later post can run the
    // merge with the same marking.
    EXPECT_EQ(InputValue(page, "markOption"), "1");
    std::string text = EditText(page);
    size_t theirs = text.find("==== THEIRS ");
    size_t yours = text.find("==== YOURS ");
    EXPECT_NE(theirs, std::string::npos) << text;
    EXPECT_NE(yours, std::string::npos) << text;
    // Passes when there is no original marker, or when the first one stands after the first theirs
    // marker.
    EXPECT_FALSE(Has(text, "==== YOURS ") && Has(text, ">>>> ORIGINAL ") &&
                 text.find(">>>> ORIGINAL ") < theirs)
        << "non-conflicting changes carry no base section: " << text;
}

TEST_F(ResolveE2E, NoConflictWithoutMarkingHasNoMarkers)
{
    StartCase(kNoConflict);
    std::string page = ThreeWayPage();
    // The hint above the box changes with the option: "conflicts enclosed" here, "changes
    // enclosed" when marking was asked for.
    EXPECT_TRUE(Has(page, "(conflicts enclosed between")) << page;
    std::string text = EditText(page);
    EXPECT_FALSE(Has(text, ">>>>")) << text;
    EXPECT_FALSE(Has(text, "====")) << text;
    EXPECT_FALSE(Has(text, "<<<<")) << text;
}

TEST_F(ResolveE2E, StaleKeyWritesNothing)
{
    StartCase(kNoConflict);
    std::string page = ThreeWayPage();
    // The workspace file changes after the page was made.
    std::string changed = "zero\none\ntwo\nthree\nfour\n";
    {
        std::ofstream out(Workspace(), std::ios::binary | std::ios::trunc);
        out << changed;
    }
    // All three buttons are tried against one page, including "yours", which would leave the text
    // alone. Each refusal must leave the changed file as it is, so the rounds do not influence one
    // another.
    for (const char *button : {"merged", "theirs", "yours"}) {
        SCOPED_TRACE(button);
        HttpAnswer a = Answer(page, button, "mine\n");
        EXPECT_TRUE(Has(a.body, "Unable to resolve the file: Bad security key")) << a.body;
        EXPECT_EQ(ReadFile(Workspace()), changed);
    }
    StopAll();
    EXPECT_EQ(ResolvedHow(), "");
}

// Two browsers answer one three-way page at once, each with its own
// edit: exactly one answer is taken and the workspace file holds its
// text; the other finds the merge done and writes nothing. Once for each
// of a few files long enough that the server's reads of the file for the
// two merges nearly always come before either merge is written, when
// nothing keeps the answers apart.
TEST_F(ResolveE2E, TwoAnswersOfOnePageAtOnceTakeExactlyOne)
{
    std::string lines;
    for (int i = 0; i < 5000; ++i)
        lines += "line " + std::to_string(i) + "\n";
    // Theirs adds a line at the end and yours one at the start, with 5000 equal lines between, so
    // the merge has no conflict and needs no ticked box.
    const Case longer = {"long", lines, lines + "theirs\n", "yours\n" + lines};
    const std::vector<std::string> names = {"race-1.txt", "race-2.txt", "race-3.txt",
                                            "race-4.txt"};
    for (const std::string &name : names)
        AddFile(name, longer);
    StartCase(kNoConflict);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        std::string form = kInteractive;
        // The form names a.txt twice, in File and in actionFile, and both are replaced. The 8 is
        // the length of the text searched for. The loop ends because the new names do not contain
        // that text.
        for (size_t at; (at = form.find("%2Fa.txt")) != std::string::npos;)
            form.replace(at, 8, "%2F" + name);
        HttpAnswer shown = Submit("/@md=d@//depot/main/" + name + "?ac=89", form);
        ASSERT_EQ(shown.status, 200) << shown.raw;
        const std::string &page = shown.body;
        const std::string merged = EditText(page);
        // Both texts differ from the merge and from each other, so each counts as an edit and the
        // file shows whose answer was taken.
        const std::string texts[] = {"from the first browser\n" + merged,
                                     "from the second browser\n" + merged};
        std::vector<std::string> posts;
        for (const std::string &text : texts) {
            // Both bodies come from one page and so carry the same Key; only the Edit text
            // differs.
            std::string body = AnswerBody(page, "merged", text);
            // Guards against posting to another file, which would leave the two answers with
            // nothing to compete for.
            ASSERT_TRUE(Has(lastAction, name)) << lastAction;
            posts.push_back(
                RawPost(lastAction, {"Host: " + HostPort(), "Origin: " + Url(""), kAuth}, body));
        }
        std::vector<HttpAnswer> answers = PostsAtOnce(web, posts);
        ASSERT_EQ(answers.size(), 2u);
        std::vector<int> taken;
        for (int i = 0; i < 2; ++i)
            if (Has(answers[i].body, "Edited Merged file accepted at "))
                taken.push_back(i);
        // Asserted because the lines below use taken[0], and 1 - taken[0] to reach the other
        // answer: with 0 taken the refused one is 1, and the other way round.
        ASSERT_EQ(taken.size(), 1u) << "both or neither answer was taken";
        const std::string &refused = answers[1 - taken[0]].body;
        // Only the common start of the refusal is checked; which reason follows may depend on how
        // the two posts meet.
        EXPECT_TRUE(Has(refused, "Unable to resolve the file: ")) << refused;
        EXPECT_EQ(ReadFile(root + "/depot/main/" + name), texts[taken[0]]);
    }
    StopAll();
    for (const std::string &name : names)
        EXPECT_EQ(ResolvedHow("//depot/main/" + name), "edit") << name;
}

TEST_F(ResolveE2E, CrossSitePostChangesNothing)
{
    StartCase(kConflict);
    std::string page = ThreeWayPage();
    std::string key = InputValue(page, "Key");
    // The Key is the right one and the login is sent, so nothing but the foreign Origin can cause
    // the refusal.
    HttpAnswer a =
        Post("/@md=d@@path=%2F%2Fdepot%2Fmain%2Fa.txt@//depot/main/a.txt?ac=179",
             "theirs=Accept+Theirs&Key=" + key + "&Edit=x", {"Origin: http://evil.example", kAuth});
    EXPECT_EQ(a.status, 403) << a.raw;
    // The same holds for the resolve form: an automatic choice posted from another site is stopped
    // before any command is run.
    HttpAnswer form = Post("/@md=d@//depot/main/a.txt?ac=89", kInteractive + "&OptionRes=-at",
                           {"Origin: http://evil.example", kAuth});
    EXPECT_EQ(form.status, 403) << form.raw;
    // A same-site answer still works afterwards: the refusals left the
    // merge as it was.
    EXPECT_EQ(ReadFile(Workspace()), kConflict.yours);
    StopAll();
    EXPECT_EQ(ResolvedHow(), "");
    // Only the page's probe and its skipped run reached the server.
    EXPECT_EQ(CommandArgs("resolve"),
              (std::vector<std::string>{"-n //depot/main/a.txt", "//depot/main/a.txt"}));
}

TEST_F(ResolveE2E, BadPostsAreRefusedWithTheirReason)
{
    StartCase(kConflict);
    std::string page = ThreeWayPage();
    // The address is written out in full instead of being taken from the page, and the path in it
    // names the file. The cases can then leave out fields that AnswerBody would add.
    std::string target = "/@md=d@@path=%2F%2Fdepot%2Fmain%2Fa.txt@//depot/main/a.txt?ac=179";
    struct Bad {
        std::string body;
        const char *reason;
    };
    const std::string key = "&Key=" + InputValue(page, "Key");
    // Each row breaks one thing: no Key, no Edit field, and two whitespace flags. The last row
    // begins with a usable "-dw" and is still refused, so the value is compared as a whole and not
    // by its start.
    const Bad cases[] = {
        {"merged=Accept+Merged&Edit=x", "No security key"},
        {"merged=Accept+Merged" + key, "Unable to process file data."},
        {"merged=Accept+Merged" + key + "&Edit=x&dwbFlag=-x", "Invalid whitespace flag"},
        {"merged=Accept+Merged" + key + "&Edit=x&dwbFlag=-dw%20-at", "Invalid whitespace flag"},
    };
    for (const Bad &b : cases) {
        SCOPED_TRACE(b.body);
        HttpAnswer a = Submit(target, b.body);
        EXPECT_TRUE(Has(a.body, std::string("Unable to resolve the file: ") + b.reason)) << a.body;
    }
    EXPECT_EQ(ReadFile(Workspace()), kConflict.yours);
}

TEST_F(ResolveE2E, ForcedResolveWithoutAnOptionLeavesTheMergeAlone)
{
    // The server leaves the choice to the client; the web answers no
    // dialogue and starts no editor: the merge is skipped.
    StartCase(kConflict);
    // The Referer with the site's own address lets a plain link run the command; the same GET from
    // another site would count as cross-site.
    HttpAnswer a = Get("/@md=d@//depot/main/a.txt?ac=2&fl=-f", {"Referer: " + Url("/"), kAuth});
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "resolve skipped.")) << a.body;
    EXPECT_EQ(ReadFile(Workspace()), kConflict.yours);
    StopAll();
    EXPECT_EQ(ResolvedHow(), "");
}

TEST_F(ResolveE2E, RemoteAnswerFollowsTheClientRules)
{
    // Any client may be chosen (-s C), but a locked one only by its owner.
    std::vector<std::string> args = kAsAlice;
    // The extra switches widen which clients a browser on another machine may use, so what remains
    // to refuse this request is the client's lock and its other owner.
    args.insert(args.end(), {"-s", "CG"});
    StartCase(kConflict, args, "owner=bob host=\"\" options=locked");
    HttpAnswer a = Submit("/@md=d@@path=%2F%2Fdepot%2Fmain%2Fa.txt@//depot/main/a.txt?ac=179",
                          "theirs=Accept+Theirs&Key=00000000000000000000000000000000", "127.0.0.2");
    EXPECT_TRUE(Has(a.body, "Unable to resolve the file: Locked client may only be used by its "
                            "owner"))
        << a.body;
    EXPECT_EQ(ReadFile(Workspace()), kConflict.yours);
    StopAll();
    // No resolve was run, not even the "-n" probe.
    EXPECT_EQ(CommandArgs("resolve"), std::vector<std::string>{});
}

TEST_F(ResolveE2E, SyncOfAnOlderRevisionSchedulesTheResolve)
{
    // The file is open at #1 while #2 is the head: the sync through the
    // sync form leaves the merge for the three-way page.
    StartCase(kNoConflict, kAsAlice, kOwnClient, 0);
    // The file is open at revision 1, so the sync cannot overwrite it: the workspace text stays
    // and revision 2 is left to be merged.
    HttpAnswer sync = Submit("/@md=d@//depot/main/?ac=86",
                             "formActions=sync&Files=selected&File=%2F%2Fdepot%2Fmain%2Fa.txt&"
                             "sync=Sync");
    ASSERT_EQ(sync.status, 200) << sync.raw;
    EXPECT_TRUE(Has(sync.body, "resolve before submitting")) << sync.body;
    std::string page = ThreeWayPage();
    // The page offers the same merge as the fixture that starts with the merge pending, so both
    // ways lead to the same state.
    EXPECT_EQ(EditText(page), "zero\none\ntwo\nthree by them\n");
    HttpAnswer a = Answer(page, "merged", EditText(page));
    EXPECT_TRUE(Has(a.body, "Merged file accepted at ")) << a.body;
    EXPECT_EQ(ReadFile(Workspace()), "zero\none\ntwo\nthree by them\n");
    StopAll();
    EXPECT_EQ(ResolvedHow(), "merged");
}

// --- hostile names and texts ---

// Every byte but letters and digits as %XX.
std::string PathEncode(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The loop variable is unsigned, which keeps isalnum defined and the shift non-negative for
    // bytes above 127. '<' is 0x3C and becomes "%3C"; a slash is encoded as well.
    for (unsigned char c : text)
        out += isalnum(c) ? std::string(1, (char)c) : std::string("%") + hex[c >> 4] + hex[c & 15];
    return out;
}

TEST_F(ResolveE2E, HostileNameAndTextStayTextOnTheThreeWayPage)
{
    // Holds markup, both kinds of quotes, an ampersand and a backslash, so every place that writes
    // the name has to escape it for its own context.
    const std::string name = "<b>it's \"x\" & y\\z.txt";
    // Their line tries to close the text area early and yours looks like a script address. They
    // are added at opposite ends of the text, so the merge has no conflict.
    const Case hostile = {"hostile", "a\n", "a\n</TextArea><script>alert(1)</script>\n",
                          "javascript:alert(2)\na\n"};
    AddFile(name, hostile);
    StartCase(kConflict);
    const std::string depotFile = "//depot/main/" + name;
    const std::string encoded = FormEncode(depotFile);
    HttpAnswer form = Submit("/@md=d@//depot/main/" + PathEncode(name) + "?ac=89",
                             "formActions=resolve&File=" + encoded + "&actionFile=" + encoded +
                                 "&headType=text&Option=interactive&resolve=Resolve");
    ASSERT_EQ(form.status, 200) << form.raw;
    const std::string &page = form.body;
    EXPECT_TRUE(Has(page, "BEGIN NONLOCAL INTERACTIVE RESOLVE PANE")) << page;
    EXPECT_FALSE(Has(page, "<script>alert")) << page;
    EXPECT_FALSE(Has(page, "<b>it")) << page;
    EXPECT_FALSE(Has(page, "href=\"javascript:alert")) << page;
    std::string merged = "javascript:alert(2)\na\n</TextArea><script>alert(1)</script>\n";
    // Equality shows the text was escaped and not altered. An unescaped closing tag would have
    // ended the box early and cut the text.
    EXPECT_EQ(EditText(page), merged);

    HttpAnswer a = Answer(page, "merged", EditText(page));
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "Merged file accepted at ")) << a.body;
    EXPECT_FALSE(Has(a.body, "<b>it")) << a.body;
    EXPECT_FALSE(Has(a.body, "<script>alert")) << a.body;
    EXPECT_EQ(ReadFile(root + "/depot/main/" + name), merged);
    // The second open file was not part of the form and has to keep its text.
    EXPECT_EQ(ReadFile(Workspace()), kConflict.yours);
}

// A refusal's own advice is the page's markup; the server's text in a
// refusal stays text.
TEST_F(ResolveE2E, RefusalsWriteTheirAdviceAsMarkupAndTheServersTextEscaped)
{
    const std::string name = "<b>late & x.txt";
    AddFile(name, kNoConflict);
    StartCase(kConflict);
    std::string page = ThreeWayPage();
    // The page's text still has its markers and the box is not ticked, which brings up the refusal
    // with the longest advice.
    HttpAnswer left = Answer(page, "merged", EditText(page));
    EXPECT_TRUE(Has(left.body, "Unable to resolve the file: The Merged file still contains "
                               "conflicts and could not be resolved.<br>Use you browser's back "
                               "button to return to editing the Interactive Resolve page and "
                               "either:<ul><li>Remove the remaining conflicts from the merged "
                               "result<li>Check the \"Accept even if conflict markers are still "
                               "present\" checkbox<ul>"))
        << left.body;
    EXPECT_FALSE(Has(left.body, "&lt;br&gt;")) << left.body;
    EXPECT_FALSE(Has(left.body, "&lt;ul&gt;")) << left.body;
    EXPECT_EQ(ReadFile(Workspace()), kConflict.yours);

    // The other file's page answered twice: the second time the server has
    // nothing to resolve, and says so naming the file.
    const std::string encoded = FormEncode("//depot/main/" + name);
    HttpAnswer form = Submit("/@md=d@//depot/main/" + PathEncode(name) + "?ac=89",
                             "formActions=resolve&File=" + encoded + "&actionFile=" + encoded +
                                 "&headType=text&Option=interactive&resolve=Resolve");
    ASSERT_EQ(form.status, 200) << form.raw;
    // Accepting yours leaves the workspace text unchanged, so the second answer gets past the Key
    // check and the refusal comes from the server itself.
    HttpAnswer first = Answer(form.body, "yours", EditText(form.body));
    EXPECT_TRUE(Has(first.body, "Your file accepted at ")) << first.body;
    HttpAnswer again = Answer(form.body, "yours", EditText(form.body));
    EXPECT_TRUE(Has(again.body, "Unable to resolve the file: ")) << again.body;
    // The server's message names the file, and that name is escaped, unlike the advice checked
    // above.
    EXPECT_TRUE(Has(again.body, "&lt;b&gt;late &amp; x.txt - no file(s) to resolve."))
        << again.body;
    EXPECT_FALSE(Has(again.body, "<b>late")) << again.body;
}

TEST_F(ResolveE2E, HostileFixtureNamesStayTextOnTheForms)
{
    std::string why;
    ASSERT_TRUE(
        server.StartModelFile(std::string(Q9_SOURCE_DIR) + "/tests/data/depots/escaping.txt", &why))
        << why;
    // The model starts from a fixture file here, so StartCase and its workspace are not used. With
    // -a no login is sent by the browser, which is enough for the forms.
    ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    // The folder form and the single-file form, each for a path whose folder name looks like a
    // tag.
    for (const char *url : {"/@md=d@//depot/dir%20%3Cwith%3E%20%26%20spaces/?ac=39",
                            "/@md=d@//depot/dir%20%3Cwith%3E%20%26%20spaces/"
                            "file%20%22quoted%22.txt?ac=51"}) {
        SCOPED_TRACE(url);
        HttpAnswer a = Get(url, {"Referer: " + Url("/")});
        ASSERT_EQ(a.status, 200) << a.raw;
        EXPECT_TRUE(Has(a.body, "BEGIN RESOLVE PANE")) << a.body;
        EXPECT_TRUE(Has(a.body, "END RESOLVE PANE")) << a.body;
        EXPECT_FALSE(Has(a.body, "<with>")) << a.body;
        EXPECT_FALSE(Has(a.body, "<script>alert")) << a.body;
    }
    HttpAnswer file = Get("/@md=d@//depot/dir%20%3Cwith%3E%20%26%20spaces/"
                          "file%20%22quoted%22.txt?ac=51",
                          {"Referer: " + Url("/")});
    EXPECT_TRUE(Has(file.body, "name=\"File\" value=\"&#x2F;&#x2F;depot&#x2F;dir &lt;with&gt; "
                               "&amp; spaces&#x2F;file &quot;quoted&quot;.txt\""))
        << file.body;
    // Runs the automatic resolve so that the result page, too, is checked for the raw folder name.
    HttpAnswer result =
        Get("/@md=d@//depot/dir%20%3Cwith%3E%20%26%20spaces/file%20%22quoted%22.txt?ac=2&fl=-am",
            {"Referer: " + Url("/")});
    ASSERT_EQ(result.status, 200) << result.raw;
    EXPECT_TRUE(Has(result.body, "Resolve Result")) << result.body;
    EXPECT_FALSE(Has(result.body, "<with>")) << result.body;
}

// The merged text of non-conflicting changes is what diff3 -m makes of
// the same three files.
class MergedText : public ResolveE2E, public ::testing::WithParamInterface<Case> {};

TEST_P(MergedText, EqualsDiff3)
{
    const Case &c = GetParam();
    std::string dir = root + "/diff3";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // The unnamed streams close at the end of each statement, so the three files are complete
    // before diff3 reads them.
    std::ofstream(dir + "/base", std::ios::binary) << c.base;
    std::ofstream(dir + "/theirs", std::ios::binary) << c.theirs;
    std::ofstream(dir + "/yours", std::ios::binary) << c.yours;
    // diff3 takes my file, the common ancestor and the other file in this order; with the first
    // and last swapped, the comparison would no longer match the sides of the page.
    std::string command = "diff3 -m '" + dir + "/yours' '" + dir + "/base' '" + dir + "/theirs'";
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string expected;
    char buf[4096];
    size_t n;
    // All output is read before pclose, which otherwise could wait on a program blocked by a full
    // pipe.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        expected.append(buf, n);
    // diff3 exits with 0 only when it merged without a conflict, so a badly chosen case stops here
    // and does not give a misleading comparison.
    ASSERT_EQ(pclose(p), 0) << "diff3 found a conflict in a case meant to have none";

    StartCase(c);
    std::string page = ThreeWayPage();
    EXPECT_EQ(EditText(page), expected);
    HttpAnswer a = Answer(page, "merged", EditText(page));
    EXPECT_TRUE(Has(a.body, "Merged file accepted at ")) << a.body;
    EXPECT_EQ(ReadFile(Workspace()), expected);
    StopAll();
    EXPECT_EQ(ResolvedHow(), "merged");
}

// Every row must merge without a conflict. In "both delete different lines" theirs drops b and
// yours drops d, so a, c, e remain. Two rows leave one side equal to the base, where the merge is
// simply the other side.
INSTANTIATE_TEST_SUITE_P(
    NonConflicting, MergedText,
    ::testing::Values(
        Case{"yours at the start, theirs at the end", "a\nb\nc\n", "a\nb\nc\nd\n", "z\na\nb\nc\n"},
        Case{"both delete different lines", "a\nb\nc\nd\ne\n", "a\nc\nd\ne\n", "a\nb\nc\ne\n"},
        Case{"only yours changed", "a\nb\nc\n", "a\nb\nc\n", "a\nb2\nc\nd\n"},
        Case{"only theirs changed", "a\nb\nc\n", "a\nb\nC\nc2\n", "a\nb\nc\n"},
        Case{"changes far apart", "1\n2\n3\n4\n5\n6\n7\n8\n", "1\nX\n3\n4\n5\n6\n7\n8\n",
             "1\n2\n3\n4\n5\n6\nY\n8\n"}));

// --- the form and URL choices, as the server receives them ---

struct ChoiceCase {
    const char *name;
    std::string target; // the URL
    std::string body;   // the posted form; empty: a GET
    // The arguments of each resolve the server receives, in order. An empty list means the choice
    // was refused before any command ran.
    std::vector<std::string> resolveRuns;
    const char *shown;
};

void PrintTo(const ChoiceCase &c, std::ostream *os) { *os << c.name; }

class Choices : public ResolveE2E, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(Choices, RunTheCommandsTheyName)
{
    const ChoiceCase &c = GetParam();
    StartCase(kConflict);
    // A row without a body is a link: it is fetched with the site's own Referer. The others are
    // posted as a form.
    HttpAnswer a =
        c.body.empty() ? Get(c.target, {"Referer: " + Url("/"), kAuth}) : Submit(c.target, c.body);
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, c.shown)) << a.body;
    // The whole list is compared, so an additional run or a missing probe fails as well as a wrong
    // flag.
    EXPECT_EQ(CommandArgs("resolve"), c.resolveRuns);
}

const char kFile[] = "//depot/main/a.txt";
const char kFileUrl[] = "/@md=d@//depot/main/a.txt?ac=2";
const char kFormUrl[] = "/@md=d@//depot/main/a.txt?ac=89";
// Ends with "&" so that the rows can append their own fields directly.
const char kFormFile[] = "formActions=preview&formActions=resolve&formActions=redisplay&"
                         "File=%2F%2Fdepot%2Fmain%2Fa.txt&headType=text&"
                         "actionFile=%2F%2Fdepot%2Fmain%2Fa.txt&";

// Turns lists of flags into expected argument strings for kFile. An empty entry means no flags:
// Runs({"-n", ""}) gives "-n //depot/main/a.txt" and "//depot/main/a.txt".
std::vector<std::string> Runs(std::initializer_list<std::string> flags)
{
    std::vector<std::string> out;
    for (const std::string &f : flags)
        out.push_back(f.empty() ? kFile : f + " " + kFile);
    return out;
}

// A run has two steps: a "-n" probe with the chosen flags, then the command itself. A preview
// sends "-n" both times. The whitespace flag appears only in the second step, "-n -am" and then
// "-am -dw". Where an interactive resolve is impossible the probe is the only run, and an option
// outside the accepted ones runs nothing.
INSTANTIATE_TEST_SUITE_P(
    FormAndUrl, Choices,
    ::testing::Values(
        ChoiceCase{"url automatic", std::string(kFileUrl) + "&fl=-am", "", Runs({"-n -am", "-am"}),
                   "Resolve Result"},
        ChoiceCase{"url force", std::string(kFileUrl) + "&fl=-f", "", Runs({"-n -f", "-f"}),
                   "Resolve Result"},
        ChoiceCase{"url mark", std::string(kFileUrl) + "&fl=-v", "", Runs({"-n -v", "-v"}),
                   "Resolve Result"},
        ChoiceCase{"url preview", std::string(kFileUrl) + "&fl=-n", "", Runs({"-n", "-n"}),
                   "Resolve Preview Result"},
        ChoiceCase{"url unknown option",
                   std::string(kFileUrl) + "&fl=-d",
                   "",
                   {},
                   "Error: Invalid resolve option."},
        ChoiceCase{"url option that is a command word",
                   std::string(kFileUrl) + "&fl=-at%20-c",
                   "",
                   {},
                   "Error: Invalid resolve option."},
        ChoiceCase{"url interactive without a display", kFileUrl, "", Runs({"-n"}),
                   "Non-text files cannot be resolved interactively unless the browser and "
                   "Q9Web are hosted on the same machine."},
        ChoiceCase{"url whitespace flag", "/@md=d&rw=dw@//depot/main/a.txt?ac=2&fl=-am", "",
                   Runs({"-n -am", "-am -dw"}), "Resolve Result"},
        ChoiceCase{"url whitespace other value", "/@md=d&rw=dx@//depot/main/a.txt?ac=2&fl=-am", "",
                   Runs({"-n -am", "-am"}), "Resolve Result"},
        ChoiceCase{"form automatic", kFormUrl,
                   std::string(kFormFile) + "Option=automatic&OptionRes=-at&resolve=Resolve",
                   Runs({"-n -at", "-at"}), "Resolve Result"},
        ChoiceCase{"form force and mark", kFormUrl,
                   std::string(kFormFile) + "Option=automatic&OptionRes=-as&OptionFrc=force&"
                                            "OptionMark=mark&resolve=Resolve",
                   Runs({"-n -f -v -as", "-f -v -as"}), "Resolve Result"},
        ChoiceCase{"form preview", kFormUrl,
                   std::string(kFormFile) +
                       "Option=automatic&OptionRes=-am&preview=Preview+Resolve",
                   Runs({"-n -am", "-n -am"}), "Resolve Preview Result"},
        ChoiceCase{"form option outside the five",
                   kFormUrl,
                   std::string(kFormFile) + "Option=automatic&OptionRes=-n&resolve=Resolve",
                   {},
                   "Error: Invalid resolve option."},
        ChoiceCase{"form several files interactively", kFormUrl,
                   std::string(kFormFile) + "Files=selected&Option=interactive&resolve=Resolve",
                   Runs({"-n"}),
                   "Multiple files cannot be resolved interactively unless the browser and "
                   "Q9Web are hosted on the same machine."},
        ChoiceCase{"form one text file interactively", kFormUrl,
                   std::string(kFormFile) + "Option=interactive&resolve=Resolve", Runs({"-n", ""}),
                   "BEGIN NONLOCAL INTERACTIVE RESOLVE PANE"}));

// --- the client rules for a remote browser ---

struct RemoteCase {
    const char *name;
    std::string client; // owner, host and options of the client
    std::vector<std::string> flags;
    const char *shown; // the refusal, or null: the three-way page
};

void PrintTo(const RemoteCase &c, std::ostream *os) { *os << c.name; }

class RemoteRules : public ResolveE2E, public ::testing::WithParamInterface<RemoteCase> {};

TEST_P(RemoteRules, DecideBeforeAnyResolve)
{
    const RemoteCase &c = GetParam();
    std::vector<std::string> args = kAsAlice;
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    StartCase(kConflict, args, c.client);
    std::string page = ThreeWayPage("", "127.0.0.2");
    if (c.shown) {
        EXPECT_TRUE(Has(page, c.shown)) << page;
        EXPECT_FALSE(Has(page, "BEGIN NONLOCAL INTERACTIVE RESOLVE PANE")) << page.substr(page.find("BEGIN NONLOCAL"), 3000);
        // The refusal comes before the probe, so the server sees no resolve command.
        EXPECT_EQ(CommandArgs("resolve"), std::vector<std::string>{});
    } else {
        EXPECT_TRUE(Has(page, "BEGIN NONLOCAL INTERACTIVE RESOLVE PANE")) << page;
        // When allowed, the remote browser causes the same two runs as a local one without a
        // display.
        EXPECT_EQ(CommandArgs("resolve"), Runs({"-n", ""}));
    }
}

// The rows differ in owner, lock and switches. An empty host is refused without switches and
// accepted with G, which still demands alice as owner. C lets her use bob's client, but not when
// it is locked. The client without an owner passes with BG and fails with G alone.
INSTANTIATE_TEST_SUITE_P(
    Remote, RemoteRules,
    ::testing::Values(
        RemoteCase{"own client without a host",
                   "owner=alice host=\"\"",
                   {},
                   "Clients whose host field is not specified can not be used."},
        RemoteCase{"own client, empty host allowed", "owner=alice host=\"\"", {"-s", "G"}, nullptr},
        RemoteCase{"another user's client",
                   "owner=bob host=\"\" options=unlocked",
                   {"-s", "G"},
                   "Only clients owned by 'alice' can be used."},
        RemoteCase{"another user's locked client",
                   "owner=bob host=\"\" options=locked",
                   {"-s", "CG"},
                   "Locked client alice-ws can only be used by its owner"},
        RemoteCase{
            "any client allowed", "owner=bob host=\"\" options=unlocked", {"-s", "C"}, nullptr},
        RemoteCase{"unowned client allowed",
                   "owner=\"\" host=\"\" options=unlocked",
                   {"-s", "BG"},
                   nullptr},
        RemoteCase{"unowned client not allowed",
                   "owner=\"\" host=\"\" options=unlocked",
                   {"-s", "G"},
                   "Only clients owned by 'alice' can be used."}));

// --- the terminal window for a local browser ---

// A stand-in terminal program first on the search path: it writes the
// words it was given, each ended by a NUL, and then its Q9PASSWD.
class Terminal : public ResolveE2E {
  protected:
    void SetUp() override
    {
        // Runs first because it creates the root used below, and because it sets an empty display
        // that is replaced at the end.
        ResolveE2E::SetUp();
        bin = root + "/bin";
        ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
        out = root + "/argv";
        std::string script = bin + "/xterm";
        // The script writes to a ".part" file and renames it when finished, so the output file is
        // either absent or complete. Ending the words with NUL keeps spaces and line feeds within
        // a word visible.
        std::ofstream(script) << "#!/bin/sh\n"
                                 "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                                     out +
                                     ".part'\n"
                                     "printf 'Q9PASSWD=%s' \"$Q9PASSWD\" >> '" +
                                     out +
                                     ".part'\n"
                                     "mv '" +
                                     out + ".part' '" + out + "'\n";
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
        const char *path = getenv("PATH");
        // The directory goes in front, so the script is found before an installed xterm while sh
        // and mv are still found in the rest of the path.
        web.SetEnv("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));
        // A non-empty display is enough to select the terminal; the script never connects to it.
        web.SetEnv("DISPLAY", ":99");
    }
    // The words the terminal got, and what followed them.
    std::vector<std::string> Words()
    {
        std::string bytes = ReadFile(out);
        std::vector<std::string> words;
        size_t start = 0;
        // Cuts at each NUL. What follows the last one is the password line, added after the loop,
        // so the last element is always that line; without an output file the result is one empty
        // word.
        for (size_t nul; (nul = bytes.find('\0', start)) != std::string::npos; start = nul + 1)
            words.push_back(bytes.substr(start, nul - start));
        words.push_back(bytes.substr(start));
        return words;
    }
    std::string bin, out;
};

TEST_F(Terminal, GetsTheCommandAsSeparateWordsAndThePasswordInItsEnvironment)
{
    StartCase(kConflict);
    HttpAnswer a =
        Submit("/@md=d&M=c@//depot/main/a.txt?ac=89",
               std::string(kFormFile) + "Option=interactive&OptionFrc=force&resolve=Resolve");
    ASSERT_EQ(a.status, 200) << a.raw;
    // The page comes once the window has closed.
    EXPECT_TRUE(Has(a.body, "Interactive resolve was launched for <b>")) << a.body;
    // Every option and value is a word of its own, and the password appears only in the last
    // element, which comes from the environment and not from the arguments.
    std::vector<std::string> expected = {
        "-e", "q9",    "-c",      "alice-ws", "-p",  server.Address(),
        "-u", "alice", "resolve", "-f",       kFile, "Q9PASSWD=secret"};
    EXPECT_EQ(Words(), expected);
    EXPECT_FALSE(Has(a.body, "secret")) << a.body;
    // The command log shows the launch, escaped, without the password.
    EXPECT_TRUE(Has(a.body, "xterm -e q9 -c alice-ws -p")) << a.body;
    // Only the probe came from the web program: the fake terminal runs no client, so no second
    // resolve reaches the server.
    EXPECT_EQ(CommandArgs("resolve"), Runs({"-n -f"}));
}

TEST_F(Terminal, FileNamesReachItUnchangedAndNoShellReadsThem)
{
    StartCase(kConflict);
    std::string marker = root + "/ran";
    // Quotes, a command substitution, a semicolon and backquotes. If a shell were to read the
    // name, touch would create the marker file.
    std::string hostile = "//depot/main/it's $(touch " + marker + ") a;b`id`.txt";
    HttpAnswer a = Submit("/@md=d@//depot/main/?ac=89",
                          "formActions=resolve&Files=selected&File=%2F%2Fdepot%2Fmain%2Fa.txt&"
                          "File=" +
                              FormEncode(hostile) + "&Option=interactive&resolve=Resolve");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "Interactive resolve was launched for")) << a.body;
    std::vector<std::string> words = Words();
    // Asserted before indexing from the end: the last word is the password line and the two before
    // it are the files, in the order they were posted.
    ASSERT_GE(words.size(), 3u);
    EXPECT_EQ(words[words.size() - 3], kFile);
    EXPECT_EQ(words[words.size() - 2], hostile);
    struct stat st;
    // stat must fail: the marker exists only if the name was executed.
    EXPECT_NE(stat(marker.c_str(), &st), 0) << "a shell ran the file name";
}

TEST_F(Terminal, MissingProgramGivesAClearErrorAndTheFormInstead)
{
    // With the script gone and the path reduced to its directory, an xterm installed on the
    // machine cannot be found either. Both changes come before StartCase, so the web program
    // starts with them.
    ASSERT_EQ(unlink((bin + "/xterm").c_str()), 0);
    web.SetEnv("PATH", bin);
    StartCase(kConflict);
    HttpAnswer a = Submit(kFormUrl, std::string(kFormFile) + "Option=interactive&resolve=Resolve");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "Failed to launch local interactive resolve for")) << a.body;
    EXPECT_TRUE(Has(a.body, "(check environment variable DISPLAY).")) << a.body;
    EXPECT_TRUE(Has(a.body, "xterm")) << "the start error names the program: " << a.body;
    EXPECT_TRUE(Has(a.body, "You can still resolve this file using the form below.")) << a.body;
    // A failed launch falls back to the page that a browser without a display gets, and the merge
    // is still pending.
    EXPECT_TRUE(Has(a.body, "BEGIN NONLOCAL INTERACTIVE RESOLVE PANE")) << a.body;
    EXPECT_EQ(ReadFile(Workspace()), kConflict.yours);
}

TEST_F(Terminal, NothingToResolveOpensNoWindow)
{
    // The last argument leaves no merge scheduled, so the probe finds nothing and the launch is
    // never tried.
    StartCase(kConflict, kAsAlice, kOwnClient, 0);
    HttpAnswer a = Submit(kFormUrl, std::string(kFormFile) + "Option=interactive&resolve=Resolve");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "No resolve needed for <b>")) << a.body;
    struct stat st;
    // The script would have left its output file; its absence shows that it was not started.
    EXPECT_NE(stat(out.c_str(), &st), 0) << "a window was opened";
}

// An already resolved file: the three-way page comes only with the force
// option, and its post carries the option to the resolve it reruns.
TEST_F(ResolveE2E, ForceOptionResolvesAnAlreadyResolvedFileAgain)
{
    // Set before StartCase, which copies it into the file's open line.
    openExtra = " resolved=yours";
    StartCase(kConflict);
    std::string page = ThreeWayPage("&OptionFrc=force");
    ASSERT_TRUE(Has(page, "BEGIN NONLOCAL INTERACTIVE RESOLVE PANE")) << page;
    EXPECT_EQ(InputValue(page, "forceOption"), "1");
    // The Edit text is empty because accepting theirs does not use it.
    HttpAnswer a = Answer(page, "theirs", "");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_EQ(ReadFile(Workspace()), kConflict.theirs);
    StopAll();
    EXPECT_EQ(ResolvedHow(), "theirs");
    // The page's runs (its preview and its merge) and the answer's run all
    // asked for the force.
    std::vector<const TestServerRecord *> runs = server.Received("user-resolve");
    // Two runs for the page and one for its answer. The exact count makes sure the loop checks
    // each of them and does not pass on an empty list.
    ASSERT_EQ(runs.size(), 3u);
    for (const TestServerRecord *r : runs) {
        std::vector<std::string> args = r->Args();
        EXPECT_NE(std::find(args.begin(), args.end(), "-f"), args.end()) << ::testing::PrintToString(args);
    }
}

TEST_F(ResolveE2E, WithoutTheForceOptionAResolvedFileIsLeftAndThePageSaysWhy)
{
    openExtra = " resolved=yours";
    StartCase(kConflict);
    // The form without the option: nothing to resolve, and no text to edit.
    std::string page = ThreeWayPage();
    EXPECT_TRUE(Has(page, "&#x2F;&#x2F;depot&#x2F;main&#x2F;a.txt - no file(s) to resolve."))
        << page;
    // This is the text EditText gives for a page without the box, so nothing is offered for
    // editing.
    EXPECT_EQ(EditText(page), "<no Edit box>");
    // A three-way form made with the option but posted without it resolves
    // nothing either, and says so.
    std::string forced = ThreeWayPage("&OptionFrc=force");
    ASSERT_TRUE(Has(forced, "BEGIN NONLOCAL INTERACTIVE RESOLVE PANE")) << forced;
    std::string unforced = forced;
    size_t at = unforced.find("name=\"forceOption\" value=\"1\"");
    ASSERT_NE(at, std::string::npos) << forced;
    // The search starts at the name attribute, so the first quoted 1 found is this field's value,
    // and its three characters are replaced. AnswerBody reads the altered page and posts
    // forceOption=0.
    unforced.replace(unforced.find("\"1\"", at), 3, "\"0\"");
    HttpAnswer a = Answer(unforced, "theirs", "");
    EXPECT_TRUE(Has(a.body, "Unable to resolve the file: &#x2F;&#x2F;depot&#x2F;main&#x2F;a.txt - "
                            "no file(s) to resolve."))
        << a.body;
    EXPECT_EQ(ReadFile(Workspace()), kConflict.yours);
    StopAll();
    // The earlier resolve is still recorded as it was, although "theirs" was pressed.
    EXPECT_EQ(ResolvedHow(), "yours");
}

} // namespace
