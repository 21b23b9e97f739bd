// The credential calls, driven by the test server over a real socket: the
// login challenge against password-level and ticket-level servers, the
// prompt answers, the ticket file after login and logout, single sign-on,
// and what the server is not allowed to do.
#include "client/handlers/clientlogin.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "support/debug.h"
#include "support/msgs.h"
#include "tests/client/clienttest.h"
#include "tests/client/net/ssltest.h"
#include "tests/lib/testserver.h"

using namespace clienttest;

namespace {

// Answers prompts from a list and writes each prompt down.
class LoginUser : public RecordingUser {
  public:
    // Used up from the front, one for each prompt, so a test lists them in the order the server
    // asks.
    std::vector<std::string> answers;
    std::vector<std::string> prompts;

    // Writes the prompt down before looking for an answer, so a prompt that finds the list empty
    // still shows up in prompts. In that case rsp is left untouched and the caller sees the Eof
    // error instead of an empty answer.
    void Prompt(const StrPtr &msg, StrBuf &rsp, int noEcho, Error *e) override
    {
        // The suffix puts the echo flag into the recorded text, so a single string comparison
        // checks both the wording and whether typing was hidden.
        prompts.push_back(S(msg) + (noEcho ? " (noecho)" : ""));
        if (answers.empty()) {
            e->Set(MsgClient::Eof);
            return;
        }
        rsp.Set(answers.front().c_str());
        answers.erase(answers.begin());
    }
};

// Start puts these lines in front of every scenario. The three accounts cover an ordinary
// password, an empty one, and a ticket that is already 32 hex digits long.
const char kUsers[] = "user ann password secret\n"
                      "user eve password \"\"\n"
                      "user tim ticket 0123456789ABCDEF0123456789ABCDEF\n";

// Shared ground for the tests over a plain connection. SetUp points the environment at a fresh
// directory, a test calls Start with a scenario, runs commands through RunOne, RunPrompted or its
// own Client, and then stops the server before reading what it recorded.
class Logins : public ::testing::Test {
  protected:
    ScopedEnv env;
    TempDir dir;
    // Replaced on each Start, so a test that loops over cases sees only the events and messages of
    // the current case.
    std::unique_ptr<TestServer> server;
    std::string tickets;

    // Has to run before any Client is made: the home directory and the ticket file must both lie
    // inside dir, otherwise a login here could touch the real files of whoever runs the tests.
    void SetUp() override
    {
        env.Set("HOME", dir.path);
        env.Set("TEMP", dir.path);
        tickets = dir.Path("tickets");
        env.Set("Q9TICKETS", tickets);
    }

    // The scenario follows kUsers directly, so it may begin with further user or protocol lines
    // before its commands. The assertion leaves only this helper when it fails; the calling test
    // goes on.
    void Start(const std::string &scenario)
    {
        server.reset(new TestServer(Q9_SOURCE_DIR));
        ASSERT_TRUE(server->Start(kUsers + scenario));
    }

    // A new connection for user, with a password when one is given.
    std::unique_ptr<Client> Connect(const char *user, const char *password = nullptr)
    {
        // Without a password SetPassword is not called at all, which leaves the client free to
        // look for a ticket. Passing an empty string would be a different case, because the test
        // here is for a null pointer.
        std::unique_ptr<Client> c(new Client);
        c->SetPort(server->Address().c_str());
        c->SetUser(user);
        if (password)
            c->SetPassword(password);
        Error e;
        c->Init(&e);
        // An EXPECT and not an ASSERT, because ASSERT returns without a value and so cannot be
        // used in a function that returns the client.
        EXPECT_FALSE(e.Test()) << Fmt(e);
        return c;
    }

