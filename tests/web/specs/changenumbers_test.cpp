// Changelist and revision numbers at and past the range of an int (2^31)
// from the server, on the changelist page through the real q9web (a
// sanitizer build's child aborts on an overflow): the file lines and the
// page's links name the numbers the server sent and the ones before them;
// a revision that is not a number (negative, or past 64 bits) is shown as
// it came and links nothing. A job's fix and a label's files link their
// changelists and revisions the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/lib/webharness.h"

namespace {

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

const char kScenario[] =
    "protocol server2=33 xfiles=3\n"
    "command describe args -s 2147483648\n"
    "    send client-FstatInfo change=2147483648 user=alice client=alice-ws "
    "time=1704106800 status=submitted desc=\"big\\n\" "
    "depotFile0=//depot/a.txt rev0=2147483648 action0=edit type0=text "
    "depotFile1=//depot/b.txt rev1=99999999999999999999 action1=edit type1=text "
    "depotFile2=//depot/c.txt rev2=4294967298 action2=integrate type2=text "
    "depotFile3=//depot/d.txt rev3=-2147483649 action3=edit type3=text "
    "depotFile4=//depot/e.txt rev4=2147483647 action4=edit type4=text\n"
    "command describe args -s 4294967298\n"
    "    send client-FstatInfo change=4294967298 user=alice client=alice-ws "
    "time=1704106800 status=pending desc=\"pending\\n\"\n"
    "command job\n"
    "    send client-FstatInfo specdef=\"Job;code:101;rq;len:32;;Status;code:102;len:10;;"
    "Description;code:105;type:text;len:128;;\" Job=job000001 Status=open "
    "Description=\"a job\\n\"\n"
    "command fixes\n"
    "    send client-FstatInfo Job=job000001 Change=2147483648 Date=1704106800 User=alice "
    "Client=alice-ws Status=closed\n"
    "command files args @v1\n"
    "    send client-FstatInfo depotFile=//depot/a.txt rev=4294967298 change=4294967298 "
    "action=edit type=text time=1704106800\n"
    "    send client-FstatInfo depotFile=//depot/b.txt rev=2147483648 change=2147483648 "
    "action=edit type=text time=1704106800\n"
    "default\n"
    "    error failed:1:6:1 \"unknown command %command%\"\n";

class ChangeNumbers : public WebHarness {};

TEST_F(ChangeNumbers, ChangelistPageNamesTheNumbersTheServerSent)
{
    ASSERT_TRUE(Start(kScenario, {"-a", "-u", "alice", "-c", "alice-ws"}));
    for (const char *mode : {"d", "w"}) {
        HttpAnswer a = Get(std::string("/@md=") + mode + "@/2147483648?ac=10");
        ASSERT_EQ(a.status, 200) << mode << "\n" << a.raw;
        const std::string &page = a.body;
        EXPECT_TRUE(Has(page, "</Html>")) << mode << "\n" << page;
        const char *has[] = {
            "rev1=2147483647&amp;rev2=2147483648",
            "rev1=4294967297&amp;rev2=4294967298",
            "rev1=2147483646&amp;rev2=2147483647",
            "alt=\"Diff rev #2147483647 vs. rev #2147483648\"",
            "</a>#2147483648 edit<br>",
            "</a>#4294967298 integrate<br>",
            "</a>#99999999999999999999 edit<br>",
            "</a>#-2147483649 edit<br>",
        };
        for (const char *text : has)
            EXPECT_TRUE(Has(page, text)) << mode << ": " << text << "\n" << page;
        const char *hasNot[] = {"rev1=99999999999999999999",
                                "rev1=-",
                                "rev2=-",
                                "rev1=0&",
                                "#2147483647 edit<br>\n<img",
                                "#9223372036854775807"};
        for (const char *text : hasNot)
            EXPECT_FALSE(Has(page, text)) << mode << ": " << text;
        // The Edit button of the user's own changelist names it whole.
        EXPECT_TRUE(Has(page, "2147483648?ac=174&amp;arg=2147483648")) << mode << "\n" << page;
    }
    // A pending changelist goes to its own page, by its whole number.
    HttpAnswer a = Get("/@md=d@/4294967298?ac=10");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "?ac=12\\x26arg=4294967298';</script>")) << a.body;
    // A job's fix links the changelist by its whole number.
    a = Get("/@md=d&jf=y@/job000001?ac=111");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "2147483648?ac=10\">2147483648</a>")) << a.body;
    // A label's files link the revisions before theirs.
    a = Get("/@md=d@/v1?ac=118");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "rev1=4294967297&amp;rev2=4294967298")) << a.body;
    EXPECT_TRUE(Has(a.body, "rev1=2147483647&amp;rev2=2147483648")) << a.body;
    EXPECT_FALSE(Has(a.body, "rev1=1&amp;rev2=2\"")) << a.body;
    StopAll();
    EXPECT_FALSE(Has(web.Err(), "runtime error")) << web.Err();
}

