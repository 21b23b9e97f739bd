/*
 * Exercises Rpc connections against a scripted TestServer, against a second Rpc served in a
 * thread, and with no peer that answers. The handlers in testCalls record what reaches them in the
 * global seen, which each Conn clears before it connects. A test runs commands, then compares seen
 * and the send and receive errors kept by the connection; the server's own record of messages is
 * read after Stop. In the duplex tests the handlers run on the serving thread, so seen is read
 * only after that thread has been joined.
 */
#include "client/rpc.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "support/msgs.h"
#include "tests/client/clienttest.h"
#include "tests/client/net/nettest.h"
#include "tests/lib/testserver.h"

using namespace nettest;
using Clock = std::chrono::steady_clock;

namespace {

// What the test's handlers saw.
struct Seen {
    std::vector<std::string> info;
    std::vector<std::string> messages;
    // Texts of the failures that the dispatch passed to the errorHandler row, formatted at once
    // because the Error belongs to the caller.
    std::vector<std::string> errors;
    // The variable "x" as test-Nest sees it after its inner dispatch has returned.
    std::vector<std::string> afterNest;
    // Calls that reached Data, whether through testCalls or through the table added by Grow.
    int data = 0;
    int grown = 0;
    // Assigns a fresh object, so a field added later is reset too.
    void Clear() { *this = Seen(); }
} seen;

bool IsNumber(const std::string &s)
{
    // The empty string needs its own test: find_first_not_of finds nothing in it and would let it
    // pass as a number.
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// The text form of a count of milliseconds: ".045", "1.23", "12.3", "123".
bool IsMillis(const std::string &s)
{
    // Only the first point is taken out below, so a text with two of them still fails: "1.2."
    // becomes "12." and is no number.
    size_t dot = s.find('.');
    if (dot == std::string::npos)
        return IsNumber(s);
    // With a point the text has exactly three digits and the point, wherever it stands: ".045"
    // gives "" + "045", "12.3" gives "12" + "3".
    return s.size() == 4 && IsNumber(s.substr(0, dot) + s.substr(dot + 1));
}

std::string Var(Rpc *rpc, const char *name)
{
    StrPtr *v = rpc->GetVar(name);
    return v ? S(*v) : "<none>";
}

void OutputInfo(Rpc *rpc, Error *) { seen.info.push_back(Var(rpc, "data")); }

void Message(Rpc *rpc, Error *)
{
    // The message travels as variables of the call: fmt0="%a% went wrong" with a=it is rebuilt
    // here and formatted as "it went wrong".
    Error e;
    e.UnMarshallDict(rpc);
    seen.messages.push_back(Fmt(e));
}

void ErrorHandler(Rpc *, Error *e) { seen.errors.push_back(Fmt(*e)); }

// Dispatches again from inside a handler, then looks at its own call.
void Nest(Rpc *rpc, Error *)
{
    // The inner dispatch handles the messages that follow this call, so its variables are replaced
    // by theirs for a while. Reading "x" afterwards shows whether the outer call's own variables
    // are back.
    rpc->Dispatch(0);
    seen.afterNest.push_back(Var(rpc, "x"));
}

void Fails(Rpc *, Error *e) { e->Set(MsgRpc::Read); }

// Differs from Fails in severity: the error handler gets this one with a line in front that names
// the function, while the text set by Fails arrives unchanged.
void FailsFatally(Rpc *, Error *e) { e->Set(MsgRpc::TooBig); }

void Data(Rpc *, Error *) { ++seen.data; }

// Adds a table whose row of "test-Grow" is Data's.
void Grow(Rpc *rpc, Error *)
{
    // Static, so the rows outlive this handler; the service goes on dispatching after it returns.
    static const RpcDispatch grown[] = {{"test-Grow", Data}, {nullptr, nullptr}};
    ++seen.grown;
    // The table is added while a dispatch on the same service is running, and its row has to win
    // over the "test-Grow" row of testCalls from the next call on.
    rpc->GetService()->AddDispatchTable(grown);
}

// The null row ends the table, as no length is passed with it. The errorHandler row is for the
// dispatch itself: a peer that calls it by name is told that it is unregistered.
const RpcDispatch testCalls[] = {
    {"client-OutputInfo", OutputInfo},
    {"client-Message", Message},
    {"test-Nest", Nest},
    {"test-Fails", Fails},
    {"test-FailsFatally", FailsFatally},
    {"test-Data", Data},
    {"test-Grow", Grow},
    {"errorHandler", ErrorHandler},
    {nullptr, nullptr},
};

// One client connection to a port.
struct Conn {
    // Declared before rpc, which is built on its address: members are destroyed in reverse order,
    // so the Rpc goes first.
    RpcService svc;
    std::unique_ptr<Rpc> rpc;
    // Collects the failures of SetEndpoint and Connect; a test that needs the connection checks it
    // before going on.
    Error e;

    explicit Conn(const std::string &port, bool connect = true)
    {
        // Has to come before the connect. In the duplex tests the serving thread writes to seen
        // once calls arrive, and a later clear would race with it or lose counts.
        seen.Clear();
        svc.SetEndpoint(port.c_str(), &e);
        svc.AddDispatchTable(testCalls);
        // These two go out with the first call, in the protocol message, in the order they are set
        // here.
        svc.SetProtocol("cmpfile", "");
        svc.SetProtocol("client", "71");
        rpc.reset(new Rpc(&svc));
        if (connect)
            rpc->Connect(&e);
    }
    void Run(const char *command)
    {
        // "info" becomes "user-info", which the script of the server answers under "command info".
        std::string func = std::string("user-") + command;
        rpc->Invoke(func.c_str());
        // Handles the whole answer and returns at the server's release, or earlier when the
        // connection fails or the call was refused.
        rpc->Dispatch(0);
    }
    void Release()
    {
        // Tells the server that the client is done before the connection closes. Tests whose
        // connection has failed call Disconnect alone.
        rpc->Invoke("release2");
        rpc->Disconnect();
    }
};

std::vector<std::pair<std::string, std::string>> Named(const TestServerRecord *r)
{
    // Leaves out "func" and the nameless positional arguments, so that a flush1 and the flush2
    // answering it can be compared although their functions differ.
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &v : r->vars)
        if (!v.first.empty() && v.first != "func")
            out.push_back(v);
    return out;
}

class RpcServer : public ::testing::Test {
  protected:
    // Bounds every wait of the client, so that a fault fails the test
    // instead of hanging it.
    Tunables guard{"net.maxwait=10"};
    // Does nothing for a test until Start is given a script. Declared after guard, so it is
    // destroyed while the limit still holds.
    TestServer server{Q9_SOURCE_DIR};
};

TEST_F(RpcServer, ACommandWithCompressionAndFlushMarks)
{
    // Each run of "info" brings three outputs and two flush marks. The second mark carries a
    // himark, which has to come back in the answer too.
    ASSERT_TRUE(server.Start("compress\n"
                             "command info\n"
                             "    send client-OutputInfo data=hello\n"
                             "    flush1\n"
                             "    send client-OutputInfo data=world\n"
                             "    flush1 himark=2000\n"
                             "    send client-OutputInfo data=repeat:500:abcdefgh\n"));
    Conn c(server.Address());
    ASSERT_FALSE(c.e.Test()) << Fmt(c.e);
    c.rpc->SetVar("user", "bob");
    // An empty name makes a positional argument, which the server reports through Args().
    c.rpc->SetVar("", "-l");
    c.Run("info");
    EXPECT_FALSE(c.rpc->GetRecvError()->Test()) << Fmt(*c.rpc->GetRecvError());
    EXPECT_FALSE(c.rpc->GetSendError()->Test()) << Fmt(*c.rpc->GetSendError());
    ASSERT_EQ(seen.info.size(), 3u);
    EXPECT_EQ(seen.info[0], "hello");
    EXPECT_EQ(seen.info[1], "world");
    // The value is 500 times 8, so 4000 bytes. Comparing inside EXPECT_TRUE keeps a failure from
    // printing both texts in full.
    EXPECT_TRUE(seen.info[2] == [] {
        std::string s;
        for (int i = 0; i < 500; ++i)
            s += "abcdefgh";
        return s;
    }());
    // A second command on the same connection.
    c.Run("info");
    // Only a new Conn clears seen, so the second run adds its three entries to the first three.
    EXPECT_EQ(seen.info.size(), 6u);
    c.Release();
    ASSERT_TRUE(server.Stop());

    auto in = server.Received();
    ASSERT_FALSE(in.empty());
    // Exactly one protocol message, before anything else.
    EXPECT_EQ(in[0]->func, "protocol");
    // Two commands were run, yet the protocol message belongs to the connection and not to each
    // call.
    EXPECT_EQ(server.Received("protocol").size(), 1u);
    EXPECT_EQ(in[0]->Get("cmpfile"), "");
    EXPECT_EQ(in[0]->Get("client"), "71");
    EXPECT_TRUE(IsNumber(in[0]->Get("sndbuf"))) << in[0]->Get("sndbuf");
    EXPECT_TRUE(IsNumber(in[0]->Get("rcvbuf"))) << in[0]->Get("rcvbuf");
    EXPECT_FALSE(in[0]->compressed);

    auto cmds = server.Received("user-info");
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0]->Get("user"), "bob");
    EXPECT_EQ(cmds[0]->Args(), std::vector<std::string>{"-l"});
    // The send buffer was emptied: the second command carries nothing.
    EXPECT_FALSE(cmds[1]->Has("user"));

    // Both directions were switched to compression.
    EXPECT_EQ(server.Received("compress2").size(), 1u);
    EXPECT_FALSE(server.Received("compress2")[0]->compressed);
    EXPECT_EQ(server.Events("compress").size(), 2u);

    // Every flush1 came back as a flush2 with the same values.
    auto flush1 = server.Sent("flush1");
    auto flush2 = server.Received("flush2");
    // Two marks for each of two commands. Both sizes are asserted because the loop indexes the two
    // lists together.
    ASSERT_EQ(flush1.size(), 4u);
    ASSERT_EQ(flush2.size(), 4u);
    for (size_t i = 0; i < flush1.size(); ++i) {
        EXPECT_EQ(Named(flush2[i]), Named(flush1[i]));
        EXPECT_TRUE(flush2[i]->compressed);
    }
    // Index 1 is the second mark of the first command, the one sent with himark=2000.
    EXPECT_EQ(flush2[1]->Get("himark"), "2000");

    // No flush marks of the client's own: it only waited.
    EXPECT_EQ(server.Received("flush1").size(), 0u);
    EXPECT_EQ(server.Received("release2").size(), 1u);
}

