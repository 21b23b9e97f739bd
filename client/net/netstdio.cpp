/*
 * Carries a connection over file descriptors: a server end talks on its standard input, and a
 * client end starts a command and talks to it through a socket pair. The endpoint prepares the
 * process or the child and hands out a transport, whose Send and Receive go through WaitFor before
 * they move bytes. The transport closes the descriptors but the endpoint owns the child, so
 * deleting the endpoint stops the child even while a transport still exists.
 */
#include "client/net/netstdio.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client/net/netaddrinfo.h"
#include "client/net/nettcp.h"
#include "support/debug.h"
#include "support/msgs.h"
#include "sys/commandrunner.h"
#include "sys/timer.h"

namespace {

// What only a shell understands: operators, redirections, quoting,
// expansions, comments and line ends.
const char kShellSyntax[] = "|&;<>()$`\\\"'*?[]{}~#!\n";

const char kStdioArg[] = "socket stdio";

} // namespace

// --- NetStdioEndPoint ----------------------------------------------------------

NetStdioEndPoint::NetStdioEndPoint(Error *) { listenAddress.Set("unknown"); }

NetStdioEndPoint::~NetStdioEndPoint()
{
    if (runner)
        runner->StopChild(kChildGraceMs);
    delete runner;
}

StrBuf *NetStdioEndPoint::GetListenAddress(int)
{
    listenAddress.Set("unknown");
    return &listenAddress;
}

int NetStdioEndPoint::GetChildPid() const { return runner ? (int)runner->Pid() : 0; }

bool NetStdioEndPoint::NeedsShell(const StrPtr &command)
{
    // A command such as "a | b" goes to the shell, while "a b c" is started directly.
    return strpbrk(command.Text(), kShellSyntax) != nullptr;
}

void NetStdioEndPoint::Listen(Error *)
{
    // With SIGPIPE ignored, a write to a peer that has gone fails with an error instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    // Text printed before this point still goes where it was meant to.
    fflush(stdout);
    // Standard output now leads to standard error, so stray prints do not mix into the
    // connection's data.
    dup2(2, 1);
}

// Descriptor 0 serves both directions, so standard input has to be writable too, as a socket is.
NetTransport *NetStdioEndPoint::Accept(Error *) { return new NetStdioTransport(0, 0); }

// The command starts with a socket pair as its standard input and output;
// its standard error stays ours.
NetTransport *NetStdioEndPoint::Connect(Error *e)
{
    const StrBuf &cmd = ppaddr.Host();
    Q9DEBUG(DT_NET, 1)
    q9debug.Printf("NetStdioEndPoint: cmd='%s'\n", cmd.Text());
    if (runner)
        runner->StopChild(kChildGraceMs);
    delete runner;
    runner = new CommandRunner;
    int fds[2] = {-1, -1};
    int flags = CommandRunner::RunSocketPair | CommandRunner::RunKeepStderr;
    if (NeedsShell(cmd)) {
        CommandArgv argv;
        argv.AddArg("/bin/sh");
        argv.AddArg("-c");
        // The whole command is one argument, so the shell does the splitting and quoting.
        argv.AddArg(cmd);
        runner->RunChild(argv, flags, fds, e);
    } else {
        CommandArgs args;
        args.AddCmd(cmd.Text());
        runner->RunChild(args, flags, fds, e);
    }
    if (e->Test())
        return nullptr;
    return new NetStdioTransport(fds[0], fds[1]);
}

// --- NetStdioTransport -----------------------------------------------------------

NetStdioTransport::NetStdioTransport(int r, int w) : readFd(r), writeFd(w) {}

NetStdioTransport::~NetStdioTransport() { Close(); }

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

int NetStdioTransport::WaitFor(int waitFd, short events, const char *operation, Error *e)
{
    int maxwait = q9tunable.GetValue(T_NET_MAXWAIT);
    // With nothing to watch for, the read or write that follows does its own blocking.
    if (!keepAlive && !maxwait && !deadline)
        return 1;
    Timer timer;
    timer.Start();
    for (;;) {
        if (DeadlinePassed(e))
            return 0;
        pollfd p = {waitFd, events, 0};
        // Slices of at most 500 ms let a lost keepAlive or a passed deadline be noticed while the
        // descriptor stays quiet.
        int n = poll(&p, 1, deadline ? deadline->Cap(500) : 500);
        if (n < 0 && errno != EINTR) {
            e->Sys("select", kStdioArg);
            return 0;
        }
        // This comes before the result of poll is used, so a break wins over data that is ready.
        if (keepAlive && !keepAlive->IsAlive()) {
            e->Set(MsgRpc::Break);
            return 0;
        }
        if (n > 0)
            return 1;
        // The timer starts anew with each call, so the limit applies to one wait and not to a
        // whole transfer.
        if (maxwait && timer.ElapsedMs() >= maxwait * 1000) {
            e->Set(MsgRpc::MaxWait) << operation << maxwait;
            return 0;
        }
    }
}

// Every byte goes out, or the failure is recorded.
void NetStdioTransport::Send(const char *data, int length, Error *e)
{
    Q9DEBUG(DT_NET, 4)
    q9debug.Printf("NetStdioTransport send %d bytes\n", length);
    while (length > 0) {
        if (writeFd < 0) {
            Error::SetErrno(EBADF);
        } else {
            if (!WaitFor(writeFd, POLLOUT, "send", e))
                return;
            ssize_t n = send(writeFd, data, length, MSG_NOSIGNAL);
            // send works on sockets only; a pipe answers ENOTSOCK and gets a plain write.
            if (n < 0 && errno == ENOTSOCK)
                n = write(writeFd, data, length);
            if (n > 0) {
                data += n;
                length -= (int)n;
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n == 0)
                Error::SetErrno(EIO);
        }
        e->Sys("write", kStdioArg);
        e->Set(MsgRpc::TcpSend);
        return;
    }
}

// Gives the byte count, 0 at the end of input or -1 on a read error. A failed wait also gives 0,
// so the caller has to look at e to tell the two apart.
int NetStdioTransport::Receive(char *buf, int length, Error *e)
{
    if (readFd < 0)
        return 0;
    if (!WaitFor(readFd, POLLIN, "receive", e))
        return 0;
    ssize_t n;
    while ((n = read(readFd, buf, length)) < 0 && errno == EINTR) {
    }
    if (n < 0) {
        e->Sys("read", kStdioArg);
        e->Set(MsgRpc::TcpRecv);
    }
    Q9DEBUG(DT_NET, 4)
    q9debug.Printf("NetStdioTransport recv %d bytes\n", (int)n);
    return (int)n;
}

int NetStdioTransport::IsAlive() { return NetTcpTransport::IsAliveFd(readFd); }

void NetStdioTransport::ShutdownSend()
{
    // Only the sending half ends, so the peer's remaining answer can still be received.
    if (writeFd >= 0)
        shutdown(writeFd, SHUT_WR);
}

void NetStdioTransport::Close()
{
    if (readFd >= 0)
        close(readFd);
    // Accept uses one descriptor for both directions, and closing it twice could hit an unrelated
    // file opened in between.
    if (writeFd >= 0 && writeFd != readFd)
        close(writeFd);
    readFd = writeFd = -1;
}
