// A client's display and edit pages through the real q9web against the
// model depot: the option boxes and texts, what a remote browser may
// change (Owner, Root and AltRoots only with -s E), the root of a new
// client under -r, the question when a new client's name is taken, the
// switch link and its -s a rule, names that never reach the server, and
// the root rule as a table.
#include "web/specs/q9wclientview.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/web/specs/specpagefixture.h"

namespace {

TEST(ClientRoot, NewClientRootJoinsWholeComponents)
{
    struct Case {
        const char *prefix, *client, *root;
    } cases[] = {
        {"/home", "ws1", "/home/ws1"}, {"/home/", "ws1", "/home/ws1"}, {"D:", "ws1", "D:\\ws1"},
        {"D:\\", "ws1", "D:\\ws1"},    {"/", "ws1", "/ws1"},
    };
    for (const Case &c : cases) {
        StrBuf out;
        q9wClientPane::NewClientRoot(StrRef(c.prefix), StrRef(c.client), out);
        EXPECT_STREQ(out.Text(), c.root) << c.prefix;
    }
}

// The check box of option number n as the edit form writes it.
std::string Box(int n, bool ticked)
{
    return std::string("<Input type=\"checkbox\" name=\"Options\" value=\"") +
           q9wClientPane::option[n] + "\"" + (ticked ? " checked" : "") + " id=\"" +
           std::to_string(n) + "\">";
}

using ClientPages = SpecPages;

TEST_F(ClientPages, EditFormTicksTheClientsOptions)
{
    ASSERT_TRUE(StartPages());
    struct Case {
        const char *client;
        bool ticked[7];
        bool seventh;
    } cases[] = {
        {"bob-ws", {false, false, false, false, false, true, false}, false},
        {"crlf-ws", {false, false, false, false, false, true, true}, true},
        {"alice-ws", {true, false, true, false, false, false, false}, false},
    };
    for (const Case &c : cases) {
        std::string form = PaneOf(Page(std::string("/@md=d@/") + c.client + "?ac=75").body, "SPEC");
        ASSERT_FALSE(form.empty()) << c.client;
        for (int n = 0; n < 7; ++n) {
            if (n == 6 && !c.seventh) {
                EXPECT_FALSE(Has(form, "value=\"nocrlf\"")) << c.client;
                continue;
            }
            EXPECT_TRUE(Has(form, Box(n, c.ticked[n]))) << c.client << " box " << n << "\n" << form;
        }
        EXPECT_TRUE(Has(form, "<label for=\"5\">Sync overwrites writable unopened files "
                              "<I>(clobber)</I></label>"))
            << form;
        EXPECT_TRUE(Has(form, "action=\"?ac=7\" name=\"spec\"")) << form;
    }
}

TEST_F(ClientPages, DisplayPageWordsTheOptionsAndEscapesTheDescription)
{
    ASSERT_TRUE(StartPages());
    std::string own = PaneOf(Page("/@md=d@/alice-ws?ac=15").body, "SPEC");
    EXPECT_TRUE(Has(own, "Client Spec"
                         "ification:"))
        << own;
    EXPECT_TRUE(Has(own, "<td>\nUnopened files writable on client<br>\n"
                         "Data compression between client/server<br>\n</td>"))
        << own;
    EXPECT_FALSE(Has(own, "(allwrite)"));
    EXPECT_TRUE(Has(own, "<b>Description\n</b>")) << own;
    EXPECT_TRUE(Has(own, "Alice&#x27;s &lt;b&gt;own&lt;&#x2F;b&gt;.")) << own;
    EXPECT_FALSE(Has(own, "<b>own</b>"));
    // Its own client has the Edit button and no switch link.
    EXPECT_TRUE(Has(own, "<Input type=\"submit\" value=\"Edit\">")) << own;
    EXPECT_FALSE(Has(own, "Switch to client"));

    // Another client: clobber is the only word that names an option set.
    std::string other = PaneOf(Page("/@md=d@/bob-ws?ac=15").body, "SPEC");
    EXPECT_TRUE(Has(other, "<td>\nSync overwrites writable unopened files<br>\n</td>")) << other;
    EXPECT_FALSE(Has(other, "value=\"Edit\""));
    EXPECT_TRUE(Has(other, "Switch to client <a href=\"")) << other;
    EXPECT_TRUE(Has(other, "/bob-ws?ac=102\">bob-ws</a>")) << other;

    // After a switch (103): no title, and the note instead of the link.
    std::string switched = Page("/@md=d@/bob-ws?ac=103").body;
    EXPECT_FALSE(Has(switched, "Client Spec"
                               "ification:"));
    EXPECT_TRUE(Has(switched, "Switched to client alice-ws.")) << switched;
}

TEST_F(ClientPages, RemoteBrowserSwitchLinkFollowsTheNoSwitchFlag)
{
    ASSERT_TRUE(StartPages({"-s", "a"}));
    EXPECT_FALSE(Has(RemotePage("/@md=d@/bob-ws?ac=15").body, "Switch to client"));
    EXPECT_TRUE(Has(Page("/@md=d@/bob-ws?ac=15").body, "Switch to client"));
}

// What the edit form offers for Owner, Root and AltRoots.
struct PlaceFields {
    bool ownerInput, rootInput, altRootsInput, ownerHidden, rootHidden;
};

PlaceFields Place(const std::string &form)
{
    return {Has(form, "<Input type=\"text\" name=\"Owner\""),
            Has(form, "<Input type=\"text\" name=\"Root\""),
            Has(form, "<TextArea name=\"AltRoots\""),
            Has(form, "<Input type=\"hidden\" name=\"Owner\" value=\"alice\">"),
            Has(form, "<Input type=\"hidden\" name=\"Root\" value=\"&#x2F;ws&#x2F;alice\">")};
}

TEST_F(ClientPages, RemoteBrowserChangesOwnerRootAndAltRootsOnlyUnderE)
{
    ASSERT_TRUE(StartPages());
    // A local browser edits them.
    PlaceFields local = Place(PaneOf(Page("/@md=d@/alice-ws?ac=75").body, "SPEC"));
    EXPECT_TRUE(local.ownerInput && local.rootInput && local.altRootsInput);
    // A remote one sees them as text, carried back unchanged, and edits
    // the other fields.
    HttpAnswer remote = RemotePage("/@md=d@/alice-ws?ac=75");
    std::string form = PaneOf(remote.body, "SPEC");
    PlaceFields fields = Place(form);
    EXPECT_FALSE(fields.ownerInput || fields.rootInput || fields.altRootsInput) << form;
    EXPECT_TRUE(fields.ownerHidden && fields.rootHidden) << form;
    EXPECT_TRUE(Has(form, "<TextArea name=\"Description\"")) << form;
    EXPECT_TRUE(Has(form, "<Input type=\"text\" name=\"Host\"")) << form;
    // Another client's name in the URL still gives the form of its own.
    HttpAnswer other = RemotePage("/@md=d@/bob-ws?ac=75");
    EXPECT_TRUE(Has(other.body, "<Title>Q9Web - Edit Client Spec bob-ws - ")) << other.body;
    EXPECT_TRUE(Has(other.body, "<Input type=\"hidden\" name=\"Client\" value=\"alice-ws\">"));
    EXPECT_FALSE(Has(other.body, "name=\"Client\" value=\"bob-ws\""));
    std::vector<std::string> runs = CommandArgs("client");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], "-o alice-ws");
    EXPECT_EQ(runs[1], "-o");
    EXPECT_EQ(runs[2], "-o");
}

