// Helpers of the network tests: loopback endpoints and peers, and
// tunables that are set for one test only.
#pragma once

#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "client/net/netendpoint.h"
#include "client/net/nettcp.h"
#include "support/debug.h"
#include "support/error.h"

namespace nettest {

inline std::string S(const StrPtr &s) { return std::string(s.Text(), s.Length()); }

inline std::string Fmt(const Error &e)
{
    StrBuf out;
    e.Fmt(&out);
    return S(out);
}

// Sets tunables ("name=value,...") and puts them back when it goes.
class Tunables {
  public:
    explicit Tunables(const char *settings) { Set(settings); }
    Tunables() = default;
    Tunables(const Tunables &) = delete;
    Tunables &operator=(const Tunables &) = delete;
    ~Tunables()
    {
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            q9tunable.Unset(it->c_str());
    }
    void Set(const char *settings)
    {
        std::string s = settings;
        size_t at = 0;
        while (at <= s.size()) {
            size_t comma = s.find(',', at);
            std::string item =
                s.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            names.push_back(item.substr(0, item.find('=')));
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
        q9tunable.Set(settings);
    }

  private:
    std::vector<std::string> names;
};

// Bounds every network wait of a test that has not chosen a limit of
// its own, so that a fault fails the test instead of hanging it.
class WaitGuard {
  public:
    WaitGuard()
    {
        if (!q9tunable.IsSet(T_NET_MAXWAIT))
            t.Set("net.maxwait=10");
    }

  private:
    Tunables t;
};

inline double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// An endpoint listening on an ephemeral loopback port.
struct Listener {
    std::unique_ptr<NetEndPoint> ep;
    std::string port; // the number
    std::string address;

    explicit Listener(const char *portString = "127.0.0.1:0")
    {
        Error e;
        ep.reset(NetEndPoint::Create(portString, &e));
        EXPECT_FALSE(e.Test()) << Fmt(e);
        ep->Listen(&e);
        EXPECT_FALSE(e.Test()) << Fmt(e);
        StrBuf *a = ep->GetListenAddress(NAF_PORT);
        address = S(*a);
        port = address.substr(address.rfind(':') + 1);
    }
};

// A connected pair of TCP transports over the loopback.
struct Pair {
    WaitGuard guard;
    Listener listener;
    std::unique_ptr<NetTransport> client;
    std::unique_ptr<NetTransport> server;

    explicit Pair(const char *listenPort = "127.0.0.1:0", const char *connectHost = "127.0.0.1")
        : listener(listenPort)
    {
        Error e;
        std::string target = std::string(connectHost) + ":" + listener.port;
        std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(target.c_str(), &e));
        client.reset(ep->Connect(&e));
        EXPECT_TRUE(client) << Fmt(e);
        server.reset(listener.ep->Accept(&e));
        EXPECT_TRUE(server) << Fmt(e);
    }

    // A transport whose last transfer was a receive waits at Close for
    // the peer to close first; both ends announce their end beforehand
    // so that tests do not wait for that.
    ~Pair()
    {
        for (NetTransport *t : {client.get(), server.get()})
            if (t && t->GetFd() >= 0)
                shutdown(t->GetFd(), SHUT_WR);
    }
};

// Reads exactly n bytes from a (possibly non-blocking) descriptor, or
// fewer when the stream ends or limitSeconds pass without progress.
inline std::string RawRead(int fd, size_t n, double limitSeconds = 10)
{
    std::string got;
    char buf[65536];
    while (got.size() < n) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, (int)(limitSeconds * 1000)) <= 0)
            break;
        size_t want = n - got.size() < sizeof buf ? n - got.size() : sizeof buf;
        ssize_t r = read(fd, buf, want);
        if (r <= 0)
            break;
        got.append(buf, r);
    }
    return got;
}

// Writes all bytes; false when the peer stops reading for limitSeconds.
inline bool RawWrite(int fd, const std::string &bytes, double limitSeconds = 10)
{
    size_t at = 0;
    while (at < bytes.size()) {
        pollfd p = {fd, POLLOUT, 0};
        if (poll(&p, 1, (int)(limitSeconds * 1000)) <= 0)
            return false;
        ssize_t r = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (r <= 0)
            return false;
        at += r;
    }
    return true;
}

// A transport over one end of a socket pair; the other end is raw.
struct SocketPair {
    WaitGuard guard;
    std::unique_ptr<NetTcpTransport> transport;
    int peer = -1;

    SocketPair()
    {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        transport.reset(new NetTcpTransport(fds[0]));
        peer = fds[1];
    }
    ~SocketPair()
    {
        if (peer >= 0)
            close(peer);
    }
    // The peer sends bytes and, when asked, ends its stream.
    void Feed(const std::string &bytes, bool end)
    {
        EXPECT_TRUE(RawWrite(peer, bytes));
        if (end)
            shutdown(peer, SHUT_WR);
    }
};

} // namespace nettest
