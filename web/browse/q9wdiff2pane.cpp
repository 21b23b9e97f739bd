/*
 * Writes two pages' HTML: the table of a folder comparison, and the form that picks two files or
 * folders to compare. In the comparison, BeginPane opens the table and keeps the folder labels,
 * records and messages add rows and raise counters, and EndPane uses those counters to choose
 * between a "no differences" row and a totals row. In the form, BeginPane opens the form,
 * WriteForm puts two columns of revision choices side by side, and EndPane closes it. Helpers that
 * write straight to the page sit between sends of the local HTML buffer, so the order of those
 * calls is the order of the markup.
 */
#include "web/browse/q9wdiff2pane.h"

#include <cstring>

#include "support/error.h"
#include "support/strdict.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actiontexts.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstatecopy.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// Gives null when the record lacks the field, so callers test the result or put "" in its place.
const char *Get(StrBufDict *record, const char *name)
{
    StrPtr *v = record->GetVar(name);
    return v ? v->Text() : nullptr;
}

// A null equals nothing, not even another null: a record without a status matches none of the
// known ones.
bool Same(const char *a, const char *b) { return a && b && !strcmp(a, b); }

// The revision kinds of the form: value, label, whether a text field
// goes with it.
const struct {
    // Serves as the radio button's value, as the base of its id, and as the start of the text
    // field's name: "rev" gives "revVal1" in the first column.
    const char *value;
    const char *label;
    int field;
} kDiffRevisionKinds[] = {
    {"default", "Head revision", 0},
    {"have", "Have revision", 0},
    {"rev", "Revision number:", 1},
    {"atChange", "<nobr>Changelist number:</nobr>", 1},
    {"at", "Label:", 1},
    {"date", "Date:", 1},
};

} // namespace

// --- the folder comparison ---------------------------------------------

q9wDiff2DirsPane::q9wDiff2DirsPane(q9wView *v, q9wRequest *r) : q9wPane(v, r) {}

q9wDiff2DirsPane::~q9wDiff2DirsPane() = default;

// Writes one column heading and keeps the side's name in label. The heading carries the revision,
// but label does not: the same folder at #3 and #5 gives two equal labels, which FileCell relies
// on when it shortens paths. The name in label is unescaped, so it is for comparing, not for
// output.
void q9wDiff2DirsPane::Label(q9wHtml &h, const char *fil, const char *dir, const char *rev,
                             const char *sr, StrBuf &label)
{
    int keepHigh = request->unicode;
    StrPtr *path = request->query.GetVar(fil);
    q9wStrBuf text;
    if (path && path->Length()) {
        label.Set(*path);
        text.HtmlEscape(*path, keepHigh, 0);
    } else {
        label.Set(dir);
        text << dir;
    }
    if (StrPtr *r = request->query.GetVar(rev)) {
        text << "#";
        text.HtmlEscape(*r, keepHigh, 0);
    } else if (StrPtr *s = request->query.GetVar(sr)) {
        text << "@";
        text.HtmlEscape(*s, keepHigh, 0);
    }
    h.Th(nullptr, "left") << text;
    h.ThEnd();
}

