// The depot path of everything below an object path, as the lists by
// path (submitted changelists, jobs with fixes in the path) and their
// feeds send it: each page and feed over a folder, a path ending in
// "...", a wildcard and several paths, with the arguments the model
// server received and the rows of its answer. A pattern that names its
// own revision is listed at that revision once, whatever revision the
// page is of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/web/argtable.h"
#include "tests/web/specs/specpagefixture.h"

namespace {

// //depot/main/: top.txt (changes 1 and 7), src/a.c (1), src/b.h (2);
// //docs/guide/: four changes (3 to 6). Each job is fixed by one change:
// job1 by 7 (the top-level file), job2 by 1, job3 by 2, job4 by 4.
std::string Fixture()
{
    return "level 33\n"
           "security none\n"
           "depot depot type=local desc=\"d\\n\" time=1704103200\n"
           "depot docs type=local desc=\"d\\n\" time=1704103200\n"
           "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
           "client alice-ws owner=alice host=\"\" root=/ws/alice desc=\"w\\n\" "
           "update=1704103200 access=1704103200\n"
           "    view //depot/... //alice-ws/depot/...\n"
           "    view //docs/... //alice-ws/docs/...\n"
           "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"c1\\n\"\n"
           "    add //depot/main/top.txt content=\"t1\\n\"\n"
           "    add //depot/main/src/a.c content=\"a1\\n\"\n"
           "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"c2\\n\"\n"
           "    add //depot/main/src/b.h content=\"b1\\n\"\n"
           "change 3 submitted user=alice client=alice-ws time=1704114000 desc=\"c3\\n\"\n"
           "    add //docs/guide/guide.txt content=\"g1\\n\"\n"
           "change 4 submitted user=alice client=alice-ws time=1704117600 desc=\"c4\\n\"\n"
           "    edit //docs/guide/guide.txt content=\"g2\\n\"\n"
           "change 5 submitted user=alice client=alice-ws time=1704121200 desc=\"c5\\n\"\n"
           "    add //docs/guide/faq.txt content=\"f1\\n\"\n"
           "change 6 submitted user=alice client=alice-ws time=1704124800 desc=\"c6\\n\"\n"
           "    edit //docs/guide/faq.txt content=\"f2\\n\"\n"
           "change 7 submitted user=alice client=alice-ws time=1704128400 desc=\"c7\\n\"\n"
           "    edit //depot/main/top.txt content=\"t2\\n\"\n"
           "job job1 Status=open User=alice Date=\"2024/01/04 10:00:00\" Description=\"J1.\\n\"\n"
           "job job2 Status=open User=alice Date=\"2024/01/04 10:00:00\" Description=\"J2.\\n\"\n"
           "job job3 Status=open User=alice Date=\"2024/01/04 10:00:00\" Description=\"J3.\\n\"\n"
           "job job4 Status=open User=alice Date=\"2024/01/04 10:00:00\" Description=\"J4.\\n\"\n"
           "fix job1 change=7\n"
           "fix job2 change=1\n"
           "fix job3 change=2\n"
           "fix job4 change=4\n"
           "label rel owner=alice desc=\"R.\\n\" options=unlocked update=1704128400 "
           "access=1704128400\n"
           "    file //depot/main/src/a.c 1\n";
}

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

struct Object {
    const char *name;
    const char *object; // the object path of the address, URL-encoded
    // The path arguments every page and feed sends, joined by blanks.
    const char *paths;
    // The changelists and jobs of the server's answer.
    std::vector<std::string> changes, jobs;
};

const Object kObjects[] = {
    {"folder", "//depot/main/", "//depot/main/...", {"7", "2", "1"}, {"job3", "job2", "job1"}},
    {"ending in ...",
     "//depot/main/...",
     "//depot/main/...",
     {"7", "2", "1"},
     {"job3", "job2", "job1"}},
    {"another depot's, ending in ...",
     "//docs/guide/...",
     "//docs/guide/...",
     {"6", "5", "4", "3"},
     {"job4"}},
    {"wildcard", "//depot/main/src/*.c", "//depot/main/src/*.c", {"1"}, {"job2"}},
    {"several paths",
     "//depot/main/...%20%7C%20//docs/guide/...",
     "//depot/main/... //docs/guide/...",
     {"7", "6", "5", "4", "3", "2", "1"},
     {"job4", "job3", "job2", "job1"}},
};

// The list's or the feed's rows: the changelists' and the jobs' links.
std::string ChangeLink(const std::string &n) { return "@/" + n + "?ac=10\">" + n + "</a>"; }
std::string JobLink(const std::string &j) { return "@/" + j + "?ac=111\">" + j + "</a>"; }
std::string ChangeItem(const std::string &n) { return "<title>Change - " + n + ":"; }
std::string JobItem(const std::string &j) { return "<title>Job: " + j + ":"; }

// The rows of the answer, and no other.
void ExpectRows(const std::string &page, const std::vector<std::string> &all,
                const std::vector<std::string> &rows, std::string (*row)(const std::string &),
                const std::string &name)
{
    for (const std::string &r : all) {
        bool listed = std::find(rows.begin(), rows.end(), r) != rows.end();
        EXPECT_EQ(Has(page, row(r)), listed) << name << ": " << r << "\n" << page;
    }
}

class TreePaths : public ArgTable {};

TEST_F(TreePaths, EveryListAndFeedSendsThePathOnce)
{
    const std::vector<std::string> allChanges = {"1", "2", "3", "4", "5", "6", "7"};
    const std::vector<std::string> allJobs = {"job1", "job2", "job3", "job4"};
    ASSERT_TRUE(StartTable(Fixture(), kAsAlice));
    for (const Object &o : kObjects) {
        std::string base = std::string("/@md=d@") + o.object;
        std::vector<std::string> describes;
        for (const std::string &n : o.changes)
            describes.push_back("describe -s " + n);

        // With the recent-activity bar ("ra=s"), which watches the same
        // path.
        std::string list = std::string("/@md=d&ra=s@") + o.object + "?ac=43";
        ExpectRows(Page(list), allChanges, o.changes, ChangeLink, list);
        EndRow(list, {std::string("changes -m 5 -s submitted ") + o.paths,
                      std::string("changes -s submitted -l ") + o.paths});

        std::string jobs = base + "?ac=107&jfp=1";
        ExpectRows(Page(jobs), allJobs, o.jobs, JobLink, jobs);
        EndRow(jobs, {std::string("jobs -r ") + o.paths});

        std::string feed = base + "?ac=164";
        ExpectRows(Page(feed), allChanges, o.changes, ChangeItem, feed);
        std::vector<std::string> feedCommands = {std::string("changes -m 125 -s submitted ") +
                                                 o.paths};
        feedCommands.insert(feedCommands.end(), describes.begin(), describes.end());
        EndRow(feed, feedCommands);

        std::string jobFeed = base + "?ac=165&jfp=1";
        ExpectRows(Page(jobFeed), allJobs, o.jobs, JobItem, jobFeed);
        EndRow(jobFeed, {std::string("jobs -r -l ") + o.paths});
    }
    CheckRows({"changes", "describe", "jobs"});
}

// A pattern with its own revision ("@" a change, "@" a label, "#" a
// revision), as the object of the address or as the pattern of the
// state: the submitted list, its recent-activity bar and the changes
// feed send it with that revision once, with the page's as-of (of the
// state or the query) or a range, or with neither.
TEST_F(TreePaths, APatternWithItsOwnRevisionIsListedAtItOnce)
{
    ASSERT_TRUE(StartTable(Fixture(), kAsAlice));
    const struct {
        const char *typed;   // the pattern as it is typed
        const char *escaped; // as the object of an address
        const char *state;   // as a value of the state
    } patterns[] = {
        {"*.c@1", "*.c%401", "*.c%401"},
        {"*.c@rel", "*.c@rel", "*.c%40rel"},
        {"*.c#1", "*.c%231", "*.c%231"},
    };
    const struct {
        const char *state, *query;
    } revisions[] = {{"", ""}, {"&sr=2", ""}, {"", "&sr=2"}, {"", "&rev1=1&rev2=2"}};
    for (const auto &p : patterns) {
        std::string path = std::string("//depot/main/src/") + p.typed;
        for (const auto &r : revisions) {
            std::string object =
                std::string("/@md=d&ra=s") + r.state + "@//depot/main/src/" + p.escaped;
            std::string list = object + "?ac=43" + r.query;
            Page(list);
            EndRow(list, {"changes -m 5 -s submitted " + path, "changes -s submitted -l " + path});
            std::string feed = object + "?ac=164" + r.query;
            Page(feed);
            EndRow(feed, {"changes -m 125 -s submitted " + path});
            std::string pattern =
                std::string("/@md=d&pat=") + p.state + r.state + "@//depot/main/src/";
            std::string patternList = pattern + "?ac=43" + r.query;
            Page(patternList);
            EndRow(patternList, {"changes -s submitted -l " + path});
            std::string patternFeed = pattern + "?ac=164" + r.query;
            Page(patternFeed);
            EndRow(patternFeed, {"changes -m 125 -s submitted " + path});
        }
    }
    CheckRows({"changes"});
}

} // namespace
