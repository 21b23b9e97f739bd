// Web822: one browser connection's HTTP request head and body, and the
// channel through which the whole response goes back.
//
// The head is read byte by byte through a ten-state table into a
// dictionary of (lower-cased name, value) pairs in arrival order; the
// request line is the pair named after the lower-cased method ("get",
// "post"). The body is read on demand by "content-length".
//
// What a browser can make the reading cost is bounded: the head's size,
// the body's size and the time both may take. A request that breaks a
// bound, that holds a head line it cannot read, that ends before its head
// or its body is whole, or that frames its body in a way this server does
// not take, is marked with the HTTP status it must be refused with
// (Refusal).
#pragma once

#include "client/net/netbuffer.h"
#include "support/error.h"
#include "support/strdict.h"
#include "sys/sharedword.h"
#include "sys/timer.h"

// The head reader's transitions, indexed state * 4 + class (0 other byte,
// 1 ':', 2 blank or tab, 3 line end: LF or CR LF). State 8 is failure, 9
// the head's end.
extern const int StateTable[10 * 4];

// Bounds on one request; each can be set at start-up.
struct Web822Limits {
    static const int kDefaultMaxHead = 64 * 1024;
    static const int kDefaultMaxBody = 8 * 1024 * 1024;
    static const int kDefaultTimeout = 60;
    static const int kDefaultHeadTimeout = 5;
    static const int kDefaultIdleTimeout = 20;
    static const int kDefaultServerDeadline = 300;
    static const int kDefaultMinRate = 500;
    static const int kDefaultRateGrace = 10;

    int maxHead = kDefaultMaxHead; // bytes of the head, line ends included
    int maxBody = kDefaultMaxBody; // bytes of the body
    // Seconds for the head to arrive, from the connection's start: short,
    // so that connections that send nothing or part of a head cannot hold
    // every child for long; 0 none.
    int headTimeout = kDefaultHeadTimeout;
    int timeout = kDefaultTimeout; // seconds for the body to arrive; 0 none
    // Seconds a connection may move no byte, while its body arrives or
    // its answer goes out, before it ends: a browser that stops sending
    // its body, or stops reading the page, holds a child no longer; 0
    // none.
    int idleTimeout = kDefaultIdleTimeout;
    // Seconds that every wait on the version-control server of one request
    // may take together, from its first connection; 0 none.
    int serverDeadline = kDefaultServerDeadline;
    // Bytes a second that the head, the body and the answer must each
    // keep up (Web822Rate): once the connection was waited on for
    // rateGrace seconds, the bytes the browser has taken (sent, for the
    // head and body) must be at least minRate for each further second of
    // waiting, or the connection ends. A browser that trickles a byte now
    // and then is never idle for long, and holds a child no longer than
    // that all the same; 0 none.
    int minRate = kDefaultMinRate;
    int rateGrace = kDefaultRateGrace;
    // Non-zero while every child of the server is busy: a connection that
    // has sent no byte of its head then ends after a fifth of
    // headTimeout, so that connections that send nothing give their
    // children up soon to those that wait; null (one connection alone):
    // never. The word is the server's.
    const SharedWord *crowded = nullptr;
};

// HTTP statuses a request can be refused with while it is read.
enum Web822Refusal {
    W822_SERVE = 0,
    // a head line that cannot be read, a NUL or a CR without its LF in the
    // head, head or body cut short, bad or differing Content-Length
    W822_BAD_REQUEST = 400,
    W822_TIMEOUT = 408,             // head or body not in within the time limit
    W822_BODY_TOO_LARGE = 413,      // Content-Length above the body limit
    W822_HEAD_TOO_LARGE = 431,      // head above the head limit
    W822_NOT_IMPLEMENTED = 501,     // a Transfer-Encoding, or a method but GET, HEAD, POST
};

