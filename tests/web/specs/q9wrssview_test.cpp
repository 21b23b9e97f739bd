// The RSS feeds through the real q9web against the model depot: the
// commands each feed runs, the channel and its items as a feed reader
// (Debian's python3-feedparser, through feedcheck.py) reads them, the
// count and its cap, several paths, the author setting, a unicode
// server, long changelists and job texts, and documents that stay
// well-formed XML with hostile descriptions, names and Host headers.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/lib/webharness.h"
#include "tests/lib/xmlcheck.h"
#include "web/server/q9wstrbuf.h"
#include "web/specs/q9wrssview.h"

namespace {

const char kFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\" time=1704103200\n"
    "user alice email=alice@example.com name=Alice update=1704103200 access=1704103200 "
    "jobview=\"status=open\"\n"
    "    review //depot/proj/...\n"
    "user bob email=bob@example.com name=Bob update=1704103200 access=1704103200\n"
    "    review //depot/a/...\n"
    "    review -//depot/a/secret/...\n"
    "    review //depot/b/...\n"
    "    review //depot/c/...\n"
    "user carol email=carol@example.com name=Carol update=1704103200 access=1704103200\n"
    "user \"<o'neil>\" email=o@example.com name=O update=1704103200 access=1704103200\n"
    "client ws owner=alice host=\"\" root=ws update=1704103200 access=1704103200\n"
    "    view //depot/... //ws/depot/...\n"
    "change 1 submitted user=alice client=ws time=1704106800 "
    "desc=\"First <b>bold</b> & \\\"quoted\\\"\\n\\n\"\n"
    "    add //depot/proj/a.txt content=\"a\\n\"\n"
    "change 2 submitted user=\"<o'neil>\" client=ws time=1704193200 "
    "desc=\"Control \\x01\\x1b bytes, \\xef\\xbf\\xbe, <script>alert(1)</script> \\\\\\n\"\n"
    "    add //depot/other/b.txt content=\"b\\n\"\n"
    "    add //depot/proj/c.txt content=\"c\\n\"\n"
    "change 3 submitted user=bob client=ws time=1704279600 desc=\"Third.\\n\"\n"
    "    add //depot/other/d.txt content=\"d\\n\"\n"
    "job job000001 Status=open User=alice Date=\"2024/01/02 10:00:00\" "
    "Description=\"Open <job> & \\\"quoted\\\" \\\\ text.\\nSecond line.\\n\"\n"
    "job job000002 Status=closed User=bob Date=\"2024/01/03 10:00:00\" "
    "Description=repeat:100:\"long job text <&> \"\n"
    "job job000003 Status=open User=\"<o'neil>\" Date=\"2024/01/04 10:00:00\" "
    "Description=\"Control \\x02 in a job \\xef\\xbf\\xbf.\\n\"\n";

bool EndsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What a feed reader makes of a document.
struct Feed {
    HttpAnswer answer;
    std::vector<std::pair<std::string, std::string>> lines;

