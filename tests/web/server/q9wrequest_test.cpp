#include "web/server/q9wrequest.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "support/spec.h"
#include "tests/lib/browserrequest.h"
#include "web/server/q9wcookies.h"
#include "web/server/q9wserverlist.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/securityletters.h"

// The request context built from what a browser sends, over a real
// loopback connection; nothing here talks to a version-control server
// (q9wrequest_server_test.cpp does).

namespace {

using Prepare = std::function<void(BrowserRequest &)>;

std::unique_ptr<BrowserRequest> Make(const std::string &raw, std::vector<std::string> args = {},
                                     const Prepare &setup = nullptr,
                                     const std::string &from = "127.0.0.1")
{
    std::unique_ptr<BrowserRequest> b(new BrowserRequest(raw, std::move(args), from));
    if (setup)
        setup(*b);
    EXPECT_TRUE(b->Build());
    return b;
}

std::unique_ptr<BrowserRequest> Get(const std::string &url, const std::string &headers = "",
                                    std::vector<std::string> args = {},
                                    const Prepare &setup = nullptr)
{
    return Make("GET " + url + " HTTP/1.0\r\nHost: web:8080\r\n" + headers + "\r\n",
                std::move(args), setup);
}

std::string Str(const StrPtr *p) { return p ? std::string(p->Text(), p->Length()) : "(none)"; }
std::string Str(const StrPtr &p) { return std::string(p.Text(), p.Length()); }

std::string StateOf(q9wRequest &r, const char *name) { return Str(r.state.GetVar(name)); }

Prepare ViewerMode = [](BrowserRequest &b) { b.modes.viewerMode = 1; };
Prepare NoAuth = [](BrowserRequest &b) { b.modes.noAuth = 1; };

// A setting in the environment for the life of the object.
class EnvSetting {
  public:
    EnvSetting(const char *name, const char *value) : name(name) { setenv(name, value, 1); }
    ~EnvSetting() { unsetenv(name); }

