// TLS endpoints and transports over the loopback: handshakes on both
// address families, transfers both ways at once, the end of the stream
// with and without a close notification, cleartext peers on either side,
// the handshake time limit, the server's cipher suites when TLS 1.2 is
// forced, and the endpoint operations of a TLS port.
#include "client/net/netssl.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/ssl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>

#include "support/msgs.h"
#include "sys/timer.h"
#include "tests/client/net/nettest.h"
#include "tests/client/net/ssltest.h"

using namespace nettest;
using namespace ssltest;
using clienttest::ScopedEnv;
using Clock = std::chrono::steady_clock;

namespace {

std::string ReceiveAll(NetTransport *t, size_t want, Error *e)
{
    std::string got;
    char buf[16384];
    while (got.size() < want) {
        size_t ask = want - got.size() < sizeof buf ? want - got.size() : sizeof buf;
        int n = t->Receive(buf, (int)ask, e);
        if (n <= 0)
            break;
        got.append(buf, n);
    }
    return got;
}

// A TLS listener on the loopback with the shared generated credentials,
// and one connection to it (handshakes not yet run).
struct TlsPair {
    ScopedEnv env;
    CredDir dir;
    WaitGuard guard;
    std::unique_ptr<NetEndPoint> listener;
    std::string port;
    std::unique_ptr<NetTransport> client;
    std::unique_ptr<NetTransport> server;
    Error clientError;
    Error serverError;

    explicit TlsPair(const char *listenPort = "ssl:127.0.0.1:0",
                     const char *connectTo = "ssl:127.0.0.1")
    {
        SharedPair::Get().Install(dir);
        env.Set("Q9SSLDIR", dir.path);
        Error e;
        listener.reset(NetEndPoint::Create(listenPort, &e));
        listener->Listen(&e);
        EXPECT_FALSE(e.Test()) << Fmt(e);
        std::string address = S(*listener->GetListenAddress(NAF_PORT));
        port = address.substr(address.rfind(':') + 1);
        std::string target = std::string(connectTo) + ":" + port;
        std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(target.c_str(), &e));
        client.reset(ep->Connect(&clientError));
        EXPECT_TRUE(client) << Fmt(clientError);
        server.reset(listener->Accept(&serverError));
        EXPECT_TRUE(server) << Fmt(serverError);
    }

    NetSslTransport *Client() { return static_cast<NetSslTransport *>(client.get()); }
    NetSslTransport *Server() { return static_cast<NetSslTransport *>(server.get()); }

    // Both handshakes at once, the server's in a thread of its own.
    bool Handshake()
    {
        std::thread side([this] {
            server->CheckPeerProtocol(&serverError);
            server->DoHandshake(&serverError);
        });
        client->DoHandshake(&clientError);
        side.join();
        return !clientError.Test() && !serverError.Test();
    }

    // Both ends announce their end first, so that closing does not wait
    // for the peer.
    ~TlsPair()
    {
        for (NetTransport *t : {client.get(), server.get()})
            if (t && t->GetFd() >= 0)
                shutdown(t->GetFd(), SHUT_WR);
    }
};

} // namespace

