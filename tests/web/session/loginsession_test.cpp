// A login through the form holds across the requests a browser makes
// beside its pages, through the real q9web against the demo depot of the
// test server (whose passwords are checked): the answers to an image,
// "/favicon.ico", a help page, an object URL and an unknown action code
// leave the browser's login cookie working, in the normal mode and under
// -M (before the client choice); the login page removes cookies without
// naming anyone; a logout ends the login its cookie carried; a wrong
// password is refused over Basic and through the form; under -M -g a user
// outside the group is refused on every request, a browse-only login
// ("bo=1") too. A link of another site to a change is refused before
// the login is asked for, and the login returns only to a page that
// shows: instead of a change, to its object's page, which says what was
// not run.
#include <gtest/gtest.h>
#include <map>
#include <strings.h>
#include <string>
#include <vector>

#include "tests/lib/browseraddress.h"
#include "tests/lib/webharness.h"
#include "tests/web/formreader.h"
#include "web/server/codecs.h"
#include "web/server/q9worigin.h"

namespace {

const char kDemo[] = "/tests/data/depots/demo/demo.txt";

bool IsLoginForm(const HttpAnswer &a)
{
    return a.body.find("<Title>Q9Web - Login</Title>") != std::string::npos;
}

// The cookies a browser keeps: every Set-Cookie of an answer sets its
// cookie, or removes it when it is empty or expired.
class CookieJar {
  public:
    void Take(const HttpAnswer &a)
    {
        for (const auto &h : a.headers) {
            if (strcasecmp(h.first.c_str(), "set-cookie"))
                continue;
            const std::string &line = h.second;
            size_t eq = line.find('=');
            size_t semi = line.find(';');
            if (eq == std::string::npos || (semi != std::string::npos && semi < eq))
                continue;
            std::string name = line.substr(0, eq);
            std::string value = line.substr(eq + 1, semi == std::string::npos ? std::string::npos
                                                                               : semi - eq - 1);
            if (value.empty() || HttpAnswer::RemovesCookie(line))
                cookies.erase(name);
            else
                cookies[name] = value;
        }
    }
    std::string Header() const
    {
        std::string text;
        for (const auto &c : cookies)
            text += (text.empty() ? "" : "; ") + c.first + "=" + c.second;
        return "Cookie: " + text;
    }
    bool Has(const std::string &name) const { return cookies.count(name) != 0; }
    std::map<std::string, std::string> cookies;
};

std::string Basic(const std::string &credentials)
{
    char out[256] = {};
    int n = Base64Encode(credentials.c_str(), (int)credentials.size(), out, sizeof out - 1);
    return "Authorization: Basic " + std::string(out, n > 0 ? n : 0);
}

class LoginSession : public WebHarness {
  protected:
    void StartDemo(const std::vector<std::string> &args)
    {
        std::string why;
        ASSERT_TRUE(server.StartModelFile(std::string(Q9_SOURCE_DIR) + kDemo, &why)) << why;
        ASSERT_TRUE(StartWeb(args));
        // The first connection after the start gets the login page.
        ASSERT_TRUE(IsLoginForm(Get("/?ac=83")));
    }

    HttpAnswer PostLogin(const std::string &body)
    {
        return Post("/?ac=202", body,
                    {"Origin: http://" + HostPort(),
                     "Content-Type: application/x-www-form-urlencoded"});
    }

    // Logs in through the form as alice; the jar holds the login cookie.
    void LogIn()
    {
        HttpAnswer a = PostLogin("u=alice&p=alice&Submit=Log+In");
        ASSERT_EQ(a.status, 303) << a.raw;
        jar.Take(a);
        ASSERT_TRUE(jar.Has(LoginCookieName())) << a.raw;
    }

    std::string LoginCookieName() const { return "Q9W" + std::to_string(web.Port()); }

    // The base address of a page, as a path of this server.
    std::string BasePath(const std::string &body)
    {
        size_t base = body.find("<Base href=\"");
        EXPECT_NE(base, std::string::npos) << body;
        if (base == std::string::npos)
            return "/";
        base += 12;
        std::string url = FormFields::Text(body.substr(base, body.find('"', base) - base));
        EXPECT_EQ(url.compare(0, Url("/").size(), Url("/")), 0) << url;
        return url.substr(Url("").size());
    }

