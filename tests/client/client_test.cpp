// The Client against the test server: connecting, the command variables,
// synchronous and pipelined commands, the ring of four, connection
// failures, cancelling, release, the local trust command and the
// zeroconf fallback.
#include "client/client.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "client/net/netendpoint.h"
#include "client/rpcbuffer.h"
#include "support/msgs.h"
#include "support/strtools.h"
#include "sys/charset/charsetapi.h"
#include "tests/client/clienttest.h"
#include "tests/client/net/nettest.h"
#include "tests/lib/testserver.h"

using namespace clienttest;

namespace {

// Fixture that pairs one scripted server with one client. Tests normally go through Connect(),
// which starts the server, builds the client and opens the connection; tests that need a setting
// before Init, or expect Init to fail, call NewClient() and Init themselves. TearDown is left out,
// so cleanup rests on the destructors of the members.
class ClientRun : public ::testing::Test {
  protected:
    ScopedEnv env;
    TempDir dir;
    TestServer server{Q9_SOURCE_DIR};
    // Declared last, so it is destroyed first: a client still connected at the end of a test
    // closes its connection while the server object and the temporary directory still exist.
    std::unique_ptr<Client> client;

    // Points HOME at the fixture's own directory, so that whatever resolves a path through HOME
    // does not land in the home of the person running the tests.
    void SetUp() override { env.Set("HOME", dir.path); }

    // Replaces any earlier client and fills in fixed identity values, which the tests then expect
    // word for word in the messages the server records. It does not connect; settings that must
    // precede the connection go between this call and Init.
    void NewClient(const std::string &port)
    {
        client.reset(new Client);
        client->SetPort(port.c_str());
        client->SetUser("tester");
        client->SetClient("ws");
        client->SetHost("testhost");
    }

    // Starts the server on the scenario and connects a new client.
    void Connect(const std::string &scenario)
    {
        // An ASSERT in a helper returns from the helper alone. Callers therefore wrap Connect in
        // ASSERT_NO_FATAL_FAILURE, or the test would run on with a null client.
        ASSERT_TRUE(server.Start(scenario));
        // The address is asked for after Start, because the client has to be given the port of the
        // server that is now running.
        NewClient(server.Address());
        Error e;
        client->Init(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
    }

    // Returns the client's own result and, on request, the formatted error. The text is
    // overwritten on success too, so a caller that reuses its string sees an empty one and not the
    // previous failure.
    int Release(std::string *why = nullptr)
    {
        Error e;
        int r = client->Release(&e);
        if (why)
            *why = Fmt(e);
        return r;
    }

    // Names and values of a received message, in order.
    static std::string Vars(const TestServerRecord *r)
    {
        // An unnamed argument has an empty name, so it comes out as "=value": the argument -s
        // gives the line "=-s".
        std::string out;
        for (auto &v : r->vars)
            out += v.first + "=" + v.second + "\n";
        return out;
    }
};

// Every event of a group of users in the order they happened.
struct Log {
    std::vector<std::string> lines;
};

// Records like its base class and also writes to a log shared between users, which shows the order
// of events across users that separate recordings cannot show. The log is held by reference and
// must outlive the user.
class LoggingUser : public RecordingUser {
  public:
    LoggingUser(Log &log, const char *name) : log(log), name(name) {}
    void CommandDone() override
    {
        RecordingUser::CommandDone();
        log.lines.push_back(name + " done");
    }
    int OutputInfoStatus(char level, const char *text) override
    {
        // The level is left out of the shared log: the text c1 for user u1 is logged as "u1 c1",
        // while the base class records the same event as "info 0 c1".
        log.lines.push_back(name + " " + text);
        return RecordingUser::OutputInfoStatus(level, text);
    }

  private:
    Log &log;
    std::string name;
};

// Ends a wait that would otherwise never end: alive for some seconds.
class TimeLimit : public KeepAlive {
  public:
    // Measured on the steady clock, so a change of the system time neither shortens nor extends
    // the limit. The time runs from construction, not from the start of the first wait.
    explicit TimeLimit(int seconds)
        : end(std::chrono::steady_clock::now() + std::chrono::seconds(seconds))
    {
    }
    int IsAlive() override { return std::chrono::steady_clock::now() < end; }

  private:
    std::chrono::steady_clock::time_point end;
};

// Answers a command with its own name as one info message, so a reply delivered to the wrong user
// is visible in the text. Tests that need special behaviour for one command put that command's
// block in front of this wildcard.
const char *const echoScenario = "command *\n"
                                 "    send client-OutputInfo data=\"${command}\"\n";

} // namespace

// --- what goes out --------------------------------------------------------

TEST_F(ClientRun, ProtocolOnceThenTheCommandWithItsVariables)
{
    ASSERT_NO_FATAL_FAILURE(Connect("command info\n"
                                    "    send client-OutputInfo data=hi\n"));
    // These values are set after Init and are still expected in the protocol message, so that
    // message must not be composed before the first command is run.
    client->SetProtocol("tag", "");
    // The text form is split at the equals sign: "api=99" has to arrive as the variable api with
    // the value 99, after the tag set just before it.
    client->SetProtocolText("api=99");
    client->SetLanguage("fr");
    client->SetCwdNoReload("/work/space");
    // Writable arrays, because the argument vector is of type char * and a string literal does not
    // convert to that.
    char a0[] = "-s", a1[] = "//depot/...";
    char *argv[] = {a0, a1};
    client->SetArgv(2, argv);
    client->SetProg("q9web");
    client->SetVersion("1.0");
    RecordingUser ui;
    client->Run("info", &ui);
    EXPECT_EQ(ui.Joined(), "info 0 hi\ndone\n");
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());

