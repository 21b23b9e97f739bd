#include "client/net/netbuffer.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

#include "support/msgs.h"
#include "sys/timer.h"
#include "tests/client/net/nettest.h"

using namespace nettest;

namespace {

// Raw deflate (window bits -15) of text, sync-flushed and not finished:
// what a peer writes on a compressed stream.
std::string Deflate(const std::string &in)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY),
              Z_OK);
    std::string out(in.size() + 1024, '\0');
    z.next_in = (Bytef *)in.data();
    z.avail_in = (uInt)in.size();
    z.next_out = (Bytef *)&out[0];
    z.avail_out = (uInt)out.size();
    EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// Inflates a raw deflate stream as it arrives.
class Inflater {
  public:
    Inflater()
    {
        memset(&z, 0, sizeof z);
        EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    }
    ~Inflater() { inflateEnd(&z); }
    std::string Feed(const std::string &in)
    {
        std::string out;
        z.next_in = (Bytef *)in.data();
        z.avail_in = (uInt)in.size();
        char buf[65536];
        do {
            z.next_out = (Bytef *)buf;
            z.avail_out = sizeof buf;
            int r = inflate(&z, Z_NO_FLUSH);
            EXPECT_TRUE(r == Z_OK || r == Z_BUF_ERROR) << r;
            out.append(buf, sizeof buf - z.avail_out);
            if (r != Z_OK)
                break;
        } while (z.avail_in || !z.avail_out);
        return out;
    }

  private:
    z_stream z;
};

// Reads from the peer's raw end and inflates until want bytes of text
// came out.
std::string InflateFrom(int fd, size_t want)
{
    Inflater inf;
    std::string text;
    while (text.size() < want) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            break;
        char buf[65536];
        ssize_t r = read(fd, buf, sizeof buf);
        if (r <= 0)
            break;
        text += inf.Feed(std::string(buf, r));
    }
    return text;
}

// Passes everything on to the transport it owns, and keeps a record of
// the transfers.
class RecordingTransport : public NetTransport {
  public:
    explicit RecordingTransport(NetTransport *t) : inner(t) {}
    ~RecordingTransport() override { delete inner; }
    int IsAlive() override { return inner->IsAlive(); }
    StrBuf *GetAddress(int f) override { return inner->GetAddress(f); }
    StrBuf *GetPeerAddress(int f) override { return inner->GetPeerAddress(f); }
    void Send(const char *d, int n, Error *e) override { inner->Send(d, n, e); }
    int Receive(char *b, int n, Error *e) override { return inner->Receive(b, n, e); }
    void Close() override { inner->Close(); }
    void SetKeepAlive(KeepAlive *k) override { inner->SetKeepAlive(k); }
    int GetSendBufferSize() override { return inner->GetSendBufferSize(); }
    int GetRecvBufferSize() override { return inner->GetRecvBufferSize(); }
    int GetFd() override { return inner->GetFd(); }
    int SendOrReceive(NetIoPointers &io, Error *se, Error *re) override
    {
        ++calls;
        sendStarts.push_back(io.sendPtr < io.sendEnd ? io.sendPtr : nullptr);
        recvStarts.push_back(io.recvPtr);
        recvEnds.push_back(io.recvEnd);
        return inner->SendOrReceive(io, se, re);
    }

    NetTransport *inner;
    int calls = 0;
    std::vector<char *> sendStarts;
    std::vector<char *> recvStarts;
    std::vector<char *> recvEnds;
};

// A NetBuffer over the client end of a loopback pair; the server end is
// read and written raw.
struct Buffered {
    Pair pair;
    RecordingTransport *rec;
    std::unique_ptr<NetBuffer> nb;
    int peer;

    Buffered()
    {
        rec = new RecordingTransport(pair.client.release());
        nb.reset(new NetBuffer(rec));
        peer = pair.server->GetFd();
    }
    // The peer ends its stream first, so that the buffer's close does not
    // wait for it.
    ~Buffered()
    {
        if (pair.server->GetFd() >= 0)
            shutdown(pair.server->GetFd(), SHUT_WR);
    }
    std::string Read(int n, Error *e)
    {
        std::string out(n, '\0');
        int got = nb->Receive(&out[0], n, e);
        out.resize(got);
        return out;
    }
};