    std::string Get(const std::string &key) const
    {
        for (auto &l : lines)
            if (l.first == key)
                return l.second;
        return "";
    }
    std::vector<std::string> All(const std::string &key) const
    {
        std::vector<std::string> out;
        for (auto &l : lines)
            if (l.first == key)
                out.push_back(l.second);
        return out;
    }
};

// Runs the feed reader on text; its lines as key and value.
std::vector<std::pair<std::string, std::string>> ReadFeed(const std::string &text)
{
    char path[] = "/tmp/q9feed-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
    close(fd);
    std::string command = std::string("/usr/bin/python3 ") + Q9_SOURCE_DIR +
                          "/tests/web/specs/feedcheck.py " + path;
    std::vector<std::pair<std::string, std::string>> lines;
    FILE *p = popen(command.c_str(), "r");
    EXPECT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    EXPECT_EQ(p ? pclose(p) : -1, 0) << out;
    unlink(path);
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        std::string line = out.substr(start, end - start);
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

class Feeds : public WebHarness {
  protected:
    bool StartFeeds(const std::string &fixture, const std::vector<std::string> &args = {"-a"})
    {
        return server.StartModel(fixture) && StartWeb(args);
    }

    // A feed that must be a well-formed RSS 2.0 document to XML and to a
    // feed reader.
    Feed Read(const std::string &target, const std::vector<std::string> &headers = {})
    {
        Feed f;
        f.answer = Get(target, headers);
        EXPECT_EQ(f.answer.status, 200) << target << "\n" << f.answer.raw;
        EXPECT_TRUE(f.answer.HeadLinesWellFormed()) << target;
        const std::string *type = f.answer.Header("content-type");
        EXPECT_TRUE(type && type->find("application/rss+xml") == 0) << target;
        EXPECT_EQ(f.answer.HeaderCount("set-cookie"), 0) << target;
        std::string report;
        EXPECT_TRUE(XmlWellFormed(f.answer.body, &report)) << target << "\n" << report;
        f.lines = ReadFeed(f.answer.body);
        EXPECT_EQ(f.Get("bozo"), "0") << target << "\n" << f.answer.body;
        EXPECT_EQ(f.Get("version"), "rss20") << target;
        return f;
    }

};

// --- the changes feed ---------------------------------------------------------

TEST_F(Feeds, ChangesFeedOfAFolder)
{
    ASSERT_TRUE(StartFeeds(kFixture));
    Feed f = Read("/@md=d@//depot/proj/?ac=164");
    EXPECT_EQ(f.Get("channel.title"), "//depot/proj/... - (Last 125 Changes)");
    std::string link = f.Get("channel.link");
    EXPECT_EQ(link.find(Url("/")), 0u) << link;
    EXPECT_NE(link.find("?ac=43"), std::string::npos) << link;
    EXPECT_EQ(link.substr(link.size() - 7), "&mx=125") << link;
    EXPECT_EQ(f.All("item.title"),
              (std::vector<std::string>{
                  // "changes" without -l sends the first 31 characters.
                  "Change - 2: Control  bytes, , <script>al",
                  "Change - 1: First <b>bold</b> & \"quoted\""}));
    auto links = f.All("item.link");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].find(Url("/")), 0u);
    EXPECT_TRUE(EndsWith(links[1], "&pgc=y@/1?ac=10")) << links[1];
    EXPECT_EQ(f.All("item.author"),
              (std::vector<std::string>{"<o'neil>@ws.eml", "alice@ws.eml"}));
    EXPECT_EQ(f.All("item.date")[1], "2024-01-01 11:00:00");
    std::string desc = f.All("item.description")[1];
    // The reader writes "<br>" as "<br />".
    EXPECT_NE(desc.find("<b>Client: </b>ws<br />"), std::string::npos) << desc;
    EXPECT_NE(desc.find("pgc=y@//depot/proj/a.txt?ac=22\">&#x2f;&#x2f;depot&#x2f;proj&#x2f;a.txt"
                        "</a>#1 add<br />"),
              std::string::npos)
        << desc;
    // The hostile description reaches the reader as text inside its HTML.
    std::string hostile = f.All("item.description")[0];
    EXPECT_EQ(hostile.find("<script>"), std::string::npos) << hostile;
    EXPECT_NE(hostile.find("&lt;script&gt;"), std::string::npos) << hostile;
    EXPECT_EQ(CommandArgs("changes"),
              (std::vector<std::string>{"-m 125 -s submitted //depot/proj/..."}));
    EXPECT_EQ(CommandArgs("describe"), (std::vector<std::string>{"-s 2", "-s 1"}));
}

// A description whose fields are all printable ASCII is written straight
// in its feed form; one with a byte above ASCII goes through its HTML
// first. Two changelists alike but for a last file of a non-ASCII name
// show the same description up to that file's line, links, hostile names
// and the fields' tabs and line ends included.
TEST_F(Feeds, PlainAndNonAsciiDescriptionsAreWrittenAlike)
{
    const std::string same =
        "user=\"<o'neil>\" client=\"w&s\" time=1704106800 "
        "desc=\"See http://example.com/a?b=<c>&d and \\\"https://x/y\\\".\\tTab, "
        "Hyper HTTP: text, <b>'q'</b> \\\\ / end\\r\\n\\n\"\n";
    const std::string files = "\"//depot/p/a <b>&'x'.txt\" content=\"a\\n\"\n"
                              "    %s //depot/p/b.txt content=\"b\\n\"\n";
    auto lines = [&](const std::string &action) {
        std::string text = "    " + action + " " + files;
        text.replace(text.find("%s"), 2, action);
        return text;
    };
    ASSERT_TRUE(StartFeeds("level 33\n"
                           "security none\n"
                           "depot depot type=local desc=\"d\" time=1704103200\n"
                           "client \"w&s\" owner=alice host=\"\" root=ws update=1704103200 "
                           "access=1704103200\n"
                           "    view //depot/... //w&s/depot/...\n"
                           "change 1 submitted " +
                           same + lines("add") + "change 2 submitted " + same + lines("edit") +
                           "    add \"//depot/p/caf\\xc3\\xa9.txt\" content=\"c\\n\"\n"));
    Feed f = Read("/@md=d@//depot/p/?ac=164");
    const std::string &body = f.answer.body;
    std::vector<std::string> descriptions;
    for (size_t at = body.find("<description>&lt;"); at != std::string::npos;
         at = body.find("<description>&lt;", at + 1)) {
        std::string d = body.substr(at, body.find("</description>", at) - at);
        // Less the blanks that lead up to the end tag.
        d.erase(d.find_last_not_of(' ') + 1);
        descriptions.push_back(d);
    }
    ASSERT_EQ(descriptions.size(), 2u) << body;
    // Change 2 comes first; its description is change 1's, with its files
    // edited, and one more line.
    std::string plain = descriptions[1];
    const std::string &other = descriptions[0];
    for (size_t at = plain.find("#1 add"); at != std::string::npos; at = plain.find("#1 add", at))
        plain.replace(at, 6, "#2 edit");
    ASSERT_GT(other.size(), plain.size());
    EXPECT_EQ(other.substr(0, plain.size()), plain);
    EXPECT_NE(other.find("caf&amp;#233;.txt&lt;&#x2F;a&gt;#1 add"), std::string::npos) << other;
    // What a reader gets of it: the links as anchors, the names as text.
    std::string desc = f.All("item.description")[1];
    EXPECT_NE(desc.find("See <a href=\"http://example.com/a?b=&lt;c&gt;&amp;d\">"),
              std::string::npos)
        << desc;
    EXPECT_NE(desc.find("<b>Client: </b>w&amp;s<br />"), std::string::npos) << desc;
    EXPECT_NE(desc.find("<b>User: </b>&lt;o&#x27;neil&gt;<br />"), std::string::npos) << desc;
    EXPECT_NE(desc.find("&lt;b&gt;'q'&lt;/b&gt;"), std::string::npos) << desc;
    EXPECT_NE(desc.find("a &lt;b&gt;&amp;&#x27;x&#x27;.txt</a>#1 add<br />"), std::string::npos)
        << desc;
}

