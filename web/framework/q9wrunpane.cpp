/*
 * Writes the operation forms piece by piece: a writer fills a local q9wHtml and sends it before
 * returning, so the order of calls is the order of the page. Many pieces leave a row, cell or
 * select open on purpose for a later call to close, as FormClose ends what FormHeader began.
 * FilesHeader marks the select-all box as due, SelectedFilesRow asks for a row of its own for it,
 * and the next FileRow writes the box and clears both marks. FileTypeChooser shows a type that
 * ParseFileType has taken apart. q9wRunView reads the posted fields by the names and option texts
 * written here, so both sides must change together.
 */
#include "web/framework/q9wrunpane.h"

#include <cstdlib>
#include <cstring>

#include "client/clientapi.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wview.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// The spacer row under the select-all box.
constexpr auto kSelectAllSpacerRow =
    JoinTexts("document.write(\"<tr><td><img src='", IconAddressOf("/clearpixelIcon"),
              "' height='4' width='1' border='0' alt='' title=''></td></tr>\");\n");

// Run when a control of the chooser gets the focus, so that touching the chooser also picks the
// form's "filetype" choice in OptionFt.
const char kFileTypeFocus[] = "setCheckedValue(document.forms['Run'].elements['OptionFt'], "
                              "'filetype')";
// Picking a revision count also ticks Smod, because q9wRunView::FileTypeText appends NbrRevs only
// when Smod was posted.
const char kRevsFocus[] = "setCheckedValue(document.forms['Run'].elements['Smod'], "
                          "'S');setCheckedValue(document.forms['Run'].elements['OptionFt'], "
                          "'filetype')";

// The options of "basicType" in the order shown; the chooser leaves out "symlink" in some cases.
const char *const kBaseTypes[] = {"text", "binary", "symlink", "resource",
                                  "apple", "unicode", "utf16"};
// The counts offered for "+S"; the first and last are the bounds ParseFileType accepts for a
// count.
const int kRevisionCounts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 32, 64, 128, 256, 512};

// The older type names without "+" and what they stand for.
struct OldType {
    // Compared as a prefix, over the next field's count of characters.
    const char *name;
    int length; // characters compared
    // The base type the chooser selects in place of the old name.
    const char *base;
    // Single letters looked up one by one; "o" alone stands for "+ko", so "kotext" sets komod and
    // leaves kmod at 0.
    const char *mods;
};
// No entry's compared characters begin another's, so the order of the entries does not matter.
// Example: "kxtext" gives base "text" with kmod and xmod set.
const OldType kOldTypes[] = {
    {"ktext", 5, "text", "k"},   {"kotext", 5, "text", "o"}, {"kxtext", 5, "text", "kx"},
    {"ltext", 5, "text", "l"},   {"xtext", 5, "text", "x"},  {"xbinary", 7, "binary", "x"},
};

// One modifier row of the chooser.
struct ModifierRow {
    // The box's name serves as its field name and as the id that ties the label to it. A null
    // description marks the row whose text depends on the server's level.
    const char *box, *value, *label, *description;
    // The storage value is what the radio "fileRevs" posts, and it is also the end of that radio's
    // id.
    const char *storage, *storageLabel, *storageDescription; // null: an empty cell
};
// The order of the rows must match the flags in Checked, and their number the chooser's loop; a
// row moved here alone would show another modifier's state.
const ModifierRow kModifiers[] = {
    {"mmod", "m", "+m", "Preserve file modification time", "def", nullptr,
     "Use default format for base filetype"},
    {"wmod", "w", "+w", "Always writable in workspace", "+C", "+C",
     "Compressed file (binary default)"},
    {"xmod", "x", "+x", "Executable bit set in workspace", "+D", "+D",
     "RCS formatted deltas (text default)"},
    {"kmod", "k", "+k", "RCS keyword expansion", "+F", "+F", "Uncompressed file"},
    {"komod", "ko", "+ko", "RCS keyword expansion (Id & Header only)", nullptr, nullptr, nullptr},
    {"lmod", "l", "+l", "Exclusive open: disallow multiple opens", nullptr, nullptr, nullptr},
    {"Smod", "S", "+S", nullptr, nullptr, nullptr, nullptr},
};

