/*
 * Builds commands and runs them as child processes, through the shell or directly. The argument
 * classes produce a null-terminated argv, which goes to SpawnWait (fork, exec, wait),
 * SpawnDetached (double fork) or StartChild, which leaves a connected child recorded in pid.
 * StartChild makes the channels and a status pipe before it forks; the child reports a failed exec
 * over that pipe, and the caller gets the descriptors only after a successful start.
 * CommandRunnerIo then moves input and output in a poll loop and collects the exit code.
 * Descriptors should be closed before waiting, or a child blocked on them may never end.
 */
#include "sys/commandrunner.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "support/strbuf.h"
#include "support/strtools.h"

pid_t (*CommandRunner::forkFn)() = &::fork;

namespace {

const char kShell[] = "/bin/sh";

// Output beyond this many bytes is not an error text.
const int kErrorTextMax = 4096;

void CloseFd(int &fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

int IsPlainShellChar(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return 1;
    return c && strchr("-_./:=+,%", c) != nullptr;
}

int IsPlainShellWord(const StrPtr &s)
{
    if (s.IsEmpty())
        return 0;
    for (int i = 0; i < s.Length(); ++i)
        if (!IsPlainShellChar(s.UText()[i]))
            return 0;
    return 1;
}

// Calls fn for every piece of line between blanks, empty pieces included.
template <class Fn> void SplitAtBlanks(const char *line, Fn fn)
{
    // Only the space character separates. "a  b" yields "a", "" and "b", and an empty line yields
    // one empty piece; the callers decide what an empty piece means.
    const char *p = line;
    for (;;) {
        const char *q = strchr(p, ' ');
        fn(StrRef(p, q ? (int)(q - p) : (int)strlen(p)));
        if (!q)
            return;
        p = q + 1;
    }
}

// The descriptors of one child's data channels.
struct Channels {
    int parentRead = -1;
    int parentWrite = -1;
    int childIn = -1;
    int childOut = -1;

    void CloseChildEnds()
    {
        // With a socket pair both fields hold the same descriptor. Forgetting one keeps it from
        // being closed twice, when the number could already belong to something else.
        if (childOut == childIn)
            childOut = -1;
        CloseFd(childIn);
        CloseFd(childOut);
    }
    void CloseAll()
    {
        CloseChildEnds();
        CloseFd(parentRead);
        CloseFd(parentWrite);
    }
};

int MakePipe(int p[2], Error *e)
{
    // Close-on-exec keeps the started program from inheriting the parent's ends. If it held the
    // write end of its own input, it would never see end of file there.
    if (pipe2(p, O_CLOEXEC) == 0)
        return 1;
    e->Sys("pipe", "");
    return 0;
}

int MakeChannels(int flags, Channels &ch, Error *e)
{
    int a[2], b[2];
    if (flags & CommandRunner::RunStdinOnly) {
        if (!MakePipe(a, e))
            return 0;
        ch.childIn = a[0];
        ch.parentWrite = a[1];
        return 1;
    }
    if (flags & CommandRunner::RunSocketPair) {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, a) < 0) {
            e->Sys("socketpair", "");
            return 0;
        }
        ch.parentRead = a[0];
        ch.childIn = ch.childOut = a[1];
        // The parent gets a second descriptor for its one socket, so that its two sides can be
        // closed separately, as with pipes. The child sees end of input only after both are
        // closed.
        ch.parentWrite = fcntl(a[0], F_DUPFD_CLOEXEC, 0);
        if (ch.parentWrite < 0) {
            e->Sys("socketpair", "");
            ch.CloseAll();
            return 0;
        }
        return 1;
    }
    if (!MakePipe(a, e))
        return 0;
    if (!MakePipe(b, e)) {
        close(a[0]);
        close(a[1]);
        return 0;
    }
    ch.parentRead = a[0];
    ch.childOut = a[1];
    ch.childIn = b[0];
    ch.parentWrite = b[1];
    return 1;
}

// In a new child: moves a descriptor out of the standard range so that
// placing the channels on 0, 1 and 2 cannot overwrite it.
int Lift(int fd) { return (fd >= 0 && fd < 3) ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : fd; }

