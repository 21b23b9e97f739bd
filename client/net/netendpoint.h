// The abstractions through which the system listens, connects and moves
// bytes without knowing the transport underneath: KeepAlive (may a long
// wait go on?), NetTransport (one open connection) and NetEndPoint (an
// address to listen on or connect to, made from a port string).
#pragma once

#include "client/net/netportparser.h"
#include "support/strbuf.h"

class Deadline;
class Error;

class KeepAlive {
  public:
    virtual ~KeepAlive() = default;
    // 0 means: stop waiting now.
    virtual int IsAlive() = 0;
    // A wait of a buffered transport begins, before its first IsAlive: a
    // watch that counts the time of the waits starts its clock here.
    virtual void WaitBegins() {}
};

// The buffers of one duplex transfer. [sendPtr, sendEnd) waits to be
// sent; [recvPtr, recvEnd) is free space for received bytes. A transfer
// advances sendPtr past what it sent and recvPtr past what it received.
struct NetIoPointers {
    char *sendPtr = nullptr;
    char *sendEnd = nullptr;
    char *recvPtr = nullptr;
    char *recvEnd = nullptr;
};

// Address flags of GetAddress, GetPeerAddress and GetListenAddress.
enum NetAddressFlags {
    NAF_RESOLVE = 1, // a host name where one can be found
    NAF_PORT = 2,    // ":" and the port number appended
};

class NetTransport : public KeepAlive {
  public:
    ~NetTransport() override = default;

    int IsAlive() override = 0;
    // On an accepted connection: does the peer speak the expected
    // protocol (plain TCP against TLS)?
    virtual void CheckPeerProtocol(Error *) {}
    virtual void DoHandshake(Error *) {}
    // The texts belong to the transport and stay valid until the next
    // address call on the same object.
    virtual StrBuf *GetAddress(int flags) = 0;
    virtual StrBuf *GetPeerAddress(int flags) = 0;
    // Writes all bytes or sets e.
    virtual void Send(const char *data, int length, Error *e) = 0;
    // At most length bytes; 0 at the end of the stream; on failure e is
    // set and 0 or -1 returned.
    virtual int Receive(char *buf, int length, Error *e) = 0;
    virtual void Close() = 0;
    // Ends the sending direction (the peer sees the end of the stream)
    // while bytes can still be received; nothing where that is not
    // possible.
    virtual void ShutdownSend() {}
    virtual void SetKeepAlive(KeepAlive *keepAlive) = 0;
    virtual int GetSendBufferSize() = 0;
    virtual int GetRecvBufferSize() = 0;
    virtual void GetEncryptionLabel(StrBuf &out) { out.Clear(); }
    virtual void GetPeerFingerprint(StrBuf &out) { out.Clear(); }
    // Moves bytes in either direction; non-zero when something moved.
    virtual int SendOrReceive(NetIoPointers &io, Error *sendError, Error *recvError);
    virtual int GetFd() { return -1; }
    virtual int Peek(int, char *, int) { return -1; }
    // Bytes sent that the transport underneath still holds, not taken by
    // the peer yet (a socket's send queue); 0 when it cannot tell.
    virtual int SendQueued() { return 0; }
    // Bytes the peer sent that have arrived and wait to be received (a
    // socket's receive queue); 0 when it cannot tell.
    virtual int RecvQueued() { return 0; }

    // A limit on all waits together (null: none); the object belongs to
    // the caller and outlives the transport. Once it has passed, every
    // wait fails with MsgRpc::Deadline.
    virtual void SetDeadline(const Deadline *d) { deadline = d; }
    // Sets MsgRpc::Deadline in e and returns 1 when the limit has passed.
    int DeadlinePassed(Error *e) const;

  protected:
    const Deadline *deadline = nullptr;
};

class NetEndPoint {
  public:
    // Makes the endpoint for a port string; never returns null. The
    // caller owns the result.
    static NetEndPoint *Create(const char *port, Error *e);

    virtual void GetExpiration(StrBuf &out) { out.Clear(); }
    virtual ~NetEndPoint() = default;
    virtual StrBuf *GetListenAddress(int flags) = 0;
    // The host part of the port string; null when there is none.
    virtual StrBuf *GetHost() = 0;
    virtual void GetOwnFingerprint(StrBuf &out) { out.Clear(); }
    virtual void Listen(Error *e) = 0;
    // Could the address be bound here? Releases it again.
    virtual void TestListen(Error *e) = 0;
    virtual int PortDiffers(const char *port) = 0;
    virtual void CloseListen() = 0;
    // The transports belong to the caller.
    virtual NetTransport *Connect(Error *e) = 0;
    virtual NetTransport *Accept(Error *e) = 0;
    virtual int IsSingleConnection() = 0;
    // The descriptor to wait on for the next connection; -1 when there is
    // none (not listening, or no socket of its own).
    virtual int GetListenFd() { return -1; }

    const NetPortParser &GetPortParser() const { return ppaddr; }
    void SetPortParser(const NetPortParser &p) { ppaddr = p; }
    // Bounds the waits of Connect (null: none); see NetTransport.
    void SetDeadline(const Deadline *d) { deadline = d; }

  protected:
    NetPortParser ppaddr;
    const Deadline *deadline = nullptr;
};
