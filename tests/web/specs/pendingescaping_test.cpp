// The pending-changelist pages over the depot of hostile names and texts
// (tests/data/depots/escaping.txt): every name and description shows as
// text, never as markup or script, and the pages build in Chromium with
// no script error.
#include <gtest/gtest.h>

#include <string>

#include "tests/lib/webharness.h"
#include "tests/web/specs/pendingdepot.h"

namespace {

// Each test gets its own pair of servers: SetUp loads the model file, then starts q9web as alice
// on client alice-ws. The ASSERT lines stop the setup at the first failure, so q9web is not
// started against a model that did not come up.
class PendingEscaping : public WebHarness {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            server.StartModelFile(std::string(Q9_SOURCE_DIR) + "/tests/data/depots/escaping.txt"));
        ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    }
    std::string Page(const std::string &target)
    {
        // The Referer names the server's own root, because these pages are answered only when
        // asked for from one of its pages.
        HttpAnswer a = Get(target, {"Referer: " + Url("/")});
        EXPECT_EQ(a.status, 200) << target << "\n" << a.raw;
        return a.body;
    }
};

const char kPendingDesc[] = "Pending with &quot;quotes&quot; &amp; &lt;angle&gt; brackets.";

TEST_F(PendingEscaping, NamesAndTextsShowAsText)
{
    // The cut counts characters before escaping: "Pending with " is 13, the quoted word 8, " & " 3
    // and "<angle>" 7, which makes 31. It therefore falls right behind the bracket and no entity
    // is split.
    std::string list = Page("/@md=d@//depot/?ac=74");
    EXPECT_TRUE(Has(list, "?ac=12&amp;arg=3\">3</a>")) << list;
    // The list's description: its first 31 characters.
    EXPECT_TRUE(Has(list, "Pending with &quot;quotes&quot; &amp; &lt;angle&gt; </td>")) << list;
    EXPECT_FALSE(Has(list, "<angle>"));

    // The jb value decodes to job<&>"1". The page must escape it in two ways: as HTML in the
    // heading, and percent-encoded in the links it builds.
    std::string chooser = Page("/@md=d@//depot/?ac=155&jb=job%3C%26%3E%221%22");
    EXPECT_TRUE(Has(chooser, "Add Job job&lt;&amp;&gt;&quot;1&quot; to Pending Changelist:"))
        << chooser;
    EXPECT_TRUE(Has(chooser, "?ac=12&amp;arg=3&amp;jb=job%3C%26%3E%221%22\">3</a>")) << chooser;

    std::string pending = Page("/@md=d@//depot/?ac=12&arg=3&jb=job%3C%26%3E%221%22");
    EXPECT_TRUE(Has(pending, kPendingDesc)) << pending;
    EXPECT_TRUE(Has(pending, ">\njob&lt;&amp;&gt;&quot;1&quot;\n</TextArea>")) << pending;
    EXPECT_FALSE(Has(pending, "<angle>"));
    EXPECT_FALSE(Has(pending, "job<&>"));

    std::string spec = Page("/@md=d@/1?ac=174");
    EXPECT_TRUE(Has(spec, "&lt;script&gt;alert(&#x27;desc&#x27;)&lt;&#x2F;script&gt;")) << spec;
    EXPECT_FALSE(Has(spec, "<script>alert('desc')"));
    EXPECT_TRUE(Has(spec, "job&lt;&amp;&gt;&quot;1&quot;")) << spec;
    EXPECT_FALSE(Has(spec, "job<&>"));

    // The argument decodes to o'neil@alice-ws. The end marker shows that the page was written
    // through to the end of its pane.
    std::string oneil = Page("/@md=d@//depot/?ac=181&arg=o%27neil%40alice-ws");
    EXPECT_TRUE(Has(oneil, "<!-- END DESCRIBE PANE -->")) << oneil;
}

TEST_F(PendingEscaping, PagesBuildInTheBrowserWithoutScriptErrors)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    for (const char *target :
         {"/@md=d@//depot/?ac=74", "/@md=d@//depot/?ac=12&arg=3&jb=job%3C%26%3E%221%22",
          "/@md=d@/1?ac=174"}) {
        BrowserPage page = DumpSavedPage(Page(target));
        ASSERT_TRUE(page.loaded) << page.error;
        EXPECT_FALSE(page.ScriptError()) << target << "\n" << page.ConsoleText();
        // The browser writes its DOM back with text escaped, so a bare tag here would mean that
        // the description had become an element.
        EXPECT_FALSE(Has(page.dom, "<angle>")) << target;
        EXPECT_FALSE(Has(page.dom, "<script>alert")) << target;
    }
}

} // namespace
