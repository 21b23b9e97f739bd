// The credential probe against the test server: which commands it runs
// for which browser, its flags from the server's messages, the owner,
// host and group rules, and the cache: one run per request while clean,
// never cached after a refusal.
#include "web/framework/q9wpasswdtestview.h"

#include <gtest/gtest.h>
#include <string>

#include "tests/client/clienttest.h"
#include "tests/lib/browserrequest.h"
#include "tests/lib/testserver.h"
#include "web/server/securityletters.h"

namespace {

// Holds copies of the view's results, so a test can still check them after the view that Run
// creates on its stack is gone.
struct Probe {
    int clientRefused, notInGroup, passwordNeeded, loginNeeded, unicodeServer, sslNeeded,
        errorSeen;
    std::string text;
};

// The braces fill Probe by position. The order here must match the declaration order, because two
// swapped int flags would still compile and report the wrong condition.
Probe Read(q9wPasswdTestView &v)
{
    return {v.clientRefused, v.notInGroup,    v.passwordNeeded, v.loginNeeded,
            v.unicodeServer, v.sslNeeded,     v.errorSeen,      v.errorText.Text()};
}

// Ties one browser request to one server connection. Each Run puts a new view on the same request,
// so whatever carries over from one run to the next lives in the request, as probeCache does.
class ProbeRun {
  public:
    ProbeRun(TestServer &server, const char *from, int action = 83, int secFlags = 0,
             const char *user = "alice")
        : b("GET /?ac=" + std::to_string(action) + " HTTP/1.0\r\nHost: web:8080\r\n\r\n", {},
            from)
    {
        // The connection settings go in before Build and Connect. The names ws, alice and testhost
        // are the ones the scenarios answer with, so a record that differs in one of them
        // exercises that rule.
        b.api.SetPort(server.Address().c_str());
        b.api.SetUser(user);
        b.api.SetClient("ws");
        b.api.SetHost("testhost");
        b.modes.secFlags = secFlags;
        built = b.Build();
        // With no built request there is nothing to connect or disconnect. The constructor returns
        // early and leaves it to the test to stop on ASSERT_TRUE(r.built).
        if (!built)
            return;
        Error e;
        b->Connect(&e);
        EXPECT_FALSE(e.Test()) << clienttest::Fmt(e);
    }
    // Disconnects at the end of the scope. The tests put ProbeRun in an inner block or loop body
    // so that this happens before server.Stop().
    ~ProbeRun()
    {
        if (built) {
            Error e;
            b->Disconnect(&e);
        }
    }
    // checkClient must be set before Display, which does the probing. Passing 0 leaves out the
    // request for a client check.
    Probe Run(int checkClient)
    {
        q9wPasswdTestView v(&b.Get());
        v.checkClient = checkClient;
        v.Display();
        return Read(v);
    }
    BrowserRequest b;
    bool built = false;
};

// Client, owner and host all match the values ProbeRun sets, so this scenario gives no ground for
// refusal.
const char kClean[] = "command client args -o\n"
                      "    send client-FstatInfo Client=ws Owner=alice Host=testhost Root=/ws\n"
                      "command counter args change\n"
                      "    send client-FstatInfo counter=change value=12\n";

TEST(PasswdTestView, RemoteBrowserRunsEachCommandOncePerRequest)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(kClean));
    {
        ProbeRun r(server, "127.0.0.2");
        ASSERT_TRUE(r.built);
        Probe first = r.Run(0);
        EXPECT_EQ(first.errorSeen, 0);
        Probe second = r.Run(1);
        EXPECT_EQ(second.clientRefused, 0);
        Probe third = r.Run(1);
        EXPECT_EQ(third.clientRefused, 0);
        // The two flags are separate: the first run did not ask for the client check, so a later
        // run must still be able to add it without repeating the counter command.
        EXPECT_EQ(r.b->probeCache.cached, 1);
        EXPECT_EQ(r.b->probeCache.clientChecked, 1);
        // A new connection probes afresh.
        Error e;
        r.b->Disconnect(&e);
        EXPECT_EQ(r.b->probeCache.cached, 0);
        EXPECT_EQ(r.b->probeCache.clientChecked, 0);
    }
    ASSERT_TRUE(server.Stop());
    // Three runs, yet one command of each kind: the flags above show the cache state, and these
    // counts show that commands were really saved.
    EXPECT_EQ(server.Received("user-counter").size(), 1u);
    EXPECT_EQ(server.Received("user-client").size(), 1u);
}

