/*
 * Exchanges messages made of named variables with a peer and runs the function each arriving
 * message names. RpcService holds the endpoint, the mode, the dispatch tables and the fixed
 * protocol variables; an Rpc is one connection opened through it and must not outlive it. A call
 * collects variables in the send buffer and InvokeOne sends them, while Dispatch receives messages
 * and looks their functions up in the tables. Duplex calls are counted in bytes, and flush1 and
 * flush2 messages take the count down again, so that neither side sends without limit while the
 * other is not reading. Failures stay in sendError and recvError until the next Connect.
 */
#include "client/rpc.h"

#include <cstdio>
#include <cstring>

#include "client/net/netendpoint.h"
#include "client/net/netsslcredentials.h"
#include "client/q9tag.h"
#include "support/debug.h"
#include "support/errorsink.h"
#include "support/msgs.h"
#include "sys/signaler.h"
#include "sys/timer.h"

// The null row ends the table for Find. RpcService adds this table first and Find searches the
// last one first, so a program's own table can replace any of these rows.
const RpcDispatch rpcServices[] = {
    {Q9Tag::p_compress1, rpcCompress1},
    {Q9Tag::p_compress2, rpcCompress2},
    {Q9Tag::p_echo, rpcEcho},
    {Q9Tag::p_flush1, rpcFlush1},
    {Q9Tag::p_flush2, rpcFlush2},
    {Q9Tag::p_protocol, rpcProtocol},
    {Q9Tag::p_release, rpcRelease},
    {Q9Tag::p_release2, rpcRelease},
    {nullptr, nullptr},
};

namespace {

// Rows of the dispatch tables that the dispatcher itself uses; a call
// arriving from the peer never reaches them by name.
const char *const internalNames[] = {Q9Tag::p_errorHandler, Q9Tag::p_funcHandler, nullptr};

// Whether func is named name: compared by the first byte first, then to
// the NUL, then by its length (a function's name holds no NUL).
bool Named(const StrPtr &func, const char *name)
{
    const char *f = func.Text();
    return f[0] == name[0] && !strcmp(f, name) && (int)strlen(f) == func.Length();
}

bool IsInternalName(const StrPtr &func)
{
    for (const char *const *n = internalNames; *n; ++n)
        if (Named(func, *n))
            return true;
    return false;
}

// Flow-control marks derived from buffer sizes the peer announces are
// kept within this, so that no announcement can size our buffers.
const int kMaxHimark = 0x1000000;

// The byte allowance of one flush message.
const int kFlushAllowance = 60;

// A bar that no ordinary count reaches, and that still fits an int.
const int kNever = 1000000000;

// Thresholds by measure (row) and level (-1 to 5). Rows 15-17 are the
// measures of a connection; the others are not taken by this program.
const int trackThresholds[20][7] = {
    {kNever, kNever, kNever, kNever, kNever, kNever, kNever},
    {kNever, kNever, kNever, kNever, kNever, kNever, kNever},
    {kNever, kNever, kNever, kNever, kNever, kNever, kNever},
    {kNever, kNever, kNever, kNever, kNever, kNever, kNever},
    {kNever, kNever, kNever, kNever, kNever, kNever, kNever},
    {kNever, kNever, kNever, kNever, kNever, kNever, kNever},
    {kNever, kNever, kNever, kNever, kNever, kNever, kNever},
    {kNever, kNever, kNever, kNever, kNever, kNever, kNever},
    {kNever, kNever, kNever, kNever, kNever, kNever, kNever},
    {kNever, kNever, kNever, kNever, kNever, kNever, kNever},
    {kNever, kNever, kNever, kNever, kNever, kNever, kNever},
    {kNever, kNever, kNever, kNever, kNever, kNever, kNever},
    {kNever, kNever, kNever, kNever, kNever, kNever, kNever},
    {kNever, kNever, kNever, kNever, kNever, kNever, kNever},
    {kNever, kNever, kNever, kNever, kNever, kNever, kNever},
    {kNever, 1, 1, 10000, 10000, 10000, 10000}, // messages in + out
    {kNever, 1, 1, 10, 100, 100, 100},          // megabytes in + out
    {kNever, 1, 1, 1, 1, 1, 1},                 // a connection error
    {kNever, kNever, kNever, kNever, kNever, kNever, kNever},
    {kNever, kNever, kNever, kNever, kNever, kNever, kNever},
};

} // namespace

