/*
 * Moves bytes between callers and the owned transport through one send and one receive buffer,
 * with zlib streams in between where compression is on. Output is added at io.sendEnd and leaves
 * from io.sendPtr; input arrives at io.recvPtr and is handed out from readPtr. Waiting is done in
 * Transfer, which checks the deadline, offers both directions to the transport and counts what
 * moved. The direct paths point io at the caller's memory for one transfer and then back at the
 * buffers.
 */
#include "client/net/netbuffer.h"

#include <zlib.h>

#include "support/debug.h"
#include "support/error.h"
#include "support/msgs.h"
#include "support/strtools.h"

NetBuffer::NetBuffer(NetTransport *t) : transport(t)
{
    int size = q9tunable.GetValue(T_NET_BUFSIZE);
    sendBuf.Alloc(size);
    recvBuf.Alloc(size);
    readPtr = io.recvPtr = RecvStart();
    io.recvEnd = RecvStart() + size;
    io.sendPtr = io.sendEnd = SendStart();
}

NetBuffer::~NetBuffer()
{
    if (zin) {
        inflateEnd(zin);
        delete zin;
    }
    if (zout) {
        deflateEnd(zout);
        delete zout;
    }
    delete transport;
}

int NetBuffer::IsAlive()
{
    if (transport->IsAlive())
        return 1;
    // Unread bytes go with the dead connection, so RecvBuffered is 0 afterwards.
    DropReceived();
    return 0;
}

int64_t NetBuffer::SentTaken() const
{
    int64_t queued = transport->SendQueued();
    // With 1000 bytes sent and 300 still queued, 700 were taken. A queue that holds at least as
    // much as was sent gives 0, never a negative count.
    return queued < sent ? sent - queued : 0;
}

void NetBuffer::DropReceived()
{
    // Resetting recvPtr and recvEnd also brings io back to recvBuf after ReceiveDirect has pointed
    // it elsewhere.
    readPtr = io.recvPtr = RecvStart();
    io.recvEnd = RecvStart() + RecvBufferSize();
}

void NetBuffer::Dump(const char *what, const char *data, int length)
{
    if (q9debug.GetLevel(DT_NET) < 5)
        return;
    q9debug.Printf("NetBuffer %s %d: ", what, length);
    if (dumpBytes)
        StrTools::DumpText(StrRef(data, length));
    else
        q9debug.Printf("<not shown>\n");
}

// When the receive space is used up, the unread bytes move to the start.
void NetBuffer::CompactRecv()
{
    // With free space left there is no need to move anything. A buffer full of unread bytes cannot
    // be helped either: it offers no receive space, and a transfer can then only send.
    if (io.recvPtr != io.recvEnd || readPtr == RecvStart())
        return;
    int unread = (int)(io.recvPtr - readPtr);
    memmove(RecvStart(), readPtr, unread);
    readPtr = RecvStart();
    io.recvPtr = RecvStart() + unread;
}

// Makes space behind the pending output, by rewinding an empty buffer or by moving the rest to the
// front once the end is reached. In a buffer of 4096 with bytes 3000 to 4096 pending, those 1096
// move to the start and 3000 become free. Only a completely full buffer gains nothing.
void NetBuffer::MakeSendRoom()
{
    if (io.sendPtr == io.sendEnd) {
        io.sendPtr = io.sendEnd = SendStart();
    } else if (io.sendEnd == SendLimit() && io.sendPtr != SendStart()) {
        int pending = (int)(io.sendEnd - io.sendPtr);
        memmove(SendStart(), io.sendPtr, pending);
        io.sendPtr = SendStart();
        io.sendEnd = SendStart() + pending;
    }
}

// Each transfer first checks the deadline, so that a peer that trickles
// bytes is cut off whatever the transport underneath does.
int NetBuffer::Transfer(Error *recvError, Error *sendError)
{
    // Decides which error gets an expired deadline: the receiving one while there is space to
    // receive into and it has not failed yet, otherwise the sending one.
    bool receiving = io.recvPtr < io.recvEnd && !recvError->Test();
    if (DeadlinePassed(receiving ? recvError : sendError))
        return 0;
    // The counts come from how far the pointers moved, so they hold for the buffers and for
    // callers' memory alike.
    const char *sentFrom = io.sendPtr, *recvFrom = io.recvPtr;
    if (keepAlive)
        keepAlive->WaitBegins();
    int r = transport->SendOrReceive(io, sendError, recvError);
    sent += io.sendPtr - sentFrom;
    received += io.recvPtr - recvFrom;
    return r;
}

int NetBuffer::Exchange(Error *recvError, Error *sendError)
{
    // ReceiveDirect skips this step and calls Transfer itself, because compacting makes sense only
    // while io points into recvBuf.
    CompactRecv();
    return Transfer(recvError, sendError);
}

