/*
 * Builds the page for a menu item from its action code. The constructor derives the title and
 * headings; Body then tries each source in turn: the one-file commands of kOneFiles, its own
 * switch, OperationForm and last q9wSpecMenuPage, with an error when none takes the code. A
 * typical branch creates a local pane and runs one or two server commands into it, so the pane has
 * to outlive those calls. Where two commands feed one pane, the pending changelists come first and
 * the files follow only if the pane has not stopped.
 */
#include "web/operations/q9wmenuprocessorview.h"

#include <cstring>
#include <memory>
#include <vector>

#include "web/server/actiontexts.h"
#include "web/framework/q9wcmdpane.h"
#include "web/framework/q9wpane.h"
#include "web/operations/q9wdelconfirmpane.h"
#include "web/operations/q9weditpane.h"
#include "web/operations/q9waddpane.h"
#include "web/operations/q9wftypepane.h"
#include "web/operations/q9wintegpane.h"
#include "web/operations/q9wlockpane.h"
#include "web/operations/q9wresolveprocessorview.h"
#include "web/operations/q9wrevertpane.h"
#include "web/framework/q9wrunview.h"
#include "web/operations/q9wsubmitdefpane.h"
#include "web/operations/q9wsyncpane.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/specs/q9wchangespane.h"
#include "web/specs/q9wjobview.h"
#include "web/specs/q9wspecmenupage.h"

namespace {

const char kInvalid[] = "Requested URL is invalid in this context.";

struct Topic {
    int action;
    const char *topic;
};

// Maps action codes to the topic that MenuPane hands to WriteMenuBar. A code left out, such as
// Ac::LockFile, gets "result" from TopicOf.
const Topic kTopics[] = {
    {Ac::SyncFolder, "sync"},
    {Ac::SyncFile, "sync"},
    {Ac::SyncWorkspaceToLabel, "sync"},
    {Ac::SyncToChangelistOnly, "sync"},
    {Ac::SyncToChangelist, "sync"},
    {Ac::SubmitFolder, "submit"},
    {Ac::SubmitFile, "submit"},
    {Ac::OpenFolderForEdit, "edit"},
    {Ac::OpenFileForEdit, "edit"},
    {Ac::OpenFolderForAdd, "addselect"},
    {Ac::OpenFileForAdd, "addselect"},
    {Ac::OpenFolderForDelete, "delete"},
    {Ac::OpenFileForDelete, "delete"},
    {Ac::ChangeFolderFiletype, "filetype"},
    {Ac::ChangeFileFiletype, "filetype"},
    {Ac::RemoveFolderFromWorkspace, "remove"},
    {Ac::IntegrateFolder, "integrate"},
    {Ac::IntegrateFile, "integrate"},
    {Ac::IntegrateUsingBranchSpec, "integrate"},
    {Ac::ResolveFolder, "resolve"},
    {Ac::ResolveFile, "resolve"},
    {Ac::LockFolder, "lock"},
    {Ac::UnlockFolder, "unlock"},
    {Ac::RevertFolder, "revert"},
    {Ac::RevertFile, "revert"},
    {Ac::FindFilesForm, "pathbrowser"},
    {Ac::PendingIntegrations, "pathbrowser"},
    {Ac::SwitchToWorkspaceView, "pathbrowser"},
    {Ac::HideListviewColumns, "pathbrowser"},
    {Ac::PendingChangelists, "pendingchangelists"},
    {Ac::Settings, "settings"},
    {Ac::AddReplaceFiles, "labelsync"},
    {Ac::CreateLabelSpec, "editlabel"},
    {Ac::UseLabelAsTemplate, "editlabel"},
    {Ac::ViewFilesInLabel, "label"},
    {Ac::ViewFilesInLabelAsText, "label"},
    {Ac::CreateBranchSpec, "editbranch"},
    {Ac::CompareBranchedFiles, "branch"},
    {Ac::CreateJob, "editjob"},
    {Ac::DeleteJob, "deletespec"},
    {Ac::DeleteLabelSpec, "deletespec"},
    {Ac::DeleteBranchSpec, "deletespec"},
    {Ac::AddJobToPendingChangelist, "job"},
    {Ac::RunQ9Command, "q9cmd"},
    {Ac::ChooseClient, "client"},
};

const char *TopicOf(int action)
{
    for (const Topic &t : kTopics)
        if (t.action == action)
            return t.topic;
    return "result";
}

} // namespace