// In a new child: tells the parent why the program did not start.
[[noreturn]] void ExecFailed(int statusFd, int err)
{
    char buf[16];
    char *p = buf + sizeof buf;
    *--p = 0;
    // The number travels as decimal text. An err of 0 or less is sent as ENOEXEC, since the parent
    // must see a failure.
    p = StrPtr::DecimalBefore(err > 0 ? (unsigned)err : (unsigned)ENOEXEC, p);
    ssize_t n = write(statusFd, p, buf + sizeof buf - p);
    (void)n;
    _exit(255);
}

// In a new child: places the channels on the standard descriptors and
// starts the program. Only async-signal-safe calls from here on.
[[noreturn]] void ExecChild(char **argv, Channels &ch, int flags, int statusFd)
{
    // Everything is lifted before the first dup2. If the output pipe sat on descriptor 0, say,
    // placing the input there would destroy it.
    statusFd = Lift(statusFd);
    int shared = ch.childOut == ch.childIn;
    int in = Lift(ch.childIn);
    int out = shared ? in : Lift(ch.childOut);
    if (statusFd < 0 || (ch.childIn >= 0 && in < 0) || (ch.childOut >= 0 && out < 0))
        _exit(255);
    if (in >= 0 && dup2(in, 0) < 0)
        ExecFailed(statusFd, errno);
    if (out >= 0 && dup2(out, 1) < 0)
        ExecFailed(statusFd, errno);
    if (out >= 0 && !(flags & CommandRunner::RunKeepStderr) && dup2(out, 2) < 0)
        ExecFailed(statusFd, errno);
    execvp(argv[0], argv);
    ExecFailed(statusFd, errno);
}

// Reads the start report of a new child; 0 when the program started,
// else the child's errno.
int ReadExecStatus(int fd)
{
    char buf[9];
    ssize_t n;
    // This blocks until the child writes an error or the last write end closes. A successful exec
    // closes it without a byte, so 0 bytes means started, while the text "2" becomes errno 2.
    do
        n = read(fd, buf, 8);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return 0;
    buf[n] = 0;
    int err = atoi(buf);
    return err > 0 ? err : ENOEXEC;
}

// Waits for a child, retrying when a signal interrupts the wait; returns
// the wait status, or -1.
int WaitFor(pid_t child)
{
    int status = 0;
    pid_t r;
    do
        r = waitpid(child, &status, 0);
    while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : status;
}

// While it lives, SIGCHLD is held, so that a server's child reaper cannot
// take the status of a child that this code waits for.
class SigChldHold {
  public:
    SigChldHold()
    {
        sigemptyset(&chld);
        sigaddset(&chld, SIGCHLD);
        sigprocmask(SIG_BLOCK, &chld, &old);
    }
    ~SigChldHold() { Release(); }
    SigChldHold(const SigChldHold &) = delete;
    SigChldHold &operator=(const SigChldHold &) = delete;
    // Restores the caller's mask (also called in a forked child).
    void Release() { sigprocmask(SIG_SETMASK, &old, nullptr); }

  private:
    sigset_t chld, old;
};

// Starts argv[0] (searched in PATH) and waits for it, like the system's
// shell call: the result is the wait status, -1 when it could not be
// forked (recorded in e when there is one). SIGCHLD is held meanwhile so
// that a server's child reaper cannot take this child's status.
int SpawnWait(char **argv, Error *e)
{
    SigChldHold hold;
    pid_t p = CommandRunner::forkFn();
    if (p == 0) {
        // The signal mask survives fork and exec, so without this the program would start with
        // SIGCHLD blocked.
        hold.Release();
        execvp(argv[0], argv);
        // _exit skips the exit handlers and stdio buffers copied from the parent; 127 is the code
        // a shell gives for a command it cannot find.
        _exit(127);
    }
    if (p < 0 && e)
        e->Sys("fork", "");
    return p < 0 ? -1 : WaitFor(p);
}