// Clamps the caller's level in place to -1 to 5 and uses it plus one as the column. Level 2 on row
// 15 reads column 3, so 9999 messages give 0 and 10000 give 1. A row outside the table gives 0.
int TrackThreshold(int *level, int row, int value)
{
    if (*level < -1)
        *level = -1;
    if (*level > 5)
        *level = 5;
    if (row < 0 || row >= 20)
        return 0;
    return value >= trackThresholds[row][*level + 1] ? 1 : 0;
}

// One more than the number of digits up to 999: 7 gives 2, 42 gives 3, 999 gives 4. Everything
// from 1000 on gives 5.
int DecimalWidth(int n) { return n < 10 ? 2 : n < 100 ? 3 : n < 1000 ? 4 : 5; }

// --- the functions every connection answers --------------------------

void rpcCompress1(Rpc *rpc, Error *e)
{
    // The peer compresses all it sends after "compress1", so receiving switches first. The answer
    // must still go out plain, because it is what tells the peer to expect compressed bytes; only
    // then does sending switch.
    rpc->RecvCompressing(e);
    rpc->InvokeOne(Q9Tag::p_compress2);
    rpc->SendCompressing(e);
}

// This message was the last plain one from the peer.
void rpcCompress2(Rpc *rpc, Error *e) { rpc->RecvCompressing(e); }

// A missing argument prints an empty line. The flush makes the text appear at once even when
// standard output is a pipe or a file.
void rpcEcho(Rpc *rpc, Error *)
{
    StrPtr *arg = rpc->GetVar(Q9Tag::v_arg);
    fputs(arg ? arg->Text() : "", stdout);
    fputs("\n", stdout);
    fflush(stdout);
}

void rpcFlush1(Rpc *rpc, Error *)
{
    // Sends the peer's own variables back to it, so that its rpcFlush2 finds the fseq and rseq it
    // had sent.
    rpc->sendBuffer->CopyVars(rpc->RecvBuffer());
    rpc->InvokeOne(Q9Tag::p_flush2);
}

namespace {

// The values come from the peer: one that is negative or more than is
// outstanding answers no flush of ours and is ignored, so the count never
// goes below zero nor grows.
void Acknowledge(int &count, const StrPtr *value)
{
    // With 260 outstanding, 260 leaves 0 and 300 changes nothing. Reading 64 bits keeps a value
    // beyond an int from being cut down to one that would fit.
    int64_t done = value->Atoi64();
    if (done >= 0 && done <= count)
        count -= (int)done;
}

} // namespace

void rpcFlush2(Rpc *rpc, Error *)
{
    // fseq counts bytes and rseq counts reverse calls. A value that is absent leaves its count as
    // it was.
    if (StrPtr *fseq = rpc->GetVar(Q9Tag::v_fseq))
        Acknowledge(rpc->unacknowledged, fseq);
    if (StrPtr *rseq = rpc->GetVar(Q9Tag::v_rseq))
        Acknowledge(rpc->reversePending, rseq);
}

// Gives the message a row, so that it is not reported as an unknown function. A table added later
// can take the values up.
void rpcProtocol(Rpc *, Error *) {}

// Ends the dispatch loops of this connection, nested ones included; the outermost Dispatch clears
// the mark again.
void rpcRelease(Rpc *rpc, Error *) { rpc->endDispatch = 1; }

// Run on interrupt: what is buffered still reaches the peer.
void RpcInterruptFlush(void *data)
{
    // The pointer is the one Connect registered, so it has to be unregistered before the Rpc goes
    // away. Errors are dropped, as there is no caller to take them.
    Rpc *rpc = (Rpc *)data;
    if (rpc->transport) {
        Error e;
        rpc->transport->Flush(&e, &e);
    }
}

// --- RpcService ------------------------------------------------------

RpcService::RpcService() : protocolVars(new RpcSendBuffer) { AddDispatchTable(rpcServices); }

RpcService::~RpcService()
{
    delete endpoint;
    delete protocolVars;
}

void RpcService::GetOwnFingerprint(StrBuf &out)
{
    if (endpoint)
        endpoint->GetOwnFingerprint(out);
    else
        out.Clear();
}