    // One command on a connection of its own.
    void RunOne(const char *command, const char *user, const char *password, ClientUser *ui)
    {
        // Nothing kept in the client's memory survives from one call to the next, so whatever a
        // later RunOne knows about an earlier login must have come from the ticket file. The error
        // from Release is not examined; callers judge the run by what ui recorded.
        std::unique_ptr<Client> c = Connect(user, password);
        c->Run(command, ui);
        Error e;
        c->Release(&e);
    }

    // Gives one "user result" string per login event, in the order the server logged them, for
    // example "ann ok". The tests call it after Stop, when the record is complete.
    std::vector<std::string> LoginResults()
    {
        std::vector<std::string> out;
        for (auto *r : server->Events("login"))
            out.push_back(r->Field("user") + " " + r->Field("result"));
        return out;
    }

    // A command of user ann whose prompts get the answers.
    void RunPrompted(const char *command, const std::vector<std::string> &answers, LoginUser *ui)
    {
        // Replaces any answers already in ui, so the list passed in is exactly what this command
        // can use.
        ui->answers = answers;
        RunOne(command, "ann", nullptr, ui);
    }

    // The ticket file's lines.
    std::string TicketLines() { return ReadFile(tickets); }
};

} // namespace

// --- the login challenge ---------------------------------------------------------

TEST_F(Logins, PasswordLevelServerAtBothProtocolLevels)
{
    // Each level gets a server of its own, so the three logins and their indexes below start from
    // zero both times.
    for (const char *level : {"20", "33"}) {
        SCOPED_TRACE(level);
        Start(std::string("protocol server2=") + level +
              "\ncommand info login\n"
              "    send client-OutputInfo data=in\n");
        RecordingUser good, bad, none;
        RunOne("info", "ann", "secret", &good);
        RunOne("info", "ann", "wrong", &bad);
        RunOne("info", "ann", nullptr, &none);
        ASSERT_TRUE(server->Stop());
        EXPECT_EQ(good.Joined(), "info 0 in\ndone\n");
        EXPECT_EQ(bad.Joined(), "message error Password invalid.\ndone\n");
        EXPECT_EQ(none.Joined(), "message error Password invalid.\ndone\n");
        EXPECT_EQ(LoginResults(),
                  (std::vector<std::string>{"ann ok", "ann refused", "ann refused"}));
        // There is one login-Check per connection in the order of the runs: index 0 is the right
        // password, 1 the wrong one and 2 the run without any.
        auto answers = server->Received("login-Check");
        ASSERT_EQ(answers.size(), 3u);
        EXPECT_EQ(answers[0]->Get("daddr"), server->Address()) << "the address it connected to";
        EXPECT_EQ(answers[2]->Get("token"), "") << "no password, no answer";
        EXPECT_FALSE(answers[2]->Has("ipaddr"));
    }
}

TEST_F(Logins, EmptyPasswordsAndPasswordsThatAreDigests)
{
    Start("command info login\n"
          "    send client-OutputInfo data=in\n");
    RecordingUser eve, tim, lower;
    // No password is set on the client, yet the login succeeds because the account's password is
    // empty too. The same call for ann is refused in the test above.
    RunOne("info", "eve", nullptr, &eve);
    RunOne("info", "tim", "0123456789ABCDEF0123456789ABCDEF", &tim);
    // The same hex value as the run before, differing only in the case of its letters.
    RunOne("info", "tim", "0123456789abcdef0123456789abcdef", &lower);
    ASSERT_TRUE(server->Stop());
    EXPECT_EQ(eve.Joined(), "info 0 in\ndone\n");
    EXPECT_EQ(tim.Joined(), "info 0 in\ndone\n") << "a digest is used as it is";
    EXPECT_EQ(lower.Joined(), "message error Password invalid.\ndone\n")
        << "the server compares the digest's text";
}

