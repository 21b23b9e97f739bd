// The Information page through the real q9web: the application rows, the
// server's info fields in their order, the start-up flags explained for
// a browser on this machine (never the -P password, every value escaped)
// and withheld from other browsers unless the security flag F is given;
// then the page in Chromium.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/options.h"
#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/webharness.h"
#include "tests/web/browse/ownaddress.h"
#include "tests/web/session/alicedepot.h"
#include "web/framework/q9whtml.h"
#include "web/server/q9wstrbuf.h"
#include "web/session/q9waboutview.h"

namespace {

bool Has(const std::string &text, const std::string &part)
{
    // An empty part is found in every text, so a caller has to pass a real string for the check to
    // mean anything.
    return text.find(part) != std::string::npos;
}

// A text as the page's escaper writes it.
std::string Escaped(const char *text)
{
    // Expected values go through the product's own escaper, so these checks don't depend on how it
    // spells an entity. The return builds a std::string before the buffer is destroyed.
    q9wStrBuf e;
    e.HtmlEscape(StrRef(text), 0, 0);
    return e.Text();
}

class AboutPage : public WebHarness {
  protected:
    // Returns void because the ASSERT macros leave the function with a plain return. The model
    // depot is started first, then the web server with the given start-up flags.
    void StartWith(const std::vector<std::string> &args)
    {
        std::string why;
        ASSERT_TRUE(server.StartModel(kAliceDepot, &why)) << why;
        ASSERT_TRUE(StartWeb(args));
    }
    // The answer to a browser connecting from this host's network
    // address (not a local browser); empty when there is none.
    std::string FromNetwork(const std::string &target)
    {
        std::string own = OwnNetworkAddress();
        if (own.empty())
            return "";
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, own.c_str(), &a.sin_addr);
        // Copied before the port is set, so the local address keeps port 0 and the system picks a
        // free one, while the target gets the web server's port.
        sockaddr_in to = a;
        to.sin_port = htons(web.Port());
        // Binding to the network address makes the server see it as the peer. A refused bind or
        // connect gives the same empty answer as a missing address, on which the callers skip.
        if (bind(fd, (sockaddr *)&a, sizeof a) < 0 || connect(fd, (sockaddr *)&to, sizeof to) < 0) {
            close(fd);
            return "";
        }
        std::string host = own + ":" + std::to_string(web.Port());
        WebProcess::SendAll(fd, "GET " + target + " HTTP/1.0\r\nHost: " + host + "\r\n\r\n");
        std::string answer = web.ReadAnswer(fd);
        close(fd);
        return answer;
    }
};

TEST_F(AboutPage, LocalBrowserSeesTheFlagsExplained)
{
    // The values are chosen to be awkward: markup in the password and in the filter, and a
    // security string that puts the invalid letter Z between the valid B and q.
    StartWith({"-a", "-u", "alice", "-c", "alice-ws", "-P", "pa<ss>wd", "-s", "BZq", "-d",
               "//depot/<b>x</b>", "-T", "fs"});
    HttpAnswer a = Get("/?ac=151", {"User-Agent: Agent <script>x</script>"});
    ASSERT_EQ(a.status, 200) << a.raw;
    std::string version = std::string("Q9Web/") + q9wHtml::kRelease + "/" + q9wHtml::kPlatform +
                          "/" + q9wHtml::kBuild;
    // Each string only has to occur somewhere in the body; this loop doesn't check order. The -p
    // row is expected although the test passes no such flag.
    for (const std::string &s : {
             std::string("<!-- BEGIN ABOUT CONTENT -->"),
             std::string("Information:"),
             version,
             std::string("Standard (enabled sync/edit/add/delete etc.); single user"),
             Escaped("Agent <script>x</script>"),
             std::string("User name:"),
             std::string("Client name:"),
             std::string("Startup Flags:"),
             std::string("-a "),
             std::string("-P ********"),
             std::string("-p " + server.Address()),
             std::string("Quorvant server port number"),
             std::string("B = Allow unowned clients<br><font color=\"#FF0000\">Z = ignored - "
                         "invalid flag</font><br>q = Link directly to file from Path Browser "
                         "page</td>"),
             "-d " + Escaped("//depot/<b>x</b>"),
             "Default file filter " + Escaped("//depot/<b>x</b>"),
             std::string("Show only the indicated tabs"),
             std::string("<!-- END ABOUT CONTENT -->"),
             std::string("serverinfo?ac=21"),
         })
        EXPECT_TRUE(Has(a.body, s)) << s << "\n" << a.body;
    // The password must be missing in both its raw and its escaped form, since escaping it would
    // still reveal it. The other two strings would be live markup from the User-Agent and the -d
    // value.
    for (const char *s : {"pa<ss>wd", "pa&lt;ss&gt;wd", "<script>x", "<b>x</b>"})
        EXPECT_FALSE(Has(a.body, s)) << s;
    // The server's fields keep their order.
    EXPECT_LT(a.body.find("User name:"), a.body.find("Client name:"));
    EXPECT_LT(a.body.find("Client name:"), a.body.find("Server version:"));
}

