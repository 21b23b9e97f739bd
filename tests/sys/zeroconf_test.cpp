/*
 * Drives ZeroConf through its three roles, resolver, browser and registrar, against the scripted
 * network of zcfake. A test usually creates an Install, sets up the world, makes the object with a
 * factory and runs its one operation, then compares the results and the world's counters. The
 * Install has to come before the world is changed, because its constructor empties the world.
 * Polls and clients are counted while open, so a sum of zero after a call shows that nothing was
 * left behind. The last test leaves the scripted network out and uses whatever the machine has.
 */
#include "sys/zeroconf.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "support/debug.h"
#include "support/msgs.h"
#include "tests/sys/files/filetest.h"
#include "tests/sys/zeroconffake.h"

namespace {

using zcfake::world;

// Takes the length along, so the comparison does not depend on a terminating null.
std::string S(const StrPtr &s) { return std::string(s.Text(), s.Length()); }

// Standard output of fn, through a file.
template <typename Fn> std::string StdoutOf(Fn fn)
{
    // Text buffered earlier must go out to the real output first, or it would land in the file and
    // be taken for output of fn.
    fflush(stdout);
    char path[] = "/tmp/q9zcout.XXXXXX";
    int fd = mkstemp(path);
    int saved = dup(1);
    dup2(fd, 1);
    fn();
    // What fn printed may still sit in the stdio buffer; it has to reach the file before
    // descriptor 1 is switched back.
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Descriptor 1 was a duplicate of fd and shared its file offset, so the writes left fd at the
    // end of the file. Without the rewind the loop would read nothing.
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buf, sizeof(buf))) > 0)
        out.append(buf, n);
    close(fd);
    unlink(path);
    return out;
}

TEST(ZeroConf, InstanceNames)
{
    // A name is refused when it is empty, all digits, ends in a blank, or ends like a numbered
    // copy or a port. The near misses matter as much: zero does not count as a copy number or a
    // port ("depot (0)", "depot:0"), and a second colon makes "a:b:4100" usable.
    struct {
        const char *name;
        bool usable;
    } table[] = {
        {"depot", true},
        {"build server (main)", true},
        {"depot:main", true},
        {"depot:0", true},
        {"", false},
        {"12345", false},
        {"depot ", false},
        {"depot\t", false},
        {"depot (2)", false},
        {"depot (12)", false},
        {"depot (0)", true},
        {"depot:4100", false},
        {"a:b:4100", true},
    };
    for (auto &row : table) {
        Error e;
        ZeroConf::CheckName(row.name, &e);
        EXPECT_EQ(!e.Test(), row.usable) << "'" << row.name << "'";
        if (!row.usable) {
            EXPECT_EQ(ErrorMessage(e), std::string("Invalid name '") + row.name + "'.");
        }
    }
    Error e;
    // A null name has its own message, unlike the empty string, which is reported as an invalid
    // name.
    ZeroConf::CheckName(nullptr, &e);
    EXPECT_TRUE(e.CheckId(MsgSupp::ZCRequireName));
}

TEST(ZeroConf, MissingLibrariesFindNothing)
{
    // The first name cannot be opened at all. The second opens, but has none of the needed
    // functions, and that must count as not loaded too.
    EXPECT_FALSE(ZeroConf::LoadFrom("libq9-no-such-library.so.3", "libq9-no-such-library.so.3"));
    EXPECT_FALSE(ZeroConf::LoadFrom("libc.so.6", "libc.so.6")) << "none of the entry points";

    zcfake::Install fake;
    // Install marks the libraries as loaded; 0 overrides that while the fake functions stay in
    // place. The counters at the end can therefore show that no poll or client was left open.
    ZeroConf::SetLoaded(0);
    EXPECT_EQ(ZeroConf::NewResolver("depot", "_q9._tcp"), nullptr);
    StrBuf candidate;
    EXPECT_EQ(ZeroConf::Lookup(StrRef("depot"), "_q9._tcp", candidate), 0);
    // The resolver and Lookup above fail without a message, while the browser and the registrar
    // also set a warning in the Error.
    for (int browse : {0, 1}) {
        Error e;
        ZeroConf *z = browse ? ZeroConf::NewBrowser("_q9._tcp", &e)
                             : ZeroConf::NewRegistrar("depot", "_q9._tcp", 4100, &e);
        EXPECT_EQ(z, nullptr);
        EXPECT_TRUE(e.IsWarning());
        EXPECT_EQ(ErrorMessage(e), "Quorvant failed to load zeroconf dynamic libraries.");
    }
    EXPECT_EQ(world().polls + world().clients, 0);
}

