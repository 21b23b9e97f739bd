// The list pages past their page-content limit, through the real q9web
// against the model depot: for each kind of list, the page of a depot ten
// times as long as the limit holds is held against the page of a depot a
// tenth as long, which the limit does not cut. Past the limit the records
// are read only as far as the client library must: the page takes no
// more memory than the short page but a little (within 3 MB at its peak),
// and a record it does not show costs at most a third of what a row it
// shows costs. The cost is counted as the values of the server's messages
// read (the connection's own count, which q9web's rpc debug lines give
// for each command with the process's peak memory so far), and as the
// records the client library hands to the page (those it drops unread are
// counted apart); a row's cost is what ten times the rows add to the page
// when the limit cuts nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/lib/webharness.h"

namespace {

// The small depot holds `n` of each list's rows, the large one ten times
// as many.
const int kHistoryRows = 200;
const int kListRows = 30;
const int kFeedItems = 20;

struct Kind {
    const char *name;
    // The page's state after "md=d&pc=LIMIT" and its object and query.
    const char *state;
    const char *target;
    // A row of the page (a regular expression).
    const char *row;
    // The rows of the small depot (ten times as many in the large one),
    // and the rows of the list both depots hold besides.
    int rows;
    int extra;
    // The query's count of rows ("mx"), which is the depot's rows.
    bool counted;
    // The page takes its list whole before it writes its first row (the
    // changes feed keeps the changelists it may show): its records past
    // the limit are taken, and only what it does with them is bounded.
    bool listFirst = false;
    // The server answers the page's command from a script (Scenario)
    // instead of the model depot (Depot), which answers no spec command
    // with more than its one spec.
    bool scripted = false;
};

// A failure names the kind.
void PrintTo(const Kind &k, std::ostream *out) { *out << k.name; }

const Kind kKinds[] = {
    {"folder", "", "//depot/f/?ac=83", "id='id_d?[0-9]+'>", kListRows, 0, false},
    {"history", "&cd=//depot/&cdf=//depot/h.c", "//depot/h.c?ac=22",
     "title=\"Open revision in browser\"", kHistoryRows, 0, false},
    {"annotate", "&cd=//depot/&cdf=//depot/a.c", "//depot/a.c?ac=142", "class=\"fixed\">",
     kListRows, 0, false},
    {"submitted list", "", "//depot/s/?ac=43&mx=", "title='Menu' id='id_m[0-9]+'", kListRows, 0,
     true},
    {"client list", "", "//depot/?ac=80", "title='Menu' id='id_m[0-9]+'", kListRows, 1, false},
    {"label list", "", "//depot/?ac=77", "title='Menu' id='id_m[0-9]+'", kListRows, 1, false},
    {"branch list", "", "//depot/?ac=82", "title='Menu' id='id_m[0-9]+'", kListRows, 1, false},
    {"user list", "", "//depot/?ac=81", "<tr[^>]*list_row", kListRows, 1, false},
    {"job list", "", "//depot/?ac=107&mx=", "title='Menu' id='id_m[0-9]+'", kListRows, 0, true},
    {"label files", "", "/lf?ac=118", "\\?ac=22\">&#x2F;&#x2F;", kListRows, 0, false},
    {"changelist files", "", "/1?ac=10", "\\?ac=22\">&#x2F;&#x2F;", kListRows, 0, false},
    {"changes feed", "", "//depot/fd/?ac=164&mx=", "<item>", kFeedItems, 0, true, true},
    {"jobs feed", "", "//depot/?ac=165&mx=", "<item>", kListRows, 0, true},
    {"pending list", "", "//depot/?ac=74", "\\?ac=12&(amp;)?arg=[0-9]+\">", kListRows, 0, false},
    {"default changelist", "", "//depot/?ac=181&arg=alice@alice-ws", "\\?ac=22\">&#x2F;&#x2F;",
     kListRows, 0, false},
    {"branch diff", "", "/bd?ac=126", "<dd>&#x2F;&#x2F;", kListRows, 0, false},
    {"spec forms", "", "/alice-ws?ac=75", "record-[0-9]+ of many", kListRows, 0, false, false,
     true},
};

// The depot of `scale` times the small one's rows: users, clients,
// labels, branches and jobs; a folder of files (added by change 1, and
// the files of the label "lf"); a text of lines; a file's history; a
// folder of changes of one file each; changes of five files each for
// the feed; a folder of files that differ from the first folder's
// through the branch "bd", each opened for edit in the default changelist
// of the workspace alice-ws; and the workspace's pending changelists.
std::string Depot(int scale)
{
    const int lists = kListRows * scale, history = kHistoryRows * scale;
    const int feed = kFeedItems * scale;
    std::ostringstream out;
    const long t = 1704103200;
    out << "level 33\nsecurity none\ndepot depot type=local desc=\"Depot.\\n\" time=" << t
        << "\nuser alice email=alice@example.com name=Alice update=" << t << " access=" << t
        << "\n";
    char name[32];
    for (int i = 0; i < lists; ++i) {
        snprintf(name, sizeof name, "%05d", i);
        out << "user u" << name << " email=u" << name << "@example.com name=\"User " << i
            << "\" update=" << t << " access=" << t << "\n"
            << "client ws" << name << " owner=alice root=/ws/" << name << " desc=\"Workspace "
            << i << ".\\n\" update=" << t << " access=" << t << "\n    view //depot/... //ws"
            << name << "/...\n"
            << "label lab" << name << " owner=alice desc=\"Label " << i << ".\\n\"\n"
            << "branch br" << name << " owner=alice desc=\"Branch " << i << ".\\n\"\n"
            << "    view //depot/f/... //depot/b" << name << "/...\n"
            << "job job" << name << " Status=open User=alice Date=\"2024/01/02 10:00:00\" "
            << "Description=\"Job " << i << ".\\n\"\n";
    }
    int change = 0;
    auto submit = [&](const std::string &desc) {
        ++change;
        out << "change " << change << " submitted user=alice client=alice-ws time="
            << t + 60 * change << " desc=\"" << desc << "\\n\"\n";
    };
    submit("Add the folder.");
    for (int i = 0; i < lists; ++i) {
        snprintf(name, sizeof name, "%05d", i);
        out << "    add //depot/f/file" << name << ".c type=text content=\"int f" << i
            << ";\\n\"\n";
    }
    submit("Add the text.");
    out << "    add //depot/a.c type=text content=\"";
    for (int i = 0; i < lists; ++i)
        out << "line " << i << " of the text\\n";
    out << "\"\n";
    for (int r = 0; r < history; ++r) {
        submit("Revision " + std::to_string(r + 1) + " of the history.");
        out << "    " << (r ? "edit" : "add") << " //depot/h.c type=text content=\"rev " << r
            << "\\n\"\n";
    }
    for (int i = 0; i < lists; ++i) {
        snprintf(name, sizeof name, "%05d", i);
        submit("Submitted " + std::to_string(i) + ".");
        out << "    add //depot/s/s" << name << ".c type=text content=\"s\\n\"\n";
    }
    for (int i = 0; i < feed; ++i) {
        snprintf(name, sizeof name, "%05d", i);
        submit("Change " + std::to_string(i) + " of the feed.");
        for (int j = 0; j < 5; ++j)
            out << "    add //depot/fd/c" << name << "/f" << j << ".c type=text content=\"x\\n\"\n";
    }
    submit("Add the branched folder.");
    for (int i = 0; i < lists; ++i) {
        snprintf(name, sizeof name, "%05d", i);
        out << "    add //depot/g/file" << name << ".c type=text content=\"int g" << i
            << ";\\n\"\n";
    }
    for (int i = 0; i < lists; ++i)
        out << "change " << change + 1 + i << " pending user=alice client=alice-ws desc=\"Pending "
            << i << ".\\n\"\n";
    out << "branch bd owner=alice desc=\"The branched folder.\\n\"\n"
        << "    view //depot/f/... //depot/g/...\n";
    out << "label lf owner=alice desc=\"The folder.\\n\"\n";
    for (int i = 0; i < lists; ++i) {
        snprintf(name, sizeof name, "%05d", i);
        out << "    file //depot/f/file" << name << ".c 1\n";
    }
    out << "client alice-ws owner=alice root=/ws/alice desc=\"w\\n\" update=" << t
        << " access=" << t << "\n    view //depot/... //alice-ws/...\n";
    for (int i = 0; i < lists; ++i) {
        snprintf(name, sizeof name, "%05d", i);
        out << "    open //depot/g/file" << name << ".c edit\n";
    }
    return out.str();
}

// The script of `scale` times the small one's spec records, each a form
// of its own: the answer to the workspace's spec command.
std::string Scenario(int scale)
{
    std::string s = "protocol server2=33 xfiles=3\ncommand client\n";
    for (int i = 0; i < kListRows * scale; ++i)
        s += "    send client-FstatInfo specdef=\"Client;code:301;rq;len:32;;Owner;code:302;"
             "len:32;;Root;code:305;rq;type:line;len:64;;Description;code:306;type:text;"
             "len:128;;\" Client=alice-ws Owner=alice Root=/ws/alice Description=\"record-" +
             std::to_string(i) + " of many\\n\"\n";
    return s + "default\n    error failed:1:6:1 \"unknown command %command%\"\n";
}

// What a request cost: its page, its rows, the values of the server's
// messages read over all its commands, and how much the process's peak
// memory grew from its first command's end to its last's.
struct Cost {
    std::string body;
    long rows = 0;
    long values = 0;
    long taken = 0;
    long growthKb = 0;
    bool cut = false;
};

class RecordsPastTheLimit : public WebHarness, public ::testing::WithParamInterface<Kind> {
  protected:
    bool StartDepot(const Kind &k, int scale)
    {
        std::string why;
        bool started = k.scripted ? server.Start(Scenario(scale), &why)
                                  : server.StartModel(Depot(scale), &why);
        if (!started) {
            ADD_FAILURE() << why;
            return false;
        }
        return StartWeb({"-a", "-u", "alice", "-c", "alice-ws", "-v", "rpc=1"});
    }

