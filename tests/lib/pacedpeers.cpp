/*
 * Drives many non-blocking client connections from one thread, each at its own pace. Open and
 * Reopen start a connection and its clock; each Turn then polls the connections still running and
 * lets Move send or read what the time since that start allows. The pace is worked out from
 * running byte totals, so nothing is scheduled and a late turn is made up by the next. A peer
 * marked as ended is skipped from then on, but its counters stay readable and its socket stays
 * open until Close, Reopen or the destructor.
 */
#include "tests/lib/pacedpeers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/lib/webprocess.h"

int ConnectFrom(const char *from, int port, int rcvBuf)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // Set before the connect, because the TCP window is negotiated there.
    if (rcvBuf > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof rcvBuf);
    // The port is chosen at the connect, among those free towards the web
    // port: chosen at the bind, it must be free towards every address,
    // which takes long to find once many connections were made.
    int late = 1;
    setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &late, sizeof late);
    sockaddr_in me, to;
    memset(&me, 0, sizeof me);
    me.sin_family = AF_INET;
    inet_pton(AF_INET, from, &me.sin_addr);
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // EINPROGRESS is the normal result on a non-blocking socket. A connect that fails later shows
    // up at the first send or read, and the caller owns the descriptor returned here.
    if (bind(fd, (sockaddr *)&me, sizeof me) < 0 ||
        (connect(fd, (sockaddr *)&to, sizeof to) < 0 && errno != EINPROGRESS)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendWhenConnected(int fd, const std::string &bytes)
{
    pollfd p = {fd, POLLOUT, 0};
    if (poll(&p, 1, WebProcess::kLimitMs) != 1)
        return false;
    // A failed connect also wakes the poll, and send then reports it. There is one send only, so a
    // partly taken text counts as failure. MSG_NOSIGNAL turns a closed connection into an error
    // instead of a SIGPIPE.
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t)bytes.size();
}

// PacedPeer

std::string PacedPeer::StatusLine() const
{
    size_t end = answer.find("\r\n");
    return end == std::string::npos ? std::string() : answer.substr(0, end);
}

int64_t PacedPeer::BodyBytes() const
{
    size_t end = answer.find("\r\n\r\n");
    // received counts the whole answer, though only its start is kept. With a head of 100 bytes
    // and 5000 received this gives 4900. The end of the head must lie within the kept bytes, else
    // the result is -1.
    return end == std::string::npos ? -1 : received - (int64_t)(end + 4);
}

int64_t PacedPeer::ContentLength() const
{
    size_t end = answer.find("\r\n\r\n");
    std::string head = answer.substr(0, end == std::string::npos ? 0 : end + 2);
    // Each round goes to the start of the next line, which skips the status line and matches the
    // name only where a line begins.
    for (size_t at = 0; (at = head.find("\r\n", at)) != std::string::npos;) {
        at += 2;
        static const char kName[] = "content-length:";
        size_t n = sizeof kName - 1;
        if (strncasecmp(head.c_str() + at, kName, n) == 0)
            return strtoll(head.c_str() + at + n, nullptr, 10);
    }
    return -1;
}

double PacedPeer::Seconds() const
{
    Clock::time_point until = ended ? endedAt : Clock::now();
    return std::chrono::duration<double>(until - start).count();
}

// PacedPeers

PacedPeers::~PacedPeers()
{
    for (PacedPeer &p : peers)
        if (p.fd >= 0)
            close(p.fd);
}

size_t PacedPeers::Open(const std::string &from, int port, const std::string &request,
                        int64_t bodyLength, int64_t perSecond, int rcvBuf)
{
    PacedPeer p;
    p.from = from;
    p.request = request;
    p.bodyLength = bodyLength;
    p.perSecond = perSecond;
    // Adding a peer may move the others in memory, so references to them do not survive an Open.
    // Indexes do, since no peer is ever removed.
    peers.push_back(p);
    Reopen(peers.size() - 1, port, rcvBuf);
    return peers.size() - 1;
}

void PacedPeers::Reopen(size_t i, int port, int rcvBuf)
{
    PacedPeer &p = peers[i];
    if (p.fd >= 0)
        close(p.fd);
    p.fd = ConnectFrom(p.from.c_str(), port, rcvBuf);
    p.requestSent = 0;
    p.bodySent = 0;
    p.answer.clear();
    p.last.clear();
    p.received = 0;
    p.ended = false;
    // The pace counts from here, so the totals above have to be zero again. The address, request,
    // body length and pace are kept from Open.
    p.start = PacedPeer::Clock::now();
    if (p.fd < 0) {
        p.ended = true;
        p.endedAt = p.start;
    }
}

