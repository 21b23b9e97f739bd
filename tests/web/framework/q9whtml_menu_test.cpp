// The drop-down menu writers of q9wHtml: items refused in browse-only
// mode and while browsing at a revision, separators that wait for the next
// written item, icons and their highlight handlers, the Macintosh icon
// rule, the built-in file, folder and revision menus (every item reachable
// by the page script's walk), URL items with hostile URLs, and the Actions
// button's face.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "tests/web/chrome/menufixture.h"
#include "web/framework/q9whtml.h"

using menutest::Count;
using menutest::ItemNumbers;
using menutest::Request;

namespace {

// Takes the length from the buffer instead of stopping at a zero byte, so comparisons cover the
// whole text.
std::string S(const q9wHtml &h) { return std::string(h.Text(), h.Length()); }

// Two items of a menu with a separator waiting before the first: 25 (open
// for edit, refused in browse-only mode) and 22 (revision history).
std::string TwoItems(q9wRequest *r)
{
    q9wHtml h;
    h.MenuStart(r, "menu_m");
    // Set by hand after MenuStart, as if a separator had been asked for before the first item. The
    // last argument of each MenuItem becomes the end of its id, giving id_mum4 and id_mum8.
    h.separatorPending = 1;
    h.MenuItem("m", 25, "Edit", 4);
    h.MenuItem("m", 22, "History", 8);
    h.MenuEnd();
    return S(h);
}

// Viewer mode and an "sr" revision in the url have the same effect: the edit item disappears and
// the history item stays.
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
        // Exactly one line in every case. A refused item must not use up the waiting separator,
        // and a written one must clear it so that the next item does not draw it again.
        EXPECT_EQ(Count(page, "/grayPixelIcon?ac=20"), 1u);
        // The line goes with the first item written.
        size_t line = page.find("/grayPixelIcon");
        // The first written item is Edit (4) normally and History (8) when Edit is refused. The
        // line's picture has to come after that item's id, and, if a second item follows, before
        // the second id.
        size_t first = page.find(c.editShown ? "id_mum4" : "id_mum8");
        size_t next = page.find("id_mu", first + 1);
        EXPECT_GT(line, first);
        // With Edit refused there is no second item to compare against, so the upper bound applies
        // only to the normal case.
        if (c.editShown) {
            EXPECT_LT(line, next);
        }
    }
}

TEST(DropDownMenu, IconsAndHighlightHandlers)
{
    auto b = Request("/@md=d@//depot/a.c?ac=22", nullptr);
    q9wHtml h;
    h.MenuStart(&b->Get(), "menu_file");
    // Item 8 has an icon and item 1 has none, which lets one menu show both forms.
    h.MenuItem("file", 1, "Sync", 8, "/runsync17Icon");
    h.MenuItem("file", 22, "History", 1);
    std::string page = S(h);
    size_t plain = page.find("id=\"id_mufile1\"");
    // An assertion that stops the test, because cutting the page at a position that was not found
    // would throw.
    ASSERT_NE(plain, std::string::npos);
    // Cuts the page at the id of the item without an icon, so the checks on each half see the
    // attributes of one item only.
    std::string withIcon = page.substr(0, plain), without = page.substr(plain);
    EXPECT_NE(withIcon.find("onmouseover=\"showhi('id_mufile8')\""), std::string::npos);
    EXPECT_NE(withIcon.find("onmouseout=\"hidehi('id_mufile8')\""), std::string::npos);
    EXPECT_NE(withIcon.find("src=\"/runsync17Icon?ac=20\""), std::string::npos);
    EXPECT_NE(withIcon.find("id=\"id_mufile8p\""), std::string::npos);
    // The highlighted picture's name is the icon's name with "highlighted" put before "Icon":
    // runsync17Icon becomes runsync17highlightedIcon. The plain picture's id ends in p and the
    // highlighted one's in h, and the handlers pass the item id without either ending.
    EXPECT_NE(withIcon.find("src=\"/runsync17highlightedIcon?ac=20\""), std::string::npos);
    EXPECT_NE(withIcon.find("id=\"id_mufile8h\""), std::string::npos);
    EXPECT_NE(withIcon.find("href=\"javascript:runcmd(1)\""), std::string::npos);
    // Without an icon there is nothing to swap, so no mouse handlers are written; a clear picture
    // takes the icon's place.
    EXPECT_EQ(without.find("onmouseover"), std::string::npos);
    EXPECT_NE(without.find("/clearpixelIcon?ac=20"), std::string::npos);
    EXPECT_NE(without.find("<nobr>History</nobr></a>"), std::string::npos);
}

