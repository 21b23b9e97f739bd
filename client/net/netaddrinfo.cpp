/*
 * Wraps getaddrinfo so that its result list has one owner, and turns socket addresses into
 * lengths, ports, address bytes and texts. A query keeps its hints between lookups, frees the old
 * list before each new one and the last list on destruction. The address helpers branch on the
 * family stored in the address, and FormatSockAddr builds on them. The two descriptor functions
 * differ only in the system call they hand to SockAddrOf.
 */
#include "client/net/netaddrinfo.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

#include "support/error.h"
#include "support/msgs.h"

AddrInfoQuery::Resolver AddrInfoQuery::resolver = ::getaddrinfo;

AddrInfoQuery::AddrInfoQuery(const StrPtr &h, const StrPtr &s) : host(h), service(s)
{
    // Zeroed hints mean any family and no flags until the setters are used. The socket type keeps
    // the resolver from listing an address once for each type.
    memset(&hints, 0, sizeof hints);
    hints.ai_socktype = SOCK_STREAM;
}

AddrInfoQuery::~AddrInfoQuery() { Free(); }

void AddrInfoQuery::Free()
{
    if (result)
        freeaddrinfo(result);
    result = nullptr;
}

bool AddrInfoQuery::Resolve(Error *e)
{
    Free();
    const char *h = host.Length() ? host.Text() : nullptr;
    const char *s = service.Length() ? service.Text() : nullptr;
    code = resolver(h, s, &hints, &result);
    if (code) {
        // After a failure there is no list to own; the null keeps Free from releasing whatever the
        // resolver left here.
        result = nullptr;
        e->Set(MsgRpc::NameResolve) << gai_strerror(code);
        return false;
    }
    return true;
}

int SockAddrLen(const sockaddr *addr)
{
    if (addr->sa_family == AF_INET)
        return (int)sizeof(sockaddr_in);
    if (addr->sa_family == AF_INET6)
        return (int)sizeof(sockaddr_in6);
    return 0;
}

int SockAddrPort(const sockaddr *addr)
{
    if (addr->sa_family == AF_INET)
        return ntohs(((const sockaddr_in *)addr)->sin_port);
    if (addr->sa_family == AF_INET6)
        return ntohs(((const sockaddr_in6 *)addr)->sin6_port);
    return -1;
}

const unsigned char *SockAddrIp(const sockaddr *addr)
{
    if (addr->sa_family == AF_INET)
        return (const unsigned char *)&((const sockaddr_in *)addr)->sin_addr;
    if (addr->sa_family == AF_INET6)
        return (const unsigned char *)&((const sockaddr_in6 *)addr)->sin6_addr;
    return nullptr;
}

bool SockAddrIsWildcard(const sockaddr *addr)
{
    const unsigned char *ip = SockAddrIp(addr);
    // The 16 also stands for unknown families, but their null ip returns before the loop reads
    // anything.
    int n = addr->sa_family == AF_INET ? 4 : 16;
    if (!ip)
        return false;
    for (int i = 0; i < n; ++i)
        if (ip[i])
            return false;
    return true;
}

void FormatSockAddr(int family, const sockaddr *addr, int flags, StrBuf *out)
{
    out->Set("unknown");
    if (family != AF_INET && family != AF_INET6)
        return;
    char name[1025];
    // A failed name lookup falls back to the numeric form, so only a failing inet_ntop leaves
    // "unknown", and then without a port.
    if ((flags & 1) && !SockAddrIsWildcard(addr) &&
        !getnameinfo(addr, SockAddrLen(addr), name, sizeof name, nullptr, 0, 0)) {
        out->Set(name);
    } else {
        char numeric[46];
        if (inet_ntop(family, SockAddrIp(addr), numeric, sizeof numeric))
            out->Set(numeric);
        else
            return;
    }
    if (flags & 2)
        *out << ":" << SockAddrPort(addr);
}

namespace {

void SockAddrOf(int fd, int flags, StrBuf *out, int (*query)(int, sockaddr *, socklen_t *))
{
    sockaddr_storage addr;
    memset(&addr, 0, sizeof addr);
    socklen_t len = 128;
    // The system reports the full length of an address even when it had to cut it, so more than
    // 128 means an incomplete one.
    if (fd < 0 || query(fd, (sockaddr *)&addr, &len) < 0 || len > 128) {
        out->Set("unknown");
        return;
    }
    FormatSockAddr(addr.ss_family, (const sockaddr *)&addr, flags, out);
}

} // namespace

void GetLocalSockAddr(int fd, int flags, StrBuf *out) { SockAddrOf(fd, flags, out, getsockname); }

void GetPeerSockAddr(int fd, int flags, StrBuf *out) { SockAddrOf(fd, flags, out, getpeername); }
