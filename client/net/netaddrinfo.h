// Name resolution for the TCP endpoints (AddrInfoQuery) and the texts
// of socket addresses.
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include "support/strbuf.h"

class Error;

class AddrInfoQuery {
  public:
    // The function that resolves names; tests may replace it to see how
    // the endpoint reacts to a resolver failure.
    using Resolver = int (*)(const char *host, const char *service, const addrinfo *hints,
                             addrinfo **result);
    static Resolver resolver;

    // host and service are borrowed and must outlive the query.
    AddrInfoQuery(const StrPtr &host, const StrPtr &service);
    AddrInfoQuery(const AddrInfoQuery &) = delete;
    AddrInfoQuery &operator=(const AddrInfoQuery &) = delete;
    ~AddrInfoQuery();

    void SetFamily(int family) { hints.ai_family = family; }
    int GetFamily() const { return hints.ai_family; }
    void SetFlags(int flags) { hints.ai_flags = flags; }
    int GetFlags() const { return hints.ai_flags; }

    // Empty host or service texts are passed as null. On failure sets
    // MsgRpc::NameResolve and returns false.
    bool Resolve(Error *e);

    addrinfo *Result() const { return result; }
    int ResultCode() const { return code; }
    const StrPtr &Host() const { return host; }
    const StrPtr &Service() const { return service; }

  private:
    void Free();

    addrinfo *result = nullptr;
    addrinfo hints;
    StrRef host;
    StrRef service;
    int code = 0;
};

// The text of an address: numeric, or with NAF_RESOLVE a host name
// where one is found (never for the wildcard address); NAF_PORT appends
// ":" and the port. "unknown" for other families. Sets out.
void FormatSockAddr(int family, const sockaddr *addr, int flags, StrBuf *out);
void GetLocalSockAddr(int fd, int flags, StrBuf *out);
void GetPeerSockAddr(int fd, int flags, StrBuf *out);

// The port in host byte order; -1 for other families.
int SockAddrPort(const sockaddr *addr);
// 16 for AF_INET, 28 for AF_INET6, else 0.
int SockAddrLen(const sockaddr *addr);
bool SockAddrIsWildcard(const sockaddr *addr);
// The address bytes (4 or 16 of them); null for other families.
const unsigned char *SockAddrIp(const sockaddr *addr);
