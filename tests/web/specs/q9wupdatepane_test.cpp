// The recent-activity bar against the test server: the changes it asks
// for, its cells (newest on the right, each a link to the changelist),
// escaping of the server's texts, the frame by page sections, and no bar
// at all without changes.
#include "web/specs/q9wupdatepane.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "tests/client/clienttest.h"
#include "tests/lib/browserrequest.h"
#include "tests/lib/testserver.h"
#include "web/server/q9wrequest.h"

namespace {

// The first two entries match the exact arguments for the empty and bad paths; the last, with no
// arguments, answers the requests for //depot/... in the other tests. It lists change 12 before
// 11, and between them a record with no change number.
const char kScenario[] =
    "command changes args -m 5 -s submitted //depot/empty/...\n"
    "command changes args -m 5 -s submitted //depot/bad/...\n"
    "    error failed:17:6:5 \"%path% - no such file(s).\" path=//depot/bad/...\n"
    "command changes\n"
    "    send client-FstatInfo change=12 time=1300000000 user=\"<b>ann</b>\" "
    "desc=\"fix <script>alert(1)</script> & more\"\n"
    "    send client-FstatInfo time=1250000000 user=nobody desc=\"no number\"\n"
    "    send client-FstatInfo change=11 time=1200000000 user=bob desc=first\n";

// Runs the pane alone on a request parsed from url, so the result holds the bar's own bytes with
// no page around it. The connection must be open before the pane writes, because the pane sends
// its changes command over it; path goes to the pane separately from the URL.
std::string Bar(TestServer &server, const std::string &url, const char *path)
{
    BrowserRequest b("GET " + url + " HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    b.api.SetPort(server.Address().c_str());
    if (!b.Build())
        return "";
    Error e;
    b->Connect(&e);
    EXPECT_FALSE(e.Test()) << clienttest::Fmt(e);
    q9wUpdatePane(nullptr, &b.Get(), StrRef(path)).Write();
    b->Disconnect(&e);
    return b.Answer();
}

TEST(UpdatePane, CellsNewestOnTheRight)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(kScenario));
    std::string bar = Bar(server, "/@md=d&ra=s@//depot/?ac=83", "//depot/...");
    ASSERT_TRUE(server.Stop());
    // The server sends 12 first, so finding 11 at the lower offset shows that the pane reverses
    // the order.
    size_t first = bar.find(">11</a>&nbsp;"), second = bar.find(">12</a>&nbsp;");
    ASSERT_NE(first, std::string::npos) << bar;
    ASSERT_NE(second, std::string::npos) << bar;
    EXPECT_LT(first, second);
    // The record without a change number must give no cell; its description would betray one.
    EXPECT_EQ(bar.find("no number"), std::string::npos);
    EXPECT_EQ(bar.find("<!-- BEGIN UPDATE PANE -->\n<tr bgcolor=\"#FDE8B0\">"), 0u) << bar;
    EXPECT_NE(
        bar.find("<td valign=\"top\" class=\"recent_activity\">\n<a href=\"/@md=d&amp;cd=//depot/"
                 "&amp;ra=s&amp;c="),
        std::string::npos)
        << bar;
    // Time 1200000000 is 21:20 UTC on 10 January 2008.
    EXPECT_NE(bar.find("@/11?ac=10\" class=\"nav_link\">11</a>&nbsp;2008/01/10 <span"),
              std::string::npos)
        << bar;
    // User and description are both escaped, the slash too: </b> becomes &lt;&#x2F;b&gt;.
    EXPECT_NE(bar.find("<span style=\"color: #A10000; font-weight: bold\">&lt;b&gt;ann&lt;&#x2F;b"
                       "&gt;</span> fix &lt;script&gt;alert(1)&lt;&#x2F;script&gt; &amp; more"),
              std::string::npos)
        << bar;
    // The check above finds one escaped copy; these two search the whole bar for a raw one.
    EXPECT_EQ(bar.find("<script>"), std::string::npos);
    EXPECT_EQ(bar.find("<b>"), std::string::npos);
    EXPECT_EQ(bar.substr(bar.size() - 37), "</td>\n</tr>\n<!-- END UPDATE PANE -->\n");
    auto sent = server.Received("user-changes");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->Args(),
              (std::vector<std::string>{"-m", "5", "-s", "submitted", "//depot/..."}));
}

TEST(UpdatePane, NothingWithoutChanges)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(kScenario));
    // Neither an empty result nor a failed command may leave a byte, not even the BEGIN comment.
    EXPECT_EQ(Bar(server, "/@ra=s@//depot/empty/?ac=83", "//depot/empty/..."), "");
    EXPECT_EQ(Bar(server, "/@ra=s@//depot/bad/?ac=83", "//depot/bad/..."), "");
    ASSERT_TRUE(server.Stop());
}

TEST(UpdatePane, RevisionSpecifierAndSections)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(kScenario));
    struct Case {
        const char *url;
        // Each sho value adds to the frame: tab opens a table, info also a row and a cell, title a
        // second table around those.
        const char *start; // how the bar begins after its comment
    } cases[] = {
        {"/@ra=s&sr=2010/01/01@//depot/?ac=83", "<tr bgcolor=\"#FDE8B0\">"},
        {"/@ra=s&sho=tab@//depot/?ac=83",
         "<Table Cellpadding=\"0\" Cellspacing=\"0\">\n<tr bgcolor=\"#FDE8B0\">"},
        {"/@ra=s&sho=info@//depot/?ac=83",
         "<Table Cellpadding=\"0\" Cellspacing=\"0\">\n<tr>\n<td colspan=\"100%\">\n"
         "<tr bgcolor=\"#FDE8B0\">"},
        {"/@ra=s&sho=title@//depot/?ac=83",
         "<Table Cellpadding=\"0\" Cellspacing=\"0\">\n<Table Cellpadding=\"0\" "
         "Cellspacing=\"0\">\n<tr>\n<td colspan=\"100%\">\n<tr bgcolor=\"#FDE8B0\">"},
    };
    std::vector<std::string> bars;
    for (const Case &c : cases) {
        std::string bar = Bar(server, c.url, "//depot/...");
        // Offset 0 means that nothing precedes the comment and the frame.
        EXPECT_EQ(bar.find(std::string("<!-- BEGIN UPDATE PANE -->\n") + c.start), 0u)
            << c.url << "\n"
            << bar;
        bars.push_back(bar);
    }
    ASSERT_TRUE(server.Stop());
    // The title case closes in reverse order: the bar's row, the cell, its row, then both tables.
    EXPECT_NE(bars[3].find("</tr>\n</td>\n</tr>\n</Table>\n</Table>\n<!-- END UPDATE PANE -->\n"),
              std::string::npos)
        << bars[3];
    auto sent = server.Received("user-changes");
    // One command per case, in the order of cases, so the indexes below match the URLs.
    ASSERT_EQ(sent.size(), 4u);
    // The sr value follows the path after an @; the next request has no sr and asks for the bare
    // path.
    EXPECT_EQ(sent[0]->Args().back(), "//depot/...@2010/01/01");
    EXPECT_EQ(sent[1]->Args().back(), "//depot/...");
}

} // namespace
