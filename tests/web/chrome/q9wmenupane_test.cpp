// The menu bar over a real browser connection (and, where the toolbar
// asks the server, the test server): the tab code, the icon size, the
// tabs by letters, mode, state and browser, the toolbar's links by tab,
// the Cancel and Logout buttons by server level, the bar toggles, the
// feed link, the view-select form's action and the "info" probe.
#include "web/chrome/q9wmenupane.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "tests/client/clienttest.h"
#include "tests/lib/browserrequest.h"
#include "tests/lib/testserver.h"
#include "web/framework/q9wview.h"
#include "web/server/q9wrequest.h"
#include "web/server/securityletters.h"

namespace {

// A port where nothing listens: the probe fails at once and the server
// level stays unknown.
const char kNoServer[] = "127.0.0.1:1";

struct Page {
    std::string url;
    std::string port = kNoServer;
    int viewerMode = 0;
    int browserKind = -1;
    int noAuth = 0;
    int secFlags = 0;
    int isError = 0;
    std::string from = "127.0.0.1";
    std::string tabs;
    std::vector<std::string> args;
};

std::unique_ptr<BrowserRequest> Request(const Page &p)
{
    std::string head = "GET " + p.url + " HTTP/1.0\r\nHost: web:8080\r\n";
    if (p.browserKind == 2)
        head += "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)\r\n";
    std::unique_ptr<BrowserRequest> b(new BrowserRequest(head + "\r\n", p.args, p.from));
    b->modes.viewerMode = p.viewerMode;
    b->modes.noAuth = p.noAuth;
    b->modes.secFlags = p.secFlags;
    b->modes.tabs = p.tabs;
    b->api.SetPort(p.port.c_str());
    b->api.SetUser("alice");
    b->api.SetClient("ws");
    return b;
}

// The whole menu bar of the page.
std::string MenuBar(const Page &p, const char *topic = "pathbrowser")
{
    auto b = Request(p);
    if (!b->Build())
        return "";
    q9wView view(&b->Get());
    view.isError = p.isError;
    q9wMenuPane(&view, &b->Get(), topic).StatRecord(nullptr);
    // As the page frame does, the request ends its server connection.
    Error e;
    b->Get().Disconnect(&e);
    return b->Answer();
}

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The labels of the tabs written, in order.
std::string TabLabels(const std::string &bar)
{
    std::string labels;
    for (const char *label : {"Files", "Pending", "Submitted", "Branches", "Labels", "Clients",
                              "Users", "Jobs", "Settings"})
        if (Has(bar, std::string("absmiddle\" title=\"\">") + label + "</a>") ||
            Has(bar, std::string("align=\"absmiddle\">") + label + "</a>"))
            labels += std::string(labels.empty() ? "" : " ") + label;
    return labels;
}

TEST(MenuPane, TabCodeAndIconSize)
{
    struct Case {
        const char *url;
        int tabCode;
    } cases[] = {
        {"/@md=d@//depot/?ac=83", 83},         {"/@md=d@//depot/?ac=22&lac=43", 43},
        {"/@md=d@//depot/?ac=144", 0},         {"/@md=d@//depot/?ac=144&lac=80", 80},
        {"/@md=d@//depot/?ac=83&lac=abc", 0},  {"/@md=d@//depot/?ac=14&bv=rel", 124},
        {"/@md=d@//depot/?ac=14&bv=r&lac=82", 82},
    };
    for (const Case &c : cases) {
        Page p;
        p.url = c.url;
        auto b = Request(p);
        ASSERT_TRUE(b->Build());
        EXPECT_EQ(q9wMenuPane(nullptr, &b->Get(), "x").TabCode(), c.tabCode) << c.url;
    }

    // The icon size of the tabs and buttons, from the display options.
    struct Size {
        const char *x;
        int size;
    } sizes[] = {{nullptr, 25}, {"t", 25}, {"3", 37}, {"4", 50}, {"6t", 75},
                 {"8", 100},    {"83", 37}, {"64", 50}, {"2", 25}};
    for (const Size &s : sizes) {
        Page p;
        p.url = s.x ? std::string("/@md=d&X=") + s.x + "@//depot/?ac=83" : "/@md=d@//depot/?ac=83";
        std::string bar = MenuBar(p);
        std::string icon = "<img src=\"/fileIcon?ac=20\" height=\"" + std::to_string(s.size) +
                           "\" width=\"" + std::to_string(s.size) + "\"";
        EXPECT_TRUE(Has(bar, icon)) << (s.x ? s.x : "no X") << "\n" << bar;
    }
}

TEST(MenuPane, TabsByLettersModeAndState)
{
    struct Case {
        const char *url;
        const char *tabs; // option -T
        int viewerMode;
        int isError;
        const char *labels;
        const char *active; // the label of the highlighted tab, or null
    } cases[] = {
        {"/@md=d@//depot/?ac=83", "fpsblcuj", 0, 0,
         "Files Pending Submitted Branches Labels Clients Users Jobs Settings", "Files"},
        {"/@md=d@//depot/?ac=83&lac=43", "fpsblcuj", 0, 0,
         "Files Pending Submitted Branches Labels Clients Users Jobs Settings", "Submitted"},
        // Only the letters given, the tab of the page and Settings.
        {"/@md=d@//depot/?ac=107", "fs", 0, 0, "Files Submitted Jobs Settings", "Jobs"},
        // Pending only by its letter, even as the page's own tab.
        {"/@md=d@//depot/?ac=74", "fs", 0, 0, "Files Submitted Settings", nullptr},
        {"/@md=d@//depot/?ac=74", "fps", 1, 0, "Files Submitted Settings", nullptr},
        {"/@md=d&sr=5@//depot/?ac=74", "fps", 0, 0, "Files Submitted Settings", nullptr},
        {"/@md=d@//depot/?ac=14&bv=rel", "f", 0, 0, "Files Branches Settings", "Branches"},
        // The cancel page belongs to the Files tab.
        {"/@md=d@//depot/?ac=144", "f", 0, 0, "Files Settings", "Files"},
        // An error page highlights nothing and shows the letters only.
        {"/@md=d@//depot/?ac=107", "fs", 0, 1, "Files Submitted Settings", nullptr},
    };
    for (const Case &c : cases) {
        Page p;
        p.url = c.url;
        p.tabs = c.tabs;
        p.viewerMode = c.viewerMode;
        p.isError = c.isError;
        std::string bar = MenuBar(p);
        SCOPED_TRACE(std::string(c.url) + " -T " + c.tabs);
        EXPECT_TRUE(Has(bar, "<!-- BEGIN TABS -->")) << bar;
        EXPECT_EQ(TabLabels(bar), c.labels) << bar;
        size_t actab = bar.find("class=\"actab\"");
        if (!c.active) {
            EXPECT_EQ(actab, std::string::npos) << bar;
            continue;
        }
        ASSERT_NE(actab, std::string::npos) << bar;
        size_t end = bar.find("</a>", actab);
        std::string cell = bar.substr(actab, end - actab);
        EXPECT_TRUE(Has(cell, std::string(">") + c.active)) << cell;
        EXPECT_TRUE(Has(cell, "bgcolor=\"#EEEEEE\"") || Has(bar, "bgcolor=\"#EEEEEE\" nowrap "
                                                                  "class=\"actab\""))
            << cell;
    }
}

TEST(MenuPane, TabLinksIconsAndBrowser)
{
    Page p;
    p.url = "/@md=d&X=6t@//depot/main/?ac=83";
    std::string bar = MenuBar(p);
    // Icons of 75 pixels without labels, no gray strip for the textless bar.
    EXPECT_TRUE(Has(bar, "<img src=\"/fileIcon?ac=20\" height=\"75\" width=\"75\" border=\"0\""))
        << bar;
    EXPECT_EQ(TabLabels(bar), "");
    EXPECT_TRUE(Has(bar, "?ac=83\" class=\"tab\">")) << bar;
    EXPECT_TRUE(Has(bar, "?ac=43&amp;mx=50\" class=\"tab\">")) << bar;
    EXPECT_TRUE(Has(bar, "?ac=107&amp;mx=25\" class=\"tab\">")) << bar;
    EXPECT_TRUE(Has(bar, "&nbsp;&nbsp;")) << bar;

    p.url = "/@md=d&cdf=//depot/main/a.c@//depot/main/a.c?ac=22";
    bar = MenuBar(p);
    EXPECT_TRUE(Has(bar, "a.c?ac=22\" class=\"tab\">")) << bar;
    EXPECT_TRUE(Has(bar, "a.c?ac=69&amp;mx=50\" class=\"tab\">")) << bar;

    // An old MSIE: no blanks after the tabs, the gray strip always.
    p.url = "/@md=d&X=t@//depot/?ac=83";
    p.browserKind = 2;
    bar = MenuBar(p);
    EXPECT_FALSE(Has(bar, "&nbsp;&nbsp;")) << bar;
    EXPECT_TRUE(Has(bar, "<tr bgcolor=\"#C4C3C3\">\n<td width=\"100%\" nowrap class=\"tabsspr\">"))
        << bar;
}

TEST(MenuPane, SectionsLeaveOutTabsAndToolbar)
{
    Page p;
    p.url = "/@md=d&sho=logo@//depot/?ac=82";
    std::string bar = MenuBar(p);
    EXPECT_TRUE(Has(bar, "<!-- BEGIN MENU BAR PANE -->")) << bar;
    EXPECT_TRUE(Has(bar, "function go(selId)")) << bar;
    EXPECT_TRUE(Has(bar, "function setCheckedValue(")) << bar;
    EXPECT_FALSE(Has(bar, "BEGIN TABS")) << bar;
    EXPECT_TRUE(Has(bar, "<!-- BEGIN SUBNAVIGATION -->")) << bar;
    EXPECT_FALSE(Has(bar, "/helpIcon")) << bar;
    EXPECT_FALSE(Has(bar, "Create branch spec")) << bar;
    EXPECT_TRUE(Has(bar, "<!-- END MENU BAR PANE -->")) << bar;
}

// The links of the sub-navigation, by page and mode.
TEST(MenuPane, SubNavigationPerTab)
{
    struct Case {
        const char *url;
        int viewerMode;
        std::vector<std::string> args;
        const char *link; // the nav link's target and text, or null for none
    } cases[] = {
        {"/@md=d@//depot/?ac=21&lac=74", 0, {}, nullptr},
        {"/@md=d@//depot/?ac=144&lac=74", 0, {}, "?ac=74\" class=\"nav_link\"><nobr>View pending"},
        {"/@md=d@//depot/?ac=12", 0, {}, "?ac=74\" class=\"nav_link\"><nobr>View pending"},
        {"/@md=d@//depot/?ac=144&lac=43",
         0,
         {},
         "?ac=43&amp;mx=50\" class=\"nav_link\"><nobr>View submitted"},
        {"/@md=d@//depot/?ac=123", 0, {}, "?ac=82\" class=\"nav_link\"><nobr>View branches"},
        {"/@md=d@//depot/?ac=82", 0, {}, "?ac=123\" class=\"nav_link\"><nobr>Create branch spec"},
        {"/@md=d@//depot/?ac=82", 1, {}, nullptr},
        {"/@md=d@//depot/?ac=115", 0, {}, "?ac=77\" class=\"nav_link\"><nobr>View labels"},
        {"/@md=d@//depot/?ac=77", 0, {}, "?ac=115\" class=\"nav_link\"><nobr>Create label spec"},
        {"/@md=d@//depot/ws?ac=15", 0, {}, "?ac=80\" class=\"nav_link\"><nobr>View clients"},
        {"/@md=d@//depot/?ac=80", 0, {}, "@/?ac=75\" class=\"nav_link\"><nobr>Edit current client"},
        {"/@md=d@//depot/?ac=80", 0, {"-M"}, "?ac=182\" class=\"nav_link\"><nobr>Choose client"},
        {"/@md=d@//depot/?ac=80", 1, {}, nullptr},
        {"/@md=d@//depot/?ac=182", 0, {}, nullptr},
        {"/@md=d@//depot/?ac=81", 0, {}, "?ac=76\" class=\"nav_link\"><nobr>Edit current user"},
        {"/@md=d@//depot/?ac=81", 1, {}, nullptr},
        {"/@md=d@//depot/bob?ac=76", 0, {}, "?ac=81\" class=\"nav_link\"><nobr>View users"},
        {"/@md=d@//depot/?ac=128", 0, {}, "?ac=107&amp;mx=10\" class=\"nav_link\"><nobr>View jobs"},
        {"/@md=d@//depot/?ac=107", 0, {}, "?ac=128\" class=\"nav_link\"><nobr>Create job"},
        {"/@md=d&sr=5@//depot/?ac=107", 0, {}, nullptr},
        {"/@md=d@//depot/?ac=144&lac=79",
         0,
         {},
         "?ac=79\" class=\"nav_link\"><nobr>&#139--Return to settings"},
        {"/@md=d@//depot/?ac=144&lac=162",
         0,
         {},
         "?ac=162\" class=\"nav_link\"><nobr>&#139--Return to q9 cmd"},
    };
    for (const Case &c : cases) {
        Page p;
        p.url = c.url;
        p.viewerMode = c.viewerMode;
        p.args = c.args;
        std::string bar = MenuBar(p);
        SCOPED_TRACE(std::string(c.url) + (c.viewerMode ? " viewer" : ""));
        if (c.link)
            EXPECT_TRUE(Has(bar, c.link)) << bar;
        else
            EXPECT_FALSE(Has(bar, "class=\"nav_link\"><nobr>")) << bar;
    }
}

TEST(MenuPane, CancelAndLogoutByServerLevel)
{
    clienttest::ScopedEnv env;
    struct Case {
        const char *level;
        const char *url;
        int noAuth;
        bool cancel, logout;
    } cases[] = {
        {"15", "/@md=d@//depot/?ac=83", 0, false, false},
        {"16", "/@md=d@//depot/?ac=83", 0, true, false},
        {"17", "/@md=d@//depot/?ac=83", 0, true, false},
        {"18", "/@md=d@//depot/?ac=83", 0, true, true},
        {"33", "/@md=d@//depot/?ac=83", 1, true, false},
        // Pages that offer neither.
        {"33", "/@md=d@//depot/?ac=21", 0, false, false},
        {"33", "/@md=d@//depot/?ac=145", 0, false, false},
    };
    for (const Case &c : cases) {
        TestServer server(Q9_SOURCE_DIR);
        ASSERT_TRUE(server.Start(std::string("protocol server2=") + c.level + "\n"));
        Page p;
        p.url = c.url;
        p.port = server.Address();
        p.noAuth = c.noAuth;
        std::string bar = MenuBar(p);
        ASSERT_TRUE(server.Stop());
        SCOPED_TRACE(std::string("level ") + c.level + " " + c.url);
        EXPECT_EQ(Has(bar, "ac=144&amp;lac="), c.cancel) << bar;
        EXPECT_EQ(Has(bar, "title=\"Cancel operation\""), c.cancel);
        EXPECT_EQ(Has(bar, "ac=168&amp;lac="), c.logout) << bar;
        EXPECT_EQ(Has(bar, "title=\"Logout from server\""), c.logout);
        if (c.logout) {
            EXPECT_TRUE(Has(bar, "?ac=168&amp;lac=83&amp;pw\"")) << bar;
        }
    }
}

TEST(MenuPane, BarTogglesByPageKindAndFlags)
{
    struct Case {
        const char *url;
        const char *from;
        int secFlags;
        bool recent, command, go;
    } cases[] = {
        {"/@md=d@//depot/?ac=83", "127.0.0.1", 0, true, true, true},
        // r: no raw commands for a remote browser.
        {"/@md=d@//depot/?ac=83", "127.0.0.2", Sec::NoRawCommands, true, false, true},
        {"/@md=d@//depot/?ac=83", "127.0.0.1", Sec::NoRawCommands, true, true, true},
        // A help page: command and go-to toggles only.
        {"/@md=d@//depot/?ac=21", "127.0.0.1", 0, false, true, true},
        // A result page: none.
        {"/@md=d@//depot/?ac=32", "127.0.0.1", 0, false, false, false},
    };
    for (const Case &c : cases) {
        Page p;
        p.url = c.url;
        p.from = c.from;
        p.secFlags = c.secFlags;
        std::string bar = MenuBar(p);
        SCOPED_TRACE(std::string(c.url) + " from " + c.from);
        EXPECT_EQ(Has(bar, "title=\"Show recent activity bar\""), c.recent) << bar;
        EXPECT_EQ(Has(bar, "title=\"Show Q9 command bar\""), c.command);
        EXPECT_EQ(Has(bar, "title=\"Show go to bar\""), c.go);
        EXPECT_TRUE(Has(bar, "title=\"Information\"")) << bar;
        EXPECT_TRUE(Has(bar, "title=\"Help\"")) << bar;
    }

    // A shown bar offers to hide itself; a toggle reloads the same page
    // with its argument switched.
    Page p;
    p.url = "/@md=d&ra=s&rg=u@//depot/main/?ac=83&fl=-h";
    std::string bar = MenuBar(p);
    EXPECT_TRUE(Has(bar, "title=\"Hide recent activity bar\"")) << bar;
    EXPECT_TRUE(Has(bar, "title=\"Hide go to bar\"")) << bar;
    EXPECT_TRUE(Has(bar, "title=\"Show Q9 command bar\"")) << bar;
    EXPECT_TRUE(Has(bar, "&amp;rc=s")) << bar;
    EXPECT_TRUE(Has(bar, "@//depot/main/?ac=83&amp;fl=-h\"")) << bar;

    // The go-to toggle preselects the kind of the page's tab.
    p.url = "/@md=d@//depot/?ac=77";
    bar = MenuBar(p);
    EXPECT_TRUE(Has(bar, "rg=l")) << bar;
}

TEST(MenuPane, FeedLinks)
{
    Page p;
    p.url = "/@md=d@//depot/?ac=43&mx=50";
    std::string bar = MenuBar(p);
    EXPECT_TRUE(Has(bar, "<a href=\"?ac=164&amp;mx=50.q9webrss.xml\">")) << bar;
    EXPECT_TRUE(Has(bar, "alt=\"RSS 2.0\"")) << bar;

    p.url = "/@md=d@//depot/?ac=107&mx=25&jsf=status%3Dopen&jsf=user%3Dann";
    bar = MenuBar(p);
    EXPECT_TRUE(
        Has(bar, "?ac=165&amp;mx=25&amp;jsf=status%3Dopen&amp;jsf=user%3Dann.q9webrss.xml\""))
        << bar;

    p.url = "/@md=d@//depot/?ac=83";
    EXPECT_FALSE(Has(MenuBar(p), ".q9webrss.xml"));
}

TEST(MenuPane, ViewSelectFormAction)
{
    struct Case {
        const char *url;
        const char *action;
    } cases[] = {
        {"/@md=d@//depot/main/?ac=21", "@//depot/main/?ac=84"},
        {"/@md=d&cdf=//depot/a.c@//depot/a.c?ac=144", "@//depot/a.c?ac=84"},
        {"/@md=d@//depot/?ac=134&sr=@7", "@//@7?ac=84"},
        {"/@md=d@//depot/?ac=124&bv=rel", "@//rel?ac=84"},
        {"/@md=d@//depot/main/a.c?ac=22", "a.c?ac=84"},
        {"/@md=d@//depot/main/...?ac=83", "?ac=84"},
    };
    for (const Case &c : cases) {
        Page p;
        p.url = c.url;
        auto b = Request(p);
        ASSERT_TRUE(b->Build());
        StrBuf out;
        q9wMenuPane(nullptr, &b->Get(), "x").FormAction(out);
        std::string action(out.Text());
        EXPECT_GE(action.size(), strlen(c.action));
        EXPECT_EQ(action.substr(action.size() - strlen(c.action)), c.action) << c.url;
    }
}

// The "info" probe leaves the client's root, or the mark of an unknown
// client, in the request.
TEST(MenuPane, InfoProbe)
{
    clienttest::ScopedEnv env;
    struct Case {
        const char *send;
        const char *root;
        int unknown;
    } cases[] = {
        {"send client-FstatInfo clientName=ws clientRoot=/home/ann/ws", "/home/ann/ws", 0},
        {"send client-FstatInfo clientName=*unknown* userName=ann", "", 1},
        {"send client-FstatInfo userName=ann", "", 1},
        {"send client-OutputInfo data=\"Client root: /srv/ws\" level=0", "/srv/ws", 0},
        {"error failed:1:6:1 \"no such thing\"", "", 0},
    };
    for (const Case &c : cases) {
        TestServer server(Q9_SOURCE_DIR);
        ASSERT_TRUE(server.Start(std::string("command info\n    ") + c.send + "\n"));
        Page p;
        p.url = "/@md=d@//depot/?ac=83";
        p.port = server.Address();
        auto b = Request(p);
        ASSERT_TRUE(b->Build());
        q9wView view(&b->Get());
        q9wMenuPane(&view, &b->Get(), "pathbrowser").StatRecord(nullptr);
        EXPECT_EQ(std::string(b->Get().clientRoot.Text()), c.root) << c.send;
        EXPECT_EQ(b->Get().unknownClient, c.unknown) << c.send;
        std::string bar = b->Answer();
        // The probe writes nothing of its own, errors included.
        EXPECT_FALSE(Has(bar, "no such thing")) << bar;
        ASSERT_TRUE(server.Stop());
        EXPECT_EQ(server.Received("user-info").size(), 1u) << c.send;
    }
}

// Texts of the request stay text and stay inside their attributes.
TEST(MenuPane, HostilePathStaysInItsAttributes)
{
    Page p;
    p.url = "/@md=d@//depot/%22%3E%3Cb%3Ex'/?ac=83&arg=%22%3E%3Cscript%3E";
    std::string bar = MenuBar(p);
    EXPECT_FALSE(Has(bar, "<b>")) << bar;
    EXPECT_FALSE(Has(bar, "<script>")) << bar;
    // Every place the folder name stands, its quote and markup are escaped.
    size_t seen = 0;
    for (size_t at = 0; (at = bar.find("x'", at)) != std::string::npos; ++at, ++seen)
        EXPECT_EQ(bar.compare(at - 13, 13, "%22%3E%3Cb%3E"), 0) << bar.substr(at - 13, 20);
    EXPECT_GT(seen, 5u);
}

} // namespace