// Starts argv[0] in the background with the null device as its input,
// through an intermediate child so that nothing is left to reap.
void SpawnDetached(char **argv, Error *e)
{
    SigChldHold hold;
    pid_t p = CommandRunner::forkFn();
    if (p == 0) {
        hold.Release();
        // The grandchild runs the program while the intermediate child exits at once. The orphan
        // is then reaped by the system, and the wait below is short.
        pid_t q = fork();
        if (q == 0) {
            int null = open("/dev/null", O_RDONLY);
            // A result of 0 means descriptor 0 was free and the null device already sits there, so
            // closing it would undo the job.
            if (null > 0) {
                dup2(null, 0);
                close(null);
            }
            execvp(argv[0], argv);
            _exit(127);
        }
        _exit(q < 0 ? errno : 0);
    }
    if (p < 0) {
        e->Sys("fork", "");
    } else {
        int status = WaitFor(p);
        // The second fork's errno comes back as the exit code. For EAGAIN, 11 on Linux, the wait
        // status is 11 * 256 = 2816 and WEXITSTATUS gives 11 again.
        if (status > 0 && WIFEXITED(status) && WEXITSTATUS(status)) {
            Error::SetErrno(WEXITSTATUS(status));
            e->Sys("fork", "");
        }
    }
}

// While it lives, a write to a pipe whose reader is gone fails with EPIPE
// instead of ending the process.
class SigPipeHold {
  public:
    SigPipeHold()
    {
        sigset_t s, pend;
        sigemptyset(&s);
        sigaddset(&s, SIGPIPE);
        sigprocmask(SIG_BLOCK, &s, &old);
        sigpending(&pend);
        wasPending = sigismember(&pend, SIGPIPE);
    }
    ~SigPipeHold()
    {
        int saved = errno;
        sigset_t s, pend;
        sigemptyset(&s);
        sigaddset(&s, SIGPIPE);
        sigpending(&pend);
        // A SIGPIPE raised by our own writes is still pending and would strike once the mask is
        // restored. It is taken out here with a zero timeout, so this never waits; one that was
        // pending before is left alone.
        if (!wasPending && sigismember(&pend, SIGPIPE)) {
            struct timespec zero = {0, 0};
            sigtimedwait(&s, nullptr, &zero);
        }
        sigprocmask(SIG_SETMASK, &old, nullptr);
        errno = saved;
    }

  private:
    sigset_t old;
    int wasPending;
};

} // namespace

// CommandArgs

void CommandArgs::Quote(const StrPtr &arg, StrBuf *out)
{
    if (IsPlainShellWord(arg)) {
        out->Append(&arg);
        return;
    }
    // Inside single quotes only the quote itself is special. It is written by closing, adding an
    // escaped quote and reopening: it's becomes 'it'\''s'.
    out->Append("'");
    for (int i = 0; i < arg.Length(); ++i) {
        if (arg[i] == '\'')
            out->Append("'\\''");
        else
            out->Append(arg.Text() + i, 1);
    }
    out->Append("'");
}

void CommandArgs::AddPart(char kind, const StrPtr &piece)
{
    parts.Put(piece);
    kinds.Append(&kind, 1);
}

void CommandArgs::AddArg(const StrPtr &arg)
{
    if (!text.IsEmpty())
        text.Append(" ");
    Quote(arg, &text);
    AddPart(PartArg, arg);
}

void CommandArgs::AddArg(const char *arg) { AddArg(StrRef(arg)); }

void CommandArgs::AddCmd(const char *line)
{
    StrBuf joined;
    // Runs of blanks collapse: " diff  -u " is stored as the single part "diff -u", and a line of
    // blanks adds nothing.
    SplitAtBlanks(line, [&](const StrRef &piece) {
        if (piece.IsEmpty())
            return;
        if (!joined.IsEmpty())
            joined.Append(" ");
        joined.Append(&piece);
    });
    if (joined.IsEmpty())
        return;
    if (!text.IsEmpty())
        text.Append(" ");
    text.Append(&joined);
    AddPart(PartCmd, joined);
}

void CommandArgs::SetArgs(int argc, char **argv)
{
    text.Reset();
    parts.Clear();
    kinds.Reset();
    for (int i = 0; i < argc; ++i)
        AddArg(argv[i]);
}

void CommandArgs::AddBackground()
{
    if (!text.IsEmpty())
        text.Append(" ");
    text.Append("&");
    AddPart(PartCmd, StrRef("&"));
}

