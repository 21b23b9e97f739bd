// The settings of a Client: their sources, defaults and the password's
// lookup in the ticket file.
#include "client/client.h"

#include <gtest/gtest.h>
#include <string>

#include "support/msgs.h"
#include "sys/ticketfile.h"
#include "tests/client/clienttest.h"
#include "tests/lib/testserver.h"

using namespace clienttest;

namespace {

// Checks which source wins for each Client setting: an explicit setter, the environment, a
// configuration file, a ticket file or a built-in default. The fixture clears the Q9 variables
// before a test and puts them back afterwards, so a test sets only what it needs. Environment
// changes are made before the Client meant to see them is constructed. The password tests write
// tickets with AddTicket into the temporary directory and point the client there with
// SetTicketFile. The last test also runs a command against a test server, because the rule it
// checks arrives from there.
class ClientSettings : public ::testing::Test {
  protected:
    // HOME, USER and PWD are not in the list this object clears, so they keep the machine's values
    // until a test sets them; Set saves the old value first.
    ScopedEnv env;
    TempDir dir;

    // Only builds the path. A test that adds no ticket therefore points its client at a file that
    // does not exist.
    std::string Tickets() { return dir.Path("tickets"); }

    // A failed assertion here returns from this helper only: the test is marked as failed, but its
    // body goes on.
    void AddTicket(const std::string &address, const std::string &user, const std::string &value)
    {
        StrBuf path(Tickets().c_str());
        TicketFile f(&path);
        Error e;
        f.UpdateTicket(StrRef(address.c_str()), StrRef(user.c_str()), StrRef(value.c_str()), 0, &e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
    }
};

} // namespace

TEST_F(ClientSettings, ClientNameComesFromTheHostUpToItsFirstDot)
{
    // Each source is shown beating the one below it: SetClient, then Q9CLIENT, then the host.
    // "ws1.example.com" is cut to "ws1", while "plainhost" has no dot and is used whole.
    struct {
        const char *set;  // SetClient, "" for none
        const char *env;  // Q9CLIENT, null for unset
        const char *host; // SetHost
        const char *want;
    } cases[] = {
        {"", nullptr, "ws1.example.com", "ws1"},
        {"", nullptr, "plainhost", "plainhost"},
        {"", "from-env", "ws1.example.com", "from-env"},
        {"mine", "from-env", "ws1.example.com", "mine"},
    };
    for (auto &c : cases) {
        // The variable outlives one pass of the loop, so a null entry has to unset it, not just
        // skip the call.
        if (c.env)
            env.Set("Q9CLIENT", c.env);
        else
            env.Unset("Q9CLIENT");
        Client client;
        client.SetHost(c.host);
        if (*c.set)
            client.SetClient(c.set);
        EXPECT_EQ(S(client.GetClient()), c.want) << "host " << c.host;
    }
}

TEST_F(ClientSettings, HostComesFromTheSettingThenTheMachine)
{
    env.Set("Q9HOST", "envhost.example");
    Client fromEnv;
    EXPECT_EQ(S(fromEnv.GetHost()), "envhost.example");
    // The client name follows the host in force, wherever that came from: "envhost.example" gives
    // "envhost".
    EXPECT_EQ(S(fromEnv.GetClient()), "envhost");
    fromEnv.SetHost("set.example");
    EXPECT_EQ(S(fromEnv.GetHost()), "set.example");

    env.Unset("Q9HOST");
    // The zeroed buffer and the byte held back from gethostname keep name terminated even when the
    // host name fills the space.
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    Client machine;
    EXPECT_EQ(S(machine.GetHost()), name);
}

TEST_F(ClientSettings, BlanksInUserNamesBecomeUnderscores)
{
    env.Set("Q9USER", "env user");
    Client fromEnv;
    EXPECT_EQ(S(fromEnv.GetUser()), "env_user");
    // Blanks are replaced one for one, neither merged nor trimmed: the 12 characters of "John
    // Smith " give the 12 of "John__Smith_".
    fromEnv.SetUser("John  Smith ");
    EXPECT_EQ(S(fromEnv.GetUser()), "John__Smith_");

    // Q9USER has to go before the login name in USER can be seen.
    env.Unset("Q9USER");
    env.Set("USER", "login name");
    Client fromLogin;
    EXPECT_EQ(S(fromLogin.GetUser()), "login_name");
}

TEST_F(ClientSettings, EmptyPortFallsBackToTheEnvironmentThenTheDefault)
{
    Client client;
    EXPECT_EQ(S(client.GetPort()), Client::kDefaultPort);
    // The literal is checked beside the constant, so changing kDefaultPort alone makes the test
    // fail.
    EXPECT_EQ(S(client.GetPort()), "q9server:1919");
    env.Set("Q9PORT", "envserver:2000");
    Client withEnv;
    withEnv.SetPort("explicit:3000");
    EXPECT_EQ(S(withEnv.GetPort()), "explicit:3000");
    // An empty string withdraws the explicit port on the same client, and the lookup falls through
    // to Q9PORT.
    withEnv.SetPort("");
    EXPECT_EQ(S(withEnv.GetPort()), "envserver:2000");
}

TEST_F(ClientSettings, FixedDefaults)
{
    Client client;
    // These defaults are literal words, not empty strings, unlike the character set, language and
    // client path below.
    EXPECT_EQ(S(client.GetIgnoreFile()), "unset");
    EXPECT_EQ(S(client.GetLoginSSO()), "unset");
    EXPECT_EQ(S(client.GetConfig()), "noconfig");
    EXPECT_EQ(S(client.GetOs()), "UNIX");
    EXPECT_EQ(S(client.GetCharset()), "");
    EXPECT_EQ(S(client.GetLanguage()), "");
    EXPECT_EQ(S(client.GetClientPath()), "");
    // Position 0 means that the build text starts with the prefix; what follows it is left open.
    EXPECT_EQ(S(client.GetBuild()).find("Q9API/"), 0u) << S(client.GetBuild());
}

TEST_F(ClientSettings, SettingsFromTheEnvironment)
{
    env.Set("Q9IGNORE", ".q9ignore");
    env.Set("Q9LOGINSSO", "/usr/bin/sso");
    env.Set("Q9CHARSET", "utf8");
    env.Set("Q9LANGUAGE", "de");
    env.Set("Q9CLIENTPATH", "/ws");
    env.Set("PWD", dir.path);
    Client client;
    EXPECT_EQ(S(client.GetIgnoreFile()), ".q9ignore");
    EXPECT_EQ(S(client.GetLoginSSO()), "/usr/bin/sso");
    EXPECT_EQ(S(client.GetCharset()), "utf8");
    EXPECT_EQ(S(client.GetLanguage()), "de");
    EXPECT_EQ(S(client.GetClientPath()), "/ws");
    EXPECT_EQ(S(client.GetCwd()), dir.path);
    client.SetCwdNoReload("/elsewhere");
    EXPECT_EQ(S(client.GetCwd()), "/elsewhere");
}

TEST_F(ClientSettings, TicketAndTrustFiles)
{
    // With Q9TICKETS and Q9TRUST cleared by the fixture, both paths are built from HOME and a
    // fixed file name.
    env.Set("HOME", dir.path);
    Client home;
    EXPECT_EQ(S(home.GetTicketFile()), dir.Path(".q9tickets"));
    EXPECT_EQ(S(home.GetTrustFile()), dir.Path(".q9trust"));
    env.Set("Q9TICKETS", "/t/tickets");
    env.Set("Q9TRUST", "/t/trust");
    Client named;
    EXPECT_EQ(S(named.GetTicketFile()), "/t/tickets");
    EXPECT_EQ(S(named.GetTrustFile()), "/t/trust");
    named.SetTicketFile("/explicit");
    EXPECT_EQ(S(named.GetTicketFile()), "/explicit");
}

TEST_F(ClientSettings, NewWorkingDirectoryReadsItsConfigurationFile)
{
    // Q9CONFIG is a bare file name here, so which file it means depends on the working directory.
    env.Set("Q9CONFIG", ".q9config");
    dir.Write(".q9config", "Q9CLIENT=from-config\n");
    Client client;
    // The file must exist by now, since this call reads it. Its Q9CLIENT reaches a client that was
    // already constructed.
    client.SetCwd(dir.path.c_str());
    EXPECT_EQ(S(client.GetConfig()), dir.Path(".q9config"));
    EXPECT_EQ(S(client.GetClient()), "from-config");
}

TEST_F(ClientSettings, StoreReportsTheMissingRegistryButKeepsTheValue)
{
    Client client;
    Error e;
    client.StoreUser("stored", &e);
    EXPECT_EQ(Fmt(e), "Can't set registry on UNIX.");
    EXPECT_EQ(S(client.GetUser()), "stored");
    // A fresh Error, so that the failure left in e cannot satisfy the check on StorePort.
    Error e2;
    client.StorePort("stored:1", &e2);
    EXPECT_TRUE(e2.Test());
    EXPECT_EQ(S(client.GetPort()), "stored:1");
}

// --- the password ---------------------------------------------------------

TEST_F(ClientSettings, PasswordSources)
{
    // This one ticket is there for all rows, so the first row proves that an explicit password is
    // preferred to an available ticket.
    AddTicket("server:2468", "bob", "TICKET-BOB");
    struct {
        const char *name;
        const char *set;   // SetPassword, null for none
        const char *envPw; // Q9PASSWD, null for unset
        bool ignore;       // SetIgnorePassword
        const char *want;
        // Filled only when a ticket came first and Q9PASSWD is set and not ignored. An explicit
        // password leaves it empty even with Q9PASSWD set.
        const char *second;
    } cases[] = {
        {"explicit wins over a ticket", "explicit", "envpw", false, "explicit", ""},
        {"ticket of the port", nullptr, nullptr, false, "TICKET-BOB", ""},
        {"ticket first, Q9PASSWD second", nullptr, "envpw", false, "TICKET-BOB", "envpw"},
        {"ticket with Q9PASSWD ignored", nullptr, "envpw", true, "TICKET-BOB", ""},
    };
    for (auto &c : cases) {
        if (c.envPw)
            env.Set("Q9PASSWD", c.envPw);
        else
            env.Unset("Q9PASSWD");
        Client client;
        client.SetTicketFile(Tickets().c_str());
        client.SetPort("server:2468");
        client.SetUser("bob");
        if (c.set)
            client.SetPassword(c.set);
        if (c.ignore)
            client.SetIgnorePassword();
        EXPECT_EQ(S(client.GetPassword()), c.want) << c.name;
        EXPECT_EQ(S(client.GetSecondPassword()), c.second) << c.name;
    }
}

TEST_F(ClientSettings, EnvironmentPasswordWithoutATicket)
{
    env.Set("Q9PASSWD", "envpw");
    Client client;
    client.SetTicketFile(Tickets().c_str());
    client.SetUser("nobody");
    EXPECT_EQ(S(client.GetPassword()), "envpw");
    // With no ticket, Q9PASSWD is already the first password, so nothing is left to offer second.
    EXPECT_EQ(S(client.GetSecondPassword()), "");
    Client ignoring;
    ignoring.SetIgnorePassword();
    // Q9PASSWD is still set, so the empty result is due to SetIgnorePassword.
    EXPECT_EQ(S(ignoring.GetPassword()), "");
}

TEST_F(ClientSettings, TicketOfTheServerAddressComesFirst)
{
    AddTicket("server:2468", "bob", "BY-PORT");
    // Both tickets are for bob and differ only in their key, so the value returned tells which key
    // was tried first.
    AddTicket("10.0.0.1:2468", "bob", "BY-ADDRESS");
    Client client;
    client.SetTicketFile(Tickets().c_str());
    client.SetPort("server:2468");
    client.SetUser("bob");
    client.SetServerAddress(StrRef("10.0.0.1:2468"));
    EXPECT_EQ(S(client.GetPassword()), "BY-ADDRESS");
}

// A ticket belongs to the server it was found for: when the server's
// address changes, it is not offered to the new one.
TEST_F(ClientSettings, TicketOfAnOldServerAddressIsDropped)
{
    AddTicket("10.0.0.1:2468", "bob", "OLD-SERVER");
    Client client;
    client.SetTicketFile(Tickets().c_str());
    client.SetPort("server:2468");
    client.SetUser("bob");
    client.SetServerAddress(StrRef("10.0.0.1:2468"));
    // Makes the client find the old ticket first; without that, the empty result below would prove
    // nothing.
    ASSERT_EQ(S(client.GetPassword()), "OLD-SERVER");
    client.SetServerAddress(StrRef("10.9.9.9:2468"));
    EXPECT_EQ(S(client.GetPassword()), "");
    AddTicket("10.9.9.9:2468", "bob", "NEW-SERVER");
    // The ticket was added after a lookup that found none, so an empty result must not be
    // remembered.
    EXPECT_EQ(S(client.GetPassword()), "NEW-SERVER");
}

TEST_F(ClientSettings, TicketFollowsThePortAndTheUser)
{
    AddTicket("one:1", "bob", "ONE");
    AddTicket("two:2", "bob", "TWO");
    AddTicket("two:2", "eve", "EVE");
    // One client serves all the steps, so each change of port or user has to discard the ticket
    // found before it.
    Client client;
    client.SetTicketFile(Tickets().c_str());
    client.SetUser("bob");
    client.SetPort("one:1");
    EXPECT_EQ(S(client.GetPassword()), "ONE");
    client.SetPort("two:2");
    EXPECT_EQ(S(client.GetPassword()), "TWO");
    client.SetUser("eve");
    EXPECT_EQ(S(client.GetPassword()), "EVE");
    client.SetUser("mallory");
    EXPECT_EQ(S(client.GetPassword()), "");
}

// The case rule comes from the server: a case-insensitive server makes
// the ticket of a lower-case name serve the name typed with capitals.
TEST_F(ClientSettings, CaseInsensitiveServerFindsTheLowerCaseTicket)
{
    for (bool nocase : {false, true}) {
        TestServer server(Q9_SOURCE_DIR);
        ASSERT_TRUE(server.Start(std::string("protocol server2=33") + (nocase ? " nocase" : "") +
                                 "\ncommand info\n    send client-OutputInfo data=ok\n"));
        // The ticket needs the server's address, so the server is started first.
        AddTicket(server.Address(), "alice", "ALICE-TICKET");
        Client client;
        client.SetTicketFile(Tickets().c_str());
        client.SetPort(server.Address().c_str());
        client.SetUser("Alice");
        // Until the server's protocol message arrives, names are compared exactly, and "Alice"
        // does not match the ticket of "alice".
        EXPECT_EQ(S(client.GetPassword()), "") << "before the server said anything";
        Error e;
        client.Init(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        RecordingUser ui;
        // Running a command brings in the server's protocol settings, among them nocase on the
        // second pass. The password is then looked up anew.
        client.Run("info", &ui);
        EXPECT_EQ(S(client.GetPassword()), nocase ? "ALICE-TICKET" : "") << "nocase " << nocase;
        EXPECT_EQ(client.Release(&e), 0) << Fmt(e);
        ASSERT_TRUE(server.Stop());
        auto cmds = server.Received("user-info");
        ASSERT_EQ(cmds.size(), 1u);
        EXPECT_EQ(cmds[0]->Get("user"), "Alice") << "the user name itself is sent as set";
    }
}
