// The client over TLS against the test server in its TLS mode: server
// trust (unknown, trusted, changed and replaced keys), the local "trust"
// command with its flags, a whole session through the facade, an expired
// server certificate, and cleartext on either side.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/clientapi.h"
#include "support/msgs.h"
#include "tests/client/clienttest.h"
#include "tests/client/net/ssltest.h"
#include "tests/lib/testserver.h"

using namespace clienttest;
using namespace ssltest;

namespace {

// Drives a Client over TLS against a local test server and compares what the user is told, what
// the trust file holds and how many errors were counted. SetUp learns the server key's
// fingerprint, StartTls starts the server with that key, SetTrustFile decides what is trusted
// beforehand, and Connect makes the client. The server has to start first, because the port and
// the trust entries contain its address. Trust runs the trust command through the same client, and
// each test releases its client before stopping the server. echoScenario answers a command with
// the command's own name.
const char *const echoScenario = "command *\n"
                                 "    send client-OutputInfo data=\"${command}\"\n";

// A fingerprint of the right form that no key here has.
const char kOtherKey[] = "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33";

// Answers prompts with a fixed text and writes them down.
class AnsweringUser : public RecordingUser {
  public:
    // Left empty where no prompt is expected; an unexpected prompt would still show up among the
    // events.
    std::string answer;
    void Prompt(const StrPtr &msg, StrBuf &rsp, int, Error *) override
    {
        // Recorded in the same list as the messages, so the position of the prompt between them is
        // checked too.
        events.push_back("prompt " + S(msg));
        rsp.Set(answer.c_str());
    }
};

// Members are destroyed in reverse order: the client goes before the server, and both before the
// key and home directories and the restored environment.
class ClientTls : public ::testing::Test {
  protected:
    ScopedEnv env;
    TempDir home;
    CredDir keys;
    TestServer server{Q9_SOURCE_DIR};
    std::unique_ptr<Client> client;
    std::string fingerprint; // the test server's key

