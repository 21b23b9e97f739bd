// The floor of the diff benchmark: the least a line comparison of two
// files must do. It reads both files through a small buffer, hashes every
// line once and compares the hashes position by position; it finds no
// moved or shifted lines, confirms nothing and writes nothing. Prints the
// milliseconds this took and how many positions hold different hashes.
//
//   diff_floor FILE1 FILE2
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The hash of every line, as the engine computes it.
bool LineHashes(const char *path, std::vector<unsigned> *hashes)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return false;
    char buf[4096];
    unsigned h = 0;
    bool open = false;
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
        for (ssize_t i = 0; i < n; ++i) {
            h = h * 293 + (unsigned char)buf[i];
            open = true;
            if (buf[i] == '\n') {
                hashes->push_back(h);
                h = 0;
                open = false;
            }
        }
    }
    if (open)
        hashes->push_back(h);
    close(fd);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: diff_floor FILE1 FILE2\n");
        return 2;
    }
    double start = Now();
    std::vector<unsigned> a, b;
    if (!LineHashes(argv[1], &a) || !LineHashes(argv[2], &b)) {
        perror("read");
        return 1;
    }
    long differ = 0;
    for (size_t i = 0; i < a.size() || i < b.size(); ++i)
        differ += !(i < a.size() && i < b.size() && a[i] == b[i]);
    double ms = Now() - start;
    printf("%.1f ms, %ld lines differ\n", ms, differ);
    return 0;
}
