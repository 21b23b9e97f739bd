// The changes feed read back with an XML parser (feeditems.py): over
// several paths a server's answer that holds a changelist twice and out
// of time order gives every changelist once, newest first; and file names
// holding "<", "&", quotes and text that looks like a character reference
// come back from the feed, and from the list pages' DOM, as exactly the
// names the server holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/webharness.h"
#include "tests/web/formreader.h"

namespace {

// One value of a line of feeditems.py, its escapes undone.
std::string Unescaped(const std::string &value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            ++i;
            out += value[i] == 'n' ? '\n' : value[i];
        } else {
            out += value[i];
        }
    }
    return out;
}

// The items of a feed as the XML parser reads them.
struct Items {
    bool parsed = false;
    std::string report; // the parser's output
    std::vector<std::string> titles, links;
    // Per item, its description's links: href and text.
    std::vector<std::vector<std::pair<std::string, std::string>>> files;
};

Items ReadItems(const std::string &document)
{
    Items items;
    char path[] = "/tmp/q9items-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, document.data(), document.size()), (ssize_t)document.size());
    close(fd);
    std::string command = std::string("/usr/bin/python3 ") + Q9_SOURCE_DIR +
                          "/tests/web/specs/feeditems.py " + path;
    FILE *p = popen(command.c_str(), "r");
    EXPECT_NE(p, nullptr);
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        items.report.append(buf, n);
    items.parsed = p && pclose(p) == 0;
    unlink(path);
    size_t start = 0;
    while (start < items.report.size()) {
        size_t end = items.report.find('\n', start);
        std::string line = items.report.substr(start, end - start);
        start = end == std::string::npos ? items.report.size() : end + 1;
        size_t eq = line.find('=');
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "item.title") {
            items.titles.push_back(Unescaped(value));
            items.files.emplace_back();
        } else if (key == "item.link") {
            items.links.push_back(Unescaped(value));
        } else if (key == "item.file" && !items.files.empty()) {
            size_t bar = value.find('|');
            while (bar != std::string::npos && bar > 0 && value[bar - 1] == '\\')
                bar = value.find('|', bar + 1);
            items.files.back().emplace_back(Unescaped(value.substr(0, bar)),
                                            Unescaped(value.substr(bar + 1)));
        }
    }
    return items;
}

// The number of each item's title ("Change - 5: ..." gives "5").
std::vector<std::string> Numbers(const Items &items)
{
    std::vector<std::string> out;
    for (const std::string &t : items.titles) {
        size_t dash = t.find("- "), colon = t.find(':');
        out.push_back(dash == std::string::npos ? t : t.substr(dash + 2, colon - dash - 2));
    }
    return out;
}

// --- several paths: one item per changelist, newest first -------------------

// "changes" over two paths answered as a server answers it, path by path:
// each path's changelists newest first, change 3 under both, so that the
// answer as a whole holds 3 twice and is out of time order.
const char kTwoPaths[] =
    "command changes args -m 125 -s submitted //depot/a/... //depot/b/...\n"
    "    send client-FstatInfo change=5 time=1500000500 user=ann client=ws desc=five\n"
    "    send client-FstatInfo change=3 time=1500000300 user=ann client=ws desc=three\n"
    "    send client-FstatInfo change=1 time=1500000100 user=ann client=ws desc=one\n"
    "    send client-FstatInfo change=4 time=1500000400 user=bob client=ws desc=four\n"
    "    send client-FstatInfo change=3 time=1500000300 user=ann client=ws desc=three\n"
    "    send client-FstatInfo change=2 time=1500000200 user=bob client=ws desc=two\n"
    "command describe\n"
    "    send client-FstatInfo change=$arg1 time=1500000000 user=ann client=ws desc=d "
    "depotFile0=//depot/a/f.txt rev0=1 action0=edit\n";

class FeedOrder : public WebHarness {};

TEST_F(FeedOrder, SeveralPathsListEachChangelistOnceNewestFirst)
{
    ASSERT_TRUE(Start(kTwoPaths));
    HttpAnswer a = Get("/@md=d&pat=//depot/a/...%20%7C%20//depot/b/...@//?ac=164");
    ASSERT_EQ(a.status, 200) << a.raw;
    Items items = ReadItems(a.body);
    ASSERT_TRUE(items.parsed) << items.report << "\n" << a.body;
    EXPECT_EQ(Numbers(items), (std::vector<std::string>{"5", "4", "3", "2", "1"}))
        << items.report;
    // Each item's description was asked for once, in the order of the
    // items.
    EXPECT_EQ(CommandArgs("describe"),
              (std::vector<std::string>{"-s 5", "-s 4", "-s 3", "-s 2", "-s 1"}));
}

