/*
 * Runs q9web as a child in a process group of its own, gathers its output through two pipes and
 * talks to it over the loopback interface. Launch forks and sets pid, group and the descriptors,
 * Pump moves waiting output into out and err, and Reap collects the exit status. The functions
 * that wait or read answers keep pumping, so that q9web does not block on a full pipe. Once the
 * process is collected pid becomes -1, but group is kept for finding and killing children left
 * behind.
 */
#include "tests/lib/webprocess.h"

#include "tests/lib/childprocess.h"
#include "tests/lib/devtoolsbrowser.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as no limit. Fractions are cut off, so 0.9 ms
// left counts as expired.
int MsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : (int)left.count();
}

Clock::time_point After(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// A port nobody listens on right now (the kernel's choice).
int FreePort()
{
    // The socket is closed again before q9web binds the port, so another process can take it in
    // between; Start retries for that case. A result of 0 means failure.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, (sockaddr *)&a, sizeof a) == 0 && getsockname(fd, (sockaddr *)&a, &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// Reads what is there without waiting; false at the end of the stream.
bool ReadAvailable(int fd, std::string *into)
{
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            into->append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing more to read for now gives true; the end of the stream or a real error gives
        // false. This needs a non-blocking fd, or read would wait once the data ran out.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The parent and the process group of a process from /proc/<pid>/stat.
bool StatOf(pid_t p, pid_t *parent, pid_t *group)
{
    std::string stat = ReadFile("/proc/" + std::to_string(p) + "/stat");
    // The command name stands in parentheses and may hold blanks or parentheses itself, so the
    // fields start after the last one: "7 (a) b) S 1 7" gives parent 1 and group 7.
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long pp = 0, pg = 0;
    if (!(fields >> state >> pp >> pg))
        return false;
    // A zombie has ended and just waits to be collected, so it does not count as a living child or
    // group member.
    if (state == "Z" || state == "X")
        return false;
    *parent = (pid_t)pp;
    *group = (pid_t)pg;
    return true;
}

std::vector<pid_t> AllProcesses()
{
    std::vector<pid_t> all;
    DIR *d = opendir("/proc");
    if (!d)
        return all;
    while (dirent *e = readdir(d)) {
        char *end = nullptr;
        long n = strtol(e->d_name, &end, 10);
        if (n > 0 && end && !*end)
            all.push_back((pid_t)n);
    }
    closedir(d);
    return all;
}

} // namespace

WebProcess::WebProcess(std::string b) : binary(std::move(b)) {}

WebProcess::~WebProcess()
{
    if (pid > 0 && !Stop(5000))
        ADD_FAILURE() << "q9web had to be killed";
    KillGroup();
    CloseOutput();
}

void WebProcess::SetEnv(const std::string &name, const std::string &value)
{
    for (auto &v : env)
        if (v.first == name) {
            v.second = value;
            return;
        }
    env.emplace_back(name, value);
}

std::vector<std::string> WebProcess::UserArgs()
{
    if (geteuid() == 0)
        return {"-U", "nobody"};
    return {};
}

// pid and group are overwritten here, so an earlier process must have been collected before. A
// negative stdinFd gives q9web /dev/null as input. A failure goes to error if given, else to the
// test.
bool WebProcess::Launch(const std::vector<std::string> &args, int stdinFd, std::string *error)
{
    CloseOutput();
    out.clear();
    err.clear();
    exitStatus = -1;
    termSignal = 0;
    std::vector<std::string> words = {binary};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into words, which must not change until execve. The lists are built
    // before the fork so that the child need not allocate them.
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);

    std::vector<std::string> vars;
    for (char **e = environ; *e; ++e) {
        std::string v(*e);
        bool replaced = false;
        // Comparing with the "=" included keeps a variable HOME from also replacing HOMEDIR.
        for (auto &mine : env)
            replaced = replaced || v.compare(0, mine.first.size() + 1, mine.first + "=") == 0;
        if (!replaced)
            vars.push_back(v);
    }
    for (auto &mine : env)
        vars.push_back(mine.first + "=" + mine.second);
    std::vector<char *> envp;
    for (auto &v : vars)
        envp.push_back(&v[0]);
    envp.push_back(nullptr);

    int o[2], e[2];
    int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nullFd < 0 || pipe2(o, O_CLOEXEC) < 0 || pipe2(e, O_CLOEXEC) < 0) {
        std::string why = std::string("cannot set up q9web's output: ") + strerror(errno);
        if (error)
            *error = why;
        else
            ADD_FAILURE() << why;
        return false;
    }
    pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
        childprocess::Prepare(parent);
        // With a group of its own, q9web and its children can be signalled together without
        // hitting the test program.
        setpgid(0, 0);
        dup2(stdinFd >= 0 ? stdinFd : nullFd, 0);
        dup2(o[1], 1);
        dup2(e[1], 2);
        childprocess::CloseFromThree();
        // The directory changes before execve, so a relative binary path is looked up from there.
        // Status 126 means that chdir failed, 127 that execve did; _exit skips the test program's
        // exit handlers.
        if (!directory.empty() && chdir(directory.c_str()) < 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int forkErrno = errno;
    close(nullFd);
    // While the parent held the write ends, the pipes would not report their end.
    close(o[1]);
    close(e[1]);
    if (child < 0) {
        close(o[0]);
        close(e[0]);
        std::string why = std::string("cannot fork q9web: ") + strerror(forkErrno);
        if (error)
            *error = why;
        else
            ADD_FAILURE() << why;
        return false;
    }
    setpgid(child, child); // either side may be first
    pid = group = child;
    outFd = o[0];
    errFd = e[0];
    fcntl(outFd, F_SETFL, O_NONBLOCK);
    fcntl(errFd, F_SETFL, O_NONBLOCK);
    // This descriptor becomes readable when the process ends, which wakes poll. If the call fails
    // it is -1; poll ignores negative descriptors and Reap falls back to short sleeps.
    pidFd = (int)syscall(SYS_pidfd_open, child, 0);
    return true;
}

bool WebProcess::Start(const std::vector<std::string> &args, std::string *error)
{
    // The browser's pages of an earlier server are not this one's.
    DevToolsBrowser::NewServer();
    std::string why;
    for (int attempt = 0; attempt < 8; ++attempt) {
        port = FreePort();
        std::vector<std::string> all = {"-w", std::to_string(port)};
        bool hasUser = false;
        // The prefix test accepts "-U" with a separate name as well as "-Unobody"; the default
        // user is then left out.
        for (auto &a : args)
            hasUser = hasUser || a.compare(0, 2, "-U") == 0;
        if (!hasUser)
            for (auto &a : UserArgs())
                all.push_back(a);
        all.insert(all.end(), args.begin(), args.end());
        if (!Launch(all, -1, error))
            return false;
        if (WaitForOutput("Version: Q9Web/"))
            return true;
        if (Running()) {
            why = "no banner in time";
            break;
        }
        why = "q9web ended with status " + std::to_string(exitStatus) + ":\n" + out + err;
        // Someone took the port in between: try another.
        if (out.find("is already in use") == std::string::npos)
            break;
    }
    KillGroup();
    Reap(5000);
    if (error)
        *error = why;
    else
        ADD_FAILURE() << why;
    return false;
}

// True means that the process ended within the limit, whatever its status. False covers both a
// failed launch and a process killed at the limit.
bool WebProcess::RunToEnd(const std::vector<std::string> &args, int limitMs, int stdinFd)
{
    if (!Launch(args, stdinFd))
        return false;
    if (WaitForExit(limitMs))
        return true;
    KillGroup();
    Reap(5000);
    return false;
}

// Reads q9web's output for at most waitMs (0: only what is there), and
// notices its end.
void WebProcess::Pump(int waitMs)
{
    struct pollfd p[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {pidFd, POLLIN, 0}};
    int n = poll(p, 3, waitMs);
    if (n <= 0)
        return;
    // POLLHUP counts too, because a pipe whose writers are gone may still hold data. The result
    // for pidFd is not looked at: it just cuts the wait short, and the caller asks waitpid.
    if (outFd >= 0 && (p[0].revents & (POLLIN | POLLHUP)) && !ReadAvailable(outFd, &out)) {
        close(outFd);
        outFd = -1;
    }
    if (errFd >= 0 && (p[1].revents & (POLLIN | POLLHUP)) && !ReadAvailable(errFd, &err)) {
        close(errFd);
        errFd = -1;
    }
}

// Collects the ended process; false when it has not ended within limitMs.
bool WebProcess::Reap(int limitMs)
{
    if (pid <= 0)
        return true;
    auto deadline = After(limitMs);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            // A process killed by SIGKILL gives exitStatus -1 and termSignal 9; one that exits
            // with 3 gives 3 and 0.
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            pid = -1;
            // An ended process leaves pidFd readable, so it is closed before the drain below,
            // where it would make each Pump return at once.
            if (pidFd >= 0)
                close(pidFd);
            pidFd = -1;
            // What is still in the pipes (children may hold them a little
            // longer; the wait is bounded).
            auto drain = After(5000);
            while ((outFd >= 0 || errFd >= 0) && MsLeft(drain) > 0)
                Pump(MsLeft(drain));
            return true;
        }
        if (r < 0 && errno != EINTR) {
            pid = -1;
            return true;
        }
        int left = MsLeft(deadline);
        if (!left)
            return false;
        if (pidFd >= 0) {
            Pump(left);
        } else {
            struct timespec ts = {0, 5000000};
            nanosleep(&ts, nullptr);
        }
    }
}

