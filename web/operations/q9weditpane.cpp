/*
 * Builds the form that opens files for edit or, with isDelete set, for delete. The head is written
 * once by BeginPane; then come the changelist choice, the rows that ChangesDone puts before the
 * files, the rows FileRecord makes of each listed file, and the buttons. A single file and a
 * folder take different paths through FileRecord, and the inherited flags headerWritten and
 * filesListed tell the later steps what has been written.
 */
#include "web/operations/q9weditpane.h"

#include "client/clientapi.h"
#include "support/error.h"
#include "support/strdict.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"

namespace {

const char *Value(StrBufDict *record, const char *name)
{
    StrPtr *v = record->GetVar(name);
    return v ? v->Text() : nullptr;
}

} // namespace

// Leaves out untouched unless the record has both a head revision and a type. Have 3 and head 5 of
// a text file give "#3/5 text"; a file not yet on the client gives "#0/5 text".
void q9wEditPane::StatusText(StrBufDict *record, StrBuf &out)
{
    const char *head = Value(record, "headRev");
    const char *type = Value(record, "headType");
    if (!head || !type)
        return;
    const char *have = Value(record, "haveRev");
    out << "#" << (have ? have : "0") << "/" << head << " " << type;
}

q9wEditPane::q9wEditPane(q9wView *v, q9wRequest *r, int file) : q9wEditPane(v, r, file, 0) {}

q9wEditPane::q9wEditPane(q9wView *v, q9wRequest *r, int file, int del)
    : q9wOpFormPane(v, r), isFile(file), isDelete(del)
{
}

q9wEditPane::~q9wEditPane() = default;

void q9wEditPane::FormAction(StrBuf *out)
{
    FormUrl(isDelete ? Ac::RunOpenForDelete : Ac::RunOpenForEdit, nullptr, 1, out);
}

void q9wEditPane::BeginPane()
{
    // Two commands fill this pane, so a second call must not open a second form.
    if (headerWritten)
        return;
    headerWritten = 1;
    OpenForm(isDelete ? Ac::RunOpenForDelete : Ac::RunOpenForEdit,
             isDelete ? "BEGIN DELETE PANE" : "BEGIN EDIT PANE",
             isDelete ? "Open for Delete:" : "Open for Edit:");
    if (!isDelete)
        OptionsLabel();
}

void q9wEditPane::OpenChangeChoice()
{
    // The edit form has its options label from BeginPane; the delete form gets it only here, with
    // its first option.
    if (isDelete)
        OptionsLabel();
    CheckBoxRow(0, 0, "OptionChg", "changelist", "Put opened files in changelist", 1, 0, 0);
    SelectOpen("changelistVal",
               "setCheckedValue(document.forms['Run'].elements['OptionChg'], "
               "'changelist')");
    OptionItem("default", nullptr);
}

void q9wEditPane::FileRecord(StrBufDict *record)
{
    const char *depotFile = Value(record, "depotFile");
    if (!depotFile)
        return;
    const char *clientFile = Value(record, "clientFile");
    StrBuf status;
    if (!isDelete)
        StatusText(record, status);
    q9wStrBuf shownStatus;
    shownStatus.HtmlEscape(status, request->unicode, 0);
    if (isFile && isDelete) {
        q9wStrBuf shown;
        shown.HtmlEscape(StrRef(depotFile), request->unicode, 0);
        TextRow(shown.Text(), 0, nullptr);
        HiddenField(1, "File", depotFile);
        filesListed = 1;
        return;
    }
    if (isFile) {
        // The type the file is open with goes before the head type, and "text" stands in when the
        // record has neither.
        const char *type = Value(record, "type");
        if (!type)
            type = Value(record, "headType");
        // A single file gets its filetype row here and not in ChangesDone, because the chooser
        // needs the type from the record.
        CheckBoxRow(selectOpen, 0, "OptionFt", "filetype", "Change filetype:", 1, 0, 0);
        FileTypeChooser(1, type ? type : "text");
        FilesHeader(request->path.Text(), 0);
        q9wStrBuf shown;
        shown.HtmlEscape(StrRef(depotFile), request->unicode, 0);
        TextRow(shown.Text(), 0, status.Length() ? shownStatus.Text() : nullptr);
        HiddenField(1, "File", depotFile);
        filesListed = 1;
        return;
    }
    const char *headAction = Value(record, "headAction");
    // Leaves out files that are already open, and files deleted at head that the client doesn't
    // have. A deleted file with a have revision stays listed, and "move/delete" at head matters
    // only for the delete form.
    if (record->GetVar("action") ||
        (!record->GetVar("haveRev") && headAction &&
         (StrRef(headAction) == "delete" || (isDelete && StrRef(headAction) == "move/delete"))))
        return;
    FirstFile();
    if (PageLimitReached())
        return;
    FileRow(!uncheckFiles, clientFile ? clientFile : depotFile, depotFile,
            status.Length() ? shownStatus.Text() : nullptr);
}

void q9wEditPane::ChoiceRows()
{
    FilesInDirRow(0, 0, request->path.Text(), nullptr, 0);
    SelectedFilesRow(1, 1);
}

void q9wEditPane::ChangesDone()
{
    if (isDelete) {
        FilesHeader(request->path.Text(), 0);
    } else if (!isFile) {
        CheckBoxRow(selectOpen, 0, "OptionFt", "filetype", "Change filetype:", 1, 0, 0);
        FileTypeChooser(1, "text");
        FilesHeader(request->path.Text(), 0);
    }
}

void q9wEditPane::WriteFormEnd()
{
    // A folder for which no file was listed still gets a choice, the folder as a whole; the path
    // "//" has rows of its own.
    if (!filesListed && !isFile) {
        if (request->path == "//")
            WholeDepotRows();
        else
            FilesInDirRow(0, 1, request->path.Text(), nullptr, 0);
    }
    const char *button = isDelete ? "delete" : "edit";
    EndForm({button, "redisplay"}, {{button, isDelete ? "Open for delete" : "Open for edit"}},
            isDelete ? "END DELETE PANE" : "END EDIT PANE");
}

void q9wEditPane::HandleError(Error *e)
{
    if (!isFile) {
        ReportError(e, 1);
        return;
    }
    // The form of a single file still needs its File field after an error, so the requested path
    // stands in for the missing record.
    ReportError(e, 0);
    filesListed = 1;
    HiddenField(1, "File", request->path.Text());
}