// The old endpoint is deleted before the new one exists, so pointers got from GetEndpoint earlier
// end here. The mode stays as it was.
void RpcService::SetEndpoint(const char *port, Error *e)
{
    delete endpoint;
    endpoint = NetEndPoint::Create(port, e);
}

// Only the pointer is kept: the table must live as long as the service and end with a null name.
void RpcService::AddDispatchTable(const RpcDispatch *table) { dispatchList.Put((void *)table); }

void RpcService::SetProtocol(const char *name, const StrPtr &value)
{
    protocolVars->SetVar(StrRef(name), value);
}

// Splits at the first equals sign: "a=b=c" sets a to "b=c", and "a" alone sets a to an empty
// value.
void RpcService::SetProtocolText(const char *text)
{
    const char *eq = strchr(text, '=');
    if (!eq) {
        SetProtocol(text, StrRef("", 0));
        return;
    }
    StrBuf name;
    name.Set(text, (int)(eq - text));
    protocolVars->SetVar(name, StrRef(eq + 1));
}

void RpcService::Listen(Error *e)
{
    mode = MODE_LISTEN;
    if (endpoint)
        endpoint->Listen(e);
    // Falling back to MODE_NONE makes a later Rpc::Connect fail with Unconn instead of accepting
    // on an endpoint that does not listen.
    if (!endpoint || e->Test()) {
        e->Set(MsgRpc::Listen) << (endpoint ? endpoint->GetPortParser().Text().Text() : "");
        mode = MODE_NONE;
    }
}

void RpcService::TestListen(Error *e)
{
    if (endpoint)
        endpoint->TestListen(e);
    else
        e->Set(MsgRpc::Unconn);
}

int RpcService::PortDiffers(const char *port) { return endpoint ? endpoint->PortDiffers(port) : 1; }

void RpcService::CloseListen()
{
    if (endpoint)
        endpoint->CloseListen();
}

StrBuf *RpcService::GetListenAddress(int flags)
{
    return endpoint ? endpoint->GetListenAddress(flags) : &noAddress;
}

int RpcService::IsSingleConnection() { return endpoint ? endpoint->IsSingleConnection() : 0; }

void RpcService::GetExpiration(StrBuf &out)
{
    if (endpoint)
        endpoint->GetExpiration(out);
    else
        out.Clear();
}

// Parses the port through a temporary endpoint and leaves the service's own alone. The host text
// belongs to that endpoint, so it is copied before the delete. An endpoint without a host, such as
// the command pipe, gives an empty text.
void RpcService::GetHostOfPort(const char *port, StrBuf &out, Error *e)
{
    NetEndPoint *ep = NetEndPoint::Create(port, e);
    StrBuf *host = ep->GetHost();
    out.Set(host ? host->Text() : "");
    delete ep;
}

// 1 generates credentials, 2 reads them and prints the fingerprint if that succeeded; other values
// do nothing.
void RpcService::ManageCredentials(int op, Error *e)
{
    NetSslCredentials credentials;
    if (op == 1) {
        credentials.GenerateCredentials(e);
    } else if (op == 2) {
        credentials.ReadCredentials(e);
        if (!e->Test()) {
            printf("Fingerprint: %s\n", credentials.GetFingerprint().Text());
            fflush(stdout);
        }
    }
}

// --- Rpc: set-up -----------------------------------------------------

Rpc::Rpc(RpcService *s)
    : service(s), sendBuffer(new RpcSendBuffer), recvBuffer(new RpcRecvBuffer),
      protocolDict(new StrBufDict), lowmark(q9tunable.GetValue(T_RPC_LOWMARK)),
      himark(q9tunable.GetValue(T_RPC_HIMARK)), reverseHimark(himark), timer(new Timer),
      deadline(new Deadline)
{
}

// The interrupt callback goes first, so that it cannot run on a half-deleted object. Disconnect
// comes before the deletes because its final flush still uses the deadline.
Rpc::~Rpc()
{
    signaler.RemoveCleanup(this);
    Disconnect();
    delete sendBuffer;
    delete recvBuffer;
    delete protocolDict;
    delete timer;
    delete deadline;
}

