// TCP endpoints and transports over IPv4 and IPv6: the HTTP listener of
// the web layer and the client's connection to the server both use them.
#pragma once

#include "client/net/netaddrinfo.h"
#include "client/net/netendpoint.h"

class NetTcpEndPoint : public NetEndPoint {
  public:
    // Socket modes passed through the opening steps.
    enum { MODE_LISTEN = 0, MODE_TESTLISTEN = 1, MODE_CONNECT = 2 };

    explicit NetTcpEndPoint(Error *e);
    ~NetTcpEndPoint() override;

    StrBuf *GetListenAddress(int flags) override;
    StrBuf *GetHost() override;
    void Listen(Error *e) override;
    void TestListen(Error *e) override;
    int PortDiffers(const char *port) override;
    void CloseListen() override;
    NetTransport *Connect(Error *e) override;
    NetTransport *Accept(Error *e) override;
    int IsSingleConnection() override { return 0; }
    int GetListenFd() override { return listenFd; }
    // Called at the end of every socket set-up; the TLS endpoint may use it.
    virtual void SocketSetupHook(int, int, Error *) {}

    bool GetAddrInfo(int mode, AddrInfoQuery &query, Error *e);
    int OpenSocket(int mode, Error *e);
    int TryAddrInfo(int mode, AddrInfoQuery &query, int family, Error *e);
    void SetupSocket(int fd, int family, int mode, Error *e);

    // The longest a connect may take: net.maxwait when set, else this.
    static const int kConnectWaitSeconds = 30;

  protected:
    int listenFd = -1;
    StrBuf listenAddress;
    StrBuf hostText;

  private:
    int ConnectSocket(int fd, const addrinfo *ai);
    bool ResolveRetry(int mode, AddrInfoQuery &query, Error *e);
};

class NetTcpTransport : public NetTransport {
  public:
    explicit NetTcpTransport(int fd);
    ~NetTcpTransport() override;

    int IsAlive() override;
    void CheckPeerProtocol(Error *e) override;
    StrBuf *GetAddress(int flags) override;
    StrBuf *GetPeerAddress(int flags) override;
    void Send(const char *data, int length, Error *e) override;
    int Receive(char *buf, int length, Error *e) override;
    void Close() override;
    void ShutdownSend() override;
    void SetKeepAlive(KeepAlive *k) override { keepAlive = k; }
    int GetSendBufferSize() override;
    int GetRecvBufferSize() override;
    int SendOrReceive(NetIoPointers &io, Error *sendError, Error *recvError) override;
    int GetFd() override { return fd; }
    int Peek(int fd, char *buf, int length) override;
    int SendQueued() override;
    int RecvQueued() override;

    // IsAlive of a descriptor: 1 while nothing is waiting or bytes are
    // waiting to be read, 0 at the end of the stream or on failure.
    static int IsAliveFd(int fd);

    // 0 fewer than three bytes waiting, 1 a TLS handshake record, 2 other.
    int PeekTlsRecord(int fd);
    // The same for the first bytes of a stream: a handshake record of any
    // record version from 3.0 (SSL 3) to 3.4 counts as TLS.
    static int ClassifyRecordHead(const unsigned char *head, int length);

    const NetPortParser &GetPortParser() const { return portParser; }
    void SetPortParser(const NetPortParser &p) { portParser = p; }

    // The longest Close waits for the peer after a final receive:
    // net.maxwait when set, else this.
    static const int kCloseWaitSeconds = 10;

    // The most bytes a close reads away that arrived unread.
    static const int kDiscardLimit = 1 << 20;
    // Reads away, without waiting, what has arrived on fd (at most limit
    // bytes); gives the number of bytes read.
    static int DiscardWaiting(int fd, int limit = kDiscardLimit);

  protected:
    // Gives the peer a bounded time to end first (a final receive).
    void DrainBeforeClose();
    // Closes the socket so that the peer gets our last bytes: after a
    // final receive the peer may end first, and what arrived unread is
    // read away, since closing over unread bytes resets the connection.
    void CloseSocket();

    int fd;
    KeepAlive *keepAlive = nullptr;
    int lastRead = 0;
    // Set once anything was sent or received through this transport.
    int spoken = 0;

  private:
    int TrySend(NetIoPointers &io, Error *sendError);
    int TryRecv(NetIoPointers &io, Error *recvError);

    StrBuf address;
    StrBuf peerAddress;
    NetPortParser portParser;
    int peekCalls = 0;
};
