// Resolve through the real q9web against the model depot: the in-browser
// three-way page (yours, theirs, the merged text as shown and as edited),
// its conflict markers, merged texts held to what diff3 -m gives, a stale
// Key and a cross-site post that change nothing; the form and URL choices
// as the server receives them; the remote client rules; and the terminal
// launch's argument vector, caught by a stand-in terminal program.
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

namespace {

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// A text as a quoted fixture value.
std::string Quoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of HTML as the browser reads it (the references the pages use).
std::string Unescape(const std::string &html)
{
    std::string out;
    for (size_t i = 0; i < html.size(); ++i) {
        if (html[i] != '&') {
            out += html[i];
            continue;
        }
        size_t semi = html.find(';', i);
        if (semi == std::string::npos) {
            out += html[i];
            continue;
        }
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
        i = semi;
    }
    return out;
}

std::string UrlEncode(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.')
            out += (char)c;
        else if (c == ' ')
            out += '+';
        else
            out += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    return out;
}

// The value of the attribute name in the tag that starts at or after from.
std::string Attribute(const std::string &html, size_t tag, const std::string &name)
{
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
    size_t at = html.find("name=\"" + name + "\"");
    if (at == std::string::npos)
        return "";
    size_t tag = html.rfind('<', at);
    return Attribute(html, tag, "value");
}

struct Case {
    const char *name;
    std::string base, theirs, yours;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class ResolveE2E : public WebHarness {
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/q9w-resolve-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        ASSERT_EQ(chmod(root.c_str(), 0777), 0);
        web.SetEnv("DISPLAY", "");
    }
    void TearDown() override
    {
        WebHarness::TearDown();
        nftw(root.c_str(), [](const char *p, const struct stat *, int, struct FTW *) {
            return remove(p);
        }, 16, FTW_DEPTH | FTW_PHYS);
    }

    std::string Workspace() const { return root + "/depot/main/a.txt"; }

    // The depot holds base (#1) and theirs (#2) of //depot/main/a.txt;
    // alice has it open for edit with yours in her workspace and the
    // merge of #2 pending (as a sync leaves it), unless pending is 0: then
    // she has #1 and a sync must schedule it.
    std::string Fixture(const Case &c, const std::string &clientExtra = "host=\"\"",
                        int pending = 1)
    {
        std::string f =
            "level 33\nsecurity none\n"
            "depot depot type=local desc=\"d\\n\" time=1704103200\n"
            "user alice password=secret email=a@example.com name=Alice update=1704103200 access=1704103200\n"
            "user bob email=b@example.com name=Bob update=1704103200 access=1704103200\n"
            "client alice-ws owner=alice " + clientExtra + " root=" + root +
            " desc=\"w\\n\" update=1704103200 access=1704103200\n"
            "    view //depot/... //alice-ws/depot/...\n";
        if (pending)
            f += "    have //depot/main/a.txt 2\n"
                 "    open //depot/main/a.txt edit rev=2 from=//depot/main/a.txt#2,#2\n";
        else
            f += "    have //depot/main/a.txt 1\n"
                 "    open //depot/main/a.txt edit rev=1\n";
        f += "change 1 submitted user=bob client=bob-ws time=1704106800 desc=\"one\\n\"\n"
             "    add //depot/main/a.txt content=" + Quoted(c.base) + "\n"
             "change 2 submitted user=bob client=bob-ws time=1704110400 desc=\"two\\n\"\n"
             "    edit //depot/main/a.txt content=" + Quoted(c.theirs) + "\n";
        return f;
    }

    void StartCase(const Case &c, const std::vector<std::string> &args = kAsAlice,
                   const std::string &clientExtra = "host=\"\"", int pending = 1)
    {
        std::string dir = root + "/depot";
        mkdir(dir.c_str(), 0777);
        chmod(dir.c_str(), 0777);
        dir += "/main";
        mkdir(dir.c_str(), 0777);
        chmod(dir.c_str(), 0777);
        {
            std::ofstream out(Workspace(), std::ios::binary | std::ios::trunc);
            out << c.yours;
        }
        chmod(Workspace().c_str(), 0666);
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
        HttpAnswer a = Submit("/@md=d@//depot/main/a.txt?ac=89", kInteractive + extra, peer);
        EXPECT_EQ(a.status, 200) << a.raw;
        return a.body;
    }

