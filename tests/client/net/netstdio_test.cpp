// The command pipe: a child's standard input and output as the
// transport, the end of its stream, the child reaped, shell syntax, the
// listening side on descriptor 0, and the whole client against the test
// server in its standard-input/output mode.
#include "client/net/netstdio.h"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client/client.h"
#include "support/msgs.h"
#include "sys/timer.h"
#include "tests/client/clienttest.h"
#include "tests/client/net/nettest.h"
#include "tests/lib/testserver.h"

using namespace nettest;

namespace {

// Error output from Create and Connect stays in e, and t is null when Connect failed, so t has to
// be checked before use. Members are destroyed in reverse order, which closes the transport before
// the endpoint that reaps the child.
struct Pipe {
    std::unique_ptr<NetEndPoint> ep;
    std::unique_ptr<NetTransport> t;
    Error e;

    explicit Pipe(const std::string &port)
    {
        ep.reset(NetEndPoint::Create(port.c_str(), &e));
        EXPECT_FALSE(e.Test()) << Fmt(e);
        t.reset(ep->Connect(&e));
    }
    int Pid() const { return static_cast<NetStdioEndPoint *>(ep.get())->GetChildPid(); }
};

// A stream may deliver one message in several pieces, so this reads until want bytes have come or
// Receive returns 0 or less. Every call offers the whole buffer, so the result can be longer than
// want.
std::string ReceiveAll(NetTransport *t, size_t want, Error *e)
{
    std::string got;
    char buf[4096];
    while (got.size() < want) {
        int n = t->Receive(buf, (int)sizeof buf, e);
        if (n <= 0)
            break;
        got.append(buf, n);
    }
    return got;
}

// Once the endpoint has waited for the child, waitpid finds no such child and fails with ECHILD. A
// child still running would give 0, and one ended but not yet collected would give its pid, so
// both count as not reaped.
bool Reaped(int pid)
{
    int status;
    return waitpid(pid, &status, WNOHANG) == -1 && errno == ECHILD;
}

class NeverAlive : public KeepAlive {
  public:
    int IsAlive() override { return 0; }
};

} // namespace

TEST(NetStdio, ACatChildEchoesWhatIsSent)
{
    WaitGuard guard;
    Pipe p("rsh:cat");
    ASSERT_TRUE(p.t) << Fmt(p.e);
    EXPECT_GT(p.Pid(), 0);
    p.t->Send("hello pipe", 10, &p.e);
    EXPECT_EQ(ReceiveAll(p.t.get(), 10, &p.e), "hello pipe");
    EXPECT_FALSE(p.e.Test()) << Fmt(p.e);
    // A socket pair has no network address; both calls share one text.
    StrBuf *a = p.t->GetAddress(NAF_PORT);
    EXPECT_EQ(S(*a), "unknown");
    StrBuf *b = p.t->GetPeerAddress(NAF_PORT);
    EXPECT_EQ(a, b);
    EXPECT_EQ(S(*b), "unknown");
    EXPECT_EQ(p.t->GetSendBufferSize(), 2048);
    EXPECT_EQ(p.t->IsAlive(), 1);
    EXPECT_EQ(p.ep->GetHost(), nullptr);
    EXPECT_EQ(p.ep->IsSingleConnection(), 1);

    // Closing ends the child; deleting the endpoint reaps it.
    int pid = p.Pid();
    // cat exits when its input ends, so the transport goes first. The pid is read before this
    // because Pid() needs the endpoint.
    p.t.reset();
    p.ep.reset();
    EXPECT_TRUE(Reaped(pid));
}

TEST(NetStdio, ACommandThatExitsAtOnceEndsTheStreamCleanly)
{
    WaitGuard guard;
    Pipe p("rsh:true");
    ASSERT_TRUE(p.t) << Fmt(p.e);
    char buf[16];
    // The command neither reads nor writes, so Receive waits until its exit closes the far end,
    // then returns 0 with no Error set.
    EXPECT_EQ(p.t->Receive(buf, sizeof buf, &p.e), 0);
    EXPECT_FALSE(p.e.Test()) << Fmt(p.e);
    EXPECT_EQ(p.t->IsAlive(), 0);
    int pid = p.Pid();
    p.ep.reset();
    EXPECT_TRUE(Reaped(pid));
}