TEST_F(Feeds, CountIsReadAndCapped)
{
    ASSERT_TRUE(StartFeeds(kFixture));
    struct Case {
        const char *mx;
        const char *title;
        const char *limit;
    } cases[] = {
        // The title names the count the server is asked for: at least
        // 1, at most 500, the default for what is no whole number.
        {"&mx=-5", "//depot/... - (Last 125 Changes)", "-m 125"},
        {"&mx=-2", "//depot/... - (Last 125 Changes)", "-m 125"},
        {"&mx=0", "//depot/... - (Last 1 Changes)", "-m 1"},
        {"&mx=2", "//depot/... - (Last 2 Changes)", "-m 2"},
        {"&mx=abc", "//depot/... - (Last 125 Changes)", "-m 125"},
        {"&mx=2x", "//depot/... - (Last 125 Changes)", "-m 125"},
        {"&mx=99999999999", "//depot/... - (Last 500 Changes)", "-m 500"},
    };
    for (const Case &c : cases) {
        Feed f = Read(std::string("/@md=d@//depot/?ac=164") + c.mx);
        EXPECT_EQ(f.Get("channel.title"), c.title) << c.mx;
    }
    auto args = CommandArgs("changes");
    const size_t n = sizeof cases / sizeof cases[0];
    ASSERT_EQ(args.size(), n);
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(args[i].find(cases[i].limit), 0u) << args[i];
}

TEST_F(Feeds, UserClientRangeAndIntegrations)
{
    ASSERT_TRUE(StartFeeds(kFixture));
    Feed f = Read("/@md=d@//depot/?ac=164&u=alice&cl=ws&rev1=1&rev2=2&fl=-i");
    EXPECT_EQ(f.Get("channel.title"), "//depot/...#1,2 - (Last 125 Changes for alice@ws)");
    Feed g = Read("/@md=d@//depot/?ac=164&cl=ws&sr=2024/12/31&fl=-x");
    EXPECT_EQ(g.Get("channel.title"),
              "//depot/...@2024/12/31 - (Last 125 Changes using client 'ws')");
    EXPECT_EQ(CommandArgs("changes"),
              (std::vector<std::string>{"-m 125 -c ws -u alice -s submitted //depot/...#1,2",
                                        "-m 125 -c ws -s submitted //depot/...@2024/12/31"}));
    auto describes = CommandArgs("describe");
    ASSERT_FALSE(describes.empty());
    EXPECT_EQ(describes[0], "-i -s 1");
    // Any other "fl" adds nothing.
    EXPECT_EQ(describes.back().find("-s "), 0u) << describes.back();
}

TEST_F(Feeds, SeveralPathsListEachChangeOnceNewestFirst)
{
    ASSERT_TRUE(StartFeeds(kFixture));
    // Change 2 touches both folders.
    Feed f = Read("/@md=d&pat=//depot/proj/...%20%7C%20//depot/other/...@//?ac=164");
    EXPECT_EQ(f.All("item.title").size(), 3u);
    std::vector<std::string> numbers;
    for (auto &t : f.All("item.title"))
        numbers.push_back(t.substr(0, t.find(':')));
    EXPECT_EQ(numbers, (std::vector<std::string>{"Change - 3", "Change - 2", "Change - 1"}));
}