// Changelists numbered at and past 2^31 in the model depot: the
// recent-activity bar of the changes list, the changes feed and a user's
// reviews feed link each changelist by the number the server sent (an int
// clamped them all to 2147483647), and the reviews feed's filter asks for
// each changelist's files by that number.
TEST_F(ChangeNumbers, ListAndFeedsLinkTheNumbersTheServerSent)
{
    const std::string fixture =
        "level 33\n"
        "security none\n"
        "depot depot type=local desc=\"d\\n\" time=1704103200\n"
        "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
        "    review //depot/a/...\n"
        "    review -//depot/a/secret/...\n"
        "client ws owner=alice host=\"\" root=ws update=1704103200 access=1704103200\n"
        "    view //depot/... //ws/depot/...\n"
        "change 2147483646 submitted user=alice client=ws time=1704106800 desc=\"below\\n\"\n"
        "    add //depot/a/f.txt content=\"1\\n\"\n"
        "change 2147483648 submitted user=alice client=ws time=1704110400 desc=\"at\\n\"\n"
        "    edit //depot/a/f.txt content=\"2\\n\"\n"
        "change 4294967298 submitted user=alice client=ws time=1704114000 desc=\"past\\n\"\n"
        "    edit //depot/a/f.txt content=\"3\\n\"\n";
    std::string why;
    ASSERT_TRUE(server.StartModel(fixture, &why)) << why;
    ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "ws"}));
    const std::vector<std::string> kNumbers = {"2147483646", "2147483648", "4294967298"};
    const struct {
        const char *target;
        const char *begin, *end; // the part of the page that links them
        std::string link;        // the link of a changelist, %s its number
        std::string text;        // its text there
    } kCases[] = {
        {"/@md=d&ra=s@//depot/?ac=43", "<!-- BEGIN UPDATE PANE -->", "<!-- END UPDATE PANE -->",
         "/%s?ac=10\"", ">%s</a>"},
        {"/@md=d@//depot/?ac=164", "<item>", "</channel>", "&#x2F;%s?ac=10</link>",
         "<title>Change - %s: "},
        {"/alice?ac=167", "<item>", "</channel>", "&#x2F;%s?ac=10</link>", "<title>Change - %s: "},
    };
    for (const auto &c : kCases) {
        HttpAnswer a = Get(c.target);
        ASSERT_EQ(a.status, 200) << c.target << "\n" << a.raw;
        size_t begin = a.body.find(c.begin), end = a.body.find(c.end);
        ASSERT_NE(begin, std::string::npos) << c.target << "\n" << a.body;
        ASSERT_NE(end, std::string::npos) << c.target << "\n" << a.body;
        std::string part = a.body.substr(begin, end - begin);
        for (const std::string &number : kNumbers) {
            for (std::string form : {c.link, c.text}) {
                form.replace(form.find("%s"), 2, number);
                EXPECT_TRUE(Has(part, form)) << c.target << ": " << form << "\n" << part;
            }
        }
        EXPECT_FALSE(Has(part, "2147483647")) << c.target << "\n" << part;
    }
    // The changes feed and the reviews feed's filter each describe every
    // changelist by its whole number.
    std::vector<std::string> described;
    for (const std::string &command : CommandArgs("describe"))
        described.push_back(command.substr(command.rfind(' ') + 1));
    for (const std::string &number : kNumbers)
        EXPECT_GE(std::count(described.begin(), described.end(), number), 2) << number;
    EXPECT_EQ(std::count(described.begin(), described.end(), "2147483647"), 0);
    EXPECT_FALSE(Has(web.Err(), "runtime error")) << web.Err();
}

} // namespace
