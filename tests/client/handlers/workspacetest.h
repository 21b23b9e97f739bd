// A workspace folder with the client's settings put back after each test,
// and one command of a test-server scenario served to a client rooted
// there.
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "client/client.h"
#include "tests/client/clienttest.h"
#include "tests/lib/testserver.h"

namespace clienttest {

class WorkspaceTest : public ::testing::Test {
  protected:
    ScopedEnv env;
    TempDir dir;
    std::unique_ptr<TestServer> server;
    std::string ws;

    void SetUp() override
    {
        env.Set("HOME", dir.path);
        env.Set("Q9TICKETS", dir.Path("tickets"));
        env.Set("Q9TRUST", dir.Path("trust"));
        ws = dir.Path("ws");
        ASSERT_EQ(mkdir(ws.c_str(), 0755), 0);
    }

    std::string W(const std::string &name) const { return ws + "/" + name; }

    // Serves the scenario's command to ui through a client rooted at the
    // workspace; false when the server found a fault (put in failures
    // when given, else a test failure).
    bool Serve(const std::string &scenario, const char *command, ClientUser *ui,
               std::string *failures = nullptr)
    {
        server.reset(new TestServer(Q9_SOURCE_DIR));
        if (!server->Start(scenario))
            return false;
        Client client;
        client.SetPort(server->Address().c_str());
        client.SetUser("tester");
        client.SetClientPath(ws.c_str());
        Error e;
        client.Init(&e);
        EXPECT_FALSE(e.Test()) << Fmt(e);
        client.Run(command, ui);
        client.Release(&e);
        return server->Stop(failures);
    }
};

} // namespace clienttest
