// Pages with the state's "thx" (no popup menus) call only scripts they
// have: in headless Chromium a file page and its history load with no
// script error and without the menu functions, on a diff page the n and p
// keys still move between the changes, and no list row or annotated line
// calls a menu function.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/webharness.h"
#include "tests/web/browse/pagetext.h"

namespace {

const char kFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\\n\" time=1704103200\n"
    "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
    "client alice-ws owner=alice host=\"\" root=/ws/alice desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/... //alice-ws/...\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
    "    add //depot/a/f.txt content=\"l1\\nl2\\nl3\\nl4\\nl5\\nl6\\nl7\\nl8\\nl9\\nl10\\n\"\n"
    "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
    "    edit //depot/a/f.txt content=\"L1\\nl2\\nl3\\nl4\\nL5\\nl6\\nl7\\nl8\\nl9\\nL10\\n\"\n"
    "label rel owner=alice desc=\"r\\n\" update=1704103200 access=1704103200\n"
    "    view //depot/...\n"
    "branch b1 owner=alice desc=\"b\\n\" update=1704103200 access=1704103200\n"
    "    view //depot/a/... //depot/b/...\n"
    "job job000001 Status=open User=alice Date=\"2024/01/02 10:00:00\" Description=\"j\\n\"\n";

class NoScriptPagesInChromium : public WebHarness {
  protected:
    void SetUp() override
    {
        if (Chromium::Binary().empty())
            GTEST_SKIP() << "chromium is not installed";
        std::string why;
        ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
        ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    }
};

TEST_F(NoScriptPagesInChromium, FilePagesLoadWithoutScriptErrors)
{
    for (const char *ac : {"22", "64", "142"}) {
        SCOPED_TRACE(ac);
        DevToolsPage page = DevToolsPage::Load(
            Url(std::string("/@md=d&thx=y&cdf=//depot/a/f.txt@//depot/a/f.txt?ac=") + ac),
            "typeof setmushow + ',' + typeof showMenu + ',' + "
            "(document.body.innerHTML.indexOf('FILEBROWSER PANE') >= 0)");
        ASSERT_TRUE(page.loaded) << page.error;
        EXPECT_TRUE(page.exceptions.empty()) << page.exceptions[0];
        // The file menu's mask is set; no popup menu is there to open.
        EXPECT_EQ(page.value, "function,undefined,true");
    }
}

TEST_F(NoScriptPagesInChromium, DiffKeysMoveBetweenChanges)
{
    // n, n, n, n, p: three changes, so the fourth n wraps to the first
    // and p goes back to the last.
    const char *keys =
        "(function () {"
        "  var seen = [];"
        "  [110, 110, 110, 110, 112].forEach(function (c) {"
        "    var e = new KeyboardEvent('keypress', {charCode: c, keyCode: c, which: c, "
        "bubbles: true});"
        "    document.dispatchEvent(e);"
        "    var mark = document.getElementById('an' + nDif);"
        "    seen.push(nDif + (mark && mark.className == 'np' ? '*' : ''));"
        "  });"
        "  return mDif + ':' + seen.join(',') + ':' + typeof showMenu;"
        "})()";
    DevToolsPage page = DevToolsPage::Load(
        Url("/@md=d&thx=y&cdf=//depot/a/f.txt@//depot/a/f.txt?ac=19&rev1=1&rev2=2"), keys);
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_TRUE(page.exceptions.empty()) << page.exceptions[0];
    EXPECT_EQ(page.value, "3:1*,2*,3*,1*,3*:undefined");
}

// The list pages' row menus and the annotated file's change popups: with
// "thx" no row or number calls a menu function the page does not have.
TEST_F(NoScriptPagesInChromium, RowsAndNumbersCallOnlyScriptsThePageHas)
{
    // Every menu call of a link or a handler, run as a click or a hover
    // would run it; the messages of those that fail.
    const char *calls =
        "(function () {"
        "  var failed = [], n = 0;"
        "  function run(code, el) {"
        "    if (!/show(Menu|Popup)|hideMenu/.test(code)) return;"
        "    n++;"
        "    try { (new Function(code)).call(el); } catch (e) { failed.push(e.message); }"
        "  }"
        "  document.querySelectorAll('a[href^=\"javascript:\"]').forEach(function (a) {"
        "    run(decodeURIComponent(a.getAttribute('href').slice(11)), a);"
        "  });"
        "  document.querySelectorAll('[onmouseover],[onclick]').forEach(function (el) {"
        "    run(el.getAttribute('onmouseover') || '', el);"
        "    run(el.getAttribute('onclick') || '', el);"
        "  });"
        "  return failed.length ? failed.join('; ') : 'calls: ' + n;"
        "})()";
    for (const char *page : {"//depot/?ac=82", "//depot/?ac=77", "//depot/?ac=80",
                             "//depot/?ac=81", "//depot/?ac=43&mx=50", "//depot/?ac=107&mx=25",
                             "//depot/a/f.txt?ac=142", "//depot/a/f.txt?ac=143",
                             "//depot/a/f.txt?ac=193", "//depot/a/f.txt?ac=194"}) {
        SCOPED_TRACE(page);
        for (const char *state : {"md=d", "md=d&thx=y"}) {
            SCOPED_TRACE(state);
            DevToolsPage p =
                DevToolsPage::Load(Url(std::string("/@") + state + "@" + page), calls);
            ASSERT_TRUE(p.loaded) << p.error;
            EXPECT_TRUE(p.exceptions.empty()) << p.exceptions[0];
            EXPECT_EQ(p.value.compare(0, 7, "calls: "), 0) << p.value;
        }
    }
}

} // namespace