    // The Edit box's text as the browser would post it.
    static std::string EditText(const std::string &page)
    {
        size_t at = page.find("name=\"Edit\"");
        if (at == std::string::npos)
            return "<no Edit box>";
        size_t start = page.find('>', at) + 1;
        // A browser drops the line feed right after the opening tag.
        if (page.compare(start, 1, "\n") == 0)
            ++start;
        size_t end = page.find("</TextArea>", start);
        return Unescape(page.substr(start, end - start));
    }

    // The three-way form posted with the fields a browser sends after
    // pressing button (yours, theirs or merged).
    HttpAnswer Answer(const std::string &page, const std::string &button,
                      const std::string &edit, bool conflictsOK = false,
                      const std::string &peer = "")
    {
        size_t pane = page.find("BEGIN NONLOCAL INTERACTIVE RESOLVE PANE");
        size_t form = page.find("<Form", pane);
        std::string action = Attribute(page, form, "action");
        size_t path = action.find("/@");
        if (path != std::string::npos)
            action = action.substr(path);
        std::string value = button == "yours"    ? "Accept Yours"
                            : button == "theirs" ? "Accept Theirs"
                                                 : "Accept Merged";
        std::string body = button + "=" + UrlEncode(value) +
                           "&Key=" + UrlEncode(InputValue(page, "Key")) +
                           "&Edit=" + UrlEncode(edit);
        if (conflictsOK)
            body += "&conflictsOK=y";
        body += "&dwbFlag=" + UrlEncode(InputValue(page, "dwbFlag")) +
                "&forceOption=" + InputValue(page, "forceOption") +
                "&markOption=" + InputValue(page, "markOption");
        lastAction = action;
        return Submit(action, body, peer);
    }

    // After StopAll: how the model recorded the file's resolve.
    std::string ResolvedHow()
    {
        const std::string &state = server.ModelState();
        size_t at = state.find("open //depot/main/a.txt");
        if (at == std::string::npos)
            return "<not opened>";
        std::string line = state.substr(at, state.find('\n', at) - at);
        size_t r = line.find("resolved=");
        if (r == std::string::npos)
            return "";
        return line.substr(r + 9, line.find(' ', r) - r - 9);
    }

    static const std::vector<std::string> kAsAlice;
    static const std::string kInteractive;
    static const std::string kAuth;
    std::string root;
    std::string lastAction;
};

// The in-browser resolve needs the browser's own login (not -a).
const std::vector<std::string> ResolveE2E::kAsAlice = {"-u", "alice", "-c", "alice-ws"};
const std::string ResolveE2E::kAuth = "Authorization: Basic YWxpY2U6c2VjcmV0"; // alice:secret
const std::string ResolveE2E::kInteractive =
    "formActions=preview&formActions=resolve&formActions=redisplay&Option=interactive&"
    "OptionRes=-as&File=%2F%2Fdepot%2Fmain%2Fa.txt&actionFile=%2F%2Fdepot%2Fmain%2Fa.txt&"
    "headType=text&resolve=Resolve";

const Case kNoConflict = {"no conflict", "one\ntwo\nthree\n", "one\ntwo\nthree by them\n",
                          "zero\none\ntwo\nthree\n"};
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
    EXPECT_EQ(key.size(), 32u) << page;
    EXPECT_EQ(EditText(page), "zero\none\ntwo\nthree by them\n");
    // The page made no change: the workspace holds yours, still unresolved.
    EXPECT_EQ(ReadFile(Workspace()), kNoConflict.yours);
    StopAll();
    EXPECT_EQ(ResolvedHow(), "");
}

TEST_F(ResolveE2E, AcceptYoursKeepsTheWorkspaceFile)
{
    StartCase(kConflict);
    std::string page = ThreeWayPage();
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
    std::string edit = "&theirs=Accept+Theirs&\nmine\n";
    HttpAnswer a = Answer(page, "merged", edit);
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "Edited Merged file accepted at ")) << a.body;
    EXPECT_EQ(ReadFile(Workspace()), edit);
    StopAll();
    EXPECT_EQ(ResolvedHow(), "edit");
}

TEST_F(ResolveE2E, EditedTextIsWrittenWithLineFeeds)
{
    StartCase(kNoConflict);
    std::string page = ThreeWayPage();
    HttpAnswer a = Answer(page, "merged", "zero\r\none\r\nmine\r\n\rlone\n");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "Edited Merged file accepted at ")) << a.body;
    EXPECT_EQ(ReadFile(Workspace()), "zero\none\nmine\n\rlone\n");
    StopAll();
    EXPECT_EQ(ResolvedHow(), "edit");
}