TEST(NetSsl, HandshakeThenTalkOverIPv4)
{
    TlsPair pair;
    ASSERT_TRUE(pair.Handshake()) << Fmt(pair.clientError) << " / " << Fmt(pair.serverError);
    Error e;
    pair.client->Send("hello", 5, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(ReceiveAll(pair.server.get(), 5, &e), "hello");
    pair.server->Send("back", 4, &e);
    EXPECT_EQ(ReceiveAll(pair.client.get(), 4, &e), "back");
    EXPECT_FALSE(e.Test()) << Fmt(e);

    // The client knows the server by its key; the server knows no key.
    StrBuf fp, own, none("x"), label;
    pair.client->GetPeerFingerprint(fp);
    pair.listener->GetOwnFingerprint(own);
    pair.server->GetPeerFingerprint(none);
    EXPECT_EQ(fp.Length(), 59);
    EXPECT_EQ(S(fp), S(own));
    EXPECT_EQ(none.Length(), 0);
    pair.client->GetEncryptionLabel(label);
    EXPECT_EQ(S(label), "encrypted");
    EXPECT_EQ(std::string(pair.Client()->GetProtocolName()), "TLSv1.3");
    EXPECT_EQ(S(*pair.client->GetPeerAddress(NAF_PORT)), "127.0.0.1:" + pair.port);

    // A second handshake does nothing.
    pair.client->DoHandshake(&e);
    EXPECT_FALSE(e.Test());
    StrBuf expiry;
    pair.listener->GetExpiration(expiry);
    EXPECT_NE(S(expiry).find("GMT"), std::string::npos) << S(expiry);
}

TEST(NetSsl, HandshakeThenTalkOverIPv6)
{
    TlsPair pair("ssl6:::1:0", "ssl6:::1");
    ASSERT_TRUE(pair.client && pair.server);
    ASSERT_TRUE(pair.Handshake()) << Fmt(pair.clientError) << " / " << Fmt(pair.serverError);
    Error e;
    pair.client->Send("six", 3, &e);
    EXPECT_EQ(ReceiveAll(pair.server.get(), 3, &e), "six");
    EXPECT_EQ(S(*pair.client->GetPeerAddress(NAF_PORT)), "::1:" + pair.port);
}

TEST(NetSsl, TheFirstTransferRunsTheHandshakeWhenNobodyDid)
{
    TlsPair pair;
    std::string got;
    std::thread side([&] { got = ReceiveAll(pair.server.get(), 4, &pair.serverError); });
    pair.client->Send("ping", 4, &pair.clientError);
    side.join();
    EXPECT_EQ(got, "ping") << Fmt(pair.serverError);
    EXPECT_FALSE(pair.clientError.Test()) << Fmt(pair.clientError);
    StrBuf fp;
    pair.client->GetPeerFingerprint(fp);
    EXPECT_EQ(fp.Length(), 59);
}

// Each side sends a megabyte while the other does the same: neither
// direction may wait for the other to finish.
TEST(NetSsl, BothDirectionsMoveAtOnce)
{
    TlsPair pair;
    ASSERT_TRUE(pair.Handshake());
    constexpr size_t size = 1 << 20;
    auto pump = [](NetTransport *t, char fill, std::string *got, Error *e) {
        std::string out(size, fill);
        std::vector<char> in(size);
        NetIoPointers io;
        io.sendPtr = &out[0];
        io.sendEnd = io.sendPtr + size;
        io.recvPtr = in.data();
        io.recvEnd = io.recvPtr + size;
        while ((io.sendPtr < io.sendEnd || io.recvPtr < io.recvEnd) && t->SendOrReceive(io, e, e)) {
        }
        got->assign(in.data(), io.recvPtr - in.data());
    };
    std::string atServer, atClient;
    std::thread side([&] { pump(pair.server.get(), 's', &atServer, &pair.serverError); });
    pump(pair.client.get(), 'c', &atClient, &pair.clientError);
    side.join();
    EXPECT_FALSE(pair.clientError.Test()) << Fmt(pair.clientError);
    EXPECT_FALSE(pair.serverError.Test()) << Fmt(pair.serverError);
    EXPECT_EQ(atServer, std::string(size, 'c'));
    EXPECT_EQ(atClient, std::string(size, 's'));
}

TEST(NetSsl, TheEndOfTheStreamWithOrWithoutACloseNotification)
{
    {
        // Close sends the notification: the peer sees the end, no failure.
        TlsPair pair;
        ASSERT_TRUE(pair.Handshake());
        Error e;
        pair.client->Send("last", 4, &e);
        pair.client->Close();
        EXPECT_EQ(pair.client->GetFd(), -1);
        EXPECT_EQ(ReceiveAll(pair.server.get(), 100, &e), "last");
        EXPECT_FALSE(e.Test()) << Fmt(e);
        char c;
        EXPECT_EQ(pair.server->Receive(&c, 1, &e), 0);
        EXPECT_FALSE(e.Test()) << Fmt(e);
    }
    {
        // A peer that just goes has ended its stream as well.
        TlsPair pair;
        ASSERT_TRUE(pair.Handshake());
        Error e;
        pair.client->Send("gone", 4, &e);
        ASSERT_FALSE(e.Test());
        shutdown(pair.client->GetFd(), SHUT_RDWR);
        EXPECT_EQ(ReceiveAll(pair.server.get(), 100, &e), "gone");
        EXPECT_FALSE(e.Test()) << Fmt(e);
        // Our own last bytes still go out after the peer's end.
        pair.server->Send("late", 4, &e);
        pair.server->Close();
    }
    {
        // A side that closes with bytes it never read must not reset the
        // connection: the peer still sees its last bytes and a clean end.
        TlsPair pair;
        ASSERT_TRUE(pair.Handshake());
        Error e;
        pair.server->Send("never read", 10, &e);
        pair.client->Send("last", 4, &e);
        pollfd arrived = {pair.client->GetFd(), POLLIN, 0};
        ASSERT_EQ(poll(&arrived, 1, 10000), 1) << "the bytes reach the client unread";
        pair.client->Close();
        EXPECT_EQ(ReceiveAll(pair.server.get(), 100, &e), "last");
        EXPECT_FALSE(e.Test()) << Fmt(e);
    }
}

TEST(NetSsl, ACleartextClientIsToldReadably)
{
    ScopedEnv env;
    CredDir dir;
    SharedPair::Get().Install(dir);
    env.Set("Q9SSLDIR", dir.path);
    WaitGuard guard;
    Error e;
    std::unique_ptr<NetEndPoint> listener(NetEndPoint::Create("ssl:127.0.0.1:0", &e));
    listener->Listen(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    std::string address = S(*listener->GetListenAddress(NAF_PORT));
    std::unique_ptr<NetEndPoint> plain(NetEndPoint::Create(address.c_str(), &e));
    std::unique_ptr<NetTransport> client(plain->Connect(&e));
    ASSERT_TRUE(client) << Fmt(e);
    client->Send("plain words", 11, &e);
    std::unique_ptr<NetTransport> server(listener->Accept(&e));
    ASSERT_TRUE(server) << Fmt(e);

    Error peer;
    server->CheckPeerProtocol(&peer);
    EXPECT_EQ(Fmt(peer),
              "Failed client connect, server using SSL.\nClient must add SSL protocol prefix to "
              "Q9PORT.");
    // One plain exchange reaches the peer readable; then the connection ends.
    StrBuf text;
    peer.Fmt(&text);
    Error s;
    server->Send(text.Text(), text.Length(), &s);
    EXPECT_EQ(server->GetFd(), -1);
    Error c;
    EXPECT_EQ(ReceiveAll(client.get(), 1000, &c), S(text));
}

TEST(NetSsl, ATlsClientOfAPlainServerFailsInTheHandshake)
{
    ScopedEnv env;
    WaitGuard guard;
    Listener plain;
    std::string target = "ssl:127.0.0.1:" + plain.port;
    Error e;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(target.c_str(), &e));
    std::unique_ptr<NetTransport> client(ep->Connect(&e));
    ASSERT_TRUE(client) << Fmt(e);
    std::unique_ptr<NetTransport> server(plain.ep->Accept(&e));
    // The plain server refuses the TLS client as it sees its first record.
    std::thread side([&] {
        Error p;
        for (int i = 0; i < 100 && server->GetFd() >= 0 && !p.Test(); ++i)
            server->CheckPeerProtocol(&p);
        EXPECT_TRUE(p.CheckId(MsgRpc::TcpPeerSsl)) << Fmt(p);
    });
    Error h;
    client->DoHandshake(&h);
    side.join();
    ASSERT_TRUE(h.Test());
    EXPECT_NE(Fmt(h).find("SSL connect to " + target + " failed"), std::string::npos) << Fmt(h);
    EXPECT_NE(Fmt(h).find("Remove SSL protocol prefix from Q9PORT."), std::string::npos)
        << Fmt(h);
    EXPECT_GE(client->GetFd(), 0) << "the caller decides to close";
}

TEST(NetSsl, ASilentServerMeetsTheHandshakeTimeLimit)
{
    ScopedEnv env;
    Tunables t("ssl.client.timeout=1,net.maxwait=30");
    Listener silent;
    std::string target = "ssl:127.0.0.1:" + silent.port;
    Error e;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(target.c_str(), &e));
    std::unique_ptr<NetTransport> client(ep->Connect(&e));
    ASSERT_TRUE(client) << Fmt(e);
    std::unique_ptr<NetTransport> server(silent.ep->Accept(&e));
    auto start = Clock::now();
    client->DoHandshake(&e);
    double took = Seconds(start);
    EXPECT_TRUE(e.CheckId(MsgRpc::SslConnect)) << Fmt(e);
    EXPECT_NE(Fmt(e).find("SSL connect to " + target + " failed"), std::string::npos) << Fmt(e);
    EXPECT_EQ(client->GetFd(), -1) << "the connection is closed";
    EXPECT_LT(took, 20.0);
    char c;
    Error r;
    EXPECT_EQ(client->Receive(&c, 1, &r), 0);
}

