// A listening socket on the loopback address at a port the system picks,
// for the bench's stand-in servers and floors.
#pragma once

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The listening socket, with its address in *sa; -1 when it cannot be
// made.
inline int ListenOnLoopback(sockaddr_in *sa, int backlog)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        return -1;
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    memset(sa, 0, sizeof *sa);
    sa->sin_family = AF_INET;
    sa->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof *sa;
    if (bind(listener, (sockaddr *)sa, sizeof *sa) < 0 || listen(listener, backlog) < 0 ||
        getsockname(listener, (sockaddr *)sa, &len) < 0) {
        close(listener);
        return -1;
    }
    return listener;
}
