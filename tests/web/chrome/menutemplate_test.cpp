// The file buttons made once per process and played back: byte for byte
// what the generic writers write, over a table of paths (markup, quotes,
// ampersands, percent signs, blanks, backslashes, control bytes, non-ASCII,
// a scheme-like leaf, the template's own marks) and of settings, those it
// holds for and those it leaves to the generic writers; and the cache
// tokens of its links fresh for each link.
//
// Every link's cache token is the same text while the bytes are compared
// (q9wURL::SetCacheTokenSource), so the comparison is exact.
#include "web/chrome/menutemplate.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/web/chrome/menufixture.h"
#include "web/chrome/menubuttons.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wurl.h"

using menutest::Captured;
using menutest::Request;

namespace {

const char kMac[] = "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_6) Safari/533.1";
const char kMsie6[] = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";
// Security flag h: no branching history for remote browsers.
const int kNoRemoteHistory = 0x80;

void SameToken(StrBuf &out) { out.Append("T0k", 3); }

// Every cache token is "T0k" while it lives.
class FixedTokens {
  public:
    FixedTokens() : before(q9wURL::SetCacheTokenSource(SameToken)) {}
    ~FixedTokens() { q9wURL::SetCacheTokenSource(before); }

  private:
    q9wURL::TokenSource before;
};

// A file page of the depot view: path in the state and as the object.
std::string FilePage(const std::string &path, const std::string &state = "",
                     const std::string &query = "")
{
    return "/@md=d&cdf=" + path + state + "@" + path + "?ac=22" + query;
}

struct Case {
    Case(const char *what, std::string url, bool usual, int level = 33,
         menutest::Options options = menutest::Options())
        : what(what), url(std::move(url)), usual(usual), level(level), options(options)
    {
    }
    const char *what;
    std::string url;
    bool usual;
    int level;
    menutest::Options options;
};

std::vector<Case> Cases()
{
    menutest::Options viewer, mac, msie, remote, remoteLimited;
    viewer.viewerMode = 1;
    mac.headers = {kMac};
    msie.headers = {kMsie6};
    remote.from = remoteLimited.from = "127.0.0.2";
    remoteLimited.secFlags = kNoRemoteHistory;
    const std::string plain = "//depot/src/a.c";
    return {
        // Paths the template holds for.
        {"plain", FilePage(plain), true},
        {"folder in the state", "/@md=d&cd=//depot/src/&cdf=//depot/src/a.c@//depot/src/a.c?ac=22",
         true},
        {"markup and quotes", FilePage("//depot/%3Cb%3E%26%22q%22/x%27y%3C%2Fscript%3E.c"), true},
        {"ampersands and equals", FilePage("//depot/a%26b/c%26d%3De.c"), true},
        {"percent signs", FilePage("//depot/d/100%25%20sure%2541.c"), true},
        {"blanks", FilePage("//depot/my%20dir/a%20b%20.c"), true},
        {"leaf opening with a blank", FilePage("//depot/d/%20lead.c"), true},
        {"at, question mark, hash", FilePage("//depot/at%40x/q%3Fh%23.c"), true},
        {"backslash and control bytes",
         FilePage("//depot/back%5Cslash/c%01t%7Fl%FF.txt"), true},
        {"non-ASCII", FilePage("//depot/%C3%A9t%C3%A9/%E6%97%A5%E6%9C%AC.c"), true},
        {"the template's marks", FilePage("//q9hd/q9hl"), true},
        {"hostile folder in the state",
         "/@md=d&cd=//depot/%3Cq%3E%26%2522/&cdf=" + plain + "@" + plain + "?ac=22", true},
        {"arguments in the other stretches",
         FilePage(plain, "&pc=65536&pat=a%40b%26%3C&lno=y&jf=%22x%22&sho=16"), true},
        {"a remote browser", FilePage(plain), true, 33, remote},
        // Settings it leaves to the generic writers.
        {"a scheme-like leaf", FilePage("//depot/a%22b/javascript:alert(1)%3F%23x%25y"), false},
        {"a leaf opening with a backslash", FilePage("//depot/d/%5Cevil.c"), false},
        {"level 18", FilePage(plain), false, 18},
        {"the diff page", "/@md=d&cdf=" + plain + "@" + plain + "?ac=19&rev1=1&rev2=2", false},
        {"history shown", FilePage(plain, "", "&fl=-i"), false},
        {"a diff format", FilePage(plain, "&dw=c"), false},
        {"context lines", FilePage(plain, "&dc=5"), false},
        {"thumbnails", FilePage(plain, "&rt=s"), false},
        {"icon size", FilePage(plain, "&X=4"), false},
        {"no popups", FilePage(plain, "&thx=1"), false},
        {"fixed links", FilePage(plain, "&pgc=y"), false},
        {"content history", FilePage(plain, "&M=h"), false},
        {"a bar shown", FilePage(plain, "&ra=s"), false},
        {"at a label", "/@md=d&cdf=" + plain + "@" + plain + "@rel1?ac=22", false},
        {"path beside the file", "/@md=d&cdf=//depot/x/a.c@//depot/y/b.c?ac=22", false},
        {"workspace view", "/@md=w&cd=/ws/a/&cdf=/ws/a/b.c@/ws/a/b.c?ac=22", false},
        {"a folder", "/@md=d&cd=//depot/src/@//depot/src/?ac=83", false},
        {"viewer mode", FilePage(plain), false, 33, viewer},
        {"a Mac browser", FilePage(plain), false, 33, mac},
        {"an old browser", FilePage(plain), false, 33, msie},
        {"a remote browser without history", FilePage(plain), false, 33, remoteLimited},
    };
}

class MenuTemplate : public ::testing::Test {
  protected:
    void SetUp() override
    {
        for (int level : {18, 33}) {
            servers[level].reset(new TestServer(Q9_SOURCE_DIR));
            ASSERT_TRUE(servers[level]->Start(menutest::LevelScenario(level)));
        }
    }
    void TearDown() override
    {
        for (auto &s : servers)
            EXPECT_TRUE(s.second->Stop());
    }
    std::map<int, std::unique_ptr<TestServer>> servers;
};

int Level(q9wRequest *r) { return std::atoi(r->api->GetProtocol("server2")->Text()); }

TEST_F(MenuTemplate, PlayedBackAsTheGenericWritersWriteIt)
{
    ASSERT_TRUE(UsualFileButtonsMade());
    FixedTokens tokens;
    for (const Case &c : Cases()) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.url);
        std::unique_ptr<BrowserRequest> b = Request(c.url, servers.at(c.level).get(), c.options);
        q9wRequest *r = &b->Get();
        q9wStateLinks links(r);
        int context = r->ContextAction();
        WriteGenericActionButtons(r, context, links, Level(r));
        std::string generic = Captured(*b);
        ASSERT_NE(generic.find("<td"), std::string::npos);

        r->captured.Clear();
        EXPECT_EQ(WriteUsualFileButtons(r, context, links, Level(r)), c.usual);
        if (c.usual)
            EXPECT_EQ(Captured(*b), generic);
        else
            EXPECT_EQ(Captured(*b), "");

        r->captured.Clear();
        WriteActionButtons(r, context, links);
        EXPECT_EQ(Captured(*b), generic);
    }
}

TEST_F(MenuTemplate, EachLinkHasAFreshToken)
{
    ASSERT_TRUE(UsualFileButtonsMade());
    std::unique_ptr<BrowserRequest> b =
        Request(FilePage("//depot/src/a.c"), servers.at(33).get());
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
