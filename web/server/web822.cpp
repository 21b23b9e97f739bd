#include "web/server/web822.h"

#include <cctype>
#include <climits>
#include <cstring>

// Rows: 0 start of the head, 1 in the request line's method, 2 blanks
// after the method, 3 just after a colon, 4 blanks after the colon, 5 in a
// value, 6 after the line end of a value, 7 in a header's name, 8 failure,
// 9 end of the head. Columns: other, ':', blank, line end.
//
// A header's name runs from the line's start to its colon, with no blank
// in it; its value may be empty or blanks only. A line that begins with a
// colon or a blank (a fold), a name without a colon, and a request line
// without its target fail the head.
const int StateTable[10 * 4] = {
    1, 8, 8, 9, //
    1, 8, 2, 8, //
    5, 5, 2, 8, //
    5, 5, 4, 6, //
    5, 5, 4, 6, //
    5, 5, 5, 6, //
    7, 8, 8, 9, //
    7, 3, 8, 8, //
    0, 0, 0, 0, //
    0, 0, 0, 0, //
};

namespace {

// The classes of the table's columns, and two more that never reach it: a
// CR, whose LF must come next, and a byte that fails the head.
enum {
    CLASS_OTHER = 0,
    CLASS_COLON = 1,
    CLASS_BLANK = 2,
    CLASS_END = 3,
    CLASS_CR = 4,
    CLASS_REFUSED = 5
};
enum { ST_METHOD = 1, ST_VALUE = 5, ST_LINE_END = 6, ST_NAME = 7, ST_FAIL = 8, ST_END = 9 };

// The class of a byte of the head. A line ends with LF or CR LF; a CR
// followed by anything else, and a NUL anywhere, fail the head.
int HeadClass(char c, bool afterCr)
{
    if (afterCr)
        return c == '\n' ? CLASS_END : CLASS_REFUSED;
    switch (c) {
    case '\r':
        return CLASS_CR;
    case '\n':
        return CLASS_END;
    case '\0':
        return CLASS_REFUSED;
    case ':':
        return CLASS_COLON;
    case ' ':
    case '\t':
        return CLASS_BLANK;
    default:
        return CLASS_OTHER;
    }
}

// A Content-Length value: decimal digits, then at most blanks. -1 for
// anything else; numbers too large for an int come back as INT_MAX.
int ContentLength(const StrPtr &v)
{
    int i = 0, n = v.Length();
    int64_t value = 0;
    for (; i < n && v[i] >= '0' && v[i] <= '9'; ++i)
        if (value <= INT_MAX)
            value = value * 10 + (v[i] - '0');
    if (i == 0)
        return -1;
    for (; i < n; ++i)
        if (v[i] != ' ' && v[i] != '\t')
            return -1;
    return value > INT_MAX ? INT_MAX : (int)value;
}

} // namespace

void Q9KeepAlive::Watch(NetBuffer *b, int interval)
{
    browser = b && b->IsAlive() ? b : nullptr;
    browserGone = 0;
    intervalMs = interval;
    lastCheckMs = interval > 0 ? Deadline::NowMs() : 0;
}

int Q9KeepAlive::IsAlive()
{
    if (cancelled) {
        cancelled = 0;
        return 0;
    }
    if (browserGone)
        return 0;
    if (!browser)
        return 1;
    if (intervalMs > 0) {
        int64_t now = Deadline::NowMs();
        if (now - lastCheckMs < intervalMs)
            return 1;
        lastCheckMs = now;
    }
    if (!browser->IsAlive()) {
        browserGone = 1;
        return 0;
    }
    return 1;
}

// Web822Deadline

void Web822Deadline::Start(int seconds)
{
    expired = 0;
    active = seconds > 0;
    MicroTime::Now(deadline);
    deadline.seconds += seconds;
}

