#include "web/dispatch/q9wserver.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "client/net/netendpoint.h"
#include "sys/useros.h"
#include "web/server/securityletters.h"

namespace {

std::string Fmt(const Error &e)
{
    StrBuf out;
    e.Fmt(&out);
    return out.Text();
}

// Puts the real user-database calls back after each test.
class UserOsTest : public ::testing::Test {
  protected:
    void TearDown() override { UserOs::calls = UserOs::real; }
};

struct passwd fakeUser;
char fakeName[] = "webuser";
char fakeDir[] = "/home/webuser";
char fakeShell[] = "/bin/websh";

struct passwd *FindFake(const char *name)
{
    if (strcmp(name, "webuser"))
        return nullptr;
    fakeUser.pw_name = fakeName;
    fakeUser.pw_dir = fakeDir;
    fakeUser.pw_shell = fakeShell;
    fakeUser.pw_uid = 4321;
    fakeUser.pw_gid = 765;
    return &fakeUser;
}

int calls;
gid_t gidSeen;
uid_t uidSeen;
int Succeed(const char *, gid_t) { return ++calls, 0; }
int Fail(const char *, gid_t) { return errno = EPERM, -1; }
int SetGidOk(gid_t g) { return gidSeen = g, 0; }
int SetGidFails(gid_t) { return errno = EPERM, -1; }
int SetUidOk(uid_t u) { return uidSeen = u, 0; }
int SetUidFails(uid_t) { return errno = EPERM, -1; }
uid_t Root() { return 0; }
uid_t NotRoot() { return 1000; }

} // namespace

TEST(DefaultWebPort, FromTheUserId)
{
    struct {
        int uid, port;
    } cases[] = {{0, 5000}, {1001, 6001}, {24999, 29999}, {25000, 5000}, {65534, 20534},
                 {-2, 5000 + (int)(4294967294u % 25000)}};
    for (auto &c : cases)
        EXPECT_EQ(WebPortForUid(c.uid), c.port) << c.uid;
}

TEST(DefaultWebPort, FromTheUserNameAlwaysInRange)
{
    // h = h * 9 + byte (signed, wrapping); the port takes the remainder
    // of h by 25000 made non-negative.
    struct {
        const char *name;
        int port;
    } cases[] = {
        {"", 5000},
        {"a", 5097},                        // 97
        {"ab", 5000 + (97 * 9 + 98)},       // 971
        {"\xff", 5000 + (25000 - 1)},       // -1
        {"\x80\x80", 5000 + (25000 - 1280)}, // -128 * 9 - 128
    };
    for (auto &c : cases)
        EXPECT_EQ(WebPortForName(StrRef(c.name)), c.port) << c.name;
    // Long names wrap the 32-bit hash, negative or not.
    for (const char *name : {"zzzzzzzzzzzzzzzzzzzzzzzz", "\xfe\xfe\xfe\xfe\xfe\xfe\xfe\xfe\xfe\xfe\xfe"}) {
        int port = WebPortForName(StrRef(name));
        EXPECT_GE(port, 5000);
        EXPECT_LE(port, 29999);
    }
}

