// The login form's post through the real q9web against the model depot of
// the test server (ticket security, level 33): a refused post answers
// the login page again with no login cookie; a right one logs in on the
// server and redirects to the page the form came from (or the folder
// page) with the sealed login cookie, which then serves the folder page
// alone. The password never appears in the answer, the cookie or the
// request log. The login page builds its DOM in headless Chromium with
// the form that posts here.
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "tests/client/clienttest.h"
#include "tests/lib/chromium.h"
#include "tests/lib/webharness.h"
#include "web/server/q9wstrbuf.h"

namespace {

const char kFixture[] = "level 33\n"
                        "security ticket\n"
                        "depot depot type=local\n"
                        "user alice password=s3cr3tpw\n"
                        "user bob password=bobpw\n"
                        "client ws owner=alice host=\"\" root=ws\n"
                        "    view //depot/... //ws/...\n"
                        "change 1 submitted user=alice client=ws time=1704106800 "
                        "desc=\"First.\\n\"\n"
                        "    add //depot/a.txt type=text content=\"a\\n\"\n";

bool IsLoginForm(const HttpAnswer &a)
{
    return a.status == 200 && a.body.find("<Title>Q9Web - Login</Title>") != std::string::npos &&
           a.body.find("name=\"l\"") != std::string::npos;
}

class LoginPost : public WebHarness {
  protected:
    void StartLogin(std::vector<std::string> args = {})
    {
        ASSERT_TRUE(server.StartModel(kFixture));
        // q9web writes its log as the user it switched to.
        chmod(dir.path.c_str(), 0777);
        log = dir.path + "/requests.log";
        std::vector<std::string> all = {"-u", "alice", "-L", log};
        all.insert(all.end(), args.begin(), args.end());
        ASSERT_TRUE(StartWeb(all));
        // The first connection always gets the login page.
        ASSERT_TRUE(IsLoginForm(Get("/?ac=83")));
    }

    HttpAnswer PostLogin(const std::string &target, const std::string &body)
    {
        return Post(target, body,
                    {"Origin: http://" + HostPort(),
                     "Content-Type: application/x-www-form-urlencoded"});
    }

    std::string Location(const HttpAnswer &a)
    {
        const std::string *l = a.Header("location");
        return l ? *l : "(none)";
    }

    clienttest::ScopedEnv env;
    clienttest::TempDir dir;
    std::string log;
};

TEST_F(LoginPost, RefusedPostsAnswerTheLoginPageAgain)
{
    StartLogin();
    struct Case {
        const char *body, *typed;
    } cases[] = {
        {"u=alice&p=wrong&Submit=Log+In", "alice"},          // the server refuses the password
        {"u=alice&p=&Submit=Log+In", "alice"},               // never the host's credentials
        {"u=alice&Submit=Log+In", "alice"},                  // no password at all
        {"u=&p=s3cr3tpw&Submit=Log+In", ""},                 // no user
        {"u=bob&p=bobpw&Submit=Log+In", "bob"},              // not the user this q9web serves
        {"u=-alice&p=s3cr3tpw&Submit=Log+In", "-alice"},     // not a user name
        {"u=al%0Aice&p=s3cr3tpw&Submit=Log+In", "al\nice"}, // a control byte
        {"u=%22%3E%3Cb%3E&p=x&Submit=Log+In", "\"><b>"},     // markup
        {"u=alice&p=s3cr3tpw&c=-x&Submit=Log+In", "alice"},  // a client the server cannot take
        {"u=alice&p=s3cr3tpw&c=a+b&Submit=Log+In", "alice"},
    };
    const std::string notAccepted = "Error: The user name or password was not accepted.";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        HttpAnswer a = PostLogin("/?ac=202", c.body);
        EXPECT_TRUE(IsLoginForm(a)) << a.raw;
        EXPECT_EQ(a.LoginCookie(), "");
        EXPECT_EQ(a.Header("location"), nullptr);
        // A client name the server cannot take is refused with its reason;
        // every other refusal says the same words, whichever was wrong.
        bool badClient = strstr(c.body, "&c=") != nullptr;
        EXPECT_EQ(a.body.find("Error: Invalid client name.") != std::string::npos, badClient);
        EXPECT_EQ(a.body.find(notAccepted) != std::string::npos, !badClient);
        // The typed name stays in the form, escaped.
        q9wStrBuf typed;
        typed.HtmlEscape(StrRef(c.typed), 0, 0);
        std::string field = "name=\"u\"";
        if (typed.Length())
            field += std::string(" value=\"") + typed.Text() + "\"";
        EXPECT_NE(a.body.find(field), std::string::npos) << field;
        EXPECT_EQ(a.body.find("<b>"), std::string::npos);
    }
    // A post from another origin does not reach the login.
    HttpAnswer foreign = Post("/?ac=202", "u=alice&p=s3cr3tpw",
                              {"Origin: http://evil.example",
                               "Content-Type: application/x-www-form-urlencoded"});
    EXPECT_EQ(foreign.status, 403) << foreign.raw;
    StopAll();
    // Only the wrong password reached the server as a login; bob's and
    // the malformed names never did.
    EXPECT_EQ(server.Received("user-login").size(), 1u);
}

