// Where the popup menus of the folder listing send the browser, for
// folders and files whose names read as addresses ("javascript:" in any
// case, after a tab or a line feed, "data:", a backslash that a browser
// reads as "//"): every target stays a path of this server. Checked in
// the page's bytes (the menu's object, taken out of its script escapes,
// is a relative or absolute path of this server) and in headless Chromium
// (every menu opened, the page's own runcmd and runuXc asked where they
// would go: same origin, and no script of a name ever ran).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/webharness.h"
#include "tests/web/browse/pagetext.h"

namespace {

// Folders and files named like addresses, in the depot and in the
// client's view.
const char kFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\\n\" time=1704103200\n"
    "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
    "client alice-ws owner=alice host=\"\" root=ws/alice desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/... //alice-ws/depot/...\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
    "    add \"//depot/javascript:__pwned='fm'<!--/a.txt\" content=\"a\\n\"\n"
    "    add \"//depot/JaVaScRiPt:__pwned='mixed'/a.txt\" content=\"a\\n\"\n"
    "    add \"//depot/\\tjavascript:__pwned='tab'/a.txt\" content=\"a\\n\"\n"
    "    add \"//depot/\\njavascript:__pwned='lf'/a.txt\" content=\"a\\n\"\n"
    "    add \"//depot/data:text,__pwned/a.txt\" content=\"a\\n\"\n"
    "    add \"//depot/\\\\\\\\host/a.txt\" content=\"a\\n\"\n"
    "    add \"//depot/plain/javascript:__pwned='file'\" content=\"f\\n\"\n"
    "    add \"//depot/plain/JAVASCRIPT:__pwned='FILE'\" content=\"f\\n\"\n"
    "    add \"//depot/plain/\\tjavascript:__pwned='ftab'\" content=\"f\\n\"\n"
    "    add \"//depot/plain/data:text,x\" content=\"f\\n\"\n"
    "    add \"//depot/plain/\\\\\\\\host\" content=\"f\\n\"\n";

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

struct Listing {
    const char *name;
    const char *target;
    size_t menus; // menu buttons the listing has at least
};

// Depot and client-view displays, list and details, the root with the
// hostile folders and a folder with the hostile files.
const Listing kListings[] = {
    {"depot folders", "/@md=d@//depot/?ac=83", 7},
    {"client-view folders", "/@md=c@//depot/?ac=83", 7},
    {"details folders", "/@md=d&rt=s&thv=d@//depot/?ac=83", 7},
    {"depot files", "/@md=d@//depot/plain/?ac=83", 5},
    {"files with status menus", "/@md=d&X=L@//depot/plain/?ac=83", 5},
};

// The text of one script string level: \xHH, \uHHHH and \c taken back.
std::string JsUnescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        if (c == 'x' && i + 2 < s.size()) {
            out += (char)std::stoi(s.substr(i + 1, 2), nullptr, 16);
            i += 2;
        } else if (c == 'u' && i + 4 < s.size()) {
            out += '?'; // a line separator: not part of any address
            i += 4;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unquote(const std::string &s)
{
    std::string out = s;
    for (const char *entity : {"&quot;", "&#39;", "&amp;"}) {
        const char *plain = entity[1] == 'q' ? "\"" : entity[2] == '3' ? "'" : "&";
        for (size_t at = out.find(entity); at != std::string::npos; at = out.find(entity, at))
            out.replace(at, strlen(entity), plain), ++at;
    }
    return out;
}

// Every menu object of the page as the browser's showMenu gets it: out of
// the document.write string (when written by script), out of the link's
// percent-decoding and out of the showMenu call's own string.
std::vector<std::string> MenuObjects(const std::string &page)
{
    std::vector<std::string> objects;
    const std::string call = "showMenu(";
    for (size_t at = page.find(call); at != std::string::npos; at = page.find(call, at + 1)) {
        size_t begin = at + call.size();
        bool written = page.compare(begin, 2, "\\\"") == 0;
        bool quoted = page[begin] == '\'';
        if (!written && !quoted)
            continue; // the definition in the page head, or a call of the popup code
        std::string close = written ? "\\\"," : "',";
        size_t open = begin + (written ? 2 : 1);
        size_t end = page.find(close, open);
        if (end == std::string::npos)
            continue;
        std::string arg = page.substr(open, end - open);
        if (written)
            arg = JsUnescape(arg);
        objects.push_back(JsUnescape(PercentDecoded(Unquote(arg))));
    }
    return objects;
}

// A reference that a browser resolves to another origin or runs: a
// scheme (before any "/", "?" or "#"), a leading "//" or backslash, or a
// byte that browsers strip from addresses. An absolute address of
// ownOrigin ("http://host:port") stays.
bool LeavesThisServer(const std::string &target, const std::string &ownOrigin = "")
{
    if (target.empty())
        return false;
    if (!ownOrigin.empty() && target.compare(0, ownOrigin.size() + 1, ownOrigin + "/") == 0)
        return LeavesThisServer(target.substr(ownOrigin.size()));
    for (char c : target)
        if ((unsigned char)c < 0x20 || c == 0x7f)
            return true;
    if (target[0] == '\\' || target.compare(0, 2, "//") == 0 ||
        target.compare(0, 2, "/\\") == 0)
        return true;
    size_t stop = target.find_first_of("/?#");
    return target.find(':') < stop;
}

class MenuTargets : public WebHarness {};

TEST_F(MenuTargets, EveryMenuObjectIsAPathOfThisServer)
{
    std::string why;
    ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    for (const Listing &l : kListings) {
        SCOPED_TRACE(l.name);
        HttpAnswer a = Get(l.target);
        ASSERT_EQ(a.status, 200) << a.raw.substr(0, 300);
        std::vector<std::string> objects = MenuObjects(a.body);
        EXPECT_GE(objects.size(), l.menus) << a.body;
        for (const std::string &o : objects)
            EXPECT_FALSE(LeavesThisServer(o, "http://" + HostPort())) << "menu object: " << o;
        EXPECT_FALSE(Has(a.body, "<!--/")) << "a name's markup reached the page";
    }
}

// The check itself tells a hostile object from a path.
TEST(MenuTargetCheck, TellsAddressesFromPaths)
{
    for (const char *bad : {"javascript:x", "JaVaScRiPt:x/", "\tjavascript:x", "data:text,x",
                            "//host/", "\\\\host/", "/\\host", "a\nb"})
        EXPECT_TRUE(LeavesThisServer(bad, "http://h:1")) << bad;
    EXPECT_TRUE(LeavesThisServer("http://h:1.evil/x", "http://h:1"));
    EXPECT_TRUE(LeavesThisServer("http://h:1//evil/x", "http://h:1"));
    EXPECT_FALSE(LeavesThisServer("http://h:1/@md=d@//depot/?ac=211", "http://h:1"));
    for (const char *good : {"sub/", "/@md=d@//depot/javascript:x/", "a.txt", "%09javascript%3Ax",
                             "/@md=d@//depot/x?ac=83"})
        EXPECT_FALSE(LeavesThisServer(good)) << good;
}

// Every menu button of the page opened in the browser, and the page's own
// runcmd and runuXc asked where an item would go (their assignment to
// location turned into a return), without leaving the page.
const char kWhereMenusGo[] = R"JS((function() {
  var lines = [];
  var go = eval('(' + runcmd.toString().replace('location.href =', 'return ') + ')');
  var goX = eval('(' + runuXc.toString().replace('location.href =', 'return ') + ')');
  var links = document.querySelectorAll('a[href^="javascript:showMenu("]');
  for (var i = 0; i < links.length; i++) {
    var code = links[i].getAttribute('href').substring('javascript:'.length);
    try { code = decodeURIComponent(code); } catch (e) { code = unescape(code); }
    finm = null;
    eval(code);
    hideMenu();
    if (finm === null || finm === '')
      continue;
    var targets = [go(22), goX('', '?ac=1')];
    for (var k = 0; k < targets.length; k++) {
      var u = new URL(targets[k], document.baseURI);
      lines.push((u.origin === location.origin && u.protocol === 'http:' ? 'same ' : 'OTHER ') +
                 u.href);
    }
  }
  return links.length + '\n' + (typeof window.__pwned) + '\n' + lines.join('\n');
})())JS";

