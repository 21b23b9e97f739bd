// Browser authentication end to end: the real q9web against the model
// depot of the test server with password and ticket security, at
// protocol levels 17 and 33. The first connection gets the login page;
// Basic credentials must match the configured user (any letter case);
// an empty or a wrong password is refused with the 401 page; a ticket
// server logs the browser in and then takes its sealed login cookie
// alone; a logout ends that session on the server, and where no login is
// asked there is nothing to log out; the pages build their DOM in
// headless Chromium without a script error.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/client/clienttest.h"
#include "tests/lib/browseraddress.h"
#include "tests/web/formreader.h"
#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/webharness.h"

namespace {

std::string Fixture(int level, const char *security)
{
    return "level " + std::to_string(level) + "\nsecurity " + security +
           "\n"
           "depot depot type=local\n"
           "user alice password=secret\n"
           "user bob password=bobpw\n"
           "change 1 submitted user=alice client=ws time=1704106800 desc=\"First.\\n\"\n"
           "    add //depot/a.txt type=text content=\"a\\n\"\n";
}

std::string Basic(const std::string &userPass)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < userPass.size(); i += 3) {
        unsigned v = ((unsigned char)userPass[i] << 16) | ((unsigned char)userPass[i + 1] << 8) |
                     (unsigned char)userPass[i + 2];
        for (int s = 18; s >= 0; s -= 6)
            out += alphabet[(v >> s) & 63];
    }
    if (i + 1 == userPass.size()) {
        unsigned v = (unsigned char)userPass[i] << 16;
        out += std::string(1, alphabet[v >> 18]) + alphabet[(v >> 12) & 63] + "==";
    } else if (i + 2 == userPass.size()) {
        unsigned v = ((unsigned char)userPass[i] << 16) | ((unsigned char)userPass[i + 1] << 8);
        out += std::string(1, alphabet[v >> 18]) + alphabet[(v >> 12) & 63] +
               alphabet[(v >> 6) & 63] + "=";
    }
    return "Authorization: Basic " + out;
}

bool IsLoginForm(const HttpAnswer &a)
{
    return a.status == 200 && a.body.find("<Title>Q9Web - Login</Title>") != std::string::npos &&
           a.body.find("name=\"l\"") != std::string::npos;
}

bool IsAuthError(const HttpAnswer &a)
{
    const std::string *challenge = a.Header("WWW-Authenticate");
    return a.status == 401 && challenge && *challenge == "Basic realm=\"Q9Web\"" &&
           a.body.find("<Title>Q9Web - Authentication Error</Title>") != std::string::npos &&
           a.body.find("Unauthorized Quorvant user or incorrect password.") != std::string::npos;
}

class BrowserAuth : public WebHarness {
  protected:
    // The model depot, then q9web for user alice; the first connection
    // (which always gets the login page) is spent here.
    void StartAuth(int level, const char *security, std::vector<std::string> args = {})
    {
        ASSERT_TRUE(server.StartModel(Fixture(level, security)));
        std::vector<std::string> all = {"-u", "alice"};
        all.insert(all.end(), args.begin(), args.end());
        ASSERT_TRUE(StartWeb(all));
        HttpAnswer first = Get("/?ac=83", {Basic("alice:secret")});
        if (level > 17)
            EXPECT_TRUE(IsLoginForm(first)) << first.raw;
        else
            EXPECT_TRUE(IsAuthError(first)) << first.raw;
        EXPECT_TRUE(first.HeadLinesWellFormed());
    }
    clienttest::ScopedEnv env;
};