// The commands the menu runs at once on the page's file.
struct q9wMenuProcessorView::OneFile {
    int action;
    const char *word; // the shown command's first word
    const char *command;
    const char *flag;   // null: none
    const char *suffix; // after the path
    int movesFiles;     // the server writes, removes or changes workspace files
};

// Body scans these rows before its switch, so a code listed here never reaches the switch. For
// //depot/a.txt the first row runs sync on //depot/a.txt#none, and the fourth runs revert with -a
// and the plain path.
const q9wMenuProcessorView::OneFile q9wMenuProcessorView::kOneFiles[] = {
    {Ac::RemoveFileFromWorkspace, "Sync ", "sync", nullptr, "#none", 1},
    {Ac::LockFile, "Lock ", "lock", nullptr, "", 0},
    {Ac::UnlockFile, "Unlock ", "unlock", nullptr, "", 0},
    {Ac::RevertUnchangedFile, "Revert ", "revert", "-a", "", 1},
    {Ac::RevertFileNow, "Revert ", "revert", nullptr, "", 1},
};

q9wMenuProcessorView::q9wMenuProcessorView(q9wRequest *r, int ac) : q9wView(r), actionCode(ac)
{
    isFile = IsFileAction(ac);
    if (ac == Ac::OpenFolderForAdd) {
        title.Set("Select files to add");
    } else if (ac == Ac::RunDeleteJob || ac == Ac::RunDeleteLabel || ac == Ac::RunDeleteBranch) {
        // The spec deletes build their title from the spec's name, as in "Job -d fix1 Result",
        // instead of taking the menu text.
        title.Set(ac == Ac::RunDeleteJob     ? "Job -d "
                  : ac == Ac::RunDeleteLabel ? "Label -d "
                                             : "Branch -d ");
        title << r->leafName << " Result";
    } else {
        const char *text = ActionMenuText(ac);
        // The title stops at the first "...", so a menu text "Lock..." would give "Lock". A code
        // without a menu text gets an empty title.
        const char *dots = text ? strstr(text, "...") : nullptr;
        title.Set(text ? text : "");
        if (dots)
            title.TruncateTo((int)(dots - text));
    }
    windowTitle.Set(title);
    heading.Set(title);
    // Only the heading changes here; the window title keeps the text set above.
    if (ActionHas(ac, ActionRow::ResultHead))
        heading.Set("Command Result");
}

q9wMenuProcessorView::~q9wMenuProcessorView() = default;

void q9wMenuProcessorView::RunPendingChanges(q9wPane *pane)
{
    request->AddArg(StrRef("-s"));
    request->AddArg(StrRef("pending"));
    request->CommandRunner("changes", 0, nullptr, pane);
    request->EndCommand();
}

void q9wMenuProcessorView::RunFstat(q9wPane *pane)
{
    if (isFile) {
        request->AddArg(request->path);
    } else {
        StrBuf files(request->path);
        files << "*";
        request->AddArg(StrRef("-P"));
        request->AddArg(files);
    }
    request->CommandRunner("fstat", 0, nullptr, pane);
    request->EndCommand();
}

// The order matters to panes that tell records apart by phase, as q9wOpFormPane does: the first
// command's records are read as changelists, the second's as files.
void q9wMenuProcessorView::RunForm(q9wPane *pane)
{
    RunPendingChanges(pane);
    if (!pane->stopped)
        RunFstat(pane);
}

// The vector holds only pointers, so the caller's strings must stay alive until this returns, as
// Body's below and OneFileCommand's file do.
void q9wMenuProcessorView::RunVector(const char *command, std::initializer_list<const char *> args,
                                     q9wPane *pane)
{
    std::vector<char *> argv;
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    request->CommandRunner(command, (int)argv.size(), argv.data(), pane);
    request->EndCommand();
}

void q9wMenuProcessorView::OneFileCommand(const OneFile &one)
{
    StrBuf file(request->path);
    file << one.suffix;
    if (!q9wRunView::FileArgAllowed(request->path)) {
        ShowError(kInvalid);
        return;
    }
    // The server has the workspace file written, removed or made
    // read-only: below the client's root, as for every other view. (This
    // may run "info": before the command's arguments are given.)
    if (one.movesFiles)
        q9wRunView::AllowWorkspaceFiles(this, request);
    // The shown text mirrors the arguments: Ac::RevertUnchangedFile on //depot/a.txt reads "Revert
    // -a //depot/a.txt".
    StrBuf text(one.word);
    if (one.flag)
        text << one.flag << " ";
    text << file;
    q9wCmdPane pane(this, request, text.Text());
    pane.SayWhenNothingDone(one.command);
    // A null flag must not enter the vector, where it would count as an argument.
    if (one.flag)
        RunVector(one.command, {one.flag, file.Text()}, &pane);
    else
        RunVector(one.command, {file.Text()}, &pane);
}

