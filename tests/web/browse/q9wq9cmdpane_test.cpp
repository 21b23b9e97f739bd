// The raw-command bar: written only with the toolbar section, its form
// posting to action 163 of the page, its fields, the colspan that follows
// the recent-activity bar, and the diff pages' navigation hooks.
#include "web/browse/q9wq9cmdpane.h"

#include <gtest/gtest.h>
#include <string>

#include "tests/lib/browserrequest.h"
#include "web/server/q9wrequest.h"

namespace {

// Runs the pane alone on a GET of url and returns what it wrote. The result is empty when the
// request cannot be built as well as when the pane writes nothing.
std::string Bar(const std::string &url)
{
    BrowserRequest b("GET " + url + " HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    if (!b.Build())
        return "";
    // The pane is a temporary, gone at the end of this statement, so its output is complete before
    // the answer is read.
    q9wQ9CmdPane(nullptr, &b.Get()).ShowBar();
    return b.Answer();
}

TEST(Q9CmdPane, Bar)
{
    std::string bar = Bar("/@md=d&rc=s@//depot/a.c?ac=22");
    // Comparing the position with 0 pins the bar to the very start of the output, while anything
    // after the END comment goes unchecked. The form's action is relative: for //depot/a.c it is
    // "a.c?ac=163".
    EXPECT_EQ(bar.find("<!-- BEGIN RAW Q9 CMDS PANE -->\n<tr bgcolor=\"#EEEEEE\">\n<td>\n"
                       "<Table Width=\"100%\" Cellpadding=\"1\" Cellspacing=\"5\" "
                       "Bgcolor=\"#EEEEEE\">\n<tr bgcolor=\"#EEEEEE\">\n<td>\n"
                       "<Form method=\"POST\" enctype=\"application/x-www-form-urlencoded\" "
                       "action=\"a.c?ac=163\">\n</td>\n<td nowrap>\nQ9 command:\n"
                       "<Input type=\"text\" name=\"q9\" value=\"\" size=\"80\">\n"
                       "<Input type=\"submit\" name=\"q9go\" value=\"Go\">\n &nbsp; "
                       "<Input type=\"radio\" name=\"tagged\" value=\"text\" checked "
                       "id=\"taggedtext\">\n<label for=\"taggedtext\">Text</label>\n"
                       "<Input type=\"radio\" name=\"tagged\" value=\"tagged\" "
                       "id=\"taggedtagged\">\n<label for=\"taggedtagged\">Tagged</label>\n"
                       "<Input type=\"radio\" name=\"tagged\" value=\"xml\" id=\"taggedxml\">\n"
                       "<label for=\"taggedxml\">XML</label>\n</td>\n<td>\n</Form></td>\n"
                       "</tr>\n</Table>\n</td>\n</tr>\n<!-- END RAW Q9 CMDS PANE -->\n"),
              0u)
        << bar;
}

TEST(Q9CmdPane, VariantTable)
{
    // Both handlers must stand together in this order: focusing the field unchecks "nextprev", and
    // leaving it checks it again.
    const char *focus = "onFocus=\"document.getElementById('nextprev').checked=false\" "
                        "onBlur=\"document.getElementById('nextprev').checked=true\"";
    // Each row varies one thing: ra=s widens the cell but ra=y does not, actions 19 and 207 add
    // the hooks, and sho=title drops the bar despite rc=s.
    struct Case {
        const char *url;
        bool written;
        bool colspan;
        bool diffHooks;
    } cases[] = {
        {"/@rc=s@//depot/?ac=83", true, false, false},
        {"/@rc=s&ra=s@//depot/?ac=83", true, true, false},
        {"/@rc=s&ra=y@//depot/?ac=83", true, false, false},
        {"/@rc=s@//depot/a.c?ac=19", true, false, true},
        {"/@rc=s@//depot/a.c?ac=207", true, false, true},
        {"/@rc=s&sho=tool@//depot/?ac=83", true, false, false},
        {"/@rc=s&sho=title@//depot/?ac=83", false, false, false},
    };
    for (const Case &c : cases) {
        std::string bar = Bar(c.url);
        EXPECT_EQ(!bar.empty(), c.written) << c.url;
        // An unwritten bar finds neither text, so its row must expect false for both remaining
        // flags.
        EXPECT_EQ(bar.find("<tr bgcolor=\"#EEEEEE\">\n<td colspan=\"5\">") != std::string::npos,
                  c.colspan)
            << c.url;
        EXPECT_EQ(bar.find(focus) != std::string::npos, c.diffHooks) << c.url;
    }
}

} // namespace
