// The submitted-changes fetcher against the test server: the command it
// sends for each form of paths, count and filters; the records it keeps;
// one run only; and a failing command that leaves it empty.
#include "web/specs/changeshelper.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "client/clientapi.h"
#include "tests/client/clienttest.h"
#include "tests/lib/testserver.h"

namespace {

// The tests run the fetcher over a real client connection to a scripted server, then check both
// ends: the records the fetcher holds and the arguments the server received. This script feeds
// them all. Its first rule fails one exact command line; its second answers other "changes"
// commands with the same three records, whatever "-m" asks for, so a smaller count can only come
// from the fetcher. Each test stops the server before it reads what was received.
const char kScenario[] =
    "command changes args -m 5 -s submitted //nowhere/...\n"
    "    error failed:17:6:5 \"%path% - no such file(s).\" path=//nowhere/...\n"
    "command changes\n"
    "    send client-FstatInfo change=30 time=1300000000 user=ann client=ws desc=third\n"
    "    send client-FstatInfo time=1200000000 user=bob desc=\"no number\"\n"
    "    send client-FstatInfo change=10 time=1100000000 user=cy client=ws desc=first\n";

// A tagged connection to the test server for one test.
class Connection {
  public:
    explicit Connection(const std::string &port)
    {
        api.SetPort(port.c_str());
        api.SetUser("ann");
        // Tagged output makes the server's answers arrive as named variables such as "change" and
        // "desc". It is a protocol setting, so it has to be made before Init.
        api.SetProtocol("tag", "");
        Error e;
        api.Init(&e);
        // A constructor cannot hold a fatal ASSERT, which returns a value-less result, so a failed
        // connection is only recorded and the test goes on.
        EXPECT_FALSE(e.Test()) << clienttest::Fmt(e);
    }
    ~Connection()
    {
        // The error is not looked at: a failed close does not fail a test.
        Error e;
        api.Release(&e);
    }
    ClientApi api;
};

TEST(ChangesHelper, CommandForEachFormOfPaths)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(kScenario));
    using Args = std::vector<std::string>;
    struct Case {
        const char *paths;
        // 0 is sent as "-m 1", not as no limit.
        int max;
        // Null passes no pointer and "" passes an empty string; either way the filter's flag is
        // left out, as the last case shows.
        const char *user;
        const char *client;
        // The order counts: "-m", then "-c" and "-u" if given, "-s submitted", then the paths.
        // "//..." alone adds no path.
        Args args;
    } cases[] = {
        {"//...", 5, nullptr, nullptr, {"-m", "5", "-s", "submitted"}},
        {"//depot/a/...", 0, nullptr, nullptr, {"-m", "1", "-s", "submitted", "//depot/a/..."}},
        {"//depot/a/... | //depot/b/...", 5, nullptr, nullptr,
         {"-m", "5", "-s", "submitted", "//depot/a/...", "//depot/b/..."}},
        {"//depot/a/... | depot/b/...", 5, nullptr, nullptr,
         {"-m", "5", "-s", "submitted", "//depot/a/...", "//depot/b/..."}},
        // One slash (what the address leaves of "//" after a first path
        // with one) or three: two all the same.
        {"//depot/a/... | /depot/b/... | ///depot/c/...", 5, nullptr, nullptr,
         {"-m", "5", "-s", "submitted", "//depot/a/...", "//depot/b/...", "//depot/c/..."}},
        {"//depot/a/... | \"//depot/b c/...\"", 5, nullptr, nullptr,
         {"-m", "5", "-s", "submitted", "//depot/a/...", "//depot/b c/..."}},
        {"\"//depot/q r/...\" | //depot/b/...", 5, nullptr, nullptr,
         {"-m", "5", "-s", "submitted", "\"//depot/q r/...", "//depot/b/..."}},
        {"////depot/x/...", 5, nullptr, nullptr, {"-m", "5", "-s", "submitted", "//depot/x/..."}},
        {"//depot/a/... | -//depot/a/b/...", 5, nullptr, nullptr,
         {"-m", "5", "-s", "submitted", "//depot/a/...", "-//depot/a/b/..."}},
        {"//depot/...", 5, "bob", "ws",
         {"-m", "5", "-c", "ws", "-u", "bob", "-s", "submitted", "//depot/..."}},
        {"//depot/...@2010/01/01", 5, "", "",
         {"-m", "5", "-s", "submitted", "//depot/...@2010/01/01"}},
    };
    Connection c(server.Address());
    for (const Case &k : cases) {
        // These outlive the fetcher, which is given their addresses.
        StrRef user(k.user ? k.user : ""), client(k.client ? k.client : "");
        ChangesHelper fetcher(&c.api, StrRef(k.paths), k.max, k.user ? &user : nullptr,
                              k.client ? &client : nullptr);
        EXPECT_EQ(fetcher.Count(), k.max ? 3 : 1) << k.paths; // max 0 keeps one
    }
    ASSERT_TRUE(server.Stop());
    auto sent = server.Received("user-changes");
    // One command for each case, in table order, lets the loop below pair them by index without
    // running past the table.
    ASSERT_EQ(sent.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i]->Args(), cases[i].args) << cases[i].paths;
}

