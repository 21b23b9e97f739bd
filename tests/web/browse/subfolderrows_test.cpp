// Rows of the folder page through the real q9web against the model depot:
// in the details display a file opened in a subfolder lines its detail
// cells up with those of a file of the folder itself, under the same
// headings; and a page without its script ("thx", whatever its value)
// writes no script link in its rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/lib/webharness.h"
#include "tests/web/browse/pagetext.h"

namespace {

const char kFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\\n\" time=1704103200\n"
    "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
    "client alice-ws owner=alice host=\"\" root=ws/alice desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/... //alice-ws/depot/...\n"
    "    have //depot/main/a.txt 1\n"
    "    have //depot/main/sub/deep/c.txt 1\n"
    "    open //depot/main/a.txt edit\n"
    "    open //depot/main/sub/deep/c.txt edit\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
    "    add //depot/main/a.txt content=\"a\\n\"\n"
    "    add //depot/main/sub/deep/c.txt content=\"c\\n\"\n";

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

// The table row that holds part.
std::string RowOf(const std::string &page, const std::string &part)
{
    size_t at = page.find(part);
    if (at == std::string::npos)
        return "";
    size_t open = page.rfind("<tr", at);
    size_t close = page.find("</tr>", at);
    return open == std::string::npos || close == std::string::npos
               ? ""
               : page.substr(open, close - open);
}

// The columns that the cells of row span before its first cell that
// starts with start (every column when none does).
int ColumnsBefore(const std::string &row, const std::string &start)
{
    size_t end = row.find(start);
    int columns = 0;
    for (size_t at = row.find("<td"); at < end; at = row.find("<td", at + 3)) {
        size_t close = row.find('>', at);
        std::string cell = row.substr(at, close - at);
        size_t span = cell.find("colspan=\"");
        columns += span == std::string::npos ? 1 : atoi(cell.c_str() + span + 9);
    }
    return columns;
}

class SubfolderRows : public WebHarness {
  protected:
    std::string Page(const std::string &target)
    {
        HttpAnswer a = Get(target);
        EXPECT_EQ(a.status, 200) << a.raw;
        return a.body;
    }
};

TEST_F(SubfolderRows, DetailCellsStandUnderTheSameHeadings)
{
    std::string why;
    ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    std::string page = Page("/@md=d&rt=s&thv=d@//depot/main/?ac=83");
    std::string direct = RowOf(page, ">a.txt</a>");
    std::string below = RowOf(page, ">c.txt</a>");
    ASSERT_FALSE(direct.empty()) << page;
    ASSERT_FALSE(below.empty()) << page;
    ASSERT_TRUE(Has(below, ">deep</a>/")) << below;
    // The first detail group opens with a separator cell.
    const std::string separator = "<td bgcolor=\"#dfe3e8\">";
    ASSERT_TRUE(Has(direct, separator)) << direct;
    ASSERT_TRUE(Has(below, separator)) << below;
    EXPECT_EQ(ColumnsBefore(below, separator), ColumnsBefore(direct, separator)) << direct
                                                                                  << "\n"
                                                                                  << below;
    EXPECT_EQ(ColumnsBefore(below, "</tr>"), ColumnsBefore(direct, "</tr>"));
}

TEST_F(SubfolderRows, PageWithoutItsScriptHasNoScriptLinks)
{
    std::string why;
    ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    std::string scripted = Page("/@md=d@//depot/main/?ac=83");
    ASSERT_TRUE(Has(scripted, "javascript:showMenu(")) << scripted;
    for (const char *thx : {"y", "1", "n"}) {
        SCOPED_TRACE(thx);
        for (const char *x : {"", "&X=L"}) {
            std::string page =
                Page(std::string("/@md=d&thx=") + thx + x + "@//depot/main/?ac=83");
            ASSERT_TRUE(Has(page, ">a.txt</a>")) << page;
            ASSERT_TRUE(Has(page, ">sub&#x2F;</a>")) << page;
            EXPECT_FALSE(Has(page, "javascript:showMenu(")) << page;
            EXPECT_FALSE(Has(page, "class='muaro'")) << page;
        }
    }
}

} // namespace
