// The peer of the large-message read benchmark: a thread that accepts one
// loopback TCP connection and writes `count` frames, each a message whose
// "data" value fills it to `size` payload bytes. Both the library program
// and its floor read from the same peer.
#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "bench/loopback_listener.h"

namespace benchpeer {

inline double NowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

inline void PutLength(char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (char)((v >> (8 * i)) & 0xff);
}

// One frame: header, "data" of the rest of `size`, then "func".
inline std::string Frame(int size)
{
    const char func[] = "client-OutputBinary";
    int fixed = 5 + 4 + 1 + 5 + 4 + (int)strlen(func) + 1;
    int dataLen = size - fixed;
    std::string payload("data\0\0\0\0\0", 9);
    PutLength(&payload[5], (uint32_t)dataLen);
    payload.append(dataLen, 'd');
    payload.append(1, '\0');
    payload.append("func\0\0\0\0\0", 9);
    PutLength(&payload[payload.size() - 4], (uint32_t)strlen(func));
    payload.append(func).append(1, '\0');
    std::string frame(5, '\0');
    PutLength(&frame[1], (uint32_t)payload.size());
    frame[0] = (char)(frame[1] ^ frame[2] ^ frame[3] ^ frame[4]);
    return frame + payload;
}

// Starts the writer; returns the reading end (a connected socket), or -1.
inline int Start(int size, int count, std::thread &writer)
{
    sockaddr_in sa;
    int listener = ListenOnLoopback(&sa, 1);
    if (listener < 0)
        return -1;
    int reader = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(reader, (sockaddr *)&sa, sizeof sa) < 0)
        return -1;
    int peer = accept(listener, nullptr, nullptr);
    close(listener);
    // Made before the reader's clock starts.
    std::string frame = Frame(size);
    writer = std::thread([peer, count, frame = std::move(frame)] {
        for (int i = 0; i < count; ++i)
            for (size_t at = 0; at < frame.size();) {
                ssize_t n = send(peer, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
                if (n <= 0) {
                    close(peer);
                    return;
                }
                at += (size_t)n;
            }
        close(peer);
    });
    return reader;
}

// The command line of both programs, [MEGABYTES [COUNT]] (default 50 MB,
// 5 messages), and the peer started on it.
struct Run {
    int mb = 50;
    int count = 5;
    int size = 0;
    int fd = -1;
    std::thread writer;

    // false (with the reason printed) when the peer cannot be started.
    bool Start(int argc, char **argv, const char *program)
    {
        mb = argc > 1 ? atoi(argv[1]) : 50;
        count = argc > 2 ? atoi(argv[2]) : 5;
        size = mb << 20;
        fd = benchpeer::Start(size, count, writer);
        if (fd < 0)
            perror(program);
        return fd >= 0;
    }

    // Waits for the peer; prints the result, or what went wrong (1).
    int Finish(const char *label, double ms, long total)
    {
        writer.join();
        if (total != (long)count * size) {
            fprintf(stderr, "%s: read %ld bytes of %ld\n", label, total, (long)count * size);
            return 1;
        }
        printf("%-8s %d x %d MB in %.0f ms (%.0f MB/s)\n", label, count, mb, ms,
               count * mb / (ms / 1e3));
        return 0;
    }
};

} // namespace benchpeer
