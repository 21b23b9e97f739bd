// A version-control server that fails under a logged-in browser, through
// the real q9web: stopped before the request, or going away in the middle
// of it. The browser gets an error page that names the failure, never the
// login page's 401 with a Basic prompt, and its login cookie is neither
// dropped nor rewritten; once the server is back, the same cookie serves
// the folder page again (the depot checks no password, so the cookie's
// user and ticket are enough).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/webharness.h"

namespace {

const char kFixture[] = "level 33\n"
                        "security none\n"
                        "depot depot type=local\n"
                        "user alice password=s3cr3tpw\n"
                        "client ws owner=alice host=\"\" root=ws\n"
                        "    view //depot/... //ws/...\n"
                        "change 1 submitted user=alice client=ws time=1704106800 "
                        "desc=\"First.\\n\"\n"
                        "    add //depot/a.txt type=text content=\"a\\n\"\n";

class ServerFailure : public WebHarness {
  protected:
    // q9web logged in as alice through the login form; the cookie.
    void LogIn()
    {
        ASSERT_TRUE(server.StartModel(kFixture));
        port = server.Port();
        ASSERT_TRUE(StartWeb({"-u", "alice", "-c", "ws"}));
        Get("/?ac=83"); // the first connection's login page
        HttpAnswer a = Post("/?ac=202", "u=alice&p=s3cr3tpw&Submit=Log+In",
                            {"Origin: http://" + HostPort(),
                             "Content-Type: application/x-www-form-urlencoded"});
        ASSERT_EQ(a.status, 303) << a.raw;
        const std::string *set = a.Header("set-cookie");
        ASSERT_NE(set, nullptr) << a.raw;
        cookie = set->substr(0, set->find(';'));
        ASSERT_TRUE(Folder().body.find("END FILE PANE") != std::string::npos);
    }

    HttpAnswer Folder() { return Get("/@md=d@//depot/?ac=83", {"Cookie: " + cookie}); }

    // The answer is the error page of a failed server, and keeps the
    // login: no cookie, or the login cookie renewed (which the browser
    // then sends).
    void ExpectServerError(const HttpAnswer &a, const std::string &names)
    {
        EXPECT_EQ(a.status, 200) << a.raw.substr(0, 400);
        EXPECT_EQ(a.Header("www-authenticate"), nullptr);
        if (const std::string *set = a.Header("set-cookie")) {
            EXPECT_FALSE(HttpAnswer::RemovesCookie(*set)) << *set;
            std::string renewed = set->substr(0, set->find(';'));
            EXPECT_EQ(renewed.substr(0, renewed.find('=') + 1), cookie.substr(0, cookie.find('=') + 1));
            EXPECT_GT(renewed.size(), cookie.find('=') + 1) << *set;
            cookie = renewed;
        }
        EXPECT_NE(a.body.find("<Title>Q9Web - Error - "), std::string::npos) << a.body;
        EXPECT_NE(a.body.find(names), std::string::npos) << a.body;
        EXPECT_EQ(a.body.find("incorrect password"), std::string::npos) << a.body;
        EXPECT_EQ(a.body.find("name=\"p\""), std::string::npos) << "a login form";
    }

    // The model depot back on the same port: the cookie still serves.
    void ExpectLoginKept()
    {
        std::string failures;
        server.Stop(&failures);
        server.AddOption("--port");
        server.AddOption(std::to_string(port));
        ASSERT_TRUE(server.StartModel(kFixture));
        HttpAnswer a = Folder();
        EXPECT_EQ(a.status, 200);
        EXPECT_NE(a.body.find("END FILE PANE"), std::string::npos) << a.body;
    }

    int port = 0;
    std::string cookie;
};

TEST_F(ServerFailure, StoppedServerGivesAnErrorPageAndKeepsTheLogin)
{
    LogIn();
    ASSERT_TRUE(server.Stop());
    ExpectServerError(Folder(), "TCP connect to 127.0.0.1:" + std::to_string(port) + " failed.");
    ExpectLoginKept();
}

TEST_F(ServerFailure, ServerGoneMidRequestGivesAnErrorPageAndKeepsTheLogin)
{
    LogIn();
    ASSERT_TRUE(server.Stop());
    // A server on the same port that takes the connection and goes away
    // in the middle of the first command, before it said anything.
    struct Case {
        const char *what;
        const char *scenario;
    } cases[] = {
        {"closed before its protocol answer", "protocol none\ncommand *\n    close\n"},
        {"closed in the middle of a command",
         "command *\n    send client-OutputInfo data=half level=0\n    close\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server.AddOption("--port");
        server.AddOption(std::to_string(port));
        ASSERT_TRUE(server.Start(c.scenario));
        ExpectServerError(Folder(), "The connection to the server failed");
        std::string failures;
        server.Stop(&failures);
    }
    ExpectLoginKept();
}

} // namespace
