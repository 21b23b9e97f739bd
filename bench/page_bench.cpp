// Requests one page over and over and prints how fast it came: pages per
// second and the median and 99th-percentile time of one request. It
// drives q9web and the floor program alike (bench/run_pages_bench.sh and
// the run_*_bench.sh scripts).
//
//   page_bench PORT TARGET COUNT CONCURRENCY LABEL COPY [PORT...]
//   page_bench PORT TARGET --save FILE       (one answer, written to FILE)
//
// Every timed answer must be the page COPY holds (the whole answer, head
// and all), with what changes from run to run masked in both as
// bench/page_check.py masks it: each given PORT (and the PORT asked)
// after "127.0.0.1:" or in the cookie name "Q9W", and the value of every
// link's cache token. The first request that fails, or whose answer is
// not the page, ends the run: it prints why on standard error, with
// LABEL, prints no figures and exits 1.
//
// The check of an answer runs in the worker after the request's time is
// taken, so the median and 99th percentile leave it out; the time the
// checks took is taken out of the pages per second too (exactly at
// concurrency 1; at concurrency N each worker's share, the checks' total
// divided by N).
//
// With PAGE_BENCH_REFERER=1 in the environment each request names a page
// of the same origin as its Referer (a form page asks for that).
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <sstream>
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

