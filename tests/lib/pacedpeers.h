// Browsers at a steady pace, many at once, driven from one loop: each
// connection (from a loopback address of its own choosing, so that the
// server sees distinct clients) sends its request, then writes its body
// and reads its answer at most `perSecond` bytes a second counted from
// its start (0: as fast as they go), catching up after a late turn, until
// the server ends the connection.
//
//     PacedPeers peers;
//     size_t slow = peers.Open("127.0.0.2", port, head, 0, 1000);
//     while (!peers.AllEnded() && ...)
//         peers.Turn();
//     EXPECT_EQ(peers[slow].BodyBytes(), ...);
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A connection to the web port from a loopback address ("127.0.0.2"),
// not waiting for the connect: past the listen queue the kernel keeps
// trying, as a browser's would. A receive buffer of rcvBuf bytes when
// rcvBuf > 0 (what it does not read then stays in the server's buffers).
// -1 on failure.
int ConnectFrom(const char *from, int port, int rcvBuf = 4096);
// Sends the bytes once the connection is made.
bool SendWhenConnected(int fd, const std::string &bytes);

struct PacedPeer {
    using Clock = std::chrono::steady_clock;
    std::string from;
    int fd = -1;
    int64_t perSecond = 0;  // the pace of the body and of the reading; 0: none
    std::string request;    // sent at once when connected
    int64_t bodyLength = 0; // then as many bytes of a body, at the pace
    size_t requestSent = 0;
    int64_t bodySent = 0;
    std::string answer;      // the first kKeptBytes of the answer
    std::string last;        // its last kKeptBytes
    int64_t received = 0;    // bytes of the answer
    bool ended = false;      // the server ended the connection (or it failed)
    Clock::time_point start; // when it was opened
    Clock::time_point endedAt;

    static const size_t kKeptBytes = 4096;
    // The answer's status line ("HTTP/1.0 200 OK"), when it has come.
    std::string StatusLine() const;
    // The bytes of the answer after its head; -1 before the head's end.
    int64_t BodyBytes() const;
    // The Content-Length of the answer's head; -1 when it has none.
    int64_t ContentLength() const;
    double Seconds() const;
};

class PacedPeers {
  public:
    PacedPeers() = default;
    PacedPeers(const PacedPeers &) = delete;
    PacedPeers &operator=(const PacedPeers &) = delete;
    ~PacedPeers();

    // A new connection; its index. A connection that could not be made
    // is ended at once. The body's bytes are all alike.
    size_t Open(const std::string &from, int port, const std::string &request, int64_t bodyLength,
                int64_t perSecond, int rcvBuf = 4096);
    // The connection at i again from its start, on a new connection
    // (the old one closed).
    void Reopen(size_t i, int port, int rcvBuf = 4096);
    // Closes the connection at i from this side (it counts as ended).
    void Close(size_t i);
    // Waits at most waitMs for the connections, then moves for each what
    // its pace allows.
    void Turn(int waitMs = 10);
    bool AllEnded() const;
    size_t Size() const { return peers.size(); }
    PacedPeer &operator[](size_t i) { return peers[i]; }
    const PacedPeer &operator[](size_t i) const { return peers[i]; }

  private:
    void Move(PacedPeer &p, PacedPeer::Clock::time_point now);
    std::vector<PacedPeer> peers;
};