TEST(PasswdTestView, NoClientCheckWhereTheRulesSaySo)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(kClean));
    struct Case {
        const char *from;
        int action, secFlags;
    } cases[] = {
        {"127.0.0.1", 83, 0},               // a browser on this host
        {"127.0.0.2", 83, Sec::AllClients}, // "C": every client allowed
        {"127.0.0.2", 182, 0},              // the client choice
        {"127.0.0.2", 169, 0},              // logout
        {"127.0.0.2", 15, 0},               // the client page
    };
    for (const Case &c : cases) {
        // A new request per case starts with an empty cache, which is why five cases give five
        // counter commands below.
        ProbeRun r(server, c.from, c.action, c.secFlags);
        ASSERT_TRUE(r.built);
        EXPECT_EQ(r.Run(1).clientRefused, 0);
    }
    ASSERT_TRUE(server.Stop());
    // This count is the real proof. The kClean client record would pass the check anyway, so
    // clientRefused being 0 cannot tell a skipped check from a passed one.
    EXPECT_EQ(server.Received("user-client").size(), 0u);
    EXPECT_EQ(server.Received("user-counter").size(), 5u);
}

const char kOwners[] =
    "command client args -o\n"
    "    send client-FstatInfo Client=ws Owner=bob Host=testhost Root=/ws\n"
    "command client args -o\n"
    "    send client-FstatInfo Client=ws Owner=bob Root=/ws\n"
    "command client args -o\n"
    "    send client-FstatInfo Client=ws Host=testhost Root=/ws\n"
    "command client args -o\n"
    "    send client-FstatInfo Client=ws Host=elsewhere Owner=alice Root=/ws\n"
    "command counter args change\n"
    "    send client-FstatInfo counter=change value=12\n";

TEST(PasswdTestView, OwnerAndHostRulesAndNoCachedRefusal)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    // times=1 per rule would hide the order; each rule answers in turn.
    std::string scenario = kOwners;
    // The replaced text is 8 characters and the new text 16, so the old match now begins at at +
    // 8. Stepping by 10 lands beyond its start; a step of 8 or less would find it again and never
    // end.
    for (size_t at = 0; (at = scenario.find("args -o\n", at)) != std::string::npos; at += 10)
        scenario.replace(at, 8, "times=1 args -o\n");
    ASSERT_TRUE(server.Start(scenario));
    {
        ProbeRun r(server, "127.0.0.2");
        ASSERT_TRUE(r.built);
        // Another owner: refused with no text of its own.
        Probe other = r.Run(1);
        EXPECT_EQ(other.clientRefused, 1);
        EXPECT_EQ(other.text, "");
        EXPECT_EQ(r.b->probeCache.clientChecked, 0);
        // Asked again: the refusal was not cached. Another owner and no
        // host: the host text.
        Probe noHost = r.Run(1);
        EXPECT_EQ(noHost.clientRefused, 1);
        EXPECT_EQ(noHost.text, "Clients whose host field is not specified can not be used.");
        // No owner at all: refused without "B".
        EXPECT_EQ(r.Run(1).clientRefused, 1);
        // Another host: the policy's own message wins.
        Probe host = r.Run(1);
        // The owner is alice here, so the host alone causes this refusal.
        EXPECT_EQ(host.clientRefused, 1);
        EXPECT_EQ(host.text, "<p>Client 'ws' can only be used on host machine 'elsewhere'");
    }
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(server.Received("user-client").size(), 4u);
    // Four client commands but one counter command: a refused client does not throw away the
    // cached counter result.
    EXPECT_EQ(server.Received("user-counter").size(), 1u);
}

TEST(PasswdTestView, OwnerlessClientPassesWithB)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start("command client args -o\n"
                             "    send client-FstatInfo Client=ws Host=testhost Root=/ws\n"
                             "command counter\n"
                             "    send client-FstatInfo counter=change value=1\n"));
    {
        // The same ownerless record is refused in the previous test with secFlags 0, so the flag
        // alone makes the difference.
        ProbeRun r(server, "127.0.0.2", 83, Sec::UnownedClients);
        ASSERT_TRUE(r.built);
        EXPECT_EQ(r.Run(1).clientRefused, 0);
    }
    ASSERT_TRUE(server.Stop());
}