TEST_F(LoginPost, RightPasswordLandsWithTheLoginCookie)
{
    StartLogin();
    // Back to the page the form came from.
    HttpAnswer a = PostLogin("/@md=d@//depot/?ac=202",
                             "u=ALICE&p=s3cr3tpw&orgurl=%3Fac%3D83&Submit=Log+In");
    ASSERT_EQ(a.status, 303) << a.raw;
    std::string loc = Location(a);
    std::string own = "http://" + HostPort() + "/@md=d";
    EXPECT_EQ(loc.compare(0, own.size(), own), 0) << loc;
    EXPECT_EQ(loc.substr(loc.size() - 15), "@//depot/?ac=83") << loc;
    EXPECT_TRUE(a.HeadLinesWellFormed());
    EXPECT_EQ(a.HeaderCount("set-cookie"), 1);
    std::string cookie = a.LoginCookie();
    ASSERT_FALSE(cookie.empty()) << a.raw;
    EXPECT_EQ(a.raw.find("s3cr3tpw"), std::string::npos);
    EXPECT_NE(a.raw.find("HttpOnly"), std::string::npos) << a.raw;

    // The cookie alone serves the folder page; with the fixture's client
    // named (q9web's own default client does not exist there) it lists
    // the folder's file.
    HttpAnswer page = Get(loc.substr(loc.find('/', 7)), {"Cookie: " + cookie});
    EXPECT_EQ(page.status, 200) << page.raw;
    EXPECT_FALSE(IsLoginForm(page));
    EXPECT_NE(page.body.find("Depot Tree:"), std::string::npos) << page.body;
    HttpAnswer listed = Get("/@md=d&cl=ws@//depot/?ac=83", {"Cookie: " + cookie});
    EXPECT_EQ(listed.status, 200) << listed.raw;
    EXPECT_NE(listed.body.find("a.txt"), std::string::npos) << listed.body;

    // Without a return address: the folder page, with the chosen client.
    HttpAnswer b = PostLogin("/?ac=202", "u=alice&p=s3cr3tpw&c=ws&Submit=Log+In");
    ASSERT_EQ(b.status, 303) << b.raw;
    EXPECT_NE(Location(b).find("cl=ws"), std::string::npos) << Location(b);
    EXPECT_NE(Location(b).find("?ac=83"), std::string::npos) << Location(b);
    EXPECT_FALSE(b.LoginCookie().empty());

    StopAll();
    EXPECT_EQ(server.Received("user-login").size(), 2u);

    // The password is in no log.
    std::string logged = clienttest::ReadFile(log);
    EXPECT_NE(logged.find("ac=202"), std::string::npos) << logged << web.Out();
    EXPECT_EQ(logged.find("s3cr3tpw"), std::string::npos);
    EXPECT_EQ(web.Out().find("s3cr3tpw"), std::string::npos);
    EXPECT_EQ(web.Err().find("s3cr3tpw"), std::string::npos);
}