int CommandArgs::Argv(char **words, int max)
{
    if (max < 1)
        return 0;
    int count = 0;
    // The words are first packed into store, each with its closing zero. Pointers are taken only
    // in the second loop, because store may move while it grows. "diff -u" plus the literal "my
    // file" gives three words. A later call reuses store and so invalidates earlier pointers.
    store.Reset();
    StrBuf split;
    char **found = new char *[max];
    for (int i = 0; i < parts.Count() && count < max - 1; ++i) {
        const StrBuf *part = parts.Get(i);
        if (kinds[i] == PartArg) {
            store.Append(part->Text(), part->Length() + 1);
            ++count;
            continue;
        }
        int n = StrTools::SplitWordsQuoted(&split, part->Text(), found, max - 1 - count);
        for (int w = 0; w < n; ++w)
            store.Append(found[w], (int)strlen(found[w]) + 1);
        count += n;
    }
    delete[] found;
    char *p = store.Text();
    for (int i = 0; i < count; ++i) {
        words[i] = p;
        p += strlen(p) + 1;
    }
    words[count] = nullptr;
    return count;
}

int CommandArgs::LiteralCount() const
{
    int n = 0;
    for (int i = 0; i < kinds.Length(); ++i)
        n += kinds[i] == PartArg;
    return n;
}

void CommandArgs::Script(StrBuf *script) const
{
    // The command part "diff -u" with two literals becomes diff -u "${1}" "${2}". The double
    // quotes stop the shell from splitting the values, and the braces matter from the tenth on, as
    // $10 would mean ${1} followed by 0.
    script->Reset();
    int literal = 0;
    for (int i = 0; i < parts.Count(); ++i) {
        if (i)
            script->Append(" ");
        if (kinds[i] == PartCmd)
            script->Append(parts.Get(i));
        else
            *script << "\"${" << ++literal << "}\"";
    }
}

int CommandArgs::ShellArgv(StrBuf *script, char **argv) const
{
    Script(script);
    int n = 0;
    argv[n++] = (char *)"sh";
    argv[n++] = (char *)"-c";
    argv[n++] = script->Text();
    // This second "sh" fills $0, so that the first literal lands in ${1} as Script expects.
    argv[n++] = (char *)"sh";
    for (int i = 0; i < parts.Count(); ++i)
        if (kinds[i] == PartArg)
            argv[n++] = parts.Get(i)->Text();
    argv[n] = nullptr;
    return n;
}

// CommandArgv

void CommandArgv::AddArg(const StrPtr &arg) { args.Put(arg); }

void CommandArgv::AddArg(const char *arg) { args.Put(StrRef(arg)); }

void CommandArgv::AddCmd(const char *line)
{
    if (!*line)
        return;
    SplitAtBlanks(line, [&](const StrRef &piece) { args.Put(piece); });
}

void CommandArgv::SetArgs(int argc, char **argv)
{
    for (int i = 0; i < argc; ++i)
        AddArg(argv[i]);
}

int CommandArgv::Argv(char **words, int max)
{
    if (max < 1)
        return 0;
    int n = 0;
    for (; n < args.Count() && n < max - 1; ++n)
        words[n] = args.Get(n)->Text();
    words[n] = nullptr;
    return n;
}

const char *CommandArgv::Text(StrBuf &out) const
{
    out.Reset();
    for (int i = 0; i < args.Count(); ++i) {
        if (i)
            out.Append(" ");
        CommandArgs::Quote(*args.Get(i), &out);
    }
    return out.Text();
}

// CommandRunner

CommandRunner::~CommandRunner() { WaitChild(); }

namespace {

// The exit code of a wait status, as WaitChild gives it.
int ExitCode(int status)
{
    if (status < 0)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child ended by SIGKILL, signal 9, gives 137, the way shells report it.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Polls for the child's end for at most limitMs; 1 with its status once
// it ended (or cannot be waited for: status -1), 0 when it still runs.
int PollChild(pid_t child, int limitMs, int &status)
{
    timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child)
            return 1;
        if (r < 0 && errno != EINTR) {
            status = -1;
            return 1;
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative: from 1.9 s to 2.1 s is 1000 - 800 = 200 ms.
        long long ms = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (ms >= limitMs)
            return 0;
        poll(nullptr, 0, 10);
    }
}

} // namespace

int CommandRunner::WaitChild()
{
    if (!pid)
        return 0;
    // A child still reading its input, or blocked on a full output pipe, keeps this waiting for as
    // long as the caller holds those descriptors open.
    int status = WaitFor(pid);
    pid = 0;
    return ExitCode(status);
}