class MenuTargetsInChromium : public WebHarness {
  protected:
    void SetUp() override
    {
        if (Chromium::Binary().empty())
            GTEST_SKIP() << "chromium is not installed";
    }
};

TEST_F(MenuTargetsInChromium, EveryMenuItemStaysOnThisServer)
{
    std::string why;
    ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    for (const Listing &l : kListings) {
        SCOPED_TRACE(l.name);
        DevToolsPage page = DevToolsPage::Load(Url(l.target), kWhereMenusGo);
        ASSERT_TRUE(page.loaded) << page.error;
        EXPECT_TRUE(page.exceptions.empty()) << page.exceptions.front();
        std::istringstream lines(page.value);
        std::string count, pwned, line;
        std::getline(lines, count);
        std::getline(lines, pwned);
        ASSERT_FALSE(count.empty()) << page.value;
        EXPECT_GE((size_t)std::stoul(count), l.menus) << page.value;
        EXPECT_EQ(pwned, "undefined") << "a name's script ran";
        size_t targets = 0;
        while (std::getline(lines, line)) {
            ++targets;
            EXPECT_EQ(line.compare(0, 5, "same "), 0) << line;
            EXPECT_EQ(line.find("127.0.0.1"), 12u) << line;
        }
        EXPECT_GE(targets, 2 * l.menus) << page.value;
    }
}

} // namespace
