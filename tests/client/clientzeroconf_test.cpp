// A port name that does not resolve, found through zeroconf: the client's
// own lookup (no stand-in lookup installed) reaches the resolver, which
// answers from a scripted network with the test server's address.
#include <memory>
#include <string>

#include "client/client.h"
#include "tests/client/clienttest.h"
#include "tests/lib/testserver.h"
#include "tests/sys/zeroconffake.h"

using namespace clienttest;

namespace {

const char kName[] = "nosuchhost.invalid:depot";

TEST(ClientZeroconf, TheResolverFindsTheServer)
{
    ScopedEnv env;
    TempDir dir;
    env.Set("HOME", dir.path);
    TestServer server{Q9_SOURCE_DIR};
    ASSERT_TRUE(server.Start("command *\n"
                             "    send client-OutputInfo data=\"${command}\"\n"));
    zcfake::Install fake;
    std::string address = server.Address();
    uint16_t port = (uint16_t)std::stoi(address.substr(address.rfind(':') + 1));
    zcfake::world().published.push_back({kName, "depot.local", "127.0.0.1", port, {}});

    for (int fallback : {0, 1}) {
        Client client;
        client.SetPort(kName);
        client.SetUser("tester");
        client.SetClient("ws");
        client.SetZeroconfFallback(fallback);
        Error e;
        client.Init(&e);
        if (!fallback) {
            EXPECT_TRUE(e.Test()) << "off by default, and off here";
            EXPECT_EQ(zcfake::world().resolvers.size() + zcfake::world().iterations, 0u);
            continue;
        }
        ASSERT_FALSE(e.Test()) << Fmt(e);
        EXPECT_EQ(S(client.GetZeroconfAddress()), address);
        RecordingUser ui;
        client.Run("found", &ui);
        EXPECT_EQ(ui.Joined(), "info 0 found\ndone\n");
        Error r;
        client.Release(&r);
        EXPECT_FALSE(r.Test()) << Fmt(r);
    }
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(server.Received("user-found").size(), 1u);
}

} // namespace
