// The real q9web program run from a GoogleTest test: started with
// arguments (on a free web port, waiting for its banner), spoken to in
// raw bytes over real sockets (so that malformed requests can be sent
// too), signalled, and stopped with time limits and no process left
// behind.
//
//     WebProcess web(Q9WEB_BINARY);
//     ASSERT_TRUE(web.Start({"-p", server.Address()}));
//     std::string answer = web.Request("GET / HTTP/1.0\r\n\r\n");
//     ASSERT_TRUE(web.Stop());
//     EXPECT_EQ(web.ExitStatus(), 0);
//
// q9web runs as the leader of its own process group, with standard
// output and standard error read into Out() and Err() while the test
// waits on anything. As root, Start adds "-U nobody" unless the
// arguments give -U themselves. Every wait is bounded; the destructor
// kills whatever is left of the group.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class WebProcess {
  public:
    // The default time limit of every wait, in milliseconds.
    static const int kLimitMs = 30000;

    explicit WebProcess(std::string binary);
    ~WebProcess();
    WebProcess(const WebProcess &) = delete;
    WebProcess &operator=(const WebProcess &) = delete;

    // An environment variable for the next start (added to the test's
    // own environment, replacing a variable of that name).
    void SetEnv(const std::string &name, const std::string &value);
    // The working directory of the next start (default: the test's).
    void SetDirectory(const std::string &dir) { directory = dir; }

    // Starts q9web serving on a free port ("-w <port>" is added, and as
    // root "-U nobody") and waits for its banner. On failure returns false
    // with the reason in error (or as a test failure when error is null).
    bool Start(const std::vector<std::string> &args, std::string *error = nullptr);
    // Starts q9web with exactly these arguments, standard input from
    // stdinFd (-1: /dev/null; the descriptor stays the caller's), and does
    // not wait.
    bool Launch(const std::vector<std::string> &args, int stdinFd = -1,
                std::string *error = nullptr);
    // Launch, then wait for the end (killing the group after limitMs).
    // True when it ended by itself.
    bool RunToEnd(const std::vector<std::string> &args, int limitMs = kLimitMs, int stdinFd = -1);

    pid_t Pid() const { return pid; }
    int Port() const { return port; }
    bool Running() const { return pid > 0; }

    // A socket connected to the web port; -1 on failure.
    int Connect() const;
    // Sends raw bytes on a new connection and reads the whole answer,
    // until the server closes it (or limitMs pass).
    std::string Request(const std::string &raw, int limitMs = kLimitMs);
    // Reads from fd until the peer closes it or limitMs pass (0: only
    // what has arrived), keeping q9web's output read meanwhile. complete:
    // the peer closed.
    std::string ReadAnswer(int fd, int limitMs = kLimitMs, bool *complete = nullptr);
    static bool SendAll(int fd, const std::string &bytes);
    // Reads from fd as ReadAnswer does, but hands each piece to take as it
    // arrives instead of keeping it (take returns false to stop reading).
    // Each wait for a piece is bounded by limitMs. True when the peer
    // closed the connection.
    bool ReadStream(int fd, const std::function<bool(const char *, size_t)> &take,
                    int limitMs = kLimitMs);

    bool Signal(int sig) const;
    // Waits until q9web's standard output (from the start) holds text at
    // least `count` times; false when it ended or limitMs passed first.
    bool WaitForOutput(const std::string &text, int count = 1, int limitMs = kLimitMs);
    // Waits for q9web to end by itself; false after limitMs.
    bool WaitForExit(int limitMs = kLimitMs);
    // Waits until q9web has no running child left (the connections it
    // served have ended), reading its output meanwhile, and then takes in
    // all its output holds, the children's last lines with it; false after
    // limitMs.
    bool WaitForChildren(int limitMs = kLimitMs);
    // SIGTERM, then waits for the end; after limitMs the whole group is
    // killed and the result is false.
    bool Stop(int limitMs = kLimitMs);

    // The ended process: its exit status (-1 when a signal ended it) and
    // the signal (0 when none).
    int ExitStatus() const { return exitStatus; }
    int TermSignal() const { return termSignal; }
    const std::string &Out() const { return out; }
    const std::string &Err() const { return err; }

    // The running children of q9web (read from /proc).
    std::vector<pid_t> Children() const;
    // The real user id of a process; -1 when it cannot be read.
    static int UidOf(pid_t p);
    // The most memory a process has held resident so far (VmHWM of
    // /proc/<pid>/status), in KiB; -1 when it cannot be read (the process
    // ended).
    static long PeakKb(pid_t p);
    // True when no process of q9web's process group is left.
    bool GroupGone() const;

    // Arguments that make q9web give up root when the test runs as root.
    static std::vector<std::string> UserArgs();

  private:
    void Pump(int waitMs);
    bool Reap(int limitMs);
    void KillGroup();
    void CloseOutput();

    std::string binary;
    std::string directory;
    std::vector<std::pair<std::string, std::string>> env;
    pid_t pid = -1;
    pid_t group = -1;
    int pidFd = -1;
    int outFd = -1;
    int errFd = -1;
    int port = 0;
    int exitStatus = -1;
    int termSignal = 0;
    std::string out;
    std::string err;
};