    auto in = server.Received();
    // Three messages for the whole connection: the protocol message, the command and the release.
    // The exact count also proves that Init sent nothing else.
    ASSERT_EQ(in.size(), 3u);
    EXPECT_EQ(in[0]->func, "protocol");
    auto &p = in[0]->vars;
    // Stops the test before the positional checks below could index past the end of a shorter
    // message.
    ASSERT_GE(p.size(), 7u);
    EXPECT_EQ(p[0], std::make_pair(std::string("cmpfile"), std::string("")));
    EXPECT_EQ(p[1], std::make_pair(std::string("client"), std::string("71")));
    EXPECT_EQ(p[2], std::make_pair(std::string("tag"), std::string("")));
    EXPECT_EQ(p[3], std::make_pair(std::string("api"), std::string("99")));
    EXPECT_TRUE(in[0]->Has("sndbuf") && in[0]->Has("rcvbuf"));
    // The order is part of the check: first the unnamed arguments, then the program and its
    // version, then the client's environment, and func at the very end. The value of os ties this
    // expectation to a Unix build.
    EXPECT_EQ(Vars(in[1]), "=-s\n=//depot/...\nprog=q9web\nversion=1.0\nclient=ws\n"
                           "cwd=/work/space\nhost=testhost\nlanguage=fr\nos=UNIX\n"
                           "user=tester\nfunc=user-info\n");
    EXPECT_EQ(in[2]->func, "release2");
    EXPECT_EQ(server.Received("protocol").size(), 1u);
}

TEST_F(ClientRun, LanguageOnlyWhenSetAndUnicodeOnlyWhileTranslating)
{
    ASSERT_NO_FATAL_FAILURE(Connect(echoScenario));
    RecordingUser ui;
    client->Run("plain", &ui);
    // A character set that has a converter in this library.
    const int cs = CharSetApi::UTF_8_UNCHECKED;
    // The same set is given for all four roles. Translation still counts as switched on, although
    // source and target do not differ.
    client->SetTranslation(cs, cs, cs, cs);
    EXPECT_TRUE(client->IsTranslating());
    EXPECT_NE(client->ContentCvt(0), nullptr);
    EXPECT_NE(client->ContentCvt(1), nullptr);
    // Compares pointers: with equal character sets the dialog uses the very converter that the
    // content uses, not a second one of the same kind.
    EXPECT_EQ(client->DialogCvt(0), client->ContentCvt(0));
    EXPECT_EQ(client->ContentCharSet(), cs);
    client->Run("translated", &ui);
    EXPECT_EQ(ui.GetOutputCharsetId(), cs);
    // Zero for all four switches translation off again, and the next command must lose its unicode
    // variable. This shows that the variable follows the current state and does not stick to the
    // connection.
    client->SetTranslation(0, 0, 0, 0);
    EXPECT_FALSE(client->IsTranslating());
    EXPECT_EQ(client->ContentCvt(0), nullptr);
    client->Run("untranslated", &ui);
    Release();
    ASSERT_TRUE(server.Stop());
    auto plain = server.Received("user-plain");
    auto translated = server.Received("user-translated");
    auto untranslated = server.Received("user-untranslated");
    ASSERT_EQ(plain.size() + translated.size() + untranslated.size(), 3u);
    EXPECT_FALSE(plain[0]->Has("language"));
    EXPECT_FALSE(plain[0]->Has("unicode"));
    EXPECT_TRUE(translated[0]->Has("unicode"));
    EXPECT_FALSE(untranslated[0]->Has("unicode"));
}

TEST_F(ClientRun, ProtocolValuesOfTheServer)
{
    ASSERT_NO_FATAL_FAILURE(Connect("protocol server2=38 security=3 nocase xfiles=5\n"
                                    "command first\n"
                                    "    send client-OutputInfo data=one\n"
                                    "command again\n"
                                    "    send protocol security=4\n"));
    // Init alone has not brought the server's protocol values in. Until a command is served, the
    // levels read as "0", while the flags nocase and xfiles give a null pointer, so callers must
    // test those before using them.
    EXPECT_EQ(S(*client->GetProtocol(StrRef("server2"))), "0");
    EXPECT_EQ(S(*client->GetProtocol(StrRef("security"))), "0");
    EXPECT_EQ(client->GetProtocol(StrRef("nocase")), nullptr);
    EXPECT_EQ(client->GetProtocol(StrRef("xfiles")), nullptr);
    RecordingUser ui;
    client->Run("first", &ui);
    EXPECT_EQ(S(*client->GetProtocol(StrRef("server2"))), "38");
    // Both names, server and server2, give the level that arrived as server2=38.
    EXPECT_EQ(S(*client->GetProtocol(StrRef("server"))), "38");
    EXPECT_EQ(S(*client->GetProtocol(StrRef("security"))), "3");
    EXPECT_EQ(S(*client->GetProtocol(StrRef("unicode"))), "0");
    // Fatal on failure, because the next line dereferences the pointer.
    ASSERT_NE(client->GetProtocol(StrRef("nocase")), nullptr);
    EXPECT_EQ(S(*client->GetProtocol(StrRef("nocase"))), "1");
    EXPECT_EQ(client->Protocol().xfiles, 5);
    // A later protocol call without a level keeps it and resets nocase.
    client->Run("again", &ui);
    EXPECT_EQ(S(*client->GetProtocol(StrRef("server2"))), "38");
    EXPECT_EQ(S(*client->GetProtocol(StrRef("security"))), "4");
    EXPECT_EQ(client->GetProtocol(StrRef("nocase")), nullptr);
    EXPECT_EQ(client->Protocol().xfiles, 5);
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
}

