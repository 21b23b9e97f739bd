/*
 * Checks how command lines are built and how programs are run from them, using real child
 * processes. CommandArgs holds text for a shell and CommandArgv a list of separate words;
 * CommandRunner starts either, and CommandRunnerIo also feeds input and collects output. RunChild
 * gives the caller fds[0] to read from and fds[1] to write to, which the caller closes before or
 * after WaitChild collects the exit status. The fixture supplies a scratch directory, a script
 * that records the arguments it received, and a check for descriptors left open. Tests that change
 * signals, limits or standard descriptors do so in a forked process.
 */
#include "sys/commandrunner.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <vector>

#include "tests/sys/forked.h"

namespace {

std::string S(const StrPtr &p) { return std::string(p.Text(), p.Length()); }

std::string Fmt(const Error &e)
{
    StrBuf b;
    e.Fmt(&b);
    return S(b);
}

int OpenFdCount()
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    // Where the directory cannot be opened the count is -1 both before and after a test, so the
    // comparison in TearDown still holds.
    if (!d)
        return -1;
    // Skips the entries "." and "..", which are not descriptors.
    while (struct dirent *ent = readdir(d))
        n += ent->d_name[0] != '.';
    closedir(d);
    return n - 1; // the directory's own descriptor
}

// A file that does not exist reads as an empty string, which lets the polling loops further down
// call this before the file has been created.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Opens a FIFO for writing once a reader has it open, within a time limit.
int OpenFifoWriter(const std::string &path)
{
    // 1000 tries with 10 ms between them, so about ten seconds at most.
    for (int i = 0; i < 1000; ++i) {
        // With O_NONBLOCK, opening a FIFO that has no reader fails at once with ENXIO. A plain
        // open would block until a reader came, and the time limit would have no effect.
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            // Clears O_NONBLOCK again, so that the caller's writes block as usual.
            fcntl(fd, F_SETFL, 0);
            return fd;
        }
        if (errno != ENXIO)
            return -1;
        usleep(10000);
    }
    return -1;
}

// Reads from fd until its end, within a time limit.
std::string Drain(int fd) { return forked::ReadAllFor(fd, 10000); }

// Arguments that a shell would take apart if they reached it as text.
const char *const kHostileArgs[] = {
    "two words", "it's", "say \"hi\"", "a;b", "x | y", "$HOME", "", "*", "~", "a\nb", "back\\slash",
};

// SetUp builds the scratch directory and counts open descriptors, and TearDown compares that
// count. A test must therefore close each descriptor RunChild gave it in this process, or it fails
// even when its own checks pass.
class CommandRunnerTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/q9cmd-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Writes each argument after the first, one per line in brackets,
        // into the file named by the first.
        dump = dir + "/argdump";
        // The script empties its output file first, so a run without arguments leaves an empty
        // file and not an old one. The brackets make empty arguments and blanks at the edges
        // visible.
        WriteScript(dump, "#!/bin/sh\nout=$1; shift\n: > \"$out\"\n"
                          "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out\"; done\n");
        // Taken last, when the files SetUp opened are closed again.
        fdsBefore = OpenFdCount();
    }
    void TearDown() override
    {
        EXPECT_EQ(OpenFdCount(), fdsBefore) << "descriptor leak";
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    void WriteScript(const std::string &path, const std::string &body)
    {
        // The temporary stream is closed at the end of this statement. That matters because Linux
        // refuses to execute a file that is still open for writing.
        std::ofstream(path) << body;
        chmod(path.c_str(), 0755);
    }

    // Builds the text that the argdump script writes for these arguments, so the two formats must
    // change together.
    static std::string Expected(const std::vector<std::string> &args)
    {
        std::string s;
        for (auto &a : args)
            s += "[" + a + "]\n";
        return s;
    }

    // Adds three arguments that would each create a marker file if a shell executed them: by
    // $(...), by backquotes and by a semicolon. ExpectNoInjection looks for those files
    // afterwards.
    std::vector<std::string> Hostile() const
    {
        std::vector<std::string> v(std::begin(kHostileArgs), std::end(kHostileArgs));
        v.push_back("$(touch " + dir + "/injected1)");
        v.push_back("`touch " + dir + "/injected2`");
        v.push_back("x; touch " + dir + "/injected3");
        return v;
    }

    void ExpectNoInjection()
    {
        for (int i = 1; i <= 3; ++i)
            EXPECT_FALSE(Exists(dir + "/injected" + std::to_string(i))) << i;
    }

    std::string dir, dump;
    int fdsBefore = 0;
};

TEST(CommandArgs, QuotesWhatTheShellWouldChange)
{
    // A word with other than plain characters goes in single quotes, where the shell changes
    // nothing. A single quote cannot appear inside them, so it closes the quotes, adds \' and
    // opens them again: it's becomes 'it' then \' then 's'. An empty argument needs '' or the
    // shell would drop it.
    struct {
        const char *arg, *text;
    } table[] = {
        {"plain", "plain"},
        {"a-b_c.d/e:f=g+h,i%j", "a-b_c.d/e:f=g+h,i%j"},
        {"two words", "'two words'"},
        {"it's", "'it'\\''s'"},
        {"a;b", "'a;b'"},
        {"$HOME", "'$HOME'"},
        {"`id`", "'`id`'"},
        {"*", "'*'"},
        {"~", "'~'"},
        {"say \"hi\"", "'say \"hi\"'"},
        {"", "''"},
        {"''", "''\\'''\\'''"},
        {"a\tb", "'a\tb'"},
        {"caf\xc3\xa9", "'caf\xc3\xa9'"},
    };
    for (auto &row : table) {
        CommandArgs args;
        args.AddArg(row.arg);
        EXPECT_EQ(S(args.Text()), row.text) << row.arg;
    }
}