// One whole request; false, with the reason in `why`, when it could not be
// made or the answer is not a 200 page.
bool Fetch(int port, const std::string &request, std::string &answer, std::string &why)
{
    answer.clear();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        why = std::string("no socket: ") + strerror(errno);
        return false;
    }
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons((uint16_t)port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const char *step = "connect";
    bool ok = connect(fd, (sockaddr *)&sa, sizeof sa) == 0;
    for (size_t done = 0; ok && done < request.size();) {
        step = "write";
        ssize_t n = write(fd, request.data() + done, request.size() - done);
        ok = n > 0;
        done += ok ? (size_t)n : 0;
    }
    char buf[65536];
    ssize_t n = 0;
    while (ok && (n = read(fd, buf, sizeof buf)) > 0)
        answer.append(buf, (size_t)n);
    if (ok && n < 0) {
        step = "read";
        ok = false;
    }
    if (!ok)
        why = std::string(step) + ": " + strerror(errno);
    close(fd);
    if (ok && answer.compare(0, 12, "HTTP/1.0 200") != 0) {
        why = "not a 200 page: " + answer.substr(0, answer.find_first_of("\r\n", 0));
        ok = false;
    }
    return ok;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where `what` stands in `s` from `at` on; npos when nowhere.
size_t Find(const std::string &s, size_t at, const std::string &what)
{
    const void *p = memmem(s.data() + at, s.size() - at, what.data(), what.size());
    return p ? (size_t)((const char *)p - s.data()) : std::string::npos;
}

size_t FindByte(const std::string &s, size_t at, char c)
{
    const void *p = memchr(s.data() + at, c, s.size() - at);
    return p ? (size_t)((const char *)p - s.data()) : std::string::npos;
}

// What changes from run to run on a page, written as fixed names, as
// bench/page_check.py's normalize writes it: first the ports, then the
// cache tokens.
class PageMask {
  public:
    explicit PageMask(std::vector<std::string> p) : ports(std::move(p)) {}

    void Apply(const std::string &in, std::string &out) const
    {
        Ports(in, out);
        Tokens(out);
    }

  private:
    // Each port after "127.0.0.1:" or "Q9W", not followed by a digit,
    // written as "PORT".
    void Ports(const std::string &in, std::string &out) const
    {
        static const std::string kLeads[] = {"127.0.0.1:", "Q9W"};
        // Where each lead stands next; searched again once passed.
        size_t next[] = {Find(in, 0, kLeads[0]), Find(in, 0, kLeads[1])};
        out.clear();
        size_t at = 0;
        for (;;) {
            size_t lead = std::string::npos, digits = 0;
            for (size_t i = 0; i < 2; ++i) {
                if (next[i] < at)
                    next[i] = Find(in, at, kLeads[i]);
                if (next[i] < lead) {
                    lead = next[i];
                    digits = lead + kLeads[i].size();
                }
            }
            if (lead == std::string::npos)
                break;
            size_t end = digits;
            while (end < in.size() && IsDigit(in[end]))
                ++end;
            out.append(in, at, digits - at);
            at = digits;
            if (IsPort(in, digits, end)) {
                out += "PORT";
                at = end;
            }
        }
        out.append(in, at, std::string::npos);
    }

    bool IsPort(const std::string &in, size_t from, size_t to) const
    {
        for (const std::string &p : ports)
            if (p.size() == to - from && in.compare(from, to - from, p) == 0)
                return true;
        return false;
    }

    static bool Ends(char c) { return c == '@' || c == '&' || c == '"' || c == '\\'; }

    // The length of the cache token's lead ("&c=", "&amp;c=" or "\x26c=")
    // at `at`; 0 when none stands there.
    static size_t TokenLead(const std::string &s, size_t at)
    {
        static const std::string kLeads[] = {"&c=", "&amp;c=", "\\x26c="};
        for (const std::string &l : kLeads)
            if (s.compare(at, l.size(), l) == 0)
                return l.size();
        return 0;
    }

    // Where the value of a token whose lead stands at `at` ends (at "@",
    // "&", a double quote or a backslash, at most 13 bytes on); npos when
    // no token stands there.
    static size_t TokenEnd(const std::string &s, size_t at)
    {
        size_t lead = TokenLead(s, at);
        if (!lead)
            return std::string::npos;
        size_t value = at + lead, end = value;
        while (end < s.size() && end - value <= 13 && !Ends(s[end]))
            ++end;
        return end < s.size() && end - value <= 13 && Ends(s[end]) ? end : std::string::npos;
    }

    // Every token's value left out, in place.
    static void Tokens(std::string &s)
    {
        char *p = &s[0];
        size_t w = 0, r = 0, size = s.size();
        // Where the next "&" and backslash stand; searched again once passed.
        size_t amp = FindByte(s, 0, '&'), slash = FindByte(s, 0, '\\');
        for (;;) {
            if (amp < r)
                amp = FindByte(s, r, '&');
            if (slash < r)
                slash = FindByte(s, r, '\\');
            size_t at = std::min(amp, slash);
            if (at == std::string::npos)
                break;
            // The bytes up to `keep` stay, those from there to `end` go.
            size_t end = TokenEnd(s, at), keep = at + 1;
            if (end == std::string::npos)
                end = keep;
            else
                keep = at + TokenLead(s, at);
            memmove(p + w, p + r, keep - r);
            w += keep - r;
            r = end;
        }
        memmove(p + w, p + r, size - r);
        s.resize(w + size - r);
    }

    std::vector<std::string> ports;
};

// Where the masked answer first differs from the masked copy.
std::string Difference(const std::string &got, const std::string &copy)
{
    size_t at = 0;
    while (at < got.size() && at < copy.size() && got[at] == copy[at])
        ++at;
    size_t from = at < 60 ? 0 : at - 60;
    char head[160];
    snprintf(head, sizeof head, "the answer (%zu bytes masked) is not the page (%zu) from byte %zu:",
             got.size(), copy.size(), at + 1);
    return std::string(head) + "\n  answer: " + got.substr(from, 120) +
           "\n  page:   " + copy.substr(from, 120);
}

double Percentile(std::vector<double> &v, double p)
{
    std::sort(v.begin(), v.end());
    size_t i = (size_t)(p * (double)(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

bool ReadFile(const char *path, std::string &data)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    data = text.str();
    return (bool)in;
}

// The timed run: `count` requests from `workers` threads, every answer
// checked against `copy` (masked).
class TimedRun {
  public:
    TimedRun(int port, const std::string &request, const PageMask &mask, const std::string &copy)
        : port(port), request(request), mask(mask), copy(copy)
    {
    }

    // False, with the first failure in `failure`, when a request failed or
    // an answer was not the page.
    bool Run(int count, int workers)
    {
        times.reserve((size_t)count);
        double start = NowMs();
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([this, count] { Work(count); });
        for (std::thread &t : threads)
            t.join();
        wallMs = NowMs() - start - checkMs / workers;
        return failure.empty();
    }

    void Print(const char *label, int count, int workers)
    {
        printf("%-8s concurrency %d: %d pages of %zu bytes, %.1f pages/s, median %.2f ms, "
               "99th percentile %.2f ms\n",
               label, workers, count, bytes, count / (wallMs / 1e3), Percentile(times, 0.5),
               Percentile(times, 0.99));
    }

    std::string failure;

  private:
    void Work(int count)
    {
        std::string answer, masked, why;
        for (int n; (n = next++) < count && !stop;) {
            double t0 = NowMs();
            bool ok = Fetch(port, request, answer, why);
            double t1 = NowMs();
            if (ok) {
                mask.Apply(answer, masked);
                if (masked != copy) {
                    why = Difference(masked, copy);
                    ok = false;
                }
            }
            std::lock_guard<std::mutex> hold(lock);
            times.push_back(t1 - t0);
            checkMs += NowMs() - t1;
            bytes = answer.size();
            if (!ok && failure.empty())
                failure = "request " + std::to_string(n + 1) + " of " + std::to_string(count) +
                          ": " + why;
            stop = stop || !ok;
        }
    }

    int port;
    const std::string &request;
    const PageMask &mask;
    const std::string &copy;
    std::mutex lock;
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::vector<double> times;
    double checkMs = 0, wallMs = 0;
    size_t bytes = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const char *usage = "usage: page_bench PORT TARGET COUNT CONCURRENCY LABEL COPY [PORT...]\n"
                        "       page_bench PORT TARGET --save FILE\n";
    if (argc < 5) {
        fputs(usage, stderr);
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
        std::string answer, why;
        if (!Fetch(port, request, answer, why)) {
            fprintf(stderr, "page_bench: no page from port %d: %s\n%s\n", port, why.c_str(),
                    answer.c_str());
            return 1;
        }
        std::ofstream(argv[4], std::ios::binary) << answer;
        return 0;
    }
    int count = argc >= 7 ? atoi(argv[3]) : 0, workers = argc >= 7 ? atoi(argv[4]) : 0;
    if (count < 1 || workers < 1) {
        fputs(usage, stderr);
        return 2;
    }
    std::string page, copy;
    if (!ReadFile(argv[6], page)) {
        fprintf(stderr, "page_bench: cannot read the page %s\n", argv[6]);
        return 2;
    }
    std::vector<std::string> ports(argv + 7, argv + argc);
    ports.push_back(argv[1]);
    PageMask mask(ports);
    mask.Apply(page, copy);
    TimedRun run(port, request, mask, copy);
    if (!run.Run(count, workers)) {
        fprintf(stderr, "%s concurrency %d: %s\n", argv[5], workers, run.failure.c_str());
        return 1;
    }
    run.Print(argv[5], count, workers);
    return 0;
}