// --- synchronous and pipelined commands -----------------------------------

TEST_F(ClientRun, FirstCommandAndFirstAfterANewUserOrPasswordRunSynchronously)
{
    ASSERT_NO_FATAL_FAILURE(Connect(echoScenario));
    Log log;
    LoggingUser first(log, "first"), second(log, "second"), third(log, "third");
    LoggingUser fourth(log, "fourth"), fifth(log, "fifth");

    // The check comes directly after StartCommand, without a WaitCommand between them, so a count
    // of 1 proves that StartCommand itself waited.
    client->StartCommand("one", &first);
    EXPECT_EQ(first.done, 1) << "the first command is waited for";
    client->StartCommand("two", &second);
    EXPECT_EQ(second.done, 0) << "later commands are pipelined";
    client->WaitCommand(&second);
    EXPECT_EQ(second.done, 1);

    // Changing the user makes the next command synchronous again, as the first one was. The
    // password below does the same, and the fifth command shows that the effect lasts for one
    // command.
    client->SetUser("someone");
    client->StartCommand("three", &third);
    EXPECT_EQ(third.done, 1) << "a new user is waited for";
    client->SetPassword("secret");
    client->StartCommand("four", &fourth);
    EXPECT_EQ(fourth.done, 1) << "a new password is waited for";
    client->StartCommand("five", &fifth);
    EXPECT_EQ(fifth.done, 0);
    // A null user waits for everything still in flight, not for one particular command.
    client->WaitCommand(nullptr);
    EXPECT_EQ(fifth.done, 1);

    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
    auto three = server.Received("user-three");
    ASSERT_EQ(three.size(), 1u);
    EXPECT_EQ(three[0]->Get("user"), "someone");
}

TEST_F(ClientRun, FourthPipelinedCommandWaitsForTheOldest)
{
    ASSERT_NO_FATAL_FAILURE(Connect(echoScenario));
    Log log;
    LoggingUser zero(log, "zero"), u1(log, "u1"), u2(log, "u2"), u3(log, "u3"), u4(log, "u4");
    client->Run("zero", &zero);
    // Drops the two lines of the opening command, which had to be run because the first command is
    // synchronous and could not take part in the pipelining.
    log.lines.clear();

    client->StartCommand("c1", &u1);
    client->StartCommand("c2", &u2);
    client->StartCommand("c3", &u3);
    // Replies may already have arrived by now, but they are handed to the users during a wait, so
    // the log stays empty until one begins.
    EXPECT_TRUE(log.lines.empty()) << "three commands in flight are not waited for";
    // With c1, c2 and c3 in flight, starting c4 fills the ring and serves the oldest: u1 gets its
    // text and its done, two lines. Nothing of u2 may appear yet.
    client->StartCommand("c4", &u4);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"u1 c1", "u1 done"}));
    // Waiting for u3 has to serve u2 on the way, since replies come in the order of the commands.
    // The log grows from two lines to six, and the last wait adds the two of u4.
    client->WaitCommand(&u3);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"u1 c1", "u1 done", "u2 c2", "u2 done", "u3 c3",
                                                   "u3 done"}));
    client->WaitCommand(nullptr);
    EXPECT_EQ(log.lines.size(), 8u);
    for (auto *u : {&u1, &u2, &u3, &u4})
        EXPECT_EQ(u->done, 1);

    EXPECT_EQ(Release(), 0);
    // The server fails the run when a fifth command is in flight.
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(server.Received("user-c4").size(), 1u);
}

TEST_F(ClientRun, SameUserForEveryCommandOfTheRing)
{
    ASSERT_NO_FATAL_FAILURE(Connect(echoScenario));
    RecordingUser ui;
    client->Run("zero", &ui);
    // Six commands for a ring of four, so slots are used a second time. As one user serves them
    // all, the recorded order is what shows that no reply was lost, doubled or swapped.
    for (const char *c : {"a", "b", "c", "d", "e", "f"})
        client->StartCommand(c, &ui);
    client->WaitCommand(nullptr);
    EXPECT_EQ(ui.Joined(), "info 0 zero\ndone\ninfo 0 a\ndone\ninfo 0 b\ndone\ninfo 0 c\ndone\n"
                           "info 0 d\ndone\ninfo 0 e\ndone\ninfo 0 f\ndone\n");
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
}

// A user that starts the next command from its CommandDone: that command
// is served to its own user, and the first user's CommandDone comes once.
TEST_F(ClientRun, CommandRunFromCommandDoneIsServedToItsOwnUser)
{
    // Without a limit, a nested wait that missed its release would hang the whole test run instead
    // of failing this test.
    TimeLimit deadline(5);
    struct Chaining : RecordingUser {
        Client *client = nullptr;
        RecordingUser *next = nullptr;
        void CommandDone() override
        {
            RecordingUser::CommandDone();
            if (RecordingUser *n = next) {
                // Cleared before the nested Run. Should CommandDone come a second time, it adds
                // another "done" line, which the test detects, but does not start the command
                // again.
                next = nullptr;
                client->Run("second", n);
            }
        }
    };
    ASSERT_NO_FATAL_FAILURE(Connect(echoScenario));
    client->SetKeepAlive(&deadline);
    Chaining first;
    RecordingUser second;
    first.client = client.get();
    first.next = &second;
    // Returns after both commands: the second is run to its end inside the first user's
    // CommandDone.
    client->Run("first", &first);
    EXPECT_EQ(first.Joined(), "info 0 first\ndone\n");
    EXPECT_EQ(second.Joined(), "info 0 second\ndone\n");
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
}

