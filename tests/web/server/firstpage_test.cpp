// The first pages through the whole road of the real program, against the
// test server: the framed page with its recent-activity bar, the error
// pages of the dispatch, a server that cannot be reached, malformed heads,
// and Host headers that may not reach a link or a script.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/lib/webharness.h"

namespace {

const char kFrameGuards[] = "X-Frame-Options";

void ExpectGuarded(const HttpAnswer &a)
{
    ASSERT_NE(a.Header(kFrameGuards), nullptr) << a.raw;
    EXPECT_EQ(*a.Header(kFrameGuards), "SAMEORIGIN");
    ASSERT_NE(a.Header("X-Content-Type-Options"), nullptr) << a.raw;
    EXPECT_EQ(*a.Header("X-Content-Type-Options"), "nosniff");
    EXPECT_TRUE(a.HeadLinesWellFormed()) << a.raw;
}

class FirstPage : public WebHarness {};

TEST_F(FirstPage, FramedPageWithTheRecentActivityBar)
{
    ASSERT_TRUE(Start(kRecentChanges));
    HttpAnswer a = Get("/@ra=s&M=c@//depot/?ac=83");
    EXPECT_EQ(a.statusLine, "HTTP/1.0 200 OK");
    ExpectGuarded(a);
    ASSERT_NE(a.Header("Content-Type"), nullptr);
    EXPECT_EQ(*a.Header("Content-Type"), "text/html; charset=utf-8 ");
    // No browser authentication (-a): the login cookie is removed.
    EXPECT_EQ(a.HeaderCount("Set-Cookie"), 1);
    std::string removed = "Q9W" + std::to_string(web.Port()) + "=; expires=Fri, 1-Dec-1999";
    EXPECT_EQ(a.Header("Set-Cookie")->compare(0, removed.size(), removed), 0)
        << *a.Header("Set-Cookie");
    const std::string &page = a.body;
    EXPECT_NE(page.find("<Title>Q9Web - &#x2F;&#x2F;depot&#x2F; - " + HostPort() + "</Title>"), std::string::npos);
    size_t bar = page.find("<!-- BEGIN UPDATE PANE -->");
    size_t eleventh = page.find(">11</a>"), twelfth = page.find(">12</a>");
    size_t footer = page.find("class=\"copyright\"");
    ASSERT_NE(bar, std::string::npos) << page;
    EXPECT_LT(bar, eleventh);
    EXPECT_LT(eleventh, twelfth);
    EXPECT_LT(twelfth, footer);
    EXPECT_NE(page.find("the &lt;em&gt;twelfth&lt;&#x2F;em&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<em>"), std::string::npos);
    EXPECT_EQ(page.substr(page.size() - 16), "</Body>\n</Html>\n");

    StopAll();
    EXPECT_EQ(server.Events("connect").size(), 1u);
    auto changes = server.Received("user-changes");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->Args(),
              (std::vector<std::string>{"-m", "5", "-s", "submitted", "//depot/..."}));
}