TEST(CommandArgs, TextJoinsWordsWithSingleBlanks)
{
    CommandArgs args;
    // AddCmd takes configured text: it squeezes runs of blanks but does not quote, which is why
    // the "|" below stays a pipe. AddArg takes one literal word and quotes it as needed.
    args.AddCmd("  diff   -u ");
    args.AddArg("my file");
    args.AddArg(StrRef("other"));
    args.AddCmd("|");
    args.AddArg("less");
    EXPECT_EQ(S(args.Text()), "diff -u 'my file' other | less");

    char *argv[] = {(char *)"x y", (char *)"z"};
    // For CommandArgs, SetArgs replaces what was added before; the diff command is gone from the
    // text.
    args.SetArgs(2, argv);
    EXPECT_EQ(S(args.Text()), "'x y' z");
}

TEST(CommandArgs, ArgvKeepsLiteralArgumentsWhole)
{
    CommandArgs args;
    // Double quotes group words in configured text, and a doubled quote inside them stands for one
    // literal quote, so "a ""q"" b" becomes the single word a "q" b.
    args.AddCmd("prog  -a   \"two words\" \"a \"\"q\"\" b\"");
    args.AddArg("lit 'q' \"r\"");
    args.AddArg("");
    char *words[16];
    // The count leaves out the closing null pointer, which is checked at words[6].
    ASSERT_EQ(args.Argv(words, 16), 6);
    EXPECT_STREQ(words[0], "prog");
    EXPECT_STREQ(words[1], "-a");
    EXPECT_STREQ(words[2], "two words");
    EXPECT_STREQ(words[3], "a \"q\" b");
    EXPECT_STREQ(words[4], "lit 'q' \"r\"");
    EXPECT_STREQ(words[5], "");
    EXPECT_EQ(words[6], nullptr);

    // At most max - 1 words, then the null pointer.
    char *few[4] = {nullptr, nullptr, nullptr, (char *)"untouched"};
    ASSERT_EQ(args.Argv(few, 3), 2);
    EXPECT_STREQ(few[0], "prog");
    EXPECT_STREQ(few[1], "-a");
    EXPECT_EQ(few[2], nullptr);
    // The fourth slot was filled beforehand to show that nothing is written beyond the given
    // maximum of 3.
    EXPECT_STREQ(few[3], "untouched");
}

TEST(CommandArgv, AddCmdKeepsEmptyArgumentsBetweenBlanks)
{
    CommandArgv argv;
    argv.AddCmd("a  b");
    argv.AddArg("c d");
    char *more[] = {(char *)"e", (char *)"it's"};
    // Unlike the CommandArgs version, this SetArgs appends: the words added earlier are still
    // there, six in all.
    argv.SetArgs(2, more);
    char *words[8];
    // Each single blank separates two words here, so the two blanks in "a  b" enclose an empty
    // one. CommandArgs makes just two words of the same text, as the end of this test shows.
    ASSERT_EQ(argv.Argv(words, 8), 6);
    EXPECT_STREQ(words[0], "a");
    EXPECT_STREQ(words[1], "");
    EXPECT_STREQ(words[2], "b");
    EXPECT_STREQ(words[3], "c d");
    EXPECT_STREQ(words[4], "e");
    EXPECT_STREQ(words[5], "it's");
    EXPECT_EQ(words[6], nullptr);
    StrBuf text;
    EXPECT_STREQ(argv.Text(text), "a '' b 'c d' e 'it'\\''s'");

    ASSERT_EQ(argv.Argv(words, 2), 1);
    EXPECT_EQ(words[1], nullptr);

    CommandArgs shellArgs;
    shellArgs.AddCmd("a  b");
    EXPECT_EQ(S(shellArgs.Text()), "a b");
    ASSERT_EQ(shellArgs.Argv(words, 8), 2);
}

// The quoted text is right for a real shell: each argument arrives as one
// unchanged word and nothing in it is executed.
TEST_F(CommandRunnerTest, QuotedTextSurvivesTheShell)
{
    auto hostile = Hostile();
    CommandArgs args;
    // The script and its output file are given as configured text, so they become two words; the
    // arguments under test go through AddArg.
    args.AddCmd((dump + " " + dir + "/out").c_str());
    for (auto &a : hostile)
        args.AddArg(a.c_str());
    ASSERT_EQ(system(args.Text().Text()), 0);
    EXPECT_EQ(ReadFile(dir + "/out"), Expected(hostile));
    ExpectNoInjection();
}

TEST_F(CommandRunnerTest, RunThroughShellPassesArgumentsIntact)
{
    auto hostile = Hostile();
    CommandArgs args;
    args.AddCmd((dump + " " + dir + "/out").c_str());
    for (auto &a : hostile)
        args.AddArg(a.c_str());
    CommandRunner runner;
    int status = runner.Run(args);
    // Run returns the raw wait status, not the exit code, so it has to be taken apart with the
    // wait macros. WaitChild, in contrast, returns the code itself.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(dir + "/out"), Expected(hostile));
    ExpectNoInjection();
    EXPECT_EQ(runner.Pid(), 0); // a shell run records no child
}

TEST_F(CommandRunnerTest, RunThroughShellWithPager)
{
    // What a user's diff program piped into the user's pager looks like.
    std::string input = dir + "/in put;$x";
    std::ofstream(input) << "line one\nline two\n";
    std::string pager = dir + "/pager";
    WriteScript(pager, "#!/bin/sh\ncat > '" + dir + "/paged'\n");
    CommandArgs args;
    args.AddCmd("cat -n");
    // The file name has a blank, a semicolon and a dollar sign, so cat finds the file only if the
    // name arrives quoted.
    args.AddArg(input.c_str());
    // Added with AddCmd to stay a shell operator; AddArg would quote it and pass it to cat as a
    // file name.
    args.AddCmd("|");
    args.AddArg(pager.c_str());
    CommandRunner runner;
    int status = runner.Run(args);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(dir + "/paged"), "     1\tline one\n     2\tline two\n");
}