TEST(NetStdio, ACommandThatCannotStartIsReported)
{
    Pipe p("rsh:/no/such/program -i");
    EXPECT_EQ(p.t, nullptr);
    EXPECT_EQ(Fmt(p.e), "Execution Failed: /no/such/program -i: No such file or directory");
}

TEST(NetStdio, ShellSyntaxRunsThroughTheShellAndOnlyThen)
{
    // Plain words separated by spaces run directly. A pipe, redirection, variable, quote,
    // semicolon, &&, backquote or tilde needs a shell to interpret it, and one of them is enough.
    struct Case {
        const char *command;
        bool shell;
    } cases[] = {
        {"cat", false},
        {"ssh -p 2222 host q9d -i", false},
        {"server -r /srv/root -p host:2468", false},
        {"cat | tr a-z A-Z", true},
        {"server -i 2>/dev/null", true},
        {"server -r $HOME/root", true},
        {"server -J 'x y'", true},
        {"server \"x y\"", true},
        {"a; b", true},
        {"a && b", true},
        {"echo `id`", true},
        {"server -r ~/root", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NetStdioEndPoint::NeedsShell(StrRef(c.command)), c.shell) << c.command;

    WaitGuard guard;
    // head stops after five bytes, so tr meets the end of its input and writes out PIPED while our
    // sending side is still open.
    Pipe p("rsh:head -c 5 | tr a-z A-Z");
    ASSERT_TRUE(p.t) << Fmt(p.e);
    p.t->Send("piped", 5, &p.e);
    EXPECT_EQ(ReceiveAll(p.t.get(), 5, &p.e), "PIPED");
}

// cat has been sent nothing and so writes nothing, which leaves each Receive waiting until its own
// limit ends it. The result is 0 in all three cases, as at the end of the stream, so the Error is
// what tells them apart.
TEST(NetStdio, WaitsEndWhenTheCallerCancelsOrTheLimitPasses)
{
    {
        Pipe p("rsh:cat");
        ASSERT_TRUE(p.t);
        NeverAlive never;
        p.t->SetKeepAlive(&never);
        char c;
        Error e;
        EXPECT_EQ(p.t->Receive(&c, 1, &e), 0);
        EXPECT_EQ(Fmt(e), "TCP receive interrupted by client.");
    }
    {
        Tunables t("net.maxwait=1");
        Pipe p("rsh:cat");
        ASSERT_TRUE(p.t);
        char c;
        Error e;
        EXPECT_EQ(p.t->Receive(&c, 1, &e), 0);
        EXPECT_EQ(Fmt(e), "TCP receive exceeded maximum configured duration of 1 seconds.");
    }
    {
        Pipe p("rsh:cat");
        ASSERT_TRUE(p.t);
        Deadline d;
        d.Start(1);
        p.t->SetDeadline(&d);
        char c;
        Error e;
        EXPECT_EQ(p.t->Receive(&c, 1, &e), 0);
        EXPECT_TRUE(e.CheckId(MsgRpc::Deadline)) << Fmt(e);
    }
}

TEST(NetStdio, SendingToAChildThatIsGoneFails)
{
    WaitGuard guard;
    Pipe p("rsh:true");
    ASSERT_TRUE(p.t);
    char c;
    p.t->Receive(&c, 1, &p.e); // the child has ended
    // Waiting for the end of the stream first makes sure this send meets a closed peer instead of
    // racing with the child's exit.
    std::string big(1 << 20, 'x');
    Error e;
    p.t->Send(big.data(), (int)big.size(), &e);
    EXPECT_TRUE(e.CheckId(MsgRpc::TcpSend)) << Fmt(e);
    EXPECT_NE(Fmt(e).find("write: socket stdio: "), std::string::npos) << Fmt(e);
}

TEST(NetStdio, AcceptServesDescriptorZeroAtOnce)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int saved = dup(0);
    dup2(pair[0], 0);
    close(pair[0]);
    {
        Error e;
        std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create("rsh", &e));
        EXPECT_EQ(S(*ep->GetListenAddress(NAF_PORT)), "unknown");
        ep->TestListen(&e);
        EXPECT_EQ(ep->PortDiffers("2468"), 0);
        // Nothing has arrived, and Accept does not wait for it.
        std::unique_ptr<NetTransport> t(ep->Accept(&e));
        ASSERT_TRUE(t);
        EXPECT_FALSE(e.Test());
        ASSERT_TRUE(RawWrite(pair[1], "in"));
        EXPECT_EQ(ReceiveAll(t.get(), 2, &e), "in");
        t->Send("out", 3, &e);
        EXPECT_EQ(RawRead(pair[1], 3), "out");
        // Ending our direction leaves the other open.
        t->ShutdownSend();
        EXPECT_EQ(RawRead(pair[1], 10), "");
        ASSERT_TRUE(RawWrite(pair[1], "more"));
        EXPECT_EQ(ReceiveAll(t.get(), 4, &e), "more");
    }
    // The block above has already destroyed the transport and the endpoint, so neither can touch
    // descriptor 0 after it is restored.
    dup2(saved, 0);
    close(saved);
    close(pair[1]);
}

