/*
 * Builds connection objects from command-line words over a local socket pair and checks the fields
 * their constructor sets, then checks what reaches the log. A helper parses the words into options
 * and hands one end of the pair to the connection, whose members the tests then read directly.
 * Some results also depend on environment variables shared by the whole process, so the tests set
 * or clear these before constructing. The log tests call the static formatting functions on tables
 * of input, and one writes an entry through a real log file.
 */
#include "web/dispatch/q9wthread.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "client/net/nettcp.h"
#include "sys/files/fileioappend.h"
#include "web/dispatch/q9wserver.h"
#include "web/server/securityletters.h"

namespace {

std::string S(const StrPtr &p) { return std::string(p.Text(), p.Length()); }

// A connection object over one end of a socket pair, built from a command
// line as main parses it.
struct Built {
    // Owns the characters that argv points into, so it must stay unchanged once the constructor
    // has filled argv.
    std::vector<std::string> words;
    std::vector<char *> argv;
    Options opts;
    // Stays -1, with thread null, when the socket pair can't be made; the destructor then has
    // nothing to close and deletes a null pointer, which does nothing.
    int peer = -1;
    q9wThread *thread = nullptr;

    explicit Built(std::vector<std::string> args, ErrorSink *log = nullptr, int first = 0)
        : words(std::move(args))
    {
        for (auto &w : words)
            argv.push_back(&w[0]);
        // Parse works on its own count and cursor, so argv keeps its full contents. No program
        // name is put in front: the first word is already an option.
        int argc = (int)argv.size();
        char **cursor = argv.data();
        Error e;
        opts.Parse(argc, cursor, q9wOptionSpec, 0x10, ErrorId{0, "usage"}, &e);
        EXPECT_FALSE(e.Test());
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) {
            peer = sv[0];
            // The connection gets the address of opts, which outlives it, because the destructor's
            // body deletes thread before any member is destroyed.
            thread = new q9wThread(new NetTcpTransport(sv[1]), &opts, StrRef("host:8080"),
                                   StrRef("q9web"), 0, Sec::NoClientSwitch | Sec::LinksToFiles, log,
                                   Web822Limits(), nullptr, first);
        }
    }
    ~Built()
    {
        // With the peer closed first, a read on the other end during deletion would meet the end
        // of the stream instead of waiting.
        if (peer >= 0)
            close(peer);
        delete thread;
    }
};