// The oldest of four commands in flight starts a fifth from its
// CommandDone, during the wait that the fourth started: every command
// keeps its own slot and is served to its own user, once.
TEST_F(ClientRun, CommandStartedFromCommandDoneWithTheRingFull)
{
    // Uses StartCommand where the previous test uses Run, so the callback may return while the new
    // command is still in flight.
    struct Chaining : LoggingUser {
        Chaining(Log &log, const char *name) : LoggingUser(log, name) {}
        Client *client = nullptr;
        RecordingUser *next = nullptr;
        void CommandDone() override
        {
            LoggingUser::CommandDone();
            if (RecordingUser *n = next) {
                next = nullptr;
                client->StartCommand("c5", n);
            }
        }
    };
    ASSERT_NO_FATAL_FAILURE(Connect(echoScenario));
    Log log;
    LoggingUser zero(log, "zero"), u2(log, "u2"), u3(log, "u3"), u4(log, "u4"), u5(log, "u5");
    Chaining u1(log, "u1");
    u1.client = client.get();
    u1.next = &u5;
    client->Run("zero", &zero);
    log.lines.clear();
    client->StartCommand("c1", &u1);
    client->StartCommand("c2", &u2);
    client->StartCommand("c3", &u3);
    // Here the ring is full, so this call waits for c1. The CommandDone of u1 then starts c5
    // before this call has returned, which is when a slot could be given to two commands.
    client->StartCommand("c4", &u4);
    client->WaitCommand(nullptr);
    // c5 was started while c4 was still being started, yet it is served last: it must neither
    // overtake c2 to c4 nor take over the slot of one of them.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"u1 c1", "u1 done", "u2 c2", "u2 done", "u3 c3",
                                                   "u3 done", "u4 c4", "u4 done", "u5 c5",
                                                   "u5 done"}));
    for (auto *u : {&u2, &u3, &u4, &u5})
        EXPECT_EQ(u->done, 1);
    // Checked apart from the loop, because u1 has a different type and a braced list needs
    // pointers of one type.
    EXPECT_EQ(u1.done, 1);
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(server.Received("user-c5").size(), 1u);
}

// A command started without a user is served by the console defaults.
TEST_F(ClientRun, CommandWithoutAUserGetsTheConsoleDefaults)
{
    ASSERT_NO_FATAL_FAILURE(Connect(echoScenario));
    // Captures standard output, where the text for a command without a user is expected as a bare
    // line, with neither level nor "done".
    Capture out(1);
    client->Run("info", nullptr);
    EXPECT_EQ(out.Finish(), "info\n");
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
}

// --- failures of the connection -------------------------------------------

TEST_F(ClientRun, ServerDyingInMidCommandTellsEveryQueuedCommandOnce)
{
    // The block for beta stands before the wildcard, so beta gets a partial answer and then the
    // end of the server, while alpha is still echoed normally.
    ASSERT_NO_FATAL_FAILURE(Connect("command beta\n"
                                    "    send client-OutputInfo data=partial\n"
                                    "    stall 0.5\n" +
                                    std::string(echoScenario)));
    Log log;
    LoggingUser zero(log, "zero"), a(log, "a"), b(log, "b"), c(log, "c"), d(log, "d");
    client->Run("zero", &zero);
    client->StartCommand("alpha", &a);
    client->StartCommand("beta", &b);
    client->StartCommand("gamma", &c);
    // Starting the fourth command serves alpha, so the connection fails with beta half answered
    // and gamma and delta still queued.
    client->StartCommand("delta", &d);
    client->WaitCommand(nullptr);

    EXPECT_EQ(a.Joined(), "info 0 alpha\ndone\n");
    // Beta keeps the output that had arrived before the failure. Each of the three unfinished
    // commands gets the error once and is then completed, so no user is left without its
    // CommandDone.
    EXPECT_EQ(b.Joined(), "info 0 partial\nmessage error Partner exited unexpectedly.\ndone\n");
    EXPECT_EQ(c.Joined(), "message error Partner exited unexpectedly.\ndone\n");
    EXPECT_EQ(d.Joined(), c.Joined());
    EXPECT_EQ(client->Dropped(), 1);
    std::string why;
    EXPECT_EQ(Release(&why), 1);
    EXPECT_EQ(why, "Partner exited unexpectedly.");
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(server.Received("release2").size(), 0u) << "nothing is sent on a dead connection";
}

TEST_F(ClientRun, CommandOnAConnectionThatNeverOpenedIsToldWhy)
{
    // Started and stopped just to obtain an address on which nothing listens any more.
    ASSERT_TRUE(server.Start(""));
    std::string port = server.Address();
    ASSERT_TRUE(server.Stop());
    NewClient(port);
    Error e;
    client->Init(&e);
    ASSERT_TRUE(e.Test());
    std::string connectError = Fmt(e);
    RecordingUser ui;
    client->Run("info", &ui);
    EXPECT_EQ(ui.messages, 1);
    EXPECT_EQ(ui.done, 1);
    // The error of the failed Init is kept and told again to the user of a later command, who
    // would otherwise see no reason for the failure.
    EXPECT_EQ(ui.events[0], "message error " + connectError);
    EXPECT_EQ(client->Dropped(), 1);
}

