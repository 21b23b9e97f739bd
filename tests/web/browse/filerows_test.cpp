// The rows of the folder listing through the real q9web against the model
// depot: the popup-menu buttons of folder and file rows (the object, the
// row's number, the state mask and the revision they pass), the menu
// anchor of the status icon, the stripes and detail cells of the details
// display; the escaping fixture's names reaching the menu scripts only as
// escapes, also in headless Chromium; and the size text.
#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/web/browse/pagetext.h"
#include "tests/lib/webharness.h"
#include "web/browse/q9wfilepane.h"

namespace {

const char kFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\\n\" time=1704103200\n"
    "depot spare type=remote desc=\"r\\n\" time=1704103200\n"
    "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
    "user bob email=b@example.com name=Bob update=1704103200 access=1704103200\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
    "    add //depot/main/a.txt content=\"a\\n\"\n"
    "    add //depot/main/b.bin type=binary+l content=repeat:30:\"0123456789\"\n"
    "    add //depot/main/c.txt content=\"c\\n\"\n"
    "    add //depot/main/sub/d.txt content=\"d\\n\"\n"
    "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
    "    edit //depot/main/a.txt content=\"a2\\n\"\n"
    "change 3 pending user=alice client=alice-ws time=1704110400 desc=\"mine\\n\"\n"
    "change 4 pending user=bob client=bob-ws time=1704110400 desc=\"his\\n\"\n"
    "client alice-ws owner=alice host=\"\" root=ws/alice desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/... //alice-ws/depot/...\n"
    "    have //depot/main/a.txt 2\n"
    "    have //depot/main/b.bin 1\n"
    "    have //depot/main/c.txt 1\n"
    "    open //depot/main/a.txt edit change=3\n"
    "    open //depot/main/c.txt edit\n"
    "client bob-ws owner=bob host=\"\" root=ws/bob desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/... //bob-ws/depot/...\n"
    "    open //depot/main/a.txt edit\n"
    "    open //depot/main/b.bin edit change=4\n";

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

// Reads the digits at page[at], advancing at; false when there are none.
bool Digits(const std::string &page, size_t &at, std::string &out)
{
    size_t from = at;
    while (at < page.size() && isdigit((unsigned char)page[at]))
        ++at;
    out = page.substr(from, at - from);
    return at > from;
}

// page[at] begins with text, and at moves past it.
bool Literal(const std::string &page, size_t &at, const std::string &text)
{
    if (page.compare(at, text.size(), text))
        return false;
    at += text.size();
    return true;
}

struct MenuLink {
    std::string row;
    std::string mask;
};

// The menu link of object with the revision rev1 ("" for none) in the
// page's source: the button written by document.write (icon 0), whose
// script link stands in a script string, so that "&" of the extra text
// is "\x26" escaped once more; or the anchor of the status icon (icon 1).
// The row's number and the mask must agree with the anchor's id and the
// "mu" argument.
bool FindMenuLink(const std::string &page, const std::string &object, const std::string &rev1,
                  int icon, MenuLink &found)
{
    std::string q = icon ? "'" : "\\\"";
    std::string amp = icon ? "\\x26" : "\\x5Cx26";
    std::string head = icon ? "<td width=\"13\"><a href=\"javascript:showMenu(" : "showMenu(";
    for (size_t start = page.find(head + q + object + q); start != std::string::npos;
         start = page.find(head + q + object + q, start + 1)) {
        size_t at = start + head.size() + q.size() + object.size() + q.size();
        std::string row, mask, mu;
        if (!Literal(page, at, "," + q) || !Digits(page, at, row) ||
            !Literal(page, at, std::string(icon ? "i" : "") + q + "," + q + "file" + q + ",") ||
            !Digits(page, at, mask) || !Literal(page, at, "," + q) ||
            (!rev1.empty() && !Literal(page, at, amp + "rev1=" + rev1)) ||
            !Literal(page, at, amp + "mu=") || !Digits(page, at, mu) || mu != mask)
            continue;
        std::string tail = icon ? q + ")\" id=\"id_" + row + "i\"><img "
                                : q + ")' title='Menu' id='id_" + row + "'>";
        if (!Literal(page, at, tail))
            continue;
        found = {row, mask};
        return true;
    }
    return false;
}

class FileRows : public WebHarness {
  protected:
    std::string Page(const std::string &target, const std::string &fixture = kFixture)
    {
        std::string why;
        EXPECT_TRUE(server.StartModel(fixture, &why)) << why;
        EXPECT_TRUE(StartWeb(kAsAlice));
        HttpAnswer a = Get(target);
        EXPECT_EQ(a.status, 200) << a.raw;
        EXPECT_EQ(Count(a.body, "END FILE PANE"), 1u) << a.body;
        return a.body;
    }
};

TEST_F(FileRows, MenuButtonsPassObjectRowMaskAndRevision)
{
    std::string page = Page("/@md=d@//depot/main/?ac=83");
    struct Case {
        const char *object;
        const char *rev1; // "" for a file at revision 1
        const char *row;
    } cases[] = {{"a.txt", "2", "1"}, {"b.bin", "", "2"}, {"c.txt", "", "3"}};
    std::vector<std::string> masks;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.object);
        MenuLink m;
        ASSERT_TRUE(FindMenuLink(page, c.object, c.rev1, 0, m)) << page;
        EXPECT_EQ(m.row, c.row);
        // The mask is the file's own state: every file here has a head
        // revision.
        EXPECT_NE(std::stoi(m.mask) & 0x4, 0) << m.mask;
        masks.push_back(m.mask);
    }
    // The file opened for edit and the one that is not differ in their mask.
    EXPECT_NE(masks[0], masks[1]);
    // The folder's button, numbered on its own.
    EXPECT_TRUE(Has(page, "showMenu(\\\"sub/\\\",\\\"d1\\\",\\\"path\\\",-1,\\\"\\\")' "
                          "title='Menu' id='id_d1'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</a>"))
        << page;
    EXPECT_EQ(Count(page, "<script language=javascript>document.write(\"&nbsp;<span "
                          "class='muaro'>"),
              4u)
        << page;
}

