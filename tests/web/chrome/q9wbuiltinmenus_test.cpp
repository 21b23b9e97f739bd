// The built-in drop-down menus of the chrome: the file, folder and
// revision menus by mask and context (every item reachable by the page
// script's walk), the menus made once per process against the ones a
// request writes, and the Actions button's face.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "tests/web/chrome/menufixture.h"
#include "web/chrome/q9wbuiltinmenus.h"
#include "web/framework/q9whtml.h"

using menutest::Count;
using menutest::ItemNumbers;
using menutest::Request;

namespace {

// Copies by length rather than up to the first zero byte, so a zero byte in the markup would take
// part in the comparisons.
std::string S(const q9wHtml &h) { return std::string(h.Text(), h.Length()); }

// The mask chooses the items. With no bit set not even the enclosing div is written; with any item
// chosen the div comes first, hidden until the script shows it.
TEST(DropDownMenu, FileMenuByMask)
{
    auto b = Request("/@md=d@//depot/a.c?ac=22", nullptr);
    q9wHtml none;
    // The menu writer gets only the text, so the request whose settings and context shape the menu
    // has to be attached to it before the call.
    none.request = &b->Get();
    q9wBuiltInMenus(none).FileMenu(0);
    EXPECT_EQ(none.Length(), 0);

    q9wHtml one;
    one.request = &b->Get();
    q9wBuiltInMenus(one).FileMenu(1);
    std::string page = S(one);
    EXPECT_EQ(page.rfind("<div id=\"menu_file\" class=\"mu\" style=\"display:none\">\n", 0), 0u)
        << page;
    // One mask bit can bring more than one numbered entry: mask 1 gives the numbers 1 and 5.
    EXPECT_EQ(ItemNumbers(page, "file"), (std::vector<long>{1, 5}));
    EXPECT_NE(page.find("Revision History"), std::string::npos);
}

// In both contexts, every item the full menu writes is shown by the walk,
// none twice; the diffs of the folder context and of a file differ.
TEST(DropDownMenu, FileMenuItemsAllReachable)
{
    struct Case {
        const char *url;
        // The number that tells the two contexts apart: 65537 is 65536 + 1 in the folder context,
        // 32769 is 32768 + 1 for a file.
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
        // -1 has every bit set, so no item is held back by the mask and only the context decides
        // what is written.
        q9wBuiltInMenus(h).FileMenu(-1);
        std::string page = S(h);
        menutest::ExpectAllReachable(page, "file");
        std::vector<long> numbers = ItemNumbers(page, "file");
        EXPECT_NE(std::find(numbers.begin(), numbers.end(), c.diffSeparator), numbers.end());
        // This diff belongs to the folder context alone. Counting, rather than searching, also
        // catches an item that is written twice.
        EXPECT_EQ(Count(page, "Diff Previous Rev vs. Head Rev"), c.diffSeparator == 65537 ? 1u : 0u);
        // The "<" at the end pins the padding to exactly ten blanks after the title; one more or
        // one fewer would not match.
        EXPECT_EQ(Count(page, "Sync... &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; "
                              "&nbsp; &nbsp;<"),
                  1u);
    }
}

TEST(DropDownMenu, PathAndRevisionMenus)
{
    // The workspace view, which gives the path menu its workspace icon. The same request serves
    // for the revision menu further down.
    auto b = Request("/@md=w@/home/u/ws/?ac=83", nullptr);
    q9wHtml path;
    path.request = &b->Get();
    q9wBuiltInMenus(path).PathMenu();
    std::string page = S(path);
    menutest::ExpectAllReachable(page, "path");
    // Only the count is pinned here; that the walk reaches them is checked just above.
    EXPECT_EQ(ItemNumbers(page, "path").size(), 18u);
    EXPECT_NE(page.find("/workspacetree17Icon"), std::string::npos);

    menutest::Options viewer;
    viewer.viewerMode = 1;
    // Differs from the first request in two ways: viewer mode cuts the menu to items 1 and 2, and
    // the depot view changes the icon.
    auto v = Request("/@md=d@//depot/?ac=83", nullptr, viewer);
    q9wHtml small;
    small.request = &v->Get();
    q9wBuiltInMenus(small).PathMenu();
    EXPECT_EQ(ItemNumbers(S(small), "path"), (std::vector<long>{1, 2}));
    EXPECT_NE(S(small).find("/depottree17Icon"), std::string::npos);

    q9wHtml rev;
    rev.request = &b->Get();
    q9wBuiltInMenus(rev).RevisionMenu();
    page = S(rev);
    menutest::ExpectAllReachable(page, "revhist");
    // The link submits the form only when validateFilelogForm() returns a true value, so both
    // calls have to stay in this order within one href.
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
        // A null header means that the request is made without a User-Agent line of its own.
        if (c.header)
            o.headers.push_back(c.header);
        auto b = Request(c.url, nullptr, o);
        q9wRequest *r = &b->Get();
        q9wHtml folder, revision;
        folder.request = revision.request = r;
        // Both menus go into one text, since UsualFolderMenus returns them as a single piece, the
        // path menu first and the file menu with all items after it. Swapping these two calls
        // would break the comparison.
        q9wBuiltInMenus(folder).PathMenu();
        q9wBuiltInMenus(folder).FileMenu(-1);
        q9wBuiltInMenus(revision).RevisionMenu();

        // A null result is the sign that the shared text does not fit this request and that it has
        // to write its own menus.
        const StrBuf *usual = q9wBuiltInMenus::UsualFolderMenus(r);
        // An assertion, so a wrong answer ends the test here instead of going on to compare texts.
        ASSERT_EQ(usual != nullptr, c.usualFolder);
        if (usual) {
            EXPECT_EQ(std::string(usual->Text(), usual->Length()), S(folder));
        }
        // Asked separately from the folder menus: in the workspace tree the first answer is null
        // while this one is not.
        usual = q9wBuiltInMenus::UsualRevisionMenu(r);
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
        // Passed to the constructor of both texts, so it is a property of the output and not of
        // the request: the compact row has the same address as the usual one and is still refused.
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
    // All bits, single bits, a few mixtures and two full runs. 0x7fff is 32767, every bit below
    // 32768, so it leaves out both 32768 and 65536, while 0x1ffff includes them. The bits from
    // 1024 to 16384 are tried only within the runs and -1.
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
            // Fresh texts for each mask, so nothing written for one mask can carry over into the
            // comparison for the next.
            q9wHtml expected(c.compact), written(c.compact);
            expected.request = written.request = r;
            q9wBuiltInMenus(expected).FileMenu(mask);
            // The return value tells the caller whether the menu was written. On false the text
            // must still be empty, as checked below, so that the caller can write the menu in the
            // general way without a leftover before it.
            ASSERT_EQ(q9wBuiltInMenus(written).UsualFileMenu(mask), c.usual);
            if (c.usual)
                EXPECT_EQ(S(written), S(expected));
            else
                EXPECT_EQ(S(written), "");
        }
        // Mask 0 stands outside the loop because the answer is false for every row, even the usual
        // ones. Nothing is written, just as FileMenu(0) writes nothing.
        q9wHtml none;
        none.request = r;
        EXPECT_FALSE(q9wBuiltInMenus(none).UsualFileMenu(0));
        EXPECT_EQ(S(none), "");
    }
}