// A Macintosh browser gets no pictures at all unless the url's state holds X=I. Other systems get
// them without it.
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
        h.MenuStart(&b->Get(), "menu_file");
        h.MenuItem("file", 1, "Sync", 8, "/runsync17Icon");
        EXPECT_EQ(S(h).find("<img") != std::string::npos, c.icons) << S(h);
    }
}

TEST(DropDownMenu, FileMenuByMask)
{
    auto b = Request("/@md=d@//depot/a.c?ac=22", nullptr);
    q9wHtml none;
    // FileMenu takes no request argument, unlike MenuStart, so the writer's request pointer has to
    // be set first. The same holds for PathMenu and RevisionMenu below.
    none.request = &b->Get();
    none.FileMenu(0);
    // An empty mask writes nothing, not even the enclosing div.
    EXPECT_EQ(none.Length(), 0);

    q9wHtml one;
    one.request = &b->Get();
    one.FileMenu(1);
    std::string page = S(one);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // page begins with the hidden div.
    EXPECT_EQ(page.rfind("<div id=\"menu_file\" class=\"mu\" style=\"display:none\">\n", 0), 0u)
        << page;
    // A single mask bit can write more than one item: mask 1 gives the items 1 and 5.
    EXPECT_EQ(ItemNumbers(page, "file"), (std::vector<long>{1, 5}));
    EXPECT_NE(page.find("Revision History"), std::string::npos);
}

// In both contexts, every item the full menu writes is shown by the walk,
// none twice; the diffs of the folder context and of a file differ.
TEST(DropDownMenu, FileMenuItemsAllReachable)
{
    struct Case {
        const char *url;
        // The item number that shows which diff group was written: 65537 is 65536 + 1 in the
        // folder context, 32769 is 32768 + 1 in the file context.
        long diffSeparator;
    } cases[] = {
        {"/@md=d&cd=//depot/@//depot/?ac=83", 65537},
        {"/@md=d&cd=//depot/&cdf=//depot/a.c@//depot/a.c?ac=22", 32769},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        auto b = Request(c.url, nullptr);
        q9wHtml h;
        h.request = &b->Get();
        // Minus one has every bit set, so no item is left out because of the mask.
        h.FileMenu(-1);
        std::string page = S(h);
        menutest::ExpectAllReachable(page, "file");
        std::vector<long> numbers = ItemNumbers(page, "file");
        EXPECT_NE(std::find(numbers.begin(), numbers.end(), c.diffSeparator), numbers.end());
        // This label belongs to the folder context only: one is expected there and none for a
        // file.
        EXPECT_EQ(Count(page, "Diff Previous Rev vs. Head Rev"), c.diffSeparator == 65537 ? 1u : 0u);
        // The run of blanks is part of the label, and the closing "<" makes the count depend on
        // its exact length.
        EXPECT_EQ(Count(page, "Sync... &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; "
                              "&nbsp; &nbsp;<"),
                  1u);
    }
}