    // The page of kind k with the page-content limit of `limitKb` and the
    // depot's rows `rows` (for a query that counts them).
    Cost Page(const Kind &k, long limitKb, int rows)
    {
        std::string target = "/@md=d&pc=" + std::to_string(limitKb) + k.state + "@" + k.target;
        if (k.counted)
            target += std::to_string(rows + k.extra);
        size_t from = web.Out().size();
        // (From a page of this server: some of the pages show forms.)
        HttpAnswer a = Get(target, {"Referer: " + Url("/")});
        Cost c;
        EXPECT_EQ(a.status, 200) << target;
        EXPECT_TRUE(web.WaitForChildren()) << target;
        c.body = a.body;
        std::regex row(k.row);
        c.rows = std::distance(std::sregex_iterator(a.body.begin(), a.body.end(), row),
                               std::sregex_iterator());
        c.cut = a.body.find("page content limit was exceeded") != std::string::npos;
        std::regex line("Rpc records taken/dropped ([0-9]+)/[0-9]+ values read ([0-9]+) peak "
                        "([0-9]+) kB");
        std::string out = web.Out().substr(from);
        long first = -1, last = -1;
        for (std::sregex_iterator m(out.begin(), out.end(), line), end; m != end; ++m) {
            c.taken += std::stol((*m)[1]);
            c.values += std::stol((*m)[2]);
            last = std::stol((*m)[3]);
            if (first < 0)
                first = last;
        }
        EXPECT_GT(first, 0) << target << ": no rpc debug lines in\n" << out;
        c.growthKb = last - first;
        return c;
    }
};

TEST_P(RecordsPastTheLimit, AreReadOnlyAsFarAsTheClientLibraryMust)
{
    const Kind &k = GetParam();
    // The short page, within a limit a little above its size.
    ASSERT_TRUE(StartDepot(k, 1));
    Cost wholeShort = Page(k, 9999, k.rows);
    ASSERT_EQ(wholeShort.rows, k.rows + k.extra);
    const long limit = (long)wholeShort.body.size() / 1024 + 4;
    const Cost small = Page(k, limit, k.rows);
    EXPECT_FALSE(small.cut) << "the limit cuts the short page";
    EXPECT_EQ(small.rows, k.rows + k.extra);
    StopAll();

    // The long page, whole and cut by that limit.
    ASSERT_TRUE(StartDepot(k, 10));
    Cost whole = Page(k, 1 << 20, 10 * k.rows);
    ASSERT_FALSE(whole.cut);
    ASSERT_EQ(whole.rows, 10 * k.rows + k.extra);
    Cost cut = Page(k, limit, 10 * k.rows);
    EXPECT_TRUE(cut.cut) << "the long page says nothing of its limit";
    long shown = cut.rows, total = 10 * k.rows + k.extra;
    EXPECT_GE(shown, small.rows);
    ASSERT_LT(shown, total / 2) << "the limit cuts the long page after " << shown << " of "
                                << total << " rows";

    // A row's cost, what the page costs besides its rows, and what a
    // record the page does not show costs.
    auto past = [&](long Cost::*measure) {
        double perRow = double(whole.*measure - small.*measure) / double(whole.rows - small.rows);
        double fixed = double(small.*measure) - perRow * double(small.rows);
        double perRecordPast =
            (double(cut.*measure) - fixed - perRow * double(shown)) / double(total - shown);
        return std::make_pair(perRecordPast, perRow);
    };
    printf("%s: values read %ld, %ld, %ld; records taken %ld, %ld, %ld (%ld, %ld rows, "
           "%ld of %ld shown); peak grew %ld kB, %ld kB cut\n",
           k.name, small.values, whole.values, cut.values, small.taken, whole.taken, cut.taken,
           small.rows, whole.rows, shown, total, small.growthKb, cut.growthKb);
    auto values = past(&Cost::values);
    EXPECT_LE(values.first, values.second / 3)
        << "values read: " << small.values << " of " << small.rows << " rows, " << whole.values
        << " of " << whole.rows << ", " << cut.values << " of " << shown << " shown of " << total;
    auto taken = past(&Cost::taken);
    if (!k.listFirst)
        EXPECT_LE(taken.first, taken.second / 3)
            << "records taken: " << small.taken << " of " << small.rows << " rows, "
            << whole.taken << " of " << whole.rows << ", " << cut.taken << " of " << shown
            << " shown of " << total;
    EXPECT_LE(cut.growthKb - small.growthKb, 3 * 1024)
        << "peak memory grew by " << cut.growthKb << " kB, the short page's by "
        << small.growthKb << " kB";
}

// The case's name: the kind's, its words joined.
std::string KindName(const ::testing::TestParamInfo<Kind> &info)
{
    std::string name;
    for (const char *p = info.param.name; *p; ++p)
        if (*p != ' ')
            name += name.empty() || p[-1] != ' ' ? *p : (char)toupper((unsigned char)*p);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordsPastTheLimit, ::testing::ValuesIn(kKinds), KindName);

} // namespace
