// Links to files whose names look like HTML references ("x&amp;y.txt",
// "a&lt;b&gt;.txt") lead to those files: a browser following the link of
// such a name on the folder page and on the changelist page, and a feed
// reader following the link of the file in a feed item, reach the file's
// own page, not the page of the name the reference stands for.
#include <cctype>
#include <cstring>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/webharness.h"

namespace {

const char kFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\\n\" time=1704103200\n"
    "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
    "client alice-ws owner=alice host=\"\" root=/ws/alice desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/... //alice-ws/...\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 "
    "desc=\"Names that look like references.\\n\"\n"
    "    add \"//depot/refs/x&amp;y.txt\" content=\"amp\\n\"\n"
    "    add \"//depot/refs/a&lt;b&gt;.txt\" content=\"lt\\n\"\n";

struct Name {
    const char *name;  // the file's name
    const char *shown; // the name as the file's page writes it
};
const Name kNames[] = {
    {"x&amp;y.txt", "x&amp;amp;y.txt"},
    {"a&lt;b&gt;.txt", "a&amp;lt;b&amp;gt;.txt"},
};

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The references of HTML and XML text decoded, as a parser does. In an
// HTML attribute the old names "&amp", "&lt", "&gt" and "&quot" count
// without their ";" too, when no letter, digit or "=" follows.
std::string Decoded(const std::string &text, bool attribute = false)
{
    static const struct {
        const char *name, *byte;
        bool legacy;
    } kRefs[] = {{"amp", "&", true},   {"lt", "<", true},    {"gt", ">", true},
                 {"quot", "\"", true}, {"#x27", "'", false}, {"#x2F", "/", false},
                 {"#39", "'", false}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool found = false;
        for (const auto &r : kRefs) {
            size_t n = strlen(r.name);
            if (text[i] != '&' || text.compare(i + 1, n, r.name) != 0)
                continue;
            size_t after = i + 1 + n;
            if (after < text.size() && text[after] == ';') {
                i = after + 1;
            } else if (attribute && r.legacy &&
                       (after >= text.size() ||
                        !(isalnum((unsigned char)text[after]) || text[after] == '='))) {
                i = after;
            } else {
                continue;
            }
            out += r.byte;
            found = true;
            break;
        }
        if (!found)
            out += text[i++];
    }
    return out;
}

class LinkReadBack : public WebHarness {
  protected:
    bool StartRefs()
    {
        std::string why;
        if (!server.StartModel(kFixture, &why)) {
            ADD_FAILURE() << why;
            return false;
        }
        return StartWeb({"-a", "-u", "alice", "-c", "alice-ws"});
    }

    // The page that an address of this q9web leads to is the file page of
    // the name.
    void ExpectFilePage(const std::string &address, const Name &n, const std::string &from)
    {
        // An address of this q9web, whole or from its root.
        std::string base = Url("/");
        std::string target = address;
        if (address.compare(0, base.size(), base) == 0)
            target = address.substr(base.size() - 1);
        ASSERT_EQ(target[0], '/') << from << ": " << address;
        HttpAnswer a = Get(target);
        // The file page first names the file in the state (a redirect).
        const std::string *location = a.Header("location");
        if (a.status == 302 && location && location->compare(0, base.size(), base) == 0)
            a = Get(location->substr(base.size() - 1));
        ASSERT_EQ(a.status, 200) << from << ": " << address << "\n" << a.raw.substr(0, 600);
        EXPECT_TRUE(Has(a.body, n.shown)) << from << ": " << address << "\n" << a.body;
        // The file's history holds its change.
        EXPECT_TRUE(Has(a.body, "Names that look like references.")) << from << ": " << address;
    }
};

// The browser decodes each link's address from the page; the address it
// follows is the file's.
TEST_F(LinkReadBack, ChromiumFollowsTheLinksOfReferenceLikeNames)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(StartRefs());
    for (const char *page : {"/@md=d@//depot/refs/?ac=83", "/@md=d@/1?ac=10"}) {
        for (const Name &n : kNames) {
            // The address of the first link to the file's page whose
            // text ends with the name.
            std::string script =
                std::string("(function () { var want = ") + "'" + n.name + "';" +
                "var links = Array.prototype.slice.call(document.links);"
                "for (var i = 0; i < links.length; ++i) {"
                "  var t = links[i].textContent;"
                "  if (t.slice(-want.length) === want && links[i].href.indexOf('?ac=22') >= 0)"
                "    return links[i].href;"
                "}"
                "return ''; })()";
            DevToolsPage p = DevToolsPage::Load(Url(page), script);
            ASSERT_TRUE(p.loaded) << page << ": " << p.error;
            ASSERT_FALSE(p.value.empty()) << page << ": no link to " << n.name;
            ExpectFilePage(p.value, n, page);
        }
    }
}

// The feed's item holds the file's link inside its description: decoded
// once as XML and once as the HTML of the description, it is the file's.
TEST_F(LinkReadBack, FeedItemLinksOfReferenceLikeNames)
{
    ASSERT_TRUE(StartRefs());
    HttpAnswer feed = Get("/@md=d@//depot/refs/?ac=164");
    ASSERT_EQ(feed.status, 200) << feed.raw;
    std::string html = Decoded(feed.body.substr(feed.body.find("<item>")));
    for (const Name &n : kNames) {
        std::string leaf = std::string("/") + n.name;
        size_t at = std::string::npos;
        std::string address;
        for (size_t from = 0; (at = html.find("href=\"", from)) != std::string::npos;
             from = at + 1) {
            size_t end = html.find('"', at + 6);
            std::string link = Decoded(html.substr(at + 6, end - at - 6), true);
            if (PercentDecoded(link).find(leaf + "?ac=22") != std::string::npos) {
                address = link;
                break;
            }
        }
        ASSERT_FALSE(address.empty()) << n.name << "\n" << html;
        ExpectFilePage(address, n, "the feed");
    }
}

} // namespace