TEST_F(BrowserAuth, PasswordLevelServerTakesBasicOfTheConfiguredUser)
{
    StartAuth(17, "password");
    struct Case {
        std::string authorization;
        bool served;
    } cases[] = {
        {Basic("alice:secret"), true},
        {Basic("ALICE:secret"), true},      // user names match in any case
        {Basic("alice:wrong"), false},      // the server refuses the password
        {Basic("alice:"), false},           // never served on the host's credentials
        {Basic("alice"), false},            // no password at all
        {Basic("bob:bobpw"), false},        // not the configured user
        {Basic(":secret"), false},          // no user
        {Basic("-alice:secret"), false},    // not a user name
        {"Authorization: Basic !!!", false}, // not base64
        {"Authorization: Digest x", false},
        {"", false},
    };
    for (const Case &c : cases) {
        std::vector<std::string> head;
        if (!c.authorization.empty())
            head.push_back(c.authorization);
        HttpAnswer a = Get("/?ac=83", head);
        if (c.served) {
            EXPECT_EQ(a.status, 200) << c.authorization << "\n" << a.raw;
            EXPECT_EQ(a.Header("WWW-Authenticate"), nullptr);
        } else {
            EXPECT_TRUE(IsAuthError(a)) << c.authorization << "\n" << a.raw;
            // The login cookie is expired on the refusal page.
            EXPECT_NE(a.raw.find("expires=Fri, 1-Dec-1999 23:59:59 GMT"), std::string::npos);
        }
    }
    StopAll();
    // Only alice's good password ever reached a command the server checks.
    for (auto *login : server.Events("login")) {
        if (login->Field("result") == "ok") {
            EXPECT_EQ(login->Field("user"), "alice");
        }
    }
}

TEST_F(BrowserAuth, OldServerTakesNoCookieAlone)
{
    StartAuth(17, "password");
    HttpAnswer a = Get("/?ac=83", {Basic("alice:secret")});
    ASSERT_EQ(a.status, 200) << a.raw;
    // A level-17 server takes no ticket: no cookie is handed out (alone it
    // could not authenticate), and Basic keeps serving.
    EXPECT_EQ(a.LoginCookie(), "") << a.raw;
    EXPECT_EQ(Get("/?ac=83", {Basic("alice:secret")}).status, 200);
    EXPECT_TRUE(IsAuthError(Get("/?ac=83")));
}

