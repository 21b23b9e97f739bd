// The file page through the real q9web against the model depot: the
// status block's line for each kind of file state, the pages a missing or
// a many-file path gives, the local editor launch (its argument vector,
// and the browsers it refuses), and in headless Chromium the demo depot
// browsed down to a file page and the escaping fixture's names as text.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/webharness.h"
#include "tests/web/browse/ownaddress.h"

namespace {

const char kWeirdName[] = "we ird \"q\" ;$(touch pwned) `touch pwned2` 'x'.txt";

const char kFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\\n\" time=1704103200\n"
    "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
    "user bob email=b@example.com name=Bob update=1704103200 access=1704103200\n"
    "client alice-ws owner=alice host=\"\" root=/ws/alice desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/main/... //alice-ws/main/...\n"
    "    have //depot/main/a.txt 1\n"
    "    have //depot/main/b.txt 1\n"
    "    have //depot/main/c.txt 1\n"
    "    have //depot/main/g.bin 1\n"
    "    have //depot/main/i.txt 1\n"
    "    have \"//depot/main/we ird \\\"q\\\" ;$(touch pwned) `touch pwned2` 'x'.txt\" 1\n"
    "    open //depot/main/a.txt edit\n"
    "    open //depot/main/d.txt edit locked=yes\n"
    "    open //depot/main/i.txt integrate from=//depot/main/a.txt#1,1\n"
    "    open //depot/main/n.txt add\n"
    "client bob-ws owner=bob host=\"\" root=/ws/bob desc=\"w\\n\" update=1704103200 "
    "access=1704103200 options=\"noallwrite noclobber nocompress locked nomodtime normdir\"\n"
    "    view //depot/... //bob-ws/...\n"
    "    open //depot/main/b.txt delete\n"
    "    open //depot/main/c.txt edit locked=yes\n"
    "    open //depot/main/g.bin edit\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
    "    add //depot/main/a.txt content=\"a\\n\"\n"
    "    add //depot/main/b.txt content=\"b\\n\"\n"
    "    add //depot/main/c.txt content=\"c\\n\"\n"
    "    add //depot/main/d.txt content=\"d\\n\"\n"
    "    add //depot/main/e.txt content=\"e\\n\"\n"
    "    add //depot/main/f.txt content=\"f\\n\"\n"
    "    add //depot/main/i.txt content=\"i\\n\"\n"
    "    add //depot/main/g.bin type=binary+l content=\"g\\n\"\n"
    "    add //depot/main/big.txt content=repeat:2500:\"x\"\n"
    "    add \"//depot/main/we ird \\\"q\\\" ;$(touch pwned) `touch pwned2` 'x'.txt\" "
    "content=\"w\\n\"\n"
    "    add //depot/else/x.txt content=\"x\\n\"\n"
    "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
    "    edit //depot/main/b.txt content=\"b2\\n\"\n"
    "    delete //depot/main/f.txt\n";

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// A depot path as the object path of a URL.
std::string UrlPath(const std::string &path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
            out += (char)c;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

class FilePage : public WebHarness {
  protected:
    // A GET, following the redirect of an object URL to its stateful
    // form once.
    HttpAnswer Fetch(const std::string &target, const std::vector<std::string> &headers = {})
    {
        HttpAnswer a = Get(target, headers);
        if (a.status != 302)
            return a;
        size_t at = a.raw.find("location: ");
        if (at == std::string::npos)
            at = a.raw.find("Location: ");
        EXPECT_NE(at, std::string::npos) << a.raw;
        if (at == std::string::npos)
            return a;
        std::string location = a.raw.substr(at + 10, a.raw.find("\r\n", at) - at - 10);
        size_t path = location.find('/', location.find("//") + 2);
        return Get(location.substr(path), headers);
    }
    // The request as a browser on `from` sends it, with a Referer of this
    // server.
    std::string From(const std::string &from, const std::string &target)
    {
        return GetFrom(from, target, {"Referer: http://" + HostPort() + "/"}).raw;
    }
    std::string Page(const std::string &target, const std::vector<std::string> &args = kAsAlice)
    {
        std::string why;
        EXPECT_TRUE(server.StartModel(kFixture, &why)) << why;
        EXPECT_TRUE(StartWeb(args));
        HttpAnswer a = Fetch(target);
        EXPECT_EQ(a.status, 200) << a.raw;
        return a.body;
    }
};

// The status line of one file: the alt texts and words it must show and
// those it must not.
struct StatusCase {
    const char *name;
    const char *file;
    std::vector<std::string> shown;
    std::vector<std::string> absent;
};

const std::vector<StatusCase> kStatusCases = {
    {"opened for edit here, in sync",
     "a.txt",
     {"alt=\"Opened for Edit\"", " opened for edit ", ">Default</a>", "Type:", ">#1</a>"},
     {"Needs Sync", "Not in workspace", "Locked by", "Opened by Other"}},
    {"behind head, opened for delete by another",
     "b.txt",
     {"alt=\"Needs Sync\"", "title=\"Sync to head revision\">sync</a>", "?ac=24",
      "alt=\"Opened by Other(s)\"", "bob@bob-ws&nbsp;delete&nbsp;"},
     {"Opened for Edit", "Locked by"}},
    {"locked by another",
     "c.txt",
     {"alt=\"Locked by Other(s)\"", " locked by bob@bob-ws&nbsp;", "bob@bob-ws&nbsp;edit"},
     {"Locked by You"}},
    {"locked here",
     "d.txt",
     {"alt=\"Opened for Edit\"", "alt=\"Locked by You\"", " locked &nbsp;"},
     {"Locked by Other"}},
    {"not in the workspace",
     "e.txt",
     {"alt=\"Not in workspace\"", " not in workspace &nbsp;", "#none"},
     {"Needs Sync", "Opened for"}},
    {"deleted at head",
     "f.txt",
     {"alt=\"Deleted at Head Revison\"", " deleted at head revision "},
     {"Not in workspace", "Not in Client View"}},
    {"exclusive type opened by another: their lock",
     "g.bin",
     {"binary+l", "alt=\"Locked by Other(s)\"", " locked by other user"},
     {"Locked by You"}},
    {"needs resolve",
     "i.txt",
     {"alt=\"Opened for Integrate\"", "alt=\"Needs Resolve\"",
      "title=\"Resolve file...\">resolve</a>", "?ac=51&amp;mu="},
     {}},
    {"opened for add: neither sync nor workspace notes",
     "n.txt",
     {"alt=\"Opened for Add\""},
     {"Needs Sync", "Not in workspace", "Not in Client View", "#none"}},
    {"outside the client view",
     "//depot/else/x.txt",
     {"alt=\"Not in Client View\"", " file not mapped in client view "},
     {"Needs Sync"}},
    {"size in KB", "big.txt", {"Head rev size:", "2.50&nbsp;KB"}, {}},
};

TEST_F(FilePage, StatusLineShowsTheFileState)
{
    std::string why;
    ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    for (const StatusCase &c : kStatusCases) {
        SCOPED_TRACE(c.name);
        std::string path = c.file[0] == '/' ? c.file : std::string("//depot/main/") + c.file;
        HttpAnswer a = Fetch("/@md=d@" + UrlPath(path) + "?ac=104");
        ASSERT_EQ(a.status, 200) << a.raw;
        const std::string &page = a.body;
        EXPECT_TRUE(Has(page, "BEGIN FILEBROWSER PANE")) << page;
        EXPECT_TRUE(Has(page, "END FILEBROWSER PANE")) << page;
        for (const std::string &part : c.shown)
            EXPECT_TRUE(Has(page, part)) << part << "\n" << page;
        for (const std::string &part : c.absent)
            EXPECT_FALSE(Has(page, part)) << part << "\n" << page;
        EXPECT_FALSE(Has(page, "is not available yet")) << page;
    }
}

TEST_F(FilePage, ViewerModeKeepsOnlyOthersAndHeadDeletion)
{
    std::string why;
    ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
    ASSERT_TRUE(StartWeb({"-b", "-u", "alice", "-c", "alice-ws"}));
    std::string b = Fetch("/@md=d@//depot/main/b.txt?ac=104").body;
    EXPECT_TRUE(Has(b, "alt=\"Opened by Other(s)\"")) << b;
    EXPECT_TRUE(Has(b, "bob@bob-ws")) << b;
    EXPECT_FALSE(Has(b, "bob@bob-ws&nbsp;delete")) << b; // no actions in viewer mode
    EXPECT_FALSE(Has(b, "Needs Sync")) << b;
    // The viewer's own open is listed as one more opener.
    std::string a = Fetch("/@md=d@//depot/main/a.txt?ac=104").body;
    EXPECT_FALSE(Has(a, "Opened for Edit")) << a;
    EXPECT_TRUE(Has(a, "alt=\"Opened by Other(s)\"")) << a;
    EXPECT_TRUE(Has(a, "alice@alice-ws")) << a;
    std::string f = Fetch("/@md=d@//depot/main/f.txt?ac=104").body;
    EXPECT_TRUE(Has(f, "Deleted at Head Revison")) << f;
}

TEST_F(FilePage, MissingFileStopsThePage)
{
    std::string page = Page("/@md=d@//depot/main/nothing.txt?ac=22");
    EXPECT_TRUE(Has(page, "The path entered could not be found.")) << page;
    EXPECT_FALSE(Has(page, "is not available yet")) << page;
    EXPECT_FALSE(Has(page, "END FILEBROWSER PANE")) << page;
    StopAll();
    EXPECT_EQ(server.Received("user-fstat").size(), 1u);
    EXPECT_EQ(server.Received("user-filelog").size(), 0u);
}

TEST_F(FilePage, PathOfSeveralFilesIsRefused)
{
    std::string why;
    ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    for (const char *target : {"/@md=d@//depot/main/*.txt?ac=22", "/@md=d@//depot/*/a.txt?ac=22"}) {
        HttpAnswer a = Fetch(target);
        EXPECT_TRUE(Has(a.body, " not available for multiple files.")) << target << "\n" << a.body;
    }
    StopAll();
    EXPECT_EQ(server.Received("user-fstat").size(), 0u);
}

TEST_F(FilePage, HistoryFollowsTheStatusBlock)
{
    std::string page = Page("/@md=d@//depot/main/a.txt?ac=22");
    EXPECT_TRUE(Has(page, "BEGIN FILEBROWSER PANE")) << page;
    EXPECT_LT(page.find("END FILEBROWSER PANE"), page.find("BEGIN FILELOG PANE")) << page;
    EXPECT_TRUE(Has(page, "END FILELOG PANE")) << page;
    EXPECT_FALSE(Has(page, "is not available yet")) << page;
}

TEST_F(FilePage, RecordFieldsAndUrlValuesAreEscaped)
{
    std::string page = Page("/@md=d@//depot/main/a.txt?ac=64&rev1=%3Cb%3Ex");
    EXPECT_FALSE(Has(page, "<b>x")) << page;
    EXPECT_TRUE(Has(page, "&lt;b&gt;x")) << page;
}

// Before the in-browser edit form: the file must be opened for edit, and
// the client must be usable by this browser. A remote browser asking for
// the local editor is served that form (with -a the form's own code is
// refused before anything runs).
TEST_F(FilePage, ClientChecksComeBeforeTheInBrowserEditForm)
{
    const struct {
        const char *name;
        std::vector<std::string> args;
        const char *file;
        const char *shown;
    } cases[] = {
        {"file not opened",
         {"-a", "-u", "alice", "-c", "alice-ws", "-s", "G"},
         "e.txt",
         "open the file for edit</a> before you can edit the workspace file in your browser."},
        {"another user's locked client",
         {"-a", "-u", "alice", "-c", "bob-ws"},
         "c.txt",
         "Locked client may only be used by its owner"},
    };
    std::string why;
    ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(StartWeb(c.args));
        std::string answer =
            From("127.0.0.2", std::string("/@md=d@//depot/main/") + c.file + "?ac=70");
        EXPECT_TRUE(Has(answer, c.shown)) << answer;
        EXPECT_TRUE(Has(answer, "BEGIN FILEBROWSER PANE")) << answer;
        ASSERT_TRUE(web.Stop());
    }
}

// --- the local editor ---

// A fake editor that writes its arguments, each ended by a NUL, into a
// named pipe the test reads.
class Editor : public FilePage {
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/q9w-editor-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
        fifo = dir + "/argv";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
        ASSERT_EQ(chmod(fifo.c_str(), 0666), 0);
        std::string script = dir + "/editor.sh";
        std::ofstream(script) << "#!/bin/sh\nout=$1\nshift\nprintf '%s\\0' \"$@\" > \"$out\"\n";
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
        web.SetEnv("Q9EDITOR", script + " " + fifo);
        web.SetDirectory(dir);
        std::string why;
        ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
        ASSERT_TRUE(StartWeb(kAsAlice));
        reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
    }
    void TearDown() override
    {
        FilePage::TearDown();
        if (reader >= 0)
            close(reader);
        std::string rm = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(rm.c_str()), 0);
    }
    // What the editor wrote, split at the NULs; empty when nothing came
    // within the limit.
    std::vector<std::string> EditorArgs()
    {
        std::string bytes;
        bool started = false;
        for (;;) {
            pollfd p = {reader, POLLIN, 0};
            int n = poll(&p, 1, started ? 30000 : 60000);
            if (n <= 0)
                break;
            char buf[4096];
            ssize_t got = read(reader, buf, sizeof buf);
            if (got > 0) {
                bytes.append(buf, got);
                started = true;
            } else if (got == 0 && started) {
                break;
            } else if (got == 0) {
                // No writer yet: POLLHUP from an earlier writer; wait on.
                pollfd q = {reader, POLLIN, 0};
                if (poll(&q, 1, 60000) <= 0)
                    break;
            }
        }
        std::vector<std::string> args;
        size_t at = 0;
        for (size_t nul; (nul = bytes.find('\0', at)) != std::string::npos; at = nul + 1)
            args.push_back(bytes.substr(at, nul - at));
        return args;
    }
    // What the editor wrote by now, without waiting for it.
    std::vector<std::string> EditorArgsNow()
    {
        char buf[4096];
        ssize_t got = read(reader, buf, sizeof buf);
        std::vector<std::string> args;
        if (got > 0)
            args.push_back(std::string(buf, got));
        return args;
    }
    std::string dir, fifo;
    int reader = -1;
};

