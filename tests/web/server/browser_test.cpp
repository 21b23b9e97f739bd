// Pages served by the real q9web, loaded in headless Chromium: each must
// build the DOM it is expected to build, with no script error on the
// console. Every page of the system joins the table below as it lands.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolsbrowser.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/webharness.h"

namespace {

void ExpectLoaded(const BrowserPage &page)
{
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_FALSE(page.ScriptError()) << page.ConsoleText();
}

// The helper itself: an uncaught error is seen, and a clean page is clean.
TEST(ChromiumHelper, SeesScriptErrors)
{
    BrowserPage broken = Chromium::DumpDom(
        "data:text/html,<p id=x>before</p><script>document.getElementById('x').textContent="
        "'after';undefinedFunction();</script>");
    ASSERT_TRUE(broken.loaded) << broken.error;
    EXPECT_TRUE(broken.ScriptError()) << broken.log;
    EXPECT_NE(broken.dom.find("<p id=\"x\">after</p>"), std::string::npos) << broken.dom;

    BrowserPage clean = Chromium::DumpDom("data:text/html,<p id=x>before</p><script>"
                                          "document.getElementById('x').textContent='after';"
                                          "</script>");
    ASSERT_TRUE(clean.loaded) << clean.error;
    EXPECT_FALSE(clean.ScriptError()) << clean.ConsoleText();
    EXPECT_NE(clean.dom.find("<p id=\"x\">after</p>"), std::string::npos) << clean.dom;
}

// A socket on a free loopback port that listens (or not) and accepts no
// connection; the port is the test's while it is open.
class DeadPort {
  public:
    explicit DeadPort(bool listening)
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (fd >= 0 && bind(fd, (sockaddr *)&a, sizeof a) == 0 &&
            getsockname(fd, (sockaddr *)&a, &length) == 0 && (!listening || listen(fd, 8) == 0))
            port = ntohs(a.sin_port);
    }
    ~DeadPort()
    {
        if (fd >= 0)
            close(fd);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

    int fd = -1;
    int port = 0;
};

// A page that cannot load says why, and the browser serves the next page.
TEST(ChromiumHelper, ARefusedPageFailsAndTheBrowserStays)
{
    BrowserPage before = Chromium::DumpDom("data:text/html,<p>up</p>");
    ASSERT_TRUE(before.loaded) << before.error;
    int starts = DevToolsBrowser::Shared().Starts();

    DeadPort nobody(false);
    ASSERT_NE(nobody.port, 0);
    BrowserPage refused = Chromium::DumpDom(nobody.Url());
    EXPECT_FALSE(refused.loaded);
    EXPECT_NE(refused.error.find("ERR_CONNECTION_REFUSED"), std::string::npos) << refused.error;

    BrowserPage after = Chromium::DumpDom("data:text/html,<p>still up</p>");
    ASSERT_TRUE(after.loaded) << after.error;
    EXPECT_NE(after.dom.find("<p>still up</p>"), std::string::npos) << after.dom;
    EXPECT_EQ(DevToolsBrowser::Shared().Starts(), starts);
}

// A page that never loads fails at its limit; the next page gets a fresh
// browser.
TEST(ChromiumHelper, APageThatNeverLoadsFailsAtItsLimit)
{
    BrowserPage before = Chromium::DumpDom("data:text/html,<p>up</p>");
    ASSERT_TRUE(before.loaded) << before.error;
    int starts = DevToolsBrowser::Shared().Starts();

    DeadPort silent(true);
    ASSERT_NE(silent.port, 0);
    BrowserPage hung = Chromium::DumpDom(silent.Url(), 3000);
    EXPECT_FALSE(hung.loaded);
    EXPECT_NE(hung.error.find("did not answer within 3000 ms"), std::string::npos) << hung.error;

    BrowserPage after = Chromium::DumpDom("data:text/html,<p>still up</p>");
    ASSERT_TRUE(after.loaded) << after.error;
    EXPECT_EQ(DevToolsBrowser::Shared().Starts(), starts + 1);
}

// Every page of the program opens in the one browser; the pages of one
// server share a context, but what one page stores, the next one does not
// find.
class BrowserHelper : public WebHarness {};

TEST_F(BrowserHelper, PagesShareTheBrowserButNotWhatTheyStore)
{
    ASSERT_TRUE(Start(kRecentChanges));
    const std::string page = Url("/@ra=s@//depot/?ac=83");
    DevToolsPage first = DevToolsPage::Load(
        page, "document.cookie = 'probe=1; path=/'; localStorage.setItem('probe', '1');"
              " document.cookie + '|' + localStorage.getItem('probe')");
    ASSERT_TRUE(first.loaded) << first.error;
    EXPECT_NE(first.value.find("probe=1|1"), std::string::npos) << first.value;
    int starts = DevToolsBrowser::Shared().Starts();

    DevToolsPage second =
        DevToolsPage::Load(page, "document.cookie + '|' + localStorage.getItem('probe')");
    ASSERT_TRUE(second.loaded) << second.error;
    EXPECT_EQ(second.value.find("probe=1"), std::string::npos) << second.value;
    EXPECT_NE(second.value.find("|null"), std::string::npos) << second.value;
    EXPECT_EQ(DevToolsBrowser::Shared().Starts(), starts);
}

// The images a server allows to be kept are fetched on its first page
// only; a new server's pages fetch their own.
TEST_F(BrowserHelper, AServersImagesAreFetchedOnceAndNotTakenForTheNextServer)
{
    // How many of the page's images came over the network.
    const char *fetched =
        "String(performance.getEntriesByType('resource').filter(function (e) {"
        " return e.initiatorType == 'img' && e.transferSize > 0; }).length)";
    const std::string page = "/@ra=s@//depot/?ac=83";
    ASSERT_TRUE(Start(kRecentChanges));
    DevToolsPage first = DevToolsPage::Load(Url(page), fetched);
    ASSERT_TRUE(first.loaded) << first.error;
    EXPECT_GT(std::stoi(first.value), 0);
    DevToolsPage second = DevToolsPage::Load(Url(page), fetched);
    ASSERT_TRUE(second.loaded) << second.error;
    EXPECT_EQ(second.value, "0");

    StopAll();
    ASSERT_TRUE(Start(kRecentChanges));
    DevToolsPage next = DevToolsPage::Load(Url(page), fetched);
    ASSERT_TRUE(next.loaded) << next.error;
    EXPECT_GT(std::stoi(next.value), 0);
}

struct PageCase {
    const char *name;
    std::vector<std::string> args;
    const char *target;
    // What the DOM must hold, and must not.
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

std::ostream &operator<<(std::ostream &out, const PageCase &c) { return out << c.name; }

const PageCase kPages[] = {
    {"first_page",
     {"-a"},
     "/@ra=s&M=c@//depot/?ac=83",
     {"<td valign=\"top\" class=\"recent_activity\">",
      ">11</a>",
      "the &lt;em&gt;twelfth&lt;/em&gt;",
      // Written by the command log's scripts.
      "<div id=\"showhideBlock9\">",
      "<div id=\"hideBlockIcon9\">",
      "<span class=\"copyright\">",
      ">Permalink</a>"},
     {"<em>"}},
    {"command_bar",
     {"-a"},
     "/@rc=s@//depot/?ac=83",
     {"<input type=\"text\" name=\"q9\" value=\"\" size=\"80\">",
      "<label for=\"taggedxml\">XML</label>"},
     {}},
    {"error_page",
     {"-a"},
     "/x?ac=100&arg=%3Cimg%20src=x%20onerror=alert(1)%3E",
     {"<title>Q9Web - Error - ", "<!-- BEGIN ERROR CONTENT -->",
      "Command &lt;img src=x onerror=alert(1)&gt; currently not supported."},
     {"<img src=\"x\""}},
    {"diff_page_script_in_old_msie_mode",
     {"-a", "-J", "2"},
     "/@md=d@//depot/a.c?ac=19&rev1=1&rev2=2",
     {"function msie6hack(mtop)", "function check4np(e)"},
     {}},
    {"popup_page_script", {"-a"}, "/@md=d@//depot/?ac=193", {"function showPopup("}, {}},
    // A folder address is redirected to its page; the browser follows.
    {"folder_url_redirected",
     {"-a"},
     "/@ra=s@//depot/",
     {"<td valign=\"top\" class=\"recent_activity\">", "<span class=\"copyright\">"},
     {}},
};

class BrowserPages : public WebHarness, public ::testing::WithParamInterface<PageCase> {};

TEST_P(BrowserPages, BuildWithoutScriptErrors)
{
    const PageCase &c = GetParam();
    ASSERT_TRUE(Start(kRecentChanges, c.args));
    BrowserPage page = Chromium::DumpDom(Url(c.target));
    ExpectLoaded(page);
    EXPECT_NE(page.dom.find("</html>"), std::string::npos) << page.dom;
    for (const std::string &p : c.present)
        EXPECT_NE(page.dom.find(p), std::string::npos) << "missing " << p << "\n" << page.dom;
    for (const std::string &a : c.absent)
        EXPECT_EQ(page.dom.find(a), std::string::npos) << "holds " << a;
}

INSTANTIATE_TEST_SUITE_P(Pages, BrowserPages, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<PageCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
