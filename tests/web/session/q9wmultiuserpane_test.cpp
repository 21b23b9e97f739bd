// The multi-user client choice end to end: the real q9web in multi-user
// mode against the model depot. A browser user without a chosen client is
// sent to the choice; only the clients of this host and user are offered;
// the refusal texts 1 to 6 are shown with every outside text escaped; new
// client names are checked; the page builds its DOM in Chromium.
#include "web/session/q9wmultiuserpane.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/client/clienttest.h"
#include "tests/lib/chromium.h"
#include "tests/lib/htmlnesting.h"
#include "tests/lib/webharness.h"

namespace {

const char kHost[] = "q9<&>host";

std::string Fixture(const char *security = "password")
{
    std::string host = std::string("\"") + kHost + "\"";
    return std::string("level 33\nsecurity ") + security +
           "\n"
           "depot depot type=local\n"
           "user alice password=secret\n"
           "user bob password=bobpw\n"
           "client ws1 owner=alice root=/ws/1 host=" +
           host +
           "\n"
           "client ws2 owner=alice root=/ws/2 host=elsewhere\n"
           "client ws3 owner=bob root=/ws/3 host=" +
           host +
           "\n"
           "client \"ws<4>\" owner=alice root=/ws/4\n";
}

// "alice:secret" in base64.
const char kAlice[] = "Authorization: Basic YWxpY2U6c2VjcmV0";

class ClientChoice : public WebHarness {
  protected:
    void StartChoice(std::vector<std::string> extra = {})
    {
        ASSERT_TRUE(server.StartModel(Fixture()));
        std::vector<std::string> args = {"-M", "-H", kHost, "-r", "/ws/<r>"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(StartWeb(args));
        Get("/?ac=83"); // the first connection: the login page
    }
    clienttest::ScopedEnv env;
};

TEST_F(ClientChoice, UserWithoutClientChoosesOne)
{
    StartChoice();
    HttpAnswer a = Get("/?ac=83", {kAlice});
    ASSERT_EQ(a.status, 200) << a.raw;
    const std::string &b = a.body;
    EXPECT_NE(b.find("<!-- BEGIN SPEC PANE -->"), std::string::npos) << b;
    EXPECT_NE(b.find("Choose Client:"), std::string::npos);
    EXPECT_NE(b.find("You have successfully logged in as user \"alice\". Before proceeding you "
                     "need to choose a client."),
              std::string::npos)
        << b;
    // This host's client and, for a browser on this host, the one with
    // no host; not another host's, not another user's.
    EXPECT_NE(b.find("<Option selected value=\"ws1\">"), std::string::npos) << b;
    EXPECT_NE(b.find("<Option value=\"ws&lt;4&gt;\">\nws&lt;4&gt;"), std::string::npos) << b;
    EXPECT_EQ(b.find("ws2"), std::string::npos);
    EXPECT_EQ(b.find("ws3"), std::string::npos);
    EXPECT_EQ(b.find("ws<4>"), std::string::npos);
    EXPECT_NE(b.find("name=\"enterForm\""), std::string::npos);
    EXPECT_NE(b.find("name=\"newClient\""), std::string::npos);
    EXPECT_NE(b.find("Browse Depot"), std::string::npos);
    EXPECT_NE(b.find("<!-- END MULTIUSER PANE -->"), std::string::npos);
    // Each form holds its whole table, or stands in one cell.
    EXPECT_EQ(HtmlNestingFault(b), "") << b;
    StopAll();
    auto clients = server.Received("user-clients");
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0]->Args(), (std::vector<std::string>{"-u", "alice"}));
}

TEST_F(ClientChoice, RefusalTextsAreEscaped)
{
    StartChoice();
    struct Case {
        const char *err, *text;
    } cases[] = {
        {"1", "Client '(not set)' does not exist"},
        {"2", "Only clients owned by 'alice' can be used."},
        {"3", "Clients whose host field is not specified can not be used."},
        {"4", "Invalid client"},
        {"5", "Client '(not set)' can not be used on 'q9&lt;&amp;&gt;host'"},
        {"6", "You are only allowed to use a client whose root begins with "
              "&#x2F;ws&#x2F;&lt;r&gt;"},
        {"7", "You have successfully logged in as user"},
        {"<b>", "You have successfully logged in as user"},
    };
    for (const Case &c : cases) {
        HttpAnswer a = Get(std::string("/?ac=182&err=") + c.err, {kAlice});
        ASSERT_EQ(a.status, 200) << a.raw;
        EXPECT_NE(a.body.find(c.text), std::string::npos) << c.err << "\n" << a.body;
        EXPECT_EQ(a.body.find("q9<&>host"), std::string::npos) << c.err;
        EXPECT_EQ(a.body.find("<r>"), std::string::npos) << c.err;
    }
}

// A browser on another host is pointed to the notes on working remotely
// further down this very page: the link is the page's own address as a
// browser requests it back, its escapes kept.
TEST_F(ClientChoice, RemoteNotesLinkToThisPage)
{
    StartChoice();
    HttpAnswer a = GetFrom("127.0.0.2", "/@md=d@//depot/a%20b\\c/?ac=182", {kAlice});
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_NE(a.body.find("<a href=\"/@md=d@//depot/a%20b%5Cc/?ac=182#remote\">See notes below "
                          "on working remotely."),
              std::string::npos)
        << a.body;
}

TEST(ClientChoiceNames, NewClientNames)
{
    struct Case {
        const char *name;
        bool ok;
    } cases[] = {
        {"ws1", true},       {"my.client_2", true}, {"", false},     {"-x", false},
        {"a/b", false},      {"a\\b", false},       {"a..b", false}, {"..", false},
        {"with blank", false}, {"tab\tx", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(q9wMultiUserPane::IsNewClientName(StrRef(c.name)), c.ok) << c.name;
}

TEST_F(ClientChoice, PageBuildsItsDomInChromium)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(server.StartModel(Fixture("none")));
    ASSERT_TRUE(StartWeb({"-M", "-a", "-H", kHost}));
    BrowserPage page = Chromium::DumpDom(Url("/?ac=182&err=5"));
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_FALSE(page.ScriptError()) << page.ConsoleText();
    EXPECT_NE(page.dom.find("name=\"enterForm\""), std::string::npos) << page.dom;
    EXPECT_NE(page.dom.find("can not be used on"), std::string::npos) << page.dom;
}

} // namespace