bool WebProcess::WaitForOutput(const std::string &text, int count, int limitMs)
{
    auto deadline = After(limitMs);
    for (;;) {
        int seen = 0;
        // The output since Launch is counted anew, so text from before this call counts too.
        // Stepping by one finds overlapping matches: "aa" occurs twice in "aaa".
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
            ++seen;
        if (seen >= count)
            return true;
        if (pid <= 0)
            return false;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            pid = -1;
            auto drain = After(5000);
            while ((outFd >= 0 || errFd >= 0) && MsLeft(drain) > 0)
                Pump(MsLeft(drain));
            // Count again, since the last output may hold the text; if it does not, pid being -1
            // ends the wait.
            continue;
        }
        int left = MsLeft(deadline);
        if (!left)
            return false;
        Pump(left < 200 ? left : 200);
    }
}

bool WebProcess::WaitForExit(int limitMs) { return Reap(limitMs); }

bool WebProcess::WaitForChildren(int limitMs)
{
    auto deadline = After(limitMs);
    while (!Children().empty()) {
        int left = MsLeft(deadline);
        if (!left)
            return false;
        // Output wakes the wait early; a child's end is looked for again
        // at least every 10 ms.
        Pump(left < 10 ? left : 10);
    }
    Pump(0);
    return true;
}