TEST_F(FirstPage, ErrorPagesOfTheDispatch)
{
    ASSERT_TRUE(Start(""));
    struct Case {
        const char *target;
        const char *shown;
    } cases[] = {
        {"/x?ac=100&arg=%3Cscript%3Ealert(1)%3C/script%3E",
         "Command &lt;script&gt;alert(1)&lt;&#x2F;script&gt; currently not supported."},
        {"/x?ac=100", "Command  currently not supported."},
        {"/x?ac=144", "Operation cancelled by user."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        HttpAnswer a = Get(c.target);
        EXPECT_EQ(a.status, 200);
        ExpectGuarded(a);
        EXPECT_NE(a.body.find("<Title>Q9Web - Error - " + HostPort() + "</Title>"),
                  std::string::npos);
        EXPECT_NE(a.body.find("<Font color=\"red\">\n"), std::string::npos);
        EXPECT_NE(a.body.find(c.shown), std::string::npos) << a.body;
        EXPECT_EQ(a.body.find("<script>alert"), std::string::npos);
        EXPECT_EQ(a.body.substr(a.body.size() - 16), "</Body>\n</Html>\n");
    }
    StopAll();
    // No page ran a command of its own: the server saw only the
    // connection check's probe of every request and the toolbar's "info"
    // probe, once a page.
    size_t pages = sizeof cases / sizeof cases[0];
    EXPECT_EQ(server.Events("command").size(), 2 * pages);
    EXPECT_EQ(server.Received("user-info").size(), pages);
    EXPECT_EQ(server.Received("user-counter").size(), pages);
}

TEST_F(FirstPage, ServerThatCannotBeReached)
{
    // Port 1 of the loopback: nothing listens there.
    ASSERT_TRUE(web.Start({"-a", "-p", "127.0.0.1:1"}));
    HttpAnswer a = Get("/@md=d@//depot/?ac=83");
    EXPECT_EQ(a.status, 200);
    ExpectGuarded(a);
    EXPECT_NE(a.body.find("<Title>Q9Web - Error - "), std::string::npos);
    EXPECT_NE(a.body.find("TCP connect to 127.0.0.1:1 failed."), std::string::npos) << a.body;
    EXPECT_EQ(a.body.find("UPDATE PANE"), std::string::npos);
}

TEST_F(FirstPage, MalformedHeads)
{
    ASSERT_TRUE(Start(""));
    struct Case {
        std::string raw;
        int status;
    } cases[] = {
        {"POST /x HTTP/1.0\r\nContent-Length: 12x\r\n\r\n", 400},
        {"POST /x HTTP/1.0\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"GET /x HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
        {"GET /x HTTP/1.0\r\nX: " + std::string(70 * 1024, 'x') + "\r\n\r\n", 431},
        // A head line that is no field, or a request line without its
        // target, refuses the whole request.
        {"GET /x?ac=22 HTTP/1.0\r\nno colon here\r\n: empty name\r\n\r\n", 400},
        {"GET /@md=c&cdf=//x@/x?ac=22 HTTP/1.0\r\nno colon here\r\n\r\n", 400},
        {"GET\r\n\r\n", 400},
        // Heads that are read whole are served, whatever they name: with a
        // page (200), or with a redirect to this server's canonical
        // address of what they name (302).
        // Methods other than GET, HEAD and POST are not served.
        {"BREW /pot HTTP/1.0\r\n\r\n", 501},
        {"GET /@@@@%%%?ac=%ZZ&ac=x HTTP/1.0\r\n\r\n", 302},
        {"GET /x?ac=22\r\n\r\n", 302},
        {"GET /x?ac=22 HTTP/1.0\r\nX-Empty:\r\nX-Blank: \r\n\r\n", 302},
        {"GET /@md=c&cdf=//x@/x?ac=22 HTTP/1.0\r\n\r\n", 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw.substr(0, 60));
        HttpAnswer a = Send(c.raw);
        EXPECT_EQ(a.status, c.status) << a.raw.substr(0, 300);
        if (c.raw.compare(0, 5, "BREW ") == 0) {
            EXPECT_NE(a.body.find("Only GET, HEAD and POST requests are served."),
                      std::string::npos)
                << a.body;
            continue;
        }
        if (c.status == 302) {
            ASSERT_NE(a.Header("location"), nullptr);
            EXPECT_EQ(a.Header("location")->compare(0, 7, "http://"), 0);
            EXPECT_EQ(a.body, "");
            continue;
        }
        ExpectGuarded(a);
        if (c.status == 200) {
            EXPECT_EQ(a.body.substr(a.body.size() - 16), "</Body>\n</Html>\n");
        }
    }
}

// A Host header is written into the page only when it is a host name or
// address with an optional port; any other gives way to the configured
// host (-H and the web port). The names used are ones this server
// answers to.
TEST_F(FirstPage, HostHeaderIsChecked)
{
    web.SetEnv("Q9WEBHOSTS", "web.example 192.0.2.7");
    ASSERT_TRUE(Start(kRecentChanges, {"-a", "-H", "webhost"}));
    std::string configured = "webhost:" + std::to_string(web.Port());
    struct Case {
        std::string host;
        bool used;
    } cases[] = {
        {"evil\"><script>alert(1)</script>", false},
        {"evil.example/<script>alert(1)</script>", false},
        {"a b:80", false},
        {"x:80'onmouseover='alert(1)", false},
        {"x:99999999", false},
        {"", false},
        {"web.example:8080", true},
        {"[::1]:8080", true},
        {"192.0.2.7", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        HttpAnswer a = Get("/@ra=s@//depot/?ac=83", {"Host: " + c.host});
        ASSERT_EQ(a.status, 200);
        std::string expect = c.used ? c.host : configured;
        const std::string &page = a.body;
        EXPECT_NE(page.find("<Title>Q9Web - &#x2F;&#x2F;depot&#x2F; - " + expect + "</Title>"), std::string::npos);
        EXPECT_NE(page.find("<Base href=\"http://" + expect + "/@"), std::string::npos);
        EXPECT_NE(page.find("href=\"http://" + expect + "/favicon.ico\""), std::string::npos);
        EXPECT_NE(page.find("<a href=\"http://" + expect + "/depot/?ac=83\">Permalink</a>"),
                  std::string::npos)
            << page.substr(page.size() - 800);
        EXPECT_EQ(page.find("alert(1)"), std::string::npos);
        // The bar's links are relative: no host at all.
        EXPECT_NE(page.find("<a href=\"/@md=c&amp;cd=//depot/&amp;ra=s&amp;c="), std::string::npos);
    }
}

} // namespace