// After a fatal handler failure the connection is given up: the server is
// told, and the close does not sit waiting for a server that is itself
// waiting for the client's next call.
TEST_F(ClientRun, FatalHandlerFailureEndsTheConnectionAtOnce)
{
    // No file was opened under this handle, so the client's handler for the write fails fatally
    // while the server still expects the exchange to go on.
    ASSERT_NO_FATAL_FAILURE(Connect("command sync\n"
                                    "    send client-WriteFile handle=none data=x\n"));
    RecordingUser ui;
    auto start = std::chrono::steady_clock::now();
    client->Run("sync", &ui);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(ui.done, 1);
    EXPECT_EQ(client->Dropped(), 1);
    std::string why;
    EXPECT_EQ(Release(&why), 1);
    EXPECT_EQ(why, "Fatal client error; disconnecting!");
    ASSERT_TRUE(server.Stop());
    // Unlike the case of a dead connection, release2 is still sent here, although Release itself
    // returns 1.
    EXPECT_EQ(server.Received("release2").size(), 1u) << "the server learns that the client left";
}

// A cancelled wait ends the command without an error for its user.
TEST_F(ClientRun, CancelledWaitIsNotReported)
{
    struct Stop : KeepAlive {
        int asked = 0;
        // The comma expression counts the question and then answers 0, so the wait is cancelled
        // the first time it asks.
        int IsAlive() override { return ++asked, 0; }
    } stop;
    ASSERT_NO_FATAL_FAILURE(Connect("command slow\n"
                                    "    stall 5\n"));
    client->SetKeepAlive(&stop);
    RecordingUser ui;
    auto start = std::chrono::steady_clock::now();
    client->Run("slow", &ui);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The limit lies below the five seconds of the stall, so passing means the wait was cut short
    // and did not simply run out.
    EXPECT_LT(seconds, 4.0);
    EXPECT_GT(stop.asked, 0);
    EXPECT_EQ(ui.Joined(), "done\n");
    std::string why;
    // The user saw nothing but "done", so Release is where the caller learns that the command was
    // cancelled.
    EXPECT_EQ(Release(&why), 1);
    EXPECT_EQ(why, "TCP receive interrupted by client.");
    // The result is not asserted, as the client has left while the scenario was still in its
    // stall.
    server.Stop();
}

// --- release ----------------------------------------------------------------

TEST_F(ClientRun, ReleaseReportsErrorsAndConnectsAgain)
{
    ASSERT_NO_FATAL_FAILURE(Connect("command bad\n"
                                    "    error failed:1:6:1 \"no such file\"\n" +
                                    std::string(echoScenario)));
    RecordingUser ui;
    client->Run("good", &ui);
    // Preset to a text that must vanish, which proves that Release was asked for its error and
    // gave none.
    std::string why = "untouched";
    EXPECT_EQ(Release(&why), 0);
    EXPECT_EQ(why, "");

    Error e;
    // The same client object connects a second time after its release, without its settings being
    // given again.
    client->Init(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    client->Run("bad", &ui);
    EXPECT_EQ(client->GetErrors(), 1);
    // The error was already shown to the user, so Release signals it through its result and leaves
    // the text empty. A caller must look at the result and not at the text alone.
    EXPECT_EQ(Release(&why), 1) << "an error reported to a user fails the release";
    EXPECT_EQ(why, "");
    ASSERT_TRUE(server.Stop());

    auto protocols = server.Received("protocol");
    ASSERT_EQ(protocols.size(), 2u) << "each connection starts with its protocol message";
    EXPECT_EQ(protocols[1]->conn, 2);
    auto closes = server.Events("close");
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[0]->Field("reason"), "release2");
    EXPECT_EQ(closes[1]->Field("reason"), "release2");
}

// Release sees every command sent through to its CommandDone.
TEST_F(ClientRun, ReleaseFinishesCommandsStillInFlight)
{
    ASSERT_NO_FATAL_FAILURE(Connect(echoScenario));
    RecordingUser zero, late;
    client->Run("zero", &zero);
    client->StartCommand("late", &late);
    EXPECT_EQ(late.done, 0);
    EXPECT_EQ(Release(), 0);
    EXPECT_EQ(late.Joined(), "info 0 late\ndone\n");
    ASSERT_TRUE(server.Stop());
}

TEST_F(ClientRun, DeletingWithoutReleaseClosesWithoutTellingTheServer)
{
    ASSERT_NO_FATAL_FAILURE(Connect(echoScenario));
    RecordingUser ui;
    client->Run("info", &ui);
    {
        // The close waits for a server that does not close: a second.
        nettest::Tunables quick("net.maxwait=1");
        // Deleted inside the block, so that the shortened wait is still in force while the
        // destructor closes the connection.
        client.reset();
    }
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(server.Received("release2").size(), 0u);
    auto closes = server.Events("close");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_NE(closes[0]->Field("reason"), "release2");
}

// --- the local trust command ------------------------------------------------

