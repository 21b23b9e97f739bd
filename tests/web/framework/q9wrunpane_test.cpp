// The run-form toolkit: the file-type chooser's reading of the current
// type and what it offers by browser, security flag and server level;
// the heading's path row and whole-client warnings; file rows and the
// select-all box; the unchecked start of the file boxes.
#include "web/framework/q9wrunpane.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "tests/web/chrome/menufixture.h"
#include "web/server/securityletters.h"

using menutest::Count;
using menutest::Request;

namespace {

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The smallest concrete pane: no field is hidden and none is drawn by the page itself, so what a
// test captures comes from the toolkit helpers it calls directly.
class Form : public q9wRunPane {
  public:
    explicit Form(q9wRequest *r) : q9wRunPane(nullptr, r) {}
    int IsHiddenField(const char *) override { return 0; }
    int RenderField(const char *, StrBufDict *, int, SpecField *) override { return 0; }
    // Copies by the buffer's own length and passes the text through Unslash, so the expected
    // strings below can be written as plain HTML. The result is everything written to this request
    // so far, not just the last helper's output.
    std::string Captured()
    {
        return menutest::Unslash(std::string(request->captured.Text(), request->captured.Length()));
    }
};

TEST(RunPane, FileTypeParse)
{
    // In mods each letter stands for one flag, and "o" stands for komod. A type without a plus
    // sign, such as "kxtext", splits into base "text" and flags k and x with an empty storage,
    // while "unicode" and the empty type report "def". A count after S is kept when it is 8, but
    // S999 leaves nbrRevs at 1.
    struct Case {
        const char *type, *base, *storage, *mods;
        int revs;
    } cases[] = {
        {"text+Dkx", "text", "+D", "kx", 1},
        {"binary+S8w", "binary", "def", "wS", 8},
        {"text+S", "text", "def", "S", 1},
        {"text+ko", "text", "def", "o", 1},
        {"binary+Fml", "binary", "+F", "ml", 1},
        {"kotext", "text", "", "o", 1},
        {"ktext", "text", "", "k", 1},
        {"kxtext", "text", "", "kx", 1},
        {"xbinary", "binary", "", "x", 1},
        {"ltext", "text", "", "l", 1},
        {"unicode", "unicode", "def", "", 1},
        {"text+S999", "text", "def", "S", 1},
        {"", "", "def", "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        q9wRunPane::FileTypeChoice t;
        q9wRunPane::ParseFileType(c.type, t);
        EXPECT_EQ(clienttest::S(t.base), c.base);
        EXPECT_EQ(clienttest::S(t.storage), c.storage);
        std::string mods;
        if (t.mmod) mods += "m";
        if (t.wmod) mods += "w";
        if (t.xmod) mods += "x";
        if (t.kmod) mods += "k";
        // The ko modifier is a flag of its own: "text+ko" must give "o" alone, so the test fails
        // if the parser also sets kmod for the leading k.
        if (t.komod) mods += "o";
        if (t.lmod) mods += "l";
        if (t.Smod) mods += "S";
        std::string want = c.mods;
        // Both sides are sorted because the flags are gathered in a fixed order that need not
        // match the table. For "binary+S8w" the table's "wS" and the gathered "wS" both become
        // "Sw".
        std::sort(want.begin(), want.end());
        std::sort(mods.begin(), mods.end());
        EXPECT_EQ(mods, want);
        EXPECT_EQ(t.nbrRevs, c.revs);
    }
}

TEST(RunPane, ChooserBySymlinkRightsAndLevel)
{
    // Two independent rules are crossed here. The symlink type is offered to a local client, to a
    // remote one whose file already is a symlink, and to a remote one with the Symlinks flag; a
    // plain remote client does not get it. The revision select follows the server level: present
    // at 23, absent at 22.
    struct Case {
        const char *what;
        const char *from;
        int secFlags, level;
        const char *type;
        bool symlink, revisionSelect;
    } cases[] = {
        {"local", "127.0.0.1", 0, 23, "binary+S8w", true, true},
        {"remote", "127.0.0.2", 0, 23, "binary+S8w", false, true},
        {"remote, current symlink", "127.0.0.2", 0, 23, "symlink+w", true, true},
        {"remote, flag L", "127.0.0.2", Sec::Symlinks, 22, "binary+S8w", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts its own server, because the level it reports comes from the scenario
        // given at the start.
        TestServer server(Q9_SOURCE_DIR);
        ASSERT_TRUE(server.Start(menutest::LevelScenario(c.level)));
        menutest::Options o;
        o.from = c.from;
        o.secFlags = c.secFlags;
        auto b = Request("/@md=d@//depot/a.c?ac=48", &server, o);
        Form form(&b->Get());
        form.FileTypeChooser(1, c.type);
        std::string page = form.Captured();
        EXPECT_EQ(Has(page, "value=\"symlink\""), c.symlink);
        EXPECT_EQ(Has(page, "<Select name=\"NbrRevs\""), c.revisionSelect);
        // The fixed wording and the select exclude each other, so exactly one of them must be on
        // the page.
        EXPECT_EQ(Has(page, "single head revision"), !c.revisionSelect);
        // Both types in the table carry w and neither carries k or a storage letter, so these
        // three checks hold for every case.
        EXPECT_TRUE(Has(page, "name=\"wmod\" value=\"w\" checked"));
        EXPECT_FALSE(Has(page, "name=\"kmod\" value=\"k\" checked"));
        EXPECT_TRUE(Has(page, "name=\"fileRevs\" value=\"def\" checked"));
        // This type has no S modifier and a different base, so the checks for the binary types do
        // not apply to it.
        if (std::string(c.type) == "symlink+w") {
            EXPECT_TRUE(Has(page, "<Option selected value=\"symlink\">"));
            continue;
        }
        EXPECT_TRUE(Has(page, "<Option selected value=\"binary\">"));
        EXPECT_TRUE(Has(page, "name=\"Smod\" value=\"S\" checked"));
        // The 8 of "binary+S8w" can only be marked where the revision select was written; at level
        // 22 there is no option to select.
        if (c.revisionSelect) {
            EXPECT_TRUE(Has(page, "<Option selected value=\"8\">"));
        }
        EXPECT_EQ(Count(page, "<Table"), Count(page, "</Table>"));
        EXPECT_TRUE(server.Stop());
    }
}

TEST(RunPane, HeadingByActionAndPath)
{
    // A path row is expected for the depot paths but not for /lab under action 114. The path "//"
    // covers the whole client, and there actions 33 and 35 each add a warning of their own.
    struct Case {
        const char *url;
        bool pathRow;
        const char *warning;
    } cases[] = {
        {"/@md=d@//depot/src/?ac=31", true, nullptr},
        {"/@md=d@/lab?ac=114", false, nullptr},
        {"/@md=d@//?ac=33", true, "WARNING: You are about to open for edit ALL files mapped"},
        {"/@md=d@//?ac=35", true, "WARNING: You are about to open for delete ALL your files"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        auto b = Request(c.url, nullptr);
        Form form(&b->Get());
        form.FormHeader("Sync", "?ac=86", nullptr);
        std::string page = form.Captured();
        EXPECT_TRUE(Has(page, "<span class=\"title\">Sync</span>"));
        // The path accounts for exactly one table row: six rows with it and five without. A new
        // row in the heading changes both numbers.
        EXPECT_EQ(Count(page, "<tr>"), c.pathRow ? 6u : 5u) << page;
        if (c.warning) {
            EXPECT_TRUE(Has(page, c.warning)) << page;
        } else {
            EXPECT_FALSE(Has(page, "WARNING"));
        }
        EXPECT_TRUE(Has(page, "name=\"Run\""));
    }
}

TEST(RunPane, FileRowsAndSelectAll)
{
    // The cells text is matched as one unbroken run from the row's start to its checkbox, so it
    // fixes the column layout. Action 31 puts two empty cells before the box, while action 101 has
    // one and lets the box's cell span two columns.
    struct Case {
        int action;
        bool ownRow;
        const char *cells;
    } cases[] = {
        {31, false, "<tr>\n<td>\n</td>\n<td>\n</td>\n<td>\n<Input type=\"checkbox\""},
        {101, false, "<tr>\n<td>\n</td>\n<td colspan=\"2\">\n<Input type=\"checkbox\""},
        {31, true, "<tr>\n<td>\n</td>\n<td>\n</td>\n<td>\n<Input type=\"checkbox\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.action) + (c.ownRow ? " own row" : ""));
        auto b = Request("/@md=d@//depot/src/?ac=" + std::to_string(c.action), nullptr);
        Form form(&b->Get());
        form.FilesHeader("//depot/src/", 0);
        if (c.ownRow)
            form.SelectedFilesRow(1, 1);
        form.FileRow(1, "//depot/src/a\"b.c", "a\"b.c", "edit");
        form.FileRow(0, "//depot/src/c.c", "c.c", nullptr);
        std::string page = form.Captured();
        EXPECT_TRUE(Has(page, c.cells)) << page;
        // Two file rows are written, yet the select-all box must appear once for the whole list.
        EXPECT_EQ(Count(page, "name=\"allbox\""), 1u);
        size_t header = page.find("Files:"), script = page.find("function CA(");
        // The separate row is recognised by an empty cell spanning two columns between the
        // "Files:" heading and the script. The checkbox cell of action 101 also spans two columns,
        // but an input follows its opening tag, so it does not match.
        size_t own = page.find("<td colspan=\"2\">\n</td>", header);
        EXPECT_EQ(own != std::string::npos && own < script, c.ownRow);
        // The quote in the file name must be escaped in both value and id; a bare one would end
        // the attribute early. The box is checked because this row was written with 1 as its first
        // argument.
        EXPECT_TRUE(Has(page, "value=\"//depot/src/a&quot;b.c\" checked id=\"//depot/src/a&quot;b.c\""))
            << page;
        EXPECT_TRUE(Has(page, "<span class=\"filestat\">edit</span>"));
    }
}

TEST(RunPane, UncheckedFilesOnlyForOne)
{
    // Only the exact value 1 turns the flag on; a missing, empty, zero or wordy value leaves it at
    // 0. The flag is read right after construction, so the constructor has to set it.
    struct Case {
        const char *query;
        int unchecked;
    } cases[] = {{"", 0}, {"&uch=1", 1}, {"&uch=0", 0}, {"&uch=yes", 0}, {"&uch=", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        auto b = Request(std::string("/@md=d@//depot/src/?ac=31") + c.query, nullptr);
        Form form(&b->Get());
        EXPECT_EQ(form.uncheckFiles, c.unchecked);
    }
}

} // namespace
