// One RPC connection (Rpc) and what connections are made from
// (RpcService): calls go out as messages whose "func" names a function on
// the other side; calls that arrive are dispatched by name through
// dispatch tables. Flow control keeps the sender from running too far
// ahead of the receiver: flush marks ("flush1") go out with the count of
// bytes sent and come back ("flush2") when the peer has read them.
#pragma once

#include <cstdint>

#include "client/rpcbuffer.h"
#include "support/error.h"
#include "support/strdict.h"
#include "support/vararray.h"

class Rpc;
class NetEndPoint;
class Deadline;
class KeepAlive;
class Timer;

// One row of a dispatch table; a table ends with a row whose name is null.
struct RpcDispatch {
    const char *name;
    void (*function)(Rpc *rpc, Error *e);
};

// The functions every connection answers.
extern const RpcDispatch rpcServices[];

void rpcCompress1(Rpc *rpc, Error *e);
void rpcCompress2(Rpc *rpc, Error *e);
void rpcEcho(Rpc *rpc, Error *e);
void rpcFlush1(Rpc *rpc, Error *e);
void rpcFlush2(Rpc *rpc, Error *e);
void rpcProtocol(Rpc *rpc, Error *e);
void rpcRelease(Rpc *rpc, Error *e);

class RpcService {
  public:
    enum { MODE_NONE = 0, MODE_LISTEN = 1, MODE_CONNECT = 2 };

    RpcService();
    RpcService(const RpcService &) = delete;
    RpcService &operator=(const RpcService &) = delete;
    virtual ~RpcService();

    virtual void GetOwnFingerprint(StrBuf &out);

    // Replaces the endpoint with one made from the port string.
    void SetEndpoint(const char *port, Error *e);
    // Tables added later are searched first.
    void AddDispatchTable(const RpcDispatch *table);
    // Appends a protocol variable; a name set twice travels twice.
    void SetProtocol(const char *name, const StrPtr &value);
    void SetProtocol(const char *name, const char *value) { SetProtocol(name, StrRef(value)); }
    // "name=value", split at the first '='; a name alone has an empty value.
    void SetProtocolText(const char *text);

    void Listen(Error *e);
    void TestListen(Error *e);
    int PortDiffers(const char *port);
    void CloseListen();
    StrBuf *GetListenAddress(int flags);
    int IsSingleConnection();
    void GetExpiration(StrBuf &out);
    NetEndPoint *GetEndpoint() { return endpoint; }
    // Copies the host of a port string into out.
    void GetHostOfPort(const char *port, StrBuf &out, Error *e);
    // The TLS credentials of Q9SSLDIR: op 1 generates them; op 2 reads
    // them and writes their fingerprint to standard output.
    void ManageCredentials(int op, Error *e);

    int GetMode() const { return mode; }
    VarArray &GetDispatchList() { return dispatchList; }
    RpcSendBuffer *GetProtocolVars() { return protocolVars; }

  private:
    int mode = MODE_CONNECT;
    VarArray dispatchList;
    NetEndPoint *endpoint = nullptr;
    RpcSendBuffer *protocolVars;
    StrBuf noAddress;
};

struct RpcStats {
    int trackable;
    int messagesSent;
    int64_t bytesSent;
    int messagesReceived;
    int64_t bytesReceived;
    int himark;
    int reverseHimark;
    int sendTime;
    int receiveTime;
};

// 1 when value reaches the threshold of row at *level; *level is first
// clamped to -1..5.
int TrackThreshold(int *level, int row, int value);
int DecimalWidth(int n);

class Rpc : public StrDict {
  public:
    explicit Rpc(RpcService *s);
    Rpc(const Rpc &) = delete;
    Rpc &operator=(const Rpc &) = delete;
    ~Rpc() override;

    // Reading reads the message being handled; writing adds to the next call.
    StrPtr *FindVar(const StrPtr &name) override;
    void PutVar(const StrPtr &name, const StrPtr &value) override;
    void DropVar(const StrPtr &name) override;
    int VarAt(int i, StrRef &name, StrRef &value) override;
    int VarsAt(int from, StrRef *names, StrRef *values, int max) override;
    void ClearVars() override;
    virtual void Invoke(const char *func);
    virtual int GetArgc();
    virtual StrPtr *GetArgv();

    void Connect(Error *e);
    void Disconnect();
    int IsConnected() const { return transport != nullptr; }

    // Bytes sent (header included), 0 when nothing was sent.
    int InvokeOne(const char *func);
    void InvokeDuplex(const char *func);
    void InvokeDuplexRev(const char *func);
    void InvokeFlush(const char *func);
    void FlushDuplex();

