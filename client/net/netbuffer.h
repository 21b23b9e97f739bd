// A transport that owns another one and buffers both directions, with
// optional raw-deflate compression of each. Whenever it must wait it
// moves bytes both ways at once, so that a large send never blocks a
// peer that is sending too.
#pragma once

#include <cstdint>

#include "client/net/netendpoint.h"

struct z_stream_s;

class NetBuffer : public NetTransport {
  public:
    // Takes ownership of t.
    explicit NetBuffer(NetTransport *t);
    NetBuffer(const NetBuffer &) = delete;
    NetBuffer &operator=(const NetBuffer &) = delete;
    // Does not flush: call Flush first to deliver what is buffered.
    ~NetBuffer() override;

    int IsAlive() override;
    void CheckPeerProtocol(Error *e) override { transport->CheckPeerProtocol(e); }
    void DoHandshake(Error *e) override { transport->DoHandshake(e); }
    StrBuf *GetAddress(int flags) override { return transport->GetAddress(flags); }
    StrBuf *GetPeerAddress(int flags) override { return transport->GetPeerAddress(flags); }
    void Send(const char *data, int length, Error *e) override { Send(data, length, e, e); }
    int Receive(char *buf, int length, Error *e) override { return Receive(buf, length, e, e); }
    void Close() override { transport->Close(); }
    // Does not flush: call Flush first.
    void ShutdownSend() override { transport->ShutdownSend(); }
    void SetKeepAlive(KeepAlive *k) override
    {
        keepAlive = k;
        transport->SetKeepAlive(k);
    }
    void SetDeadline(const Deadline *d) override
    {
        NetTransport::SetDeadline(d);
        transport->SetDeadline(d);
    }
    int GetSendBufferSize() override { return transport->GetSendBufferSize(); }
    int GetRecvBufferSize() override { return transport->GetRecvBufferSize(); }
    void GetEncryptionLabel(StrBuf &out) override { transport->GetEncryptionLabel(out); }
    void GetPeerFingerprint(StrBuf &out) override { transport->GetPeerFingerprint(out); }

    void Send(const char *data, int length, Error *recvError, Error *sendError);
    // length when the request was met; 0 when the stream ended or failed.
    int Receive(char *buf, int length, Error *recvError, Error *sendError);
    void Flush(Error *recvError, Error *sendError);

    // Compress what Send is given from now on.
    void SendCompressing(Error *e);
    // Decompress what arrives from now on, including bytes already
    // received and not yet read.
    void RecvCompressing(Error *e);

    // Grows the buffers (never shrinks them), keeping their contents.
    void ResizeBuffers(int recvSize, int sendSize);
    // A plain send of at least bytes goes out from the caller's memory,
    // after what is buffered: one more write in place of a copy. Without
    // it only a send of the buffer's size or more does, and only when
    // nothing is buffered.
    void SendDirectFrom(int bytes) { directFrom = bytes; }

    // Received bytes not yet handed to a caller.
    int RecvBuffered() const { return (int)(io.recvPtr - readPtr); }
    int RecvBufferSize() const { return recvBuf.Length(); }
    int SendBufferSize() const { return sendBuf.Length(); }
    // Bytes that have passed the transport underneath so far, both ways
    // together (as they travel: compressed where compressing). A wait
    // that moves none makes no progress.
    int64_t Moved() const { return sent + received; }
    // The same, one way only.
    int64_t Sent() const { return sent; }
    int64_t Received() const { return received; }
    // The bytes sent that the peer has taken: Sent() less what the
    // transport underneath still holds of them.
    int64_t SentTaken() const;
    // The bytes the peer has sent: Received() and what has arrived in the
    // transport underneath besides.
    int64_t PeerSent() const { return received + transport->RecvQueued(); }

  protected:
    // Forgets the received bytes not yet read.
    void DropReceived();

    // Whether the level-5 "net" debug lines show the bytes themselves.
    // Off for streams whose contents are logged (with secrets hidden) by
    // the layer above.
    int dumpBytes = 1;

  private:
    char *RecvStart() const { return recvBuf.Text(); }
    char *SendStart() const { return sendBuf.Text(); }
    char *SendLimit() const { return sendBuf.Text() + sendBuf.Length(); }
    void CompactRecv();
    void MakeSendRoom();
    int Transfer(Error *recvError, Error *sendError);
    int Exchange(Error *recvError, Error *sendError);
    int SendDirect(const char *&data, int &length, Error *recvError, Error *sendError);
    int DeflateInto(const char *&data, int &length, int flush, Error *sendError);
    int InflateFrom(char *&p, int &want, Error *recvError);
    int ReceiveDirect(char *&p, int &want, Error *recvError, Error *sendError);
    int Refill(Error *recvError, Error *sendError);
    void Dump(const char *what, const char *data, int length);

    NetTransport *transport;
    KeepAlive *keepAlive = nullptr; // told when each transfer's wait begins
    char *readPtr;
    NetIoPointers io;
    StrBuf sendBuf;
    StrBuf recvBuf;
    int compressedPending = 0;
    int directFrom = 0; // see SendDirectFrom; 0: the send buffer's size
    int64_t sent = 0;
    int64_t received = 0;
    z_stream_s *zin = nullptr;
    z_stream_s *zout = nullptr;
};
