// The buttons, the view chooser and the toolbar's whole right-hand part
// of the file pages and the folder page made once per process and played
// back: byte for byte what the generic writers write, for a server with
// and without a login, over a table of paths of files and folders (markup, quotes,
// ampersands, percent signs, blanks, backslashes, control bytes, non-ASCII,
// a scheme-like leaf, the templates' own marks) and of settings, those
// they hold for and those they leave to the generic writers; and the
// cache tokens of the links fresh for each link.
//
// Every link's cache token is the same text while the bytes are compared
// (q9wURL::SetCacheTokenSource), so the comparison is exact.
#include "web/chrome/menutemplate.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/web/chrome/menufixture.h"
#include "web/chrome/menubuttons.h"
#include "web/chrome/q9wmenupane.h"
#include "web/framework/q9whtml.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wurl.h"
#include "web/server/securityletters.h"

using menutest::Captured;
using menutest::FixedTokens;
using menutest::Request;

namespace {

const char kMac[] = "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_6) Safari/533.1";
const char kMsie6[] = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";

// A file page of the depot view: path in the state and as the object.
std::string FilePage(const std::string &path, const std::string &state = "",
                     const std::string &query = "")
{
    return "/@md=d&cdf=" + path + state + "@" + path + "?ac=22" + query;
}

// Whether the file buttons' template holds for the case, the view
// chooser's, and the whole right-hand part's, at a level that shows
// every part.
enum Usual { kNeither = 0, kButtons = 1, kNavigation = 2, kBoth = 3, kBarEnd = 4, kAll = 7 };

// The same at a server level: the buttons and the whole right-hand part
// are played back above level 19, the view chooser at an unknown level
// (0) and from level 14.
int UsualAt(int usual, int level)
{
    if (level <= 19)
        usual &= ~(kButtons | kBarEnd);
    if (level && level < 14)
        usual &= ~kNavigation;
    return usual;
}

// The diff page of two revisions of path.
std::string DiffPage(const std::string &path, const std::string &revisions,
                     const std::string &state = "")
{
    return "/@md=d&cdf=" + path + state + "@" + path + "?ac=19&" + revisions;
}

// The folder page of path, a folder of the depot view: its path in the
// state and as the object.
std::string FolderPage(const std::string &path, const std::string &state = "",
                       const std::string &query = "")
{
    return "/@md=d&cd=" + path + state + "@" + path + "?ac=83" + query;
}

struct Case {
    Case(const char *what, std::string url, int usual,
         menutest::Options options = menutest::Options())
        : what(what), url(std::move(url)), usual(usual), options(options)
    {
    }
    const char *what;
    std::string url;
    int usual;
    menutest::Options options;
};

std::vector<Case> Cases()
{
    menutest::Options viewer, mac, msie, remote, remoteLimited, remoteLocalCommands;
    viewer.viewerMode = 1;
    mac.headers = {kMac};
    msie.headers = {kMsie6};
    remote.from = remoteLimited.from = "127.0.0.2";
    remoteLimited.secFlags = Sec::NoBranchHistory;
    remoteLocalCommands.from = "127.0.0.2";
    remoteLocalCommands.secFlags = Sec::NoRawCommands;
    const std::string plain = "//depot/src/a.c";
    return {
        // Paths the templates hold for.
        {"plain", FilePage(plain), kAll},
        {"folder in the state", "/@md=d&cd=//depot/src/&cdf=//depot/src/a.c@//depot/src/a.c?ac=22",
         kAll},
        {"markup and quotes", FilePage("//depot/%3Cb%3E%26%22q%22/x%27y%3C%2Fscript%3E.c"), kAll},
        {"ampersands and equals", FilePage("//depot/a%26b/c%26d%3De.c"), kAll},
        {"percent signs", FilePage("//depot/d/100%25%20sure%2541.c"), kAll},
        {"blanks", FilePage("//depot/my%20dir/a%20b%20.c"), kAll},
        {"leaf opening with a blank", FilePage("//depot/d/%20lead.c"), kAll},
        {"at, question mark, hash", FilePage("//depot/at%40x/q%3Fh%23.c"), kAll},
        {"backslash and control bytes", FilePage("//depot/back%5Cslash/c%01t%7Fl%FF.txt"), kAll},
        {"non-ASCII", FilePage("//depot/%C3%A9t%C3%A9/%E6%97%A5%E6%9C%AC.c"), kAll},
        {"three dots in the leaf", FilePage("//depot/d/a...b.c"), kAll},
        {"the template's marks", FilePage("//q9hd/q9hl"), kAll},
        {"hostile folder in the state",
         "/@md=d&cd=//depot/%3Cq%3E%26%2522/&cdf=" + plain + "@" + plain + "?ac=22", kAll},
        {"arguments in the other stretches",
         FilePage(plain, "&pc=65536&pat=a%40b%26%3C&lno=y&jf=%22x%22&sho=16"), kBoth},
        {"arguments in the other stretches, the usual sections",
         FilePage(plain, "&pc=65536&pat=a%40b%26%3C&lno=y&jf=%22x%22"), kAll},
        {"the action with a leading zero", "/@md=d&cdf=" + plain + "@" + plain + "?ac=022",
         kNeither},
        {"arguments in another order",
         "/@md=d&pc=70&cd=//depot/src/&cdf=" + plain + "@" + plain + "?ac=22", kAll},
        {"a remote browser", FilePage(plain), kAll, remote},
        {"a remote browser without the command bar", FilePage(plain), kBoth, remoteLocalCommands},
        {"a leaf opening with a backslash", FilePage("//depot/d/%5Cevil.c"), kAll},
        // Settings left to the generic writers.
        {"a scheme-like leaf", FilePage("//depot/a%22b/javascript:alert(1)%3F%23x%25y"),
         kNavigation},
        {"the diff page", DiffPage(plain, "rev1=1&rev2=2"), kAll},
        {"the diff page, hostile names",
         DiffPage("//depot/%3Cb%3E%26%22q%22/%20x%27y%25.c", "rev1=3&rev2=12", "&pc=65536"), kAll},
        {"the diff page, revisions in another order", DiffPage(plain, "rev2=2&rev1=1"), kNeither},
        {"the diff page, one revision", DiffPage(plain, "rev1=1"), kNeither},
        {"the diff page, a revision escaped where it need not be",
         DiffPage(plain, "rev1=%31&rev2=2"), kNeither},
        {"the diff page, hostile revisions", DiffPage(plain, "rev1=%3Cb%3E%26%22&rev2=%27x%3E"),
         kAll},
        {"the diff page, a blank in a revision", DiffPage(plain, "rev1=1&rev2=%27%20x"), kAll},
        {"the diff page, a diff format", DiffPage(plain, "rev1=1&rev2=2", "&dw=c"), kNeither},
        {"history shown", FilePage(plain, "", "&fl=-i"), kNeither},
        {"a diff format", FilePage(plain, "&dw=c"), kNeither},
        {"context lines", FilePage(plain, "&dc=5"), kNeither},
        {"thumbnails", FilePage(plain, "&rt=s"), kNeither},
        {"icon size", FilePage(plain, "&X=4"), kNeither},
        {"no popups", FilePage(plain, "&thx=1"), kNeither},
        {"fixed links", FilePage(plain, "&pgc=y"), kNeither},
        {"content history", FilePage(plain, "&M=h"), kNeither},
        {"a bar shown", FilePage(plain, "&ra=s"), kNeither},
        {"at a label", "/@md=d&cdf=" + plain + "@" + plain + "@rel1?ac=22", kNeither},
        {"path beside the file", "/@md=d&cdf=//depot/x/a.c@//depot/y/b.c?ac=22", kNeither},
        {"workspace view", "/@md=w&cd=/ws/a/&cdf=/ws/a/b.c@/ws/a/b.c?ac=22", kNeither},
        // The folder page: the folder's path in the state or not.
        {"a folder", FolderPage("//depot/src/"), kAll},
        {"a folder not in the state", "/@md=d@//depot/f10/?ac=83", kAll},
        {"the root folder", FolderPage("//"), kAll},
        {"a depot", FolderPage("//depot/"), kAll},
        {"a folder, markup and quotes",
         FolderPage("//depot/%3Cb%3E%26%22q%22/x%27y%3C%2Fscript%3E/"), kAll},
        {"a folder, ampersands, equals, percent signs",
         FolderPage("//depot/a%26b/c%26d%3De%25%2541/"), kAll},
        {"a folder, blanks", FolderPage("//depot/my%20dir/%20lead/"), kAll},
        {"a folder, backslash and control bytes", FolderPage("//depot/back%5Cslash/c%01t%7Fl%FF/"),
         kAll},
        {"a folder, non-ASCII", FolderPage("//depot/%C3%A9t%C3%A9/%E6%97%A5%E6%9C%AC/"), kAll},
        {"a folder, three dots", FolderPage("//depot/a...b/"), kAll},
        {"a folder, a scheme-like name", FolderPage("//depot/javascript:alert(1)%3F%23x/"), kAll},
        {"a folder, the template's marks", FolderPage("//q9hu/q9hd/"), kAll},
        {"a folder, the file template's marks", FolderPage("//q9hd/q9hl/"), kAll},
        {"a folder, arguments in the other stretches",
         FolderPage("//depot/src/", "&pc=65536&pat=a%40b%26%3C&lno=y&jf=%22x%22&sho=16"), kBoth},
        {"a folder, arguments in another order", "/@md=d&pc=70&cd=//depot/src/@//depot/src/?ac=83",
         kAll},
        {"a folder, a remote browser", FolderPage("//depot/src/"), kAll, remote},
        {"a folder, a remote browser without history", FolderPage("//depot/src/"), kAll,
         remoteLimited},
        {"a folder, a remote browser without the command bar", FolderPage("//depot/src/"), kBoth,
         remoteLocalCommands},
        {"a folder, its file's path in the state",
         "/@md=d&cd=//depot/src/&cdf=//depot/src/a.c@//depot/src/?ac=83", kNeither},
        {"a folder, details", FolderPage("//depot/src/", "&thv=d"), kNeither},
        {"a folder, thumbnails", FolderPage("//depot/src/", "&rt=s"), kNeither},
        {"a folder, icon size", FolderPage("//depot/src/", "&X=4"), kNeither},
        {"a folder, no popups", FolderPage("//depot/src/", "&thx=1"), kNeither},
        {"a folder, a query argument", FolderPage("//depot/src/", "", "&mx=5"), kNeither},
        {"a folder beside its path", "/@md=d&cd=//depot/x/@//depot/y/?ac=83", kNeither},
        {"a folder at a label", "/@md=d&cd=//depot/src/@//depot/src/@rel1?ac=83", kNeither},
        {"a workspace folder", "/@md=w&cd=/ws/a/@/ws/a/?ac=83", kNeither},
        {"a folder, viewer mode", FolderPage("//depot/src/"), kNeither, viewer},
        {"a folder, a Mac browser", FolderPage("//depot/src/"), kNeither, mac},
        {"a folder, an old browser", FolderPage("//depot/src/"), kNeither, msie},
        {"viewer mode", FilePage(plain), kNeither, viewer},
        {"a Mac browser", FilePage(plain), kNeither, mac},
        {"an old browser", FilePage(plain), kNeither, msie},
        {"a remote browser without history", FilePage(plain), kNavigation, remoteLimited},
    };
}

// The help topic of the bar of the page of url: the folder page's, or the
// file pages'.
const char *UsualTopic(const std::string &url)
{
    return url.find("?ac=83") != std::string::npos ? "pathbrowser" : "filebrowser";
}

// Every case at every server level the pages are written for.
class MenuTemplate : public menutest::AtEveryLevel {};

int Level(q9wRequest *r)
{
    const StrPtr *level = r->api->GetProtocol("server2");
    return level ? std::atoi(level->Text()) : 0;
}

TEST_F(MenuTemplate, PlayedBackAsTheGenericWritersWriteIt)
{
    ASSERT_TRUE(UsualFileButtonsMade());
    FixedTokens tokens;
    for (int level : menutest::kServedLevels)
        for (const Case &c : Cases()) {
            SCOPED_TRACE(std::string(c.what) + ": " + c.url + ", level " + std::to_string(level));
            std::unique_ptr<BrowserRequest> b = Request(c.url, servers->At(level), c.options);
            q9wRequest *r = &b->Get();
            ASSERT_EQ(Level(r), level);
            q9wStateLinks links(r);
            int context = r->ContextAction();
            WriteGenericActionButtons(r, context, links, level);
            std::string generic = Captured(*b);
            ASSERT_NE(generic.find("<td"), std::string::npos);

            r->captured.Clear();
            bool usual = UsualAt(c.usual, level) & kButtons;
            EXPECT_EQ(WriteUsualFileButtons(r, context, links, level), usual);
            if (usual)
                EXPECT_EQ(Captured(*b), generic);
            else
                EXPECT_EQ(Captured(*b), "");

            r->captured.Clear();
            WriteActionButtons(r, context, links);
            EXPECT_EQ(Captured(*b), generic);
        }
}

TEST_F(MenuTemplate, ViewChooserPlayedBackAsTheGenericWritersWriteIt)
{
    FixedTokens tokens;
    for (int level : menutest::kServedLevels)
        for (const Case &c : Cases()) {
            SCOPED_TRACE(std::string(c.what) + ": " + c.url + ", level " + std::to_string(level));
            std::unique_ptr<BrowserRequest> b = Request(c.url, servers->At(level), c.options);
            q9wMenuPane pane(nullptr, &b->Get(), "filebrowser");
            int tabCode = pane.TabCode();
            q9wHtml generic, popup, usual;
            pane.WriteGenericFileNavigation(generic, popup, tabCode);
            generic << popup;
            ASSERT_NE(clienttest::S(generic).find("<Option"), std::string::npos);
            bool played = pane.WriteUsualFileNavigation(usual, tabCode);
            EXPECT_EQ(played, (UsualAt(c.usual, level) & kNavigation) != 0);
            EXPECT_EQ(clienttest::S(usual), played ? clienttest::S(generic) : "");
        }
}

TEST_F(MenuTemplate, RightHandPartPlayedBackAsTheGenericWritersWriteIt)
{
    FixedTokens tokens;
    for (int level : menutest::kServedLevels)
        for (const Case &c : Cases())
            for (int noAuth : {0, 1})
                for (const char *topic : {"filebrowser", "pathbrowser"}) {
                    SCOPED_TRACE(std::string(c.what) + ": " + c.url +
                                 (noAuth ? ", no login" : "") + ", help " + topic + ", level " +
                                 std::to_string(level));
                    std::unique_ptr<BrowserRequest> b =
                        Request(c.url, servers->At(level), c.options);
                    q9wRequest *r = &b->Get();
                    r->noAuth = noAuth;
                    q9wMenuPane pane(nullptr, r, topic);
                    int tabCode = pane.TabCode(), active = pane.ActiveTab(tabCode);
                    // The file buttons go to the request's output, the rest to
                    // the toolbar's text.
                    q9wHtml generic, usual;
                    generic.request = usual.request = r;
                    pane.GenericRightHandPart(generic, tabCode, active, false);
                    std::string whole = Captured(*b) + clienttest::S(generic);
                    ASSERT_NE(whole.find("/helpIcon"), std::string::npos);
                    r->captured.Clear();
                    bool played = pane.WriteUsualRightHandPart(usual, tabCode, active);
                    EXPECT_EQ(played, (UsualAt(c.usual, level) & kBarEnd) &&
                                          !strcmp(topic, UsualTopic(c.url)));
                    EXPECT_EQ(Captured(*b) + clienttest::S(usual), played ? whole : "");
                }
}

TEST_F(MenuTemplate, EachLinkHasAFreshToken)
{
    ASSERT_TRUE(UsualFileButtonsMade());
    std::unique_ptr<BrowserRequest> b =
        Request(FilePage("//depot/src/a.c"), servers->At(33));
    q9wRequest *r = &b->Get();
    q9wStateLinks links(r);
    ASSERT_TRUE(WriteUsualFileButtons(r, 22, links, 33));
    std::string bar = Captured(*b);
    EXPECT_EQ(bar.find("q9h"), std::string::npos);
    std::set<std::string> seen;
    int count = 0;
    for (size_t at = 0; (at = bar.find("c=", at)) != std::string::npos; at += 2) {
        // A token stands last in the state block: three digits, then "@".
        bool afterAmpersand = at >= 5 && (!bar.compare(at - 5, 5, "&amp;") ||
                                          !bar.compare(at - 4, 4, "\\x26"));
        if (at + 6 > bar.size() || bar[at + 5] != '@' || !afterAmpersand)
            continue;
        ++count;
        seen.insert(bar.substr(at + 2, 3));
    }
    EXPECT_GT(count, 40);
    // 55 draws from 238,328 tokens: a repeat or two at most.
    EXPECT_GT((int)seen.size(), count - 5);
}

} // namespace
