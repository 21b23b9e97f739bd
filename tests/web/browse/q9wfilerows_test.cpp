// The menu button of a file row played back from its template (a plain
// name and revision) is what the generic writer writes: the same rows,
// written both ways, have the same bytes for every byte of a name, alone
// and among plain ones, for revisions plain and not, and for every server
// level the pages are written for; the template holds for the plain names
// only.
#include "web/browse/q9wfilerows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/strdict.h"
#include "tests/web/chrome/menufixture.h"
#include "web/browse/q9wfilepane.h"
#include "web/framework/filerecord.h"
#include "web/server/q9wrequest.h"

namespace {

struct Row {
    std::string name;
    const char *rev; // null: none
    const char *action;
};

std::vector<Row> Rows()
{
    std::vector<std::string> names = {"file0001.c", "a-b_c.d", "READ.ME", "x",   ".hidden",
                                      "a b",        "a%41",    "a?b#c",   "a/b", "caf\xc3\xa9",
                                      "a\"'<>&\\",  "\xe2\x80\xa8", "-", "a..b"};
    for (int c = 1; c < 256; ++c) {
        names.push_back(std::string(1, (char)c));
        names.push_back("ab" + std::string(1, (char)c) + "yz");
    }
    std::vector<Row> rows;
    const char *const revs[] = {"1", "2", "1234", "3&x", "#7", nullptr};
    const char *const actions[] = {nullptr, "edit", "add"};
    size_t k = 0;
    for (const std::string &name : names)
        for (const char *rev : revs)
            rows.push_back(Row{name, rev, actions[k++ % 3]});
    return rows;
}

// The rows' menu buttons as written at level (generic: through the
// generic writer only).
std::string Buttons(const menutest::LevelServers &servers, int level, const std::vector<Row> &rows,
                    int generic)
{
    std::unique_ptr<BrowserRequest> b =
        menutest::Request("/@md=d@//depot/main/?ac=83", servers.At(level));
    q9wFilePane pane(nullptr, &b->Get(), 83);
    pane.menuLinks.generic = generic;
    for (const Row &row : rows) {
        StrBufDict r;
        r.SetVar("depotFile", ("//depot/main/" + row.name).c_str());
        if (row.rev) {
            r.SetVar("headRev", row.rev);
            r.SetVar("headType", "text");
        }
        if (row.action) {
            r.SetVar("action", row.action);
            r.SetVar("change", "default");
        }
        pane.rowNumber += 3;
        pane.WriteFileRow(&r, FileRecord(&r));
    }
    return menutest::Captured(*b);
}

class FileMenuLinks : public menutest::AtEveryLevel {};

TEST_F(FileMenuLinks, UsualButtonsAreTheGenericWritersBytes)
{
    ASSERT_TRUE(servers->Started());
    menutest::FixedTokens tokens;
    std::vector<Row> rows = Rows();
    for (int level : menutest::kServedLevels) {
        SCOPED_TRACE(level);
        std::string played = Buttons(*servers, level, rows, 0);
        std::string generic = Buttons(*servers, level, rows, 1);
        ASSERT_NE(generic.find("showMenu("), std::string::npos) << generic;
        EXPECT_EQ(played, generic);
    }
}

TEST(FileMenuLinksTemplate, HoldsForPlainNamesAndRevisionsOnly)
{
    q9wFileMenuLinks links;
    ASSERT_TRUE(q9wFileMenuLinks::UsualButton(false).Made());
    ASSERT_TRUE(q9wFileMenuLinks::UsualButton(true).Made());
    EXPECT_TRUE(links.UsualButtonHolds("a-b_c.D09", "12", 1));
    EXPECT_TRUE(links.UsualButtonHolds("a.c", nullptr, 1));
    EXPECT_FALSE(links.UsualButtonHolds("a.c", "12", 0));
    EXPECT_FALSE(links.UsualButtonHolds("a b", "12", 1));
    EXPECT_FALSE(links.UsualButtonHolds("a/b", "12", 1));
    EXPECT_FALSE(links.UsualButtonHolds("", "12", 1));
    EXPECT_FALSE(links.UsualButtonHolds("a.c", "1&2", 1));
    EXPECT_FALSE(links.UsualButtonHolds("a.c", "", 1));
    links.generic = 1;
    EXPECT_FALSE(links.UsualButtonHolds("a.c", "12", 1));
}

} // namespace
