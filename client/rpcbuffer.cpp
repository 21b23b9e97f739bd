#include "client/rpcbuffer.h"

#include <cstdint>

#include "support/debug.h"
#include "support/error.h"
#include "support/msgs.h"

namespace {

// Variables whose values are passwords, tickets, tokens or answers to
// prompts; the debug lines never show them.
const char *const secretNames[] = {
    "password", "password2", "passwd", "oldPassword", "newPassword", "ticket",
    "token",    "token2",    "sso",    "data",        nullptr,
};

const int kBigValue = 110;

// The first chunk a payload is read in; later chunks double what has
// arrived, so memory follows the bytes that came, not the length the
// peer announced.
const int kFirstChunk = 65536;

void PutLength(char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (char)((v >> (8 * i)) & 0xff);
}

uint32_t GetLength(const char *p)
{
    const unsigned char *u = (const unsigned char *)p;
    return u[0] | (uint32_t)u[1] << 8 | (uint32_t)u[2] << 16 | (uint32_t)u[3] << 24;
}

} // namespace

const char *RpcDebugValue(const StrPtr &name, const StrPtr &value)
{
    for (const char *const *n = secretNames; *n; ++n)
        if (name == StrRef(*n))
            return "<hidden>";
    return value.Length() >= kBigValue ? "<big>" : nullptr;
}

void RpcDebugVar(const char *what, const StrPtr &name, const StrPtr &value)
{
    // Neither text need end with a NUL: print them by length.
    const char *hidden = RpcDebugValue(name, value);
    StrRef shown = hidden ? StrRef(hidden) : StrRef(value);
    q9debug.Printf("%s %.*s = %.*s\n", what, name.Length(), name.Text(), shown.Length(),
                   shown.Text());
}

// --- RpcSendBuffer ---------------------------------------------------

void RpcSendBuffer::BeginVar(const StrPtr &name)
{
    if (valueStart)
        EndVar();
    nameStart = buffer.Length();
    const char *nul = (const char *)memchr(name.Text(), 0, name.Length());
    int n = nul ? (int)(nul - name.Text()) : name.Length();
    buffer.Append(name.Text(), n);
    buffer.Extend("\0\0\0\0\0", 5);
    valueStart = buffer.Length();
}

void RpcSendBuffer::EndVar()
{
    if (!valueStart)
        return;
    PutLength(buffer.Text() + valueStart - 4, (uint32_t)(buffer.Length() - valueStart));
    buffer.Extend('\0');
    buffer.Terminate();
    valueStart = 0;
}

void RpcSendBuffer::DropOpenVar()
{
    if (!valueStart)
        return;
    buffer.TruncateTo(nameStart);
    valueStart = 0;
}

void RpcSendBuffer::SetVar(const StrPtr &name, const StrPtr &value)
{
    BeginVar(name);
    buffer.Append(value);
    EndVar();
    Q9DEBUG(DT_RPC, 3)
    RpcDebugVar("RpcSendBuffer", name, value);
}

void RpcSendBuffer::CopyVars(RpcRecvBuffer *from)
{
    StrRef name, value;
    for (int i = 0; from->Vars().VarAt(i, name, value); ++i)
        if (name != StrRef("data") && name != StrRef("func"))
            SetVar(name, value);
}

void RpcSendBuffer::Clear()
{
    buffer.Clear();
    valueStart = 0;
}

// --- RpcRecvBuffer ---------------------------------------------------

void RpcRecvBuffer::Clear()
{
    vars.ClearVars();
    args.Clear();
    buffer.Clear();
}

