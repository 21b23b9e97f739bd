// The RPC message: a frame (check byte, little-endian payload length)
// around a payload of variables, each a name, NUL, little-endian value
// length, value and NUL. RpcSendBuffer builds a payload, RpcRecvBuffer
// takes one apart and RpcTransport moves whole frames.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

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

// The variables of a received payload where the payload holds them: each
// is kept as the offset of its name and the name's length (eight bytes a
// variable), and its value is read after the name when asked for. A
// record of many thousand variables costs a tenth of what a pair of texts
// a variable would. Finding a name compares the names in order, as a
// dictionary's lookup does, and answers the first of that name; the
// found values stay valid until the payload is cleared.
class RpcVars {
  public:
    RpcVars() = default;
    RpcVars(const RpcVars &) = delete;
    RpcVars &operator=(const RpcVars &) = delete;

    // Forgets the variables; those added next stand in the payload at
    // base.
    void Reset(const char *base);
    // One more variable: its name at `name` (in the payload), `length`
    // bytes long, followed by the NUL, the value's length and the value.
    void Add(const char *name, int length)
    {
        if (length == 4 && funcAt < 0 && !memcmp(name, "func", 4))
            funcAt = (int)vars.size();
        vars.push_back({(uint32_t)(name - base), (uint32_t)length});
    }
    int Count() const { return (int)vars.size(); }
    StrPtr *FindVar(const StrPtr &name);
    int VarAt(int i, StrRef &name, StrRef &value) const;
    int VarsAt(int from, StrRef *names, StrRef *values, int max) const;
    // Takes the first variable of that name out; the last one takes its
    // place.
    void DropVar(const StrPtr &name);

  private:
    struct Var {
        uint32_t name;
        uint32_t length;
    };
    void Read(const Var &v, StrRef &name, StrRef &value) const;
    int Find(const StrPtr &name) const;
    const char *base = nullptr;
    std::vector<Var> vars;
    // The first variable named "func", which every message's dispatch
    // looks for (-1: none).
    int funcAt = -1;
    // The values FindVar answered, kept from payload to payload.
    std::deque<StrRef> found;
    size_t foundUsed = 0;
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
    RpcVars &Vars() { return vars; }
    StrPtr *GetVar(const StrPtr &name) { return vars.FindVar(name); }
    int GetArgc() const { return args.Count(); }
    // The positional arguments in order, or null when there are none.
    StrPtr *GetArgv() { return args.Get(0); }

  private:
    bool ParseVar(const char *&p, const char *end);

    StrBuf buffer;
    RpcVars vars;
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
