// A page refused by the same-origin rule (opened from a bookmark, a typed
// address or another site) says why and links to the same address on
// this server, the address escaped for the page; nothing runs for the
// refusal, and the link, followed from the refusal page, opens the page
// it names: the Pending tab, an edit form, a chooser. A refused post
// gets no link. A refused change (a URL command that is not read-only, a
// code that runs at once) is named in words, and the only link leads to
// the page of its object: followed, it shows that page and runs nothing.
// In headless Chromium the link of the refusal leads to the page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/webharness.h"
#include "tests/web/formreader.h"
#include "web/server/q9worigin.h"

namespace {

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-P", "alice", "-c", "alice-ws"};

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The href of the refusal's link as a browser reads it; empty without one.
std::string LinkOf(const std::string &body)
{
    size_t at = body.find("<a href=\"");
    if (at == std::string::npos)
        return "";
    at += 9;
    std::string href = body.substr(at, body.find('"', at) - at);
    const std::pair<const char *, const char *> refs[] = {
        {"&#x2F;", "/"}, {"&quot;", "\""}, {"&#x27;", "'"}, {"&lt;", "<"}, {"&gt;", ">"},
        {"&amp;", "&"}};
    for (const auto &r : refs)
        for (size_t a; (a = href.find(r.first)) != std::string::npos;)
            href.replace(a, strlen(r.first), r.second);
    return href;
}

class OriginRefusal : public WebHarness {};

// The refusals, each with its link to the same address; nothing reaches
// the server.
TEST_F(OriginRefusal, SaysWhyAndLinksToTheSameAddress)
{
    ASSERT_TRUE(Start("command *\n    send client-OutputInfo data=ran\n"));
    const char *const targets[] = {
        "/@md=d@//depot/?ac=74",                // the Pending tab
        "/@md=d@//depot/main/README.txt?ac=46", // an edit form
        "/@md=d@//depot/?ac=155&jb=job000002",  // a chooser of a job's changelist
        // A hostile address: every character of it stays text of the
        // link, escaped.
        "/@md=d@//depot/%22%3E%3Cb%3E'x'%3C/b%3E?ac=74&a=%22%3Cb%3E",
        "/@md=d@//depot/\"><b>x</b>?ac=74",
    };
    for (const char *target : targets) {
        SCOPED_TRACE(target);
        for (const std::vector<std::string> &headers :
             {std::vector<std::string>{}, {"Referer: http://evil.example/page"}}) {
            HttpAnswer a = Get(target, headers);
            EXPECT_EQ(a.statusLine, "HTTP/1.0 403 Forbidden") << a.raw;
            EXPECT_TRUE(Has(a.body, q9wOrigin::kRefusal)) << a.body;
            EXPECT_TRUE(Has(a.body, q9wOrigin::kFollowLink)) << a.body;
            EXPECT_EQ(LinkOf(a.body), Url(target)) << a.body;
            EXPECT_FALSE(Has(a.body, "<b>")) << a.body;
            EXPECT_EQ(a.HeaderCount("set-cookie"), 0);
            EXPECT_EQ(a.HeaderCount("location"), 0);
            const std::string *frames = a.Header("x-frame-options");
            ASSERT_NE(frames, nullptr) << a.raw;
            EXPECT_EQ(*frames, "SAMEORIGIN");
        }
    }
    // A post is not repeated by a link.
    HttpAnswer post = Post("/@md=d@//depot/?ac=6", "Change=new&save=Save",
                           {"Origin: http://evil.example"});
    EXPECT_EQ(post.statusLine, "HTTP/1.0 403 Forbidden") << post.raw;
    EXPECT_TRUE(Has(post.body, q9wOrigin::kSendAgain)) << post.body;
    EXPECT_EQ(LinkOf(post.body), "") << post.body;
    StopAll();
    EXPECT_TRUE(server.Events("connect").empty()) << "a refused request reached the server";
}

// The link, followed from the refusal page (whose address is the Referer
// a click sends), opens the page it names.
TEST_F(OriginRefusal, TheLinkFollowedOpensThePage)
{
    ASSERT_TRUE(StartDemo(kAsAlice));
    struct Case {
        const char *target;
        const char *shown; // a text only that page holds
    } cases[] = {
        {"/@md=d@//depot/?ac=74", "Work in progress: a divide test"},
        {"/@md=d&cdf=//depot/main/README.txt@//depot/main/README.txt?ac=46", "name=\"Run\""},
        {"/@md=d@//depot/?ac=155&jb=job000002", "Work in progress: a divide test"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        HttpAnswer refused = Get(c.target);
        ASSERT_EQ(refused.status, 403) << refused.raw;
        EXPECT_FALSE(Has(refused.body, c.shown));
        std::string link = LinkOf(refused.body);
        ASSERT_EQ(link.compare(0, Url("/").size(), Url("/")), 0) << link;
        HttpAnswer page = Get(link.substr(Url("").size()), {"Referer: " + Url(c.target)});
        EXPECT_EQ(page.status, 200) << page.raw.substr(0, 400);
        EXPECT_TRUE(Has(page.body, c.shown)) << page.body;
        EXPECT_FALSE(Has(page.body, q9wOrigin::kRefusal));
    }
    StopAll();
    // The refusals reached no server: one connection for each followed
    // page.
    EXPECT_EQ(server.Events("connect").size(), sizeof cases / sizeof cases[0]);
}

// Another site's links to changes: the refusal says what each asks for
// and links to its object's page only; that link, followed from the
// refusal, shows the page, and the server never gets the change.
TEST_F(OriginRefusal, AChangeIsNamedAndOnlyItsObjectsPageIsLinked)
{
    ASSERT_TRUE(StartDemo(kAsAlice));
    struct Case {
        const char *target;
        const char *named; // the operation, as the refusal says it
        const char *page;  // where its link leads
        const char *shown; // a text only that page holds
    } cases[] = {
        {"/q9%20revert%20//...?ac=160", "Run Q9 Command: revert //...", "//?ac=83", "docs/"},
        // The flags of a form command count wherever they stand.
        {"/q9%20job%20-d%20-o%20job000006?ac=161", "Run Q9 Command: job -d -o job000006",
         "/job000006?ac=111", "The FAQ answers are too terse."},
        // Codes that run at once, with no confirmation of their own.
        {"/@md=d@/nightly?ac=112", "Delete Label: nightly", "/@md=d@/nightly?ac=16",
         "Last nightly build."},
        {"/@md=d@//depot/main/README.txt?ac=54", "Revert Unchanged: //depot/main/README.txt",
         "/@md=d@//depot/main/README.txt?ac=22", "Point at the guide."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        HttpAnswer refused = Get(c.target, {"Referer: http://evil.example/page"});
        ASSERT_EQ(refused.statusLine, "HTTP/1.0 403 Forbidden") << refused.raw;
        std::string text = FormFields::Shown(refused.body);
        EXPECT_TRUE(Has(text, q9wOrigin::kRefusal)) << text;
        EXPECT_TRUE(Has(text, std::string(q9wOrigin::kAsksFor) + c.named)) << text;
        EXPECT_TRUE(Has(text, q9wOrigin::kObjectPage)) << text;
        EXPECT_FALSE(Has(text, q9wOrigin::kFollowLink)) << text;
        EXPECT_FALSE(Has(text, c.shown)) << text;
        // One link, to the object's page.
        size_t first = refused.body.find("<a "), second = refused.body.find("<a ", first + 1);
        EXPECT_EQ(second, std::string::npos) << refused.body;
        std::string link = LinkOf(refused.body);
        EXPECT_EQ(link, Url(c.page)) << refused.body;
        ASSERT_EQ(link.compare(0, Url("/").size(), Url("/")), 0) << link;
        HttpAnswer page = Get(link.substr(Url("").size()), {"Referer: " + Url(c.target)});
        // A file's page first takes the file into the state.
        if (page.status == 302 && page.Header("location")) {
            std::string next = *page.Header("location");
            ASSERT_EQ(next.compare(0, Url("/").size(), Url("/")), 0) << next;
            page = Get(next.substr(Url("").size()), {"Referer: " + Url(c.target)});
        }
        EXPECT_EQ(page.status, 200) << page.raw.substr(0, 400);
        EXPECT_TRUE(Has(page.body, c.shown)) << page.body;
        EXPECT_FALSE(Has(page.body, q9wOrigin::kRefusal));
    }
    EXPECT_EQ(CommandArgs("revert"), std::vector<std::string>{});
    EXPECT_EQ(CommandArgs("job"), (std::vector<std::string>{"-o job000006"}));
    EXPECT_EQ(CommandArgs("label"), (std::vector<std::string>{"-o nightly"}));
}

TEST_F(OriginRefusal, InChromiumTheLinkLeadsToThePage)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(StartDemo(kAsAlice));
    const std::string typed = Url("/@md=d@//depot/?ac=74");
    DevToolsPage refused = DevToolsPage::Load(typed, "document.links[0].href");
    ASSERT_TRUE(refused.loaded) << refused.error;
    EXPECT_TRUE(refused.exceptions.empty()) << refused.exceptions[0];
    EXPECT_EQ(refused.value, typed);
    DevToolsPage pending = DevToolsPage::Load(
        refused.value, "document.body.innerHTML.indexOf('Work in progress: a divide test') >= 0 "
                       "? 'pending' : document.body.innerText",
        180000, typed);
    ASSERT_TRUE(pending.loaded) << pending.error;
    EXPECT_TRUE(pending.exceptions.empty()) << pending.exceptions[0];
    EXPECT_EQ(pending.value, "pending");
}

} // namespace
