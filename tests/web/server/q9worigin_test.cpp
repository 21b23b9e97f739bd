// The same-origin rule of state-changing requests: which requests it
// covers, which Origin and Referer values name this server, and through
// the real q9web that a cross-site request is refused before anything
// runs while a same-site one is served.
#include "web/server/q9worigin.h"

#include <gtest/gtest.h>
#include <string>

#include "tests/lib/chromium.h"
#include "tests/lib/webharness.h"

namespace {

TEST(Origin, StateChangingRequests)
{
    struct Case {
        int isPost;
        int action;
        int changing;
    } cases[] = {
        {1, 83, 1},   // every POST
        {1, 0, 1},    //
        {0, 83, 0},   // browse-only pages
        {0, 0, 0},    //
        {0, 22, 0},   //
        {0, 98, 0},   //
        {0, 24, 1},   // sync
        {0, 85, 1},   // add
        {0, 5, 1},    // change
        {0, 176, 1},  // save of a workspace file
        {0, 13, 1},   // counts as 74
        {0, 74, 1},   //
        {0, 212, 0},  // beyond the table: as 98
        {0, -3, 0},   //
        {0, 9999, 0}, //
    };
    for (const Case &c : cases)
        EXPECT_EQ(q9wOrigin::IsStateChanging(c.isPost, c.action), c.changing)
            << c.isPost << " " << c.action;
}

TEST(Origin, NamesThisServer)
{
    struct Case {
        const char *source;
        int isReferer;
        const char *host;
        int https;
        int names;
    } cases[] = {
        {"http://web:8080", 0, "web:8080", 0, 1},
        {"HTTP://WEB:8080", 0, "web:8080", 0, 1},
        {"http://web", 0, "web:80", 0, 1},
        {"http://web:80", 0, "web", 0, 1},
        {"https://web", 0, "web:443", 1, 1},
        {"http://10.0.0.1:5000", 0, "10.0.0.1:5000", 0, 1},
        {"http://[::1]:5000", 0, "[::1]:5000", 0, 1},
        {"http://web:8080/@md=d@//depot/?ac=83", 1, "web:8080", 0, 1},
        {"http://web:8080?x=1", 1, "web:8080", 0, 1},
        // Another host, port or scheme.
        {"http://evil:8080", 0, "web:8080", 0, 0},
        {"http://web.evil:8080", 0, "web:8080", 0, 0},
        {"http://web:8081", 0, "web:8080", 0, 0},
        {"http://web", 0, "web:8080", 0, 0},
        {"https://web:8080", 0, "web:8080", 0, 0},
        {"http://web:8080", 0, "web:8080", 1, 0},
        {"ftp://web:8080", 0, "web:8080", 0, 0},
        {"http://[::1]:5000", 0, "[::2]:5000", 0, 0},
        // Not an origin at all.
        {"null", 0, "web:8080", 0, 0},
        {"", 0, "web:8080", 0, 0},
        {"http://", 0, "web:8080", 0, 0},
        {"http://:8080", 0, "web:8080", 0, 0},
        {"http://web:", 0, "web:8080", 0, 0},
        {"http://web:80x", 0, "web:80", 0, 0},
        {"http://web:8080/", 0, "web:8080", 0, 0}, // an Origin has no path
        {"http://user@web:8080/", 1, "web:8080", 0, 0},
        {"http://web:8080@evil/", 1, "web:8080", 0, 0},
        {"http://web:0008080", 0, "web:8080", 0, 0},
        {"//web:8080/", 1, "web:8080", 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(q9wOrigin::Names(StrRef(c.source), c.isReferer, StrRef(c.host), c.https), c.names)
            << c.source << " as " << (c.isReferer ? "Referer" : "Origin") << " for " << c.host;
}

class OriginRequests : public WebHarness {};

const char kAnyCommand[] = "command *\n"
                           "    send client-OutputInfo data=ran\n";

TEST_F(OriginRequests, CrossSiteRequestsAreRefusedBeforeAnythingRuns)
{
    ASSERT_TRUE(Start(kAnyCommand));
    struct Case {
        const char *what;
        bool post;
        std::string target;
        std::vector<std::string> headers;
    } cases[] = {
        {"post from another site", true, "/@md=d@//depot/?ac=83", {"Origin: http://evil.example"}},
        {"post, other port", true, "/@md=d@//depot/?ac=83", {"Origin: http://127.0.0.1:1"}},
        {"post, origin null", true, "/@md=d@//depot/?ac=83", {"Origin: null"}},
        {"post, no origin or referer", true, "/@md=d@//depot/?ac=83", {}},
        {"post, other referer",
         true,
         "/@md=d@//depot/?ac=83",
         {"Referer: http://evil.example/@md=d@//depot/?ac=83"}},
        {"post, origin wins over referer",
         true,
         "/@md=d@//depot/?ac=83",
         {"Origin: http://evil.example", "Referer: " + Url("/")}},
        {"state-changing get", false, "/@md=d@//depot/a?ac=24", {}},
        {"state-changing get, other referer",
         false,
         "/@md=d@//depot/a?ac=24",
         {"Referer: http://evil.example/"}},
    };
    for (const Case &c : cases) {
        HttpAnswer a = c.post ? Post(c.target, "fl=-f", c.headers) : Get(c.target, c.headers);
        EXPECT_EQ(a.statusLine, "HTTP/1.0 403 Forbidden") << c.what;
        EXPECT_NE(a.body.find(q9wOrigin::kRefusal), std::string::npos) << c.what << a.body;
        EXPECT_EQ(a.HeaderCount("set-cookie"), 0) << c.what;
        EXPECT_EQ(a.HeaderCount("location"), 0) << c.what;
    }
    StopAll();
    EXPECT_TRUE(server.Events("connect").empty()) << "a refused request reached the server";
}

TEST_F(OriginRequests, SameSiteRequestsAreServed)
{
    ASSERT_TRUE(Start(kAnyCommand));
    const std::string notSupported = "Command x currently not supported.";
    const std::string invalid = "Requested URL is invalid in this context";
    struct Case {
        const char *what;
        bool post;
        std::string target;
        std::vector<std::string> headers;
        const std::string &shown;
    } cases[] = {
        {"post with own origin", true, "/?ac=100&arg=x", {"Origin: " + Url("")}, notSupported},
        {"post with own referer",
         true,
         "/?ac=100&arg=x",
         {"Referer: " + Url("/?ac=83")},
         notSupported},
        {"browse-only get without either", false, "/?ac=100&arg=x", {}, notSupported},
        {"state-changing get with own referer",
         false,
         "/@md=d@//depot/a?ac=192",
         {"Referer: " + Url("/@md=d@//depot/")},
         invalid},
        {"state-changing get with own origin",
         false,
         "/@md=d@//depot/a?ac=192",
         {"Origin: " + Url("")},
         invalid},
    };
    for (const Case &c : cases) {
        HttpAnswer a = c.post ? Post(c.target, "", c.headers) : Get(c.target, c.headers);
        EXPECT_EQ(a.status, 200) << c.what;
        EXPECT_NE(a.body.find(c.shown), std::string::npos) << c.what << a.body;
    }
    // A same-site post to a page that connects reaches the server.
    HttpAnswer page = Post("/@md=d@//depot/?ac=83", "", {"Origin: " + Url("")});
    EXPECT_EQ(page.status, 200);
    StopAll();
    EXPECT_FALSE(server.Events("connect").empty());
}

TEST_F(OriginRequests, RefusalPageLoadsInTheBrowser)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(Start(kAnyCommand));
    // Typed into the address bar: no Referer, and the action changes data.
    BrowserPage page = Chromium::DumpDom(Url("/@md=d@//depot/a?ac=85"));
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_FALSE(page.ScriptError()) << page.ConsoleText();
    EXPECT_NE(page.dom.find("Request refused"), std::string::npos) << page.dom;
}

} // namespace
