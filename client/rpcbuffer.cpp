/*
 * Messages travel as a five-byte header and a payload of variables, laid out as name, NUL,
 * four-byte length, value, NUL. On the way out, variables are appended to a send buffer, an open
 * one being closed with its length patched in, and the transport puts the header in front. On the
 * way in, the transport checks the header, appends the payload to a receive buffer, and a separate
 * parse then indexes it. The index holds offsets into that buffer and hands out views, not copies,
 * so the buffer must stay unchanged while they are in use.
 */
#include "client/rpcbuffer.h"

#include <cstdint>
#include <cstring>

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

// Low byte first whatever the host's byte order: 300 is stored as 2C 01 00 00.
void PutLength(char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (char)((v >> (8 * i)) & 0xff);
}

uint32_t GetLength(const char *p)
{
    // Through plain char, a byte of 0x80 or more could sign-extend and spoil the higher bits.
    const unsigned char *u = (const unsigned char *)p;
    return u[0] | (uint32_t)u[1] << 8 | (uint32_t)u[2] << 16 | (uint32_t)u[3] << 24;
}

} // namespace

// Null means the value may be shown as it is. The secret names are tested first, so a long
// password gives "<hidden>", not "<big>".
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
    // The reader ends a name at its first NUL, so a name holding one is cut there; otherwise the
    // rest would be taken for the length.
    const char *nul = (const char *)memchr(name.Text(), 0, name.Length());
    int n = nul ? (int)(nul - name.Text()) : name.Length();
    buffer.Append(name.Text(), n);
    // The name's NUL and four bytes kept free for the length, which EndVar fills in. They also
    // make valueStart at least 5, so 0 can mean that no variable is open.
    buffer.Extend("\0\0\0\0\0", 5);
    valueStart = buffer.Length();
}

void RpcSendBuffer::EndVar()
{
    if (!valueStart)
        return;
    // For "func" at offset 0 with a three-byte value, valueStart is 9 and the buffer ends at 12,
    // so 3 is written at offset 5.
    PutLength(buffer.Text() + valueStart - 4, (uint32_t)(buffer.Length() - valueStart));
    buffer.Extend('\0');
    buffer.Terminate();
    valueStart = 0;
}

void RpcSendBuffer::DropOpenVar()
{
    if (!valueStart)
        return;
    // Cutting at nameStart removes the name and length bytes as well as the value; variables
    // already ended stay.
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

// --- RpcVars ---------------------------------------------------------

void RpcVars::Reset(const char *at)
{
    base = at;
    vars.clear();
    foundUsed = 0;
    funcAt = -1;
}

void RpcVars::Read(const Var &v, StrRef &name, StrRef &value) const
{
    const char *n = base + v.name;
    name.Set(n, (int)v.length);
    value.Set(n + v.length + 5, (int)GetLength(n + v.length + 1));
}

int RpcVars::Find(const StrPtr &name) const
{
    // A name is compared up to its NUL, as a dictionary compares it; names
    // whose first bytes differ are not compared further.
    const char *wanted = name.Text();
    if (wanted[0] == 'f' && !strcmp(wanted, "func"))
        return funcAt;
    for (size_t i = 0; i < vars.size(); ++i) {
        const char *n = base + vars[i].name;
        uint32_t length = vars[i].length;
        // The stored length bounds the comparison, and the last test rejects a longer wanted name:
        // stored "user" matches the first four bytes of "username", but wanted[4] is 'n'.
        if (n[0] == wanted[0] && !strncmp(n, wanted, length) && !wanted[length])
            return (int)i;
    }
    return -1;
}

StrPtr *RpcVars::FindVar(const StrPtr &name)
{
    int i = Find(name);
    if (i < 0)
        return nullptr;
    if (foundUsed == found.size())
        found.emplace_back();
    // A hit takes a slot of its own instead of overwriting the previous result. Reset starts again
    // from the first slot, so results from an earlier message must not be kept.
    StrRef &value = found[foundUsed++];
    StrRef ignored;
    Read(vars[(size_t)i], ignored, value);
    return &value;
}

int RpcVars::VarAt(int i, StrRef &name, StrRef &value) const
{
    if (i < 0 || (size_t)i >= vars.size())
        return 0;
    Read(vars[(size_t)i], name, value);
    return 1;
}

int RpcVars::VarsAt(int from, StrRef *names, StrRef *values, int max) const
{
    int n = 0;
    for (size_t i = (size_t)from; n < max && from >= 0 && i < vars.size(); ++i, ++n)
        Read(vars[i], names[n], values[n]);
    return n;
}

void RpcVars::DropVar(const StrPtr &name)
{
    int i = Find(name);
    if (i < 0)
        return;
    // The last row fills the gap, so order is not kept: dropping b from a, b, c, d leaves a, d, c.
    // Only one of several equal names goes.
    vars[(size_t)i] = vars.back();
    vars.pop_back();
    // The "func" row may have been the one dropped or the one moved, so its index is searched for
    // again.
    funcAt = -1;
    for (size_t at = 0; at < vars.size() && funcAt < 0; ++at)
        if (vars[at].length == 4 && !memcmp(base + vars[at].name, "func", 4))
            funcAt = (int)at;
}

// --- RpcRecvBuffer ---------------------------------------------------

void RpcRecvBuffer::Clear()
{
    vars.Reset(nullptr);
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
        // How far the variable would run past the end, in 64 bits so a huge length cannot wrap. In
        // a 13-byte buffer with the NUL at 4, length 3 gives 0 and fits; length 4 gives 1 and
        // fails.
        next = (nul + 5 - end) + (int64_t)length + 1;
        // The order matters: the closing NUL is read only once the length is known to lie inside
        // the buffer.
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
    // An empty name marks a positional argument, which goes to args in order of arrival.
    if (nul > p)
        vars.Add(p, (int)(nul - p));
    else
        args.Put(StrRef(nul + 5, (int)length));
    Q9DEBUG(DT_RPC, 3)
    RpcDebugVar("RpcRecvBuffer", StrRef(p, (int)(nul - p)), StrRef(nul + 5, (int)length));
    p = nul + 5 + length + 1;
    return true;
}

void RpcRecvBuffer::Parse(Error *e)
{
    vars.Reset(buffer.Text());
    args.Clear();
    const char *p = buffer.Text();
    const char *end = buffer.End();
    while (p < end)
        if (!ParseVar(p, end)) {
            // Variables parsed before the malformed one remain in vars and args, so the caller has
            // to look at the error.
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
    // A limit out of range is replaced by the default, not clamped to the nearest bound. Both
    // limits are shared by all transports.
    auto valid = [](int v) { return v >= 1 && v <= kRpcMaxPayload; };
    receiveLimit = valid(receive) ? receive : kDefaultReceiveLimit;
    sendLimit = valid(send) ? send : kRpcMaxPayload;
}

void RpcTransport::Send(RpcSendBuffer *b, Error *recvError, Error *sendError)
{
    b->EndVar();
    int length = b->Length();
    // Refused before the header goes out, so nothing of an oversized message reaches the stream.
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

// Returns 1 with the payload appended, 0 when no full header could be read, and -1 for a bad
// header, a length over the limit or a payload cut short.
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
        // A payload of 200000 bytes is read as 65536, 65536 and then the remaining 68928.
        int chunk = got > kFirstChunk ? got : kFirstChunk;
        if (chunk > left)
            chunk = left;
        char *at = buf->Alloc(chunk);
        if (NetBuffer::Receive(at, chunk, recvError, sendError) != chunk) {
            // Takes the partial payload off again, leaving the contents the buffer had before the
            // call.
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
