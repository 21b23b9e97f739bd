/*
 * Tests what the signaler does on cleanup and on SIGINT, and how NoEcho switches terminal echo off
 * and back. Whatever raises a signal or runs cleanups does so in a child forked by RunChild,
 * because it changes handlers or ends the process. The parent collects the child's output, then
 * its exit status, and judges by both. "survived" after a raise must not show up, since the signal
 * should have ended the child. Status 255 marks an end through the signaler's handler, as against
 * death by the signal itself.
 */
#include "sys/signaler.h"

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs body in a forked child; the child's standard output goes to a
// pipe whose text is collected. The child ends with _exit(0) when the
// body returns.
struct Child {
    int status = -1;
    std::string out;

    bool Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// The parent drains the pipe before it waits: a child with more output than the pipe holds would
// otherwise block in write while the parent blocked in waitpid.
Child RunChild(const std::function<void()> &body)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // Text still buffered here would be copied by fork and sent into the pipe by the child's own
    // fflush.
    fflush(stdout);
    Child c;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        body();
        fflush(stdout);
        _exit(0);
    }
    // read reports the end only when every write end is closed, the parent's copy included.
    close(fds[1]);
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        c.out.append(buf, n);
    close(fds[0]);
    waitpid(pid, &c.status, 0);
    return c;
}

// Writes straight to the descriptor: nothing waits in a buffer that is lost when a signal or _exit
// ends the child, and write may be called in a signal handler, as OwnHandler does.
void Say(const char *text)
{
    ssize_t n = write(1, text, strlen(text));
    (void)n;
}

void SayData(void *data) { Say((const char *)data); }

bool Exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class TempDir {
  public:
    TempDir()
    {
        char tmpl[] = "/tmp/q9sigXXXXXX";
        dir = mkdtemp(tmpl);
    }
    // Runs only in the parent, as the child leaves by _exit or a signal without unwinding. Files
    // the signaler has already deleted just make unlink fail; rmdir needs an empty folder, so it
    // comes last.
    ~TempDir()
    {
        for (auto &f : made)
            unlink(f.c_str());
        rmdir(dir.c_str());
    }
    std::string Make(const char *name)
    {
        std::string path = dir + "/" + name;
        close(open(path.c_str(), O_CREAT | O_WRONLY, 0600));
        made.push_back(path);
        return path;
    }

  private:
    std::string dir;
    std::vector<std::string> made;
};

void (*CurrentHandler())(int)
{
    struct sigaction sa;
    sigaction(SIGINT, nullptr, &sa);
    return sa.sa_handler;
}

TEST(Signaler, InstalledAtStartUp) { EXPECT_EQ(CurrentHandler(), onintr); }

TEST(Signaler, CleanupsRunNewestFirst)
{
    Child c = RunChild([] {
        static char one[] = "1", two[] = "2", three[] = "3";
        signaler.AddCleanup(SayData, one);
        signaler.AddCleanup(SayData, two);
        signaler.AddCleanup(SayData, three);
        signaler.RunCleanups();
    });
    EXPECT_TRUE(c.Exited(0));
    EXPECT_EQ(c.out, "321");
}

TEST(Signaler, RemoveTakesTheNewestOfTheSameData)
{
    Child c = RunChild([] {
        static char shared[] = "s";
        static char other[] = "o";
        signaler.AddCleanup(SayData, shared); // older
        signaler.AddCleanup([](void *) { Say("N"); }, shared);
        signaler.AddCleanup(SayData, other);
        // Removal goes by the data pointer and takes the newest entry for it, the one that says
        // "N". A pointer never registered changes nothing, so the run prints "os".
        signaler.RemoveCleanup(shared);
        signaler.RemoveCleanup((void *)"never registered");
        signaler.RunCleanups();
    });
    EXPECT_TRUE(c.Exited(0));
    EXPECT_EQ(c.out, "os");
}

// Removes (and frees) its own item while the list is being run.
void RemoveSelf(void *data)
{
    Say((const char *)data);
    signaler.RemoveCleanup(data);
}