TEST(ZeroConf, ResolveTakesAddressPortHostAndText)
{
    zcfake::Install fake;
    // The text entries cover the parsing cases: a value that holds a second '=' is split only at
    // the first one, a key may come without a value, and "other" matches no field.
    world().published.push_back({"depot", "depot.local", "192.0.2.7", 4100,
                                 {"description=main depot=old", "version", "target=t1",
                                  "unicode", "other=1"}});
    std::unique_ptr<ZeroConf> z(ZeroConf::NewResolver("depot", "_q9._tcp"));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->Resolve(), 0);
    EXPECT_EQ(S(z->address), "192.0.2.7");
    EXPECT_EQ(z->port, 4100);
    EXPECT_EQ(S(z->host), "depot.local");
    EXPECT_EQ(S(z->description), "main depot=old");
    EXPECT_EQ(S(z->version), "") << "a key without '=' leaves its value empty";
    EXPECT_EQ(S(z->target), "t1");
    EXPECT_EQ(z->unicode, 1);
    // The object z is still alive here, so it is Resolve itself that must release the handles, not
    // the destructor.
    EXPECT_EQ(world().polls + world().clients, 0) << "released after the call";
    EXPECT_TRUE(world().resolvers.empty());
    EXPECT_EQ(world().badFrees, 0);

    StrBuf candidate;
    EXPECT_EQ(ZeroConf::Lookup(StrRef("depot"), "_q9._tcp", candidate), 1);
    // The candidate is made of the numeric address and the port, not of the host name.
    EXPECT_EQ(S(candidate), "192.0.2.7:4100");
}

TEST(ZeroConf, UnicodeAloneOrWithAValue)
{
    // The flag goes by how the entry begins, so "unicodeX" switches it on as well. A new Install
    // in each pass clears the instance published by the pass before.
    for (const char *entry : {"unicode", "unicode=1", "unicodeX"}) {
        zcfake::Install fake;
        world().published.push_back({"depot", "h", "192.0.2.1", 1, {entry}});
        std::unique_ptr<ZeroConf> z(ZeroConf::NewResolver("depot", "_q9._tcp"));
        EXPECT_EQ(z->Resolve(), 0);
        EXPECT_EQ(z->unicode, 1) << entry;
    }
}

TEST(ZeroConf, NothingFound)
{
    zcfake::Install fake;
    world().published.push_back({"other", "h", "192.0.2.1", 1, {}});
    std::unique_ptr<ZeroConf> z(ZeroConf::NewResolver("depot", "_q9._tcp"));
    // Three results are told apart in these tests: 0 for found, 1 for no usable answer, whether a
    // failure event or silence, and -1 when a library call fails.
    EXPECT_EQ(z->Resolve(), 1);
    EXPECT_EQ(S(z->address), "");
    EXPECT_EQ(z->port, 0);
    // The old content proves that a failed lookup leaves the caller's buffer alone.
    StrBuf candidate("untouched");
    EXPECT_EQ(ZeroConf::Lookup(StrRef("depot"), "_q9._tcp", candidate), 0);
    EXPECT_EQ(S(candidate), "untouched");
    EXPECT_EQ(ZeroConf::NewResolver("depot:4100", "_q9._tcp"), nullptr) << "not a usable name";
}