TEST_F(Logins, TicketLevelServerLoginThenTicketThenLogout)
{
    // The login command stores a ticket, info demands a login before it sends data, and logout
    // takes the ticket away. The three together walk a ticket through its whole life.
    Start("protocol server2=33 security=3\n"
          "command login\n"
          "    password digest noecho\n"
          "    ticket masked\n"
          "command info login\n"
          "    send client-OutputInfo data=in\n"
          "command logout\n"
          "    ticket data2=logout\n");
    LoginUser login;
    RunPrompted("login", {"secret"}, &login);
    EXPECT_EQ(login.prompts, std::vector<std::string>{"Enter password:  (noecho)"});
    EXPECT_EQ(login.Joined(), "done\n");

    std::string entry = TicketLines();
    std::string prefix = server->Address() + "=ann:";
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the file begins with the prefix.
    ASSERT_EQ(entry.rfind(prefix, 0), 0u) << entry;
    std::string ticket = entry.substr(prefix.size(), 32);
    // Rebuilding the file from its parts proves that it holds this single entry, with exactly 32
    // characters after the colon and nothing behind them.
    EXPECT_EQ(entry, prefix + ticket + "\n");
    // The ticket must be a value of its own; storing the password's digest would also give 32
    // digits and pass the check above.
    EXPECT_NE(ticket, Md5Hex("secret"));

    // A new connection without a password finds the ticket.
    RecordingUser info, logout, after;
    // The order matters: info needs the entry that login wrote, logout removes it, and the last
    // info shows that the client has nothing left to log in with.
    RunOne("info", "ann", nullptr, &info);
    RunOne("logout", "ann", nullptr, &logout);
    EXPECT_EQ(TicketLines(), "") << "the logout removed the entry";
    RunOne("info", "ann", nullptr, &after);
    ASSERT_TRUE(server->Stop());
    EXPECT_EQ(info.Joined(), "info 0 in\ndone\n");
    EXPECT_EQ(after.Joined(), "message error Password invalid.\ndone\n");
    // The first result comes from the password prompt inside login, the second from info with the
    // ticket, the third from info after the logout. The logout command has no login step and adds
    // none.
    EXPECT_EQ(LoginResults(), (std::vector<std::string>{"ann ok", "ann ok", "ann refused"}));
}