TEST_F(Feeds, AuthorSettingAndHostileHost)
{
    web.SetEnv("Q9WEBRSSAUTHOR", "news & <desk>@example.com");
    ASSERT_TRUE(StartFeeds(kFixture));
    Feed f = Read("/@md=d@//depot/?ac=164", {"Host: evil\"<>&.example"});
    for (auto &a : f.All("item.author"))
        EXPECT_EQ(a, "news & <desk>@example.com");
    for (auto &l : f.All("item.link"))
        EXPECT_EQ(l.find("evil"), std::string::npos) << l;
}

TEST_F(Feeds, UnicodeServerSaysUtf8)
{
    ASSERT_TRUE(StartFeeds(std::string("unicode\n") + kFixture, {"-a", "-C", "utf8"}));
    Feed f = Read("/@md=d@//depot/?ac=164&mx=1");
    EXPECT_EQ(*f.answer.Header("content-type"), "application/rss+xml; charset=utf-8 ");
    EXPECT_EQ(f.answer.body.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), 0u);
    StopAll();
    ASSERT_TRUE(StartFeeds(kFixture));
    Feed g = Read("/@md=d@//depot/?ac=164&mx=1");
    EXPECT_EQ(*g.answer.Header("content-type"), "application/rss+xml ");
    EXPECT_EQ(g.answer.body.find("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), 0u);
}

// Feed text that keeps high bytes is UTF-8: bytes that form no UTF-8
// character (a stray byte, an overlong form, a cut sequence, a code above
// U+10FFFF) are left out, as the characters XML cannot carry are. Without
// them every byte above ASCII is a character reference, and none names a
// character XML cannot carry.
TEST(FeedText, KeepsOnlyWellFormedUtf8WithHighBytes)
{
    struct Case {
        const char *text;
        const char *unicode;
        const char *other;
    } const cases[] = {
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC", "caf&#233; &#8364;"},
        {"a\xFF" "b", "ab", "a&#255;b"},
        {"<\xC0\xBC>", "&lt;&gt;", "&lt;&#192;&#188;&gt;"},
        // A text that is not UTF-8: each byte's windows-1252 character
        // (the reference of U+0080 would be a control character in XML).
        {"cut \xE2\x82", "cut ", "cut &#226;&#8218;"},
        {"high \xF4\x90\x80\x80.", "high .", "high &#244;&#144;&#8364;&#8364;."},
        {"lone \xED\xA0\x80 \xEF\xBF\xBE.", "lone  .", "lone  ."},
        // What is left when U+FFFF goes from between them would be U+FFFF
        // again.
        {"x\xEF\xEF\xBF\xBF\xBF\xBFy", "xy", "xy"},
        // Tabs and line ends stay; a control byte goes.
        {"a\tb\x01" "c\r\n<", "a\tbc\r\n&lt;", "a\tbc\r\n&lt;"},
        {"plain\tand\r\n\"quoted\"", "plain\tand\r\n&quot;quoted&quot;",
         "plain\tand\r\n&quot;quoted&quot;"},
    };
    for (const Case &c : cases) {
        StrBuf unicode, other;
        q9wRSSView::FeedText(unicode, StrRef(c.text), 0, 1);
        q9wRSSView::FeedText(other, StrRef(c.text), 0, 0);
        EXPECT_STREQ(unicode.Text(), c.unicode) << c.text;
        EXPECT_STREQ(other.Text(), c.other) << c.text;
    }
}

// Bytes around a character XML cannot carry that would make one again
// once it is left out.
// The feed form of a text of printable ASCII, tabs and line ends after an
// HTML escaper is what FeedText makes of that escaper's HTML; a text with
// any other byte is not written at all.
TEST(FeedForm, IsFeedTextOfTheEscapersHtml)
{
    std::string every;
    for (int c = 0x20; c < 0x7f; ++c)
        every += (char)c;
    const std::string plain[] = {
        "",
        every,
        "\t\n\r<b>&amp;</b> \"q\" 'a' /s/ \\",
        "See http://example.com/a?b=<c>&d and \"https://x/y\".\tHTTP: Https:x",
        "and then https://example.org/e alone",
        "ends in http",
    };
    // The scratch text of a linked text, kept from text to text as a feed
    // keeps it.
    q9wStrBuf scratch;
    for (const std::string &text : plain) {
        StrRef t(text.data(), (int)text.size());
        q9wStrBuf escaped, linked;
        escaped.HtmlEscape(t, 0, 0);
        linked.HtmlEscapeLinks(t, 0);
        StrBuf html, fromText, fromLinked;
        q9wRSSView::FeedText(html, t);
        q9wRSSView::FeedText(fromText, escaped);
        q9wRSSView::FeedText(fromLinked, linked);
        StrBuf out;
        out << "before";
        ASSERT_TRUE(q9wFeedForm::Html(out, t)) << text;
        EXPECT_EQ(std::string(out.Text()), "before" + std::string(html.Text())) << text;
        out.Clear();
        ASSERT_TRUE(q9wFeedForm::Text(out, t)) << text;
        EXPECT_STREQ(out.Text(), fromText.Text()) << text;
        out.Clear();
        ASSERT_TRUE(q9wFeedForm::LinkedText(out, t, 0, scratch)) << text;
        EXPECT_STREQ(out.Text(), fromLinked.Text()) << text;
    }
    const std::string other[] = {
        std::string("NUL \0 inside", 12), "control \x01", "del \x7f", "caf\xc3\xa9", "high \xff",
    };
    for (const std::string &text : other) {
        StrRef t(text.data(), (int)text.size());
        StrBuf out;
        out << "kept";
        EXPECT_FALSE(q9wFeedForm::Html(out, t)) << text;
        EXPECT_FALSE(q9wFeedForm::Text(out, t)) << text;
        EXPECT_FALSE(q9wFeedForm::LinkedText(out, t, 0, scratch)) << text;
        EXPECT_EQ(out.Length(), 4);
        EXPECT_STREQ(out.Text(), "kept");
    }
}

// The time of a changelist or a job: the server's seconds, or a date text
// as a job's Date field holds it; none for what is no time (the test runs
// in UTC).
TEST(FeedTime, SecondsOrDateTextElseNone)
{
    const std::pair<const char *, int64_t> kCases[] = {
        {"1700000000", 1700000000},          {"2026/12/16 15:21:13", 1797434473},
        {"2026/12/16", 1797379200},          {"", 0},
        {"not a date", 0},                   {"2026/12/16 15:21:13 trailing", 0},
    };
    for (const auto &c : kCases) {
        StrRef text(c.first);
        EXPECT_EQ(q9wRSSView::TimeOf(&text), c.second) << c.first;
    }
    EXPECT_EQ(q9wRSSView::TimeOf(nullptr), 0);
}

TEST_F(Feeds, NoCharacterXmlCannotCarryFormsFromWhatIsLeft)
{
    ASSERT_TRUE(StartFeeds(
        "level 33\n"
        "security none\n"
        "depot depot type=local desc=\"d\" time=1704103200\n"
        "client ws owner=alice host=\"\" root=ws update=1704103200 access=1704103200\n"
        "    view //depot/... //ws/depot/...\n"
        "change 1 submitted user=alice client=ws time=1704106800 "
        "desc=\"x\\xef\\xef\\xbf\\xbf\\xbf\\xbfy\\n\"\n"
        "    add //depot/a.txt content=\"a\\n\"\n"));
    Feed f = Read("/@md=d@//depot/?ac=164");
    EXPECT_EQ(f.Get("item.title"), "Change - 1: xy") << f.answer.body;
}

TEST_F(Feeds, ChangeOfManyFilesShowsTheFirst101)
{
    std::string fixture = kFixture;
    fixture += "change 4 submitted user=bob client=ws time=1704366000 desc=\"Many.\\n\"\n";
    for (int i = 0; i < 150; ++i)
        fixture += "    add //depot/many/f" + std::to_string(i) + ".txt content=\"x\\n\"\n";
    ASSERT_TRUE(StartFeeds(fixture));
    Feed f = Read("/@md=d@//depot/many/?ac=164");
    ASSERT_EQ(f.All("item.description").size(), 1u);
    std::string desc = f.All("item.description")[0];
    EXPECT_NE(desc.find("There are more than 100 files. Look in the browser to retrieve them all."),
              std::string::npos);
    size_t lines = 0;
    for (size_t at = desc.find("#1 add<br />"); at != std::string::npos;
         at = desc.find("#1 add<br />", at + 1))
        ++lines;
    EXPECT_EQ(lines, 101u);
}

TEST_F(Feeds, EmptyResultHasTheChannelOnly)
{
    ASSERT_TRUE(StartFeeds(kFixture));
    Feed f = Read("/@md=d@//depot/nothing/?ac=164");
    EXPECT_TRUE(f.All("item.title").empty());
    EXPECT_EQ(f.answer.body.find("lastBuildDate"), std::string::npos);
    EXPECT_EQ(f.Get("channel.title"), "//depot/nothing/... - (Last 125 Changes)");
}

// --- the jobs feed -------------------------------------------------------------

TEST_F(Feeds, JobsFeedArgumentsAndTitles)
{
    ASSERT_TRUE(StartFeeds(kFixture));
    Feed all = Read("/@md=d@//depot/?ac=165");
    EXPECT_EQ(all.Get("channel.title"), "Jobs - All");
    EXPECT_EQ(all.All("item.title").size(), 3u);
    Feed open = Read("/@md=d@//depot/?ac=165&mx=10&ft=status=open");
    EXPECT_EQ(open.Get("channel.title"), "Jobs - (status=open) - Last 10");
    EXPECT_EQ(open.All("item.title"),
              (std::vector<std::string>{"Job: job000003: Control  in a job .",
                                        // The first 40 bytes, as the reader
                                        // script writes a line end: "\n".
                                        "Job: job000001: Open <job> & \"quoted\" \\\\ "
                                        "text.\\nSecond lin"}));
    std::string link = open.Get("channel.link");
    EXPECT_NE(link.find("?ac=107&mx=10&ft=status%3Dopen"), std::string::npos) << link;
    Feed oldest = Read("/@md=d@//depot/proj/?ac=165&jasc=1&jfp=1&mx=999999");
    EXPECT_EQ(oldest.Get("channel.title"), "Jobs - Last 500");
    // A count that is no whole number is no count: all jobs, as without.
    Feed negative = Read("/@md=d@//depot/?ac=165&mx=-2");
    EXPECT_EQ(negative.Get("channel.title"), "Jobs - All");
    EXPECT_EQ(negative.Get("channel.link").find("mx="), std::string::npos)
        << negative.Get("channel.link");
    EXPECT_EQ(CommandArgs("jobs"),
              (std::vector<std::string>{"-r -l", "-m 10 -e status=open -r -l",
                                        "-m 500 -l //depot/proj/...", "-r -l"}));
}

TEST_F(Feeds, JobItemsDescribeTheirFields)
{
    ASSERT_TRUE(StartFeeds(kFixture));
    Feed f = Read("/@md=d@//depot/?ac=165&jasc=1");
    auto items = f.All("item.description");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_NE(items[0].find("<b>Status: </b>open"), std::string::npos) << items[0];
    EXPECT_NE(items[0].find("<b>Description: </b><blockquote><pre>\\nOpen &lt;job&gt;"),
              std::string::npos)
        << items[0];
    EXPECT_EQ(items[0].find("<b>Job: </b>"), std::string::npos);
    // A text of 1,900 bytes shows its first 1,250 characters.
    size_t start = items[1].find("<pre>\\n") + 7;
    size_t end = items[1].find("\\n</pre>");
    std::string shown = items[1].substr(start, end - start);
    int chars = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '&')
            i = shown.find(';', i);
        ++chars;
    }
    EXPECT_EQ(chars, 1250) << shown;
    EXPECT_EQ(f.All("item.author")[0], "alice@alice.eml");
    EXPECT_EQ(f.All("item.date")[0], "2024-01-02 10:00:00");
    std::string link = f.All("item.link")[0];
    EXPECT_TRUE(EndsWith(link, "&pgc=y@/job000001?ac=111")) << link;

    Feed some = Read("/@md=d@//depot/?ac=165&jsf=User&jsf=Date");
    for (auto &d : some.All("item.description")) {
        EXPECT_NE(d.find("<b>User: </b>"), std::string::npos) << d;
        EXPECT_NE(d.find("<b>Date: </b>"), std::string::npos) << d;
        EXPECT_EQ(d.find("<b>Status: </b>"), std::string::npos) << d;
        EXPECT_EQ(d.find("<b>Description: </b>"), std::string::npos) << d;
    }
}