// A resolver that never answers is given up after the wait limit; no wait
// is longer than that, and nothing stays open.
TEST(ZeroConf, ResolveWaitsNoLongerThanTheLimit)
{
    zcfake::Install fake;
    world().published.push_back({"depot", "h", "192.0.2.1", 1, {}});
    world().silent = true;
    // The limit is static and would carry over into other tests; the destructor of Install puts
    // the old value back.
    ZeroConf::waitLimitMs = 50;
    std::unique_ptr<ZeroConf> z(ZeroConf::NewResolver("depot", "_q9._tcp"));
    EXPECT_EQ(z->Resolve(), 1);
    EXPECT_GE(world().iterations, 1);
    // The fake records a wait without end as 1 << 30, so a negative timeout fails this check too.
    EXPECT_LE(world().longestWait, 50);
    EXPECT_TRUE(world().resolvers.empty());
    EXPECT_EQ(world().badFrees, 0);
    EXPECT_EQ(world().polls + world().clients, 0);
}

TEST(ZeroConf, ResolveWhenTheCallsFail)
{
    struct {
        const char *what;
        bool zcfake::World::*flag;
    } table[] = {
        {"poll", &zcfake::World::pollFails},
        {"client", &zcfake::World::clientFails},
        {"resolver", &zcfake::World::resolverFails},
    };
    for (auto &row : table) {
        zcfake::Install fake;
        // The member access in row.flag binds tighter than the .* operator, so this sets the one
        // World flag that the row points to.
        world().*row.flag = true;
        std::unique_ptr<ZeroConf> z(ZeroConf::NewResolver("depot", "_q9._tcp"));
        EXPECT_EQ(z->Resolve(), -1) << row.what;
        // The later the failing step, the more is already open: when the resolver fails, both the
        // poll and the client exist and must be released.
        EXPECT_EQ(world().polls + world().clients, 0) << row.what;
    }
}