// The web connection's buffer: its raw bytes never reach a debug dump,
// since they carry passwords and cookies. A page goes out in pieces of
// kSendBufferSize bytes (the server connection keeps its own size).
class Web822Buffer : public NetBuffer {
  public:
    static const int kSendBufferSize = 64 * 1024;
    // A page's large blocks (its head's script and style, the menus made
    // once) are written from the writer's memory, not copied first.
    static const int kSendDirectFrom = 8 * 1024;
    explicit Web822Buffer(NetTransport *t) : NetBuffer(t)
    {
        dumpBytes = 0;
        ResizeBuffers(0, kSendBufferSize);
        SendDirectFrom(kSendDirectFrom);
    }
};

// The size of a form's body as a browser posts it, and whether a form
// can be posted back whole: every field as its name, "=" and its value,
// with "&" between fields, each text encoded as
// application/x-www-form-urlencoded in UTF-8 (letters, digits and "*-._"
// as they are, a blank as "+", every other byte as %XX), every line end
// (LF, CR LF or a lone CR) as CR LF, a NUL byte or a byte that is not
// part of UTF-8 as the replacement character U+FFFD. A form whose body
// would pass the limit on request bodies is refused when it comes back,
// so the pages do not offer it: the in-browser editor, the spec forms
// and the job form ask Fits before they write their form.
class Web822FormSize {
  public:
    // One more field.
    void Add(const StrPtr &name, const StrPtr &value);
    // More of the last field's value.
    void Append(const StrPtr &more) { bytes += Encoded(more); }
    // Bytes of the fields added so far, with the "&" between them.
    int64_t Bytes() const { return bytes; }
    // The body is within the limit of request bodies.
    bool Fits(const Web822Limits &limits) const { return bytes <= limits.maxBody; }

    // The bytes a text takes in a posted body.
    static int64_t Encoded(const StrPtr &text);
    // The words of a page that does not offer a form that large: what
    // (say "This file"), its size, the limit, then the sentence that
    // tells what to do instead.
    static void TooLarge(const char *what, int64_t size, const Web822Limits &limits,
                         const char *instead, StrBuf &out);

  private:
    int64_t bytes = 0;
    int fields = 0;
};

// The rate a peer keeps while this side waits on it: the bytes the peer
// has taken since the watch began (every one of them, however the waits
// fell), over the time this side spent waiting on it less a grace. Only
// the time of the waits counts, from each wait's start to its last look:
// while this side works (on the version-control server, or writing its
// page), the peer is not kept waiting. What counts as taken is the
// caller's: the bytes the peer sent (those received, and those that wait
// in the socket), or the bytes sent less those the socket still holds
// (they have not reached the peer).
//
// Fair to a peer that keeps the rate: a peer that takes minRate bytes a
// second of every wait is never short, since the waits it is judged over
// are at most the time it had to take them in; and one that fell short
// is judged at the next look once past the grace.
class Web822Rate {
  public:
    // minRate <= 0: never short. taken: what the peer had taken already.
    void Start(int64_t minRate, int64_t graceMs, int64_t taken);
    // A wait on the peer begins at nowMs.
    void WaitBegins(int64_t nowMs) { lastLook = nowMs; }
    // A look during the wait at nowMs: true when the waits so far are past
    // the grace, so that the bytes must be judged (Kept).
    bool PastGrace(int64_t nowMs);
    // Whether the bytes the peer has taken in all (a count that can only
    // grow; a smaller one is taken as the largest seen) keep the rate
    // over the waits so far.
    bool Kept(int64_t taken);
    // The time of the waits so far.
    int64_t WaitedMs() const { return waitedMs; }

  private:
    int64_t minRate = 0;
    int64_t graceMs = 0;
    int64_t startTaken = 0;
    int64_t mostTaken = 0;
    int64_t waitedMs = 0;
    int64_t lastLook = -1; // monotonic milliseconds; -1 before the first wait
};