TEST_F(BrowserAuth, TicketServerLoginCookieAndLogout)
{
    StartAuth(33, "ticket");
    // Basic credentials: the server wants a ticket, so q9web logs in with
    // the browser's password and hands it the sealed login cookie.
    HttpAnswer a = Get("/?ac=83", {Basic("alice:secret")});
    ASSERT_EQ(a.status, 200) << a.raw;
    std::string cookie = a.LoginCookie();
    ASSERT_FALSE(cookie.empty()) << a.raw;
    EXPECT_EQ(cookie.find("secret"), std::string::npos);

    // The cookie alone: served.
    HttpAnswer c = Get("/?ac=83", {"Cookie: " + cookie});
    EXPECT_EQ(c.status, 200) << c.raw;
    EXPECT_FALSE(IsLoginForm(c)) << c.raw;

    // A cookie that does not open (altered, expired, of another run):
    // the login page.
    std::string altered = cookie;
    altered[altered.size() - 3] = altered[altered.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_TRUE(IsLoginForm(Get("/?ac=83", {"Cookie: " + altered})));

    // A wrong password: no login, the login page.
    EXPECT_TRUE(IsLoginForm(Get("/?ac=83", {Basic("alice:wrong")})));

    // Logout, from a page of this server: 401 with the challenge, the
    // logout ran on the server.
    HttpAnswer out = Get("/?ac=169", {"Cookie: " + cookie, "Referer: " + Url("/?ac=168")});
    EXPECT_EQ(out.status, 401) << out.raw;
    EXPECT_NE(out.body.find("<Title>Q9Web - Logout Result</Title>"), std::string::npos);
    EXPECT_NE(out.body.find("<dt class=\"b\">Command:</dt>\n<dd>\nlogout \n"), std::string::npos)
        << out.body;
    EXPECT_NE(out.body.find("Logout Status:"), std::string::npos);
    EXPECT_NE(out.body.find("User alice logged out."), std::string::npos) << out.body;
    EXPECT_EQ(out.body.find("#FF0000"), std::string::npos) << out.body;

    // The session has really ended: the same cookie no longer works.
    HttpAnswer after = Get("/?ac=83", {"Cookie: " + cookie});
    EXPECT_TRUE(IsLoginForm(after)) << after.raw;
}

// Where no login is asked (-b and -a, the web host's account given its
// password with -P), a visitor has nothing to log out: the logout pages,
// asked for from a page of that server, run nothing on the server, say so,
// and show no file path of the host. The account's own login elsewhere (a
// browser logged in as alice through a q9web that asks for logins) keeps
// working: its ticket is still good.
TEST_F(BrowserAuth, WhereNoLoginIsAskedThereIsNothingToLogOut)
{
    StartAuth(33, "password");
    // Logged in through the form: the cookie holds the ticket the login
    // got.
    HttpAnswer own =
        Post("/?ac=202", "u=alice&p=secret",
             {"Origin: " + Url(""), "Content-Type: application/x-www-form-urlencoded"});
    ASSERT_EQ(own.status, 303) << own.raw;
    std::string cookie = own.LoginCookie();
    ASSERT_FALSE(cookie.empty()) << own.raw;
    ASSERT_FALSE(IsLoginForm(Get("/?ac=83", {"Cookie: " + cookie})));
    // The host's home and ticket file of the viewers lie in a folder of
    // the test's own, whose name no page may show.
    clienttest::TempDir home;
    const std::string homeName = home.path.substr(home.path.rfind('/') + 1);
    const std::vector<std::vector<std::string>> modes = {
        {"-b", "-u", "alice", "-P", "secret"},
        {"-a", "-u", "alice", "-P", "secret"},
    };
    for (const std::vector<std::string> &mode : modes) {
        SCOPED_TRACE(mode[0]);
        WebProcess viewer(Q9WEB_BINARY);
        viewer.SetEnv("HOME", home.path);
        viewer.SetEnv("Q9TICKETS", home.path + "/tickets");
        std::vector<std::string> args = {"-p", server.Address()};
        args.insert(args.end(), mode.begin(), mode.end());
        ASSERT_TRUE(viewer.Start(args));
        std::string site = "127.0.0.1:" + std::to_string(viewer.Port());
        for (const char *target : {"/?ac=168", "/?ac=169", "/?ac=169&fl=-a"}) {
            SCOPED_TRACE(target);
            HttpAnswer a = HttpAnswer::Parse(
                viewer.Request("GET " + std::string(target) + " HTTP/1.0\r\nHost: " + site +
                               "\r\nReferer: http://" + site + "/?ac=83\r\n\r\n"));
            EXPECT_EQ(a.status, 200) << a.raw;
            EXPECT_NE(a.body.find("There is no login to end"), std::string::npos) << a.body;
            EXPECT_EQ(a.body.find("Logging you out"), std::string::npos) << a.body;
            EXPECT_EQ(a.body.find("logged out"), std::string::npos) << a.body;
            EXPECT_EQ(a.body.find(homeName), std::string::npos) << a.body;
            EXPECT_EQ(a.body.find("tickets"), std::string::npos) << a.body;
            EXPECT_EQ(a.Header("WWW-Authenticate"), nullptr) << a.raw;
        }
        ASSERT_TRUE(viewer.Stop());
        // The browser's own login still serves its pages.
        HttpAnswer still = Get("/?ac=83", {"Cookie: " + cookie});
        EXPECT_EQ(still.status, 200) << still.raw;
        EXPECT_FALSE(IsLoginForm(still)) << still.raw;
    }
    StopAll();
    EXPECT_EQ(server.Received("user-logout").size(), 0u);
}

// A server that sends its level as "server" alone, without "server2", is
// of that level: the browser gets the login form, not the refusal, and
// its login takes a ticket and the login cookie.
TEST_F(BrowserAuth, ALevelSentAsServerAloneIsTheServersLevel)
{
    ASSERT_TRUE(server.StartModel("levelname server\n" + Fixture(33, "ticket")));
    ASSERT_TRUE(StartWeb({"-u", "alice"}));
    HttpAnswer first = Get("/?ac=83", {Basic("alice:secret")});
    EXPECT_TRUE(IsLoginForm(first)) << first.raw;
    HttpAnswer a = Get("/?ac=83", {Basic("alice:secret")});
    ASSERT_EQ(a.status, 200) << a.raw;
    std::string cookie = a.LoginCookie();
    ASSERT_FALSE(cookie.empty()) << a.raw;
    EXPECT_EQ(Get("/?ac=83", {"Cookie: " + cookie}).status, 200);
    StopAll();
    std::vector<const TestServerRecord *> sent = server.Sent("protocol");
    ASSERT_FALSE(sent.empty());
    EXPECT_FALSE(sent[0]->Has("server2"));
    EXPECT_EQ(sent[0]->Get("server"), "33");
}

// A feed reader cannot fill in the login form: every feed asked for
// without credentials, or with wrong ones, gets 401 with the Basic
// challenge even from a ticket server, and the reader's Basic credentials
// then get the feed; a page still gets the login form.
TEST_F(BrowserAuth, FeedsAskForBasicCredentials)
{
    StartAuth(33, "ticket");
    for (const char *feed :
         {"/@md=d@//depot/?ac=164", "/@md=d@//depot/?ac=164.q9webrss.xml", "/@md=d@//depot/?ac=165",
          "/@md=d@/alice?ac=166", "/@md=d@/alice?ac=167"}) {
        HttpAnswer none = Get(feed);
        EXPECT_TRUE(IsAuthError(none)) << feed << "\n" << none.raw;
        HttpAnswer wrong = Get(feed, {Basic("alice:wrong")});
        EXPECT_TRUE(IsAuthError(wrong)) << feed << "\n" << wrong.raw;
    }
    HttpAnswer read = Get("/@md=d@//depot/?ac=164", {Basic("alice:secret")});
    ASSERT_EQ(read.status, 200) << read.raw;
    EXPECT_NE(read.body.find("<rss"), std::string::npos) << read.body;
    EXPECT_NE(read.body.find("First."), std::string::npos) << read.body;
    EXPECT_TRUE(IsLoginForm(Get("/@md=d@//depot/?ac=83")));
    StopAll();
    EXPECT_FALSE(CommandArgs("changes").empty());
}

// The refusal page's "Retry" link asks again for the page refused, its
// name written as every link is: no backslash (a browser reads it as "/")
// or blank in it raw, and a browser that follows it requests that name.
TEST_F(BrowserAuth, RetryLinkOfTheRefusalNamesTheRefusedPage)
{
    StartAuth(17, "password");
    const struct {
        const char *target, *object;
    } cases[] = {
        {"/@md=d@//depot/a%5Cb%20c%20d.txt?ac=64", "//depot/a\\b c d.txt"},
        {"/@md=d@//depot/%5Cx.txt?ac=22", "//depot/\\x.txt"},
        {"/@md=d@//depot/%20lead.txt?ac=64", "//depot/ lead.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        HttpAnswer a = Get(c.target);
        ASSERT_TRUE(IsAuthError(a)) << a.raw;
        size_t retry = a.body.find("\">Retry</a>");
        ASSERT_NE(retry, std::string::npos) << a.body;
        size_t href = a.body.rfind("href=\"", retry);
        ASSERT_NE(href, std::string::npos) << a.body;
        std::string link = FormFields::Text(a.body.substr(href + 6, retry - href - 6));
        EXPECT_EQ(link.find_first_of("\\ \"<>"), std::string::npos) << link;
        size_t base = a.body.find("<Base href=\"");
        ASSERT_NE(base, std::string::npos) << a.body;
        base += 12;
        std::string basePath = FormFields::Text(a.body.substr(base, a.body.find('"', base) - base));
        basePath = basePath.substr(Url("").size());
        std::string written =
            link[0] == '/' ? link : basePath.substr(0, basePath.rfind('/') + 1) + link;
        std::string sent = BrowserRequestTarget(written);
        std::string path = sent.substr(0, sent.find('?'));
        path = path.compare(0, 2, "/@") == 0 ? path.substr(path.find('@', 2) + 1) : path;
        EXPECT_EQ(PercentDecoded(path), c.object) << link << " " << sent;
        EXPECT_NE(sent.find("?ac="), std::string::npos) << sent;
        EXPECT_EQ(sent.substr(sent.find("?ac=")),
                  std::string(strchr(c.target, '?')) + "&pw") << sent;
    }
}

TEST_F(BrowserAuth, LoginPageEscapesAndKeepsItsReturnUrl)
{
    StartAuth(33, "ticket");
    // A login asked for again ("pw") from a page of this server.
    HttpAnswer a = Get("/@cl=%3Cb%3E%26x@//depot/?ac=83&pw=1", {"Referer: " + Url("/")});
    ASSERT_TRUE(IsLoginForm(a)) << a.raw;
    EXPECT_NE(a.body.find("name=\"c\" value=\"&lt;b&gt;&amp;x\""), std::string::npos) << a.body;
    EXPECT_EQ(a.body.find("<b>&x"), std::string::npos);
    // "&pw" is cut out of the return address; "=1" stays.
    EXPECT_NE(a.body.find("name=\"orgurl\" value=\"?ac=83=1\""), std::string::npos) << a.body;
    EXPECT_EQ(a.body.find("trust"), std::string::npos);
    // The login form is posted in UTF-8, as every form of the pages: a
    // password set through the settings page is typed alike here.
    ASSERT_NE(a.Header("content-type"), nullptr) << a.raw;
    EXPECT_EQ(*a.Header("content-type"), "text/html; charset=utf-8 ");
    EXPECT_NE(a.body.find("content=\"text/html; charset=utf-8\""), std::string::npos);
}

TEST_F(BrowserAuth, BrowseOnlyRefusesOtherActions)
{
    ASSERT_TRUE(server.StartModel(Fixture(33, "none")));
    ASSERT_TRUE(StartWeb({"-b"}));
    // A state-changing action from a page of this server.
    HttpAnswer a = Get("/?ac=23", {"Referer: " + Url("/")});
    EXPECT_NE(a.body.find("Operation not allowed in browse-only mode."), std::string::npos)
        << a.raw;
    HttpAnswer b = Get("/?ac=83");
    EXPECT_EQ(b.body.find("Operation not allowed in browse-only mode."), std::string::npos);
}

TEST_F(BrowserAuth, PagesBuildTheirDomWithoutScriptErrors)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    StartAuth(33, "ticket");
    // A browse page without credentials gets the login page.
    BrowserPage login = Chromium::DumpDom(Url("/?ac=83"));
    ASSERT_TRUE(login.loaded) << login.error;
    EXPECT_FALSE(login.ScriptError()) << login.ConsoleText();
    EXPECT_NE(login.dom.find("id=\"user\""), std::string::npos) << login.dom;
    StopAll();
}

TEST_F(BrowserAuth, AuthErrorAndLogoutPagesInChromium)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    StartAuth(17, "password");
    // The logout pages end a login: asked for with the browser's
    // credentials, which the test's browser does not hold, from a page of
    // this server, as the toolbar's logout is. A 401 answer makes the
    // browser ask for credentials instead of showing the page: every page
    // is loaded from a file, under its base address on this server.
    clienttest::TempDir dir;
    struct Case {
        const char *target, *text;
        bool withLogin;
    } cases[] = {{"/?ac=99", "Authentication Error", false},
                 {"/?ac=168", "Logging you out", true},
                 {"/?ac=169", "to login again to port", true}};
    for (const Case &c : cases) {
        const char *target = c.target;
        std::vector<std::string> head = {"Referer: " + Url("/")};
        if (c.withLogin)
            head.push_back(Basic("alice:secret"));
        HttpAnswer a = Get(target, head);
        ASSERT_NE(a.body.find(c.text), std::string::npos) << target << a.raw;
        std::string url =
            "file://" + dir.Write("page" + std::to_string(a.body.size()) + ".html", a.body);
        DevToolsPage page = DevToolsPage::Load(url, "document.documentElement.outerHTML", 180000);
        ASSERT_TRUE(page.loaded) << target << " " << page.error;
        EXPECT_TRUE(page.exceptions.empty()) << target << " " << page.exceptions[0];
        EXPECT_NE(page.value.find("<body"), std::string::npos) << target << page.value;
        EXPECT_NE(page.value.find(c.text), std::string::npos) << target << page.value;
    }
}

} // namespace
