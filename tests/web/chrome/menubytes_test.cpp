// The bytes of the whole menu bar (tabs, toolbar, buttons, option menus
// and the hidden menus written with it) in the states that change it,
// each compared byte for byte with its stored copy under
// tests/data/web/menubar/: the depot and workspace views, a folder and a
// file, the display and diff choices carried in the state, the tabs and
// their list, edit and cancel pages, a local and a remote browser, an old
// browser, browse-only and revision views, -M, server levels that drop
// parts of it, and hostile names in the path.
//
// The server level comes from the test server's answer to the bar's own
// "info"; the cache tokens of the links are left out of the comparison.
// Q9_WRITE_STORED_COPIES=1 writes the copies anew (and fails).
#include "web/chrome/q9wmenupane.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/lib/browserrequest.h"
#include "tests/lib/storedcopy.h"
#include "tests/lib/testserver.h"
#include "tests/web/chrome/menufixture.h"
#include "web/framework/q9wview.h"
#include "web/server/q9wrequest.h"
#include "web/server/securityletters.h"

namespace {

// A port where nothing listens: the probe fails and the level is unknown.
const char kNoServer[] = "127.0.0.1:1";
const char kAllTabs[] = "fpsblcuj";
const char kMsie6[] = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";
const char kMac[] = "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_6) Safari/533.1";

// Security letters h (no branching history for remote browsers) and r (raw
// commands from this host only).
const int kRemoteLimits = Sec::NoBranchHistory | Sec::NoRawCommands;

struct Case {
    const char *name = ""; // the stored copy: tests/data/web/menubar/<name>.html
    std::string url;
    int level = 33; // 0: no server
    std::string from = "127.0.0.1";
    int viewerMode = 0;
    int noAuth = 0;
    int secFlags = 0;
    int isError = 0;
    std::string tabs = kAllTabs; // empty: the default letters
    std::vector<std::string> args;
    std::vector<std::string> headers;
    const char *topic = "pathbrowser";
};

Case Make(const char *name, const std::string &url)
{
    Case c;
    c.name = name;
    c.url = url;
    return c;
}

std::vector<Case> Cases()
{
    const std::string folder = "/@md=d&cd=//depot/main/src/@//depot/main/src/?ac=83";
    const std::string file =
        "/@md=d&cd=//depot/main/src/&cdf=//depot/main/src/a.c@//depot/main/src/a.c?ac=22";
    std::vector<Case> cases;
    auto add = [&](Case c) { cases.push_back(c); };

    add(Make("folder", folder));
    add(Make("folder-root", "/@md=d@//?ac=83"));
    add(Make("file", file));
    {
        Case c = Make("folder-thumbnails",
                      "/@md=d&cd=//depot/main/src/&rt=s&thz=m&thc=6&thw=y&thm=y&thb=y&X=4"
                      "@//depot/main/src/?ac=83");
        add(c);
    }
    add(Make("folder-details", "/@md=d&rt=s&thv=d&thz=s&X=t@//depot/main/src/?ac=83"));
    add(Make("file-diff-choices",
             "/@md=d&cdf=//depot/main/src/a.c&dw=cb&dc=5&dl=m&rt=s&thc=10&X=6"
             "@//depot/main/src/a.c?ac=22"));
    add(Make("file-diff-other-context",
             "/@md=d&cdf=//depot/main/src/a.c&dw=uw&dc=7&dl=n@//depot/main/src/a.c?ac=22"));
    add(Make("file-diff-page", "/@md=d&cdf=//depot/main/src/a.c@//depot/main/src/a.c?ac=67"
                               "&rev1=3&rev2=5"));
    add(Make("file-history-shown", "/@md=d&M=h&cdf=//depot/main/src/a.c"
                                   "@//depot/main/src/a.c?ac=193&fl=-i&u=1"));
    add(Make("file-content-history", "/@md=d&M=h&cdf=//depot/main/src/a.c"
                                     "@//depot/main/src/a.c?ac=22"));
    add(Make("folder-no-popups", "/@md=d&thx=1@//depot/main/src/?ac=83"));
    add(Make("file-no-popups", "/@md=d&thx=1&cdf=//depot/main/a.c@//depot/main/a.c?ac=22"));
    add(Make("folder-bars-shown", "/@md=d&ra=s&rc=s&rg=s@//depot/main/?ac=83"));
    add(Make("folder-sections", "/@md=d&sho=16@//depot/main/?ac=83"));
    add(Make("folder-no-toolbar", "/@md=d&sho=32@//depot/main/?ac=83"));
    add(Make("folder-fixed-links", "/@md=d&pgc=y@//depot/main/?ac=83"));
    add(Make("folder-revision", "/@md=d&sr=7@//depot/main/src/?ac=83"));
    add(Make("file-at-label", "/@md=d&cdf=//depot/main/a.c@//depot/main/a.c@rel1?ac=22"));
    add(Make("workspace-folder", "/@md=w&cd=/ws/alice/src/@/ws/alice/src/?ac=83"));
    add(Make("workspace-file",
             "/@md=w&cd=/ws/alice/src/&cdf=/ws/alice/src/a.c@/ws/alice/src/a.c?ac=22"));
    add(Make("client-view-folder", "/@md=c@//ws/main/?ac=83"));
    {
        Case c = Make("folder-viewer", folder);
        c.viewerMode = 1;
        c.noAuth = 1;
        add(c);
        c = Make("file-viewer", file);
        c.viewerMode = 1;
        c.noAuth = 1;
        add(c);
    }
    {
        Case c = Make("folder-remote", folder);
        c.from = "127.0.0.2";
        c.secFlags = kRemoteLimits;
        add(c);
        c = Make("file-remote", file);
        c.from = "127.0.0.2";
        c.secFlags = kRemoteLimits;
        add(c);
    }
    {
        Case c = Make("folder-msie6", "/@md=d&X=t@//depot/main/?ac=83");
        c.headers = {kMsie6};
        add(c);
        c = Make("file-msie6", file);
        c.headers = {kMsie6};
        add(c);
        // A Mac browser hides the menus' icons unless "X" holds "I".
        c = Make("folder-mac", folder);
        c.headers = {kMac};
        add(c);
        c = Make("file-mac-icons", "/@md=d&X=I&cdf=//depot/main/a.c@//depot/main/a.c?ac=22");
        c.headers = {kMac};
        add(c);
    }
    // Level 12 writes the folder's bar as an unknown level does.
    for (int level : {12, 18}) {
        Case c = Make(level == 12 ? "file-level12" : "file-level18", file);
        c.level = level;
        add(c);
    }
    {
        Case c = Make("folder-level18", folder);
        c.level = 18;
        add(c);
    }
    {
        Case c = Make("folder-no-server", folder);
        c.level = 0;
        add(c);
        c = Make("folder-error", folder);
        c.isError = 1;
        add(c);
        c = Make("folder-some-tabs", folder);
        c.tabs = "fs";
        add(c);
    }
    // The tabs' pages.
    const struct {
        const char *name, *url;
    } tabs[] = {
        {"pending-list", "/@md=d@//depot/main/?ac=74"},
        {"pending-edit", "/@md=d@//depot/main/?ac=13"},
        {"submitted-list", "/@md=d&cd=//depot/main/@//depot/main/?ac=43&mx=50"},
        {"submitted-file-list", "/@md=d&cdf=//depot/main/a.c@//depot/main/a.c?ac=69&mx=50"},
        {"submitted-change", "/@md=d@//depot/main/?ac=14"},
        {"submitted-cancel", "/@md=d@//depot/main/?ac=144&lac=43"},
        {"branch-list", "/@md=d@//depot/?ac=82"},
        {"branch-view", "/@md=d@//rel?ac=122&bv=rel"},
        {"branch-create", "/@md=d@//depot/?ac=123"},
        {"label-list", "/@md=d@//depot/?ac=77"},
        {"label-edit", "/@md=d@//rel1?ac=115"},
        {"label-view", "/@md=d@//rel1?ac=112"},
        {"client-list", "/@md=d@//depot/?ac=80"},
        {"client-view", "/@md=d@//depot/ws?ac=15"},
        {"client-choose", "/@md=d@//depot/?ac=182"},
        {"user-list", "/@md=d@//depot/?ac=81"},
        {"user-edit", "/@md=d@//depot/bob?ac=76"},
        {"job-list", "/@md=d@//depot/?ac=107&jsf=status%3Dopen&jsf=user%3D<b>"},
        {"job-create", "/@md=d@//depot/?ac=128"},
        {"job-view", "/@md=d@//job000001?ac=110"},
        {"settings", "/@md=d@//depot/?ac=79"},
        {"settings-cancel", "/@md=d@//depot/?ac=144&lac=79"},
        {"command-cancel", "/@md=d@//depot/?ac=144&lac=162"},
        {"command-page", "/@md=d@//depot/?ac=162"},
        {"tab-by-lac", "/@md=d@//depot/main/?ac=22&lac=43"},
        {"file-cancel", "/@md=d&cdf=//depot/main/a.c@//depot/main/a.c?ac=144"},
    };
    for (const auto &t : tabs)
        add(Make(t.name, t.url));
    {
        Case c = Make("client-list-multiuser", "/@md=d@//depot/?ac=80");
        c.args = {"-M"};
        add(c);
        c = Make("client-list-viewer", "/@md=d@//depot/?ac=80");
        c.viewerMode = 1;
        add(c);
        c = Make("submitted-list-viewer", "/@md=d@//depot/main/?ac=22&lac=42");
        c.viewerMode = 1;
        add(c);
        c = Make("submitted-viewer", "/@md=d@//depot/main/?ac=14");
        c.viewerMode = 1;
        add(c);
    }
    // Hostile names: markup, quotes, ampersands, percent signs, "@", "?",
    // "#", backslashes, a scheme-like leaf, control bytes and invalid
    // UTF-8 in the folder, the file and the state.
    const std::string odd = "/@md=d&cd=//depot/%3Cb%3E%26%22q%22%20'x'%20%2541/"
                            "@//depot/%3Cb%3E%26%22q%22%20'x'%20%2541/?ac=83";
    add(Make("hostile-folder", odd));
    add(Make("hostile-file",
             "/@md=d&cdf=//depot/a%22b/javascript:alert(1)%3F%23x%25y"
             "@//depot/a%22b/javascript:alert(1)%3F%23x%25y?ac=22"));
    add(Make("hostile-file-backslash",
             "/@md=d&cdf=//depot/back%5Cslash/c%01t%7Fl%FF.txt"
             "@//depot/back%5Cslash/c%01t%7Fl%FF.txt?ac=22"));
    add(Make("hostile-state",
             "/@md=d&dw=c%22%3C&dc=x%26y&thz=%3Cs%3E&X=4%27&pat=a%40b@//depot/main/?ac=83"));
    add(Make("hostile-workspace",
             "/@md=w&cd=/ws/a%20%3Cb%3E/@/ws/a%20%3Cb%3E/?ac=83"));
    {
        Case c = Make("hostile-help-topic", folder);
        c.topic = "a\"<b>&c";
        add(c);
    }
    return cases;
}

// A server at level whose "info" names the client root.
std::string Scenario(int level)
{
    return "protocol server2=" + std::to_string(level) +
           "\ncommand info\n    send client-OutputInfo data=\"Client root: /ws/alice\" level=0\n";
}

class MenuBytes : public ::testing::Test {
  protected:
    void SetUp() override
    {
        for (int level : {12, 18, 33}) {
            servers[level].reset(new TestServer(Q9_SOURCE_DIR));
            ASSERT_TRUE(servers[level]->Start(Scenario(level)));
        }
    }
    void TearDown() override
    {
        for (auto &s : servers)
            EXPECT_TRUE(s.second->Stop());
    }