TEST_F(CommandRunnerTest, RunGivesTheWaitStatus)
{
    CommandRunner runner;
    CommandArgs shell;
    // exit is a shell builtin and not a program, so a status of 3 shows that a shell ran the text.
    shell.AddCmd("exit 3");
    int status = runner.Run(shell);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);

    CommandArgv direct;
    // Split into the two words "sh" and "-c"; the script that follows must remain one word and so
    // goes through AddArg.
    direct.AddCmd("sh -c");
    direct.AddArg("exit 5");
    status = runner.Run(direct);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);

    CommandArgv missing;
    missing.AddArg("q9-no-such-program");
    status = runner.Run(missing);
    ASSERT_TRUE(WIFEXITED(status));
    // A program that cannot be found shows as exit code 127, the shell's own convention, although
    // no shell is involved here.
    EXPECT_EQ(WEXITSTATUS(status), 127);

    CommandArgv empty;
    // An empty list has no program to start. The -1 is not a wait status, so callers must test for
    // it before using the wait macros.
    EXPECT_EQ(runner.Run(empty), -1);
}

TEST_F(CommandRunnerTest, RunDirectPassesArgumentsIntact)
{
    auto hostile = Hostile();
    CommandArgv argv;
    argv.AddArg(dump.c_str());
    argv.AddArg((dir + "/out").c_str());
    for (auto &a : hostile)
        argv.AddArg(a.c_str());
    CommandRunner runner;
    EXPECT_EQ(runner.Run(argv), 0);
    EXPECT_EQ(ReadFile(dir + "/out"), Expected(hostile));
    ExpectNoInjection();
}

