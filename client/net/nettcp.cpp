/*
 * Opens TCP sockets over IPv4 or IPv6 for listening, testing or connecting, and moves bytes over
 * the connected ones. The three modes share OpenSocket, which resolves the port string, tries an
 * address of the preferred family and then, if allowed, one of the other family. Accept and
 * Connect hand the descriptor to a new NetTcpTransport, which owns it and makes it non-blocking,
 * so that sending and receiving wait in poll, where a deadline, net.maxwait or a KeepAlive can end
 * them. The transport remembers whether it last read and whether it ever spoke, and closing
 * depends on both.
 */
#include "client/net/nettcp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "support/debug.h"
#include "support/error.h"
#include "support/msgs.h"
#include "sys/socketos.h"
#include "sys/timer.h"

namespace {

// Names that always mean this machine. A resolver asked to leave out
// address families that have no configured address may refuse them on
// a machine whose only interface is the loopback.
const char *const loopbackNames[] = {
    "localhost",     "localhost.localdomain", "localhost6", "localhost6.localdomain6",
    "ip6-localhost", "ip6-loopback",          nullptr,
};

// Judges by the text alone, without asking a resolver, since it is used after a resolver has
// already refused the name. FoldCompare gives 0 for equal names.
bool IsLoopbackName(const StrPtr &host)
{
    if (!host.Length())
        return true; // the wildcard or the loopback address
    for (const char *const *n = loopbackNames; *n; ++n)
        if (!StrPtr::FoldCompare(host.Text(), *n))
            return true;
    // Any name below ".localhost" counts too. The tail is 10 characters without the NUL:
    // "app.localhost" has 13, so the comparison starts at index 3. The host must be longer than
    // the tail, so ".localhost" alone does not match.
    static const char dotLocal[] = ".localhost";
    int tail = (int)sizeof dotLocal - 1;
    if (host.Length() > tail && !StrPtr::FoldCompare(host.Text() + host.Length() - tail, dotLocal))
        return true;
    in_addr v4;
    in6_addr v6;
    if (inet_pton(AF_INET, host.Text(), &v4) == 1)
        return ((const unsigned char *)&v4)[0] == 127;
    return inet_pton(AF_INET6, host.Text(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// A net.maxwait of 0 means unset and leaves the caller's default: 30 seconds give 30000, while a
// net.maxwait of 5 gives 5000 whatever the default. The product is taken in 64 bits so that a
// large setting cannot overflow.
int64_t WaitLimitMs(int seconds)
{
    int maxwait = q9tunable.GetValue(T_NET_MAXWAIT);
    return (int64_t)(maxwait ? maxwait : seconds) * 1000;
}

// A wait limit cut to what is left of a deadline.
int64_t WithinDeadline(int64_t limitMs, const Deadline *d)
{
    // A negative value stands for no deadline and leaves the limit alone. With a limit of 30000
    // and 1200 left the result is 1200; with 0 left it is 0, and PollFor then returns without
    // polling.
    int64_t left = d ? d->LeftMs() : -1;
    return left >= 0 && left < limitMs ? left : limitMs;
}

// Waits until fd shows one of events, at most limitMs; repeats waits
// that a signal interrupts. 1 ready, 0 time-out, -1 failure (errno).
int PollFor(int fd, short events, int64_t limitMs)
{
    Timer timer;
    timer.Start();
    for (;;) {
        // The rest is worked out anew from the timer on each round, so signals cannot stretch the
        // wait beyond limitMs.
        int64_t left = limitMs - timer.ElapsedMs();
        if (left <= 0)
            return 0;
        pollfd p = {fd, events, 0};
        // Waits go in steps of at most a second, which also keeps the value within an int: a limit
        // of 2500 is polled as about 1000, 1000 and 500. A step that ends without an event just
        // starts the next.
        int n = poll(&p, 1, left > 1000 ? 1000 : (int)left);
        // An error or hang-up on the descriptor also ends the wait with 1, so a caller must still
        // find out what happened, as ConnectSocket does.
        if (n > 0)
            return 1;
        if (n < 0 && errno != EINTR)
            return -1;
    }
}

// Keeps the socket out of programs this process starts; a child holding a copy would keep the
// connection open after it was closed here. The other descriptor flags are kept.
void SetCloseOnExec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// Only ever raises the buffer: a size already at or above net.tcpsize stays. Failing is logged and
// otherwise ignored, since the connection also works with the smaller buffer.
void RaiseSocketBuffer(int fd, int option, const char *name)
{
    int size = 0;
    socklen_t len = sizeof size;
    long want = q9tunable.GetValue(T_NET_TCPSIZE);
    if (getsockopt(fd, SOL_SOCKET, option, &size, &len) < 0 || size >= want)
        return;
    int value = (int)want;
    if (setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) < 0) {
        StrBuf err;
        Error::StrErrno(&err);
        Q9DEBUG(DT_NET, 1)
        q9debug.Printf("NetTcpEndPoint setsockopt(%s, %ld) failed, error = %s\n", name, want,
                       err.Text());
    }
}

// The failure text is a format with one %s for the system's error text. The caller is not told of
// a failure, and the socket is used without the option.
void SetFlag(int fd, int level, int option, int value, const char *failure)
{
    if (setsockopt(fd, level, option, &value, sizeof value) < 0) {
        StrBuf err;
        Error::StrErrno(&err);
        Q9DEBUG(DT_NET, 1)
        q9debug.Printf(failure, err.Text());
    }
}

// Writing to a connection the peer has closed raises SIGPIPE, which by default ends the process.
// The setting holds for the whole process, not just for one socket.
void IgnoreSigpipe() { signal(SIGPIPE, SIG_IGN); }

} // namespace

// --- NetTcpEndPoint --------------------------------------------------

NetTcpEndPoint::NetTcpEndPoint(Error *) {}

NetTcpEndPoint::~NetTcpEndPoint() { CloseListen(); }

// The address comes from the open descriptor, not from the port string. The buffer stays with the
// endpoint and is overwritten by the next call.
StrBuf *NetTcpEndPoint::GetListenAddress(int flags)
{
    GetLocalSockAddr(listenFd, flags, &listenAddress);
    return &listenAddress;
}

StrBuf *NetTcpEndPoint::GetHost()
{
    hostText.Set(ppaddr.Host());
    return &hostText;
}

// Resetting the descriptor allows repeated calls, which happen: Listen calls this first and the
// destructor last. A second close of the same number could hit an unrelated file opened since.
void NetTcpEndPoint::CloseListen()
{
    if (listenFd >= 0)
        close(listenFd);
    listenFd = -1;
}

// Asks the resolver up to three times, each time with fewer demands: with the full flags, then
// without AI_ALL and AI_V4MAPPED if the flags were refused, then through ResolveRetry for loopback
// names. On true the addresses are in query; on false e holds the last failure.
bool NetTcpEndPoint::GetAddrInfo(int mode, AddrInfoQuery &query, Error *e)
{
    e->Clear();
    const StrPtr &service = query.Service();
    // Only numeric services are checked; names are left to the resolver. Compared as unsigned, a
    // negative value becomes a huge one and is refused like 65536 is.
    if (StrPtr::IsNumber(service.Text()) && (uint64_t)service.Atoi64() > 65535) {
        e->Set(MsgRpc::TcpPortInvalid) << service;
        return false;
    }
    const NetPortParser &p = ppaddr;
    // A family the port string demands narrows the query. Otherwise both families are asked for,
    // and OpenSocket chooses among the results.
    query.SetFamily(p.MustIPv4() ? AF_INET : p.MustIPv6() ? AF_INET6 : AF_UNSPEC);
    // AI_ADDRCONFIG is left out once IPv6 may be used. For binding, AI_PASSIVE makes a missing
    // host mean the wildcard address instead of the loopback.
    int flags = AI_ALL | (p.MayUseIPv6() ? 0 : AI_ADDRCONFIG);
    if (mode != MODE_CONNECT)
        flags |= AI_PASSIVE | (p.MayUseIPv4() && p.MayUseIPv6() ? AI_V4MAPPED : 0);
    query.SetFlags(flags);
    Q9DEBUG(DT_NET, 1)
    q9debug.Printf("NetTcpEndPoint::GetAddrInfo(family=%d, flags=0x%x)\n", query.GetFamily(),
                   query.GetFlags());
    if (query.Resolve(e))
        return true;
    if (query.ResultCode() == EAI_BADFLAGS) {
        flags = (p.MayUseIPv6() ? 0 : AI_ADDRCONFIG) | (mode != MODE_CONNECT ? AI_PASSIVE : 0);
        query.SetFlags(flags);
        Q9DEBUG(DT_NET, 1)
        q9debug.Printf("NetTcpEndPoint::GetAddrInfo(family=%d, flags=0x%x) [retry]\n",
                       query.GetFamily(), query.GetFlags());
        // Without this the refused first attempt would still be reported after a successful second
        // one.
        e->Clear();
        if (query.Resolve(e))
            return true;
    }
    return ResolveRetry(mode, query, e);
}

// A machine without a network has no address but the loopback's, and a
// resolver told to skip families without a configured address may then
// refuse even "localhost": such names are asked again without that rule.
bool NetTcpEndPoint::ResolveRetry(int, AddrInfoQuery &query, Error *e)
{
    // Returning here leaves e as the caller's last attempt set it, so the real resolver error is
    // what gets reported.
    if (!(query.GetFlags() & AI_ADDRCONFIG) || !IsLoopbackName(query.Host()))
        return false;
    query.SetFlags(query.GetFlags() & ~AI_ADDRCONFIG);
    Q9DEBUG(DT_NET, 1)
    q9debug.Printf("NetTcpEndPoint::GetAddrInfo(family=%d, flags=0x%x) [retry]\n",
                   query.GetFamily(), query.GetFlags());
    e->Clear();
    return query.Resolve(e);
}

// Gives a descriptor that is connected, or bound but not yet listening, and that the caller must
// close; -1 on failure.
int NetTcpEndPoint::OpenSocket(int mode, Error *e)
{
    StrRef host(ppaddr.Host()), service(ppaddr.Port());
    if (mode == MODE_TESTLISTEN && !host.Length()) {
        host.Set(ppaddr.Rest());
        service.Set("", 0);
    }
    AddrInfoQuery query(host, service);
    if (!GetAddrInfo(mode, query, e))
        return -1;
    // IPv4 goes first unless the port string prefers IPv6. The other family is tried only after a
    // failure, and only if the port string allows it.
    int first = ppaddr.PreferIPv6() ? AF_INET6 : AF_INET;
    int fd = TryAddrInfo(mode, query, first, e);
    if (fd < 0 && (first == AF_INET6 ? ppaddr.MayUseIPv4() : ppaddr.MayUseIPv6()))
        fd = TryAddrInfo(mode, query, first == AF_INET6 ? AF_INET : AF_INET6, e);
    // The first family may have left its error behind although the second one succeeded.
    if (fd >= 0)
        e->Clear();
    return fd;
}

// Takes the first address of the family in the result list. When the list has none, e stays
// untouched, so an error from the family tried before survives.
int NetTcpEndPoint::TryAddrInfo(int mode, AddrInfoQuery &query, int family, Error *e)
{
    const addrinfo *ai = query.Result();
    while (ai && ai->ai_family != family)
        ai = ai->ai_next;
    if (!ai)
        return -1;
    StrBuf text;
    FormatSockAddr(ai->ai_family, ai->ai_addr, NAF_PORT, &text);
    Q9DEBUG(DT_NET, 1)
    q9debug.Printf("NetTcpEndPoint try socket(%d, %d, %d, %s)\n", ai->ai_family, ai->ai_socktype,
                   ai->ai_protocol, text.Text());
    int fd = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
    if (fd < 0) {
        e->Sys("socket", "create");
        StrBuf err;
        Error::StrErrno(&err);
        Q9DEBUG(DT_NET, 1)
        q9debug.Printf("NetTcpEndPoint socket(%d, %d, %d) failed, error = %s\n", ai->ai_family,
                       ai->ai_socktype, ai->ai_protocol, err.Text());
        return -1;
    }
    // The options must be set before bind or connect: address reuse and IPV6_V6ONLY act on the
    // bind that follows, and the buffer sizes influence the window agreed on while connecting.
    SetupSocket(fd, family, mode, e);
    int r = mode == MODE_CONNECT ? ConnectSocket(fd, ai) : bind(fd, ai->ai_addr, ai->ai_addrlen);
    if (r == 0)
        return fd;
    // The error is recorded before the close below, because close may change errno.
    bool connecting = mode == MODE_CONNECT;
    if (family == AF_INET6)
        e->Net2(connecting ? "connect (IPv6)" : "bind (IPv6)", text.Text());
    else
        e->Sys(connecting ? "connect" : "bind", text.Text());
    close(fd);
    return -1;
}

// A connect that the peer never answers must not hold the process
// forever: the socket connects without blocking and the wait is bounded.
int NetTcpEndPoint::ConnectSocket(int fd, const addrinfo *ai)
{
    // The socket stays non-blocking afterwards, which is also what NetTcpTransport needs.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0)
        return 0;
    // A connect interrupted by a signal goes on in the background, so it is waited for like one in
    // progress instead of being started again.
    if (errno != EINPROGRESS && errno != EINTR)
        return -1;
    int ready = PollFor(fd, POLLOUT, WithinDeadline(WaitLimitMs(kConnectWaitSeconds), deadline));
    if (ready <= 0) {
        // A time-out sets no errno of its own, but TryAddrInfo builds its report from errno.
        if (!ready)
            errno = ETIMEDOUT;
        return -1;
    }
    // A socket also becomes writable when its connect failed; only SO_ERROR tells the outcome. A
    // refused connection gives ECONNREFUSED here, which is moved to errno for the caller.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
        return -1;
    if (err) {
        errno = err;
        return -1;
    }
    return 0;
}

// Failed options are only logged; e is passed on to SocketSetupHook and not used otherwise.
void NetTcpEndPoint::SetupSocket(int fd, int family, int mode, Error *e)
{
    SetCloseOnExec(fd);
    RaiseSocketBuffer(fd, SO_SNDBUF, "SO_SNDBUF");
    RaiseSocketBuffer(fd, SO_RCVBUF, "SO_RCVBUF");
    // SO_REUSEADDR lets a restarted server bind while old connections on the port still linger in
    // TIME_WAIT. A test bind gets the same options, so that it is judged by the same rules as a
    // real one.
    if (mode != MODE_CONNECT) {
        SetFlag(fd, SOL_SOCKET, SO_REUSEADDR, 1,
                "NetTcpEndPoint setsockopt(SO_REUSEADDR) failed, error = %s\n");
        if (q9tunable.GetValue(T_NET_REUSEPORT) == 1)
            SetFlag(fd, SOL_SOCKET, SO_REUSEPORT, 1,
                    "NetTcpEndPoint setsockopt(SO_REUSEPORT) failed, error = %s\n");
    }
    // Set explicitly either way, because the system's default can be configured. With 0 one IPv6
    // wildcard socket takes IPv4 clients as well; with 1 it takes IPv6 only.
    if (mode == MODE_LISTEN && family == AF_INET6) {
        int only = ppaddr.MustIPv6() ? 1 : 0;
        Q9DEBUG(DT_NET, 1)
        q9debug.Printf("NetTcpEndPoint setsockopt(IPV6_V6ONLY, %d)\n", only);
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only) < 0) {
            StrBuf err;
            Error::StrErrno(&err);
            Q9DEBUG(DT_NET, 1)
            q9debug.Printf("NetTcpEndPoint setsockopt(IPV6_V6ONLY, %d) failed, error = %s\n", only,
                           err.Text());
        }
    }
    SocketSetupHook(fd, mode, e);
}

