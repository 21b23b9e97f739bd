// The spec-form pane: the control of every field type, read-only fields,
// the empty select option, text sizes from the definition, the wide
// layout by server level, the pane shown without a command (titles, the
// Save row, the frame closed by action code), a name that exists, the
// Edit button, the read-only table, and hostile definitions and values.
#include "web/framework/q9wspecpane.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

#include "support/spec.h"
#include "tests/web/chrome/menufixture.h"
#include "web/framework/q9whtml.h"

using menutest::Captured;
using menutest::Count;
using menutest::Request;

namespace {

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// A spec page: hides and renders the fields it is told to; posts to 7.
class Page : public q9wSpecPane {
  public:
    Page(q9wRequest *r, int editable) : q9wSpecPane(nullptr, r, editable) {}
    // The sets hold a name at most once, so count gives 0 or 1 and serves directly as the answer.
    int IsHiddenField(const char *tag) override { return hidden.count(tag); }
    int IsReadOnlyField(const char *tag) override { return readOnly.count(tag); }
    // Returning 1 tells the pane that the field has been written, so it adds no control of its
    // own; 0 leaves the field to the pane. The OWN row is a marker the tests can count.
    int RenderField(const char *tag, StrBufDict *, int, SpecField *) override
    {
        if (!rendered.count(tag))
            return 0;
        Send(StrRef("<tr><td>OWN</td></tr>\n"));
        return 1;
    }
    // Action 7 is what WithoutCommandByActionCode looks for as "?ac=7" in the form tag.
    void FormAction(StrBuf *out) override { FormUrl(7, nullptr, 0, out); }
    // Shows values under definition through the pane's own steps.
    std::string Show(const char *definition, StrBufDict &values)
    {
        Spec s;
        Error e;
        s.Decode(StrRef(definition), &e);
        EXPECT_FALSE(e.Test());
        // The pane only borrows the local Spec while StatRecord runs. The pointer is cleared
        // before the return because the Spec dies with this call, and a later EndPane must not
        // find it.
        spec = &s;
        StatRecord(&values);
        spec = nullptr;
        // The text returned is the whole capture since the request began, so a second Show on the
        // same pane also returns what the first one wrote.
        return Captured();
    }
    std::string Captured()
    {
        return menutest::Unslash(std::string(request->captured.Text(), request->captured.Length()));
    }
    std::set<std::string> hidden, readOnly, rendered;
};

// Builds a record from name and value pairs. The lines of a list field are separate entries
// numbered from 0, such as View0 and View1, while a text field is one entry with its line breaks
// inside.
StrBufDict Values(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    StrBufDict d;
    for (auto &p : pairs)
        d.SetVar(p.first, p.second);
    return d;
}

TEST(SpecPane, ControlsByFieldType)
{
    // Each case shows one field on an editable pane; holds must all appear on the page and lacks
    // must not. Width follows len up to 72, which is also used when no len is given, so len:100
    // still gives 72. Heights differ by field: 6 rows for View, 2 for AltRoots and 10 for a text.
    // An optional select without a value gets an empty option that is selected, whereas a required
    // one gets no empty option and nothing selected.
    struct Case {
        const char *what;
        const char *definition;
        std::vector<std::pair<const char *, const char *>> values;
        std::vector<std::string> holds, lacks;
    } cases[] = {
        {"word", "Name;len:20;;", {{"Name", "v1"}},
         {"<Input type=\"text\" name=\"Name\" value=\"v1\" size=\"20\">"}, {"hidden"}},
        {"word without a value", "Name;;", {},
         {"<Input type=\"text\" name=\"Name\" size=\"72\">"}, {"value="}},
        {"key word: text and a hidden copy", "Client;rq;ro;len:32;;", {{"Client", "ws"}},
         {"ws</td>\n<Input type=\"hidden\" name=\"Client\" value=\"ws\">"}, {"type=\"text\""}},
        {"line", "Root;type:line;len:100;;", {{"Root", "/r"}},
         {"<Input type=\"text\" name=\"Root\" value=\"/r\" size=\"72\">"}, {}},
        {"word list", "View;type:wlist;words:2;len:20;;",
         {{"View0", "//a/... //ws/a/..."}, {"View1", "//b/... //ws/b/..."}},
         {"<TextArea name=\"View\" rows=\"6\" cols=\"20\">\n//a/... //ws/a/...\n//b/... "
          "//ws/b/...\n</TextArea>"},
         {}},
        {"AltRoots", "AltRoots;type:llist;;", {{"AltRoots0", "/x"}},
         {"<TextArea name=\"AltRoots\" rows=\"2\" cols=\"72\">"}, {}},
        {"optional select without a value", "LineEnd;type:select;val:local/unix;;", {},
         {"<Option selected value=\"\">", "<Option value=\"local\">\nlocal",
          "<Option value=\"unix\">\nunix"},
         {"selected value=\"local\"", "selected value=\"unix\""}},
        {"required select without a value", "LineEnd;type:select;rq;val:local/unix;;", {},
         {"<Option value=\"local\">"}, {"selected"}},
        {"select with a value", "LineEnd;type:select;val:local/unix;;", {{"LineEnd", "unix"}},
         {"<Option selected value=\"unix\">"}, {"value=\"\""}},
        {"date", "Update;type:date;;", {{"Update", "2011/03/04 05:06:07"}},
         {"<Input type=\"text\" name=\"Update\" value=\"2011/03/04 05:06:07\" size=\"72\">"}, {}},
        {"read-only date", "Update;type:date;opt:always;ro;;", {{"Update", "2011/03/04 05:06:07"}},
         {"2011/03/04 05:06:07</td>\n<Input type=\"hidden\" name=\"Update\""}, {"type=\"text\""}},
        {"text", "Description;type:text;len:40;;", {{"Description", "a <b>\nline"}},
         {"<TextArea name=\"Description\" rows=\"10\" cols=\"40\">\na &lt;b&gt;\nline</TextArea>"},
         {"a <b>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh request for each case keeps the captures apart; with a shared one, text from an
        // earlier field could satisfy or break a later check.
        auto b = Request("/@md=d@/ws?ac=75", nullptr);
        Page pane(&b->Get(), 1);
        StrBufDict values;
        for (auto &p : c.values)
            values.SetVar(p.first, p.second);
        std::string page = pane.Show(c.definition, values);
        for (const std::string &h : c.holds)
            EXPECT_TRUE(Has(page, h)) << h << "\n" << page;
        for (const std::string &l : c.lacks)
            EXPECT_FALSE(Has(page, l)) << l << "\n" << page;
    }
}

// The first spec record is the page's spec and is always written; a
// further record is left out once the page is past its content limit,
// under the page-limit warning, written once.
TEST(SpecPane, RecordsAfterTheFirstStopAtThePageLimit)
{
    // The limit has to work alike for the form and for the read-only table, so the same three
    // records go through both.
    for (int editable : {1, 0}) {
        SCOPED_TRACE(editable);
        auto b = Request("/@md=d&pc=1@/ws?ac=75", nullptr);
        // The count is put past the limit before anything is written. The first record would
        // therefore be dropped as well if it were not exempt.
        b->Get().bytesSent = b->Get().pageLimit + 1;
        Page pane(&b->Get(), editable);
        StrBufDict first = Values({{"Name", "first-one"}});
        StrBufDict second = Values({{"Name", "second-one"}});
        StrBufDict third = Values({{"Name", "third-one"}});
        pane.Show("Name;len:20;;", first);
        pane.Show("Name;len:20;;", second);
        // Only this last result is kept, and since the capture accumulates it covers all three
        // records.
        std::string page = pane.Show("Name;len:20;;", third);
        EXPECT_TRUE(Has(page, "first-one")) << page;
        EXPECT_FALSE(Has(page, "second-one")) << page;
        EXPECT_FALSE(Has(page, "third-one")) << page;
        // Two records are left out here, so a warning written per record would be counted twice.
        EXPECT_EQ(Count(page, "WARNING: data on this page has been truncated"), 1u) << page;
    }
}

TEST(SpecPane, PageChoicesOfHiddenReadOnlyAndOwnFields)
{
    auto b = Request("/@md=d@/ws?ac=75", nullptr);
    Page pane(&b->Get(), 1);
    // The two hidden fields differ in their definition: Client is required and read-only, Host is
    // neither. That difference decides whether a hidden input is still written.
    pane.hidden = {"Client", "Host"};
    // The definition leaves both fields writable; it is the page's answer alone that makes them
    // read-only.
    pane.readOnly = {"Root", "View"};
    pane.rendered = {"Owner"};
    StrBufDict values = Values({{"Client", "ws"}, {"Host", "h"}, {"Root", "/r"},
                                {"View0", "//a/... //ws/a/..."}, {"Owner", "o"}});
    std::string page = pane.Show("Client;rq;ro;;Host;;Root;type:line;;View;type:wlist;words:2;;"
                                 "Owner;;",
                                 values);
    // A hidden key keeps its value in the form; a hidden optional field
    // writes nothing.
    EXPECT_TRUE(Has(page, "<Input type=\"hidden\" name=\"Client\" value=\"ws\">"));
    EXPECT_FALSE(Has(page, "name=\"Host\""));
    EXPECT_TRUE(Has(page, "/r</td>\n<Input type=\"hidden\" name=\"Root\" value=\"/r\">"));
    // A read-only list is written twice: for the reader, with a break after each line, and as one
    // hidden value in which a line feed ends each line, so the form still posts it.
    EXPECT_TRUE(Has(page, "//a/... //ws/a/...<br>\n</td>\n<Input type=\"hidden\" name=\"View\" "
                          "value=\"//a/... //ws/a/...\n\">"))
        << page;
    // The marker must appear once and no Owner control may follow it, which shows that the pane
    // respects the 1 returned by RenderField even though Owner has a value.
    EXPECT_EQ(Count(page, "OWN"), 1u);
    EXPECT_FALSE(Has(page, "name=\"Owner\""));
}

// A definition that names a field twice writes it once; sizes beyond the
// widest control are cut to it; values stay text.
TEST(SpecPane, HostileDefinitionsAndValues)
{
    auto b = Request("/@md=d@/ws?ac=75", nullptr);
    Page pane(&b->Get(), 1);
    // One value tries to leave a quoted attribute and the other tries to close the text area
    // early.
    StrBufDict values = Values({{"Name", "\"><script>alert(1)</script>"},
                                {"Notes", "</TextArea><script>x()</script>"}});
    std::string page = pane.Show("Name;len:30000;;Name;len:30000;;Notes;type:text;len:32767;;",
                                 values);
    EXPECT_EQ(Count(page, "name=\"Name\""), 1u);
    EXPECT_TRUE(Has(page, "size=\"72\""));
    EXPECT_TRUE(Has(page, "cols=\"72\""));
    EXPECT_FALSE(Has(page, "<script>")) << page;
    EXPECT_FALSE(Has(page, "</TextArea><script")) << page;
    // Only the closing tag written by the pane itself may count. If the one inside Notes came
    // through unescaped there would be two.
    EXPECT_EQ(Count(page, "</TextArea>"), 1u);
}

TEST(SpecPane, WithoutCommandByActionCode)
{
    // Title and frame both depend on the action code. A null title means that no title rows are
    // expected, and frames counts only the closing tags the pane writes, not those it opens.
    struct Case {
        int action;
        int editable;
        const char *title;
        int frames; // closing "</Table>" pairs
    } cases[] = {
        {15, 0, "Client Spec" "ification:", 2}, {75, 1, "Edit Client:", 2},
        {130, 0, nullptr, 1},                {12, 1, "Pending Changelist - Default:", 0},
        {182, 1, "Choose Client:", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        auto b = Request("/@md=d@/ws?ac=" + std::to_string(c.action), nullptr);
        Page pane(&b->Get(), c.editable);
        // No record is shown between the two calls, so what is captured is just the pane's
        // surroundings: markers, titles, form and frame.
        pane.BeginPane();
        pane.EndPane();
        std::string page = pane.Captured();
        EXPECT_EQ(page.rfind("<!-- BEGIN SPEC PANE -->\n", 0), 0u) << page;
        EXPECT_TRUE(Has(page, "<!-- END SPEC PANE -->"));
        if (c.title) {
            EXPECT_TRUE(Has(page, std::string("<span class=\"title\">") + c.title)) << page;
        }
        // The form tag and the Save button go together, and both appear only on an editable pane.
        EXPECT_EQ(Has(page, "action=\"?ac=7\" name=\"spec\""), c.editable == 1);
        EXPECT_EQ(Has(page, "value=\"Save\""), c.editable == 1);
        size_t opened = Count(page, "<Table"), closed = Count(page, "</Table>");
        EXPECT_EQ(closed, (size_t)c.frames) << page;
        // Opened and closed tables need not match within the pane. Action 12 opens two and closes
        // none, and action 130 opens none but closes one; the other actions open and close two.
        EXPECT_EQ(opened, c.title && c.action != 12 ? 2u : c.action == 12 ? 2u : 0u);
    }
    // Without the title bit, no title rows and no frame: nothing to close.
    for (int action : {15, 75, 182}) {
        SCOPED_TRACE(action);
        auto b = Request("/@md=d&sho=7@/ws?ac=" + std::to_string(action), nullptr);
        // The pane is read-only here even for action 75, which the table above shows as editable.
        Page pane(&b->Get(), 0);
        pane.BeginPane();
        pane.EndPane();
        EXPECT_FALSE(Has(pane.Captured(), "class=\"title\""));
        EXPECT_EQ(Count(pane.Captured(), "<Table"), 0u);
        EXPECT_EQ(Count(pane.Captured(), "</Table>"), 0u) << pane.Captured();
        // Cells and rows must still pair up when the title is left out, so no stray closing tag
        // may remain from the missing title row.
        EXPECT_EQ(Count(pane.Captured(), "<td"), Count(pane.Captured(), "</td>"))
            << pane.Captured();
        EXPECT_EQ(Count(pane.Captured(), "<tr"), Count(pane.Captured(), "</tr>"))
            << pane.Captured();
    }
}

TEST(SpecPane, NameThatExists)
{
    auto b = Request("/@md=d@/ws?ac=186", nullptr);
    Page pane(&b->Get(), 1);
    StrBufDict first = Values({{"Client", "ws"}, {"Update", "1300000000"}});
    // The record is handed over before BeginPane, because the title and the form's start are
    // written there and already depend on whether the name exists.
    pane.FirstRecord(&first);
    pane.BeginPane();
    StrBufDict values = Values({{"Client", "ws"}});
    std::string page = pane.Show("Client;rq;ro;;", values);
    pane.EndPane();
    // The page is read again because the earlier text was taken before EndPane wrote the end of
    // the form.
    page = pane.Captured();
    EXPECT_FALSE(Has(page, "class=\"title\""));
    // Elsewhere a required read-only key leaves a hidden input in the form; here not even that is
    // written, and there is no Save button to post it.
    EXPECT_FALSE(Has(page, "name=\"Client\""));
    EXPECT_TRUE(Has(page, "Use your browser's Back button and enter and different name."));
    EXPECT_FALSE(Has(page, "Save"));
    // The form is still opened and closed once although it has neither fields nor a Save button.
    EXPECT_EQ(Count(page, "<Form"), 1u);
    EXPECT_EQ(Count(page, "</Form>"), 1u);
    // No title row opened a frame, so none is closed.
    EXPECT_EQ(Count(page, "</Table>"), 0u) << page;
}

TEST(SpecPane, EditButtonForOwnUserOnly)
{
    // The form holds the Edit button and the cell is the space around it. For action 17 the name
    // in the path matters: alice gets both and bob neither. Viewer mode removes the button but
    // keeps the cell. Action 15 shows a client, and its button appears for "ws".
    struct Case {
        const char *url;
        int viewer;
        bool form;
        bool cell;
    } cases[] = {
        {"/@md=d@/alice?ac=17", 0, true, true},
        {"/@md=d@/bob?ac=17", 0, false, false},
        {"/@md=d@/alice?ac=17", 1, false, true},
        {"/@md=d@/ws?ac=15", 0, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url + std::to_string(c.viewer));
        menutest::Options o;
        o.viewerMode = c.viewer;
        auto b = Request(c.url, nullptr, o);
        Page pane(&b->Get(), 0);
        pane.BeginPane();
        pane.EndPane();
        std::string page = pane.Captured();
        EXPECT_EQ(Has(page, "value=\"Edit\""), c.form) << page;
        EXPECT_EQ(Has(page, "height=\"15\""), c.cell);
        // Where the button is left out its form must be left out whole, with no lone opening or
        // closing tag.
        EXPECT_EQ(Count(page, "<Form"), Count(page, "</Form>"));
    }
}

TEST(SpecPane, ReadOnlyTable)
{
    auto b = Request("/@md=d@/ws?ac=15", nullptr);
    Page pane(&b->Get(), 0);
    pane.hidden = {"Host"};
    // Owner is in the definition below but has no value here, while Host has a value but is
    // hidden. The table must leave out both, each for its own reason.
    StrBufDict values = Values({{"Client", "ws"}, {"Update", "2011/03/04 05:06:07"},
                                {"Host", "h"}, {"View0", "//a/... //ws/a/..."},
                                {"View1", "//b/... //ws/b/..."}, {"Description", "x & y"}});
    std::string page = pane.Show("Client;rq;ro;;Update;type:date;;Host;;Owner;;"
                                 "View;type:wlist;words:2;;Description;type:text;;",
                                 values);
    EXPECT_TRUE(Has(page, "<b>Client:"));
    // The read-only table shows a date only to the minute, so 05:06:07 becomes 05:06. The closing
    // tag in the expected text proves that the seconds are gone.
    EXPECT_TRUE(Has(page, "2011/03/04 05:06</td>")) << page;
    EXPECT_FALSE(Has(page, "Host"));
    EXPECT_FALSE(Has(page, "Owner"));
    EXPECT_TRUE(Has(page, "//a/... //ws/a/...<br>\n//b/... //ws/b/...<br>\n"));
    EXPECT_TRUE(Has(page, "x &amp; y"));
    // Unlike the editable pane, the table writes no hidden copies either, not even for the key.
    EXPECT_FALSE(Has(page, "<Input"));
}

// The wide layout needs a server above level 15 and a right-hand field.
TEST(SpecPane, WideLayoutByServerLevel)
{
    // These are the two levels on either side of the boundary, so a comparison that is off by one
    // fails in one of them.
    for (int level : {15, 16}) {
        SCOPED_TRACE(level);
        TestServer server(Q9_SOURCE_DIR);
        ASSERT_TRUE(server.Start(menutest::LevelScenario(level)));
        auto b = Request("/@md=d@/ws?ac=75", &server);
        Page pane(&b->Get(), 1);
        StrBufDict values = Values({{"Client", "ws"}, {"Owner", "alice"}, {"Root", "/r"}});
        // Client is marked fmt:L and Owner fmt:R, which makes them a pair for the wide layout.
        // Root has no fmt and keeps a row to itself.
        pane.Show("Client;rq;ro;fmt:L;len:32;;Owner;fmt:R;len:32;;Root;type:line;;", values);
        pane.EndPane();
        std::string page = pane.Captured();
        EXPECT_EQ(pane.columns, level > 15 ? 4 : 2);
        EXPECT_EQ(Has(page, "colspan=\"4\""), level > 15) << page;
        EXPECT_EQ(Has(page, "width=\"40%\""), level > 15);
        // The right-hand field joins the key's row.
        EXPECT_EQ(Count(page, "<tr>"), level > 15 ? 3u : 4u) << page;
        EXPECT_TRUE(server.Stop());
    }
}

} // namespace