// A front end keeps each user's ticket itself: with no ticket file the
// login's ticket stays on the connection (also when the server named no
// address of its own), the file is never read or written, and a logout
// leaves it alone.
TEST_F(Logins, WithoutTicketFileTheTicketStaysOnTheConnection)
{
    Start("protocol server2=33 security=3\n"
          "command login\n"
          "    password digest noecho\n"
          "    ticket value=00112233445566778899AABBCCDDEEFF\n"
          "command info login\n"
          "    send client-OutputInfo data=in\n"
          "command logout\n"
          "    ticket data2=logout\n");
    // An entry for the very same address and user, but with a different value from the ticket the
    // server hands out. If the file were consulted or rewritten, the checks below would see the
    // wrong value.
    std::string before = server->Address() + "=ann:FFEEDDCCBBAA99887766554433221100\n";
    dir.Write("tickets", before);

    std::unique_ptr<Client> c(new Client);
    c->SetPort(server->Address().c_str());
    c->SetUser("ann");
    // Set before Init, so that the connection never runs with the ticket file in use.
    c->SetNoTicketFile();
    Error e;
    c->Init(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    LoginUser login;
    login.answers = {"secret"};
    c->Run("login", &login);
    EXPECT_EQ(login.Joined(), "done\n");
    // After the login the ticket has taken the place of the password in memory, and the info
    // command below logs in with it on the same connection.
    EXPECT_STREQ(c->GetPassword().Text(), "00112233445566778899AABBCCDDEEFF");
    RecordingUser info, logout;
    c->Run("info", &info);
    c->Run("logout", &logout);
    c->Release(&e);

    // Without a password nothing is looked up in the file.
    std::unique_ptr<Client> d(new Client);
    // This client is never connected; GetPassword alone is under test. Its port and user match the
    // entry written above, so a lookup in the file would return that value and not an empty
    // string.
    d->SetPort(server->Address().c_str());
    d->SetUser("ann");
    d->SetNoTicketFile();
    d->SetIgnorePassword();
    EXPECT_STREQ(d->GetPassword().Text(), "");

    ASSERT_TRUE(server->Stop());
    EXPECT_EQ(info.Joined(), "info 0 in\ndone\n");
    EXPECT_EQ(logout.Joined(), "done\n");
    EXPECT_EQ(TicketLines(), before);
}

// --- prompts -----------------------------------------------------------------------

TEST_F(Logins, PromptsAnsweredInTheFormTheServerAsksFor)
{
    Start("protocol server2=20\n"
          "user long password abcdefghijklmnopqrstuvwxyz\n"
          "command login\n"
          // The digest, then the scrambled form keyed with it.
          "    password digest\n"
          "    password mangle\n"
          // data2 makes the client forget the digest; the next key has none.
          "    password mangle data2\n"
          "    password mangle\n"
          "    send client-Prompt data=\"Continue?\" confirm=dm-Yes\n"
          "    expect dm-Yes data=y\n"
          "command long\n"
          "    password digest=SALT truncate\n"
          "    password mangle truncate\n");
    LoginUser ann, longUser;
    // Four password steps take the four copies of the password, and the last answer goes to the
    // plain "Continue?" prompt, which expects y.
    ann.answers = {"secret", "secret", "secret", "secret", "y"};
    longUser.answers = {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz"};
    RunOne("login", "ann", nullptr, &ann);
    RunOne("long", "long", nullptr, &longUser);
    ASSERT_TRUE(server->Stop());
    EXPECT_EQ(ann.Joined(), "done\n");
    EXPECT_EQ(longUser.Joined(), "done\n");
    // One result for each password step: four from ann's command and two from the long one,
    // matching the six dm-Password messages counted below.
    EXPECT_EQ(LoginResults(), (std::vector<std::string>{"ann ok", "ann ok", "ann ok", "ann ok",
                                                        "long ok", "long ok"}));
    auto scrambled = server->Received("dm-Password");
    ASSERT_EQ(scrambled.size(), 6u);
    // Index 1 is ann's second step, the first mangle, which follows the plain digest at index 0.
    EXPECT_EQ(scrambled[1]->Get("data").size(), 32u) << "one piece of 32 digits";
    EXPECT_EQ(scrambled[0]->Get("daddr"), server->Address());
}

TEST_F(Logins, APasswordAskedForInTheClearIsNotSentOverAPlainConnection)
{
    // Three ways in which a prompt can ask for a password: by its wording, by turning echo off,
    // and by asking for an earlier answer with noprompt. Each confirms with dm-Pw, so a single
    // count covers them all.
    struct {
        const char *name;
        std::string step;
    } table[] = {
        {"a password prompt", "    send client-Prompt data=\"Your Password:\" confirm=dm-Pw\n"},
        {"a prompt without echo", "    send client-Prompt data=Code: noecho confirm=dm-Pw\n"},
        {"an earlier answer again",
         "    password digest\n    send client-Prompt data=Again? noprompt confirm=dm-Pw\n"},
    };
    for (auto &row : table) {
        SCOPED_TRACE(row.name);
        Start("command login\n" + row.step);
        LoginUser ui;
        // In the third row the digest step uses up the only answer and replies as dm-Password. The
        // noprompt step then has to draw on the remembered answer, and that is the reply that must
        // not appear as dm-Pw.
        RunPrompted("login", {"secret"}, &ui);
        ASSERT_TRUE(server->Stop());
        EXPECT_EQ(server->Received("dm-Pw").size(), 0u) << "no answer at all";
        EXPECT_NE(ui.Joined().find("The server asked for a password without protecting it"),
                  std::string::npos)
            << ui.Joined();
        // The refusal ends the connection as well; it does not merely skip the one prompt.
        EXPECT_NE(ui.Joined().find("Fatal client error; disconnecting!"), std::string::npos);
    }
}

// Over TLS the same prompts are answered with the answer's digest, never
// the answer itself.
TEST(LoginsOverTls, AnUnprotectedPasswordPromptGetsTheDigest)
{
    // Stands outside the Logins fixture, so it sets up its own environment and home directory
    // before any client exists.
    ScopedEnv env;
    TempDir home;
    ssltest::CredDir keys;
    env.Set("HOME", home.path);
    ssltest::SharedPair::Get().Install(keys);
    NetSslCredentials credentials;
    // Read from the same directory that the server is given with --tls, so the fingerprint taken
    // here is that of the key the server presents.
    credentials.SetSslDir(StrRef(keys.path.c_str()));
    Error e;
    credentials.ReadCredentials(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);

    TestServer server(Q9_SOURCE_DIR);
    server.AddOption("--tls");
    server.AddOption(keys.path);
    // The expected values are worked out here on the test's side: the digest of "secret" for the
    // prompt that names a password, and that of "1234" for the one without echo.
    ASSERT_TRUE(server.Start(std::string(kUsers) +
                             "command login\n"
                             "    send client-Prompt data=\"Password:\" confirm=dm-Pw\n"
                             "    expect dm-Pw data=" +
                             Md5Hex("secret") +
                             "\n"
                             "    send client-Prompt data=Code: noecho confirm=dm-Pw\n"
                             "    expect dm-Pw data=" +
                             Md5Hex("1234") + "\n"));
    // Can be written only after Start, when the server's address is known, and must be there
    // before Init, when the client connects. The entry uses the bare address, while SetPort below
    // adds the ssl: prefix.
    home.Write(".q9trust", server.Address() + "=**++**:" + S(credentials.GetFingerprint()) + "\n");
    Client client;
    client.SetPort(("ssl:" + server.Address()).c_str());
    client.SetUser("ann");
    client.Init(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    LoginUser ui;
    ui.answers = {"secret", "1234"};
    client.Run("login", &ui);
    client.Release(&e);
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(ui.Joined(), "done\n");
}

TEST_F(Logins, AnEarlierAnswerIsGivenAgainWithoutAskingUntilAnErrorClearsIt)
{
    // A real error in its flat form, turned into hex so that it fits on one line of the script.
    // Sending it to client-HandleError is what makes the client drop the remembered answer.
    Error flat;
    flat.Set(MsgClient::NoSuchFile) << "x";
    StrBuf flatText;
    flat.MarshallFlat(&flatText);
    // The same salt is used in all three steps, so equal answers give equal data. The first
    // noprompt step must repeat the earlier reply; the second, after the error, must come back
    // empty.
    Start("command login\n"
          "    password digest=SALT\n"
          "    send client-Prompt data=Again? noprompt digest=SALT confirm=dm-Again\n"
          "    expect dm-Again\n"
          "    send client-HandleError data=hex:" +
          TestServerHex(S(flatText)) +
          "\n"
          "    send client-Prompt data=Again? noprompt digest=SALT confirm=dm-Again\n"
          "    expect dm-Again data=\n");
    LoginUser ui;
    RunPrompted("login", {"secret"}, &ui);
    ASSERT_TRUE(server->Stop());
    // The only prompt is the first one; neither noprompt step reached the user, not even when the
    // remembered answer was gone.
    EXPECT_EQ(ui.prompts.size(), 1u);
    auto first = server->Received("dm-Password");
    auto again = server->Received("dm-Again");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0]->Get("data"), first[0]->Get("data"));
    EXPECT_EQ(again[1]->Get("data"), "");
}

// --- tickets -------------------------------------------------------------------------

TEST_F(Logins, TheServerChangesOnlyItsOwnTicketsAndThoseOfUsersItLogsIn)
{
    // Entries of other servers and users are there before.
    {
        // The inner block closes the stream, so the entries are on disk before the first client
        // opens the file.
        std::ofstream f(tickets);
        f << "evil:3701=ann:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n"
          << "real:3702=bob:BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB\n";
    }
    // Each value is one repeated letter, so every line in the comparisons below shows at once
    // which command stored it.
    std::string other = "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC";
    std::string bobs = "DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD";
    std::string named = "EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE";
    // The command named differs from foreign by its login step, which names real:3702 before the
    // ticket for that address arrives. That makes the address acceptable there, whereas foreign
    // claims evil:3701 with nothing before it.
    Start("command foreign\n"
          "    ticket value=" +
          other + " serverAddress=evil:3701\n" +
          "command named\n"
          "    login serverAddress=real:3702\n"
          "    ticket value=" +
          named + " serverAddress=real:3702\n" +
          // A login made for bob: his ticket, not this connection's password.
          "command other\n"
          "    ticket value=" +
          bobs + " user=bob\n" +
          "command again login\n"
          "    send client-OutputInfo data=in\n"
          "command keep\n"
          "    ticket value=" +
          bobs + " user=bob nodata2\n" +
          "command out\n"
          "    ticket data2=logout serverAddress=evil:3701\n");
    RecordingUser foreign, namedUi, otherUser, again, keep, out;
    // Each of foreign and named has a fresh connection, so an address named by the server on one
    // cannot carry over to the other.
    std::unique_ptr<Client> c = Connect("ann", "secret");
    c->Run("foreign", &foreign);
    Error e;
    c->Release(&e);
    std::string afterForeign = TicketLines();

    c = Connect("ann", "secret");
    c->Run("named", &namedUi);
    c->Release(&e);
    std::string afterNamed = TicketLines();
    // The next three commands share one connection on purpose: again can show that bob's ticket
    // did not replace ann's password only if it runs on the connection that received the ticket.
    c = Connect("ann", "secret");
    c->Run("other", &otherUser);
    c->Run("again", &again);
    c->Run("keep", &keep);
    c->Release(&e);
    std::string afterOther = TicketLines();
    RunOne("out", "ann", "secret", &out);
    ASSERT_TRUE(server->Stop());

    std::string here = server->Address();
    EXPECT_EQ(afterForeign, "evil:3701=ann:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n"
                            "real:3702=bob:BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB\n" +
                                here + "=ann:" + other + "\n")
        << "an address the server has not named for itself falls back to the one connected to";
    // This snapshot was taken after keep as well, so it also shows that a password for bob sent
    // with nodata2 wrote nothing to the file.
    EXPECT_EQ(afterOther, afterNamed + here + "=bob:" + bobs + "\n")
        << "another user's ticket is stored under that user";
    // Before the logout the file had five entries; the one missing here is ann's C ticket under
    // the server's own address. Her A entry under evil:3701 stays, although the logout named that
    // address.
    EXPECT_EQ(TicketLines(), "evil:3701=ann:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n"
                             "real:3702=bob:BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB\n"
                             "real:3702=ann:" +
                                 named + "\n" + here + "=bob:" + bobs + "\n")
        << "the logout removed only the entry under the address connected to";
    EXPECT_EQ(otherUser.Joined(), "done\n");
    EXPECT_EQ(again.Joined(), "info 0 in\ndone\n")
        << "the connection still logs in with its own password";
    // Only named and again contain a login step, hence two results from six commands.
    EXPECT_EQ(LoginResults(), (std::vector<std::string>{"ann ok", "ann ok"}));
    EXPECT_NE(keep.Joined().find("Password of user bob not kept: this connection is for user ann."),
              std::string::npos)
        << keep.Joined();
    EXPECT_EQ(foreign.Joined(), "done\n");
    EXPECT_EQ(out.Joined(), "done\n");
}

// The server names no user for the ticket: it is the connection's own, and
// it must be stored under a name that a later lookup of that user finds.
TEST_F(Logins, ATicketSentWithoutAUserIsStoredUnderTheConnectionsUser)
{
    const std::string value = "FEDCBA9876543210FEDCBA9876543210";
    struct {
        const char *protocol;
        const char *stored;
    } cases[] = {
        {"protocol server2=33 security=3\n", "Ann"},
        {"protocol server2=33 security=3 nocase\n", "ann"},
    };
    // The user is spelled Ann throughout. On the server with nocase the entry must be stored as
    // ann, and the later info and logout, still given Ann, must find it under that name.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.protocol);
        // Both cases use the same path. An entry left from the first would spoil the exact
        // comparison in the second; when there is no file yet, the failure is ignored.
        std::remove(tickets.c_str());
        Start(std::string("user Ann password secret\n") + c.protocol +
              "command login\n"
              "    password digest noecho\n"
              "    ticket masked value=" +
              value + "\n" +
              "command info login\n"
              "    send client-OutputInfo data=in\n"
              "command logout\n"
              "    ticket data2=logout\n");
        LoginUser login;
        login.answers = {"secret"};
        RunOne("login", "Ann", nullptr, &login);
        std::string afterLogin = TicketLines();

        RecordingUser info, logout;
        RunOne("info", "Ann", nullptr, &info);
        RunOne("logout", "Ann", nullptr, &logout);
        std::string afterLogout = TicketLines();
        ASSERT_TRUE(server->Stop());

        EXPECT_EQ(afterLogin, server->Address() + "=" + c.stored + ":" + value + "\n");
        // The server sends the ticket masked, and the stars that stand in for it must not end up
        // in the file.
        EXPECT_EQ(afterLogin.find("******"), std::string::npos);
        EXPECT_EQ(info.Joined(), "info 0 in\ndone\n") << "the stored ticket is read back";
        EXPECT_EQ(LoginResults(), (std::vector<std::string>{"Ann ok", "Ann ok"}))
            << "the password prompt, then the login with the ticket alone";
        EXPECT_EQ(logout.Joined(), "done\n");
        EXPECT_EQ(afterLogout, "") << "a logout without a user removes that entry";
    }
}

