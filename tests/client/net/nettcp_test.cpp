/*
 * Drives the TCP endpoint and transport over real sockets on this machine, covering address
 * families, name and port resolution, time limits, cancellation, closing and the check for TLS
 * clients. Most tests open a connected pair or a listener, act on one end, and judge the result by
 * the bytes that arrive, the time taken and the ids or text in an Error. Limits come from a
 * tunable, a Deadline or a KeepAlive, and each has to be in place before the wait it bounds. Two
 * tests replace the process-wide resolver hook and put the saved one back at their end. An Error
 * that has already failed stops later transfers, so tests that go on after a failure use a fresh
 * one.
 */
#include "client/net/nettcp.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "support/msgs.h"
#include "sys/timer.h"
#include "tests/client/net/nettest.h"

using namespace nettest;
using Clock = std::chrono::steady_clock;

namespace {

// Asks for no more than is still missing, so bytes beyond want stay in the socket for a later
// check. With want at 5000 the first call offers 4096, and if that is filled the second offers
// 904. A return of 0 or less ends the loop, and the caller sees a short string.
std::string Receive(NetTransport *t, int want, Error *e)
{
    std::string got;
    char buf[4096];
    while ((int)got.size() < want) {
        int n = t->Receive(buf, want - (int)got.size() < 4096 ? want - (int)got.size() : 4096, e);
        if (n <= 0)
            break;
        got.append(buf, n);
    }
    return got;
}

TEST(NetTcp, ConnectAcceptAndTalkOverIPv4)
{
    Pair pair;
    Error e;
    pair.client->Send("hello", 5, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(Receive(pair.server.get(), 5, &e), "hello");
    pair.server->Send("back", 4, &e);
    EXPECT_EQ(Receive(pair.client.get(), 4, &e), "back");
    EXPECT_FALSE(e.Test()) << Fmt(e);

    // Both ends name the listening address: it is the client's peer and the server's own. Passing
    // 0 instead of NAF_PORT leaves the port off.
    EXPECT_EQ(S(*pair.client->GetPeerAddress(NAF_PORT)), "127.0.0.1:" + pair.listener.port);
    EXPECT_EQ(S(*pair.server->GetAddress(NAF_PORT)), "127.0.0.1:" + pair.listener.port);
    EXPECT_EQ(S(*pair.client->GetPeerAddress(0)), "127.0.0.1");
    EXPECT_GE(pair.client->GetFd(), 0);
    EXPECT_GT(pair.client->GetSendBufferSize(), 0);
    EXPECT_GT(pair.client->GetRecvBufferSize(), 0);
}

TEST(NetTcp, ConnectAcceptAndTalkOverIPv6)
{
    // The port follows the last colon, so tcp6:::1:0 reads as the prefix tcp6, the host ::1 and
    // port 0. Address texts join host and port the same way, without brackets.
    Pair pair("tcp6:::1:0", "tcp6:::1");
    ASSERT_TRUE(pair.client && pair.server);
    Error e;
    pair.client->Send("six", 3, &e);
    EXPECT_EQ(Receive(pair.server.get(), 3, &e), "six");
    EXPECT_EQ(S(*pair.client->GetPeerAddress(NAF_PORT)), "::1:" + pair.listener.port);
    EXPECT_EQ(pair.listener.address, "::1:" + pair.listener.port);
}

// Small messages go out at once on both ends of a connection: the one
// this side opened (to the version-control server) and the one it
// accepted (from a browser), over either family.
TEST(NetTcp, ConnectedAndAcceptedSocketsSendWithoutDelay)
{
    struct Case {
        const char *listen, *connect;
    };
    for (Case c : {Case{"127.0.0.1:0", "127.0.0.1"}, Case{"tcp6:::1:0", "tcp6:::1"}}) {
        SCOPED_TRACE(c.listen);
        Pair pair(c.listen, c.connect);
        ASSERT_TRUE(pair.client && pair.server);
        for (NetTransport *t : {pair.client.get(), pair.server.get()}) {
            int on = 0;
            socklen_t len = sizeof on;
            ASSERT_EQ(getsockopt(t->GetFd(), IPPROTO_TCP, TCP_NODELAY, &on, &len), 0);
            EXPECT_NE(on, 0);
        }
    }
}

TEST(NetTcp, FamilyRulesWhenTheHostHasOnlyAnIPv6Address)
{
    Listener six("tcp6:::1:0");
    Error e;
    // tcp46 tries IPv4 first, finds no such address and falls back.
    std::string both = "tcp46:::1:" + six.port;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(both.c_str(), &e));
    std::unique_ptr<NetTransport> t(ep->Connect(&e));
    ASSERT_TRUE(t) << Fmt(e);
    EXPECT_FALSE(e.Test());
    // The connection is taken off the listener's queue here, although it was already established:
    // the system completes the handshake before Accept is called.
    std::unique_ptr<NetTransport> accepted(six.ep->Accept(&e));
    ASSERT_TRUE(accepted);

    // tcp is IPv4 only: the IPv6 address is not even looked up.
    std::string v4 = "tcp:::1:" + six.port;
    ep.reset(NetEndPoint::Create(v4.c_str(), &e));
    t.reset(ep->Connect(&e));
    EXPECT_FALSE(t);
    EXPECT_TRUE(e.Test());
    // One Error carries both ids: the connect that failed as a whole and the name lookup that
    // caused it.
    EXPECT_TRUE(e.CheckId(MsgRpc::TcpConnect)) << Fmt(e);
    EXPECT_TRUE(e.CheckId(MsgRpc::NameResolve)) << Fmt(e);
}

TEST(NetTcp, Tcp64ListensOnOneDualStackSocket)
{
    // The host between the colons is empty and the port is 0, so the socket is bound to the
    // wildcard address on a port the system picks. The loop then reaches that one port through
    // both families.
    Listener dual("tcp64::0");
    Error e;
    for (const char *host : {"127.0.0.1", "tcp6:::1"}) {
        std::string target = std::string(host) + ":" + dual.port;
        std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(target.c_str(), &e));
        std::unique_ptr<NetTransport> t(ep->Connect(&e));
        ASSERT_TRUE(t) << host << ": " << Fmt(e);
        std::unique_ptr<NetTransport> accepted(dual.ep->Accept(&e));
        ASSERT_TRUE(accepted) << Fmt(e);
        t->Send("x", 1, &e);
        EXPECT_EQ(Receive(accepted.get(), 1, &e), "x");
        t.reset();
    }
}

