// The real q9web program over real sockets: its command line, its start
// and stop, the accept loop under signals, the request limits, the
// request log, the user switch, and the request context's own answers.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/datetime.h"
#include "tests/lib/pacedpeers.h"
#include "tests/lib/testserver.h"
#include "tests/lib/webprocess.h"
#include "web/dispatch/q9wserver.h"

namespace {

using Args = std::vector<std::string>;

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string StatusLine(const std::string &answer)
{
    return answer.substr(0, answer.find("\r\n"));
}

bool IsRoot() { return geteuid() == 0; }

std::string Usage()
{
    StrBuf text;
    UsageText(text);
    return text.Text();
}

// A temporary directory every user may write into (the server may run as
// nobody), removed at the end.
struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/q9web-test-XXXXXX";
        if (mkdtemp(tmpl)) {
            path = tmpl;
            chmod(tmpl, 0777);
        }
    }
    ~TempDir()
    {
        std::string cmd = "rm -rf '" + path + "'";
        if (!path.empty() && system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << path;
    }
};

const char kGet[] = "GET /x HTTP/1.0\r\nHost: localhost\r\n\r\n";

std::string HeadOf(const std::string &answer) { return answer.substr(0, answer.find("\r\n\r\n")); }

// A page that took its state from the Referer.
const char kReferer[] = "Referer: http://web:8080/@md=d&dw=c&pgc=y@//depot/?ac=83\r\n";

} // namespace

// Refusals, warnings, -V and -h: output and exit status, before anything
// listens.
TEST(Q9WebCommandLine, RefusalAndWarningTable)
{
    const std::string viewers = "\nError: Cannot choose both -b and -B options.\n\nPlease select "
                                "'-b' for Viewer mode without\nauthentication, or '-B' for Viewer "
                                "mode using\nuser authentication.\n";
    const std::string multi = "\nError: -M is incompatible with -b and with -B options.\n\n"
                              "Please select '-M' for Multiuser mode,\nor '-B' or '-b' for "
                              "Viewer mode.\n";
    const std::string badSec = "\nError: '-s' must have valid argument(s).\n" + Usage();
    const std::string secPair = "\nError: '-saC' '-saD' and '-saE' are invalid security flag "
                                "combinations.\n\nPlease select '-sa' to disallow switching "
                                "clients,\nor '-sC' '-sD' '-sE' or a combination such as "
                                "'-sCDE'.\n";
    const std::string httpsLocal = "\nError: '-ss' is incompatible with -l.\n\nIn https mode, all "
                                   "connections are considered to be remote,\nso setting both "
                                   "would mean no connections would be allowed.\n";
    const std::string multiSa = "\nError: -M is incompatible with the -sa option.\n\nPlease "
                                "select '-M' for Multiuser mode,\nor '-sa' to disallow switching "
                                "clients.\n";
    const std::string wi = "\nError: -w and -i are mutually exclusive.\n\nPlease select '-w' to "
                           "provide a port number,\nor '-i' to run via an inetd.\n";
    const std::string pwWarning = "\nWarning: -P is invalid in this context and will be "
                                  "ignored.\n\nThe -P option is only valid when used\nwith the -b "
                                  "option for Viewer mode without\nauthentication.\n";
    struct Case {
        Args args;
        int status;
        std::string out;
    } cases[] = {
        {{"-h"}, 1, Usage()},
        {{"-?"}, 1, Usage()},
        {{"-Q"}, 1, Usage()},
        {{"-w"}, 1, Usage()},
        {{"left-over"}, 1, Usage()},
        {{"-b", "-B"}, 1, viewers},
        {{"-M", "-b"}, 1, multi},
        {{"-M", "-B"}, 1, multi},
        {{"-s", "-"}, 1, badSec},
        {{"-s", ""}, 1, badSec},
        {{"-s", "123"}, 1, badSec},
        {{"-s", "a-q"}, 1, badSec},
        {{"-saC"}, 1, secPair},
        {{"-s", "Ea"}, 1, secPair},
        {{"-ss", "-l"}, 1, httpsLocal},
        {{"-M", "-sa"}, 1, multiSa},
        {{"-w", "1", "-i"}, 1, wi},
        // The warning, then the next refusal.
        {{"-P", "pw", "-B", "-h"}, 1, pwWarning + Usage()},
        // -V comes before -h.
        {{"-V", "-h"}, 1, ""},
    };
    for (const Case &c : cases) {
        std::string line;
        for (auto &a : c.args)
            line += "[" + a + "]";
        SCOPED_TRACE(line);
        WebProcess web(Q9WEB_BINARY);
        ASSERT_TRUE(web.RunToEnd(c.args));
        EXPECT_EQ(web.ExitStatus(), c.status);
        if (c.args[0] == "-V") {
            EXPECT_NE(web.Out().find("Rev. Q9Web/"), std::string::npos) << web.Out();
            EXPECT_EQ(web.Out().find("Usage:"), std::string::npos);
        } else {
            EXPECT_EQ(web.Out(), c.out);
        }
        EXPECT_EQ(web.Err(), "");
    }
}

// These are refused only once the port is bound.
TEST(Q9WebCommandLine, LateUsageTable)
{
    for (Args args : {Args{"-0"}, Args{"-In", "5"}, Args{"-Id3"}}) {
        SCOPED_TRACE(args[0]);
        args.push_back("-w");
        args.push_back("0");
        for (auto &u : WebProcess::UserArgs())
            args.push_back(u);
        WebProcess web(Q9WEB_BINARY);
        ASSERT_TRUE(web.RunToEnd(args));
        EXPECT_EQ(web.ExitStatus(), 1);
        EXPECT_EQ(web.Out(), Usage());
    }
}

TEST(Q9WebCommandLine, PortAlreadyInUseIsAFailure)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(fd, (sockaddr *)&a, sizeof a), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    ASSERT_EQ(getsockname(fd, (sockaddr *)&a, &len), 0);
    std::string port = std::to_string(ntohs(a.sin_port));
    Args args = {"-w", port};
    for (auto &u : WebProcess::UserArgs())
        args.push_back(u);
    WebProcess web(Q9WEB_BINARY);
    ASSERT_TRUE(web.RunToEnd(args));
    EXPECT_EQ(web.ExitStatus(), 1);
    EXPECT_EQ(web.Out(), "Error: port " + port +
                             " is already in use.\nPlease restart q9web using a different port "
                             "via the -w option, as in:\n          q9web -w <portnumber>\n");
    close(fd);
}

// A request log q9web cannot write stops the start with status 1, before
// anything is served: no banner, nobody answered.
TEST(Q9WebCommandLine, UnwritableRequestLogStopsTheStart)
{
    TempDir dir;
    std::string locked = dir.path + "/locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    struct Case {
        const char *what;
        std::string path;
    } cases[] = {
        {"a directory", dir.path},
        {"below a file", "/dev/null/requests.log"},
        {"in a directory nobody may write", locked + "/requests.log"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (IsRoot() == false && std::string(c.what) == "in a directory nobody may write" &&
            access(locked.c_str(), W_OK) == 0)
            continue; // a user who may write anywhere
        Args args = {"-a", "-w", "0", "-L", c.path};
        for (auto &u : WebProcess::UserArgs())
            args.push_back(u);
        WebProcess web(Q9WEB_BINARY);
        ASSERT_TRUE(web.RunToEnd(args));
        EXPECT_EQ(web.ExitStatus(), 1);
        EXPECT_EQ(web.Out().find("Error: -L " + c.path + ": cannot write the request log there:\n"),
                  0u)
            << web.Out();
        EXPECT_EQ(web.Out().find("Q9Web started"), std::string::npos) << web.Out();
    }
}