void q9wDiff2DirsPane::BeginPane()
{
    // A second call must not open the tables again, since EndPane closes them once.
    if (headerWritten)
        return;
    headerWritten = 1;
    int keepHigh = request->unicode;
    StrBuf gray, clear;
    q9wURL::MakeURL(gray, "/grayPixelIcon", Ac::Icon, nullptr, keepHigh);
    q9wURL::MakeURL(clear, "/clearpixelIcon", Ac::Icon, nullptr, keepHigh);
    q9wHtml h(1);
    h.Comment("BEGIN DIFF 2 DIRS PANE");
    h.Tr().Td().Table(nullptr, "100%", "0", "0");
    h.Tr().Td().Table().Tr().Td().Span("title") << "Diff Two Folders:";
    h.SpanEnd().TdEnd().TrEnd().TableEnd().TdEnd().TrEnd();
    h.Tr().Td("top").Img(gray.Text(), "1", "100%", nullptr, 1).TdEnd().TrEnd();
    h.Tr().Td();
    // PathBreadcrumb writes to the page itself, so the markup before it has to go out first. The
    // buffer is then cleared before reuse, so that the title is not sent twice.
    Send(h);
    PathBreadcrumb(request->path.Text(), 0, 1, request->mode != 2);
    h.Clear();
    h.TdEnd().TrEnd();
    h.Tr().Td().Img(clear.Text(), "15", "10", nullptr, 1).TdEnd().TrEnd();
    h.TableEnd().TdEnd().TrEnd();

    // This table stays open for the rows of the records; EndPane closes it with the row around it.
    h.Tr().Td().Table(nullptr, nullptr, nullptr, nullptr, nullptr, "f").Tr();
    h.Th().Img(clear.Text(), "1", "27", nullptr, 1).ThEnd();
    Label(h, "fil1", "Dir 1", "rev1", "sr1", folder1Label);
    Label(h, "fil2", "Dir 2", "rev2", "sr2", folder2Label);
    h.TrEnd();
    Send(h);
}

// Writes one side's file as a link with its revision and type. otherType names the field to
// compare the type with; null, for a file that has no partner, turns the comparison off. A record
// without the file field still gets an empty cell, so the columns stay in line.
void q9wDiff2DirsPane::FileCell(q9wHtml &h, StrBufDict *record, const char *fileField,
                                const char *revField, const char *typeField, const char *otherType,
                                const char *cls)
{
    int keepHigh = request->unicode;
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, cls);
    const char *file = Get(record, fileField);
    if (!file) {
        h.TdEnd();
        return;
    }
    const char *base = request->path.Text();
    size_t n = strlen(base);
    StrBuf text(file);
    if (!strncmp(file, base, n)) {
        const char *rest = file + n;
        if (*rest == '/')
            ++rest;
        // With different folders the first part below the page's path is the compared folder
        // itself, which the heading shows already. For the page path //depot, //depot/main/a/x.c
        // becomes main/a/x.c and then a/x.c. With equal labels main/a/x.c stays whole.
        if (folder1Label != folder2Label) {
            const char *slash = strchr(rest, '/');
            if (slash)
                rest = slash + 1;
        }
        text.Set(rest);
    }
    // The link is absolute: the file's history in depot mode.
    q9wStateCopy state(request->state);
    state.SetVar("md", "d");
    state.SetVar("cd", "//");
    state.RemoveVar("wr");
    state.RemoveVar("cdf");
    StrBuf object, url;
    const StrPtr *pgc = request->state.GetVar("pgc");
    q9wURL::MakeStatePath(object, &state, 0, nullptr, "path", file, pgc && *pgc == "y" ? 0 : 1);
    q9wURL::MakeURL(url, object.Text(), Ac::RevisionHistory, nullptr, keepHigh);
    q9wStrBuf shown;
    shown.HtmlEscape(text, keepHigh, 0);
    h.Anchor(url.Text()) << shown;
    h.AnchorEnd();
    h.Span("fSmaller") << "&nbsp;#";
    shown.Clear();
    shown.HtmlEscape(StrRef(Get(record, revField) ? Get(record, revField) : ""), keepHigh, 0);
    h << shown << "&nbsp;";
    const char *type = Get(record, typeField);
    shown.Clear();
    shown.HtmlEscape(StrRef(type ? type : ""), keepHigh, 0);
    const char *other = otherType ? Get(record, otherType) : nullptr;
    // Red marks a type that differs from the partner's, such as text against binary. When either
    // type is missing nothing is marked.
    if (otherType && type && other && !Same(type, other))
        h << "<font color=\"#FF0000\">" << shown << "</font>";
    else
        h << shown;
    h.SpanEnd().TdEnd();
}