// Dispatch sets the buffer aside while it runs, so a new one is made on demand.
RpcRecvBuffer *Rpc::RecvBuffer()
{
    if (!recvBuffer)
        recvBuffer = new RpcRecvBuffer;
    return recvBuffer;
}

// Reads from the received message, while PutVar writes to the next outgoing one; a handler can
// therefore build its answer while still reading the question.
StrPtr *Rpc::FindVar(const StrPtr &name)
{
    StrPtr *value = recvBuffer ? recvBuffer->GetVar(name) : nullptr;
    valuesRead += value != nullptr;
    return value;
}

void Rpc::PutVar(const StrPtr &name, const StrPtr &value) { sendBuffer->SetVar(name, value); }

void Rpc::DropVar(const StrPtr &name)
{
    if (recvBuffer)
        recvBuffer->Vars().DropVar(name);
}

int Rpc::VarAt(int i, StrRef &name, StrRef &value)
{
    int got = recvBuffer ? recvBuffer->Vars().VarAt(i, name, value) : 0;
    valuesRead += got;
    return got;
}

int Rpc::VarsAt(int from, StrRef *names, StrRef *values, int max)
{
    int got = recvBuffer ? recvBuffer->Vars().VarsAt(from, names, values, max) : 0;
    valuesRead += got;
    return got;
}

void Rpc::ClearVars() { sendBuffer->Clear(); }

int Rpc::GetArgc() { return recvBuffer ? recvBuffer->GetArgc() : 0; }

StrPtr *Rpc::GetArgv() { return recvBuffer ? recvBuffer->GetArgv() : nullptr; }

StrPtr *Rpc::GetArg(int i, Error *e)
{
    // Without a buffer the count is 0, so the null from GetArgv is never indexed.
    if (i >= 0 && i < GetArgc())
        return GetArgv() + i;
    e->Set(MsgRpc::NoPoss);
    return nullptr;
}

void Rpc::Connect(Error *e)
{
    if (transport) {
        e->Set(MsgRpc::Reconn);
        return;
    }
    // Nothing of an earlier connection may carry over: bytes still counted as unacknowledged would
    // make Dispatch wait for an answer the new peer never sends. Clearing protocolSent makes the
    // first call announce the protocol again.
    sendError.Clear();
    recvError.Clear();
    sendBuffer->Clear();
    sentSinceFlush = unacknowledged = reverseSinceFlush = reversePending = 0;
    depth = endDispatch = protocolSent = 0;

    NetEndPoint *ep = service->GetEndpoint();
    int mode = service->GetMode();
    NetTransport *t = nullptr;
    if (ep)
        ep->SetDeadline(deadline);
    if (ep && mode == RpcService::MODE_LISTEN)
        t = ep->Accept(e);
    else if (ep && mode == RpcService::MODE_CONNECT)
        t = ep->Connect(e);
    else
        e->Set(MsgRpc::Unconn);
    // The endpoint belongs to the service, which may outlive this Rpc.
    if (ep)
        ep->SetDeadline(nullptr);
    // With both errors set, Dispatch returns instead of waiting for a message.
    if (!t) {
        sendError = *e;
        recvError = *e;
        return;
    }
    transport = new RpcTransport(t);
    transport->SetDeadline(deadline);
    transport->ResizeBuffers(himark, reverseHimark);
    if (mode == RpcService::MODE_CONNECT) {
        // One registration per Rpc, however often it reconnects.
        signaler.RemoveCleanup(this);
        signaler.AddCleanup(RpcInterruptFlush, this);
    }
}

// Flushing comes before the close, since calls may still sit in the transport's buffer. The null
// pointer allows a second call, as from the destructor.
void Rpc::Disconnect()
{
    if (!transport)
        return;
    transport->Flush(&sendError, &sendError);
    transport->Close();
    delete transport;
    transport = nullptr;
    signaler.RemoveCleanup(this);
}

// The transport was given a pointer to this same object, so a change also reaches a connection
// that is already open. Zero or less removes the limit.
void Rpc::SetDeadline(int seconds)
{
    if (seconds > 0)
        deadline->Start(seconds);
    else
        deadline->Clear();
}

// Without a connection this is lost, so it has to be called after Connect, and again after a
// reconnect.
void Rpc::SetKeepAlive(KeepAlive *k)
{
    if (transport)
        transport->SetKeepAlive(k);
}