TEST_F(ClientPages, RemoteBrowserUnderEEditsThePlaceFields)
{
    ASSERT_TRUE(StartPages({"-s", "E"}));
    PlaceFields fields = Place(PaneOf(RemotePage("/@md=d@/alice-ws?ac=75").body, "SPEC"));
    EXPECT_TRUE(fields.ownerInput && fields.rootInput && fields.altRootsInput);
}

TEST_F(ClientPages, NewClientUnderTheRootPrefixGetsItsRootFixed)
{
    ASSERT_TRUE(StartPages({"-r", "/home"}));
    std::string form = PaneOf(Page("/@md=d&cl=new-ws@/?ac=186").body, "SPEC");
    EXPECT_TRUE(Has(form, "New Client:")) << form;
    EXPECT_TRUE(Has(form, "&#x2F;home&#x2F;new-ws<Input type=\"hidden\" name=\"Root\" "
                          "value=\"&#x2F;home&#x2F;new-ws\">"))
        << form;
    EXPECT_FALSE(Has(form, "<Input type=\"text\" name=\"Root\""));
    EXPECT_TRUE(Has(form, "value=\"Save\"")) << form;
}

TEST_F(ClientPages, NewClientWhoseNameIsTakenAsksToSwitch)
{
    ASSERT_TRUE(StartPages({"-r", "/ws"}));
    std::string form = PaneOf(Page("/@md=d&cl=bob-ws@/?ac=186").body, "SPEC");
    EXPECT_TRUE(Has(form, "action=\"?ac=198\" name=\"spec\"")) << form;
    EXPECT_TRUE(Has(form, "/bob-ws?ac=15\">bob-ws</a>\n is the name of an existing client."))
        << form;
    // Nothing but the question: the form is closed, no frame was opened.
    EXPECT_FALSE(Has(form, "</Table>")) << form;
    EXPECT_TRUE(Has(form, "Do you want to switch to this client?"));
    EXPECT_TRUE(Has(form, "<Input type=\"submit\" name=\"editexistingyes\" value=\"Yes\">"));
    EXPECT_TRUE(Has(form, "history.go(-1)"));
    EXPECT_FALSE(Has(form, "value=\"Save\""));
    EXPECT_FALSE(Has(form, "name=\"Root\""));
    EXPECT_FALSE(Has(form, "New Client:"));
}

