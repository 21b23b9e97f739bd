// The go-to bar over a real browser connection: the kind chosen by "rg",
// the sections that hide it, its span and its form.
#include "web/chrome/q9wgopane.h"

#include <gtest/gtest.h>
#include <string>

#include "tests/lib/browserrequest.h"
#include "tests/lib/htmlnesting.h"
#include "web/server/q9wrequest.h"

namespace {

// Drives the bar through a parsed HTTP request and reads back the HTML written, so the checks see
// what a browser would receive. Each table row becomes a GET: the request is built first, the pane
// writes its bar into it, and the answer is collected last. A request that fails to build gives an
// empty string, which a row expecting a bar rejects at its first check. The kind lookup is also
// tested directly, without a connection.
std::string Bar(const std::string &url)
{
    BrowserRequest b("GET " + url + " HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    if (!b.Build())
        return "";
    q9wGoPane(nullptr, &b.Get()).ShowBar();
    return b.Answer();
}

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// "user" and "U" must choose the same kind as "u", while an unknown letter, a digit, an empty text
// and a null pointer choose none.
TEST(GoPane, PreselectedKind)
{
    struct Case {
        const char *rg;
        const char *kind;
    } cases[] = {
        {"s", "S"}, {"b", "B"}, {"l", "L"}, {"c", "C"},     {"u", "U"},     {"j", "J"},
        {"U", "U"}, {"user", "U"}, {"x", nullptr}, {"", nullptr}, {"9", nullptr},
    };
    for (const Case &c : cases) {
        StrRef rg(c.rg);
        const char *kind = q9wGoPane::PreselectedKind(&rg);
        // Compared as strings because EXPECT_EQ on two char pointers compares addresses; null
        // becomes "none" first, since std::string cannot be built from null.
        EXPECT_EQ(kind ? std::string(kind) : "none", c.kind ? std::string(c.kind) : "none")
            << c.rg;
    }
    EXPECT_EQ(q9wGoPane::PreselectedKind(nullptr), nullptr);
}

TEST(GoPane, BarByStateAndSections)
{
    struct Case {
        const char *url;
        bool bar;
        const char *selected; // the option written selected, or null
        bool span;
        bool diffScripts;
        // Starts with the page's file name, if any: //depot/ gives "?ac=204", //depot/a.c gives
        // "a.c?ac=204".
        const char *action; // the form's target
    } cases[] = {
        {"/@rg=u@//depot/?ac=83", true, "U", false, false, "?ac=204"},
        {"/@rg=j&ra=s@//depot/?ac=83", true, "J", true, false, "?ac=204"},
        {"/@rg=x@//depot/?ac=83", true, nullptr, false, false, "?ac=204"},
        {"/@rg=s&cdf=//depot/a.c@//depot/a.c?ac=19", true, "S", false, true, "a.c?ac=204"},
        // Without the toolbar section nothing is written.
        {"/@rg=u&sho=logopath@//depot/?ac=83", false, nullptr, false, false, nullptr},
    };
    for (const Case &c : cases) {
        std::string bar = Bar(c.url);
        SCOPED_TRACE(c.url);
        if (!c.bar) {
            EXPECT_EQ(bar, "");
            continue;
        }
        // The closing ">" makes the row without a span fail if any attribute follows "<td".
        EXPECT_TRUE(Has(bar, "<!-- BEGIN GOTO PANE -->\n<tr bgcolor=\"#EEEEEE\">\n<td" +
                                 std::string(c.span ? " colspan=\"5\"" : "") + ">"))
            << bar;
        EXPECT_TRUE(Has(bar, std::string("action=\"") + c.action + "\"")) << bar;
        // The six kinds in their order, one selected at most.
        size_t at = 0;
        for (const char *kind : {"S\">\nChangelist", "B\">\nBranch", "L\">\nLabel",
                                 "C\">\nClient", "U\">\nUser", "J\">\nJob"}) {
            // Searching from the previous hit makes a kind written out of order count as missing.
            size_t found = bar.find(kind, at);
            ASSERT_NE(found, std::string::npos) << kind << "\n" << bar;
            at = found;
        }
        size_t selected = bar.find("<Option selected");
        if (c.selected) {
            EXPECT_TRUE(Has(bar, std::string("<Option selected value=\"") + c.selected + "\">"))
                << bar;
            // Starting one past the first hit finds only a second selected option.
            EXPECT_EQ(bar.find("<Option selected", selected + 1), std::string::npos);
        } else {
            EXPECT_EQ(selected, std::string::npos) << bar;
        }
        EXPECT_TRUE(Has(bar, "<Input type=\"text\" name=\"q9\" value=\"\" size=\"60\"")) << bar;
        EXPECT_TRUE(Has(bar, "<Input type=\"submit\" name=\"q9go\" value=\"Go\">")) << bar;
        // Checked both ways: the handler must be absent where the row says false.
        EXPECT_EQ(Has(bar, "onFocus=\"document.getElementById('nextprev').checked=false\""),
                  c.diffScripts);
        // The bar closes everything it opened; its form holds its whole
        // table, inside the cell of the page's row.
        EXPECT_TRUE(Has(bar, "</tr>\n</Table>\n</Form>\n</td>\n</tr>\n<!-- END GOTO PANE -->"))
            << bar;
        EXPECT_EQ(HtmlNestingFault(bar), "") << bar;
        size_t body = bar.find("<!-- BEGIN GOTO PANE -->");
        // The bar is a bare table row, so it gets a table around it to be checked on its own.
        EXPECT_EQ(HtmlNestingFault("<Table>" + bar.substr(body) + "</Table>"), "") << bar;
    }
}

} // namespace
