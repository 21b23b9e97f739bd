#include "client/net/netstdio.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client/net/netaddrinfo.h"
#include "client/net/nettcp.h"
#include "support/debug.h"
#include "support/error.h"
#include "support/msgs.h"

void NetStdioEndPoint::Listen(Error *)
{
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    // Text printed before this point still goes where it was meant to.
    fflush(stdout);
    dup2(2, 1);
}

NetTransport *NetStdioEndPoint::Connect(Error *e)
{
    Error::SetErrno(EPROTONOSUPPORT);
    e->Sys("rsh", ppaddr.Rest().Text());
    return nullptr;
}

NetTransport *NetStdioEndPoint::Accept(Error *) { return new NetStdioTransport(0, 0); }

NetStdioTransport::NetStdioTransport(int r, int w) : readFd(r), writeFd(w) {}

int NetStdioTransport::IsAlive() { return NetTcpTransport::IsAliveFd(readFd); }

StrBuf *NetStdioTransport::GetAddress(int flags)
{
    GetLocalSockAddr(readFd, flags, &address);
    return &address;
}

StrBuf *NetStdioTransport::GetPeerAddress(int flags)
{
    GetPeerSockAddr(readFd, flags, &address);
    return &address;
}

void NetStdioTransport::Send(const char *data, int length, Error *e)
{
    Q9DEBUG(DT_NET, 4)
    q9debug.Printf("NetStdioTransport send %d bytes\n", length);
    while (length > 0) {
        ssize_t n = write(writeFd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                Error::SetErrno(EIO);
            e->Sys("write", "socket stdio");
            e->Set(MsgRpc::TcpSend);
            return;
        }
        data += n;
        length -= (int)n;
    }
}

int NetStdioTransport::Receive(char *buf, int length, Error *e)
{
    while (keepAlive) {
        pollfd p = {readFd, POLLIN, 0};
        int n = poll(&p, 1, 500);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            e->Sys("select", "socket stdio");
            return 0;
        }
        if (!keepAlive->IsAlive()) {
            e->Set(MsgRpc::Break);
            return 0;
        }
        if (n > 0)
            break;
    }
    ssize_t n;
    while ((n = read(readFd, buf, length)) < 0 && errno == EINTR) {
    }
    if (n < 0) {
        e->Sys("read", "socket stdio");
        e->Set(MsgRpc::TcpRecv);
    }
    Q9DEBUG(DT_NET, 4)
    q9debug.Printf("NetStdioTransport recv %d bytes\n", (int)n);
    return (int)n;
}

void NetStdioTransport::ShutdownSend()
{
    if (writeFd >= 0)
        shutdown(writeFd, SHUT_WR);
}

void NetStdioTransport::Close()
{
    if (readFd >= 0)
        close(readFd);
    if (writeFd >= 0 && writeFd != readFd)
        close(writeFd);
    readFd = writeFd = -1;
}
