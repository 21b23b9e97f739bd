// The floor of the large-message read benchmark: the least reading the
// same messages needs. Each header is read, then the payload straight
// into one buffer of its size with blocking reads; nothing is parsed.
//
//   largeread_floor [MEGABYTES [COUNT]]     (default: 50 MB, 5 messages)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/largeread_peer.h"

namespace {

bool ReadAll(int fd, char *p, size_t n)
{
    while (n) {
        ssize_t r = read(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= (size_t)r;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int mb = argc > 1 ? atoi(argv[1]) : 50;
    int count = argc > 2 ? atoi(argv[2]) : 5;
    int size = mb << 20;
    std::thread writer;
    int fd = benchpeer::Start(size, count, writer);
    if (fd < 0) {
        perror("largeread_floor");
        return 1;
    }
    std::vector<char> payload(size);
    double start = benchpeer::NowMs();
    long total = 0;
    for (int i = 0; i < count; ++i) {
        unsigned char header[5];
        if (!ReadAll(fd, (char *)header, 5))
            break;
        uint32_t length = header[1] | header[2] << 8 | header[3] << 16 | (uint32_t)header[4] << 24;
        if (length > payload.size() || !ReadAll(fd, payload.data(), length))
            break;
        total += length;
    }
    double ms = benchpeer::NowMs() - start;
    writer.join();
    close(fd);
    if (total != (long)count * size) {
        fprintf(stderr, "largeread_floor: read %ld bytes of %ld\n", total, (long)count * size);
        return 1;
    }
    printf("floor:   %d x %d MB in %.0f ms (%.0f MB/s)\n", count, mb, ms, count * mb / (ms / 1e3));
    return 0;
}