TEST_F(ResolveE2E, UnchangedTextIsAcceptedAsMerged)
{
    StartCase(kNoConflict);
    std::string page = ThreeWayPage();
    HttpAnswer a = Answer(page, "merged", EditText(page));
    ASSERT_EQ(a.status, 200) << a.raw;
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
    size_t base = text.find(">>>> ORIGINAL ");
    size_t theirs = text.find("==== THEIRS ");
    size_t yours = text.find("==== YOURS ");
    size_t end = text.find("<<<<");
    ASSERT_NE(base, std::string::npos) << text;
    EXPECT_LT(base, theirs) << text;
    EXPECT_LT(theirs, yours) << text;
    EXPECT_LT(yours, end) << text;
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
    EXPECT_EQ(ResolvedHow(), "merged");
}

TEST_F(ResolveE2E, MarkersInAnotherOrderDoNotCount)
{
    StartCase(kConflict);
    std::string page = ThreeWayPage();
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
    EXPECT_EQ(InputValue(page, "markOption"), "1");
    std::string text = EditText(page);
    size_t theirs = text.find("==== THEIRS ");
    size_t yours = text.find("==== YOURS ");
    EXPECT_NE(theirs, std::string::npos) << text;
    EXPECT_NE(yours, std::string::npos) << text;
    EXPECT_FALSE(Has(text, "==== YOURS ") && Has(text, ">>>> ORIGINAL ") &&
                 text.find(">>>> ORIGINAL ") < theirs)
        << "non-conflicting changes carry no base section: " << text;
}

TEST_F(ResolveE2E, NoConflictWithoutMarkingHasNoMarkers)
{
    StartCase(kNoConflict);
    std::string page = ThreeWayPage();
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
    for (const char *button : {"merged", "theirs", "yours"}) {
        SCOPED_TRACE(button);
        HttpAnswer a = Answer(page, button, "mine\n");
        EXPECT_TRUE(Has(a.body, "Unable to resolve the file: Bad security key")) << a.body;
        EXPECT_EQ(ReadFile(Workspace()), changed);
    }
    StopAll();
    EXPECT_EQ(ResolvedHow(), "");
}

TEST_F(ResolveE2E, CrossSitePostChangesNothing)
{
    StartCase(kConflict);
    std::string page = ThreeWayPage();
    std::string key = InputValue(page, "Key");
    HttpAnswer a = Post("/@md=d@@path=%2F%2Fdepot%2Fmain%2Fa.txt@//depot/main/a.txt?ac=179",
                        "theirs=Accept+Theirs&Key=" + key + "&Edit=x",
                        {"Origin: http://evil.example", kAuth});
    EXPECT_EQ(a.status, 403) << a.raw;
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
    std::string target = "/@md=d@@path=%2F%2Fdepot%2Fmain%2Fa.txt@//depot/main/a.txt?ac=179";
    struct Bad {
        std::string body;
        const char *reason;
    };
    const std::string key = "&Key=" + InputValue(page, "Key");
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

// The merged text of non-conflicting changes is what diff3 -m makes of
// the same three files.
class MergedText : public ResolveE2E, public ::testing::WithParamInterface<Case> {};

TEST_P(MergedText, EqualsDiff3)
{
    const Case &c = GetParam();
    std::string dir = root + "/diff3";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::ofstream(dir + "/base", std::ios::binary) << c.base;
    std::ofstream(dir + "/theirs", std::ios::binary) << c.theirs;
    std::ofstream(dir + "/yours", std::ios::binary) << c.yours;
    std::string command = "diff3 -m '" + dir + "/yours' '" + dir + "/base' '" + dir + "/theirs'";
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string expected;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        expected.append(buf, n);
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

INSTANTIATE_TEST_SUITE_P(
    NonConflicting, MergedText,
    ::testing::Values(
        Case{"yours at the start, theirs at the end", "a\nb\nc\n", "a\nb\nc\nd\n",
             "z\na\nb\nc\n"},
        Case{"both delete different lines", "a\nb\nc\nd\ne\n", "a\nc\nd\ne\n",
             "a\nb\nc\ne\n"},
        Case{"only yours changed", "a\nb\nc\n", "a\nb\nc\n", "a\nb2\nc\nd\n"},
        Case{"only theirs changed", "a\nb\nc\n", "a\nb\nC\nc2\n", "a\nb\nc\n"},
        Case{"changes far apart", "1\n2\n3\n4\n5\n6\n7\n8\n", "1\nX\n3\n4\n5\n6\n7\n8\n",
             "1\n2\n3\n4\n5\n6\nY\n8\n"}));

} // namespace