TEST_F(RpcServer, TheClientCanStartCompression)
{
    ASSERT_TRUE(server.Start("command info\n"
                             "    send client-OutputInfo data=squeezed\n"));
    Conn c(server.Address());
    ASSERT_FALSE(c.e.Test()) << Fmt(c.e);
    Error e;
    // Called before any command, so it also shows the order at the start: the protocol message
    // still goes first, then compress1, then the compressed command.
    c.rpc->StartCompression(&e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    c.Run("info");
    EXPECT_EQ(seen.info, std::vector<std::string>{"squeezed"});
    c.Release();
    ASSERT_TRUE(server.Stop());
    auto in = server.Received();
    // Guards the indexes 0 to 2 used below.
    ASSERT_GE(in.size(), 3u);
    EXPECT_EQ(in[0]->func, "protocol");
    EXPECT_EQ(in[1]->func, "compress1");
    // The peer can only switch after reading this message, so it has to leave uncompressed itself.
    EXPECT_FALSE(in[1]->compressed);
    EXPECT_EQ(in[2]->func, "user-info");
    EXPECT_TRUE(in[2]->compressed);
    EXPECT_EQ(server.Sent("compress2").size(), 1u);
}

TEST_F(RpcServer, AnUnknownFunctionReachesTheErrorHandlerAndTheConnectionGoesOn)
{
    // errorHandler does have a row in testCalls; the script calls it by name to show that a peer
    // cannot reach it that way.
    ASSERT_TRUE(server.Start("command info\n"
                             "    send no-such-function x=1\n"
                             "    send errorHandler\n"
                             "    send client-OutputInfo data=after\n"));
    Conn c(server.Address());
    c.Run("info");
    EXPECT_EQ(seen.errors,
              (std::vector<std::string>{"Internal function 'no-such-function' unregistered!",
                                        "Internal function 'errorHandler' unregistered!"}));
    EXPECT_EQ(seen.info, std::vector<std::string>{"after"});
    // A call without a row is a failure of that call only. The receive side keeps no error, which
    // lets the second run work.
    EXPECT_FALSE(c.rpc->GetRecvError()->Test());
    c.Run("info");
    EXPECT_EQ(seen.info.size(), 2u);
    // Two refused calls in each of two runs.
    EXPECT_EQ(seen.errors.size(), 4u);
    c.Release();
    ASSERT_TRUE(server.Stop());
}

// Each call goes to the row of its own function, however long the run
// of another function before it was: names one byte longer or shorter
// than the last one called are unknown, and a table added later takes the
// calls of the names it holds from then on, also in the middle of a run of
// one function (its first call adds the table that takes the next).
TEST_F(RpcServer, EachCallGoesToTheRowOfItsOwnFunction)
{
    ASSERT_TRUE(server.Start("command info\n"
                             "    send client-OutputInfo data=a\n"
                             "    send client-OutputInfo data=b\n"
                             "    send test-Data\n"
                             "    send client-OutputInfo data=c\n"
                             "    send client-OutputInfoX data=longer\n"
                             "    send client-OutputInf data=shorter\n"
                             "    send client-OutputInfo data=d\n"
                             "    send test-Grow\n"
                             "    send test-Grow\n"
                             "    send test-Grow\n"));
    Conn c(server.Address());
    c.Run("info");
    // "c" comes after another function and "d" after two unknown names, so the right row has to be
    // found again after each change.
    EXPECT_EQ(seen.info, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(seen.errors,
              (std::vector<std::string>{"Internal function 'client-OutputInfoX' unregistered!",
                                        "Internal function 'client-OutputInf' unregistered!"}));
    // test-Data once, then test-Grow's first call adds the table whose row
    // takes the other two.
    EXPECT_EQ(seen.grown, 1);
    EXPECT_EQ(seen.data, 1 + 2);
    c.Release();
    ASSERT_TRUE(server.Stop());
}

TEST_F(RpcServer, HandlerFailuresGoToTheErrorHandlerFatalOnesNamed)
{
    ASSERT_TRUE(server.Start("command info\n"
                             "    send test-Fails\n"
                             "    send test-FailsFatally\n"
                             "    send client-Message code0=855638017 fmt0=\"%a% went wrong\" "
                             "a=it\n"));
    Conn c(server.Address());
    c.Run("info");
    // Neither failure ends the dispatch, not even the fatal one: the client-Message that follows
    // is still handled.
    EXPECT_EQ(seen.errors, (std::vector<std::string>{"RpcTransport: partial message read",
                                                     "Operation 'test-FailsFatally' failed.\n"
                                                     "Rpc buffer too big to send!"}));
    EXPECT_EQ(seen.messages, std::vector<std::string>{"it went wrong"});
    c.Release();
    ASSERT_TRUE(server.Stop());
}

TEST_F(RpcServer, WithoutAnErrorHandlerFailuresGoToTheLog)
{
    ASSERT_TRUE(server.Start("command info\n"
                             "    send no-such-function\n"
                             "    send client-OutputInfo data=still\n"));
    // No Conn is made here, so nothing else clears what an earlier test left behind.
    seen.Clear();
    RpcService svc;
    Error e;
    svc.SetEndpoint(server.Address().c_str(), &e);
    // Conn cannot be used because its table has an errorHandler row. Without that row the failure
    // text goes to standard error.
    static const RpcDispatch plain[] = {{"client-OutputInfo", OutputInfo}, {nullptr, nullptr}};
    svc.AddDispatchTable(plain);
    Rpc rpc(&svc);
    rpc.Connect(&e);
    testing::internal::CaptureStderr();
    rpc.Invoke("user-info");
    rpc.Dispatch(0);
    std::string log = testing::internal::GetCapturedStderr();
    // Searches instead of comparing, as the log may put more around the message.
    EXPECT_NE(log.find("Internal function 'no-such-function' unregistered!"), std::string::npos)
        << log;
    EXPECT_EQ(seen.info, std::vector<std::string>{"still"});
    rpc.Invoke("release2");
    rpc.Disconnect();
    ASSERT_TRUE(server.Stop());
}

TEST_F(RpcServer, ReleaseInsideANestedDispatchEndsTheOuterOneToo)
{
    // There is one release for two running dispatches: the inner one, started by test-Nest, is the
    // one that reads it.
    ASSERT_TRUE(server.Start("command info\n"
                             "    send test-Nest x=outer\n"
                             "    send client-OutputInfo x=inner data=inside\n"
                             "    release\n"
                             "command second\n"
                             "    send client-OutputInfo data=next\n"));
    Conn c(server.Address());
    auto start = Clock::now();
    c.Run("info");
    // If the outer dispatch did not end with the inner one, it would wait for more input until
    // net.maxwait of 10 seconds; 5 seconds tells the two apart.
    EXPECT_LT(Seconds(start), 5.0);
    EXPECT_EQ(seen.info, std::vector<std::string>{"inside"});
    // The handler still sees its own call's variables.
    EXPECT_EQ(seen.afterNest, std::vector<std::string>{"outer"});
    // Dispatching starts afresh afterwards.
    c.Run("second");
    // A release remembered for good would end this second dispatch before "next" was handled.
    EXPECT_EQ(seen.info, (std::vector<std::string>{"inside", "next"}));
    c.Release();
    ASSERT_TRUE(server.Stop());
}

TEST_F(RpcServer, InvokingProtocolItselfSendsNoExtraProtocolMessage)
{
    ASSERT_TRUE(server.Start(""));
    Conn c(server.Address());
    c.rpc->SetVar("mine", "1");
    // Takes the place of the message that the connection would otherwise send ahead of its first
    // call.
    c.rpc->Invoke("protocol");
    c.Run("info");
    c.Release();
    ASSERT_TRUE(server.Stop());
    auto protocol = server.Received("protocol");
    ASSERT_EQ(protocol.size(), 1u);
    EXPECT_EQ(protocol[0]->Get("mine"), "1");
    // The buffer sizes are added only to the protocol message that the connection makes by itself.
    EXPECT_FALSE(protocol[0]->Has("sndbuf"));
    // The default rule answered with an error.
    EXPECT_EQ(seen.messages,
              std::vector<std::string>{"Test server has no rule for command 'info'."});
}

TEST_F(RpcServer, TheProtocolMessageCarriesEveryProtocolVariableInOrder)
{
    ASSERT_TRUE(server.Start(""));
    Conn c(server.Address());
    // Set after the connect and still in time, because the message leaves with the first call. A
    // text without "=" becomes a name with an empty value.
    c.svc.SetProtocolText("tag");
    c.svc.SetProtocolText("api=99=x");
    // On the service a repeated name is added again: both "twice=a" and "twice=b" are sent, in
    // this order.
    c.svc.SetProtocol("twice", "a");
    c.svc.SetProtocol("twice", "b");
    // On the connection a repeated name replaces the earlier value, so only "prog=q9web" is sent,
    // and a cleared name is not sent at all.
    c.rpc->SetProtocolVar("prog", StrRef("first"));
    c.rpc->SetProtocolVar("prog", StrRef("q9web"));
    c.rpc->SetProtocolVar("gone", StrRef("x"));
    c.rpc->ClearProtocolVar("gone");
    c.Run("info");
    c.Release();
    ASSERT_TRUE(server.Stop());
    auto protocol = server.Received("protocol");
    ASSERT_EQ(protocol.size(), 1u);
    std::vector<std::string> names;
    // The buffer sizes depend on the system, so "n" stands in for their values; their place in the
    // order is still compared.
    for (const auto &v : protocol[0]->vars)
        names.push_back(v.first + "=" +
                        (v.first == "sndbuf" || v.first == "rcvbuf" ? "n" : v.second));
    EXPECT_EQ(names, (std::vector<std::string>{"cmpfile=", "client=71", "tag=", "api=99=x",
                                               "twice=a", "twice=b", "prog=q9web", "sndbuf=n",
                                               "rcvbuf=n", "func=protocol"}));
}

TEST_F(RpcServer, ACallAfterTheConnectionFailedSendsNothingAndKeepsNothing)
{
    // times=1 uses up the first rule with the first command, so the same command on the second
    // connection meets the second rule.
    ASSERT_TRUE(server.Start("command info times=1\n"
                             "    close\n"
                             "command info\n"
                             "    send client-OutputInfo data=again\n"));
    Conn c(server.Address());
    c.Run("info");
    EXPECT_EQ(Fmt(*c.rpc->GetRecvError()), "Partner exited unexpectedly.");
    c.rpc->SetVar("stale", "1");
    // Returns 0 because nothing was sent. It must also drop "stale" from the send buffer, or the
    // variable would go out with the next connection's first call.
    EXPECT_EQ(c.rpc->InvokeOne("user-info"), 0);
    // A new connection starts clean.
    c.rpc->Disconnect();
    Error e;
    // The same Rpc connects again; both the kept error and the send buffer have to start empty.
    c.rpc->Connect(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_FALSE(c.rpc->GetRecvError()->Test());
    c.Run("info");
    EXPECT_EQ(seen.info, std::vector<std::string>{"again"});
    c.Release();
    ASSERT_TRUE(server.Stop());
    auto cmds = server.Received("user-info");
    // The call refused between the two connections is not among them.
    ASSERT_EQ(cmds.size(), 2u);
    // Connections are counted from 1.
    EXPECT_EQ(cmds[1]->conn, 2);
    EXPECT_FALSE(cmds[1]->Has("stale"));
    // Each connection sent its own protocol message.
    EXPECT_EQ(server.Received("protocol").size(), 2u);
}

TEST_F(RpcServer, MalformedFramesFailTheReceiveSide)
{
    struct Case {
        const char *step;
        const char *message;
    } cases[] = {
        {"frame check=0c 66756e6300010000007800", "RpcTransport: partner is not a Quorvant "
                                                  "client/server."},
        {"raw 0b0b000000 66756e6300", "RpcTransport: partial message read"},
        {"frame 66756e6300010000007879", "RpcTransport: partner is not a Quorvant "
                                         "client/server."},
        {"frame 64617461000100000078 00", "Required parameter 'func' not set!"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.step);
        // Each case gets its own server, since the scripts differ and each one ends in a broken
        // connection.
        TestServer s(Q9_SOURCE_DIR);
        ASSERT_TRUE(s.Start(std::string("command info\n    ") + k.step + "\n    close\n"));
        Conn c(s.Address());
        c.Run("info");
        // What follows a refused frame is read as frames too, until the
        // received bytes are used up: the same refusal may come more
        // than once.
        std::string text = Fmt(*c.rpc->GetRecvError());
        // Compares the first line only. When there is no newline, find gives npos and substr takes
        // the whole text.
        EXPECT_EQ(text.substr(0, text.find('\n')), k.message);
        c.rpc->Disconnect();
        // Stop's result and this text are not checked: the script closes the connection in the
        // middle of a command.
        std::string failures;
        s.Stop(&failures);
    }
}

TEST_F(RpcServer, AcknowledgementsOutOfAnyRangeLeaveTheCountsUsable)
{
    // flush2 values come from the peer: extreme ones must neither wrap
    // the counts nor stop the connection.
    ASSERT_TRUE(server.Start("command info\n"
                             "    send flush2 fseq=-2147483648 rseq=-2147483648\n"
                             "    send flush2 fseq=2147483647 rseq=2147483647\n"
                             "    send flush2 fseq=2147483647 rseq=2147483647\n"
                             "    send client-OutputInfo data=after\n"));
    // The values are the limits of a 32-bit int. Plain subtraction fails at once: 0 minus
    // -2147483648 is 2147483648, one more than an int can hold.
    Conn c(server.Address());
    c.Run("info");
    EXPECT_EQ(seen.info, std::vector<std::string>{"after"});
    EXPECT_FALSE(c.rpc->GetRecvError()->Test()) << Fmt(*c.rpc->GetRecvError());
    // Acknowledgements of nothing outstanding are ignored: the counts
    // stay at zero.
    EXPECT_EQ(c.rpc->Unacknowledged(), 0);
    EXPECT_EQ(c.rpc->ReversePending(), 0);
    c.Release();
    ASSERT_TRUE(server.Stop());
}

// Message limits set for one test only.
struct MessageLimits {
    // The call is static, so the limits are not tied to one connection. The destructor passes 0
    // for both, the value the tests use for the limit they leave alone.
    MessageLimits(int receive, int send) { RpcTransport::SetMessageLimits(receive, send); }
    ~MessageLimits() { RpcTransport::SetMessageLimits(0, 0); }
};

// A message over the receive limit fails the receive side as soon as its
// header announces it: a compressed run of zeros is not inflated, and a
// forged length is not waited for. Nothing of it reaches a handler.
TEST_F(RpcServer, MessageOverTheReceiveLimitFailsTheConnection)
{
    struct Case {
        const char *what;
        std::string scenario;
        // The size that the header announces, as the error text prints it. 300037 is the value of
        // 300000 bytes, 10 bytes around it for "data" and 27 for "func" with its value: each
        // variable has a name, a zero byte, a four-byte length, the value and a zero byte.
        std::string size;
    } cases[] = {
        {"compressed zeros",
         "compress\n"
         "command info\n"
         "    send client-OutputInfo data=repeat:300000:\"\\0\"\n"
         "    send client-OutputInfo data=after\n",
         "300037"},
        {"forged length",
         "command info\n"
         "    frame 66756e6300 length=536870000\n"
         "    close\n",
         "536870000"},
    };
    // Set once for both cases, with only the receive side limited. Both sizes lie well above
    // 100000.
    MessageLimits limits(100000, 0);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        TestServer s(Q9_SOURCE_DIR);
        ASSERT_TRUE(s.Start(k.scenario));
        Conn c(s.Address());
        c.Run("info");
        EXPECT_EQ(Fmt(*c.rpc->GetRecvError()),
                  "Message of " + k.size + " bytes received is over the limit of 100000 bytes.");
        // This covers the "after" message of the first script too: nothing is dispatched once the
        // receive side has failed.
        EXPECT_TRUE(seen.info.empty());
        c.rpc->Disconnect();
        std::string failures;
        s.Stop(&failures);
    }
}

// A call over the send limit is refused before any byte of it leaves; the
// peer never hears of it, so the wait for its answer ends at once with
// the refusal.
TEST_F(RpcServer, CallRefusedAsTooBigEndsTheWait)
{
    MessageLimits limits(0, 4096);
    ASSERT_TRUE(server.Start("command info\n"
                             "    send client-OutputInfo data=served\n"));
    Conn c(server.Address());
    // 8000 bytes in one variable take the call over the 4096 set above, whatever else it carries.
    c.rpc->SetVar("big", StrRef(std::string(8000, 'b').c_str()));
    c.Run("info");
    EXPECT_EQ(Fmt(*c.rpc->GetSendError()), "Rpc buffer too big to send!");
    // The refusal is kept on the send side only; the dispatch ends although nothing went wrong
    // with receiving.
    EXPECT_FALSE(c.rpc->GetRecvError()->Test()) << Fmt(*c.rpc->GetRecvError());
    EXPECT_TRUE(seen.info.empty());
    c.rpc->Disconnect();
    std::string failures;
    server.Stop(&failures);
    // Shows that no part of the call arrived, which the client's error alone could not prove.
    EXPECT_TRUE(server.Received("user-info").empty());
}

TEST_F(RpcServer, ASilentServerHitsTheTimeLimit)
{
    // Set over the fixture's limit of 10 seconds, which is longer than the server's stall and so
    // would not be reached.
    Tunables quick("net.maxwait=1");
    ASSERT_TRUE(server.Start("command info\n"
                             "    stall 5\n"));
    Conn c(server.Address());
    auto start = Clock::now();
    c.Run("info");
    double took = Seconds(start);
    // Slightly under the limit of 1 second to allow for timer rounding. The upper bound stays
    // below the stall of 5 seconds, so the limit and not the server ended the wait.
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 4.0);
    EXPECT_EQ(Fmt(*c.rpc->GetRecvError()),
              "TCP receive exceeded maximum configured duration of 1 seconds.");
    c.rpc->Disconnect();
    std::string failures;
    server.Stop(&failures);
}

class Cancel : public KeepAlive {
  public:
    // Answers 1 for the first 0.3 seconds of the object's life and 0 from then on, which asks the
    // connection to give up its wait.
    int IsAlive() override { return Seconds(start) < 0.3; }
    Clock::time_point start = Clock::now();
};

TEST_F(RpcServer, KeepAliveBreaksAWaitPromptly)
{
    ASSERT_TRUE(server.Start("command info\n"
                             "    stall 5\n"));
    Conn c(server.Address());
    // Made after the connect, so that the 0.3 seconds are not spent on connecting.
    Cancel cancel;
    c.rpc->SetKeepAlive(&cancel);
    c.Run("info");
    // Far below the stall of 5 seconds and the limit of 10: the callback must be asked during the
    // wait, not only before it.
    EXPECT_LT(Seconds(cancel.start), 1.5);
    EXPECT_EQ(Fmt(*c.rpc->GetRecvError()), "TCP receive interrupted by client.");
    c.rpc->Disconnect();
    std::string failures;
    server.Stop(&failures);
}

TEST_F(RpcServer, EchoWritesToStandardOutput)
{
    ASSERT_TRUE(server.Start("command info\n"
                             "    send echo arg=hi\n"
                             "    send echo\n"));
    Conn c(server.Address());
    testing::internal::CaptureStdout();
    c.Run("info");
    std::string out = testing::internal::GetCapturedStdout();
    // Each echo ends with a newline, and one without "arg" prints only that.
    EXPECT_EQ(out, "hi\n\n");
    c.Release();
    ASSERT_TRUE(server.Stop());
}

TEST_F(RpcServer, StatisticsAndDebugLines)
{
    ASSERT_TRUE(server.Start("command info\n"
                             "    send client-OutputInfo data=x\n"
                             "    flush1\n"));
    Conn c(server.Address());
    // Set after the connect, so the output covers the first command. That includes the protocol
    // message, which goes out with it.
    Tunables debug("rpc=5");
    testing::internal::CaptureStdout();
    c.Run("info");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Rpc invoking protocol\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Rpc invoking user-info\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Rpc dispatch client-OutputInfo\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Rpc invoking flush2\n"), std::string::npos) << out;
    EXPECT_NE(out.find(">>> Dispatch(1) 0/0 0/0 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("<<< Dispatch(1) 0/0 0/0 0\n"), std::string::npos) << out;

    RpcStats s;
    c.rpc->GetStats(0, &s);
    // At level 0 even this short connection is reported; the checks below rely on the fields
    // having been filled in.
    ASSERT_EQ(s.trackable, 1);
    // Sent: the command and flush2 (the protocol message is not counted);
    // received: protocol, OutputInfo, flush1, release.
    EXPECT_EQ(s.messagesSent, 2);
    EXPECT_EQ(s.messagesReceived, 4);
    EXPECT_GT(s.bytesSent, 0);
    EXPECT_GT(s.bytesReceived, 0);
    EXPECT_EQ(s.himark, 2000);
    EXPECT_EQ(s.reverseHimark, 2000);

    StrBuf text;
    c.rpc->FormatStats(0, text);
    std::string line = S(text);
    // "4+2" repeats the counts checked above, received before sent, and so few bytes show as 0mb.
    std::string head = "--- rpc msgs/size in+out 4+2/0mb+0mb himarks 2000/2000 snd/rcv ";
    // Has to stop the test on a mismatch: substr throws when it starts beyond the end of a shorter
    // line.
    ASSERT_EQ(line.substr(0, head.size()), head);
    // What is left has the form ".001s/.045s\n", and the durations differ from run to run, so only
    // their form is checked.
    std::string times = line.substr(head.size());
    size_t slash = times.find("s/");
    ASSERT_NE(slash, std::string::npos) << line;
    EXPECT_TRUE(IsMillis(times.substr(0, slash))) << line;
    EXPECT_EQ(times.substr(times.size() - 2), "s\n");
    // Skips "s/" and drops the final "s\n". In ".001s/.045s\n" the size is 12 and slash is 4, so
    // this takes 12 - 4 - 4 = 4 characters from index 6: ".045".
    EXPECT_TRUE(IsMillis(times.substr(slash + 2, times.size() - slash - 4))) << line;
    // At level 2 a short connection is not worth reporting.
    StrBuf none;
    c.rpc->FormatStats(2, none);
    EXPECT_EQ(none.Length(), 0);
    RpcStats quiet;
    // A marker value: when the connection is not worth reporting, GetStats sets trackable to 0 and
    // must leave this field as it was.
    quiet.messagesSent = -7;
    c.rpc->GetStats(2, &quiet);
    EXPECT_EQ(quiet.trackable, 0);
    EXPECT_EQ(quiet.messagesSent, -7);
    c.Release();
    ASSERT_TRUE(server.Stop());
}

TEST_F(RpcServer, AFailedConnectionIsAlwaysWorthReporting)
{
    ASSERT_TRUE(server.Start("command info\n    close\n"));
    Conn c(server.Address());
    c.Run("info");
    StrBuf text;
    // Level 2 printed nothing for a short connection that worked; the receive error alone brings
    // out the report here.
    c.rpc->FormatStats(2, text);
    // rfind with position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(S(text).rfind("--- rpc msgs/size in+out ", 0), 0u) << S(text);
    EXPECT_NE(S(text).find("--- rpc receive errors, duplexing F/R 0/0\n"), std::string::npos)
        << S(text);
    c.rpc->Disconnect();
    std::string failures;
    server.Stop(&failures);
}

// --- without a server -------------------------------------------------

TEST(Rpc, ConnectFailuresAreKeptOnBothSides)
{
    std::string port;
    {
        // Lives just long enough to be given a free port. Once it is gone nobody listens there,
        // and the connect below is refused.
        Listener l;
        port = "127.0.0.1:" + l.port;
    }
    Conn c(port);
    EXPECT_TRUE(c.e.CheckId(MsgRpc::TcpConnect));
    // The caller's error is kept for sending and for receiving, so a later look at either side
    // tells why nothing works.
    EXPECT_EQ(Fmt(*c.rpc->GetSendError()), Fmt(c.e));
    EXPECT_EQ(Fmt(*c.rpc->GetRecvError()), Fmt(c.e));
    EXPECT_FALSE(c.rpc->IsConnected());
    EXPECT_EQ(c.rpc->InvokeOne("user-info"), 0);
    // Pass-throughs answer empty.
    EXPECT_EQ(c.rpc->GetAddress(NAF_PORT)->Length(), 0);
    EXPECT_EQ(c.rpc->GetPeerAddress(NAF_PORT)->Length(), 0);
    EXPECT_EQ(c.rpc->GetRecvBufferSize(), 0);
    // Filled beforehand, so that an empty result proves the call cleared it.
    StrBuf fp("x");
    c.rpc->GetPeerFingerprint(fp);
    EXPECT_EQ(fp.Length(), 0);
}

TEST(Rpc, ConnectingTwiceAndWithoutAnEndpointAreRefused)
{
    // Never accepts: the system completes a TCP connect to a listening port by itself, which is
    // all this test needs.
    Listener l;
    Conn c("127.0.0.1:" + l.port);
    ASSERT_FALSE(c.e.Test()) << Fmt(c.e);
    Error again;
    c.rpc->Connect(&again);
    EXPECT_EQ(Fmt(again), "Can't connect an existing connection!");
    EXPECT_TRUE(again.IsFatal());

    // No SetEndpoint was called on this service, so there is nothing to connect to.
    RpcService empty;
    Rpc rpc(&empty);
    Error e;
    rpc.Connect(&e);
    EXPECT_EQ(Fmt(e), "Connection attempt on unopened rpc!");
    EXPECT_TRUE(rpc.GetRecvError()->Test());
}

TEST(Rpc, AFailedListenNamesThePortAndLeavesTheServiceUnopened)
{
    // Holds the port for the whole test, which makes the second Listen on it fail.
    Listener busy;
    RpcService svc;
    Error e;
    std::string port = "127.0.0.1:" + busy.port;
    svc.SetEndpoint(port.c_str(), &e);
    svc.Listen(&e);
    EXPECT_TRUE(e.CheckId(MsgRpc::Listen));
    EXPECT_NE(Fmt(e).find("Listen " + port + " failed."), std::string::npos) << Fmt(e);
    // The endpoint was set, but the failed Listen takes it back; that is why the Connect below
    // reports an unopened rpc.
    EXPECT_EQ(svc.GetMode(), RpcService::MODE_NONE);
    Rpc rpc(&svc);
    // A fresh Error, since e still holds the failure of Listen.
    Error c;
    rpc.Connect(&c);
    EXPECT_EQ(Fmt(c), "Connection attempt on unopened rpc!");
}

TEST(Rpc, ReadBackSendBufferAndPositionalArguments)
{
    RpcService svc;
    // Never connected: the read-back moves what was set for sending to the receive side without a
    // peer.
    Rpc rpc(&svc);
    rpc.SetVar("", "one");
    rpc.SetVar("flag", "f");
    rpc.SetVar("", "two");
    // The value is appended after the variable was begun, so its length is not known at this
    // point; the read-back must still find all of "value".
    StrBuf *b = rpc.BeginSendVar("streamed");
    b->Append("value");
    Error e;
    rpc.ReadBackSendBuffer(&e);
    ASSERT_FALSE(e.Test());
    // Only the nameless variables count as arguments. "flag" between them does not shift their
    // numbers.
    EXPECT_EQ(rpc.GetArgc(), 2);
    EXPECT_EQ(S(*rpc.GetArg(0, &e)), "one");
    EXPECT_EQ(S(*rpc.GetArg(1, &e)), "two");
    EXPECT_EQ(Var(&rpc, "flag"), "f");
    EXPECT_EQ(Var(&rpc, "streamed"), "value");
    EXPECT_FALSE(e.Test());
    // An index past the end gives null and sets the error, so callers have to check one of the
    // two.
    EXPECT_EQ(rpc.GetArg(2, &e), nullptr);
    EXPECT_EQ(Fmt(e), "Required positional parameter missing.");
    rpc.DropVar(StrRef("flag"));
    EXPECT_EQ(rpc.GetVar("flag"), nullptr);
    // The send buffer was emptied by the read-back.
    rpc.ReadBackSendBuffer(&e);
    EXPECT_EQ(rpc.GetArgc(), 0);
}

TEST(Rpc, TrackThresholdClampsTheLevel)
{
    // The level is passed by address and corrected in place to the range -1 to 5: 9 becomes 5 here
    // and -3 becomes -1 below.
    int level = 9;
    EXPECT_EQ(TrackThreshold(&level, 15, 10000), 1);
    EXPECT_EQ(level, 5);
    // Runs at the corrected level 5, one below the value that was just enough.
    EXPECT_EQ(TrackThreshold(&level, 15, 9999), 0);
    level = -3;
    EXPECT_EQ(TrackThreshold(&level, 17, 1), 0);
    EXPECT_EQ(level, -1);
    EXPECT_EQ(TrackThreshold(&level, 16, 1000000000), 1);
    level = 0;
    EXPECT_EQ(TrackThreshold(&level, 17, 0), 0);
    EXPECT_EQ(TrackThreshold(&level, 17, 1), 1);
    level = 3;
    EXPECT_EQ(TrackThreshold(&level, 16, 99), 0);
    EXPECT_EQ(TrackThreshold(&level, 16, 100), 1);
    // One more than the number of digits, tested on both sides of a power of ten: 9 gives 2 and 10
    // gives 3.
    EXPECT_EQ(DecimalWidth(9), 2);
    EXPECT_EQ(DecimalWidth(10), 3);
    EXPECT_EQ(DecimalWidth(999), 4);
    EXPECT_EQ(DecimalWidth(1000), 5);
}

TEST(Rpc, GetHostOfPort)
{
    RpcService svc;
    StrBuf host;
    Error e;
    svc.GetHostOfPort("tcp:server.example:2468", host, &e);
    EXPECT_EQ(S(host), "server.example");
    // A port alone has no host, and the host left in the buffer by the call above must not remain.
    svc.GetHostOfPort("2468", host, &e);
    EXPECT_EQ(S(host), "");
    EXPECT_FALSE(e.Test());
}

// --- two connections talking to each other -----------------------------

// The listening side of a connection, served in a thread of the test.
struct Peer {
    // Declared before rpc for the same reason as in Conn: the Rpc is built on its address and must
    // go first.
    RpcService svc;
    std::unique_ptr<Rpc> rpc;
    std::string port;

    explicit Peer(const RpcDispatch *table)
    {
        Error e;
        // Port 0 lets the system choose a free one, so tests do not collide; the chosen number is
        // read back below.
        svc.SetEndpoint("127.0.0.1:0", &e);
        svc.AddDispatchTable(table);
        svc.Listen(&e);
        EXPECT_FALSE(e.Test()) << Fmt(e);
        std::string a = S(*svc.GetListenAddress(NAF_PORT));
        port = "127.0.0.1:" + a.substr(a.rfind(':') + 1);
        // Not connected yet. On a listening service Connect waits for a client, so each test calls
        // it in a thread.
        rpc.reset(new Rpc(&svc));
    }
};

TEST(RpcDuplex, TheWindowIsKeptWithFlushMarksAndDrainedAtTheEnd)
{
    // These tests have no fixture, so they set the limit themselves, before either side can start
    // to wait.
    Tunables guard("net.maxwait=10");
    Peer peer(testCalls);
    std::thread serving([&] {
        Error e;
        peer.rpc->Connect(&e);
        // Serves the client's calls until its release arrives. Data then runs on this thread and
        // writes to seen.
        peer.rpc->Dispatch(0);
    });
    Conn c(peer.port);
    ASSERT_FALSE(c.e.Test()) << Fmt(c.e);
    std::string value(100, 'd');
    int maxUnacknowledged = 0;
    for (int i = 0; i < 200; ++i) {
        c.rpc->SetVar("data", StrRef(value.data(), (int)value.size()));
        c.rpc->InvokeDuplex("test-Data");
        // Taken after each call, because flush marks and their answers bring the count down again
        // on the way.
        maxUnacknowledged = std::max(maxUnacknowledged, c.rpc->Unacknowledged());
    }
    // Without calls running ahead of the answers, the upper bound below would prove nothing.
    EXPECT_GT(maxUnacknowledged, 0);
    // Never more than the high mark plus one flush window ahead.
    EXPECT_LE(maxUnacknowledged, c.rpc->GetHimark() + 700 + 200);
    // Waits until the peer has acknowledged everything, so a count of 0 afterwards is exact and
    // not a matter of timing.
    c.rpc->FlushDuplex();
    EXPECT_EQ(c.rpc->Unacknowledged(), 0);
    // Ends the peer's dispatch in good order, which lets its thread finish and the join return.
    c.rpc->SendRelease();
    c.rpc->Disconnect();
    // Has to come before seen.data and the peer's statistics are read, as the thread changes both.
    serving.join();
    EXPECT_EQ(seen.data, 200);
    EXPECT_FALSE(c.rpc->GetSendError()->Test());
    RpcStats s;
    peer.rpc->GetStats(0, &s);
    // The 200 calls, the flush marks, the protocol message and release.
    EXPECT_GT(s.messagesReceived, 200 + 2);
}

TEST(RpcDuplex, ReverseCallsAreCountedAndAcknowledged)
{
    Tunables guard("net.maxwait=10");
    Peer peer(testCalls);
    std::thread serving([&] {
        Error e;
        peer.rpc->Connect(&e);
        peer.rpc->Dispatch(0);
    });
    Conn c(peer.port);
    c.rpc->InvokeDuplexRev("test-Data");
    // Counted when it is sent and held until acknowledged; only the flush below brings it back to
    // 0.
    EXPECT_EQ(c.rpc->ReversePending(), 1);
    c.rpc->FlushDuplex();
    EXPECT_EQ(c.rpc->ReversePending(), 0);
    EXPECT_EQ(c.rpc->Unacknowledged(), 0);
    c.rpc->SendRelease();
    c.rpc->Disconnect();
    serving.join();
    EXPECT_EQ(seen.data, 1);
}

TEST(RpcDuplex, CompressionStartedWithReverseCallsPendingDeflatesAllThatFollows)
{
    // With a reverse call pending, calls go out duplex and may send a
    // flush mark of their own; nothing may leave uncompressed after
    // "compress1", or the peer cannot read it.
    Tunables guard("net.maxwait=3");
    Peer peer(testCalls);
    std::thread serving([&] {
        Error e;
        peer.rpc->Connect(&e);
        peer.rpc->Dispatch(0);
    });
    Conn c(peer.port);
    ASSERT_FALSE(c.e.Test()) << Fmt(c.e);
    // Just under the low mark, so that the next call crosses it.
    c.rpc->SetVar("data", StrRef(std::string(650, 'd').c_str()));
    c.rpc->InvokeDuplexRev("test-Data");
    // The case depends on this: with no reverse call pending, the compression would start on the
    // plain path.
    ASSERT_EQ(c.rpc->ReversePending(), 1);
    Error e;
    c.rpc->StartCompression(&e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    // Takes the data over the low mark, so a flush mark follows. It has to be compressed like the
    // call itself.
    c.rpc->InvokeDuplex("test-Data");
    c.rpc->FlushDuplex();
    EXPECT_EQ(c.rpc->Unacknowledged(), 0);
    EXPECT_EQ(c.rpc->ReversePending(), 0);
    c.rpc->SendRelease();
    c.rpc->Disconnect();
    serving.join();
    // Both calls arrived, the one sent before the compression started and the one after it.
    EXPECT_EQ(seen.data, 2);
    // A message left uncompressed after the switch would show up here as a receive error of the
    // peer.
    EXPECT_FALSE(peer.rpc->GetRecvError()->Test()) << Fmt(*peer.rpc->GetRecvError());
    EXPECT_FALSE(c.rpc->GetRecvError()->Test()) << Fmt(*c.rpc->GetRecvError());
}

TEST(RpcMarks, SetHiMarksFollowsTheBufferSizesWithinLimits)
{
    Listener l;
    Conn c("127.0.0.1:" + l.port);
    ASSERT_TRUE(c.rpc->IsConnected());
    // The system decides the real buffer size, so the expected mark is worked out from it and not
    // written as a number.
    int own = c.rpc->GetRecvBufferSize();
    c.rpc->SetHiMarks(100000, 50000);
    // The mark is the buffer size less 700, but at least 2000; the announced 100000 does not raise
    // it.
    EXPECT_EQ(c.rpc->GetHimark(), std::max(own - 700, 2000));
    EXPECT_EQ(c.rpc->GetReverseHimark(), 50000 - 700);
    // Small announcements keep the floor.
    c.rpc->SetHiMarks(10, 10);
    // 10 less 700 would be negative, and a mark like that would leave no room for a call to be
    // outstanding.
    EXPECT_EQ(c.rpc->GetReverseHimark(), 2000);
    // An announcement cannot size our buffers beyond reason.
    c.rpc->SetHiMarks(2000000000, 2000000000);
    // The cap is 16777216, far below the announced 2000000000.
    EXPECT_EQ(c.rpc->GetReverseHimark(), 0x1000000);
    // An explicit rpc.himark stands.
    Tunables t("rpc.himark=3000");
    c.rpc->SetHiMarks(100000, 100000);
    // Still the capped value from the call before. Had the marks been set again, this would be
    // 100000 - 700 = 99300.
    EXPECT_EQ(c.rpc->GetReverseHimark(), 0x1000000);
}

TEST(RpcCredentials, GenerateThenShowTheFingerprint)
{
    clienttest::ScopedEnv env;
    clienttest::TempDir dir;
    // The service is given no directory itself; it takes it from this variable at each call, as
    // the last part of the test shows.
    env.Set("Q9SSLDIR", dir.path);
    RpcService service;
    Error e;
    service.ManageCredentials(1, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    Error again;
    // The directory already holds a pair, and generating again must refuse instead of replacing
    // it.
    service.ManageCredentials(1, &again);
    EXPECT_TRUE(again.CheckId(MsgRpc::SslDirHasCreds)) << Fmt(again);

    testing::internal::CaptureStdout();
    service.ManageCredentials(2, &e);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(e.Test()) << Fmt(e);
    // The whole output is one line: the label of 13 characters, 59 for the fingerprint and the
    // newline, 73 in all.
    ASSERT_EQ(out.size(), std::string("Fingerprint: \n").size() + 59) << out;
    EXPECT_EQ(out.rfind("Fingerprint: ", 0), 0u) << out;

    // With the variable gone there is no directory to look in, and the call reports that instead
    // of printing a fingerprint.
    env.Unset("Q9SSLDIR");
    Error none;
    service.ManageCredentials(2, &none);
    EXPECT_TRUE(none.CheckId(MsgRpc::SslBadDir)) << Fmt(none);
}

} // namespace