TEST(PasswdTestView, FlagsFromServerMessagesAreNotCached)
{
    clienttest::ScopedEnv env;
    struct Case {
        const char *error;
        // A pointer to member lets one loop check a different flag for each message.
        int Probe::*flag;
    } cases[] = {
        {"\"Quorvant password (Q9PASSWD) invalid or unset.\"", &Probe::passwordNeeded},
        {"\"Your session has expired, please q9 login again.\"", &Probe::loginNeeded},
        {"\"Unicode server permits only unicode enabled clients.\"", &Probe::unicodeServer},
        {"\"Failed client connect, server using SSL.\"", &Probe::sslNeeded},
    };
    for (const Case &c : cases) {
        // Each message needs its own scenario, and a new server also makes the command count start
        // from zero.
        TestServer server(Q9_SOURCE_DIR);
        ASSERT_TRUE(server.Start(std::string("command counter\n    error failed:36:6:5 ") +
                                 c.error + "\n"));
        {
            ProbeRun r(server, "127.0.0.1");
            ASSERT_TRUE(r.built);
            Probe p = r.Run(0);
            EXPECT_EQ(p.*(c.flag), 1) << c.error;
            EXPECT_EQ(p.errorSeen, 1);
            // Skips the opening quote of the scenario text and compares ten characters, for
            // example "Your sessi".
            EXPECT_NE(p.text.find(std::string(c.error).substr(1, 10)), std::string::npos)
                << p.text;
            // The sum shows that the message raised its own flag and none of the other three.
            EXPECT_EQ(p.passwordNeeded + p.loginNeeded + p.unicodeServer + p.sslNeeded, 1);
            EXPECT_EQ(r.b->probeCache.cached, 0);
            // The second run must ask the server again and fail the same way, giving the two
            // commands counted below.
            EXPECT_EQ(r.Run(0).*(c.flag), 1);
        }
        ASSERT_TRUE(server.Stop());
        EXPECT_EQ(server.Received("user-counter").size(), 2u) << c.error;
    }
}

TEST(PasswdTestView, GroupOfTheBrowserUser)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    // Bob's reply holds dev for alice and Dev for bob. Neither record fits him: user and group
    // must match in the same record, and the group's case counts.
    ASSERT_TRUE(server.Start("command groups args alice\n"
                             "    send client-FstatInfo group=dev user=alice\n"
                             "command groups args bob\n"
                             "    send client-FstatInfo group=dev user=alice\n"
                             "    send client-FstatInfo group=Dev user=bob\n"));
    for (const char *user : {"alice", "bob"}) {
        ProbeRun r(server, "127.0.0.1", 83, 0, user);
        ASSERT_TRUE(r.built);
        r.b->userFromBrowser = 1;
        r.b->group.Set("dev");
        Probe p = r.Run(0);
        EXPECT_EQ(p.notInGroup, std::string(user) == "bob") << user;
        EXPECT_EQ(p.errorSeen, std::string(user) == "bob") << user;
    }
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(server.Received("user-groups").size(), 2u);
    // With a browser user and a group set, the groups command takes the place of the counter
    // command, for which this scenario has no rule.
    EXPECT_EQ(server.Received("user-counter").size(), 0u);
}

TEST(PasswdTestPane, RootUnknownClientAndPrompts)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    // Both output lines contain the root label, but the first has it in mid-line. The root must
    // come from the line that starts with it.
    ASSERT_TRUE(server.Start("command info tagged\n"
                             "    send client-FstatInfo userName=alice clientName=*unknown*\n"
                             "    send client-OutputInfo level=0 data=\"x Client root: /no\"\n"
                             "    send client-OutputInfo level=0 data=\"Client root: /ws/r\"\n"));
    {
        ProbeRun r(server, "127.0.0.1");
        ASSERT_TRUE(r.built);
        q9wView view(&r.b.Get());
        view.promptText1.Set("oldpw");
        view.promptText2.Set("newpw");
        q9wPasswdTestPane pane(&view, &r.b.Get());
        pane.checkUnknownClient = 1;
        r.b->CommandRunner("info", 0, nullptr, &pane);
        r.b->EndCommand();
        EXPECT_EQ(pane.clientUnknown, 1);
        EXPECT_STREQ(pane.clientRoot.Text(), "/ws/r");
        EXPECT_EQ(pane.errorSeen, 0);

        // One buffer serves all the prompts, so each call must replace the previous answer and not
        // append to it.
        StrBuf answer;
        Error e;
        struct {
            const char *prompt, *answer;
        } prompts[] = {{"Enter old password: ", "oldpw"},
                       {"Enter new password: ", "newpw"},
                       {"Old password: ", "newpw"}};
        for (auto &p : prompts) {
            pane.Prompt(StrRef(p.prompt), answer, 1, &e);
            EXPECT_STREQ(answer.Text(), p.answer) << p.prompt;
        }
    }
    ASSERT_TRUE(server.Stop());
}

} // namespace
