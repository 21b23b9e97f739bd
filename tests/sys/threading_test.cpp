#include "sys/threading.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <vector>

#include "support/errorsink.h"
#include "tests/sys/forked.h"

// Everything that builds a Threading, installs handlers or sends signals
// runs in a forked child (forked::Run), so that the test runner itself is
// never touched; every wait there is bounded.

namespace {

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int CountOf(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::string ShutdownLine(int pid)
{
    return "Error info:\n\tProcess " + std::to_string(pid) +
           " terminated normally during server shutdown.\n";
}

std::string SignalLine(int pid, int sig)
{
    return "Error error:\n\tProcess " + std::to_string(pid) + " exited on a signal " +
           std::to_string(sig) + "!\n";
}

// Sends standard error (where AssertLog reports) to a file.
bool LogTo(const std::string &path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return false;
    dup2(fd, 2);
    close(fd);
    return true;
}

// The listening socket belongs to the server process only.
class TestProcess : public Process {
  public:
    void Child() override
    {
        if (listenFd >= 0)
            close(listenFd);
        listenFd = -1;
    }
    void Cancel() override
    {
        ++cancels;
        if (listenFd >= 0)
            close(listenFd);
        listenFd = -1;
    }

    int listenFd = -1;
    int cancels = 0;
};

// One connection: reads a command byte, answers with its process id and
// then does what the byte says.
class Connection : public Thread {
  public:
    explicit Connection(int f) : fd(f) {}
    ~Connection() override { close(fd); }

    void Run() override
    {
        char c = 0;
        if (read(fd, &c, 1) != 1)
            return;
        std::string line = std::to_string(getpid()) + "\n";
        if (write(fd, line.data(), line.size()) < 0)
            return;
        switch (c) {
        case 'k': // killed by a signal
            raise(SIGKILL);
            break;
        case 'u': // ended by a signal that is not SIGKILL
            raise(SIGUSR1);
            break;
        case 't': // ended by SIGTERM
            raise(SIGTERM);
            break;
        case 'x': // exits with a failure status
            _exit(3);
        case 'h': // asks the server to restart
            Threading::current->Restart();
            WaitForClose();
            break;
        case 'c': // asks the server to stop
            Threading::current->Cancel();
            WaitForClose();
            break;
        case 'w': // stays until the client closes
            WaitForClose();
            break;
        case 's': { // after one more byte, ends once the server sleeps
            char go;
            if (read(fd, &go, 1) != 1)
                return;
            while (!Sleeping(getppid()))
                sched_yield();
            break;
        }
        default: // returns at once
            break;
        }
    }

  private:
    static bool Sleeping(int pid)
    {
        std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        size_t paren = stat.rfind(')');
        return paren != std::string::npos && stat.substr(paren + 2, 1) == "S";
    }

    void WaitForClose()
    {
        char buf[64];
        while (read(fd, buf, sizeof buf) > 0) {
        }
    }

    int fd;
};

int Listen(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un sa = {};
    sa.sun_family = AF_UNIX;
    snprintf(sa.sun_path, sizeof sa.sun_path, "%s", path.c_str());
    if (fd < 0 || bind(fd, (struct sockaddr *)&sa, sizeof sa) < 0 || listen(fd, 16) < 0)
        return -1;
    return fd;
}

int Connect(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un sa = {};
    sa.sun_family = AF_UNIX;
    snprintf(sa.sun_path, sizeof sa.sun_path, "%s", path.c_str());
    if (fd < 0 || connect(fd, (struct sockaddr *)&sa, sizeof sa) < 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

void WriteLine(int fd, const std::string &line)
{
    std::string s = line + "\n";
    ssize_t n = write(fd, s.data(), s.size());
    (void)n;
}

// The accept loop as the server runs it.
std::string AcceptLoop(Threader *threader, TestProcess &proc)
{
    for (;;) {
        if (threader->cancelled) {
            threader->StopChildren();
            return "";
        }
        if (threader->restarted)
            return "";
        int ready = threader->Wait(proc.listenFd);
        if (ready < 0)
            return std::string("wait failed: ") + strerror(errno);
        if (!ready)
            continue;
        int c = accept4(proc.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0)
            threader->Launch(new Connection(c));
    }
}

int NoChildLeft()
{
    int status;
    return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// A server in a forked child, and the client side of it.
class ServerTest : public testing::Test {
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/q9thr-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        sock = dir + "/s";
        log = dir + "/log";
        int p[2], c[2];
        ASSERT_EQ(pipe(p), 0);
        ASSERT_EQ(pipe(c), 0);
        statusRead = p[0];
        statusWrite = p[1];
        controlRead = c[0];
        controlWrite = c[1];
    }
    void TearDown() override
    {
        for (int fd : clients)
            close(fd);
        if (server.pid > 0)
            forked::Finish(server, 1000);
        for (int fd : {statusRead, statusWrite, controlRead, controlWrite})
            if (fd >= 0)
                close(fd);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    // Starts the server with the given mode. After its loop it reports
    // the flags and whether a child was left; after a restart it waits
    // for the control pipe to close, then stops its children.
    void StartServer(int mode)
    {
        server = forked::Start([this, mode]() -> std::string {
            close(statusRead);
            close(controlWrite);
            FORK_CHECK(LogTo(log));
            TestProcess proc;
            proc.listenFd = Listen(sock);
            FORK_CHECK(proc.listenFd >= 0);
            Threading threading(mode, &proc);
            FORK_CHECK(Threading::current == threading.threader);
            WriteLine(statusWrite,
                      "ready " + std::to_string(getpid()) + " " + std::to_string(getpgrp()));
            std::string failed = AcceptLoop(threading.threader, proc);
            FORK_CHECK(failed.empty());
            Threader *t = threading.threader;
            WriteLine(statusWrite, "end cancelled=" + std::to_string(t->cancelled) +
                                       " restarted=" + std::to_string(t->restarted) +
                                       " cancels=" + std::to_string(proc.cancels) +
                                       " nochild=" + std::to_string(NoChildLeft()));
            if (t->restarted) {
                char b;
                while (read(controlRead, &b, 1) > 0) {
                }
                t->StopChildren();
            }
            return "";
        });
        ASSERT_GT(server.pid, 0);
        close(statusWrite);
        statusWrite = -1;
        close(controlRead);
        controlRead = -1;
        std::string line;
        ASSERT_TRUE(forked::ReadLineFor(statusRead, &line, 10000)) << "server did not start";
        ASSERT_EQ(line, "ready " + std::to_string(server.pid) + " " + std::to_string(server.pid))
            << "the server leads its own process group";
    }

    // Opens a connection, sends the command byte and returns the pid of
    // the process that serves it.
    int Open(char command, int *fdOut = nullptr)
    {
        int fd = Connect(sock);
        EXPECT_GE(fd, 0);
        if (fd < 0)
            return -1;
        clients.push_back(fd);
        EXPECT_EQ(write(fd, &command, 1), 1);
        std::string line;
        EXPECT_TRUE(forked::ReadLineFor(fd, &line, 10000)) << "no answer to " << command;
        if (fdOut)
            *fdOut = fd;
        return atoi(line.c_str());
    }

    // Waits (bounded) until the end of the connection: its process ended.
    bool WaitClosed(int fd)
    {
        bool complete = false;
        forked::ReadAllFor(fd, 10000, &complete);
        return complete;
    }

    // Waits (bounded) until the log holds text.
    bool LogHas(const std::string &text)
    {
        for (int i = 0; i < 1000; ++i) {
            if (ReadFile(log).find(text) != std::string::npos)
                return true;
            usleep(10000);
        }
        return false;
    }

    std::string EndLine()
    {
        std::string line;
        EXPECT_TRUE(forked::ReadLineFor(statusRead, &line, 10000)) << "server loop did not end";
        return line;
    }

    forked::Outcome StopServer()
    {
        EXPECT_EQ(kill(server.pid, SIGTERM), 0);
        endLine = EndLine();
        return forked::Finish(server, 10000);
    }

    static bool Gone(int pid) { return kill(pid, 0) < 0 && errno == ESRCH; }

    // Waits (bounded) until a process has ended, reaped or not.
    static bool Ended(int pid)
    {
        for (int i = 0; i < 1000; ++i) {
            std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
            size_t paren = stat.rfind(')');
            if (stat.empty() || (paren != std::string::npos && stat.substr(paren + 2, 1) == "Z"))
                return true;
            usleep(10000);
        }
        return false;
    }

    void CloseClient(int fd)
    {
        for (size_t i = 0; i < clients.size(); ++i)
            if (clients[i] == fd)
                clients.erase(clients.begin() + i);
        close(fd);
    }

    std::string dir, sock, log, endLine;
    int statusRead = -1, statusWrite = -1, controlRead = -1, controlWrite = -1;
    forked::Child server;
    std::vector<int> clients;
};

TEST_F(ServerTest, ForksAChildPerConnectionAndSigtermStopsThemAll)
{
    StartServer(1);
    std::set<int> pids;
    for (int i = 0; i < 3; ++i) {
        int pid = Open('w');
        ASSERT_GT(pid, 0);
        EXPECT_NE(pid, server.pid);
        EXPECT_EQ(getpgid(pid), server.pid) << "children stay in the server's group";
        pids.insert(pid);
    }
    EXPECT_EQ(pids.size(), 3u);
    int serverPid = server.pid;

    auto o = StopServer();
    ASSERT_TRUE(o.Ok()) << o.Describe();
    EXPECT_EQ(endLine, "end cancelled=1 restarted=0 cancels=1 nochild=1");
    std::string text = ReadFile(log);
    for (int pid : pids) {
        EXPECT_TRUE(Gone(pid)) << pid;
        EXPECT_EQ(CountOf(text, ShutdownLine(pid)), 1) << text;
    }
    EXPECT_TRUE(Gone(serverPid));
    EXPECT_EQ(CountOf(text, "exited on a signal"), 0) << text;
}

TEST_F(ServerTest, AbnormalEndsAreLogged)
{
    StartServer(1);
    int fd;
    int killed = Open('k', &fd);
    ASSERT_TRUE(WaitClosed(fd));
    EXPECT_TRUE(LogHas(SignalLine(killed, SIGKILL))) << ReadFile(log);

    int usr1 = Open('u', &fd);
    ASSERT_TRUE(WaitClosed(fd));
    EXPECT_TRUE(LogHas(SignalLine(usr1, SIGUSR1))) << ReadFile(log);

    int termed = Open('t', &fd);
    ASSERT_TRUE(WaitClosed(fd));
    EXPECT_TRUE(LogHas(ShutdownLine(termed))) << ReadFile(log);

    // Normal ends, with any status, are not reported.
    int failed = Open('x', &fd);
    ASSERT_TRUE(WaitClosed(fd));
    int normal = Open('q', &fd);
    ASSERT_TRUE(WaitClosed(fd));
    // The connection closes before the process has ended.
    ASSERT_TRUE(Ended(failed));
    ASSERT_TRUE(Ended(normal));
    // A last abnormal end: once it is logged, the ends before it were
    // handled too.
    int sentinel = Open('k', &fd);
    ASSERT_TRUE(WaitClosed(fd));
    EXPECT_TRUE(LogHas(SignalLine(sentinel, SIGKILL))) << ReadFile(log);

    auto o = StopServer();
    ASSERT_TRUE(o.Ok()) << o.Describe();
    EXPECT_EQ(endLine, "end cancelled=1 restarted=0 cancels=1 nochild=1");
    std::string text = ReadFile(log);
    EXPECT_EQ(CountOf(text, SignalLine(killed, SIGKILL)), 1) << text;
    EXPECT_EQ(CountOf(text, SignalLine(usr1, SIGUSR1)), 1) << text;
    EXPECT_EQ(CountOf(text, ShutdownLine(termed)), 1) << text;
    EXPECT_EQ(CountOf(text, "Process " + std::to_string(failed) + " "), 0) << text;
    EXPECT_EQ(CountOf(text, "Process " + std::to_string(normal) + " "), 0) << text;
    EXPECT_EQ(CountOf(text, "Process "), 4) << text;
}

TEST_F(ServerTest, RestartFromAChildReachesOnlyTheLeader)
{
    StartServer(1);
    int waiting = Open('w');
    int asking = Open('h');
    EXPECT_EQ(EndLine(), "end cancelled=0 restarted=1 cancels=1 nochild=0");
    // The children go on with their work.
    EXPECT_FALSE(Gone(waiting));
    EXPECT_FALSE(Gone(asking));
    for (int fd : clients)
        close(fd);
    clients.clear();
    // Both end normally once their connections close.
    EXPECT_TRUE(Ended(waiting));
    EXPECT_TRUE(Ended(asking));
    close(controlWrite);
    controlWrite = -1;
    auto o = forked::Finish(server, 10000);
    ASSERT_TRUE(o.Ok()) << o.Describe();
    std::string text = ReadFile(log);
    EXPECT_EQ(CountOf(text, "Process "), 0) << text;
}

TEST_F(ServerTest, CancelFromAChildStopsTheServer)
{
    StartServer(1);
    int waiting = Open('w');
    int fd;
    int asking = Open('c', &fd);
    CloseClient(fd);
    // The asking child ignores the group's SIGTERM and finishes its work;
    // the other child is stopped.
    EXPECT_EQ(EndLine(), "end cancelled=1 restarted=0 cancels=1 nochild=1");
    auto o = forked::Finish(server, 10000);
    ASSERT_TRUE(o.Ok()) << o.Describe();
    std::string text = ReadFile(log);
    EXPECT_EQ(CountOf(text, ShutdownLine(waiting)), 1) << text;
    EXPECT_EQ(CountOf(text, "Process " + std::to_string(asking) + " "), 0) << text;
}

// One handling reaps every child that ended since the last one, even when
// a single SIGCHLD stood for all of them.
TEST(Threading, OneHandlingReapsAllFinishedChildren)
{
    char tmpl[] = "/tmp/q9thr-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string log = std::string(tmpl) + "/log";
    auto o = forked::Run([&]() -> std::string {
        FORK_CHECK(LogTo(log));
        TestProcess proc;
        Threading threading(1, &proc);
        sigset_t chld, old;
        sigemptyset(&chld);
        sigaddset(&chld, SIGCHLD);
        sigprocmask(SIG_BLOCK, &chld, &old);
        int sv[3][2];
        for (int i = 0; i < 3; ++i) {
            FORK_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, sv[i]) == 0);
            threading.threader->Launch(new Connection(sv[i][1]));
        }
        // They end only once all three are launched (a launch reaps the
        // children that have ended before it).
        for (int i = 0; i < 3; ++i)
            FORK_CHECK(write(sv[i][0], i == 0 ? "k" : i == 1 ? "u" : "q", 1) == 1);
        std::vector<int> pids;
        for (auto &s : sv) {
            std::string line;
            FORK_CHECK(forked::ReadLineFor(s[0], &line, 10000));
            pids.push_back(atoi(line.c_str()));
        }
        for (int pid : pids) {
            siginfo_t info;
            FORK_CHECK(waitid(P_PID, pid, &info, WEXITED | WNOWAIT) == 0);
        }
        // All three have ended; one SIGCHLD is pending.
        sigprocmask(SIG_SETMASK, &old, nullptr);
        threading.threader->HandleSignals();
        FORK_CHECK(NoChildLeft());
        std::string text = ReadFile(log);
        FORK_CHECK(CountOf(text, SignalLine(pids[0], SIGKILL)) == 1);
        FORK_CHECK(CountOf(text, SignalLine(pids[1], SIGUSR1)) == 1);
        FORK_CHECK(CountOf(text, "Process ") == 2);
        return "";
    });
    EXPECT_TRUE(o.Ok()) << o.Describe();
    std::string cmd = std::string("rm -rf '") + tmpl + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
}

// A child's end does not interrupt the server between connections: its
// SIGCHLD stays pending, and a wait that finds no connection for a while
// reaps the child and reports how it ended.
TEST(Threading, AnIdleWaitReapsAChildWhoseEndDidNotWakeTheServer)
{
    char tmpl[] = "/tmp/q9thr-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    auto o = forked::Run([&]() -> std::string {
        FORK_CHECK(LogTo(dir + "/log"));
        TestProcess proc;
        proc.listenFd = Listen(dir + "/s");
        FORK_CHECK(proc.listenFd >= 0);
        Threading threading(1, &proc);
        int sv[2];
        FORK_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0);
        threading.threader->Launch(new Connection(sv[1]));
        FORK_CHECK(write(sv[0], "k", 1) == 1);
        std::string line;
        FORK_CHECK(forked::ReadLineFor(sv[0], &line, 10000));
        int pid = atoi(line.c_str());
        siginfo_t info;
        FORK_CHECK(waitid(P_PID, pid, &info, WEXITED | WNOWAIT) == 0);
        sigset_t pending;
        sigpending(&pending);
        FORK_CHECK(sigismember(&pending, SIGCHLD) == 1);
        FORK_CHECK(threading.threader->children == 1);
        FORK_CHECK(threading.threader->Wait(proc.listenFd) == 0);
        FORK_CHECK(NoChildLeft());
        FORK_CHECK(threading.threader->children == 0);
        FORK_CHECK(CountOf(ReadFile(dir + "/log"), SignalLine(pid, SIGKILL)) == 1);
        return "";
    });
    EXPECT_TRUE(o.Ok()) << o.Describe();
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
}