// Escapes text for HTML by the request's character set setting; a null text gives an empty result.
void Escape(q9wRequest *r, const char *text, StrBuf &out)
{
    q9wStrBuf escaped;
    escaped.HtmlEscape(StrRef(text ? text : ""), r->unicode, 0);
    out.Set(escaped);
}

// Gives the flag for a row of kModifiers, in that table's order. The row indexes the array
// directly, so it must lie from 0 to 6.
int Checked(const q9wRunPane::FileTypeChoice &c, int row)
{
    const int flags[] = {c.mmod, c.wmod, c.xmod, c.kmod, c.komod, c.lmod, c.Smod};
    return flags[row];
}

} // namespace

q9wRunPane::q9wRunPane(q9wView *v, q9wRequest *r, int uncheck) : q9wSpecPane(v, r, 1)
{
    // Only kept here: FileRow takes its own checked argument and does not read this field.
    uncheckFiles = uncheck;
}

q9wRunPane::q9wRunPane(q9wView *v, q9wRequest *r) : q9wSpecPane(v, r, 1)
{
    // q9wRunView::Redirect sets "uch" from the posted CheckOption, which is how the choice
    // survives a redisplay.
    const StrPtr *uch = r->query.GetVar("uch");
    uncheckFiles = uch && *uch == "1";
}

q9wRunPane::~q9wRunPane() = default;

// Adds to the caller's h instead of sending. The query's "mu" decides first, even when it is 0;
// without it only the revision history gets a menu, and otherwise nothing is written and 0 is
// returned.
int q9wRunPane::FileMenuWithScript(q9wRequest *request, q9wHtml &h)
{
    int mask;
    // The conversion means that only a number can reach the script below; text that does not start
    // with one becomes 0.
    if (const StrPtr *mu = request->query.GetVar("mu"))
        mask = atoi(mu->Text());
    else if (request->ContextAction() == Ac::RevisionHistory)
        mask = -1;
    else
        return 0;
    // The menu writer is handed nothing but h and the mask, so it can reach the request only
    // through h.
    h.request = request;
    // The menu writer is optional. A mask of 0 goes to it as -1, while the script below still gets
    // the 0.
    if (q9wView::FrameParts().fileMenu)
        q9wView::FrameParts().fileMenu(h, mask ? mask : -1);
    h << "<script language=javascript>\n"
      << "setmushow(" << mask << ");\n"
      << "</script>\n";
    return 1;
}