// The file menu's item that opens a workspace file in the editor of the
// machine q9web runs on is offered only to a browser on that machine: a
// remote browser's mask for the same opened text file lacks its bit, and
// nothing else differs.
TEST_F(FileRows, OnlyALocalBrowserIsOfferedTheLocalEditor)
{
    const int kLocalEditor = 0x800;
    std::string local = Page("/@md=d@//depot/main/?ac=83");
    HttpAnswer remote = GetFrom("127.0.0.2", "/@md=d@//depot/main/?ac=83");
    ASSERT_EQ(remote.status, 200) << remote.raw;
    struct Case {
        const char *object, *rev1;
        bool editorForLocal; // an opened text file
    } cases[] = {{"a.txt", "2", true}, {"c.txt", "", true}, {"b.bin", "", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.object);
        MenuLink here, there;
        ASSERT_TRUE(FindMenuLink(local, c.object, c.rev1, 0, here)) << local;
        ASSERT_TRUE(FindMenuLink(remote.body, c.object, c.rev1, 0, there)) << remote.body;
        int mine = std::stoi(here.mask), theirs = std::stoi(there.mask);
        EXPECT_EQ((mine & kLocalEditor) != 0, c.editorForLocal) << here.mask;
        EXPECT_EQ(theirs & kLocalEditor, 0) << there.mask;
        EXPECT_EQ(mine & ~kLocalEditor, theirs) << here.mask << " " << there.mask;
    }
}

TEST_F(FileRows, StateArgumentsChooseTheMenuAnchor)
{
    struct Case {
        const char *name;
        const char *target;
        int fileButtons;
        int iconAnchors;
        size_t folderButtons;
    } cases[] = {
        {"buttons", "/@md=d@//depot/main/?ac=83", 1, 0, 1},
        {"the status icon opens the menu", "/@md=d&X=L@//depot/main/?ac=83", 0, 1, 1},
        {"plain layout", "/@md=d&X=L&thx=y@//depot/main/?ac=83", 0, 0, 0},
    };
    std::string why;
    ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpAnswer a = Get(c.target);
        ASSERT_EQ(a.status, 200) << a.raw;
        const char *revisions[] = {"2", "", ""};
        const char *files[] = {"a.txt", "b.bin", "c.txt"};
        for (int i = 0; i < 3; ++i) {
            MenuLink m;
            EXPECT_EQ(FindMenuLink(a.body, files[i], revisions[i], 0, m), c.fileButtons == 1)
                << files[i] << "\n" << a.body;
            EXPECT_EQ(FindMenuLink(a.body, files[i], revisions[i], 1, m), c.iconAnchors == 1)
                << files[i] << "\n" << a.body;
            if (c.iconAnchors) {
                EXPECT_EQ(m.row, std::to_string(i + 1));
            }
        }
        EXPECT_EQ(Count(a.body, "\\\",\\\"d1\\\",\\\"path\\\",-1,"), c.folderButtons) << a.body;
        if (!c.fileButtons && !c.iconAnchors) {
            EXPECT_EQ(Count(a.body, "','file',") + Count(a.body, "\\\"file\\\","), 0u);
        }
    }
}

