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

const int kIntegrationsLocalOnly = 0x100; // -s i: no integrations from remote browsers

const char kInvalid[] = "Requested URL is invalid in this context.";

struct Topic {
    int action;
    const char *topic;
};

const Topic kTopics[] = {
    {31, "sync"},      {44, "sync"},       {114, "sync"},     {132, "sync"},
    {134, "sync"},     {32, "submit"},     {45, "submit"},    {33, "edit"},
    {46, "edit"},      {34, "addselect"},  {105, "addselect"}, {35, "delete"},
    {47, "delete"},    {36, "filetype"},   {48, "filetype"},  {37, "remove"},
    {38, "integrate"}, {50, "integrate"},  {124, "integrate"}, {39, "resolve"},
    {51, "resolve"},   {40, "lock"},       {41, "unlock"},    {42, "revert"},
    {145, "revert"},   {61, "pathbrowser"}, {63, "pathbrowser"}, {73, "pathbrowser"},
    {199, "pathbrowser"}, {74, "pendingchangelists"}, {79, "settings"}, {113, "labelsync"},
    {115, "editlabel"}, {116, "editlabel"}, {118, "label"},   {184, "label"},
    {123, "editbranch"}, {126, "branch"},  {128, "editjob"},  {136, "deletespec"},
    {137, "deletespec"}, {138, "deletespec"}, {155, "job"},   {162, "q9cmd"},
    {182, "client"},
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

const q9wMenuProcessorView::OneFile q9wMenuProcessorView::kOneFiles[] = {
    {49, "Sync ", "sync", nullptr, "#none", 1},  {52, "Lock ", "lock", nullptr, "", 0},
    {53, "Unlock ", "unlock", nullptr, "", 0},   {54, "Revert ", "revert", "-a", "", 1},
    {55, "Revert ", "revert", nullptr, "", 1},
};

q9wMenuProcessorView::q9wMenuProcessorView(q9wRequest *r, int ac) : q9wView(r), actionCode(ac)
{
    isFile = IsFileAction(ac);
    if (ac == 34) {
        title.Set("Select files to add");
    } else if (ac == 129 || ac == 112 || ac == 122) {
        title.Set(ac == 129 ? "Job -d " : ac == 112 ? "Label -d " : "Branch -d ");
        title << r->leafName << " Result";
    } else {
        const char *text = ActionMenuText(ac);
        const char *dots = text ? strstr(text, "...") : nullptr;
        title.Set(text ? text : "");
        if (dots)
            title.TruncateTo((int)(dots - text));
    }
    windowTitle.Set(title);
    static const int kResultHeadings[] = {49, 52, 53, 54, 55, 112, 122, 129};
    heading.Set(title);
    for (int code : kResultHeadings)
        if (code == ac)
            heading.Set("Command Result");
}

q9wMenuProcessorView::~q9wMenuProcessorView() = default;

void q9wMenuProcessorView::AddLogged(const StrPtr &arg)
{
    request->AddArg(arg);
    request->pendingArgs << " " << arg;
}

void q9wMenuProcessorView::RunPendingChanges(q9wPane *pane)
{
    AddLogged(StrRef("-s"));
    AddLogged(StrRef("pending"));
    request->CommandRunner("changes", 0, nullptr, pane);
    request->EndCommand();
}

void q9wMenuProcessorView::RunFstat(q9wPane *pane)
{
    if (isFile) {
        AddLogged(request->path);
    } else {
        StrBuf files(request->path);
        files << "*";
        AddLogged(StrRef("-P"));
        AddLogged(files);
    }
    request->CommandRunner("fstat", 0, nullptr, pane);
    request->EndCommand();
}

void q9wMenuProcessorView::RunForm(q9wPane *pane)
{
    RunPendingChanges(pane);
    if (!pane->stopped)
        RunFstat(pane);
}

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
    StrBuf text(one.word);
    if (one.flag)
        text << one.flag << " ";
    text << file;
    q9wCmdPane pane(this, request, text.Text());
    pane.SayWhenNothingDone(one.command);
    if (one.flag)
        RunVector(one.command, {one.flag, file.Text()}, &pane);
    else
        RunVector(one.command, {file.Text()}, &pane);
}