bool WebProcess::Stop(int limitMs)
{
    if (pid <= 0)
        return true;
    // SIGTERM goes to q9web alone, not to its group, so GroupGone can show afterwards whether its
    // children ended as well. Past the limit the whole group is killed.
    kill(pid, SIGTERM);
    if (Reap(limitMs))
        return true;
    KillGroup();
    Reap(5000);
    return false;
}

// Without the pid test, kill with -1 would signal every process the user may reach.
bool WebProcess::Signal(int sig) const { return pid > 0 && kill(pid, sig) == 0; }

void WebProcess::KillGroup()
{
    if (group > 0 && !GroupGone())
        kill(-group, SIGKILL);
}

void WebProcess::CloseOutput()
{
    for (int *fd : {&outFd, &errFd, &pidFd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

int WebProcess::Connect() const
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, (sockaddr *)&a, sizeof a) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool WebProcess::SendAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed connection into an error here instead of a SIGPIPE, which by
        // default ends the program. After a short send the loop goes on from done.
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The limit covers the whole answer, and what arrived by then is returned. complete means that the
// connection ended, by a close or a read error; lengths in the head are not checked.
std::string WebProcess::ReadAnswer(int fd, int limitMs, bool *complete)
{
    auto deadline = After(limitMs);
    std::string answer;
    if (complete)
        *complete = false;
    for (;;) {
        struct pollfd p[3] = {{fd, POLLIN, 0}, {outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        int n = poll(p, 3, MsLeft(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return answer;
        if (p[1].revents || p[2].revents)
            Pump(0);
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buf[4096];
        ssize_t r = read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            if (complete)
                *complete = true;
            return answer;
        }
        answer.append(buf, r);
    }
}

// Unlike in ReadAnswer, the limit starts afresh at each poll, so a long stream may take longer in
// total. True needs a proper end of stream; false also results when take refuses a block.
bool WebProcess::ReadStream(int fd, const std::function<bool(const char *, size_t)> &take,
                            int limitMs)
{
    std::vector<char> buf(64 * 1024);
    for (;;) {
        struct pollfd p[3] = {{fd, POLLIN, 0}, {outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        int n = poll(p, 3, limitMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (p[1].revents || p[2].revents)
            Pump(0);
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        ssize_t r = read(fd, buf.data(), buf.size());
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return r == 0;
        if (!take(buf.data(), (size_t)r))
            return false;
    }
}

std::string WebProcess::Request(const std::string &raw, int limitMs)
{
    int fd = Connect();
    if (fd < 0)
        return "";
    std::string answer;
    if (SendAll(fd, raw))
        answer = ReadAnswer(fd, limitMs);
    close(fd);
    return answer;
}

std::vector<pid_t> WebProcess::Children() const
{
    std::vector<pid_t> children;
    if (pid <= 0)
        return children;
    for (pid_t p : AllProcesses()) {
        pid_t parent = 0, pgrp = 0;
        if (StatOf(p, &parent, &pgrp) && parent == pid)
            children.push_back(p);
    }
    return children;
}

// The line lists several user ids and atoi takes the first, the real one. -1 means that no such
// line could be read, as when the process is gone.
int WebProcess::UidOf(pid_t p)
{
    std::istringstream status(ReadFile("/proc/" + std::to_string(p) + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 4, "Uid:") == 0)
            return atoi(line.c_str() + 4);
    return -1;
}

// VmHWM is the peak resident size: "VmHWM: 1234 kB" gives 1234.
long WebProcess::PeakKb(pid_t p)
{
    std::istringstream status(ReadFile("/proc/" + std::to_string(p) + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return atol(line.c_str() + 6);
    return -1;
}

// Looks for the group number rather than for parents, so children are found even after q9web was
// collected. With nothing launched yet the answer is true.
bool WebProcess::GroupGone() const
{
    if (group <= 0)
        return true;
    for (pid_t p : AllProcesses()) {
        pid_t parent = 0, pgrp = 0;
        if (StatOf(p, &parent, &pgrp) && pgrp == group)
            return false;
    }
    return true;
}
