// The navigation chrome through the real q9web against the test server,
// and the same pages loaded in headless Chromium: every page carries its
// header bar and, on browse pages with "rg", its go-to bar; a path with
// markup and quotes shows as text and builds no element.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/webharness.h"

namespace {

// The toolbar's probe learns the client's root.
const char kInfo[] = "command info\n"
                     "    send client-FstatInfo clientName=ws clientRoot=/home/ann/ws\n";

// A folder whose name holds markup and both quotes.
const char kHostileFolder[] = "/@md=d&rg=u@//depot/%3Cb%3Ex%22y'z%3C/b%3E/?ac=83";

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

class Chrome : public WebHarness {};

TEST_F(Chrome, FolderPageCarriesTheChrome)
{
    ASSERT_TRUE(Start(kInfo));
    HttpAnswer a = Get(kHostileFolder);
    ASSERT_EQ(a.status, 200) << a.raw;
    const std::string &page = a.body;
    EXPECT_TRUE(Has(page, "<!-- BEGIN INFO PANE -->")) << page;
    EXPECT_TRUE(Has(page, "<!-- BEGIN GOTO PANE -->")) << page;
    EXPECT_TRUE(Has(page, "<Option selected value=\"U\">")) << page;
    EXPECT_TRUE(Has(page, ">" + server.Address() + "</a>")) << page;
    EXPECT_FALSE(Has(page, "<b>x")) << page;
    EXPECT_TRUE(Has(page, "&lt;b&gt;x&quot;y&#x27;z&lt;&#x2F;b&gt;")) << page;
    // The menu bar: tabs, the toolbar, and the parts in their order.
    size_t info = page.find("<!-- END INFO PANE -->");
    size_t menu = page.find("<!-- BEGIN MENU BAR PANE -->");
    size_t tabs = page.find("<!-- BEGIN TABS -->");
    size_t tool = page.find("<!-- BEGIN SUBNAVIGATION -->");
    size_t go = page.find("<!-- BEGIN GOTO PANE -->");
    ASSERT_NE(menu, std::string::npos) << page;
    EXPECT_LT(info, menu);
    EXPECT_LT(menu, tabs);
    EXPECT_LT(tabs, tool);
    EXPECT_LT(tool, go);
    EXPECT_TRUE(Has(page, "class=\"actab\">\n<a href=")) << page;
    EXPECT_TRUE(Has(page, "title=\"Information\"")) << page;
    // The test server answers at protocol level 33: Cancel and Logout.
    EXPECT_TRUE(Has(page, "title=\"Cancel operation\"")) << page;
    // Without browser authentication (-a) there is nobody to log out.
    EXPECT_FALSE(Has(page, "title=\"Logout from server\"")) << page;
    StopAll();
    EXPECT_EQ(server.Received("user-info").size(), 1u);
}

TEST_F(Chrome, ChromeBuildsItsDomWithNoScriptError)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(Start(kInfo));
    BrowserPage page = Chromium::DumpDom(Url(kHostileFolder));
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_FALSE(page.ScriptError()) << page.ConsoleText();
    const std::string &dom = page.dom;
    for (const char *part : {"<td class=\"statusLabel\">\nServer:</td>",
                             "<td class=\"statusLabel\">\nUser:</td>",
                             "<td class=\"statusLabel\">\nClient:</td>",
                             "<option selected=\"\" value=\"U\">", "name=\"q9go\"",
                             "<!-- BEGIN TABS -->", "class=\"actab\"", "Settings</a>",
                             "title=\"Show recent activity bar\"", "title=\"Help\"",
                             // The Actions button that the script wrote, the
                             // hidden menus it opens and the folder buttons.
                             "id=\"id_a1\" title=\"Menu\"", "<div id=\"menu_path\"",
                             "<div id=\"menu_file\"", "title=\"Up one level\""})
        EXPECT_TRUE(Has(dom, part)) << "missing " << part << "\n" << dom;
    // The path stands in the field as the text it is, and no element was
    // made of it.
    EXPECT_TRUE(Has(dom, "name=\"goField\" value=\"//depot/&lt;b&gt;x&quot;y'z&lt;/b&gt;/\"") ||
                Has(dom, "name=\"goField\" value=\"//depot/<b>x&quot;y'z</b>/\""))
        << dom;
    EXPECT_FALSE(Has(dom, "<b>x")) << dom;
}

} // namespace
