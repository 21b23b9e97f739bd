// Form posts and object URLs through the real q9web: each answers with
// its canonical redirect, carrying at most one cookie, to this server
// only; a post from another origin is refused before anything runs.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/lib/webharness.h"

namespace {

class Relocation : public WebHarness {
  protected:
    // A post from a page of this server.
    HttpAnswer PostForm(const std::string &target, const std::string &body,
                        std::vector<std::string> headers = {})
    {
        headers.push_back("Origin: http://" + HostPort());
        headers.push_back("Content-Type: application/x-www-form-urlencoded");
        return Post(target, body, headers);
    }

    std::string Location(const HttpAnswer &a)
    {
        const std::string *l = a.Header("location");
        return l ? *l : "(none)";
    }

    // The address begins with this server's base and ends with tail.
    void ExpectOwn(const HttpAnswer &a, const std::string &tail)
    {
        std::string loc = Location(a);
        std::string own = "http://" + HostPort() + "/";
        EXPECT_EQ(loc.compare(0, own.size(), own), 0) << loc;
        ASSERT_GE(loc.size(), tail.size()) << loc;
        EXPECT_EQ(loc.substr(loc.size() - tail.size()), tail) << loc;
        EXPECT_TRUE(a.HeadLinesWellFormed());
        EXPECT_LE(a.HeaderCount("set-cookie"), 1);
    }
};

TEST_F(Relocation, ObjectUrlsRedirectToTheirPages)
{
    ASSERT_TRUE(Start(""));
    struct Case {
        const char *url;
        const char *tail;
        const char *inState;
    } cases[] = {
        {"/@md=d@//depot/main/a.c%233", "@//depot/main/a.c", "rev1=3"},
        {"/@md=d@//depot/main/a.c%233,5", "@//depot/main/a.c?ac=69&rev1=3&rev2=5", "md=d"},
        {"/@md=d@//depot/main/*.c", "?ac=30", "pat=*.c"},
        {"/", "?ac=83", "md="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        HttpAnswer a = Get(c.url);
        EXPECT_EQ(a.status, 302);
        ExpectOwn(a, c.tail);
        EXPECT_NE(Location(a).find(c.inState), std::string::npos) << Location(a);
    }
}

TEST_F(Relocation, OpenRedirectProbesLandOnTheDefaultTarget)
{
    ASSERT_TRUE(Start(""));
    for (const char *probe : {"%2F%2Fevil.example", "https%3A%2F%2Fevil.example%2F",
                              "%2F%5Cevil", "javascript%3Aalert(1)",
                              "%2Fx%0D%0ASet-Cookie%3A+a%3Db"}) {
        SCOPED_TRACE(probe);
        HttpAnswer a = PostForm("/@md=d@//depot/?ac=84", std::string("viewValue=") + probe);
        EXPECT_EQ(a.status, 303);
        ExpectOwn(a, "@//depot/?ac=83");
        EXPECT_EQ(a.HeaderCount("set-cookie"), 0);
    }
    // A chosen page of this server is taken as it is.
    HttpAnswer own = PostForm("/@md=d@//depot/?ac=84",
                              "viewValue=%2F%40md%3Dd%40%2F%2Fdepot%2F%3Fac%3D43");
    EXPECT_EQ(Location(own), "/@md=d@//depot/?ac=43");
}

TEST_F(Relocation, PostsFromElsewhereAreRefused)
{
    ASSERT_TRUE(Start(""));
    for (const std::vector<std::string> &headers :
         std::vector<std::vector<std::string>>{{}, {"Origin: http://evil.example"}}) {
        HttpAnswer a = Post("/@md=d@//depot/?ac=150", "lnm=x", headers);
        EXPECT_EQ(a.status, 403);
        EXPECT_EQ(a.Header("location"), nullptr);
        EXPECT_EQ(a.HeaderCount("set-cookie"), 0);
    }
}

TEST_F(Relocation, FilterFormsAndTheirCookies)
{
    ASSERT_TRUE(Start(""));
    HttpAnswer labels = PostForm("/@md=d@//depot/?ac=150", "lnm=rel*&lnm2=x");
    EXPECT_EQ(labels.status, 303);
    ExpectOwn(labels, "?ac=77&lnm=rel*");
    ASSERT_NE(labels.Header("set-cookie"), nullptr);
    EXPECT_EQ(labels.Header("set-cookie")->substr(0, 22), "Q9WFilters=&lnm=rel*; ");

    // The saved filter is applied to a bare list address.
    HttpAnswer saved = Get("/@md=d@//depot/?ac=77", {"Cookie: Q9WFilters=&lnm=rel*&cnm=w"});
    EXPECT_EQ(saved.status, 302);
    ExpectOwn(saved, "?ac=77&lnm=rel*");

    // A malformed one is ignored as a whole: the list page itself.
    HttpAnswer broken = Get("/@md=d@//depot/?ac=77", {"Cookie: Q9WFilters=&lnm=<b>"});
    EXPECT_NE(broken.status, 302);
    EXPECT_EQ(broken.Header("location"), nullptr);

    // Clearing the last label filter deletes the cookie.
    HttpAnswer cleared =
        PostForm("/@md=d@//depot/?ac=150", "Clear=1", {"Cookie: Q9WFilters=&lnm=rel*"});
    EXPECT_EQ(cleared.status, 303);
    ASSERT_NE(cleared.Header("set-cookie"), nullptr);
    EXPECT_NE(cleared.Header("set-cookie")->find("Q9WFilters=;"), std::string::npos)
        << *cleared.Header("set-cookie");
}

TEST_F(Relocation, SettingsSavedAsDefault)
{
    ASSERT_TRUE(Start(""));
    HttpAnswer a = PostForm("/@md=d@//depot/a.c?ac=97", "thumbCols=3&defaults=Save");
    EXPECT_EQ(a.status, 303);
    ExpectOwn(a, "a.c?ac=79");
    EXPECT_NE(Location(a).find("thc=3"), std::string::npos) << Location(a);
    ASSERT_NE(a.Header("set-cookie"), nullptr);
    EXPECT_EQ(a.Header("set-cookie")->substr(0, 17), "Q9WDefaults=@md=d") << *a.Header("set-cookie");

    HttpAnswer refused = PostForm("/@md=d@//depot/?ac=97", "NewPass1=a&NewPass2=b");
    EXPECT_EQ(refused.status, 200);
    EXPECT_NE(refused.body.find("Error: New password strings do not match."), std::string::npos);
}

TEST_F(Relocation, CommandBarBecomesACommandUrl)
{
    ASSERT_TRUE(Start(""));
    // From any folder: the address holds the state and the command only.
    HttpAnswer a = PostForm("/@md=d@//depot/q9%20x/?ac=163", "q9=files+//depot/a.c%23head&q9go=Go");
    EXPECT_EQ(a.status, 303);
    ExpectOwn(a, "@/q9%20files%20//depot/a.c%23head?ac=160");
}

} // namespace