void Web822Deadline::WatchIdle(const NetBuffer *buffer, int idleSeconds)
{
    expired = 0;
    watched = idleSeconds > 0 ? buffer : nullptr;
    idleMs = (int64_t)idleSeconds * 1000;
    idleSince = -1;
}

void Web822Deadline::WatchRate(const NetBuffer *buffer, int minRate, int graceSeconds, int sending,
                               int64_t before)
{
    expired = 0;
    rated = minRate > 0 ? buffer : nullptr;
    rateSending = sending;
    if (rated)
        rate.Start(minRate, (int64_t)graceSeconds * 1000, before);
}

void Web822Deadline::WatchSilence(const NetBuffer *buffer, const SharedWord *word, int64_t silentMs)
{
    silent = word ? buffer : nullptr;
    crowded = word;
    silentUntil = Deadline::NowMs() + silentMs;
}

void Web822Deadline::WaitBegins()
{
    if (rated)
        rate.WaitBegins(Deadline::NowMs());
}

int Web822Deadline::RateKept(int64_t now)
{
    if (!rate.PastGrace(now))
        return 1;
    return rate.Kept(rateSending ? rated->SentTaken() : rated->PeerSent());
}

int Web822Deadline::SilenceAllowed(int64_t now) const
{
    return silent->Received() || now < silentUntil || !crowded->Get();
}

int Web822Deadline::IsAlive()
{
    int64_t now = Deadline::NowMs();
    if ((rated && !RateKept(now)) || (silent && !SilenceAllowed(now))) {
        expired = 1;
        return 0;
    }
    if (active) {
        MicroTime clock;
        MicroTime::Now(clock);
        if (clock.seconds > deadline.seconds ||
            (clock.seconds == deadline.seconds && clock.microseconds >= deadline.microseconds)) {
            expired = 1;
            return 0;
        }
    }
    if (!watched)
        return 1;
    // Progress is a byte moved either way since the last look.
    int64_t moved = watched->Moved();
    if (idleSince < 0 || moved != movedSeen) {
        idleSince = now;
        movedSeen = moved;
        return 1;
    }
    if (now - idleSince < idleMs)
        return 1;
    expired = 1;
    return 0;
}

// Web822Rate

void Web822Rate::Start(int64_t rate, int64_t grace, int64_t taken)
{
    minRate = rate;
    graceMs = grace;
    startTaken = mostTaken = taken;
    waitedMs = 0;
    lastLook = -1;
}

bool Web822Rate::PastGrace(int64_t nowMs)
{
    if (lastLook >= 0 && nowMs > lastLook)
        waitedMs += nowMs - lastLook;
    lastLook = nowMs;
    return minRate > 0 && waitedMs > graceMs;
}

bool Web822Rate::Kept(int64_t taken)
{
    if (taken > mostTaken)
        mostTaken = taken;
    return (mostTaken - startTaken) * 1000 >= minRate * (waitedMs - graceMs);
}

// Web822FormSize

void Web822FormSize::Add(const StrPtr &name, const StrPtr &value)
{
    bytes += (fields++ ? 1 : 0) + Encoded(name) + 1 + Encoded(value);
}