TEST_F(FeedOrder, OnePathKeepsTheServersOrder)
{
    // Without several paths the items are the server's records as sent:
    // the feed sorts and merges only what several paths gave.
    ASSERT_TRUE(Start("command changes args -m 125 -s submitted //depot/a/...\n"
                      "    send client-FstatInfo change=3 time=1500000300 user=ann client=ws "
                      "desc=three\n"
                      "    send client-FstatInfo change=4 time=1500000400 user=ann client=ws "
                      "desc=four\n"
                      "command describe\n"
                      "    send client-FstatInfo change=$arg1 time=1500000000 user=ann "
                      "client=ws desc=d\n"));
    HttpAnswer a = Get("/@md=d@//depot/a/?ac=164");
    ASSERT_EQ(a.status, 200) << a.raw;
    Items items = ReadItems(a.body);
    ASSERT_TRUE(items.parsed) << items.report;
    EXPECT_EQ(Numbers(items), (std::vector<std::string>{"3", "4"})) << items.report;
}

// --- names that markup would change ---------------------------------------

// Files whose names hold what HTML and XML must escape, and text that
// reads as a character reference once an escape is missing or doubled
// ("&amp", "&lt" and "&quot" are references to a browser even without
// their ";").
const char *const kNames[] = {
    "//depot/odd/<a>&\"b\"'c.txt",
    "//depot/odd/x&amp;y&lt;z.txt",
    "//depot/odd/q&quot;r.txt",
};

std::string Quoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text)
        out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

std::string OddDepot()
{
    std::string f = "level 33\n"
                    "security none\n"
                    "depot depot type=local desc=\"d\" time=1704103200\n"
                    "user alice email=a@example.com name=Alice update=1704103200 "
                    "access=1704103200\n"
                    "client alice-ws owner=alice host=\"\" root=ws update=1704103200 "
                    "access=1704103200\n"
                    "    view //depot/... //alice-ws/depot/...\n"
                    "change 1 submitted user=alice client=alice-ws time=1704106800 "
                    "desc=\"Odd names.\\n\"\n";
    for (const char *name : kNames)
        f += std::string("    add ") + Quoted(name) + " content=\"x\\n\"\n";
    return f;
}

class OddNames : public WebHarness {
  protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(server.StartModel(OddDepot(), &why)) << why;
        ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    }
};

TEST_F(OddNames, FeedItemsNameEachFileExactly)
{
    HttpAnswer a = Get("/@md=d@//depot/odd/?ac=164");
    ASSERT_EQ(a.status, 200) << a.raw;
    Items items = ReadItems(a.body);
    ASSERT_TRUE(items.parsed) << items.report << "\n" << a.body;
    ASSERT_EQ(items.files.size(), 1u) << items.report;
    std::vector<std::string> texts;
    for (const auto &file : items.files[0])
        texts.push_back(file.second);
    std::vector<std::string> names(std::begin(kNames), std::end(kNames));
    EXPECT_EQ(texts, names) << items.report;
}

// The links to a file's history (action 22) of the changelist page and
// of the folder page, as the browser's DOM holds them after the page was
// parsed: the text of each.
TEST_F(OddNames, ListPagesDomNamesEachFileExactly)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    // The folder page is parsed in the same browser from its own text.
    const std::string script =
        "(function(){"
        "function links(doc,tag,base){var out='';"
        "doc.querySelectorAll('a[href*=\"ac=22\"]').forEach(function(a){"
        "var h=new URL(a.getAttribute('href'),base).href;"
        "out+=tag+'\\t'+a.textContent+'\\t'+h+'\\n';});return out;}"
        "var x=new XMLHttpRequest();x.open('GET','/@md=d@//depot/odd/?ac=83',false);x.send();"
        "var folder=new DOMParser().parseFromString(x.responseText,'text/html');"
        "return links(document,'change',location.href)+"
        "links(folder,'folder',location.origin+'/@md=d@//depot/odd/?ac=83');})()";
    DevToolsPage page =
        DevToolsPage::Load(Url("/@md=d@/1?ac=10"), script, 180000, Url("/@md=d@//depot/?ac=83"));
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_TRUE(page.exceptions.empty()) << page.exceptions[0];
    // list, text, address
    std::vector<std::vector<std::string>> links;
    for (size_t at = 0; at < page.value.size();) {
        size_t end = page.value.find('\n', at);
        std::string line = page.value.substr(at, end - at);
        at = end == std::string::npos ? page.value.size() : end + 1;
        size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        links.push_back({line.substr(0, t1), line.substr(t1 + 1, t2 - t1 - 1), line.substr(t2 + 1)});
    }
    for (const char *list : {"change", "folder"}) {
        std::vector<std::string> texts;
        for (const auto &link : links)
            if (link[0] == list)
                texts.push_back(link[1]);
        std::vector<std::string> shown(std::begin(kNames), std::end(kNames));
        // The folder page names a file by its last component.
        if (std::string(list) == "folder")
            for (std::string &n : shown)
                n = n.substr(n.rfind('/') + 1);
        std::sort(texts.begin(), texts.end());
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(texts, shown) << list << "\n" << page.value;
    }
}

} // namespace
