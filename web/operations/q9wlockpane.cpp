/*
 * Writes the form that locks or unlocks files; the unlocking flag picks its wording, its posted
 * action and the files it lists. The base class drives it by phase: changelist records become
 * options of the select, then file records reach FileRecord, and the form end is written once.
 */
#include "web/operations/q9wlockpane.h"

#include "support/strdict.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"

q9wLockPane::q9wLockPane(q9wView *v, q9wRequest *r) : q9wLockPane(v, r, 0) {}

q9wLockPane::q9wLockPane(q9wView *v, q9wRequest *r, int unlock)
    : q9wOpFormPane(v, r), unlocking(unlock)
{
}

q9wLockPane::~q9wLockPane() = default;

void q9wLockPane::FormAction(StrBuf *out)
{
    FormUrl(unlocking ? Ac::RunUnlock : Ac::RunLock, nullptr, 1, out);
}

void q9wLockPane::BeginPane()
{
    if (headerWritten)
        return;
    headerWritten = 1;
    OpenForm(unlocking ? Ac::RunUnlock : Ac::RunLock,
             unlocking ? "BEGIN UNLOCK PANE" : "BEGIN LOCK PANE", unlocking ? "Command:" : "Lock:");
    FilesHeader(request->path.Text(), 1);
    ChangelistRadio(unlocking ? "Unlock files in changelist" : "Lock files in changelist");
    // Set here so that StatRecord adds options without opening a second select, and EndPane closes
    // this one even when no changelist was listed.
    selectOpen = 1;
}

void q9wLockPane::FileRecord(StrBufDict *record)
{
    const StrPtr *depotFile = record->GetVar("depotFile");
    if (!depotFile)
        return;
    // unlocking must be exactly 0 or 1 here: with 1, a file without "ourLock" gives 0 != 1 and is
    // skipped; with 0, a file that has it is skipped.
    if ((record->GetVar("ourLock") != nullptr) != unlocking)
        return;
    const StrPtr *clientFile = record->GetVar("clientFile");
    if (!unlocking && PageLimitReached())
        return;
    FirstFile();
    if (unlocking && PageLimitReached())
        return;
    FileRow(!uncheckFiles, (clientFile ? clientFile : depotFile)->Text(), depotFile->Text(),
            nullptr);
}

void q9wLockPane::ChoiceRows()
{
    if (request->path == "//") {
        RadioRow(1, 0, "Files", "in", unlocking ? "All locked files" : "All opened files", 1, 1,
                 "Filesin", nullptr);
        HiddenField(0, "dirVal", "and subdirectories");
    } else {
        Send(StrRef("<tr>"));
        FilesInDirRow(0, 0, request->path.Text(), nullptr, 1);
    }
    SelectedFilesRow(1, 1);
}

void q9wLockPane::ErrorBox(const char *text, int escape)
{
    // The select must be closed before error rows are written, and the flag cleared, or EndPane
    // would close it again.
    if (phase == kChanges && selectOpen) {
        SelectClose();
        selectOpen = 0;
    }
    ErrorRows(text, escape);
}

void q9wLockPane::WriteFormEnd()
{
    // ChoiceRows runs only with a first file, so an empty list gets its choice of scope here.
    if (!filesListed) {
        if (request->path == "//") {
            RadioRow(1, 1, "Files", "in", "All files in //...", 1, 1, "Filesin", nullptr);
            HiddenField(0, "dirVal", "and subdirectories");
        } else {
            Send(StrRef("<tr>"));
            FilesInDirRow(0, 1, request->path.Text(), nullptr, 1);
        }
    }
    const char *button = unlocking ? "unlock" : "lock";
    EndForm({button, "redisplay"}, {{button, unlocking ? "Unlock" : "Lock"}},
            unlocking ? "END UNLOCK PANE" : "END LOCK PANE");
}

void q9wLockPane::HandleError(Error *e) { ReportError(e, 1); }