// One variable at p; false when it is malformed.
bool RpcRecvBuffer::ParseVar(const char *&p, const char *end)
{
    const char *nul = (const char *)memchr(p, 0, end - p);
    int64_t next = 0;
    uint32_t length = 0;
    bool ok = nul && end - nul >= 5;
    if (ok) {
        length = GetLength(nul + 1);
        next = (nul + 5 - end) + (int64_t)length + 1;
        ok = !(length & 0x80000000u) && next <= 0 && nul[5 + length] == 0;
    } else {
        next = (nul ? nul : end) + 5 - end;
    }
    if (!ok) {
        Q9DEBUG(DT_RPC, 3)
        q9debug.Printf("Rpc Buffer parse failure %s %d!\n", p,
                       (int)(next > 0x7fffffff ? 0x7fffffff : next));
        return false;
    }
    StrRef name(p, (int)(nul - p));
    StrRef value(nul + 5, (int)length);
    if (name.Length())
        vars.PutVar(name, value);
    else
        args.Put(value);
    Q9DEBUG(DT_RPC, 3)
    RpcDebugVar("RpcRecvBuffer", name, value);
    p = nul + 5 + length + 1;
    return true;
}

void RpcRecvBuffer::Parse(Error *e)
{
    vars.ClearVars();
    args.Clear();
    const char *p = buffer.Text();
    const char *end = buffer.End();
    while (p < end)
        if (!ParseVar(p, end)) {
            e->Set(MsgRpc::NotQ9);
            return;
        }
}

// --- RpcTransport ----------------------------------------------------

// The rpc debug lines show each variable, secrets hidden; the raw frame
// bytes are not dumped.
RpcTransport::RpcTransport(NetTransport *t) : NetBuffer(t) { dumpBytes = 0; }

int RpcTransport::receiveLimit = RpcTransport::kDefaultReceiveLimit;
int RpcTransport::sendLimit = kRpcMaxPayload;

void RpcTransport::SetMessageLimits(int receive, int send)
{
    auto valid = [](int v) { return v >= 1 && v <= kRpcMaxPayload; };
    receiveLimit = valid(receive) ? receive : kDefaultReceiveLimit;
    sendLimit = valid(send) ? send : kRpcMaxPayload;
}

void RpcTransport::Send(RpcSendBuffer *b, Error *recvError, Error *sendError)
{
    b->EndVar();
    int length = b->Length();
    if (length > sendLimit) {
        sendError->Set(MsgRpc::TooBig);
        return;
    }
    char header[5];
    PutLength(header + 1, (uint32_t)length);
    header[0] = (char)(header[1] ^ header[2] ^ header[3] ^ header[4]);
    NetBuffer::Send(header, 5, recvError, sendError);
    if (!sendError->Test())
        NetBuffer::Send(b->GetBuffer()->Text(), length, recvError, sendError);
}

int RpcTransport::Receive(RpcRecvBuffer *b, Error *recvError, Error *sendError)
{
    char header[5];
    if (NetBuffer::Receive(header, 5, recvError, sendError) != 5)
        return 0;
    uint32_t length = GetLength(header + 1);
    if (header[0] != (char)(header[1] ^ header[2] ^ header[3] ^ header[4]) ||
        length < (uint32_t)kRpcMinPayload || length > (uint32_t)kRpcMaxPayload) {
        recvError->Set(MsgRpc::NotQ9);
        return -1;
    }
    if (length > (uint32_t)receiveLimit) {
        recvError->Set(MsgRpc::TooLarge) << (int)length << receiveLimit;
        DropReceived();
        return -1;
    }
    StrBuf *buf = b->GetBuffer();
    int start = buf->Length();
    int left = (int)length;
    while (left > 0) {
        int got = buf->Length() - start;
        int chunk = got > kFirstChunk ? got : kFirstChunk;
        if (chunk > left)
            chunk = left;
        char *at = buf->Alloc(chunk);
        if (NetBuffer::Receive(at, chunk, recvError, sendError) != chunk) {
            buf->SetEnd(buf->Text() + start);
            buf->Terminate();
            // A deadline that passed says all there is to say.
            if (!recvError->CheckId(MsgRpc::Deadline))
                recvError->Set(MsgRpc::Read);
            return -1;
        }
        left -= chunk;
    }
    buf->Terminate();
    return 1;
}
