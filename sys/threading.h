// The process model of the server: each unit of work (one accepted
// connection) is a Thread, and a Threader runs it either in this process
// (Threader) or in a child forked for it (MultiThreader). A Process
// stands for the server process itself: it is told when a child starts
// and when the server must stop. Threading builds the threader for a mode
// and installs the signal handlers of that mode.
//
// The signal handlers only note what arrived and wake the server through
// a pipe; the accept loop acts on them outside the handler, through
// Threader::Wait (or Threader::HandleSignals after its own wait on
// Threader::WakeFd). A loop looks like this:
//
//     for (;;) {
//         if (threader->cancelled) { threader->StopChildren(); break; }
//         if (threader->restarted) break;
//         if (threader->Wait(listenFd) <= 0) continue;
//         ... accept, then threader->Launch(new Connection(...));
//     }
#pragma once

#include <csignal>
#include <sys/types.h>

class Process {
  public:
    virtual ~Process() = default;
    // In a new child, before its thread runs: releases what only the
    // server process needs (the listening socket).
    virtual void Child() = 0;
    // The server must stop or restart: makes the accept loop come back
    // (closes the listening socket).
    virtual void Cancel() = 0;
    // In the server: a child was forked for a thread (before any child is
    // reaped again), and a child of this process was reaped.
    virtual void Started(pid_t) {}
    virtual void Ended(pid_t) {}
};

class Thread {
  public:
    virtual ~Thread() = default;
    virtual void Run() = 0;
};

class Threader {
  public:
    Threader() = default;
    Threader(const Threader &) = delete;
    Threader &operator=(const Threader &) = delete;
    virtual ~Threader() = default;

    // Runs the thread and deletes it; the caller no longer touches it.
    virtual void Launch(Thread *thread);
    // Shutdown requested (SIGTERM): cancelled = 1, then Process::Cancel.
    virtual void Cancel();
    // Restart requested (SIGHUP): restarted = 1, then Process::Cancel.
    virtual void Restart();
    // Ends all children; nothing here.
    virtual void StopChildren();

    // Acts on the signals that arrived since the last call: SIGTERM and
    // SIGHUP become Cancel and Restart, and finished children are reaped
    // and their abnormal ends logged.
    void HandleSignals();
    // Waits until fd is readable or a signal arrives, retrying when
    // interrupted, and handles the signals. 1 when fd is readable, 0 when
    // the caller should look at the flags again, -1 when the wait failed.
    // With childEnds the end of a child also ends the wait (as it always
    // does when fd < 0).
    int Wait(int fd, int childEnds = 0);
    // The descriptor that becomes readable when a signal arrives (-1 when
    // no Threading was built).
    static int WakeFd();

    volatile sig_atomic_t cancelled = 0;
    volatile sig_atomic_t restarted = 0;
    Process *process = nullptr;
    // Children launched and not yet reaped (always 0 in this process model).
    int children = 0;
};

class MultiThreader : public Threader {
  public:
    // Makes a new process; replaced by tests to make forking fail.
    static pid_t (*forkFn)();

    // Forks a child that runs the thread and exits with status 0 (counted
    // in `children` until it is reaped); when the fork fails, logs it and
    // runs the thread here.
    void Launch(Thread *thread) override;
    // In the process-group leader as for Threader; in a child the request
    // is passed on to the leader.
    void Cancel() override;
    void Restart() override;
    // Sends SIGTERM to the process group and waits until no child is left.
    void StopChildren() override;
};

class Threading {
  public:
    // Mode 0 serves in this process, mode 1 forks per unit of work, mode 2
    // first turns into a background process, then works as mode 1. Any
    // other mode is taken as 0.
    Threading(int mode, Process *process);
    Threading(const Threading &) = delete;
    Threading &operator=(const Threading &) = delete;
    ~Threading();

    Threader *threader = nullptr;

    // The threader of the most recently built Threading; null once that
    // one is destroyed.
    static Threader *volatile current;
};

// The web layer's Threading.
extern Threading *gThreading;

// The handlers Threading installs.
void HandleSigTerm(int sig);
void HandleSigHup(int sig);
void HandleSigChld(int sig);