TEST(NetTcp, ListeningWithoutAHostBindsTheIPv4Wildcard)
{
    // Port 0 asks the system for a free port. The listener's port string therefore holds the
    // number actually bound, which is why it must not read 0 below.
    Listener any("0");
    EXPECT_EQ(S(*any.ep->GetListenAddress(0)), "0.0.0.0");
    EXPECT_NE(any.port, "0");
    any.ep->CloseListen();
    EXPECT_EQ(S(*any.ep->GetListenAddress(NAF_PORT)), "unknown");
}

TEST(NetTcp, PortsOutOfRangeFailBeforeAnyNameResolution)
{
    // Static, because a lambda without captures can use static locals but not ordinary ones. It is
    // set to zero separately since a static keeps its value if the test runs again in the same
    // process.
    static int calls;
    calls = 0;
    AddrInfoQuery::Resolver saved = AddrInfoQuery::resolver;
    AddrInfoQuery::resolver = [](const char *h, const char *s, const addrinfo *hints,
                                 addrinfo **r) {
        ++calls;
        return getaddrinfo(h, s, hints, r);
    };
    // 65536 is one past the largest 16-bit port, and 99999999999 does not fit in 32 bits either,
    // so a conversion that wrapped would be noticed. The last entry has a numeric host, which must
    // not skip the range check.
    for (const char *port : {"host:65536", "host:-1", "host:99999999999", "127.0.0.1:70000"}) {
        Error e;
        std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(port, &e));
        std::unique_ptr<NetTransport> t(ep->Connect(&e));
        EXPECT_FALSE(t);
        std::string text = Fmt(e);
        std::string service = NetPortParser(port).Port().Text();
        EXPECT_NE(text.find("TCP port number " + service + " is out of range."), std::string::npos)
            << text;
        EXPECT_NE(text.find("TCP connect to "), std::string::npos) << text;
        // Listen gets its own Error, as e already holds the failure from Connect and could not
        // show that Listen found the bad port itself.
        Error l;
        ep->Listen(&l);
        EXPECT_TRUE(l.CheckId(MsgRpc::TcpPortInvalid));
        EXPECT_TRUE(l.CheckId(MsgRpc::TcpListen));
    }
    // The count covers Connect and Listen for all the ports above: the range check has to come
    // before the resolver is asked.
    EXPECT_EQ(calls, 0);
    AddrInfoQuery::resolver = saved;
}

TEST(NetTcp, AServiceNameIsLookedUpInTheServiceTable)
{
    servent *http = getservbyname("http", "tcp");
    if (!http)
        GTEST_SKIP() << "no service table entry for http";
    // The name resolves to its port; nothing listens there, so the
    // connect is refused at that port.
    Error e;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create("127.0.0.1:http", &e));
    std::unique_ptr<NetTransport> t(ep->Connect(&e));
    if (t)
        GTEST_SKIP() << "something listens on the http port";
    // The message has to show the number from the service table and not the word http. s_port is
    // in network byte order, hence ntohs.
    std::string text = Fmt(e);
    EXPECT_NE(text.find("connect: 127.0.0.1:" + std::to_string(ntohs(http->s_port)) + ": "),
              std::string::npos)
        << text;
}

TEST(NetTcp, RefusedConnectNamesTheAddressAndThePortString)
{
    // A port that was just free.
    std::string port;
    {
        // The listener learns a free port and releases it at the end of this block, so the connect
        // below finds nobody listening there.
        Listener l;
        port = l.port;
    }
    Error e;
    std::string target = "127.0.0.1:" + port;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(target.c_str(), &e));
    std::unique_ptr<NetTransport> t(ep->Connect(&e));
    ASSERT_FALSE(t);
    // The first line gives the target as it was written, the second the system call that failed
    // with the address it tried.
    EXPECT_EQ(Fmt(e), "TCP connect to 127.0.0.1:" + port + " failed.\nconnect: 127.0.0.1:" + port +
                          ": Connection refused");
}

