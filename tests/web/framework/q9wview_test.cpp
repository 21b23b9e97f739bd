// The page frame of q9wView over a real browser connection (and, where
// the page talks to the server, the test server): the order of its
// parts, the login cookie by mode, server level and browser, the command
// log, the sections, the remote symlink refusal, and the permalink.
#include "web/framework/q9wview.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "client/clientuser.h"
#include "sys/timer.h"
#include "tests/client/clienttest.h"
#include "tests/lib/browserrequest.h"
#include "tests/lib/httpanswer.h"
#include "tests/lib/testserver.h"
#include "web/framework/q9whtml.h"
#include "web/server/q9wcookies.h"
#include "web/server/q9wrequest.h"
#include "web/server/securityletters.h"

namespace {

const char kChanges[] = "command changes\n"
                        "    send client-FstatInfo change=7 time=1300000000 user=ann desc=seven\n"
                        "command info\n"
                        "    send client-OutputInfo data=hello level=0\n";

// A page class with a body that marks its place and, when asked, runs a
// command through the request (so that the command log has a line).
class MarkedView : public q9wView {
  public:
    explicit MarkedView(q9wRequest *r, bool run = false) : q9wView(r), runCommand(run)
    {
        windowTitle.Set("Marked <page>");
    }
    void Body() override
    {
        if (runCommand) {
            ClientUser quiet;
            Error e;
            request->Connect(&e);
            request->AddArg(StrRef("-s"));
            request->CommandRunner("info", 0, nullptr, &pane);
            request->EndCommand();
        }
        Send(StrRef("<tr><td>BODY-MARK</td></tr>\n"));
    }

  private:
    class Pane : public ClientUser {
      public:
        void OutputInfo(char, const char *) override {}
    } pane;
    bool runCommand;
};

std::unique_ptr<BrowserRequest> Browser(const std::string &url, const std::string &port = "",
                                        const std::string &from = "127.0.0.1",
                                        const std::string &host = "web:8080")
{
    std::string head = "GET " + url + " HTTP/1.0\r\n";
    if (!host.empty())
        head += "Host: " + host + "\r\n";
    std::unique_ptr<BrowserRequest> b(new BrowserRequest(head + "\r\n", {}, from));
    if (!port.empty())
        b->api.SetPort(port.c_str());
    b->api.SetUser("alice");
    b->api.SetClient("ws");
    b->api.SetPassword("s3cret");
    return b;
}

// The positions of the marks in text, in order; a test failure names the
// first one missing or out of place.
void ExpectInOrder(const std::string &text, const std::vector<std::string> &marks)
{
    size_t at = 0;
    for (const std::string &m : marks) {
        size_t found = text.find(m, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << m << "\n" << text;
        at = found + m.size();
    }
}

TEST(View, FrameInOrder)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(kChanges));
    auto b = Browser("/@ra=s&rc=s@//depot/?ac=83", server.Address());
    ASSERT_TRUE(b->Build());
    Error e;
    (*b)->Connect(&e);
    ASSERT_FALSE(e.Test()) << clienttest::Fmt(e);
    MarkedView(&b->Get()).Display();
    std::string page = b->Answer();
    ASSERT_TRUE(server.Stop());