namespace {

// The text of the option written selected, or "" when none is.
std::string SelectedOption(const std::string &bar)
{
    size_t at = bar.find("<Option selected");
    if (at == std::string::npos)
        return "";
    size_t text = bar.find(">\n", at) + 2;
    return bar.substr(text, bar.find('\n', text) - text);
}

// The view selects of the object pages and the menus behind them: the
// group's entries in their order with the page's entry selected, the
// entries a restricted browser may not use left out, and with scripts
// the Actions button and the hidden menu it opens.
TEST(MenuPane, ViewSelectsAndTheirMenus)
{
    struct Case {
        const char *url;
        int viewerMode;
        const char *selected;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"/@md=d@//depot/main/?ac=83", 0, "Display tree view",
         {"<Select name=\"viewValue\" size =\"1\" onChange=\"go( this )\">",
          "<td>\n<noscript>\n<Form method=\"POST\"", "action=\"?ac=84\"",
          "Sync to head revisions\n", "</noscript>\n</td>\n<script language=javascript>",
          "showMenu(\\\"\\\",\\\"a1\\\",\\\"path\\\",-1,\\\"\\\")' id='id_a1'",
          "<div id=\"menu_path\"", "<div id=\"menu_file\"", "title=\"Up one level\""},
         {"menu_revhist"}},
        // Without scripts: the select alone, no button and no hidden menus.
        {"/@md=d&thx=1@//depot/main/?ac=83", 0, "Display tree view",
         {"<Select name=\"viewValue\"", "<Input type=\"submit\" name=\"view\" value=\"Go\">"},
         {"<noscript>", "showMenu", "menu_path", "menu_file"}},
        // Browse-only: only the entries that may run there.
        {"/@md=d@//depot/main/?ac=83", 1, "Display tree view",
         {"Diff two folders...\n"},
         {"Sync to head revisions\n", "Open for edit...\n", "title=\"Open for edit"}},
        {"/@md=d&cdf=//depot/main/a.c@//depot/main/a.c?ac=22", 0, "Revision history",
         {"showMenu(\\\"a.c\\\",\\\"a1\\\",\\\"file\\\",", "<div id=\"menu_revhist\"",
          "View annotated file text\n"},
         {"<div id=\"menu_path\""}},
        // No entry is selected on the sync page of a file.
        {"/@md=d&cdf=//depot/main/a.c@//depot/main/a.c?ac=1", 0, "", {}, {}},
        {"/@md=d@//depot/rel?ac=14", 0, "View branch spec",
         {"showMenu(\\\"\\\",\\\"a1\\\",\\\"branch\\\",", "<div id=\"menu_branch\""},
         {}},
        // The changelist pages embed their own hidden menu.
        {"/@md=d@//depot/7?ac=10", 0, "View changelist",
         {"showMenu(\\\"\\\",\\\"a1\\\",\\\"subchg\\\","},
         {"<div id=\"menu_subchg\"", "Edit changelist...\n"}},
        {"/@md=d@//depot/7?ac=10", 1, "",
         {">View submitted changelists</a>"}, {"<Select name=\"viewValue\""}},
        // The list pages: their hidden row menus, written at once.
        {"/@md=d@//depot/?ac=82", 0, "", {"Create branch spec", "<div id=\"menu_branch\""},
         {"<Select name=\"viewValue\""}},
        {"/@md=d@//depot/?ac=43", 0, "", {"<div id=\"menu_subchg\""},
         {"<Select name=\"viewValue\""}},
        {"/@md=d@//depot/?ac=107", 0, "", {"Create job", "<div id=\"menu_job\""}, {}},
    };
    for (const Case &c : cases) {
        Page p;
        p.url = c.url;
        p.viewerMode = c.viewerMode;
        std::string bar = MenuBar(p);
        SCOPED_TRACE(std::string(c.url) + (c.viewerMode ? " viewer" : ""));
        EXPECT_EQ(SelectedOption(bar), c.selected) << bar;
        for (const std::string &part : c.present)
            EXPECT_TRUE(Has(bar, part)) << "missing " << part << "\n" << bar;
        for (const std::string &part : c.absent)
            EXPECT_FALSE(Has(bar, part)) << "holds " << part;
    }
}