// The old listener goes first, since it could hold the very port that is to be bound. After a
// failure listenFd stays -1.
void NetTcpEndPoint::Listen(Error *e)
{
    CloseListen();
    int fd = OpenSocket(MODE_LISTEN, e);
    if (fd < 0) {
        e->Set(MsgRpc::TcpListen) << ppaddr.Rest();
        return;
    }
    StrBuf local;
    if (listen(fd, q9tunable.GetValue(T_NET_BACKLOG)) < 0) {
        // The system error is taken before other calls can change errno, and the address is read
        // while the descriptor is still open.
        e->Sys("listen", ppaddr.Text().Text());
        GetLocalSockAddr(fd, NAF_PORT, &local);
        close(fd);
        e->Set(MsgRpc::TcpListen) << local;
    } else {
        listenFd = fd;
        GetLocalSockAddr(fd, NAF_PORT, &local);
    }
    IgnoreSigpipe();
    Q9DEBUG(DT_NET, 1)
    q9debug.Printf("NetTcpEndPoint %s listening\n", local.Text());
}

// Binding is the whole test: the socket never listens, so no client can connect to it. The outcome
// is whether e is set.
void NetTcpEndPoint::TestListen(Error *e)
{
    int fd = OpenSocket(MODE_TESTLISTEN, e);
    if (fd >= 0)
        close(fd);
}

