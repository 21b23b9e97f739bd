// The client check of a redirect against the test server's scripted
// "client -o": a redirect that changes the client of a remote browser is
// sent to the client choice with the refusal code when the client's owner,
// Host field or root rules refuse it; local browsers, viewer mode and -s C
// are not checked, and an unchanged client asks nothing.
#include "web/dispatch/q9wrelocate.h"

#include <gtest/gtest.h>
#include <string>

#include "tests/client/clienttest.h"
#include "tests/lib/browserrequest.h"
#include "tests/lib/testserver.h"
#include "web/server/securityletters.h"

namespace {

// The answer's location line, or "(none)".
std::string LocationOf(const std::string &answer)
{
    size_t at = answer.find("\r\nlocation: ");
    if (at == std::string::npos)
        at = answer.find("\r\nLocation: ");
    if (at == std::string::npos)
        return "(none)";
    at += 12;
    return answer.substr(at, answer.find("\r\n", at) - at);
}

struct Outcome {
    std::string location;
    int asked; // "client -o" runs the server saw
};

// The switch-to-client link for ws2 from browser address `from`, with the
// scripted answer of "client -o ws2".
Outcome SwitchTo(const std::string &record, const char *from, int secFlags, int viewer = 0,
                 const char *prefix = nullptr, const std::string &client = "ws2")
{
    TestServer server(Q9_SOURCE_DIR);
    std::string scenario = "command client args -o ws2\n    " + record + "\n";
    EXPECT_TRUE(server.Start(scenario));
    Outcome out{"(no request)", -1};
    {
        BrowserRequest b("GET /@md=d@" + client + "?ac=102 HTTP/1.0\r\nHost: web:8080\r\n\r\n",
                         {}, from);
        b.api.SetPort(server.Address().c_str());
        b.api.SetUser("alice");
        b.api.SetClient("ws");
        b.api.SetHost("testhost");
        b.modes.secFlags = secFlags;
        b.modes.viewerMode = viewer;
        if (!b.Build())
            return out;
        if (prefix)
            b->clientRootPrefix.Set(prefix);
        {
            q9wRelocate r(&b.Get(), 102);
            EXPECT_TRUE(r.Check());
            Error e;
            b->Disconnect(&e);
        }
        out.location = LocationOf(b.Answer());
    }
    std::string failures;
    server.Stop(&failures);
    out.asked = (int)server.Received("user-client").size();
    return out;
}

TEST(RedirectClientCheck, RefusalCodes)
{
    clienttest::ScopedEnv env;
    const std::string mine = "send client-FstatInfo Client=ws2 Owner=alice Host=testhost Root=/ws";
    struct Case {
        std::string record;
        int secFlags;
        const char *prefix;
        const char *tail; // of the location
    } cases[] = {
        {mine, 0, nullptr, "?ac=103"},
        {"send client-FstatInfo Client=ws2 Owner=bob Host=testhost Root=/ws", 0, nullptr,
         "?ac=182&err=2"},
        // No owner: refused, unless -s B takes it (and then the Host rule
        // does not apply).
        {"send client-FstatInfo Client=ws2 Host=testhost Root=/ws", 0, nullptr, "?ac=182&err=2"},
        {"send client-FstatInfo Client=ws2 Root=/ws", Sec::UnownedClients, nullptr, "?ac=103"},
        // An empty Host field: refused unless -s G.
        {"send client-FstatInfo Client=ws2 Owner=alice Root=/ws", 0, nullptr, "?ac=182&err=3"},
        {"send client-FstatInfo Client=ws2 Owner=alice Root=/ws", Sec::HostlessClients, nullptr,
         "?ac=103"},
        // The policy of the client probe.
        {"send client-FstatInfo Client=ws2 Owner=alice Host=elsewhere Root=/ws", 0, nullptr,
         "?ac=182&err=5"},
        {"send client-FstatInfo Client=ws2 Owner=alice Host=testhost Root=/other Access=1 "
         "Update=1",
         0, "/home/alice", "?ac=182&err=6"},
        {"send client-FstatInfo Client=ws2 Owner=alice Host=testhost Root=null", 0, nullptr,
         "?ac=182&err=4"},
        // A server error fails closed; the owner rule then names it.
        {"error failed:1:6:5 \"Client 'ws2' unknown.\"", 0, nullptr, "?ac=182&err=2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.record);
        Outcome o = SwitchTo(c.record, "127.0.0.2", c.secFlags, 0, c.prefix);
        std::string tail = c.tail;
        ASSERT_GT(o.location.size(), tail.size()) << o.location;
        EXPECT_EQ(o.location.substr(o.location.size() - tail.size()), tail) << o.location;
        EXPECT_EQ(o.asked, 1);
    }
}

TEST(RedirectClientCheck, ExemptBrowsersAskNothing)
{
    clienttest::ScopedEnv env;
    const std::string others = "send client-FstatInfo Client=ws2 Owner=bob Host=testhost Root=/ws";
    struct Case {
        const char *from;
        int secFlags, viewer;
    } cases[] = {
        {"127.0.0.1", 0, 0},               // a browser on this host
        {"127.0.0.2", Sec::AllClients, 0}, // every client allowed
        {"127.0.0.2", 0, 1},               // viewer mode
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.secFlags));
        Outcome o = SwitchTo(others, c.from, c.secFlags, c.viewer);
        EXPECT_NE(o.location.find("?ac=103"), std::string::npos) << o.location;
        EXPECT_NE(o.location.find("cl=ws2"), std::string::npos) << o.location;
        EXPECT_EQ(o.asked, 0);
    }
    // The connection's own client is not asked about.
    Outcome same = SwitchTo(others, "127.0.0.2", 0, 0, nullptr, "ws");
    EXPECT_NE(same.location.find("?ac=103"), std::string::npos) << same.location;
    EXPECT_EQ(same.asked, 0);
}

} // namespace
