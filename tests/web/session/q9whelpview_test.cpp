// The built-in user guide: the topic lookup, the frame of every page (its
// navigation bar and title line), a link check over every page (each
// link leads to a topic of the guide, and each anchor to a name on that
// page), no script or outside resource on any page; then help pages
// through the real q9web: a topic, unknown and markup topics, a help
// request without a cookie on a server that asks for a login, and a page
// in Chromium.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/webharness.h"
#include "web/session/helppages.h"

namespace {

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The topics in lookup order.
const char *const kTopics[] = {"actioncodes",
                               "add",
                               "addselect",
                               "auth",
                               "arcl",
                               "branch",
                               "browsemodes",
                               "browseonly",
                               "client",
                               "commands",
                               "controlpanel",
                               "defs",
                               "delete",
                               "deletespec",
                               "describe",
                               "diffing",
                               "edit",
                               "editbranch",
                               "editclient",
                               "editjob",
                               "editlabel",
                               "editpending",
                               "edituser",
                               "errors",
                               "filebrowser",
                               "filelog",
                               "filetype",
                               "findfiles",
                               "help_filetypes",
                               "helper",
                               "launcheditor",
                               "howto",
                               "integfb",
                               "index",
                               "integpb",
                               "integrate",
                               "job",
                               "jobfields",
                               "label",
                               "lock",
                               "pathbrowser",
                               "pendingchangelists",
                               "quickstart",
                               "remove",
                               "labelsync",
                               "resolve",
                               "result",
                               "restrictfiles",
                               "revert",
                               "roadmap",
                               "rss",
                               "settings",
                               "serverinfo",
                               "submit",
                               "submittedchangelists",
                               "sync",
                               "tips",
                               "thumbnails",
                               "unlock",
                               "user",
                               "xml"};

const char kNavigation[] =
    "<font size=\"-1\"><b><a href=\"quickstart?ac=21\">[Getting Started]</a>&nbsp;&nbsp;"
    "<a href=\"howto?ac=21\">[How To...]</a>&nbsp;&nbsp;"
    "<a href=\"tips?ac=21\">[Browser Tips]</a>&nbsp;&nbsp;"
    "<a href=\"defs?ac=21\">[Glossary]</a>&nbsp;&nbsp;"
    "<a href=\"roadmap?ac=21\">[Road Map]</a></b></font><br>\n";

TEST(HelpPages, LookupTable)
{
    ASSERT_EQ(helpTopicCount, 61);
    ASSERT_EQ(sizeof kTopics / sizeof kTopics[0], 61u);
    for (int i = 0; i < helpTopicCount; ++i) {
        EXPECT_STREQ(helpTopics[i].name, kTopics[i]);
        StrBuf topic(kTopics[i]);
        EXPECT_EQ(FindHelpPage(&topic), *helpTopics[i].text) << kTopics[i];
    }
    EXPECT_EQ(FindHelpPage(nullptr), nullptr);
    for (const char *missing : {"Roadmap", "roadmapx", "roadma", "", "roadmap ", "ROADMAP"}) {
        StrBuf topic(missing);
        EXPECT_EQ(FindHelpPage(&topic), nullptr) << missing;
    }
    StrBuf withNul;
    withNul.Set("roadmap\0x", 9);
    EXPECT_EQ(FindHelpPage(&withNul), nullptr);
    StrBuf roadmap("roadmap");
    EXPECT_EQ(FindHelpPage(&roadmap), roadmapHelp);
}

TEST(HelpPages, EachPageOpensWithTheNavigationBarAndItsTitle)
{
    const std::string open = "<font size=\"+1\"><b>", close = "</b></font>\n";
    std::set<std::string> titles;
    for (int i = 0; i < helpTopicCount; ++i) {
        std::string page = *helpTopics[i].text;
        SCOPED_TRACE(helpTopics[i].name);
        ASSERT_EQ(page.compare(0, sizeof kNavigation - 1, kNavigation), 0) << page;
        std::string second = page.substr(sizeof kNavigation - 1);
        ASSERT_EQ(second.compare(0, open.size(), open), 0) << second.substr(0, 80);
        size_t end = second.find(close);
        ASSERT_NE(end, std::string::npos);
        std::string title = second.substr(open.size(), end - open.size());
        EXPECT_EQ(title.find_first_of("<\n"), std::string::npos) << title;
        EXPECT_FALSE(title.empty());
        EXPECT_TRUE(titles.insert(title).second) << "a second page titled " << title;
    }
}

bool IsTopicChar(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }
bool IsAnchorChar(char c)
{
    return IsTopicChar(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A link of a help page: "topic?ac=21", optionally "#anchor", or
// "#anchor" alone (topic empty).
bool ParseLink(const std::string &link, std::string &topic, std::string &anchor)
{
    size_t hash = link.find('#');
    std::string before = link.substr(0, hash);
    anchor = hash == std::string::npos ? "" : link.substr(hash + 1);
    if (hash != std::string::npos &&
        (anchor.empty() || !std::all_of(anchor.begin(), anchor.end(), IsAnchorChar)))
        return false;
    if (before.empty()) {
        topic.clear();
        return !anchor.empty();
    }
    const std::string query = "?ac=21";
    if (before.size() <= query.size() ||
        before.compare(before.size() - query.size(), query.size(), query))
        return false;
    topic = before.substr(0, before.size() - query.size());
    return std::all_of(topic.begin(), topic.end(), IsTopicChar);
}

// Every link of every page leads to a topic of the guide, and an anchor
// to a name on the target page; nothing loads a script or anything from
// elsewhere.
TEST(HelpPages, EveryLinkLeadsToATopicOfTheGuide)
{
    std::set<std::string> topics(std::begin(kTopics), std::end(kTopics));
    auto pageOf = [](const std::string &topic) {
        StrBuf t(topic.c_str());
        const char *page = FindHelpPage(&t);
        return std::string(page ? page : "");
    };
    int links = 0;
    for (int i = 0; i < helpTopicCount; ++i) {
        std::string page = *helpTopics[i].text;
        SCOPED_TRACE(helpTopics[i].name);
        for (const char *banned : {"<script", "<img", "<link", "<iframe", "<object", "<embed",
                                   "<form", "src=", "javascript:", "url(", "<style"})
            EXPECT_FALSE(Has(page, banned)) << banned;
        const std::string href = "href=\"";
        for (size_t at = page.find(href); at != std::string::npos;
             at = page.find(href, at + 1), ++links) {
            size_t start = at + href.size(), end = page.find('"', start);
            ASSERT_NE(end, std::string::npos);
            std::string link = page.substr(start, end - start), topic, anchor;
            ASSERT_TRUE(ParseLink(link, topic, anchor)) << link;
            if (topic.empty())
                topic = helpTopics[i].name;
            EXPECT_TRUE(topics.count(topic)) << link;
            if (!anchor.empty()) {
                EXPECT_TRUE(Has(pageOf(topic), "<a name=\"" + anchor + "\">")) << link;
            }
        }
    }
    EXPECT_GT(links, 61 * 5);
}

// --- through the real program ---------------------------------------------

const char kFixture[] = "level 33\n"
                        "security none\n"
                        "depot depot type=local desc=\"d\\n\" time=1704103200\n"
                        "user alice email=a@example.com name=Alice password=secret "
                        "update=1704103200 access=1704103200\n"
                        "client alice-ws owner=alice host=\"\" root=ws/alice desc=\"w\\n\" "
                        "update=1704103200 access=1704103200\n"
                        "    view //depot/... //alice-ws/depot/...\n";

class HelpRequests : public WebHarness {
  protected:
    void StartWith(const std::vector<std::string> &args)
    {
        std::string why;
        ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
        ASSERT_TRUE(StartWeb(args));
    }
};

TEST_F(HelpRequests, TopicsUnknownNamesAndMarkup)
{
    StartWith({"-a", "-u", "alice", "-c", "alice-ws"});
    HttpAnswer a = Get("/@md=d@//depot/roadmap?ac=21");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "<Title>Q9Web - Help - " + HostPort() + "</Title>")) << a.body;
    EXPECT_TRUE(Has(a.body, "<!-- BEGIN HELP CONTENT -->")) << a.body;
    EXPECT_TRUE(Has(a.body, std::string(roadmapHelp))) << a.body;
    EXPECT_TRUE(Has(a.body, "<!-- END HELP CONTENT -->"));
    EXPECT_TRUE(Has(a.body, "roadmap?ac=21")) << "the menu bar's Help";
    EXPECT_EQ(a.HeaderCount("Set-Cookie"), 0);

    struct Case {
        const char *target;
        const char *shown;
    } cases[] = {
        {"/Roadmap?ac=21", "Internal help file missing for: Roadmap\n<"},
        {"/roadmapx?ac=21", "Internal help file missing for: roadmapx\n<"},
        {"/?ac=21", "Internal help file missing for: \n<"},
        {"/%3Cb%3Ebold%22%26?ac=21", "Internal help file missing for: &lt;b&gt;bold&quot;&amp;\n<"},
    };
    for (const Case &c : cases) {
        HttpAnswer m = Get(c.target);
        EXPECT_EQ(m.status, 200) << c.target;
        EXPECT_TRUE(Has(m.body, c.shown)) << c.target << "\n" << m.body;
        EXPECT_FALSE(Has(m.body, "<b>bold")) << c.target;
        EXPECT_FALSE(Has(m.body, "Road Map</b></font>")) << c.target;
    }
}

// A server that asks for a login: after the first connection (the login
// page), a help request without any cookie is answered without one, shows
// the help, and sets no cookie.
TEST_F(HelpRequests, WithoutACookieNoLoginAndNoCookie)
{
    StartWith({"-u", "alice"});
    HttpAnswer first = Get("/?ac=83");
    ASSERT_TRUE(Has(first.body, "Q9Web - Login")) << first.raw;
    HttpAnswer page = Get("/settings?ac=21");
    EXPECT_EQ(page.status, 200) << page.raw;
    EXPECT_TRUE(Has(page.body, std::string(settingsHelp))) << page.body;
    EXPECT_FALSE(Has(page.body, "Q9Web - Login"));
    EXPECT_EQ(page.HeaderCount("Set-Cookie"), 0) << page.raw;
    // A page that needs the login still gets the login page.
    HttpAnswer folder = Get("/?ac=83");
    EXPECT_TRUE(Has(folder.body, "Q9Web - Login")) << folder.raw;
}

TEST_F(HelpRequests, PageInChromiumHasNoScriptErrorAndNoBrokenImage)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    StartWith({"-a", "-u", "alice", "-c", "alice-ws"});
    DevToolsPage page =
        DevToolsPage::Load(Url("/@md=d@//depot/index?ac=21"), DevToolsPage::BrokenImagesScript());
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_TRUE(page.exceptions.empty()) << page.exceptions.front();
    EXPECT_EQ(page.value.find('\n'), std::string::npos) << "broken images:\n" << page.value;
}

} // namespace