// Takes apart three forms: a base with "+" and modifiers, an old name from kOldTypes, or a plain
// base. Example: "text+CxS16" gives base "text", storage "+C", xmod and Smod set and nbrRevs 16.
void q9wRunPane::ParseFileType(const char *type, FileTypeChoice &c)
{
    // Clears what an earlier call left, since the branches below set only the parts they find.
    c = FileTypeChoice();
    const char *plus = strchr(type, '+');
    if (plus) {
        c.base.Set(type, (int)(plus - type));
        const char *rest = plus + 1;
        // The default storage stands unless a storage letter comes right after the "+".
        c.storage.Set("def");
        // The test of *rest is needed because strchr also finds the ending zero: for "text+" it
        // would match, and the step below would move past the end of the text.
        if (*rest && strchr("CDF", *rest)) {
            c.storage.Set("+");
            c.storage.Extend(*rest);
            ++rest;
        }
        c.mmod = strchr(rest, 'm') != nullptr;
        c.wmod = strchr(rest, 'w') != nullptr;
        c.xmod = strchr(rest, 'x') != nullptr;
        c.lmod = strchr(rest, 'l') != nullptr;
        if (strchr(rest, 'k')) {
            if (!strncmp(rest, "ko", 2))
                c.komod = 1;
            else
                c.kmod = 1;
        }
        if (const char *s = strchr(rest, 'S')) {
            c.Smod = 1;
            // A bare "+S" converts to 0, which is out of range, so nbrRevs keeps its starting
            // value of 1.
            int n = atoi(s + 1);
            if (n >= 1 && n <= 512)
                c.nbrRevs = n;
        }
        return;
    }
    // Reached only by names without "+". A match leaves storage empty, so no storage radio is
    // checked for an old name.
    for (const OldType &old : kOldTypes) {
        if (strncmp(type, old.name, old.length))
            continue;
        c.base.Set(old.base);
        c.kmod = strchr(old.mods, 'k') != nullptr;
        c.komod = strchr(old.mods, 'o') != nullptr;
        c.xmod = strchr(old.mods, 'x') != nullptr;
        c.lmod = strchr(old.mods, 'l') != nullptr;
        return;
    }
    // The whole text is the base. An empty type also ends here, with an empty base that matches no
    // option.
    c.base.Set(type);
    c.storage.Set("def");
}

// Writes title, rule, path and menu rows, then opens the form. It leaves a cell, the form, a table
// and a row open: the caller's first cells go into that row, and FormClose ends the rest.
void q9wRunPane::FormHeader(const char *titleText, const char *action, const char *path,
                            const char *acceptCharset)
{
    q9wHtml h;
    h.Tr().Td().Span("title") << titleText;
    h.SpanEnd().TdEnd().TrEnd();
    h.Tr().Td("top").Img(q9wURL::GrayPixel(), "1", "100%", "", 1);
    h.TdEnd().TrEnd();
    // These four actions get no path row, and with it no workspace note or warning.
    int code = request->action;
    if (code != Ac::AddReplaceFiles && code != Ac::SyncWorkspaceToLabel &&
        code != Ac::IntegrateUsingBranchSpec && code != Ac::SyncToChangelist) {
        h.Tr().Td("top");
        // PathBreadcrumb is not given h, so the cell opened in h has to go out first to stand
        // before the breadcrumb. Without the Clear, the Send at the end would write that cell
        // twice.
        Send(h);
        h.Clear();
        PathBreadcrumb(path ? path : request->path.Text(),
                       request->ContextAction() != Ac::DepotTree, 1, request->mode != 2);
        RemoteWorkspaceNote(h);
        // The warning goes by the request's path, not by the path argument that may have been
        // shown in its place.
        if (request->path == "//" &&
            (code == Ac::OpenFolderForEdit || code == Ac::OpenFolderForDelete)) {
            h.Img(q9wURL::ClearPixel(), "1", "20", "", 1);
            h.Text(code == Ac::OpenFolderForEdit
                       ? "WARNING: You are about to open for edit ALL files mapped to "
                         "your client!"
                       : "WARNING: You are about to open for delete ALL your files "
                         "under Quorvant control!",
                   nullptr, nullptr, "#FF0000");
        }
        h.TdEnd().TrEnd();
    }
    h.Tr().Td().Img(q9wURL::ClearPixel(), "15", "0", "", 1);
    // The result is not needed: the cell is closed the same way whether a menu was written or not.
    FileMenuWithScript(request, h);
    h.TdEnd().TrEnd();
    h.Tr().Td().Form(action, "Run", acceptCharset).Table("0", nullptr, "0", "0").Tr();
    Send(h);
}