TEST(NetTcp, IPv6FailureIsKeptBesideTheIPv4One)
{
    std::string port;
    {
        Listener l;
        port = l.port;
    }
    // tcp64 tries IPv6 first; ::1 has no IPv4 address to try after it.
    Error e;
    std::string target = "tcp64:::1:" + port;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(target.c_str(), &e));
    std::unique_ptr<NetTransport> t(ep->Connect(&e));
    ASSERT_FALSE(t);
    std::string text = Fmt(e);
    // Only this part of the text is matched, which leaves open what the later IPv4 step adds to
    // it.
    EXPECT_NE(text.find("connect (IPv6): ::1:" + port + ": Connection refused"), std::string::npos)
        << text;
}

TEST(NetTcp, LoopbackNamesAreAskedAgainWhenTheResolverRefusesThemForLackOfANetwork)
{
    Listener l;
    static std::vector<std::string> asked;
    asked.clear();
    AddrInfoQuery::Resolver saved = AddrInfoQuery::resolver;
    // Behaves like a resolver on a machine whose only interface is the
    // loopback: with AI_ADDRCONFIG nothing is found.
    AddrInfoQuery::resolver = [](const char *h, const char *s, const addrinfo *hints,
                                 addrinfo **r) {
        // Records each question in order, with a suffix when AI_ADDRCONFIG was set. A null host is
        // written as (null), so that it can be told from an empty string.
        asked.push_back(std::string(h ? h : "(null)") +
                        ((hints->ai_flags & AI_ADDRCONFIG) ? "/addrconfig" : ""));
        if (hints->ai_flags & AI_ADDRCONFIG)
            return EAI_NONAME;
        return getaddrinfo(h, s, hints, r);
    };
    Error e;
    std::string target = "localhost:" + l.port;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(target.c_str(), &e));
    std::unique_ptr<NetTransport> t(ep->Connect(&e));
    EXPECT_TRUE(t) << Fmt(e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    // Exactly two questions, the first with the flag and the second without it. A resolver asked a
    // second time with the same flags would refuse again.
    EXPECT_EQ(asked, (std::vector<std::string>{"localhost/addrconfig", "localhost"}));
    // Taking this connection off the queue keeps the later Accept calls matched with their own
    // connects.
    std::unique_ptr<NetTransport> accepted(l.ep->Accept(&e));

    // So are loopback literals and the empty host.
    for (std::string host : {"127.0.0.1", ""}) {
        asked.clear();
        target = host + ":" + l.port;
        ep.reset(NetEndPoint::Create(target.c_str(), &e));
        t.reset(ep->Connect(&e));
        EXPECT_TRUE(t) << host << ": " << Fmt(e);
        accepted.reset(l.ep->Accept(&e));
        // An empty host reaches the resolver as a null pointer, so the log shows (null) for it.
        std::string shown = host.empty() ? "(null)" : host;
        EXPECT_EQ(asked, (std::vector<std::string>{shown + "/addrconfig", shown}));
    }

    // Other names are not asked twice: their failure stands.
    asked.clear();
    // The stub refuses the first question itself and no second one follows, so this name never
    // reaches getaddrinfo and the test needs no network.
    ep.reset(NetEndPoint::Create("server.example:1", &e));
    t.reset(ep->Connect(&e));
    EXPECT_FALSE(t);
    EXPECT_TRUE(e.CheckId(MsgRpc::NameResolve));
    EXPECT_EQ(asked, (std::vector<std::string>{"server.example/addrconfig"}));
    AddrInfoQuery::resolver = saved;
}

TEST(NetTcp, ReceiveAfterThePeerClosedIsTheEndWithoutError)
{
    Pair pair;
    pair.server->Close();
    Error e;
    char buf[8];
    EXPECT_EQ(pair.client->Receive(buf, sizeof buf, &e), 0);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(pair.client->IsAlive(), 0);
}

TEST(NetTcp, AFailedErrorStopsTransfersAtOnce)
{
    Pair pair;
    Error e;
    // The Error is made to fail before the transfer. Nothing has been sent, so a Receive that
    // ignored it would sit waiting, and the time check below would catch that.
    e.Set(MsgRpc::TcpRecv);
    char buf[8];
    auto start = Clock::now();
    EXPECT_EQ(pair.client->Receive(buf, sizeof buf, &e), -1);
    EXPECT_LT(Seconds(start), 0.5);

    // Sending with the failed Error must put nothing on the wire. The server shows this by waiting
    // out its full second, with an Error of its own, and ending on the time limit instead of
    // reading data.
    pair.client->Send("lost", 4, &e);
    Error r;
    Tunables t("net.maxwait=1");
    EXPECT_EQ(pair.server->Receive(buf, sizeof buf, &r), -1);
    EXPECT_TRUE(r.CheckId(MsgRpc::MaxWait)) << Fmt(r);
}