TEST_F(Logins, ATicketToShowOrAPasswordToKeepChangesNoFile)
{
    std::string value = "0123456789ABCDEF0123456789ABCDEF";
    // With output the ticket is shown to the user as a message; with nodata2 it becomes the
    // connection's password. Neither is a login to be remembered on disk.
    Start("command show\n"
          "    ticket value=" +
          value + " output\n" +
          "command keep\n"
          "    ticket value=" +
          value + " nodata2\n" + "    send client-OutputInfo data=kept\n");
    RecordingUser show, keep;
    RunOne("show", "ann", "secret", &show);
    std::unique_ptr<Client> c = Connect("ann", "secret");
    c->Run("keep", &keep);
    // Asked before Release, while the connection that holds the value is still open.
    EXPECT_EQ(S(c->GetPassword()), value) << "kept in memory for this connection";
    Error e;
    c->Release(&e);
    ASSERT_TRUE(server->Stop());
    EXPECT_EQ(show.Joined(), "message info " + value + "\ndone\n");
    EXPECT_EQ(keep.Joined(), "info 0 kept\ndone\n");
    // Opening for reading does not create a file, so a failed open means that none was there.
    EXPECT_FALSE(std::ifstream(tickets).good()) << "no ticket file was made";
}

// --- single sign-on ----------------------------------------------------------------------