// Taken up by SendProtocol, once per connection: a change after the first call waits for the next
// Connect.
void Rpc::SetProtocolVar(const char *name, const StrPtr &value)
{
    protocolDict->ReplaceVar(name, value);
}

void Rpc::ClearProtocolVar(const char *name) { protocolDict->RemoveVar(name); }

// Turns the variables collected for sending into a received message, as if the peer had sent them.
// The last variable is completed first, or the parser would meet a half-written one.
void Rpc::ReadBackSendBuffer(Error *e)
{
    sendBuffer->EndVar();
    RpcRecvBuffer *b = RecvBuffer();
    b->Clear();
    b->GetBuffer()->Append(sendBuffer->GetBuffer());
    b->Parse(e);
    sendBuffer->Clear();
}

// The caller appends the value straight to the returned buffer, which saves a copy. CancelSendVar
// takes the open variable back.
StrBuf *Rpc::BeginSendVar(const char *name)
{
    sendBuffer->BeginVar(StrRef(name));
    return sendBuffer->GetBuffer();
}

void Rpc::CancelSendVar() { sendBuffer->DropOpenVar(); }

// --- Rpc: sending ----------------------------------------------------

void Rpc::SendProtocol()
{
    // Built in a buffer of its own, because sendBuffer already holds the variables of the call
    // that triggered it. The service's variables go first, then those of this connection.
    RpcSendBuffer p;
    RpcSendBuffer *fixed = service->GetProtocolVars();
    fixed->EndVar();
    p.GetBuffer()->Append(fixed->GetBuffer());
    StrRef name, value;
    for (int i = 0; protocolDict->VarAt(i, name, value); ++i)
        p.SetVar(name, value);
    StrBuf sndbuf, rcvbuf;
    sndbuf << transport->GetSendBufferSize();
    rcvbuf << transport->GetRecvBufferSize();
    p.SetVar(StrRef(Q9Tag::v_sndbuf), sndbuf);
    p.SetVar(StrRef(Q9Tag::v_rcvbuf), rcvbuf);
    p.SetVar(StrRef(Q9Tag::v_func), StrRef(Q9Tag::p_protocol));
    Q9DEBUG(DT_RPC, 2)
    q9debug.Printf("Rpc invoking protocol\n");
    timer->Start();
    transport->Send(&p, &recvError, &sendError);
    sendTime += timer->ElapsedMs();
}

// Gives the number of bytes counted for the call, or 0 when it was not sent. It never receives, so
// it is also fit for use within Dispatch.
int Rpc::InvokeOne(const char *func)
{
    // The variables are dropped with the call, or they would turn up in the next one.
    if (Failed() || !transport) {
        sendBuffer->Clear();
        return 0;
    }
    // The protocol message must precede the first call, unless that call is the protocol message
    // itself.
    if (!protocolSent && strcmp(func, Q9Tag::p_protocol))
        SendProtocol();
    protocolSent = 1;
    SetVar(Q9Tag::v_func, func);
    Q9DEBUG(DT_RPC, 2)
    q9debug.Printf("Rpc invoking %s\n", func);
    timer->Start();
    transport->Send(sendBuffer, &recvError, &sendError);
    sendTime += timer->ElapsedMs();
    if (sendError.Test())
        return 0;
    // Taken before the buffer is cleared, which would make the length 0.
    int n = sendBuffer->Length() + 5;
    sendBuffer->Clear();
    ++messagesSent;
    bytesSent += n;
    return n;
}

void Rpc::Invoke(const char *func)
{
    // While reverse calls are pending the bytes must be counted and the peer's messages handled;
    // otherwise the call is simply sent.
    if (reversePending)
        InvokeDuplex(func);
    else
        InvokeOne(func);
}

// The bytes enter both counts: sentSinceFlush until the next flush1 goes out, unacknowledged until
// the peer's flush2 comes back. A call that was not sent adds 0.
void Rpc::InvokeCounted(const char *func, int mode)
{
    int n = InvokeOne(func);
    unacknowledged += n;
    sentSinceFlush += n;
    Dispatch(mode);
}

void Rpc::InvokeDuplex(const char *func) { InvokeCounted(func, 1); }