TEST(NetBuffer, BuffersUntilFlushedAndReceivesWhatThePeerSent)
{
    Buffered b;
    Error e;
    b.nb->Send("hello", 5, &e);
    EXPECT_EQ(b.rec->calls, 0);
    EXPECT_EQ(RawRead(b.peer, 5, 0.1), "");
    b.nb->Flush(&e, &e);
    EXPECT_EQ(RawRead(b.peer, 5), "hello");
    ASSERT_TRUE(RawWrite(b.peer, "world"));
    EXPECT_EQ(b.Read(5, &e), "world");
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST(NetBuffer, ZeroLengthTransfersAndAnEmptyFlushDoNothing)
{
    Buffered b;
    Error e;
    b.nb->Send("x", 0, &e);
    char c;
    EXPECT_EQ(b.nb->Receive(&c, 0, &e), 0);
    b.nb->Flush(&e, &e);
    EXPECT_EQ(b.rec->calls, 0);
    EXPECT_FALSE(e.Test());
}

TEST(NetBuffer, ALargePlainSendGoesOutFromTheCallersMemory)
{
    Buffered b;
    std::string big(256 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (char)(i * 7);
    std::string got;
    std::thread reader([&] { got = RawRead(b.peer, big.size()); });
    Error e;
    b.nb->Send(big.data(), (int)big.size(), &e);
    reader.join();
    EXPECT_EQ(got, big);
    ASSERT_FALSE(b.rec->sendStarts.empty());
    EXPECT_EQ(b.rec->sendStarts[0], big.data());
    // Nothing was left in the buffer.
    int calls = b.rec->calls;
    b.nb->Flush(&e, &e);
    EXPECT_EQ(b.rec->calls, calls);
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

// With a lower mark set, a send of that size goes out from the caller's
// memory after the bytes buffered before it, in their order; a smaller
// one is buffered as before.
TEST(NetBuffer, ASendPastTheDirectMarkGoesOutAfterWhatIsBuffered)
{
    Buffered b;
    b.nb->SendDirectFrom(1024);
    std::string big(3000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (char)(i * 7);
    Error e;
    b.nb->Send("head", 4, &e);
    b.nb->Send(big.data(), 1023, &e);
    EXPECT_EQ(b.rec->calls, 0) << "a send under the mark is buffered";
    b.nb->Send(big.data(), (int)big.size(), &e);
    b.nb->Send("tail", 4, &e);
    b.nb->Flush(&e, &e);
    EXPECT_EQ(RawRead(b.peer, 4 + 1023 + big.size() + 4),
              "head" + big.substr(0, 1023) + big + "tail");
    bool fromCaller = false;
    for (char *start : b.rec->sendStarts)
        fromCaller = fromCaller || start == big.data();
    EXPECT_TRUE(fromCaller) << "the large send was copied into the buffer";
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

// A large plain receive offers the transport the whole rest of the
// request each time, in the caller's memory: the bytes are read in as
// large pieces as the transport has, not a buffer's size at a time.
TEST(NetBuffer, ALargePlainReceiveReadsIntoTheCallersMemoryWhole)
{
    Buffered b;
    const int size = 1 << 20;
    std::string big(size, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (char)(i * 13);
    std::thread writer([&] { RawWrite(b.peer, big); });
    Error e;
    std::string got(size, '\0');
    int n = b.nb->Receive(&got[0], size, &e);
    writer.join();
    ASSERT_EQ(n, size) << Fmt(e);
    EXPECT_EQ(got, big);
    ASSERT_FALSE(b.rec->recvStarts.empty());
    EXPECT_LT(b.nb->RecvBufferSize(), size);
    EXPECT_EQ(b.rec->recvStarts[0], &got[0]);
    // Transfers into the caller's memory run to the request's end (a last
    // piece smaller than the buffer may go through the buffer).
    for (size_t i = 0; i < b.rec->recvStarts.size(); ++i)
        if (b.rec->recvStarts[i] >= &got[0] && b.rec->recvStarts[i] < &got[0] + size) {
            EXPECT_EQ(b.rec->recvEnds[i], &got[0] + size) << "transfer " << i;
        }
}

TEST(NetBuffer, AReceiveSendsWhatIsBufferedWhileItWaits)
{
    Tunables t("net.maxwait=5");
    Buffered b;
    std::thread peer([&] {
        if (RawRead(b.peer, 4) == "ping")
            RawWrite(b.peer, "pong");
    });
    Error e;
    b.nb->Send("ping", 4, &e);
    EXPECT_EQ(b.Read(4, &e), "pong");
    peer.join();
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST(NetBuffer, ALargeSendWhileThePeerSendsDoesNotDeadlock)
{
    Tunables t("net.maxwait=10");
    Buffered b;
    // Small socket buffers, so that neither side's data fits in flight.
    int small = 16384;
    setsockopt(b.rec->GetFd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    setsockopt(b.peer, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const size_t size = 2 << 20;
    std::string ours(size, 'c'), theirs(size, '\0');
    for (size_t i = 0; i < size; ++i)
        theirs[i] = (char)('a' + i % 23);
    b.nb->ResizeBuffers((int)size + 4096, 0);

    // The peer sends everything before it reads anything.
    std::string got;
    bool sent = false;
    std::thread peer([&] {
        sent = RawWrite(b.peer, theirs, 10);
        got = RawRead(b.peer, size, 10);
    });
    Error e;
    b.nb->Send(ours.data(), (int)ours.size(), &e);
    b.nb->Flush(&e, &e);
    std::string back = b.Read((int)size, &e);
    peer.join();
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_TRUE(sent);
    EXPECT_TRUE(got == ours);
    EXPECT_TRUE(back == theirs);
}

TEST(NetBuffer, APeerThatHasEndedItsSideStillGetsTheWholeReply)
{
    // A peer may end its own direction once it has said everything and
    // read the reply afterwards: its end of stream ends only the receive
    // direction, and the reply still goes out whole.
    Tunables t("net.maxwait=10");
    Buffered b;
    int small = 16384;
    setsockopt(b.rec->GetFd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(b.peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    shutdown(b.peer, SHUT_WR);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string reply(1 << 20, '\0');
    for (size_t i = 0; i < reply.size(); ++i)
        reply[i] = (char)('a' + i % 19);
    std::string got;
    std::thread reader([&] {
        // The reply fills every buffer on its way before this starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        got = RawRead(b.peer, reply.size() + 4, 3);
    });
    Error e;
    b.nb->Send(reply.data(), (int)reply.size(), &e);
    b.nb->Send("tail", 4, &e);
    b.nb->Flush(&e, &e);
    reader.join();
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(got.size(), reply.size() + 4);
    EXPECT_TRUE(got == reply + "tail");
    // The end of the stream is still reported to a reader.
    char c;
    EXPECT_EQ(b.nb->Receive(&c, 1, &e), 0);
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST(NetBuffer, CompressedSendIsRawDeflateSyncFlushed)
{
    Buffered b;
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i % 50) + " of the compressed stream\n";
    Error e;
    b.nb->SendCompressing(&e);
    b.nb->SendCompressing(&e); // a second switch changes nothing
    ASSERT_FALSE(e.Test()) << Fmt(e);
    std::string got;
    std::thread reader([&] { got = InflateFrom(b.peer, text.size()); });
    b.nb->Send(text.data(), (int)text.size(), &e);
    b.nb->Flush(&e, &e);
    reader.join();
    EXPECT_EQ(got, text);
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST(NetBuffer, BytesBufferedBeforeCompressionStartsStayPlain)
{
    Buffered b;
    Error e;
    b.nb->Send("plain:", 6, &e);
    b.nb->SendCompressing(&e);
    b.nb->Send("zipped data", 11, &e);
    b.nb->Flush(&e, &e);
    EXPECT_EQ(RawRead(b.peer, 6), "plain:");
    EXPECT_EQ(InflateFrom(b.peer, 11), "zipped data");
}

TEST(NetBuffer, CompressedBytesAlreadyBufferedAreDecodedAfterTheSwitch)
{
    Buffered b;
    std::string zipped = Deflate("the compressed part");
    ASSERT_TRUE(RawWrite(b.peer, "hello" + zipped));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Error e;
    EXPECT_EQ(b.Read(5, &e), "hello");
    ASSERT_EQ(b.nb->RecvBuffered(), (int)zipped.size());
    b.nb->RecvCompressing(&e);
    EXPECT_EQ(b.Read(19, &e), "the compressed part");
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST(NetBuffer, ALongRunIsDecodedInSmallPieces)
{
    // A long run compresses to a few bytes, which are decoded over many
    // small reads while the peer waits, sending nothing more.
    Tunables t("net.maxwait=3");
    Buffered b;
    std::string text = std::string(200000, 'A') + "END";
    ASSERT_TRUE(RawWrite(b.peer, Deflate(text)));
    Error e;
    b.nb->RecvCompressing(&e);
    std::string got;
    while (got.size() < text.size() && !e.Test()) {
        int n = text.size() - got.size() < 7 ? (int)(text.size() - got.size()) : 7;
        got += b.Read(n, &e);
    }
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_TRUE(got == text);
}

TEST(NetBuffer, AReceiveCompletesTheSyncFlushBeforeWaiting)
{
    Tunables t("net.maxwait=5");
    Buffered b;
    std::thread peer([&] {
        if (InflateFrom(b.peer, 8) == "question")
            RawWrite(b.peer, "answer");
    });
    Error e;
    b.nb->SendCompressing(&e);
    b.nb->Send("question", 8, &e);
    EXPECT_EQ(b.Read(6, &e), "answer");
    peer.join();
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST(NetBuffer, CompressionBetweenTwoBuffersBothWays)
{
    Tunables guard("net.maxwait=10");
    Pair pair;
    NetBuffer client(pair.client.release());
    NetBuffer server(pair.server.release());
    Error e;
    client.SendCompressing(&e);
    server.RecvCompressing(&e);
    server.SendCompressing(&e);
    client.RecvCompressing(&e);
    std::string text(30000, 'q');
    text += "tail";
    client.Send(text.data(), (int)text.size(), &e);
    client.Flush(&e, &e);
    std::string got(text.size(), '\0');
    EXPECT_EQ(server.Receive(&got[0], (int)got.size(), &e), (int)text.size());
    EXPECT_EQ(got, text);
    server.Send("reply", 5, &e);
    server.Flush(&e, &e);
    char r[5];
    EXPECT_EQ(client.Receive(r, 5, &e), 5);
    EXPECT_EQ(std::string(r, 5), "reply");
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST(NetBuffer, ABrokenCompressedStreamFailsAndIsDropped)
{
    Buffered b;
    // Block type 3 does not exist.
    ASSERT_TRUE(RawWrite(b.peer, std::string(10, '\xff')));
    Error e;
    b.nb->RecvCompressing(&e);
    char c[4];
    EXPECT_EQ(b.nb->Receive(c, 4, &e), 0);
    EXPECT_EQ(Fmt(e), "Inflate failed!");
    EXPECT_EQ(b.nb->RecvBuffered(), 0);
}

TEST(NetBuffer, IsAliveDropsUnreadInputOfAClosedConnection)
{
    Buffered b;
    ASSERT_TRUE(RawWrite(b.peer, "abc"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Error e;
    EXPECT_EQ(b.Read(1, &e), "a");
    EXPECT_EQ(b.nb->RecvBuffered(), 2);
    EXPECT_EQ(b.nb->IsAlive(), 1);
    b.pair.server->Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(b.nb->IsAlive(), 0);
    EXPECT_EQ(b.nb->RecvBuffered(), 0);
}

TEST(NetBuffer, ResizeKeepsWhatIsBufferedInBothDirections)
{
    Buffered b;
    ASSERT_TRUE(RawWrite(b.peer, "0123456789"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Error e;
    EXPECT_EQ(b.Read(2, &e), "01");
    b.nb->Send("abc", 3, &e);
    b.nb->ResizeBuffers(100000, 50000);
    EXPECT_EQ(b.nb->RecvBufferSize(), 100000);
    EXPECT_EQ(b.nb->SendBufferSize(), 50000);
    b.nb->ResizeBuffers(10, 10); // never shrinks
    EXPECT_EQ(b.nb->RecvBufferSize(), 100000);
    EXPECT_EQ(b.Read(8, &e), "23456789");
    b.nb->Flush(&e, &e);
    EXPECT_EQ(RawRead(b.peer, 3), "abc");
}

TEST(NetBuffer, TheEndOfTheStreamEndsAReceive)
{
    Buffered b;
    ASSERT_TRUE(RawWrite(b.peer, "ab"));
    b.pair.server->Close();
    Error e;
    char buf[4];
    EXPECT_EQ(b.nb->Receive(buf, 4, &e), 0);
    EXPECT_FALSE(e.Test());
}

TEST(NetBuffer, ForwardsToTheWrappedTransport)
{
    Buffered b;
    EXPECT_EQ(S(*b.nb->GetPeerAddress(NAF_PORT)), "127.0.0.1:" + b.pair.listener.port);
    EXPECT_EQ(S(*b.nb->GetAddress(0)), "127.0.0.1");
    EXPECT_EQ(b.nb->GetSendBufferSize(), b.rec->inner->GetSendBufferSize());
    EXPECT_EQ(b.nb->GetRecvBufferSize(), b.rec->inner->GetRecvBufferSize());
    // A buffer reports no descriptor of its own.
    EXPECT_EQ(b.nb->GetFd(), -1);
    b.nb->Close();
    EXPECT_EQ(b.rec->GetFd(), -1);
}

TEST(NetBuffer, DebugLinesDumpTheBytes)
{
    Tunables t("net=5");
    Buffered b;
    Error e;
    testing::internal::CaptureStdout();
    b.nb->Send("hi\n\x01\xe9", 5, &e);
    b.nb->Flush(&e, &e);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("NetBuffer snd 5: hi<0a><01>\xe9\n"), std::string::npos) << out;
    EXPECT_NE(out.find("NetBuffer flush\n"), std::string::npos) << out;
}

} // namespace

namespace {

// A watch that notes each wait's start (B) and each look (L).
struct NotingWatch : public KeepAlive {
    std::string events;
    int IsAlive() override
    {
        events += 'L';
        return 1;
    }
    void WaitBegins() override { events += 'B'; }
};

// Waits (bounded) until the count reaches want; its last value.
int64_t CountReaches(const std::function<int64_t()> &count, int64_t want)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int64_t n = count();
    while (n != want && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = count();
    }
    return n;
}

} // namespace

// The watch of a buffer is told when each transfer's wait begins, before
// the transport's first look at it.
TEST(NetBuffer, TheWatchIsToldWhenEachWaitBegins)
{
    Pair pair;
    int peer = pair.server->GetFd();
    NetBuffer nb(pair.client.release());
    NotingWatch watch;
    nb.SetKeepAlive(&watch);
    Error e;
    ASSERT_TRUE(RawWrite(peer, "abc"));
    char got[3];
    ASSERT_EQ(nb.Receive(got, 3, &e, &e), 3);
    EXPECT_EQ(watch.events.substr(0, 2), "BL");
    watch.events.clear();
    nb.Send("x", 1, &e, &e);
    nb.Flush(&e, &e);
    EXPECT_EQ(watch.events.substr(0, 2), "BL");
    EXPECT_EQ(RawRead(peer, 1), "x");
    nb.SetKeepAlive(nullptr);
}

// What the socket still holds of the bytes sent is not taken by the peer
// yet; once the peer has read them all, all are. The bytes the peer sent
// count as soon as they arrive, before they are received.
TEST(NetBuffer, BytesThePeerTookAndSent)
{
    Pair pair;
    int peer = pair.server->GetFd();
    NetBuffer nb(pair.client.release());
    Deadline bound;
    bound.Start(1);
    nb.SetDeadline(&bound);
    // Far more than the buffers on the way hold: the send stops at the
    // deadline.
    std::string big(16 << 20, 's');
    Error e;
    nb.Send(big.data(), (int)big.size(), &e, &e);
    nb.Flush(&e, &e);
    ASSERT_TRUE(e.Test());
    ASSERT_GT(nb.Sent(), 0);
    EXPECT_LT(nb.SentTaken(), nb.Sent());
    EXPECT_GE(nb.SentTaken(), 0);
    EXPECT_EQ(RawRead(peer, (size_t)nb.Sent()).size(), (size_t)nb.Sent());
    EXPECT_EQ(CountReaches([&] { return nb.SentTaken(); }, nb.Sent()), nb.Sent());

    ASSERT_TRUE(RawWrite(peer, "hello"));
    EXPECT_EQ(CountReaches([&] { return nb.PeerSent(); }, 5), 5);
    EXPECT_EQ(nb.Received(), 0);
}