TEST_F(LoginPost, SavedDefaultsOnTheAuthenticatedRoad)
{
    StartLogin();
    HttpAnswer in = PostLogin("/?ac=202", "u=alice&p=s3cr3tpw&orgurl=%3Fac%3D83");
    std::string cookie = in.LoginCookie();
    ASSERT_FALSE(cookie.empty()) << in.raw;
    // Forced defaults ("&D=1") replace the state of an address that came
    // from elsewhere (its mode stays)...
    std::string saved = "Cookie: Q9WDefaults=@md=d&ra=s&D=1@; " + cookie;
    HttpAnswer forced = Get("/@md=c@//depot/?ac=83", {saved});
    ASSERT_EQ(forced.status, 302) << forced.raw;
    std::string loc = Location(forced);
    EXPECT_NE(loc.find("@md=c&"), std::string::npos) << loc;
    EXPECT_NE(loc.find("ra=s"), std::string::npos) << loc;
    EXPECT_EQ(loc.find("D=1"), std::string::npos) << loc;
    EXPECT_NE(loc.find("@//depot/?ac=83"), std::string::npos) << loc;
    // ...but not of one a page of this very state sent, nor when the
    // saved text is malformed.
    HttpAnswer own = Get("/@md=c@//depot/?ac=83", {saved, "Referer: " + Url("/@md=c@//depot/")});
    EXPECT_EQ(own.status, 200) << own.raw;
    HttpAnswer broken =
        Get("/@md=c@//depot/?ac=83", {"Cookie: Q9WDefaults=@md=d&ra=<s&D=1@; " + cookie});
    EXPECT_EQ(broken.status, 200) << broken.raw;
    // An address without a state block takes the saved state.
    HttpAnswer bare = Get("/?ac=83", {"Cookie: Q9WDefaults=@md=d&ra=s@; " + cookie});
    ASSERT_EQ(bare.status, 302) << bare.raw;
    EXPECT_NE(Location(bare).find("@md=d&ra=s@"), std::string::npos) << Location(bare);
}

TEST_F(LoginPost, ReturnAddressStaysOnThisServer)
{
    StartLogin();
    for (const char *orgurl : {"%2F%2Fevil.example%2F", "https%3A%2F%2Fevil.example%2F",
                               "%0D%0ASet-Cookie%3A+a%3Db", "%3Fac%3D83%0D%0AX%3A+y"}) {
        SCOPED_TRACE(orgurl);
        HttpAnswer a = PostLogin("/?ac=202", std::string("u=alice&p=s3cr3tpw&orgurl=") +
                                                 orgurl + "&Submit=Log+In");
        ASSERT_EQ(a.status, 303) << a.raw;
        std::string own = "http://" + HostPort() + "/";
        EXPECT_EQ(Location(a).compare(0, own.size(), own), 0) << Location(a);
        EXPECT_TRUE(a.HeadLinesWellFormed());
        EXPECT_EQ(a.HeaderCount("set-cookie"), 1);
        EXPECT_FALSE(a.LoginCookie().empty());
    }
}

TEST_F(LoginPost, TheFirstConnectionMayBeTheLoginPost)
{
    ASSERT_TRUE(server.StartModel(kFixture));
    ASSERT_TRUE(StartWeb({"-u", "alice"}));
    HttpAnswer a = Post("/?ac=202", "u=alice&p=s3cr3tpw&orgurl=%3Fac%3D83",
                        {"Origin: http://" + HostPort(),
                         "Content-Type: application/x-www-form-urlencoded"});
    EXPECT_EQ(a.status, 303) << a.raw;
    EXPECT_FALSE(a.LoginCookie().empty()) << a.raw;
}

TEST_F(LoginPost, LoginPageInChromiumPostsHere)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    StartLogin({"-c", "ws"});
    BrowserPage login = Chromium::DumpDom(Url("/@md=d@//depot/?ac=83"));
    ASSERT_TRUE(login.loaded) << login.error;
    EXPECT_FALSE(login.ScriptError()) << login.ConsoleText();
    for (const char *part : {"name=\"l\"", "ac=202", "name=\"u\"", "name=\"p\"", "name=\"c\"",
                             "name=\"orgurl\" value=\"?ac=83\""})
        EXPECT_NE(login.dom.find(part), std::string::npos) << part << "\n" << login.dom;
    StopAll();
}

} // namespace