// Adds one row per record: an icon cell, then the left and the right file. The status decides
// which counter goes up and how the row is filled.
void q9wDiff2DirsPane::StatRecord(StrBufDict *record)
{
    int keepHigh = request->unicode;
    if (!started) {
        started = 1;
        // Used as a flag, not a count: it keeps EndPane from saying that no differences were
        // found. The totals come from the counters below.
        diffCount = 1;
    }
    StrBuf clear;
    q9wURL::MakeURL(clear, "/clearpixelIcon", Ac::Icon, nullptr, keepHigh);
    const char *status = Get(record, "status");
    q9wHtml h(1);
    h.Tr().Td(nullptr, "right");
    if (Same(status, "content")) {
        ++changedCount;
        StrBufDict args;
        const char *pairs[][2] = {
            {"fil1", "depotFile"}, {"fil2", "depotFile2"}, {"rev1", "rev"}, {"rev2", "rev2"}};
        // Copies the fields the record has under the names the two-file page reads: depotFile2
        // with rev2 of 7 becomes fil2 and rev2=7. An absent field is left out rather than passed
        // empty.
        for (auto &p : pairs)
            if (const char *v = Get(record, p[1]))
                args.SetVar(p[0], v);
        q9wStateCopy state(request->state);
        if (request->mode == 2)
            state.SetVar("md", "c");
        StrBuf object, url;
        const StrPtr *pgc = request->state.GetVar("pgc");
        // The path is the root "//" because the two files travel as arguments.
        q9wURL::MakeStatePath(object, &state, 0, nullptr, "path", "//",
                              pgc && *pgc == "y" ? 0 : 1);
        request->ActionLink(url, object.Text(), Ac::DiffTwoFiles, &args);
        StrBuf icon;
        q9wURL::IconTag(icon, "/rundiff17Icon", 17, 21, "Diff 2 files", 1, nullptr, nullptr);
        h.Anchor(url.Text()) << icon;
        h.AnchorEnd();
        h.TdEnd();
        FileCell(h, record, "depotFile", "rev", "type", "type2", nullptr);
        FileCell(h, record, "depotFile2", "rev2", "type2", "type", nullptr);
    } else if (Same(status, "right only")) {
        ++addedCount;
        h.Img(clear.Text(), "17", "1", nullptr, 1).TdEnd();
        // The empty cell stands for the missing left file and keeps the right one in its column.
        h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, "d").TdEnd();
        FileCell(h, record, "depotFile2", "rev2", "type2", nullptr, "g");
    } else if (Same(status, "left only")) {
        ++deletedCount;
        h.Img(clear.Text(), "17", "1", nullptr, 1).TdEnd();
        FileCell(h, record, "depotFile", "rev", "type", nullptr, "r");
        h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, "d").TdEnd();
    } else {
        // The contents agree and just the types differ, so there is an equals sign in place of a
        // diff link, and FileCell colours the two types.
        if (Same(status, "types")) {
            ++typeOnlyCount;
            h << "<center>=</center>";
        } else {
            // A status not known here is shown as it came, escaped; a missing one leaves the cell
            // blank.
            ++otherCount;
            q9wStrBuf text;
            text.HtmlEscape(StrRef(status ? status : ""), keepHigh, 0);
            h << text;
        }
        h.TdEnd();
        FileCell(h, record, "depotFile", "rev", "type", "type2", nullptr);
        FileCell(h, record, "depotFile2", "rev2", "type2", "type", nullptr);
    }
    h.TrEnd();
    // Checked after the counting, so the totals include records whose rows the page limit drops.
    if (!PageLimitReached())
        Send(h);
}