// Listening points standard output at standard error, so that stray
// output cannot mix with the protocol; it runs in a child of its own.
TEST(NetStdio, ListeningSendsStandardOutputToStandardError)
{
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t child = fork();
    if (child == 0) {
        // This comes before Listen, which points descriptor 1 at whatever descriptor 2 is by then:
        // the pipe the parent reads.
        dup2(err[1], 2);
        Error e;
        NetEndPoint *ep = NetEndPoint::Create("rsh", &e);
        ep->Listen(&e);
        // signal() returns the previous handler, so setting the default is how the child learns
        // what Listen installed. Both messages are nine bytes long, so one length serves either.
        bool ignored = signal(SIGPIPE, SIG_DFL) == SIG_IGN && signal(SIGINT, SIG_DFL) == SIG_IGN;
        if (write(1, ignored ? "to stderr" : "signals!!", 9) != 9)
            _exit(2);
        // _exit skips the exit handlers and buffered output that the fork copied from the test
        // program.
        _exit(e.Test() ? 1 : 0);
    }
    // With the parent's copy of the write end closed, a child that dies early gives RawRead an end
    // of stream instead of an endless wait.
    close(err[1]);
    std::string got = RawRead(err[0], 9);
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(got, "to stderr");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The whole client over the pipe: the test server is the child, serving
// one connection on its standard input and output.
TEST(NetStdio, TheClientRunsCommandsThroughACommandPipe)
{
    clienttest::ScopedEnv env;
    clienttest::TempDir dir;
    env.Set("HOME", dir.path);
    std::string scenario = dir.Write("scenario.txt", "command info\n"
                                                     "    send client-OutputInfo data=piped\n");
    std::string transcript = dir.Path("transcript.jsonl");
    std::string port = "rsh:" + TestServerPython() + " -B " + Q9_SOURCE_DIR +
                       "/tests/server/q9testserver.py --stdio --transcript " + transcript + " " +
                       scenario;
    // The +4 skips the rsh: prefix. A path holding, say, a quote would send the command through a
    // shell, and the child might then not be the server itself, so the test stops here.
    ASSERT_FALSE(NetStdioEndPoint::NeedsShell(StrRef(port.c_str() + 4))) << port;

    auto client = std::make_unique<Client>();
    client->SetPort(port.c_str());
    client->SetUser("tester");
    Error e;
    client->Init(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    clienttest::RecordingUser ui;
    client->Run("info", &ui);
    EXPECT_EQ(ui.Joined(), "info 0 piped\ndone\n");
    EXPECT_EQ(client->Release(&e), 0) << Fmt(e);
    client.reset(); // reaps the server
    // The transcript is read after the client is gone, when the server has ended and written its
    // last lines.
    std::string log = clienttest::ReadFile(transcript);
    EXPECT_NE(log.find("\"func\": \"user-info\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"reason\": \"release2\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"failures\": 0"), std::string::npos) << log;
}