void q9wMenuProcessorView::DeleteSpec(const char *word, const char *command)
{
    const StrBuf &name = request->leafName;
    // An empty name passes, and the command then runs with "-d" alone. Any other name must be one
    // that cannot be read as a flag.
    if (name.Length() && !q9wRunView::FileArgAllowed(name)) {
        ShowError(kInvalid);
        return;
    }
    StrBuf text(word);
    text << name;
    q9wCmdPane pane(this, request, text.Text());
    request->AddArg(StrRef("-d"));
    if (name.Length())
        request->AddArg(name);
    request->CommandRunner(command, 0, nullptr, &pane);
    request->EndCommand();
}

void q9wMenuProcessorView::Body()
{
    for (const OneFile &one : kOneFiles) {
        if (one.action == actionCode) {
            OneFileCommand(one);
            return;
        }
    }
    // Built before the switch because several cases share it, and it stays alive through their
    // RunVector calls. //depot/dir/ gives //depot/dir/..., the folder with its subfolders.
    StrBuf below(request->path);
    below << "...";
    switch (actionCode) {
    case Ac::OpenFolderForEdit:
    case Ac::OpenFileForEdit: {
        q9wEditPane pane(this, request, isFile);
        RunForm(&pane);
        return;
    }
    case Ac::OpenFolderForDelete:
    case Ac::OpenFileForDelete: {
        q9wDeletePane pane(this, request, isFile);
        RunForm(&pane);
        return;
    }
    case Ac::PendingChangelists:
    case Ac::AddJobToPendingChangelist: {
        q9wChangesPane pane(this, request, 1);
        RunPendingChanges(&pane);
        return;
    }
    case Ac::ResolveFolder:
    case Ac::ResolveFile: {
        q9wResolvePane pane(this, request, isFile);
        // One file needs only its own fstat; the folder form asks about the whole tree below, not
        // just the "*" that RunFstat would use.
        if (isFile)
            RunFstat(&pane);
        else
            RunVector("fstat", {"-P", "-W", below.Text()}, &pane);
        return;
    }
    case Ac::ChangeFolderFiletype: {
        q9wFTypePane pane(this, request, 0);
        request->AddArg(StrRef("-W"));
        request->AddArg(StrRef("-P"));
        request->AddArg(below);
        request->CommandRunner("fstat", 0, nullptr, &pane);
        request->EndCommand();
        return;
    }
    case Ac::ChangeFileFiletype: {
        q9wFTypePane pane(this, request, 1);
        RunFstat(&pane);
        return;
    }
    case Ac::LockFolder:
    case Ac::UnlockFolder: {
        // Either pane is held as a q9wLockPane, whose virtual destructor lets both be deleted that
        // way; the unlock pane differs only in the flag its constructor passes.
        std::unique_ptr<q9wLockPane> pane(actionCode == Ac::LockFolder
                                              ? new q9wLockPane(this, request)
                                              : new q9wUnlockPane(this, request));
        RunPendingChanges(pane.get());
        // If the pane stopped during the changelists, q9wOpFormPane::EndPane finishes the form at
        // that point, so no file listing may follow.
        if (!pane->stopped)
            RunVector("opened", {below.Text()}, pane.get());
        return;
    }
    case Ac::RevertFolder: {
        q9wRevertPane pane(this, request);
        RunPendingChanges(&pane);
        if (!pane.stopped)
            RunVector("fstat", {"-P", "-W", below.Text()}, &pane);
        return;
    }
    case Ac::PendingIntegrations:
        ShowError("Pending integrations currently not supported.");
        return;
    case Ac::RunDeleteLabel:
        DeleteSpec("Label -d ", "label");
        return;
    case Ac::RunDeleteBranch:
        DeleteSpec("Branch -d ", "branch");
        return;
    case Ac::RunDeleteJob:
        DeleteSpec("Job -d ", "job");
        return;
    case Ac::CreateJob: {
        q9wJobPane pane(this, request, 1);
        request->AddArg(StrRef("-o"));
        request->CommandRunner("job", 0, nullptr, &pane);
        request->EndCommand();
        return;
    }
    case Ac::DeleteJob:
    case Ac::DeleteLabelSpec:
    case Ac::DeleteBranchSpec:
    case Ac::RevertFile: {
        // These codes only ask. The commands themselves belong to other codes: Ac::RunDeleteJob,
        // Ac::RunDeleteLabel and Ac::RunDeleteBranch above, and Ac::RevertFileNow in kOneFiles.
        q9wDelConfirmPane pane(this, request);
        pane.WriteConfirmation();
        return;
    }
    case Ac::RunQ9Command:
        q9wPasswdTestPane::ServerLevel(this, request);
        return;
    default:
        break;
    }
    // A nonzero result means the page is done, even if it only showed an error, so nothing more
    // may be written.
    if (OperationForm())
        return;
    if (q9wSpecMenuPage(this, request, actionCode))
        return;
    ShowError(kInvalid);
}