TEST_F(Logins, SingleSignOnRunsTheConfiguredCommandWithoutAShell)
{
    std::string marker = dir.Path("marker");
    // A shell would run the touch command in this text and create the marker file. Passed on as a
    // plain argument, it comes out of echo unchanged.
    std::string hostile = "$(touch " + marker + ")";
    // The rows go from no setting at all to a program that cannot be started. The third shows that
    // output is still returned when the command exits with 3 and the status is fail.
    struct {
        const char *name;
        const char *setting;
        std::string status, sso;
    } table[] = {
        {"unset", nullptr, "unset", ""},
        {"a command", "/bin/echo %user% \"two words\"", "pass", hostile + " two words"},
        {"a failing command", "/bin/sh -c \"echo no; exit 3\"", "fail", "no"},
        {"a missing program", "/nonexistent/sso", "fail", ""},
    };
    for (auto &row : table) {
        SCOPED_TRACE(row.name);
        if (row.setting)
            env.Set("Q9LOGINSSO", row.setting);
        else
            env.Unset("Q9LOGINSSO");
        // The user value stands in quotes because it contains a space and would otherwise be split
        // in the script.
        Start("command sso\n"
              "    send client-SSO confirm=dm-SSO user=\"" +
              hostile + "\"\n" + "    expect dm-SSO status=" + row.status + "\n");
        RecordingUser ui;
        RunOne("sso", "ann", "secret", &ui);
        ASSERT_TRUE(server->Stop());
        auto answers = server->Received("dm-SSO");
        ASSERT_EQ(answers.size(), 1u);
        // For a program that never ran only the status is fixed, through the expect step; the text
        // that comes with it is left open.
        if (std::string(row.name) != "a missing program") {
            EXPECT_EQ(answers[0]->Get("sso"), row.sso);
        }
    }
    // Looked at once after all rows, since the marker would remain if any one of them had let a
    // shell expand the value.
    EXPECT_FALSE(std::ifstream(marker).good()) << "no shell read the server's value";
}

