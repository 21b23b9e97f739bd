// The connection checks of the request road end to end, through the real
// q9web against the test server: an SSL-only server, a Unicode server
// without a character set or with one this program does not know, the
// -P password and login under -b, and the group rule of multi-user mode.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/client/clienttest.h"
#include "tests/lib/webharness.h"

namespace {

class ConnectionCheck : public WebHarness {
  protected:
    clienttest::ScopedEnv env;
};

TEST_F(ConnectionCheck, ServerAnswersGiveTheirPages)
{
    struct Case {
        const char *error;
        std::vector<std::string> args;
        const char *page;
    } cases[] = {
        {"Failed client connect, server using SSL.",
         {"-a"},
         "Failed client connect, server using SSL. Client must add SSL protocol prefix to "
         "Q9PORT."},
        {"Unicode server permits only unicode enabled clients.",
         {"-a"},
         "Q9CHARSET must be set in order to connect to a unicode server."},
        {"Unicode server permits only unicode enabled clients.",
         {"-a", "-C", "no-such-set"},
         "Invalid Q9CHARSET name: no-such-set"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(Start(std::string("command counter\n    error failed:1:6:5 \"") + c.error +
                              "\"\n",
                          c.args));
        HttpAnswer a = Get("/@md=d@//depot/?ac=83");
        EXPECT_EQ(a.status, 200) << a.raw;
        EXPECT_NE(a.body.find(c.page), std::string::npos) << c.error << "\n" << a.body;
        StopAll();
        // No page command ran: only the probe and the error page's
        // toolbar "info".
        for (const TestServerRecord *r : server.Received()) {
            if (r->func.compare(0, 5, "user-") == 0) {
                EXPECT_TRUE(r->func == "user-counter" || r->func == "user-info") << r->func;
            }
        }
        EXPECT_EQ(server.Received("user-counter").size(), 1u) << c.page;
    }
}

TEST_F(ConnectionCheck, BrowseOnlyPasswordLogsIn)
{
    ASSERT_TRUE(Start("user alice password pw\n"
                      "command counter times=1\n"
                      "    error failed:36:6:5 \"Quorvant password (Q9PASSWD) invalid or unset.\"\n"
                      "command login\n"
                      "    password digest\n"
                      "    ticket\n"
                      "command counter\n"
                      "    send client-FstatInfo counter=change value=1\n"
                      "default\n"
                      "    send client-OutputInfo level=0 data=ok\n",
                      {"-b", "-u", "alice", "-P", "pw"}));
    HttpAnswer a = Get("/@md=d@//depot/?ac=83");
    EXPECT_EQ(a.status, 200) << a.raw;
    EXPECT_EQ(a.body.find("Q9PASSWD"), std::string::npos) << a.body;
    StopAll();
    auto logins = server.Events("login");
    ASSERT_FALSE(logins.empty());
    EXPECT_EQ(logins[0]->Field("result"), "ok");
}

TEST_F(ConnectionCheck, MultiUserGroupRefusesOthers)
{
    ASSERT_TRUE(server.StartModel("level 33\nsecurity password\n"
                                  "depot depot type=local\n"
                                  "user alice password=secret\n"
                                  "user bob password=bobpw\n"
                                  "group devs\n"
                                  "    user bob\n"));
    ASSERT_TRUE(StartWeb({"-M", "-g", "devs"}));
    Get("/?ac=83"); // the first connection: the login page
    // bob is in the group: the client choice.
    HttpAnswer bob = Get("/?ac=83", {"Authorization: Basic Ym9iOmJvYnB3"});
    EXPECT_NE(bob.body.find("Choose Client:"), std::string::npos) << bob.body;
    // alice is not: the login page, and the note on standard output.
    HttpAnswer alice = Get("/?ac=83", {"Authorization: Basic YWxpY2U6c2VjcmV0"});
    EXPECT_NE(alice.body.find("<Title>Q9Web - Login</Title>"), std::string::npos) << alice.raw;
    EXPECT_TRUE(web.WaitForOutput("User alice in not a member of Group devs.\n"));
}

} // namespace