    // The menu bar of the case's page, as the browser receives it, with
    // the cache tokens left out.
    std::string MenuBar(const Case &c)
    {
        std::string head = "GET " + c.url + " HTTP/1.0\r\nHost: web:8080\r\n";
        for (const std::string &h : c.headers)
            head += h + "\r\n";
        BrowserRequest b(head + "\r\n", c.args, c.from);
        b.modes.viewerMode = c.viewerMode;
        b.modes.noAuth = c.noAuth;
        b.modes.secFlags = c.secFlags;
        b.modes.tabs = c.tabs;
        b.api.SetPort(c.level ? servers.at(c.level)->Address().c_str() : kNoServer);
        b.api.SetUser("alice");
        b.api.SetClient("ws");
        if (!b.Build())
            return "";
        // Without a server the probe learns no root.
        b->clientRoot.Set("/ws/alice");
        q9wView view(&b.Get());
        view.isError = c.isError;
        q9wMenuPane(&view, &b.Get(), c.topic).StatRecord(nullptr);
        Error e;
        b->Disconnect(&e);
        std::vector<std::pair<std::string, std::string>> names;
        for (auto &s : servers)
            names.push_back({s.second->Address(), "SERVER"});
        return StoredCopy::Normalized(b.Answer(), names);
    }

