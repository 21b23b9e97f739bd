// TLS endpoints and transports: a TCP endpoint whose connected and
// accepted sockets are wrapped in TLS, and the process-wide library
// contexts of both sides (made once per process, inherited by forked
// children).
//
// The client accepts whatever certificate the server presents at the TLS
// level; the server is recognised afterwards by the certificate's dates
// and by its key fingerprint against the trust file. The server takes its
// key and certificate from NetSslCredentials. Both sides negotiate TLS 1.2
// or later; a peer that closes without a close notification has ended its
// stream, and every wait (handshakes, transfers, the closing drain) is
// bounded by the clock.
#pragma once

#include "client/net/netsslcredentials.h"
#include "client/net/nettcp.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;
typedef struct bio_st BIO;

class NetSslEndPoint : public NetTcpEndPoint {
  public:
    explicit NetSslEndPoint(Error *e);
    ~NetSslEndPoint() override;

    void GetExpiration(StrBuf &out) override;
    void GetOwnFingerprint(StrBuf &out) override;
    // Loads the server credentials on first use, then listens as TCP does.
    void Listen(Error *e) override;
    // Always fails: a TLS address is never probed.
    void TestListen(Error *e) override;
    // The transports come back before their handshake; a transport may
    // come with a failure in e (no library context), which the caller
    // tests first.
    NetTransport *Connect(Error *e) override;
    NetTransport *Accept(Error *e) override;

    NetSslCredentials *GetCredentials() { return credentials; }

  private:
    NetSslCredentials *credentials = nullptr;
};

class NetSslTransport : public NetTcpTransport {
  public:
    // The library contexts of outgoing and accepted connections.
    static SSL_CTX *sClientCtx;
    static SSL_CTX *sServerCtx;
    // The server's cipher suites up to TLS 1.2 (ssl.secondary.suite picks
    // the second); TLS 1.3 uses the library's own suites.
    static const char kPrimarySuite[];
    static const char kSecondarySuite[];

    // Client side: default credentials receive the server's fingerprint.
    NetSslTransport(int fd, bool isAccepted);
    // Server side: a copy of the endpoint's credentials (shared key and
    // certificate, not owned); null gives default ones.
    NetSslTransport(int fd, bool isAccepted, NetSslCredentials *endpointCredentials);
    ~NetSslTransport() override;

    void SslClientInit(Error *e);
    void SslServerInit(const StrPtr *listenAddress, Error *e);
    static void CheckSslVersion(Error *e);
    // The check for a given run-time version number.
    static void CheckSslVersionOf(unsigned long runtime, Error *e);
    // "major.minor.fix" of a library version number.
    static void VersionText(unsigned long version, StrBuf &out);

    // Server side, before the handshake: a peer whose first bytes are not
    // a TLS handshake record gets MsgRpc::SslCleartext; the next transfer
    // then moves plain bytes once (so that a message reaches it readable)
    // and closes.
    void CheckPeerProtocol(Error *e) override;
    // Runs the handshake once; nothing when it already succeeded. A
    // failure leaves the socket open; the next call tries again.
    void DoHandshake(Error *e) override;
    // Sends the close notification and closes the socket.
    void Close() override;
    // Sends the close notification; receiving goes on.
    void ShutdownSend() override;
    void GetEncryptionLabel(StrBuf &out) override { out.Set(encryptionLabel); }
    // Client side after the handshake: the server key's fingerprint.
    void GetPeerFingerprint(StrBuf &out) override;
    int SendOrReceive(NetIoPointers &io, Error *sendError, Error *recvError) override;

    bool IsAccepted() const { return isAccepted; }
    bool HasSession() const { return ssl != nullptr; }
    // The protocol and the cipher suite of the session, for debug lines.
    const char *GetProtocolName() const;
    const char *GetCipherName() const;

  private:
    bool SslHandshake(Error *e);
    void HandshakeFailed(Error *e, bool drain);
    bool LibraryInit(const char *side, Error *e);
    bool Wait(short events, int timeoutMs, bool &readable, bool &writable, Error *e);
    int TryRead(NetIoPointers &io, Error *recvError);
    int TryWrite(NetIoPointers &io, Error *sendError);
    void RecordFailure(Error *e, int code, const char *op, const ErrorId &id);
    void FreeSession();
    void LogPeerNames(X509 *cert, Error *e);
    void Configure(SSL_CTX *ctx, const char *side);
    void LogState(bool pending, bool readable, bool writable, bool doRead, bool doWrite);

    BIO *bio = nullptr;
    SSL *ssl = nullptr;
    bool isAccepted;
    StrBuf encryptionLabel;
    bool cleartextPeer = false;
    // The session had a fatal failure: no close notification may follow.
    bool sessionFailed = false;
    // The peer ended its stream; what is waiting to be sent still goes.
    bool readEnded = false;
    // The library asked a read for writability, or a write for
    // readability, before it can go on.
    bool readWantsWrite = false;
    bool writeWantsRead = false;
    NetSslCredentials credentials;
};
