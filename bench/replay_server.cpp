// Replays a version-control server's recorded answers (bench/record_replies.py)
// from memory, for the pages benchmark: every connection gets the same
// recording. The recording is cut after each "release" message; the
// answer to a connection's Nth command is the Nth piece, whatever the
// command says. What else the client sends (its protocol, flush2) is
// read and dropped. It listens on a loopback port (printed as its first
// line) and forks a child per connection.
//
//   replay_server RECORDING
#include <arpa/inet.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "bench/loopback_listener.h"

namespace {

uint32_t Length4(const char *p)
{
    const unsigned char *u = (const unsigned char *)p;
    return u[0] | (uint32_t)u[1] << 8 | (uint32_t)u[2] << 16 | (uint32_t)u[3] << 24;
}

// The value of the last variable of a payload, which is the call's
// function; empty when the payload is not well formed.
std::string FuncOf(const char *payload, size_t length)
{
    std::string last;
    size_t at = 0;
    while (at < length) {
        const char *nul = (const char *)memchr(payload + at, 0, length - at);
        if (!nul || (size_t)(nul - payload) + 5 > length)
            return std::string();
        size_t value = (size_t)(nul - payload) + 5;
        uint32_t n = Length4(nul + 1);
        if (value + n + 1 > length)
            return std::string();
        last.assign(payload + value, n);
        at = value + n + 1;
    }
    return last;
}

// Whole frames at the start of `data`: calls `each` with each frame's
// function and its end; returns where the first incomplete frame starts.
template <class Each>
size_t ForFrames(const std::string &data, Each each)
{
    size_t at = 0;
    while (at + 5 <= data.size()) {
        size_t end = at + 5 + Length4(data.data() + at + 1);
        if (end > data.size())
            break;
        each(FuncOf(data.data() + at + 5, end - at - 5), end);
        at = end;
    }
    return at;
}

std::vector<std::string> Pieces(const std::string &recording)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    size_t whole = ForFrames(recording, [&](const std::string &func, size_t end) {
        if (func == "release") {
            pieces.push_back(recording.substr(start, end - start));
            start = end;
        }
    });
    if (whole != recording.size())
        fprintf(stderr, "replay_server: the recording ends inside a frame\n");
    return pieces;
}

bool WriteAll(int fd, const std::string &data)
{
    for (size_t done = 0; done < data.size();) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

void Serve(int fd, const std::vector<std::string> &pieces)
{
    std::string in;
    size_t next = 0;
    bool done = false;
    char buf[65536];
    while (!done) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return;
        in.append(buf, (size_t)n);
        size_t used = ForFrames(in, [&](const std::string &func, size_t) {
            if (func == "release2")
                done = true;
            else if (!done && func.compare(0, 5, "user-") == 0)
                done = next >= pieces.size() || !WriteAll(fd, pieces[next++]);
        });
        in.erase(0, used);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: replay_server RECORDING\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> pieces = Pieces(text.str());
    if (!file || pieces.empty()) {
        fprintf(stderr, "replay_server: no answer in %s\n", argv[1]);
        return 1;
    }
    sockaddr_in sa;
    int listener = ListenOnLoopback(&sa, 128);
    if (listener < 0) {
        perror("replay_server");
        return 1;
    }
    printf("%d\n", ntohs(sa.sin_port));
    fflush(stdout);
    signal(SIGCHLD, SIG_IGN); // children are reaped by the system
    signal(SIGPIPE, SIG_IGN);
    for (;;) {
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        pid_t child = fork();
        if (child == 0) {
            close(listener);
            int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            Serve(fd, pieces);
            close(fd);
            _exit(0);
        }
        close(fd);
    }
}