TEST_F(ClientRun, TrustCommandStaysLocalAndNeedsNoTrustOnPlainTcp)
{
    ASSERT_NO_FATAL_FAILURE(Connect(echoScenario));
    RecordingUser first, trust, after;
    client->Run("first", &first);
    char flag[] = "-l";
    char *argv[] = {flag};
    // Arguments belong to the next command. The trust command must consume them although it sends
    // nothing, or -l would turn up as an argument of "after".
    client->SetArgv(1, argv);
    client->Run("trust", &trust);
    EXPECT_EQ(trust.Joined(), "message info Only SSL connections require trust\n");
    EXPECT_EQ(trust.done, 0) << "nothing was sent, so nothing completes";
    client->Run("after", &after);
    EXPECT_EQ(after.Joined(), "info 0 after\ndone\n");
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(server.Received("user-trust").size(), 0u);
    auto cmd = server.Received("user-after");
    ASSERT_EQ(cmd.size(), 1u);
    EXPECT_TRUE(cmd[0]->Args().empty()) << "the trust command's arguments were used up";
}

// --- connecting ---------------------------------------------------------------

namespace {

// Stands in for the zeroconf lookup while it is in scope. Its members are static because the hook
// is a plain function that has no object to reach. The constructor resets the count and the
// answer, and the destructor removes the hook, so two of these must not overlap.
struct ZeroconfStub {
    static int calls;
    static std::string name;
    static std::string service;
    static std::string answer;

    // Returns 1 and fills the candidate when an answer is set, otherwise 0 with the candidate
    // untouched. It also keeps its arguments for the test to compare.
    static int Lookup(const StrPtr &n, const char *s, StrBuf &candidate)
    {
        ++calls;
        name = S(n);
        service = s;
        if (answer.empty())
            return 0;
        candidate.Set(answer.c_str());
        return 1;
    }

    ZeroconfStub()
    {
        calls = 0;
        answer.clear();
        Client::zeroconfLookup = Lookup;
    }
    ~ZeroconfStub() { Client::zeroconfLookup = nullptr; }
};

int ZeroconfStub::calls;
std::string ZeroconfStub::name;
std::string ZeroconfStub::service;
std::string ZeroconfStub::answer;

// The top-level name "invalid" is reserved and never resolves in the public DNS, so the lookup
// fails without depending on the network.
const char unresolvable[] = "nosuchhost.invalid:1919";

} // namespace

TEST_F(ClientRun, RefusedConnectionKeepsItsOwnError)
{
    ZeroconfStub zc;
    ASSERT_TRUE(server.Start(""));
    std::string port = server.Address();
    ASSERT_TRUE(server.Stop());
    NewClient(port);
    client->SetZeroconfFallback(1);
    Error e;
    client->Init(&e);
    ASSERT_TRUE(e.Test());
    // A refusal means the name did resolve, so the general advice to check the port must not be
    // laid over the more exact error.
    EXPECT_EQ(Fmt(e).find("Connect to server failed"), std::string::npos) << Fmt(e);
    EXPECT_EQ(zc.calls, 0) << "only names that do not resolve are looked up";
}

TEST_F(ClientRun, UnresolvableNameWithoutZeroconf)
{
    ZeroconfStub zc;
    // A usable answer is prepared on purpose: it must stay unused, because the fallback has not
    // been switched on.
    zc.answer = "127.0.0.1:1";
    NewClient(unresolvable);
    EXPECT_EQ(client->GetZeroconfFallback(), 0) << "the fallback is off by default";
    Error e;
    client->Init(&e);
    ASSERT_TRUE(e.Test());
    int n = e.GetErrorCount();
    ASSERT_GE(n, 2) << Fmt(e);
    // The first entry is the cause and the last one the summary added on top. The formatted text
    // starts with the summary, which is why the search below expects position 0.
    EXPECT_EQ(e.GetId(0)->UniqueCode(), MsgRpc::NameResolve.UniqueCode());
    EXPECT_EQ(e.GetId(n - 1)->UniqueCode(), MsgClient::Connect.UniqueCode());
    EXPECT_EQ(Fmt(e).find("Connect to server failed; check $Q9PORT.\n"), 0u) << Fmt(e);
    EXPECT_EQ(zc.calls, 0) << "zeroconf is not asked unless enabled";
}

TEST_F(ClientRun, ZeroconfThatFindsNothing)
{
    // Covers both ways of finding nothing: no lookup function installed at all, and one that is
    // asked and returns 0. The errors must be the same in both rounds.
    for (bool resolver : {false, true}) {
        std::unique_ptr<ZeroconfStub> zc(resolver ? new ZeroconfStub : nullptr);
        NewClient(unresolvable);
        client->SetZeroconfFallback(1);
        Error e;
        client->Init(&e);
        int n = e.GetErrorCount();
        ASSERT_GE(n, 2) << Fmt(e);
        EXPECT_EQ(e.GetId(0)->UniqueCode(), MsgRpc::NameResolve.UniqueCode());
        EXPECT_EQ(e.GetId(n - 1)->UniqueCode(), MsgClient::Connect.UniqueCode());
        if (resolver) {
            EXPECT_EQ(zc->calls, 1);
            // The lookup gets the port setting whole, including ":1919", and not the host name
            // alone.
            EXPECT_EQ(zc->name, unresolvable);
            EXPECT_EQ(zc->service, "_q9._tcp");
        }
    }
}

