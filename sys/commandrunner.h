// External commands: a command given as a shell command line
// (CommandArgs) or as a list of separate arguments (CommandArgv), and the
// runner that starts it and waits for it (CommandRunner), with a variant
// that feeds its input and collects its output (CommandRunnerIo).
//
// Text that comes from outside (file names, values the server sent) is
// never parsed by a shell. A CommandArgs keeps the command words it was
// given as shell text (a user's own configured program line, shell
// operators) apart from the literal arguments; when the line runs through
// the shell, the literal arguments reach it as positional parameters
// ("${1}", "${2}", ...), so the shell only ever parses the configured part.
// A CommandArgv never goes through a shell at all.
#pragma once

#include <sys/types.h>

#include "support/error.h"
#include "support/strbuf.h"
#include "support/vararray.h"

class CommandArgs {
  public:
    // One literal argument: it reaches the program as one unchanged word.
    void AddArg(const StrPtr &arg);
    void AddArg(const char *arg);
    // Words of a configured command line, or shell operators the caller
    // means as such: split at blanks and kept unquoted.
    void AddCmd(const char *line);
    // Starts over with the given arguments, each added with AddArg.
    void SetArgs(int argc, char **argv);

    // The words of the command, as a program started without a shell
    // receives them: the command parts split by StrTools::SplitWordsQuoted,
    // each literal argument as one word. At most max - 1 words, then a
    // null pointer; returns the count. The words live in this object.
    int Argv(char **words, int max);

    // The command line as the shell would read it: literal arguments
    // quoted so that each is one unchanged word.
    const StrPtr &Text() const { return text; }

    // Appends arg to out as one shell word (single quotes when needed).
    static void Quote(const StrPtr &arg, StrBuf *out);

  private:
    friend class CommandRunner;
    enum { PartCmd = 'c', PartArg = 'a' };
    void AddPart(char kind, const StrPtr &piece);
    // The script that the shell runs for this command: the command parts
    // as they are and "${n}" for the n-th literal argument.
    void Script(StrBuf *script) const;
    // The shell's argument vector: "sh", "-c", the script, "sh" and the
    // literal arguments, then a null pointer (count + 5 slots).
    int ShellArgv(StrBuf *script, char **argv) const;
    int LiteralCount() const;
    // Appends the shell's background operator.
    void AddBackground();

    StrBuf text;
    StrBuf store;
    StrBufArray parts;
    StrBuf kinds; // one PartCmd or PartArg per entry of `parts`
};

class CommandArgv {
  public:
    CommandArgv() = default;
    ~CommandArgv() = default;
    CommandArgv(const CommandArgv &) = delete;
    CommandArgv &operator=(const CommandArgv &) = delete;

    void AddArg(const StrPtr &arg);
    void AddArg(const char *arg);
    // Splits at every blank; two blanks in a row give an empty argument.
    void AddCmd(const char *line);
    // Appends each argument (the list is not emptied first).
    void SetArgs(int argc, char **argv);

    // Pointers to at most max - 1 arguments, then a null pointer.
    int Argv(char **words, int max);
    int Count() const { return args.Count(); }
    // The arguments joined by single blanks, each quoted for the shell as
    // CommandArgs quotes them; returns out's text.
    const char *Text(StrBuf &out) const;

  private:
    StrBufArray args;
};

class CommandRunner {
  public:
    // Flags of RunChild.
    enum {
        RunSocketPair = 1, // one socket pair for both directions
        RunDefault = 2,    // no effect
        RunStdinOnly = 4,  // only the child's standard input is connected
        RunKeepStderr = 8, // standard error is not joined to the output
    };
    // At most this many words reach a program started by RunChild.
    static const int kMaxWords = 1023;

    // Makes a new process; replaced by tests to make forking fail.
    static pid_t (*forkFn)();

    CommandRunner() = default;
    CommandRunner(const CommandRunner &) = delete;
    CommandRunner &operator=(const CommandRunner &) = delete;
    // Waits for the child.
    virtual ~CommandRunner();

    // 0 without a child; otherwise waits for it (retrying when interrupted)
    // and gives its exit code, or 128 plus the signal number when a signal
    // ended it; -1 when waiting failed.
    int WaitChild();
    // As WaitChild, but a child still running after graceMs is asked to
    // stop (SIGTERM) and, graceMs later, ended (SIGKILL): bounded.
    int StopChild(int graceMs);
    pid_t Pid() const { return pid; }

    // Runs the command and waits for it; the result is the wait status as
    // the system's shell call gives it (-1 when nothing could be started).
    // A CommandArgs runs through the shell; a CommandArgv is started
    // directly.
    int Run(CommandArgs &cmd);
    int Run(CommandArgv &cmd);

    // Starts the command in the background and returns at once; its
    // standard input is the null device. Only a failure to fork is
    // reported.
    void RunInWindow(CommandArgs &cmd, Error *e);
    void RunInWindow(CommandArgv &cmd, Error *e);

    // Starts the command without a shell as this runner's child. fds[0]
    // reads the child's output (-1 with RunStdinOnly), fds[1] writes its
    // input; both are -1 after a failure.
    void RunChild(CommandArgs &cmd, int flags, int fds[2], Error *e);
    void RunChild(CommandArgv &cmd, int flags, int fds[2], Error *e);

  protected:
    void StartChild(char **argv, const char *cmdText, int flags, int fds[2], Error *e);

    pid_t pid = 0;
};

class CommandRunnerIo : public CommandRunner {
  public:
    using CommandRunner::Run;

    CommandRunnerIo() = default;
    // Closes the descriptors, then waits for the child.
    ~CommandRunnerIo() override;

    // Starts the command with output and standard error on one pipe,
    // feeds it `input`, collects its output into `output` (one trailing
    // line end removed) and waits for it. Returns -1 when starting or any
    // input or output step failed, else the child's exit status. A child
    // that failed without a word gives "no error message".
    int Run(CommandArgs &cmd, const StrPtr &input, StrBuf &output, Error *e);
    int Run(CommandArgv &cmd, const StrPtr &input, StrBuf &output, Error *e);

    // Reads the output of a child started into `fds` (up to 4096 bytes).
    // When it ended before that and the child failed, returns that text
    // without its trailing line end; null otherwise (the bytes read stay
    // pending).
    StrBuf *ReadErrorText(Error *e);

    // The descriptors reading the child's output and feeding its input.
    int fds[2] = {-1, -1};

  private:
    int Finish(const StrPtr &input, StrBuf &output, Error *e);
    int Transfer(const StrPtr &input, StrBuf &output, Error *e);
    void CloseFds();

    StrBuf pending;
};