// Says 0 (stop waiting) once its deadline has passed, once the connection
// it watches has moved no byte for its idle limit, or once the peer has
// fallen below its minimum rate.
class Web822Deadline : public KeepAlive {
  public:
    // seconds <= 0: never.
    void Start(int seconds);
    // Also stops a wait during which the buffer moved no byte for
    // idleSeconds (<= 0: never); the buffer stays the caller's.
    void WatchIdle(const NetBuffer *buffer, int idleSeconds);
    // Also stops a wait once the peer falls below minRate bytes a second
    // over the waits watched from now on, past their first graceSeconds
    // (Web822Rate; minRate <= 0: never). The bytes are those the wait is
    // for, every one after the first `before` of that direction (what
    // came before the part watched): those the peer sent, or (sending)
    // those sent that the socket no longer holds.
    void WatchRate(const NetBuffer *buffer, int minRate, int graceSeconds, int sending,
                   int64_t before);
    // Also stops a wait, once silentMs have passed from this call, while
    // the buffer has received no byte and the word is non-zero (the
    // server has no child free); crowded null: never.
    void WatchSilence(const NetBuffer *buffer, const SharedWord *crowded, int64_t silentMs);
    // A new wait begins: its idle time counts from its start (taken at
    // its first look, so that a call costs nothing when no wait follows).
    void NewWait() { idleSince = -1; }
    int IsAlive() override;
    void WaitBegins() override;
    int Expired() const { return expired; }

  private:
    // 0 when the rate watched has fallen short.
    int RateKept(int64_t now);
    // 0 when the connection is silent past its limit while the server is
    // crowded.
    int SilenceAllowed(int64_t now) const;

    MicroTime deadline;
    int active = 0;
    int expired = 0;
    const NetBuffer *watched = nullptr;
    int64_t idleMs = 0;
    int64_t idleSince = -1; // monotonic milliseconds; -1 at a new wait
    int64_t movedSeen = 0;
    const NetBuffer *rated = nullptr;
    int rateSending = 0;
    Web822Rate rate;
    const NetBuffer *silent = nullptr;
    const SharedWord *crowded = nullptr;
    int64_t silentUntil = 0; // monotonic milliseconds
};

// Stops a running server command once after the request's cancel action
// (Cancel), and whenever the browser that asked for the page has gone
// (the page was closed or left): the command of that request, in that
// child, ends.
//
// The browser's connection is looked at (a poll) at most once every
// intervalMs: the server's connection asks at every one of its waits,
// twice or more for each command, while a browser that leaves is only
// noticed in a wait that lasts (a wait on a slow command wakes up to ask
// every half second).
class Q9KeepAlive : public KeepAlive {
  public:
    static const int kCheckIntervalMs = 100;

    // Watches the browser's connection from now on. A connection whose
    // sending side had already ended when the watch began (a client that
    // shuts its side after the request) is not watched.
    void Watch(NetBuffer *browser, int intervalMs = kCheckIntervalMs);
    int IsAlive() override;
    // The watched browser went away.
    int BrowserGone() const { return browserGone; }
    // The next wait on the server stops its command, once.
    void Cancel() { cancelled = 1; }
    // A cancel not spent yet stops nothing.
    void ClearCancel() { cancelled = 0; }

  private:
    NetBuffer *browser = nullptr;
    int browserGone = 0;
    int cancelled = 0;
    int intervalMs = kCheckIntervalMs;
    int64_t lastCheckMs = 0; // on the monotonic clock
};

class Web822 : public StrDict {
  public:
    // Takes ownership of the accepted transport.
    explicit Web822(NetTransport *t);
    Web822(const Web822 &) = delete;
    Web822 &operator=(const Web822 &) = delete;
    // Sends what is still buffered, then closes the connection.
    ~Web822() override;

    // The received pairs: the first of that exact name, or null.
    StrPtr *FindVar(const StrPtr &name) override;
    // Outgoing pairs are only kept (heads are written as text).
    void PutVar(const StrPtr &name, const StrPtr &value) override;
    int VarAt(int i, StrRef &name, StrRef &value) override;

    void SetLimits(const Web822Limits &l) { limits = l; }
    const Web822Limits &GetLimits() const { return limits; }