TEST_F(ClientRun, ZeroconfCandidateIsConnected)
{
    ZeroconfStub zc;
    ASSERT_TRUE(server.Start(echoScenario));
    zc.answer = server.Address();
    NewClient(unresolvable);
    client->SetZeroconfFallback(1);
    Error e;
    client->Init(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(S(client->GetZeroconfAddress()), server.Address());
    RecordingUser ui;
    client->Run("found", &ui);
    EXPECT_EQ(ui.Joined(), "info 0 found\ndone\n");
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
}

// The zeroconf address belongs to the connection that was found through
// zeroconf; a later connection to a port of its own has none.
TEST_F(ClientRun, ZeroconfAddressIsForgottenByTheNextConnection)
{
    ZeroconfStub zc;
    ASSERT_TRUE(server.Start(echoScenario));
    zc.answer = server.Address();
    NewClient(unresolvable);
    client->SetZeroconfFallback(1);
    Error e;
    client->Init(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    ASSERT_EQ(S(client->GetZeroconfAddress()), server.Address());
    EXPECT_EQ(Release(), 0);

    // The port is now the server's own address, so this connection needs no lookup, even though
    // the fallback is still enabled.
    client->SetPort(server.Address().c_str());
    client->Init(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(S(client->GetZeroconfAddress()), "");
    RecordingUser ui;
    client->Run("direct", &ui);
    EXPECT_EQ(ui.Joined(), "info 0 direct\ndone\n");
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
}

TEST_F(ClientRun, ZeroconfCandidateThatRefuses)
{
    ZeroconfStub zc;
    ASSERT_TRUE(server.Start(""));
    zc.answer = server.Address();
    ASSERT_TRUE(server.Stop());
    NewClient(unresolvable);
    client->SetZeroconfFallback(1);
    Error e;
    client->Init(&e);
    ASSERT_TRUE(e.Test());
    std::string text = Fmt(e);
    // The error names both the configured port and the address that zeroconf gave, since the user
    // never typed the address that refused.
    EXPECT_NE(
        text.find("Zeroconf resolved '" + std::string(unresolvable) + "' to '" + zc.answer + "'."),
        std::string::npos)
        << text;
    EXPECT_EQ(e.GetId(e.GetErrorCount() - 1)->UniqueCode(), MsgClient::Connect.UniqueCode());
    // The address is kept for a candidate that was connected, not for one that was merely found.
    EXPECT_EQ(S(client->GetZeroconfAddress()), "");
}

TEST_F(ClientRun, FailedTlsPortAsksToCheckThePort)
{
    NewClient("ssl:127.0.0.1:1");
    Error e;
    client->Init(&e);
    ASSERT_TRUE(e.Test());
    // Differs from a refused plain TCP port, which keeps its own error: with the ssl: prefix the
    // advice to check the port comes last in the error and so first in the text.
    EXPECT_EQ(e.GetId(e.GetErrorCount() - 1)->UniqueCode(), MsgClient::Connect.UniqueCode())
        << Fmt(e);
}

// --- a hostile server -------------------------------------------------------

// A message whose format repeats a long value many times: the console
// user shows the text cut at the expand limit, with the marker, instead
// of growing it without end.
TEST_F(ClientRun, MessageFormatBombIsCutAtTheLimit)
{
    // The format has 1,200 characters, but expanded in full it would be 400 times 65,536, about 26
    // million characters.
    std::string fmt;
    for (int i = 0; i < 400; ++i)
        fmt += "%v%";
    ASSERT_NO_FATAL_FAILURE(
        Connect("command bomb\n    error failed:1:6:1 \"" + fmt + "\" v=repeat:65536:x\n"));
    Capture err(2);
    client->Run("bomb", nullptr);
    std::string text = err.Finish();
    // The limit counts the text alone: the marker and the final newline come on top of it.
    EXPECT_EQ(text.size(), (size_t)StrTools::ExpandLimit() + strlen(StrTools::kCutMarker) + 1);
    EXPECT_EQ(text, std::string(StrTools::ExpandLimit(), 'x') + StrTools::kCutMarker + "\n");
    EXPECT_EQ(Release(), 1);
    ASSERT_TRUE(server.Stop());
}

// Acknowledgements of flushes never sent, negative or too large: the next
// command is sent and served to its own user, not held in a flow-control
// wait that swallows its release.
TEST_F(ClientRun, UnrequestedFlushCountsAreIgnored)
{
    TimeLimit deadline(20);
    // The first acknowledgement is far below zero and the second far above anything sent. Applied
    // to the counters, they would upset the flow control of later commands, so two more commands
    // follow.
    ASSERT_NO_FATAL_FAILURE(Connect("command first times=1\n"
                                    "    send flush2 fseq=-1000000 rseq=-1\n"
                                    "    send flush2 fseq=5000 rseq=3\n"
                                    "    send client-OutputInfo data=one\n" +
                                    std::string(echoScenario)));
    client->SetKeepAlive(&deadline);
    RecordingUser first, second, third;
    client->Run("first", &first);
    // Both counters must stand at zero after the command, as if the two messages had not come.
    EXPECT_EQ(client->Unacknowledged(), 0);
    EXPECT_EQ(client->ReversePending(), 0);
    client->Run("second", &second);
    client->Run("third", &third);
    EXPECT_EQ(first.Joined(), "info 0 one\ndone\n");
    EXPECT_EQ(second.Joined(), "info 0 second\ndone\n");
    EXPECT_EQ(third.Joined(), "info 0 third\ndone\n");
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
}

// A call refused as too big never reaches the server, which waits for it:
// the command ends with the refusal told to its user, whether the refused
// call is the command itself or an answer the user gave.
TEST_F(ClientRun, CallRefusedAsTooBigEndsTheCommand)
{
    // In each case one of the two strings is filled, with 8,000 characters, well over the limit of
    // 4,096 set below. So either the command itself or the user's answer is refused.
    struct Case {
        const char *what;
        const char *command;
        std::string argument;
        std::string input;
    } cases[] = {
        {"the command", "echo", std::string(8000, 'a'), ""},
        {"an answer", "submit", "", std::string(8000, 'i')},
    };
    // The limits are set through a static function and so reach beyond this client. The destructor
    // sets both back to 0 even when an ASSERT leaves the test early.
    struct Limits {
        Limits() { RpcTransport::SetMessageLimits(0, 4096); }
        ~Limits() { RpcTransport::SetMessageLimits(0, 0); }
    } limits;
    TimeLimit deadline(20);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        TestServer s(Q9_SOURCE_DIR);
        ASSERT_TRUE(s.Start("timeout 30\n"
                            "command submit\n"
                            "    send client-InputData confirm=dm-Input\n"
                            "    expect dm-Input\n"
                            "command echo\n"
                            "    send client-OutputInfo data=served\n"));
        NewClient(s.Address());
        Error e;
        client->Init(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        client->SetKeepAlive(&deadline);
        RecordingUser ui;
        ui.input = k.input;
        if (!k.argument.empty()) {
            // The cast only satisfies the type of the argument vector; the string belongs to the
            // case and outlives the run.
            char *argv[] = {const_cast<char *>(k.argument.c_str())};
            client->SetArgv(1, argv);
        }
        client->Run(k.command, &ui);
        EXPECT_EQ(ui.Joined(), "message error Rpc buffer too big to send!\ndone\n");
        // The close waits for the server, which still waits for the call
        // refused: a second.
        nettest::Tunables quick("net.maxwait=1");
        EXPECT_EQ(Release(), 1);
        std::string failures;
        // The failures are collected but not asserted, since the server was left waiting for a
        // call that never came.
        s.Stop(&failures);
    }
}

// The whole-request deadline: a server that accepts and never answers,
// and one that sends a message a byte at a time (each wait short, the
// whole far too long), both end the command with the deadline's error.
TEST_F(ClientRun, DeadlineEndsACommandOfAStalledOrTricklingServer)
{
    // Each variable is its name, a zero byte, the length in four bytes with the lowest first, the
    // value and a zero byte. The lengths 11 and 27 are given explicitly because the zero bytes
    // inside would otherwise end the strings. The value client-OutputInfo has 17 characters, hence
    // \x11.
    std::string payload = std::string("data\0\1\0\0\0x\0", 11) +
                          std::string("func\0\x11\0\0\0client-OutputInfo\0", 27);
    std::string frame(1, '\0');
    for (int i = 0; i < 4; ++i)
        frame += (char)((payload.size() >> (8 * i)) & 0xff);
    // The first of the five header bytes is the exclusive or of the four length bytes. The payload
    // has 11 + 27 = 38 bytes, so the length bytes are 26 00 00 00 in hex and the check byte is 26
    // as well.
    frame[0] = (char)(frame[1] ^ frame[2] ^ frame[3] ^ frame[4]);
    frame += payload;
    std::string trickle = "command info\n";
    // One byte every 0.4 seconds: the 43 bytes of the frame would take about 17 seconds. No single
    // gap comes near the limit of two seconds, so a limit on each wait alone would not end this
    // command.
    for (char c : frame)
        trickle += "    raw " + TestServerHex(std::string(1, c)) + "\n    sleep 0.4\n";
    struct Case {
        const char *what;
        std::string scenario;
    } cases[] = {
        {"stalled", "command info\n    stall 60\n"},
        {"trickling", trickle},
    };
    const std::string passed = "Server did not finish the request within its limit of 2 seconds.";
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        TestServer s(Q9_SOURCE_DIR);
        ASSERT_TRUE(s.Start(k.scenario));
        NewClient(s.Address());
        // Set between NewClient and Init, which is why this test does not use Connect().
        client->SetDeadline(2);
        Error e;
        client->Init(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        RecordingUser ui, next;
        client->Run("info", &ui);
        EXPECT_EQ(ui.Joined(), "message error " + passed + "\ndone\n");
        // Nothing more goes over the connection.
        client->Run("info", &next);
        // The second command gets the same error at once from the connection already given up. The
        // server's count of one user-info below confirms that it was not sent.
        EXPECT_EQ(next.Joined(), "message error " + passed + "\ndone\n");
        std::string why;
        EXPECT_EQ(Release(&why), 1);
        EXPECT_EQ(why, passed);
        std::string failures;
        s.Stop(&failures);
        EXPECT_EQ(s.Received("user-info").size(), 1u);
    }
}

// A deadline that is not reached changes nothing.
TEST_F(ClientRun, DeadlineNotReachedLeavesCommandsAlone)
{
    ASSERT_TRUE(server.Start(echoScenario));
    NewClient(server.Address());
    // Ten minutes, far more than two echoed commands need, so any difference in the output would
    // come from the deadline being set at all.
    client->SetDeadline(600);
    Error e;
    client->Init(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    RecordingUser ui;
    client->Run("one", &ui);
    client->Run("two", &ui);
    EXPECT_EQ(ui.Joined(), "info 0 one\ndone\ninfo 0 two\ndone\n");
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
}