TEST_F(FileRows, NonLocalDepotFolderGetsItsOwnMenuMask)
{
    std::string page = Page("/@md=d@//?ac=83");
    EXPECT_TRUE(Has(page, "showMenu(\\\"depot/\\\",\\\"d1\\\",\\\"path\\\",-1,")) << page;
    EXPECT_TRUE(Has(page, "showMenu(\\\"spare/\\\",\\\"d2\\\",\\\"path\\\",4109,")) << page;
}

TEST_F(FileRows, DetailsDisplayStripesRowsAndWritesDetailCells)
{
    std::string page = Page("/@md=d&rt=s&thv=d@//depot/main/?ac=83");
    // Folder and file rows share one stripe count.
    std::vector<std::string> classes;
    for (size_t at = page.find("<tr valign=\"top\" class=\""); at != std::string::npos;
         at = page.find("<tr valign=\"top\" class=\"", at + 1)) {
        size_t from = at + strlen("<tr valign=\"top\" class=\"");
        classes.push_back(page.substr(from, page.find('"', from) - from));
    }
    ASSERT_EQ(classes.size(), 4u) << page;
    for (size_t i = 0; i < classes.size(); ++i)
        EXPECT_EQ(classes[i], i % 2 ? "pathbr_row alt_row" : "pathbr_row") << i;
    // The folder row: its name cell and the empty detail cells.
    EXPECT_TRUE(Has(page, "<td colspan=\"6\" width=\"60%\"><a href=\"sub/?ac=83\">")) << page;
    EXPECT_TRUE(Has(page, "</a></span>\")</script>\n</td><td></td><td bgcolor=\"#dfe3e8\"></td>"
                          "<td colspan=\"2\"></td>"))
        << page;

    struct Case {
        const char *file;
        std::vector<std::string> inOrder;
    } cases[] = {
        // Last submitted change 2, an edit; pending in change 3; bob has it
        // open in his default change.
        {"a.txt",
         {"?ac=10\">2</a></td><td>&nbsp;&nbsp;</td><td>edit</td><td>&nbsp;</td><td><nobr>&nbsp;",
          "?ac=12&amp;arg=3\">3</a></td><td>&nbsp;&nbsp;</td><td>edit</td><td></td>",
          "?ac=181&amp;arg=bob%40bob-ws\">Default</a></td><td>&nbsp;&nbsp;</td><td>edit</td>"
          "<td>&nbsp;&nbsp;</td><td>bob</td><td>&nbsp;</td><td nowrap>bob-ws</td><td></td></tr>"}},
        // Not opened here: two owed columns; bob has it in change 4.
        {"b.bin",
         {"?ac=10\">1</a></td><td>&nbsp;&nbsp;</td><td>add</td>",
          "<td bgcolor=\"#dfe3e8\"></td><td></td><td>&nbsp;&nbsp;</td><td colspan=\"2\"></td>"
          "<td></td><td bgcolor=\"#dfe3e8\"></td><td></td><td align=\"right\"><a href=\"",
          "?ac=12&amp;arg=4\">4</a></td>"}},
        // Opened here in the default change, by the user himself; no
        // other opens.
        {"c.txt",
         {"?ac=12\">Default</a></td><td>&nbsp;&nbsp;</td><td>edit</td><td></td>"
          "<td bgcolor=\"#dfe3e8\"></td><td></td><td colspan=\"9\"></td></tr>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        size_t at = page.find(std::string("?ac=22\">") + c.file + "</a>");
        ASSERT_NE(at, std::string::npos) << page;
        size_t end = page.find("</tr>", at);
        ASSERT_NE(end, std::string::npos);
        std::string rowText = page.substr(at, end + 5 - at);
        size_t from = 0;
        for (const std::string &part : c.inOrder) {
            size_t found = rowText.find(part, from);
            ASSERT_NE(found, std::string::npos) << "missing: " << part << "\n" << rowText;
            from = found + part.size();
        }
        // The date and time of the last submit, in local time.
        size_t when = rowText.find("<nobr>&nbsp;");
        ASSERT_NE(when, std::string::npos) << rowText;
        std::string shape = rowText.substr(when + 12, 24);
        std::replace_if(shape.begin(), shape.end(), [](char ch) { return isdigit((unsigned char)ch); }, '9');
        EXPECT_EQ(shape, "9999/99/99&nbsp;99:99:99") << rowText;
    }
}