TEST(NetTcp, ASilentPeerHitsTheTimeLimit)
{
    Tunables t("net.maxwait=1");
    Pair pair;
    Error e;
    char buf[8];
    auto start = Clock::now();
    EXPECT_EQ(pair.client->Receive(buf, sizeof buf, &e), -1);
    double took = Seconds(start);
    // The bounds reject both an immediate failure and a wait that ignores the one-second limit,
    // and leave room for a slow machine.
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 3.0);
    EXPECT_EQ(Fmt(e), "TCP receive exceeded maximum configured duration of 1 seconds.");
}

TEST(NetTcp, ASendThatThePeerNeverReadsHitsTheTimeLimitOnTheSendSide)
{
    Tunables t("net.maxwait=1");
    Pair pair;
    // Sixteen megabytes is meant to exceed what both sockets buffer, so the send stalls with bytes
    // left over. If it all fitted, sendPtr would reach sendEnd and no limit would be met.
    std::string big(16 << 20, 'x');
    NetIoPointers io;
    io.sendPtr = &big[0];
    io.sendEnd = &big[0] + big.size();
    Error sendError, recvError;
    auto start = Clock::now();
    // SendOrReceive advances sendPtr and returns non-zero while it makes progress. The loop ends
    // with the call that gives up, and the reason is then in the Error of the side that waited.
    while (pair.client->SendOrReceive(io, &sendError, &recvError)) {
    }
    EXPECT_LT(Seconds(start), 10.0);
    EXPECT_LT(io.sendPtr, io.sendEnd);
    EXPECT_EQ(Fmt(sendError), "TCP send exceeded maximum configured duration of 1 seconds.");
    EXPECT_FALSE(recvError.Test());
}

// A loopback listener with the shortest queue, never accepting: once the
// queue is full it drops further connection requests. Its port string
// goes to *target; the descriptor is the caller's to close (-1 on failure).
int FullListener(std::string *target)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    // sin_port is still zero from the memset, so bind picks a free port and getsockname writes it
    // back into sa for the target string.
    if (bind(fd, (sockaddr *)&sa, sizeof sa) < 0 || listen(fd, 0) < 0 ||
        getsockname(fd, (sockaddr *)&sa, &len) < 0) {
        close(fd);
        return -1;
    }
    *target = "127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
    return fd;
}

// The test sets alive to 0 to cancel, and asked counts the questions, which proves that the wait
// did consult the callback.
class Stopper : public KeepAlive {
  public:
    int IsAlive() override
    {
        ++asked;
        return alive;
    }
    int alive = 1;
    int asked = 0;
};

TEST(NetTcp, KeepAliveStopsAWaitingReceivePromptly)
{
    Pair pair;
    Stopper stop;
    pair.client->SetKeepAlive(&stop);
    std::thread later([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.alive = 0;
    });
    Error e;
    char buf[8];
    auto start = Clock::now();
    EXPECT_EQ(pair.client->Receive(buf, sizeof buf, &e), -1);
    // The thread uses stop by reference, so it is joined before stop can go out of scope.
    later.join();
    EXPECT_LT(Seconds(start), 1.5);
    EXPECT_GT(stop.asked, 0);
    EXPECT_EQ(Fmt(e), "TCP receive interrupted by client.");
}

TEST(NetTcp, KeepAliveStopsEvenWhenDataIsWaiting)
{
    Pair pair;
    Error e;
    pair.server->Send("data", 4, &e);
    Stopper stop;
    // Cancelled from the start, while four bytes may already be readable. The callback is asked
    // before the socket is read, so nothing is consumed.
    stop.alive = 0;
    pair.client->SetKeepAlive(&stop);
    char buf[8];
    EXPECT_EQ(pair.client->Receive(buf, sizeof buf, &e), -1);
    EXPECT_TRUE(e.CheckId(MsgRpc::Break));
    // Without the callback the waiting bytes are still there.
    pair.client->SetKeepAlive(nullptr);
    // e has failed by now and would stop this read at once, so the waiting bytes are fetched with
    // a new Error.
    Error fresh;
    EXPECT_EQ(Receive(pair.client.get(), 4, &fresh), "data");
}