// A server that waits for a child to end (it runs the most it may) is
// woken by that end.
TEST(Threading, WaitingForAChildReturnsWhenItEnds)
{
    auto o = forked::Run([&]() -> std::string {
        TestProcess proc;
        Threading threading(1, &proc);
        int sv[2];
        FORK_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0);
        threading.threader->Launch(new Connection(sv[1]));
        FORK_CHECK(write(sv[0], "s", 1) == 1);
        std::string line;
        FORK_CHECK(forked::ReadLineFor(sv[0], &line, 10000));
        FORK_CHECK(threading.threader->children == 1);
        // From here the server's only sleep is in its wait.
        FORK_CHECK(write(sv[0], "g", 1) == 1);
        while (threading.threader->children)
            FORK_CHECK(threading.threader->Wait(-1) == 0);
        FORK_CHECK(NoChildLeft());
        return "";
    });
    EXPECT_TRUE(o.Ok()) << o.Describe();
}

class Recorder : public Thread {
  public:
    Recorder(int *ranIn, int *deleted) : ranIn(ranIn), deleted(deleted) {}
    ~Recorder() override { ++*deleted; }
    void Run() override { *ranIn = getpid(); }

  private:
    int *ranIn;
    int *deleted;
};

// Inline mode: the thread runs in the calling process and is deleted.
TEST(Threader, LaunchRunsInlineAndDeletes)
{
    Threader threader;
    int ranIn = 0, deleted = 0;
    threader.Launch(new Recorder(&ranIn, &deleted));
    EXPECT_EQ(ranIn, getpid());
    EXPECT_EQ(deleted, 1);
    threader.StopChildren(); // nothing to stop
    EXPECT_EQ(threader.cancelled, 0);
}