// Waits until a client connects; a signal only restarts the wait. The caller owns the transport,
// which carries a copy of the port settings.
NetTransport *NetTcpEndPoint::Accept(Error *e)
{
    Q9DEBUG(DT_NET, 4)
    q9debug.Printf("NetTcpEndpoint accept on %d\n", listenFd);
    int fd;
    do {
        sockaddr_storage addr;
        // Set on each round, because accept writes the real address length back into it.
        socklen_t len = 128;
        fd = accept(listenFd, (sockaddr *)&addr, &len);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        e->Sys("accept", "socket");
        e->Set(MsgRpc::TcpAccept);
        return nullptr;
    }
    // An accepted socket does not inherit this flag from the listening one.
    SetCloseOnExec(fd);
    NetTcpTransport *t = new NetTcpTransport(fd);
    t->SetPortParser(ppaddr);
    return t;
}

NetTransport *NetTcpEndPoint::Connect(Error *e)
{
    int fd = OpenSocket(MODE_CONNECT, e);
    if (fd < 0) {
        e->Set(MsgRpc::TcpConnect) << ppaddr.Rest();
        // Added on top of the connect error, so that running out of time can be told from a
        // refusal.
        if (deadline && deadline->Passed())
            e->Set(MsgRpc::Deadline) << deadline->Seconds();
        return nullptr;
    }
    Q9DEBUG(DT_NET, 4)
    q9debug.Printf("NetTcpEndpoint connect on %d\n", fd);
    IgnoreSigpipe();
    NetTcpTransport *t = new NetTcpTransport(fd);
    t->SetPortParser(ppaddr);
    return t;
}

