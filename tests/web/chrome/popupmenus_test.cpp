// Popup menus of objects: the action URLs by code and state, the item
// writers (bits against the action groups, the mode-2 cuts), the
// submitted-changelist menu by owner and server level, the list menus in
// viewer mode, the Actions popups, and hostile object names.
#include "web/chrome/popupmenus.h"

#include <gtest/gtest.h>
#include <string>

#include "tests/web/chrome/menufixture.h"
#include "web/server/actiontexts.h"
#include "web/framework/q9whtml.h"

using menutest::Captured;
using menutest::Count;
using menutest::ItemNumbers;
using menutest::Request;

namespace {

// The returned text keeps the double quotes that ActionMenuUrl writes around the URL, so the
// expectations below that test its ends include them. The StrBuf is local, and the caller gets a
// std::string copy of it.
std::string Url(int ac, BrowserRequest &b)
{
    StrBuf out;
    ActionMenuUrl(ac, out, &b.Get());
    return clienttest::S(out);
}

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Each row asks a page for the URL of one action. The page's own address decides how the target is
// named: by its sr argument, by the leaf of its object, or, when there is no leaf, by "..." after
// the folder.
TEST(PopupMenu, ActionUrls)
{
    struct Case {
        const char *what;
        const char *url;
        // The action asked for, not the ac of the page in url. It need not appear in the result
        // either: action 159 on changelist 55 yields "?ac=107&mx=25&sr=55".
        int ac;
        const char *starts; // the URL begins so
        const char *holds;  // and holds this
    } cases[] = {
        {"label named by sr", "/@md=d@//depot/?ac=77&sr=abc", 16, "\"http://web:8080/@",
         "@/abc?ac=16\""},
        {"label named by the leaf", "/@md=d@//depot/lab1?ac=77", 16, "\"http://web:8080/@",
         "lab1?ac=16\""},
        {"changelist sync", "/@md=d&cd=//depot/@/1234?ac=10", 132, "\"http://web:8080/@",
         "@//depot/?ac=132&sr=1234,1234\""},
        {"jobs of a changelist", "/@md=d@/55?ac=10", 159, "\"http://web:8080/@",
         "?ac=107&mx=25&sr=55\""},
        {"sync to head of the leaf", "/@md=d@//depot/a.c?ac=22", 1, "\"http://web:8080/@",
         "a.c?ac=1\""},
        {"sync with no leaf", "/@md=d@//depot/?ac=83", 1, "\"http://web:8080/@", "...?ac=1\""},
        {"add job to a pending changelist", "/@md=d@/job7?ac=111", 155, "\"http://web:8080/",
         "/job7?ac=155&jb=job7\""},
        // Every blank of the target escaped; a "?" of the name is part of
        // the object, not the start of a query.
        {"a name with blanks and a question mark", "/@md=d@//my%20depot/a%20b%3Fc%20d?ac=22", 1,
         "\"http://web:8080/@", "@//my%20depot/a%20b%253Fc%20d?ac=1\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto b = Request(c.url, nullptr);
        std::string url = Url(c.ac, *b);
        // With a start position of 0, rfind can match only at the very beginning, so 0 means that
        // the prefix is there and npos that it is not.
        EXPECT_EQ(url.rfind(c.starts, 0), 0u) << url;
        EXPECT_TRUE(Has(url, c.holds)) << url;
        EXPECT_EQ(url.back(), '"');
        // A raw blank anywhere in the URL fails, including in the parts that neither starts nor
        // holds covers.
        EXPECT_EQ(url.find(' '), std::string::npos) << url;
    }
    // The relative and the absolute forms of one action.
    auto b = Request("/@md=d@//depot/lab1?ac=77&sr=abc", nullptr);
    // The two requests differ only in sr, and both objects have the leaf lab1. Equal URLs would
    // mean that sr is ignored as soon as the object has a leaf.
    auto c = Request("/@md=d@//depot/lab1?ac=77", nullptr);
    EXPECT_NE(Url(16, *b), Url(16, *c));
}

TEST(PopupMenu, HighBytesStayEscapedForOldExplorer)
{
    // The leaf is UTF-8 text with two bytes above 0x7F for each accented letter, C3 A9.
    const std::string leaf = "/@md=d@//depot/%C3%A9t%C3%A9?ac=22";
    menutest::Options msie;
    msie.headers = {"User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"};
    auto ie = Request(leaf, nullptr, msie);
    auto other = Request(leaf, nullptr);
    // Both requests get the same unicode setting, which leaves the User-Agent header as the only
    // difference between them.
    ie->Get().unicode = 1;
    other->Get().unicode = 1;
    std::string ieUrl = Url(64, *ie), otherUrl = Url(64, *other);
    // The address has "%C3" and the result "%c3": the escapes are written anew from the decoded
    // name, not copied from the address.
    EXPECT_TRUE(Has(ieUrl, "%c3%a9t%c3%a9?ac=64")) << ieUrl;
    // The "t" after \xA9 is no hexadecimal digit, so it ends the escape in the literal and stands
    // for itself.
    EXPECT_TRUE(Has(otherUrl, "\xC3\xA9t\xC3\xA9?ac=64")) << otherUrl;
}

// An item's number on the page is 1 shifted left by the index of its action in the group's
// entries, so the third entry has number 4. Inserting or reordering entries of ActionCodeTable
// therefore renumbers the items behind them, and the literal numbers in the other tests of this
// file must follow.
TEST(PopupMenu, ItemsTakeTheirGroupPositionAsBit)
{
    struct Case {
        // The arguments are the action code, the request and the mode. Mode 0 is used here; mode 2
        // has its own test below.
        void (*write)(int, q9wRequest *, int);
        int group;
        const char *menu;
    } cases[] = {
        {WriteBranchMenuItem, GroupBranch, "branch"},
        {WriteSubmittedChangeMenuItem, GroupChangelist, "subchg"},
        {WriteJobMenuItem, GroupJob, "job"},
        {WriteClientMenuItem, GroupClient, "client"},
        {WriteLabelMenuItem, GroupLabel, "label"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.menu);
        const ActionGroup &g = ActionCodeTable[c.group];
        auto b = Request("/@md=d@//depot/x1?ac=83", nullptr);
        for (int i = 0; i < g.count; ++i)
            c.write(g.entries[i].code, &b->Get(), 0);
        // Read once after all items are written, so the numbers found also prove their order.
        std::string page = Captured(*b);
        std::vector<long> expected;
        for (int i = 0; i < g.count; ++i)
            expected.push_back(1L << i);
        EXPECT_EQ(ItemNumbers(page, c.menu), expected);
        // Titles, with "..." where the menu text has one.
        for (int i = 0; i < g.count; ++i) {
            // The dots belong to the menu text, not to the title: an entry whose menuText holds
            // "..." gets them appended, any other entry shows its bare title.
            std::string label = std::string("<nobr>") + g.entries[i].title +
                                (strstr(g.entries[i].menuText, "...") ? "..." : "") + "</nobr>";
            EXPECT_TRUE(Has(page, label)) << label;
        }
        // An action not in the group writes nothing.
        size_t before = page.size();
        // The output is not cleared between writes, so an unchanged length means that nothing was
        // appended for a code the group does not have.
        c.write(9999, &b->Get(), 0);
        EXPECT_EQ(Captured(*b).size(), before);
    }
}

// In mode 2 the URL stops right after the "=" of its last argument, and an empty second string
// follows it in the call. The doubled backslash in the expected text stands for one, so the page
// holds \x26, the script's escape for an ampersand.
TEST(PopupMenu, ModeTwoCutsTheUrlForTheClickedName)
{
    // The page is that of changelist 55, so a URL that was not cut would show up as "=55". In
    // ActionUrls the same action 159 does end in "sr=55".
    auto b = Request("/@md=d@/55?ac=10", nullptr);
    WriteSubmittedChangeMenuItem(159, &b->Get(), 2);
    WriteJobMenuItem(156, &b->Get(), 2);
    std::string page = Captured(*b);
    EXPECT_TRUE(Has(page, "?ac=107\\x26mx=25\\x26sr=','')")) << page;
    EXPECT_TRUE(Has(page, "?ac=156\\x26mx=50\\x26jb=','')")) << page;
    EXPECT_FALSE(Has(page, "=55")) << page;
}

// The edit item needs both conditions at once: level 23 and alice as the owner. Each of the other
// rows breaks one of them, with another owner, a lower level or no owner at all.
TEST(PopupMenu, SubmittedChangeMenuEditItemByOwnerAndLevel)
{
    struct Case {
        int level;
        const char *owner;
        bool edit;
    } cases[] = {
        {23, "alice", true},
        {23, "bob", false},
        {22, "alice", false},
        {23, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + (c.owner ? c.owner : "(none)"));
        // Each row starts its own server, because the level is part of the scenario. It is
        // declared before the request that is given its address, so it is destroyed after it.
        TestServer server(Q9_SOURCE_DIR);
        ASSERT_TRUE(server.Start(menutest::LevelScenario(c.level)));
        auto b = Request("/@md=d@//depot/1234?ac=10", &server);
        WriteSubmittedChangeMenu(&b->Get(), c.owner);
        std::string page = Captured(*b);
        EXPECT_EQ(page.rfind("<div id=\"menu_subchg\" class=\"mu\"", 0), 0u) << page;
        // The numbers are in the order of the page, not sorted. With the edit item the whole list
        // is 1, 32, 2, 4, 64, 8, 16; without it only the 4 drops out.
        std::vector<long> expected = {1, 32, 2};
        if (c.edit)
            expected.push_back(4);
        for (long n : {64L, 8L, 16L})
            expected.push_back(n);
        EXPECT_EQ(ItemNumbers(page, "subchg"), expected);
        // The title is checked besides the number, so an item 4 with another text would fail.
        EXPECT_EQ(Has(page, "Edit Changelist..."), c.edit);
        EXPECT_TRUE(server.Stop());
    }
}

// Viewer mode only leaves items out: each viewer list is the normal one with entries removed and
// the order kept, as 1, 2, 8, 4 becomes 1, 8, 4 for clients.
TEST(PopupMenu, ListMenusInViewerMode)
{
    struct Case {
        int tab;
        const char *menu;
        std::vector<long> normal, viewer;
    } cases[] = {
        {82, "branch", {4, 8, 16, 128, 32, 64}, {4, 64}},
        {107, "job", {4, 8, 16, 512, 32, 64, 1024, 128, 256}, {4, 128, 256}},
        {80, "client", {1, 2, 8, 4}, {1, 8, 4}},
        {77, "label", {4, 8, 16, 32, 1024, 64, 256, 512}, {4, 1024, 64}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.menu);
        for (int viewer = 0; viewer < 2; ++viewer) {
            menutest::Options o;
            o.viewerMode = viewer;
            // The tab is both the page's ac and the argument of WriteListMenu, so the two agree as
            // they would on a real list page.
            auto b = Request("/@md=d@//depot/?ac=" + std::to_string(c.tab), nullptr, o);
            WriteListMenu(&b->Get(), c.tab);
            std::string page = Captured(*b);
            EXPECT_EQ(ItemNumbers(page, c.menu), viewer ? c.viewer : c.normal) << page;
        }
    }
    // "X" holding "l" adds the label's text view.
    auto b = Request("/@md=d&X=l@//depot/?ac=77", nullptr);
    // Compared with the normal label list above, 128 appears between 64 and 256 and nothing else
    // moves.
    WriteListMenu(&b->Get(), 77);
    EXPECT_EQ(ItemNumbers(Captured(*b), "label"),
              (std::vector<long>{4, 8, 16, 32, 1024, 64, 128, 256, 512}));
    // No list page, no menu.
    auto none = Request("/@md=d@//depot/?ac=83", nullptr);
    WriteListMenu(&none->Get(), 83);
    EXPECT_EQ(Captured(*none), "");
}

// The popup holds the numbers in page order, which is not rising: in the branch popup 128 stands
// second and 256 after 16.
TEST(PopupMenu, ActionsPopupsWithTheirSeparators)
{
    struct Case {
        int group;
        const char *menu;
        std::vector<long> items;
    } cases[] = {
        {GroupBranch, "branch", {1, 128, 2, 4, 8, 16, 256, 32, 64}},
        {GroupJob, "job", {1, 512, 2, 4, 8, 16, 1024, 32, 64, 2048, 128, 256}},
        {GroupCurrentClient, "clients", {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.menu);
        auto b = Request("/@md=d@//depot/x?ac=14", nullptr);
        q9wHtml h(1);
        ActionsPopup(h, &b->Get(), c.group, c.menu);
        // ActionsPopup writes into the text it is given, so the page is read from there and not
        // from the request's captured output.
        std::string page(h.Text(), h.Length());
        EXPECT_EQ(ItemNumbers(page, c.menu), c.items) << page;
        menutest::ExpectAllReachable(page, c.menu);
    }
}

// A name with quotes, a backslash and markup stays inside the script
// string and the attribute.
TEST(PopupMenu, HostileNamesStayInsideTheirStrings)
{
    auto b = Request("/@md=d@//depot/x%27%29%3Balert%281%29%2F%2F%22%3E%3Cb%3E%5C?ac=14",
                     nullptr);
    WriteListMenu(&b->Get(), 82);
    WriteBranchMenuItem(121, &b->Get(), 0);
    std::string page = Captured(*b);
    // Stops the test if no link was written, since the negative checks below would pass on an
    // empty page.
    ASSERT_TRUE(Has(page, "javascript:runurl('")) << page;
    EXPECT_FALSE(Has(page, "');alert")) << page;
    EXPECT_FALSE(Has(page, "\"><b>")) << page;
    EXPECT_FALSE(Has(page, "<b>")) << page;
    // Each href holds exactly the two quotes of its string.
    for (size_t at = page.find("href=\"javascript:"); at != std::string::npos;
         at = page.find("href=\"javascript:", at + 1)) {
        // The 6 skips href=" and the length runs up to the next double quote. With at = 100 and
        // that quote at 150, the 44 characters from 106 on are taken.
        std::string href = page.substr(at + 6, page.find('"', at + 6) - at - 6);
        // A link calling runuXc has two quoted strings, hence four quotes. A raw quote from the
        // name would raise either count.
        EXPECT_EQ(Count(href, "'"), href.find("runuXc") != std::string::npos ? 4u : 2u) << href;
    }
}

} // namespace