void Rpc::InvokeDuplexRev(const char *func)
{
    // Counted before the call, because the Dispatch within it picks its mark by reversePending and
    // may send the flush that carries reverseSinceFlush.
    ++reversePending;
    ++reverseSinceFlush;
    InvokeDuplex(func);
}

// Mode 3 sends a flush mark for whatever was sent, and does not wait for its answer.
void Rpc::InvokeFlush(const char *func) { InvokeCounted(func, 3); }

void Rpc::FlushDuplex()
{
    if (unacknowledged <= 0)
        return;
    // The extra byte makes sure that Dispatch sends one more flush even when none is due. With 500
    // unacknowledged and 0 since the last flush, the counts become 501 and 1, then 561 and 61 in
    // SendFlush; the answer 61 takes the addition off again.
    unacknowledged += 1;
    sentSinceFlush += 1;
    Dispatch(2);
}

void Rpc::SendFlush(int low, int high)
{
    Q9DEBUG(DT_RPC, 5)
    q9debug.Printf("Rpc flush %d bytes\n", sentSinceFlush);
    SetVar(Q9Tag::v_himark, low ? high : 0);
    // The flush message counts itself: after 700 bytes fseq is 760 and unacknowledged has also
    // grown by 60, so the answer 760 settles both. It leaves through InvokeOne, because a duplex
    // call would enter Dispatch again.
    unacknowledged += kFlushAllowance;
    sentSinceFlush += kFlushAllowance;
    SetVar(Q9Tag::v_fseq, sentSinceFlush);
    if (reverseSinceFlush)
        SetVar(Q9Tag::v_rseq, reverseSinceFlush);
    sentSinceFlush = reverseSinceFlush = 0;
    InvokeOne(Q9Tag::p_flush1);
}

// --- Rpc: dispatching ------------------------------------------------

void Rpc::Dispatch(int mode, VarArray &list)
{
    // A handler may dispatch once more; a third level returns at once.
    if (depth == 2)
        return;
    ++depth;
    Q9DEBUG(DT_RPC, 5)
    q9debug.Printf(">>> Dispatch(%d) %d/%d %d/%d %d\n", depth, sentSinceFlush, unacknowledged,
                   reverseSinceFlush, reversePending, mode);
    // Mode 1 sends a flush only once more than lowmark bytes have gone out, the other modes after
    // any byte. Pending reverse calls switch to the mark made from the peer's receive buffer.
    int low = mode == 1 ? lowmark : 0;
    int high = reversePending ? reverseHimark : himark;
    if (mode == 2)
        high = 0;

    // A handler that dispatches again keeps the variables of its call.
    RpcRecvBuffer *saved = recvBuffer;
    recvBuffer = nullptr;
    for (;;) {
        if (endDispatch)
            break;
        // Messages that arrived whole before the failure may still be buffered, so they are
        // handled before the loop ends.
        if (recvError.Test() && (!transport || !transport->RecvBuffered()))
            break;
        // A call refused before any byte of it went out: the peer waits
        // for it, so no answer will come.
        if (sendError.CheckId(MsgRpc::TooBig))
            break;
        // The flush must leave before any wait, since the wait is for its answer. It sets the
        // count to 0, so the next round goes past this step.
        if (sentSinceFlush > low && !sendError.Test()) {
            SendFlush(low, high);
            continue;
        }
        // Mode 0 runs until a release or an error, mode 1 waits only while more than the mark is
        // outstanding, mode 2 until nothing is, mode 3 not at all.
        bool wait =
            mode == 0 || (mode == 1 && unacknowledged > high) || (mode == 2 && unacknowledged != 0);
        // After a failed send it goes on receiving until that side ends too, so that the peer's
        // last messages are still handled.
        if (!wait && !sendError.Test())
            break;
        DispatchOne(list);
    }
    Q9DEBUG(DT_RPC, 5)
    q9debug.Printf("<<< Dispatch(%d) %d/%d %d/%d %d\n", depth, sentSinceFlush, unacknowledged,
                   reverseSinceFlush, reversePending, mode);
    // Cleared only at the outermost level, so that a release seen by a nested loop also ends the
    // one around it.
    if (--depth == 0)
        endDispatch = 0;
    delete recvBuffer;
    recvBuffer = saved;
}

