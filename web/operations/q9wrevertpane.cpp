/*
 * Builds the revert form in stages: BeginPane opens it, the changelist hooks add their rows,
 * FileRecord adds the file rows and WriteFormEnd closes it with the buttons. headerWritten keeps
 * the form from being opened twice, and filesListed tells the end whether a choice of files still
 * has to be written.
 */
#include "web/operations/q9wrevertpane.h"

#include "support/strdict.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"

namespace {

// Servers above this level can preview a revert ("revert -n").
const int kPreviewLevel = 13;

} // namespace

q9wRevertPane::q9wRevertPane(q9wView *v, q9wRequest *r) : q9wOpFormPane(v, r) {}

q9wRevertPane::~q9wRevertPane() = default;

void q9wRevertPane::FormAction(StrBuf *out) { FormUrl(Ac::RunRevert, nullptr, 1, out); }

void q9wRevertPane::BeginPane()
{
    if (headerWritten)
        return;
    headerWritten = 1;
    OpenForm(Ac::RunRevert, "BEGIN REVERT PANE", "Revert:");
    OptionsLabel();
    CheckBoxRow(0, 0, "OptionUnch", "unchanged", "Restrict to unchanged files", 1, 1, 0);
}

void q9wRevertPane::OpenChangeChoice() { ChangelistCheck("Restrict to changelist", 1, 1); }

void q9wRevertPane::ChangesDone() { FilesHeader(request->path.Text(), 0); }

void q9wRevertPane::FileRecord(StrBufDict *record)
{
    const StrPtr *depotFile = record->GetVar("depotFile");
    if (!depotFile)
        return;
    // FirstFile comes before the limit test, so it runs even for a record that then gets no row.
    FirstFile();
    if (PageLimitReached())
        return;
    const StrPtr *clientFile = record->GetVar("clientFile");
    const StrPtr *action = record->GetVar("action");
    // A file //depot/a.c open for edit is labelled "//depot/a.c edit". The row carries the
    // workspace path, or the depot path when the record has none.
    StrBuf label(*depotFile);
    if (action)
        label << " " << *action;
    FileRow(!uncheckFiles, (clientFile ? clientFile : depotFile)->Text(), label.Text(), nullptr);
}

void q9wRevertPane::ChoiceRows()
{
    if (request->path == "//")
        RadioRow(0, 0, "Files", "all", "All Files", 1, 1, "Filesin", nullptr);
    else
        FilesInDirRow(1, 0, request->path.Text(), "All Files", 1);
    SelectedFilesRow(1, 1);
}

void q9wRevertPane::WriteFormEnd()
{
    // With no files listed there is nothing to tick, so the form offers the folder instead, or the
    // whole depot at //.
    if (!filesListed) {
        if (request->path == "//")
            WholeDepotRows();
        else
            FilesInDirRow(1, 1, request->path.Text(), "All Files", 1);
    }
    // The test is strict: level 13 gets Revert alone, level 14 the preview button too.
    if (ServerLevel() > kPreviewLevel)
        EndForm({"revert", "redisplay", "preview"},
                {{"preview", "Preview Revert"}, {"revert", "Revert"}}, "END REVERT PANE");
    else
        EndForm({"revert", "redisplay"}, {{"revert", "Revert"}}, "END REVERT PANE");
}

void q9wRevertPane::HandleError(Error *e) { ReportError(e, 1); }