// A peer that ended its sending side and reads nothing: the send that is
// left waits on the send side alone, and that wait still asks the
// KeepAlive and honours net.maxwait.
TEST(NetTcp, ASendAfterThePeerEndedItsSideIsStillBounded)
{
    // In the first case the limit of 30 seconds is long enough for the callback to act first. Its
    // message speaks of a receive although the send is what waits, and it still arrives in
    // sendError.
    struct Case {
        const char *what;
        const char *maxwait;
        bool stop;
        const char *message;
    } cases[] = {
        {"keep-alive", "net.maxwait=30", true, "TCP receive interrupted by client."},
        {"net.maxwait", "net.maxwait=1", false,
         "TCP send exceeded maximum configured duration of 1 seconds."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Pair pair;
        Tunables t(k.maxwait);
        std::string big(32 << 20, 'x');
        NetIoPointers io;
        io.sendPtr = &big[0];
        io.sendEnd = &big[0] + big.size();
        char in[64];
        io.recvPtr = in;
        io.recvEnd = in + sizeof in;
        // Stops the wait once asked three times in a row without the send
        // moving on.
        struct Stuck : KeepAlive {
            // A question asked at a new sendPtr sets same to 0. Three more at the same position
            // make it 1, 2 and 3, and at 3 the answer turns to stop. Any progress in between
            // starts the count again, so a slow send is not cut off.
            NetIoPointers *io;
            char *last = nullptr;
            int same = 0;
            int IsAlive() override
            {
                same = io->sendPtr == last ? same + 1 : 0;
                last = io->sendPtr;
                return same < 3;
            }
        } stuck;
        stuck.io = &io;
        if (k.stop)
            pair.client->SetKeepAlive(&stuck);
        // The client reads the end of the stream, which is no error, so recvError must stay empty.
        // After that the send is all that is left to wait for.
        shutdown(pair.server->GetFd(), SHUT_WR);
        Error sendError, recvError;
        while (pair.client->SendOrReceive(io, &sendError, &recvError)) {
        }
        EXPECT_LT(io.sendPtr, io.sendEnd);
        EXPECT_EQ(Fmt(sendError), k.message);
        EXPECT_FALSE(recvError.Test()) << Fmt(recvError);
        if (k.stop) {
            EXPECT_EQ(stuck.same, 3);
        }
    }
}

// A deadline bounds a connect that is never answered and every later wait,
// whatever net.maxwait says.
TEST(NetTcp, ADeadlineBoundsConnectAndTransfers)
{
    Tunables t("net.maxwait=0");
    std::string target;
    int fd = FullListener(&target);
    ASSERT_GE(fd, 0);
    Deadline d;
    d.Start(1);
    // Earlier connections are held open so that the listener's queue stays occupied. How many a
    // queue of length 0 lets through depends on the system, so up to four are tried until one goes
    // unanswered. They share the single Deadline started above, which is not restarted between
    // them.
    std::vector<std::unique_ptr<NetTransport>> held;
    Error e;
    for (int i = 0; i < 4 && !e.Test(); ++i) {
        std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(target.c_str(), &e));
        ep->SetDeadline(&d);
        held.emplace_back(ep->Connect(&e));
    }
    // Closed before the assertions, since a failing ASSERT leaves the test at once.
    close(fd);
    ASSERT_TRUE(e.Test()) << "every connect was answered";
    EXPECT_TRUE(e.CheckId(MsgRpc::TcpConnect));
    EXPECT_TRUE(e.CheckId(MsgRpc::Deadline)) << Fmt(e);

    // The limit has passed: a transfer fails at once on the side it waits on.
    Pair pair;
    // The same Deadline is reused after it has run out, on a fresh connection that is itself
    // healthy. Receive and Send get separate Errors, as a shared one would stop the second call
    // before it looked at the limit.
    pair.client->SetDeadline(&d);
    char buf[8];
    Error recv;
    EXPECT_EQ(pair.client->Receive(buf, sizeof buf, &recv), -1);
    EXPECT_EQ(Fmt(recv), "Server did not finish the request within its limit of 1 seconds.");
    Error send;
    pair.client->Send("x", 1, &send);
    EXPECT_EQ(Fmt(send), "Server did not finish the request within its limit of 1 seconds.");
}

TEST(NetTcp, SendOrReceiveMovesBothWaysAndSendsFirst)
{
    Pair pair;
    Error e;
    pair.server->Send("in", 2, &e);
    // Let the bytes arrive, so that both directions are ready at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char out[] = "out";
    char in[8];
    NetIoPointers io;
    io.sendPtr = out;
    io.sendEnd = out + 3;
    io.recvPtr = in;
    io.recvEnd = in + sizeof in;
    Error se, re;
    // Both directions are ready, but one call moves one of them. The first empties the send range
    // and leaves recvPtr where it was; the second fetches the waiting bytes.
    EXPECT_EQ(pair.client->SendOrReceive(io, &se, &re), 1);
    EXPECT_EQ(io.sendPtr, io.sendEnd);
    EXPECT_EQ(io.recvPtr, in);
    EXPECT_EQ(pair.client->SendOrReceive(io, &se, &re), 1);
    EXPECT_EQ(std::string(in, io.recvPtr - in), "in");
    EXPECT_EQ(Receive(pair.server.get(), 3, &e), "out");
    // Nothing wanted in either direction: nothing happens.
    io.recvEnd = io.recvPtr;
    // Start and end are now equal in both ranges, and the return value 0 is also what ends a
    // caller's loop.
    EXPECT_EQ(pair.client->SendOrReceive(io, &se, &re), 0);
}

TEST(NetTcp, IsAliveTellsAnOpenConnectionFromAClosedOne)
{
    Pair pair;
    Error e;
    EXPECT_EQ(pair.client->IsAlive(), 1);
    pair.server->Send("x", 1, &e);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Unread bytes make the socket readable, as a closed peer would, so this checks that waiting
    // data is not taken for the end.
    EXPECT_EQ(pair.client->IsAlive(), 1);
    pair.client->Close();
    EXPECT_EQ(pair.client->IsAlive(), 0);
    EXPECT_EQ(S(*pair.client->GetAddress(NAF_PORT)), "unknown");
}