// Framed, it writes a complete row of its own with a table inside a table. Unframed, it writes one
// cell into the caller's open row and leaves that row open.
void q9wRunPane::FileTypeChooser(int framed, const char *currentType)
{
    int level = ServerLevel();
    FileTypeChoice c;
    // Without a current type the text is empty, so no base is selected and the default storage is
    // checked.
    ParseFileType(currentType ? currentType : "", c);
    q9wHtml h;
    if (framed) {
        h.Tr().Td().TdEnd().Td().TdEnd().Td(nullptr, nullptr, "2");
        h.Table("0", "100%", "8", "1", "#7F7F7F").Tr(nullptr, nullptr, "#FFFFFF").Td();
        h.Table("0", "100%", "2", "0", "#FFFFFF");
    } else {
        h.Td(nullptr, nullptr, "2").Table();
    }
    h.Tr().Td(nullptr, nullptr, "6") << "Base filetype:&nbsp;";
    h.Select("basicType", 0, 0, nullptr, kFileTypeFocus);
    // A file that already is a symlink keeps the option, as the select could not show its current
    // type otherwise.
    bool symlinks = request->IsLocal() || c.base == "symlink" || request->SecurityOn(Sec::Symlinks);
    for (const char *base : kBaseTypes) {
        if (!strcmp(base, "symlink") && !symlinks)
            continue;
        h.Option(c.base == base, base) << base << "\n";
    }
    h.SelectEnd().TdEnd().TrEnd();
    h.Tr().Td().Img(q9wURL::ClearPixel(), "10", "0", "", 1);
    h.TdEnd().TrEnd();
    h.Tr().Td(nullptr, nullptr, "3") << "Filetype modifiers:";
    h.TdEnd().Td(nullptr, nullptr, "3") << "Format of revisions stored on server:";
    h.TdEnd().TrEnd();
    // The bound is the number of rows in kModifiers and of flags in Checked.
    for (int row = 0; row < 7; ++row) {
        const ModifierRow &m = kModifiers[row];
        h.Tr().Td().CheckBox(m.box, m.value, Checked(c, row), kFileTypeFocus, m.box).TdEnd();
        h.Td().Text(m.label, nullptr, nullptr, nullptr, m.box).TdEnd();
        h.Td();
        if (m.description) {
            // Only the "+S" row has no description: above level 22 it offers a choice of counts,
            // and up to 22 it states the single head revision.
            h << m.description;
        } else if (level > 22) {
            h << "Server stores only ";
            h.Select("NbrRevs", 0, 0, nullptr, kRevsFocus);
            for (int n : kRevisionCounts) {
                StrBuf value;
                value << n;
                h.Option(n == c.nbrRevs, value.Text()) << n << "\n";
            }
            h.SelectEnd() << " revision(s)";
        } else {
            h << "Server stores only single head revision";
        }
        h.TdEnd();
        if (m.storage) {
            // For "+C" the id becomes "fileRevs+C", which keeps the radios apart although they
            // share one name.
            StrBuf id("fileRevs");
            id << m.storage;
            h.Td().RadioButton("fileRevs", m.storage, c.storage == m.storage, kFileTypeFocus,
                               id.Text());
            h.TdEnd().Td();
            // The default storage has no short label, but its cell is still written to keep the
            // columns in line.
            if (m.storageLabel)
                h.Text(m.storageLabel, nullptr, nullptr, nullptr, id.Text());
            h.TdEnd().Td() << m.storageDescription;
            h.TdEnd();
        } else {
            // Fills the place of the radio, label and description cells, so that the row still has
            // the six columns the heading row spans.
            h.Td(nullptr, nullptr, "3").TdEnd();
        }
        h.TrEnd();
    }
    h.TableEnd();
    // Closes in the reverse order of opening: the frame's cell, row and table, then the cell
    // common to both forms, then the row that only the framed form opened.
    if (framed)
        h.TdEnd().TrEnd().TableEnd();
    h.TdEnd();
    if (framed)
        h.TrEnd();
    Send(h);
}

void q9wRunPane::Marker(const char *text)
{
    q9wHtml h;
    h.Comment(text);
    Send(h);
}