TEST_F(Feeds, JobsFeedErrorIsAnItem)
{
    ASSERT_TRUE(StartFeeds(kFixture));
    Feed f = Read("/@md=d@//depot/?ac=165&ft=(status");
    auto titles = f.All("item.title");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].find("Error: "), 0u) << titles[0];
}

// A "specdef" sent with every record is decoded once.
TEST_F(Feeds, RepeatedDefinitionListsEachFieldOnce)
{
    const char scenario[] =
        "command jobs\n"
        "    send client-FstatInfo specdef=\"Job;code:101;rq;;Status;code:102;;User;code:103;;"
        "Date;code:104;type:date;;Description;code:105;type:text;;\" Job=j1 Status=open "
        "User=ann Date=\"2024/01/02 10:00:00\" Description=one\n"
        "    send client-FstatInfo specdef=\"Job;code:101;rq;;Status;code:102;;User;code:103;;"
        "Date;code:104;type:date;;Description;code:105;type:text;;\" Job=j2 Status=open "
        "User=bob Date=\"2024/01/03 10:00:00\" Description=two\n";
    ASSERT_TRUE(Start(scenario));
    Feed f = Read("/@md=d@//depot/?ac=165");
    for (auto &d : f.All("item.description")) {
        size_t first = d.find("<b>Status: </b>");
        ASSERT_NE(first, std::string::npos) << d;
        EXPECT_EQ(d.find("<b>Status: </b>", first + 1), std::string::npos) << d;
    }
    EXPECT_EQ(f.All("item.title").size(), 2u);
}

