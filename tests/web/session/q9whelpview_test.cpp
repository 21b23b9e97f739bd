// The built-in user guide: the topic lookup, the frame of every page (its
// navigation bar and title line), a link check over every page (each
// link leads to a topic of the guide, and each anchor to a name on that
// page), no script or outside resource on any page; then help pages
// through the real q9web: a topic, unknown and markup topics, a help
// request without a cookie on a server that asks for a login, a walk
// from the road map over every link of every page, the Help icon of
// every kind of page leading to a whole page of the guide, and a page in
// Chromium.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/webharness.h"
#include "web/session/helppages.h"

namespace {

// The search is by exact bytes and case sensitive, and an empty part counts as found in every
// text. Callers that pass a looked-up page must therefore rule out a null page first.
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

// The bar that each page must begin with, byte for byte. The links are relative, so from a page
// under /@md=d@//depot/ they stay under that folder. The array's size includes the closing NUL,
// which is why its users subtract one.
const char kNavigation[] =
    "<font size=\"-1\"><b><a href=\"quickstart?ac=21\">[Getting Started]</a>&nbsp;&nbsp;"
    "<a href=\"howto?ac=21\">[How To...]</a>&nbsp;&nbsp;"
    "<a href=\"tips?ac=21\">[Browser Tips]</a>&nbsp;&nbsp;"
    "<a href=\"defs?ac=21\">[Glossary]</a>&nbsp;&nbsp;"
    "<a href=\"roadmap?ac=21\">[Road Map]</a></b></font><br>\n";

// Pins the number of topics, their order and the exactness of the lookup. A topic added to the
// guide needs its name at the same place in kTopics and a new count here and in the link totals.
TEST(HelpPages, LookupTable)
{
    // Both counts are asserted before the loop, because it indexes helpTopics and kTopics with the
    // same i. With unequal lengths it would read past the shorter array.
    ASSERT_EQ(helpTopicCount, 61);
    ASSERT_EQ(sizeof kTopics / sizeof kTopics[0], 61u);
    for (int i = 0; i < helpTopicCount; ++i) {
        EXPECT_STREQ(helpTopics[i].name, kTopics[i]);
        StrBuf topic(kTopics[i]);
        // The lookup by name must arrive at the same text as the table's entry at that index, so a
        // name listed twice with different texts would show up here.
        EXPECT_EQ(FindHelpPage(&topic), *helpTopics[i].text) << kTopics[i];
    }
    // A null topic is a permitted argument and gives null, like an unknown name.
    EXPECT_EQ(FindHelpPage(nullptr), nullptr);
    // Near misses of "roadmap": another case, one letter too many, one too few, a trailing blank,
    // and nothing at all. A lookup by prefix or without regard to case would find one of them.
    for (const char *missing : {"Roadmap", "roadmapx", "roadma", "", "roadmap ", "ROADMAP"}) {
        StrBuf topic(missing);
        EXPECT_EQ(FindHelpPage(&topic), nullptr) << missing;
    }
    StrBuf withNul;
    // The length 9 covers the seven letters, the NUL and the x. A comparison that stops at the NUL
    // would see "roadmap" and wrongly find the page.
    withNul.Set("roadmap\0x", 9);
    EXPECT_EQ(FindHelpPage(&withNul), nullptr);
    StrBuf roadmap("roadmap");
    EXPECT_EQ(FindHelpPage(&roadmap), roadmapHelp);
}

// After the bar comes a title line in a fixed form. The titles go into a set across the whole
// loop, so two pages can't share one.
TEST(HelpPages, EachPageOpensWithTheNavigationBarAndItsTitle)
{
    const std::string open = "<font size=\"+1\"><b>", close = "</b></font>\n";
    std::set<std::string> titles;
    for (int i = 0; i < helpTopicCount; ++i) {
        std::string page = *helpTopics[i].text;
        SCOPED_TRACE(helpTopics[i].name);
        // Asserted, not merely expected: the substr that follows throws if the page is shorter
        // than the bar, and the title would be cut from the wrong place.
        ASSERT_EQ(page.compare(0, sizeof kNavigation - 1, kNavigation), 0) << page;
        std::string second = page.substr(sizeof kNavigation - 1);
        ASSERT_EQ(second.compare(0, open.size(), open), 0) << second.substr(0, 80);
        size_t end = second.find(close);
        ASSERT_NE(end, std::string::npos);
        // The title is what stands between the two markers: the opening one is skipped by its
        // length, and the first closing one after it ends the title.
        std::string title = second.substr(open.size(), end - open.size());
        // If the title line lacked its own closing marker, find would have taken a later one. The
        // title would then contain a tag or a line break, which this catches.
        EXPECT_EQ(title.find_first_of("<\n"), std::string::npos) << title;
        EXPECT_FALSE(title.empty());
        // insert gives second == false when the title is already in the set, so the failure is
        // reported at the later of the two pages.
        EXPECT_TRUE(titles.insert(title).second) << "a second page titled " << title;
    }
}

// Lower case letters and the underscore are enough for the names in kTopics, such as
// help_filetypes. A topic with a digit or a hyphen would make ParseLink refuse links to it until
// this is widened.
bool IsTopicChar(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }
// Anchors may also have capitals and digits, but no hyphen or dot.
bool IsAnchorChar(char c)
{
    return IsTopicChar(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A link of a help page: "topic?ac=21", optionally "#anchor", or
// "#anchor" alone (topic empty).
bool ParseLink(const std::string &link, std::string &topic, std::string &anchor)
{
    // Without a '#', hash is npos and substr takes the whole link. For "sync?ac=21#example",
    // before becomes "sync?ac=21", anchor "example" and in the end topic "sync".
    size_t hash = link.find('#');
    std::string before = link.substr(0, hash);
    anchor = hash == std::string::npos ? "" : link.substr(hash + 1);
    // A '#' with nothing behind it is refused, as is an anchor with a character outside the
    // permitted set.
    if (hash != std::string::npos &&
        (anchor.empty() || !std::all_of(anchor.begin(), anchor.end(), IsAnchorChar)))
        return false;
    // A link within the page, such as "#shows": the topic stays empty and the caller puts in the
    // page's own. An entirely empty link also comes here and is refused, since its anchor is
    // empty.
    if (before.empty()) {
        topic.clear();
        return !anchor.empty();
    }
    const std::string query = "?ac=21";
    // The "<=" demands at least one character of topic: "?ac=21" alone, six characters long, is
    // refused. compare gives nonzero when the ending differs, so another action or a further
    // parameter also fails.
    if (before.size() <= query.size() ||
        before.compare(before.size() - query.size(), query.size(), query))
        return false;
    topic = before.substr(0, before.size() - query.size());
    // This check also keeps out absolute links, since '/', ':' and '.' are not topic characters.
    return std::all_of(topic.begin(), topic.end(), IsTopicChar);
}

// Every link of every page leads to a topic of the guide, and an anchor
// to a name on the target page; nothing loads a script or anything from
// elsewhere.
TEST(HelpPages, EveryLinkLeadsToATopicOfTheGuide)
{
    std::set<std::string> topics(std::begin(kTopics), std::end(kTopics));
    // An unknown topic gives an empty page, so that an anchor check on it fails as an ordinary
    // expectation instead of building a string from a null pointer.
    auto pageOf = [](const std::string &topic) {
        StrBuf t(topic.c_str());
        const char *page = FindHelpPage(&t);
        return std::string(page ? page : "");
    };
    int links = 0;
    for (int i = 0; i < helpTopicCount; ++i) {
        std::string page = *helpTopics[i].text;
        SCOPED_TRACE(helpTopics[i].name);
        // The banned pieces are matched in lower case as written. "src=" and "url(" catch a
        // resource loaded by a tag or style that the list does not name.
        for (const char *banned : {"<script", "<img", "<link", "<iframe", "<object", "<embed",
                                   "<form", "src=", "javascript:", "url(", "<style"})
            EXPECT_FALSE(Has(page, banned)) << banned;
        const std::string href = "href=\"";
        // The search resumes one character after the last match, and the loop's step counts the
        // link, so links grows once for each href.
        for (size_t at = page.find(href); at != std::string::npos;
             at = page.find(href, at + 1), ++links) {
            size_t start = at + href.size(), end = page.find('"', start);
            ASSERT_NE(end, std::string::npos);
            std::string link = page.substr(start, end - start), topic, anchor;
            ASSERT_TRUE(ParseLink(link, topic, anchor)) << link;
            // An anchor alone refers to the page it stands on, so the page's own name is filled in
            // before the topic and anchor checks.
            if (topic.empty())
                topic = helpTopics[i].name;
            EXPECT_TRUE(topics.count(topic)) << link;
            if (!anchor.empty()) {
                // The anchor must be written exactly as <a name="...">. A name given through an id
                // or with other attributes would not be found.
                EXPECT_TRUE(Has(pageOf(topic), "<a name=\"" + anchor + "\">")) << link;
            }
        }
    }
    // Guards against a loop that matches nothing and so passes. The navigation bar gives five
    // links a page, 61 * 5 = 305, so the pages must have at least one link beyond their bars.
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
    // The model server starts first, since the web program is started against it. The gtest ASSERT
    // macros need a void function, and a failed one leaves this helper only, not the test that
    // called it.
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
    // The whole built-in text must appear unchanged within the page, so nothing may escape or
    // rewrite it on the way out.
    EXPECT_TRUE(Has(a.body, std::string(roadmapHelp))) << a.body;
    EXPECT_TRUE(Has(a.body, "<!-- END HELP CONTENT -->"));
    EXPECT_TRUE(Has(a.body, "roadmap?ac=21")) << "the menu bar's Help";
    EXPECT_EQ(a.HeaderCount("Set-Cookie"), 0);

    // Each expected text ends with a line break and '<', which fixes where the name stops: the
    // message for "Roadmap" can't pass with something added to it. The last target decodes to
    // <b>bold"& and must come back with all four special characters escaped.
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
        // The markup from the address must not reach the page as a tag.
        EXPECT_FALSE(Has(m.body, "<b>bold")) << c.target;
        // An unknown topic shows the message alone; it does not fall back to the road map.
        EXPECT_FALSE(Has(m.body, "Road Map</b></font>")) << c.target;
    }
}

// A server that asks for a login: after the first connection (the login
// page), a help request without any cookie is answered without one, shows
// the help, and sets no cookie.
TEST_F(HelpRequests, WithoutACookieNoLoginAndNoCookie)
{
    // Started without "-a", unlike the other help tests, so that the login page comes into play.
    StartWith({"-u", "alice"});
    // This request has to come first: it is the first connection, which gets the login page, and
    // the help request is meant to follow it.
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

// What stands between the help page's markers.
std::string HelpContent(const std::string &body)
{
    const std::string begin = "<!-- BEGIN HELP CONTENT -->", end = "<!-- END HELP CONTENT -->";
    // The first occurrence of each marker counts. The callers search the result for the topic's
    // page, so a page without markers fails there through the empty string.
    size_t from = body.find(begin), to = body.find(end);
    // Besides a marker that is not there, the order is checked: with the end before the beginning,
    // the unsigned subtraction below would wrap to a huge length.
    if (from == std::string::npos || to == std::string::npos || to < from)
        return "";
    return body.substr(from + begin.size(), to - from - begin.size());
}

// The targets of the links of an HTML text, "&amp;" read back as "&".
std::vector<std::string> Links(const std::string &html)
{
    std::vector<std::string> links;
    const std::string href = "href=\"";
    for (size_t at = html.find(href); at != std::string::npos; at = html.find(href, at + 1)) {
        size_t start = at + href.size(), end = html.find('"', start);
        // An href without its closing quote ends the collection; the links found before it are
        // still returned.
        if (end == std::string::npos)
            break;
        std::string link = html.substr(start, end - start);
        // Erasing the four characters after '&' turns "a&amp;b" into "a&b". The search goes on
        // behind that '&', so "&amp;amp;" is read back only once, to "&amp;". Other entities stay
        // as they are.
        for (size_t amp = link.find("&amp;"); amp != std::string::npos;
             amp = link.find("&amp;", amp + 1))
            link.erase(amp + 1, 4);
        links.push_back(link);
    }
    return links;
}

// The words of an HTML text: its tags left out.
std::string PlainText(const std::string &html)
{
    // White space is dropped too, so "a b" gives "ab". That suits the one use, which asks whether
    // anything is left; an entity such as &nbsp; still counts as text.
    std::string text;
    bool inTag = false;
    for (char c : html) {
        if (c == '<' || c == '>')
            inTag = c == '<';
        else if (!inTag && c != ' ' && c != '\n' && c != '\t')
            text += c;
    }
    return text;
}

// The sections that a page about one page of Q9Web must have and that
// its content lacks or leaves empty.
std::vector<std::string> MissingSections(const std::string &content)
{
    std::vector<std::string> missing;
    // The four anchor names that a section's heading must carry. The order of the sections in the
    // page does not matter, since each is searched from the start.
    for (const char *name : {"shows", "controls", "messages", "example"}) {
        size_t at = content.find("<h4><a name=\"" + std::string(name) + "\">");
        if (at == std::string::npos) {
            missing.push_back(name);
            continue;
        }
        size_t body = content.find("</h4>", at);
        // The section ends at the next h4 heading of whatever name. For the last section next is
        // npos, the largest size_t, and substr then stops at the end of the content.
        size_t next = content.find("<h4>", at + 1);
        // A body beyond next means that this heading is not closed before another begins. The 5 is
        // the length of "</h4>", so the heading's own words don't count as the section's text.
        if (body == std::string::npos || body > next ||
            PlainText(content.substr(body + 5, next - body - 5)).empty())
            missing.push_back(std::string(name) + " (empty)");
    }
    return missing;
}

// From the road map, every link of every page is followed through q9web as
// a browser without a login would follow it, under a folder of the depot:
// each leads to the page of its topic (and its anchor to a name there),
// and every topic of the guide is reached.
TEST_F(HelpRequests, EveryLinkFromTheRoadMapLeadsToAPageOfTheGuide)
{
    StartWith({"-u", "alice"});
    // Uses up the first connection, which gets the login page, so that the fetches below see how
    // help is answered afterwards.
    ASSERT_TRUE(Has(Get("/?ac=83").body, "Q9Web - Login"));
    // A folder two levels deep shows that the topics' relative links work from inside the depot
    // and not just from the root.
    const std::string folder = "/@md=d@//depot/main/src/";
    std::map<std::string, std::string> contents; // topic -> its page's help content
    // Fetches a topic once and checks its answer at that time; later calls return the stored
    // content. The returned reference points into the map and stays valid when more pages are
    // added, because std::map does not move its elements.
    auto fetch = [&](const std::string &topic) -> const std::string & {
        auto found = contents.find(topic);
        if (found != contents.end())
            return found->second;
        HttpAnswer a = Get(folder + topic + "?ac=21");
        std::string content = HelpContent(a.body);
        EXPECT_EQ(a.status, 200) << topic;
        EXPECT_EQ(a.HeaderCount("Set-Cookie"), 0) << topic;
        EXPECT_FALSE(Has(a.body, "Q9Web - Login")) << topic;
        StrBuf name(topic.c_str());
        const char *page = FindHelpPage(&name);
        // The test for a null page comes first, so an unknown topic is reported as a failure and
        // never turned into a string.
        EXPECT_TRUE(page && Has(content, page)) << topic << " does not show its page";
        return contents.emplace(topic, content).first->second;
    };
    // A breadth-first walk: topics are queued without a look at whether they are there already,
    // and sorted out when taken off the queue.
    std::deque<std::string> queue = {"roadmap"};
    std::set<std::string> walked;
    int links = 0;
    while (!queue.empty()) {
        std::string topic = queue.front();
        queue.pop_front();
        // insert gives second == false for a topic already walked. This ends the walk, since
        // nearly everything links back through the navigation bar.
        if (!walked.insert(topic).second)
            continue;
        std::string content = fetch(topic);
        for (const std::string &link : Links(content)) {
            SCOPED_TRACE(topic + ": " + link);
            ++links;
            // The link is split without ParseLink, by the steps a browser takes: first the anchor,
            // then the address.
            size_t hash = link.find('#');
            std::string target = link.substr(0, hash);
            std::string anchor = hash == std::string::npos ? "" : link.substr(hash + 1);
            std::string linked = topic;
            // An empty target is a link within the page, so linked stays the current topic and
            // nothing new is queued.
            if (!target.empty()) {
                // A topic relative to the page's folder, as a browser resolves it.
                ASSERT_EQ(target.find_first_of("/:"), std::string::npos);
                size_t query = target.find("?ac=21");
                ASSERT_NE(query, std::string::npos);
                // "?ac=21" has six characters, so this demands that the address ends right after
                // it. For "sync?ac=21", query is 4 and the size 10.
                ASSERT_EQ(query + 6, target.size());
                linked = target.substr(0, query);
                queue.push_back(linked);
            }
            // Also called for a link within the page; the content then comes from the map without
            // another request.
            const std::string &shown = fetch(linked);
            if (!anchor.empty()) {
                EXPECT_TRUE(Has(shown, "<a name=\"" + anchor + "\">")) << anchor;
            }
        }
    }
    for (int i = 0; i < helpTopicCount; ++i)
        EXPECT_TRUE(walked.count(helpTopics[i].name)) << helpTopics[i].name
                                                      << " is not reached from the road map";
    // Together with the loop above this shows that the walk reached the topics of the table and no
    // others.
    EXPECT_EQ((int)walked.size(), helpTopicCount);
    EXPECT_GT(links, 61 * 5);
}

// The Help icon of every kind of page, through q9web on the demo depot,
// leads to the guide's page of that page: one that tells what the page
// shows, its controls, its messages and an example. The pages of an
// operation's result are posted as their forms post them.
TEST_F(HelpRequests, TheHelpOfEveryPageIsAWholePageOfTheGuide)
{
    // The environment is set before StartDemo, which starts the program.
    web.SetEnv("Q9PASSWD", "alice");
    ASSERT_TRUE(StartDemo({"-a", "-u", "alice", "-c", "alice-ws"}));
    // Sent with the plain requests as well as the posts, so each page is asked for as if from a
    // page of the same server.
    std::vector<std::string> sameOrigin = {"Referer: " + Url("/"), "Origin: " + Url("")};
    // One row for each page visited: its address, the form to post if it is reached by a post, and
    // the topic that its Help icon must name. Several pages may share a topic, as the comparing
    // pages do with "diffing".
    const struct {
        const char *target;
        const char *post; // the posted form, or null
        const char *topic;
    } pages[] = {
        {"/@md=d@//depot/main/?ac=83", nullptr, "pathbrowser"},
        {"/@md=d@//depot/main/README.txt?ac=22", nullptr, "filebrowser"},
        {"/@md=d@//depot/main/README.txt?ac=64", nullptr, "filebrowser"},
        // The diff and annotate pages: the help on comparing files.
        {"/@md=d@//depot/main/README.txt?ac=19&rev1=1&rev2=2", nullptr, "diffing"},
        {"/@md=d@//depot/main/README.txt?ac=66", nullptr, "diffing"},
        {"/@md=d@//depot/main/README.txt?ac=67", nullptr, "diffing"},
        {"/@md=d@//depot/main/README.txt?ac=68", nullptr, "diffing"},
        {"/@md=d@//depot/main/README.txt?ac=190&rev1=2", nullptr, "diffing"},
        {"/@md=d@//depot/main/README.txt?ac=205", nullptr, "diffing"},
        {"/@md=d@//depot/main/README.txt?ac=142", nullptr, "diffing"},
        {"/@md=d@//depot/main/README.txt?ac=143", nullptr, "diffing"},
        {"/@md=d@//depot/main/README.txt?ac=193", nullptr, "diffing"},
        {"/@md=d@//depot/main/README.txt?ac=194", nullptr, "diffing"},
        {"/@md=d@//depot/main/images/?ac=83", nullptr, "pathbrowser"},
        {"/@md=d@//depot/main/?ac=79", nullptr, "settings"},
        {"/@md=d@//depot/main/?ac=151", nullptr, "serverinfo"},
        {"/@md=d@//depot/main/?ac=31", nullptr, "sync"},
        {"/@md=d@/rel-1.0?ac=114&sr=rel-1.0", nullptr, "sync"},
        {"/@md=d@//depot/main/?ac=37", nullptr, "remove"},
        {"/@md=d@//depot/main/?ac=32", nullptr, "submit"},
        {"/@md=d@//depot/main/?ac=33", nullptr, "edit"},
        {"/@md=d@//depot/main/?ac=34", nullptr, "addselect"},
        {"/@md=d@//depot/main/src/new.c?ac=105", nullptr, "addselect"},
        {"/@md=d@//depot/main/?ac=101", "Files=entered&File=new.c&LocalPath=%2Fnowhere%2F"
                                        "&CheckOption=checked&submitFiles=Continue",
         "add"},
        {"/@md=d@//depot/main/?ac=35", nullptr, "delete"},
        {"/@md=d@//depot/main/?ac=36", nullptr, "filetype"},
        {"/@md=d@//depot/main/?ac=38", nullptr, "integrate"},
        {"/@md=d@/main-to-rel-1.0?ac=124", nullptr, "integrate"},
        {"/@md=d@//depot/main/?ac=39", nullptr, "resolve"},
        {"/@md=d@//depot/main/?ac=40", nullptr, "lock"},
        {"/@md=d@//depot/main/?ac=41", nullptr, "unlock"},
        {"/@md=d@//depot/main/?ac=42", nullptr, "revert"},
        {"/@md=d@//depot/main/?ac=91",
         "Path=%2F%2Fdepot%2Fmain%2F&Files=selected&File=%2F%2Fdepot%2Fmain%2FREADME.txt"
         "&formActions=lock&formActions=redisplay&lock=Lock",
         "result"},
        {"/@md=d@//depot/main/?ac=74", nullptr, "pendingchangelists"},
        {"/@md=d@//depot/main/?ac=12&arg=29", nullptr, "editpending"},
        {"/@md=d@//depot/main/?ac=23", nullptr, "editpending"},
        {"/@md=d@//depot/main/?ac=43&mx=50", nullptr, "submittedchangelists"},
        {"/@md=d@/22?ac=10", nullptr, "describe"},
        {"/@md=d@//depot/main/?ac=181&arg=alice-ws", nullptr, "describe"},
        {"/@md=d@//depot/main/?ac=82", nullptr, "branch"},
        {"/@md=d@/main-to-rel-1.0?ac=14", nullptr, "branch"},
        {"/@md=d@/main-to-rel-1.0?ac=126", nullptr, "branch"},
        {"/@md=d@/main-to-rel-1.0?ac=121", nullptr, "editbranch"},
        {"/@md=d@//depot/main/?ac=123", nullptr, "editbranch"},
        {"/@md=d@//depot/main/?ac=77", nullptr, "label"},
        {"/@md=d@/rel-1.0?ac=16", nullptr, "label"},
        {"/@md=d@/rel-1.0?ac=118", nullptr, "label"},
        {"/@md=d@/nightly?ac=117", nullptr, "editlabel"},
        {"/@md=d@//depot/main/?ac=115", nullptr, "editlabel"},
        {"/@md=d@/rel-1.0?ac=113", nullptr, "labelsync"},
        {"/@md=d@//depot/main/?ac=80", nullptr, "client"},
        {"/@md=d@/alice-ws?ac=15", nullptr, "client"},
        {"/@md=d@/alice-ws?ac=75", nullptr, "editclient"},
        {"/@md=d@//depot/main/?ac=81", nullptr, "user"},
        {"/@md=d@/alice?ac=17", nullptr, "user"},
        {"/@md=d@/alice?ac=76", nullptr, "edituser"},
        {"/@md=d@/nightly?ac=137", nullptr, "deletespec"},
        {"/@md=d@//depot/main/?ac=107&mx=25", nullptr, "job"},
        {"/@md=d@/job000002?ac=111", nullptr, "job"},
        {"/@md=d@/job000002?ac=108", nullptr, "editjob"},
        {"/@md=d@//depot/?ac=130", nullptr, "jobfields"},
    };
    for (const auto &p : pages) {
        SCOPED_TRACE(p.target);
        HttpAnswer page = p.post ? Post(p.target, p.post, sameOrigin) : Get(p.target, sameOrigin);
        // A page that first keeps its state in the address is followed there.
        const std::string *location = page.status == 302 ? page.Header("location") : nullptr;
        // One redirect is followed, and only to this program's own address, whose leading part is
        // cut off since Get takes a target. A redirect elsewhere keeps its status 302 and fails at
        // the next assertion.
        if (location && location->compare(0, Url("").size(), Url("")) == 0)
            page = Get(location->substr(Url("").size()), sameOrigin);
        ASSERT_EQ(page.status, 200) << page.raw.substr(0, 400);
        size_t icon = page.body.find("<img src=\"/helpIcon?ac=20\"");
        ASSERT_NE(icon, std::string::npos) << page.body;
        // Searching backwards from the icon finds the link that encloses it, or at least the
        // nearest before it. The slice from there to the icon holds exactly one href, which the
        // size check confirms.
        size_t href = page.body.rfind("href=\"", icon);
        ASSERT_NE(href, std::string::npos);
        std::vector<std::string> link = Links(page.body.substr(href, icon - href));
        ASSERT_EQ(link.size(), 1u);
        // The leading '/' and the query close the name on both sides: "/label?ac=21" does not
        // match a link to editlabel, nor "/add?ac=21" one to addselect.
        EXPECT_TRUE(Has(link[0], "/" + std::string(p.topic) + "?ac=21")) << link[0];
        // The link is followed just as the page gives it, so its address must work and not only
        // look right.
        HttpAnswer help = Get(link[0]);
        std::string content = HelpContent(help.body);
        StrBuf topic(p.topic);
        ASSERT_TRUE(Has(content, FindHelpPage(&topic))) << help.raw.substr(0, 400);
        std::vector<std::string> missing = MissingSections(content);
        // front() is called only when the expectation fails, because gtest evaluates the streamed
        // message only then. The vector has an element in that case.
        EXPECT_TRUE(missing.empty()) << link[0] << " lacks " << missing.front();
    }
    // The pages of the guide about a page that no Help icon names.
    for (const char *topic : {"integfb", "integpb", "thumbnails"}) {
        // Requested directly by name, as there is no icon to start from, but held to the same four
        // sections.
        std::vector<std::string> missing = MissingSections(HelpContent(Get(
            std::string("/@md=d@//depot/main/") + topic + "?ac=21").body));
        EXPECT_TRUE(missing.empty()) << topic << " lacks " << missing.front();
    }
}

TEST_F(HelpRequests, PageInChromiumHasNoScriptErrorAndNoBrokenImage)
{
    // Tested before anything is started, so a machine without the browser skips the test instead
    // of failing it.
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    StartWith({"-a", "-u", "alice", "-c", "alice-ws"});
    DevToolsPage page =
        DevToolsPage::Load(Url("/@md=d@//depot/index?ac=21"), DevToolsPage::BrokenImagesScript());
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_TRUE(page.exceptions.empty()) << page.exceptions.front();
    // A line break in the script's answer counts as a broken image, and the answer itself is
    // printed.
    EXPECT_EQ(page.value.find('\n'), std::string::npos) << "broken images:\n" << page.value;
}

} // namespace
