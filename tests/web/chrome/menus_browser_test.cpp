// The drop-down and popup menus in headless Chromium: a page with the
// page head's script and style, the file, folder and revision menus, a
// list menu, the Actions popup and the option menus; a script opens each
// one with showMenu and writes how many items it shows. The page must
// build with no script error, and every menu must open with its items.
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "tests/lib/chromium.h"
#include "tests/web/chrome/menufixture.h"
#include "web/chrome/menubuttons.h"
#include "web/chrome/popupmenus.h"
#include "web/chrome/q9wbuiltinmenus.h"
#include "web/framework/q9whtml.h"
#include "web/server/actiontexts.h"

namespace {

TEST(MenusInBrowser, OpenWithoutScriptErrors)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(menutest::LevelScenario(33)));
    auto b = menutest::Request(
        "/@md=d&cd=//depot/src/&cdf=//depot/src/a%27b.c@//depot/src/a%27b.c?ac=22", &server);
    q9wRequest *r = &b->Get();
    q9wHtml page;
    page.HtmlStart().HeadScriptAndStyle(r, 0).HeadEnd();
    page.BodyStart("#ffffff", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    page << "<table><tr>";
    for (const char *anchor : {"file", "path", "rev", "list", "act", "toolbarthumbs",
                               "toolbasdiffs"})
        page << "<td><a id=\"id_" << anchor << "\" href=\"#\">" << anchor << "</a></td>";
    page << "</tr></table>\n";
    page.request = r;
    q9wBuiltInMenus menus(page);
    menus.FileMenu(-1);
    menus.PathMenu();
    menus.RevisionMenu();
    ActionsPopup(page, r, GroupBranch, "branch");
    r->WriteOrCapture(page);
    WriteListMenu(r, 107);
    WriteActionButtons(r, 22);
    q9wHtml tail;
    tail << "<p id=\"result\"></p>\n<script>\n"
         << "function shown(menu) {\n"
         << "\tvar m = document.getElementById('menu_' + menu);\n"
         << "\tif (!m || m.style.display != 'block') return menu + ':closed';\n"
         << "\tvar n = 0, items = m.getElementsByTagName('div');\n"
         << "\tfor (var i = 0; i < items.length; i++)\n"
         << "\t\tif (items[i].style.display == 'block') n++;\n"
         << "\treturn menu + ':' + n;\n"
         << "}\n"
         << "var out = [];\n"
         << "showMenu('a.c', 'file', 'file', -1, ''); out.push(shown('file'));\n"
         << "showMenu('src', 'path', 'path', -1, ''); out.push(shown('path'));\n"
         << "showMenu('a.c#3', 'rev', 'revhist', 1, ''); out.push(shown('revhist'));\n"
         << "showMenu('job1', 'list', 'job', 4, ''); out.push(shown('job'));\n"
         << "showMenu('', 'act', 'branch', -1, ''); out.push(shown('branch'));\n"
         << "showMenu('', 'toolbarthumbs', 'Thumbs', -1, ''); out.push(shown('Thumbs'));\n"
         << "showMenu('', 'toolbasdiffs', 'Diffs', -1, ''); out.push(shown('Diffs'));\n"
         << "document.getElementById('result').textContent = out.join(' ');\n"
         << "</script>\n";
    tail.HtmlEnd();
    r->WriteOrCapture(tail);
    ASSERT_TRUE(server.Stop());

    char path[] = "/tmp/q9wmenusXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string html = path + std::string(".html");
    {
        std::ofstream out(html);
        out << menutest::Captured(*b);
    }
    BrowserPage loaded = Chromium::DumpDom("file://" + html);
    unlink(path);
    unlink(html.c_str());
    ASSERT_TRUE(loaded.loaded) << loaded.error;
    EXPECT_FALSE(loaded.ScriptError()) << loaded.ConsoleText();
    size_t at = loaded.dom.find("<p id=\"result\">");
    ASSERT_NE(at, std::string::npos) << loaded.dom;
    std::string result = loaded.dom.substr(at, loaded.dom.find("</p>", at) - at);
    // Every item of a menu shown with every bit; the revision row with
    // bit 1 only; the job row with bit 4 only.
    std::vector<long> file = menutest::ItemNumbers(loaded.dom, "file");
    EXPECT_NE(result.find("file:" + std::to_string(file.size()) + " "), std::string::npos)
        << result;
    EXPECT_NE(result.find("path:18 "), std::string::npos) << result;
    EXPECT_NE(result.find("revhist:1 "), std::string::npos) << result;
    EXPECT_NE(result.find("job:1 "), std::string::npos) << result;
    EXPECT_NE(result.find("branch:9 "), std::string::npos) << result;
    EXPECT_EQ(result.find(":closed"), std::string::npos) << result;
    EXPECT_EQ(result.find(":0"), std::string::npos) << result;
}

} // namespace
