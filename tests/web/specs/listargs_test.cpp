// The list pages' URL values and filters (submitted and pending
// changelists, jobs, labels, branches, clients, users) turned into the
// arguments of their commands, for a local and a remote browser, and the
// values that -s h (no branching history for remote browsers) changes
// with and without it: each row gives exactly the arguments the model
// server received, and the list holds exactly the rows of that answer
// that its filters keep; -s x hides the e-mail addresses of the user list
// from remote browsers. One model server and one q9web (per set of -s
// letters) serve each table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/web/argtable.h"
#include "tests/web/specs/specpagefixture.h"

namespace {

// The spec pages' depot, with jobs: job1 fixed by change 1 (the main line,
// integrated into rel by change 2), job2 by change 2 (rel), job3 by none;
// and alice's pending changelists 4 (alice-ws) and 5 (bob-ws is bob's).
std::string Fixture()
{
    return std::string(kSpecPagesDepot) +
           "change 4 pending user=alice client=alice-ws time=1296604800 desc=\"Mine.\\n\"\n"
           "change 5 pending user=bob client=bob-ws time=1296604800 desc=\"His.\\n\"\n"
           "job job1 Status=closed User=alice Date=\"2011/02/01 10:00:00\" Description=\"J1.\\n\"\n"
           "job job2 Status=open User=bob Date=\"2011/02/01 10:00:00\" Description=\"J2.\\n\"\n"
           "job job3 Status=open User=alice Date=\"2011/02/01 10:00:00\" Description=\"J3.\\n\"\n"
           "fix job1 change=1 status=closed\n"
           "fix job2 change=2 status=open\n";
}

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

// The link of a listed changelist, job, label, branch, client or user.
std::string ChangeRow(const std::string &n) { return "@/" + n + "?ac=10\">" + n + "</a>"; }
std::string JobRow(const std::string &j) { return "@/" + j + "?ac=111\">" + j + "</a>"; }
std::string SpecRow(const std::string &name, int ac)
{
    return "?ac=" + std::to_string(ac) + "\">" + name + "</a>";
}

struct Value {
    const char *target;
    const char *command; // the listing command
    // The same with branching history hidden (-s h, remote browser); null
    // when the rule changes nothing.
    const char *hidden;
    std::vector<std::string> rows, notRows;
    // The rows when branching history is hidden (empty: as rows).
    std::vector<std::string> hiddenRows, hiddenNotRows;
};

// From the list pages' rules: "changes" with "-i" for fl "-i" (not for a
// remote browser under -s h), "-m" mx, "-s submitted", "-u" u, "-c" cl,
// "-l", then the path: "//" with al, else the object path, with "..."
// (or ".../" and the pattern with is, or the pattern) unless the page is
// a file's, and "#rev1[,rev2]" or "@sr[,sr2]" (the state's sr without a
// query sr); "//..." gives no path. "jobs": "-m" mx, "-e" ft, "-r"
// without jasc, "-i" for jin (not for a remote browser under -s h), the
// folder and "..." (the file itself when the state names one) for jin or
// jfp. The spec lists ask for every spec ("labels" with the path for 127)
// and filter the rows themselves; the pending list asks for every
// pending changelist.
const Value kChangeValues[] = {
    // Submitted changelists.
    {"/@md=d@//depot/rel/?ac=43",
     "changes -s submitted -l //depot/rel/...",
     nullptr,
     {ChangeRow("2")},
     {ChangeRow("1"), ChangeRow("3")},
     {},
     {}},
    {"/@md=d@//depot/rel/?ac=43&fl=-i",
     "changes -i -s submitted -l //depot/rel/...",
     "changes -s submitted -l //depot/rel/...",
     {ChangeRow("2"), ChangeRow("1")},
     {ChangeRow("3")},
     {ChangeRow("2")},
     {ChangeRow("1")}},
    {"/@md=d@//depot/rel/?ac=43&fl=-x",
     "changes -s submitted -l //depot/rel/...",
     nullptr,
     {ChangeRow("2")},
     {ChangeRow("1")},
     {},
     {}},
    {"/@md=d@//depot/?ac=43&mx=2",
     "changes -m 2 -s submitted -l //depot/...",
     nullptr,
     {ChangeRow("3"), ChangeRow("2")},
     {ChangeRow("1")},
     {},
     {}},
    {"/@md=d@//depot/?ac=43&u=bob&cl=alice-ws",
     "changes -s submitted -u bob -c alice-ws -l //depot/...",
     nullptr,
     {},
     {ChangeRow("1"), ChangeRow("2"), ChangeRow("3")},
     {},
     {}},
    {"/@md=d@//depot/?ac=43&u=alice&mx=1",
     "changes -m 1 -s submitted -u alice -l //depot/...",
     nullptr,
     {ChangeRow("3")},
     {ChangeRow("2")},
     {},
     {}},
    {"/@md=d@//depot/main/a.txt?ac=69&al=y",
     "changes -s submitted -l",
     nullptr,
     {ChangeRow("1"), ChangeRow("2"), ChangeRow("3")},
     {},
     {},
     {}},
    {"/@md=d@//depot/main/b.bin?ac=69",
     "changes -s submitted -l //depot/main/b.bin",
     nullptr,
     {ChangeRow("1")},
     {ChangeRow("3")},
     {},
     {}},
    {"/@md=d@//depot/main/?ac=43&rev1=2&rev2=3",
     "changes -s submitted -l //depot/main/...#2,3",
     nullptr,
     {ChangeRow("3")},
     {ChangeRow("1")},
     {},
     {}},
    {"/@md=d@//depot/main/?ac=43&sr=2",
     "changes -s submitted -l //depot/main/...@2",
     nullptr,
     {ChangeRow("1")},
     {ChangeRow("3")},
     {},
     {}},
    {"/@md=d&sr=1@//depot/?ac=43",
     "changes -s submitted -l //depot/...@1",
     nullptr,
     {ChangeRow("1")},
     {ChangeRow("2"), ChangeRow("3")},
     {},
     {}},
    {"/@md=d&pat=*.bin&is=y@//depot/?ac=43",
     "changes -s submitted -l //depot/.../*.bin",
     nullptr,
     {ChangeRow("1"), ChangeRow("2")},
     {ChangeRow("3")},
     {},
     {}},
    // Pending changelists of this client.
    {"/@md=d@//depot/?ac=74",
     "changes -s pending",
     nullptr,
     {"arg=4\">4</a>"},
     {"arg=5\""},
     {},
     {}},
    // Jobs.
    {"/@md=d@//depot/?ac=107",
     "jobs -r",
     nullptr,
     {JobRow("job1"), JobRow("job2"), JobRow("job3")},
     {},
     {},
     {}},
    {"/@md=d@//depot/?ac=107&mx=2&jasc=1",
     "jobs -m 2",
     nullptr,
     {JobRow("job1"), JobRow("job2")},
     {JobRow("job3")},
     {},
     {}},
    {"/@md=d@//depot/?ac=107&mx=&ft=status=open",
     "jobs -e status=open -r",
     nullptr,
     {JobRow("job2"), JobRow("job3")},
     {JobRow("job1")},
     {},
     {}},
    {"/@md=d@//depot/rel/?ac=107&jfp=1",
     "jobs -r //depot/rel/...",
     nullptr,
     {JobRow("job2")},
     {JobRow("job1"), JobRow("job3")},
     {},
     {}},
    {"/@md=d@//depot/rel/?ac=107&jin=1",
     "jobs -r -i //depot/rel/...",
     "jobs -r",
     {JobRow("job1"), JobRow("job2")},
     {JobRow("job3")},
     {JobRow("job1"), JobRow("job2"), JobRow("job3")},
     {}},
    {"/@md=d@//depot/rel/?ac=107&jin=1&jfp=1",
     "jobs -r -i //depot/rel/...",
     "jobs -r //depot/rel/...",
     {JobRow("job1"), JobRow("job2")},
     {JobRow("job3")},
     {JobRow("job2")},
     {JobRow("job1")}},
    {"/@md=d&cdf=//depot/rel/a.txt@//depot/rel/a.txt?ac=107&jfp=1",
     "jobs -r //depot/rel/a.txt",
     nullptr,
     {JobRow("job2")},
     {JobRow("job1")},
     {},
     {}},
};

// No -s rule changes what these lists ask for.
const Value kSpecValues[] = {
    // The spec lists and their filters.
    {"/@md=d@//depot/?ac=77",
     "labels",
     nullptr,
     {SpecRow("v1", 16), SpecRow("open", 16)},
     {},
     {},
     {}},
    {"/@md=d@//depot/?ac=77&lnm=v&low=alice",
     "labels",
     nullptr,
     {SpecRow("v1", 16)},
     {SpecRow("open", 16)},
     {},
     {}},
    {"/@md=d@//depot/main/?ac=127",
     "labels //depot/main/...",
     nullptr,
     {SpecRow("v1", 16)},
     {SpecRow("open", 16)},
     {},
     {}},
    {"/@md=d&cdf=//depot/main/b.bin@//depot/main/?ac=127",
     "labels //depot/main/b.bin",
     nullptr,
     {SpecRow("v1", 16)},
     {SpecRow("open", 16)},
     {},
     {}},
    {"/@md=d@//depot/?ac=82",
     "branches",
     nullptr,
     {SpecRow("rel", 14), SpecRow("same", 14)},
     {},
     {},
     {}},
    {"/@md=d@//depot/?ac=82&bnm=re&bdu=-2011/02/03",
     "branches",
     nullptr,
     {SpecRow("rel", 14)},
     {SpecRow("same", 14)},
     {},
     {}},
    {"/@md=d@//depot/?ac=82&bow=bob",
     "branches",
     nullptr,
     {SpecRow("same", 14)},
     {SpecRow("rel", 14)},
     {},
     {}},
    {"/@md=d@//depot/?ac=80&cnm=ws&cow=alice",
     "clients",
     nullptr,
     {SpecRow("alice-ws", 15), SpecRow("crlf-ws", 15)},
     {SpecRow("bob-ws", 15)},
     {},
     {}},
    {"/@md=d@//depot/?ac=80&cfl=1",
     "clients",
     nullptr,
     {SpecRow("alice-ws", 15)},
     {SpecRow("bob-ws", 15)},
     {},
     {}},
    {"/@md=d@//depot/?ac=81&unm=bo",
     "users",
     nullptr,
     {SpecRow("bob", 17)},
     {SpecRow("alice", 17)},
     {},
     {}},
};

class ListArgs : public ArgTable {
  protected:
    // Each value as a local and a remote browser, then, under each set of
    // -s letters, the values a rule changes (those with a hidden form).
    template <size_t N>
    void RunTable(const Value (&values)[N], const std::vector<const char *> &rules)
    {
        ASSERT_TRUE(StartTable(Fixture(), kAsAlice));
        std::vector<const char *> flagSets = {""};
        flagSets.insert(flagSets.end(), rules.begin(), rules.end());
        for (const char *flags : flagSets) {
            if (*flags) {
                ASSERT_TRUE(RestartWeb({"-a", "-u", "alice", "-c", "alice-ws", "-s", flags}));
            }
            for (bool remote : {false, true}) {
                for (const Value &v : values) {
                    if (*flags && !v.hidden)
                        continue;
                    bool hidden = remote && *flags && v.hidden;
                    std::string name = RowName(v.target, remote, flags);
                    std::string page = Page(v.target, remote);
                    for (const std::string &r : hidden ? v.hiddenRows : v.rows)
                        EXPECT_TRUE(Has(page, r)) << name << ": " << r << "\n" << page;
                    for (const std::string &r : hidden ? v.hiddenNotRows : v.notRows)
                        EXPECT_FALSE(Has(page, r)) << name << ": " << r << "\n" << page;
                    EndRow(name, {hidden ? v.hidden : v.command});
                }
            }
        }
        CheckRows({"changes", "jobs", "labels", "branches", "clients", "users"});
    }
};

TEST_F(ListArgs, ChangelistsAndJobsForEveryBrowserWithAndWithoutTheBranchRule)
{
    RunTable(kChangeValues, {"h"});
}

TEST_F(ListArgs, SpecListsForEveryBrowser) { RunTable(kSpecValues, {}); }

// The user list shows e-mail addresses except to a remote browser under
// -s x; the other lists show the same to every browser.
TEST_F(ListArgs, EmailAddressesHiddenFromRemoteBrowsersUnderTheRule)
{
    ASSERT_TRUE(StartTable(Fixture(), kAsAlice));
    for (const char *flags : {"", "x"}) {
        if (*flags) {
            ASSERT_TRUE(RestartWeb({"-a", "-u", "alice", "-c", "alice-ws", "-s", flags}));
        }
        for (bool remote : {false, true}) {
            std::string page = Page("/@md=d@//depot/?ac=81", remote);
            bool hidden = remote && *flags;
            EXPECT_EQ(Has(page, "alice@example.com"), !hidden) << remote << flags << "\n" << page;
            EXPECT_EQ(Has(page, "bob@example.com"), !hidden) << remote << flags;
            EXPECT_TRUE(Has(page, SpecRow("bob", 17))) << page;
            EndRow();
        }
    }
    auto got = RowCommands({"users"});
    ASSERT_EQ(got.size(), 4u);
    for (const auto &row : got)
        EXPECT_EQ(row, (std::vector<std::string>{"users"}));
}

} // namespace