// A start-up flag whose value q9web cannot use stops the start with a
// message that names the flag, the value and what was expected: nothing
// is served, no process stays and nothing is written.
TEST(Q9WebCommandLine, AValueThatFailsNamesItsFlag)
{
    TempDir dir;
    std::string locked = dir.path + "/locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    const std::string listen = "Expected a port number from 1 to 65535 or a service name";
    const std::string debug = "Expected a debug level (digits), or name=value settings";
    const std::string address = "Expected [transport:][host:]port with a port number from 1 to "
                                "65535 or a service name, or rsh: and a command.\n";
    struct Case {
        Args args;
        std::string first; // the message's first line
        std::string expected;
    } cases[] = {
        {{"-w", "abc"}, "Error: -w abc: q9web cannot listen there:", listen},
        {{"-w", "99999"}, "Error: -w 99999: q9web cannot listen there:", listen},
        {{"-w", "0", "-L", locked + "/missing/requests.log"},
         "Error: -L " + locked + "/missing/requests.log: cannot write the request log there:",
         "Expected a file that q9web's user may create or write, or syslog, stdout or stderr.\n"},
        {{"-v", "abc"}, "Error: -v abc: not debug settings", debug},
        {{"-v", "nosuch=3"}, "Error: -v nosuch=3: not debug settings", debug},
        {{"-v", "net.backlog=x"}, "Error: -v net.backlog=x: not debug settings", debug},
        {{"-v", "3", "-v", "net.backlog="}, "Error: -v net.backlog=: not debug settings", debug},
        {{"-p", "127.0.0.1:99999"}, "Error: -p 127.0.0.1:99999: not a server address", address},
        {{"-p", "127.0.0.1:"}, "Error: -p 127.0.0.1:: not a server address", address},
        {{"-p", "rsh:"}, "Error: -p rsh:: not a server address", address},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        if (!IsRoot() && c.args.size() > 2 && c.args[2] == "-L" && access(locked.c_str(), W_OK) == 0)
            continue; // a user who may write anywhere
        Args args = c.args;
        for (auto &u : WebProcess::UserArgs())
            args.push_back(u);
        WebProcess web(Q9WEB_BINARY);
        ASSERT_TRUE(web.RunToEnd(args));
        EXPECT_EQ(web.ExitStatus(), 1);
        EXPECT_EQ(web.Out().find(c.first + "\n"), 0u) << web.Out();
        size_t expected = web.Out().find("\n" + c.expected);
        EXPECT_NE(expected, std::string::npos) << web.Out();
        EXPECT_EQ(web.Out().find("Q9Web started"), std::string::npos) << web.Out();
        EXPECT_TRUE(web.GroupGone());
    }
    struct stat st;
    EXPECT_NE(lstat((locked + "/missing").c_str(), &st), 0) << "nothing is made";
}

// A good value of each of those flags starts the server.
TEST(Q9WebCommandLine, GoodValuesOfTheCheckedFlagsStart)
{
    const Args cases[] = {
        {"-v", "net.backlog=16,ssl.client.timeout=5"},
        {"-v", "0"},
        {"-p", "ssl:example.invalid:2345"},
        {"-p", "2345"},
        {"-p", "rsh:q9d -i"},
    };
    for (const Args &c : cases) {
        SCOPED_TRACE(c[0] + " " + c[1]);
        WebProcess web(Q9WEB_BINARY);
        Args args = c;
        args.push_back("-a");
        ASSERT_TRUE(web.Start(args)) << web.Out();
        EXPECT_NE(web.Out().find("Q9Web started"), std::string::npos) << web.Out();
        ASSERT_TRUE(web.Stop());
    }
}

TEST(Q9WebCommandLine, PrivilegeRules)
{
    struct Case {
        Args args;
        std::string err;
    };
    std::vector<Case> cases;
    if (IsRoot()) {
        cases.push_back({{}, "Error error:\n\tMust supply a username to switch to when started by "
                             "root.\n\tPass the username with the -U flag\n"});
        cases.push_back({{"-U", "no-such-user-q9"},
                         "Error error:\n\t-U no-such-user-q9: unknown user.\n\tExpected the name "
                         "of a user of this host to run as\n"});
    } else {
        cases.push_back({{"-U", "nobody"},
                         "Error error:\n\t-U nobody: can't run as that user: not started by "
                         "root.\n\tExpected no -U: only a q9web started by root switches to "
                         "another user\n"});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.err);
        Args args = {"-w", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        WebProcess web(Q9WEB_BINARY);
        ASSERT_TRUE(web.RunToEnd(args));
        EXPECT_EQ(web.ExitStatus(), 255);
        EXPECT_EQ(web.Err(), c.err);
        EXPECT_EQ(web.Out(), "");
    }
}