// --- the feeds of one user ---------------------------------------------------

TEST_F(Feeds, JobViewFeed)
{
    ASSERT_TRUE(StartFeeds(kFixture));
    Feed f = Read("/alice?ac=166");
    EXPECT_EQ(f.Get("channel.title"), "JobView for alice");
    EXPECT_EQ(f.All("item.title").size(), 2u);
    std::string link = f.Get("channel.link");
    EXPECT_NE(link.find("?ac=107&mx=25&ft=status%3Dopen"), std::string::npos) << link;
    // Nobody watched: a feed with no item, still a whole answer.
    Feed none = Read("/carol?ac=166");
    EXPECT_EQ(none.Get("channel.title"), "JobView for carol");
    EXPECT_TRUE(none.All("item.title").empty());
    EXPECT_EQ(CommandArgs("jobs"), (std::vector<std::string>{"-m 25 -e status=open -l -r"}));
    EXPECT_EQ(CommandArgs("user"), (std::vector<std::string>{"-o alice", "-o carol"}));
}

TEST_F(Feeds, ReviewsFeedCountsByPaths)
{
    ASSERT_TRUE(StartFeeds(kFixture, {"-a", "-u", "alice"}));
    Feed alice = Read("/alice?ac=167");
    EXPECT_EQ(alice.Get("channel.title"), "Reviews for alice");
    EXPECT_EQ(alice.All("item.title").size(), 2u);
    // The line that leaves a folder out never reaches the server.
    Feed bob = Read("/bob?ac=167");
    EXPECT_EQ(bob.Get("channel.title"), "Reviews for bob");
    Feed carol = Read("/carol?ac=167");
    EXPECT_TRUE(carol.All("item.title").empty());
    Feed self = Read("/?ac=167");
    EXPECT_EQ(self.Get("channel.title"), "Reviews for alice");
    Feed flag = Read("/-o?ac=167");
    EXPECT_EQ(flag.All("item.title"), (std::vector<std::string>{"Error: Invalid user name."}));
    // Four lines, one of them leaving a folder out: 60 / 4.
    EXPECT_EQ(CommandArgs("changes"),
              (std::vector<std::string>{"-m 60 -s submitted //depot/proj/...",
                                        "-m 15 -s submitted //depot/a/... //depot/b/... "
                                        "//depot/c/...",
                                        "-m 60 -s submitted //depot/proj/..."}));
    EXPECT_EQ(CommandArgs("user"), (std::vector<std::string>{"-o alice", "-o bob", "-o carol", "-o"}));
}