// Later tables win over earlier ones; within a table the first matching row does.
const RpcDispatch *Rpc::Find(VarArray &list, const StrPtr &func)
{
    for (int i = list.Count() - 1; i >= 0; --i)
        for (const RpcDispatch *d = (const RpcDispatch *)list.Get(i); d->name; ++d)
            if (Named(func, d->name))
                return d;
    return nullptr;
}

const RpcDispatch *Rpc::FindCalled(VarArray &list, const StrPtr &func)
{
    // Runs of the same function skip the search. Adding a table changes the count, so a row that a
    // new table replaces is not used again.
    if (lastCalled.row && lastCalled.list == &list && lastCalled.tables == list.Count() &&
        Named(func, lastCalled.row->name))
        return lastCalled.row;
    // A peer that names an internal row gets no match here, and the call is treated as an unknown
    // function.
    const RpcDispatch *d = IsInternalName(func) ? nullptr : Find(list, func);
    if (d)
        lastCalled = {d, &list, list.Count()};
    return d;
}

void Rpc::DispatchOne(VarArray &list)
{
    RpcRecvBuffer *b = RecvBuffer();
    timer->Start();
    b->Clear();
    int r = transport ? transport->Receive(b, &recvError, &sendError) : 0;
    receiveTime += timer->ElapsedMs();
    if (r <= 0) {
        // Each failed receive must leave recvError set, or Dispatch would keep calling this
        // without end.
        if (!recvError.Test())
            recvError.Set(MsgRpc::Closed);
        return;
    }
    ++messagesReceived;
    bytesReceived += b->GetBuffer()->Length();

    Error e;
    b->Parse(&e);
    StrPtr *func = e.Test() ? nullptr : GetVar(Q9Tag::v_func, &e);
    // A message that cannot be parsed or names no function ends receiving; an error already there
    // is kept as the first cause.
    if (!func) {
        if (!recvError.Test())
            recvError = e;
        return;
    }
    Q9DEBUG(DT_RPC, 2)
    q9debug.Printf("Rpc dispatch %s\n", func->Text());

    dispatchError.Clear();
    const RpcDispatch *d = FindCalled(list, *func);
    // An unknown function goes to the "funcHandler" row if a table has one, and is reported as
    // unregistered otherwise.
    if (!d)
        d = Find(list, StrRef(Q9Tag::p_funcHandler));
    if (d) {
        d->function(this, &dispatchError);
        if (!dispatchError.Test())
            return;
        // A fatal error gets the name of the function that failed added to it.
        if (dispatchError.IsFatal())
            dispatchError.Set(MsgRpc::Operat) << d->name;
    } else {
        dispatchError.Set(MsgRpc::UnReg) << *func;
    }
    HandleFailure(list);
}

// A failure goes to the "errorHandler" row, or to the error log.
void Rpc::HandleFailure(VarArray &list)
{
    // What the handler itself leaves in dispatchError is not looked at again, so a failing handler
    // cannot call itself in a loop.
    const RpcDispatch *handler = Find(list, StrRef(Q9Tag::p_errorHandler));
    if (handler)
        handler->function(this, &dispatchError);
    else
        AssertLog.Report(&dispatchError, 1);
}

// --- Rpc: compression and pass-throughs -------------------------------

// Nothing may leave between "compress1" and the switch: a duplex call
// would dispatch, and answers or a flush mark would go out plain.
void Rpc::StartCompression(Error *e)
{
    // InvokeOne sends at most the protocol message and this call, and does not read answers.
    InvokeOne(Q9Tag::p_compress1);
    SendCompressing(e);
}

void Rpc::SendRelease() { Invoke(Q9Tag::p_release); }

void Rpc::SendRelease2() { Invoke(Q9Tag::p_release2); }

void Rpc::RecvCompressing(Error *e)
{
    if (transport)
        transport->RecvCompressing(e);
}

void Rpc::SendCompressing(Error *e)
{
    if (transport)
        transport->SendCompressing(e);
}

StrBuf *Rpc::GetAddress(int flags)
{
    // Without a connection the caller gets an empty text, not a null pointer.
    noAddress.Clear();
    return transport ? transport->GetAddress(flags) : &noAddress;
}

StrBuf *Rpc::GetPeerAddress(int flags)
{
    noAddress.Clear();
    return transport ? transport->GetPeerAddress(flags) : &noAddress;
}

