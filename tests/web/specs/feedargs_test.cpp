// The feeds' URL values (changes, jobs, a user's JobView and reviews)
// turned into the arguments of "changes", "describe", "jobs" and "user",
// for a local and a remote browser, and the values that -s h changes with
// and without it: each row gives exactly the arguments the model server
// received, and the feed holds exactly the items of that answer. One
// model server and one q9web (per set of -s letters) serve the table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/web/argtable.h"
#include "tests/web/specs/specpagefixture.h"

namespace {

// The spec pages' depot (alice's JobView is status=open, her review path
// //depot/main/...), with job1 fixed by change 1 (the main line, which
// change 2 branched into rel), job2 by change 2 and job3 by none.
std::string Fixture()
{
    return std::string(kSpecPagesDepot) +
           "job job1 Status=closed User=alice Date=\"2011/02/01 10:00:00\" Description=\"J1.\\n\"\n"
           "job job2 Status=open User=bob Date=\"2011/02/01 10:00:00\" Description=\"J2.\\n\"\n"
           "job job3 Status=open User=alice Date=\"2011/02/01 10:00:00\" Description=\"J3.\\n\"\n"
           "fix job1 change=1 status=closed\n"
           "fix job2 change=2 status=open\n";
}

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

struct Value {
    const char *target;
    std::vector<std::string> commands;
    // The commands with branching history hidden (-s h, remote browser);
    // empty when the rule changes nothing.
    std::vector<std::string> hidden;
    // The items' titles begin with these, in order ("Change - 2:", "Job: job2:").
    std::vector<std::string> items, hiddenItems;
};

// From the feeds' rules: the changes feed asks "changes" for "-m" (mx, or
// 125 without it or when negative; 0 asks for 1), "-c" cl and "-u" u,
// "-s submitted" and the path ("//" with al, the pattern part, the range)
// unless it is "//...", then "describe" of each change with "-i" first
// for fl "-i" (not for a remote browser under -s h) and "-s". The jobs
// feed asks "jobs" for "-m" mx, "-e" ft, "-r" without jasc, "-i" for jin
// (not for a remote browser under -s h), "-l", and the path with jfp or
// an allowed jin. A user's JobView feed reads "user -o" and asks "jobs
// -m 25 -e" the JobView "-l -r"; the reviews feed "changes" with 60 for
// one review path.
const Value kValues[] = {
    {"/@md=d@//depot/rel/?ac=164",
     {"changes -m 125 -s submitted //depot/rel/...", "describe -s 2"},
     {},
     {"Change - 2:"},
     {}},
    {"/@md=d@//depot/rel/?ac=164&fl=-i",
     {"changes -m 125 -s submitted //depot/rel/...", "describe -i -s 2"},
     {"changes -m 125 -s submitted //depot/rel/...", "describe -s 2"},
     {"Change - 2:"},
     {"Change - 2:"}},
    {"/@md=d@//depot/main/?ac=164&mx=1",
     {"changes -m 1 -s submitted //depot/main/...", "describe -s 3"},
     {},
     {"Change - 3:"},
     {}},
    {"/@md=d@//depot/main/?ac=164&mx=0",
     {"changes -m 1 -s submitted //depot/main/...", "describe -s 3"},
     {},
     {"Change - 3:"},
     {}},
    {"/@md=d@//depot/main/?ac=164&mx=-5",
     {"changes -m 125 -s submitted //depot/main/...", "describe -s 3", "describe -s 1"},
     {},
     {"Change - 3:", "Change - 1:"},
     {}},
    {"/@md=d@//depot/main/?ac=164&u=alice&cl=alice-ws",
     {"changes -m 125 -c alice-ws -u alice -s submitted //depot/main/...", "describe -s 3",
      "describe -s 1"},
     {},
     {"Change - 3:", "Change - 1:"},
     {}},
    {"/@md=d@//depot/main/?ac=164&u=bob",
     {"changes -m 125 -u bob -s submitted //depot/main/..."},
     {},
     {},
     {}},
    {"/@md=d@//depot/main/a.txt?ac=164&al=y",
     {"changes -m 125 -s submitted", "describe -s 3", "describe -s 2", "describe -s 1"},
     {},
     {"Change - 3:", "Change - 2:", "Change - 1:"},
     {}},
    {"/@md=d@//depot/main/?ac=164&rev1=2&rev2=3",
     {"changes -m 125 -s submitted //depot/main/...#2,3", "describe -s 3"},
     {},
     {"Change - 3:"},
     {}},
    {"/@md=d@//depot/main/?ac=164&sr=2",
     {"changes -m 125 -s submitted //depot/main/...@2", "describe -s 1"},
     {},
     {"Change - 1:"},
     {}},
    {"/@md=d&pat=*.bin&is=y@//depot/?ac=164",
     {"changes -m 125 -s submitted //depot/.../*.bin", "describe -s 2", "describe -s 1"},
     {},
     {"Change - 2:", "Change - 1:"},
     {}},
    // The jobs feed.
    {"/@md=d@//depot/?ac=165", {"jobs -r -l"}, {}, {"Job: job3:", "Job: job2:", "Job: job1:"}, {}},
    {"/@md=d@//depot/?ac=165&mx=1&ft=status=open",
     {"jobs -m 1 -e status=open -r -l"},
     {},
     {"Job: job3:"},
     {}},
    {"/@md=d@//depot/?ac=165&jasc=1&mx=",
     {"jobs -l"},
     {},
     {"Job: job1:", "Job: job2:", "Job: job3:"},
     {}},
    {"/@md=d@//depot/rel/?ac=165&jfp=1", {"jobs -r -l //depot/rel/..."}, {}, {"Job: job2:"}, {}},
    {"/@md=d@//depot/rel/?ac=165&jin=1",
     {"jobs -r -i -l //depot/rel/..."},
     {"jobs -r -l"},
     {"Job: job2:", "Job: job1:"},
     {"Job: job3:", "Job: job2:", "Job: job1:"}},
    {"/@md=d@//depot/rel/?ac=165&jin=1&jfp=1",
     {"jobs -r -i -l //depot/rel/..."},
     {"jobs -r -l //depot/rel/..."},
     {"Job: job2:", "Job: job1:"},
     {"Job: job2:"}},
    // A user's feeds.
    {"/alice?ac=166",
     {"user -o alice", "jobs -m 25 -e status=open -l -r"},
     {},
     {"Job: job3:", "Job: job2:"},
     {}},
    {"/alice?ac=167",
     {"user -o alice", "changes -m 60 -s submitted //depot/main/...", "describe -s 3",
      "describe -s 1"},
     {},
     {"Change - 3:", "Change - 1:"},
     {}},
    {"/?ac=167",
     {"user -o", "changes -m 60 -s submitted //depot/main/...", "describe -s 3", "describe -s 1"},
     {},
     {"Change - 3:", "Change - 1:"},
     {}},
};

// The titles of the feed's items, in order.
std::vector<std::string> ItemTitles(const std::string &feed)
{
    std::vector<std::string> out;
    for (size_t at = feed.find("<item>"); at != std::string::npos;
         at = feed.find("<item>", at + 1)) {
        size_t title = feed.find("<title>", at);
        if (title == std::string::npos)
            break;
        title += 7;
        out.push_back(feed.substr(title, feed.find("</title>", title) - title));
    }
    return out;
}

class FeedArgs : public ArgTable {};

TEST_F(FeedArgs, EveryValueForEveryBrowserWithAndWithoutTheBranchRule)
{
    ASSERT_TRUE(StartTable(Fixture(), kAsAlice));
    for (const char *flags : {"", "h"}) {
        if (*flags) {
            ASSERT_TRUE(RestartWeb({"-a", "-u", "alice", "-c", "alice-ws", "-s", flags}));
        }
        for (bool remote : {false, true}) {
            for (const Value &v : kValues) {
                if (*flags && v.hidden.empty())
                    continue;
                bool hidden = remote && *flags;
                std::string name = RowName(v.target, remote, flags);
                HttpAnswer a = Fetch(v.target, remote);
                EXPECT_EQ(a.status, 200) << name << "\n" << a.raw;
                std::vector<std::string> titles = ItemTitles(a.body);
                const std::vector<std::string> &items = hidden ? v.hiddenItems : v.items;
                EXPECT_EQ(titles.size(), items.size()) << name << "\n" << a.body;
                for (size_t i = 0; i < titles.size() && i < items.size(); ++i)
                    EXPECT_EQ(titles[i].compare(0, items[i].size(), items[i]), 0)
                        << name << ": " << titles[i];
                EndRow(name, hidden ? v.hidden : v.commands);
            }
        }
    }
    CheckRows({"changes", "describe", "jobs", "user"});
}

// A path piece typed with a leading "-" (an exclusion "-//x", or a flag
// such as "-m") on the changes feed and on the list of submitted
// changelists reaches the server as a depot path that names nothing:
// after the command's own flags no argument begins with "-".
TEST_F(FeedArgs, TypedPiecesNeverReachTheServerAsFlags)
{
    const std::vector<std::string> kMainLine = {"Change - 3:", "Change - 1:"};
    struct Row {
        const char *target;
        const char *changes;
        // A feed's items (the titles begin with these); none for the list.
        std::vector<std::string> items;
    } rows[] = {
        {"/@md=d@//depot/main/...%20%7C%20-//depot/rel/...?ac=164",
         "changes -m 125 -s submitted //depot/main/... //-//depot/rel/...", kMainLine},
        {"/@md=d@//depot/main/...%20%7C%20-//depot/rel/?ac=43",
         "changes -s submitted -l //depot/main/... //-//depot/rel/...",
         {}},
        {"/@md=d@-//depot/rel/?ac=164", "changes -m 125 -s submitted //-/depot/rel/...", {}},
        {"/@md=d@-//depot/rel/?ac=43", "changes -s submitted -l //-/depot/rel/...", {}},
        {"/@md=d&pat=//depot/main/...%20%7C%20-//depot/rel/...@//depot/?ac=164&al=y",
         "changes -m 125 -s submitted //depot/main/... //-//depot/rel/...", kMainLine},
        {"/@md=d&pat=//depot/main/...%20%7C%20-m@//depot/?ac=164&al=y",
         "changes -m 125 -s submitted //depot/main/... //-m", kMainLine},
        {"/@md=d&pat=-//depot/rel/...@//depot/?ac=164&al=y",
         "changes -m 125 -s submitted //-//depot/rel/...",
         {}},
    };
    ASSERT_TRUE(StartTable(Fixture(), kAsAlice));
    for (const Row &r : rows) {
        std::string page = Page(r.target);
        if (Has(r.target, "ac=164")) {
            // The piece names nothing: it never widens the answer.
            std::vector<std::string> titles = ItemTitles(page);
            EXPECT_EQ(titles.size(), r.items.size()) << r.target << "\n" << page;
            for (size_t i = 0; i < titles.size() && i < r.items.size(); ++i)
                EXPECT_EQ(titles[i].compare(0, r.items[i].size(), r.items[i]), 0)
                    << r.target << ": " << titles[i];
        }
        EndRow(r.target, {r.changes});
    }
    std::vector<std::vector<std::string>> got = RowCommands({"changes"});
    ASSERT_EQ(got.size(), sizeof rows / sizeof rows[0]);
    const std::set<std::string> ownFlags = {"-m", "-s", "-l", "-i", "-c", "-u"};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], std::vector<std::string>{rows[i].changes}) << rows[i].target;
        for (const std::string &command : got[i])
            for (size_t at = command.find(" -"); at != std::string::npos;
                 at = command.find(" -", at + 1)) {
                std::string word = command.substr(at + 1, command.find(' ', at + 1) - at - 1);
                EXPECT_TRUE(ownFlags.count(word)) << rows[i].target << ": " << command;
            }
    }
}
} // namespace

