// Requests one page over and over and prints how fast it came: pages per
// second and the median and 99th-percentile time of one request. It
// drives q9web and the floor program alike (bench/run_page_bench.sh).
//
//   page_bench PORT TARGET COUNT CONCURRENCY LABEL
//   page_bench PORT TARGET --save FILE       (one answer, written to FILE)
//
// With PAGE_BENCH_REFERER=1 in the environment each request names a page
// of the same origin as its Referer (a form page asks for that).
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double NowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// One whole request; false when the answer is not a 200 page.
bool Fetch(int port, const std::string &request, std::string &answer)
{
    answer.clear();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons((uint16_t)port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, (sockaddr *)&sa, sizeof sa) == 0;
    for (size_t done = 0; ok && done < request.size();) {
        ssize_t n = write(fd, request.data() + done, request.size() - done);
        ok = n > 0;
        done += ok ? (size_t)n : 0;
    }
    char buf[65536];
    ssize_t n;
    while (ok && (n = read(fd, buf, sizeof buf)) > 0)
        answer.append(buf, (size_t)n);
    close(fd);
    return ok && answer.compare(0, 12, "HTTP/1.0 200") == 0;
}

double Percentile(std::vector<double> &v, double p)
{
    std::sort(v.begin(), v.end());
    size_t i = (size_t)(p * (double)(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: page_bench PORT TARGET COUNT CONCURRENCY LABEL\n"
                        "       page_bench PORT TARGET --save FILE\n");
        return 2;
    }
    int port = atoi(argv[1]);
    std::string origin = std::string("127.0.0.1:") + argv[1];
    std::string request = std::string("GET ") + argv[2] + " HTTP/1.0\r\nHost: " + origin + "\r\n";
    const char *referer = getenv("PAGE_BENCH_REFERER");
    if (referer && !strcmp(referer, "1"))
        request += "Referer: http://" + origin + "/\r\n";
    request += "\r\n";
    if (!strcmp(argv[3], "--save") && argc == 5) {
        std::string answer;
        if (!Fetch(port, request, answer)) {
            fprintf(stderr, "page_bench: no page from port %d:\n%s\n", port, answer.c_str());
            return 1;
        }
        std::ofstream(argv[4], std::ios::binary) << answer;
        return 0;
    }
    if (argc != 6)
        return 2;
    int count = atoi(argv[3]), workers = atoi(argv[4]);
    std::vector<double> times;
    times.reserve((size_t)count);
    std::mutex lock;
    std::atomic<int> next(0), failed(0);
    size_t bytes = 0;
    double start = NowMs();
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            std::string answer;
            while (next++ < count) {
                double t0 = NowMs();
                bool ok = Fetch(port, request, answer);
                double ms = NowMs() - t0;
                std::lock_guard<std::mutex> hold(lock);
                times.push_back(ms);
                bytes = answer.size();
                if (!ok)
                    ++failed;
            }
        });
    for (std::thread &t : threads)
        t.join();
    double wall = (NowMs() - start) / 1e3;
    printf("%-8s concurrency %d: %d pages of %zu bytes, %.1f pages/s, median %.2f ms, "
           "99th percentile %.2f ms",
           argv[5], workers, count, bytes, count / wall, Percentile(times, 0.5),
           Percentile(times, 0.99));
    if (failed)
        printf(", %d failed", failed.load());
    printf("\n");
    return failed ? 1 : 0;
}