std::string ReadFile(const std::string &path)
{
    // Binary mode keeps a CR LF as written, which the log test compares; a file that can't be
    // opened reads as the empty text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(q9wThread, ConstructionFromTheCommandLine)
{
    unsetenv("Q9WEBVIEWER");
    unsetenv("Q9WEBLOCALONLY");
    // The process hands each connection whether it is its first.
    q9wProcess process(nullptr, 4);
    {
        Built b({"-u", "alice", "-c", "ws", "-p", "srv:2468", "-H", "hostx", "-g", "devs", "-T",
                 "fp", "-J", "2", "-l"},
                nullptr, process.TakeFirstConnection());
        q9wThread &t = *b.thread;
        EXPECT_EQ(t.firstConnection, 1);
        EXPECT_EQ(S(t.api.GetUser()), "alice");
        EXPECT_EQ(S(t.api.GetClient()), "ws");
        EXPECT_EQ(S(t.api.GetPort()), "srv:2468");
        EXPECT_EQ(S(t.api.GetHost()), "hostx");
        EXPECT_EQ(S(t.group), "devs");
        EXPECT_EQ(S(t.tabs), "fp");
        EXPECT_EQ(t.browserKind, 2);
        EXPECT_EQ(t.localOnly, 1);
        EXPECT_EQ(t.viewerModes, 0);
        EXPECT_EQ(t.noAuth, 0);
        EXPECT_EQ(t.multiUser, 0);
        EXPECT_EQ(S(t.hostPort), "host:8080");
        EXPECT_EQ(t.secFlags, Sec::NoClientSwitch | Sec::LinksToFiles);
        EXPECT_EQ(S(t.programName), "q9web");
        EXPECT_EQ(t.log, nullptr);
    }
    // Only the first connection handed out is the first connection; -i
    // serves even the first as any other.
    Built second({}, nullptr, process.TakeFirstConnection());
    EXPECT_EQ(second.thread->firstConnection, 0);
    // A new process is needed here: the earlier one has already given out its first connection, so
    // a 0 from it would prove nothing about -i.
    q9wProcess inetd(nullptr, 4);
    Built inetdFirst({"-i"}, nullptr, inetd.TakeFirstConnection());
    EXPECT_EQ(inetdFirst.thread->firstConnection, 0);
}

// Either viewer option sets viewerModes, but -b also sets noAuth and keeps the password, while -B
// sets authViewer and drops it. The command line wins over the environment: -B with "-b" in
// Q9WEBVIEWER gives authViewer 1 and noAuth 0. The combined value "-bB" sets neither mode. With
// -M, user x and client y become "@" and "(not set)".
TEST(q9wThread, ModesTable)
{
    struct Case {
        std::vector<std::string> args;
        const char *viewerEnv;
        int viewerModes, noAuth, authViewer, multiUser;
        // Null means the row doesn't check that value; an empty password is checked and must be
        // empty.
        const char *user, *client, *password;
    } cases[] = {
        {{"-b", "-P", "pw"}, nullptr, 1, 1, 0, 0, nullptr, nullptr, "pw"},
        {{"-B", "-P", "pw"}, nullptr, 1, 0, 1, 0, nullptr, nullptr, ""},
        {{"-a", "-P", "pw"}, nullptr, 0, 1, 0, 0, nullptr, nullptr, "pw"},
        {{"-M", "-u", "x", "-c", "y"}, nullptr, 0, 0, 0, 1, "@", "(not set)", nullptr},
        {{"-u", "@", "-c", "y"}, nullptr, 0, 0, 0, 0, "@", "(not set)", nullptr},
        {{}, "-b", 1, 1, 0, 0, nullptr, nullptr, nullptr},
        {{}, "-B", 1, 0, 1, 0, nullptr, nullptr, nullptr},
        {{}, "-bB", 0, 0, 0, 0, nullptr, nullptr, nullptr},
        {{"-B"}, "-b", 1, 0, 1, 0, nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        std::string line;
        for (auto &a : c.args)
            line += a + " ";
        SCOPED_TRACE(line + (c.viewerEnv ? c.viewerEnv : ""));
        // Rows share one environment, so a row without a value must clear what an earlier row set,
        // and this must happen before the connection is built.
        if (c.viewerEnv)
            setenv("Q9WEBVIEWER", c.viewerEnv, 1);
        else
            unsetenv("Q9WEBVIEWER");
        Built b(c.args);
        q9wThread &t = *b.thread;
        EXPECT_EQ(t.viewerModes, c.viewerModes);
        EXPECT_EQ(t.noAuth, c.noAuth);
        EXPECT_EQ(t.authViewer, c.authViewer);
        EXPECT_EQ(t.multiUser, c.multiUser);
        if (c.user) {
            EXPECT_EQ(S(t.api.GetUser()), c.user);
        }
        if (c.client) {
            EXPECT_EQ(S(t.api.GetClient()), c.client);
        }
        if (c.password) {
            EXPECT_EQ(S(t.api.GetPassword()), c.password);
        }
    }
    // The last row leaves "-b" set, which would change the modes of connections built by later
    // tests.
    unsetenv("Q9WEBVIEWER");
}

// A positive number becomes the kind; 0 and other text leave -1. After a leading "v", the text
// splits at the first plus, so "v+x+y" gives an empty label and the script "x+y". Without the "v"
// or the plus, both stay empty.
TEST(q9wThread, CustomViewerTable)
{
    struct {
        const char *j;
        int kind;
        const char *label, *script;
    } cases[] = {
        {"3", 3, "", ""},
        {"0", -1, "", ""},
        {"abc", -1, "", ""},
        {"vView+http://s/v.js", -1, "View", "http://s/v.js"},
        {"v+x+y", -1, "", "x+y"},
        {"vNoPlus", -1, "", ""},
        {"xLabel+s", -1, "", ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.j);
        Built b({"-J", c.j});
        EXPECT_EQ(b.thread->browserKind, c.kind);
        EXPECT_EQ(S(b.thread->customViewLabel), c.label);
        EXPECT_EQ(S(b.thread->customViewScript), c.script);
    }
}

// The two authorization headers vanish whole, whereas a cookie named Q9W plus digits or nothing
// more keeps its name and loses its value. Q9WDefaults and Q9W80x don't fit that pattern and stay,
// as do the separators between cookies.
TEST(q9wThread, LoggedHeadersLeaveCredentialsOut)
{
    struct {
        std::vector<std::pair<const char *, const char *>> head;
        const char *logged;
    } cases[] = {
        {{{"get", "/ HTTP/1.0"}, {"authorization", "Basic eDp5"}, {"host", "h"}},
         "get: / HTTP/1.0\nhost: h\n"},
        {{{"proxy-authorization", "Basic eDp5"}}, ""},
        {{{"cookie", "Q9W8080=c2VjcmV0"}}, "cookie: Q9W8080=\n"},
        {{{"cookie", "a=1; Q9W=c2VjcmV0;b=2"}}, "cookie: a=1; Q9W=;b=2\n"},
        {{{"cookie", "Q9WDefaults=@md=d@; Q9WStates=x"}},
         "cookie: Q9WDefaults=@md=d@; Q9WStates=x\n"},
        {{{"cookie", "Q9W80x=keep; novalue; =v"}}, "cookie: Q9W80x=keep; novalue; =v\n"},
        {{{"x-cookie", "Q9W1=kept"}}, "x-cookie: Q9W1=kept\n"},
    };
    for (auto &c : cases) {
        StrBufDict head;
        for (auto &p : c.head)
            head.SetVar(p.first, p.second);
        StrBuf out;
        q9wThread::AppendLoggedHeaders(head, out);
        EXPECT_STREQ(out.Text(), c.logged);
    }
}

// Control bytes that a browser sent reach the log as escapes, which a
// terminal showing the log does not obey; a backslash is doubled, so that
// an escape the browser typed reads as text.
TEST(q9wThread, LoggedValuesEscapeControlBytes)
{
    // Some literals are split because a hex escape takes every hex digit after it: "\x9b2J" would
    // be read as the single escape \x9b2.
    struct {
        std::string value, logged;
    } cases[] = {
        {"plain text, 100% ~", "plain text, 100% ~"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"a\tb\x7f\x01\x1f ", "a\\x09b\\x7f\\x01\\x1f "},
        {"\\x1b typed", "\\\\x1b typed"},
        {"high \xc3\xa9 bytes", "high \xc3\xa9 bytes"},
        // A CR is no line end of the log.
        {"a\rb\r", "a\\x0db\\x0d"},
        {"\r\nx-fake: 1", "\\x0d\\x0ax-fake: 1"},
        // The C1 controls, alone and as the second byte of their UTF-8
        // form; the bytes around them stay.
        {"csi \x9b" "2J end", "csi \\x9b" "2J end"},
        {"utf-8 csi \xc2\x9b" "31m", "utf-8 csi \xc2\\x9b" "31m"},
        {"\x80\x85\x8d\x90\x9d\x9f", "\\x80\\x85\\x8d\\x90\\x9d\\x9f"},
        {"\x7e\x7f\x80 \x9f\xa0\xff", "\x7e\\x7f\\x80 \\x9f\xa0\xff"},
        {"", ""},
    };
    for (auto &c : cases) {
        StrBuf out;
        q9wThread::AppendLogged(StrRef(c.value.data(), (int)c.value.size()), out);
        EXPECT_EQ(S(out), c.logged) << c.value;
    }
    // The head lines: names and values, the cookies' too.
    StrBufDict head;
    head.SetVar("x-\x1bname", "v\x1b[0m");
    // The hidden value takes its control byte with it, while the one in cookie a is kept as an
    // escape.
    head.SetVar("cookie", "a=\x1b; Q9W8080=secret\x1b");
    StrBuf out;
    q9wThread::AppendLoggedHeaders(head, out);
    EXPECT_EQ(S(out), "x-\\x1bname: v\\x1b[0m\ncookie: a=\\x1b; Q9W8080=\n");
}

TEST(q9wThread, LogEntryShowsPercentSignsOnce)
{
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/q9wthread-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/log";
    FileIOAppend::InstallSinkFactory();
    ErrorSink sink;
    sink.SetTag("Q9Web");
    sink.SetLog(path.c_str());
    {
        Built b({}, &sink);
        ASSERT_NE(b.thread->log, nullptr);
        // The text holds %name% and %%, which a message formatter would replace or shorten; both
        // must arrive unchanged.
        b.thread->LogRequest(StrBuf("From: x\nuser-agent: 100% %name% %%\r\nCommand not run.\n"));
    }
    // The sink is still open here, so the entry must already be in the file. The tag line, one tab
    // and a final line end are added around the text.
    EXPECT_EQ(ReadFile(path),
              "Q9Web info:\n\tFrom: x\nuser-agent: 100% %name% %%\r\nCommand not run.\n\n");
    // rmdir removes only an empty directory, so the log goes first.
    unlink(path.c_str());
    rmdir(tmpl);
}