TEST(NetSsl, ASilentClientMeetsTheServersHandshakeTimeLimit)
{
    TlsPair pair;
    Tunables t("ssl.client.timeout=1,net.maxwait=30");
    auto start = Clock::now();
    pair.server->DoHandshake(&pair.serverError);
    EXPECT_LT(Seconds(start), 20.0);
    EXPECT_TRUE(pair.serverError.CheckId(MsgRpc::SslAccept)) << Fmt(pair.serverError);
    EXPECT_FALSE(pair.Server()->HasSession());
}

TEST(NetSsl, AnExpiredServerCertificateFailsTheClientsHandshake)
{
    TlsPair pair;
    ClockShift late(800 * 86400);
    EXPECT_FALSE(pair.Handshake());
    EXPECT_EQ(Fmt(pair.clientError), "Certificate date range invalid.");
    StrBuf fp;
    pair.client->GetPeerFingerprint(fp);
    EXPECT_EQ(fp.Length(), 0);
}

// The server's suite list applies where the peer forces TLS 1.2; TLS 1.3
// keeps the library's own suites. The client offers the library's default
// list, which lacks the secondary suite.
TEST(NetSsl, TheServersSuitesApplyWhenTls12IsForced)
{
    {
        TlsPair pair;
        ASSERT_TRUE(pair.Handshake());
        EXPECT_EQ(std::string(pair.Server()->GetProtocolName()), "TLSv1.3");
    }
    struct Case {
        const char *tunables;
        const char *suite; // null: no suite in common
    } cases[] = {
        {"ssl.secondary.suite=0", "AES256-SHA"},
        {"ssl.secondary.suite=1", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tunables);
        Tunables t(c.tunables);
        TlsPair pair;
        ASSERT_NE(NetSslTransport::sClientCtx, nullptr);
        SSL_CTX_set_max_proto_version(NetSslTransport::sClientCtx, TLS1_2_VERSION);
        bool done = pair.Handshake();
        SSL_CTX_set_max_proto_version(NetSslTransport::sClientCtx, 0);
        if (!c.suite) {
            EXPECT_FALSE(done);
            EXPECT_NE(Fmt(pair.serverError).find("ssl handshake: "), std::string::npos)
                << Fmt(pair.serverError);
            EXPECT_NE(Fmt(pair.serverError).find("no shared cipher"), std::string::npos)
                << Fmt(pair.serverError);
            continue;
        }
        ASSERT_TRUE(done) << Fmt(pair.clientError) << " / " << Fmt(pair.serverError);
        EXPECT_EQ(std::string(pair.Server()->GetProtocolName()), "TLSv1.2");
        EXPECT_EQ(std::string(pair.Server()->GetCipherName()), c.suite);
    }
}