int CommandRunner::StopChild(int graceMs)
{
    if (!pid)
        return 0;
    int status = -1;
    if (!PollChild(pid, graceMs, status)) {
        // The child is not reaped yet, so pid still names it even if it ended in between.
        kill(pid, SIGTERM);
        if (!PollChild(pid, graceMs, status)) {
            kill(pid, SIGKILL);
            status = WaitFor(pid);
        }
    }
    pid = 0;
    return ExitCode(status);
}

int CommandRunner::Run(CommandArgs &cmd)
{
    StrBuf script;
    char **argv = new char *[cmd.LiteralCount() + 5];
    cmd.ShellArgv(&script, argv);
    argv[0] = (char *)kShell;
    int status = SpawnWait(argv, nullptr);
    delete[] argv;
    return status;
}

int CommandRunner::Run(CommandArgv &cmd)
{
    char **argv = new char *[cmd.Count() + 1];
    cmd.Argv(argv, cmd.Count() + 1);
    int status = argv[0] ? SpawnWait(argv, nullptr) : -1;
    delete[] argv;
    return status;
}

void CommandRunner::RunInWindow(CommandArgs &cmd, Error *e)
{
    // The operator makes the shell return at once, so the wait in SpawnWait is short. It stays in
    // cmd, so a second call would add another.
    cmd.AddBackground();
    StrBuf script;
    char **argv = new char *[cmd.LiteralCount() + 5];
    cmd.ShellArgv(&script, argv);
    argv[0] = (char *)kShell;
    SpawnWait(argv, e);
    delete[] argv;
}

void CommandRunner::RunInWindow(CommandArgv &cmd, Error *e)
{
    char **argv = new char *[cmd.Count() + 1];
    cmd.Argv(argv, cmd.Count() + 1);
    if (argv[0])
        SpawnDetached(argv, e);
    delete[] argv;
}

void CommandRunner::RunChild(CommandArgs &cmd, int flags, int fds[2], Error *e)
{
    char *argv[kMaxWords + 1];
    cmd.Argv(argv, kMaxWords + 1);
    StartChild(argv, cmd.Text().Text(), flags, fds, e);
}

void CommandRunner::RunChild(CommandArgv &cmd, int flags, int fds[2], Error *e)
{
    char *argv[kMaxWords + 1];
    cmd.Argv(argv, kMaxWords + 1);
    StrBuf text;
    StartChild(argv, cmd.Text(text), flags, fds, e);
}

void CommandRunner::StartChild(char **argv, const char *cmdText, int flags, int fds[2], Error *e)
{
    // Set before any early return, so that every failure leaves the caller with -1 in both.
    fds[0] = fds[1] = -1;
    // One child per runner: a previous one is reaped first.
    WaitChild();
    if (!argv[0]) {
        Error::SetErrno(ENOENT);
        e->Sys("Execution Failed", cmdText);
        return;
    }
    int status[2];
    if (!MakePipe(status, e))
        return;
    Channels ch;
    if (!MakeChannels(flags, ch, e)) {
        close(status[0]);
        close(status[1]);
        return;
    }
    pid_t p = forkFn();
    if (p == 0) {
        close(status[0]);
        ExecChild(argv, ch, flags, status[1]);
    }
    if (p < 0) {
        e->Sys("fork", "");
        ch.CloseAll();
        close(status[0]);
        close(status[1]);
        return;
    }
    pid = p;
    // Our own write end must close before ReadExecStatus. While it stays open, a successful start
    // would never show as end of file and the read would hang.
    close(status[1]);
    ch.CloseChildEnds();
    int err = ReadExecStatus(status[0]);
    close(status[0]);
    // pid stays set after a failed exec; the exited child is reaped by the next WaitChild.
    if (err) {
        Error::SetErrno(err);
        e->Sys("Execution Failed", cmdText);
        ch.CloseAll();
        return;
    }
    fds[0] = ch.parentRead;
    fds[1] = ch.parentWrite;
}

// CommandRunnerIo

CommandRunnerIo::~CommandRunnerIo()
{
    // Closing first gives a child waiting for input its end of file. The base destructor knows
    // nothing of fds and could not do this before its own wait.
    CloseFds();
    WaitChild();
}