TEST(Threader, CancelAndRestartTellTheProcess)
{
    TestProcess proc;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[1]);
    proc.listenFd = p[0];
    Threader threader;
    threader.process = &proc;
    threader.Restart();
    EXPECT_EQ(threader.restarted, 1);
    EXPECT_EQ(threader.cancelled, 0);
    EXPECT_EQ(proc.cancels, 1);
    EXPECT_EQ(proc.listenFd, -1);
    threader.Cancel();
    EXPECT_EQ(threader.cancelled, 1);
    EXPECT_EQ(proc.cancels, 2);

    Threader bare; // no process: nothing to tell
    bare.Cancel();
    EXPECT_EQ(bare.cancelled, 1);
}

TEST(Threading, ForkFailureServesInTheServerProcess)
{
    char tmpl[] = "/tmp/q9thr-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string log = std::string(tmpl) + "/log";
    auto o = forked::Run([&]() -> std::string {
        FORK_CHECK(LogTo(log));
        TestProcess proc;
        Threading threading(1, &proc);
        MultiThreader::forkFn = []() -> pid_t {
            errno = EAGAIN;
            return -1;
        };
        int ranIn = 0, deleted = 0;
        threading.threader->Launch(new Recorder(&ranIn, &deleted));
        FORK_CHECK(ranIn == getpid());
        FORK_CHECK(deleted == 1);
        FORK_CHECK(ReadFile(log) == "Error error:\n\tfork() failed,  single threading!\n\n");
        return "";
    });
    EXPECT_TRUE(o.Ok()) << o.Describe();
    std::string cmd = std::string("rm -rf '") + tmpl + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
}

