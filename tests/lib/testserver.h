// The test server (tests/server/q9testserver.py) run from a GoogleTest
// test: it is started on a scenario (a file or inline text), serves the
// client under test over a loopback port, and is stopped at the end, when
// its transcript is read and any expectation that failed on the server's
// side fails the test with the server's message.
//
//     TestServer server(Q9_SOURCE_DIR);
//     ASSERT_TRUE(server.Start("command info\n"
//                              "    send client-OutputInfo data=hello\n"));
//     ... connect the client to server.Address() and run "info" ...
//     ASSERT_TRUE(server.Stop());
//     EXPECT_EQ(server.Received("user-info").size(), 1u);
//
// The server is never left behind: the destructor stops it, start-up and
// stop have time limits, and a server that does not stop in time is
// killed. The scenario format and the transcript are described in
// tests/server/README.md.
//
// The servers of a test program are runs of one interpreter (the test
// server's --runs mode) where one is free: each start is a run of its
// own, with its own port, scenario or freshly loaded depot, transcript,
// standard error and exit status, as a process of its own would have,
// and a stopped run no longer listens. A second server running at the
// same time is a second interpreter. With Q9_TESTSERVER_FRESH=1 in the
// environment every start is a process of its own instead.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// One line of the transcript: a message in either direction, raw bytes
// sent, or an event.
struct TestServerRecord {
    int conn = 0; // connection number, from 1; 0 for records of the whole run
    // "in" (from the client), "out" (to the client), "raw" (bytes sent as
    // they stand), or the event's name: "connect", "command", "login",
    // "compress", "stall", "failure", "close", "stop".
    std::string kind;
    // Messages: "func" (hasFunc false when the message had none), every
    // variable in order (positional arguments have an empty name), the
    // payload size and whether the message travelled compressed.
    std::string func;
    bool hasFunc = false;
    std::vector<std::pair<std::string, std::string>> vars;
    int size = 0;
    bool compressed = false;
    std::string raw; // "raw": the bytes
    // Events: their other fields as text (numbers in decimal, booleans
    // as "true"/"false").
    std::map<std::string, std::string> fields;

    // The first variable of that name, or null.
    const std::string *Find(const std::string &name) const;
    bool Has(const std::string &name) const { return Find(name) != nullptr; }
    // Its value, or the empty text when absent.
    std::string Get(const std::string &name) const;
    std::vector<std::string> Args() const;
    std::string Field(const std::string &name) const;
};

class TestServer {
  public:
    // sourceDir is the repository root (Q9_SOURCE_DIR in the tests).
    explicit TestServer(std::string sourceDir);
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    // Extra command-line options for the next start (e.g. "--timeout", "2").
    void AddOption(const std::string &option) { options.push_back(option); }

    // Starts the server on inline scenario text, or on a scenario file.
    // On failure returns false and, unless error is given (it then gets
    // the reason), adds a test failure with the server's message.
    bool Start(const std::string &scenarioText, std::string *error = nullptr);
    bool StartFile(const std::string &path, std::string *error = nullptr);

    // Starts the model mode instead: a stateful depot loaded from a
    // fixture (inline text or a file; tests/server/README.md describes the
    // format), serving connections concurrently. After Stop, ModelState()
    // holds the depot's final state as fixture text, which a later start
    // can load again.
    bool StartModel(const std::string &fixtureText, std::string *error = nullptr);
    bool StartModelFile(const std::string &path, std::string *error = nullptr);
    const std::string &ModelState() const { return modelState; }

    bool Running() const { return pid > 0; }
    int Port() const { return port; }
    // The port string a client connects to: "127.0.0.1:<port>".
    std::string Address() const;

    // Stops the server and reads its transcript. Returns true when the
    // server reported no failure. The failures are added as a test
    // failure, unless failures is given: they are then put there instead
    // (for tests that expect the server to find a fault).
    bool Stop(std::string *failures = nullptr);

    // After Stop: the transcript, what the server wrote on standard
    // error, and its exit status (-1 when it was killed or not reaped).
    const std::vector<TestServerRecord> &Transcript() const { return records; }
    const std::string &Log() const { return log; }
    int ExitStatus() const { return exitStatus; }

    // Messages from the client ("in") or to it ("out"), in order, all or
    // those of one function; events of one kind.
    std::vector<const TestServerRecord *> Received(const std::string &func = "") const;
    std::vector<const TestServerRecord *> Sent(const std::string &func = "") const;
    std::vector<const TestServerRecord *> Events(const std::string &kind) const;

    // Time limits in seconds.
    static double startLimit;
    static double stopLimit;
    // How many interpreters this program started so far.
    static int ProcessStarts();

  private:
    std::string Script() const;
    bool PrepareRun(std::string *error);
    bool StartText(const std::string &text, std::string *error, bool model);
    static bool Report(std::string *error, const std::string &why);
    bool Launch(const std::string &scenarioPath, std::string *error, bool model = false);
    // Starts the server as a process of its own, or as a run of a free
    // interpreter of the program; false with the reason in why.
    bool LaunchProcess(std::vector<std::string> args, std::string *why);
    bool LaunchRun(const std::vector<std::string> &args, std::string *why);
    bool ReadPort(std::string *why);
    bool ParsePort(const std::string &line, std::string *why);
    bool StopRun(std::string *problems);
    void Kill();
    bool WaitExit(double seconds);
    bool LoadTranscript(std::string *why);
    void RemoveFiles();
    std::vector<const TestServerRecord *> Messages(const char *dir, const std::string &func) const;

    std::string sourceDir;
    std::vector<std::string> options;
    std::string dir; // temporary directory of this run
    pid_t pid = -1;
    int outFd = -1; // the server's standard output
    int controlFd = -1; // a run's: the interpreter's standard input
    int port = 0;
    int exitStatus = -1;
    std::string log;
    std::vector<TestServerRecord> records;
    bool modelMode = false;
    std::string modelState;
};

// Bytes as lower-case hex, for messages about binary values.
std::string TestServerHex(const std::string &bytes);

// A text as one quoted value of a scenario or a model fixture ("text",
// with its backslashes, quotes, line ends, tabs, NULs and dollar signs
// escaped).
std::string TestServerQuoted(const std::string &text);

// The interpreter that runs the test server (for starting it through a
// command of one's own, as the command-pipe transport does).
const std::string &TestServerPython();
