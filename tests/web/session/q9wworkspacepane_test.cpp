// The workspace and where probes against the test server: the client
// root from "info" (tagged and untagged, quoted, null, with or without the
// trailing "/") and the first settled mapping of "where".
#include "web/session/q9wworkspacepane.h"

#include <gtest/gtest.h>
#include <string>

#include "tests/client/clienttest.h"
#include "tests/lib/browserrequest.h"
#include "tests/lib/testserver.h"

namespace {

// Runs command (with one argument when arg is given) into a new pane over
// a tagged request.
template <class Pane>
void RunInto(TestServer &server, Pane *&pane, const char *command, const char *arg,
             BrowserRequest &b)
{
    // The address has to be set before Connect, so that the request reaches this test's server.
    b.api.SetPort(server.Address().c_str());
    ASSERT_TRUE(b.Build());
    Error e;
    b->Connect(&e);
    ASSERT_FALSE(e.Test()) << clienttest::Fmt(e);
    // The caller owns the pane from here on. If an assertion above returns early, the caller's
    // pointer is still null, and its own ASSERT_NE stops the test.
    pane = new Pane(nullptr, &b.Get());
    if (arg)
        b->AddArg(StrRef(arg));
    b->CommandRunner(command, 0, nullptr, pane);
    b->EndCommand();
    b->Disconnect(&e);
}

TEST(WorkspacePane, RootFromInfo)
{
    clienttest::ScopedEnv env;
    // The root can come from a tagged clientRoot or from the "Client root:" text. A root that is
    // found ends in exactly one slash: /ws/a and /ws/a/ both give /ws/a/. Quotes inside the value
    // are removed before the slash is added. A null, missing or empty root, or an error, gives an
    // empty string.
    struct Case {
        const char *step; // what "info" answers
        const char *root;
    } cases[] = {
        {"send client-FstatInfo clientRoot=/ws/a", "/ws/a/"},
        {"send client-FstatInfo clientRoot=/ws/a/", "/ws/a/"},
        {"send client-FstatInfo clientRoot=\"\\\"/ws/with blank\\\"\"", "/ws/with blank/"},
        {"send client-FstatInfo clientRoot=NULL", ""},
        {"send client-FstatInfo clientName=x", ""},
        {"send client-OutputInfo level=0 data=\"Client root: /u/r\"", "/u/r/"},
        {"send client-OutputInfo level=0 data=\"Client root: null\"", ""},
        {"send client-OutputInfo level=0 data=\"Client root:\"", ""},
        {"error failed:1:6:5 \"no such client\"", ""},
    };
    for (const Case &c : cases) {
        // Each case has its own server, because the script holds a single answer to "info".
        TestServer server(Q9_SOURCE_DIR);
        ASSERT_TRUE(server.Start(std::string("command info\n    ") + c.step + "\n"));
        BrowserRequest b("GET /?ac=83 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
        q9wWorkspacePane *pane = nullptr;
        RunInto(server, pane, "info", nullptr, b);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(std::string(pane->root.Text()), c.root) << c.step;
        // The pane was given a pointer to b's request, so it is deleted while b still exists.
        delete pane;
        ASSERT_TRUE(server.Stop());
    }
}

TEST(WherePane, FirstMappingSettles)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    // The unmap record supplies clientFile but does not settle the pane. The second record brings
    // the path, has no clientFile of its own and so leaves //ws/ex/x in place. After that neither
    // the later mapping nor the error changes anything: localPath stays /ws/a/x and errorSeen
    // stays 0.
    ASSERT_TRUE(server.Start(
        "command where args //depot/a/x\n"
        "    send client-FstatInfo unmap depotFile=//depot/a/x clientFile=//ws/ex/x\n"
        "    send client-FstatInfo depotFile=//depot/a/x path=/ws/a/x\n"
        "    send client-FstatInfo depotFile=//depot/late path=/late\n"
        "    error failed:17:6:5 \"too late\"\n"
        "command where args //depot/b/x\n"
        "    error failed:17:6:5 \"%p% - file(s) not in client view.\" p=//depot/b/x\n"));
    {
        BrowserRequest b("GET /?ac=83 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
        q9wWherePane *pane = nullptr;
        RunInto(server, pane, "where", "//depot/a/x", b);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->settled, 1);
        EXPECT_STREQ(pane->depotFile.Text(), "//depot/a/x");
        EXPECT_STREQ(pane->clientFile.Text(), "//ws/ex/x");
        EXPECT_STREQ(pane->localPath.Text(), "/ws/a/x");
        EXPECT_EQ(pane->errorSeen, 0);
        EXPECT_STREQ(pane->errorText.Text(), "");
        delete pane;
    }
    {
        // A new request and pane keep the first lookup's result out of this one; the server is
        // shared, as its script answers both paths.
        BrowserRequest b("GET /?ac=83 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
        q9wWherePane *pane = nullptr;
        RunInto(server, pane, "where", "//depot/b/x", b);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->settled, 0);
        EXPECT_EQ(pane->errorSeen, 1);
        // The error's p argument fills the placeholder, and the expected text ends in a blank
        // after the full stop.
        EXPECT_STREQ(pane->errorText.Text(), "//depot/b/x - file(s) not in client view. ");
        delete pane;
    }
    ASSERT_TRUE(server.Stop());
}

} // namespace