TEST(Threading, StopChildrenWithoutChildrenReturnsAtOnce)
{
    auto o = forked::Run(
        []() -> std::string {
            Threading threading(1, nullptr);
            threading.threader->StopChildren();
            FORK_CHECK(NoChildLeft());
            return "";
        },
        5000);
    EXPECT_TRUE(o.Ok()) << o.Describe();
}

TEST(Threading, ModeZeroLeavesSigtermAlone)
{
    auto o = forked::Run([]() -> std::string {
        TestProcess proc;
        Threading threading(0, &proc);
        raise(SIGTERM);
        return "still running after SIGTERM";
    });
    ASSERT_TRUE(o.finished);
    ASSERT_TRUE(WIFSIGNALED(o.status)) << o.Describe();
    EXPECT_EQ(WTERMSIG(o.status), SIGTERM);
}

TEST(Threading, ModeZeroSighupRestarts)
{
    auto o = forked::Run([]() -> std::string {
        TestProcess proc;
        int sv[2];
        FORK_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0);
        proc.listenFd = sv[0];
        Threading threading(0, &proc);
        Threader *t = threading.threader;
        FORK_CHECK(getpgrp() != getpid()); // mode 0 keeps the caller's group
        FORK_CHECK(kill(getpid(), SIGHUP) == 0);
        FORK_CHECK(t->restarted == 0); // nothing happens inside the handler
        FORK_CHECK(t->Wait(proc.listenFd) == 0);
        FORK_CHECK(t->restarted == 1);
        FORK_CHECK(t->cancelled == 0);
        FORK_CHECK(proc.cancels == 1);
        FORK_CHECK(proc.listenFd == -1);
        // Launch runs inline.
        int ranIn = 0, deleted = 0;
        t->Launch(new Recorder(&ranIn, &deleted));
        FORK_CHECK(ranIn == getpid() && deleted == 1);
        return "";
    });
    EXPECT_TRUE(o.Ok()) << o.Describe();
}

