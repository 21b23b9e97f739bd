// Revision and changelist numbers at and past the range of an int (2^31)
// from the server, on the history and annotate pages through the real
// q9web (a sanitizer build's child aborts on an overflow): the rows and
// their links name the numbers the server sent and the ones next to them,
// and a revision no 64 bits hold is no row.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/lib/webharness.h"
#include "tests/web/browse/pagetext.h"

namespace {

// //depot/a/f.txt: head revision 4294967298 (whose low 32 bits are 2),
// the workspace at 2147483648 (2^31), and 2147483647, a revision past 64
// bits and revision 1 below them; each revision's change is its number.
const char kScenario[] =
    "protocol server2=33 xfiles=3\n"
    "command fstat\n"
    "    send client-FstatInfo depotFile=//depot/a/f.txt headRev=4294967298 "
    "haveRev=2147483648 headChange=4294967298 headType=text headAction=edit "
    "headTime=1704106800\n"
    "command filelog\n"
    "    send client-FstatInfo depotFile=//depot/a/f.txt "
    "rev0=4294967298 change0=4294967298 user0=alice type0=text action0=edit "
    "time0=1704106800 desc0=newest client0=ws "
    "rev1=2147483648 change1=2147483648 user1=alice type1=text action1=edit "
    "time1=1704106800 desc1=past client1=ws "
    "rev2=2147483647 change2=2147483647 user2=alice type2=text action2=edit "
    "time2=1704106800 desc2=at client2=ws "
    "rev3=99999999999999999999 change3=3 user3=alice type3=text action3=edit "
    "time3=1704106800 desc3=toolong client3=ws "
    "rev4=1 change4=1 user4=alice type4=text action4=add time4=1704106800 desc4=first "
    "client4=ws\n"
    "command annotate\n"
    "    send client-FstatInfo lower=2147483647 upper=2147483648 data=\"line one\\n\"\n"
    "    send client-FstatInfo lower=2147483648 upper=4294967298 data=\"line two\\n\"\n"
    "default\n"
    "    error failed:1:6:1 \"unknown command %command%\"\n";

const char kPage[] = "/@md=d&cdf=//depot/a/f.txt@//depot/a/f.txt";

class RevisionNumbers : public WebHarness {};

TEST_F(RevisionNumbers, PagesNameTheNumbersTheServerSent)
{
    ASSERT_TRUE(Start(kScenario, {"-a", "-u", "alice", "-c", "alice-ws"}));
    const struct {
        const char *state; // before the page's own state
        const char *query;
        std::vector<std::string> has, hasNot;
    } kCases[] = {
        {"",
         "?ac=22",
         {"<b>&nbsp;4294967298&nbsp;</b>", "<b>&nbsp;2147483647&nbsp;</b>", "<b>&nbsp;1&nbsp;</b>",
          // the workspace revision framed
          "background: #EEEEEE;\"><b>&nbsp;2147483648&nbsp;</b></div>",
          "ac=19&amp;rev1=4294967297&amp;rev2=4294967298",
          "ac=19&amp;rev1=2147483647&amp;rev2=2147483648",
          "ac=19&amp;rev1=2147483646&amp;rev2=2147483647", "ac=64&amp;rev1=4294967298",
          "ac=64&amp;rev1=2147483648", "ac=64&amp;rev1=2147483647"},
         {"99999999999999999999", "rev1=2147483648&amp;rev2=-", "rev2=-2147483648",
          "background: #EEEEEE;\"><b>&nbsp;2&nbsp;</b>"}},
        // The plain layout with deleted lines: a line removed by the
        // revision after 2^31 links the history from it back to the line's
        // first revision.
        {"&M=d",
         "?ac=143",
         {"f.txt?ac=22&amp;rev1=2147483649&amp;mx=3\" class=\"fixed\">2147483647-2147483648</a>",
          "f.txt?ac=22&amp;rev1=4294967298&amp;mx=2147483651\" class=\"fixed\">"
          "2147483648-4294967298</a>"},
         {"mx=-", "rev1=-"}},
        // The detailed layout by revision numbers: from the line's first
        // revision to the one of the change that removed it.
        {"&M=udr",
         "?ac=194",
         {"f.txt?ac=22&amp;rev1=2147483648&amp;mx=2#2147483647\" class=\"fixed\"",
          "f.txt?ac=22&amp;rev1=4294967298&amp;mx=2147483651#2147483648\" class=\"fixed\"",
          "id=\"menu_2147483648\"", "id=\"menu_4294967298\""},
         {"mx=-", "rev1=-"}},
    };
    for (const auto &c : kCases) {
        std::string target = std::string(kPage);
        target.insert(6, c.state);
        HttpAnswer a = Get(target + c.query);
        ASSERT_EQ(a.status, 200) << c.query << "\n" << a.raw;
        EXPECT_TRUE(Has(a.body, "</Html>")) << c.query << "\n" << a.body;
        for (const std::string &text : c.has)
            EXPECT_TRUE(Has(a.body, text)) << c.query << ": " << text << "\n" << a.body;
        for (const std::string &text : c.hasNot)
            EXPECT_FALSE(Has(a.body, text)) << c.query << ": " << text;
    }
    StopAll();
    EXPECT_FALSE(Has(web.Err(), "runtime error")) << web.Err();
}

// The diff of two revisions compares them as numbers of 64 bits: a
// revision past 2^31 is never taken for one whose low bits it shares, two
// spellings of one number are the same revision, and texts that are no
// numbers are compared as the server would read them. The diff against
// the previous revision names the number before the browser's.
TEST_F(RevisionNumbers, DiffsCompareAndCountRevisionsAsNumbers)
{
    std::string scenario = std::string("command diff2\n"
                                       "    send client-FstatInfo depotFile=//depot/a/f.txt "
                                       "rev=1 type=text depotFile2=//depot/a/f.txt rev2=2 "
                                       "type2=text status=identical\n") +
                           kScenario;
    ASSERT_TRUE(Start(scenario, {"-a", "-u", "alice", "-c", "alice-ws"}));
    const char kItself[] = "&nbsp; You attempted to compare a file with itself.";
    const struct {
        const char *query;
        const char *diff; // the arguments diff2 got, or null: not run
        const char *says; // a text of the page
    } kCases[] = {
        {"?ac=19&rev1=4294967297&rev2=1", "//depot/a/f.txt#4294967297 //depot/a/f.txt#1",
         "No differences found."},
        {"?ac=19&rev1=1&rev2=4294967297", "//depot/a/f.txt#1 //depot/a/f.txt#4294967297",
         "No differences found."},
        {"?ac=19&rev1=2147483648&rev2=0", "//depot/a/f.txt#2147483648 //depot/a/f.txt#0",
         "No differences found."},
        {"?ac=19&rev1=18446744073709551617&rev2=1",
         "//depot/a/f.txt#18446744073709551617 //depot/a/f.txt#1", "No differences found."},
        {"?ac=19&rev1=head&rev2=have", "//depot/a/f.txt#head //depot/a/f.txt#have",
         "No differences found."},
        {"?ac=19&rev1=4294967297&rev2=4294967297", nullptr, kItself},
        {"?ac=19&rev1=2147483648&rev2=002147483648", nullptr, kItself},
        {"?ac=19&rev1=head&rev2=head", nullptr, kItself},
        {"?ac=185&rev1=2147483648", "//depot/a/f.txt#2147483647 //depot/a/f.txt#2147483648",
         "No differences found."},
        {"?ac=185&rev1=4294967297", "//depot/a/f.txt#4294967296 //depot/a/f.txt#4294967297",
         "No differences found."},
        {"?ac=185&rev1=9223372036854775808", nullptr, "Requested URL is invalid in this context."},
    };
    std::vector<std::string> diffs;
    for (const auto &c : kCases) {
        HttpAnswer a = Get(std::string(kPage) + c.query);
        // The diff against the previous revision is sent on to the diff
        // of two revisions.
        if (a.status == 302 && a.Header("location")) {
            std::string to = *a.Header("location");
            ASSERT_EQ(to.compare(0, Url("/").size(), Url("/")), 0) << to;
            a = Get(to.substr(Url("").size()));
        }
        ASSERT_EQ(a.status, 200) << c.query << "\n" << a.raw;
        EXPECT_TRUE(Has(a.body, "</Html>")) << c.query << "\n" << a.body;
        EXPECT_TRUE(Has(a.body, c.says)) << c.query << "\n" << a.body;
        if (c.diff)
            diffs.push_back(c.diff);
        else
            EXPECT_FALSE(Has(a.body, "No differences found.")) << c.query;
        if (std::string(c.says) != kItself)
            EXPECT_FALSE(Has(a.body, kItself)) << c.query;
    }
    EXPECT_EQ(CommandArgs("diff2"), diffs);
    EXPECT_FALSE(Has(web.Err(), "runtime error")) << web.Err();
}

// The history with previews: each revision's preview stands in its own
// row by its whole number, so a revision past 2^32 neither goes without
// its preview nor lends it to the revision whose low bits it shares. The
// previews come from the history's own reading of them, or already with
// the file's status (a page that shows previews asks for them there).
class RevisionPreviews : public WebHarness {
  protected:
    // The newest revision's preview ("ABC") comes with the status or with
    // the history's reading, revision 1's ("DEF") with the latter.
    void Check(bool withStatus)
    {
        const char kNewest[] = "    send client-FstatInfo depotFile=//depot/a/f.txt "
                               "headRev=4294967297 attr-thumb=414243\n";
        ASSERT_TRUE(Start(std::string("protocol server2=33 xfiles=3\n"
                                      "command fstat args -Oaef -A thumb //depot/a/f.txt\n") +
                              (withStatus ? "" : kNewest) +
                              "    send client-FstatInfo depotFile=//depot/a/f.txt headRev=1 "
                              "attr-thumb=444546\n"
                              "command fstat\n"
                              "    send client-FstatInfo depotFile=//depot/a/f.txt "
                              "headRev=4294967297 headChange=4294967297 headType=binary "
                              "headAction=edit headTime=1704106800 "
                              "attrDigest-thumb=00112233445566778899AABBCCDDEEFF\n" +
                              (withStatus ? kNewest : "") +
                              "command filelog\n"
                              "    send client-FstatInfo depotFile=//depot/a/f.txt "
                              "rev0=4294967297 change0=4294967297 user0=alice type0=binary "
                              "action0=edit time0=1704106800 desc0=newest client0=ws "
                              "rev1=1 change1=1 user1=alice type1=binary action1=add "
                              "time1=1704106800 desc1=first client1=ws\n"
                              "default\n"
                              "    error failed:1:6:1 \"unknown command %command%\"\n",
                          {"-a", "-u", "alice", "-c", "alice-ws"}));
        std::string target = kPage;
        if (withStatus)
            target.insert(6, "&rt=s");
        HttpAnswer a = Get(target + "?ac=22");
        ASSERT_EQ(a.status, 200) << a.raw;
        const std::string &page = a.body;
        size_t newest = page.find("<b>&nbsp;4294967297&nbsp;</b>");
        size_t first = page.find("<b>&nbsp;1&nbsp;</b>");
        ASSERT_NE(newest, std::string::npos) << page;
        ASSERT_NE(first, std::string::npos) << page;
        ASSERT_LT(newest, first);
        // "ABC" and "DEF" in base 64, each once and in its revision's row.
        const std::string kAbc = "data:image/png;base64,QUJD", kDef = "data:image/png;base64,REVG";
        EXPECT_EQ(Count(page, kAbc), 1u) << page;
        EXPECT_EQ(Count(page, kDef), 1u) << page;
        size_t abc = page.find(kAbc), def = page.find(kDef);
        EXPECT_GT(abc, newest);
        EXPECT_LT(abc, first);
        EXPECT_GT(def, first);
        StopAll();
        auto fstats = server.Received("user-fstat");
        ASSERT_EQ(fstats.size(), 2u);
        // The status asked for the previews on the page that shows them.
        const std::vector<std::string> &status = fstats[0]->Args();
        EXPECT_EQ(std::count(status.begin(), status.end(), "-Odae"), withStatus ? 1 : 0);
        EXPECT_FALSE(Has(web.Err(), "runtime error")) << web.Err();
    }
};

TEST_F(RevisionPreviews, ReadWithTheHistory) { Check(false); }

TEST_F(RevisionPreviews, ReadWithTheStatus) { Check(true); }

} // namespace