TEST_F(ClientPages, NamesTheServerWouldMisreadNeverReachIt)
{
    ASSERT_TRUE(StartPages());
    struct Case {
        const char *target;
    } cases[] = {
        {"/@md=d@/-d?ac=15"},
        {"/@md=d@/-t?ac=75"},
        // A new client's name is checked as the login and the client choice
        // check it.
        {"/@md=d@/a%2C..%2Cb?ac=75"},
        {"/@md=d@/123?ac=75"},
    };
    for (const Case &c : cases) {
        HttpAnswer a = Page(c.target);
        EXPECT_EQ(a.status, 200) << c.target;
        EXPECT_TRUE(Has(PaneOf(a.body, "SPEC"), "Invalid client name.")) << c.target << a.body;
        EXPECT_FALSE(Has(a.body, "value=\"Save\"")) << c.target;
    }
    EXPECT_TRUE(CommandArgs("client").empty());
}

} // namespace

namespace {

// The menu mask of the row of client name on the client list; "none" when
// its row has no menu.
std::string ClientMask(const std::string &page, const std::string &name)
{
    size_t at = page.find("showMenu(\\\"" + name + "\\\"");
    if (at == std::string::npos)
        return "none";
    std::string key = "\\\"client\\\",";
    size_t m = page.find(key, at);
    if (m == std::string::npos)
        return "none";
    m += key.size();
    return page.substr(m, page.find(',', m) - m);
}

TEST_F(ClientPages, ListTakesTheRootPrefixOnWholeComponents)
{
    std::string fixture = kSpecPagesDepot;
    fixture += "client alice-wsx owner=alice host=\"\" root=/ws/alicex update=1296432000 "
               "access=1296604800\n"
               "    view //depot/... //alice-wsx/depot/...\n"
               "client alice-sub owner=alice host=\"\" root=/ws/alice/sub update=1296432000 "
               "access=1296604800\n"
               "    view //depot/... //alice-sub/depot/...\n";
    // -s G: clients without a Host may be used from any browser.
    ASSERT_TRUE(StartPages({"-r", "/ws/alice", "-s", "G"}, fixture));
    std::string all = RemotePage("/@md=d@//depot/?ac=80").body;
    EXPECT_EQ(ClientMask(all, "alice-ws"), "-1") << all;
    EXPECT_NE(ClientMask(all, "alice-sub"), "none");
    // "/ws/alicex" begins with the text "/ws/alice" but is not under it.
    EXPECT_EQ(ClientMask(all, "alice-wsx"), "none");
    std::string usable = RemotePage("/@md=d@//depot/?ac=80&cfl=2").body;
    EXPECT_TRUE(Has(usable, "alice-sub"));
    EXPECT_FALSE(Has(usable, "alice-wsx")) << usable;
}

} // namespace

namespace {

TEST_F(ClientPages, DevToolsSavesTheEditedDescriptionAndThePageShowsIt)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(StartPages());
    DevToolsPage page = DevToolsPage::Load(
        Url("/@md=d@/alice-ws?ac=75"),
        SpecFormScript("f.elements['Description'].value='Edited <in> the browser.\\n';"), 180000,
        Url("/@md=d@/alice-ws?ac=15"));
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_TRUE(page.exceptions.empty()) << page.exceptions[0];
    EXPECT_TRUE(Has(page.value, "200|")) << page.value;
    std::string shown = PaneOf(Page("/@md=d@/alice-ws?ac=15").body, "SPEC");
    EXPECT_TRUE(Has(shown, "<pre class=\"normal\">\nEdited &lt;in&gt; the browser.\n</pre>"))
        << shown;
    // The rest of the spec went back as it was: its options among them.
    EXPECT_TRUE(Has(shown, "Unopened files writable on client<br>\n"
                           "Data compression between client/server<br>"))
        << shown;
    EXPECT_TRUE(Has(shown, "&#x2F;ws&#x2F;alice")) << shown;
}

} // namespace
