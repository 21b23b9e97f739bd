// The command-status pane: its heading by action and preview, the path
// row, the file menu and its script, capture mode, result lines with
// their links and the "... " of a repeated path, the add hints by browser
// place, the labelsync text, and the field replacement of a spec save.
#include "web/framework/q9wcmdpane.h"

#include <gtest/gtest.h>
#include <string>

#include "support/error.h"
#include "tests/web/chrome/menufixture.h"
#include "web/framework/q9wview.h"

using menutest::Count;
using menutest::Request;

namespace {

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Expected strings below spell paths with plain slashes, so the captured page goes through Unslash
// before it is searched.
std::string Out(BrowserRequest &b) { return menutest::Unslash(menutest::Captured(b)); }

// The heading depends on more than the action: ac=86 gives three different titles for lac=114, 37
// and 5, and the first two rows share one url and differ only in the preview flag.
TEST(CmdPane, Headings)
{
    struct Case {
        const char *url;
        int preview;
        const char *title;
    } cases[] = {
        {"/@md=d@//depot/?ac=86&lac=114", 0, "Sync Workspace to Label Status:"},
        {"/@md=d@//depot/?ac=86&lac=114", 1, "Preview Sync Workspace to Label:"},
        {"/@md=d@//depot/?ac=86&lac=37", 0, "Remove from Workspace Status:"},
        {"/@md=d@//depot/?ac=86&lac=5", 0, "Sync Status:"},
        {"/@md=d@/rel?ac=125", 0, "Edit Branch Status:"},
        {"/@md=d@/?ac=119&lac=116", 0, "Use Label as Template Status:"},
        {"/@md=d@//depot/?ac=95&bv=b1", 0, "Integrate Using Branch Status:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        auto b = Request(c.url, nullptr);
        q9wView view(&b->Get());
        // The flag sits on the view, not on the request, so it has to be set before the pane is
        // asked for its heading.
        view.preview = c.preview;
        q9wCmdPane pane(&view, &b->Get(), "sync");
        StrBuf title;
        // Title is called on its own, without BeginPane, so the comparison covers the bare heading
        // text.
        pane.Title(&title);
        EXPECT_EQ(clienttest::S(title), c.title);
    }
}

TEST(CmdPane, BeginWritesTheHeadingOnce)
{
    auto b = Request("/@md=d&cd=//depot/&cdf=//depot/a.c@//depot/a.c?ac=24&mu=0", nullptr);
    // Capture is 0 while the constructor runs and 1 before the first BeginPane, so the pane opens
    // in capture mode although it was built outside it.
    b->Get().capture = 0;
    q9wCmdPane pane(nullptr, &b->Get(), "sync //depot/a.c<x>");
    b->Get().capture = 1;
    pane.BeginPane();
    // The second call must add nothing: a repeated heading would raise the count of BEGIN comments
    // below from 1 to 2.
    pane.BeginPane();
    pane.EndPane();
    std::string page = Out(*b);
    EXPECT_EQ(Count(page, "<!-- BEGIN STATUS PANE -->"), 1u);
    // Captured: no title and no path row; the table stays open.
    EXPECT_FALSE(Has(page, "class=\"title\""));
    EXPECT_FALSE(Has(page, "class=\"path\""));
    EXPECT_TRUE(Has(page, "id=\"menu_file\""));
    EXPECT_TRUE(Has(page, "setmushow(0);"));
    // The command holds angle brackets on purpose. They must reach the page as entities, or a
    // browser would read the x as a tag.
    EXPECT_TRUE(Has(page, "<dd>\nsync //depot/a.c&lt;x&gt;"));
    EXPECT_TRUE(Has(page, "<!-- END STATUS PANE -->"));
    EXPECT_GT(Count(page, "<Table"), Count(page, "</Table>"));
}

TEST(CmdPane, PathRowForFileOperations)
{
    struct Case {
        const char *url;
        bool path;
    } cases[] = {
        {"/@md=d&cd=//depot/src/@//depot/src/?ac=1", true},
        {"/@md=d&cd=//depot/src/@//depot/src/?ac=6", false},
        {"/@md=d&cd=//depot/src/@//depot/src/?ac=86&lac=114", false},
        {"/@md=d&cd=//depot/src/@//depot/src/?ac=95&bv=b", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        auto b = Request(c.url, nullptr);
        b->Get().capture = 0;
        q9wCmdPane pane(nullptr, &b->Get(), "x");
        b->Get().capture = 1;
        // PathRow is called directly because BeginPane leaves the row out in capture mode. The
        // four urls name the same folder, so the action decides: ac=1 gets the row, the other
        // three do not.
        pane.PathRow();
        EXPECT_EQ(Has(Out(*b), "class=\"path\""), c.path) << Out(*b);
    }
}

TEST(CmdPane, ResultLines)
{
    auto b = Request("/@md=d@//depot/?ac=6", nullptr);
    q9wCmdPane pane(nullptr, &b->Get(), "change -i");
    // Marks the pane as started by hand, so result lines can be written without a call of
    // BeginPane.
    pane.begun = 1;
    pane.InfoLine("Change 42 created with 2 open file(s).", 0);
    // One line yields two links, the first path to ac=22 and the word "resolve" to ac=51, while
    // the second path stays plain text.
    pane.InfoLine("//depot/a.c - must resolve //depot/b.c#3", 0);
    pane.InfoLine("//depot/x.c#4 - updating /ws/x.c", 0);
    // Same path as the line before, though here a blank separates it from "#4", so it gets the
    // "... " prefix. The y.c line after it names a new path and gets none.
    pane.InfoLine("//depot/x.c #4 - was <open>", 0);
    pane.InfoLine("//depot/y.c#1 - added", 0);
    std::string page = Out(*b);
    EXPECT_TRUE(Has(page, "<dd>Change <a href=\"")) << page;
    EXPECT_TRUE(Has(page, "?ac=12&amp;arg=42\">42</a> created with 2 open file(s).")) << page;
    EXPECT_TRUE(Has(page, "//depot/a.c?ac=22\">//depot/a.c</a> - must <a href=")) << page;
    EXPECT_TRUE(Has(page, "//depot/a.c?ac=51\">resolve</a> //depot/b.c#3")) << page;
    EXPECT_TRUE(Has(page, "<dd>//depot/x.c#4 - updating /ws/x.c")) << page;
    EXPECT_TRUE(Has(page, "<dd>... //depot/x.c #4 - was &lt;open&gt;")) << page;
    EXPECT_TRUE(Has(page, "<dd>//depot/y.c#1 - added")) << page;
}

TEST(CmdPane, AddHintsByPlace)
{
    struct Case {
        const char *from;
        bool upload;
    } cases[] = {{"127.0.0.1", false}, {"127.0.0.2", true}};
    // Both clients get the link that changes the type; the upload link appears only for the second
    // client address.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        menutest::Options o;
        o.from = c.from;
        auto b = Request("/@md=w@/ws/?ac=85", nullptr, o);
        q9wCmdPane pane(nullptr, &b->Get(), "add");
        pane.begun = 1;
        // The type named in the message, here "binary", is repeated in the hint, so the expected
        // text depends on this wording.
        pane.InfoLine("/ws/new.bin - missing, assuming binary.", 0);
        std::string page = Out(*b);
        EXPECT_TRUE(Has(page, "If <b>binary</b> is not the correct file type, you must <a href="))
            << page;
        EXPECT_TRUE(Has(page, "/ws/new.bin?ac=48\">change the file type</a>")) << page;
        EXPECT_EQ(Has(page, "/ws/new.bin?ac=177\">upload the file</a>"), c.upload) << page;
    }
}

TEST(CmdPane, LabelsyncWithoutFiles)
{
    const ErrorId empty = {ErrorId::Code(E_FAILED, 0, 1, 0, 99),
                           "Usage: labelsync; empty string is not allowed"};
    auto b = Request("/@md=d@/lab?ac=120", nullptr);
    q9wCmdPane pane(nullptr, &b->Get(), "labelsync");
    Error e;
    e.Set(empty);
    // The error's own usage text must be replaced by the friendlier one, not followed by it, hence
    // the check below that "empty string" is absent.
    pane.HandleError(&e);
    std::string page = Out(*b);
    EXPECT_TRUE(Has(page, "You did not specify which files to labelsync.<BR>Please go back"))
        << page;
    EXPECT_FALSE(Has(page, "empty string"));
}

} // namespace