// A line that leaves a folder out: a changelist whose files all lie
// there is not listed; one with a file elsewhere under the reviews is.
TEST_F(Feeds, ReviewsFeedLeavesOutExcludedFolders)
{
    std::string fixture = std::string(kFixture) +
                          "change 4 submitted user=alice client=ws time=1704366000 "
                          "desc=\"Only secret.\\n\"\n"
                          "    add //depot/a/secret/s1.txt content=\"s\\n\"\n"
                          "change 5 submitted user=alice client=ws time=1704452400 "
                          "desc=\"Secret and b.\\n\"\n"
                          "    add //depot/a/secret/s2.txt content=\"s\\n\"\n"
                          "    add //depot/b/b1.txt content=\"b\\n\"\n"
                          "change 6 submitted user=alice client=ws time=1704538800 "
                          "desc=\"Open a.\\n\"\n"
                          "    add //depot/a/open.txt content=\"o\\n\"\n"
                          "user dora email=d@example.com name=Dora update=1704103200 "
                          "access=1704103200\n"
                          "    review //depot/a/...\n"
                          "    review -//depot/a/secret/...\n"
                          "    review //depot/a/secret/kept/...\n"
                          "change 7 submitted user=alice client=ws time=1704625200 "
                          "desc=\"Kept again.\\n\"\n"
                          "    add //depot/a/secret/kept/k.txt content=\"k\\n\"\n";
    ASSERT_TRUE(StartFeeds(fixture));
    Feed bob = Read("/bob?ac=167");
    EXPECT_EQ(bob.All("item.title"),
              (std::vector<std::string>{"Change - 6: Open a.", "Change - 5: Secret and b."}));
    // A later line takes back part of what an earlier one left out; a
    // changelist with no file under the lines kept (5: b is not among
    // dora's reviews) is not listed.
    Feed dora = Read("/dora?ac=167");
    EXPECT_EQ(dora.All("item.title"),
              (std::vector<std::string>{"Change - 7: Kept again.", "Change - 6: Open a."}));
    // No word of "changes" begins with "-" but its flags.
    auto changes = CommandArgs("changes");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], "-m 15 -s submitted //depot/a/... //depot/b/... //depot/c/...");
    EXPECT_EQ(changes[1], "-m 20 -s submitted //depot/a/... //depot/a/secret/kept/...");
}