// Each callback drops the item it was called from, so the runner must not touch that item
// afterwards. The second run adds nothing, hence a single "cba".
TEST(Signaler, ACallbackMayRemoveItself)
{
    Child c = RunChild([] {
        static char a[] = "a", b[] = "b", d[] = "c";
        signaler.AddCleanup(RemoveSelf, a);
        signaler.AddCleanup(RemoveSelf, b);
        signaler.AddCleanup(RemoveSelf, d);
        signaler.RunCleanups();
        signaler.RunCleanups(); // all gone now
    });
    EXPECT_TRUE(c.Exited(0));
    EXPECT_EQ(c.out, "cba");
}

TEST(Signaler, RunCleanupsPutsTheStartUpHandlerBack)
{
    Child c = RunChild([] {
        // The new Signaler must find the default action here to have it to put back. The later
        // raise then kills the child, so the status shows a signal and not exit 255.
        signal(SIGINT, SIG_DFL); // however this test program was started
        Signaler late;
        Say(CurrentHandler() == onintr ? "caught;" : "not caught;");
        late.RunCleanups();
        Say(CurrentHandler() == SIG_DFL ? "default" : "other");
        raise(SIGINT);
        Say("survived");
    });
    EXPECT_TRUE(WIFSIGNALED(c.status) && WTERMSIG(c.status) == SIGINT) << c.status;
    EXPECT_EQ(c.out, "caught;default");
}

TEST(Signaler, InterruptRemovesTempFilesAndEnds)
{
    TempDir dir;
    std::string f1 = dir.Make("one"), f2 = dir.Make("two"), f3 = dir.Make("three");
    // Only the addresses matter, as keys. Taking out the entry of k2 leaves f2 on disk while the
    // handler deletes the other two.
    static int k1, k2, k3;
    Child c = RunChild([&] {
        static char marker[] = "callback";
        signaler.AddTempFile(&k1, f1.c_str());
        signaler.AddTempFile(&k2, f2.c_str());
        signaler.AddTempFile(&k3, f3.c_str());
        signaler.RemoveTempFile(&k2); // renamed into place: keep it
        signaler.AddCleanup(SayData, marker);
        raise(SIGINT);
        Say("survived");
    });
    EXPECT_TRUE(c.Exited(255)) << c.status;
    EXPECT_FALSE(Exists(f1));
    EXPECT_TRUE(Exists(f2));
    EXPECT_FALSE(Exists(f3));
    EXPECT_EQ(c.out, "") << "general callbacks never run inside the handler";
}

TEST(Signaler, DisableCleansUpNothing)
{
    TempDir dir;
    std::string f1 = dir.Make("one"), f2 = dir.Make("two");
    static int k1, k2;
    Child c = RunChild([&] {
        static char before[] = "before", after[] = "after";
        signaler.AddTempFile(&k1, f1.c_str());
        signaler.AddCleanup(SayData, before);
        // Covers what was registered before and what comes after, yet SIGINT is still caught: the
        // child ends with 255 and both files stay.
        signaler.Disable();
        if (!signaler.IsDisabled())
            Say("not disabled");
        signaler.AddTempFile(&k2, f2.c_str());
        signaler.AddCleanup(SayData, after);
        signaler.RunCleanups();
        raise(SIGINT);
        Say("survived");
    });
    EXPECT_TRUE(c.Exited(255)) << c.status;
    EXPECT_TRUE(Exists(f1));
    EXPECT_TRUE(Exists(f2));
    EXPECT_EQ(c.out, "");
}

void OwnHandler(int)
{
    Say("own");
    _exit(7);
}

TEST(Signaler, AHandlerInstalledBeforeStays)
{
    Child c = RunChild([] {
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = OwnHandler;
        sigaction(SIGINT, &sa, nullptr);
        // Neither the constructor nor Catch replaces a handler of the program's own; status 7
        // instead of 255 tells whose handler ran.
        Signaler late; // as if built after the program's own handler
        late.Catch();
        raise(SIGINT);
    });
    EXPECT_TRUE(c.Exited(7)) << c.status;
    EXPECT_EQ(c.out, "own");
}