TEST(DefaultWebPort, ProcessWithAndWithoutAPasswordEntry)
{
    EXPECT_EQ(DefaultWebPort(), WebPortForUid((int)getuid()));
    if (geteuid() != 0)
        GTEST_SKIP() << "a user id without a password entry needs root";
    // A child takes a user id that the password database does not know.
    pid_t child = fork();
    if (child == 0) {
        if (setuid(54321) < 0)
            _exit(2);
        setenv("USER", "ab", 1);
        int withName = DefaultWebPort();
        unsetenv("USER");
        int without = DefaultWebPort();
        _exit(withName == 5000 + 971 && without == 0 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(UserOsTest, SwitchUserTable)
{
    struct Case {
        const char *user;
        int (*initgroups)(const char *, gid_t);
        int (*setgid)(gid_t);
        int (*setuid)(uid_t);
        int result;
        std::string error;
    } cases[] = {
        {"nosuch", Succeed, SetGidOk, SetUidOk, 0,
         "-U nosuch: unknown user.\n\tExpected the name of a user of this host to run as"},
        {"webuser", Fail, SetGidOk, SetUidOk, 0, "initgroups: : Operation not permitted"},
        {"webuser", Succeed, SetGidFails, SetUidOk, 0, "setgid: 765: Operation not permitted"},
        {"webuser", Succeed, SetGidOk, SetUidFails, 0, "setuid: 4321: Operation not permitted"},
        {"webuser", Succeed, SetGidOk, SetUidOk, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        UserOs::calls.getpwnam = FindFake;
        UserOs::calls.initgroups = c.initgroups;
        UserOs::calls.setgid = c.setgid;
        UserOs::calls.setuid = c.setuid;
        gidSeen = uidSeen = 0;
        Error e;
        EXPECT_EQ(SwitchUser(c.user, &e), c.result);
        EXPECT_EQ(Fmt(e), c.error);
        if (c.result) {
            EXPECT_EQ(gidSeen, 765u);
            EXPECT_EQ(uidSeen, 4321u);
        }
    }
}

TEST_F(UserOsTest, SwitchUserRewritesTheUsersEnvironment)
{
    // In a child, so that the test's own environment stays as it is.
    pid_t child = fork();
    if (child == 0) {
        UserOs::calls = {Root, FindFake, Succeed, SetGidOk, SetUidOk};
        setenv("USER", "root", 1);
        unsetenv("SHELL");
        Error e;
        int ok = SwitchUser("webuser", &e);
        const char *shell = getenv("SHELL");
        bool good = ok && !strcmp(getenv("HOME"), "/home/webuser") &&
                    !strcmp(getenv("LOGNAME"), "webuser") && !strcmp(getenv("USER"), "webuser") &&
                    !shell; // not set before: not set after
        setenv("SHELL", "/bin/sh", 1);
        SwitchUser("webuser", &e);
        good = good && !strcmp(getenv("SHELL"), "/bin/websh");
        _exit(good ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(UserOsTest, DropPrivilegesTable)
{
    StrRef user("webuser");
    struct Case {
        uid_t (*euid)();
        const StrPtr *user;
        std::string error;
        int switched;
    } cases[] = {
        {Root, &user, "", 1},
        {Root, nullptr,
         "Must supply a username to switch to when started by root.\n\tPass the username with "
         "the -U flag",
         0},
        {NotRoot, &user,
         "-U webuser: can't run as that user: not started by root.\n\tExpected no -U: only a "
         "q9web started by root switches to another user",
         0},
        {NotRoot, nullptr, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        UserOs::calls = {c.euid, FindFake, Succeed, SetGidOk, SetUidOk};
        uidSeen = 0;
        Error e;
        DropPrivileges(c.user, &e);
        EXPECT_EQ(Fmt(e), c.error);
        EXPECT_EQ(e.Test(), !c.error.empty());
        EXPECT_EQ(uidSeen == 4321u, c.switched == 1);
    }
}

TEST(SecurityFlags, BitsOfAnArgument)
{
    struct {
        const char *arg;
        int bits;
    } cases[] = {
        {"aq", Sec::NoClientSwitch | Sec::LinksToFiles},
        {"qa", Sec::NoClientSwitch | Sec::LinksToFiles},
        {"aaa", Sec::NoClientSwitch},
        {"s", Sec::Https},
        {"CDE", Sec::AllClients | Sec::CreateClients | Sec::EditRootsAndOwner},
        {"xw-", Sec::HideEmail | Sec::NoWorkspaceLinks},
        {"123", 0},
        {"", 0},
        {"A", 0}, // case matters
        {"aBCDEFGhiLNPqrswx",
         Sec::NoClientSwitch | Sec::UnownedClients | Sec::AllClients | Sec::CreateClients |
             Sec::EditRootsAndOwner | Sec::ShowFlags | Sec::HostlessClients | Sec::NoBranchHistory |
             Sec::NoInteg | Sec::Symlinks | Sec::NullRoots | Sec::DotsInRoots | Sec::LinksToFiles |
             Sec::NoRawCommands | Sec::Https | Sec::NoWorkspaceLinks | Sec::HideEmail},
    };
    for (auto &c : cases)
        EXPECT_EQ(SecurityBits(StrRef(c.arg)), c.bits) << c.arg;
}

// The usage text names the letters where its -s line says so and lists
// them, one a line, between the -s and the -U lines.
TEST(SecurityFlags, UsageListsTheLettersInPlace)
{
    StrBuf text, list, lines;
    UsageText(text);
    SecurityLetterList(list);
    SecurityUsageLines(lines);
    std::string usage = text.Text();
    std::string block = std::string("\t-s sec-flags    security opts: ") + list.Text() +
                        " (*=remote users only)\n" + lines.Text() +
                        "\t-U username     When started by root, drop privileges and run as\n";
    EXPECT_NE(usage.find(block), std::string::npos) << usage;
    EXPECT_EQ(usage.find("%s"), std::string::npos) << usage;
}

// The share of the children is counted by address; an IPv6 client may
// hold a whole /64, so its network is one address.
TEST(q9wProcessShare, KeyOfAnAddress)
{
    struct {
        const char *address, *key;
    } cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"127.0.0.1", "127.0.0.1"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"::FFFF:127.0.0.1", "127.0.0.1"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"unknown", "unknown"},
        {"", ""},
    };
    for (auto &c : cases) {
        StrBuf key;
        q9wProcess::ShareKey(StrRef(c.address), key);
        EXPECT_STREQ(key.Text(), c.key) << c.address;
    }
    // Two addresses of one /64 are one, of two /64s two.
    StrBuf a, b, other;
    q9wProcess::ShareKey(StrRef("2001:db8::1"), a);
    q9wProcess::ShareKey(StrRef("2001:db8::ffff:1234"), b);
    q9wProcess::ShareKey(StrRef("2001:db8:0:1::1"), other);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
}

namespace {

// An accepted connection from an address, that takes whatever is sent
// (and notes its address in `answered` when it is given one).
class FromAddress : public NetTransport {
  public:
    explicit FromAddress(const char *peer, std::vector<std::string> *answered = nullptr)
        : peer(peer), answered(answered)
    {
    }
    StrBuf *GetAddress(int) override { return &peer; }
    StrBuf *GetPeerAddress(int) override { return &peer; }
    void Send(const char *, int, Error *) override
    {
        if (answered)
            answered->push_back(peer.Text());
    }
    int Receive(char *, int, Error *) override { return 0; }
    void Close() override {}
    void SetKeepAlive(KeepAlive *) override {}
    int GetSendBufferSize() override { return 0; }
    int GetRecvBufferSize() override { return 0; }
    int IsAlive() override { return 1; }

  private:
    StrBuf peer;
    std::vector<std::string> *answered;
};

// The accept loop over a process: a connection is accepted only while a
// child is free, and one the process does not hold gets a child.
struct AcceptLoopModel {
    explicit AcceptLoopModel(int children) : process(nullptr, children), children(children) {}
    // true when the connection got a child now.
    bool Connect(const char *peer)
    {
        if (served >= children)
            return false;
        FromAddress *t = new FromAddress(peer, &refused);
        if (process.Hold(t))
            return false; // waits, or was answered 503
        process.Started(++lastPid);
        ++served;
        delete t;
        return true;
    }
    q9wProcess process;
    int children;
    int served = 0;
    pid_t lastPid = 100;
    std::vector<std::string> refused;
};

} // namespace

// With two children, one address is served by one at once: two IPv6
// clients of one /64 are that one address, a client of another /64 is
// served beside them.
TEST(q9wProcessShare, OneNetworkIsOneAddress)
{
    q9wProcess process(nullptr, 2);
    pid_t next = 100;
    auto serve = [&](const char *peer) {
        FromAddress *t = new FromAddress(peer);
        if (process.Hold(t))
            return false; // waits (owned by the process now)
        process.Started(++next);
        delete t;
        return true;
    };
    EXPECT_TRUE(serve("2001:db8:1:2::1"));
    EXPECT_FALSE(serve("2001:db8:1:2::99"));
    EXPECT_TRUE(serve("2001:db8:1:3::1"));
    EXPECT_EQ(process.Serving(StrRef("2001:db8:1:2::/64")), 1);
    // The first child's end lets the waiting one of its network go on.
    EXPECT_EQ(process.NextWaiting(), nullptr);
    process.Ended(101);
    NetTransport *waited = process.NextWaiting();
    ASSERT_NE(waited, nullptr);
    EXPECT_STREQ(waited->GetPeerAddress(0)->Text(), "2001:db8:1:2::99");
    delete waited;
}

// Addresses that send as many connections as they like hold every child
// but the quarter kept free (each at most half of them), however many
// connections they send; each address that holds none is then served at
// once, as many of them as there are children kept free, while the
// holders' further connections wait.
TEST(q9wProcessShare, ChildrenAreKeptFreeForAddressesHoldingNone)
{
    struct Row {
        int children, holders;
    } rows[] = {{4, 1}, {12, 1}, {12, 2}, {36, 8}, {64, 15}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.children) + " children, " + std::to_string(row.holders) +
                     " holding addresses");
        AcceptLoopModel loop(row.children);
        const int kept = q9wProcess::KeptFree(row.children);
        std::vector<std::string> holders;
        for (int h = 0; h < row.holders; ++h)
            holders.push_back("192.0.2." + std::to_string(h + 1));
        // Each holder in turn, far more connections than children.
        for (int i = 0; i < 4 * row.children; ++i)
            loop.Connect(holders[i % holders.size()].c_str());
        int most = std::min(row.children - kept,
                            (int)holders.size() * q9wProcess::PerAddress(row.children));
        EXPECT_EQ(loop.served, most);
        for (const std::string &h : holders)
            EXPECT_LE(loop.process.Serving(StrRef(h.c_str())),
                      q9wProcess::PerAddress(row.children));
        // New addresses, one connection each, until every child is busy.
        for (int n = 0; loop.served < row.children; ++n) {
            std::string fresh = "198.51.100." + std::to_string(n + 1);
            EXPECT_TRUE(loop.Connect(fresh.c_str())) << fresh;
            ASSERT_LT(n, row.children) << "the children never fill";
        }
        EXPECT_TRUE(loop.process.Crowded()->Get());
    }
}

// A full queue of waiting connections makes room for an address with
// fewer in it: the newest waiting connection of the address with the
// most is answered 503 instead; a connection of that address itself is
// answered 503 as before. A waiting connection whose address holds none
// goes first, before older ones that may not have a child yet.
TEST(q9wProcessShare, AFullQueueRefusesTheAddressWithTheMostWaiting)
{
    AcceptLoopModel loop(4); // half: 2 for one address; one kept free
    EXPECT_TRUE(loop.Connect("192.0.2.1"));
    EXPECT_TRUE(loop.Connect("192.0.2.1"));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(loop.Connect("192.0.2.1")); // waits
    EXPECT_TRUE(loop.refused.empty());
    EXPECT_FALSE(loop.Connect("192.0.2.1")); // one more of the same address
    EXPECT_EQ(loop.refused, std::vector<std::string>{"192.0.2.1"});
    EXPECT_TRUE(loop.Connect("192.0.2.2"));  // holds none: a child
    EXPECT_FALSE(loop.Connect("192.0.2.2")); // the last child is kept free: it waits
    EXPECT_EQ(loop.refused, (std::vector<std::string>{"192.0.2.1", "192.0.2.1"}));
    // The child of 192.0.2.2 ends: its waiting connection goes first.
    loop.process.Ended(103);
    --loop.served;
    NetTransport *next = loop.process.NextWaiting();
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next->GetPeerAddress(0)->Text(), "192.0.2.2");
    delete next;
}

// While every child is busy the process says so, in a word its children
// read as it is now.
TEST(q9wProcessShare, TheChildrenAreToldWhenEveryChildIsBusy)
{
    q9wProcess process(nullptr, 2);
    const SharedWord *crowded = process.Crowded();
    EXPECT_TRUE(crowded->Shared());
    process.Started(201);
    EXPECT_EQ(crowded->Get(), 0);
    process.Started(202);
    EXPECT_NE(crowded->Get(), 0);
    process.Ended(201);
    EXPECT_EQ(crowded->Get(), 0);
}