void Rpc::GetPeerFingerprint(StrBuf &out)
{
    if (transport)
        transport->GetPeerFingerprint(out);
    else
        out.Clear();
}

void Rpc::GetEncryptionLabel(StrBuf &out)
{
    if (transport)
        transport->GetEncryptionLabel(out);
    else
        out.Clear();
}

int Rpc::GetRecvBufferSize() { return transport ? transport->GetRecvBufferSize() : 0; }

void Rpc::DoHandshake(Error *e)
{
    if (transport)
        transport->DoHandshake(e);
}

void Rpc::GetExpiration(StrBuf &out) { service->GetExpiration(out); }

// --- Rpc: statistics and marks ---------------------------------------

int Rpc::IsTrackable(int level)
{
    // Whole megabytes, so 1572864 bytes count as 1. A connection error alone is enough from level
    // 0 on; at level 2 otherwise 10000 messages or 10 megabytes are needed. The total is capped
    // before it is cut to an int.
    int64_t megabytes = (bytesSent + bytesReceived) / 1048576;
    return TrackThreshold(&level, 17, Failed() ? 1 : 0) ||
           TrackThreshold(&level, 15, messagesSent + messagesReceived) ||
           TrackThreshold(&level, 16, megabytes > kNever ? kNever : (int)megabytes);
}

// Below the thresholds only trackable is set, so a caller must test it before reading the other
// fields.
void Rpc::GetStats(int level, RpcStats *s)
{
    s->trackable = IsTrackable(level);
    if (!s->trackable)
        return;
    s->messagesSent = messagesSent;
    s->bytesSent = bytesSent;
    s->messagesReceived = messagesReceived;
    s->bytesReceived = bytesReceived;
    s->himark = himark;
    s->reverseHimark = reverseHimark;
    s->sendTime = sendTime;
    s->receiveTime = receiveTime;
}

void Rpc::FormatStats(int level, StrBuf &out)
{
    if (!IsTrackable(level))
        return;
    StrMillis snd(sendTime), rcv(receiveTime);
    // Appends to out, with the received figure before the sent one. The second line follows only
    // after a failure and names the side that failed.
    out << "--- rpc msgs/size in+out " << messagesReceived << "+" << messagesSent << "/"
        << (int64_t)(bytesReceived / 1048576) << "mb+" << (int64_t)(bytesSent / 1048576) << "mb "
        << "himarks " << himark << "/" << reverseHimark << " snd/rcv " << snd << "s/" << rcv
        << "s\n";
    if (!Failed())
        return;
    out << "--- rpc " << (sendError.Test() ? "send " : "") << (recvError.Test() ? "receive " : "")
        << "errors, duplexing F/R " << unacknowledged << "/" << reversePending << "\n";
}

void Rpc::SetHiMarks(int peerSendBuf, int peerRecvBuf)
{
    // A mark set by the user wins over whatever the buffers suggest.
    if (q9tunable.IsSet(T_RPC_HIMARK))
        return;
    int floor = q9tunable.GetValue(T_RPC_HIMARK);
    int ownSend = transport ? transport->GetSendBufferSize() : 0;
    int ownRecv = GetRecvBufferSize();
    // The ceiling is never below the floor, so the two limits cannot contradict each other. With a
    // floor of 2000, a value of 500 becomes 2000 and 0x2000000 becomes 0x1000000.
    int64_t ceiling = floor > kMaxHimark ? floor : kMaxHimark;
    auto mark = [&](int64_t v) { return (int)(v < floor ? floor : v > ceiling ? ceiling : v); };
    // The lowmark is taken off because that many bytes may go out before a flush is sent. The
    // 64-bit subtraction cannot overflow on an extreme size from the peer. The two send sizes only
    // appear in the debug line.
    himark = mark((int64_t)ownRecv - lowmark);
    reverseHimark = mark((int64_t)peerRecvBuf - lowmark);
    if (transport)
        transport->ResizeBuffers(himark, reverseHimark);
    Q9DEBUG(DT_RPC, 1)
    q9debug.Printf("Rpc himark: snd+rcv server %d+%d client %d+%d = %d/%d\n", ownSend, ownRecv,
                   peerSendBuf, peerRecvBuf, himark, reverseHimark);
}
