// The client policy probe against the test server: the root, host and
// lock rules by security letters and the -r prefix, whole-component
// prefixes, escaping of the server's texts, and failing closed on a
// server error or a missing record.
#include "web/framework/q9wclientrootpane.h"

#include <gtest/gtest.h>
#include <string>

#include "tests/client/clienttest.h"
#include "tests/lib/browserrequest.h"
#include "tests/lib/testserver.h"
#include "web/server/securityletters.h"

namespace {

// Needs no server: the path helpers are static and work on text alone. Both sides are brought to a
// plain form first and then compared component by component, so "/home/abc" is not under
// "/home/ab" although the text begins with it, with or without a slash ending the prefix.
TEST(ClientRootPane, PathsCompareOnWholeComponents)
{
    // The edge rows: "/home/ab/../etc" resolves to "/home/etc" before it is compared and so leaves
    // the prefix; a ".." above the top is dropped, so "/../../home/ab" is "/home/ab"; "/" covers
    // absolute paths but not "relative/ab"; and an empty prefix covers nothing, rather than
    // everything.
    struct Case {
        const char *path, *prefix;
        bool under;
    } cases[] = {
        {"/home/ab", "/home/ab", true},
        {"/home/ab/x", "/home/ab", true},
        {"/home/abc", "/home/ab", false},
        {"/home/abc", "/home/ab/", false},
        {"/home/ab/", "/home/ab", true},
        {"/home/ab/./x", "/home/ab/", true},
        {"/home//ab///x/", "/home/./ab", true},
        {"/home/ab/../etc", "/home/ab", false},
        {"/home/ab/x/..", "/home/ab", true},
        {"/../../home/ab", "/home/ab", true},
        {"/home", "/home/ab", false},
        {"/anything", "/", true},
        {"relative/ab", "/", false},
        {"/home/ab", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(q9wClientRootPane::PathUnder(StrRef(c.path), StrRef(c.prefix)), c.under)
            << c.path << " under " << c.prefix;

    // Empty and "." components vanish, ".." takes "c" away with it, and the closing slash goes:
    // "//a/./b//c/../" leaves "/a/b".
    StrBuf n;
    q9wClientRootPane::NormalisePath(StrRef("//a/./b//c/../"), n);
    EXPECT_STREQ(n.Text(), "/a/b");
    EXPECT_TRUE(q9wClientRootPane::SamePath(StrRef("/srv/web/"), StrRef("/srv/./web")));
    EXPECT_FALSE(q9wClientRootPane::SamePath(StrRef("/srv/web2"), StrRef("/srv/web")));
}

// One client per rule: "client -o NAME" answers its record.
const char kScenario[] =
    "command client args -o ok\n"
    "    send client-FstatInfo Client=ok Owner=alice Host=testhost Root=/ws/ok Access=1 "
    "Update=1 Options=\"noallwrite locked\"\n"
    "command client args -o anyhost\n"
    "    send client-FstatInfo Client=anyhost Owner=alice Host= Root=/ws/any Access=1 "
    "Update=1\n"
    "command client args -o unlocked\n"
    "    send client-FstatInfo Client=unlocked Owner=bob Host=testhost Root=/ws/u "
    "Options=\"allwrite unlocked\"\n"
    "command client args -o lockedother\n"
    "    send client-FstatInfo Client=lockedother Owner=bob Host=testhost Root=/ws/l "
    "Options=locked\n"
    "command client args -o null\n"
    "    send client-FstatInfo Client=null Owner=alice Host=testhost Root=NuLL\n"
    "command client args -o nullish\n"
    "    send client-FstatInfo Client=nullish Owner=alice Host=testhost Root=/nullx\n"
    "command client args -o dots\n"
    "    send client-FstatInfo Client=dots Owner=alice Host=testhost Root=/ws/../etc\n"
    "command client args -o cwd\n"
    "    send client-FstatInfo Client=cwd Owner=alice Host=testhost Root=/srv/web/./\n"
    "command client args -o abc\n"
    "    send client-FstatInfo Client=abc Owner=alice Host=testhost Root=/home/abc "
    "Access=1 Update=1\n"
    "command client args -o abx\n"
    "    send client-FstatInfo Client=abx Owner=alice Host=testhost Root=/home/ab/./x "
    "Access=1 Update=1\n"
    "command client args -o newabc\n"
    "    send client-FstatInfo Client=newabc Owner=alice Host=testhost Root=/home/abc\n"
    "command client args -o elsewhere\n"
    "    send client-FstatInfo Client=\"<i>elsewhere</i>\" Owner=alice Host=\"<b>box</b>\" "
    "Root=/ws/e\n"
    "command client args -o twice\n"
    "    send client-FstatInfo Client=twice Owner=alice Host=otherhost Root=null\n"
    "command client args -o alt\n"
    "    send client-FstatInfo Client=alt Owner=alice Host=testhost Root=/ws/a "
    "AltRoots0=/alt/one AltRoots1=/alt/two AltRoots3=/never\n"
    "command client args -o broken\n"
    "    error failed:2:6:5 \"Client '%c%' <unknown> & gone.\" c=broken\n"
    "command client args -o silent\n"
    "    send client-OutputInfo level=0 data=\"nothing here\"\n";

// What one probe found, copied out of the pane, which is local to Probe and gone when it returns.
struct Verdict {
    int violation, locked;
    std::string message, root, altRoots;
};

// Runs "client -o NAME" over a new connection with the pane as its handler, and returns the pane's
// verdict. The scenario's records are judged against the identity set here: user alice decides
// whose lock counts, testhost which Host fits, and /srv/web which root is the working directory.
// The security letters go in before Build.
Verdict Probe(TestServer &server, const char *name, int secFlags = 0,
              const char *prefix = "", int action = 83)
{
    BrowserRequest b("GET /?ac=83 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    b.api.SetPort(server.Address().c_str());
    b.api.SetUser("alice");
    b.api.SetHost("testhost");
    b.api.SetCwd("/srv/web");
    b.modes.secFlags = secFlags;
    // No case expects -1, so a request that fails to build fails its row instead of passing as "no
    // violation".
    Verdict v{-1, -1, "", "", ""};
    if (!b.Build())
        return v;
    b->clientRootPrefix.Set(prefix);
    // The request text says ac=83 for every probe; this assignment is what puts a probe under
    // another action.
    b->action = action;
    Error e;
    b->Connect(&e);
    // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns a Verdict.
    EXPECT_FALSE(e.Test()) << clienttest::Fmt(e);
    q9wClientRootPane pane(nullptr, &b.Get());
    // The argument vector takes writable char pointers, so the option and the name are local
    // copies, which must live until the command has ended.
    char o[] = "-o";
    std::string n(name);
    char *argv[] = {o, &n[0]};
    b->CommandRunner("client", 2, argv, &pane);
    b->EndCommand();
    b->Disconnect(&e);
    v = {pane.violation, pane.locked, pane.message.Text(), pane.root.Text(),
         pane.altRoots.Text()};
    return v;
}

// No security letter granted, the strictest setting: null roots, ".." in roots and the working
// directory as root are all refused. In the table NullRoots, DotsInRoots and CreateClients each
// lift one of these.
const int kNone = 0;

TEST(ClientRootPane, RulesTable)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(kScenario));
    // Lock rows: "ok" is locked but alice's own, so locked is 0; "unlocked" is bob's and its
    // option merely contains the word "locked", so 0 again; "lockedother" is bob's and locked,
    // which gives 1 without a violation. A refused root becomes "Invalid Root", while a host
    // mismatch keeps the root. "twice" breaks both rules, and its messages are joined, root first.
    // "newabc" differs from "abc" in having no Access or Update, which marks a client not yet
    // created.
    struct Case {
        const char *client;
        int secFlags;
        const char *prefix;
        int violation, locked;
        const char *message; // exactly
        const char *root;
    } cases[] = {
        {"ok", kNone, "", 0, 0, "", "/ws/ok"},
        {"unlocked", kNone, "", 0, 0, "", "/ws/u"},
        // An empty Host field binds the client to no host.
        {"anyhost", kNone, "", 0, 0, "", "/ws/any"},
        {"lockedother", kNone, "", 0, 1, "", "/ws/l"},
        {"null", kNone, "", 1, 1,
         "<p>You are not allowed to use a client whose root is null.", "Invalid Root"},
        {"null", Sec::NullRoots, "", 0, 0, "", "NuLL"},
        {"nullish", kNone, "", 0, 0, "", "/nullx"},
        {"dots", kNone, "", 1, 1,
         "<p>You are not allowed to use a client whose root contains \"..\"", "Invalid Root"},
        {"dots", Sec::DotsInRoots, "", 0, 0, "", "/ws/../etc"},
        {"cwd", kNone, "", 1, 1,
         "<p>You are not allowed to create new clients and<br>you may not use a client whose "
         "root is the same as Q9Web's current working directory.",
         "Invalid Root"},
        {"cwd", Sec::CreateClients, "", 0, 0, "", "/srv/web/./"},
        // The prefix rule: whole components, and not for a client that
        // does not exist yet.
        {"abc", kNone, "/home/ab", 1, 0,
         "<p>You are only allowed to use a client whose root begins with &#x2F;home&#x2F;ab",
         "Invalid Root"},
        {"abc", kNone, "/home/ab/", 1, 0,
         "<p>You are only allowed to use a client whose root begins with &#x2F;home&#x2F;ab&#x2F;",
         "Invalid Root"},
        {"abx", kNone, "/home/ab/", 0, 0, "", "/home/ab/./x"},
        {"newabc", kNone, "/home/ab", 0, 0, "", "/home/abc"},
        {"elsewhere", kNone, "", 1, 1,
         "<p>Client '&lt;i&gt;elsewhere&lt;&#x2F;i&gt;' can only be used on host machine "
         "'&lt;b&gt;box&lt;&#x2F;b&gt;'",
         "/ws/e"},
        {"twice", Sec::CreateClients | Sec::NullRoots | Sec::DotsInRoots, "", 1, 1,
         "<p>Client 'twice' can only be used on host machine 'otherhost'", "null"},
        {"twice", kNone, "", 1, 1,
         "<p>You are not allowed to use a client whose root is null.<p>Client 'twice' can only "
         "be used on host machine 'otherhost'",
         "Invalid Root"},
        // Fails closed: an error, or no record at all.
        {"broken", kNone, "", 1, 1,
         "<p>Client &#x27;broken&#x27; &lt;unknown&gt; &amp; gone.", ""},
        {"silent", kNone, "", 1, 1, "", ""},
    };
    for (const Case &c : cases) {
        // Each row connects afresh with its own pane, so no message or flag carries over from the
        // row before.
        Verdict v = Probe(server, c.client, c.secFlags, c.prefix);
        EXPECT_EQ(v.violation, c.violation) << c.client << " " << c.secFlags;
        EXPECT_EQ(v.locked, c.locked) << c.client << " " << c.secFlags;
        EXPECT_EQ(v.message, c.message) << c.client << " " << c.secFlags;
        EXPECT_EQ(v.root, c.root) << c.client << " " << c.secFlags;
    }
    ASSERT_TRUE(server.Stop());
}

TEST(ClientRootPane, AltRootsAndListFilterAction)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(kScenario));
    Verdict v = Probe(server, "alt");
    // Alternate roots are read by number from 0 up to the first gap: AltRoots2 is absent, so
    // AltRoots3=/never is not reached. A newline stands between roots, with none after the last.
    EXPECT_EQ(v.altRoots, "/alt/one\n/alt/two");
    EXPECT_EQ(v.violation, 0);
    // The client-list filter post takes the root as it stands.
    Verdict f = Probe(server, "null", 0, "", 188);
    // RulesTable refuses this same client with the same letters under action 83, so the action
    // alone makes the difference here.
    EXPECT_EQ(f.root, "NuLL");
    EXPECT_EQ(f.violation, 0);
    ASSERT_TRUE(server.Stop());
}

} // namespace