// A large plain send goes out from the caller's memory, uncopied.
int NetBuffer::SendDirect(const char *&data, int &length, Error *recvError, Error *sendError)
{
    // The send pointers are overwritten, so nothing may be pending here; Send exchanges buffered
    // output first.
    io.sendPtr = (char *)data;
    io.sendEnd = (char *)data + length;
    int r = Exchange(recvError, sendError);
    // The transfer may have sent a part, or only received. Then data and length show what is left,
    // and Send goes round again.
    int sent = (int)(io.sendPtr - data);
    io.sendPtr = io.sendEnd = SendStart();
    data += sent;
    length -= sent;
    return r;
}

int NetBuffer::DeflateInto(const char *&data, int &length, int flush, Error *sendError)
{
    zout->next_in = (Bytef *)data;
    zout->avail_in = length;
    zout->next_out = (Bytef *)io.sendEnd;
    zout->avail_out = (uInt)(SendLimit() - io.sendEnd);
    int r = deflate(zout, flush);
    // Z_BUF_ERROR only says that no progress was possible, for example when there was no output
    // space or nothing left to flush.
    if (r != Z_OK && r != Z_BUF_ERROR) {
        sendError->Set(MsgSupp::Deflate);
        return 0;
    }
    int consumed = length - (int)zout->avail_in;
    io.sendEnd = (char *)zout->next_out;
    data += consumed;
    length -= consumed;
    return 1;
}

void NetBuffer::Send(const char *data, int length, Error *recvError, Error *sendError)
{
    Dump("snd", data, length);
    while (length > 0) {
        int pending = (int)(io.sendEnd - io.sendPtr);
        // Take a buffer of 4096, directFrom 0 and 10000 bytes to send. With nothing pending they
        // go out directly. With 100 pending, 3996 are copied to fill the buffer and it is
        // exchanged; once it is empty, the other 6004 go directly. Compressed output cannot take
        // this way, as it has to pass through deflate.
        bool direct = !zout && length >= (directFrom ? directFrom : SendBufferSize()) &&
                      (!pending || directFrom);
        if (direct && !pending) {
            if (!SendDirect(data, length, recvError, sendError))
                return;
        } else if (direct) {
            // What is buffered goes out first.
            if (!Exchange(recvError, sendError))
                return;
        } else if (pending < SendBufferSize()) {
            MakeSendRoom();
            if (zout) {
                if (!DeflateInto(data, length, Z_NO_FLUSH, sendError))
                    return;
                // Deflate may keep input inside without writing any output, so an empty send
                // buffer does not prove that all was sent. The flag makes Flush drain the stream.
                compressedPending = 1;
            } else {
                int n = (int)(SendLimit() - io.sendEnd);
                if (n > length)
                    n = length;
                memcpy(io.sendEnd, data, n);
                io.sendEnd += n;
                data += n;
                length -= n;
            }
        } else if (!Exchange(recvError, sendError)) {
            return;
        }
    }
}

// Alternates between draining deflate into the buffer and exchanging the buffer, until both are
// empty or a transfer fails. The exchanges may receive as well, so RecvBuffered can grow during a
// flush.
void NetBuffer::Flush(Error *recvError, Error *sendError)
{
    Q9DEBUG(DT_NET, 4)
    q9debug.Printf("NetBuffer flush\n");
    for (;;) {
        if (io.sendPtr == io.sendEnd && !compressedPending)
            return;
        if (compressedPending) {
            MakeSendRoom();
            int room = (int)(SendLimit() - io.sendEnd);
            char *before = io.sendEnd;
            const char *none = "";
            int zero = 0;
            // A sync flush ends the output on a byte boundary, so the peer can decode everything
            // given to Send so far without the stream ending.
            if (!DeflateInto(none, zero, Z_SYNC_FLUSH, sendError))
                return;
            // Output that fills the buffer to its end may have more behind
            // it; a step that could produce nothing has finished.
            bool produced = io.sendEnd != before;
            // Without room avail_out is 0 and the flag stays set, so the step is repeated after
            // the exchange below has freed space. Output space left over shows that deflate has
            // nothing more to give.
            compressedPending = produced || !room ? zout->avail_out == 0 : 0;
        }
        if (io.sendPtr == io.sendEnd)
            continue;
        if (!Exchange(recvError, sendError))
            return;
    }
}