    // The form of a page (at the address page) posted as a browser posts
    // it: to its action under the page's base, from that page, with the
    // jar's cookies. The jar takes the answer's.
    HttpAnswer PostPageForm(const HttpAnswer &shown, const std::string &page,
                            FormFields &form, const std::string &extra)
    {
        std::string target = form.Target(BasePath(shown.body));
        std::vector<std::string> headers = {"Origin: " + Url(""), "Referer: " + Url(page)};
        if (!jar.cookies.empty())
            headers.push_back(jar.Header());
        HttpAnswer posted = Post(target, form.Body(extra), headers);
        jar.Take(posted);
        return posted;
    }

    // The path of a redirect's Location of this server (empty, with a
    // failure, for any other answer).
    std::string Located(const HttpAnswer &a)
    {
        const std::string *location = a.Header("location");
        EXPECT_TRUE(a.status == 302 || a.status == 303) << a.raw;
        EXPECT_NE(location, nullptr) << a.raw;
        if (!location || location->compare(0, Url("/").size(), Url("/")) != 0) {
            ADD_FAILURE() << a.raw;
            return "";
        }
        return location->substr(Url("").size());
    }

    HttpAnswer GetWithJar(const std::string &target)
    {
        HttpAnswer a = Get(target, {jar.Header()});
        jar.Take(a);
        return a;
    }