// Goes into a cell that is already open, for example the one RadioRow leaves when closeCell is 0.
// With closeRow 0 the cell stays open for more.
void q9wRunPane::TextInputRow(const char *name, const char *value, int size, int closeRow,
                              const char *onClick, const char *onFocus, const char *onBlur,
                              const char *id)
{
    q9wHtml h;
    h.TextInput(name, value, size, id, onClick, onFocus, onBlur);
    if (closeRow)
        h.TdEnd().TrEnd();
    Send(h);
}

// Needs an open row; it adds one cell, two columns wide unless oneColumn is set, and closes the
// row.
void q9wRunPane::TextRow(const char *text, int oneColumn, const char *fileStat)
{
    q9wHtml h;
    h.Td(nullptr, nullptr, oneColumn ? nullptr : "2") << text;
    if (fileStat) {
        h.Span("filestat") << fileStat;
        h.SpanEnd();
    }
    h.TdEnd().TrEnd();
    Send(h);
}

// With inRow the field gets a row and cell of its own, for use between rows; without it the field
// goes into the cell that is open. The value is escaped here, so callers pass it raw.
void q9wRunPane::HiddenField(int inRow, const char *name, const char *value)
{
    q9wHtml h;
    StrBuf escaped;
    Escape(request, value, escaped);
    if (inRow)
        h.Tr().Td();
    h.HiddenInput(name, escaped.Text());
    if (inRow)
        h.TdEnd().TrEnd();
    Send(h);
}

// Ends the table, form, cell and row that FormHeader opened last; the last row inside the table
// must be closed before.
void q9wRunPane::FormClose()
{
    q9wHtml h;
    h.TableEnd().FormEnd().TdEnd().TrEnd();
    Send(h);
}

// A new row starts with an empty cell under the label column. With closeCell 0 the label's cell
// stays open, so that an input or select can follow the label.
void q9wRunPane::RadioRow(int newRow, int checked, const char *name, const char *value,
                          const char *label, int closeCell, int closeRow, const char *id,
                          const char *cellHeight)
{
    q9wHtml h;
    if (newRow)
        h.Tr().Td().TdEnd();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, cellHeight);
    h.RadioButton(name, value, checked, nullptr, id).TdEnd();
    h.Td().Text(label, nullptr, nullptr, nullptr, id);
    if (closeCell)
        h.TdEnd();
    if (closeRow)
        h.TrEnd();
    Send(h);
}

// The value is also the box's id and the label's target, so two boxes with one value on a page
// would share an id. With openCell 0 a cell must already be open.
void q9wRunPane::CheckBoxRow(int newRow, int checked, const char *name, const char *value,
                             const char *label, int openCell, int closeRow, int splitCell)
{
    q9wHtml h;
    if (newRow)
        h.Tr().Td().TdEnd();
    if (openCell)
        h.Td();
    h.CheckBox(name, value, checked, nullptr, value);
    if (splitCell)
        h.TdEnd().Td();
    h.Text(label, nullptr, nullptr, nullptr, value);
    if (closeRow)
        h.TdEnd().TrEnd();
    Send(h);
}

// Opens a select in the current cell; OptionItem calls follow, and SelectClose ends the select
// together with its cell and row.
void q9wRunPane::SelectOpen(const char *name, const char *onFocus)
{
    q9wHtml h;
    h.Select(name, 0, 0, nullptr, onFocus);
    Send(h);
}

// No option is marked as selected here, so the browser starts with the first one.
void q9wRunPane::OptionItem(const char *label, const char *value)
{
    q9wHtml h;
    h.Option(0, value) << label << "\n";
    Send(h);
}

void q9wRunPane::SelectClose()
{
    q9wHtml h;
    h.SelectEnd().TdEnd().TrEnd();
    Send(h);
}