namespace {

// The text of each <link> of a feed, its character references read back
// as an XML reader reads them.
std::vector<std::string> FeedLinks(const std::string &feed)
{
    std::vector<std::string> out;
    for (size_t at = feed.find("<link>"); at != std::string::npos;
         at = feed.find("<link>", at + 1)) {
        size_t start = at + 6, end = feed.find("</link>", start);
        if (end == std::string::npos)
            break;
        std::string raw = feed.substr(start, end - start), text;
        for (size_t i = 0; i < raw.size(); ++i) {
            size_t semi = raw.find(';', i);
            if (raw[i] != '&' || semi == std::string::npos) {
                text += raw[i];
                continue;
            }
            std::string ref = raw.substr(i + 1, semi - i - 1);
            if (ref.compare(0, 2, "#x") == 0)
                text += (char)std::stoi(ref.substr(2), nullptr, 16);
            else if (ref[0] == '#')
                text += (char)std::stoi(ref.substr(1));
            else
                text += ref == "amp"    ? '&'
                        : ref == "lt"   ? '<'
                        : ref == "gt"   ? '>'
                        : ref == "quot" ? '"'
                                        : '\'';
            i = semi;
        }
        out.push_back(text);
    }
    return out;
}

// A byte a feed reader may end an address at, or that a URL does not hold
// as it is.
bool UnsafeInAddress(unsigned char c)
{
    return c <= ' ' || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\';
}

// Each feed over two paths joined by " | ", and what the list its channel
// link opens asks the server (null: the link is not followed).
struct SeveralPathsFeed {
    const char *target;
    size_t items;
    const char *channelCommand;
};

// Links of a feed over several paths are percent-encoded whole: no blank
// of the " | " between the paths stands raw in them, and read back they
// name the paths. The channel link, followed as a feed reader follows it,
// opens the list over both paths.
TEST_F(FeedArgs, LinksOverSeveralPathsHoldNoRawBlank)
{
    const SeveralPathsFeed feeds[] = {
        {"/@md=d@//depot/main/...%20%7C%20//depot/rel/?ac=164", 3,
         "changes -m 125 -s submitted -l //depot/main/... //depot/rel/..."},
        {"/@md=d@//depot/main/...%20%7C%20//depot/rel/?ac=165&jfp=1", 2,
         "jobs -r //depot/main/... //depot/rel/..."},
        // bob has no job view: the feed of none, whose link is the page's.
        {"/@md=d&cd=//depot/main/...%20%7C%20//depot/rel/@bob?ac=166", 0, nullptr},
    };
    ASSERT_TRUE(StartTable(Fixture(), kAsAlice));
    for (const SeveralPathsFeed &f : feeds) {
        HttpAnswer a = Fetch(f.target, false);
        ASSERT_EQ(a.status, 200) << f.target << "\n" << a.raw;
        std::vector<std::string> links = FeedLinks(a.body);
        // The channel's link and one link an item.
        ASSERT_EQ(links.size(), f.items + 1) << f.target << "\n" << a.body;
        for (const std::string &link : links) {
            for (unsigned char c : link)
                EXPECT_FALSE(UnsafeInAddress(c))
                    << f.target << ": byte " << (int)c << " in " << link;
            EXPECT_TRUE(Has(PercentDecoded(link), "//depot/main/... | //depot/rel/"))
                << f.target << ": " << link;
        }
        EndRow();
        if (!f.channelCommand)
            continue;
        Page(PathOf(links[0]));
        EndRow();
    }
    std::vector<std::vector<std::string>> got = RowCommands({"changes", "jobs"});
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[1], std::vector<std::string>{feeds[0].channelCommand});
    EXPECT_EQ(got[3], std::vector<std::string>{feeds[1].channelCommand});
}