void PacedPeers::Close(size_t i)
{
    PacedPeer &p = peers[i];
    if (p.fd >= 0)
        close(p.fd);
    // With -1 here neither Reopen nor the destructor closes the number again, which may by then
    // belong to another file.
    p.fd = -1;
    if (!p.ended) {
        p.ended = true;
        p.endedAt = PacedPeer::Clock::now();
    }
}

bool PacedPeers::AllEnded() const
{
    for (const PacedPeer &p : peers)
        if (!p.ended)
            return false;
    return true;
}

namespace {

// The bytes of every body.
const char kFill[65536] = {'b'};

// The bytes the pace allows from the start until now, beyond done; a
// large number without a pace. A connection with a body is paced as it
// sends, one without as it reads.
int64_t Allowed(const PacedPeer &p, PacedPeer::Clock::time_point now, int64_t done, bool sending)
{
    // With a body the reading is free, and without one the sending is.
    if (p.perSecond <= 0 || sending != (p.bodyLength > 0))
        return 1 << 20;
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - p.start).count();
    // At 1000 bytes a second, 250 ms after the start and with 200 bytes done, 50 more may go. The
    // result can be zero or negative, which callers take as nothing to do yet.
    return p.perSecond * us / 1000000 - done;
}

} // namespace

void PacedPeers::Turn(int waitMs)
{
    auto now = PacedPeer::Clock::now();
    std::vector<pollfd> ps;
    std::vector<size_t> which;
    for (size_t i = 0; i < peers.size(); ++i) {
        PacedPeer &p = peers[i];
        if (p.ended)
            continue;
        short events = 0;
        if (p.requestSent < p.request.size() ||
            (p.bodySent < p.bodyLength && Allowed(p, now, p.bodySent, true) > 0))
            events |= POLLOUT;
        if (Allowed(p, now, p.received, false) > 0)
            events |= POLLIN;
        // A peer its pace holds back is added with no events, since poll reports errors and
        // hang-ups even so. Ended peers are left out, so which maps each entry back to its peer.
        ps.push_back({p.fd, events, 0});
        which.push_back(i);
    }
    if (ps.empty())
        return;
    if (poll(ps.data(), ps.size(), waitMs) <= 0)
        return;
    // The wait has used up time, so the allowance is worked out afresh.
    now = PacedPeer::Clock::now();
    for (size_t k = 0; k < ps.size(); ++k)
        if (ps[k].revents)
            Move(peers[which[k]], now);
}

void PacedPeers::Move(PacedPeer &p, PacedPeer::Clock::time_point now)
{
    if (p.requestSent < p.request.size()) {
        ssize_t n = send(p.fd, p.request.data() + p.requestSent, p.request.size() - p.requestSent,
                         MSG_NOSIGNAL);
        if (n > 0)
            p.requestSent += (size_t)n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            p.requestSent = p.request.size(); // what it can read is read below
    } else if (p.bodySent < p.bodyLength) {
        // The last limit is the size of kFill, which the bytes are sent from.
        int64_t want = std::min<int64_t>(Allowed(p, now, p.bodySent, true),
                                         std::min<int64_t>(p.bodyLength - p.bodySent, 65536));
        if (want > 0) {
            ssize_t n = send(p.fd, kFill, (size_t)want, MSG_NOSIGNAL);
            if (n > 0)
                p.bodySent += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                p.bodySent = p.bodyLength; // what it can read is read below
        }
    }
    int64_t room = std::min<int64_t>(Allowed(p, now, p.received, false), 65536);
    if (room <= 0)
        return;
    char buf[65536];
    ssize_t n = recv(p.fd, buf, (size_t)room, MSG_DONTWAIT);
    if (n > 0) {
        if (p.answer.size() < PacedPeer::kKeptBytes)
            p.answer.append(buf, std::min((size_t)n, PacedPeer::kKeptBytes - p.answer.size()));
        p.last.append(buf, (size_t)n);
        // With 4000 bytes held and 1000 new ones, the oldest 904 are dropped.
        if (p.last.size() > PacedPeer::kKeptBytes)
            p.last.erase(0, p.last.size() - PacedPeer::kKeptBytes);
        p.received += n;
        return;
    }
    // Zero means the server closed its side. An error such as a reset ends the peer too, while
    // EAGAIN and EINTR leave it for a later turn.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        p.ended = true;
        p.endedAt = now;
    }
}