TEST(NetSsl, WaitsEndAtTheLimitTheDeadlineOrTheCallersWord)
{
    TlsPair pair;
    ASSERT_TRUE(pair.Handshake());
    {
        Tunables t("net.maxwait=1");
        char c;
        Error e;
        EXPECT_EQ(pair.client->Receive(&c, 1, &e), -1);
        EXPECT_EQ(Fmt(e), "TCP receive exceeded maximum configured duration of 1 seconds.");
    }
    {
        Deadline d;
        d.Start(1);
        pair.client->SetDeadline(&d);
        char c;
        Error e;
        EXPECT_EQ(pair.client->Receive(&c, 1, &e), -1);
        EXPECT_TRUE(e.CheckId(MsgRpc::Deadline)) << Fmt(e);
        pair.client->SetDeadline(nullptr);
    }
    {
        class NeverAlive : public KeepAlive {
          public:
            int IsAlive() override { return 0; }
        } never;
        pair.client->SetKeepAlive(&never);
        char c;
        Error e;
        EXPECT_EQ(pair.client->Receive(&c, 1, &e), -1);
        EXPECT_EQ(Fmt(e), "TCP receive interrupted by client.");
        pair.client->SetKeepAlive(nullptr);
    }
}

TEST(NetSsl, ADeadlineEndsAHandshakeWithASilentPeer)
{
    ScopedEnv env;
    Tunables t("ssl.client.timeout=30,net.maxwait=30");
    Listener silent;
    std::string target = "ssl:127.0.0.1:" + silent.port;
    Error e;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(target.c_str(), &e));
    std::unique_ptr<NetTransport> client(ep->Connect(&e));
    ASSERT_TRUE(client) << Fmt(e);
    std::unique_ptr<NetTransport> server(silent.ep->Accept(&e));
    Deadline d;
    d.Start(1);
    client->SetDeadline(&d);
    client->DoHandshake(&e);
    EXPECT_TRUE(e.CheckId(MsgRpc::Deadline)) << Fmt(e);
    EXPECT_EQ(client->GetFd(), -1);
}