// Leaves the select open after "default": the caller adds further changelists with OptionItem and
// ends with SelectClose. The text "default" is what q9wRunView::ChangelistAllowed accepts besides
// a number.
void q9wRunPane::ChangelistRadio(const char *label)
{
    q9wHtml h;
    h.Td().RadioButton("Files", "changelist", 0, nullptr, "BgnFileschangelist").TdEnd();
    h.Td().Text(label, nullptr, nullptr, nullptr, "BgnFileschangelist");
    h.Select("changelistVal", 0, 0, nullptr,
             "setCheckedValue(document.forms['Run'].elements['Files'], 'changelist')");
    h.Option(0, nullptr) << "default\n";
    Send(h);
}

// Unlike ChangelistRadio this does not touch the "Files" choice: it posts OptionChg, which
// q9wRunView::AddChangelistOption looks for. The select stays open for OptionItem and SelectClose.
void q9wRunPane::ChangelistCheck(const char *label, int newRow, int sameCell)
{
    q9wHtml h;
    if (newRow)
        h.Tr().Td().TdEnd();
    h.Td().CheckBox("OptionChg", "changelist", 0, nullptr, "OptionChg");
    if (!sameCell)
        h.TdEnd().Td();
    h.Text(label, nullptr, nullptr, nullptr, "OptionChg");
    h.Select("changelistVal", 0, 0, nullptr,
             "setCheckedValue(document.forms['Run'].elements['OptionChg'], 'changelist')");
    h.Option(0, nullptr) << "default\n";
    Send(h);
}

void q9wRunPane::OptionsLabel()
{
    q9wHtml h;
    h.Td("top").Span("label") << "Options:";
    h.SpanEnd().TdEnd();
    Send(h);
}

void q9wRunPane::FileRow(int checked, const char *path, const char *label, const char *fileStat)
{
    q9wHtml h;
    // The select-all box belongs above the list, so only the first file row after FilesHeader
    // writes it. It starts in the state of that first file.
    if (selectAllPending) {
        if (selectAllOwnRow) {
            // Starts a row with the first two columns blank and leaves it open for what
            // SelectAllScript writes.
            h.Tr().Td(nullptr, nullptr, "2").TdEnd();
            selectAllOwnRow = 0;
        }
        h.SelectAllScript("Run", "File", checked);
        // The spacer is written by script so that it appears only where the select-all box can
        // work too.
        h << "<script language=javascript>\n"
          << kSelectAllSpacerRow.text
          << "</script>\n";
        selectAllPending = 0;
    }
    // Both layouts fill three columns: one blank cell and a cell two wide when adding files,
    // otherwise two blank cells and a single one.
    bool wide = request->action == Ac::ChooseFilesToAdd;
    h.Tr();
    if (!wide)
        h.Td().TdEnd();
    h.Td().TdEnd();
    h.Td(nullptr, nullptr, wide ? "2" : nullptr);
    StrBuf value, text;
    Escape(request, path, value);
    Escape(request, label, text);
    h.CheckBox("File", value.Text(), checked, nullptr, value.Text());
    h.TextWithLink(text.Text(), value.Text());
    if (fileStat) {
        h.Span("filestat") << fileStat;
        h.SpanEnd();
    }
    h.TdEnd().TrEnd();
    Send(h);
}

// Continues a cell the caller has open, then closes it and its row. Just one of the two radios
// starts checked; a posted "unchecked" becomes uch=1 in q9wRunView::Redirect.
void q9wRunPane::CheckOptionRow(int checkedFirst)
{
    q9wHtml h;
    h << " using files ";
    h.RadioButton("CheckOption", "checked", checkedFirst, nullptr, "DoCheckOptionchecked");
    h.Text("checked or ", nullptr, nullptr, nullptr, "DoCheckOptionchecked");
    h.RadioButton("CheckOption", "unchecked", !checkedFirst, nullptr, "DoCheckOptionunchecked");
    h.Text("unchecked", nullptr, nullptr, nullptr, "DoCheckOptionunchecked");
    h.TdEnd().TrEnd();
    Send(h);
}