TEST(Signaler, IgnoredAtStartIsCaughtAnyway)
{
    Child c = RunChild([] {
        signal(SIGINT, SIG_IGN);
        Signaler late;
        Say(CurrentHandler() == onintr ? "caught" : "not caught");
        raise(SIGINT);
        Say(" survived");
    });
    EXPECT_TRUE(c.Exited(255)) << c.status;
    EXPECT_EQ(c.out, "caught");
}

TEST(Signaler, BlockThenCatch)
{
    Child c = RunChild([] {
        signaler.Block();
        raise(SIGINT);
        Say("ignored;");
        signaler.Catch();
        raise(SIGINT);
        Say("survived");
    });
    EXPECT_TRUE(c.Exited(255)) << c.status;
    EXPECT_EQ(c.out, "ignored;");
}

// A pseudo-terminal whose slave side becomes a child's standard input.
class Pty {
  public:
    // On a failure slave stays -1, and Ok lets the test skip. The slave can be opened only after
    // grantpt and unlockpt.
    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) || unlockpt(master))
            return;
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    }
    ~Pty()
    {
        if (slave >= 0)
            close(slave);
        if (master >= 0)
            close(master);
    }
    bool Ok() const { return slave >= 0; }
    // The echo flag belongs to the terminal, not to a descriptor, so the parent sees here what a
    // child changed through its standard input.
    bool Echo() const
    {
        struct termios t;
        return tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO);
    }
    int slave = -1;

  private:
    int master = -1;
};

TEST(NoEcho, OffForItsLifetime)
{
    Pty pty;
    if (!pty.Ok())
        GTEST_SKIP() << "no pseudo-terminals here";
    ASSERT_TRUE(pty.Echo());
    Child c = RunChild([&] {
        dup2(pty.slave, 0);
        NoEcho *quiet = new NoEcho;
        struct termios t;
        tcgetattr(0, &t);
        Say((t.c_lflag & (ECHO | ECHOE | ECHOK | ECHONL)) ? "on" : "off");
        // Restores echo, writes the newline and takes the object off the signaler's list; the
        // later call with null must do nothing.
        EchoCleanup(quiet);
        tcgetattr(0, &t);
        Say((t.c_lflag & ECHO) ? "|on" : "|off");
        EchoCleanup(nullptr);
        signaler.RunCleanups(); // unregistered: nothing is freed twice
    });
    EXPECT_TRUE(c.Exited(0)) << c.status;
    EXPECT_EQ(c.out, "off\n|on") << "the newline after the silent input";
    EXPECT_TRUE(pty.Echo());
}

TEST(NoEcho, InterruptRestoresEcho)
{
    Pty pty;
    if (!pty.Ok())
        GTEST_SKIP() << "no pseudo-terminals here";
    Child c = RunChild([&] {
        dup2(pty.slave, 0);
        // Nothing cleans this object up by hand. The handler itself restores echo and writes the
        // newline, though general callbacks do not run there.
        new NoEcho;
        Say(pty.Echo() ? "on" : "off");
        raise(SIGINT);
        Say("survived");
    });
    EXPECT_TRUE(c.Exited(255)) << c.status;
    EXPECT_EQ(c.out, "off\n");
    EXPECT_TRUE(pty.Echo()) << "echo is back after the interrupt";
}

TEST(NoEcho, NotATerminal)
{
    Child c = RunChild([] {
        // /dev/null has no terminal settings, so NoEcho has nothing to switch and EchoCleanup must
        // not write its newline.
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        NoEcho *quiet = new NoEcho;
        EchoCleanup(quiet);
        Say("done");
    });
    EXPECT_TRUE(c.Exited(0));
    EXPECT_EQ(c.out, "done") << "nothing switched, nothing written";
}

} // namespace