TEST_F(CommandRunnerTest, RunChildPassesArgumentsIntact)
{
    auto hostile = Hostile();
    CommandArgv argv;
    argv.AddArg(dump.c_str());
    argv.AddArg((dir + "/out").c_str());
    for (auto &a : hostile)
        argv.AddArg(a.c_str());
    CommandRunner runner;
    int fds[2];
    Error e;
    runner.RunChild(argv, CommandRunner::RunDefault, fds, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_GT(runner.Pid(), 0);
    // Closing the writing end gives the child the end of its input. Drain then returns once the
    // output side is closed, which for a script that prints nothing happens when it exits.
    close(fds[1]);
    EXPECT_EQ(Drain(fds[0]), "");
    close(fds[0]);
    EXPECT_EQ(runner.WaitChild(), 0);
    EXPECT_EQ(runner.Pid(), 0);
    EXPECT_EQ(ReadFile(dir + "/out"), Expected(hostile));
    ExpectNoInjection();

    // The shell-line form started without a shell: configured words are
    // split, literal arguments stay whole.
    CommandArgs args;
    // Here the configured words are split without a shell. The quoted pair must arrive as one
    // argument, so it is put at the front of the expected list below.
    args.AddCmd((dump + " " + dir + "/out2 \"grouped words\"").c_str());
    for (auto &a : hostile)
        args.AddArg(a.c_str());
    runner.RunChild(args, CommandRunner::RunDefault, fds, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    close(fds[1]);
    EXPECT_EQ(Drain(fds[0]), "");
    close(fds[0]);
    EXPECT_EQ(runner.WaitChild(), 0);
    auto expected = hostile;
    expected.insert(expected.begin(), "grouped words");
    EXPECT_EQ(ReadFile(dir + "/out2"), Expected(expected));
    ExpectNoInjection();
}

TEST_F(CommandRunnerTest, OnlyTheFirst1023WordsReachTheProgram)
{
    CommandArgv argv;
    argv.AddArg("sh");
    argv.AddArg("-c");
    argv.AddArg("echo $#");
    argv.AddArg("sh");
    // Adds far more words than are passed on, to reach the limit.
    for (int i = 0; i < 2000; ++i)
        argv.AddArg(std::to_string(i).c_str());
    CommandRunnerIo io;
    StrBuf out;
    Error e;
    EXPECT_EQ(io.Run(argv, StrRef(""), out, &e), 0) << Fmt(e);
    // $# leaves out four of the words that arrive: sh, -c, the script, and the second sh, which
    // becomes $0. The numbers therefore fill kMaxWords - 4 places, and the rest are dropped
    // without an error.
    EXPECT_EQ(S(out), std::to_string(CommandRunner::kMaxWords - 4));
}

TEST_F(CommandRunnerTest, MissingProgramIsReported)
{
    struct {
        const char *cmd;
        int useArgs;
    } table[] = {
        {"/nonexistent/q9prog x", 0},
        {"q9-no-such-program 'a b'", 0},
        {"q9-no-such-program", 1},
    };
    for (auto &row : table) {
        CommandRunner runner;
        // Starting values other than -1 show that RunChild itself sets both descriptors when it
        // fails.
        int fds[2] = {7, 7};
        Error e;
        StrBuf text;
        if (row.useArgs) {
            CommandArgs args;
            args.AddCmd(row.cmd);
            args.AddArg("one arg");
            runner.RunChild(args, CommandRunner::RunDefault, fds, &e);
            text.Set(args.Text());
        } else {
            CommandArgv argv;
            argv.AddCmd(row.cmd);
            runner.RunChild(argv, CommandRunner::RunDefault, fds, &e);
            argv.Text(text);
        }
        ASSERT_TRUE(e.Test()) << row.cmd;
        EXPECT_EQ(Fmt(e), "Execution Failed: " + S(text) + ": No such file or directory");
        EXPECT_EQ(fds[0], -1);
        EXPECT_EQ(fds[1], -1);
        // The child was created before the program turned out to be missing, so it still has to be
        // collected, and its status is 255. The second call returns 0 because no child is left.
        EXPECT_EQ(runner.WaitChild(), 255) << row.cmd;
        EXPECT_EQ(runner.WaitChild(), 0) << "reaped once";
    }

    CommandRunner runner;
    CommandArgv empty;
    int fds[2];
    Error e;
    runner.RunChild(empty, CommandRunner::RunDefault, fds, &e);
    EXPECT_TRUE(e.Test());
    EXPECT_EQ(fds[0], -1);
    EXPECT_EQ(fds[1], -1);
    // With no words, no child is created at all, so in contrast to the rows above there is nothing
    // to wait for.
    EXPECT_EQ(runner.Pid(), 0);
}

TEST_F(CommandRunnerTest, PipesBothWays)
{
    CommandArgv argv;
    argv.AddCmd("tr a-z A-Z");
    CommandRunner runner;
    int fds[2];
    Error e;
    runner.RunChild(argv, CommandRunner::RunDefault, fds, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    ASSERT_NE(fds[0], fds[1]);
    // A few bytes fit into the pipe at once. Larger input written this way, before any output is
    // read, could block both sides.
    ASSERT_EQ(write(fds[1], "hello\n", 6), 6);
    // tr finishes only at the end of its input, so without this close Drain would wait until its
    // time limit.
    close(fds[1]);
    EXPECT_EQ(Drain(fds[0]), "HELLO\n");
    close(fds[0]);
    EXPECT_EQ(runner.WaitChild(), 0);
}

TEST_F(CommandRunnerTest, StandardErrorJoinsTheOutput)
{
    CommandArgv argv;
    argv.AddArg("sh");
    argv.AddArg("-c");
    argv.AddArg("echo out; echo err >&2; exit 6");
    CommandRunner runner;
    int fds[2];
    Error e;
    runner.RunChild(argv, CommandRunner::RunDefault, fds, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    close(fds[1]);
    // Both streams share one channel, so the two lines arrive in the order in which the script
    // wrote them.
    EXPECT_EQ(Drain(fds[0]), "out\nerr\n");
    close(fds[0]);
    EXPECT_EQ(runner.WaitChild(), 6);
}

TEST_F(CommandRunnerTest, SocketPairCarriesBothDirections)
{
    CommandArgv argv;
    argv.AddArg("sh");
    argv.AddArg("-c");
    argv.AddArg("read line; echo \"got $line\"; echo err >&2");
    CommandRunner runner;
    int fds[2];
    Error e;
    runner.RunChild(argv, CommandRunner::RunSocketPair, fds, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    ASSERT_NE(fds[0], fds[1]);
    ASSERT_EQ(write(fds[1], "ping\n", 5), 5);
    // shutdown ends the sending direction for the socket itself, even when another descriptor
    // still refers to it. Reading from fds[0] goes on working afterwards.
    EXPECT_EQ(shutdown(fds[1], SHUT_WR), 0);
    EXPECT_EQ(Drain(fds[0]), "got ping\nerr\n");
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(runner.WaitChild(), 0);
}

// Flags 8 and 4 leave the caller's own descriptors to the child; that runs
// in a forked child whose standard output and error are files.
TEST_F(CommandRunnerTest, KeptDescriptorsStayTheCallers)
{
    std::string outPath = dir + "/stdout", errPath = dir + "/stderr";
    auto o = forked::Run([&]() -> std::string {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        FORK_CHECK(out >= 0 && err >= 0);
        // Replaces standard output and error in the forked process, so that what a kept descriptor
        // receives lands in files the test can read later.
        dup2(out, 1);
        dup2(err, 2);

        // Socket pair with standard error kept (the command-pipe flags).
        CommandArgv argv;
        argv.AddArg("sh");
        argv.AddArg("-c");
        argv.AddArg("cat; echo to-stderr >&2");
        CommandRunner runner;
        int fds[2];
        Error e;
        runner.RunChild(argv, CommandRunner::RunSocketPair | CommandRunner::RunKeepStderr, fds, &e);
        FORK_CHECK(!e.Test());
        FORK_CHECK(write(fds[1], "data", 4) == 4);
        shutdown(fds[1], SHUT_WR);
        // The exact match shows that the line written to standard error did not join the socket;
        // it is found in the stderr file at the end.
        FORK_CHECK(Drain(fds[0]) == "data");
        close(fds[0]);
        close(fds[1]);
        FORK_CHECK(runner.WaitChild() == 0);

        // Only standard input connected (the resolve window's flags).
        CommandArgv cat;
        cat.AddArg("cat");
        // With RunStdinOnly there is no channel to read from, so fds[0] is -1, and cat writes to
        // the caller's own standard output, here the stdout file.
        runner.RunChild(cat, CommandRunner::RunStdinOnly | CommandRunner::RunDefault, fds, &e);
        FORK_CHECK(!e.Test());
        FORK_CHECK(fds[0] == -1);
        FORK_CHECK(fds[1] >= 0);
        FORK_CHECK(write(fds[1], "via stdin\n", 10) == 10);
        close(fds[1]);
        FORK_CHECK(runner.WaitChild() == 0);
        return "";
    });
    ASSERT_TRUE(o.Ok()) << o.Describe();
    EXPECT_EQ(ReadFile(errPath), "to-stderr\n");
    EXPECT_EQ(ReadFile(outPath), "via stdin\n");
}

// A caller whose standard input and output are closed gets pipes on
// descriptors 0 and 1: placing the channels must not overwrite them.
TEST_F(CommandRunnerTest, ChannelsOnStandardDescriptorNumbers)
{
    auto o = forked::Run([]() -> std::string {
        // open and pipe hand out the lowest free numbers, so the next descriptors made by RunChild
        // become 0 and 1, the same numbers the child needs for its own input and output.
        close(0);
        close(1);
        CommandArgv tr;
        tr.AddCmd("tr a-z A-Z");
        CommandRunner runner;
        int fds[2];
        Error e;
        runner.RunChild(tr, CommandRunner::RunDefault, fds, &e);
        FORK_CHECK(!e.Test());
        FORK_CHECK(write(fds[1], "abc", 3) == 3);
        close(fds[1]);
        FORK_CHECK(Drain(fds[0]) == "ABC");
        close(fds[0]);
        FORK_CHECK(runner.WaitChild() == 0);

        // The report of a failed start also travels over a descriptor, so it has to survive the
        // same clash of numbers.
        CommandArgv missing;
        missing.AddArg("q9-no-such-program");
        runner.RunChild(missing, CommandRunner::RunDefault, fds, &e);
        StrBuf text;
        e.Fmt(&text);
        FORK_CHECK(S(text) == "Execution Failed: q9-no-such-program: No such file or directory");
        FORK_CHECK(fds[0] == -1 && fds[1] == -1);
        FORK_CHECK(runner.WaitChild() == 255);
        return "";
    });
    EXPECT_TRUE(o.Ok()) << o.Describe();
}

TEST_F(CommandRunnerTest, RunIoResults)
{
    // The output column shows three rules. One line end is removed, whether LF or CRLF, so
    // "two\n\n" keeps one newline. A failing program that printed nothing gives "no error
    // message", while a successful one gives an empty string. Death by a signal counts as 128 plus
    // its number, so signal 9 gives 137.
    struct {
        const char *script;
        const char *input;
        int status;
        const char *output;
    } table[] = {
        {"exit 3", "", 3, "no error message"},
        {"echo ok", "", 0, "ok"},
        {"printf 'crlf\\r\\n'", "", 0, "crlf"},
        {"printf 'two\\n\\n'", "", 0, "two\n"},
        {"echo bad >&2; exit 2", "", 2, "bad"},
        {"exit 0", "", 0, ""},
        {"tr a-z A-Z", "some input\n", 0, "SOME INPUT"},
        {"kill -9 $$", "", 128 + 9, "no error message"},
    };
    for (auto &row : table) {
        CommandArgv argv;
        argv.AddArg("sh");
        argv.AddArg("-c");
        argv.AddArg(row.script);
        CommandRunnerIo io;
        // Earlier content must be replaced and not added to.
        StrBuf out("stale");
        Error e;
        EXPECT_EQ(io.Run(argv, StrRef(row.input), out, &e), row.status) << row.script;
        EXPECT_FALSE(e.Test()) << row.script << ": " << Fmt(e);
        EXPECT_EQ(S(out), row.output) << row.script;
        EXPECT_EQ(io.Pid(), 0) << row.script;
    }
}

TEST_F(CommandRunnerTest, RunIoShellLineForm)
{
    CommandArgs args;
    args.AddCmd((dump + " " + dir + "/out").c_str());
    args.AddArg("a b");
    args.AddArg("c;d");
    CommandRunnerIo io;
    StrBuf out;
    Error e;
    EXPECT_EQ(io.Run(args, StrRef(""), out, &e), 0) << Fmt(e);
    EXPECT_EQ(ReadFile(dir + "/out"), "[a b]\n[c;d]\n");
}

TEST_F(CommandRunnerTest, RunIoMovesLargeDataBothWays)
{
    // Far more than a pipe holds in each direction: writing all input
    // before reading any output would block both sides.
    std::string input;
    // The shift binds tighter than the comparison, so lines are added until the input reaches
    // 1,048,576 bytes.
    for (int i = 0; input.size() < 1 << 20; ++i)
        input += "line " + std::to_string(i) + "\n";
    // Run in a separate process, so that a deadlock between the two sides does not hold up the
    // test program itself.
    auto o = forked::Run(
        [&]() -> std::string {
            CommandArgv argv;
            argv.AddArg("cat");
            CommandRunnerIo io;
            StrBuf out;
            Error e;
            int status = io.Run(argv, StrRef(input.data(), (int)input.size()), out, &e);
            FORK_CHECK(status == 0);
            FORK_CHECK(!e.Test());
            // Run strips one newline from the end of the output, so it is added back before the
            // comparison.
            FORK_CHECK(S(out) + "\n" == input);
            return "";
        },
        30000);
    EXPECT_TRUE(o.Ok()) << o.Describe();

    CommandArgv yes;
    yes.AddCmd("sh -c");
    yes.AddArg("i=0; while [ $i -lt 3000 ]; do echo 0123456789abcdef; i=$((i+1)); done");
    CommandRunnerIo io;
    StrBuf out;
    Error e;
    EXPECT_EQ(io.Run(yes, StrRef(""), out, &e), 0);
    // 3000 lines of 16 characters and a newline make 51,000 bytes, less the last newline that Run
    // removes: 50,999.
    EXPECT_EQ(out.Length(), 3000 * 17 - 1);
    EXPECT_EQ(S(out).substr(0, 17), "0123456789abcdef\n");
}

TEST_F(CommandRunnerTest, RunIoMissingProgram)
{
    CommandArgv argv;
    argv.AddArg("q9-no-such-program");
    CommandRunnerIo io;
    StrBuf out("stale");
    Error e;
    // The same missing program gives 127 from CommandRunner::Run and 255 from WaitChild; here the
    // result is -1 with the reason in the Error.
    EXPECT_EQ(io.Run(argv, StrRef("input"), out, &e), -1);
    EXPECT_EQ(Fmt(e), "Execution Failed: q9-no-such-program: No such file or directory");
    EXPECT_EQ(S(out), "");
    EXPECT_EQ(io.fds[0], -1);
    EXPECT_EQ(io.fds[1], -1);
}

// Input that the child never reads is a failed write, not the end of
// the process through SIGPIPE.
TEST_F(CommandRunnerTest, RunIoInputRefusedByChild)
{
    auto o = forked::Run([]() -> std::string {
        // One MiB is more than a pipe holds by default, so the write cannot finish before the
        // child closes its input.
        std::string input(1 << 20, 'x');
        CommandArgv argv;
        argv.AddArg("sh");
        argv.AddArg("-c");
        // 0<&- closes the shell's standard input, the last reading end of the pipe, after which
        // writing fails with EPIPE. The child itself succeeds, so the -1 below comes from the
        // failed write.
        argv.AddArg("exec 0<&-; echo closed");
        CommandRunnerIo io;
        StrBuf out;
        Error e;
        int status = io.Run(argv, StrRef(input.data(), (int)input.size()), out, &e);
        FORK_CHECK(status == -1);
        StrBuf text;
        e.Fmt(&text);
        FORK_CHECK(S(text) == "write: command: Broken pipe");
        // The caller's signal state must come back unchanged: no SIGPIPE left waiting, and SIGPIPE
        // not left blocked. Otherwise a later unblock could end the process.
        sigset_t pend;
        sigpending(&pend);
        FORK_CHECK(!sigismember(&pend, SIGPIPE));
        sigset_t mask;
        sigprocmask(SIG_SETMASK, nullptr, &mask);
        FORK_CHECK(!sigismember(&mask, SIGPIPE));
        return "";
    });
    EXPECT_TRUE(o.Ok()) << o.Describe();
}

TEST_F(CommandRunnerTest, ReadErrorText)
{
    // Text is returned only for a child that failed, and with its last newline removed. Success
    // gives null, and so does the third row, where printf pads its output to 5000 characters. A
    // failure without output gives an empty string, not null, so callers have to tell the two
    // apart.
    struct {
        const char *script;
        const char *text; // null: no error text
    } table[] = {
        {"echo broken; exit 4", "broken"},
        {"echo fine", nullptr},
        {"printf '%5000s' x; exit 1", nullptr},
        {"exit 2", ""},
    };
    for (auto &row : table) {
        CommandArgv argv;
        argv.AddArg("sh");
        argv.AddArg("-c");
        argv.AddArg(row.script);
        CommandRunnerIo io;
        Error e;
        // The runner's own fds are passed in, because ReadErrorText takes no descriptors and works
        // from the runner.
        io.RunChild(argv, CommandRunner::RunDefault, io.fds, &e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        StrBuf *text = io.ReadErrorText(&e);
        EXPECT_FALSE(e.Test()) << row.script;
        if (row.text) {
            ASSERT_NE(text, nullptr) << row.script;
            EXPECT_EQ(S(*text), row.text) << row.script;
        } else {
            EXPECT_EQ(text, nullptr) << row.script;
        }
    }
}

// Starts "sh -c script" as the runner's child with pipes both ways.
bool StartScript(CommandRunner &runner, const char *script, int fds[2])
{
    CommandArgv argv;
    argv.AddArg("sh");
    argv.AddArg("-c");
    argv.AddArg(script);
    Error e;
    runner.RunChild(argv, CommandRunner::RunDefault, fds, &e);
    return !e.Test();
}

TEST_F(CommandRunnerTest, WaitChildResults)
{
    CommandRunner none;
    // Waiting without a child returns 0, the same value as a successful child.
    EXPECT_EQ(none.WaitChild(), 0);

    struct {
        const char *script;
        int status;
    } table[] = {
        {"exit 0", 0},
        {"exit 42", 42},
        {"kill -TERM $$", 128 + SIGTERM},
        {"kill -KILL $$", 128 + SIGKILL},
    };
    for (auto &row : table) {
        CommandRunner runner;
        int fds[2];
        ASSERT_TRUE(StartScript(runner, row.script, fds));
        // The scripts neither read nor print, so both ends can be closed before the wait.
        close(fds[0]);
        close(fds[1]);
        EXPECT_EQ(runner.WaitChild(), row.status) << row.script;
    }
}

// A child that does not end by itself is asked to stop, then ended; one
// that ends is only waited for.
TEST_F(CommandRunnerTest, StopChildIsBounded)
{
    // The first child exits before its long grace period ends and keeps its own status 3. The
    // second dies of SIGTERM, giving 143. The third ignores SIGTERM, and an ignored signal stays
    // ignored across exec, so it takes SIGKILL and gives 137. exec makes sleep take over the
    // shell's process, so the signal reaches sleep directly.
    struct {
        const char *script;
        int graceMs;
        int status;
    } table[] = {
        {"echo ready; exit 3", 10000, 3},
        {"echo ready; exec sleep 100", 100, 128 + SIGTERM},
        {"trap '' TERM; echo ready; exec sleep 100", 100, 128 + SIGKILL},
    };
    for (auto &row : table) {
        CommandRunner runner;
        int fds[2];
        ASSERT_TRUE(StartScript(runner, row.script, fds));
        // Exactly the size of "ready" and its newline.
        char ready[6] = {};
        // The child is set up (its trap in place) once it has spoken.
        EXPECT_EQ(read(fds[0], ready, 6), 6) << row.script;
        // The descriptors are still open here, so the child ends by itself or by a signal and not
        // because its channels went away.
        EXPECT_EQ(runner.StopChild(row.graceMs), row.status) << row.script;
        EXPECT_EQ(runner.Pid(), 0);
        close(fds[0]);
        close(fds[1]);
    }
    CommandRunner none;
    EXPECT_EQ(none.StopChild(100), 0);
}

TEST_F(CommandRunnerTest, DestructorWaitsForTheChild)
{
    std::string done = dir + "/done";
    {
        CommandArgv argv;
        argv.AddArg("sh");
        argv.AddArg("-c");
        // The delay makes the outcome clear: the file exists right after the inner block only if
        // the runner's destructor waited for the script.
        argv.AddArg(("sleep 0.2; touch '" + done + "'").c_str());
        CommandRunner runner;
        int fds[2];
        Error e;
        runner.RunChild(argv, CommandRunner::RunDefault, fds, &e);
        ASSERT_FALSE(e.Test());
        close(fds[0]);
        close(fds[1]);
    }
    EXPECT_TRUE(Exists(done));
}

TEST_F(CommandRunnerTest, NewChildReapsThePreviousOne)
{
    CommandRunner runner;
    int fds[2];
    Error e;
    CommandArgv first;
    first.AddCmd("true");
    runner.RunChild(first, CommandRunner::RunDefault, fds, &e);
    ASSERT_FALSE(e.Test());
    // Kept because starting the next child overwrites the number in the runner.
    pid_t firstPid = runner.Pid();
    close(fds[0]);
    close(fds[1]);
    CommandArgv second;
    second.AddCmd("cat");
    runner.RunChild(second, CommandRunner::RunDefault, fds, &e);
    ASSERT_FALSE(e.Test());
    EXPECT_NE(runner.Pid(), firstPid);
    int status;
    // ECHILD means that the first child has already been collected; one still uncollected would
    // give 0 or its own number. WNOHANG keeps the call from blocking if the runner did not reap
    // it.
    EXPECT_EQ(waitpid(firstPid, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // cat runs until its input ends, so this must come before WaitChild.
    close(fds[1]);
    close(fds[0]);
    EXPECT_EQ(runner.WaitChild(), 0);
}

// Waits and reads that a signal interrupts are taken up again.
TEST_F(CommandRunnerTest, InterruptedCallsAreRetried)
{
    auto o = forked::Run([]() -> std::string {
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        // The handler does nothing, but it has to exist: the default action of SIGALRM ends the
        // process, and an ignored signal interrupts no call.
        sa.sa_handler = [](int) {};
        sigaction(SIGALRM, &sa, nullptr); // no SA_RESTART: calls fail with EINTR
        // Fires every 2 ms, so a wait of 0.2 seconds is interrupted about a hundred times.
        // Interval timers are not inherited across fork, so the started programs run undisturbed.
        struct itimerval tv = {{0, 2000}, {0, 2000}};
        setitimer(ITIMER_REAL, &tv, nullptr);

        CommandArgv argv;
        argv.AddArg("sh");
        argv.AddArg("-c");
        argv.AddArg("sleep 0.2; echo done");
        CommandArgv quiet;
        // Three paths are tried under the timer: WaitChild with this command, the reading and
        // writing of CommandRunnerIo, and Run through a shell.
        quiet.AddCmd("sleep 0.2");
        CommandRunner runner;
        int fds[2];
        Error e;
        runner.RunChild(quiet, CommandRunner::RunDefault, fds, &e);
        FORK_CHECK(!e.Test());
        close(fds[0]);
        close(fds[1]);
        FORK_CHECK(runner.WaitChild() == 0);

        CommandRunnerIo io;
        StrBuf out;
        FORK_CHECK(io.Run(argv, StrRef("ignored input"), out, &e) == 0);
        FORK_CHECK(!e.Test());
        FORK_CHECK(S(out) == "done");

        CommandArgs shell;
        shell.AddCmd("sleep 0.2");
        int status = runner.Run(shell);
        FORK_CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return "";
    });
    EXPECT_TRUE(o.Ok()) << o.Describe();
}

// The program keeps running after the call returns: here it waits on a
// FIFO that the test opens only afterwards.
TEST_F(CommandRunnerTest, RunInWindowReturnsAtOnce)
{
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string result = dir + "/result file";

    CommandRunner runner;
    Error e;
    CommandArgs args;
    args.AddCmd("sh -c");
    // The second sh becomes $0, so the FIFO is $1 and the result file $2. The result name has a
    // blank, which tests the quoting once more.
    args.AddArg("cat \"$1\" > \"$2\"");
    args.AddArg("sh");
    args.AddArg(fifo.c_str());
    args.AddArg(result.c_str());
    runner.RunInWindow(args, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(runner.Pid(), 0);
    // The shell form puts the program in the background by adding " &" to the caller's own
    // arguments, so args is changed after the call.
    EXPECT_EQ(S(args.Text()).substr(args.Text().Length() - 2), " &");

    int w = OpenFifoWriter(fifo);
    ASSERT_GE(w, 0);
    ASSERT_EQ(write(w, "from shell form", 15), 15);
    close(w);
    // The runner records no child to wait for, so the result is polled: 500 tries of 10 ms, about
    // five seconds at most.
    for (int i = 0; i < 500 && ReadFile(result) != "from shell form"; ++i)
        usleep(10000);
    EXPECT_EQ(ReadFile(result), "from shell form");

    CommandArgv argv;
    argv.AddArg("sh");
    argv.AddArg("-c");
    argv.AddArg("cat \"$1\" > \"$2\"");
    argv.AddArg("sh");
    argv.AddArg(fifo.c_str());
    argv.AddArg((result + "2").c_str());
    runner.RunInWindow(argv, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    int status;
    // The argument -1 asks about any child. A program still running as a direct child would give
    // 0, so -1 shows that it is not a child of this process, although it is still waiting on the
    // FIFO.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "nothing left to reap";
    w = OpenFifoWriter(fifo);
    ASSERT_GE(w, 0);
    ASSERT_EQ(write(w, "from list form", 14), 14);
    close(w);
    for (int i = 0; i < 500 && ReadFile(result + "2") != "from list form"; ++i)
        usleep(10000);
    EXPECT_EQ(ReadFile(result + "2"), "from list form");
}

// Makes fork fail with EAGAIN while an object of this class exists. The hook is a static pointer
// shared by all runners, so the destructor puts the former function back for the tests that
// follow.
class ForkFails {
  public:
    ForkFails() : saved(CommandRunner::forkFn)
    {
        CommandRunner::forkFn = []() -> pid_t {
            errno = EAGAIN;
            return -1;
        };
    }
    ~ForkFails() { CommandRunner::forkFn = saved; }

  private:
    pid_t (*saved)();
};

TEST_F(CommandRunnerTest, ForkFailure)
{
    // Declared first, so it is destroyed last and stays in force for the runners below, including
    // their destructors.
    ForkFails fails;
    CommandArgv argv;
    argv.AddCmd("true");
    CommandRunner runner;
    int fds[2] = {5, 5};
    Error e;
    runner.RunChild(argv, CommandRunner::RunDefault, fds, &e);
    EXPECT_EQ(Fmt(e), "fork: : Resource temporarily unavailable");
    EXPECT_EQ(runner.Pid(), 0);
    EXPECT_EQ(fds[0], -1);
    EXPECT_EQ(fds[1], -1);

    // Run has no Error to fill, so -1 is the sole sign of failure, for the direct form and for the
    // shell form below.
    EXPECT_EQ(runner.Run(argv), -1);
    CommandArgs args;
    args.AddCmd("true");
    EXPECT_EQ(runner.Run(args), -1);

    Error bg;
    runner.RunInWindow(argv, &bg);
    EXPECT_EQ(Fmt(bg), "fork: : Resource temporarily unavailable");

    CommandRunnerIo io;
    StrBuf out;
    Error ioe;
    EXPECT_EQ(io.Run(argv, StrRef(""), out, &ioe), -1);
    EXPECT_TRUE(ioe.Test());
}

// With the descriptor table nearly full, the pipes cannot all be made:
// the failure is reported and nothing opened on the way stays open.
TEST_F(CommandRunnerTest, PipeFailureLeavesNoDescriptors)
{
    auto o = forked::Run([]() -> std::string {
        // A full run first: the sanitizers need free descriptors for the
        // first check of each type, later checks are cached.
        {
            CommandArgv argv;
            argv.AddCmd("true");
            CommandRunner runner;
            int fds[2];
            Error e;
            runner.RunChild(argv, CommandRunner::RunDefault, fds, &e);
            FORK_CHECK(!e.Test());
            close(fds[0]);
            close(fds[1]);
            FORK_CHECK(runner.WaitChild() == 0);
            Error::SetErrno(EMFILE);
            e.Sys("pipe", "");
            StrBuf text;
            e.Fmt(&text);
        }
        // The limit applies only to the forked process. It keeps the filling loop short, since at
        // most 64 descriptors can exist.
        struct rlimit rl = {64, 64};
        FORK_CHECK(setrlimit(RLIMIT_NOFILE, &rl) == 0);
        int base = open("/dev/null", O_RDONLY);
        FORK_CHECK(base >= 0);
        std::vector<int> filler;
        int fd;
        // Copies one descriptor until none is free; the check on errno makes sure that the loop
        // ended for that reason.
        while ((fd = dup(base)) >= 0)
            filler.push_back(fd);
        FORK_CHECK(errno == EMFILE);
        int freeSlots = 0;
        // One free slot: the status pipe fails; three: the first data
        // channel; four: the second pipe, or the socket's second end.
        for (int want : {1, 3, 4}) {
            // freeSlots carries over between rounds, so one slot is freed first, then two more,
            // then one more.
            for (; freeSlots < want; ++freeSlots) {
                close(filler.back());
                filler.pop_back();
            }
            for (int flags : {(int)CommandRunner::RunDefault, (int)CommandRunner::RunSocketPair}) {
                CommandArgv argv;
                argv.AddCmd("true");
                CommandRunner runner;
                int fds[2];
                Error e;
                runner.RunChild(argv, flags, fds, &e);
                FORK_CHECK(e.Test());
                StrBuf text;
                e.Fmt(&text);
                std::string t = S(text);
                // Which call fails depends on the flags and on how many slots are free, so either
                // message is accepted.
                FORK_CHECK(t == "pipe: : Too many open files" ||
                           t == "socketpair: : Too many open files");
                FORK_CHECK(fds[0] == -1 && fds[1] == -1);
                FORK_CHECK(runner.Pid() == 0);
                // Exactly as many slots are free as before.
                std::vector<int> probe;
                // Counts the free slots by filling them again. Fewer than freeSlots would mean
                // that the failed start left a descriptor open.
                while ((fd = dup(base)) >= 0)
                    probe.push_back(fd);
                FORK_CHECK((int)probe.size() == freeSlots);
                // Gives the slots back, or the next round would start with none free.
                for (int p : probe)
                    close(p);
            }
        }
        return "";
    });
    EXPECT_TRUE(o.Ok()) << o.Describe();
}

} // namespace