// A signal that arrives while the loop waits wakes it; one that arrived
// before the wait is not lost.
TEST(Threading, WaitWakesOnSignals)
{
    auto o = forked::Run([]() -> std::string {
        TestProcess proc;
        int sv[2];
        FORK_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0);
        proc.listenFd = sv[0];
        Threading threading(1, &proc);
        Threader *t = threading.threader;
        FORK_CHECK(Threader::WakeFd() >= 0);

        // Readable descriptor.
        FORK_CHECK(write(sv[1], "x", 1) == 1);
        FORK_CHECK(t->Wait(proc.listenFd) == 1);
        char c;
        FORK_CHECK(read(sv[0], &c, 1) == 1);

        // A SIGTERM from another process while waiting.
        pid_t self = getpid();
        pid_t helper = fork();
        if (helper == 0) {
            usleep(100000);
            kill(self, SIGTERM);
            _exit(0);
        }
        int r;
        while ((r = t->Wait(proc.listenFd)) == 0 && !t->cancelled) {
        }
        FORK_CHECK(r == 0);
        FORK_CHECK(t->cancelled == 1);
        FORK_CHECK(proc.cancels == 1);
        int status;
        FORK_CHECK(waitpid(helper, &status, 0) == helper);
        return "";
    });
    EXPECT_TRUE(o.Ok()) << o.Describe();

    o = forked::Run([]() -> std::string {
        TestProcess proc;
        int sv[2];
        FORK_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0);
        proc.listenFd = sv[0];
        Threading threading(1, &proc);
        raise(SIGTERM); // before the loop waits
        FORK_CHECK(threading.threader->Wait(proc.listenFd) == 0);
        FORK_CHECK(threading.threader->cancelled == 1);
        return "";
    });
    EXPECT_TRUE(o.Ok()) << o.Describe();
}