namespace {

// The length of the well-formed UTF-8 sequence at p (before end): 2 to 4
// when it is one, else 0 (also for overlong forms and surrogates).
int Utf8Sequence(const unsigned char *p, const unsigned char *end)
{
    unsigned char c = *p;
    int n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (!n || end - p < n)
        return 0;
    // The second byte's range where the lead byte narrows it.
    unsigned char lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (p[1] < lo || p[1] > hi)
        return 0;
    for (int i = 2; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return n;
}

// The bytes a byte takes in a posted body when it stands alone: letters,
// digits and "*-._" as they are, a blank as "+", every other ASCII byte
// as "%XX"; 0 for the bytes whose width depends on what follows or that a
// browser replaces (line ends, NUL, bytes from 0x80).
struct PostedWidths {
    unsigned char width[0x100];
    constexpr PostedWidths() : width()
    {
        for (int c = 1; c < 0x80; ++c) {
            bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                         (c >= 'a' && c <= 'z') || c == '*' || c == '-' || c == '.' ||
                         c == '_' || c == ' ';
            width[c] = plain ? 1 : 3;
        }
        width[(unsigned char)'\r'] = width[(unsigned char)'\n'] = 0;
    }
};
constexpr PostedWidths kPosted;

} // namespace

int64_t Web822FormSize::Encoded(const StrPtr &text)
{
    // "%EF%BF%BD": the replacement character of a byte a browser cannot
    // take as it is (each byte of a broken sequence counts as one, which
    // is never less than a browser makes of it).
    const int kReplaced = 9;
    int64_t n = 0;
    const unsigned char *p = (const unsigned char *)text.Text();
    const unsigned char *end = p + text.Length();
    while (p < end) {
        unsigned char c = *p;
        if (int width = kPosted.width[c]) {
            n += width;
            ++p;
        } else if (c == '\r' || c == '\n') {
            n += 6; // "%0D%0A"
            p += c == '\r' && p + 1 < end && p[1] == '\n' ? 2 : 1;
        } else if (c == 0) {
            n += kReplaced;
            ++p;
        } else if (int seq = Utf8Sequence(p, end)) {
            n += 3 * seq;
            p += seq;
        } else {
            n += kReplaced;
            ++p;
        }
    }
    return n;
}

void Web822FormSize::TooLarge(const char *what, int64_t size, const Web822Limits &limits,
                              const char *instead, StrBuf &out)
{
    out << what << " (" << size << " bytes) is too large to edit in the browser: its form "
        << "would be posted back as more than " << (int64_t)limits.maxBody
        << " bytes, the most this server takes in one request. " << instead;
}

// Web822

Web822::Web822(NetTransport *t) : transport(t) {}

Web822::~Web822()
{
    Flush();
    if (sendingWatched)
        transport.SetKeepAlive(nullptr);
}

StrPtr *Web822::FindVar(const StrPtr &name) { return recvHeaders.FindVar(name); }

void Web822::PutVar(const StrPtr &name, const StrPtr &value) { sendHeaders.PutVar(name, value); }

int Web822::VarAt(int i, StrRef &name, StrRef &value) { return recvHeaders.VarAt(i, name, value); }

// 1 with the next byte; 0 when the connection gave none (ended, failed,
// or the time limit passed).
int Web822::ReadByte(char *c)
{
    return transport.Receive(c, 1, &readError, &error) == 1;
}

int Web822::NextByte(char *c)
{
    if (chunkAt == chunkEnd) {
        int buffered = transport.RecvBuffered();
        if (buffered <= 1)
            return ReadByte(c);
        int n = buffered < (int)sizeof chunk ? buffered : (int)sizeof chunk;
        if (transport.Receive(chunk, n, &readError, &error) != n)
            return 0;
        chunkAt = 0;
        chunkEnd = n;
    }
    *c = chunk[chunkAt++];
    return 1;
}

// Inside a value every byte but a line end and NUL keeps the value going
// (its row of the table): a run of them is taken at once.
int Web822::TakeValueRun(StrBuf &value, int room)
{
    const char *p = chunk + chunkAt;
    const char *end = chunkEnd - chunkAt > room ? p + room : chunk + chunkEnd;
    const char *q = p;
    while (q < end && *q != '\r' && *q != '\n' && *q)
        ++q;
    int n = (int)(q - p);
    value.Append(p, n);
    chunkAt += n;
    headBytes += n;
    return n;
}

int Web822::ReceiveRest(char *buf, int length)
{
    int got = 0;
    while (got < length && chunkAt < chunkEnd)
        buf[got++] = chunk[chunkAt++];
    if (got < length) {
        int n = transport.Receive(buf + got, length - got, &readError, &error);
        got += n > 0 ? n : 0;
    }
    return got;
}

void Web822::StorePair(StrBuf &name, StrBuf &value)
{
    for (char *p = name.Text(); p < name.End(); ++p)
        *p = StrPtr::Fold(*p);
    recvHeaders.PutVar(name, value);
    name.Clear();
    value.Clear();
}

void Web822::Refuse(int status)
{
    if (!refusal)
        refusal = status;
}

bool Web822::LoadHeader()
{
    Flush();
    recvHeaders.ClearVars();
    sendHeaders.ClearVars();
    bodyLoaded = 0;
    body.Clear();
    refusal = W822_SERVE;
    headBytes = 0;
    methodRefused = 0;
    headOnly = 0;
    headEndSeen = 0;
    readError.Clear();
    if (!deadlineStarted) {
        deadline.Start(limits.headTimeout);
        deadline.WatchRate(&transport, limits.minRate, limits.rateGrace, 0, Consumed());
        if (limits.headTimeout > 0)
            deadline.WatchSilence(&transport, limits.crowded,
                                  (int64_t)limits.headTimeout * 1000 / kSilentShare);
        deadlineStarted = 1;
    }
    transport.SetKeepAlive(&deadline);

    int state = 0;
    bool afterCr = false;
    StrBuf name, value;
    bool done = false;
    for (;;) {
        if (headBytes >= limits.maxHead) {
            Refuse(W822_HEAD_TOO_LARGE);
            break;
        }
        if (state == ST_VALUE && !afterCr && TakeValueRun(value, limits.maxHead - headBytes))
            continue;
        char c;
        if (!NextByte(&c)) {
            if (deadline.Expired())
                Refuse(W822_TIMEOUT);
            else if (headBytes)
                Refuse(W822_BAD_REQUEST);
            break;
        }
        ++headBytes;
        int cls = HeadClass(c, afterCr);
        afterCr = cls == CLASS_CR;
        if (afterCr)
            continue;
        int next = cls == CLASS_REFUSED ? ST_FAIL : StateTable[state * 4 + cls];
        if (next == ST_LINE_END) {
            // A request line without a version: nothing follows it.
            bool bare = !recvHeaders.Count() && !strchr(value.Text(), ' ');
            StorePair(name, value);
            if (bare) {
                done = true;
                break;
            }
        } else if (next == ST_METHOD || next == ST_NAME) {
            name.Extend(c);
        } else if (next == ST_VALUE) {
            value.Extend(c);
        } else if (next == ST_FAIL) {
            Refuse(W822_BAD_REQUEST);
            break;
        } else if (next == ST_END) {
            done = true;
            break;
        }
        state = next;
    }
    EndReading();
    CheckMethod();
    CheckFraming();
    return done;
}

const StrPtr &Web822::Method()
{
    StrRef n, v;
    method.Clear();
    if (recvHeaders.VarAt(0, n, v))
        method.Set(n);
    return method;
}

// GET, HEAD and POST are served; HEAD without the response's body.
void Web822::CheckMethod()
{
    const StrPtr &m = Method();
    if (!m.Length())
        return;
    headOnly = m == "head";
    if (m != "get" && m != "post" && !headOnly) {
        methodRefused = 1;
        Refuse(W822_NOT_IMPLEMENTED);
    }
}

void Web822::BeginSending() { sending.NewWait(); }

// From the end of every read on, the answer's waits are watched.
void Web822::EndReading()
{
    sending.WatchIdle(&transport, limits.idleTimeout);
    sending.WatchRate(&transport, limits.minRate, limits.rateGrace, 1, 0);
    transport.SetKeepAlive(&sending);
    sendingWatched = 1;
}

void Web822::Flush()
{
    BeginSending();
    transport.Flush(&readError, &error);
}

void Web822::Send(const char *data, int length)
{
    if (!headOnly || headEndSeen == 4) {
        if (!headOnly) {
            BeginSending();
            transport.Send(data, length, &error, &error);
        }
        return;
    }
    // Up to the empty line that ends the response head.
    static const char kEnd[] = "\r\n\r\n";
    int i = 0;
    while (i < length && headEndSeen < 4) {
        if (data[i] == kEnd[headEndSeen])
            ++headEndSeen;
        else
            headEndSeen = data[i] == '\r' ? 1 : 0;
        ++i;
    }
    BeginSending();
    transport.Send(data, i, &error, &error);
}

// The body is framed by one Content-Length only.
void Web822::CheckFraming()
{
    int length = -2;
    StrRef n, v;
    for (int i = 0; recvHeaders.VarAt(i, n, v); ++i) {
        if (n == "transfer-encoding") {
            Refuse(W822_NOT_IMPLEMENTED);
        } else if (n == "content-length") {
            int l = ContentLength(v);
            if (l < 0 || (length != -2 && l != length))
                Refuse(W822_BAD_REQUEST);
            length = l;
        }
    }
    if (length > limits.maxBody)
        Refuse(W822_BODY_TOO_LARGE);
}

int Web822::LoadBody()
{
    Flush();
    body.Clear();
    bodyLoaded = 1;
    if (refusal)
        return 0;
    StrPtr *cl = FindVar(StrRef("content-length"));
    if (!cl)
        return 0;
    int64_t want = StrPtr::ParseInt64(cl->Text());
    if (want <= 0)
        return 0;
    if (want > limits.maxBody) {
        Refuse(W822_BODY_TOO_LARGE);
        return 0;
    }
    // The body has a time limit of its own, from the head's end, and
    // ends early when it stops coming.
    deadline.Start(limits.timeout);
    deadline.WatchIdle(&transport, limits.idleTimeout);
    deadline.WatchRate(&transport, limits.minRate, limits.rateGrace, 0, Consumed());
    transport.SetKeepAlive(&deadline);
    body.Reserve((int)want);
    // The bytes that came with the head come first.
    int early = chunkEnd - chunkAt;
    if (early > want)
        early = (int)want;
    body.Append(chunk + chunkAt, early);
    chunkAt += early;
    while (body.Length() < want) {
        int avail = transport.RecvBuffered();
        int left = (int)want - body.Length();
        int take = avail < left ? avail : left;
        if (take > 0) {
            transport.Receive(body.Alloc(take), take, &readError, &error);
            body.Terminate();
            continue;
        }
        char c;
        if (!ReadByte(&c)) {
            if (deadline.Expired())
                Refuse(W822_TIMEOUT);
            break;
        }
        body.Extend(c);
    }
    EndReading();
    // A body cut short (the connection ended, failed or ran out of time
    // before all of it came) is never acted on: nothing of it is kept.
    if (body.Length() < want) {
        Refuse(W822_BAD_REQUEST);
        body.Clear();
    }
    return body.Length();
}

int Web822::BodyLength()
{
    if (!bodyLoaded)
        LoadBody();
    return body.Length();
}

const char *Web822::Body()
{
    if (!bodyLoaded)
        LoadBody();
    return body.Length() ? body.Text() : nullptr;
}

void Web822::AppendHeaders(StrBuf &out)
{
    StrRef n, v;
    for (int i = 0; recvHeaders.VarAt(i, n, v); ++i)
        out << n << ": " << v << "\r\n";
}

void Web822::Discard(int limit, int seconds)
{
    Flush();
    transport.ShutdownSend();
    Web822Deadline wait;
    wait.Start(seconds);
    transport.SetKeepAlive(&wait);
    Error dropped;
    chunkAt = chunkEnd;
    char buf[4096];
    for (int got = 0; got < limit;) {
        int avail = transport.RecvBuffered();
        int n = avail > 0 ? (avail < (int)sizeof buf ? avail : (int)sizeof buf) : 1;
        if (transport.Receive(buf, n, &dropped, &error) != n)
            break;
        got += n;
    }
    EndReading();
}