TEST(NetTcp, CloseAfterAReadWaitsForThePeerButNotForever)
{
    Tunables t("net.maxwait=1");
    {
        // The client's last transfer is a read, so its Close waits for the peer to close. The peer
        // does so after 300 milliseconds, and a time between 0.25 and 0.9 seconds shows that this
        // ended the wait and not the one-second limit.
        Pair pair;
        Error e;
        pair.server->Send("x", 1, &e);
        EXPECT_EQ(Receive(pair.client.get(), 1, &e), "x");
        NetTransport *server = pair.server.get();
        std::thread closer([server] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            server->Close();
        });
        auto start = Clock::now();
        pair.client->Close();
        double took = Seconds(start);
        closer.join();
        EXPECT_GE(took, 0.25);
        EXPECT_LT(took, 0.9);
    }
    {
        // The peer never closes: the wait ends at the limit.
        Pair pair;
        Error e;
        pair.server->Send("x", 1, &e);
        EXPECT_EQ(Receive(pair.client.get(), 1, &e), "x");
        auto start = Clock::now();
        pair.client->Close();
        double took = Seconds(start);
        EXPECT_GE(took, 0.9);
        EXPECT_LT(took, 3.0);
    }
    {
        // After a write there is nothing to wait for.
        Pair pair;
        Error e;
        // Here the last transfer is a write, so Close returns without waiting. Closing once more
        // afterwards must do no harm.
        pair.client->Send("x", 1, &e);
        auto start = Clock::now();
        pair.client->Close();
        EXPECT_LT(Seconds(start), 0.2);
        pair.client->Close();
    }
}

// A peer that sent bytes we never read, and reads nothing itself until we
// have closed. Its small receive window keeps most of our last send
// waiting in our own socket when we close: a reset would throw it away.
TEST(NetTcp, CloseWithUnreadBytesStillDeliversOurLastBytes)
{
    WaitGuard guard;
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    int small = 4096;
    // The size is set on the listener before any connection exists, because the accepted socket
    // takes it over and the window is settled during the handshake.
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    ASSERT_EQ(bind(listener, (sockaddr *)&at, sizeof at), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, (sockaddr *)&at, &len), 0);

    int mine = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(mine, 0);
    int large = 1 << 20;
    // The large send buffer lets all 65536 bytes of the last message fit on our side, so Send can
    // return although the peer reads nothing yet.
    setsockopt(mine, SOL_SOCKET, SO_SNDBUF, &large, sizeof large);
    ASSERT_EQ(connect(mine, (sockaddr *)&at, sizeof at), 0);
    int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    close(listener);

    NetTcpTransport transport(mine);
    ASSERT_TRUE(RawWrite(peer, "never read"));
    // The unread bytes must have arrived before the close. Closing a TCP socket with data still
    // unread can send a reset, and that is the situation under test.
    pollfd arrived = {mine, POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, 10000), 1) << "the bytes reach us unread";

    // The pattern repeats every 23 bytes, which does not divide the usual block sizes, so a
    // missing or repeated block shows. Byte 4096, for example, is 'c' because 4096 % 23 is 2,
    // while byte 0 is 'a'.
    std::string last(65536, '\0');
    for (size_t i = 0; i < last.size(); ++i)
        last[i] = (char)('a' + i % 23);
    Error e;
    transport.Send(last.data(), (int)last.size(), &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    transport.Close();

    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(peer, buf, sizeof buf)) > 0)
        got.append(buf, n);
    // errno is saved before close() can change it. A reset would show up as a read returning -1,
    // while an orderly end returns 0 and leaves err at 0.
    int err = n < 0 ? errno : 0;
    close(peer);
    EXPECT_EQ(err, 0) << "the connection was reset: " << strerror(err);
    EXPECT_EQ(got.size(), last.size());
    EXPECT_TRUE(got == last) << "our last bytes arrive whole and in order";
}

TEST(NetTcp, ReadingAwayUnreadBytesStopsAtItsLimitAndNeverWaits)
{
    SocketPair pair;
    std::string sent(10000, '\0');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = (char)('A' + i % 26);
    pair.Feed(sent, false);
    int fd = pair.transport->GetFd();
    // Exactly the first 5000 bytes are thrown away. The next one is 'I', since 5000 % 26 is 8, and
    // the comparison with the second half of the text would expose an error of a single byte.
    EXPECT_EQ(NetTcpTransport::DiscardWaiting(fd, 5000), 5000);
    Error e;
    EXPECT_EQ(Receive(pair.transport.get(), 5000, &e), sent.substr(5000))
        << "the bytes past the limit stay in the socket";
    // Nothing waiting and the peer still open: it returns at once.
    EXPECT_EQ(NetTcpTransport::DiscardWaiting(fd), 0);
}

