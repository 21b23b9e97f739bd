// The handlers of the server's calls, driven by the test server: output
// to the user's callbacks, errors and their count, answers, and the fatal
// end of a command.
#include "client/handlers/clientdispatch.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "client/client.h"
#include "support/msgs.h"
#include "tests/client/clienttest.h"
#include "tests/lib/testserver.h"

using namespace clienttest;

namespace {

// Fixture that joins a scripted server to a real client. A test calls Connect with the scenario,
// runs commands against a RecordingUser, then calls Release before server.Stop, and afterwards
// looks at what the server received. Members are destroyed in reverse order of declaration, so the
// client goes first, while the server and the temporary directory still exist.
class ClientCalls : public ::testing::Test {
  protected:
    ScopedEnv env;
    TempDir dir;
    TestServer server{Q9_SOURCE_DIR};
    std::unique_ptr<Client> client;

    void SetUp() override
    {
        // Both variables must point into the temporary directory before Connect creates a client.
        // EditDataReturnsTheEditedForm relies on this when it checks that the edited file's path
        // begins with dir.path.
        env.Set("HOME", dir.path);
        env.Set("TEMP", dir.path);
    }

    // Starts the server first, because its address is known only then, and sets port, user and the
    // optional tag protocol before Init opens the connection. A failed ASSERT returns from this
    // helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well. It may
    // be called again after Release and Stop, as the loops over server levels do.
    void Connect(const std::string &scenario, bool tagged = false)
    {
        ASSERT_TRUE(server.Start(scenario));
        client.reset(new Client);
        client->SetPort(server.Address().c_str());
        client->SetUser("tester");
        if (tagged)
            client->SetProtocol("tag", "");
        Error e;
        client->Init(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
    }

    // Passes on the client's final status, which is not the error count: ErrorsAreShownAndCounted
    // has three errors and still gets 1. The local Error is dropped, so a test sees only the
    // returned number.
    int Release()
    {
        Error e;
        return client->Release(&e);
    }

    // The variables of the first message the client sent with this func.
    std::string Answer(const std::string &func, int i = 0)
    {
        auto m = server.Received(func);
        if ((int)m.size() <= i)
            return "(not sent)";
        std::string out;
        for (auto &v : m[i]->vars)
            out += v.first + "=" + v.second + "\n";
        return out;
    }
};

// Gives bytes in the scenario's "hex:" form, for values that plain quoted text could not carry,
// such as a marshalled error.
std::string Hex(const std::string &bytes) { return "hex:" + TestServerHex(bytes); }

} // namespace

// --- output ---------------------------------------------------------------

TEST_F(ClientCalls, OutputReachesItsCallbacks)
{
    ASSERT_NO_FATAL_FAILURE(Connect("command show\n"
                                    "    send client-OutputInfo data=zero\n"
                                    "    send client-OutputInfo data=one level=1\n"
                                    "    send client-OutputData data=two level=2\n"
                                    "    send client-OutputText data=\"line\\r\\n\"\n"
                                    "    send client-OutputText trans=no data=hex:c3a900\n"
                                    "    send client-OutputBinary data=hex:00ff0041\n"
                                    "    send client-ErrorPause data=pause\n"));
    RecordingUser ui;
    client->Run("show", &ui);
    // Seven calls give seven events, and the end of the command adds "done". This is an ASSERT
    // because the lines below index up to events[7].
    ASSERT_EQ(ui.events.size(), 8u) << ui.Joined();
    EXPECT_EQ(ui.events[0], "info 0 zero");
    EXPECT_EQ(ui.events[1], "info 1 one");
    // OutputData ends in the same callback as OutputInfo, with its level as the digit. A call
    // without a level, like the first one, is shown as level 0.
    EXPECT_EQ(ui.events[2], "info 2 two");
    EXPECT_EQ(ui.events[3], "text line\r\n");
    // The length is given because the text ends in a zero byte, at which a plain literal would be
    // cut: five characters of "text " and the three bytes c3 a9 00 make 8.
    EXPECT_EQ(ui.events[4], std::string("text \xc3\xa9\0", 8));
    // Counted the same way: seven characters of "binary " and the four bytes 00 ff 00 41 make 11.
    EXPECT_EQ(ui.events[5], std::string("binary \0\xff\0A", 11));
    EXPECT_EQ(ui.events[6], "pause pause");
    EXPECT_EQ(ui.events[7], "done");
    EXPECT_EQ(client->GetErrors(), 0);
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
}

TEST_F(ClientCalls, TaggedRecordsReachTheFstatCallbackWithEveryVariable)
{
    ASSERT_NO_FATAL_FAILURE(Connect("command fstat tagged\n"
                                    "    send client-FstatInfo depotFile=//depot/a headRev=3 "
                                    "otherOpen0=bob@ws otherOpen=1 desc=\"two words\" empty=\n"
                                    "    send client-FstatInfo depotFile=//depot/b\n",
                                    true));
    RecordingUser ui;
    client->Run("fstat", &ui);
    // Each client-FstatInfo call becomes one record; the indexing below needs both.
    ASSERT_EQ(ui.records.size(), 2u) << ui.Joined();
    // Seven entries for six variables sent, since the call's own "func" is handed over too. The
    // empty value must arrive as an entry with an empty string and not be left out.
    std::map<std::string, std::string> first = {{"depotFile", "//depot/a"},  {"headRev", "3"},
                                                {"otherOpen0", "bob@ws"},    {"otherOpen", "1"},
                                                {"desc", "two words"},       {"empty", ""},
                                                {"func", "client-FstatInfo"}};
    EXPECT_EQ(ui.records[0], first);
    EXPECT_EQ(ui.records[1].at("depotFile"), "//depot/b");
    // Just depotFile and func: nothing of the first record may carry over into the second.
    EXPECT_EQ(ui.records[1].size(), 2u);
    // The map comparison above says nothing about order, so the event text checks it. The
    // variables keep the order of the scenario line, and "func" comes last.
    EXPECT_EQ(ui.events[0],
              "fstat depotFile=//depot/a headRev=3 otherOpen0=bob@ws otherOpen=1 desc=two words "
              "empty= func=client-FstatInfo")
        << "variables in the order they came";
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
}

// --- errors ---------------------------------------------------------------

TEST_F(ClientCalls, ErrorsAreShownAndCounted)
{
    // Builds the flat form of an error here, so that client-HandleError gets the same marshalled
    // bytes a sender would produce with MarshallFlat. The result goes into the scenario through
    // Hex.
    Error flat;
    flat.Set(MsgClient::NoSuchFile) << "//depot/gone";
    StrBuf flatText;
    flat.MarshallFlat(&flatText);
    ASSERT_NO_FATAL_FAILURE(
        Connect("command errors\n"
                "    send client-OutputError data=\"plain error\\n\"\n"
                "    send client-OutputError warning data=\"just a warning\\n\"\n"
                "    error failed:17:6:5 \"%file% - no such file.\" file=//depot/x\n"
                "    error info:0:6:6 \"%file% - up to date.\" file=//depot/y\n"
                "    error warning:0:6:7 \"%file% - warned.\" file=//depot/w\n"
                "    send client-HandleError data=" +
                Hex(S(flatText)) + "\n"));
    RecordingUser ui;
    client->Run("errors", &ui);
    // The first two texts end in their own newline and Joined adds one after each event, hence the
    // empty lines. The formatted messages show a single newline.
    EXPECT_EQ(ui.Joined(), "error plain error\n\n"
                           "error just a warning\n\n"
                           "message error //depot/x - no such file.\n"
                           "message info //depot/y - up to date.\n"
                           "message warning //depot/w - warned.\n"
                           "handle-error //depot/gone - file does not exist.\n"
                           "done\n");
    // Six messages are shown but three count: the one flagged "warning", the info message and the
    // warning message leave the number alone.
    EXPECT_EQ(client->GetErrors(), 3) << "the plain error, the failed message, the flat error";
    EXPECT_EQ(Release(), 1);
    ASSERT_TRUE(server.Stop());
}

// A call missing its "data" ends the command with the fatal message; the
// rest of that command's calls are never served to anybody, and the
// commands behind it learn that the connection is gone.
TEST_F(ClientCalls, MissingDataEndsTheDispatchWithTheFatalMessage)
{
    // "command bad" omits the required data in its first call, and its second call must never be
    // shown. The "command *" block serves the other names and would send their own name back, so
    // an info event in a later recorder would mean that the command had been served.
    ASSERT_NO_FATAL_FAILURE(Connect("command bad\n"
                                    "    send client-OutputInfo level=1\n"
                                    "    send client-OutputInfo data=stray\n"
                                    "command *\n"
                                    "    send client-OutputInfo data=\"${command}\"\n"));
    RecordingUser first, bad, queued, later;
    client->Run("first", &first);
    // StartCommand returns before the command is finished, so "queued" is already under way when
    // "bad" breaks the connection. WaitCommand with a null user then waits for both, and the two
    // recorders can be compared.
    client->StartCommand("bad", &bad);
    client->StartCommand("queued", &queued);
    client->WaitCommand(nullptr);
    // The three lines belong to one handle-error event, followed by "done". A failed command still
    // gets its closing callback.
    EXPECT_EQ(bad.Joined(), "handle-error Fatal client error; disconnecting!\n"
                            "Operation 'client-OutputInfo' failed.\n"
                            "Required parameter 'data' not set!\n"
                            "done\n");
    // A command that was merely waiting gets the first line alone, as a message, without the
    // details of a call that was not its own.
    EXPECT_EQ(queued.Joined(), "message error Fatal client error; disconnecting!\ndone\n");
    // The message given to "queued" is not counted again: one failure makes one error and one
    // fatal, however many commands hear of it.
    EXPECT_EQ(client->GetErrors(), 1);
    EXPECT_EQ(client->GetFatals(), 1);
    // A command started after the disconnect ends at once with the same message and "done". The
    // server's record at the end of the test confirms that it was not sent.
    client->Run("later", &later);
    EXPECT_EQ(later.Joined(), "message error Fatal client error; disconnecting!\ndone\n");
    EXPECT_EQ(Release(), 1);
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(server.Received("user-later").size(), 0u);
}

// Compare MissingDataEndsTheDispatchWithTheFatalMessage, where the same omission in
// client-OutputInfo counts one error. Here the call counts itself as an error as well, which makes
// two, while just one message reaches the user.
TEST_F(ClientCalls, OutputErrorWithoutDataCountsThenEndsTheCommand)
{
    ASSERT_NO_FATAL_FAILURE(Connect("command bad\n"
                                    "    send client-OutputError\n"));
    RecordingUser ui;
    client->Run("bad", &ui);
    EXPECT_EQ(client->GetErrors(), 2) << "the error itself and the fatal end";
    EXPECT_EQ(ui.events.size(), 2u) << ui.Joined();
    EXPECT_EQ(ui.events[0].find("handle-error Fatal client error; disconnecting!"), 0u);
    Release();
    ASSERT_TRUE(server.Stop());
}

// Calls whose handlers this library does not have are unregistered, not
// silently accepted.
TEST_F(ClientCalls, CallWithoutAHandlerEndsTheCommand)
{
    ASSERT_NO_FATAL_FAILURE(Connect("command sync\n"
                                    "    send client-NoSuchCall path=/ws/a handle=h1\n"
                                    "    send client-OutputInfo data=stray\n"));
    RecordingUser ui;
    client->Run("sync", &ui);
    // The name of the unknown function is part of the message, and "stray" is absent because the
    // dispatch stops at the first failure.
    EXPECT_EQ(ui.Joined(), "handle-error Fatal client error; disconnecting!\n"
                           "Internal function 'client-NoSuchCall' unregistered!\n"
                           "done\n");
    EXPECT_EQ(Release(), 1);
    ASSERT_TRUE(server.Stop());
}

// --- answers ----------------------------------------------------------------

TEST_F(ClientCalls, AckAnswersByTheHandlesErrors)
{
    // The first ack finds the error set on h1 below and declines; it passes "extra" along but
    // drops "data". Reading the error clears it, so the second ack of h1 confirms. The third names
    // h2, which has an error but no decline function, so nothing is sent. The last names no handle
    // and confirms.
    ASSERT_NO_FATAL_FAILURE(Connect("command ack\n"
                                    "    send client-Ack confirm=dm-Yes decline=dm-No handle=h1 "
                                    "extra=kept data=dropped\n"
                                    "    expect dm-No handle=h1 extra=kept !data\n"
                                    "    send client-Ack confirm=dm-Yes decline=dm-No handle=h1\n"
                                    "    expect dm-Yes handle=h1\n"
                                    "    send client-Ack confirm=dm-Yes handle=h2\n"
                                    "    send client-Ack confirm=dm-Plain\n"
                                    "    expect dm-Plain\n"));
    Error e;
    // An error stored under the null name must not spill over to an ack without a handle: dm-Plain
    // is still expected.
    client->Handles().SetError(&StrRef::Null(), &e);
    StrBuf h1("h1"), h2("h2");
    client->Handles().SetError(&h1, &e);
    client->Handles().SetError(&h2, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    RecordingUser ui;
    client->Run("ack", &ui);
    EXPECT_EQ(ui.Joined(), "done\n");
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(server.Received("dm-Yes").size(), 1u) << "h2 has no decline: no answer at all";
}

// The server's level is its "server2", else its "server": an older
// server that sends only "server" is not of level 0.
TEST_F(ClientCalls, TheServerLevelComesFromServer2ElseServer)
{
    // "protocol" is the text the server announces and "level" what the client must then report as
    // "server2". Rows three and four differ in order alone, so the choice may not depend on which
    // variable came last. The last row announces neither and must give "0", not a null pointer.
    struct Row {
        const char *protocol;
        const char *level;
    } rows[] = {
        {"server2=33", "33"},
        {"server=25", "25"},
        {"server2=33 server=20", "33"},
        {"server=20 server2=33", "33"},
        {"xfiles=3", "0"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.protocol);
        // Each row needs a fresh connection, since the protocol is settled once per connection.
        // The pass ends with Release and Stop so that the next Connect can start the server again.
        ASSERT_NO_FATAL_FAILURE(Connect(std::string("protocol ") + r.protocol +
                                        "\ncommand ping\n    send client-OutputInfo data=up\n"));
        RecordingUser ui;
        client->Run("ping", &ui);
        // Asked after Run, when the server's announcement has surely been read. The name asked for
        // is "server2" even in the row that sends only "server".
        const StrPtr *level = client->GetProtocol(StrRef("server2"));
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(std::string(level->Text()), r.level);
        EXPECT_EQ(Release(), 0);
        ASSERT_TRUE(server.Stop());
    }
}

// Servers of level 5 and below get the command variables again with each
// answer; later ones only the variables of the call.
TEST_F(ClientCalls, AnswersToOldServersRepeatTheCommandVariables)
{
    // The two values lie on either side of the limit: 5 still gets client, user and os repeated,
    // and 6 must not. In the scenario "!client" demands that the variable is absent.
    for (int level : {5, 6}) {
        bool old = level <= 5;
        std::string expect = old ? "    expect dm-Yes extra=kept client=ws user=tester os=UNIX\n"
                                 : "    expect dm-Yes extra=kept !client !user !os\n";
        ASSERT_NO_FATAL_FAILURE(Connect("protocol server2=" + std::to_string(level) +
                                        "\ncommand ack\n"
                                        "    send client-Ack confirm=dm-Yes extra=kept\n" +
                                        expect));
        // Set after Connect but before Run: the client name has to be in place when the command is
        // sent, or the answer could not repeat client=ws.
        client->SetClient("ws");
        RecordingUser ui;
        client->Run("ack", &ui);
        EXPECT_EQ(ui.Joined(), "done\n") << "level " << level;
        EXPECT_EQ(Release(), 0) << "level " << level;
        ASSERT_TRUE(server.Stop()) << "level " << level;
    }
}

TEST_F(ClientCalls, PingEchoesAndCapsTheDescription)
{
    // The first ping asks for 2000000 bytes and gets a description of 1000000, while fileSize goes
    // back unchanged. Without a fileSize there is no description at all, and a negative one gives
    // an empty description.
    ASSERT_NO_FATAL_FAILURE(Connect("command ping\n"
                                    "    send client-Ping time=12 fileSize=2000000 token=tk "
                                    "tag=t1 blockCount=3 value=v other=x\n"
                                    "    expect dm-Ping desc=repeat:1000000:b fileSize=2000000\n"
                                    "    send client-Ping time=13\n"
                                    "    expect dm-Ping !desc time=13\n"
                                    "    send client-Ping fileSize=-5\n"
                                    "    expect dm-Ping desc=\"\"\n"));
    RecordingUser ui;
    client->Run("ping", &ui);
    EXPECT_EQ(ui.Joined(), "done\n");
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
    auto pings = server.Received("dm-Ping");
    ASSERT_EQ(pings.size(), 3u);
    std::vector<std::string> names;
    for (auto &v : pings[0]->vars)
        names.push_back(v.first);
    // The answer has an order of its own: the call began with time, yet time comes near the end. A
    // variable outside this list, such as "other", is not echoed.
    EXPECT_EQ(names, (std::vector<std::string>{"desc", "fileSize", "value", "blockCount", "token",
                                               "tag", "time", "func"}));
    EXPECT_FALSE(pings[0]->Has("other"));
}

TEST_F(ClientCalls, InputDataSendsWhatTheUserSupplies)
{
    ASSERT_NO_FATAL_FAILURE(Connect("command submit\n"
                                    "    send client-InputData confirm=dm-Input handle=x\n"
                                    "    expect dm-Input data=\"Change: new\\n\" handle=x\n"));
    RecordingUser ui;
    // RecordingUser hands this text out when asked for input. The answer goes to the function
    // named by "confirm", and the handle travels back with it.
    ui.input = "Change: new\n";
    client->Run("submit", &ui);
    EXPECT_EQ(ui.Joined(), "done\n");
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
}

// A user whose input fails: what was read still goes back, and the
// failure is reported and counted as a failed edit is.
TEST_F(ClientCalls, InputDataFailureIsReportedAfterTheAnswer)
{
    struct FailingInput : RecordingUser {
        void InputData(StrBuf *data, Error *e) override
        {
            // Text is added before the error is set, so that the expected data=partial shows that
            // a failure does not discard what was already read.
            data->Append("partial");
            e->Set(MsgClient::Eof);
        }
    } ui;
    ASSERT_NO_FATAL_FAILURE(Connect("command submit\n"
                                    "    send client-InputData confirm=dm-Input\n"
                                    "    expect dm-Input data=partial\n"));
    client->Run("submit", &ui);
    EXPECT_EQ(ui.Joined(), "handle-error EOF reading terminal.\ndone\n");
    EXPECT_EQ(client->GetErrors(), 1);
    EXPECT_EQ(Release(), 1);
    ASSERT_TRUE(server.Stop());
}

// --- editing a form -----------------------------------------------------------

TEST_F(ClientCalls, EditDataReturnsTheEditedForm)
{
    // The bare word "compare" asks the client to say whether the user changed the text; "Form\n"
    // comes back as "Form\nadded\n" and so as diff.
    ASSERT_NO_FATAL_FAILURE(Connect(
        "command change\n"
        "    send client-EditData data=\"Form\\n\" confirm=dm-Edited decline=dm-Cancel compare\n"
        "    expect dm-Edited data=\"Form\\nadded\\n\" compare=diff\n"));
    RecordingUser ui;
    ui.editAppend = "added\n";
    client->Run("change", &ui);
    // The recorder notes the text as it was offered, before its own addition. "(rw)" says that the
    // file was writable, as it must be when there is a confirm function.
    EXPECT_EQ(ui.Joined(), "edit Form\n (rw)\ndone\n");
    struct stat st;
    EXPECT_NE(stat(ui.editedPath.c_str(), &st), 0) << "the temporary file is removed";
    EXPECT_EQ(ui.editedPath.find(dir.path), 0u) << "made in the temporary directory";
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
}

TEST_F(ClientCalls, EditDataUnchangedComparesSame)
{
    ASSERT_NO_FATAL_FAILURE(
        Connect("command change\n"
                "    send client-EditData data=\"Form\\n\" confirm=dm-Edited compare\n"
                "    expect dm-Edited data=\"Form\\n\" compare=same\n"));
    // With editAppend left empty the recorder changes nothing, so the text has to return byte for
    // byte and compare as same.
    RecordingUser ui;
    client->Run("change", &ui);
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
}

// Without a confirm function the user may only look, and nothing is sent.
TEST_F(ClientCalls, EditDataWithoutConfirmIsReadOnlyAndUnanswered)
{
    // The ack after the edit gives the server something to wait for: the dm-Next answer shows that
    // the command went on after an edit that sent nothing.
    ASSERT_NO_FATAL_FAILURE(Connect("command view\n"
                                    "    send client-EditData data=\"Look only\\n\" compare\n"
                                    "    send client-Ack confirm=dm-Next\n"
                                    "    expect dm-Next\n"));
    RecordingUser ui;
    client->Run("view", &ui);
    EXPECT_EQ(ui.Joined(), "edit Look only\n (ro)\ndone\n");
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
}

TEST_F(ClientCalls, EditDataFailureDeclinesAndIsReported)
{
    // A failed edit goes to the decline function with empty data, so that a half-edited form is
    // not taken for an answer. The comparison says diff although the user added nothing.
    ASSERT_NO_FATAL_FAILURE(Connect(
        "command change\n"
        "    send client-EditData data=\"Form\\n\" confirm=dm-Edited decline=dm-Cancel compare\n"
        "    expect dm-Cancel data=\"\" compare=diff\n"));
    RecordingUser ui;
    ui.editError.Set(MsgClient::Eof);
    client->Run("change", &ui);
    // The edit callback did run, so its event comes first and the failure follows it.
    EXPECT_EQ(ui.Joined(), "edit Form\n (rw)\nhandle-error EOF reading terminal.\ndone\n");
    EXPECT_EQ(client->GetErrors(), 1);
    EXPECT_EQ(Release(), 1);
    ASSERT_TRUE(server.Stop());
}
