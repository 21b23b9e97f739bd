// A command given in the URL that deletes a form, asked for by a page of
// another site in the browser of this host: refused with 403 and never run,
// whatever flags follow its "-d"; the depot keeps the form. The same words
// from a page of this server do reach the server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/webharness.h"
#include "tests/web/modelreader.h"

namespace {

const char kDepot[] = "level 33\n"
                      "security none\n"
                      "depot depot type=local desc=\"d\" time=1704103200\n"
                      "user alice email=a@example.com name=Alice update=1704103200 "
                      "access=1704103200\n"
                      "client alice-ws owner=alice host=\"\" root=ws update=1704103200 "
                      "access=1704103200\n"
                      "    view //depot/... //alice-ws/depot/...\n"
                      "client spare-ws owner=alice host=\"\" root=spare update=1704103200 "
                      "access=1704103200\n"
                      "    view //depot/... //spare-ws/depot/...\n"
                      "label v1 owner=alice desc=\"l\\n\" options=unlocked update=1704103200 "
                      "access=1704103200\n"
                      "    view //depot/...\n";

class UrlCommandOrigin : public WebHarness {
  protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(server.StartModel(kDepot, &why)) << why;
        ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    }
};

TEST_F(UrlCommandOrigin, DeletionWithFlagsAfterItFromAnotherSiteRunsNothing)
{
    const char *const targets[] = {
        "/q9%20client%20-d%20spare-ws%20-i?ac=160",
        "/q9%20client%20-d%20spare-ws%20-f?ac=161",
        "/q9%20label%20-d%20-f%20v1?ac=201",
    };
    // Another site's page, one that names no page, and one whose Origin
    // is another site's though its Referer is this server's.
    const std::vector<std::vector<std::string>> sources = {
        {"Referer: http://evil.example/page"},
        {},
        {"Origin: http://evil.example", "Referer: " + Url("/")},
    };
    for (const char *target : targets) {
        for (const auto &headers : sources) {
            HttpAnswer a = Get(target, headers);
            EXPECT_EQ(a.status, 403) << target << "\n" << a.raw;
            EXPECT_NE(a.body.find("Request refused"), std::string::npos) << a.body;
        }
    }
    // A read-only command after them, answered: had any of them run, the
    // server would have had it before this one.
    HttpAnswer shown = Get("/q9%20clients?ac=160", {"Referer: http://evil.example/page"});
    ASSERT_EQ(shown.status, 200) << shown.raw;
    EXPECT_NE(shown.body.find("Client spare-ws"), std::string::npos) << shown.body;
    {
        ModelReader model(server.Address(), "alice", "alice-ws");
        EXPECT_EQ(model.Values("clients", {}, "client"),
                  (std::vector<std::string>{"alice-ws", "spare-ws"}));
        EXPECT_EQ(model.Values("labels", {}, "label"), (std::vector<std::string>{"v1"}));
    }
    EXPECT_EQ(CommandArgs("client"), std::vector<std::string>{});
    EXPECT_EQ(CommandArgs("label"), std::vector<std::string>{});
    EXPECT_EQ(CommandArgs("clients").size(), 2u);
}

// Form commands whose flags are not only those of a showing, in any case
// or group, linked from another site: refused, and the server gets none
// of them; a showing with its own flags is answered.
TEST_F(UrlCommandOrigin, FlagsOfAnyCaseOrGroupCountAsChanges)
{
    const char *const targets[] = {
        "/q9%20client%20-D%20spare-ws%20-o?ac=160",
        "/q9%20client%20-o%20-I?ac=160",
        "/q9%20label%20-Do%20v1?ac=161",
        "/q9%20label%20-oD%20v1?ac=201",
        "/q9%20client%20-f%20spare-ws?ac=160",
        "/q9%20label%20--d%20-o%20v1?ac=160",
    };
    for (const char *target : targets) {
        HttpAnswer a = Get(target, {"Referer: http://evil.example/page"});
        EXPECT_EQ(a.status, 403) << target << "\n" << a.raw;
        EXPECT_NE(a.body.find("Request refused"), std::string::npos) << target << "\n" << a.body;
    }
    HttpAnswer shown =
        Get("/q9%20client%20-o%20-f%20spare-ws?ac=160", {"Referer: http://evil.example/page"});
    ASSERT_EQ(shown.status, 200) << shown.raw;
    EXPECT_NE(shown.body.find("Client:\tspare-ws"), std::string::npos) << shown.body;
    EXPECT_EQ(CommandArgs("client"), (std::vector<std::string>{"-o -f spare-ws"}));
    EXPECT_EQ(CommandArgs("label"), std::vector<std::string>{});
}

TEST_F(UrlCommandOrigin, TheSameWordsFromAPageOfThisServerReachTheServer)
{
    HttpAnswer a = Get("/q9%20client%20-d%20spare-ws%20-f?ac=160", {"Referer: " + Url("/")});
    EXPECT_EQ(a.status, 200) << a.raw;
    EXPECT_EQ(CommandArgs("client"), (std::vector<std::string>{"-d spare-ws -f"}));
}

} // namespace