    // Reads the head, up to the line end of its ending empty line: true
    // when that was reached, or when the request line carries no HTTP
    // version (a bare "GET /" line: no head follows it). A head that is
    // cut short or holds a line that cannot be read is refused (Refusal).
    // Pairs stored before a failure stay.
    bool LoadHeader();
    // The request line's method, lower-cased ("get", "head", "post"):
    // the name of the first pair; empty when none arrived.
    const StrPtr &Method();
    // A request line of a method this server does not serve (refused
    // with 501).
    int MethodRefused() const { return methodRefused; }
    // A HEAD request: what is sent after the end of the response head
    // (its empty line) is dropped.
    int HeadOnly() const { return headOnly; }
    // Reads the body of "content-length" bytes; the count stored. A body
    // that ends before all of them came is refused and kept empty.
    int LoadBody();
    int BodyLength();
    // Null when the body is empty.
    const char *Body();

    // The request's next length bytes after those read so far (the bytes
    // that came with the head first): length, or fewer when the stream
    // ended or failed.
    int ReceiveRest(char *buf, int length);

    // Every received pair as name, ": ", value, CR LF, in arrival order.
    void AppendHeaders(StrBuf &out);
    StrPtr *LocalAddress(int flags) { return transport.GetAddress(flags); }
    StrPtr *PeerAddress(int flags) { return transport.GetPeerAddress(flags); }

    // W822_SERVE, or the HTTP status the request must be refused with.
    int Refusal() const { return refusal; }
    // Bytes of the head received; 0 when the browser sent nothing.
    int HeadBytes() const { return headBytes; }

    // The response: bytes go out through Send; failures of sending land in
    // GetError. A browser that takes no byte of it for the idle limit
    // (Web822Limits::idleTimeout) fails the sending like a closed
    // connection: the page runs to its end without waiting again, and the
    // connection is closed after it.
    void Send(const char *data, int length);
    void Send(const StrPtr &text) { Send(text.Text(), text.Length()); }
    void Flush();
    // The browser took nothing of the answer for the idle limit.
    int Stalled() const { return sending.Expired(); }
    NetBuffer &Transport() { return transport; }
    Error *GetError() { return &error; }

    // After a refusal: ends the answer (the browser sees the end of the
    // stream), then reads and drops what the browser still sends, at most
    // `limit` bytes and for at most `seconds`, so that closing the
    // connection does not reset it before the browser read the answer.
    void Discard(int limit, int seconds);

  private:
    // While the server is crowded, a connection that sends nothing has
    // this share of the head's time limit (Web822Limits::crowded).
    static const int kSilentShare = 5;

    int ReadByte(char *c);
    // The next byte of the request: from the bytes the connection has
    // buffered, taken many at a time, else waiting as ReadByte does.
    int NextByte(char *c);
    // Appends to value the run of taken bytes (at most room) that a value
    // goes on with; their count.
    int TakeValueRun(StrBuf &value, int room);
    void StorePair(StrBuf &name, StrBuf &value);
    void CheckMethod();
    void CheckFraming();
    void Refuse(int status);
    // Before every wait to send.
    void BeginSending();
    // Ends watching a read's own limits: the answer's waits are watched
    // from then on (a connection that was never read from sends nothing).
    void EndReading();
    // The bytes of the request taken in so far (the rest of those
    // received wait in the buffers).
    int64_t Consumed() const
    {
        return transport.Received() - transport.RecvBuffered() - (chunkEnd - chunkAt);
    }

    Web822Buffer transport;
    StrBufDict recvHeaders;
    StrBufDict sendHeaders;
    StrBuf body;
    int bodyLoaded = 0;
    Error error;     // sending, and flushes
    Error readError; // receiving
    Web822Limits limits;
    Web822Deadline deadline;
    int deadlineStarted = 0;
    Web822Deadline sending; // the idle limit of the answer
    int sendingWatched = 0;
    int refusal = W822_SERVE;
    int headBytes = 0;
    StrBuf method;
    int methodRefused = 0;
    int headOnly = 0;
    int headEndSeen = 0; // bytes of the response head's CR LF CR LF matched
    // Bytes taken from the connection and not read yet: those after the
    // head's end are the body's first.
    char chunk[1024];
    int chunkAt = 0;
    int chunkEnd = 0;
};