void q9wRunPane::SelectedFilesRow(int checked, int checkOption)
{
    q9wHtml h;
    h.Tr().Td().TdEnd();
    h.Td().RadioButton("Files", "selected", checked, nullptr, "Filesselected").TdEnd();
    h.Td().Text("Selected Files", nullptr, nullptr, nullptr, "Filesselected").TdEnd().TrEnd();
    h << "<script language=javascript>\n</script>\n<noscript>";
    // Without scripts there is no select-all box, so this button asks the server for the list
    // again with the boxes set. The third cell is left open for CheckOptionRow.
    h.Tr().Td().TdEnd().Td().TdEnd().Td().SubmitButton("redisplay", "Redisplay");
    // CheckOptionRow sends its own text at once, so the button has to go out before that call.
    Send(h);
    CheckOptionRow(checkOption);
    Send(StrRef("</noscript>\n"));
    // Read by the next FileRow that writes the select-all box, so this call must come before the
    // file rows.
    selectAllOwnRow = 1;
}

// Needs an open row. With withAll, the "all" choice uses up that row and a new one is begun for
// the folder; leadCell then fills the first column of the row the folder choice stands in.
void q9wRunPane::FilesInDirRow(int withAll, int checked, const char *folder,
                               const char *allLabel, int leadCell)
{
    q9wHtml h;
    if (withAll) {
        h.Td().RadioButton("Files", "all", 0, nullptr, "Filesall").TdEnd();
        h.Td().Text(allLabel, nullptr, nullptr, nullptr, "Filesall").TdEnd();
        h.TrEnd().Tr();
    }
    if (leadCell)
        h.Td().TdEnd();
    h.Td().RadioButton("Files", "in", checked, nullptr, "Filesin").TdEnd();
    StrBuf text("Files in "), escaped;
    Escape(request, folder, escaped);
    text << escaped;
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "100%");
    h.Text(text.Text(), nullptr, nullptr, nullptr, "Filesin");
    h.Select("dirVal", 0, 0, nullptr,
             "setCheckedValue(document.forms['Run'].elements['Files'], 'in')");
    // The option has no value of its own, so its text is posted. q9wRunView compares it with "and
    // subdirectories" to choose "..." over "*", so a change of wording here must be made there
    // too.
    h.Option(0, nullptr) << "and subdirectories\n";
    h.Option(0, nullptr) << "at this level only\n";
    h.SelectEnd().TdEnd().TrEnd();
    Send(h);
}

void q9wRunPane::CellRowClose()
{
    q9wHtml h;
    h.TdEnd().TrEnd();
    Send(h);
}

// Leaves a cell two columns wide open in a new row; CellRowClose can end it.
void q9wRunPane::SpacerRowOpenCell()
{
    q9wHtml h;
    h.Tr().Td().Img(q9wURL::ClearPixel(), "25", "0", "", 1);
    h.TdEnd().TrEnd();
    h.Tr().Td().TdEnd().Td(nullptr, nullptr, "2");
    Send(h);
}

// Begins the "Files:" section and leaves its row open after the label cell, for the first choice
// to follow. The hidden "Path" is what q9wRunView puts before "..." or "*" for the "in" choice.
void q9wRunPane::FilesHeader(const char *path, int noSpacer)
{
    q9wHtml h;
    if (!noSpacer) {
        h.Tr().Td().Img(q9wURL::ClearPixel(), "20", "0", "", 1);
        h.TdEnd().TrEnd();
    }
    StrBuf escaped;
    Escape(request, path, escaped);
    h.Tr().Td("top").Span("label") << "Files:";
    h.SpanEnd().HiddenInput("Path", escaped.Text()).TdEnd();
    Send(h);
    // Makes the next FileRow write the select-all box first.
    selectAllPending = 1;
}

void q9wRunPane::Button(const char *name, const char *value)
{
    q9wHtml h;
    h.SubmitButton(name, value);
    Send(h);
}

void q9wRunPane::FilesDone() {}