    ExpectInOrder(page, {"HTTP/1.0 200 OK\r\n",
                         "Server: Q9Web/2012.1/FREEBSD70X86/538104\r\n",
                         "X-Frame-Options: SAMEORIGIN\r\n",
                         "X-Content-Type-Options: nosniff\r\n",
                         // No login cookie: no password of the browser's own is
                         // on the connection (see LoginCookieRules).
                         "Content-Type: text/html; charset=utf-8 \r\n\r\n<!DOCTYPE HTML",
                         "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\" />\n"
                         "<Title>Q9Web - Marked &lt;page&gt; - web:8080</Title>\n",
                         "<script type=\"text/javascript\">",
                         "  <Style type=\"text/css\">",
                         "  <Base href=\"http://web:8080/@",
                         "<link rel=\"shortcut icon\" href=\"http://web:8080/favicon.ico\"",
                         "</Head>\n",
                         "<Body bgcolor=\"#ffffff\" leftmargin=\"0\" topmargin=\"0\" "
                         "marginwidth=\"0\" marginheight=\"0\" onClick=\"hideMenu()\">\n",
                         "<Table Border=\"0\" Width=\"100%\" Cellpadding=\"0\" Cellspacing=\"1\">",
                         "<!-- BEGIN RAW Q9 CMDS PANE -->",
                         "<!-- BEGIN UPDATE PANE -->",
                         ">7</a>",
                         "<!-- END UPDATE PANE -->",
                         "height=\"5\" width=\"0\"",
                         "BODY-MARK",
                         "/grayPixelIcon?ac=20",
                         "<span class=\"copyright\">",
                         ">Permalink</a>",
                         "</Table>\n<br>\n<br>\n<br>\n<br>\n<br>\n<br>\n<br>\n<br>\n<br>\n"
                         "</Body>\n</Html>\n"});
    EXPECT_EQ(HttpAnswer::Parse(page).HeaderCount("set-cookie"), 0);
    EXPECT_TRUE(HttpAnswer::Parse(page).HeadLinesWellFormed());
    // The bar asked for the five latest changes under the folder.
    auto changes = server.Received("user-changes");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->Args(), (std::vector<std::string>{"-m", "5", "-s", "submitted",
                                                            "//depot/..."}));
}

TEST(View, BarsOnlyWhereTheStateAsks)
{
    struct Case {
        const char *url;
        const char *from;
        int secFlags;
        bool commandBar;
        bool onClick;
    } cases[] = {
        {"/@md=d@//depot/?ac=83", "127.0.0.1", 0, false, true},
        {"/@rc=s@//depot/?ac=83", "127.0.0.1", 0, true, true},
        {"/@rc=y@//depot/?ac=83", "127.0.0.1", 0, false, true},
        {"/@rc=s@//depot/?ac=83", "127.0.0.2", 0, true, true},
        // r: raw commands only from this host.
        {"/@rc=s@//depot/?ac=83", "127.0.0.2", Sec::NoRawCommands, false, true},
        {"/@rc=s@//depot/?ac=83", "127.0.0.1", Sec::NoRawCommands, true, true},
        {"/@thx=1@//depot/?ac=83", "127.0.0.1", 0, false, false},
    };
    for (const Case &c : cases) {
        auto b = Browser(c.url, "", c.from);
        b->modes.secFlags = c.secFlags;
        ASSERT_TRUE(b->Build());
        q9wView(&b->Get()).Display();
        std::string page = b->Answer();
        EXPECT_EQ(page.find("BEGIN RAW Q9 CMDS PANE") != std::string::npos, c.commandBar)
            << c.url << " from " << c.from;
        EXPECT_EQ(page.find("onClick=\"hideMenu()\"") != std::string::npos, c.onClick) << c.url;
        // Without "ra=s" no bar runs a command (no server was named).
        EXPECT_EQ(page.find("UPDATE PANE"), std::string::npos);
    }
}

