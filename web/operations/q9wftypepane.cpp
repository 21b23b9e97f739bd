/*
 * Builds the change filetype form from fstat records. A folder's form gets its chooser and file
 * header at the start, while a single file's form waits for the first record, since its chooser
 * opens on that record's type. An error on a single file sets filesListed, so that later records
 * are dropped, and fileError, so that the form closes without buttons.
 */
#include "web/operations/q9wftypepane.h"

#include "support/strdict.h"
#include "web/operations/q9weditpane.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"

q9wFTypePane::q9wFTypePane(q9wView *v, q9wRequest *r, int file) : q9wOpFormPane(v, r), isFile(file)
{
}

q9wFTypePane::~q9wFTypePane() = default;

void q9wFTypePane::FormAction(StrBuf *out) { FormUrl(Ac::RunChangeFiletype, nullptr, 1, out); }

void q9wFTypePane::TypeStatus(StrBufDict *record, StrBuf &out)
{
    // Cleared first, so a caller may reuse the buffer. When StatusText wrote something, type
    // text+x against headType text adds ", opened as text+x", and equal types add nothing.
    out.Clear();
    q9wEditPane::StatusText(record, out);
    const StrPtr *type = record->GetVar("type");
    const StrPtr *headType = record->GetVar("headType");
    if (!type)
        return;
    if (out.Length()) {
        // A missing headType counts as a difference, so the opened type still shows.
        if (!headType || *type != *headType)
            out << ", opened as " << *type;
    } else {
        out << "opened as " << *type;
    }
}

void q9wFTypePane::BeginPane()
{
    if (headerWritten)
        return;
    headerWritten = 1;
    OpenForm(Ac::RunChangeFiletype, "BEGIN FILE TYPE PANE", "Change Filetype:");
    OptionsLabel();
    if (!isFile) {
        FileTypeChooser(0, "text");
        FilesHeader(request->path.Text(), 0);
    }
}

void q9wFTypePane::StatRecord(StrBufDict *record)
{
    const StrPtr *depotFile = record->GetVar("depotFile");
    if (!depotFile)
        return;
    StrBuf status;
    TypeStatus(record, status);
    q9wStrBuf shownStatus;
    shownStatus.HtmlEscape(status, request->unicode, 0);
    // Points into shownStatus, which must stay in scope until the row is written; an empty status
    // becomes null.
    const char *statusText = status.Length() ? shownStatus.Text() : nullptr;
    if (isFile) {
        if (filesListed)
            return;
        const StrPtr *type = record->GetVar("type");
        // The opened type wins over the head type; a record with neither starts the chooser at
        // "text".
        if (!type)
            type = record->GetVar("headType");
        FileTypeChooser(0, type ? type->Text() : "text");
        FilesHeader(request->path.Text(), 0);
        q9wStrBuf shown;
        shown.HtmlEscape(*depotFile, request->unicode, 0);
        TextRow(shown.Text(), 0, statusText);
        HiddenField(1, "File", depotFile->Text());
        filesListed = 1;
        return;
    }
    FirstFile();
    if (PageLimitReached())
        return;
    const StrPtr *clientFile = record->GetVar("clientFile");
    // The client path is preferred for the first path argument, but the depot path is passed along
    // in either case.
    FileRow(!uncheckFiles, (clientFile ? clientFile : depotFile)->Text(), depotFile->Text(),
            statusText);
}

void q9wFTypePane::ChoiceRows()
{
    if (request->path == "//") {
        RadioRow(0, 0, "Files", "in", "All opened files", 1, 1, "Filesin", nullptr);
        HiddenField(0, "dirVal", "and subdirectories");
    } else {
        FilesInDirRow(0, 0, request->path.Text(), nullptr, 0);
    }
    SelectedFilesRow(1, 1);
}

void q9wFTypePane::EndPane()
{
    if (!filesListed && !isFile) {
        if (request->path == "//")
            WholeDepotRows();
        else
            FilesInDirRow(0, 1, request->path.Text(), nullptr, 0);
    }
    if (fileError)
        EndForm({}, {}, "END FILE TYPE PANE");
    else
        EndForm({"reopen", "redisplay"}, {{"reopen", "Change Filetype"}}, "END FILE TYPE PANE");
}

void q9wFTypePane::HandleError(Error *e)
{
    if (!isFile) {
        ReportError(e, 1);
        return;
    }
    ReportError(e, 0);
    filesListed = 1;
    fileError = 1;
    HiddenField(1, "File", request->path.Text());
}
