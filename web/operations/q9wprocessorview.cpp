/*
 * Turns the post of an operation form into one server command and runs it into a result pane. The
 * constructor finds the operation's row in kKinds and settles the titles, the redisplay page and
 * whether this is a preview. Body then parses the form, lets AddOptions add the flags and
 * AddFileArgs the files, and runs the command into q9wPreviewPane or q9wCmdPane. A step that
 * returns 0 ends Body before the command runs.
 */
#include "web/operations/q9wprocessorview.h"

#include <cstring>

#include "client/clientapi.h"
#include "support/error.h"
#include "support/spec.h"
#include "support/strdict.h"
#include "web/framework/q9wcmdpane.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/operations/q9wpreviewpane.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"

struct q9wProcessorKind {
    int action;
    const char *word;    // the command text's first word
    const char *command; // the server command
    int changeOption;    // "-c" changelistVal with OptionChg
    int typeOption;      // 1: "-t" with OptionFt; 2: always
    int preview;         // the form may ask for a preview ("-n")
    int redisplay;       // the option page the "redisplay" button returns to
    const char *title;
    const char *previewTitle;
};

namespace {

const char kInvalid[] = "Requested URL is invalid in this context.";

// The rows with preview 0 have no previewTitle. The constructor clears preview for them before it
// picks a title, so the null is not used.
const q9wProcessorKind kKinds[] = {
    {Ac::RunOpenForAdd, "Add ", "add", 1, 1, 0, 0, "Add Result", nullptr},
    {Ac::RunSync, "Sync ", "sync", 0, 0, 1, Ac::SyncFolder, "Sync Result", "Sync Preview Result"},
    {Ac::RunOpenForEdit, "Edit ", "edit", 1, 1, 0, Ac::OpenFolderForEdit, "Edit Result", nullptr},
    {Ac::RunOpenForDelete, "Delete ", "delete", 1, 0, 0, Ac::OpenFolderForDelete, "Delete Result",
     nullptr},
    {Ac::RunRevert, "Revert ", "revert", 1, 0, 1, Ac::RevertFolder, "Revert Result",
     "Revert Preview Result"},
    {Ac::RunLock, "Lock ", "lock", 0, 0, 0, Ac::LockFolder, "Lock Result", nullptr},
    {Ac::RunUnlock, "Unlock ", "unlock", 0, 0, 0, Ac::UnlockFolder, "Unlock Result", nullptr},
    {Ac::RunChangeFiletype, "Reopen ", "reopen", 0, 2, 0, Ac::ChangeFolderFiletype, "Reopen Result",
     nullptr},
    {Ac::RunAddReplaceFiles, "labelsync ", "labelsync", 0, 0, 1, Ac::AddReplaceFiles,
     "Labelsync Result", "Labelsync Preview Result"},
};

} // namespace

const q9wProcessorKind *q9wProcessorView::KindOf(int action)
{
    for (const q9wProcessorKind &k : kKinds)
        if (k.action == action)
            return &k;
    return nullptr;
}

q9wProcessorView::q9wProcessorView(q9wRequest *r, int action)
    : q9wRunView(r), kind(KindOf(action))
{
    // kind is used unchecked from here on, so an action code given to Q9W_PROCESSOR needs a row in
    // kKinds.
    redisplayAction = kind->redisplay;
    if (action == Ac::RunOpenForAdd) {
        // The add form's page never redirects and keeps its title.
        heading.Set("Command Result");
        windowTitle.Set(kind->title);
        return;
    }
    // The sync processor serves several forms, so the page to return to depends on the post:
    // isRemove wins over sr in the URL, and with neither the table's SyncFolder stays.
    if (action == Ac::RunSync) {
        Error e;
        Spec spec("isRemove;;", "", &e);
        StrBufDict fields;
        if (!e.Test() && r->ParseFormPost(&spec, &fields)) {
            if (fields.GetVar("isRemove"))
                redisplayAction = Ac::RemoveFolderFromWorkspace;
            else if (r->query.GetVar("sr"))
                redisplayAction = Ac::SyncWorkspaceToLabel;
        }
    }
    if (!ParseForm()) {
        heading.Set("Error");
        windowTitle.Set("Error");
        return;
    }
    ReadFormAction();
    // Stands after ReadFormAction, so that nothing read there leaves a preview on for a command
    // that has none.
    if (!kind->preview)
        preview = 0;
    heading.Set("Command Result");
    windowTitle.Set(preview ? kind->previewTitle : kind->title);
}

q9wProcessorView::~q9wProcessorView() = default;

int q9wProcessorView::ServerLevel()
{
    return q9wPasswdTestPane::ServerLevel(this, request);
}

int q9wProcessorView::AddOptions()
{
    if (preview)
        AddArg(StrRef("-n"));
    switch (kind->action) {
    case Ac::RunSync:
        if (Field("Force"))
            AddArg(StrRef("-f"));
        return 1;
    case Ac::RunRevert:
        if (Field("OptionUnch"))
            AddArg(StrRef("-a"));
        break;
    case Ac::RunAddReplaceFiles: {
        Error e;
        Spec spec("OptionLS;;", "", &e);
        StrBufDict fields;
        request->ParseFormPost(&spec, &fields);
        const StrPtr *ls = fields.GetVar("OptionLS");
        // "add" gives -a and "remove" gives -d; with another value or none, labelsync runs with
        // neither flag.
        if (ls && *ls == "add")
            AddArg(StrRef("-a"));
        else if (ls && *ls == "remove")
            AddArg(StrRef("-d"));
        // The label's name comes from the request's path and is checked before it becomes the
        // argument of -l.
        if (!FileArgAllowed(request->leafName)) {
            ShowError("Error: Invalid label name.");
            return 0;
        }
        AddArg(StrRef("-l"));
        AddArg(request->leafName);
        return 1;
    }
    default:
        break;
    }
    if (kind->changeOption && !AddChangelistOption())
        return 0;
    // Reopen (2) takes a type in any case; add and edit (1) take one when OptionFt was posted.
    if (kind->typeOption == 2 || (kind->typeOption == 1 && Field("OptionFt"))) {
        StrBuf type;
        FileTypeText(type);
        // A type that begins with "-" would reach the server looking like another flag.
        if (!type.Length() || type.Text()[0] == '-') {
            ShowError("Error: Invalid file type.");
            return 0;
        }
        // Searching within the text also catches a type with modifiers, such as "symlink+w".
        if (strstr(type.Text(), "symlink") && !request->IsLocal() &&
            !request->SecurityOn(Sec::Symlinks)) {
            ShowError("Remote user cannot change a file to a symlink filetype.");
            return 0;
        }
        AddArg(StrRef("-t"));
        AddArg(type);
    }
    if (kind->action == Ac::RunOpenForAdd && ServerLevel() > 17)
        AddArg(StrRef("-f"));
    return 1;
}

void q9wProcessorView::Body()
{
    if (!ParseForm()) {
        ShowError(kInvalid);
        return;
    }
    commandText.Set(kind->word);
    // Before any argument is added: this may run "info".
    AllowWorkspaceFiles(this, request);
    // Whichever step failed, the command must not run with half of its arguments.
    if (!AddOptions() || !AddFileArgs())
        return;
    if (preview) {
        q9wPreviewPane pane(this, request, commandText.Text());
        request->CommandRunner(kind->command, 0, nullptr, &pane);
        request->EndCommand();
        return;
    }
    q9wCmdPane pane(this, request, commandText.Text());
    pane.SayWhenNothingDone(kind->command);
    request->CommandRunner(kind->command, 0, nullptr, &pane);
    request->EndCommand();
}