// --- secrets -----------------------------------------------------------------------------

TEST_F(Logins, NoSecretReachesADebugLine)
{
    // The steps send each kind of secret once: a digest, a scrambled password, a masked ticket,
    // and the login with that ticket in the info command.
    Start("protocol server2=33 security=3\n"
          "command login\n"
          "    password digest\n"
          "    password mangle\n"
          "    ticket masked\n"
          "command info login\n");
    q9tunable.Set("rpc=5,net=5,handle=5");
    Capture out(1);
    LoginUser ui;
    ui.answers = {"secret", "secret"};
    RunOne("login", "ann", nullptr, &ui);
    RecordingUser info;
    RunOne("info", "ann", nullptr, &info);
    // Finish comes before the levels are lifted, so the captured text covers both commands. The
    // three settings are then removed because q9tunable is shared with the tests that run later in
    // this process.
    std::string lines = out.Finish();
    q9tunable.Unset("rpc");
    q9tunable.Unset("net");
    q9tunable.Unset("handle");
    ASSERT_TRUE(server->Stop());
    // Without this check the search below would pass on empty output and prove nothing.
    ASSERT_NE(lines.find("client-Prompt"), std::string::npos) << "the debug lines were written";
    // The 5 is the length of "=ann:". With an address of 14 characters the ticket starts at
    // position 19 and runs for 32.
    std::string ticket = TicketLines().substr(server->Address().size() + 5, 32);
    ASSERT_EQ(ticket.size(), 32u);
    // Besides these known values, the loops below add what actually went over the connection:
    // tokens, password replies and the data of client-SetPassword. Those forms differ from the
    // stored ones and must stay out of the debug lines too.
    std::vector<std::string> secrets = {"secret", Md5Hex("secret"), ticket};
    for (auto *m : server->Received())
        if (m->Has("token"))
            secrets.push_back(m->Get("token"));
    for (auto *m : server->Received("dm-Password"))
        secrets.push_back(m->Get("data"));
    for (auto *m : server->Sent("client-SetPassword"))
        secrets.push_back(m->Get("data"));
    for (const std::string &s : secrets) {
        // An empty string is found in any text at position 0, so it would fail the next check for
        // the wrong reason; it would also mean that a secret was not collected.
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(lines.find(s), std::string::npos) << s;
    }
}