// Compares port numbers only; the hosts play no part. Failing to resolve the own address counts as
// different.
int NetTcpEndPoint::PortDiffers(const char *other)
{
    StrRef host(ppaddr.Host()), service(ppaddr.Port());
    if (!host.Length()) {
        host.Set(ppaddr.Port());
        service.Set("", 0);
    }
    AddrInfoQuery query(host, service);
    Error e;
    if (!GetAddrInfo(MODE_TESTLISTEN, query, &e))
        return 1;
    // Picks the address in the order OpenSocket would: preferred family first, the other one only
    // if allowed.
    int first = ppaddr.PreferIPv6() ? AF_INET6 : AF_INET;
    const addrinfo *found = nullptr;
    for (const addrinfo *ai = query.Result(); ai && !found; ai = ai->ai_next)
        if (ai->ai_family == first)
            found = ai;
    bool otherAllowed = first == AF_INET6 ? ppaddr.MayUseIPv4() : ppaddr.MayUseIPv6();
    for (const addrinfo *ai = query.Result(); ai && !found && otherAllowed; ai = ai->ai_next)
        if (ai->ai_family == (first == AF_INET6 ? AF_INET : AF_INET6))
            found = ai;
    if (!found)
        return 1;
    int mine = SockAddrPort(found->ai_addr);
    if (mine < 0)
        return 1;
    NetPortParser theirs(other);
    // An own port of 0 names no fixed port and so never differs. Otherwise 1666 against 1666 gives
    // 0 and 1666 against 1667 gives 1; the mask brings the other number into the 16-bit range of a
    // port.
    return mine == 0 || mine == (theirs.PortNum() & 0xffff) ? 0 : 1;
}

