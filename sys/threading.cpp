#include "sys/threading.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/error.h"
#include "support/errorsink.h"
#include "sys/leakcheck.h"

Threader *volatile Threading::current = nullptr;
Threading *gThreading = nullptr;
pid_t (*MultiThreader::forkFn)() = &::fork;

namespace {

// Reports of the process model (area 0, operating system).
const ErrorId ForkFailed = {ErrorId::Code(E_FATAL, 0, 33, 0, 20),
                            "fork() failed,  single threading!\n"};
const ErrorId ChildShutdown = {ErrorId::Code(E_INFO, 1, 33, 0, 21),
                               "Process %pid% terminated normally during server shutdown."};
const ErrorId ChildSignal = {ErrorId::Code(E_FATAL, 2, 33, 0, 22),
                             "Process %pid% exited on a signal %signal%!"};

// A connection's child lives for one request: memory it frees stays with
// it for its next buffers instead of going back to the system (and coming
// back page by page, each page a fault), and large buffers come from the
// same heap.
void KeepFreedMemory()
{
#if defined(__GLIBC__)
    const int kHeld = 32 * 1024 * 1024; // the largest threshold the allocator takes
    mallopt(M_TRIM_THRESHOLD, kHeld);
    mallopt(M_MMAP_THRESHOLD, kHeld);
#endif
}

// The end of a connection's child once its thread is done: what the
// standard streams still buffer is written, then the process ends without
// the library clean-ups of a normal exit, which would only tidy memory
// that the process never touched itself (the crypto library's tables
// copied from the parent). Logs are written as their reports come, and
// the connection was flushed and closed when the thread was deleted.
// Under the sanitizers the leak check of a normal exit runs first, in
// every child (a leak ends the child as the check at exit would).
[[noreturn]] void EndChild()
{
    fflush(nullptr);
    LeakCheck::Run();
    _exit(0);
}

// What the handlers saw, and the pipe through which they wake the server.
volatile sig_atomic_t gotTerm = 0;
volatile sig_atomic_t gotHup = 0;
volatile sig_atomic_t gotChld = 0;
int wakePipe[2] = {-1, -1};
// Children forked by any threader of this process and not reaped yet
// (a restart's new threader does not count its predecessor's).
int unreaped = 0;
// How long a wait of the accept loop lasts at most while children may be
// left to reap.
const int kReapEveryMs = 1000;

void Wake()
{
    if (wakePipe[1] >= 0) {
        ssize_t n = write(wakePipe[1], "", 1);
        (void)n; // a full pipe already wakes the server
    }
}

void OpenWakePipe()
{
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) < 0)
        wakePipe[0] = wakePipe[1] = -1;
}

void CloseWakePipe()
{
    for (int &fd : wakePipe) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void DrainWakePipe()
{
    char buf[64];
    for (;;) {
        ssize_t n = read(wakePipe[0], buf, sizeof buf);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        return;
    }
}

void Install(int sig, void (*fn)(int), int flags)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

void ServerSignals(sigset_t *set)
{
    sigemptyset(set);
    sigaddset(set, SIGTERM);
    sigaddset(set, SIGHUP);
    sigaddset(set, SIGCHLD);
}

// Logs a child that a signal ended; normal exits are not reported.
void ReportEnd(pid_t pid, int status)
{
    if (!WIFSIGNALED(status))
        return;
    Error e;
    if (WTERMSIG(status) == SIGTERM)
        e.Set(ChildShutdown) << (int)pid;
    else
        e.Set(ChildSignal) << (int)pid << WTERMSIG(status);
    AssertLog.Report(&e, 1);
}

// Returns how many children were reaped; each is told to the process
// (when there is one).
int ReapFinished(Process *process)
{
    int reaped = 0;
    for (;;) {
        int status = 0;
        pid_t p = waitpid(-1, &status, WNOHANG);
        if (p < 0 && errno == EINTR)
            continue;
        if (p <= 0)
            break;
        ++reaped;
        ReportEnd(p, status);
        if (process)
            process->Ended(p);
    }
    unreaped = unreaped > reaped ? unreaped - reaped : 0;
    return reaped;
}

void Forget(int &children, int reaped)
{
    children = children > reaped ? children - reaped : 0;
}

int IsGroupLeader() { return getpgrp() == getpid(); }

} // namespace

// The handlers only note the signal and wake the server.

void HandleSigTerm(int)
{
    int saved = errno;
    if (Threading::current) {
        gotTerm = 1;
        Wake();
    }
    errno = saved;
}

void HandleSigHup(int)
{
    int saved = errno;
    if (Threading::current) {
        gotHup = 1;
        Wake();
    }
    errno = saved;
}

void HandleSigChld(int)
{
    int saved = errno;
    gotChld = 1;
    Wake();
    errno = saved;
}

// Threader

void Threader::Launch(Thread *thread)
{
    thread->Run();
    delete thread;
}

void Threader::Cancel()
{
    cancelled = 1;
    if (process)
        process->Cancel();
}