  private:
    const char *name;
};

// --- the parse ----------------------------------------------------------

TEST(RequestParse, SpecialPathsAndTheFeedSuffix)
{
    struct Case {
        const char *url;
        const char *path;
    } cases[] = {
        {"/robots.txt", "//depot/robots.txt"},
        {"/crossdomain.xml", "//depot/crossdomain.xml"},
        {"/robots.txt?x", "//robots.txt"},
        // The suffix goes from 15 characters on; at 14 it stays.
        {"/a.q9webrss.xml", "//a"},
        {"/.q9webrss.xml", "//.q9webrss.xml"},
        {"/depot/x.q9webrss.xml?x=1", "//depot/x.q9webrss.xml"},
        {"/depot/main/x.q9webrss.xml", "//depot/main/x"},
    };
    for (const Case &c : cases) {
        auto b = Get(c.url);
        EXPECT_EQ(Str((*b)->path), c.path) << c.url;
    }
    EnvSetting robots("Q9WEBROBOTS", "//site/robots.txt");
    EnvSetting cross("Q9WEBCROSSDOMAIN", "/x/cd.xml");
    EXPECT_EQ(Str(Get("/robots.txt")->Get().url), "/site/robots.txt");
    EXPECT_EQ(Str(Get("/crossdomain.xml")->Get().url), "/x/cd.xml");
}

TEST(RequestParse, RequestLineParts)
{
    auto b = Get("/@md=d&cd=//depot/a/@//depot/a/f.c?ac=22&fl=-a&arg=x%20y&other=1");
    q9wRequest &r = b->Get();
    EXPECT_EQ(Str(r.url), "/@md=d&cd=//depot/a/@//depot/a/f.c?ac=22&fl=-a&arg=x%20y&other=1");
    EXPECT_EQ(Str(r.urlQuery), "?ac=22&fl=-a&arg=x%20y&other=1");
    EXPECT_EQ(Str(r.httpVersion), " HTTP/1.0");
    EXPECT_EQ(r.action, 22);
    EXPECT_EQ(Str(r.extraFlags), "-a");
    EXPECT_EQ(Str(r.commandArg), "x y");
    EXPECT_EQ(Str(r.path), "//depot/a/f.c");
    EXPECT_EQ(Str(r.query.GetVar("path")), "//depot/a/f.c");
    EXPECT_EQ(Str(r.folder), "//depot/a/");
    EXPECT_EQ(Str(r.leafName), "f.c");
    EXPECT_EQ(r.IsPost(), 0);
    EXPECT_EQ(r.postData, nullptr);

    struct Case {
        const char *query;
        int action;
        int newClient;
    } codes[] = {{"?ac=186", 186, 1}, {"?ac=abc", 0, 0}, {"", 0, 0}, {"?ac=-3", -3, 0}};
    for (const Case &c : codes) {
        auto one = Get(std::string("/x") + c.query);
        EXPECT_EQ((*one)->action, c.action) << c.query;
        EXPECT_EQ((*one)->newClient, c.newClient) << c.query;
    }
}

TEST(RequestParse, NoRequestLineGivesTheRootPath)
{
    auto b = Make("Host: web:8080\r\nX-Other: 1\r\n\r\n");
    q9wRequest &r = b->Get();
    EXPECT_EQ(Str(r.path), "//");
    EXPECT_EQ(Str(r.url), "");
    EXPECT_EQ(r.action, 0);
    EXPECT_EQ(StateOf(r, "md"), "c");
}

TEST(RequestParse, Sections)
{
    struct Case {
        const char *url;
        int show;
    } cases[] = {
        {"/x?sho=title,filter,body", 14},
        {"/x?sho=logo", 258},
        {"/x?sho=0", 2},
        {"/x?sho=headinfo", 130},
        {"/x?sho=info,path,tab,tool,copy", 128 + 64 + 32 + 16 + 1 + 2},
        {"/x?sho=131", 131},
        {"/@sho=8@/x?sho=256", 10},
        {"/x", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Get(c.url)->Get().show, c.show) << c.url;
}

TEST(RequestParse, ModeDefaultsAndDisplayFlags)
{
    struct Case {
        const char *url;
        Prepare setup;
        int mode;
        const char *md;
    } modes[] = {
        {"/x", nullptr, 0, "c"},
        {"/x", ViewerMode, 1, "d"},
        {"/@md=q@/x", ViewerMode, 1, "d"},
        {"/@md=q@/x", nullptr, 0, "c"},
        {"/@md=d@/x", nullptr, 1, "d"},
        {"/@md=w@/tmp/x", ViewerMode, 2, "w"},
        {"/@md=w&md=d@/tmp/x", nullptr, 2, "w"},
    };
    for (const Case &c : modes) {
        auto b = Get(c.url, "", {}, c.setup);
        EXPECT_EQ((*b)->mode, c.mode) << c.url;
        EXPECT_EQ(StateOf(b->Get(), "md"), c.md) << c.url;
    }

    auto plain = Get("/x");
    q9wRequest &p = plain->Get();
    EXPECT_EQ(p.hideDeleted + p.hideRecent + p.hideCommandBar + p.hideGoBar, 4);
    EXPECT_EQ(p.cfHide + p.poHide, 0);
    EXPECT_EQ(p.noThumbView + p.noDetailView, 2);
    auto shown = Get("/@df=s&ra=s&rc=s&rg=1&cf=h&po=h&rt=s&thv=d@/x");
    q9wRequest &s = shown->Get();
    EXPECT_EQ(s.hideDeleted + s.hideRecent + s.hideCommandBar + s.hideGoBar, 0);
    EXPECT_EQ(s.cfHide + s.poHide, 2);
    EXPECT_EQ(s.noThumbView, 1);
    EXPECT_EQ(s.noDetailView, 0);
    auto thumbs = Get("/@rt=s@/x");
    EXPECT_EQ((*thumbs)->noThumbView, 0);
    EXPECT_EQ((*thumbs)->noDetailView, 1);
    auto exact = Get("/@df=ss&cf=hh@/x");
    EXPECT_EQ((*exact)->hideDeleted, 1);
    EXPECT_EQ((*exact)->cfHide, 0);
}

TEST(RequestParse, Bounds)
{
    struct Case {
        const char *state;
        int columns;
        int pageSize;
        int pageLimit;
    } cases[] = {
        {"thc=11", 4, 1024, 1048576},  {"thc=0", 4, 1024, 1048576},
        {"thc=10", 10, 1024, 1048576}, {"thc=1&pc=1", 1, 1, 1024},
        {"pc=0", 4, 1024, 1048576},    {"pc=-3", 4, 1024, 1048576},
        {"pc=x", 4, 1024, 1048576},    {"pc=99999999", 4, 2097151, 2147482624},
    };
    for (const Case &c : cases) {
        auto b = Get(std::string("/@") + c.state + "@/x");
        q9wRequest &r = b->Get();
        EXPECT_EQ(r.thumbColumns, c.columns) << c.state;
        EXPECT_EQ(r.pageSize, c.pageSize) << c.state;
        EXPECT_EQ(r.pageLimit, c.pageLimit) << c.state;
    }
}

TEST(RequestParse, DefaultFilter)
{
    struct Case {
        const char *url;
        const char *pat;
    } cases[] = {
        {"/x", "*.c"},         {"/@cf=h@/x", "(none)"}, {"/@pb=2@/x", "(none)"},
        {"/@po=h@/x", "(none)"}, {"/@pat=*.h@/x", "*.h"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StateOf(Get(c.url, "", {"-d", "*.c"})->Get(), "pat"), c.pat) << c.url;
    EXPECT_EQ(StateOf(Get("/x")->Get(), "pat"), "(none)");
}

TEST(RequestParse, StateFromTheReferer)
{
    struct Case {
        const char *url;
        const char *referer;
        int taken;
        const char *md;
    } cases[] = {
        {"/x?ac=22", "http://web:8080/@md=d&sr=abc@//depot/x?ac=83", 1, "d"},
        {"/x", "HTTP://WEB:8080/@md=d@//depot/?ac=83", 1, "d"},
        // Only a page of this server's own scheme, host and port gives
        // its state: a link from another site switches nothing.
        {"/x", "/@md=d@//depot/?ac=83", 0, "c"},
        {"/x", "http://evil.example/@md=d@//depot/?ac=83", 0, "c"},
        {"/x", "http://web:8081/@md=d@//depot/?ac=83", 0, "c"},
        {"/x", "http://web/@md=d@//depot/?ac=83", 0, "c"},
        {"/x", "https://web:8080/@md=d@//depot/?ac=83", 0, "c"},
        {"/x", "http://web:8080@evil/@md=d@//depot/?ac=83", 0, "c"},
        {"/x", "http://evil/?u=http://web:8080/@md=d@//depot/?ac=83", 0, "c"},
        {"/x", "ftp://web:8080/@md=d@//depot/?ac=83", 0, "c"},
        {"/x", "http://web:8080/@md=d@//depot/x", 0, "c"},
        {"/x", "http://web:8080/@md=d//depot/x?ac=83", 0, "c"},
        {"/@md=c@/x", "http://web:8080/@md=d@//depot/x?ac=83", 0, "c"},
    };
    for (const Case &c : cases) {
        auto b = Get(c.url, std::string("Referer: ") + c.referer + "\r\n");
        EXPECT_EQ((*b)->StateFromReferer(), c.taken) << c.referer;
        EXPECT_EQ(StateOf(b->Get(), "md"), c.md) << c.referer;
    }
    auto b = Get("/x", "Referer: http://web:8080/@md=d&sr=abc@//depot/x?ac=83&pt=evil\r\n");
    EXPECT_EQ(StateOf(b->Get(), "sr"), "abc");
    EXPECT_EQ(Str((*b)->revSpec), "abc");
    EXPECT_EQ((*b)->query.GetVar("pt"), nullptr);
}

TEST(RequestParse, StateValuesArePlain)
{
    auto b = Get("/@md=d&cd=//depot/a%26b/&cdf=//depot/a%26b/c%40d/@//depot/a%26b/?ac=83");
    q9wRequest &r = b->Get();
    EXPECT_EQ(Str(r.folder), "//depot/a&b/");
    EXPECT_EQ(Str(r.file), "//depot/a&b/c@d");
    EXPECT_EQ(r.ContextAction(), 22);
}

TEST(RequestParse, Browsers)
{
    struct Case {
        const char *agent;
        int kind;
        float version;
    } cases[] = {
        {"", 0, 0},
        {"Mozilla/4.0 (compatible; MSIE 4.01; Windows 98)", 0, 0},
        {"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)", 2, 6.0f},
        {"Mozilla/5.0 (Macintosh) AppleWebKit/85.7 Safari/85.7", 3, 85.7f},
        {"Mozilla/5.0 (Macintosh) Safari/48", 0, 0},
        {"Mozilla/5.0 (X11; Linux x86_64)", 1, 5.0f},
        {"Mozilla/ 4.7", 1, 4.7f},
        {"Mozilla/", 0, 0},
        {"curl/8.0", 0, 0},
    };
    for (const Case &c : cases) {
        float version = -1;
        EXPECT_EQ(q9wRequest::DetectBrowser(StrRef(c.agent), version), c.kind) << c.agent;
        EXPECT_FLOAT_EQ(version, c.kind ? c.version : -1) << c.agent;
    }

    auto mac = Get("/x", "User-Agent: Mozilla/5.0 (Macintosh) Safari/600.1\r\n");
    q9wRequest &r = mac->Get();
    EXPECT_EQ(Str(r.userAgent), "Mozilla/5.0 (Macintosh) Safari/600.1 HTTP/1.0");
    EXPECT_EQ(r.macBrowser, 1);
    EXPECT_EQ(r.browserKind, 3);
    // A kind given at start-up (-J 1 to 3) is kept.
    auto given = Get("/x", "User-Agent: Mozilla/5.0\r\n", {},
                     [](BrowserRequest &b) { b.modes.browserKind = 2; });
    EXPECT_EQ((*given)->browserKind, 2);
}

// Only a well-formed Host reaches links; anything else is replaced by the
// configured host.
TEST(RequestParse, HostHeader)
{
    struct Case {
        const char *head;
        const char *host;
    } cases[] = {
        {"Host: web.example:8080\r\n", "web.example:8080"},
        {"Host: 10.0.0.1\r\n", "10.0.0.1"},
        {"Host: [::1]:5000\r\n", "[::1]:5000"},
        {"Host: web\"><script>x</script>\r\n", "webhost:8080"},
        {"Host: web:80/x\r\n", "webhost:8080"},
        {"Host: web:123456\r\n", "webhost:8080"},
        {"Host: web:\r\n", "webhost:8080"},
        {"Host: [zz]:1\r\n", "webhost:8080"},
        {"", "webhost:8080"},
    };
    for (const Case &c : cases) {
        auto b = Make(std::string("GET /x HTTP/1.0\r\n") + c.head + "\r\n");
        EXPECT_EQ(Str((*b)->host), c.host) << c.head;
        EXPECT_EQ(Str((*b)->baseUrl).find("http://" + std::string(c.host) + "/@"), 0u)
            << c.head;
    }
}

TEST(RequestParse, BaseUrlAndItsCacheBuster)
{
    auto b = Get("/@md=d@//depot/a/f.c?ac=22");
    std::string base = Str((*b)->baseUrl);
    EXPECT_EQ(base.find("http://web:8080/@md=d&cd=//depot/a/&c="), 0u) << base;
    EXPECT_EQ(base.substr(base.size() - 11), "@//depot/a/") << base;
    struct Case {
        const char *url;
        Prepare setup;
        bool busted;
    } cases[] = {
        {"/@pgc=y@/x", ViewerMode, false},
        {"/@pgc=y@/x", nullptr, true},
        {"/x?ac=20", nullptr, false},
        {"/x?ac=21", nullptr, false},
        {"/x?ac=151", nullptr, false},
    };
    for (const Case &c : cases) {
        auto one = Get(c.url, "", {}, c.setup);
        EXPECT_EQ(Str((*one)->baseUrl).find("&c=") != std::string::npos, c.busted) << c.url;
    }
    auto https = Get("/x", "", {}, [](BrowserRequest &r) { r.modes.https = 1; });
    EXPECT_EQ(Str((*https)->baseUrl).find("https://web:8080/"), 0u);
}

// --- what the browser may choose ----------------------------------------

TEST(RequestChoices, ClientFromTheState)
{
    auto local = Get("/@cl=ws2@/x");
    EXPECT_EQ(Str(local->api.GetClient()), "ws2");
    auto remote = Make("GET /@cl=ws2@/x HTTP/1.0\r\n\r\n", {},
                       [](BrowserRequest &b) {
                           b.modes.secFlags = Sec::NoClientSwitch;
                           b.api.SetClient("mine");
                       },
                       "127.0.0.2");
    EXPECT_EQ(Str(remote->api.GetClient()), "mine");
}

TEST(RequestChoices, UserOnlyWhenItIsTheConnectionsUser)
{
    struct Case {
        const char *what;
        Prepare setup;
        const char *u;
    } cases[] = {
        {"no authentication, same user", NoAuth, "alice"},
        {"browse-only", [](BrowserRequest &b) { b.modes.viewerMode = 1; }, "(none)"},
        {"authenticating: kept until the user is known", nullptr, "mallory"},
    };
    for (const Case &c : cases) {
        std::string u = std::string(c.what).find("same") != std::string::npos ? "alice"
                                                                                : "mallory";
        auto b = Get("/@u=" + u + "@/x", "", {}, [&](BrowserRequest &r) {
            r.api.SetUser("alice");
            if (c.setup)
                c.setup(r);
        });
        EXPECT_EQ(Str(b->api.GetUser()), "alice") << c.what;
        EXPECT_EQ(StateOf(b->Get(), "u"), c.u) << c.what;
    }
    auto other = Get("/@u=mallory@/x", "", {}, [](BrowserRequest &r) {
        r.api.SetUser("alice");
        r.modes.noAuth = 1;
    });
    EXPECT_EQ(Str(other->api.GetUser()), "alice");
    EXPECT_EQ(StateOf(other->Get(), "u"), "(none)");
    // Once the browser user is known, a different "u" goes.
    auto later = Get("/@u=mallory@/x", "", {}, [](BrowserRequest &r) { r.api.SetUser("alice"); });
    (*later)->CheckStateUser();
    EXPECT_EQ(StateOf(later->Get(), "u"), "(none)");
    EXPECT_EQ(Str((*later)->baseUrl).find("mallory"), std::string::npos);
}

TEST(RequestChoices, ServerAddressOnlyFromTheAllowList)
{
    q9wAllowedServers.Clear();
    q9wAllowedServers.Add(StrRef("home:4100"));
    q9wAllowedServers.AddList("other:4100, ssl:third:4100,rsh:/bin/evil");
    struct Case {
        const char *pt;
        Prepare setup;
        const char *port;
    } cases[] = {
        {"other:4100", NoAuth, "other:4100"},
        {"ssl:third:4100", NoAuth, "ssl:third:4100"},
        {"evil:4100", NoAuth, "home:4100"},
        {"rsh:/bin/evil", NoAuth, "home:4100"},
        {"rsh:sh -c id", NoAuth, "home:4100"},
        {"other:4100", nullptr, "home:4100"},
        {"other:4100",
         [](BrowserRequest &b) {
             b.modes.noAuth = 1;
             b.modes.viewerMode = 1;
         },
         "home:4100"},
    };
    for (const Case &c : cases) {
        q9wStrBuf pt;
        pt.StateValue(StrRef(c.pt));
        auto b = Get("/@pt=" + Str(pt) + "@/x", "", {}, [&](BrowserRequest &r) {
            r.api.SetPort("home:4100");
            if (c.setup)
                c.setup(r);
        });
        EXPECT_EQ(Str(b->api.GetPort()), c.port) << c.pt;
        bool kept = std::string(c.port) == c.pt;
        EXPECT_EQ(StateOf(b->Get(), "pt"), kept ? c.pt : "(none)") << c.pt;
    }
    q9wAllowedServers.Clear();
}

// --- output -------------------------------------------------------------

TEST(RequestOutput, WriteCountsAndCaptureDoesNot)
{
    auto b = Get("/@pc=1@/x");
    q9wRequest &r = b->Get();
    r.Write("0123456789", 10);
    EXPECT_EQ(r.bytesSent, 10);
    std::string kilo(1014, 'k');
    r.Write(kilo.data(), (int)kilo.size());
    EXPECT_EQ(r.bytesSent, 1024);
    EXPECT_EQ(r.PageLimitReached(), 0);
    r.capture = 1;
    r.WriteOrCapture(StrRef("captured text"));
    EXPECT_EQ(r.bytesSent, 1024);
    EXPECT_EQ(r.PageLimitReached(), 0);
    EXPECT_EQ(Str(r.captured), "captured text");
    r.capture = 0;
    r.WriteOrCapture(StrRef("!"));
    EXPECT_EQ(r.bytesSent, 1025);
    EXPECT_EQ(r.PageLimitReached(), 1);
    EXPECT_EQ(b->Answer(), "0123456789" + kilo + "!");
}

// The count of bytes sent is kept in 64 bits: a download of more than
// 2 GiB counts on past 2^31 (an int overflowed there) with every byte of
// its raw answer sent, and a page bound by its limit is cut there.
TEST(RequestOutput, CountGoesOnPastTwoGibibytes)
{
    const int64_t kPast = INT64_C(1) << 31;
    for (int64_t start : {kPast - 4, 2 * kPast - 4, 4 * kPast + 1}) {
        SCOPED_TRACE(start);
        auto b = Get("/@pc=1@/x");
        q9wRequest &r = b->Get();
        // As after the first bytes of a long download.
        r.bytesSent = start;
        r.Write("0123456789", 10);
        EXPECT_EQ(r.bytesSent, start + 10);
        EXPECT_EQ(r.PageLimitReached(), 1);
        EXPECT_EQ(r.pageCut, 0);
        // From now on the answer is a page far past its limit: nothing
        // more goes out.
        r.BoundPage();
        EXPECT_EQ(r.PageRoom(), 0);
        r.Write("abc", 3);
        EXPECT_EQ(r.bytesSent, start + 10);
        EXPECT_EQ(r.pageCut, 1);
        EXPECT_EQ(b->Answer(), "0123456789");
    }
}

// --- arguments and links ------------------------------------------------

TEST(RequestLinks, SetStateArg)
{
    auto b = Get("/@md=d&cd=//depot/a/&cdf=//depot/a/f.c@//depot/a/f.c?ac=22");
    q9wRequest &r = b->Get();
    EXPECT_EQ(r.ContextAction(), 22);
    r.SetStateArg("cdf", nullptr);
    EXPECT_EQ(StateOf(r, "cdf"), "(none)");
    EXPECT_EQ(Str(r.file), "");
    EXPECT_EQ(r.ContextAction(), 83);
    EXPECT_EQ(Str(r.baseUrl).find("cdf"), std::string::npos);

    r.SetStateArg("md", "x");
    EXPECT_EQ(StateOf(r, "md"), "x");
    EXPECT_EQ(r.mode, 1);
    r.SetStateArg("md", "w");
    EXPECT_EQ(r.mode, 2);
    EXPECT_EQ(StateOf(r, "md"), "w");

    r.SetStateArg("cd", "//depot/b&c/");
    EXPECT_EQ(Str(r.folder), "//depot/b&c/");
    EXPECT_NE(Str(r.baseUrl).find("cd=//depot/b%26c/"), std::string::npos);
    r.SetStateArg("thc", "12");
    EXPECT_EQ(r.thumbColumns, 4);
    r.SetStateArg("thc", "6");
    EXPECT_EQ(r.thumbColumns, 6);
    r.SetStateArg("path", "//depot/z");
    EXPECT_EQ(Str(r.path), "//depot/z");
    EXPECT_EQ(Str(r.query.GetVar("path")), "//depot/z");
    // A value taken from the state itself.
    r.SetStateArg("sr", "@label");
    r.SetStateArg("sr", r.state.GetVar("sr")->Text());
    EXPECT_EQ(StateOf(r, "sr"), "@label");
}

TEST(RequestLinks, StateLinkAndStateUrl)
{
    auto b = Get("/@md=d&cd=//depot/a/&dw=c@//depot/a/f.c?ac=22");
    q9wRequest &r = b->Get();
    StrBuf out;
    r.StateURL(out, nullptr, "dw", "u");
    EXPECT_EQ(Str(out), "/@md=d&cd=//depot/a/&dw=u@//depot/a/");
    r.StateLink(out, nullptr, "dw", nullptr);
    std::string link = Str(out);
    EXPECT_EQ(link.find("/@md=d&cd=//depot/a/&c="), 0u);
    EXPECT_EQ(link.find("dw"), std::string::npos);
    // From another link's state; the folder is still this request's.
    r.StateURL(out, "/@md=w&cd=/tmp/&sr=a%26b@/tmp/f", "dc", "3");
    EXPECT_EQ(Str(out), "/@md=w&cd=/tmp/&sr=a%26b&dc=3@//depot/a/");
    EXPECT_EQ(StateOf(r, "dc"), "(none)");

    for (Prepare s : {Prepare(nullptr), ViewerMode}) {
        auto p = Get("/@md=d&pgc=y@//depot/a/?ac=83", "", {}, s);
        (*p)->StateLink(out, nullptr, "dw", "c");
        EXPECT_EQ(Str(out).find("&c="), std::string::npos) << Str(out);
        EXPECT_EQ(Str((*p)->baseUrl).find("&c=") != std::string::npos, s == nullptr);
    }
}

TEST(RequestLinks, ActionLink)
{
    // pgc=y keeps the cache-busting value out, so that links compare.
    struct Case {
        const char *url;
        const char *object;
        const char *link;
    } cases[] = {
        {"/@md=d&pgc=y@//depot/?ac=83", "c:/work/a.txt",
         "/@md=d&cd=//depot/&pgc=y@//depot/c:/work/a.txt?ac=22"},
        {"/@md=d&pgc=y@//depot/x?ac=22", "c:/work/a.txt",
         "/@md=d&cd=//depot/&pgc=y@//c:/work/a.txt?ac=22"},
        {"/@md=w&pgc=y@//no-such-dir-q9w/x?ac=22", "c:/work/a.txt",
         "/@md=w&cd=/no-such-dir-q9w/&pgc=y@/c:/work/a.txt?ac=22"},
        {"/@md=d&cd=//depot/&pgc=y@//depot/x?ac=138", "c:/work/a.txt",
         "/@md=d&cd=//depot/&pgc=y@/c:/work/a.txt?ac=22"},
        {"/@md=d@//depot/?ac=83", "/plain/x", "/plain/x?ac=22"},
        {"/@md=d@//depot/?ac=83", "no-colon", "no-colon?ac=22"},
    };
    for (const Case &c : cases) {
        auto b = Get(c.url);
        StrBuf out;
        StrBufDict args;
        args.SetVar("fl", "x&y");
        (*b)->ActionLink(out, c.object, 22, &args);
        EXPECT_EQ(Str(out), std::string(c.link) + "&fl=x%26y") << c.url << " " << c.object;
        (*b)->ActionLink(out, c.object, 22, nullptr);
        EXPECT_EQ(Str(out), c.link) << c.url << " " << c.object;
    }
}

TEST(RequestArgs, EscapedArgAndDropFilterArg)
{
    auto b = Get("/x");
    q9wRequest &r = b->Get();
    StrRef v("<a b>&\"");
    EXPECT_EQ(r.EscapedArg("n", &v, 0), &v);
    EXPECT_EQ(Str(r.EscapedArg("n", &v, 1)), "&lt;a b&gt;&amp;&quot;");
    EXPECT_EQ(Str(r.EscapedArg("n", nullptr, 3)), "&lt;a b&gt;&amp;&quot;");
    EXPECT_EQ(Str(r.EscapedArg("p", &v, 2)), "%3Ca%20b%3E&%22");
    EXPECT_EQ(r.EscapedArg("none", nullptr, 3), nullptr);
    EXPECT_EQ(r.EscapedArg("none", nullptr, 1), nullptr);

    struct Case {
        const char *text;
        char key;
        int result;
        const char *left;
    } cases[] = {
        {"&lx&by&lz", 'l', 1, "&by"},
        {"&lx", 'l', 2, ""},
        {"&by", 'l', 0, "&by"},
        {"", 'l', 0, ""},
        {"a&l&b", 'l', 1, "a&b"},
    };
    for (const Case &c : cases) {
        StrBuf text(c.text);
        EXPECT_EQ(q9wRequest::DropFilterArg(text, c.key), c.result) << c.text;
        EXPECT_EQ(Str(text), c.left) << c.text;
    }
}

TEST(RequestLinks, ShowHideHead)
{
    auto b = Get("/x");
    q9wRequest &r = b->Get();
    r.statesCookie.Set("37");
    r.capture = 1;
    r.WriteShowHideHead(4, "Files </script><b>'", "<b>Files</b>", "a <note>", 0);
    std::string plain = Str(r.captured);
    for (const char *name : {"function SetCookie(", "function showhideFilter()", "\"showhideBlock\"",
                             "showBlockIcon\"", "hideBlockIcon\"", "var closed = 33;",
                             "closed + 4", "<b>Files</b>", "/plusBoxIcon?ac=20",
                             "/minusBoxIcon?ac=20", "Q9WStates=", "fSmall"})
        EXPECT_NE(plain.find(name), std::string::npos) << name;
    // The label and the note reach the script only escaped.
    EXPECT_EQ(plain.find("</script><b>'"), std::string::npos);
    EXPECT_EQ(plain.find("<note>"), std::string::npos);
    EXPECT_NE(plain.find("alt=\"Show Files \\x26lt;\\x26#x2F;script\\x26gt;"), std::string::npos)
        << plain;

    r.captured.Reset();
    r.WriteShowHideHead(1, "X", "h", nullptr, 3);
    std::string third = Str(r.captured);
    for (const char *name : {"function SetCookie3(", "function showhideFilter3()",
                             "\"showhideBlock3\"", "showBlockIcon3\"", "hideBlockIcon3\""})
        EXPECT_NE(third.find(name), std::string::npos) << name;
    EXPECT_EQ(third.find("remote"), std::string::npos);
    EXPECT_EQ(r.bytesSent, 0);
}

TEST(RequestThumbnails, Cache)
{
    auto b = Get("/x");
    q9wRequest &r = b->Get();
    EXPECT_EQ(r.FindThumbnail(1), nullptr);
    r.StoreThumbnail(1, StrRef("414243"));
    r.StoreThumbnail(2, StrRef("41424"));
    r.StoreThumbnail(3, StrRef("zz"));
    r.StoreThumbnail(1, StrRef("44"));
    ASSERT_NE(r.FindThumbnail(1), nullptr);
    EXPECT_EQ(Str(*r.FindThumbnail(1)), "QUJD");
    EXPECT_EQ(r.FindThumbnail(2), nullptr);
    EXPECT_EQ(r.FindThumbnail(3), nullptr);
    EXPECT_EQ(r.thumbCache->size(), 2u);
}

// --- redirects and cookies -------------------------------------------------

class RequestRedirect : public ::testing::Test {
  protected:
    void SetUp() override
    {
        Error e;
        ASSERT_TRUE(q9wLoginCookie::MakeKey(&e));
    }
    void TearDown() override { q9wLoginCookie::DropKey(); }

    // The browser's view of one redirect to target, with the cookie
    // actions given.
    // The password is the browser's own (as after the login form's post)
    // unless hostSecret. The request's ignoreBrowserAuth goes to ignored.
    std::string Answer(const std::string &target, std::vector<int> actions,
                       const std::string &raw = "GET /x HTTP/1.0\r\nHost: web:8080\r\n\r\n",
                       const std::string &from = "127.0.0.1", const char *password = "pw-SECRET",
                       bool hostSecret = false)
    {
        auto b = Make(raw, {}, [password](BrowserRequest &r) {
            r.api.SetUser("alice");
            r.api.SetPassword(password);
        }, from);
        (*b)->browserSecret = hostSecret ? 0 : 1;
        for (size_t i = 0; i < actions.size(); ++i)
            (*b)->cookieActions[i] = actions[i];
        (*b)->Redirect(target.c_str());
        ignored = (*b)->ignoreBrowserAuth;
        return b->Answer();
    }
    int ignored = -1;

    static std::string CookieLine(const std::string &answer)
    {
        size_t at = answer.find("Set-Cookie: ");
        return at == std::string::npos ? "" : answer.substr(at, answer.find("\r\n", at) - at);
    }
};

TEST_F(RequestRedirect, AtMostOneCookie)
{
    const std::string target =
        "http://web:8080/@md=d&cd=//depot/a/&sho=131&dw=c&D=1@//depot/a/x?ac=22";
    struct Case {
        const char *what;
        std::vector<int> actions;
        const char *cookie;
        bool keepsD;
    } cases[] = {
        {"none", {}, "", true},
        {"defaults and login: defaults only", {1, 0, 0, 0, 1},
         "Set-Cookie: Q9WDefaults=@md=d&dw=c&D=1@; expires=", false},
        {"defaults removed", {2}, "Set-Cookie: Q9WDefaults=@md=d&dw=c&D=1@; expires=Fri, 1-Dec-1999",
         false},
        {"filters", {0, 0, 0, 1}, "Set-Cookie: Q9WFilters=&lx; expires=", true},
        {"jobs without ?ac=107", {0, 1}, "", true},
        {"changes", {0, 0, 1}, "Set-Cookie: Q9WChgsDefs=; expires=", true},
    };
    for (const Case &c : cases) {
        auto b = Make("GET /x HTTP/1.0\r\nHost: web:8080\r\n\r\n");
        (*b)->defaultsCookie.Set("&lx");
        for (size_t i = 0; i < c.actions.size(); ++i)
            (*b)->cookieActions[i] = c.actions[i];
        (*b)->Redirect(target.c_str());
        std::string answer = b->Answer();
        EXPECT_EQ(answer.find("HTTP/1.0 302 Found\r\n"), 0u) << c.what;
        std::string line = CookieLine(answer);
        EXPECT_EQ(line.substr(0, strlen(c.cookie)), c.cookie) << c.what << ": " << line;
        EXPECT_EQ(answer.find("Set-Cookie:", answer.find("Set-Cookie:") + 1), std::string::npos);
        std::string location = c.keepsD ? target : "http://web:8080/@md=d&cd=//depot/a/&sho=131&dw=c@//depot/a/x?ac=22";
        EXPECT_NE(answer.find("Content-Length: 0\r\nlocation: " + location + "\r\n\r\n"),
                  std::string::npos)
            << c.what;
    }
}

TEST_F(RequestRedirect, ListCookies)
{
    std::string jobs = CookieLine(Answer("http://web:8080/@md=d@//depot/?ac=107&jsf=a b", {0, 1}));
    EXPECT_EQ(jobs.find("Set-Cookie: Q9WJobsDefs=&jsf=a%20b; expires="), 0u) << jobs;
    std::string changes =
        CookieLine(Answer("http://web:8080/@md=d@//depot/?ac=43&mx=50&u=a b", {0, 0, 1}));
    EXPECT_EQ(changes.find("Set-Cookie: Q9WChgsDefs=&mx=50&u=a%20b; expires="), 0u) << changes;
}

TEST_F(RequestRedirect, LoginCookieIsSealed)
{
    struct Case {
        const char *from;
        bool persistent;
    } cases[] = {{"127.0.0.1", true}, {"127.0.0.2", false}};
    for (const Case &c : cases) {
        std::string answer = Answer("http://web:8080/", {0, 0, 0, 0, 1},
                                    "GET /x HTTP/1.0\r\nHost: web:8080\r\n\r\n", c.from);
        EXPECT_EQ(answer.find("SECRET"), std::string::npos) << answer;
        EXPECT_EQ(ignored, 1);
        std::string line = CookieLine(answer);
        ASSERT_EQ(line.find("Set-Cookie: Q9W8080="), 0u) << line;
        EXPECT_EQ(line.find("; expires=") != std::string::npos, c.persistent) << line;
        EXPECT_NE(line.find("; path=/; HttpOnly; SameSite=Lax "), std::string::npos) << line;
        // The browser sends it back: it opens to the user and the password.
        std::string value = line.substr(20, line.find(';') - 20);
        auto back = Make("GET /x HTTP/1.0\r\nHost: web:8080\r\nCookie: a=1; Q9W8080=" + value +
                         "\r\n\r\n");
        StrBuf user, secret;
        EXPECT_TRUE((*back)->ReadLoginCookie(user, secret));
        EXPECT_EQ(Str(user), "alice");
        EXPECT_EQ(Str(secret), "pw-SECRET");
        // Under another web port it is no cookie.
        auto other = Make("GET /x HTTP/1.0\r\nHost: web:8081\r\nCookie: Q9W8080=" + value +
                          "\r\n\r\n");
        EXPECT_FALSE((*other)->ReadLoginCookie(user, secret));
    }
}

TEST_F(RequestRedirect, LoginCookieCases)
{
    // The placeholder user of multi-user mode gets none.
    auto multi = Make("GET /x HTTP/1.0\r\nHost: web:8080\r\n\r\n", {},
                      [](BrowserRequest &r) { r.api.SetUser("@"); });
    (*multi)->cookieActions[4] = 1;
    (*multi)->Redirect("http://web:8080/");
    // Read before the answer: taking it ends the request.
    EXPECT_EQ((*multi)->ignoreBrowserAuth, 0);
    EXPECT_EQ(CookieLine(multi->Answer()), "");
    // A host without a port gives the cookie named just Q9W; https adds
    // Secure.
    auto bare = Make("GET /x HTTP/1.0\r\nHost: web\r\n\r\n", {}, [](BrowserRequest &r) {
        r.api.SetUser("bob");
        r.api.SetPassword("T1CKET");
        r.modes.https = 1;
    });
    (*bare)->browserSecret = 1;
    (*bare)->cookieActions[4] = 1;
    (*bare)->Redirect("https://web/");
    std::string line = CookieLine(bare->Answer());
    EXPECT_EQ(line.find("Set-Cookie: Q9W="), 0u) << line;
    EXPECT_NE(line.find("; path=/; HttpOnly; SameSite=Lax; Secure "), std::string::npos) << line;
    // No cookie from an empty secret, nor from one that is not the
    // browser's own: it would replace the browser's working login.
    EXPECT_EQ(CookieLine(Answer("http://web:8080/", {0, 0, 0, 0, 1},
                                "GET /x HTTP/1.0\r\nHost: web:8080\r\n\r\n", "127.0.0.1", "")),
              "");
    EXPECT_EQ(ignored, 0);
    EXPECT_EQ(CookieLine(Answer("http://web:8080/", {0, 0, 0, 0, 1},
                                "GET /x HTTP/1.0\r\nHost: web:8080\r\n\r\n", "127.0.0.1",
                                "host-pw", true)),
              "");
    EXPECT_EQ(ignored, 0);
}

TEST_F(RequestRedirect, FormPostsSeeOtherAndNoLineBreakReachesTheHead)
{
    std::string post = Answer("http://web:8080/x", {},
                              "POST /x?ac=97 HTTP/1.0\r\nHost: web:8080\r\nContent-Length: "
                              "3\r\n\r\na=b");
    EXPECT_EQ(post.find("HTTP/1.0 303 See Other\r\n"), 0u) << post;
    std::string split = Answer("http://web:8080/x\r\nSet-Cookie: evil=1\nX: y", {});
    EXPECT_NE(split.find("location: http://web:8080/x%0D%0ASet-Cookie:%20evil=1%0AX:%20y\r\n\r\n"),
              std::string::npos)
        << split;
    EXPECT_EQ(split.find("\nSet-Cookie"), std::string::npos);
}

// Every address a redirect sends is in the one form a browser requests as
// it stands, and one that a browser would take for another host's stays
// a path of this server.
TEST_F(RequestRedirect, LocationsStayOnThisServerAsWritten)
{
    struct Case {
        const char *target;
        int https;
        const char *location;
    } cases[] = {
        {"//evil.example/x", 0, "http://web:8080//evil.example/x"},
        {"/\\evil.example/x", 1, "https://web:8080/%5Cevil.example/x"},
        {"///evil.example", 0, "http://web:8080///evil.example"},
        {"http://web:8080/@md=d@//depot/a b\\c/caf\xC3\xA9/?ac=83", 0,
         "http://web:8080/@md=d@//depot/a%20b%5Cc/caf%c3%a9/?ac=83"},
        {"/@md=d@//depot/../x", 0, "/@md=d@//depot%2F../x"},
        {"/@md=d@//depot/?ac=83", 0, "/@md=d@//depot/?ac=83"},
    };
    for (const Case &c : cases) {
        auto b = Make("GET /x HTTP/1.0\r\nHost: web:8080\r\n\r\n", {},
                      [&c](BrowserRequest &r) { r.modes.https = c.https; });
        (*b)->Redirect(c.target);
        EXPECT_EQ(b->Answer(),
                  std::string("HTTP/1.0 302 Found\r\nContent-Length: 0\r\nlocation: ") +
                      c.location + "\r\n\r\n")
            << c.target;
    }
}

TEST_F(RequestRedirect, CaptureKeepsTheRedirect)
{
    auto b = Make("GET /x HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    (*b)->capture = 1;
    (*b)->Redirect("http://web:8080/y");
    EXPECT_EQ(Str((*b)->captured), "HTTP/1.0 302 Found\r\nContent-Length: 0\r\nlocation: "
                                   "http://web:8080/y\r\n\r\n");
    EXPECT_EQ((*b)->bytesSent, 0);
    EXPECT_EQ(b->Answer(), "");
}

TEST_F(RequestRedirect, WithTheRefererState)
{
    // pgc=y in browse-only mode: no cache-busting value, so targets compare.
    struct Case {
        const char *url;
        const char *location;
    } cases[] = {
        // The leaf is an object path: its "?" is escaped as one (and then
        // as a link).
        {"/depot/a/x%3Fy.c?ac=22", "http://web:8080/@md=d&cd=//depot/a/&dw=c@//depot/a/x%253Fy.c"},
        {"/depot/a/x.c", "http://web:8080/@md=d&cd=//depot/a/&dw=c@//depot/a/x.c"},
        {"/depot/a/?ac=160&q9=info",
         "http://web:8080/@md=d&cd=//&dw=c@//depot/a/?ac=160&q9=info"},
    };
    for (const Case &c : cases) {
        auto b = Get(c.url, "Referer: http://web:8080/@md=d&dw=c&pgc=y@//depot/?ac=83\r\n", {},
                     ViewerMode);
        ASSERT_EQ((*b)->StateFromReferer(), 1);
        (*b)->RedirectWithState();
        EXPECT_EQ(b->Answer(), std::string("HTTP/1.0 302 Found\r\nContent-Length: 0\r\nlocation: ") +
                                   c.location + "\r\n\r\n");
    }
}

// --- posted forms ---------------------------------------------------------

TEST(RequestForm, ParseFormPost)
{
    auto none = Get("/x");
    StrBufDict target;
    target.SetVar("kept", "1");
    EXPECT_EQ((*none)->ParseFormPost(nullptr, &target), 0);
    EXPECT_EQ(Str(target.GetVar("kept")), "1");

    std::string body = "View=%2F%2Fdepot%2F...%0A-%2F%2Fdepot%2Fx%2F...&Description=d+1";
    auto post = Make("POST /x?ac=97 HTTP/1.0\r\nHost: web:8080\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ((*post)->IsPost(), 1);
    EXPECT_EQ((*post)->postLength, (int)body.size());
    Error e;
    Spec spec("View;type:wlist;words:2;;Description;type:text;;", "", &e);
    EXPECT_EQ((*post)->ParseFormPost(&spec, &target), 1);
    EXPECT_EQ(target.GetVar("kept"), nullptr);
    EXPECT_EQ(Str(target.GetVar("View0")), "//depot/...");
    EXPECT_EQ(Str(target.GetVar("View1")), "-//depot/x/...");
    EXPECT_EQ(Str(target.GetVar("Description")), "d 1");
    // Without a target the spec table's dictionary is filled.
    EXPECT_EQ((*post)->ParseFormPost(&spec, nullptr), 1);
    EXPECT_EQ(Str((*post)->specTable.Dict()->GetVar("Description")), "d 1");
}

} // namespace

TEST(q9wRequestRules, LoopbackAddresses)
{
    const struct {
        const char *address;
        int loopback;
    } cases[] = {
        {"127.0.0.1", 1},        {"127.0.0.2", 1},         {"127.255.1.9:8080", 1},
        {"::1", 1},              {"[::1]:8080", 1},        {"::ffff:127.0.0.1", 1},
        {"192.0.2.2", 0},        {"10.0.0.1:80", 0},       {"::ffff:192.0.2.2", 0},
        {"fe80::1", 0},          {"128.0.0.1", 0},         {"unknown", 0},
        {"", 0},                 {"127.0.0.1x", 0},        {"[::1", 0},
        {"localhost", 0},        {"1127.0.0.1", 0},        {"0.0.0.0", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(q9wRequest::IsLoopbackAddress(c.address), c.loopback) << c.address;
    EXPECT_EQ(q9wRequest::IsLoopbackAddress(nullptr), 0);
}