// --- NetTcpTransport -------------------------------------------------

NetTcpTransport::NetTcpTransport(int f) : fd(f)
{
    // From here on the transport owns the descriptor. An accepted socket may still block at this
    // point, and a blocking send or read would escape the time limits kept in SendOrReceive.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    int on = 1;
    // Lets the system probe an idle connection, so that a peer that vanished without closing is
    // noticed at some point.
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    // Messages go out as they are written: a short last message (a
    // release, the end of a page) must not wait for the acknowledgement
    // of the one before it, which the peer may delay.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Q9DEBUG(DT_NET, 1)
    {
        StrBuf local, peer;
        GetLocalSockAddr(fd, NAF_PORT, &local);
        GetPeerSockAddr(fd, NAF_PORT, &peer);
        q9debug.Printf("NetTcpTransport %s connected to %s\n", local.Text(), peer.Text());
    }
}

NetTcpTransport::~NetTcpTransport() { Close(); }

StrBuf *NetTcpTransport::GetAddress(int flags)
{
    GetLocalSockAddr(fd, flags, &address);
    return &address;
}

StrBuf *NetTcpTransport::GetPeerAddress(int flags)
{
    GetPeerSockAddr(fd, flags, &peerAddress);
    return &peerAddress;
}

// A closed or failing socket counts as 4096. The low-water mark is taken off, so 16384 with a mark
// of 1 gives 16383. The length is set again before the second call because getsockopt overwrites
// it.
int NetTcpTransport::GetSendBufferSize()
{
    int size = 0, lowat = 0;
    socklen_t len = sizeof size;
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &len) < 0)
        size = 4096;
    len = sizeof lowat;
    if (fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_SNDLOWAT, &lowat, &len) == 0)
        size -= lowat;
    return size;
}

