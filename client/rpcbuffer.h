// The RPC message: a frame (check byte, little-endian payload length)
// around a payload of variables, each a name, NUL, little-endian value
// length, value and NUL. RpcSendBuffer builds a payload, RpcRecvBuffer
// takes one apart and RpcTransport moves whole frames.
#pragma once

#include "client/net/netbuffer.h"
#include "support/strdict.h"
#include "support/vararray.h"

class RpcRecvBuffer;

// Payload limits of a frame.
const int kRpcMinPayload = 11;
const int kRpcMaxPayload = 0x1FFFFFFE;

class RpcSendBuffer {
  public:
    RpcSendBuffer() = default;
    RpcSendBuffer(const RpcSendBuffer &) = delete;
    RpcSendBuffer &operator=(const RpcSendBuffer &) = delete;

    // Ends an open variable and opens one: name, NUL, four bytes for the
    // length, which EndVar fills in. A name cannot hold a NUL: it ends
    // at the first one.
    void BeginVar(const StrPtr &name);
    void EndVar();
    // Takes an open variable (name and all) out of the payload again.
    void DropOpenVar();
    void SetVar(const StrPtr &name, const StrPtr &value);
    // Every named variable of from except "data" and "func".
    void CopyVars(RpcRecvBuffer *from);

    void Clear();
    // The payload; a caller may stream a value into it after BeginVar.
    StrBuf *GetBuffer() { return &buffer; }
    int Length() const { return buffer.Length(); }
    bool VarOpen() const { return valueStart != 0; }

  private:
    StrBuf buffer;
    int nameStart = 0;
    int valueStart = 0;
};

class RpcRecvBuffer {
  public:
    RpcRecvBuffer() = default;
    RpcRecvBuffer(const RpcRecvBuffer &) = delete;
    RpcRecvBuffer &operator=(const RpcRecvBuffer &) = delete;

    // Splits the payload into variables and positional arguments, which
    // refer into it; a malformed variable sets MsgRpc::NotQ9.
    void Parse(Error *e);
    // Forgets the variables and arguments and empties the payload.
    void Clear();

    StrBuf *GetBuffer() { return &buffer; }
    StrPtrDict &Vars() { return vars; }
    StrPtr *GetVar(const StrPtr &name) { return vars.FindVar(name); }
    int GetArgc() const { return args.Count(); }
    // The positional arguments in order, or null when there are none.
    StrPtr *GetArgv() { return args.Get(0); }

  private:
    bool ParseVar(const char *&p, const char *end);

    StrBuf buffer;
    StrPtrDict vars;
    StrRefArray args;
};

class RpcTransport : public NetBuffer {
  public:
    explicit RpcTransport(NetTransport *t);

    using NetBuffer::Receive;
    using NetBuffer::Send;

    // Ends an open variable, then writes the frame; a payload over the
    // send limit sets MsgRpc::TooBig and writes nothing.
    void Send(RpcSendBuffer *b, Error *recvError, Error *sendError);
    // Appends one message's payload to b: 1 read, 0 the stream ended
    // before a header, -1 failure. A message announcing more than the
    // receive limit sets MsgRpc::TooLarge and drops what is buffered: the
    // rest of the stream cannot be read as messages.
    int Receive(RpcRecvBuffer *b, Error *recvError, Error *sendError);

    // The largest payload received and sent, process-wide. The receive
    // limit bounds the memory one message (also a compressed one) can
    // take; the send limit is the protocol's maximum. A value outside
    // 1..kRpcMaxPayload restores the default.
    static void SetMessageLimits(int receive, int send);
    static int ReceiveLimit() { return receiveLimit; }
    static int SendLimit() { return sendLimit; }
    static constexpr int kDefaultReceiveLimit = 64 * 1024 * 1024;

  private:
    static int receiveLimit;
    static int sendLimit;
};

// What the rpc debug lines show in place of a variable's value: "<hidden>"
// for variables that carry secrets, "<big>" for large ones, else NULL (the
// value itself is shown).
const char *RpcDebugValue(const StrPtr &name, const StrPtr &value);
// Prints one variable's debug line, "what name = value".
void RpcDebugVar(const char *what, const StrPtr &name, const StrPtr &value);
