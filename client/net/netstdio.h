// The standard-input endpoint: a process started with its standard input
// joined to its peer (by inetd, or a parent holding the other end of a
// socket pair) serves its one connection over descriptor 0. Listening
// sends what the program prints to standard output on to standard error,
// so that nothing but the protocol reaches the peer.
#pragma once

#include "client/net/netendpoint.h"

class NetStdioEndPoint : public NetEndPoint {
  public:
    NetStdioEndPoint() { listenAddress.Set("unknown"); }

    StrBuf *GetListenAddress(int) override { return &listenAddress; }
    StrBuf *GetHost() override { return nullptr; }
    // Ignores SIGPIPE and SIGINT and makes standard output a copy of
    // standard error; never fails.
    void Listen(Error *e) override;
    void TestListen(Error *) override {}
    int PortDiffers(const char *) override { return 0; }
    void CloseListen() override {}
    // Starting a command to talk to is not available in this program:
    // fails with the "rsh" protocol error.
    NetTransport *Connect(Error *e) override;
    // A transport over descriptor 0, at once; never fails.
    NetTransport *Accept(Error *e) override;
    int IsSingleConnection() override { return 1; }

  private:
    StrBuf listenAddress;
};

class NetStdioTransport : public NetTransport {
  public:
    // Both descriptors belong to the transport (they may be the same).
    NetStdioTransport(int readFd, int writeFd);
    ~NetStdioTransport() override { Close(); }

    int IsAlive() override;
    StrBuf *GetAddress(int flags) override;
    StrBuf *GetPeerAddress(int flags) override;
    void Send(const char *data, int length, Error *e) override;
    // With a KeepAlive, waits in half-second steps and asks it after each;
    // 0 from it ends the receive with MsgRpc::Break.
    int Receive(char *buf, int length, Error *e) override;
    void Close() override;
    void ShutdownSend() override;
    void SetKeepAlive(KeepAlive *k) override { keepAlive = k; }
    int GetSendBufferSize() override { return 2048; }
    int GetRecvBufferSize() override { return 2048; }

  private:
    int readFd;
    int writeFd;
    KeepAlive *keepAlive = nullptr;
    StrBuf address;
};
