// Every spec page of a branch, client, label or user, and the Action menu's
// pages of a branch or a label: the hostile names and texts of the
// escaping fixture stay text on each, and each page builds its DOM in
// Chromium with no script error.
#include "web/specs/q9wspecpageview.h"

#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/htmlnesting.h"
#include "tests/web/specs/specpagefixture.h"

namespace {

using SpecPageEscaping = SpecPages;

TEST_F(SpecPageEscaping, HostileNamesAndTextsStayText)
{
    ASSERT_TRUE(
        server.StartModelFile(std::string(Q9_SOURCE_DIR) + "/tests/data/depots/escaping.txt"));
    ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    const std::string label = "rel%3C1%3E%26%22x%22", branch = "br%26%3Cx%3E";
    struct Case {
        std::string target;
        const char *shown; // the escaped name or text the page must show
    } cases[] = {
        {"/@md=d@/" + label + "?ac=16", "rel&lt;1&gt;&amp;&quot;x&quot;"},
        {"/@md=d@/" + label + "?ac=117", "value=\"rel&lt;1&gt;&amp;&quot;x&quot;\""},
        {"/@md=d@/" + label + "?ac=118", "View Files in Label rel&lt;1&gt;&amp;&quot;x&quot;:"},
        {"/@md=d@/" + label + "?ac=184", "caf"},
        {"/@md=d@/" + label + "?ac=113", "currently in label \"rel&lt;1&gt;&amp;&quot;x&quot;\"."},
        {"/@md=d@/" + label + "?ac=116", "Use Label rel&lt;1&gt;&amp;&quot;x&quot; as Template:"},
        {"/@md=d@/" + branch + "?ac=14", "Branch &amp; &lt;i&gt;italic&lt;&#x2F;i&gt;."},
        {"/@md=d@/" + branch + "?ac=121", "value=\"br&amp;&lt;x&gt;\""},
        {"/@md=d@/" + branch + "?ac=126", "Compare Branched Files br&amp;&lt;x&gt;:"},
        {"/@md=d@/alice-ws?ac=15", "&lt;script&gt;alert(1)&lt;&#x2F;script&gt;"},
        {"/@md=d@/alice-ws?ac=75", "&lt;script&gt;alert(1)&lt;&#x2F;script&gt;"},
        {"/@md=d@/alice?ac=17", "Alice &quot;Al&quot; O&#x27;Hara &amp; &lt;Co&gt;"},
        {"/@md=d@/alice?ac=76", "value=\"Alice &quot;Al&quot; O&#x27;Hara &amp; &lt;Co&gt;\""},
        {"/@md=d@/o'neil?ac=17", "o&#x27;neil"},
        {"/@md=d@/o'neil?ac=76", "o&#x27;neil"},
    };
    for (const Case &c : cases) {
        HttpAnswer a = Get(c.target, {"Referer: " + Url("/")});
        EXPECT_EQ(a.status, 200) << c.target;
        EXPECT_TRUE(Has(a.body, c.shown)) << c.target << "\n" << a.body;
        for (const char *markup :
             {"<script>alert", "<b>markup", "<i>italic", "<b>bold", "<Co>", "rel<1>", "br&<x>"})
            EXPECT_FALSE(Has(a.body, markup)) << c.target << ": " << markup;
    }
}

TEST_F(SpecPages, PagesBuildInTheBrowserWithoutScriptErrors)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(StartPages());
    struct Case {
        const char *target;
        const char *element; // an element the page's DOM must hold
    } cases[] = {
        {"/@md=d@/rel?ac=14", "Release &lt;line&gt;."},
        {"/@md=d@/rel?ac=121", "name=\"Branch\""},
        {"/@md=d@/rel?ac=126", "Compare Branched Files rel:"},
        {"/@md=d@//depot/main/?ac=123", "Create Branch Spec:"},
        {"/@md=d@/alice-ws?ac=15", "Client Spec"
                                   "ification:"},
        {"/@md=d@/bob-ws?ac=103", "Switched to client alice-ws."},
        {"/@md=d@/alice-ws?ac=75", "id=\"5\""},
        {"/@md=d@/v1?ac=16", "Label Spec"
                             "ification:"},
        {"/@md=d@/v1?ac=117", "name=\"Label\""},
        {"/@md=d@/v1?ac=118", "View Files in Label v1:"},
        {"/@md=d@/v1?ac=184", "View Files in Label v1:"},
        {"/@md=d@/v1?ac=113", "name=\"atVal\""},
        {"/@md=d&cd=//depot/main/@/?ac=115", "id=\"ViewOptin\""},
        {"/@md=d@/v1?ac=116", "as Template:"},
        {"/@md=d@/alice?ac=17", "mailTo:alice@example.com"},
        {"/@md=d@/alice?ac=76", "name=\"Password\""},
    };
    for (const Case &c : cases) {
        // Edit pages change nothing until posted, but they are not
        // browse-only pages: a browser reaches them from a page of this
        // server.
        DevToolsPage page = DevToolsPage::Load(Url(c.target), "document.documentElement.outerHTML",
                                               180000, Url("/"));
        ASSERT_TRUE(page.loaded) << c.target << ": " << page.error;
        EXPECT_TRUE(page.exceptions.empty()) << c.target << "\n" << page.exceptions[0];
        EXPECT_TRUE(Has(page.value, c.element)) << c.target << "\n" << page.value;
    }
}

// How often the page holds the tag, in any letter case.
size_t Tags(const std::string &page, const std::string &tag)
{
    std::string folded(page);
    for (char &c : folded)
        c = (char)tolower((unsigned char)c);
    size_t n = 0;
    for (size_t at = folded.find(tag); at != std::string::npos; at = folded.find(tag, at + 1))
        ++n;
    return n;
}

// A spec pane shown without its title rows (the settings' section
// choice leaves "title" out) closes only the tables it opened, as it does
// with them.
TEST_F(SpecPages, PagesWithoutTitlesCloseOnlyWhatTheyOpened)
{
    ASSERT_TRUE(StartPages());
    // Every section but the title (bit 8).
    const std::string noTitle = "/@md=d&sho=503@/", withTitle = "/@md=d@/";
    for (const char *page : {"rel?ac=14", "rel?ac=121", "alice-ws?ac=15", "alice-ws?ac=75",
                             "v1?ac=16", "v1?ac=117", "alice?ac=17", "alice?ac=76"}) {
        for (const std::string &state : {withTitle, noTitle}) {
            std::string target = state + page;
            HttpAnswer a = Get(target, {"Referer: " + Url("/")});
            ASSERT_EQ(a.status, 200) << target;
            std::string pane = PaneOf(a.body, "SPEC");
            ASSERT_FALSE(pane.empty()) << target;
            EXPECT_EQ(Has(pane, "class=\"title\""), state == withTitle) << target;
            EXPECT_EQ(Tags(pane, "<table"), Tags(pane, "</table>")) << target << "\n" << pane;
            EXPECT_EQ(Tags(pane, "<tr"), Tags(pane, "</tr>")) << target;
            EXPECT_EQ(Tags(pane, "<td"), Tags(pane, "</td>")) << target;
            // With its title rows, an edit form holds the table of the
            // fields, inside the frame's cell; the Edit button's form
            // stays in the button's cell.
            if (state == withTitle) {
                EXPECT_EQ(HtmlNestingFault(a.body), "") << target;
            }
        }
    }
}

} // namespace
