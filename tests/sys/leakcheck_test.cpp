#include "sys/leakcheck.h"

#include <gtest/gtest.h>

#include <string>

#include "support/error.h"
#include "support/strbuf.h"
#include "sys/commandrunner.h"

namespace {

struct ProbeRun {
    int status = -1;
    std::string output; // standard output and error
};

// Runs the probe (leakcheck_probe.cpp) with its three words, its leak
// checker set as q9web's: the modules' data are no roots of its own.
ProbeRun RunProbe(const char *block, const char *roots, const char *when)
{
    CommandArgv argv;
    for (const char *word :
         {"env", "LSAN_OPTIONS=use_globals=0", Q9_LEAKCHECK_PROBE, block, roots, when})
        argv.AddArg(word);
    CommandRunnerIo io;
    StrBuf out;
    Error e;
    ProbeRun run;
    run.status = io.Run(argv, StrRef(""), out, &e);
    run.output.assign(out.Text(), out.Length());
    return run;
}

bool LeakReported(const ProbeRun &run)
{
    return run.output.find("detected memory leaks") != std::string::npos;
}

} // namespace

// A block that only a global variable holds (of the zeroed or of the
// initialised data) is kept when the program's data are the roots, and reported when they are not
// (so the roots, not the checker's own scan, keep it); a lost block is reported either way; the
// same at a normal exit as in a check on the way.
TEST(LeakCheck, ProgramDataAreTheRootsOfEveryCheck)
{
    if (!LeakCheck::Enabled())
        GTEST_SKIP() << "not a sanitized build";
    struct Case {
        const char *block, *roots;
        bool reported;
    } cases[] = {
        {"global", "roots", false}, {"global", "none", true}, {"data", "roots", false},
        {"data", "none", true},     {"lost", "roots", true},
    };
    for (const char *when : {"now", "exit"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.block) + " " + c.roots + " " + when);
            ProbeRun run = RunProbe(c.block, c.roots, when);
            EXPECT_EQ(LeakReported(run), c.reported) << run.output;
            EXPECT_EQ(run.status == 0, !c.reported) << run.output;
        }
    }
}