    void SetUp() override
    {
        // Q9TRUST is unset, so the trust file is the one under HOME. This keeps the tests away
        // from the real trust file of whoever runs them.
        env.Set("HOME", home.path);
        // The key pair must be in place before it is read below and before StartTls hands the same
        // directory to the server.
        SharedPair::Get().Install(keys);
        NetSslCredentials c;
        c.SetSslDir(StrRef(keys.path.c_str()));
        Error e;
        c.ReadCredentials(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        fingerprint = S(c.GetFingerprint());
    }

    // Options have to be added before Start. The assertion returns from this helper only, which is
    // why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void StartTls(const std::string &scenario)
    {
        server.AddOption("--tls");
        server.AddOption(keys.path);
        ASSERT_TRUE(server.Start(scenario));
    }

    // The port string of the TLS server, and the address its trust
    // entries go under.
    std::string Port() const { return "ssl:" + server.Address(); }
    std::string Address() const { return server.Address(); }
    // The form used in messages: for an address A it gives 'ssl:A' (A).
    std::string Desc() const { return "'" + Port() + "' (" + Address() + ")"; }

    // Expects Init to succeed, which it does even for an unknown or changed key; the refusal comes
    // with the first command. Tests in which Init must fail build their client themselves.
    void Connect(const std::string &port)
    {
        client.reset(new Client);
        client->SetPort(port.c_str());
        client->SetUser("tester");
        client->SetClient("ws");
        Error e;
        client->Init(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
    }

    // A missing file reads as an empty string, so "no file" and "empty file" look the same to the
    // tests.
    std::string TrustFile() const { return ReadFile(home.Path(".q9trust")); }
    // Replaces the whole file, so entries of an earlier step do not survive.
    void SetTrustFile(const std::string &text) const { home.Write(".q9trust", text); }
    // One line of the trust file, address=user:fingerprint. The tests use "**++**" in the user's
    // place for the key trusted now and "++++++" for a replacement announced in advance.
    std::string Entry(const char *user, const std::string &fp) const
    {
        return Address() + "=" + user + ":" + fp + "\n";
    }

    // The pointers in argv refer to the strings in args, which the caller keeps alive until Run
    // has returned. An empty args runs the command without flags.
    void Trust(const std::vector<std::string> &args, RecordingUser &ui)
    {
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        client->SetArgv((int)argv.size(), argv.data());
        client->Run("trust", &ui);
    }

    // Returns the client's error count: 1 after one refused command, 0 when nothing failed. The
    // Error itself is dropped.
    int Release()
    {
        Error e;
        return client->Release(&e);
    }

    // Ends in one newline, and Joined adds another after each event, hence the blank line in the
    // expected texts.
    std::string UnknownKeyText() const
    {
        return "The fingerprint of the server of your Q9PORT setting\n" + Desc() +
               " is not known.\nThat fingerprint is " + fingerprint + "\n";
    }
};

} // namespace

TEST_F(ClientTls, AnUnknownKeyRefusesCommandsUntilTrusted)
{
    ASSERT_NO_FATAL_FAILURE(StartTls(echoScenario));
    ASSERT_NO_FATAL_FAILURE(Connect(Port()));
    RecordingUser refused;
    client->Run("info", &refused);
    EXPECT_EQ(refused.Joined(),
              "message error The authenticity of '" + Address() +
                  "' can't be established,\nthis may be your first attempt to connect to this "
                  "Q9PORT.\nThe fingerprint for the key sent to your client is\n" +
                  fingerprint + "\nTo allow connection use the 'q9 trust' command.\n");
    // Twenty pairs of hexadecimal digits and 19 colons: 20 * 2 + 19 = 59.
    EXPECT_EQ(fingerprint.size(), 59u);

    RecordingUser trust;
    Trust({"-y"}, trust);
    EXPECT_EQ(trust.Joined(),
              "text " + UnknownKeyText() + "\ntext Added trust for Q9PORT " + Desc() + "\n\n");
    // The answer given by -y is enough for an unknown key, and the entry is written at once.
    EXPECT_EQ(TrustFile(), Entry("**++**", fingerprint));

    RecordingUser after;
    // The same client goes on without a new Init, so trust given in mid-session must take effect
    // for the next command.
    client->Run("info", &after);
    EXPECT_EQ(after.Joined(), "info 0 info\ndone\n");
    EXPECT_EQ(Release(), 1) << "the refused command counts";
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(server.Received("user-info").size(), 1u) << "the refused command never went";
}

TEST_F(ClientTls, ATrustedKeyRunsWithoutAWord)
{
    ASSERT_NO_FATAL_FAILURE(StartTls(echoScenario));
    // Written before Connect, so that the client finds its key trusted from the start.
    SetTrustFile(Entry("**++**", fingerprint));
    ASSERT_NO_FATAL_FAILURE(Connect(Port()));
    RecordingUser ui;
    client->Run("files", &ui);
    client->Run("changes", &ui);
    EXPECT_EQ(ui.Joined(), "info 0 files\ndone\ninfo 0 changes\ndone\n");
    RecordingUser again;
    // No flag is needed here: for a key already trusted the command neither asks nor writes, it
    // only says so.
    Trust({}, again);
    EXPECT_EQ(again.Joined(), "text Trust already established.\n\n");
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
}

TEST_F(ClientTls, AChangedKeyIsReplacedOnlyByForce)
{
    ASSERT_NO_FATAL_FAILURE(StartTls(echoScenario));
    SetTrustFile(Entry("**++**", kOtherKey));
    ASSERT_NO_FATAL_FAILURE(Connect(Port()));
    RecordingUser refused;
    client->Run("info", &refused);
    // Has no newline at its end, because three different endings follow it below: the hint after a
    // refused command, the demand for -f, and the confirmation.
    std::string warning = "******* WARNING Q9PORT IDENTIFICATION HAS CHANGED! *******\nIt is "
                          "possible that someone is intercepting your connection\nto the "
                          "Quorvant Q9PORT '" +
                          Address() +
                          "'\nIf this is not a scheduled key change, then you should contact\n"
                          "your Quorvant administrator.\nThe fingerprint for the mismatched key "
                          "sent to your client is\n" +
                          fingerprint;
    EXPECT_EQ(refused.Joined(),
              "message error " + warning + "\nTo allow connection use the 'q9 trust' command.\n");

    RecordingUser noForce;
    // For a changed key -y alone is not enough, unlike for an unknown one; the old entry must stay
    // as it was.
    Trust({"-y"}, noForce);
    EXPECT_EQ(noForce.Joined(),
              "message error " + warning +
                  "\ntext Can't trust mismatched Q9PORT key without the '-f' force option.\n\n");
    EXPECT_EQ(TrustFile(), Entry("**++**", kOtherKey));

    RecordingUser forced;
    // Even with -f the warning is shown before the key is replaced.
    Trust({"-f", "-y"}, forced);
    EXPECT_EQ(forced.Joined(),
              "message error " + warning + "\ntext Added trust for Q9PORT " + Desc() + "\n\n");
    EXPECT_EQ(TrustFile(), Entry("**++**", fingerprint));
    RecordingUser after;
    client->Run("info", &after);
    EXPECT_EQ(after.Joined(), "info 0 info\ndone\n");
    Release();
    ASSERT_TRUE(server.Stop());
}

TEST_F(ClientTls, AReplacementKeyAnnouncedInAdvanceBecomesTheTrustedOne)
{
    ASSERT_NO_FATAL_FAILURE(StartTls(echoScenario));
    // The trusted entry does not match the server's key but the announced replacement does, so the
    // command is let through without a warning.
    SetTrustFile(Entry("**++**", kOtherKey) + Entry("++++++", fingerprint));
    ASSERT_NO_FATAL_FAILURE(Connect(Port()));
    RecordingUser ui;
    client->Run("info", &ui);
    EXPECT_EQ(ui.Joined(), "info 0 info\ndone\n");
    // The replacement has moved up: its "++++++" line and the old key are gone, and one "**++**"
    // entry remains.
    EXPECT_EQ(TrustFile(), Entry("**++**", fingerprint));
    EXPECT_EQ(Release(), 0);
    ASSERT_TRUE(server.Stop());
}

TEST_F(ClientTls, TheTrustCommandsFlags)
{
    ASSERT_NO_FATAL_FAILURE(StartTls(echoScenario));
    ASSERT_NO_FATAL_FAILURE(Connect(Port()));
    std::string added = "text Added trust for Q9PORT " + Desc() + "\n\n";
    std::string removed = "text Removed trust for Q9PORT " + Desc() + "\n\n";
    std::string unknown = "text " + UnknownKeyText() + "\n";
    std::string prompt = "prompt Are you sure you want to establish trust (yes/no)? \n";
    std::string usage = "q9 [ -p port ] trust [ -y -n -d -l -f -r -i <fingerprint> ]\n\tOnly one "
                        "of -y -n -d -l -i is allowed.\n\tUse q9 trust -h for detailed help.\n";
    std::string trusted = Entry("**++**", fingerprint);
    // A key other than the server's, so a row can tell which of the two entries was listed or
    // removed.
    std::string replacement = Entry("++++++", kOtherKey);
    // Only "yes" and "y" in lower case are accepted at the prompt; "Y" and "Yes" count as a
    // refusal. With -i the given key is stored, not the server's, and -r selects the replacement
    // entry instead of the trusted one. A plain -d therefore leaves the replacement in place.
    struct Case {
        std::vector<std::string> args;
        std::string answer;
        std::string fileBefore;
        std::string events;    // what the user is told
        std::string fileAfter; // the trust file afterwards
        // A refusal, typed or by -n, counts as one error, while wrong usage prints its message and
        // adds none.
        int errors;            // added to the client's error count
    } cases[] = {
        {{}, "yes", "", unknown + prompt + added, trusted, 0},
        {{}, "y", "", unknown + prompt + added, trusted, 0},
        {{}, "Y", "", unknown + prompt, "", 1},
        {{}, "Yes", "", unknown + prompt, "", 1},
        {{}, "no", "", unknown + prompt, "", 1},
        {{"-y"}, "", "", unknown + added, trusted, 0},
        {{"-n"}, "", "", unknown, "", 1},
        {{"-i", kOtherKey}, "", "", unknown + added, Entry("**++**", kOtherKey), 0},
        {{"-r", "-i", kOtherKey}, "", trusted, added, trusted + replacement, 0},
        {{"-d"}, "", trusted + replacement, removed, replacement, 0},
        {{"-d"}, "", "", unknown + removed, "", 0},
        {{"-l"}, "", trusted + replacement, "text " + Address() + " " + fingerprint + "\n\n",
         trusted + replacement, 0},
        {{"-l", "-r"}, "", trusted + replacement, "text " + Address() + " " + kOtherKey + "\n\n",
         trusted + replacement, 0},
        // The newest message comes first: the usage, then the reason.
        {{"-y", "-n"}, "", "", "message error " + usage + "\nToo many options on command!\n", "",
         0},
        {{"-y", "extra"}, "", "", "message error " + usage + "\nUnexpected arguments.\n", "", 0},
    };
    for (const Case &c : cases) {
        std::string name;
        for (auto &a : c.args)
            name += a + " ";
        SCOPED_TRACE("trust " + name + "answering '" + c.answer + "'");
        // One client runs all the rows, so the trust command has to go by the file as it is now,
        // not by what an earlier row left.
        SetTrustFile(c.fileBefore);
        AnsweringUser ui;
        ui.answer = c.answer;
        // The count grows over the client's life, so each row compares only the difference.
        int errors = client->GetErrors();
        Trust(c.args, ui);
        EXPECT_EQ(ui.Joined(), c.events);
        EXPECT_EQ(TrustFile(), c.fileAfter);
        EXPECT_EQ(client->GetErrors() - errors, c.errors);
    }

    AnsweringUser help;
    Trust({"-h"}, help);
    ASSERT_EQ(help.events.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks the first
    // line and leaves the rest of the help open.
    EXPECT_EQ(help.events[0].rfind("message info trust -- Establish trust of an SSL connection\n",
                                   0),
              0u)
        << help.events[0];
    Release();
    ASSERT_TRUE(server.Stop());
    // The command was run many times, yet none of it reached the server: trust is handled in the
    // client.
    EXPECT_EQ(server.Received("user-trust").size(), 0u);
}

TEST_F(ClientTls, AWholeSessionThroughTheFacade)
{
    ASSERT_NO_FATAL_FAILURE(StartTls("protocol server2=33\n"
                                     "command fstat tagged args //depot/a\n"
                                     "    send client-FstatInfo depotFile=//depot/a headRev=3\n"
                                     "command print args //depot/a\n"
                                     "    send client-OutputText data=\"hello\\n\"\n"));
    SetTrustFile(Entry("**++**", fingerprint));
    RecordingUser ui;
    ClientApi api(&ui);
    // Set before Init like the port and user; the scenario's fstat expects a tagged command.
    api.SetProtocolText("tag");
    api.SetPort(Port().c_str());
    api.SetUser("webuser");
    Error e;
    api.Init(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    const char *args[] = {"//depot/a"};
    api.SetArgv(1, (char *const *)args);
    api.Run("fstat", &ui);
    // The arguments are given again for the second command, not assumed to outlast the first.
    api.SetArgv(1, (char *const *)args);
    api.Run("print", &ui);
    EXPECT_EQ(api.Release(&e), 0) << Fmt(e);
    // The record holds every variable passed to the callback, so func appears beside the two
    // fields of the scenario. The printed text ends in its own newline, to which Joined adds one.
    EXPECT_EQ(ui.Joined(), "fstat depotFile=//depot/a headRev=3 func=client-FstatInfo\ndone\n"
                           "text hello\n\ndone\n");
    ASSERT_TRUE(server.Stop());
    ASSERT_EQ(server.Received("user-fstat").size(), 1u);
    EXPECT_EQ(server.Received("user-fstat")[0]->Get("user"), "webuser");
    auto closes = server.Events("close");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0]->Field("reason"), "release2");
}

TEST_F(ClientTls, AnExpiredServerCertificateFailsWhateverTheTrustFileSays)
{
    ASSERT_NO_FATAL_FAILURE(StartTls(echoScenario));
    // The entry matches the server's key, so the failure below cannot come from missing trust.
    SetTrustFile(Entry("**++**", fingerprint));
    // 800 * 86400 = 69120000, which is 800 days in seconds. The object is named so that it lasts
    // through Init.
    ClockShift late(800 * 86400);
    client.reset(new Client);
    client->SetPort(Port().c_str());
    Error e;
    client->Init(&e);
    EXPECT_EQ(Fmt(e), "Certificate date range invalid.");
    Release();
    server.Stop();
}

TEST_F(ClientTls, ACleartextClientOfATlsServerIsToldReadably)
{
    ASSERT_NO_FATAL_FAILURE(StartTls(echoScenario));
    // The address without its "ssl:" prefix makes the client speak cleartext. Init still succeeds,
    // and the failure shows only when a command runs.
    ASSERT_NO_FATAL_FAILURE(Connect(Address()));
    RecordingUser ui;
    client->Run("info", &ui);
    // Stops the test before events[0] is read from an empty list.
    ASSERT_FALSE(ui.events.empty());
    EXPECT_EQ(ui.events[0], "message error Failed client connect, server using SSL.\nClient must "
                            "add SSL protocol prefix to Q9PORT.");
    EXPECT_EQ(Release(), 1);
    ASSERT_TRUE(server.Stop());
    auto closes = server.Events("close");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0]->Field("reason"), "cleartext client on a TLS port");
}

TEST_F(ClientTls, ATlsClientOfAPlainServerIsToldReadably)
{
    // Started directly, not through StartTls, so the server gets no TLS option while the client's
    // port still has the prefix.
    ASSERT_TRUE(server.Start(echoScenario));
    client.reset(new Client);
    client->SetPort(Port().c_str());
    Error e;
    client->Init(&e);
    // The mismatch in this direction is found during Init already, before any command.
    ASSERT_TRUE(e.Test());
    EXPECT_EQ(Fmt(e), "SSL connect to " + Port() +
                          " failed .\n\tRemove SSL protocol prefix from Q9PORT.");
    Release();
    ASSERT_TRUE(server.Stop());
    auto closes = server.Events("close");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0]->Field("reason"), "TLS client on a plain port");
}
