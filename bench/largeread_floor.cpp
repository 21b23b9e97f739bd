// The floor of the large-message read benchmark: the least reading the
// same messages needs. Each header is read, then the payload straight
// into one buffer of its size with blocking reads; nothing is parsed.
//
//   largeread_floor [MEGABYTES [COUNT]]     (default: 50 MB, 5 messages)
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
    benchpeer::Run run;
    if (!run.Start(argc, argv, "largeread_floor"))
        return 1;
    std::vector<char> payload(run.size);
    double start = benchpeer::NowMs();
    long total = 0;
    for (int i = 0; i < run.count; ++i) {
        unsigned char header[5];
        if (!ReadAll(run.fd, (char *)header, 5))
            break;
        uint32_t length = header[1] | header[2] << 8 | header[3] << 16 | (uint32_t)header[4] << 24;
        if (length > payload.size() || !ReadAll(run.fd, payload.data(), length))
            break;
        total += length;
    }
    double ms = benchpeer::NowMs() - start;
    close(run.fd);
    return run.Finish("floor:", ms, total);
}