// Under -s h a browser on another host gets no integrated changelists or
// fixes through the feeds, as on the list pages; this host's browser does.
TEST_F(Feeds, NoBranchHistoryForRemoteBrowsers)
{
    ASSERT_TRUE(StartFeeds(kFixture, {"-a", "-s", "h"}));
    const std::string changes = "/@md=d@//depot/proj/?ac=164&fl=-i";
    const std::string jobs = "/@md=d@//depot/proj/?ac=165&jin=1";
    for (const std::string &target : {changes, jobs}) {
        HttpAnswer remote = GetFrom("127.0.0.2", target);
        EXPECT_EQ(remote.status, 200) << remote.raw;
        HttpAnswer local = Get(target);
        EXPECT_EQ(local.status, 200) << local.raw;
    }
    auto describes = CommandArgs("describe");
    std::vector<std::string> flags;
    for (auto &d : describes)
        flags.push_back(d.substr(0, 3));
    // The remote feed's two items, then the local feed's.
    EXPECT_EQ(flags, (std::vector<std::string>{"-s ", "-s ", "-i ", "-i "}));
    EXPECT_EQ(CommandArgs("jobs"), (std::vector<std::string>{"-r -l", "-r -i -l //depot/proj/..."}));
}

// The feed of a path that ends in "...", as the submitted list of
// "//depot/..." links it, and typed paths joined by " | ".
TEST_F(Feeds, DotsPathAndTypedSeveralPaths)
{
    ASSERT_TRUE(StartFeeds(kFixture));
    HttpAnswer list = Get("/@md=d@//depot/...?ac=43");
    ASSERT_EQ(list.status, 200) << list.raw;
    size_t rss = list.body.find("application/rss+xml");
    ASSERT_NE(rss, std::string::npos) << list.body;
    size_t href = list.body.find("href=\"", rss) + 6;
    std::string link = list.body.substr(href, list.body.find('"', href) - href);
    for (size_t at; (at = link.find("&amp;")) != std::string::npos;)
        link.replace(at, 5, "&");
    ASSERT_EQ(link.compare(0, 7, "?ac=164"), 0) << link;
    Feed f = Read("/@md=d@//depot/..." + link);
    EXPECT_EQ(f.Get("channel.title"), "//depot/... - (Last 125 Changes)");
    EXPECT_EQ(f.All("item.title").size(), 3u);

    for (const char *bar : {"%20%7C%20", "%20|%20"}) {
        Feed two = Read(std::string("/@md=d@//depot/proj/...") + bar + "//depot/other/...?ac=164");
        EXPECT_EQ(two.Get("channel.title"),
                  "//depot/proj/... | //depot/other/... - (Last 125 Changes)");
        EXPECT_EQ(two.All("item.title").size(), 3u);
    }
    // A first path with one "/": the address loses a slash of the second
    // path, which still reaches the server with its own two.
    Feed one = Read("/depot/proj/...%20%7C%20//depot/other/...?ac=164");
    EXPECT_EQ(one.All("item.title").size(), 3u);
    auto args = CommandArgs("changes");
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[1], "-m 125 -s submitted //depot/...");
    EXPECT_EQ(args[2], "-m 125 -s submitted //depot/proj/... //depot/other/...");
    EXPECT_EQ(args[3], args[2]);
    EXPECT_EQ(args[4], args[2]);
}

TEST_F(Feeds, HostileUserNamesStayText)
{
    ASSERT_TRUE(StartFeeds(kFixture));
    Feed f = Read("/%3Co'neil%3E?ac=167");
    EXPECT_EQ(f.Get("channel.title"), "Reviews for <o'neil>");
    Feed jobs = Read("/@md=d@//depot/?ac=165&ft=user=%3Co'neil%3E");
    EXPECT_EQ(jobs.Get("channel.title"), "Jobs - (user=<o'neil>) - All");
    EXPECT_EQ(jobs.All("item.author"), (std::vector<std::string>{"<o'neil>@<o'neil>.eml"}));
}

} // namespace