    CookieJar jar;
};

struct SideRequest {
    const char *name;
    const char *target;
    // The answer carries no Set-Cookie line at all.
    bool noCookieLine;
};

// What a browser asks for beside a page. A page may renew the login
// cookie with the browser's own ticket; images and help pages never touch
// it.
const SideRequest kSideRequests[] = {
    {"image", "/clearpixelIcon?ac=20", true},
    {"site icon", "/favicon.ico", true},
    {"help page", "/auth?ac=21", true},
    {"object URL", "/depot/main/README.txt", false},
    {"unknown action code", "/?ac=250", false},
};

struct Mode {
    const char *name;
    std::vector<std::string> args;
    // The folder page that must still be served after each request.
    const char *folderPage;
};

const Mode kModes[] = {
    {"normal", {"-u", "alice", "-c", "alice-ws"}, "/@md=d@//depot/?ac=83"},
    {"multi-user", {"-M"}, "/@md=d&cl=alice-ws@//depot/?ac=83"},
};

class CookieSurvival : public LoginSession,
                       public ::testing::WithParamInterface<Mode> {};

TEST_P(CookieSurvival, SideRequestsLeaveTheLoginWorking)
{
    StartDemo(GetParam().args);
    LogIn();
    for (const SideRequest &side : kSideRequests) {
        SCOPED_TRACE(side.name);
        HttpAnswer a = GetWithJar(side.target);
        EXPECT_NE(a.status, 0) << a.raw;
        EXPECT_FALSE(IsLoginForm(a)) << a.raw;
        if (side.noCookieLine) {
            EXPECT_EQ(a.HeaderCount("set-cookie"), 0) << a.raw;
        }
        ASSERT_TRUE(jar.Has(LoginCookieName())) << a.raw;
        HttpAnswer folder = GetWithJar(GetParam().folderPage);
        EXPECT_EQ(folder.status, 200) << folder.raw;
        EXPECT_FALSE(IsLoginForm(folder)) << folder.body;
        EXPECT_NE(folder.body.find("main/"), std::string::npos) << folder.body;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CookieSurvival, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode> &info) {
                             return std::string(info.param.name) == "normal" ? "Normal"
                                                                             : "MultiUser";
                         });

TEST_F(LoginSession, SiteIconBeforeTheClientChoiceKeepsTheLogin)
{
    StartDemo({"-M"});
    LogIn();
    // The browser asks for its icon as soon as the first page arrives.
    HttpAnswer icon = GetWithJar("/favicon.ico");
    EXPECT_EQ(icon.HeaderCount("set-cookie"), 0) << icon.raw;
    // The page without a client is the client choice, not the login.
    HttpAnswer choice = GetWithJar("/@md=d@//depot/?ac=83");
    EXPECT_EQ(choice.status, 200) << choice.raw;
    EXPECT_FALSE(IsLoginForm(choice)) << choice.body;
    EXPECT_TRUE(jar.Has(LoginCookieName()));
}

TEST_F(LoginSession, LoginPageRemovesTheCookieWithoutAName)
{
    StartDemo({"-u", "alice", "-c", "alice-ws"});
    HttpAnswer a = Get("/@md=d@//depot/?ac=83");
    ASSERT_TRUE(IsLoginForm(a)) << a.raw;
    const std::string *set = a.Header("set-cookie");
    ASSERT_NE(set, nullptr) << a.raw;
    EXPECT_EQ(set->compare(0, LoginCookieName().size() + 2, LoginCookieName() + "=;"), 0)
        << *set;
    EXPECT_EQ(a.raw.find("alice"), std::string::npos) << a.raw;
}

TEST_F(LoginSession, WrongPasswordsAreRefused)
{
    StartDemo({"-u", "alice", "-c", "alice-ws"});
    HttpAnswer form = PostLogin("u=alice&p=wrong&Submit=Log+In");
    EXPECT_TRUE(IsLoginForm(form)) << form.raw;
    EXPECT_EQ(form.LoginCookie(), "");
    HttpAnswer basic = Get("/@md=d@//depot/?ac=83", {Basic("alice:wrong")});
    EXPECT_EQ(basic.body.find(">main/<"), std::string::npos) << basic.body;
    EXPECT_EQ(basic.LoginCookie(), "") << basic.raw;
    // The right password over Basic serves the page.
    HttpAnswer right = Get("/@md=d@//depot/?ac=83", {Basic("alice:alice")});
    EXPECT_EQ(right.status, 200) << right.raw;
    EXPECT_NE(right.body.find("main/"), std::string::npos) << right.body;
}

TEST_F(LoginSession, CookieFromBeforeALogoutNoLongerWorks)
{
    StartDemo({"-u", "alice", "-c", "alice-ws"});
    LogIn();
    CookieJar old = jar;
    HttpAnswer page = GetWithJar("/@md=d@//depot/?ac=83");
    ASSERT_FALSE(IsLoginForm(page)) << page.body;
    // The toolbar's link, followed from a page of this server.
    HttpAnswer logout = Get("/?ac=168&pw=", {jar.Header(), "Referer: " + Url("/@md=d@//depot/?ac=83")});
    EXPECT_TRUE(IsLoginForm(logout) || logout.body.find("Logout") != std::string::npos)
        << logout.raw;
    HttpAnswer after = Get("/@md=d@//depot/?ac=83", {old.Header()});
    EXPECT_TRUE(IsLoginForm(after)) << after.body;
}

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Another site's links to a URL command that deletes a job and to a code
// that deletes a label, followed by a browser without a login: refused
// before the login is asked for, so that no login can lead on to them.
TEST_F(LoginSession, AChangeFromAnotherSiteIsRefusedBeforeTheLogin)
{
    StartDemo({"-u", "alice", "-c", "alice-ws"});
    const std::vector<std::vector<std::string>> sources = {
        {"Referer: http://evil.example/page"}, {}, {"Referer: http://127.0.0.1:1/"}};
    for (const char *target : {"/q9%20job%20-d%20job000006?ac=160", "/@md=d@/nightly?ac=112"}) {
        for (const auto &headers : sources) {
            HttpAnswer a = Get(target, headers);
            EXPECT_EQ(a.statusLine, "HTTP/1.0 403 Forbidden") << target << "\n" << a.raw;
            EXPECT_FALSE(IsLoginForm(a)) << target;
            EXPECT_TRUE(Has(a.body, q9wOrigin::kRefusal)) << target << "\n" << a.body;
        }
    }
    EXPECT_EQ(CommandArgs("job"), std::vector<std::string>{});
    EXPECT_EQ(CommandArgs("label"), std::vector<std::string>{});
}

// The login form shown for a page of this server whose address would
// change data (the login lapsed while the user was here), posted and its
// 303 followed as a browser follows it: the page of the change's object,
// with a line that says what was not run, and the server never gets the
// change. A login asked for by a page that only shows returns to it.
TEST_F(LoginSession, TheLoginReturnsOnlyToAPageThatShows)
{
    StartDemo({"-u", "alice", "-c", "alice-ws"});
    struct Case {
        const char *target;
        const char *shown;  // a text of the page the login leads to
        const char *notRun; // what that page says was not run; null: nothing
    } cases[] = {
        {"/q9%20job%20-d%20job000006?ac=160", "The FAQ answers are too terse.",
         "Run Q9 Command: job -d job000006"},
        {"/@md=d@/nightly?ac=112", "Last nightly build.", "Delete Label: nightly"},
        {"/q9%20jobs?ac=160", "job000006 on 2024/01/26 by carol *open*", nullptr},
        // A page that only shows a form: the login returns to the form.
        {"/@md=d@/job000006?ac=108", "here for job field descriptions", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        // Asked for from a page of this server without a login cookie.
        HttpAnswer login = Get(c.target, {"Referer: " + Url("/")});
        ASSERT_TRUE(IsLoginForm(login)) << login.raw;
        FormFields form = FormFields::Read(login.body, "l");
        ASSERT_TRUE(form.found) << login.body;
        form.Set("u", "alice");
        form.Set("p", "alice");
        HttpAnswer posted = PostPageForm(login, c.target, form, "&Submit=Log+In");
        ASSERT_EQ(posted.status, 303) << posted.raw;
        std::string location = Located(posted);
        ASSERT_FALSE(location.empty());
        // The browser follows the 303 from the login page.
        HttpAnswer page = Get(location, {jar.Header(), "Referer: " + Url(c.target)});
        EXPECT_EQ(page.status, 200) << page.raw;
        std::string text = FormFields::Shown(page.body);
        EXPECT_TRUE(Has(text, c.shown)) << text;
        if (c.notRun) {
            EXPECT_TRUE(Has(text, std::string(q9wOrigin::kNotRun) + c.notRun)) << text;
        } else {
            EXPECT_FALSE(Has(text, q9wOrigin::kNotRun)) << text;
        }
        jar.cookies.clear();
    }
    // The job and the label were only shown (the job on its page and in
    // its edit form); the read-only command ran.
    EXPECT_EQ(CommandArgs("job"), (std::vector<std::string>{"-o job000006", "-o job000006"}));
    EXPECT_EQ(CommandArgs("label"), (std::vector<std::string>{"-o nightly"}));
    EXPECT_EQ(CommandArgs("jobs").size(), 1u);
}

// Under -M the login leads on to the client choice, whose choice leads on
// to where the login returns, with the chosen client: a spec's page, and
// for an address that would change data (the backslash of its path read
// as "/"), its object's page with the line that says what was not run;
// the choice asked for by its own address leads to the folder page. Each
// form is read from its page and posted as a browser posts it. The server
// never gets a change.
TEST_F(LoginSession, UnderMultiUserTheClientChoiceGoesOnToTheLoginsReturn)
{
    StartDemo({"-M"});
    struct Case {
        const char *target;
        std::vector<std::string> shown; // texts of the page reached
        const char *notRun; // what the page says was not run; null: nothing
    } cases[] = {
        {"/@md=d@/job000006?ac=111", {"job000006", "The FAQ answers are too terse."}, nullptr},
        {"/@md=d@/%5Cq9%20job%20-d%20job000006?ac=160",
         {"job000006", "The FAQ answers are too terse."},
         "Run Q9 Command: job -d job000006"},
        {"/@md=d@//depot/?ac=182", {"main/"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        HttpAnswer login = Get(c.target, {"Referer: " + Url("/")});
        ASSERT_TRUE(IsLoginForm(login)) << login.raw;
        FormFields form = FormFields::Read(login.body, "l");
        ASSERT_TRUE(form.found) << login.body;
        form.Set("u", "alice");
        form.Set("p", "alice");
        std::string back = Located(PostPageForm(login, c.target, form, "&Submit=Log+In"));
        ASSERT_FALSE(back.empty());
        // No client yet: the page the login returns to is the client
        // choice, where alice takes hers.
        HttpAnswer choice = GetWithJar(back);
        ASSERT_EQ(choice.status, 200) << choice.raw;
        FormFields choose = FormFields::Read(choice.body, "enterForm");
        ASSERT_TRUE(choose.found) << choice.body;
        choose.Set("Client", "alice-ws");
        std::string chosen = Located(PostPageForm(choice, back, choose, "&save=Select"));
        ASSERT_FALSE(chosen.empty());
        EXPECT_TRUE(Has(chosen, "&cl=alice-ws&")) << chosen;
        EXPECT_EQ(chosen.find_first_of("\\ \"<>"), std::string::npos) << chosen;
        HttpAnswer page = Get(BrowserRequestTarget(chosen), {jar.Header(), "Referer: " + Url(back)});
        EXPECT_EQ(page.status, 200) << page.raw;
        std::string text = FormFields::Shown(page.body);
        for (const std::string &shown : c.shown)
            EXPECT_TRUE(Has(text, shown)) << text;
        EXPECT_FALSE(Has(text, "Choose Client")) << text;
        if (c.notRun) {
            EXPECT_TRUE(Has(text, std::string(q9wOrigin::kNotRun) + c.notRun)) << text;
        } else {
            EXPECT_FALSE(Has(text, q9wOrigin::kNotRun)) << text;
        }
        jar.cookies.clear();
    }
    // The job was only shown.
    StopAll();
    EXPECT_EQ(CommandArgs("job"), (std::vector<std::string>{"-o job000006", "-o job000006"}));
}

// The login's return address as the login form posts it (the page the
// form was shown for, as its text), each login's 303 followed as a
// browser follows it: the backslash of its path read as "/", its dot
// segments resolved, the login page as the Referer. The Location is the
// address the browser requests, as it is written (no backslash, no
// blank); one that would change data becomes its object's page, which
// says what was not run, and the server never gets the change. A return
// address that only shows stays where it was.
TEST_F(LoginSession, TheLoginReturnsToWhatTheBrowserRequests)
{
    StartDemo({"-u", "alice", "-c", "alice-ws"});
    const std::string loginPage = Url("/?ac=83");
    struct Case {
        const char *back;   // the return address, as the form holds it
        const char *notRun; // what the page says was not run; null: nothing
        const char *shown;  // a text of the page the browser reaches
    } cases[] = {
        {"x\\..\\q9 job -d job000006?ac=160", "Run Q9 Command: job -d job000006",
         "The FAQ answers are too terse."},
        {"\\q9 job -d job000006?ac=161", "Run Q9 Command: job -d job000006",
         "The FAQ answers are too terse."},
        {"\\q9 revert \\\\...?ac=160", "Run Q9 Command: revert //...", "docs/"},
        {"./q9 job -d job000006?ac=201", "Run Q9 Command: job -d job000006",
         "The FAQ answers are too terse."},
        {"x/y/../../q9 job -d job000006?ac=160", "Run Q9 Command: job -d job000006",
         "The FAQ answers are too terse."},
        {"x\\%2e%2e\\q9 job -d job000006?ac=160", "Run Q9 Command: job -d job000006",
         "The FAQ answers are too terse."},
        // Dot segments past the return's own start stop there: they never
        // climb into the state block in front of it.
        {"x\\..\\..\\..\\q9 job -d job000006?ac=160", "Run Q9 Command: job -d job000006",
         "The FAQ answers are too terse."},
        {"x/../../../q9 job -d job000006?ac=201", "Run Q9 Command: job -d job000006",
         "The FAQ answers are too terse."},
        {"x\\%2E%2E\\q9 revert \\\\...?ac=161", "Run Q9 Command: revert //...", "docs/"},
        {"\\q9 job -D job000006 -o?ac=160", "Run Q9 Command: job -D job000006 -o",
         "The FAQ answers are too terse."},
        // A folder whose name holds "q9 ", read as the browser reads it:
        // a name, which names no command.
        {"x\\q9 job -d job000006?ac=160", nullptr, nullptr},
        {"x/y/../q9 revert \\\\...?ac=161", nullptr, nullptr},
        // Escapes of the backslash stay escapes: no browser reads them as
        // "/", and no command is named.
        {"x%5Cq9 job -d job000006?ac=160", nullptr, nullptr},
        {"x%5cq9 job -d job000006?ac=160", nullptr, nullptr},
        // What only shows: where the browser is sent.
        {"\\q9 jobs?ac=160", nullptr, "job000006 on 2024/01/26 by carol *open*"},
        {"q9 jobs?ac=160", nullptr, "job000006 on 2024/01/26 by carol *open*"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.back);
        HttpAnswer posted = Post("/?ac=202", "u=alice&p=alice&orgurl=" + FormEncode(c.back),
                                 {"Origin: " + Url(""), "Referer: " + loginPage,
                                  "Content-Type: application/x-www-form-urlencoded"});
        ASSERT_EQ(posted.status, 303) << posted.raw;
        jar.Take(posted);
        const std::string *location = posted.Header("location");
        ASSERT_NE(location, nullptr) << posted.raw;
        ASSERT_EQ(location->compare(0, Url("/").size(), Url("/")), 0) << *location;
        std::string target = location->substr(Url("").size());
        EXPECT_EQ(target.find_first_of("\\ \"<>"), std::string::npos) << target;
        // The browser requests the address as it is written.
        EXPECT_EQ(BrowserRequestTarget(target), target);
        HttpAnswer page =
            Get(BrowserRequestTarget(target), {jar.Header(), "Referer: " + loginPage});
        ASSERT_NE(page.status, 0) << page.raw;
        std::string text = FormFields::Shown(page.body);
        if (c.shown) {
            EXPECT_TRUE(Has(text, c.shown)) << text;
        }
        if (c.notRun) {
            EXPECT_TRUE(Has(text, std::string(q9wOrigin::kNotRun) + c.notRun)) << text;
        } else {
            EXPECT_FALSE(Has(text, q9wOrigin::kNotRun)) << text;
        }
        jar.cookies.clear();
    }
    // The plain read-only command returned where it was.
    HttpAnswer plain = Post("/?ac=202", "u=alice&p=alice&orgurl=" + FormEncode("q9 jobs?ac=160"),
                            {"Origin: " + Url(""), "Referer: " + loginPage,
                             "Content-Type: application/x-www-form-urlencoded"});
    const std::string *back = plain.Header("location");
    ASSERT_NE(back, nullptr) << plain.raw;
    const std::string kept = "@/q9%20jobs?ac=160";
    ASSERT_GT(back->size(), kept.size()) << *back;
    EXPECT_EQ(back->substr(back->size() - kept.size()), kept) << *back;
    // The job was only shown, nothing was reverted; the read-only command
    // ran.
    StopAll();
    for (const std::string &args : CommandArgs("job"))
        EXPECT_EQ(args, "-o job000006");
    EXPECT_EQ(CommandArgs("revert"), std::vector<std::string>{});
    EXPECT_EQ(CommandArgs("jobs").size(), 2u);
}

// Another site's requests that would end the login, with the browser's
// login cookie: an image of another port of this host (the cookie goes
// there too), a link of another site, an address with no page it came
// from. Each is refused, the server never gets "logout", and the cookie
// still serves the pages.
TEST_F(LoginSession, ALogoutFromAnotherSiteChangesNothing)
{
    StartDemo({"-u", "alice", "-c", "alice-ws"});
    LogIn();
    const char *const targets[] = {
        "/?ac=169", "/?ac=169&pw=", "/?ac=168", "/?ac=168&pw=1", "/@md=d@//depot/?ac=83&pw=1",
    };
    const std::vector<std::vector<std::string>> sources = {
        {"Referer: http://127.0.0.1:1/page"}, {"Referer: http://evil.example/page"}, {}};
    for (const char *target : targets) {
        for (const auto &headers : sources) {
            std::vector<std::string> all = headers;
            all.push_back(jar.Header());
            HttpAnswer a = Get(target, all);
            EXPECT_EQ(a.status, 403) << target << "\n" << a.raw;
            EXPECT_TRUE(Has(a.body, q9wOrigin::kRefusal)) << target << "\n" << a.body;
            EXPECT_EQ(a.HeaderCount("set-cookie"), 0) << target;
            // The cookie still serves the folder page.
            HttpAnswer folder = Get("/@md=d@//depot/?ac=83", {jar.Header()});
            EXPECT_EQ(folder.status, 200) << target << "\n" << folder.raw;
            EXPECT_FALSE(IsLoginForm(folder)) << target;
            EXPECT_TRUE(Has(folder.body, "main/")) << target;
        }
    }
    StopAll();
    EXPECT_EQ(server.Received("user-logout").size(), 0u);
}

// The "Logging Out" page, opened from a page of this server: its refresh,
// which the browser sends with that page as the Referer, ends the login.
TEST_F(LoginSession, TheLoggingOutPageEndsTheLogin)
{
    StartDemo({"-u", "alice", "-c", "alice-ws"});
    LogIn();
    const std::string own = "Referer: " + Url("/@md=d@//depot/?ac=83");
    CookieJar before = jar;
    HttpAnswer start = Get("/?ac=168", {jar.Header(), own});
    ASSERT_EQ(start.status, 200) << start.raw;
    // The refresh's address, under the page's base.
    size_t refresh = start.body.find("URL="), base = start.body.find("<Base href=\"");
    ASSERT_NE(refresh, std::string::npos) << start.body;
    ASSERT_NE(base, std::string::npos) << start.body;
    refresh += 4;
    base += 12;
    std::string next =
        FormFields::Text(start.body.substr(base, start.body.find('"', base) - base) +
                         start.body.substr(refresh, start.body.find('"', refresh) - refresh));
    ASSERT_EQ(next.compare(0, Url("/").size(), Url("/")), 0) << next;
    HttpAnswer ended =
        Get(next.substr(Url("").size()), {jar.Header(), "Referer: " + Url("/?ac=168")});
    EXPECT_NE(ended.status, 403) << ended.raw;
    EXPECT_TRUE(IsLoginForm(Get("/@md=d@//depot/?ac=83", {before.Header()})));
}

// Under -M -g developers: dave is no member, alice is.
const char kGroupFixture[] = "level 33\n"
                             "security password\n"
                             "depot depot type=local\n"
                             "user alice password=alicepw\n"
                             "user dave password=davepw\n"
                             "group developers\n"
                             "    user alice\n"
                             "client ws owner=alice host=\"\" root=ws\n"
                             "    view //depot/... //ws/...\n"
                             "change 1 submitted user=alice client=ws time=1704106800 "
                             "desc=\"First.\\n\"\n"
                             "    add //depot/a.txt type=text content=\"a\\n\"\n";

TEST_F(LoginSession, GroupRuleHoldsForBrowseOnlyLogins)
{
    std::string why;
    ASSERT_TRUE(server.StartModel(kGroupFixture, &why)) << why;
    ASSERT_TRUE(StartWeb({"-M", "-g", "developers"}));
    ASSERT_TRUE(IsLoginForm(Get("/?ac=83")));
    const char *targets[] = {"/@bo=1@//depot/?ac=83", "/@md=d&bo=1@//depot/?ac=83",
                             "/@md=d&cl=ws@//depot/?ac=83", "/@md=d@//depot/?ac=83"};
    for (const char *target : targets) {
        SCOPED_TRACE(target);
        HttpAnswer dave = Get(target, {Basic("dave:davepw")});
        EXPECT_EQ(dave.body.find("a.txt"), std::string::npos) << dave.body;
        EXPECT_EQ(dave.body.find("BEGIN TABS"), std::string::npos) << dave.body;
        EXPECT_EQ(dave.LoginCookie(), "") << dave.raw;
    }
    // A member browses the same way (in the viewer's client mode).
    HttpAnswer alice = Get("/@bo=1@//depot/?ac=83", {Basic("alice:alicepw")});
    EXPECT_EQ(alice.status, 200) << alice.raw;
    EXPECT_NE(alice.body.find("BEGIN TABS"), std::string::npos) << alice.raw;
    EXPECT_NE(alice.body.find("md=c&"), std::string::npos) << alice.raw;
    ASSERT_TRUE(web.WaitForOutput("User dave in not a member of Group developers.", 4));
}

} // namespace
