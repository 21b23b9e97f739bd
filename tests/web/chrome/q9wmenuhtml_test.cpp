// The drop-down menu writer q9wMenuHtml: items refused in browse-only
// mode and while browsing at a revision, separators that wait for the next
// written item, icons and their highlight handlers, the Macintosh icon
// rule, and URL items with hostile URLs. The built-in menus are tested
// with their table (tests/web/chrome/q9wbuiltinmenus_test.cpp).
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/web/chrome/menufixture.h"
#include "web/chrome/q9wmenuhtml.h"
#include "web/framework/q9whtml.h"

using menutest::Count;
using menutest::Request;

namespace {

std::string S(const q9wHtml &h) { return std::string(h.Text(), h.Length()); }

// Two items of a menu with a separator waiting before the first: 25 (open
// for edit, refused in browse-only mode) and 22 (revision history).
std::string TwoItems(q9wRequest *r)
{
    q9wHtml h;
    q9wMenuHtml(h).Start(r, "menu_m");
    h.separatorPending = 1;
    q9wMenuHtml(h).Item("m", 25, "Edit", 4);
    q9wMenuHtml(h).Item("m", 22, "History", 8);
    q9wMenuHtml(h).End();
    return S(h);
}

TEST(DropDownMenu, BrowseOnlyRefusesItemsAndKeepsTheSeparator)
{
    struct Case {
        const char *what;
        const char *url;
        int viewerMode;
        bool editShown;
    } cases[] = {
        {"normal", "/@md=d@//depot/a.c?ac=22", 0, true},
        {"viewer mode", "/@md=d@//depot/a.c?ac=22", 1, false},
        {"browsing at a revision", "/@md=d&sr=12@//depot/a.c?ac=22", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        menutest::Options o;
        o.viewerMode = c.viewerMode;
        auto b = Request(c.url, nullptr, o);
        std::string page = TwoItems(&b->Get());
        EXPECT_EQ(page.find("id=\"id_mum4\"") != std::string::npos, c.editShown);
        EXPECT_NE(page.find("id=\"id_mum8\""), std::string::npos);
        EXPECT_EQ(Count(page, "/grayPixelIcon?ac=20"), 1u);
        // The line goes with the first item written.
        size_t line = page.find("/grayPixelIcon");
        size_t first = page.find(c.editShown ? "id_mum4" : "id_mum8");
        size_t next = page.find("id_mu", first + 1);
        EXPECT_GT(line, first);
        if (c.editShown) {
            EXPECT_LT(line, next);
        }
    }
}

TEST(DropDownMenu, IconsAndHighlightHandlers)
{
    auto b = Request("/@md=d@//depot/a.c?ac=22", nullptr);
    q9wHtml h;
    q9wMenuHtml(h).Start(&b->Get(), "menu_file");
    q9wMenuHtml(h).Item("file", 1, "Sync", 8, "/runsync17Icon");
    q9wMenuHtml(h).Item("file", 22, "History", 1);
    std::string page = S(h);
    size_t plain = page.find("id=\"id_mufile1\"");
    ASSERT_NE(plain, std::string::npos);
    std::string withIcon = page.substr(0, plain), without = page.substr(plain);
    EXPECT_NE(withIcon.find("onmouseover=\"showhi('id_mufile8')\""), std::string::npos);
    EXPECT_NE(withIcon.find("onmouseout=\"hidehi('id_mufile8')\""), std::string::npos);
    EXPECT_NE(withIcon.find("src=\"/runsync17Icon?ac=20\""), std::string::npos);
    EXPECT_NE(withIcon.find("id=\"id_mufile8p\""), std::string::npos);
    EXPECT_NE(withIcon.find("src=\"/runsync17highlightedIcon?ac=20\""), std::string::npos);
    EXPECT_NE(withIcon.find("id=\"id_mufile8h\""), std::string::npos);
    EXPECT_NE(withIcon.find("href=\"javascript:runcmd(1)\""), std::string::npos);
    EXPECT_EQ(without.find("onmouseover"), std::string::npos);
    EXPECT_NE(without.find("/clearpixelIcon?ac=20"), std::string::npos);
    EXPECT_NE(without.find("<nobr>History</nobr></a>"), std::string::npos);
}

TEST(DropDownMenu, MacintoshHidesIconsUnlessTheStateAsks)
{
    const std::string mac = "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15)";
    struct Case {
        const char *url;
        std::string agent;
        bool icons;
    } cases[] = {
        {"/@md=d@//depot/a.c?ac=22", mac, false},
        {"/@md=d&X=I@//depot/a.c?ac=22", mac, true},
        {"/@md=d@//depot/a.c?ac=22", "User-Agent: Mozilla/5.0 (X11; Linux x86_64)", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url + (" " + c.agent));
        menutest::Options o;
        o.headers = {c.agent};
        auto b = Request(c.url, nullptr, o);
        q9wHtml h;
        q9wMenuHtml(h).Start(&b->Get(), "menu_file");
        q9wMenuHtml(h).Item("file", 1, "Sync", 8, "/runsync17Icon");
        EXPECT_EQ(S(h).find("<img") != std::string::npos, c.icons) << S(h);
    }
}

// The url reaches the script only as a string: quotes and backslashes
// are escaped, and "%" survives the browser's decoding of script links.
TEST(DropDownMenu, UrlItemsEscapeTheUrl)
{
    auto b = Request("/@md=d@//depot/a.c?ac=22", nullptr);
    struct Case {
        const char *what;
        const char *url;
        int mode;
        const char *href;
    } cases[] = {
        {"plain", "\"http://web:8080/@md=d@//depot/a.c?ac=64\"", 0,
         "javascript:runurl('http://web:8080/@md=d@//depot/a.c?ac=64')"},
        {"backslash and quote", "\"x\\y')+alert(1)//\"", 0,
         "javascript:runurl('x\\x5Cy\\x27)+alert(1)//')"},
        {"percent escapes", "/a%27b%20c", 0, "javascript:runurl('/a%2527b%2520c')"},
        {"object in place of the path", "\"http://h/@md=d&c=1@//depot/x?ac=10&sr=4\"", 1,
         "javascript:runuXc('http://h/@md=d\\x26c=1@/','?ac=10\\x26sr=4')"},
        {"one @ only", "http://h/@x?ac=10", 1, "javascript:runuXc('http://h/@x?ac=10','')"},
        {"object appended", "\"http://h/?ac=10&sr=\"", 2,
         "javascript:runuXc('http://h/?ac=10\\x26sr=','')"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        q9wHtml h;
        h.request = &b->Get();
        q9wMenuHtml(h).UrlItem("subchg", 2, 10, c.url, "View Changelist", 1, nullptr, 0, c.mode);
        std::string page = S(h);
        EXPECT_NE(page.find("id=\"id_musubchg4\""), std::string::npos);
        EXPECT_NE(page.find(std::string("href=\"") + c.href + "\""), std::string::npos) << page;
        EXPECT_NE(page.find("View Changelist...</nobr>"), std::string::npos);
        EXPECT_EQ(page.back(), '\n');
    }
}

// A URL item written from its url's form (AppendMenuUrl) is the item
// written from the url, for urls with blanks, percent escapes, quotes,
// backslashes, markup, non-ASCII text and a line separator, with and
// without an icon, in a browse-only request that refuses the action, and
// without a label; the url's form is the forms of its parts one after
// the other.
TEST(DropDownMenu, UrlItemsFromTheUrlsForm)
{
    const char *urls[] = {
        "/@md=d&c=1@//depot/a.c?ac=19&rev1=3",
        "/@md=d@//depot/dir with blanks/f.c?ac=22",
        "/@md=d&pat=a%25b@//depot/x%20y?ac=19",
        "/a'b\\c\"d<e>&f",
        "/caf\xC3\xA9/\xE2\x80\xA8/\xE2\x80\xA9",
        "/caf\xE9/\x80\xE2\x80\xA8",
    };
    for (bool browseOnly : {false, true}) {
        auto b = Request("/@md=d@//depot/a.c?ac=22", nullptr);
        b->Get().viewerMode = browseOnly;
        for (const char *url : urls) {
            for (const char *icon : {(const char *)nullptr, "/bulletIcon"}) {
                for (const char *label : {(const char *)" Label &nbsp;", (const char *)nullptr}) {
                    SCOPED_TRACE(std::string(url) + (icon ? " icon" : "") +
                                 (label ? "" : " no label"));
                    q9wHtml whole, form;
                    whole.request = form.request = &b->Get();
                    q9wMenuHtml(whole).UrlItem("Diffs", 3, 25, url, label, 0, icon, 0, 0);
                    StrBuf urlForm;
                    q9wMenuHtml::AppendMenuUrl(urlForm, StrRef(url));
                    q9wMenuHtml(form).UrlItemForm("Diffs", 3, 25, urlForm, label, 0, icon, 0);
                    EXPECT_EQ(S(form), S(whole));
                }
            }
            // Cut at its plain bytes, the url's form is its parts' forms.
            std::string text(url);
            size_t cut = text.find_first_of("0123456789acdf");
            ASSERT_NE(cut, std::string::npos);
            StrBuf joined, all;
            q9wMenuHtml::AppendMenuUrl(joined, StrRef(text.substr(0, cut).c_str()));
            q9wMenuHtml::AppendMenuUrl(joined, StrRef(text.substr(cut).c_str()));
            q9wMenuHtml::AppendMenuUrl(all, StrRef(url));
            EXPECT_STREQ(joined.Text(), all.Text()) << url;
        }
    }
}

} // namespace

// The arrow that opens a row's menu, in the forms of the rows that show
// it: a folder's file row, a list's row, a history's row. Each call's
// string reaches the script's string through its escaper (a backslash of
// the link's form becomes "\x5C"); the history's form escapes its markup
// whole as well.
TEST(RowMenuButton, FormsOfTheRows)
{
    const std::string six = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
    std::string nine;
    for (int i = 0; i < 9; ++i)
        nine += "\\x26nbsp;";
    struct Case {
        const char *what;
        q9wMenuHtml::RowButton button;
        std::string bytes;
    } cases[] = {
        {"file row",
         {q9wMenuHtml::RowButton::kInline, "&nbsp;", StrRef("a.c"), StrRef("7"), "file", 245,
          StrRef("\\x26rev1=2"), StrRef(), 6},
         "<script language=javascript>document.write(\"&nbsp;<span class='muaro'><a "
         "href='javascript:showMenu(\\\"a.c\\\",\\\"7\\\",\\\"file\\\",245,"
         "\\\"\\x5Cx26rev1=2\\\")' title='Menu' id='id_7'>" +
             six + "</a></span>\")</script>"},
        {"list row",
         {q9wMenuHtml::RowButton::kInline, "", StrRef("it\\x27s"), StrRef("m3"), "client", -1,
          StrRef(), StrRef(), 2},
         "<script language=javascript>document.write(\"<span class='muaro'><a "
         "href='javascript:showMenu(\\\"it\\x5Cx27s\\\",\\\"m3\\\",\\\"client\\\",-1,\\\"\\\")' "
         "title='Menu' id='id_m3'>&nbsp;&nbsp;</a></span>\")</script>"},
        {"history row",
         {q9wMenuHtml::RowButton::kEscaped, "", StrRef("a.c"), StrRef("0_3"), "revhist", -1,
          StrRef("&amp;rev1=3"), StrRef("document.forms.filelogForm.rev2.value=3"), 9},
         "<script language=javascript>\ndocument.write(\"\\x3Cspan class=\\x27muaro\\x27\\x3E"
         "\\x3Ca title=\\x27Menu\\x27 href=\\x27javascript:showMenu(\\x26quot;a.c\\x26quot;,"
         "\\x26quot;0_3\\x26quot;,\\x26quot;revhist\\x26quot;,-1,\\x26quot;\\x26amp;rev1=3"
         "\\x26quot;)\\x27 onClick=\\x27document.forms.filelogForm.rev2.value=3\\x27 "
         "id=\\x27id_0_3\\x27\\x3E" +
             nine + "\\x3C/a\\x3E\\x3C/span\\x3E\");\n</script>\n"},
    };
    for (const Case &c : cases) {
        StrBuf out("before");
        q9wMenuHtml::WriteRowButton(out, c.button);
        EXPECT_EQ(std::string(out.Text(), out.Length()), "before" + c.bytes) << c.what;
    }
}

// A fast writer's runs, cut at marks from the writer's bytes, give the
// writer's bytes again when other texts fill the holes; a mark that is
// not where the order says makes no runs.
TEST(RowMenuButton, PiecesAroundMarksAreTheWritersBytes)
{
    for (auto form : {q9wMenuHtml::RowButton::kInline, q9wMenuHtml::RowButton::kEscaped}) {
        q9wMenuHtml::RowButton marked;
        marked.form = form;
        marked.before = "&nbsp;";
        marked.object = StrRef("q9hObject");
        marked.id = StrRef("q9hId");
        marked.menu = "m";
        marked.mask = 5;
        marked.extra = StrRef("q9hExtra");
        marked.spaces = 3;
        std::vector<StrBuf> pieces;
        ASSERT_TRUE(q9wMenuHtml::RowButtonPieces(
            marked, {"q9hObject", "q9hId", "q9hExtra", "q9hId"}, pieces));
        ASSERT_EQ(pieces.size(), 5u);
        q9wMenuHtml::RowButton filled = marked;
        filled.object = StrRef("x/y");
        filled.id = StrRef("12");
        filled.extra = StrRef("e");
        StrBuf written;
        q9wMenuHtml::WriteRowButton(written, filled);
        std::string played = std::string(pieces[0].Text()) + "x/y" + pieces[1].Text() + "12" +
                             pieces[2].Text() + "e" + pieces[3].Text() + "12" + pieces[4].Text();
        EXPECT_EQ(played, std::string(written.Text(), written.Length())) << form;

        EXPECT_FALSE(q9wMenuHtml::RowButtonPieces(marked, {"q9hId", "q9hObject"}, pieces));
        EXPECT_TRUE(pieces.empty());
    }
}
