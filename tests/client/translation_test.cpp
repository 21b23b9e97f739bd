// A client session with translation on, against the test server in
// unicode mode: what the client sends travels as UTF-8, what the server
// sends arrives in the client's character set, and what cannot be
// translated is reported or shown as '?'.
#include <gtest/gtest.h>
#include <string>

#include "client/clientapi.h"
#include "support/error.h"
#include "sys/charset/charsetapi.h"
#include "tests/client/clienttest.h"
#include "tests/lib/testserver.h"

using namespace clienttest;

namespace {

// Shift-JIS and UTF-8 of the same texts.
const char kNihonSjis[] = "\x93\xfa\x96\x7b";         // U+65E5 U+672C
const char kNihonUtf8[] = "\xe6\x97\xa5\xe6\x9c\xac"; // the same
const char kIchiSjis[] = "\x88\xea";                  // U+4E00

const char kScenario[] =
    "unicode\n"
    "protocol server2=33\n"
    "command fstat\n"
    "    send client-FstatInfo depotFile=\"//depot/\\xe6\\x97\\xa5\\xe6\\x9c\\xac/a\" "
    "desc=\"caf\\xc3\\xa9\" headType=unicode\n"
    "    send client-OutputInfo data=\"${arg0}\" level=0\n"
    "    error failed:17:6:5 \"%path% - caf\\xc3\\xa9 \\xe4\\xb8\\x80 missing\" "
    "path=\"//depot/\\xe6\\x97\\xa5\"\n"
    "command change\n"
    "    send client-EditData data=\"Desc: \\xe4\\xb8\\x80\\n\" confirm=dm-Edited "
    "compare\n"
    "    expect dm-Edited data=\"Desc: \\xe4\\xb8\\x80\\n\\xe6\\x97\\xa5\\xe6\\x9c\\xac\\n\" "
    "compare=diff\n";

// Also asks for the variable the client's set cannot hold.
class Pane : public RecordingUser {
  public:
    std::string missing;
    void OutputFstatInfo(StrDict *record) override
    {
        Error e;
        if (!record->GetVar("desc", &e))
            missing = Fmt(e);
        RecordingUser::OutputFstatInfo(record);
    }
};

class Translation : public ::testing::Test {
  protected:
    ScopedEnv env;
    TempDir dir;
    TestServer server{Q9_SOURCE_DIR};

    void SetUp() override
    {
        env.Set("HOME", dir.path);
        env.Set("TMP", dir.path);
    }

    void Connect(ClientApi &api)
    {
        api.SetPort(server.Address().c_str());
        api.SetUser("tester");
        Error e;
        api.Init(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
    }

    // Connects with translation to the set given on every side, and runs
    // fstat of arg into the pane.
    void Fstat(ClientApi &api, int set, std::string arg, Pane &pane)
    {
        api.SetTranslation(set, set, set, set);
        ASSERT_NO_FATAL_FAILURE(Connect(api));
        char *argv[] = {&arg[0]};
        api.SetArgv(1, argv);
        api.Run("fstat", &pane);
    }
};

TEST_F(Translation, ShiftJisClientOnAUnicodeServer)
{
    ASSERT_TRUE(server.Start(kScenario));
    Pane pane;
    ClientApi api;
    std::string arg = std::string("//depot/") + kNihonSjis + "/...";
    ASSERT_NO_FATAL_FAILURE(Fstat(api, CharSetApi::SHIFTJIS, arg, pane));
    pane.editAppend = std::string(kNihonSjis) + "\n";
    api.Run("change", &pane);
    Error e;
    EXPECT_EQ(api.Release(&e), 1) << "the server's error counts";
    ASSERT_TRUE(server.Stop());

    // What the pane saw, in Shift-JIS.
    ASSERT_EQ(pane.records.size(), 1u);
    EXPECT_EQ(pane.records[0]["depotFile"], std::string("//depot/") + kNihonSjis + "/a");
    EXPECT_EQ(pane.records[0]["desc"], "untranslatable");
    EXPECT_EQ(pane.records[0]["headType"], "unicode");
    EXPECT_EQ(pane.missing, "No Translation for parameter 'desc' value '636166C3A9'!");
    std::string events = pane.Joined();
    EXPECT_NE(events.find("info 0 " + arg + "\n"), std::string::npos) << events;
    EXPECT_NE(events.find(std::string("message error //depot/") + "\x93\xfa" + " - caf? " +
                          kIchiSjis + " missing\n"),
              std::string::npos)
        << events;
    // The form was edited in Shift-JIS on disk.
    EXPECT_NE(events.find(std::string("edit Desc: ") + kIchiSjis + "\n (rw)"), std::string::npos)
        << events;

    // What the server got, in UTF-8.
    auto fstat = server.Received("user-fstat");
    ASSERT_EQ(fstat.size(), 1u);
    EXPECT_EQ(fstat[0]->Args(),
              (std::vector<std::string>{std::string("//depot/") + kNihonUtf8 + "/..."}));
    EXPECT_TRUE(fstat[0]->Has("unicode"));
    for (auto *c : server.Events("command"))
        EXPECT_NE(c->Field("rule"), "unicode refusal");
}

TEST_F(Translation, UntranslatedClientIsRefusedByAUnicodeServer)
{
    ASSERT_TRUE(server.Start(kScenario));
    RecordingUser ui;
    ClientApi api;
    ASSERT_NO_FATAL_FAILURE(Connect(api));
    api.Run("fstat", &ui);
    Error e;
    api.Release(&e);
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(ui.Joined(),
              "message error Unicode server permits only unicode enabled clients.\ndone\n");
    auto fstat = server.Received("user-fstat");
    ASSERT_EQ(fstat.size(), 1u);
    EXPECT_FALSE(fstat[0]->Has("unicode"));
}

TEST_F(Translation, Utf8ClientPassesTextUnchanged)
{
    ASSERT_TRUE(server.Start(kScenario));
    Pane pane;
    ClientApi api;
    std::string arg = std::string("//depot/") + kNihonUtf8 + "/...";
    ASSERT_NO_FATAL_FAILURE(Fstat(api, CharSetApi::UTF_8, arg, pane));
    Error e;
    api.Release(&e);
    ASSERT_TRUE(server.Stop());
    ASSERT_EQ(pane.records.size(), 1u);
    EXPECT_EQ(pane.records[0]["desc"], "caf\xc3\xa9");
    EXPECT_EQ(pane.missing, "");
    EXPECT_NE(pane.Joined().find("info 0 " + arg + "\n"), std::string::npos) << pane.Joined();
}

} // namespace
