// A user's display and edit pages through the real q9web against the
// model depot: the password never shown, the e-mail address and the -s x
// rule for remote browsers, the feed links of the page head and of the
// Reviews and JobView rows, the page of the connection's own user, and
// names that never reach the server.
#include "web/specs/q9wuserview.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/web/specs/specpagefixture.h"

namespace {

TEST(UserPassword, OnlyAMaskGoesBackIntoTheForm)
{
    EXPECT_TRUE(q9wUserPane::IsMask(StrRef("******")));
    EXPECT_TRUE(q9wUserPane::IsMask(StrRef("*")));
    EXPECT_FALSE(q9wUserPane::IsMask(StrRef("")));
    EXPECT_FALSE(q9wUserPane::IsMask(StrRef("secret")));
    EXPECT_FALSE(q9wUserPane::IsMask(StrRef("***x**")));
}

// alice has a password in this depot.
std::string WithPasswords()
{
    std::string text = kSpecPagesDepot;
    size_t at = text.find("name=\"Alice A\"");
    text.insert(at, "password=alicepw ");
    at = text.find("name=\"Bob B\"");
    text.insert(at, "password=bobpw ");
    return text;
}

using UserPages = SpecPages;

TEST_F(UserPages, DisplayPageHidesThePasswordAndLinksTheFeeds)
{
    ASSERT_TRUE(StartPages({"-P", "alicepw"}, WithPasswords()));
    HttpAnswer a = Page("/@md=d@/alice?ac=17");
    EXPECT_TRUE(Has(a.body, "<Title>Q9Web - User alice - ")) << a.body;
    EXPECT_TRUE(Has(a.body, "<link rel=\"alternate\" type=\"application/rss+xml\" "
                            "title=\"JobView for alice\" href=\"alice?ac=166.q9webrss.xml\">"))
        << a.body;
    EXPECT_TRUE(Has(a.body, "title=\"Reviews for alice\" href=\"alice?ac=167.q9webrss.xml\">"));
    std::string pane = PaneOf(a.body, "SPEC");
    EXPECT_TRUE(Has(pane, "User Spec"
                          "ification:"))
        << pane;
    EXPECT_FALSE(Has(pane, "Password")) << pane;
    EXPECT_FALSE(Has(pane, "alicepw"));
    EXPECT_TRUE(Has(pane, "<a href=\"mailTo:alice@example.com\">alice@example.com</a>")) << pane;
    EXPECT_TRUE(Has(pane, "<b>Reviews:\n</b>\n<a href=\"alice?ac=167.q9webrss.xml\"><img "
                          "src=\"/rssIcon?ac=20\" height=\"25\" width=\"47\" border=\"0\" "
                          "alt=\"RSS 2.0\""))
        << pane;
    EXPECT_TRUE(Has(pane, "<a href=\"alice?ac=166.q9webrss.xml\"><img src=\"/rssIcon?ac=20\""))
        << pane;
    // Its own user has the Edit button.
    EXPECT_TRUE(Has(pane, "action=\"?ac=76\">\n<Input type=\"submit\" value=\"Edit\">")) << pane;

    // bob watches nothing: no feed icons, no Edit button for alice.
    std::string bob = PaneOf(Page("/@md=d@/bob?ac=17").body, "SPEC");
    EXPECT_TRUE(Has(bob, "bob@example.com")) << bob;
    EXPECT_FALSE(Has(bob, "rssIcon")) << bob;
    EXPECT_FALSE(Has(bob, "value=\"Edit\"")) << bob;
}

TEST_F(UserPages, EmptyNameShowsTheConnectionsUser)
{
    ASSERT_TRUE(StartPages());
    HttpAnswer a = Page("/@md=d@/?ac=17");
    EXPECT_TRUE(Has(a.body, "title=\"JobView for alice\" href=\"alice?ac=166.q9webrss.xml\">"))
        << a.body;
    EXPECT_TRUE(Has(PaneOf(a.body, "SPEC"), "alice@example.com"));
    EXPECT_EQ(CommandArgs("user"), std::vector<std::string>{"-o"});
}

TEST_F(UserPages, EditFormCarriesOnlyTheServersMask)
{
    ASSERT_TRUE(StartPages({"-P", "alicepw"}, WithPasswords()));
    std::string form = PaneOf(Page("/@md=d@/alice?ac=76").body, "SPEC");
    EXPECT_TRUE(Has(form, "Edit User:")) << form;
    EXPECT_TRUE(Has(form, "action=\"?ac=8\" name=\"spec\"")) << form;
    EXPECT_TRUE(Has(form, "<Input type=\"password\" name=\"Password\" value=\"******\" ")) << form;
    EXPECT_TRUE(Has(form, "autocomplete=\"off\"")) << form;
    EXPECT_FALSE(Has(form, "alicepw"));
    EXPECT_TRUE(Has(form, "<Input type=\"text\" name=\"Email\" value=\"alice@example.com\""))
        << form;
    // A user without a password gets an empty box.
    std::string carol = PaneOf(Page("/@md=d@/carol?ac=76").body, "SPEC");
    EXPECT_TRUE(Has(carol, "New User:")) << carol;
}

TEST_F(UserPages, RemoteBrowserSeesNoAddressUnderX)
{
    ASSERT_TRUE(StartPages({"-s", "x"}));
    // Display pages: no address for a remote browser, whoever the user.
    for (const char *user : {"alice", "bob"}) {
        std::string remote =
            PaneOf(RemotePage(std::string("/@md=d@/") + user + "?ac=17").body, "SPEC");
        EXPECT_TRUE(Has(remote, "User Spec"
                                "ification:"))
            << remote;
        EXPECT_FALSE(Has(remote, "@example.com")) << user << remote;
        EXPECT_FALSE(Has(remote, "Email")) << user;
        std::string local = PaneOf(Page(std::string("/@md=d@/") + user + "?ac=17").body, "SPEC");
        EXPECT_TRUE(Has(local, "@example.com")) << user;
    }
    // The edit form: its own address only.
    std::string own = PaneOf(RemotePage("/@md=d@/alice?ac=76").body, "SPEC");
    EXPECT_TRUE(Has(own, "value=\"alice@example.com\"")) << own;
    std::string other = PaneOf(RemotePage("/@md=d@/bob?ac=76").body, "SPEC");
    EXPECT_TRUE(Has(other, "name=\"FullName\"")) << other;
    EXPECT_FALSE(Has(other, "bob@example.com")) << other;
    EXPECT_FALSE(Has(other, "name=\"Email\"")) << other;
    EXPECT_TRUE(Has(PaneOf(Page("/@md=d@/bob?ac=76").body, "SPEC"), "bob@example.com"));
}

TEST_F(UserPages, NamesTheServerWouldMisreadNeverReachIt)
{
    ASSERT_TRUE(StartPages());
    for (const char *target : {"/@md=d@/-d?ac=17", "/@md=d@/-f?ac=76"}) {
        HttpAnswer a = Page(target);
        EXPECT_EQ(a.status, 200) << target;
        EXPECT_TRUE(Has(a.body, "Invalid user name.")) << target << a.body;
    }
    EXPECT_TRUE(CommandArgs("user").empty());
}

} // namespace