void Threader::Restart()
{
    restarted = 1;
    if (process)
        process->Cancel();
}

void Threader::StopChildren() {}

void Threader::HandleSignals()
{
    if (wakePipe[0] >= 0)
        DrainWakePipe();
    if (gotChld) {
        gotChld = 0;
        Forget(children, ReapFinished(process));
    }
    if (gotTerm) {
        gotTerm = 0;
        Cancel();
    }
    if (gotHup) {
        gotHup = 0;
        Restart();
    }
}

// A forking server keeps SIGCHLD blocked (see MultiThreader::Launch), so
// that a child's end does not wake it between two connections: the
// children are reaped after each fork, after a wait that found nothing for
// a while, and when the loop waits for a child to end (fd < 0, or with
// childEnds), during which SIGCHLD is let through.
int Threader::Wait(int fd, int childEnds)
{
    HandleSignals();
    if (cancelled || restarted)
        return 0;
    if ((fd < 0 || childEnds) && unreaped) {
        int reaped = ReapFinished(process);
        if (reaped) {
            Forget(children, reaped);
            return 0;
        }
    }
    sigset_t during;
    sigprocmask(SIG_SETMASK, nullptr, &during);
    if (fd < 0 || childEnds)
        sigdelset(&during, SIGCHLD);
    timespec every = {kReapEveryMs / 1000, 0};
    struct pollfd p[2] = {{fd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    int n = ppoll(p, 2, unreaped && fd >= 0 ? &every : nullptr, &during);
    int err = errno;
    HandleSignals();
    if (n == 0) {
        Forget(children, ReapFinished(process));
        return 0;
    }
    if (n < 0) {
        if (err == EINTR)
            return 0;
        errno = err;
        return -1;
    }
    if (cancelled || restarted)
        return 0;
    if (p[0].revents & POLLNVAL) {
        errno = EBADF;
        return -1;
    }
    return (p[0].revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
}

int Threader::WakeFd() { return wakePipe[0]; }

// MultiThreader

void MultiThreader::Launch(Thread *thread)
{
    Install(SIGCHLD, HandleSigChld, SA_RESTART | SA_NOCLDSTOP);
    // Nothing buffered may be written twice, by the child and the parent.
    fflush(nullptr);
    // No server signal may reach the child before its handlers are reset.
    sigset_t hold, old;
    ServerSignals(&hold);
    sigprocmask(SIG_BLOCK, &hold, &old);
    pid_t p = forkFn();
    if (p == 0) {
        Install(SIGTERM, SIG_DFL, 0);
        Install(SIGHUP, SIG_DFL, 0);
        Install(SIGCHLD, SIG_DFL, 0);
        gotTerm = gotHup = gotChld = 0;
        unreaped = 0;
        CloseWakePipe();
        sigdelset(&old, SIGCHLD);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        KeepFreedMemory();
        if (process)
            process->Child();
        thread->Run();
        delete thread;
        EndChild();
    }
    // The server itself keeps SIGCHLD blocked from its first child on
    // (see Threader::Wait).
    sigaddset(&old, SIGCHLD);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (p > 0) {
        ++children;
        ++unreaped;
        if (process)
            process->Started(p);
        delete thread;
        // Children that ended meanwhile, reaped while the new one runs.
        Forget(children, ReapFinished(process));
        return;
    }
    Error e;
    e.Set(ForkFailed);
    AssertLog.Report(&e, 1);
    thread->Run();
    delete thread;
}

void MultiThreader::Cancel()
{
    if (IsGroupLeader()) {
        Threader::Cancel();
        return;
    }
    Install(SIGTERM, SIG_IGN, 0);
    kill(0, SIGTERM);
}

void MultiThreader::Restart()
{
    if (IsGroupLeader()) {
        Threader::Restart();
        return;
    }
    // Only the leader restarts; the other children finish their work.
    kill(getpgrp(), SIGHUP);
}

void MultiThreader::StopChildren()
{
    Install(SIGTERM, SIG_IGN, 0);
    // The group is the server's own only when this process leads it.
    if (IsGroupLeader())
        kill(0, SIGTERM);
    for (;;) {
        int status = 0;
        pid_t p = waitpid(-1, &status, 0);
        if (p < 0 && errno == EINTR)
            continue;
        if (p < 0)
            break;
        Forget(children, 1);
        ReportEnd(p, status);
        if (process)
            process->Ended(p);
    }
}

// Threading

Threading::Threading(int mode, Process *process)
{
    OpenWakePipe();
    if (mode == 2) {
        fflush(nullptr);
        pid_t p = fork();
        if (p > 0)
            exit(0);
    }
    int forking = mode == 1 || mode == 2;
    if (forking) {
        threader = new MultiThreader;
        setpgid(0, getpid());
    } else {
        threader = new Threader;
    }
    threader->process = process;
    current = threader;
    if (forking)
        Install(SIGTERM, HandleSigTerm, 0);
    Install(SIGHUP, HandleSigHup, 0);
}

Threading::~Threading()
{
    if (current == threader)
        current = nullptr;
    delete threader;
}