TEST(Threading, CurrentFollowsTheNewestAndIsClearedOnDestruction)
{
    auto o = forked::Run([]() -> std::string {
        FORK_CHECK(Threading::current == nullptr);
        // Without a Threading, SIGTERM's handler does nothing.
        HandleSigTerm(SIGTERM);
        Threader plain;
        plain.HandleSignals();
        FORK_CHECK(plain.cancelled == 0);

        Threading *a = new Threading(0, nullptr);
        FORK_CHECK(Threading::current == a->threader);
        Threading *b = new Threading(1, nullptr);
        FORK_CHECK(Threading::current == b->threader);
        delete a;
        FORK_CHECK(Threading::current == b->threader);
        HandleSigTerm(SIGTERM);
        b->threader->HandleSignals();
        FORK_CHECK(b->threader->cancelled == 1);
        delete b;
        FORK_CHECK(Threading::current == nullptr);
        HandleSigTerm(SIGTERM);
        HandleSigHup(SIGHUP);
        plain.HandleSignals();
        FORK_CHECK(plain.cancelled == 0);
        FORK_CHECK(plain.restarted == 0);
        return "";
    });
    EXPECT_TRUE(o.Ok()) << o.Describe();
}

// Mode 2: the starting process exits with status 0 and the work goes on
// in a background process that leads its own group.
TEST(Threading, DaemonModeContinuesInTheBackground)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    auto o = forked::Run([&]() -> std::string {
        close(p[0]);
        Threading threading(2, nullptr);
        // Only the background process gets here.
        WriteLine(p[1],
                  std::to_string(getpid()) + " " + std::to_string(getpgrp()) + " " +
                      std::to_string(dynamic_cast<MultiThreader *>(threading.threader) != nullptr));
        _exit(0);
    });
    close(p[1]);
    ASSERT_TRUE(o.Ok()) << o.Describe();
    std::string line;
    ASSERT_TRUE(forked::ReadLineFor(p[0], &line, 10000));
    close(p[0]);
    int pid = 0, pgid = 0, multi = 0;
    ASSERT_EQ(sscanf(line.c_str(), "%d %d %d", &pid, &pgid, &multi), 3) << line;
    EXPECT_GT(pid, 0);
    EXPECT_EQ(pgid, pid);
    EXPECT_EQ(multi, 1);
}

} // namespace