// The login cookie by user, server level, browser place and mode. A
// cookie that is set is sealed: it opens to the user and the browser's
// own ticket. A request without the browser's own secret (an image, the
// site icon, a page let through without credentials) or at a level that
// takes no secret leaves the browser's cookie alone: no Set-Cookie line.
TEST(View, LoginCookieRules)
{
    clienttest::ScopedEnv env;
    Error keyError;
    ASSERT_TRUE(q9wLoginCookie::MakeKey(&keyError));
    TestServer level17(Q9_SOURCE_DIR), level33(Q9_SOURCE_DIR);
    ASSERT_TRUE(level17.Start("protocol server2=17\n" + std::string(kChanges)));
    ASSERT_TRUE(level33.Start("protocol server2=33\n" + std::string(kChanges)));
    enum Expect { None, Removed, Persistent, Session };
    struct Case {
        const char *what;
        const char *user;
        TestServer *server; // null: no command ran, level 0
        const char *from;
        int noAuth;
        int https;
        const char *target; // path and query
        Expect expect;
        const char *secret;  // the connection's password or ticket
        int browserSecret;   // it is the browser's own
    } cases[] = {
        {"help page", "alice", &level33, "127.0.0.1", 0, 0, "//depot/?ac=21", None, "s3cret", 1},
        {"image", "alice", &level33, "127.0.0.1", 0, 0, "/clearpixelIcon?ac=20", None, "s3cret",
         1},
        {"image, multi-user", "@", &level33, "127.0.0.1", 0, 0, "/clearpixelIcon?ac=20", None,
         "", 0},
        {"site icon", "alice", &level33, "127.0.0.1", 0, 0, "/favicon.ico", None, "s3cret", 1},
        {"placeholder user", "@", &level33, "127.0.0.1", 0, 0, "//depot/?ac=83", Removed, "", 0},
        {"ticket server, local", "alice", &level33, "127.0.0.1", 0, 0, "//depot/?ac=83",
         Persistent, "s3cret", 1},
        {"ticket server, remote", "alice", &level33, "127.0.0.2", 0, 0, "//depot/?ac=83", Session,
         "s3cret", 1},
        {"ticket server, no secret of the browser's", "alice", &level33, "127.0.0.1", 0, 0,
         "//depot/?ac=83", None, "host-pw", 0},
        {"ticket server, empty secret", "alice", &level33, "127.0.0.1", 0, 0, "//depot/?ac=83",
         None, "", 1},
        {"ticket server, no authentication", "alice", &level33, "127.0.0.1", 1, 0,
         "//depot/?ac=83", Removed, "s3cret", 0},
        {"password server, local", "alice", &level17, "127.0.0.1", 0, 0, "//depot/?ac=83", None,
         "s3cret", 1},
        {"password server, remote", "alice", &level17, "127.0.0.2", 0, 0, "//depot/?ac=83",
         Removed, "s3cret", 1},
        {"no level yet, local", "alice", nullptr, "127.0.0.1", 0, 0, "//depot/?ac=83", None,
         "s3cret", 1},
        // A server that never said its level (unreachable, or gone): the
        // browser's login is kept as it is, also for a remote browser.
        {"no level yet, remote", "alice", nullptr, "127.0.0.2", 0, 0, "//depot/?ac=83", None,
         "s3cret", 1},
        {"https: every browser is remote", "alice", &level33, "127.0.0.1", 0, 1, "//depot/?ac=83",
         Session, "s3cret", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string url = c.target[0] == '/' && c.target[1] != '/' ? std::string(c.target)
                                                                    : "/@md=d@/" + std::string(c.target);
        auto b = Browser(url, c.server ? c.server->Address() : "", c.from);
        b->api.SetUser(c.user);
        b->api.SetPassword(c.secret);
        b->modes.noAuth = c.noAuth;
        b->modes.https = c.https;
        ASSERT_TRUE(b->Build());
        (*b)->browserSecret = c.browserSecret;
        if (c.server) {
            Error e;
            (*b)->Connect(&e);
            ASSERT_FALSE(e.Test()) << clienttest::Fmt(e);
            ClientUser quiet;
            (*b)->CommandRunner("changes", 0, nullptr, &quiet);
            (*b)->EndCommand();
        }
        q9wView(&b->Get()).Display();
        int ignored = (*b)->ignoreBrowserAuth;
        HttpAnswer page = HttpAnswer::Parse(b->Answer());
        // Help pages, images and the site icon do not look at the cookie.
        std::string t(c.target);
        bool untouched = t.find("?ac=21") != std::string::npos ||
                         t.find("?ac=20") != std::string::npos || t == "/favicon.ico";
        EXPECT_EQ(ignored,
                  c.server == &level33 && std::string(c.user) != "@" && !untouched ? 1 : 0);
        const std::string *cookie = page.Header("set-cookie");
        if (c.expect == None) {
            EXPECT_EQ(cookie, nullptr);
            EXPECT_NE(page.raw.find("Content-Type: text/html; charset=utf-8 \r\n\r\n<!DOCTYPE"),
                      std::string::npos);
            continue;
        }
        ASSERT_NE(cookie, nullptr);
        EXPECT_EQ(page.HeaderCount("set-cookie"), 1);
        EXPECT_EQ(cookie->compare(0, 8, "Q9W8080="), 0) << *cookie;
        EXPECT_EQ(cookie->find("s3cret"), std::string::npos) << *cookie;
        EXPECT_EQ(cookie->find("; Secure") != std::string::npos, c.https == 1) << *cookie;
        if (c.expect == Removed) {
            const std::string removed = "Q9W8080=; expires=Fri, 1-Dec-1999 23:59:59 GMT; path=/";
            EXPECT_EQ(cookie->compare(0, removed.size(), removed), 0) << *cookie;
            continue;
        }
        EXPECT_FALSE(HttpAnswer::RemovesCookie(*cookie)) << *cookie;
        EXPECT_EQ(cookie->find("expires=") != std::string::npos, c.expect == Persistent)
            << *cookie;
        std::string value = cookie->substr(8, cookie->find(';') - 8);
        StrBuf user, secret;
        MicroTime now;
        MicroTime::Now(now);
        ASSERT_TRUE(q9wLoginCookie::Open(StrRef("8080"), StrRef(value.c_str()), now.seconds, user,
                                         secret))
            << value;
        EXPECT_EQ(clienttest::S(user), c.user);
        EXPECT_EQ(clienttest::S(secret), c.secret);
    }
    EXPECT_TRUE(level17.Stop());
    EXPECT_TRUE(level33.Stop());
    q9wLoginCookie::DropKey();
}

TEST(View, CommandLogAndSections)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(kChanges));
    struct Case {
        const char *state;
        bool log;      // the command log is shown
        bool block;    // inside its collapsible block
        bool copyright;
    } cases[] = {
        {"M=c", true, true, true},
        {"M=bc&X=h", true, false, true},
        {"md=d", false, false, true},
        // Named sections: not all of them, so no command log.
        {"M=c&sho=copy", false, false, true},
        // Without the copy section the footer only closes the frame.
        {"M=c&sho=title", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        auto b = Browser(std::string("/@") + c.state + "@//depot/a.c?ac=22", server.Address());
        ASSERT_TRUE(b->Build());
        MarkedView(&b->Get(), true).Display();
        std::string page = b->Answer();
        EXPECT_EQ(page.find("q9 info -s<br>") != std::string::npos, c.log);
        EXPECT_EQ(page.find("Q9 Command Log") != std::string::npos, c.block);
        EXPECT_EQ(page.find("<div id=\"showhideBlock9\">") != std::string::npos, c.block);
        EXPECT_EQ(page.find("class=\"copyright\"") != std::string::npos, c.copyright);
        EXPECT_EQ(page.find("Permalink") != std::string::npos, c.copyright);
        EXPECT_EQ(page.substr(page.size() - 25), "</Table>\n</Body>\n</Html>\n");
    }
    ASSERT_TRUE(server.Stop());
}