void q9wMenuProcessorView::DeleteSpec(const char *word, const char *command)
{
    const StrBuf &name = request->leafName;
    if (name.Length() && !q9wRunView::FileArgAllowed(name)) {
        ShowError(kInvalid);
        return;
    }
    StrBuf text(word);
    text << name;
    q9wCmdPane pane(this, request, text.Text());
    AddLogged(StrRef("-d"));
    if (name.Length())
        AddLogged(name);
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
    StrBuf below(request->path);
    below << "...";
    switch (actionCode) {
    case 33:
    case 46: {
        q9wEditPane pane(this, request, isFile);
        RunForm(&pane);
        return;
    }
    case 35:
    case 47: {
        q9wDeletePane pane(this, request, isFile);
        RunForm(&pane);
        return;
    }
    case 74:
    case 155: {
        q9wChangesPane pane(this, request, 1);
        RunPendingChanges(&pane);
        return;
    }
    case 39:
    case 51: {
        q9wResolvePane pane(this, request, isFile);
        if (isFile)
            RunFstat(&pane);
        else
            RunVector("fstat", {"-P", "-W", below.Text()}, &pane);
        return;
    }
    case 36: {
        q9wFTypePane pane(this, request, 0);
        AddLogged(StrRef("-W"));
        AddLogged(StrRef("-P"));
        AddLogged(below);
        request->CommandRunner("fstat", 0, nullptr, &pane);
        request->EndCommand();
        return;
    }
    case 48: {
        q9wFTypePane pane(this, request, 1);
        RunFstat(&pane);
        return;
    }
    case 40:
    case 41: {
        std::unique_ptr<q9wLockPane> pane(actionCode == 40 ? new q9wLockPane(this, request)
                                                           : new q9wUnlockPane(this, request));
        RunPendingChanges(pane.get());
        if (!pane->stopped)
            RunVector("opened", {below.Text()}, pane.get());
        return;
    }
    case 42: {
        q9wRevertPane pane(this, request);
        RunPendingChanges(&pane);
        if (!pane.stopped)
            RunVector("fstat", {"-P", "-W", below.Text()}, &pane);
        return;
    }
    case 63:
        ShowError("Pending integrations currently not supported.");
        return;
    case 112:
        DeleteSpec("Label -d ", "label");
        return;
    case 122:
        DeleteSpec("Branch -d ", "branch");
        return;
    case 129:
        DeleteSpec("Job -d ", "job");
        return;
    case 128: {
        q9wJobPane pane(this, request, 1);
        AddLogged(StrRef("-o"));
        request->CommandRunner("job", 0, nullptr, &pane);
        request->EndCommand();
        return;
    }
    case 136:
    case 137:
    case 138:
    case 145: {
        q9wDelConfirmPane pane(this, request);
        pane.WriteConfirmation();
        return;
    }
    case 162:
        q9wPasswdTestPane::ServerLevel(this, request);
        return;
    default:
        break;
    }
    if (OperationForm())
        return;
    if (q9wSpecMenuPage(this, request, actionCode))
        return;
    ShowError(kInvalid);
}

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
    case 38:
    case 50:
    case 124: {
        if ((request->secFlags & kIntegrationsLocalOnly) && !request->IsLocal()) {
            ShowError("Integrations currently are not allowed.");
            return 1;
        }
        q9wIntegPane pane(this, request, isFile, actionCode == 124);
        RunPendingChanges(&pane);
        return 1;
    }
    case 31:
    case 44:
    case 37: {
        q9wSyncPane pane(this, request, isFile, actionCode == 37);
        RunFstat(&pane);
        return 1;
    }
    case 114:
    case 132:
    case 134: {
        q9wSyncPane pane(this, request, isFile, 0);
        pane.BeginAndEndPane();
        return 1;
    }
    case 32: {
        q9wSubmitDefPane pane(this, request, 0);
        pane.BeginAndEndPane();
        return 1;
    }
    case 45: {
        q9wSubmitDefPane pane(this, request, 1);
        AddLogged(StrRef("-c"));
        AddLogged(StrRef("default"));
        AddLogged(request->path);
        request->CommandRunner("opened", 0, nullptr, &pane);
        request->EndCommand();
        return 1;
    }
    case 34: {
        q9wAddSelectPane pane(this, request);
        StrBuf files(request->path);
        files << "...";
        AddLogged(files);
        request->CommandRunner("where", 0, nullptr, &pane);
        request->EndCommand();
        return 1;
    }
    case 105: {
        q9wAddPane pane(this, request, 1, 0);
        RunForm(&pane);
        return 1;
    }
    case 61: {
        q9wMatchPane pane(this, request);
        pane.StatRecord(nullptr);
        return 1;
    }
    default:
        return 0;
    }
}