// One inflate step from the unread bytes into the caller's memory; -1
// when the stream cannot be decoded.
int NetBuffer::InflateFrom(char *&p, int &want, Error *recvError)
{
    int avail = (int)(io.recvPtr - readPtr);
    zin->next_in = (Bytef *)readPtr;
    zin->avail_in = avail;
    zin->next_out = (Bytef *)p;
    zin->avail_out = want;
    int r = inflate(zin, Z_NO_FLUSH);
    int consumed = avail - (int)zin->avail_in;
    int produced = want - (int)zin->avail_out;
    readPtr += consumed;
    p += produced;
    want -= produced;
    // A step must consume or produce something; otherwise Receive would call again with the same
    // state forever.
    if ((r == Z_OK || r == Z_BUF_ERROR) && (consumed || produced))
        return 1;
    // A broken stream, one that cannot go on, or one the peer ended (it
    // never should): what is buffered cannot be decoded and is dropped.
    recvError->Set(MsgSupp::Inflate);
    DropReceived();
    return -1;
}

// A large plain receive with nothing buffered lands in the caller's
// memory directly, as much of it at once as the transport has.
int NetBuffer::ReceiveDirect(char *&p, int &want, Error *recvError, Error *sendError)
{
    io.recvPtr = p;
    io.recvEnd = p + want;
    int r = Transfer(recvError, sendError);
    int got = (int)(io.recvPtr - p);
    // Nothing unread is lost here, because Receive takes this path only when its buffer is empty.
    DropReceived();
    p += got;
    want -= got;
    return r;
}

int NetBuffer::Refill(Error *recvError, Error *sendError)
{
    // The peer may be waiting for output that still sits in deflate before it answers, so that is
    // flushed before waiting. If the flush already brought bytes in, waiting for more could block
    // without need.
    if (zout) {
        int before = RecvBuffered();
        Flush(recvError, sendError);
        if (RecvBuffered() > before)
            return 1;
    }
    // An empty buffer is rewound so that the next transfer is offered its whole size.
    if (readPtr == io.recvPtr)
        DropReceived();
    return Exchange(recvError, sendError);
}

// Fills the whole request or returns 0; bytes copied before a failure are in buf but are not
// reported. Buffered bytes are used up before the transport is asked, which keeps the stream in
// order.
int NetBuffer::Receive(char *buf, int length, Error *recvError, Error *sendError)
{
    if (length <= 0)
        return 0;
    char *p = buf;
    int want = length;
    while (want > 0) {
        int avail = RecvBuffered();
        if (!zin && avail) {
            int n = avail < want ? avail : want;
            memcpy(p, readPtr, n);
            readPtr += n;
            p += n;
            want -= n;
            continue;
        }
        if (zin && avail) {
            if (InflateFrom(p, want, recvError) < 0)
                return 0;
            continue;
        }
        if (!zin && want >= RecvBufferSize()) {
            if (!ReceiveDirect(p, want, recvError, sendError))
                return 0;
            continue;
        }
        if (!Refill(recvError, sendError))
            return 0;
    }
    Dump("rcv", buf, length);
    return length;
}

// Plain bytes already in the send buffer stay plain and leave ahead of the compressed ones. A
// second call changes nothing, so the running stream is kept.
void NetBuffer::SendCompressing(Error *e)
{
    if (zout)
        return;
    zout = new z_stream;
    memset(zout, 0, sizeof *zout);
    // Negative window bits select raw deflate, without zlib header or checksum, with a 32 KB
    // window. RecvCompressing uses the same -15; the two must agree on the format.
    if (deflateInit2(zout, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete zout;
        zout = nullptr;
        e->Set(MsgSupp::DeflateInit);
        return;
    }
    Q9DEBUG(DT_NET, 4)
    q9debug.Printf("NetBuffer send compressing\n");
}

void NetBuffer::RecvCompressing(Error *e)
{
    if (zin)
        return;
    zin = new z_stream;
    // Zeroed fields tell zlib to use its default allocators and that no input is waiting yet.
    memset(zin, 0, sizeof *zin);
    if (inflateInit2(zin, -15) != Z_OK) {
        delete zin;
        zin = nullptr;
        e->Set(MsgSupp::InflateInit);
        return;
    }
    Q9DEBUG(DT_NET, 4)
    q9debug.Printf("NetBuffer recv compressing\n");
}

void NetBuffer::ResizeBuffers(int recvSize, int sendSize)
{
    if (recvSize > RecvBufferSize()) {
        // Growing may move the memory, so positions are kept as offsets and turned into pointers
        // again afterwards. recvEnd goes to the new end, since it bounds free space, while sendEnd
        // stays behind the pending data.
        int readAt = (int)(readPtr - RecvStart());
        int recvAt = (int)(io.recvPtr - RecvStart());
        recvBuf.SetLength(recvSize);
        readPtr = RecvStart() + readAt;
        io.recvPtr = RecvStart() + recvAt;
        io.recvEnd = RecvStart() + recvSize;
    }
    if (sendSize > SendBufferSize()) {
        int sendAt = (int)(io.sendPtr - SendStart());
        int endAt = (int)(io.sendEnd - SendStart());
        sendBuf.SetLength(sendSize);
        io.sendPtr = SendStart() + sendAt;
        io.sendEnd = SendStart() + endAt;
    }
}
