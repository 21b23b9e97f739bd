#include "web/operations/q9wrevertpane.h"

#include "support/strdict.h"
#include "web/server/q9wrequest.h"

namespace {

// Servers above this level can preview a revert ("revert -n").
const int kPreviewLevel = 13;

} // namespace

q9wRevertPane::q9wRevertPane(q9wView *v, q9wRequest *r) : q9wOpFormPane(v, r) {}

q9wRevertPane::~q9wRevertPane() = default;

void q9wRevertPane::FormAction(StrBuf *out) { FormUrl(90, nullptr, 1, out); }

void q9wRevertPane::BeginPane()
{
    if (headerWritten)
        return;
    headerWritten = 1;
    OpenForm(90, "BEGIN REVERT PANE", "Revert:");
    OptionsLabel();
    CheckBoxRow(0, 0, "OptionUnch", "unchanged", "Restrict to unchanged files", 1, 1, 0);
}

void q9wRevertPane::StatRecord(StrBufDict *record)
{
    if (phase == 0) {
        if (!OwnChange(request, record))
            return;
        if (!selectOpen) {
            ChangelistCheck("Restrict to changelist", 1, 1);
            selectOpen = 1;
        }
        ChangeOption(record);
        return;
    }
    if (phase != 1)
        return;
    const StrPtr *depotFile = record->GetVar("depotFile");
    if (!depotFile)
        return;
    if (!filesListed) {
        ChoiceRows();
        filesListed = 1;
    }
    if (PageLimitReached())
        return;
    const StrPtr *clientFile = record->GetVar("clientFile");
    const StrPtr *action = record->GetVar("action");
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

void q9wRevertPane::EndPane()
{
    if (phase == 0) {
        if (selectOpen)
            SelectClose();
        selectOpen = 0;
        FilesHeader(request->path.Text(), 0);
        phase = 1;
        if (stopped)
            FinishForm();
        return;
    }
    if (phase == 1)
        FinishForm();
}

void q9wRevertPane::FinishForm()
{
    if (!filesListed) {
        if (request->path == "//")
            WholeDepotRows();
        else
            FilesInDirRow(1, 1, request->path.Text(), "All Files", 1);
    }
    if (ServerLevel() > kPreviewLevel)
        EndForm({"revert", "redisplay", "preview"},
                {{"preview", "Preview Revert"}, {"revert", "Revert"}}, "END REVERT PANE");
    else
        EndForm({"revert", "redisplay"}, {{"revert", "Revert"}}, "END REVERT PANE");
    phase = 2;
}

void q9wRevertPane::HandleError(Error *e) { ReportError(e, 1); }