TEST_F(Editor, GetsTheFileNameAsOneArgument)
{
    std::string target = "/@md=d@" + UrlPath(std::string("//depot/main/") + kWeirdName) + "?ac=70";
    HttpAnswer a = Get(target, {"Referer: " + Url("/")});
    ASSERT_EQ(a.status, 200) << a.raw;
    std::vector<std::string> args = EditorArgs();
    ASSERT_EQ(args.size(), 1u) << a.body;
    EXPECT_EQ(args[0], std::string("/ws/alice/main/") + kWeirdName);
    // No shell saw the name.
    EXPECT_NE(access((dir + "/pwned").c_str(), F_OK), 0);
    EXPECT_NE(access((dir + "/pwned2").c_str(), F_OK), 0);
    // The file is not on this host's disk, and the page says so.
    EXPECT_TRUE(Has(a.body, "This file does not exist on the local system")) << a.body;
}

TEST_F(Editor, OtherOriginsAndRemoteBrowsersCannotStartIt)
{
    const std::string target = "/@md=d@//depot/main/a.txt?ac=70";
    // Another origin, or none: refused before anything runs.
    EXPECT_EQ(Get(target, {"Referer: http://evil.example/"}).status, 403);
    EXPECT_EQ(Get(target).status, 403);
    // A browser on another loopback address counts as another host: it is
    // served the in-browser edit page instead, and no editor runs.
    std::string remote = From("127.0.0.2", target);
    ASSERT_FALSE(remote.empty());
    EXPECT_TRUE(Has(remote, "BEGIN FILEBROWSER PANE")) << remote;
    EXPECT_FALSE(Has(remote, "does not exist on the local system")) << remote;
    // A browser on this host's own network address reaches q9web from
    // that same address, yet is not on the loopback: refused too.
    std::string own = OwnNetworkAddress();
    if (!own.empty()) {
        std::string answer = From(own, target);
        if (!answer.empty()) {
            EXPECT_TRUE(Has(answer, "BEGIN FILEBROWSER PANE")) << answer;
            EXPECT_FALSE(Has(answer, "does not exist on the local system")) << answer;
        }
    }
    // Then a local browser starts it: the only launch the editor saw.
    HttpAnswer a = Get("/@md=d@//depot/main/e.txt?ac=70", {"Referer: " + Url("/")});
    ASSERT_EQ(a.status, 200) << a.raw;
    std::vector<std::string> args = EditorArgs();
    ASSERT_FALSE(args.empty());
    for (const std::string &arg : args)
        EXPECT_EQ(arg, "/ws/alice/main/e.txt");
}