// Each instance is listed once however often it is reported; a failed
// resolution is listed as "unresolved", and unusable names not at all.
TEST(ZeroConf, BrowseListsEachInstanceOnce)
{
    zcfake::Install fake;
    world().published = {{"alpha", "a.local", "192.0.2.1", 4100, {"description=first"}},
                         {"beta", "b.local", "192.0.2.2", 4101, {"unicode", "target=t"}},
                         {"12345", "n.local", "192.0.2.3", 1, {}},
                         {"gamma", "g.local", "192.0.2.4", 1, {}}};
    world().published[3].fails = true;
    // Five reports must come down to three rows: the second "alpha" is a repeat and "12345" is not
    // a usable name.
    world().browsed = {"alpha", "beta", "alpha", "12345", "gamma"};
    Error e;
    std::unique_ptr<ZeroConf> z(ZeroConf::NewBrowser("_q9._tcp", &e));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->Browse(&e), 0);
    EXPECT_FALSE(e.Test()) << ErrorMessage(e);
    ASSERT_EQ(z->ResultCount(), 3);
    const char *expect[3][7] = {
        {"first", "a.local", "alpha", "4100", "<none>", "<none>", "0"},
        {"<none>", "b.local", "beta", "4101", "t", "<none>", "1"},
        {"unresolved", "unresolved", "unresolved", "unresolved", "unresolved", "unresolved",
         "unresolved"},
    };
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 7; col++)
            EXPECT_STREQ(z->GetResult(col, row), expect[row][col]) << row << "/" << col;
    // A row or column outside the table gives the text "<null>", not a null pointer, so these
    // calls need no bounds check before them.
    EXPECT_STREQ(z->GetResult(0, 3), "<null>");
    EXPECT_STREQ(z->GetResult(7, 0), "<null>");
    EXPECT_STREQ(z->GetResult(-1, 0), "<null>");

    std::string out = StdoutOf([&] { EXPECT_EQ(z->PrintResults(), 3); });
    EXPECT_EQ(out.substr(0, out.find("\n\n") + 2), "        name = [alpha]\n"
                                                   " description = [first]\n"
                                                   "     version = [<none>]\n"
                                                   "    hostname = [a.local]\n"
                                                   "        port = [4100]\n"
                                                   "\n");
    EXPECT_NE(out.find("        port = [4101]\n     unicode = [enabled]\n      target = [t]\n\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(world().polls + world().clients, 0);

    // The new name makes a fourth row and the repeated one is ignored. Only the name of such a row
    // is known, so its host reads "<null>".
    z->AddName("delta");
    z->AddName("alpha");
    EXPECT_EQ(z->ResultCount(), 4);
    EXPECT_STREQ(z->GetResult(2, 3), "delta");
    EXPECT_STREQ(z->GetResult(1, 3), "<null>");
}

TEST(ZeroConf, BrowseFailuresAreReported)
{
    // The number in the message tells the cases apart: -1 for a failure event or a missing
    // browser, 1 when the wait ran out without an answer.
    struct {
        const char *what;
        bool zcfake::World::*flag;
        const char *message;
    } table[] = {
        {"browser event", &zcfake::World::browserFails,
         "Quorvant could not browse zeroconf/avahi: error is -1"},
        {"no browser", &zcfake::World::browserNewFails,
         "Quorvant could not browse zeroconf/avahi: error is -1"},
        {"silent", &zcfake::World::silent,
         "Quorvant could not browse zeroconf/avahi: error is 1"},
    };
    for (auto &row : table) {
        zcfake::Install fake;
        world().*row.flag = true;
        ZeroConf::waitLimitMs = 50;
        if (row.flag == &zcfake::World::silent)
            world().browsed = {"alpha"};
        Error e;
        std::unique_ptr<ZeroConf> z(ZeroConf::NewBrowser("_q9._tcp", &e));
        EXPECT_NE(z->Browse(&e), 0) << row.what;
        EXPECT_EQ(ErrorMessage(e), row.message) << row.what;
        EXPECT_EQ(world().polls + world().clients, 0) << row.what;
    }
}

TEST(ZeroConf, RegisterPublishesWhileTheObjectLives)
{
    zcfake::Install fake;
    Error e;
    // The part after the comma is a subtype; it is turned into the DNS-SD form with "_sub" between
    // subtype and service type.
    std::unique_ptr<ZeroConf> z(ZeroConf::NewRegistrar("depot", "_q9._tcp,web", 4100, &e));
    ASSERT_NE(z, nullptr) << ErrorMessage(e);
    EXPECT_EQ(S(z->subtype), "web._sub._q9._tcp");
    z->AddTxt("description", "main");
    // A null value makes an entry of the bare key, while a null key adds nothing.
    z->AddTxt("unicode", nullptr);
    z->AddTxt(nullptr, "dropped");
    EXPECT_EQ(z->Register(&e), 0);
    EXPECT_FALSE(e.Test()) << ErrorMessage(e);
    ASSERT_EQ(world().registered.size(), 1u);
    const zcfake::Registered &r = world().registered[0];
    EXPECT_EQ(r.name, "depot");
    EXPECT_EQ(r.type, "_q9._tcp");
    EXPECT_EQ(r.domain, "local");
    EXPECT_EQ(r.subtype, "web._sub._q9._tcp");
    EXPECT_EQ(r.port, 4100);
    // The order is reversed because AddPair puts each new entry at the head of the list.
    EXPECT_EQ(r.txt, std::vector<std::string>({"unicode", "description=main"}));
    EXPECT_EQ(world().groups, 1);
    // Unlike Resolve and Browse, Register must keep its client open, since the service is
    // withdrawn when the client goes. Destroying the object closes it.
    EXPECT_EQ(world().clients, 1) << "published until the object goes";
    z.reset();
    EXPECT_EQ(world().polls + world().clients, 0);

    Error bad;
    EXPECT_EQ(ZeroConf::NewRegistrar("depot:4100", "_q9._tcp", 1, &bad), nullptr);
    EXPECT_EQ(ErrorMessage(bad), "Invalid name 'depot:4100'.");
}

TEST(ZeroConf, RegisterFailures)
{
    // The lambdas capture nothing, so they convert to plain function pointers. Each starts from
    // the world that Install has just reset and changes only what its row needs.
    struct {
        const char *what;
        void (*set)(zcfake::World &w);
        bool otherPublished;
        int status;
        const char *message;
    } table[] = {
        {"name taken", [](zcfake::World &w) { w.groupState = AvahiGroupCollision; }, true,
         ZeroConf::kNameConflict, "*** WARNING duplicate of 'depot' at 'other.local:1999' ***"},
        {"name taken, holder unknown", [](zcfake::World &w) { w.groupState = AvahiGroupCollision; },
         false, ZeroConf::kNameConflict, ""},
        {"collision while adding", [](zcfake::World &w) { w.addResult = AvahiErrCollision; }, false,
         ZeroConf::kNameConflict, ""},
        {"group failure", [](zcfake::World &w) { w.groupState = AvahiGroupFailure; }, false, -1,
         "Quorvant could not register with zeroconf: error is -1"},
        {"commit refused", [](zcfake::World &w) { w.commitResult = -5; }, false, -5,
         "Quorvant could not register with zeroconf: error is -5"},
        {"client failure", [](zcfake::World &w) { w.clientState = AvahiClientFailure; }, false,
         -1, "Quorvant could not register with zeroconf: error is -1"},
        {"no client", [](zcfake::World &w) { w.clientFails = true; }, false, -1,
         "Quorvant could not register with zeroconf: error is -1"},
        {"no answer", [](zcfake::World &w) { w.commitResult = 0, w.groupState = 99; }, false, 0,
         ""},
    };
    for (auto &row : table) {
        zcfake::Install fake;
        row.set(world());
        if (row.otherPublished)
            world().published.push_back({"depot", "other.local", "192.0.2.9", 1999, {}});
        Error e;
        std::unique_ptr<ZeroConf> z(ZeroConf::NewRegistrar("depot", "_q9._tcp", 4100, &e));
        EXPECT_EQ(z->Register(&e), row.status) << row.what;
        EXPECT_EQ(ErrorMessage(e), row.message) << row.what;
        // No row sets a short wait limit, so this bounds the number of polls Register may make
        // before it gives up.
        EXPECT_LE(world().iterations, 30) << row.what;
    }
}

TEST(ZeroConf, TraceGoesToStandardOutput)
{
    zcfake::Install fake;
    world().published.push_back({"depot", "h", "192.0.2.1", 1, {}});
    std::unique_ptr<ZeroConf> z(ZeroConf::NewResolver("depot", "_q9._tcp"));
    // The first run, without the tunable, must print nothing; the second uses the same object, so
    // the tunable alone makes the difference.
    EXPECT_EQ(StdoutOf([&] { z->Resolve(); }), "");
    q9tunable.Set("zeroconf=1");
    std::string out = StdoutOf([&] { z->Resolve(); });
    // The tunable is global and would switch the trace on for later tests if it stayed set.
    q9tunable.Unset("zeroconf");
    // The numbers are the Avahi values for a running client (2) and a found service (0), in the
    // order in which the fake reports them.
    EXPECT_EQ(out, "client_callback state = 2\nresolve_callback event = 0\n");
}

// With the machine's own libraries (when it has them) and no daemon, a
// lookup finds nothing and returns.
TEST(ZeroConf, TheRealLibrariesFindNothingWithoutADaemon)
{
    // This is the value that the destructor of Install also leaves, so the test starts from the
    // same state whichever tests ran before it.
    ZeroConf::SetLoaded(-1);
    StrBuf candidate;
    EXPECT_EQ(ZeroConf::Lookup(StrRef("q9-no-such-instance"), "_q9._tcp", candidate), 0);
    EXPECT_EQ(S(candidate), "");
}

} // namespace
