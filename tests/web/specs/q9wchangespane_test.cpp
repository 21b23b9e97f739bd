// The Pending tab and the chooser of a job's pending changelist through
// the real q9web: the default row, the rows of the current client in the
// server's order with their classes and links, the job carried on,
// hostile texts, and a long multibyte description cut on a character.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/webharness.h"
#include "tests/web/specs/pendingdepot.h"

namespace {

class PendingList : public WebHarness {
  protected:
    bool StartList(const std::vector<std::string> &args = {"-a", "-u", "alice", "-c", "ws"})
    {
        return server.StartModel(PendingDepot(33)) && StartWeb(args);
    }
    HttpAnswer Page(const std::string &target) { return Get(target, {"Referer: " + Url("/")}); }
};

TEST_F(PendingList, RowsOfTheCurrentClient)
{
    ASSERT_TRUE(StartList());
    std::string b = Page("/@md=d@//depot/?ac=74").body;
    EXPECT_TRUE(Has(b, "<!-- BEGIN CHANGES PANE -->"));
    EXPECT_TRUE(Has(b, "<span class=\"title\">Pending Changelists:</span>")) << b;
    EXPECT_TRUE(Has(b, "\nChangelist</th>"));
    EXPECT_TRUE(Has(b, "?ac=12\">Default</a>")) << b;
    EXPECT_TRUE(Has(b, "@/alice?ac=17\">alice</a>"));
    // 8 (bob's, on ws), 7, 6 and 5 in the server's order; 9 of the other
    // client is left out.
    size_t r8 = b.find("?ac=12&amp;arg=8\">8</a>"), r7 = b.find("?ac=12&amp;arg=7\">7</a>"),
           r6 = b.find("?ac=12&amp;arg=6\">6</a>"), r5 = b.find("?ac=12&amp;arg=5\">5</a>");
    ASSERT_NE(r8, std::string::npos) << b;
    ASSERT_NE(r5, std::string::npos);
    EXPECT_TRUE(r8 < r7 && r7 < r6 && r6 < r5);
    EXPECT_FALSE(Has(b, "arg=9"));
    EXPECT_TRUE(Has(b, "@/bob?ac=17\">bob</a>"));
    // Row classes alternate from the first numbered row.
    size_t first = b.rfind("<tr", r8), second = b.rfind("<tr", r7);
    EXPECT_TRUE(Has(b.substr(first, r8 - first), "class=\"list_row alt_row\"")) << b;
    EXPECT_TRUE(Has(b.substr(second, r7 - second), "class=\"list_row\""));
    EXPECT_TRUE(Has(b, "Other &lt;b&gt;work&lt;&#x2F;b&gt;. "));
    EXPECT_TRUE(Has(b, "<!-- END CHANGES PANE -->"));
    EXPECT_EQ(CommandArgs("changes"), (std::vector<std::string>{"-s pending"}));
}

TEST_F(PendingList, JobChooserCarriesTheJob)
{
    ASSERT_TRUE(StartList());
    std::string b = Page("/@md=d@//depot/?ac=155&jb=job%3C2%26").body;
    EXPECT_TRUE(Has(b, "Add Job job&lt;2&amp; to Pending Changelist:")) << b;
    EXPECT_TRUE(Has(b, "?ac=12&amp;jb=job%3C2%26\">Default</a>")) << b;
    EXPECT_TRUE(Has(b, "?ac=12&amp;arg=5&amp;jb=job%3C2%26\">5</a>"));
}

TEST_F(PendingList, NoPendingChangelistLeavesTheDefaultRow)
{
    ASSERT_TRUE(server.Start("command changes\ncommand *\n") &&
                StartWeb({"-a", "-u", "alice", "-c", "ws"}));
    std::string b = Page("/@md=d@//depot/?ac=74").body;
    EXPECT_TRUE(Has(b, "\">Default</a>")) << b;
    EXPECT_EQ(Count(b, "class=\"list_row"), 1u);
    EXPECT_TRUE(Has(b, "<!-- END CHANGES PANE -->"));
}

TEST_F(PendingList, LongMultibyteDescriptionIsCutOnACharacter)
{
    // 1,667 euro signs of 3 bytes: 5,001 bytes, with markup, quotes and a
    // backslash in front.
    std::string desc = "<i>&\\\"q\\\"'\\\\ ";
    for (int i = 0; i < 1667; ++i)
        desc += "\\xe2\\x82\\xac";
    std::string scenario = "command changes\n"
                           "    send client-FstatInfo change=12 time=1704452400 user=alice "
                           "client=ws status=pending desc=\"" +
                           desc +
                           "\"\n"
                           "command *\n";
    ASSERT_TRUE(server.Start(scenario) && StartWeb({"-a", "-u", "alice", "-c", "ws"}));
    std::string b = Page("/@md=d@//depot/?ac=74").body;
    EXPECT_TRUE(Has(b, "&lt;i&gt;&amp;&quot;q&quot;&#x27;\\ &#8364;")) << b;
    // 4,096 bytes: the 10 in front and 1,362 whole signs; the sign that
    // the limit splits is left out.
    EXPECT_EQ(Count(b, "&#8364;"), (size_t)((4096 - 10) / 3)) << b.size();
    EXPECT_FALSE(Has(b, "&#xe2;"));
    EXPECT_FALSE(Has(b, "&#226;"));
}

TEST_F(PendingList, BuildsInTheBrowserWithoutScriptErrors)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(StartList());
    BrowserPage page = DumpSavedPage(Page("/@md=d@//depot/?ac=74").body);
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_FALSE(page.ScriptError()) << page.ConsoleText();
    EXPECT_TRUE(Has(page.dom, "Other &lt;b&gt;work")) << page.dom;
}

} // namespace