// Writes a message as a row. It sets diffCount but not started: a message alone prevents "No
// differences found." without bringing a totals row.
void q9wDiff2DirsPane::InfoLine(const char *text, int)
{
    if (PageLimitReached())
        return;
    diffCount = 1;
    q9wStrBuf escaped;
    escaped.HtmlEscape(StrRef(text), request->unicode, 0);
    q9wHtml h(1);
    h.Tr().Td(nullptr, nullptr, "100%") << "&nbsp;&nbsp;" << escaped;
    h.TdEnd().TrEnd();
    Send(h);
}

void q9wDiff2DirsPane::TextOutput(const char *text)
{
    if (PageLimitReached())
        return;
    // Unlike a plain message, command text also asks for the totals row at the end.
    started = 1;
    InfoLine(text, 0);
}

void q9wDiff2DirsPane::ErrorBox(const char *text, int escape)
{
    // Having no files to diff is an empty result, not a failure. Dropping the message without
    // counting an error lets EndPane write "No differences found." instead.
    if (strstr(text, " - no file(s) to diff"))
        return;
    q9wStrBuf shown;
    // With escape unset the text goes into the page unchanged, so the caller must pass finished
    // HTML.
    if (escape)
        shown.HtmlEscape(StrRef(text), request->unicode, 0);
    else
        shown.Set(text);
    q9wHtml h(1);
    h.Tr().Td(nullptr, nullptr, "100%") << "&nbsp;&nbsp;<font color=\"#FF0000\">" << shown
                                        << "</font>";
    h.TdEnd().TrEnd();
    Send(h);
    ++errorShown;
}

// The bold total is the sum of the five counters. With 3 changed, 2 added, 1 deleted and 1
// type-only the total is 7, and "3 Changed" is followed by "(1 filetype-only change)". The
// brackets appear when at least one of the last two counters is above zero.
void q9wDiff2DirsPane::TotalsText(StrBuf &out) const
{
    out << "<b>" << changedCount + deletedCount + addedCount + typeOnlyCount + otherCount
        << "</b> Total Diffs: "
        << "<span class=\"g\">&nbsp; " << addedCount << " Added &nbsp;</span>"
        << "<span class=\"r\">&nbsp; " << deletedCount << " Deleted &nbsp;</span>"
        << "<span class=\"l\">&nbsp; " << changedCount << " Changed";
    if (typeOnlyCount || otherCount) {
        out << "&nbsp; (";
        if (typeOnlyCount)
            out << typeOnlyCount << " filetype-only change" << (typeOnlyCount > 1 ? "s" : "");
        if (otherCount)
            out << (typeOnlyCount ? ", " : "") << otherCount << " other changes";
        out << ")";
    }
    out << " &nbsp;</span>";
}

void q9wDiff2DirsPane::EndPane()
{
    q9wHtml h(1);
    // An error row already explains an empty table, so the text needs both no error and no
    // difference.
    if (!errorShown && !diffCount)
        h.Tr().Td(nullptr, nullptr, "100%") << "&nbsp; No differences found.";
    if (!errorShown && !diffCount)
        h.TdEnd().TrEnd();
    if (started) {
        h.Tr().Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, "w").TdEnd();
        h.Td(nullptr, nullptr, "100%", nullptr, nullptr, nullptr, nullptr, 0, "w") << "&nbsp;";
        h.Br();
        TotalsText(h);
        h.TdEnd().TrEnd();
    }
    // The text table and the row that holds it.
    h.TableEnd().TdEnd().TrEnd();
    h.Comment("END DIFF 2 DIRS PANE");
    Send(h);
}

// --- the two-file selection form ---------------------------------------

q9wDiff2FilesPane::q9wDiff2FilesPane(q9wView *v, q9wRequest *r) : q9wRunPane(v, r) {}

void q9wDiff2FilesPane::HandleError(Error *e) { ReportError(e, 1); }

// This and RenderField return 0 for whatever they are given: WriteForm writes the inputs itself.
int q9wDiff2FilesPane::IsHiddenField(const char *) { return 0; }

int q9wDiff2FilesPane::RenderField(const char *, StrBufDict *, int, SpecField *) { return 0; }

