// The command pipe: a port string "rsh:" followed by a command connects
// to a child process instead of the network. The command is started and
// the connection runs over a socket pair joined to its standard input and
// output. Listened on, the same endpoint serves a process started with its
// peer on standard input (by inetd, or a parent holding the other end of a
// socket pair): the one connection runs over descriptor 0, and what the
// program prints to standard output goes on to standard error, so that
// nothing but the protocol reaches the peer.
//
// The command is the program's own start-up setting. It runs without a
// shell, as words, unless it holds shell syntax (pipes, redirections,
// quotes, variables...), which only a shell can carry out.
#pragma once

#include "client/net/netendpoint.h"

class CommandRunner;

class NetStdioEndPoint : public NetEndPoint {
  public:
    // How long a child may take to end once its connection closed before
    // it is asked to stop, and again before it is ended.
    static const int kChildGraceMs = 10000;

    explicit NetStdioEndPoint(Error *e = nullptr);
    // Reaps the child, bounded.
    ~NetStdioEndPoint() override;

    StrBuf *GetListenAddress(int flags) override;
    StrBuf *GetHost() override { return nullptr; }
    // Ignores SIGPIPE and SIGINT and makes standard output a copy of
    // standard error; never fails.
    void Listen(Error *e) override;
    void TestListen(Error *) override {}
    int PortDiffers(const char *) override { return 0; }
    void CloseListen() override {}
    NetTransport *Connect(Error *e) override;
    // A transport over descriptor 0, at once; never fails.
    NetTransport *Accept(Error *e) override;
    int IsSingleConnection() override { return 1; }

    // The started child's process id; 0 without one.
    int GetChildPid() const;
    // Whether a command needs a shell to run as meant.
    static bool NeedsShell(const StrPtr &command);

  private:
    StrBuf listenAddress;
    CommandRunner *runner = nullptr;
};

class NetStdioTransport : public NetTransport {
  public:
    // Both descriptors belong to the transport (they may be the same).
    NetStdioTransport(int readFd, int writeFd);
    ~NetStdioTransport() override;

    int IsAlive() override;
    StrBuf *GetAddress(int flags) override;
    StrBuf *GetPeerAddress(int flags) override;
    // Writes every byte. Both waits go in half-second steps when a
    // KeepAlive is set (0 from it ends them with MsgRpc::Break) and are
    // bounded by net.maxwait and the deadline when those are set.
    void Send(const char *data, int length, Error *e) override;
    int Receive(char *buf, int length, Error *e) override;
    void Close() override;
    void ShutdownSend() override;
    void SetKeepAlive(KeepAlive *k) override { keepAlive = k; }
    int GetSendBufferSize() override { return 2048; }
    int GetRecvBufferSize() override { return 2048; }

  private:
    // Waits until fd shows events; 1 ready, 0 stop (e set).
    int WaitFor(int waitFd, short events, const char *operation, Error *e);

    int readFd;
    int writeFd;
    KeepAlive *keepAlive = nullptr;
    StrBuf address;
};