// An old server (level 13) has no annotated file text; an unknown level
// keeps it.
TEST(MenuPane, FileSelectByServerLevel)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start("protocol server2=13\n"));
    Page p;
    p.url = "/@md=d&cdf=//depot/a.c@//depot/a.c?ac=22";
    p.port = server.Address();
    std::string old = MenuBar(p);
    ASSERT_TRUE(server.Stop());
    EXPECT_TRUE(Has(old, "Revision history\n")) << old;
    EXPECT_FALSE(Has(old, "View annotated file text\n")) << old;

    p.port = kNoServer;
    EXPECT_TRUE(Has(MenuBar(p), "View annotated file text\n"));
}

// A file name with quotes and markup reaches the Actions button's script
// only as escapes: nothing in it can end a string or an attribute.
TEST(MenuPane, ActionsObjectIsEscapedForEveryLevel)
{
    Page p;
    p.url = "/@md=d&cdf=//depot/a%27%22%3Cb%3E%5C.c@//depot/a%27%22%3Cb%3E%5C.c?ac=22";
    std::string bar = MenuBar(p);
    EXPECT_TRUE(Has(bar, "showMenu(\\\"a%2527%2522%253Cb%253E%255C.c\\\",\\\"a1\\\"")) << bar;
    EXPECT_FALSE(Has(bar, "<b>")) << bar;
}

} // namespace