TEST(Q9WebServer, BannerAnswerAndStop)
{
    WebProcess web(Q9WEB_BINARY);
    ASSERT_TRUE(web.Start({"-a", "-p", "127.0.0.1:2468", "-u", "alice", "-c", "ws", "-g", "devs"}));
    std::string port = std::to_string(web.Port());
    EXPECT_NE(web.Out().find("\nQ9Web started on host "), std::string::npos) << web.Out();
    EXPECT_NE(web.Out().find("User: alice, Client: ws, Port: 127.0.0.1:2468\n"
                             "Restricted to group: devs\nVersion: Q9Web/"),
              std::string::npos)
        << web.Out();
    EXPECT_NE(web.Out().find("  http://localhost:" + port + "/\n"), std::string::npos);

    // No server at the address: an error page in the frame names it.
    std::string answer = web.Request(kGet);
    EXPECT_EQ(StatusLine(answer), "HTTP/1.0 200 OK");
    EXPECT_NE(answer.find("<Title>Q9Web - Error - localhost</Title>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("TCP connect to 127.0.0.1:2468 failed."), std::string::npos) << answer;
    EXPECT_EQ(answer.substr(answer.size() - 16), "</Body>\n</Html>\n");

    ASSERT_TRUE(web.Stop());
    EXPECT_EQ(web.ExitStatus(), 0);
    EXPECT_TRUE(web.GroupGone());
}

// Whoever reads the banner may stop q9web at once: SIGTERM on the heels of
// the banner is a clean shutdown, never the end by the signal itself.
TEST(Q9WebServer, TermRightAfterTheBannerShutsDownCleanly)
{
    for (int round = 0; round < 3; ++round) {
        WebProcess web(Q9WEB_BINARY);
        ASSERT_TRUE(web.Start({"-a"}));
        ASSERT_TRUE(web.Stop()) << web.Out() << web.Err();
        EXPECT_EQ(web.TermSignal(), 0) << "round " << round;
        EXPECT_EQ(web.ExitStatus(), 0) << "round " << round << "\n" << web.Err();
        EXPECT_TRUE(web.GroupGone());
    }
}

TEST(Q9WebServer, ManyConnectionsAtOnceAreAllAnswered)
{
    WebProcess web(Q9WEB_BINARY);
    ASSERT_TRUE(web.Start({"-a"}));
    std::vector<int> fds;
    for (int i = 0; i < 20; ++i) {
        int fd = web.Connect();
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
    }
    for (int fd : fds)
        ASSERT_TRUE(WebProcess::SendAll(fd, kGet));
    for (int fd : fds) {
        bool complete = false;
        std::string answer = web.ReadAnswer(fd, WebProcess::kLimitMs, &complete);
        EXPECT_TRUE(complete);
        EXPECT_EQ(StatusLine(answer), "HTTP/1.0 200 OK");
        close(fd);
    }
    ASSERT_TRUE(web.Stop());
    EXPECT_EQ(web.ExitStatus(), 0);
}

TEST(Q9WebServer, IdleConnectionBlocksNobodyAndTermEndsWithNoChildLeft)
{
    WebProcess web(Q9WEB_BINARY);
    ASSERT_TRUE(web.Start({"-a"}));
    std::vector<int> idle;
    for (int i = 0; i < 3; ++i) {
        int fd = web.Connect();
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    WebProcess::SendAll(idle[0], "GET / HT"); // half a head, then silence
    // Accepted in order: when this one is answered, the idle ones have
    // their children.
    EXPECT_EQ(StatusLine(web.Request(kGet)), "HTTP/1.0 200 OK");
    EXPECT_GE(web.Children().size(), 3u);

    ASSERT_TRUE(web.Stop());
    EXPECT_EQ(web.ExitStatus(), 0);
    EXPECT_TRUE(web.GroupGone());
    for (int fd : idle) {
        bool complete = false;
        web.ReadAnswer(fd, 5000, &complete);
        EXPECT_TRUE(complete); // the child is gone, the connection closed
        close(fd);
    }
    EXPECT_NE(web.Err().find("terminated normally during server shutdown."), std::string::npos)
        << web.Err();
}

TEST(Q9WebServer, HangupMakesANewListenerAndServingGoesOn)
{
    WebProcess web(Q9WEB_BINARY);
    ASSERT_TRUE(web.Start({"-a", "-v", "net=1"}));
    ASSERT_TRUE(web.WaitForOutput(" listening\n", 1));
    EXPECT_EQ(StatusLine(web.Request(kGet)), "HTTP/1.0 200 OK");
    ASSERT_TRUE(web.Signal(SIGHUP));
    ASSERT_TRUE(web.WaitForOutput(" listening\n", 2)) << web.Out();
    EXPECT_EQ(StatusLine(web.Request(kGet)), "HTTP/1.0 200 OK");
    ASSERT_TRUE(web.Signal(SIGHUP));
    ASSERT_TRUE(web.WaitForOutput(" listening\n", 3)) << web.Out();
    EXPECT_EQ(StatusLine(web.Request(kGet)), "HTTP/1.0 200 OK");
    ASSERT_TRUE(web.Stop());
    EXPECT_EQ(web.ExitStatus(), 0);
}

TEST(Q9WebServer, ChildKilledBySignalIsLogged)
{
    WebProcess web(Q9WEB_BINARY);
    ASSERT_TRUE(web.Start({"-a"}));
    int idle = web.Connect();
    ASSERT_GE(idle, 0);
    EXPECT_EQ(StatusLine(web.Request(kGet)), "HTTP/1.0 200 OK");
    // The idle connection's child is among these (the answered one may
    // still be on its way out).
    std::vector<pid_t> children = web.Children();
    ASSERT_FALSE(children.empty());
    for (pid_t child : children)
        kill(child, SIGKILL);
    // The loop reaps and logs it; a further request shows the loop goes on.
    EXPECT_EQ(StatusLine(web.Request(kGet)), "HTTP/1.0 200 OK");
    bool closed = false;
    web.ReadAnswer(idle, WebProcess::kLimitMs, &closed);
    EXPECT_TRUE(closed);
    ASSERT_TRUE(web.Stop());
    EXPECT_EQ(web.ExitStatus(), 0);
    int logged = 0;
    for (pid_t child : children)
        logged += web.Err().find("Process " + std::to_string(child) + " exited on a signal 9!") !=
                  std::string::npos;
    EXPECT_GE(logged, 1) << web.Err();
    close(idle);
}

TEST(Q9WebServer, ChildrenAtOnceAreBounded)
{
    WebProcess web(Q9WEB_BINARY);
    web.SetEnv("Q9WEBMAXCHILDREN", "1");
    web.SetEnv("Q9WEBHEADTIMEOUT", "2");
    ASSERT_TRUE(web.Start({"-a"}));
    int first = web.Connect();
    ASSERT_GE(first, 0);
    // The only child serves the silent first connection until its time
    // limit; the second is answered only after that.
    EXPECT_EQ(StatusLine(web.Request(kGet)), "HTTP/1.0 200 OK");
    std::string firstAnswer = web.ReadAnswer(first, 0);
    EXPECT_EQ(StatusLine(firstAnswer), "HTTP/1.0 408 Request Timeout");
    close(first);
    ASSERT_TRUE(web.Stop());
}

namespace {

// A depot of one file whose print page (over 300 KB with the 8000 lines
// of the default) is far more than the socket buffers between q9web and a
// browser hold (q9web asks for 64 KB, and the browsers here ask for 4 KB).
std::string BigFileDepot(int lines = 8000)
{
    return "level 33\n"
           "security none\n"
           "depot depot type=local desc=\"d\\n\" time=1704103200\n"
           "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
           "client ws owner=alice host=\"\" root=/tmp desc=\"w\\n\" update=1704103200 "
           "access=1704103200\n"
           "    view //depot/... //ws/...\n"
           "change 1 submitted user=alice client=ws time=1704103200 desc=\"big\\n\"\n"
           "    add //depot/big.txt content=repeat:" +
           std::to_string(lines) +
           ":\"a line of the big file, "
           "long enough\\n\"\n";
}

const char kBigPage[] = "GET /@md=d@//depot/big.txt?ac=18 HTTP/1.0\r\nHost: localhost\r\n\r\n";
// A body that stops after its first bytes.
const char kStoppedBody[] =
    "POST /@md=d@//depot/?ac=83 HTTP/1.0\r\nHost: localhost\r\nContent-Length: 100000\r\n\r\nabc";

// The first bytes that have arrived on fd, without taking them.
std::string Arrived(int fd)
{
    char buf[64];
    ssize_t n = recv(fd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 ? std::string(buf, (size_t)n) : std::string();
}

// A process has ended (it is gone, or a zombie not yet reaped).
bool Ended(pid_t p)
{
    std::string stat = ReadFile("/proc/" + std::to_string(p) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
}

// Reads every connection until the other end closes it, all at once;
// false when one is still open after a minute.
bool ReadAllToTheEnd(const std::vector<int> &fds)
{
    std::vector<pollfd> open;
    for (int fd : fds)
        open.push_back({fd, POLLIN, 0});
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!open.empty() && std::chrono::steady_clock::now() < until) {
        if (poll(open.data(), open.size(), 1000) < 0 && errno != EINTR)
            return false;
        for (size_t i = 0; i < open.size();) {
            char buf[65536];
            ssize_t n = open[i].revents ? read(open[i].fd, buf, sizeof buf) : 1;
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                open.erase(open.begin() + i);
                continue;
            }
            ++i;
        }
    }
    return open.empty();
}

// Waits (bounded) until the process has ended.
bool WaitForEnd(pid_t p)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(WebProcess::kLimitMs));
    while (!Ended(p) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Ended(p);
}

double SecondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

// Connections that send part of a head, or nothing, hold a child only for
// the head's own short time limit: with more of them than children, a
// real browser's request is still answered within 15 seconds. A few
// children are enough to show it: with the default 64, a machine that
// forks slowly can see the first idle children end before the last one
// starts. The idle connections come from two addresses (one address
// alone is served by half of the children at most), and hold every child
// but those kept for addresses that hold none. The head's limit is two
// seconds here instead of the default five.
TEST(Q9WebServer, IdleConnectionsDoNotKeepABrowserWaiting)
{
    const size_t kChildren = 8;
    WebProcess web(Q9WEB_BINARY);
    web.SetEnv("Q9WEBMAXCHILDREN", std::to_string(kChildren));
    web.SetEnv("Q9WEBHEADTIMEOUT", "2");
    ASSERT_TRUE(web.Start({"-a"}));
    std::vector<int> idle;
    for (size_t i = 0; i < kChildren + kChildren / 2; ++i) {
        int fd = ConnectFrom(i % 2 ? "127.0.0.3" : "127.0.0.4", web.Port());
        ASSERT_GE(fd, 0) << strerror(errno);
        idle.push_back(fd);
    }
    // Each sends part of a head once connected, and stops.
    for (int fd : idle) {
        pollfd p = {fd, POLLOUT, 0};
        ASSERT_EQ(poll(&p, 1, WebProcess::kLimitMs), 1);
        (void)!send(fd, "GET / HTTP/1.0\r\nHo", 19, MSG_NOSIGNAL);
    }
    // They hold every child they may before the browser comes.
    const size_t held = kChildren - q9wProcess::KeptFree(kChildren);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(WebProcess::kLimitMs));
    while (web.Children().size() < held && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(web.Children().size(), held);
    auto start = std::chrono::steady_clock::now();
    std::string answer = web.Request(kGet);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(StatusLine(answer), "HTTP/1.0 200 OK");
    EXPECT_LE(seconds, 15.0);
    for (int fd : idle)
        close(fd);
    ASSERT_TRUE(web.Stop());
}

// Seventy slow connections from one address (readers that never read
// their page, bodies that stop after their first bytes) hold at most
// half of the children; as many more as there are children wait for
// those, the others are answered 503 at once; and a browser at another
// address is answered while the slow ones still hold their children
// (which they would for minutes), within 5 seconds. Four children show
// it as well as the default 64, at a fraction of the cost.
TEST(Q9WebServer, SlowClientsOfOneAddressLeaveChildrenForAnother)
{
    const size_t kChildren = 4, kShare = kChildren / 2, kSlow = 70;
    TestServer server(Q9_SOURCE_DIR);
    std::string why;
    ASSERT_TRUE(server.StartModel(BigFileDepot(), &why)) << why;
    WebProcess web(Q9WEB_BINARY);
    web.SetEnv("Q9WEBRATEGRACE", "600"); // the slow ones hold their children
    web.SetEnv("Q9WEBMAXCHILDREN", std::to_string(kChildren));
    web.SetEnv("Q9WEBIDLETIMEOUT", "600");
    web.SetEnv("Q9WEBTIMEOUT", "600");
    ASSERT_TRUE(web.Start({"-a", "-u", "alice", "-c", "ws", "-p", server.Address()}));
    std::vector<int> slow;
    for (size_t i = 0; i < kSlow; ++i) {
        int fd = ConnectFrom("127.0.0.1", web.Port());
        ASSERT_GE(fd, 0) << strerror(errno);
        slow.push_back(fd);
    }
    // (A connection refused at once may be closed before its request.)
    for (size_t i = 0; i < kSlow; ++i)
        SendWhenConnected(slow[i], i % 2 ? kBigPage : kStoppedBody);
    // Until every slow connection is held by a child, waits for one (as
    // many as there are children) or is refused.
    size_t refused = 0;
    std::vector<pid_t> held;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(WebProcess::kLimitMs));
    while (std::chrono::steady_clock::now() < until) {
        refused = 0;
        for (int fd : slow)
            refused += Arrived(fd).compare(0, 25, "HTTP/1.0 503 Service Unav") == 0;
        held = web.Children();
        if (refused + held.size() + kChildren >= kSlow)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(held.size(), kShare);
    EXPECT_EQ(refused, kSlow - kShare - kChildren);

    // The browser at another address.
    auto start = std::chrono::steady_clock::now();
    int browser = ConnectFrom("127.0.0.2", web.Port());
    ASSERT_GE(browser, 0);
    ASSERT_TRUE(
        SendWhenConnected(browser, "GET /roadmap?ac=21 HTTP/1.0\r\nHost: localhost\r\n\r\n"));
    bool complete = false;
    std::string answer = web.ReadAnswer(browser, 60000, &complete);
    double seconds = SecondsSince(start);
    EXPECT_TRUE(complete);
    EXPECT_EQ(StatusLine(answer), "HTTP/1.0 200 OK") << answer.substr(0, 300);
    // Answered while every slow connection's child still holds on.
    for (pid_t p : held)
        EXPECT_FALSE(Ended(p)) << "a slow child ended before the browser was answered";
    EXPECT_LT(seconds, 5.0) << "the browser waited for the slow ones";
    RecordProperty("answered_in_ms", (int)(seconds * 1000));
    close(browser);
    // The slow ones finish: the bodies go away, the readers read their
    // pages to the end (those that waited are served meanwhile); every
    // child ends with its request.
    std::vector<int> readers;
    for (size_t i = 0; i < kSlow; ++i) {
        if (i % 2)
            readers.push_back(slow[i]);
        else
            close(slow[i]);
    }
    EXPECT_TRUE(ReadAllToTheEnd(readers));
    for (int fd : readers)
        close(fd);
    for (pid_t p : held)
        EXPECT_TRUE(WaitForEnd(p));
    ASSERT_TRUE(web.Stop());
}

// A connection that waited for its address's share is served once a
// child of its address ends, and its answer ends with its own child: a
// child started while it waited (for another address) keeps no copy of it
// open.
TEST(Q9WebServer, AConnectionThatWaitedIsAnsweredWhole)
{
    WebProcess web(Q9WEB_BINARY);
    web.SetEnv("Q9WEBRATEGRACE", "600"); // the slow ones hold their children
    web.SetEnv("Q9WEBMAXCHILDREN", "2"); // one for each address
    web.SetEnv("Q9WEBHEADTIMEOUT", "600");
    ASSERT_TRUE(web.Start({"-a"}));
    const char kPart[] = "GET / HTTP/1.0\r\nHo";
    int first = ConnectFrom("127.0.0.1", web.Port());
    ASSERT_TRUE(SendWhenConnected(first, kPart));
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(WebProcess::kLimitMs));
    while (web.Children().size() < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Waits for the first one's child; accepted before the next (the
    // listen queue keeps their order).
    int waiting = ConnectFrom("127.0.0.1", web.Port());
    ASSERT_TRUE(
        SendWhenConnected(waiting, "GET /roadmap?ac=21 HTTP/1.0\r\nHost: localhost\r\n\r\n"));
    int other = ConnectFrom("127.0.0.3", web.Port());
    ASSERT_TRUE(SendWhenConnected(other, kPart));
    while (web.Children().size() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(web.Children().size(), 2u);
    EXPECT_TRUE(Arrived(waiting).empty());
    close(first);
    bool complete = false;
    std::string answer = web.ReadAnswer(waiting, WebProcess::kLimitMs, &complete);
    EXPECT_EQ(StatusLine(answer), "HTTP/1.0 200 OK");
    EXPECT_TRUE(complete) << "the answer does not end";
    close(waiting);
    close(other);
    ASSERT_TRUE(web.Stop());
}

// A connection that moves no byte for the idle limit ends, and its child
// with it: a reader that never reads its page (q9web's buffers full), a
// body that stops coming. Each child ends within 30 seconds of the last
// byte its connection moved (at the idle limit of 2 seconds here).
TEST(Q9WebServer, SlowConnectionsEndSoonAfterTheyStopMoving)
{
    TestServer server(Q9_SOURCE_DIR);
    std::string why;
    ASSERT_TRUE(server.StartModel(BigFileDepot(), &why)) << why;
    WebProcess web(Q9WEB_BINARY);
    web.SetEnv("Q9WEBIDLETIMEOUT", "2");
    web.SetEnv("Q9WEBTIMEOUT", "600");
    ASSERT_TRUE(web.Start({"-a", "-u", "alice", "-c", "ws", "-p", server.Address()}));
    const int kEach = 3;
    std::vector<int> readers, bodies;
    auto firstSent = std::chrono::steady_clock::now();
    for (int i = 0; i < kEach; ++i) {
        readers.push_back(ConnectFrom("127.0.0.1", web.Port()));
        bodies.push_back(ConnectFrom("127.0.0.1", web.Port()));
        ASSERT_GE(readers.back(), 0);
        ASSERT_GE(bodies.back(), 0);
        ASSERT_TRUE(SendWhenConnected(readers.back(), kBigPage));
        ASSERT_TRUE(SendWhenConnected(bodies.back(), kStoppedBody));
    }
    // The readers' pages fill the buffers: their children wait to send.
    // Every child is noted as it is seen (one may end before the last
    // starts).
    auto until = firstSent + std::chrono::milliseconds(int(WebProcess::kLimitMs));
    std::set<pid_t> children;
    for (;;) {
        size_t arrived = 0;
        for (int fd : readers)
            arrived += !Arrived(fd).empty();
        for (pid_t p : web.Children())
            children.insert(p);
        if ((arrived == readers.size() && children.size() >= 2 * kEach) ||
            std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(children.size(), 2u * kEach);
    // Every child ends within 30 seconds of the first request sent (which
    // is before the last byte any connection moved).
    until = firstSent + std::chrono::seconds(30);
    for (;;) {
        size_t ended = 0;
        for (pid_t p : children)
            ended += Ended(p);
        if (ended == children.size() || std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (pid_t p : children)
        EXPECT_TRUE(Ended(p)) << "child " << p << " still serves a connection that stopped";
    // The readers saw their connection end before the page's end.
    for (int fd : readers) {
        bool complete = false;
        std::string page = web.ReadAnswer(fd, 10000, &complete);
        EXPECT_TRUE(complete);
        EXPECT_EQ(StatusLine(page), "HTTP/1.0 200 OK");
        EXPECT_EQ(page.find("</Html>"), std::string::npos) << "the whole page went out";
        close(fd);
    }
    for (int fd : bodies) {
        EXPECT_EQ(StatusLine(web.ReadAnswer(fd, 10000)), "HTTP/1.0 408 Request Timeout");
        close(fd);
    }
    ASSERT_TRUE(web.Stop());
}

namespace {

// Reads fd until the peer closes it or limitMs pass; complete: closed.
std::string ReadToEnd(int fd, int limitMs, bool *complete)
{
    std::string all;
    *complete = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd p = {fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, (int)left.count()) <= 0)
            return all;
        char buf[16384];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            *complete = n == 0 || errno == ECONNRESET;
            return all;
        }
        all.append(buf, (size_t)n);
    }
}

// A connection that trickles: a body that sends one byte, or a reader
// that takes one byte of its page, every interval.
struct Trickle {
    const char *from;
    bool reader;
    int fd = -1;
    std::chrono::steady_clock::time_point next;
};

} // namespace

// Clients at two addresses that trickle (bodies that send, and readers
// that take, a byte every 5 seconds: never idle for the idle limit) fill
// every child; a body comes back at once when answered, a reader (which
// cannot tell that its child ended while its page waits unread) comes
// again beside the old one every 5 seconds. Each of their children ends
// within 20 seconds all the same, and a browser at a third address is
// answered throughout, each page within 10 seconds (a few on an idle
// machine; without the rule it waits as long as the trickles last). The
// grace time is cut to a second to keep the test short; the rate is the
// default.
TEST(Q9WebServer, TricklingClientsLeaveChildrenForAThirdAddress)
{
    using Clock = std::chrono::steady_clock;
    const size_t kChildren = 8;
    const auto kInterval = std::chrono::seconds(5);
    const auto kRun = std::chrono::seconds(15);
    TestServer server(Q9_SOURCE_DIR);
    std::string why;
    ASSERT_TRUE(server.StartModel(BigFileDepot(), &why)) << why;
    WebProcess web(Q9WEB_BINARY);
    web.SetEnv("Q9WEBMAXCHILDREN", std::to_string(kChildren));
    web.SetEnv("Q9WEBIDLETIMEOUT", "600");
    web.SetEnv("Q9WEBTIMEOUT", "600");
    web.SetEnv("Q9WEBRATEGRACE", "1");
    ASSERT_TRUE(web.Start({"-a", "-u", "alice", "-c", "ws", "-p", server.Address()}));
    const int port = web.Port();
    const std::string body = "POST /@md=d@//depot/?ac=83 HTTP/1.0\r\nHost: localhost\r\n"
                             "Content-Length: 1000\r\n\r\n";

    // Three bodies and a reader from each address: as many as there are
    // children, each address at its share.
    std::vector<Trickle> slow, old;
    for (const char *from : {"127.0.0.3", "127.0.0.4"})
        for (bool reader : {false, false, false, true})
            slow.push_back(Trickle{from, reader, -1, Clock::now()});
    auto open = [&](Trickle &t) {
        t.fd = ConnectFrom(t.from, port);
        t.next = Clock::now() + kInterval;
        return t.fd >= 0 && SendWhenConnected(t.fd, t.reader ? kBigPage : body);
    };
    for (Trickle &t : slow)
        ASSERT_TRUE(open(t)) << strerror(errno);

    // The browser at the third address, one page after the other.
    std::vector<double> probes;
    auto start = Clock::now();
    std::thread browser([&] {
        while (Clock::now() < start + kRun) {
            auto asked = Clock::now();
            int fd = ConnectFrom("127.0.0.5", port);
            bool complete = false;
            std::string answer;
            if (fd >= 0 &&
                SendWhenConnected(fd, "GET /roadmap?ac=21 HTTP/1.0\r\nHost: localhost\r\n\r\n"))
                answer = ReadToEnd(fd, 60000, &complete);
            if (fd >= 0)
                close(fd);
            // The seconds it took; -1 when it was not answered.
            probes.push_back(complete && StatusLine(answer) == "HTTP/1.0 200 OK"
                                 ? std::chrono::duration<double>(Clock::now() - asked).count()
                                 : -1);
        }
    });

    // Every child of q9web, from when it was first seen to its end.
    std::map<pid_t, std::pair<Clock::time_point, Clock::time_point>> children;
    auto track = [&] {
        auto now = Clock::now();
        for (pid_t p : web.Children())
            children.emplace(p, std::make_pair(now, Clock::time_point()));
        for (auto &c : children)
            if (c.second.second == Clock::time_point() && Ended(c.first))
                c.second.second = now;
    };
    auto allEnded = [&] {
        for (auto &c : children)
            if (c.second.second == Clock::time_point())
                return false;
        return true;
    };
    // The trickles go on until the browser is done and every child seen
    // has ended (or a minute more has passed).
    auto limit = start + kRun + std::chrono::seconds(60);
    size_t reopenFailed = 0;
    for (bool running = true; Clock::now() < limit && (running || !allEnded());) {
        running = Clock::now() < start + kRun;
        track();
        std::vector<pollfd> ps;
        for (Trickle &t : slow)
            ps.push_back({t.fd, (short)(t.reader ? 0 : POLLIN), 0});
        poll(ps.data(), ps.size(), 100);
        auto now = Clock::now();
        for (size_t i = 0; i < slow.size(); ++i) {
            Trickle &t = slow[i];
            // A body answered (its 408) comes back at once.
            if (!t.reader && t.fd >= 0 && (ps[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                close(t.fd);
                t.fd = -1;
                if (running && !open(t))
                    ++reopenFailed;
                continue;
            }
            if (t.fd < 0 || now < t.next)
                continue;
            t.next += kInterval;
            if (!t.reader) {
                (void)!send(t.fd, "x", 1, MSG_NOSIGNAL);
                continue;
            }
            old.push_back(t);
            t.fd = -1;
            if (running && !open(t))
                ++reopenFailed;
        }
        // The readers take a byte each interval.
        for (Trickle &t : old) {
            if (now < t.next)
                continue;
            t.next += kInterval;
            char c;
            (void)!recv(t.fd, &c, 1, MSG_DONTWAIT);
        }
    }
    browser.join();
    EXPECT_EQ(reopenFailed, 0u);
    EXPECT_TRUE(allEnded()) << "a trickling connection still holds its child";
    EXPECT_GE(children.size(), 2 * kChildren) << "the trickles did not come back";
    for (auto &c : children)
        if (c.second.second != Clock::time_point())
            EXPECT_LE(std::chrono::duration<double>(c.second.second - c.second.first).count(), 20.0)
                << "child " << c.first;
    EXPECT_GE(probes.size(), 3u);
    double slowest = 0;
    for (size_t i = 0; i < probes.size(); ++i) {
        EXPECT_TRUE(probes[i] >= 0 && probes[i] <= 10.0)
            << "page " << i << " of the browser at the third address: " << probes[i] << " s";
        slowest = probes[i] > slowest ? probes[i] : slowest;
    }
    RecordProperty("pages", (int)probes.size());
    RecordProperty("slowest_page_ms", (int)(slowest * 1000));
    RecordProperty("children", (int)children.size());
    for (std::vector<Trickle> *all : {&slow, &old})
        for (Trickle &t : *all)
            if (t.fd >= 0)
                close(t.fd);
    ASSERT_TRUE(web.Stop());
}

namespace {

// How a holding connection of the next tests holds its child: a body that
// sends, or a reader that takes, just above the minimum rate (honest:
// never cut), or a trickle of either below it (cut past the grace).
enum class HoldBy { Body, Reader, TrickleBody, TrickleReader, Nothing };

const char kRoadmap[] = "GET /roadmap?ac=21 HTTP/1.0\r\nHost: localhost\r\n\r\n";

// A loopback address of its own for each client number.
std::string Loopback(int n) { return "127.0.0." + std::to_string(n); }

} // namespace

// Addresses that hold children with clients just above the minimum rate
// (bodies that send, and readers that take, 1.2 times it) and with
// trickles below it (bodies, which come back as soon as they are ended,
// and readers), hold every child they may; a new address's pages are
// answered throughout, each within 5 seconds (at once by the rule;
// without it a new address waits until a holder's child ends, for as long
// as the bodies' time limit).
// Two holding addresses and a third, then eight and a ninth, each with as
// few children as leave more kept free than there are holding addresses.
// The honest ones are never cut; the trickles are. The run's settings
// are short (a grace of 3 seconds, which a test that is not scheduled for
// a while still keeps; a rate of 2000 bytes a second), the bodies' time
// limit long, and the listen queue long enough for all the connections at
// once.
TEST(Q9WebChildrenKeptFree, HoldersJustAboveTheRateLeaveChildrenForANewAddress)
{
    using Clock = std::chrono::steady_clock;
    const int64_t kMinRate = 2000, kAbove = kMinRate * 12 / 10;
    const auto kRun = std::chrono::seconds(6);
    const HoldBy kEach[] = {HoldBy::Body,   HoldBy::Body,        HoldBy::Reader,
                            HoldBy::Reader, HoldBy::TrickleBody, HoldBy::TrickleReader};
    // Each holding address opens the connections of kEach `sets` times:
    // more than its share of the children.
    struct Row {
        int holders;
        int children;
        int sets;
    } rows[] = {{2, 12, 2}, {8, 36, 1}};
    TestServer server(Q9_SOURCE_DIR);
    std::string why;
    ASSERT_TRUE(server.StartModel(BigFileDepot(1000), &why)) << why;
    const std::string bodyHead = "POST /@md=d@//depot/?ac=83 HTTP/1.0\r\nHost: localhost\r\n"
                                 "Content-Length: 1000000\r\n\r\n";
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.holders) + " holding addresses, " +
                     std::to_string(row.children) + " children");
        ASSERT_GT(q9wProcess::KeptFree(row.children), row.holders);
        WebProcess web(Q9WEB_BINARY);
        web.SetEnv("Q9WEBMAXCHILDREN", std::to_string(row.children));
        web.SetEnv("Q9WEBMINRATE", std::to_string(kMinRate));
        web.SetEnv("Q9WEBRATEGRACE", "3");
        web.SetEnv("Q9WEBTIMEOUT", "600");
        ASSERT_TRUE(web.Start(
            {"-a", "-u", "alice", "-c", "ws", "-p", server.Address(), "-v", "net.backlog=512"}));
        const int port = web.Port();
        PacedPeers peers;
        // The kind of each holding connection; a retired one (the new
        // address's, every reader at the end) reads on to its end.
        std::vector<HoldBy> kind;
        std::vector<bool> retired;
        auto open = [&](int holder, HoldBy by) {
            bool isBody = by == HoldBy::Body || by == HoldBy::TrickleBody;
            int64_t pace = by == HoldBy::TrickleBody     ? 4
                           : by == HoldBy::TrickleReader ? 40
                                                         : kAbove;
            peers.Open(Loopback(10 + holder), port, isBody ? bodyHead : std::string(kBigPage),
                       isBody ? 1000000 : 0, pace);
            kind.push_back(by);
            retired.push_back(false);
        };
        for (int h = 0; h < row.holders; ++h)
            for (int set = 0; set < row.sets; ++set)
                for (HoldBy by : kEach)
                    open(h, by);
        size_t honestCut = 0, trickleEnds = 0;
        // One turn of the holders: an ended one comes back at once; an
        // honest one that the server ended after its answer began (a 408
        // for a body, a reader's page before its end) was cut.
        auto holdersTurn = [&](bool running) {
            peers.Turn();
            for (size_t i = 0; i < kind.size(); ++i) {
                if (!peers[i].ended || retired[i])
                    continue;
                std::string status = peers[i].StatusLine();
                bool honest = kind[i] == HoldBy::Body || kind[i] == HoldBy::Reader;
                bool pageCut = status == "HTTP/1.0 200 OK" &&
                               peers[i].last.find("</Html>") == std::string::npos;
                if (honest && (status == "HTTP/1.0 408 Request Timeout" ||
                               (kind[i] == HoldBy::Reader && pageCut)))
                    ++honestCut;
                trickleEnds += !honest;
                if (running)
                    peers.Reopen(i, port);
                else
                    retired[i] = true;
            }
        };
        // They come to hold every child they may (the trickles' children
        // come and go).
        const size_t held = row.children - q9wProcess::KeptFree(row.children);
        size_t most = 0;
        auto until = Clock::now() + std::chrono::milliseconds(int(WebProcess::kLimitMs));
        while (most < held && Clock::now() < until) {
            holdersTurn(true);
            most = std::max(most, web.Children().size());
        }
        ASSERT_GE(most, held);

        // The new address, one page after the other; the seconds each
        // took (-1: not answered).
        std::vector<double> probes;
        size_t probe = peers.Open(Loopback(10 + row.holders), port, kRoadmap, 0, 0, 0);
        kind.push_back(HoldBy::Nothing);
        retired.push_back(true);
        auto start = Clock::now();
        auto limit = start + kRun + std::chrono::seconds(30);
        while (Clock::now() < limit) {
            holdersTurn(true);
            if (!peers[probe].ended)
                continue;
            bool answered = peers[probe].StatusLine() == "HTTP/1.0 200 OK";
            probes.push_back(answered ? peers[probe].Seconds() : -1);
            if (Clock::now() >= start + kRun)
                break;
            peers.Reopen(probe, port, 0);
        }
        ASSERT_TRUE(peers[probe].ended) << "the last page of the new address is not answered";
        EXPECT_GE(probes.size(), 3u);
        double slowest = 0;
        for (size_t i = 0; i < probes.size(); ++i) {
            EXPECT_TRUE(probes[i] >= 0 && probes[i] <= 5.0)
                << "page " << i << " of the new address: " << probes[i] << " s";
            slowest = std::max(slowest, probes[i]);
        }
        EXPECT_EQ(honestCut, 0u) << "a client above the rate was cut";
        EXPECT_GE(trickleEnds, 1u) << "no trickle was ended";
        RecordProperty("slowest_page_ms_" + std::to_string(row.holders), (int)(slowest * 1000));
        // The bodies go; the readers read to their pages' ends, so that
        // every child ends with its request.
        for (size_t i = 0; i < kind.size(); ++i) {
            if (kind[i] == HoldBy::Body || kind[i] == HoldBy::TrickleBody)
                peers.Close(i);
            peers[i].perSecond = 0;
        }
        until = Clock::now() + std::chrono::seconds(60);
        while (!peers.AllEnded() && Clock::now() < until)
            holdersTurn(false);
        EXPECT_TRUE(peers.AllEnded()) << "a reader's page does not end";
        ASSERT_TRUE(web.Stop());
    }
}

// Connections that send nothing, from more addresses than the children
// kept free, each back as soon as the server ends it, hold every child; a
// new address is answered within 10 seconds all the same: while every
// child is busy, a connection that has sent no byte gives its child up
// after a fifth of the head's time limit (2 of the 10 seconds here;
// without that, the new address waits for the head's whole time limit of
// the idle connections ahead of it, round after round: five times as many
// as there are children, some 30 seconds).
TEST(Q9WebChildrenKeptFree, IdleConnectionsOfManyAddressesLeaveRoomForANewOne)
{
    const int kChildren = 8, kAddresses = 20, kEach = 2;
    WebProcess web(Q9WEB_BINARY);
    web.SetEnv("Q9WEBMAXCHILDREN", std::to_string(kChildren));
    web.SetEnv("Q9WEBHEADTIMEOUT", "10");
    ASSERT_TRUE(web.Start({"-a"}));
    const int port = web.Port();
    PacedPeers peers;
    for (int a = 0; a < kAddresses; ++a)
        for (int i = 0; i < kEach; ++i)
            peers.Open(Loopback(20 + a), port, "", 0, 0, 0);
    auto idleTurn = [&] {
        peers.Turn();
        for (size_t i = 0; i < (size_t)(kAddresses * kEach); ++i)
            if (peers[i].ended)
                peers.Reopen(i, port, 0);
    };
    // They come to hold every child.
    size_t most = 0;
    auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(int(WebProcess::kLimitMs));
    while ((int)most < kChildren && std::chrono::steady_clock::now() < until) {
        idleTurn();
        most = std::max(most, web.Children().size());
    }
    ASSERT_GE((int)most, kChildren);
    size_t probe = peers.Open(Loopback(20 + kAddresses), port, kRoadmap, 0, 0, 0);
    until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!peers[probe].ended && std::chrono::steady_clock::now() < until)
        idleTurn();
    EXPECT_EQ(peers[probe].StatusLine(), "HTTP/1.0 200 OK");
    EXPECT_LE(peers[probe].Seconds(), 10.0);
    RecordProperty("answered_in_ms", (int)(peers[probe].Seconds() * 1000));
    for (size_t i = 0; i < peers.Size(); ++i)
        peers.Close(i);
    ASSERT_TRUE(web.Stop());
}

// GET, HEAD and POST are served; other methods get 501; HEAD gets the
// head of the GET answer and no body; a bare request line without a
// version is answered at once, not at the head's time limit.
TEST(Q9WebServer, MethodsTable)
{
    WebProcess web(Q9WEB_BINARY);
    web.SetEnv("Q9WEBHEADTIMEOUT", "600");
    ASSERT_TRUE(web.Start({"-b"}));
    for (const char *method : {"PUT", "DELETE", "OPTIONS", "TRACE", "PATCH", "BREW"}) {
        SCOPED_TRACE(method);
        std::string answer = web.Request(
            std::string(method) + " /x HTTP/1.0\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(StatusLine(answer), "HTTP/1.0 501 Not Implemented");
        EXPECT_NE(answer.find("Only GET, HEAD and POST requests are served."), std::string::npos)
            << answer;
    }
    std::string get = web.Request("GET /@md=d@//depot/?ac=21 HTTP/1.0\r\nHost: localhost\r\n\r\n");
    std::string head =
        web.Request("HEAD /@md=d@//depot/?ac=21 HTTP/1.0\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(StatusLine(get), "HTTP/1.0 200 OK");
    EXPECT_GT(get.size(), HeadOf(get).size() + 4);
    EXPECT_EQ(head, HeadOf(get) + "\r\n\r\n");

    int fd = web.Connect();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WebProcess::SendAll(fd, "GET /@md=d@//depot/?ac=21\r\n"));
    bool complete = false;
    std::string bare = web.ReadAnswer(fd, WebProcess::kLimitMs, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(StatusLine(bare), "HTTP/1.0 200 OK") << bare.substr(0, 300);
    close(fd);
    ASSERT_TRUE(web.Stop());
}

TEST(Q9WebServer, RequestLimitsAnswerWithOneCompleteResponse)
{
    TempDir dir;
    std::string log = dir.path + "/requests.log";
    WebProcess web(Q9WEB_BINARY);
    web.SetEnv("Q9WEBHOSTS", "web"); // the name its requests give
    web.SetEnv("Q9WEBMAXBODY", "1000");
    web.SetEnv("Q9WEBHEADTIMEOUT", "2");
    web.SetEnv("Q9WEBTIMEOUT", "1");
    ASSERT_TRUE(web.Start({"-a", "-L", log}));
    struct Case {
        std::string request;
        std::string status;
    } cases[] = {
        {"GET / HTTP/1.0\r\nX: " + std::string(70 * 1024, 'x') + "\r\n\r\n",
         "HTTP/1.0 431 Request Header Fields Too Large"},
        {"POST / HTTP/1.0\r\nContent-Length: 1001\r\n\r\n" + std::string(1001, 'b'),
         "HTTP/1.0 413 Payload Too Large"},
        {"POST / HTTP/1.0\r\nContent-Length: 4x\r\n\r\nabcd", "HTTP/1.0 400 Bad Request"},
        {"POST / HTTP/1.0\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\nabcd",
         "HTTP/1.0 400 Bad Request"},
        {"POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n",
         "HTTP/1.0 501 Not Implemented"},
        {"GET / HTTP/1.0\r\nHost: localhost", "HTTP/1.0 408 Request Timeout"},
        {"POST / HTTP/1.0\r\nContent-Length: 10\r\n\r\nabc", "HTTP/1.0 408 Request Timeout"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        std::string answer = web.Request(c.request);
        EXPECT_EQ(StatusLine(answer), c.status);
        size_t body = answer.find("\r\n\r\n");
        ASSERT_NE(body, std::string::npos);
        EXPECT_NE(answer.find("Content-Length: " + std::to_string(answer.size() - body - 4)),
                  std::string::npos);
        EXPECT_NE(answer.find("\r\nX-Frame-Options: SAMEORIGIN\r\n"
                              "X-Content-Type-Options: nosniff\r\n"),
                  std::string::npos);
    }
    // A body at the limit is read whole and the request served (a post
    // from a page of this server).
    std::string atLimit = web.Request("POST / HTTP/1.0\r\nHost: web:8080\r\n"
                                      "Origin: http://web:8080\r\nContent-Length: 1000\r\n\r\n" +
                                      std::string(1000, 'b'));
    EXPECT_EQ(StatusLine(atLimit), "HTTP/1.0 200 OK");
    ASSERT_TRUE(web.Stop());
    std::string text = ReadFile(log);
    for (const char *refused :
         {"Refused: 431 Request Header Fields Too Large.", "Refused: 413 Payload Too Large.",
          "Refused: 400 Bad Request.", "Refused: 501 Not Implemented.",
          "Refused: 408 Request Timeout."})
        EXPECT_NE(text.find(std::string("Command not run.\n") + refused), std::string::npos)
            << refused << "\n"
            << text.substr(0, 2000);
}

TEST(Q9WebServer, RequestLogLeavesCredentialsOut)
{
    TempDir dir;
    std::string log = dir.path + "/requests.log";
    // The request reaches its page only with a server to connect to.
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(""));
    WebProcess web(Q9WEB_BINARY);
    ASSERT_TRUE(web.Start({"-a", "-L", log, "-v", "net=5", "-p", server.Address()}));
    // The address has its state block: one without is redirected to the
    // saved defaults before the log line.
    std::string request = "GET /@md=d@/depot/a%20b?ac=21 HTTP/1.0\r\n"
                          "Host: localhost:8080\r\n"
                          "Authorization: Basic c2VjcmV0LXVzZXI6aHVudGVyMg==\r\n"
                          "Proxy-Authorization: Basic cHJveHk6cHc=\r\n"
                          "Cookie: Q9WDefaults=@md=d@; Q9W8080=bG9naW4tc2VjcmV0; x=1\r\n"
                          "Cookie: Q9W=YW5vdGhlci1zZWNyZXQ=\r\n"
                          "User-Agent: 100% test\r\n\r\n";
    int64_t before = DateTime::Now();
    EXPECT_EQ(StatusLine(web.Request(request)), "HTTP/1.0 200 OK");
    int64_t after = DateTime::Now();
    ASSERT_TRUE(web.Stop());
    std::string text = ReadFile(log);
    EXPECT_EQ(text.find("Q9Web info:\n\t"), 0u) << text;
    // The entry starts with the day-date of its request in the local zone.
    bool dated = false;
    for (int64_t t = before; t <= after && !dated; ++t) {
        char date[DateTime::BufSize];
        DateTime(t).FormatDayDate(date);
        std::string want = std::string("Q9Web info:\n\t") + date + "\nFrom: ";
        dated = text.compare(0, want.size(), want) == 0;
    }
    EXPECT_TRUE(dated) << text.substr(0, 200);
    EXPECT_NE(text.find("\nFrom: 127.0.0.1\n"
                        "get: /@md=d@/depot/a%20b?ac=21 HTTP/1.0\n"
                        "host: localhost:8080\n"
                        "cookie: Q9WDefaults=@md=d@; Q9W8080=; x=1\n"
                        "cookie: Q9W=\n"
                        "user-agent: 100% test\n"
                        "User: "),
              std::string::npos)
        << text;
    for (const std::string &where : {text, web.Out(), web.Err()})
        for (const char *secret : {"c2VjcmV0LXVzZXI6aHVudGVyMg", "cHJveHk6cHc", "bG9naW4tc2VjcmV0",
                                   "YW5vdGhlci1zZWNyZXQ", "uthorization"})
            EXPECT_EQ(where.find(secret), std::string::npos) << secret << " in:\n" << where;
    // The debug output of the connection was there, without the bytes.
    EXPECT_NE(web.Out().find("NetBuffer rcv"), std::string::npos) << web.Out();
}

// A head line with terminal control sequences reaches the log as escapes:
// a terminal that shows the log obeys none of them (the C1 controls
// neither, alone or in their UTF-8 form), a backslash the browser sent
// cannot pass for an escape, and the log's lines end in its own LF only.
TEST(Q9WebServer, RequestLogEscapesControlBytes)
{
    TempDir dir;
    std::string log = dir.path + "/requests.log";
    WebProcess web(Q9WEB_BINARY);
    ASSERT_TRUE(web.Start({"-a", "-L", log, "-p", "127.0.0.1:1"}));
    web.Request("GET /x HTTP/1.0\r\nHost: localhost\r\n"
                "User-Agent: a\x1b[2J\x1b]0;pwned\x07 \\x1b\x7f\r\n"
                "X-\x1b[31mName: v\tw\r\n"
                "X-C1: \x9b" "2J \xc2\x9b" "31m \x85 \xc3\xa9\r\n\r\n");
    ASSERT_TRUE(web.Stop());
    std::string text = ReadFile(log);
    EXPECT_NE(text.find("\nuser-agent: a\\x1b[2J\\x1b]0;pwned\\x07 \\\\x1b\\x7f\n"
                        "x-\\x1b[31mname: v\\x09w\n"
                        "x-c1: \\x9b" "2J \xc2\\x9b" "31m \\x85 \xc3\xa9\n"),
              std::string::npos)
        << text;
    // The entry's own line ends, and the tab after its first line, are
    // the only control bytes of the log.
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = (unsigned char)text[i];
        bool indent = c == '\t' && i > 0 && text[i - 1] == '\n';
        EXPECT_TRUE((c >= 0x20 && c != 0x7f && (c < 0x80 || c > 0x9f)) || c == '\n' || indent)
            << "byte " << (int)c << " at " << i << " in:\n"
            << text;
    }
}

TEST(Q9WebServer, PasswordIsHiddenFromTheArgumentList)
{
    WebProcess web(Q9WEB_BINARY);
    ASSERT_TRUE(web.Start({"-b", "-P", "pass-word-1", "-Ppass-word-2"}));
    std::string cmdline = ReadFile("/proc/" + std::to_string(web.Pid()) + "/cmdline");
    EXPECT_NE(cmdline.find("-b"), std::string::npos);
    EXPECT_EQ(cmdline.find("pass-word"), std::string::npos) << cmdline;
    EXPECT_NE(cmdline.find(std::string("-P") + '\0' + "***********"), std::string::npos);
    ASSERT_TRUE(web.Stop());
}

TEST(Q9WebServer, InetdModeServesOneRequestOnStandardInput)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    Args args = {"-i", "-a", "-M", "-u", "x"};
    for (auto &u : WebProcess::UserArgs())
        args.push_back(u);
    WebProcess web(Q9WEB_BINARY);
    ASSERT_TRUE(web.Launch(args, sv[1]));
    close(sv[1]);
    ASSERT_TRUE(WebProcess::SendAll(sv[0], kGet));
    bool complete = false;
    std::string answer = web.ReadAnswer(sv[0], WebProcess::kLimitMs, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(StatusLine(answer), "HTTP/1.0 200 OK");
    ASSERT_TRUE(web.WaitForExit());
    EXPECT_EQ(web.ExitStatus(), 0);
    // No banner; the notice after the listener went to standard error.
    EXPECT_EQ(web.Out(), "");
    EXPECT_EQ(web.Err(), "Starting in multiuser mode: ignoring -u and -c\n");
    close(sv[0]);
}

TEST(Q9WebServer, RootServesAsTheSwitchedUser)
{
    if (!IsRoot())
        GTEST_SKIP() << "needs root";
    struct passwd *pw = getpwnam("nobody");
    ASSERT_NE(pw, nullptr);
    WebProcess web(Q9WEB_BINARY);
    ASSERT_TRUE(web.Start({"-a", "-U", "nobody"}));
    int idle = web.Connect();
    ASSERT_GE(idle, 0);
    EXPECT_EQ(StatusLine(web.Request(kGet)), "HTTP/1.0 200 OK");
    EXPECT_EQ(WebProcess::UidOf(web.Pid()), (int)pw->pw_uid);
    // The child of the finished request may be gone by the time it is
    // read; the child that holds the idle connection is still there.
    int checked = 0;
    for (pid_t child : web.Children()) {
        int uid = WebProcess::UidOf(child);
        if (uid == -1)
            continue;
        EXPECT_EQ(uid, (int)pw->pw_uid);
        ++checked;
    }
    EXPECT_GE(checked, 1);
    EXPECT_NE(web.Out().find("User: nobody,"), std::string::npos) << web.Out();
    close(idle);
    ASSERT_TRUE(web.Stop());
}

// A request log at a device (a null device of the test's own, as an
// operator's -L /dev/null) is written as it is: its mode stays, and a
// server that gave up root still starts and serves.
TEST(Q9WebServer, RequestLogAtADeviceServesAndKeepsItsMode)
{
    if (!IsRoot())
        GTEST_SKIP() << "needs root (a device node of its own, -U)";
    TempDir dir;
    std::string null = dir.path + "/null";
    struct stat machine = {};
    ASSERT_EQ(stat("/dev/null", &machine), 0);
    ASSERT_EQ(mknod(null.c_str(), S_IFCHR | 0666, machine.st_rdev), 0);
    ASSERT_EQ(chmod(null.c_str(), 0666), 0);
    int probe = open(null.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0)
        GTEST_SKIP() << "the temporary folder's file system takes no devices";
    close(probe);
    WebProcess web(Q9WEB_BINARY);
    ASSERT_TRUE(web.Start({"-a", "-U", "nobody", "-L", null})) << web.Out();
    EXPECT_EQ(StatusLine(web.Request(kGet)), "HTTP/1.0 200 OK");
    ASSERT_TRUE(web.Stop());
    struct stat after = {};
    ASSERT_EQ(stat(null.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, (mode_t)(S_IFCHR | 0666));
}

// The request context inside the real program: the redirect that carries a
// state taken from the Referer, its status for a form post, head lines
// that no browser text can split, the Host check, and the request log's
// icon rule.
TEST(Q9WebRequest, StateFromTheRefererIsRedirected)
{
    WebProcess web(Q9WEB_BINARY);
    web.SetEnv("Q9WEBHOSTS", "web"); // the name its requests give
    ASSERT_TRUE(web.Start({"-b"}));
    struct Case {
        const char *what;
        std::string request;
        std::string head;
    } cases[] = {
        {"object URL",
         std::string("GET /depot/a/x.c HTTP/1.0\r\nHost: web:8080\r\n") + kReferer + "\r\n",
         "HTTP/1.0 302 Found\r\nContent-Length: 0\r\n"
         "location: http://web:8080/@md=d&cd=//depot/a/&dw=c@//depot/a/x.c"},
        {"form post",
         std::string("POST /depot/a/x.c HTTP/1.0\r\nHost: web:8080\r\n") + kReferer +
             "Content-Length: 3\r\n\r\na=b",
         "HTTP/1.0 303 See Other\r\nContent-Length: 0\r\n"
         "location: http://web:8080/@md=d&cd=//depot/a/&dw=c@//depot/a/x.c"},
        // The configured host is then this server's own: a Referer
        // naming another one is not taken.
        {"a Host with markup gives way to the configured one",
         std::string("GET /depot/a/x.c HTTP/1.0\r\nHost: w\"><script>\r\n") + kReferer + "\r\n",
         "HTTP/1.0 200 OK"},
        {"a page of another site",
         "GET /depot/a/x.c HTTP/1.0\r\nHost: web:8080\r\nReferer: "
         "http://evil.example:8080/@md=d&cl=other&pgc=y@//depot/?ac=83\r\n\r\n",
         "HTTP/1.0 200 OK"},
        {"favicon", std::string("GET /favicon.ico HTTP/1.0\r\nHost: web:8080\r\n") + kReferer +
                        "\r\n",
         "HTTP/1.0 200 OK"},
        {"another action",
         std::string("GET /depot/a/x.c?ac=21 HTTP/1.0\r\nHost: web:8080\r\n") + kReferer + "\r\n",
         "HTTP/1.0 200 OK"},
    };
    for (const Case &c : cases) {
        std::string head = HeadOf(web.Request(c.request));
        EXPECT_EQ(head.find("<script>"), std::string::npos) << head;
        EXPECT_EQ(head.substr(0, c.head.size()), c.head) << c.what;
    }
    ASSERT_TRUE(web.Stop());
}

// Line breaks the browser smuggles into a state value, a path or the
// Host never split a head line.
TEST(Q9WebRequest, NoLineBreakReachesTheHead)
{
    WebProcess web(Q9WEB_BINARY);
    web.SetEnv("Q9WEBHOSTS", "web"); // the name its requests give
    ASSERT_TRUE(web.Start({"-b"}));
    std::vector<std::string> requests = {
        "GET /depot/a%0D%0ASet-Cookie:%20evil=1/x.c HTTP/1.0\r\nHost: web:8080\r\n" +
            std::string(kReferer) + "\r\n",
        "GET /depot/x.c HTTP/1.0\r\nHost: web:8080\r\nReferer: "
        "http://web:8080/@md=d&dw=%0D%0ASet-Cookie:%20evil=1&pgc=y@//depot/?ac=83\r\n\r\n",
        "GET /depot/x%0a%0dLocation:%20http://evil/ HTTP/1.0\r\nHost: web:8080\r\n" +
            std::string(kReferer) + "\r\n",
    };
    for (const std::string &r : requests) {
        std::string head = HeadOf(web.Request(r));
        ASSERT_EQ(head.find("HTTP/1.0 302 Found\r\n"), 0u) << head;
        std::istringstream lines(head);
        std::string line;
        int count = 0;
        const char *const starts[] = {"HTTP/1.0 302 Found\r", "Content-Length: 0\r", "location: "};
        while (std::getline(lines, line)) {
            if (count < 3) {
                EXPECT_EQ(line.find(starts[count]), 0u) << line;
            }
            ++count;
        }
        EXPECT_EQ(count, 3) << head;
        for (size_t i = 0; i + 1 < head.size(); ++i) {
            if (head[i] == '\r' || head[i] == '\n') {
                EXPECT_TRUE(head[i] == '\r' ? head[i + 1] == '\n' : head[i - 1] == '\r') << head;
            }
        }
    }
    ASSERT_TRUE(web.Stop());
}

TEST(Q9WebRequest, IconRequestsAreNotLogged)
{
    TempDir dir;
    std::string log = dir.path + "/requests.log";
    // The request reaches its page only with a server to connect to.
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(""));
    WebProcess web(Q9WEB_BINARY);
    web.SetEnv("Q9WEBHOSTS", "web"); // the name its requests give
    ASSERT_TRUE(web.Start({"-b", "-L", log, "-p", server.Address()}));
    web.Request("GET /plusBoxIcon?ac=20 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    web.Request("GET /depot/?ac=22 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    ASSERT_TRUE(web.Stop());
    std::string text = ReadFile(log);
    EXPECT_EQ(text.find("plusBoxIcon"), std::string::npos) << text;
    // A request that reaches its page logs its user before the page.
    EXPECT_NE(text.find("get: /depot/?ac=22 HTTP/1.0\nhost: web:8080\nUser: "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Command not run."), std::string::npos) << text;
}

TEST(Q9WebRequest, SettingsAreChecked)
{
    WebProcess web(Q9WEB_BINARY);
    web.SetEnv("Q9WEBDEADLINE", "soon");
    ASSERT_TRUE(web.Start({"-b"}));
    ASSERT_TRUE(web.Stop());
    EXPECT_NE(web.Out().find("Warning: Q9WEBDEADLINE must be a positive whole number; using 300."),
              std::string::npos)
        << web.Out();
}