TEST_F(Editor, RefusesFilesThatAreNotText)
{
    HttpAnswer a = Get("/@md=d@//depot/main/g.bin?ac=70", {"Referer: " + Url("/")});
    EXPECT_TRUE(Has(a.body, "g.bin is not a text file.")) << a.body;
    std::vector<std::string> none;
    EXPECT_EQ(EditorArgsNow(), none);
}

// --- in Chromium ---

class FilePageInChromium : public WebHarness {
  protected:
    void SetUp() override
    {
        if (Chromium::Binary().empty())
            GTEST_SKIP() << "chromium is not installed";
    }
};

// The demo depot from its root down to a file page: each folder page
// links the next step down and has no script error; the file page at the
// end shows the status block. One browser load per test, so that each
// stays well inside the time a test may take on a loaded machine.
struct DemoStep {
    const char *name;
    const char *target;
    const char *link;
};

const DemoStep kDemoSteps[] = {
    {"root", "/@md=d@//?ac=83", "href=\"depot/?ac=83\""},
    {"depot", "/@md=d@//depot/?ac=83", "href=\"main/?ac=83\""},
    {"main", "/@md=d@//depot/main/?ac=83", "href=\"src/?ac=83\""},
    {"src", "/@md=d@//depot/main/src/?ac=83", "main.c?ac=22\""},
    {"file", "/@md=d@//depot/main/src/main.c?ac=22", "id=\"showhideBlock\""},
};