void q9wDiff2FilesPane::FormAction(StrBuf *out) { FormUrl(Ac::DiffTwoFilesPost, nullptr, 1, out); }

void q9wDiff2FilesPane::BeginPane()
{
    int keepHigh = request->unicode;
    StrBuf action;
    FormAction(&action);
    Marker("BEGIN DIFF2 FILES PANE");
    q9wHtml h;
    // The title rows belong to the folder variant, and there just when bit 8 of show is set.
    if (request->action == Ac::DiffTwoFolders && (request->show & 8)) {
        StrBuf gray, clear;
        q9wURL::MakeURL(gray, "/grayPixelIcon", Ac::Icon, nullptr, keepHigh);
        q9wURL::MakeURL(clear, "/clearpixelIcon", Ac::Icon, nullptr, keepHigh);
        h.Tr().Td(nullptr, nullptr, "3").Table().Tr().Td().Span("title")
            << ActionTitle(Ac::DiffTwoFolders) << ":"
            << " &nbsp;";
        h.SpanEnd().TdEnd().TrEnd().TableEnd().TdEnd().TrEnd();
        h.Tr().Td("top", nullptr, "3").Img(gray.Text(), "1", "100%", nullptr, 1, "0", "0");
        h.TdEnd().TrEnd();
        h.Tr().Td("top", nullptr, "3");
        Send(h);
        PathBreadcrumb(request->path.Text(), 0, 1, request->mode != 2);
        h.Clear();
        h.TdEnd().TrEnd();
        h.Tr().Td("top", nullptr, "3").Img(clear.Text(), "15", "1", nullptr, 1).TdEnd().TrEnd();
    }
    // Across the three columns of the file page's status table (and of
    // the folder variant's title rows), never in the first alone.
    h.Tr().Td(nullptr, nullptr, "3");
    FileMenuWithScript(request, h);
    // The handlers built in Column look the form up by this name, so the two must change together.
    h.Form(action.Text(), "Diff2Files").Table("0", nullptr, "0", "5");
    Send(h);
}

