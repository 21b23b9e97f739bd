#include "sys/leakcheck.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/lib/childprocess.h"

namespace {

struct ProbeRun {
    bool exitedZero = false;
    std::string err;
};

// Runs the probe (leakcheck_probe.cpp) with its three words, its leak
// checker set as q9web's: the modules' data are no roots of its own.
ProbeRun RunProbe(const char *block, const char *roots, const char *when)
{
    ProbeRun run;
    int err[2];
    if (pipe2(err, O_CLOEXEC) < 0) {
        ADD_FAILURE() << "no pipe: " << strerror(errno);
        return run;
    }
    pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
        childprocess::Prepare(parent);
        dup2(err[1], 2);
        setenv("LSAN_OPTIONS", "use_globals=0", 1);
        execl(Q9_LEAKCHECK_PROBE, Q9_LEAKCHECK_PROBE, block, roots, when, (char *)nullptr);
        _exit(127);
    }
    close(err[1]);
    char buf[4096];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) != 0;) {
        if (n > 0)
            run.err.append(buf, n);
        else if (errno != EINTR)
            break;
    }
    close(err[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

bool LeakReported(const ProbeRun &run)
{
    return run.err.find("detected memory leaks") != std::string::npos;
}

} // namespace

// A block that only a global variable holds is kept when the program's
// data are the roots, and reported when they are not (so the roots, not
// the checker's own scan, keep it); a lost block is reported either way;
// the same at a normal exit as in a check on the way.
TEST(LeakCheck, ProgramDataAreTheRootsOfEveryCheck)
{
    if (!LeakCheck::Enabled())
        GTEST_SKIP() << "not a sanitized build";
    struct Case {
        const char *block, *roots;
        bool reported;
    } cases[] = {
        {"global", "roots", false},
        {"global", "none", true},
        {"lost", "roots", true},
    };
    for (const char *when : {"now", "exit"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.block) + " " + c.roots + " " + when);
            ProbeRun run = RunProbe(c.block, c.roots, when);
            EXPECT_EQ(LeakReported(run), c.reported) << run.err;
            EXPECT_EQ(run.exitedZero, !c.reported) << run.err;
        }
    }
}