// A unicode server's feed over a folder whose name is not ASCII: the
// links carry the name's bytes percent-encoded, so that they hold ASCII
// alone, and read back they name the folder.
TEST_F(FeedArgs, LinksOfAUnicodeServerHoldAsciiAlone)
{
    const std::string folder = "//depot/caf\xc3\xa9/";
    ASSERT_TRUE(StartTable("unicode\n" + Fixture() +
                               "change 4 submitted user=alice client=alice-ws time=1296700000 "
                               "desc=\"C.\\n\"\n"
                               "    add //depot/caf\xc3\xa9/x.txt content=\"x\\n\"\n",
                           {"-a", "-u", "alice", "-c", "alice-ws", "-C", "utf8"}));
    for (const char *feed : {"?ac=164", "?ac=165&jfp=1"}) {
        std::string target = "/@md=d@//depot/caf%C3%A9/" + std::string(feed);
        HttpAnswer a = Fetch(target, false);
        ASSERT_EQ(a.status, 200) << target << "\n" << a.raw;
        std::vector<std::string> links = FeedLinks(a.body);
        ASSERT_FALSE(links.empty()) << target << "\n" << a.body;
        for (const std::string &link : links) {
            for (unsigned char c : link)
                EXPECT_FALSE(UnsafeInAddress(c)) << target << ": byte " << (int)c << " in " << link;
            EXPECT_TRUE(Has(PercentDecoded(link), folder)) << target << ": " << link;
        }
    }
}

} // namespace