// A server forks a child per connection and closes its own copy: that copy
// never spoke, so its close must leave the request in the socket for the
// child, which holds the same connection.
TEST(NetTcp, CloseOfACopyThatNeverSpokeLeavesTheBytesToTheOtherHolder)
{
    SocketPair pair;
    pair.Feed("GET / HTTP/1.0\r\n\r\n", false);
    int fd = pair.transport->GetFd();
    // dup gives a second descriptor for the same connection, as a forked child would hold. Reading
    // or shutting down through either one affects both.
    int child = dup(fd);
    ASSERT_GE(child, 0);
    // Without this wait the close could come before the request, and the test would pass without
    // having shown anything.
    pollfd arrived = {child, POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, 10000), 1);
    pair.transport->Close();
    NetTcpTransport served(child);
    Error e;
    // The request is 18 bytes long: 14 for the line and 4 for the two line ends.
    EXPECT_EQ(Receive(&served, 18, &e), "GET / HTTP/1.0\r\n\r\n") << Fmt(e);
    // The peer ends its stream, which the served copy's close waits for.
    shutdown(pair.peer, SHUT_WR);
}

TEST(NetTcp, ConnectToAPeerThatNeverAnswersIsBounded)
{
    Tunables t("net.maxwait=1");
    std::string target;
    int fd = FullListener(&target);
    ASSERT_GE(fd, 0);

    std::vector<std::unique_ptr<NetTransport>> held;
    Error e;
    auto start = Clock::now();
    for (int i = 0; i < 4 && !e.Test(); ++i) {
        std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(target.c_str(), &e));
        held.emplace_back(ep->Connect(&e));
    }
    double took = Seconds(start);
    close(fd);
    ASSERT_TRUE(e.Test()) << "every connect was answered";
    // Every connect has its own limit of one second, so four attempts may take four, with two more
    // allowed for a slow machine. The system's timeout text is expected here, unlike the Deadline
    // case.
    EXPECT_LT(took, 4 * 1.0 + 2.0);
    EXPECT_NE(Fmt(e).find("Connection timed out"), std::string::npos) << Fmt(e);
    EXPECT_TRUE(e.CheckId(MsgRpc::TcpConnect));
}

TEST(NetTcp, PeekWithoutDataGivesUpAfterAboutTwoHundredMilliseconds)
{
    Pair pair;
    auto *tcp = static_cast<NetTcpTransport *>(pair.client.get());
    char buf[3];
    auto start = Clock::now();
    // No bytes were sent and the peer stays open, so Peek has nothing to return and has to give up
    // by itself.
    EXPECT_EQ(tcp->Peek(tcp->GetFd(), buf, 3), -1);
    double took = Seconds(start);
    EXPECT_GE(took, 0.19);
    EXPECT_LT(took, 2.0);
    // 0 stands for nothing to judge yet. The next test gets 1 for the start of a TLS record and 2
    // for other bytes.
    EXPECT_EQ(tcp->PeekTlsRecord(tcp->GetFd()), 0);
}

TEST(NetTcp, CheckPeerProtocolRefusesATlsClientOnAPlainPort)
{
    Pair pair;
    Error e;
    // These five bytes form the header of a TLS handshake record. One of them is zero, so the
    // length is passed explicitly.
    pair.client->Send("\x16\x03\x01\x02\x00", 5, &e);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto *server = static_cast<NetTcpTransport *>(pair.server.get());
    EXPECT_EQ(server->PeekTlsRecord(server->GetFd()), 1);
    pair.server->CheckPeerProtocol(&e);
    EXPECT_TRUE(e.CheckId(MsgRpc::TcpPeerSsl)) << Fmt(e);
    // The refusal also closes the connection, which leaves the transport without a descriptor.
    EXPECT_EQ(pair.server->GetFd(), -1);

    // Plain bytes are left alone and still readable.
    Pair plain;
    Error p;
    plain.client->Send("GET /", 5, &p);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto *s = static_cast<NetTcpTransport *>(plain.server.get());
    EXPECT_EQ(s->PeekTlsRecord(s->GetFd()), 2);
    plain.server->CheckPeerProtocol(&p);
    EXPECT_FALSE(p.Test());
    EXPECT_EQ(Receive(plain.server.get(), 5, &p), "GET /");
}

TEST(NetTcp, TestListenTellsWhetherAnAddressCanBeBoundHere)
{
    Error e;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create("127.0.0.1:0", &e));
    ep->TestListen(&e);
    EXPECT_FALSE(e.Test()) << Fmt(e);

    // Without ':' the text names a host to test.
    ep.reset(NetEndPoint::Create("127.0.0.1", &e));
    ep->TestListen(&e);
    EXPECT_FALSE(e.Test()) << Fmt(e);

    // An address of another machine cannot be bound.
    ep.reset(NetEndPoint::Create("203.0.113.9", &e));
    ep->TestListen(&e);
    EXPECT_TRUE(e.Test());
    EXPECT_NE(Fmt(e).find("bind: 203.0.113.9:0: "), std::string::npos) << Fmt(e);

    // A port in use cannot be bound again.
    Listener busy;
    // The listener stays alive to the end of the test and so holds the port while the second
    // Listen tries to bind it.
    std::string again = "127.0.0.1:" + busy.port;
    ep.reset(NetEndPoint::Create(again.c_str(), &e));
    ep->Listen(&e);
    EXPECT_TRUE(e.CheckId(MsgRpc::TcpListen)) << Fmt(e);
    EXPECT_NE(Fmt(e).find("Address already in use"), std::string::npos) << Fmt(e);
}

