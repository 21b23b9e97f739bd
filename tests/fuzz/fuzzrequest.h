// A request as a browser sends it, for the fuzz targets of the request
// road: the bytes go into one end of a socket pair, which is then shut
// for writing, and the head is read from the other end.
#pragma once

#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "client/net/nettcp.h"
#include "web/server/web822.h"

// The head of raw read (with the body length when withBody is set); null
// when the socket pair could not be made. *browser is the written end,
// for the caller to close.
inline std::unique_ptr<Web822> ReadRequest(const std::string &raw, int *browser, bool withBody)
{
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) < 0)
        return nullptr;
    if (write(sv[0], raw.data(), raw.size()) != (ssize_t)raw.size()) {
        close(sv[0]);
        close(sv[1]);
        return nullptr;
    }
    shutdown(sv[0], SHUT_WR);
    *browser = sv[0];
    std::unique_ptr<Web822> web(new Web822(new NetTcpTransport(sv[1])));
    Web822Limits limits;
    limits.timeout = 5;
    web->SetLimits(limits);
    web->LoadHeader();
    if (withBody)
        web->BodyLength();
    return web;
}