TEST_F(AboutPage, OtherBrowsersSeeFlagsOnlyUnderF)
{
    StartWith(kAsAlice);
    std::string answer = FromNetwork("/?ac=151");
    if (answer.empty())
        GTEST_SKIP() << "this host has no network address besides loopback";
    // These two checks show that the page arrived through to its end, so the missing flags below
    // mean they were withheld and not that the request failed.
    EXPECT_TRUE(Has(answer, "Information:")) << answer;
    EXPECT_TRUE(Has(answer, "END ABOUT CONTENT"));
    EXPECT_FALSE(Has(answer, "Startup Flags:"));
}

TEST_F(AboutPage, FlagFShowsThemToOtherBrowsers)
{
    // The request is the same as in the test before, but F among the security letters now lets the
    // flags through to a browser that isn't local.
    StartWith({"-a", "-u", "alice", "-c", "alice-ws", "-s", "F"});
    std::string answer = FromNetwork("/?ac=151");
    if (answer.empty())
        GTEST_SKIP() << "this host has no network address besides loopback";
    EXPECT_TRUE(Has(answer, "Startup Flags:")) << answer;
    EXPECT_TRUE(Has(answer, "F = Show startup flags"));
}

TEST_F(AboutPage, ViewerMultiUserMode)
{
    StartWith({"-b", "-u", "alice", "-c", "alice-ws"});
    HttpAnswer a = Get("/?ac=151");
    EXPECT_TRUE(Has(a.body, "Viewer (disabled sync/edit/add/delete etc.); single user")) << a.body;
    EXPECT_TRUE(Has(a.body, "Run as browse-only 'Viewer' without authentication"));
}

TEST(AboutFlags, SecurityLettersAndFlagRows)
{
    // The whole text is compared, so line breaks count. A valid letter gets a break only when
    // another follows: "hi" has one between its rows and "a" has none. An invalid letter brings
    // its own closing break, so "x<" ends with one. The invalid letter itself must come out
    // escaped.
    struct Case {
        const char *letters;
        const char *text;
    } cases[] = {
        {"a", "a = Don't allow switching clients"},
        {"x<", "x = Don't show users' email addresses<br><font color=\"#FF0000\">&lt; = ignored - "
               "invalid flag</font><br>"},
        {"hi", "h = Don't allow displaying integration/branching history<br>i = Don't allow "
               "integ"},
    };
    for (const Case &c : cases) {
        // A fresh buffer for each case, since the exact comparison would fail on text left from
        // the one before.
        q9wHtml h;
        q9wAboutPane::SecurityLetters(StrRef(c.letters), h);
        EXPECT_STREQ(h.Text(), c.text) << c.letters;
    }
}

TEST_F(AboutPage, InChromiumNoScriptErrorAndNoBrokenImage)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    StartWith(kAsAlice);
    DevToolsPage page = DevToolsPage::Load(Url("/?ac=151"), DevToolsPage::BrokenImagesScript());
    // Must hold before the checks below, because an empty exception list says nothing about a page
    // that never loaded.
    ASSERT_TRUE(page.loaded) << page.error;
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(page.exceptions.empty()) << page.exceptions.front();
    EXPECT_EQ(page.value.find('\n'), std::string::npos) << "broken images:\n" << page.value;
}

} // namespace

// The hostile fixture: a user name with a quote and a client name with
// markup reach the Information and Settings pages only escaped.
class HostileNames : public WebHarness {};

TEST_F(HostileNames, InformationAndSettingsEscapeThem)
{
    std::string why;
    ASSERT_TRUE(
        server.StartModelFile(std::string(Q9_SOURCE_DIR) + "/tests/data/depots/escaping.txt", &why))
        << why;
    // The quote could end an attribute value early and the tags could become markup in running
    // text, so one name tries both places.
    const std::string client = "ws\"<b>x</b>";
    ASSERT_TRUE(StartWeb({"-a", "-u", "o'neil", "-c", client}));
    HttpAnswer info = Get("/?ac=151");
    ASSERT_EQ(info.status, 200) << info.raw;
    EXPECT_TRUE(Has(info.body, Escaped("o'neil"))) << info.body;
    EXPECT_TRUE(Has(info.body, "-c " + Escaped(client.c_str()))) << info.body;
    EXPECT_FALSE(Has(info.body, "<b>x")) << info.body;

    HttpAnswer settings = Get("/@md=d@//depot/?ac=79");
    ASSERT_EQ(settings.status, 200) << settings.raw;
    // Inside a double-quoted attribute, tags are plain text and only a quote can end the value. So
    // the quote must be written as an entity, while the tags are expected unchanged.
    EXPECT_TRUE(Has(settings.body, "name=\"Client\" value=\"ws&quot;<b>x</b>\"")) << settings.body;
    // A raw quote in the name would cut the value off after ws, which is the string searched for
    // here.
    EXPECT_FALSE(Has(settings.body, "value=\"ws\"")) << settings.body;
}