// The base version runs only for actions that have a page kind; its result is dropped, and 1 is
// returned in either case.
int q9wMenuProcessorView::UpdatePane()
{
    if (PageKindOfAction(actionCode))
        q9wView::UpdatePane();
    return 1;
}

void q9wMenuProcessorView::MenuPane() { WriteMenuBar(TopicOf(actionCode)); }

int q9wMenuProcessorView::OperationForm()
{
    switch (actionCode) {
    case Ac::IntegrateFolder:
    case Ac::IntegrateFile:
    case Ac::IntegrateUsingBranchSpec: {
        // The setting binds remote requests only: a local one still gets the form. Returning 1
        // after the error keeps Body from adding its own.
        if (request->SecurityOn(Sec::NoInteg) && !request->IsLocal()) {
            ShowError("Integrations currently are not allowed.");
            return 1;
        }
        q9wIntegPane pane(this, request, isFile, actionCode == Ac::IntegrateUsingBranchSpec);
        RunPendingChanges(&pane);
        return 1;
    }
    case Ac::SyncFolder:
    case Ac::SyncFile:
    case Ac::RemoveFolderFromWorkspace: {
        q9wSyncPane pane(this, request, isFile, actionCode == Ac::RemoveFolderFromWorkspace);
        RunFstat(&pane);
        return 1;
    }
    case Ac::SyncWorkspaceToLabel:
    case Ac::SyncToChangelistOnly:
    case Ac::SyncToChangelist: {
        q9wSyncPane pane(this, request, isFile, 0);
        // This form needs no file listing, so it is begun and ended without a server command.
        pane.BeginAndEndPane();
        return 1;
    }
    case Ac::SubmitFolder: {
        q9wSubmitDefPane pane(this, request, 0);
        pane.BeginAndEndPane();
        return 1;
    }
    case Ac::SubmitFile: {
        q9wSubmitDefPane pane(this, request, 1);
        // Limited to the default changelist, so the pane hears of the file only when it is open
        // there.
        request->AddArg(StrRef("-c"));
        request->AddArg(StrRef("default"));
        request->AddArg(request->path);
        request->CommandRunner("opened", 0, nullptr, &pane);
        request->EndCommand();
        return 1;
    }
    case Ac::OpenFolderForAdd: {
        q9wAddSelectPane pane(this, request);
        StrBuf files(request->path);
        files << "...";
        request->AddArg(files);
        request->CommandRunner("where", 0, nullptr, &pane);
        request->EndCommand();
        return 1;
    }
    case Ac::OpenFileForAdd: {
        q9wAddPane pane(this, request, 1, 0);
        if (!q9wRunView::Unnamable(request->path)) {
            RunForm(&pane);
            return 1;
        }
        // A name that no argument can name is not asked about: the form
        // says why it cannot be added.
        pane.unnamable.push_back(request->path.Text());
        RunPendingChanges(&pane);
        // No fstat follows, so EndPane is called here in place of the one that would end the file
        // listing; a stopped pane is left alone.
        if (!pane.stopped)
            pane.EndPane();
        return 1;
    }
    case Ac::FindFilesForm: {
        q9wMatchPane pane(this, request);
        // No command runs here; a single null record stands in for server output.
        pane.StatRecord(nullptr);
        return 1;
    }
    default:
        return 0;
    }
}