TEST(NetTcp, PortDiffersComparesTheResolvedPort)
{
    Error e;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create("127.0.0.1:1919", &e));
    EXPECT_EQ(ep->PortDiffers("1919"), 0);
    EXPECT_EQ(ep->PortDiffers("other:1919"), 0);
    // A neighbouring port differs. The value tried next counts as equal, because 67455 - 65536 is
    // 1919.
    EXPECT_EQ(ep->PortDiffers("1920"), 1);
    // Compared as 16-bit values.
    EXPECT_EQ(ep->PortDiffers("67455"), 0);
    // Port 0 matches anything; nothing resolving differs.
    ep.reset(NetEndPoint::Create("127.0.0.1:0", &e));
    EXPECT_EQ(ep->PortDiffers("5"), 0);
    ep.reset(NetEndPoint::Create("127.0.0.1:99999", &e));
    // The same text on both sides still differs: 99999 is out of range, so there is no resolved
    // port to compare.
    EXPECT_EQ(ep->PortDiffers("99999"), 1);
}

TEST(NetTcp, GetHostIsACopyOfTheParsedHost)
{
    Error e;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create("tcp46:server.example:1", &e));
    EXPECT_EQ(S(*ep->GetHost()), "server.example");
    EXPECT_EQ(ep->IsSingleConnection(), 0);
    EXPECT_EQ(ep->GetPortParser().Type(), NPT_TCP46);
    // The buffers start with text in them, so an endpoint that merely left them alone would fail
    // the length checks.
    StrBuf fp("x"), exp("y");
    ep->GetOwnFingerprint(fp);
    ep->GetExpiration(exp);
    EXPECT_EQ(fp.Length(), 0);
    EXPECT_EQ(exp.Length(), 0);
}

TEST(NetTcp, TransportsKeepACopyOfThePortString)
{
    Pair pair;
    auto *client = static_cast<NetTcpTransport *>(pair.client.get());
    auto *server = static_cast<NetTcpTransport *>(pair.server.get());
    EXPECT_EQ(S(client->GetPortParser().Host()), "127.0.0.1");
    // The accepted transport carries the string its listener was created with. That is port 0, not
    // the number the system chose.
    EXPECT_EQ(S(server->GetPortParser().Port()), "0");
    StrBuf label("x");
    client->GetEncryptionLabel(label);
    EXPECT_EQ(label.Length(), 0);
}

TEST(NetTcp, DebugLinesNameTheResolutionAndTheSocket)
{
    Tunables t("net=1");
    testing::internal::CaptureStdout();
    {
        // The pair lives in a block of its own, so that its closing lines are written before the
        // capture ends.
        Pair pair;
        pair.client->Close();
        pair.server->Close();
    }
    std::string out = testing::internal::GetCapturedStdout();
    // On Linux family 2 is IPv4, and the numbers 2, 1, 6 in the next check are IPv4, stream and
    // TCP. The match stops after 0x, so the flag values are left open.
    EXPECT_NE(out.find("NetTcpEndPoint::GetAddrInfo(family=2, flags=0x"), std::string::npos) << out;
    EXPECT_NE(out.find("NetTcpEndPoint try socket(2, 1, 6, 127.0.0.1:0)"), std::string::npos)
        << out;
    EXPECT_NE(out.find(" listening\n"), std::string::npos) << out;
    EXPECT_NE(out.find("NetTcpTransport 127.0.0.1:"), std::string::npos) << out;
    EXPECT_NE(out.find(" closing 127.0.0.1:"), std::string::npos) << out;
}

TEST(NetEndPointCreate, TlsAndCommandPipePortsGetTheirOwnEndpoints)
{
    for (const char *port : {"ssl:server:2468", "ssl64:server:2468", "rsh:start-server -i"}) {
        Error e;
        std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(port, &e));
        ASSERT_TRUE(ep);
        EXPECT_FALSE(e.Test()) << port << ": " << Fmt(e);
        EXPECT_EQ(S(ep->GetPortParser().Text()), port);
        // rfind with position 0 can match only at the start, so this tests for the prefix.
        bool rsh = std::string(port).rfind("rsh:", 0) == 0;
        // The cast gives null for the command pipe alone: the TLS endpoints are TCP endpoints too.
        EXPECT_EQ(dynamic_cast<NetTcpEndPoint *>(ep.get()) == nullptr, rsh) << port;
        EXPECT_EQ(ep->IsSingleConnection(), rsh ? 1 : 0) << port;
    }
}

TEST(NetEndPointCreate, EveryOtherPortStringIsTcp)
{
    // Unknown prefixes such as foo or tcp5 are not refused at creation. They yield a TCP endpoint
    // without an error, and the whole text is kept as written.
    for (const char *port : {"", "2468", "tcp:h:1", "tcp6:h:1", "foo:h:1", "tcp5:x:1"}) {
        Error e;
        std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(port, &e));
        EXPECT_FALSE(e.Test()) << port;
        EXPECT_NE(dynamic_cast<NetTcpEndPoint *>(ep.get()), nullptr) << port;
        EXPECT_EQ(S(ep->GetPortParser().Text()), port);
    }
}

} // namespace