TEST(NetSsl, DebugLinesFollowTheSessionAtTheSslLevels)
{
    TlsPair pair;
    Tunables t("ssl=5");
    testing::internal::CaptureStdout();
    bool done = pair.Handshake();
    Error e;
    pair.client->Send("x", 1, &e);
    char c;
    pair.server->Receive(&c, 1, &e);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    for (const char *line : {"List of Cipher Suites supported:\n", "  Priority 1: ",
                             "Server certificate:\n\t subject: /C=US/ST=CA/",
                             "NetSslTransport::DoHandshake SSL_set_cipher_list primary: "
                             "Successfully called\n",
                             "State status: ", "\tdoWrite=1 (bytes to send)\n",
                             "NetSslTransport send 1 bytes\n",
                             "NetSslTransport::SendOrReceive recv 1 bytes\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
}

TEST(NetSslEndPoint, OperationsOfATlsPort)
{
    ScopedEnv env;
    env.Unset("Q9SSLDIR");
    Error e;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create("ssl:127.0.0.1:0", &e));
    EXPECT_FALSE(e.Test()) << Fmt(e);
    ASSERT_NE(dynamic_cast<NetSslEndPoint *>(ep.get()), nullptr);
    EXPECT_EQ(ep->IsSingleConnection(), 0);

    // Without a credentials directory nothing is bound.
    ep->Listen(&e);
    EXPECT_EQ(Fmt(e), "Q9SSLDIR not defined or does not reference a valid directory.");
    EXPECT_EQ(S(*ep->GetListenAddress(NAF_PORT)), "unknown");
    Error t;
    ep->TestListen(&t);
    EXPECT_EQ(Fmt(t), "Invalid operation for SSL on ssl:127.0.0.1:0.");

    // A client-only endpoint has no key and no expiry.
    std::unique_ptr<NetEndPoint> client(NetEndPoint::Create("ssl64:server.example:1", &e));
    StrBuf fp("x"), expiry("y");
    client->GetOwnFingerprint(fp);
    client->GetExpiration(expiry);
    EXPECT_EQ(fp.Length(), 0);
    EXPECT_EQ(expiry.Length(), 0);
    EXPECT_EQ(S(*client->GetHost()), "server.example");
}

TEST(NetSslEndPoint, AConnectFailureKeepsOnlyTheConnectStepsMessage)
{
    Error e;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create("ssl:no-such-host.invalid:2468", &e));
    EXPECT_EQ(ep->Connect(&e), nullptr);
    ASSERT_EQ(e.GetErrorCount(), 1) << Fmt(e);
    EXPECT_TRUE(e.CheckId(MsgRpc::NameResolve)) << Fmt(e);
}

TEST(NetSslVersion, VersionNumbersAndTheCheck)
{
    StrBuf text;
    NetSslTransport::VersionText(0x1000009fUL, text);
    EXPECT_EQ(S(text), "1.0.0");
    NetSslTransport::VersionText(0x30000130UL, text);
    EXPECT_EQ(S(text), "3.0.0");
    Error old;
    NetSslTransport::CheckSslVersionOf(0x0090819fUL, &old);
    EXPECT_TRUE(old.CheckId(MsgRpc::SslLibMismatch));
    EXPECT_EQ(Fmt(old).rfind("SSL library must be at least version 3.", 0), 0u) << Fmt(old);
    Error current;
    NetSslTransport::CheckSslVersion(&current);
    EXPECT_FALSE(current.Test()) << Fmt(current);
}

TEST(NetTlsRecord, EveryRecordVersionOfAHandshakeCounts)
{
    struct Case {
        const char *head;
        int length;
        int kind;
    } cases[] = {
        {"\x16\x03\x00", 3, 1}, {"\x16\x03\x01", 3, 1}, {"\x16\x03\x02", 3, 1},
        {"\x16\x03\x03", 3, 1}, {"\x16\x03\x04", 3, 1}, {"\x16\x03\x05", 3, 2},
        {"\x17\x03\x03", 3, 2}, {"\x16\x02\x01", 3, 2}, {"GET", 3, 2},
        {"\x16\x03", 2, 0},      {"", 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NetTcpTransport::ClassifyRecordHead((const unsigned char *)c.head, c.length),
                  c.kind)
            << "case " << (&c - cases);
}