int NetTcpTransport::GetRecvBufferSize()
{
    int size = 0;
    socklen_t len = sizeof size;
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &len) < 0)
        size = 4096;
    return size;
}

// 1 sent, 0 try again, -1 failed.
int NetTcpTransport::TrySend(NetIoPointers &io, Error *sendError)
{
    ssize_t n = send(fd, io.sendPtr, io.sendEnd - io.sendPtr, MSG_NOSIGNAL);
    if (n > 0) {
        // The system may take only part of the bytes; moving the pointer lets the next call go on
        // from there. Clearing lastRead tells CloseSocket that no final receive needs a wait.
        io.sendPtr += n;
        lastRead = 0;
        spoken = 1;
        Q9DEBUG(DT_NET, 4)
        q9debug.Printf("NetTcpTransport send %d bytes\n", (int)n);
        return 1;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return 0;
    sendError->Sys("write", "socket");
    sendError->Set(MsgRpc::TcpSend);
    return -1;
}

// 1 received, 0 try again, -1 end of stream or failure.
int NetTcpTransport::TryRecv(NetIoPointers &io, Error *recvError)
{
    ssize_t n = read(fd, io.recvPtr, io.recvEnd - io.recvPtr);
    if (n > 0) {
        io.recvPtr += n;
        lastRead = 1;
        spoken = 1;
        Q9DEBUG(DT_NET, 4)
        q9debug.Printf("NetTcpTransport recv %d bytes\n", (int)n);
        return 1;
    }
    // The end of the stream sets no error, which is how Receive can give 0 for it and -1 for a
    // failure.
    if (n == 0)
        return -1;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    recvError->Sys("read", "socket");
    recvError->Set(MsgRpc::TcpRecv);
    return -1;
}

// Performs one step: 1 once some bytes moved in either direction, 0 when there is nothing to do or
// the wait ended. The reason for a 0 is in the two errors, and with both empty the peer's stream
// ended or there was nothing to do.
int NetTcpTransport::SendOrReceive(NetIoPointers &io, Error *sendError, Error *recvError)
{
    // A direction with no room or bytes left, or with an earlier error, is not waited for.
    bool wantRecv = io.recvPtr < io.recvEnd && !recvError->Test();
    bool wantSend = io.sendPtr < io.sendEnd && !sendError->Test();
    if (fd < 0 || (!wantRecv && !wantSend))
        return 0;
    int maxwait = q9tunable.GetValue(T_NET_MAXWAIT);
    Timer timer;
    timer.Start();
    for (;;) {
        // A wait that only sends (the peer ended its side) is bounded and
        // cancelled like one that receives.
        if (DeadlinePassed(wantRecv ? recvError : sendError)) {
            lastRead = 0;
            return 0;
        }
        // Without a KeepAlive or net.maxwait the poll may sleep until something happens. With
        // either one it wakes each half second so that they can be checked, and a deadline may
        // shorten the step further.
        int timeout = (keepAlive || maxwait) ? 500 : -1;
        if (deadline)
            timeout = deadline->Cap(timeout);
        pollfd p = {fd, (short)((wantRecv ? POLLIN : 0) | (wantSend ? POLLOUT : 0)), 0};
        int n = poll(&p, 1, timeout);
        if (n < 0 && errno == EINTR)
            continue;
        // POLLNVAL arrives as an event, not as a failed call, so errno has to be set by hand
        // before the report.
        if (n < 0 || (p.revents & POLLNVAL)) {
            if (n >= 0)
                Error::SetErrno(EBADF);
            recvError->Sys("poll", "socket");
            return 0;
        }
        // Looked at only when poll found nothing, so bytes that are ready win over the limit. The
        // timer starts with each call, so net.maxwait bounds one step, not a whole message.
        if (!n && maxwait && timer.ElapsedMs() >= (int64_t)maxwait * 1000) {
            lastRead = 0;
            // A wait that only sends failed on the send side.
            Error *e = wantRecv ? recvError : sendError;
            e->Set(MsgRpc::MaxWait) << (wantRecv ? "receive" : "send") << maxwait;
            return 0;
        }
        if (keepAlive && !keepAlive->IsAlive()) {
            // After a cancelled wait Close must not wait for the peer once more.
            lastRead = 0;
            (wantRecv ? recvError : sendError)->Set(MsgRpc::Break);
            return 0;
        }
        // Hang-up and error count as ready in both directions, so that the send or read itself
        // brings out the end or the error.
        bool readable = wantRecv && (p.revents & (POLLIN | POLLHUP | POLLERR));
        if (wantSend && (p.revents & (POLLOUT | POLLHUP | POLLERR))) {
            int r = TrySend(io, sendError);
            if (r > 0)
                return 1;
            if (r == 0)
                continue;
            // After a failed send, bytes that already arrived are still read: they may say why the
            // peer closed.
            if (!readable)
                return 0;
        }
        if (readable) {
            int r = TryRecv(io, recvError);
            if (r > 0)
                return 1;
            // The end of the peer's stream, or a failed read, ends only the
            // receive direction: bytes waiting to go out still go, and the
            // end is seen again by the next receive.
            if (r < 0) {
                if (!wantSend || sendError->Test())
                    return 0;
                wantRecv = false;
            }
        }
    }
}

// Gives the bytes of one read, which may be fewer than length, 0 at the end of the stream and -1
// on an error. An error already in e also gives -1, without reading.
int NetTcpTransport::Receive(char *buf, int length, Error *e)
{
    NetIoPointers io;
    io.recvPtr = buf;
    io.recvEnd = buf + length;
    SendOrReceive(io, e, e);
    if (e->Test())
        return -1;
    return (int)(io.recvPtr - buf);
}

void NetTcpTransport::Send(const char *data, int length, Error *e)
{
    NetIoPointers io;
    io.sendPtr = (char *)data;
    io.sendEnd = (char *)data + length;
    // One step may send only a part: 10000 bytes may leave as 6000 and 4000.
    while (io.sendPtr < io.sendEnd)
        if (!SendOrReceive(io, e, e))
            break;
    // A step can end without an error, as on a closed transport; a short send must still be
    // reported.
    if (io.sendPtr < io.sendEnd && !e->Test())
        e->Set(MsgRpc::TcpSend);
}

int NetTcpTransport::IsAlive() { return IsAliveFd(fd); }

// A closed socket or a failed query counts as nothing queued.
int NetTcpTransport::SendQueued()
{
    int queued = fd >= 0 ? SocketOs::calls.unsent(fd) : -1;
    return queued > 0 ? queued : 0;
}

int NetTcpTransport::RecvQueued()
{
    int queued = fd >= 0 ? SocketOs::calls.unread(fd) : -1;
    return queued > 0 ? queued : 0;
}

int NetTcpTransport::IsAliveFd(int fd)
{
    if (fd < 0)
        return 0;
    int n;
    pollfd p = {fd, POLLIN, 0};
    // A time-out of 0 only looks and never waits; the loop repeats just after a signal.
    while ((n = poll(&p, 1, 0)) < 0 && errno == EINTR) {
    }
    if (n < 0)
        return 0;
    if (n == 0)
        return 1;
    // Readable with no bytes to read means the peer ended its stream, so only a count above 0 is
    // alive.
    int waiting = 0;
    return ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0 ? 1 : 0;
}

// After a final receive the peer is given time to close first, so that
// our own last bytes are not lost to a reset; the wait is bounded.
void NetTcpTransport::DrainBeforeClose()
{
    // The peer's close or its next byte ends the wait. At most one byte is read here, and its
    // value does not matter.
    if (PollFor(fd, POLLIN, WithinDeadline(WaitLimitMs(kCloseWaitSeconds), deadline)) > 0) {
        char byte;
        if (read(fd, &byte, 1) < 0) {
            // Nothing to do: the socket is closed right after.
        }
    }
}

// The peer sees the end of our stream while we can still receive. The descriptor stays open until
// Close.
void NetTcpTransport::ShutdownSend()
{
    if (fd >= 0)
        shutdown(fd, SHUT_WR);
}

void NetTcpTransport::Close()
{
    if (fd < 0)
        return;
    // The addresses must be read now; once the socket is closed they can no longer be asked for.
    Q9DEBUG(DT_NET, 1)
    {
        StrBuf local, peer;
        GetLocalSockAddr(fd, NAF_PORT, &local);
        GetPeerSockAddr(fd, NAF_PORT, &peer);
        q9debug.Printf("NetTcpTransport %s closing %s\n", local.Text(), peer.Text());
    }
    Q9DEBUG(DT_NET, 4)
    q9debug.Printf("NetTcpTransport lastRead=%d\n", lastRead);
    CloseSocket();
}

void NetTcpTransport::CloseSocket()
{
    // The order matters: first the wait, during which more bytes may arrive, then reading those
    // away, then the close.
    if (lastRead)
        DrainBeforeClose();
    // A copy of the connection that never spoke (a server's own copy
    // after the fork) leaves the bytes to the process that serves them.
    if (spoken)
        DiscardWaiting(fd);
    close(fd);
    // Marks the transport closed, so that a second Close, as from the destructor, returns at once.
    fd = -1;
}

// Bytes left unread when a socket closes make the system reset the
// connection and drop what still waits to go out, which can cost the
// peer our last bytes. Never waits, and reads at most limit bytes.
int NetTcpTransport::DiscardWaiting(int fd, int limit)
{
    char buf[4096];
    int total = 0;
    while (total < limit) {
        // The last read is cut to what the limit leaves: a limit of 5000 reads up to 4096 and then
        // up to 904.
        int want = limit - total < (int)sizeof buf ? limit - total : (int)sizeof buf;
        ssize_t n = recv(fd, buf, want, MSG_DONTWAIT);
        if (n <= 0)
            break;
        total += (int)n;
    }
    return total;
}

// The bytes stay queued for the next real read. On a non-blocking socket with nothing waiting it
// retries up to 200 times, a millisecond apart, then gives -1. Fewer bytes than asked for may come
// back, and 0 means the stream ended. Only the first ten calls log an error.
int NetTcpTransport::Peek(int f, char *buf, int length)
{
    bool early = ++peekCalls <= 10;
    for (int retries = 0;; ++retries) {
        ssize_t n = recv(f, buf, length, MSG_PEEK);
        if (n >= 0)
            return (int)n;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            if (early && q9debug.GetLevel(DT_SSL) >= 1)
                q9debug.Printf("Peek error is: %d\n", errno);
            return -1;
        }
        if (retries == 200)
            return -1;
        usleep(1000);
    }
}