    std::map<int, std::unique_ptr<TestServer>> servers;
};

TEST_F(MenuBytes, EveryStateIsItsStoredCopy)
{
    std::map<std::string, int> names;
    for (const Case &c : Cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(++names[c.name], 1) << "two cases share a stored copy";
        std::string bar = MenuBar(c);
        // A real menu bar, whole: its frame and the page's end of it.
        ASSERT_NE(bar.find("<!-- BEGIN MENU BAR PANE -->"), std::string::npos) << bar;
        ASSERT_NE(bar.find("<!-- END MENU BAR PANE -->"), std::string::npos) << bar;
        EXPECT_EQ(StoredCopy::Check(bar, std::string("web/menubar/") + c.name + ".html"), "");
    }
}

// The copies differ where the states differ: a copy that every state
// shares would pin nothing.
TEST_F(MenuBytes, TheStatesWriteDifferentBars)
{
    std::map<std::string, std::string> byBytes;
    for (const Case &c : Cases()) {
        std::string stored = StoredCopy::Read(std::string("web/menubar/") + c.name + ".html");
        ASSERT_FALSE(stored.empty()) << c.name;
        auto seen = byBytes.emplace(stored, c.name);
        EXPECT_TRUE(seen.second) << c.name << " is the same as " << seen.first->second;
    }
}

} // namespace