void CommandRunnerIo::CloseFds()
{
    CloseFd(fds[0]);
    CloseFd(fds[1]);
}

int CommandRunnerIo::Run(CommandArgs &cmd, const StrPtr &input, StrBuf &output, Error *e)
{
    // RunChild waits for an earlier child first, so that child's descriptors have to be closed by
    // then.
    CloseFds();
    pending.Clear();
    RunChild(cmd, RunDefault, fds, e);
    return Finish(input, output, e);
}

int CommandRunnerIo::Run(CommandArgv &cmd, const StrPtr &input, StrBuf &output, Error *e)
{
    CloseFds();
    pending.Clear();
    RunChild(cmd, RunDefault, fds, e);
    return Finish(input, output, e);
}

int CommandRunnerIo::Finish(const StrPtr &input, StrBuf &output, Error *e)
{
    output.Reset();
    if (fds[0] < 0)
        return -1;
    if (Transfer(input, output, e) < 0) {
        CloseFds();
        return -1;
    }
    int status = WaitChild();
    if (status < 0) {
        e->Sys("wait", "command");
        return -1;
    }
    if (status != 0 && output.IsEmpty())
        output.Set("no error message");
    StrTools::StripNewline(output);
    return status;
}

// Feeds the input and collects the output at the same time, so that a
// child that writes much before reading all its input cannot block both
// sides.
int CommandRunnerIo::Transfer(const StrPtr &input, StrBuf &output, Error *e)
{
    output.Append(&pending);
    pending.Clear();
    int written = 0;
    // An empty input is closed at once, so the child reads end of file. Otherwise the pipe becomes
    // non-blocking, since a blocking write of more than the pipe holds would stall while the child
    // waits for us to read its output.
    if (input.IsEmpty())
        CloseFd(fds[1]);
    else
        fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    SigPipeHold hold;
    char buf[1024];
    while (fds[0] >= 0 || fds[1] >= 0) {
        struct pollfd p[2];
        int n = 0, ri = -1, wi = -1;
        if (fds[0] >= 0) {
            ri = n;
            p[n++] = {fds[0], POLLIN, 0};
        }
        if (fds[1] >= 0) {
            wi = n;
            p[n++] = {fds[1], POLLOUT, 0};
        }
        if (poll(p, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            e->Sys("poll", "command");
            return -1;
        }
        if (wi >= 0 && p[wi].revents) {
            // A partial write is normal: of 100000 bytes, 65536 may go now and 34464 in later
            // rounds. Closing after the last byte tells the child that its input is complete.
            ssize_t w = write(fds[1], input.Text() + written, input.Length() - written);
            if (w < 0 && errno != EINTR && errno != EAGAIN) {
                e->Sys("write", "command");
                return -1;
            }
            if (w > 0)
                written += (int)w;
            if (written == input.Length())
                CloseFd(fds[1]);
        }
        // At the end of output poll may report only a hangup, so any event leads to a read; the
        // read of 0 bytes closes the descriptor and lets the loop end.
        if (ri >= 0 && p[ri].revents) {
            ssize_t r = read(fds[0], buf, sizeof buf);
            if (r < 0 && errno != EINTR && errno != EAGAIN) {
                e->Sys("read", "command");
                return -1;
            }
            if (r == 0)
                CloseFd(fds[0]);
            else if (r > 0)
                output.Append(buf, (int)r);
        }
    }
    return 0;
}

StrBuf *CommandRunnerIo::ReadErrorText(Error *e)
{
    char buf[1024];
    while (fds[0] >= 0 && pending.Length() < kErrorTextMax) {
        // With 4000 bytes pending only 96 more are asked for, so pending never grows past the
        // limit.
        int want = kErrorTextMax - pending.Length();
        ssize_t r = read(fds[0], buf, want < (int)sizeof buf ? want : sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            e->Sys("read", "command");
            return nullptr;
        }
        if (r == 0)
            CloseFd(fds[0]);
        else
            pending.Append(buf, (int)r);
    }
    if (pending.Length() >= kErrorTextMax)
        return nullptr;
    // WaitChild also gives 0 when there is no child, so once the child has been collected a second
    // call returns null. A returned pointer leads into pending, which the next Run with input
    // clears.
    if (WaitChild() == 0)
        return nullptr;
    StrTools::StripNewline(pending);
    return &pending;
}