TEST(ChangesHelper, RecordsAndAccessors)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(kScenario));
    {
        // The inner scope closes the connection before the server is stopped.
        Connection c(server.Address());
        ChangesHelper fetcher(&c.api, StrRef("//depot/..."), 5, nullptr, nullptr);
        ASSERT_EQ(fetcher.Count(), 3);
        EXPECT_EQ(fetcher.Count(), 3); // the second call runs nothing
        EXPECT_EQ(fetcher.FirstChange(), 30);
        // The record still counts toward the three, so -1 here does not mean past the end, as it
        // does for index 3.
        EXPECT_EQ(fetcher.ChangeAt(1), -1); // a record without a number
        EXPECT_EQ(fetcher.LastChange(), 10);
        EXPECT_EQ(fetcher.ChangeAt(3), -1);
        EXPECT_EQ(fetcher.GetItem(3), nullptr);
        EXPECT_EQ(fetcher.Contains(10), 1);
        EXPECT_EQ(fetcher.Contains(20), 0);
        ASSERT_NE(fetcher.GetItem(0), nullptr);
        EXPECT_EQ(clienttest::S(*fetcher.GetItem(0)->GetVar("desc")), "third");
        EXPECT_EQ(clienttest::S(*fetcher.GetItem(2)->GetVar("user")), "cy");

        // Room for one record per path: the rest is not kept.
        ChangesHelper one(&c.api, StrRef("//depot/..."), 1, nullptr, nullptr);
        EXPECT_EQ(one.Count(), 1);
        EXPECT_EQ(one.LastChange(), 30);
    }
    ASSERT_TRUE(server.Stop());
    // One command for each fetcher, however many accessors were called.
    EXPECT_EQ(server.Received("user-changes").size(), 2u);
}

TEST(ChangesHelper, FailedCommandLeavesItEmpty)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(kScenario));
    clienttest::Capture out(1), err(2);
    {
        Connection c(server.Address());
        // Path and count must both match the script's first rule; with another count the second
        // rule would answer with three records.
        ChangesHelper fetcher(&c.api, StrRef("//nowhere/..."), 5, nullptr, nullptr);
        EXPECT_EQ(fetcher.Count(), 0);
        EXPECT_EQ(fetcher.FirstChange(), -1);
        EXPECT_EQ(fetcher.LastChange(), -1);
        EXPECT_EQ(fetcher.GetItem(0), nullptr);
    }
    // The captures end after the connection has closed, so the failure, and the closing too, must
    // print nothing.
    EXPECT_EQ(out.Finish(), "");
    EXPECT_EQ(err.Finish(), "");
    ASSERT_TRUE(server.Stop());
}

} // namespace
