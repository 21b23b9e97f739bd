// A login through the form holds across the requests a browser makes
// beside its pages, through the real q9web against the demo depot of the
// test server (whose passwords are checked): the answers to an image,
// "/favicon.ico", a help page, an object URL and an unknown action code
// leave the browser's login cookie working, in the normal mode and under
// -M (before the client choice); the login page removes cookies without
// naming anyone; a logout ends the login its cookie carried; a wrong
// password is refused over Basic and through the form; under -M -g a user
// outside the group is refused on every request, a browse-only login
// ("bo=1") too.
#include <gtest/gtest.h>
#include <map>
#include <strings.h>
#include <string>
#include <vector>

#include "tests/lib/webharness.h"
#include "web/server/codecs.h"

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
    HttpAnswer logout = GetWithJar("/?ac=168&pw=");
    EXPECT_TRUE(IsLoginForm(logout) || logout.body.find("Logout") != std::string::npos)
        << logout.raw;
    HttpAnswer after = Get("/@md=d@//depot/?ac=83", {old.Header()});
    EXPECT_TRUE(IsLoginForm(after)) << after.body;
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