// Writes one side's path field and revision choices. It leaves its outer cell and table open;
// WriteForm closes both after each call.
void q9wDiff2FilesPane::Column(int side, int folders)
{
    int keepHigh = request->unicode;
    // One digit that tells the two sides' inputs apart: side 2 gives File2, Rev2 and revVal2.
    char n[2] = {(char)('0' + side), 0};
    q9wHtml h;
    h.Td();
    h.Table("0", nullptr, "0", "3").Tr().Td(nullptr, nullptr, "100%");
    if (side == 1)
        h << (folders ? "First folder path:" : "First file path:");
    else
        h << (folders ? "Second folder path:" : "Second file path:");
    h.Br();
    // Both columns start from the page's path, for the user to edit. For folders the "..."
    // wildcard is added, so //depot/main/ becomes //depot/main/... and covers the files below it.
    StrBuf path(request->path);
    if (folders)
        path << "...";
    q9wStrBuf value;
    value.HtmlEscape(path, keepHigh, 0);
    StrBuf name;
    name << "File" << n;
    h.TextInput(name.Text(), value.Text(), 55);
    h.P() << "Specify which depot file revision" << (folders ? "s" : "") << " to compare:";
    h.TdEnd().TrEnd();
    Send(h);
    StrBuf radio;
    radio << "Rev" << n;
    for (const auto &kind : kDiffRevisionKinds) {
        // An id has to be unique in the page, so the second side's gets a "2", as in "have2". The
        // submitted value stays the same on both sides.
        StrBuf id(kind.value);
        if (side == 2)
            id << "2";
        if (!kind.field) {
            // "default" starts out selected, so a form sent untouched asks for the head revision
            // on both sides.
            RadioRow(1, !strcmp(kind.value, "default"), radio.Text(), kind.value, kind.label, 1,
                     1, id.Text(), "22px");
            continue;
        }
        RadioRow(1, 0, radio.Text(), kind.value, kind.label, 1, 0, id.Text(), nullptr);
        h.Clear();
        h.Td();
        Send(h);
        StrBuf field, onClick;
        field << kind.value << "Val" << n;
        // A click in the text field also selects its radio button, so that a typed number is not
        // sent with "Head revision" still chosen. For "rev" on side 1 the handler sets Rev1 to
        // 'rev'.
        onClick << "setCheckedValue(document.forms['Diff2Files'].elements['" << radio << "'], '"
                << kind.value << "')";
        h.Clear();
        if (!strcmp(kind.value, "rev")) {
            // The 0 here and for the date leaves the row open for the markup that follows, and
            // this code closes it. The last branch passes 1 and closes nothing itself.
            TextInputRow(field.Text(), "", 20, 0, onClick.Text(), nullptr, nullptr, nullptr);
            StrBuf clear;
            q9wURL::MakeURL(clear, "/clearpixelIcon", Ac::Icon, nullptr, keepHigh);
            h.TdEnd().Td(nullptr, nullptr, nullptr, nullptr, nullptr,
                         request->browserKind == 2 ? nullptr : "100%");
            h.Img(clear.Text(), "1", "100%", nullptr, 1).TdEnd().TrEnd();
        } else if (!strcmp(kind.value, "date")) {
            TextInputRow(field.Text(), "", 20, 0, onClick.Text(),
                         "formFieldClear(this, 'yyyy/mm/dd')",
                         "formFieldRestore(this, 'yyyy/mm/dd')", field.Text());
            // The hint is put in by script and the field is written empty, so without JavaScript
            // no hint text can be submitted as a date. The lookup needs the id, which is why the
            // field's name is passed a second time above.
            h << "<script language=\"JavaScript\" type=\"text/javascript\">\n"
              << "d = document.getElementById('" << field << "');;\n"
              << "if (d) { d.value = 'yyyy/mm/dd'; d.style.color = '#A0A0A0'; }\n"
              << "</script>\n";
            h.TdEnd().TrEnd();
        } else {
            TextInputRow(field.Text(), "", 20, 1, onClick.Text(), nullptr, nullptr, nullptr);
        }
        Send(h);
    }
}

// Lays the two columns side by side in one row, with an empty cell between them, and puts the
// submit button in a row below. The buffer is sent before each Column call and cleared after it,
// because Column writes to the page through a buffer of its own.
void q9wDiff2FilesPane::WriteForm()
{
    int folders = request->action == Ac::DiffTwoFolders;
    StrBuf clear;
    q9wURL::MakeURL(clear, "/clearpixelIcon", Ac::Icon, nullptr, request->unicode);
    q9wHtml h;
    if (!folders) {
        h.Tr().Td(nullptr, nullptr, nullptr, "100%").Img(clear.Text(), "1", "8", nullptr, 1);
        h.TdEnd().TrEnd();
        h.Tr().Td().Img(clear.Text(), "8", "8", nullptr, 1).TdEnd().TrEnd();
    }
    h.Tr();
    Send(h);
    Column(1, folders);
    h.Clear();
    // Closes the table and cell that Column left open, then adds the spacer cell.
    h.TableEnd().TdEnd().Td().TdEnd();
    Send(h);
    Column(2, folders);
    h.Clear();
    h.TableEnd().TdEnd();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "100%").Img(clear.Text(), "1", "100%",
                                                                  nullptr, 1);
    h.TdEnd().TrEnd();
    h.Tr().Td(nullptr, nullptr, "100%").SubmitButton("Diff2", folders ? "Diff Folders" : "Diff Files");
    h.TdEnd().TrEnd();
    Send(h);
}

// Ends the form that BeginPane opened, so the inputs and the submit button must be written before
// this.
void q9wDiff2FilesPane::EndPane()
{
    FormClose();
    Marker("END DIFF2 FILES PANE");
}
