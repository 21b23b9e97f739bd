// Cutting a fuzz input into lines.
#pragma once

#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "support/strbuf.h"

// The line at p (without its newline); p moves past it.
inline StrRef NextLine(const char *&p, const char *end)
{
    const char *nl = (const char *)memchr(p, '\n', end - p);
    const char *stop = nl ? nl : end;
    StrRef line(p, (int)(stop - p));
    p = nl ? nl + 1 : end;
    return line;
}

// The browser's end of a request: raw is written into one end of a
// socket pair, which is then shut for writing; the other end (returned,
// -1 on failure) is what the server reads. *browser is the written end,
// for the caller to close.
inline int FeedRequest(const std::string &raw, int *browser)
{
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) < 0)
        return -1;
    if (write(sv[0], raw.data(), raw.size()) != (ssize_t)raw.size()) {
        close(sv[0]);
        close(sv[1]);
        return -1;
    }
    shutdown(sv[0], SHUT_WR);
    *browser = sv[0];
    return sv[1];
}
