// The spec-form pages against a server that answers their spec command
// with many spec records, through the real q9web: each record would be a
// form of its own, and the page stops writing them once it has passed its
// content limit, with the page-limit warning, instead of growing with the
// server's answer; the page still ends whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/webharness.h"

namespace {

const int kRecords = 600;

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

size_t Count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct Page {
    const char *target;
    const char *command;
    // The definition and the fields of a record but its description.
    const char *specdef;
    const char *fields;
};

const Page kPages[] = {
    {"/@md=d&pc=64@/alice-ws?ac=75", "client",
     "Client;code:301;rq;len:32;;Owner;code:302;len:32;;Root;code:305;rq;type:line;len:64;;"
     "Description;code:306;type:text;len:128;;",
     "Client=alice-ws Owner=alice Root=/ws/alice"},
    {"/@md=d&pc=64@/alice?ac=76", "user",
     "User;code:651;rq;len:32;;Email;code:652;rq;len:32;;FullName;code:654;rq;type:line;len:32;;"
     "Description;code:655;type:text;len:128;;",
     "User=alice Email=a@example.com FullName=Alice"},
    {"/@md=d&pc=64@//depot/?ac=12&arg=3", "change",
     "Change;code:201;rq;len:10;;Client;code:202;rq;len:32;;User;code:203;rq;len:32;;"
     "Status;code:205;rq;len:10;;Description;code:206;type:text;len:128;;",
     "Change=3 Client=alice-ws User=alice Status=pending"},
    {"/@md=d&pc=64&cd=//depot/main/@/?ac=115", "label",
     "Label;code:351;rq;len:32;;Owner;code:352;len:32;;Description;code:354;type:text;len:128;;",
     "Label=new Owner=alice"},
    {"/@md=d&pc=64@//depot/main/?ac=123", "branch",
     "Branch;code:301;rq;len:32;;Owner;code:302;len:32;;"
     "Description;code:305;type:text;len:128;;",
     "Branch=new Owner=alice"},
    {"/@md=d&pc=64@//depot/?ac=128", "job",
     "Job;code:101;rq;len:32;;Status;code:102;len:10;;User;code:103;len:32;;"
     "Description;code:105;type:text;len:128;;",
     "Job=new Status=open User=alice"},
};

// Every page's command answered with kRecords records, and a job's two
// fixes; nothing else.
std::string Scenario()
{
    std::string s = "protocol server2=33 xfiles=3\n";
    for (const Page &p : kPages) {
        s += "command " + std::string(p.command) + "\n";
        for (int i = 0; i < kRecords; ++i)
            s += "    send client-FstatInfo specdef=\"" + std::string(p.specdef) + "\" " +
                 p.fields + " Description=\"record-" + std::to_string(i) + " of many\\n\"\n";
    }
    s += "command fixes\n";
    for (int change = 7; change <= 8; ++change)
        s += "    send client-FstatInfo Job=new Change=" + std::to_string(change) +
             " Date=1704103200 User=alice Client=alice-ws Status=closed\n";
    return s + "default\n    error failed:1:6:1 \"unknown command %command%\"\n";
}

class SpecFormRecords : public WebHarness {};

TEST_F(SpecFormRecords, PagesStopAtTheirLimit)
{
    ASSERT_TRUE(Start(Scenario(), {"-a", "-u", "alice", "-c", "alice-ws"}));
    for (const Page &p : kPages) {
        // (From a page of this server: some of these codes may change data.)
        HttpAnswer a = Get(p.target, {"Referer: " + Url("/")});
        EXPECT_EQ(a.status, 200) << p.target;
        // The first records' forms, then the warning once, and no more.
        size_t shown = Count(a.body, " of many");
        EXPECT_GT(shown, 5u) << p.target << "\n" << a.body;
        EXPECT_LT(shown, (size_t)kRecords / 2) << p.target;
        EXPECT_TRUE(Has(a.body, "record-0 of many")) << p.target;
        EXPECT_FALSE(Has(a.body, "record-" + std::to_string(kRecords - 1) + " of many"))
            << p.target;
        EXPECT_EQ(Count(a.body, "WARNING: data on this page has been truncated"), 1u)
            << p.target << "\n"
            << a.body;
        EXPECT_LT(a.raw.size(), (size_t)(64 + 64) * 1024) << p.target;
        EXPECT_TRUE(Has(a.body, "</Html>")) << p.target;
    }
    // Each page asked its command once.
    for (const Page &p : kPages)
        EXPECT_EQ(CommandArgs(p.command).size(), 1u) << p.command;
}

TEST_F(SpecFormRecords, ThePanesNextCommandIsReadWhole)
{
    // The job's forms are cut at the limit; its fixes, the pane's next
    // command, are still every one shown.
    ASSERT_TRUE(Start(Scenario(), {"-a", "-u", "alice", "-c", "alice-ws"}));
    HttpAnswer a = Get("/@md=d&pc=64@//depot/new?ac=135");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(Count(a.body, "WARNING: data on this page has been truncated"), 1u) << a.body;
    EXPECT_TRUE(Has(a.body, "new fixed by change <a href")) << a.body;
    EXPECT_EQ(Count(a.body, " fixed by change "), 2u) << a.body;
    EXPECT_TRUE(Has(a.body, ">8</a>")) << a.body;
    EXPECT_TRUE(Has(a.body, "</Html>"));
    EXPECT_EQ(CommandArgs("fixes").size(), 1u);
}

} // namespace
