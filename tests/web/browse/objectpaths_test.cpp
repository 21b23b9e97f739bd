// Object paths with URL characters in their names, through the real q9web
// against the model depot: each file of a folder is linked from the folder
// page, and following the link (and the redirect it answers with) leads to
// the file page of the same file. A "?" must not start a query, a "#" a
// fragment, and a "%" or a blank must come back as they were. Then the
// folder in headless Chromium.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/webharness.h"
#include "tests/web/browse/pagetext.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// Files as added, and their names in the server's form, in which "@",
// "#", "%" and "*" stand escaped; "?" and blanks stand as they are.
struct Name {
    const char *added;
    const char *depot;
};
const Name kNames[] = {
    {"a?mu=1.txt", "a?mu=1.txt"},                 // a query naming another current file
    {"b#2.txt", "b%232.txt"},                     // a revision, or a fragment
    {"c d.txt", "c d.txt"},                       // a blank inside the name
    {"50%.txt", "50%25.txt"},                     // a percent sign
    {"q%3Fx.txt", "q%253Fx.txt"},                 // the text of an escape
    {"e?ac=83#x .txt", "e?ac=83%23x .txt"},       // all of them
};

std::string Fixture()
{
    std::string f = "level 33\n"
                    "security none\n"
                    "depot depot type=local desc=\"d\\n\" time=1704103200\n"
                    "user alice email=a@example.com name=Alice update=1704103200 "
                    "access=1704103200\n"
                    "client alice-ws owner=alice host=\"\" root=ws/alice desc=\"w\\n\" "
                    "update=1704103200 access=1704103200\n"
                    "    view //depot/... //alice-ws/depot/...\n"
                    "change 1 submitted user=alice client=alice-ws time=1704106800 "
                    "desc=\"one\\n\"\n";
    for (const Name &name : kNames)
        f += std::string("    add \"//depot/odd/") + name.added + "\" content=\"x\\n\"\n";
    return f;
}

std::string HtmlText(const std::string &text)
{
    q9wStrBuf b;
    b.HtmlEscape(StrRef(text.c_str()), 0, 0);
    return b.Text();
}

// The value of the attribute that follows `at` in page, with "&amp;" read
// back as "&".
std::string AttributeAfter(const std::string &page, size_t at, const std::string &attr)
{
    size_t start = page.find(attr + "=\"", at);
    if (start == std::string::npos)
        return "";
    start += attr.size() + 2;
    std::string value = page.substr(start, page.find('"', start) - start);
    for (size_t amp = value.find("&amp;"); amp != std::string::npos; amp = value.find("&amp;"))
        value.replace(amp, 5, "&");
    return value;
}

// The href of the anchor whose text is exactly text.
std::string HrefOf(const std::string &page, const std::string &text)
{
    size_t end = page.find("\">" + text + "</a>");
    if (end == std::string::npos)
        return "";
    size_t open = page.rfind("<a href=\"", end);
    return open == std::string::npos ? "" : AttributeAfter(page, open, "href");
}

// The request target a browser sends for href on a page whose base is base.
std::string Resolve(const std::string &base, const std::string &href)
{
    if (!href.empty() && href[0] == '/')
        return href;
    std::string dir = q9wURL::SkipSchemeHost(base.c_str());
    return dir.substr(0, dir.rfind('/') + 1) + href;
}

class ObjectPaths : public WebHarness {};

TEST_F(ObjectPaths, FileLinksLeadBackToTheSameFile)
{
    std::string why;
    ASSERT_TRUE(server.StartModel(Fixture(), &why)) << why;
    ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    HttpAnswer folder = Get("/@md=d@//depot/odd/?ac=83");
    ASSERT_EQ(folder.status, 200) << folder.raw;
    size_t baseAt = folder.body.find("<Base ");
    ASSERT_NE(baseAt, std::string::npos) << folder.body;
    std::string base = AttributeAfter(folder.body, baseAt, "href");

    for (const Name &entry : kNames) {
        const char *name = entry.depot;
        SCOPED_TRACE(name);
        std::string path = std::string("//depot/odd/") + name;
        std::string href = HrefOf(folder.body, HtmlText(name));
        ASSERT_FALSE(href.empty()) << HtmlText(name) << "\n" << folder.body;
        // Nothing of the name is left to start a query or a fragment.
        EXPECT_EQ(href.find('#'), std::string::npos) << href;
        EXPECT_EQ(href.find('?'), href.rfind("?ac=22")) << href;

        HttpAnswer first = Get(Resolve(base, href));
        ASSERT_EQ(first.status, 302) << first.raw;
        const std::string *location = first.Header("location");
        ASSERT_NE(location, nullptr);
        HttpAnswer page = Get(q9wURL::SkipSchemeHost(location->c_str()));
        ASSERT_EQ(page.status, 200) << page.raw;
        EXPECT_TRUE(Has(page.body, "<Title>Q9Web - " + HtmlText(path) + " - "))
            << *location << "\n"
            << page.body.substr(0, 600);
    }
    StopAll();
    // The file page asked the server about each file by its whole name.
    for (const Name &entry : kNames) {
        std::string path = std::string("//depot/odd/") + entry.depot;
        bool asked = false;
        for (const TestServerRecord *r : server.Received("user-fstat"))
            for (const auto &var : r->vars)
                asked = asked || var.second == path;
        EXPECT_TRUE(asked) << path;
    }
}

TEST_F(ObjectPaths, FolderBuildsInChromiumWithTheNamesAsText)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    std::string why;
    ASSERT_TRUE(server.StartModel(Fixture(), &why)) << why;
    ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    BrowserPage page = Chromium::DumpDom(Url("/@md=d@//depot/odd/?ac=83"));
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_FALSE(page.ScriptError()) << page.ConsoleText();
    for (const Name &entry : kNames)
        EXPECT_TRUE(Has(page.dom, ">" + HtmlText(entry.depot) + "</a>")) << entry.depot;
    EXPECT_TRUE(Has(page.dom, "END FILE PANE")) << page.dom;
}

} // namespace
