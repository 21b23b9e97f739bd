// The feeds' URL values (changes, jobs, a user's JobView and reviews)
// turned into the arguments of "changes", "describe", "jobs" and "user",
// for a local and a remote browser, and the values that -s h changes with
// and without it: each row gives exactly the arguments the model server
// received, and the feed holds exactly the items of that answer. One
// model server and one q9web (per set of -s letters) serve the table.
#include <gtest/gtest.h>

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

} // namespace