TEST(DropDownMenu, PathAndRevisionMenus)
{
    // The tree mode in the url decides the icon: md=w gives the workspace tree picture, md=d
    // further down the depot tree picture.
    auto b = Request("/@md=w@/home/u/ws/?ac=83", nullptr);
    q9wHtml path;
    path.request = &b->Get();
    path.PathMenu();
    std::string page = S(path);
    menutest::ExpectAllReachable(page, "path");
    EXPECT_EQ(ItemNumbers(page, "path").size(), 18u);
    EXPECT_NE(page.find("/workspacetree17Icon"), std::string::npos);

    menutest::Options viewer;
    viewer.viewerMode = 1;
    auto v = Request("/@md=d@//depot/?ac=83", nullptr, viewer);
    q9wHtml small;
    small.request = &v->Get();
    small.PathMenu();
    // Viewer mode shrinks the path menu from the 18 items above to two.
    EXPECT_EQ(ItemNumbers(S(small), "path"), (std::vector<long>{1, 2}));
    EXPECT_NE(S(small).find("/depottree17Icon"), std::string::npos);

    q9wHtml rev;
    rev.request = &b->Get();
    rev.RevisionMenu();
    page = S(rev);
    menutest::ExpectAllReachable(page, "revhist");
    // The item submits the form only if the page's own check function returns true.
    EXPECT_NE(page.find("href=\"javascript:if (validateFilelogForm()) "
                        "document.filelogForm.submit();\""),
              std::string::npos);
}