// A remote browser in workspace mode gets no page for a symbolic link,
// unless the security flag L allows it.
TEST(View, RemoteSymlinkRefusal)
{
    clienttest::TempDir dir;
    std::string target = dir.path + "/target.txt", link = dir.path + "/link.txt";
    FILE *f = fopen(target.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    struct Case {
        std::string path;
        const char *from;
        int secFlags;
        bool refused;
    } cases[] = {
        {link, "127.0.0.2", 0, true},
        {link + "/", "127.0.0.2", 0, true},
        {link, "127.0.0.1", 0, false},
        {link, "127.0.0.2", Sec::Symlinks, false},
        {target, "127.0.0.2", 0, false},
    };
    for (const Case &c : cases) {
        auto b = Browser("/@md=w@/" + c.path + "?ac=22", "", c.from);
        b->modes.secFlags = c.secFlags;
        ASSERT_TRUE(b->Build());
        ASSERT_EQ((*b)->mode, 2);
        q9wView(&b->Get()).Display();
        std::string page = b->Answer();
        const char refusal[] = "</Title>\nA Symlink may not be viewed by a remote browser.";
        if (c.refused) {
            EXPECT_EQ(page.substr(page.size() - sizeof refusal + 1), refusal) << c.path;
        } else {
            EXPECT_EQ(page.find("A Symlink"), std::string::npos) << c.path << " " << c.from;
            EXPECT_NE(page.find("</Html>"), std::string::npos);
        }
    }
}

TEST(View, ShowErrorEscapes)
{
    auto b = Browser("/@md=d@//depot/?ac=83");
    ASSERT_TRUE(b->Build());
    q9wView view(&b->Get());
    view.ShowError("<b>no</b> \"such\" file");
    view.ShowErrorText("<b>made here</b>");
    EXPECT_EQ(b->Answer(), "<Font color=\"red\">\n&lt;b&gt;no&lt;&#x2F;b&gt; &quot;such&quot; "
                           "file\n</Font>\n<Font color=\"red\">\n<b>made here</b>\n</Font>\n");
}

// The permalink's URL: the state block kept, trimmed or dropped by action
// code, and the cache-busting and folder arguments removed.
TEST(View, PermalinkUrls)
{
    struct Case {
        const char *url;
        int viewer;
        const char *out;
    } cases[] = {
        // Diff pages keep their d-arguments only.
        {"/@md=d&dw=c&cd=//depot/&c=a1@//depot/a.c?ac=19&rev1=1", 0,
         "/@dw=c@//depot/a.c?ac=19&rev1=1"},
        {"/@md=d&cd=//depot/@//depot/a.c?ac=19", 0, "/depot/a.c?ac=19"},
        {"/@md=d&dc=1&dl=u@//depot/a.c?ac=126", 0, "/depot/a.c?ac=126"},
        {"/@md=d&dw=b@//depot/a.c?ac=126", 0, "/@dw=b@//depot/a.c?ac=126"},
        // The file page keeps the depot mode, without c, cd and cdf.
        {"/@md=d&cd=//depot/&cdf=//depot/a.c&c=x1@//depot/a.c?ac=22", 0,
         "/@md=d@//depot/a.c?ac=22"},
        {"/@md=c&cd=//depot/@//depot/a.c?ac=22", 0, "/depot/a.c?ac=22"},
        {"/@md=c&cd=//depot/@//depot/a.c?ac=22", 1, "/@md=c@//depot/a.c?ac=22"},
        {"/@md=c&rt=s@//depot/?ac=83", 0, "/@md=c&rt=s@//depot/?ac=83"},
        {"/@md=w@/home/u/?ac=83", 0, "/@md=w@/home/u/?ac=83"},
        {"/@md=c&po=h@//depot/?ac=83", 0, "/@md=c&po=h@//depot/?ac=83"},
        // Jobs and line numbers keep their one argument.
        {"/@md=d&jf=y&x=1@job000012?ac=111", 0, "/@jf=y@job000012?ac=111"},
        {"/@md=d@job000012?ac=111", 0, "/job000012?ac=111"},
        {"/@md=d&lno=y@//depot/a.c?ac=64", 0, "/@lno=y@//depot/a.c?ac=64"},
        // Labels lose "&lfl=2" after the block, and the block.
        {"/@md=d@//depot/?ac=127&lfl=2&x=1", 0, "/depot/?ac=127&x=1"},
        // A client or pattern, thumbnails off or a page size keep it.
        {"/@md=d&cl=ws&c=zz@//depot/?ac=43", 0, "/@md=d&cl=ws@//depot/?ac=43"},
        {"/@md=d&pat=*.c@//depot/?ac=43", 0, "/@md=d&pat=*.c@//depot/?ac=43"},
        {"/@md=c&thx=1@//depot/?ac=10", 0, "/@md=c&thx=1@//depot/?ac=10"},
        // An argument at the start of the block stays.
        {"/@c=1&thx=1@//x?ac=22", 0, "/@c=1&thx=1@//x?ac=22"},
        // Any other page drops it; "&mu=" goes everywhere.
        {"/@md=d@//depot/?ac=43&mu=12&x=1", 0, "/depot/?ac=43&x=1"},
        {"/depot/a.c?ac=22&mu=3", 0, "/depot/a.c?ac=22"},
        {"/depot/a.c?ac=22", 0, "/depot/a.c?ac=22"},
        {"/@unclosed?ac=22", 0, "/@unclosed?ac=22"},
    };
    for (const Case &c : cases) {
        auto b = Browser(c.url);
        b->modes.viewerMode = c.viewer;
        ASSERT_TRUE(b->Build());
        q9wView view(&b->Get());
        StrBuf url(c.url);
        view.CanonicalUrl((*b)->action, url);
        EXPECT_EQ(clienttest::S(url), c.out) << c.url;
    }
}

TEST(View, PermalinkCell)
{
    struct Case {
        const char *url;
        const char *host;
        int https;
        const char *link; // null: no cell
    } cases[] = {
        {"/@md=d&cd=//depot/@//depot/a.c?ac=22", "web:8080", 0,
         "<a href=\"http://web:8080/@md=d@//depot/a.c?ac=22\">Permalink</a>"},
        {"/@md=d@//depot/a.c?ac=22", "localhost:8080", 1,
         "<a href=\"https://clienthost:8080/@md=d@//depot/a.c?ac=22\">Permalink</a>"},
        {"/@md=d@//depot/a.c?ac=199", "web:8080", 0, nullptr},
        // The received address as a browser requests it back: its escapes
        // kept, a backslash, a blank and a high byte escaped.
        {"/@md=d@//depot/a%20b\\c d\xC3\xA9.c?ac=22", "web:8080", 0,
         "<a href=\"http://web:8080/@md=d@//depot/a%20b%5Cc%20d%c3%a9.c?ac=22\">Permalink</a>"},
    };
    for (const Case &c : cases) {
        auto b = Browser(c.url, "", "127.0.0.1", c.host);
        b->api.SetHost("clienthost");
        b->modes.https = c.https;
        ASSERT_TRUE(b->Build());
        q9wView view(&b->Get());
        view.Permalink((*b)->action);
        std::string cell = b->Answer();
        if (!c.link) {
            EXPECT_EQ(cell, "") << c.url;
            continue;
        }
        EXPECT_NE(cell.find(std::string("<td valign=\"top\" align=\"right\" class=\"permalink\">\n") +
                            c.link),
                  std::string::npos)
            << cell;
    }
}

// A quote in the received URL cannot leave the permalink's attribute: the
// address is written as a browser requests it, the quote escaped.
TEST(View, PermalinkStaysInItsAttribute)
{
    auto b = Browser("/depot/a\"onmouseover=\"alert(1)?ac=22");
    ASSERT_TRUE(b->Build());
    q9wView view(&b->Get());
    view.Permalink(22);
    std::string cell = b->Answer();
    EXPECT_EQ(cell.find("a\"onmouseover"), std::string::npos) << cell;
    EXPECT_NE(cell.find("/depot/a%22onmouseover=%22alert(1)?ac=22\">Permalink</a>"),
              std::string::npos)
        << cell;
}

} // namespace