    // Modes: 0 until released, 1 keep the window, 2 until every flush
    // has come back, 3 only what is needed to go on sending.
    void Dispatch(int mode, VarArray &list);
    void Dispatch(int mode) { Dispatch(mode, service->GetDispatchList()); }
    void DispatchOne(VarArray &list);

    void SetKeepAlive(KeepAlive *k);
    // Starts a limit of `seconds` from now on everything this connection
    // waits for: connecting, sending, receiving and the flow-control waits
    // of every call, together (0: no limit). When it passes, the wait in
    // progress fails with MsgRpc::Deadline, which ends the dispatch.
    void SetDeadline(int seconds);
    const Deadline &GetDeadline() const { return *deadline; }
    void ReadBackSendBuffer(Error *e);
    // Opens a variable for a value the caller appends to the returned
    // payload; it is ended when the call is sent.
    StrBuf *BeginSendVar(const char *name);
    // Drops the variable BeginSendVar opened, with what was appended.
    void CancelSendVar();
    StrPtr *GetArg(int i, Error *e);

    void SetProtocolVar(const char *name, const StrPtr &value);
    void ClearProtocolVar(const char *name);

    void StartCompression(Error *e);
    void RecvCompressing(Error *e);
    void SendCompressing(Error *e);
    void SendRelease();
    void SendRelease2();

    StrBuf *GetAddress(int flags);
    StrBuf *GetPeerAddress(int flags);
    void GetPeerFingerprint(StrBuf &out);
    void GetEncryptionLabel(StrBuf &out);
    int GetRecvBufferSize();
    void DoHandshake(Error *e);
    void GetExpiration(StrBuf &out);

    int IsTrackable(int level);
    void GetStats(int level, RpcStats *stats);
    void FormatStats(int level, StrBuf &out);
    void SetHiMarks(int peerSendBuf, int peerRecvBuf);

    Error *GetSendError() { return &sendError; }
    Error *GetRecvError() { return &recvError; }
    Error *GetDispatchError() { return &dispatchError; }
    RpcService *GetService() { return service; }
    // Bytes sent whose flush has not come back yet.
    int Unacknowledged() const { return unacknowledged; }
    int ReversePending() const { return reversePending; }
    int GetHimark() const { return himark; }
    int GetReverseHimark() const { return reverseHimark; }
    // The values of received messages read through this dictionary
    // (FindVar, VarAt and VarsAt), by the connection and by the users of
    // its records alike.
    int64_t ValuesRead() const { return valuesRead; }

  private:
    friend void rpcCompress1(Rpc *, Error *);
    friend void rpcFlush1(Rpc *, Error *);
    friend void rpcFlush2(Rpc *, Error *);
    friend void rpcRelease(Rpc *, Error *);
    friend void RpcInterruptFlush(void *);

    void SendProtocol();
    // InvokeOne, counting the bytes as unacknowledged, then Dispatch(mode).
    void InvokeCounted(const char *func, int mode);
    void SendFlush(int low, int high);
    const RpcDispatch *Find(VarArray &list, const StrPtr &func);
    // The row a call of func goes to (none for an internal name): the
    // row of the last call when it was of the same function through the
    // same list, since a command's answers come in runs of one function.
    const RpcDispatch *FindCalled(VarArray &list, const StrPtr &func);
    struct LastCalled {
        const RpcDispatch *row;
        const VarArray *list;
        int tables;
    } lastCalled = {nullptr, nullptr, 0};
    void HandleFailure(VarArray &list);
    RpcRecvBuffer *RecvBuffer();
    bool Failed() const { return sendError.Test() || recvError.Test(); }

    RpcService *service;
    RpcTransport *transport = nullptr;
    RpcSendBuffer *sendBuffer;
    RpcRecvBuffer *recvBuffer;
    StrBufDict *protocolDict;

    int sentSinceFlush = 0;
    int unacknowledged = 0;
    int reverseSinceFlush = 0;
    int reversePending = 0;
    int depth = 0;
    int endDispatch = 0;
    int protocolSent = 0;

    Error sendError;
    Error recvError;
    Error dispatchError;

    int lowmark;
    int himark;
    int reverseHimark;

    int messagesSent = 0;
    int64_t bytesSent = 0;
    int messagesReceived = 0;
    int64_t bytesReceived = 0;
    int sendTime = 0;
    int receiveTime = 0;
    int64_t valuesRead = 0;
    Timer *timer;
    Deadline *deadline;

    StrBuf noAddress;
};