// The menus made once per process are the menus that a request with the
// usual settings writes; a request whose settings change them writes its
// own.
TEST(DropDownMenu, MenusMadeOnceAreTheUsualRequestsMenus)
{
    const char kMsie6[] = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";
    const char kMac[] = "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_6) Safari/533.1";
    struct Case {
        const char *what;
        const char *url;
        int viewerMode;
        const char *header;
        // Two separate answers, because some settings change the folder menus but not the revision
        // menu. Viewer mode, a revision, hidden icons and the old browser rule out both; the
        // workspace tree, a list page and a file context rule out only the folder menus.
        bool usualFolder, usualRevision;
    } cases[] = {
        {"usual", "/@md=d&cd=//depot/a/@//depot/a/?ac=83", 0, nullptr, true, true},
        {"mac with icons", "/@md=d&X=I@//depot/a/?ac=83", 0, kMac, true, true},
        {"viewer mode", "/@md=d@//depot/a/?ac=83", 1, nullptr, false, false},
        {"at a revision", "/@md=d&sr=7@//depot/a/?ac=83", 0, nullptr, false, false},
        {"mac hiding icons", "/@md=d@//depot/a/?ac=83", 0, kMac, false, false},
        {"old browser", "/@md=d@//depot/a/?ac=83", 0, kMsie6, false, false},
        {"workspace tree", "/@md=w&cd=/ws/a/@/ws/a/?ac=83", 0, nullptr, false, true},
        {"list page", "/@md=d&pb=58@//depot/a/?ac=83", 0, nullptr, false, true},
        {"file context", "/@md=d&cdf=//depot/a.c@//depot/a.c?ac=22", 0, nullptr, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        menutest::Options o;
        o.viewerMode = c.viewerMode;
        if (c.header)
            o.headers.push_back(c.header);
        auto b = Request(c.url, nullptr, o);
        q9wRequest *r = &b->Get();
        q9wHtml folder, revision;
        folder.request = revision.request = r;
        // Path menu first, then the full file menu, into one writer: the ready-made folder text
        // holds both in this order and is compared byte for byte.
        folder.PathMenu();
        folder.FileMenu(-1);
        revision.RevisionMenu();

        const StrBuf *usual = q9wHtml::UsualFolderMenus(r);
        // Null means that the request has to write its own menus. The result is checked against
        // the table before it is used, so a wrong null ends the test instead of silently skipping
        // the comparison.
        ASSERT_EQ(usual != nullptr, c.usualFolder);
        if (usual) {
            EXPECT_EQ(std::string(usual->Text(), usual->Length()), S(folder));
        }
        usual = q9wHtml::UsualRevisionMenu(r);
        ASSERT_EQ(usual != nullptr, c.usualRevision);
        if (usual) {
            EXPECT_EQ(std::string(usual->Text(), usual->Length()), S(revision));
        }
    }
}

// A file's menu written from the rows made once per process is the menu
// that the request writes for every mask; a request whose settings change
// the menu, a folder and a compact page write their own.
TEST(DropDownMenu, FileMenuFromItsRowsIsTheRequestsMenu)
{
    const char kMsie6[] = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";
    const char kMac[] = "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_6) Safari/533.1";
    struct Case {
        const char *what;
        const char *url;
        int viewerMode;
        const char *header;
        int compact;
        bool usual;
    } cases[] = {
        {"usual", "/@md=d&cdf=//depot/a.c@//depot/a.c?ac=22", 0, nullptr, 0, true},
        {"workspace tree", "/@md=w&cdf=/ws/a.c@/ws/a.c?ac=22", 0, nullptr, 0, true},
        {"mac with icons", "/@md=d&X=I&cdf=//depot/a.c@//depot/a.c?ac=22", 0, kMac, 0, true},
        {"compact", "/@md=d&cdf=//depot/a.c@//depot/a.c?ac=22", 0, nullptr, 1, false},
        {"viewer mode", "/@md=d&cdf=//depot/a.c@//depot/a.c?ac=22", 1, nullptr, 0, false},
        {"at a revision", "/@md=d&sr=7&cdf=//depot/a.c@//depot/a.c?ac=22", 0, nullptr, 0, false},
        {"mac hiding icons", "/@md=d&cdf=//depot/a.c@//depot/a.c?ac=22", 0, kMac, 0, false},
        {"old browser", "/@md=d&cdf=//depot/a.c@//depot/a.c?ac=22", 0, kMsie6, 0, false},
        {"folder", "/@md=d&cd=//depot/a/@//depot/a/?ac=83", 0, nullptr, 0, false},
    };
    // Covers all bits (-1), ten single low bits and the two high ones, and some mixtures. 0x7fff
    // is everything below 32768 and 0x1ffff adds 32768 and 65536, so the bits from 1024 to 16384,
    // which are not tried alone, are still covered in company.
    const int masks[] = {-1,
                         1,
                         2,
                         4,
                         8,
                         16,
                         32,
                         64,
                         128,
                         256,
                         512,
                         32768,
                         65536,
                         1 | 16 | 256,
                         2 | 64 | 32768,
                         0x7fff,
                         0x1ffff};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        menutest::Options o;
        o.viewerMode = c.viewerMode;
        if (c.header)
            o.headers.push_back(c.header);
        auto b = Request(c.url, nullptr, o);
        q9wRequest *r = &b->Get();
        for (int mask : masks) {
            SCOPED_TRACE(mask);
            // Both writers get the same compact setting, so a difference in the text can come only
            // from the way the menu was written.
            q9wHtml expected(c.compact), written(c.compact);
            expected.request = written.request = r;
            expected.FileMenu(mask);
            // The return value says whether the menu was written. On false the writer must stay
            // empty, as the else branch checks, so that a caller can go on to FileMenu without
            // leaving half a menu behind.
            ASSERT_EQ(written.UsualFileMenu(mask), c.usual);
            if (c.usual)
                EXPECT_EQ(S(written), S(expected));
            else
                EXPECT_EQ(S(written), "");
        }
        q9wHtml none;
        none.request = r;
        // An empty mask is refused for every request, the usual ones included, and leaves no text.
        EXPECT_FALSE(none.UsualFileMenu(0));
        EXPECT_EQ(S(none), "");
    }
}

