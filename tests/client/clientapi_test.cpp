// The facade end to end: a caller configures a ClientApi, connects to the
// test server over TCP, runs a sequence of commands into console users and
// a pane of its own, and releases the connection.
#include "client/clientapi.h"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>

#include "tests/client/clienttest.h"
#include "tests/lib/debugcapture.h"
#include "tests/lib/testserver.h"

using namespace clienttest;

namespace {

// Members are destroyed in reverse order of declaration, so the server goes first, then the
// directory, and the environment object last. A test that starts the server also stops it itself,
// after the client's Release.
class ClientApiRun : public ::testing::Test {
  protected:
    ScopedEnv env;
    TempDir dir;
    TestServer server{Q9_SOURCE_DIR};

    // HOME points into the test's own directory, so what is looked up under it does not come from
    // the account that runs the tests.
    void SetUp() override { env.Set("HOME", dir.path); }
};

// The script the server plays: a protocol answer, then one block per command with the messages to
// send back in order. The "args" lists tie the first two blocks to the exact arguments the test
// passes. The last block answers with a failure instead of data, which is what the error counts
// below rest on.
const char sessionScenario[] =
    "protocol server2=33 security=0\n"
    "command fstat tagged args -Ol //depot/...\n"
    "    send client-FstatInfo depotFile=//depot/a headRev=3 otherOpen0=bob@ws\n"
    "    send client-FstatInfo depotFile=//depot/b headRev=1\n"
    "command print tagged args //depot/a\n"
    "    send client-FstatInfo depotFile=//depot/a rev=3\n"
    "    send client-OutputText data=\"hello\\n\"\n"
    "command opened tagged\n"
    "    error failed:17:6:5 \"%path% - file(s) not opened on this client.\" path=//depot/...\n";

} // namespace

TEST_F(ClientApiRun, CommandSequenceRendersThroughTheConsoleDefaults)
{
    ASSERT_TRUE(server.Start(sessionScenario));
    ClientUser console;
    ClientApi api(&console);
    // The protocol settings go in before Init. The test later looks for them in the first message
    // the server received, "protocol", and not in the commands.
    api.SetProtocol("api", "65");
    api.SetProtocol("specstring", "");
    api.SetProtocol("enableStreams", "yes");
    api.SetProtocolText("tag");
    api.SetHost("webhost");
    api.SetPort(server.Address().c_str());
    // The space is deliberate: the server must see "web_user". The client name on the next line
    // also holds a space but has to arrive unchanged.
    api.SetUser("web user");
    api.SetClient("(not set)");
    api.SetPassword("");
    Error e;
    api.Init(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);

    // The captures of descriptors 2 and 1 start after the last assertion on the connection and are
    // finished before the next expectation, so a failure that gtest prints cannot end up in the
    // compared text.
    Capture err(2);
    Capture out(1);
    const char *fstatArgs[] = {"-Ol", "//depot/..."};
    api.SetProg("q9web");
    api.SetVersion("2012.1");
    // Arguments serve one Run. "print" gets its own list, and "opened" runs without a SetArgv and
    // must reach the server with no arguments left over from "print".
    api.SetArgv(2, (char *const *)fstatArgs);
    api.Run("fstat");
    const char *printArgs[] = {"//depot/a"};
    api.SetArgv(1, (char *const *)printArgs);
    api.Run("print");
    api.Run("opened");
    std::string stdoutText = out.Finish();
    std::string stderrText = err.Finish();

    // A record is printed one variable per line and closed by an empty line. otherOpen0 is
    // expected with a doubled "... " prefix, one level deeper than its neighbours, and the text
    // sent for "print" comes out raw after its record.
    EXPECT_EQ(stdoutText, "... depotFile //depot/a\n"
                          "... headRev 3\n"
                          "... ... otherOpen0 bob@ws\n"
                          "\n"
                          "... depotFile //depot/b\n"
                          "... headRev 1\n"
                          "\n"
                          "... depotFile //depot/a\n"
                          "... rev 3\n"
                          "\n"
                          "hello\n");
    EXPECT_EQ(stderrText, "//depot/... - file(s) not opened on this client.\n");
    // The one error is the failed "opened". Release returns the same count but leaves e clear,
    // because a command that fails is not a failure of the connection.
    EXPECT_EQ(api.GetErrors(), 1);
    EXPECT_EQ(api.Release(&e), 1);
    EXPECT_FALSE(e.Test()) << "the connection itself was sound: " << Fmt(e);
    ASSERT_TRUE(server.Stop());

    auto in = server.Received();
    std::vector<std::string> funcs;
    for (auto *m : in)
        funcs.push_back(m->func);
    // Three commands share one connection, so there is a single "protocol" at the front and a
    // single "release2" at the end, the latter from Release.
    EXPECT_EQ(funcs, (std::vector<std::string>{"protocol", "user-fstat", "user-print",
                                               "user-opened", "release2"}));
    EXPECT_EQ(in[0]->Get("api"), "65");
    EXPECT_EQ(in[0]->Get("enableStreams"), "yes");
    EXPECT_TRUE(in[0]->Has("tag") && in[0]->Has("specstring"));
    auto fstat = in[1];
    EXPECT_EQ(fstat->Args(), (std::vector<std::string>{"-Ol", "//depot/..."}));
    EXPECT_EQ(fstat->Get("prog"), "q9web");
    EXPECT_EQ(fstat->Get("version"), "2012.1");
    EXPECT_EQ(fstat->Get("user"), "web_user");
    EXPECT_EQ(fstat->Get("client"), "(not set)");
    EXPECT_EQ(fstat->Get("host"), "webhost");
    EXPECT_EQ(in[2]->Args(), (std::vector<std::string>{"//depot/a"}));
    EXPECT_FALSE(in[2]->Has("prog")) << "prog travels with the command that follows it only";
    EXPECT_TRUE(in[3]->Args().empty());
    // A command event with any rule but the default one shows that the answer came from the
    // scenario's own blocks, arguments included.
    for (auto *c : server.Events("command"))
        EXPECT_NE(c->Field("rule"), "default rule") << c->Field("name");
}

