#include "web/operations/q9wrevertpane.h"

#include "support/strdict.h"
#include "web/operations/q9weditpane.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"

namespace {

// Servers above this level can preview a revert ("revert -n").
const int kPreviewLevel = 13;

} // namespace

q9wRevertPane::q9wRevertPane(q9wView *v, q9wRequest *r) : q9wRunPane(v, r) {}

q9wRevertPane::~q9wRevertPane() = default;

void q9wRevertPane::FormAction(StrBuf *out) { FormUrl(90, nullptr, 1, out); }

void q9wRevertPane::BeginPane()
{
    if (headerWritten)
        return;
    headerWritten = 1;
    StrBuf action;
    FormAction(&action);
    Marker("BEGIN REVERT PANE");
    FormHeader("Revert:", action.Text(), nullptr);
    OptionsLabel();
    CheckBoxRow(0, 0, "OptionUnch", "unchanged", "Restrict to unchanged files", 1, 1, 0);
}

void q9wRevertPane::StatRecord(StrBufDict *record)
{
    if (phase == 0) {
        if (!q9wEditPane::OwnChange(request, record))
            return;
        if (!selectOpen) {
            ChangelistCheck("Restrict to changelist", 1, 1);
            selectOpen = 1;
        }
        q9wStrBuf change;
        change.HtmlEscape(*record->GetVar("change"), request->unicode, 0);
        OptionItem(change.Text(), nullptr);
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
        if (request->path == "//") {
            TextRow("All files in //...", 0, nullptr);
            HiddenField(0, "Files", "in");
            HiddenField(0, "dirVal", "and subdirectories");
        } else {
            FilesInDirRow(1, 1, request->path.Text(), "All Files", 1);
        }
    }
    FilesDone();
    SpacerRowOpenCell();
    HiddenField(0, "formActions", "revert");
    HiddenField(0, "formActions", "redisplay");
    if (ServerLevel() > kPreviewLevel) {
        HiddenField(0, "formActions", "preview");
        Button("preview", "Preview Revert");
    }
    Button("revert", "Revert");
    CellRowClose();
    FormClose();
    Marker("END REVERT PANE");
    phase = 2;
}

void q9wRevertPane::HandleError(Error *e) { ReportError(e, 1); }