int NetTcpTransport::ClassifyRecordHead(const unsigned char *head, int length)
{
    // Also covers the -1 of a failed Peek, whose buffer was never filled and must not be looked
    // at.
    if (length < 3)
        return 0;
    // A handshake record (22) of record version 3.0 to 3.4: clients of
    // every TLS release announce one of these in their first record.
    return head[0] == 0x16 && head[1] == 0x03 && head[2] <= 0x04 ? 1 : 2;
}

int NetTcpTransport::PeekTlsRecord(int f)
{
    unsigned char head[3];
    int n = Peek(f, (char *)head, 3);
    int kind = ClassifyRecordHead(head, n);
    if (kind == 0) {
        Q9DEBUG(DT_SSL, 1)
        q9debug.Printf("Peek return %d bytes.\n", n);
    } else if (kind == 2) {
        Q9DEBUG(DT_SSL, 1)
        q9debug.Printf("Peek signature not SSL.\n");
    }
    return kind;
}

// For a plain connection to which the peer speaks TLS. Any other start leaves the connection as it
// was, since the bytes were only looked at. A peer that stays silent delays the caller by about
// 200 milliseconds.
void NetTcpTransport::CheckPeerProtocol(Error *e)
{
    if (fd < 0 || PeekTlsRecord(fd) != 1)
        return;
    e->Sys("accept", "socket");
    e->Set(MsgRpc::TcpPeerSsl);
    close(fd);
    fd = -1;
}
