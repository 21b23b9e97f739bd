// Runs test code in a forked child with a time limit, so that signal
// handlers, process groups and signals never touch the test runner and a
// broken test fails instead of hanging. The child reports a failure as a
// text (empty means success); assertions are made in the parent.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace forked {

using Clock = std::chrono::steady_clock;

inline int MsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : (int)left.count();
}

// Waits up to limitMs for a child; 1 with its status, 0 on time-out.
inline int WaitPidFor(pid_t pid, int *status, int limitMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid)
            return 1;
        if (r < 0 && errno != EINTR)
            return 0;
        if (Clock::now() >= deadline)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Reads one line (without its newline) within limitMs; false on time-out
// or end of input.
inline bool ReadLineFor(int fd, std::string *line, int limitMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    line->clear();
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        int n = poll(&p, 1, MsLeft(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        char c;
        ssize_t r = read(fd, &c, 1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        if (c == '\n')
            return true;
        line->push_back(c);
    }
}

// Reads until the end of input or until limitMs have passed.
inline std::string ReadAllFor(int fd, int limitMs, bool *complete = nullptr)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    std::string out;
    char buf[4096];
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        int n = poll(&p, 1, MsLeft(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        ssize_t r = read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            if (complete)
                *complete = r == 0;
            return out;
        }
        out.append(buf, r);
    }
    if (complete)
        *complete = false;
    return out;
}

struct Child {
    pid_t pid = -1;
    int messageFd = -1;
};

struct Outcome {
    bool finished = false; // false: killed after the time limit
    int status = 0;        // wait status
    std::string message;   // what the body reported

    bool Ok() const { return finished && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    std::string Describe() const
    {
        if (!finished)
            return "child did not finish in time; " + message;
        if (WIFSIGNALED(status))
            return "child ended by signal " + std::to_string(WTERMSIG(status)) + "; " + message;
        return "child exit " + std::to_string(WEXITSTATUS(status)) + ": " + message;
    }
};

// Starts body in a child. The child exits 0 when body returns an empty
// text, else 1 after passing the text to the parent.
inline Child Start(const std::function<std::string()> &body)
{
    int p[2];
    Child c;
    if (pipe(p) < 0)
        return c;
    fflush(nullptr);
    c.pid = fork();
    if (c.pid == 0) {
        close(p[0]);
        fcntl(p[1], F_SETFD, FD_CLOEXEC);
        std::string m = body();
        if (!m.empty()) {
            ssize_t n = write(p[1], m.data(), m.size());
            (void)n;
        }
        _exit(m.empty() ? 0 : 1);
    }
    close(p[1]);
    c.messageFd = p[0];
    if (c.pid < 0) {
        close(p[0]);
        c.messageFd = -1;
    }
    return c;
}

// Waits for a child started by Start; past the limit it is killed,
// together with its process group when it leads one.
inline Outcome Finish(Child &c, int limitMs = 20000)
{
    Outcome o;
    if (c.pid <= 0) {
        o.message = "fork failed";
        return o;
    }
    o.finished = WaitPidFor(c.pid, &o.status, limitMs);
    if (!o.finished) {
        kill(-c.pid, SIGKILL);
        kill(c.pid, SIGKILL);
        waitpid(c.pid, &o.status, 0);
    }
    // The message was written before the child ended; descendants may
    // still hold the pipe open, so read only what is there.
    fcntl(c.messageFd, F_SETFL, O_NONBLOCK);
    char buf[4096];
    ssize_t n;
    while ((n = read(c.messageFd, buf, sizeof buf)) > 0)
        o.message.append(buf, n);
    close(c.messageFd);
    c.messageFd = -1;
    c.pid = -1;
    return o;
}

inline Outcome Run(const std::function<std::string()> &body, int limitMs = 20000)
{
    Child c = Start(body);
    return Finish(c, limitMs);
}

} // namespace forked

// Inside a forked body: returns the failed condition as the body's report.
#define FORK_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond))                                                                               \
            return std::string(__FILE__ ":") + std::to_string(__LINE__) + ": " #cond;              \
    } while (0)