class DemoDepotInChromium : public FilePageInChromium,
                            public ::testing::WithParamInterface<DemoStep> {};

TEST_P(DemoDepotInChromium, DownToAFilePage)
{
    std::string why;
    ASSERT_TRUE(server.StartModelFile(std::string(Q9_SOURCE_DIR) +
                                          "/tests/data/depots/demo/demo.txt",
                                      &why))
        << why;
    ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-P", "alice", "-c", "alice-ws"}));
    const DemoStep &step = GetParam();
    BrowserPage page = Chromium::DumpDom(Url(step.target));
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_FALSE(page.ScriptError()) << step.target << "\n" << page.ConsoleText();
    EXPECT_TRUE(Has(page.dom, step.link)) << step.target << "\n" << page.dom;
}

INSTANTIATE_TEST_SUITE_P(Steps, DemoDepotInChromium, ::testing::ValuesIn(kDemoSteps),
                         [](const ::testing::TestParamInfo<DemoStep> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(FilePageInChromium, EscapingFixtureNamesShowAsText)
{
    std::string why;
    ASSERT_TRUE(server.StartModelFile(std::string(Q9_SOURCE_DIR) + "/tests/data/depots/escaping.txt",
                                      &why))
        << why;
    ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    std::string target =
        "/@md=d@" + UrlPath("//depot/dir <with> & spaces/file \"quoted\".txt") + "?ac=104";
    BrowserPage page = Chromium::DumpDom(Url(target));
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_FALSE(page.ScriptError()) << page.ConsoleText();
    EXPECT_TRUE(Has(page.dom, "BEGIN FILEBROWSER PANE")) << page.dom;
    EXPECT_TRUE(Has(page.dom, "dir &lt;with&gt; &amp; spaces")) << page.dom;
    EXPECT_FALSE(Has(page.dom, "<with")) << page.dom;
}

} // namespace