TEST_F(FileRows, ListDisplayWritesNoDetailCells)
{
    std::string page = Page("/@md=d@//depot/main/?ac=83");
    EXPECT_FALSE(Has(page, "bgcolor=\"#dfe3e8\"")) << page;
    EXPECT_FALSE(Has(page, "class=\"pathbr_row")) << page;
    EXPECT_FALSE(Has(page, "?ac=181")) << page;
}

// While deleted files are hidden, a file deleted at head is left out only
// when it is neither in the workspace nor opened: one still synced at an
// older revision stays listed (as deleted at head), and so does one opened
// again; with deleted files shown every one of them is listed.
TEST_F(FileRows, DeletedAtHeadButSyncedStaysListedWhileDeletedFilesAreHidden)
{
    const std::string fixture =
        "level 33\n"
        "security none\n"
        "depot depot type=local desc=\"d\\n\" time=1704103200\n"
        "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
        "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
        "    add //depot/main/kept.txt content=\"k\\n\"\n"
        "    add //depot/main/synced.txt content=\"s\\n\"\n"
        "    add //depot/main/never.txt content=\"n\\n\"\n"
        "    add //depot/main/again.txt content=\"a\\n\"\n"
        "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
        "    delete //depot/main/synced.txt\n"
        "    delete //depot/main/never.txt\n"
        "    delete //depot/main/again.txt\n"
        "client alice-ws owner=alice host=\"\" root=ws/alice desc=\"w\\n\" update=1704103200 "
        "access=1704103200\n"
        "    view //depot/... //alice-ws/depot/...\n"
        "    have //depot/main/kept.txt 1\n"
        "    have //depot/main/synced.txt 1\n"
        "    open //depot/main/again.txt add\n";
    std::string why;
    ASSERT_TRUE(server.StartModel(fixture, &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    struct Case {
        const char *target;
        std::vector<std::string> listed, left;
    } cases[] = {
        {"/@md=d@//depot/main/?ac=83", {"kept.txt", "synced.txt", "again.txt"}, {"never.txt"}},
        {"/@md=c@//depot/main/?ac=83", {"kept.txt", "synced.txt", "again.txt"}, {"never.txt"}},
        {"/@md=d&df=s@//depot/main/?ac=83",
         {"kept.txt", "synced.txt", "again.txt", "never.txt"},
         {}},
    };
    for (const Case &c : cases) {
        HttpAnswer a = Get(c.target);
        ASSERT_EQ(a.status, 200) << a.raw;
        for (const std::string &name : c.listed)
            EXPECT_EQ(Count(a.body, ">" + name + "</a>"), 1u) << c.target << " " << name << "\n"
                                                              << a.body;
        for (const std::string &name : c.left)
            EXPECT_FALSE(Has(a.body, name)) << c.target << " " << name << "\n" << a.body;
        // The synced file says that its head revision is a deletion.
        size_t row = a.body.find(">synced.txt</a>");
        size_t rowStart = a.body.rfind("<tr", row);
        ASSERT_NE(row, std::string::npos);
        EXPECT_TRUE(Has(a.body.substr(rowStart, row - rowStart), "headdeletedIcon"))
            << c.target << "\n"
            << a.body.substr(rowStart, row - rowStart);
    }
}

// Names with markup, quotes and ampersands reach the menu scripts only as
// escapes: nothing in them ends a string or an attribute, and the file's
// object stays URL-encoded through the browser's decoding of the link.
TEST_F(FileRows, EscapingFixtureNamesReachScriptsAsEscapes)
{
    std::string why;
    ASSERT_TRUE(server.StartModelFile(std::string(Q9_SOURCE_DIR) + "/tests/data/depots/escaping.txt",
                                      &why))
        << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    HttpAnswer root = Get("/@md=d@//depot/?ac=83");
    ASSERT_EQ(root.status, 200);
    // A folder's menu object is the folder's own link, percent-encoded.
    EXPECT_TRUE(Has(root.body, "showMenu(\\\"dir%2520%253Cwith%253E%2520\\x5Cx26%2520spaces/\\\",\\\"d1\\\""))
        << root.body;
    EXPECT_FALSE(Has(root.body, "<with>")) << root.body;

    HttpAnswer folder = Get("/@md=d@//depot/dir%20%3Cwith%3E%20%26%20spaces/?ac=83");
    ASSERT_EQ(folder.status, 200);
    EXPECT_TRUE(Has(folder.body, "showMenu(\\\"file%2520%2522quoted%2522.txt\\\",\\\"1\\\""))
        << folder.body;
    HttpAnswer icons = Get("/@md=d&X=L@//depot/dir%20%3Cwith%3E%20%26%20spaces/?ac=83");
    ASSERT_EQ(icons.status, 200);
    EXPECT_TRUE(Has(icons.body, "href=\"javascript:showMenu('file%2520%2522quoted%2522.txt','1i',"))
        << icons.body;
}

class FileRowsInChromium : public WebHarness {
  protected:
    void SetUp() override
    {
        if (Chromium::Binary().empty())
            GTEST_SKIP() << "chromium is not installed";
    }
};

TEST_F(FileRowsInChromium, RowMenusBuildWithNoScriptError)
{
    std::string why;
    ASSERT_TRUE(server.StartModelFile(std::string(Q9_SOURCE_DIR) + "/tests/data/depots/escaping.txt",
                                      &why))
        << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    struct Case {
        const char *target;
        std::vector<std::string> present;
    } cases[] = {
        {"/@md=d&rt=s&thv=d@//depot/?ac=83",
         {"id=\"id_d1\"",
          "showMenu(&quot;dir%2520%253Cwith%253E%2520\\x26%2520spaces/&quot;,&quot;d1&quot;,&quot;path&quot;,"
          "-1,&quot;&quot;)",
          "class=\"pathbr_row\""}},
        {"/@md=d@//depot/dir%20%3Cwith%3E%20%26%20spaces/?ac=83",
         {"id=\"id_1\"",
          "showMenu(&quot;file%2520%2522quoted%2522.txt&quot;,&quot;1&quot;,&quot;file&quot;,"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        BrowserPage page = Chromium::DumpDom(Url(c.target));
        ASSERT_TRUE(page.loaded) << page.error;
        EXPECT_FALSE(page.ScriptError()) << page.ConsoleText();
        for (const std::string &part : c.present)
            EXPECT_TRUE(Has(page.dom, part)) << part << "\n" << page.dom;
        EXPECT_FALSE(Has(page.dom, "<with")) << page.dom;
    }
}

TEST(SizeText, UnitsAndRounding)
{
    struct Case {
        const char *size;
        const char *text;
    } cases[] = {
        {"0", "0.00&nbsp;<span class=\"filestat\">KB</span>"},
        {"10", "0.01&nbsp;<span class=\"filestat\">KB</span>"},
        {"14", "0.01&nbsp;<span class=\"filestat\">KB</span>"},
        {"15", "0.01&nbsp;<span class=\"filestat\">KB</span>"},
        {"999", "1.00&nbsp;<span class=\"filestat\">KB</span>"},
        {"123456", "123.46&nbsp;<span class=\"filestat\">KB</span>"},
        {"1000000", "1.00&nbsp;<span class=\"fSmaller\">MB</span>"},
        {"999999999", "1000.00&nbsp;<span class=\"fSmaller\">MB</span>"},
        {"1000000000", "1.00&nbsp;<span class=\"fSmaller\"><b>GB</b></span>"},
        // Past 32 bits: 5 GB, not the remainder.
        {"5000000000", "5.00&nbsp;<span class=\"fSmaller\"><b>GB</b></span>"},
        {"1234567890123", "1234.57&nbsp;<span class=\"fSmaller\"><b>GB</b></span>"},
        // Not a number: nothing is made up.
        {"-5", "0.00&nbsp;<span class=\"filestat\">KB</span>"},
        {"", "0.00&nbsp;<span class=\"filestat\">KB</span>"},
        {"99999999999999999999999", "18446744073.71&nbsp;<span class=\"fSmaller\"><b>GB</b></span>"},
    };
    for (const Case &c : cases) {
        StrBuf out;
        q9wFilePane::SizeText(out, c.size);
        EXPECT_STREQ(out.Text(), c.text) << c.size;
    }
}

} // namespace