// The button shows either the word "Actions" or an icon, never both, and the arrow beside it grows
// with the size: 15 wide at height 25, 22 wide at height 37.
TEST(DropDownMenu, ActionsButtonFace)
{
    struct Case {
        int size, withIcon;
        const char *arrow;
    } cases[] = {
        {25, 0, "height='25' width='15'"},
        {37, 1, "height='37' width='22'"},
    };
    for (const Case &c : cases) {
        // No request is attached here: the face is made from the two arguments alone.
        q9wHtml h;
        q9wBuiltInMenus(h).ActionsMenuButton(c.size, c.withIcon);
        std::string page = S(h);
        // The text starts in the middle of a script call, with its quotes already escaped for an
        // enclosing string. Whoever writes the button has to have opened that call and the string
        // before it.
        EXPECT_EQ(page.rfind("-1,\\\"\\\")' id='id_a1' title ='Menu'><nobr>", 0), 0u) << page;
        EXPECT_NE(page.find(std::string("/menuarrowtoolbarIcon?ac=20' ") + c.arrow), std::string::npos)
            << page;
        EXPECT_EQ(page.find("Actions") != std::string::npos, c.withIcon == 0);
        EXPECT_EQ(page.find("q9Icon?ac=20") != std::string::npos, c.withIcon == 1);
        // The last three characters are the double quote that ends the enclosing string, the
        // parenthesis that ends the call around it, and a newline.
        EXPECT_EQ(page.substr(page.size() - 3), "\")\n");
    }
}

} // namespace
