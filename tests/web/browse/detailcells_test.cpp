// The detail cells of a file row in the details display: which groups the
// hidden-column bits leave out, the three empty cells of the listings
// without head data, files of depots that are not local, and the others'
// opens in browse-only mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/strdict.h"
#include "tests/lib/browserrequest.h"
#include "tests/web/browse/pagetext.h"
#include "web/browse/q9wfilepane.h"
#include "web/framework/filerecord.h"
#include "web/framework/q9whtml.h"
#include "web/server/q9wrequest.h"

namespace {

// Each test changes one or two of these settings and leaves the rest at defaults that give a
// complete row: nothing hidden, head data allowed, a local depot and an open of the user's own.
// Cells turns them into a request, a pane and one fixed file record, and returns the HTML that the
// tests search, so a difference in output comes from the setting alone.
struct Setting {
    int hiddenColumns = 0;
    int columnsAllowed = 1;
    int viewerMode = 0;
    bool nonLocal = false;
    const char *state = "md=d&rt=s&thv=d";
    bool ownOpen = true;
};

// The detail cells of a file opened here in change 3 and by bob in his
// default change.
std::string Cells(const Setting &s)
{
    BrowserRequest b("GET /@" + std::string(s.state) +
                     "@//depot/main/?ac=83 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    b.modes.viewerMode = s.viewerMode;
    // A request that can't be built gives an empty string, which fails every check for a text that
    // must be present.
    if (!b.Build())
        return "";
    q9wFilePane pane(nullptr, &b.Get(), 83);
    pane.hiddenColumns = s.hiddenColumns;
    pane.columnsAllowed = s.columnsAllowed;
    // The depot is listed by name with a trailing slash and without the leading "//" of the
    // record's depotFile.
    if (s.nonLocal)
        pane.nonLocalDepots.push_back("depot/");
    StrBufDict r;
    r.SetVar("depotFile", "//depot/main/a.txt");
    r.SetVar("headRev", "2");
    r.SetVar("headType", "text");
    r.SetVar("headAction", "edit");
    r.SetVar("headChange", "7");
    // This is 12:00 UTC on 1 January 2024, so the date stays within 1 or 2 January in whatever
    // time zone it is printed.
    r.SetVar("headTime", "1704110400");
    // Sizes are shown in thousands, not in units of 1024: 2048 becomes 2.048, printed as "2.05
    // KB".
    r.SetVar("fileSize", "2048");
    if (s.ownOpen) {
        r.SetVar("action", "edit");
        r.SetVar("change", "3");
        // The owner is taken from the request's own user, so that the open counts as the viewer's
        // and not as someone else's.
        r.SetVar("actionOwner", b.api.GetUser().Text());
    }
    // otherOpen is the count, and the numbered fields start at 0, so a second open would need
    // otherOpen set to 2 and fields ending in 1.
    r.SetVar("otherOpen", "1");
    r.SetVar("otherOpen0", "bob@bob-ws");
    r.SetVar("otherAction0", "delete");
    r.SetVar("otherChange0", "default");
    q9wHtml out(1);
    pane.WriteDetailCells(&r, FileRecord(&r), out);
    return std::string(out.Text());
}

TEST(DetailCells, HiddenColumnsLeaveOutTheirCells)
{
    // The groups are sums of bits: 0x380 takes in 0x200, the change number, and 0xF takes in 0x2
    // and 0x8, the others' users and changes. The ":" checks search the whole row, so they hold
    // only while the time of day is the sole source of a colon.
    struct Case {
        const char *name;
        int hd;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"all shown",
         0,
         {"<td align=\"right\">2.05&nbsp;<span class=\"filestat\">KB</span></td>", "?ac=10\">7</a>",
          "<td>edit</td>", "&nbsp;20", ":", "?ac=12&amp;arg=3\">3</a>",
          "<td>&nbsp;&nbsp;</td><td>edit</td><td></td>",
          "?ac=181&amp;arg=bob%40bob-ws\">Default</a>", "<td>delete</td>", "<td>bob</td>",
          "<td nowrap>bob-ws</td>"},
         {}},
        {"size", 0x400, {"?ac=10\">7</a>"}, {"KB</span>"}},
        {"last submitted group", 0x380, {"KB</span>", "?ac=12&amp;arg=3"}, {"?ac=10", "<nobr>"}},
        {"change number only", 0x200, {"<td>edit</td>", "<nobr>"}, {"?ac=10"}},
        {"time of day", 0x40, {"<nobr>&nbsp;2024/01/0"}, {":"}},
        {"pending group", 0x30, {"?ac=181"}, {"?ac=12&amp;arg=3", "<td colspan=\"2\">"}},
        {"others group", 0xF, {"?ac=12&amp;arg=3"}, {"?ac=181", "bob"}},
        {"other users", 0x2, {"<td nowrap>bob-ws</td>", "<td>delete</td>"}, {"<td>bob</td>"}},
        {"other changes", 0x8, {"<td>bob</td>"}, {"?ac=181", "Default"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Setting s;
        s.hiddenColumns = c.hd;
        std::string cells = Cells(s);
        for (const std::string &part : c.present)
            EXPECT_TRUE(Has(cells, part)) << part << "\n" << cells;
        for (const std::string &part : c.absent)
            EXPECT_FALSE(Has(cells, part)) << part << "\n" << cells;
    }
}

TEST(DetailCells, ListingsWithoutHeadDataGetThreeEmptyCells)
{
    Setting s;
    // The record still carries all its data here, and the exact comparison shows that none of it
    // gets out.
    s.columnsAllowed = 0;
    EXPECT_EQ(Cells(s), "<td></td><td></td><td></td>");
}

TEST(DetailCells, NoOwnOpenOwesTwoColumns)
{
    Setting s;
    s.ownOpen = false;
    std::string cells = Cells(s);
    // The empty pending group still fills its columns with a cell spanning two, which keeps the
    // others' cells after it in line with those of opened files.
    EXPECT_TRUE(Has(cells, "<td bgcolor=\"#dfe3e8\"></td><td></td><td>&nbsp;&nbsp;</td>"
                           "<td colspan=\"2\"></td><td></td>"))
        << cells;
    EXPECT_FALSE(Has(cells, "will be")) << cells;
}

TEST(DetailCells, NonLocalDepotKeepsTextsWithoutLinks)
{
    Setting s;
    s.nonLocal = true;
    std::string cells = Cells(s);
    // The change number and "Default" remain as plain text; only their links go.
    EXPECT_TRUE(Has(cells, "<td align=\"right\">7</td>")) << cells;
    EXPECT_FALSE(Has(cells, "?ac=10")) << cells;
    EXPECT_FALSE(Has(cells, "?ac=181")) << cells;
    EXPECT_TRUE(Has(cells, ">Default</td>")) << cells;
    // The user's own pending change keeps its link.
    EXPECT_TRUE(Has(cells, "?ac=12&amp;arg=3\">3</a>")) << cells;
}

TEST(DetailCells, BrowseOnlyMode)
{
    // Without "pb" the row ends after the pending group.
    Setting plain;
    plain.viewerMode = 1;
    std::string cells = Cells(plain);
    EXPECT_FALSE(Has(cells, "bob")) << cells;
    EXPECT_FALSE(Has(cells, "?ac=12")) << cells;

    // With it, this client's open leads the others' lists and no change
    // is shown.
    Setting listed;
    listed.viewerMode = 1;
    listed.state = "md=d&rt=s&thv=d&pb=57";
    cells = Cells(listed);
    // The viewer's "edit" and bob's "delete" share one cell, split by a line break. The checks
    // below start at the break because the viewer's own name and client come before it.
    EXPECT_TRUE(Has(cells, "<td>edit<br>delete</td>")) << cells;
    EXPECT_TRUE(Has(cells, "<br>bob</td>")) << cells;
    EXPECT_TRUE(Has(cells, "<br>bob-ws</td><td colspan=\"3\"></td>")) << cells;
    EXPECT_FALSE(Has(cells, "Default")) << cells;
}

} // namespace