// A user that wants no more records gets none: the records that follow
// are read off the connection and dropped unread, while the command's other
// answers still reach it and it ends as before; the next command's records
// are asked for again. The rpc debug line of each command counts the
// records taken and dropped and the values read of its messages.
TEST_F(ClientApiRun, RecordsAUserDoesNotWantAreDroppedUnread)
{
    std::string records;
    for (int i = 0; i < 6; ++i)
        records += "    send client-FstatInfo depotFile=//depot/f" + std::to_string(i) +
                   " headRev=1 headType=text headAction=add headChange=" + std::to_string(i) +
                   "\n";
    // Twelve records in two halves, with an info message between them and an error after the last.
    // With two records wanted, the info arrives after four dropped records and the error after
    // ten, so both show that dropping does not lose the other messages.
    ASSERT_TRUE(server.Start("command fstat\n" + records +
                             "    send client-OutputInfo data=between level=0\n" + records +
                             "    error failed:17:6:5 \"%path% - at the end\" path=//x\n"));
    struct Pane : ClientUser {
        int wanted = 2, asked = 0, taken = 0, infos = 0, errors = 0, done = 0;
        // The question is put once per record, also after a refusal: the test expects 12 calls
        // even when 10 of them answer no. With wanted at 2 the answers are yes for taken 0 and 1,
        // then no for the rest.
        int RecordWanted() override
        {
            ++asked;
            return taken < wanted;
        }
        void OutputFstatInfo(StrDict *record) override
        {
            ++taken;
            StrRef name, value;
            // The empty body is enough: calling VarAt until it finds no further variable reads the
            // whole record, and those reads are what the debug line counts.
            for (int i = 0; record->VarAt(i, name, value); ++i) {
            }
        }
        void OutputInfo(char, const char *) override { ++infos; }
        void HandleError(Error *) override { ++errors; }
        void CommandDone() override { ++done; }
    } pane;
    ClientApi api(&pane);
    api.SetProtocolText("tag");
    api.SetPort(server.Address().c_str());
    api.SetUser("u");
    api.SetClient("c");
    Error e;
    api.Init(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    // Capturing begins once the connection stands, and the three runs below must yield exactly
    // three "Rpc records" lines.
    DebugCapture debug("rpc=1");
    // Wanted whole, declined after two records, wanted whole again.
    for (int wanted : {100, 2, 100}) {
        pane.wanted = wanted;
        // taken has to return to zero before each run, since RecordWanted compares it with wanted;
        // a count carried over from the first run would refuse every record of the second.
        pane.asked = pane.taken = pane.infos = pane.errors = pane.done = 0;
        api.Run("fstat");
        EXPECT_EQ(pane.asked, 12) << wanted;
        EXPECT_EQ(pane.taken, wanted < 12 ? wanted : 12) << wanted;
        EXPECT_EQ(pane.infos, 1) << wanted;
        EXPECT_EQ(pane.errors, 1) << wanted;
        EXPECT_EQ(pane.done, 1) << wanted;
    }
    api.Release(&e);
    ASSERT_TRUE(server.Stop());

    std::vector<std::string> lines;
    std::istringstream text(debug.text);
    for (std::string line; std::getline(text, line);)
        if (line.compare(0, 12, "Rpc records ") == 0)
            lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << debug.text;
    std::smatch m;
    std::regex counts(
        "Rpc records taken/dropped ([0-9]+)/([0-9]+) values read ([0-9]+) peak [1-9][0-9]* kB");
    // lines[1] belongs to the run that wanted two records and lines[2] to the last one, which
    // wanted them all. The first run's line is counted but not compared.
    ASSERT_TRUE(std::regex_match(lines[1], m, counts)) << lines[1];
    EXPECT_EQ(m[1], "2");
    EXPECT_EQ(m[2], "10");
    int declined = std::stoi(m[3]);
    ASSERT_TRUE(std::regex_match(lines[2], m, counts)) << lines[2];
    EXPECT_EQ(m[1], "12");
    EXPECT_EQ(m[2], "0");
    // Both runs receive the same info and error messages, so whatever those cost in values read
    // cancels out in the subtraction.
    int whole = std::stoi(m[3]);
    // A record holds six values and its function, which every message is
    // looked up for: the ten records dropped were read for that only.
    EXPECT_EQ(whole - declined, 10 * 6);
}

// A pane reads the variables of the call it is handling through the
// facade, and what it puts into the facade goes with the next command.
TEST_F(ClientApiRun, FacadeIsTheDictionaryOfTheCommand)
{
    ASSERT_TRUE(server.Start("command info\n"
                             "    send client-OutputInfo data=hello level=1 extra=seen\n"));
    struct Pane : ClientUser {
        // The callback receives just a level and a text, so the pane needs its own pointer to the
        // facade to reach the other variables of the message. It is set before Run.
        ClientApi *api = nullptr;
        std::string seen;
        void OutputInfo(char level, const char *text) override
        {
            // "extra" belongs to the message being handled, so it is read inside the callback. A
            // null result becomes "(none)" rather than a crash. The level arrives as the character
            // '1', which gives "1hello seen".
            StrPtr *extra = api->GetVar("extra");
            seen += std::string(1, level) + text + " " + (extra ? extra->Text() : "(none)");
        }
    } pane;
    ClientApi api;
    pane.api = &api;
    api.SetPort(server.Address().c_str());
    Error e;
    api.Init(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    // Set after Init and before Run, the variable must show up in the "user-info" message itself.
    api.SetVar("switch", "on");
    api.Run("info", &pane);
    EXPECT_EQ(pane.seen, "1hello seen");
    EXPECT_EQ(api.Release(&e), 0);
    ASSERT_TRUE(server.Stop());
    auto cmd = server.Received("user-info");
    ASSERT_EQ(cmd.size(), 1u);
    EXPECT_EQ(cmd[0]->Get("switch"), "on");
}

TEST_F(ClientApiRun, DefaultUserServesTheShortRun)
{
    // The "*" block answers any command with its own name, so the output tells which run reached
    // which user.
    ASSERT_TRUE(server.Start("command *\n"
                             "    send client-OutputInfo data=\"${command}\"\n"));
    RecordingUser first, second;
    ClientApi api(&first);
    api.SetPort(server.Address().c_str());
    Error e;
    api.Init(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    api.Run("one");
    // The change applies from the next Run on the same connection; what "one" delivered to the
    // first user stays as it was.
    api.SetDefaultUser(&second);
    api.Run("two");
    EXPECT_EQ(first.Joined(), "info 0 one\ndone\n");
    EXPECT_EQ(second.Joined(), "info 0 two\ndone\n");
    api.SetDefaultUser(nullptr);
    {
        Capture out(1);
        api.Run("three");
        EXPECT_EQ(out.Finish(), "three\n") << "no user: the console defaults serve it";
    }
    // The split form of Run: the command is started, then waited for. It names its user
    // explicitly, since no default is set now, and first.done goes from 1 to 2.
    api.StartCommand("four", &first);
    api.WaitCommand(&first);
    EXPECT_EQ(first.done, 2);
    EXPECT_EQ(api.Dropped(), 0);
    EXPECT_EQ(api.Release(&e), 0);
    ASSERT_TRUE(server.Stop());
}

TEST_F(ClientApiRun, SettingsAndProtocolAnswersBeforeAnyCommand)
{
    // The variable is set before the object is built and no server is started: all answers here
    // come from settings alone. An explicit SetPort then wins over the environment.
    env.Set("Q9PORT", "envhost:1919");
    ClientApi api;
    EXPECT_EQ(S(api.GetPort()), "envhost:1919");
    api.SetPort(StrRef("set:2"));
    EXPECT_EQ(S(api.GetPort()), "set:2");
    api.SetUser(StrRef("a b"));
    EXPECT_EQ(S(api.GetUser()), "a_b");
    api.SetHost("h.example.com");
    // With no client name set, it follows the host name up to the first dot: "h.example.com" gives
    // "h".
    EXPECT_EQ(S(api.GetClient()), "h");
    EXPECT_EQ(S(api.GetOs()), "UNIX");
    EXPECT_EQ(S(api.GetConfig()), "noconfig");
    // Before any connection "security" and "server2" already answer "0", while other names give
    // null, so callers must test the pointer before using it.
    ASSERT_NE(api.GetProtocol("security"), nullptr);
    EXPECT_EQ(S(*api.GetProtocol("security")), "0");
    EXPECT_EQ(S(*api.GetProtocol("server2")), "0");
    EXPECT_EQ(api.GetProtocol("nocase"), nullptr);
    EXPECT_EQ(api.GetProtocol("anything"), nullptr);
    const StrPtr *build = api.GetBuild();
    EXPECT_EQ(S(*build).rfind("Q9API/", 0), 0u) << S(*build);
    EXPECT_EQ(S(*build).find("@(#)"), std::string::npos);
    Error e;
    // Storing reports an error here, yet the object has taken the new name all the same.
    api.StoreClient("stored", &e);
    EXPECT_TRUE(e.Test());
    EXPECT_EQ(S(api.GetClient()), "stored");
}