// The url reaches the script only as a string: quotes and backslashes
// are escaped, and "%" survives the browser's decoding of script links.
TEST(DropDownMenu, UrlItemsEscapeTheUrl)
{
    auto b = Request("/@md=d@//depot/a.c?ac=22", nullptr);
    // Double quotes around a url are taken off before it is placed in the script. A browser
    // decodes a script link once before running it, so "%27" is written as "%2527" and arrives as
    // "%27" again instead of as a quote that ends the string.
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
        h.UrlMenuItem("subchg", 2, 10, c.url, "View Changelist", 1, nullptr, 0, c.mode);
        std::string page = S(h);
        // The item is asked for with the number 2 but carries 4 in its id, and its label gains
        // "..." on the page.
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
    // The last two rows hold the UTF-8 bytes of the line and paragraph separators, which older
    // JavaScript editions treat as line ends inside a string. The final row also has bytes that
    // are not valid UTF-8, just before a separator that still has to be recognized.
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
        // Action 25 is refused in this mode, so both ways of writing have to agree on the refusal
        // as well as on the text.
        b->Get().viewerMode = browseOnly;
        for (const char *url : urls) {
            // The cast gives both elements of the braced list one type; without it the loop would
            // not compile.
            for (const char *icon : {(const char *)nullptr, "/bulletIcon"}) {
                for (const char *label : {(const char *)" Label &nbsp;", (const char *)nullptr}) {
                    SCOPED_TRACE(std::string(url) + (icon ? " icon" : "") +
                                 (label ? "" : " no label"));
                    q9wHtml whole, form;
                    whole.request = form.request = &b->Get();
                    whole.UrlMenuItem("Diffs", 3, 25, url, label, 0, icon, 0, 0);
                    // The form is made once without knowing the menu, label or icon, so one form
                    // can serve several items.
                    StrBuf urlForm;
                    q9wHtml::AppendMenuUrl(urlForm, StrRef(url));
                    form.UrlMenuItemForm("Diffs", 3, 25, urlForm, label, 0, icon, 0);
                    EXPECT_EQ(S(form), S(whole));
                }
            }
            // Cut at its plain bytes, the url's form is its parts' forms.
            std::string text(url);
            // The cut falls before a plain letter or digit, so it never splits a percent escape or
            // a multi-byte character. For "/@md=d..." it comes at 3, giving "/@m" and "d=d...",
            // and for "/caf..." at 1.
            size_t cut = text.find_first_of("0123456789acdf");
            ASSERT_NE(cut, std::string::npos);
            StrBuf joined, all;
            q9wHtml::AppendMenuUrl(joined, StrRef(text.substr(0, cut).c_str()));
            q9wHtml::AppendMenuUrl(joined, StrRef(text.substr(cut).c_str()));
            q9wHtml::AppendMenuUrl(all, StrRef(url));
            EXPECT_STREQ(joined.Text(), all.Text()) << url;
        }
    }
}

TEST(DropDownMenu, ActionsButtonFace)
{
    struct Case {
        int size, withIcon;
        // The arrow's width goes with the button's height: 15 for 25 and 22 for 37, both three
        // fifths with the fraction dropped.
        const char *arrow;
    } cases[] = {
        {25, 0, "height='25' width='15'"},
        {37, 1, "height='37' width='22'"},
    };
    for (const Case &c : cases) {
        q9wHtml h;
        h.ActionsMenuButton(c.size, c.withIcon);
        std::string page = S(h);
        // The text begins in the middle of an attribute and of a script string, which is why its
        // double quotes carry backslashes. The caller must already have opened both; the final
        // quote and parenthesis checked below close the string and the call.
        EXPECT_EQ(page.rfind("-1,\\\"\\\")' id='id_a1' title ='Menu'><nobr>", 0), 0u) << page;
        EXPECT_NE(page.find(std::string("/menuarrowtoolbarIcon?ac=20' ") + c.arrow), std::string::npos)
            << page;
        // The button shows either the word "Actions" or the icon, never both.
        EXPECT_EQ(page.find("Actions") != std::string::npos, c.withIcon == 0);
        EXPECT_EQ(page.find("q9Icon?ac=20") != std::string::npos, c.withIcon == 1);
        EXPECT_EQ(page.substr(page.size() - 3), "\")\n");
    }
}

} // namespace
