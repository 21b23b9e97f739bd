#include "web/browse/q9wpathbrowserview.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <memory>

#include "client/clientapi.h"
#include "support/error.h"
#include "support/strdict.h"
#include "sys/files/filesys.h"
#include "sys/files/pathsys.h"
#include "web/browse/q9wfilepane.h"
#include "web/framework/q9wstandinview.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/specs/q9wclientrootpane.h"

namespace {

// The client policy probe, also noting whether the client exists: the
// form of a client that does not exist yet carries no access or update
// time (its root is only a suggestion). An empty Host binds the client
// to no host, so it is passed on as absent.
class ExistingClientProbe : public q9wClientRootPane {
  public:
    using q9wClientRootPane::q9wClientRootPane;
    void StatRecord(StrDict *record) override
    {
        if (!record)
            return;
        existing = record->GetVar("Access") || record->GetVar("Update");
        StrBufDict copy;
        StrRef var, value;
        for (int i = 0; record->VarAt(i, var, value); ++i)
            if (value.Length() || strcmp(var.Text(), "Host"))
                copy.SetVar(var, value);
        q9wClientRootPane::StatRecord(&copy);
    }
    int existing = 0;
};

int ServerLevelOf(q9wRequest *request)
{
    const StrPtr *level = request->api->GetProtocol("server2");
    return level ? level->Atoi() : 0;
}

bool LessIgnoringCase(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

} // namespace

q9wPathBrowserView::q9wPathBrowserView(q9wRequest *r, int action) : q9wView(r)
{
    StrPtr *pb = r->state.GetVar("pb");
    listCode = pb ? atoi(pb->Text()) : action;
    r->SetStateArg("cd", r->path.Text());
    if (r->state.GetVar("cdf"))
        r->SetStateArg("cdf", nullptr);
    if (action == 71 || action == 72) {
        r->SetMode(action == 71 ? 1 : 0);
        r->SetStateArg("wr", nullptr);
    }
    heading.Set("Files");
    windowTitle.Set(strcmp(r->path.Text(), "//") ? r->path.Text() : "Files");
}

int q9wPathBrowserView::Listed() const
{
    if (request->action == 208 || request->state.GetVar("pat"))
        return 0;
    return listCode == 71 || listCode == 72 || listCode == 83;
}

void q9wPathBrowserView::Body()
{
    if (!Listed()) {
        StrBuf text;
        q9wStandInView::Describe("q9wPathBrowserView", request->action, text);
        ShowError(text.Text());
        return;
    }
    q9wFilePane pane(this, request, listCode);
    if (request->mode == 2) {
        ListWorkspace(pane);
    } else {
        ListFolders(pane);
        if (!pane.stopped && pane.phase == q9wFilePane::FilesPhase)
            ListFiles(pane);
    }
    pane.EndPane();
    // A listing stopped by an error is closed too, once.
    if (pane.phase == q9wFilePane::Stopped)
        pane.CloseListing();
}

void q9wPathBrowserView::ListWorkspace(q9wFilePane &pane)
{
    ListWorkspaceFolder(pane, 0);
    if (pane.stopped || pane.phase != q9wFilePane::FilesPhase)
        return;
    ListWorkspaceFolder(pane, 1);
}

void q9wPathBrowserView::LearnClientRoot(StrBuf &root)
{
    root.Clear();
    ExistingClientProbe policy(this, request);
    char dashO[] = "-o";
    char *argv[] = {dashO};
    request->pendingArgs << " -o";
    request->CommandRunner("client", 1, argv, &policy);
    request->EndCommand();
    if (!policy.recordSeen || policy.violation || !policy.existing)
        return;
    // Only a full path is a root: "null" or a relative text names none.
    if (policy.root.Length() && policy.root[0] == '/')
        root.Set(policy.root);
}

int q9wPathBrowserView::UnderClientRoot()
{
    if (underRoot < 0)
        underRoot = CheckClientRoot();
    return underRoot;
}

int q9wPathBrowserView::CheckClientRoot()
{
    StrBuf root;
    LearnClientRoot(root);
    if (!root.Length() || !request->path.Length() || request->path[0] != '/')
        return 0;
    // The folder itself, not an entry in it: no trailing separator.
    StrBuf path(request->path);
    while (path.Length() > 1 && path[path.Length() - 1] == '/')
        path.TruncateTo(path.Length() - 1);
    path.Terminate();
    std::unique_ptr<FileSys> folder(FileSys::Create(TypeText));
    folder->SetPath(path);
    return folder->IsUnderRoot(root);
}

void q9wPathBrowserView::ScanFolder(std::vector<std::string> &names)
{
    std::unique_ptr<FileSys> folder(FileSys::Create(TypeText));
    folder->SetPath(request->path);
    Error e;
    std::unique_ptr<StrBufArray> entries(folder->ScanDir(&e));
    if (!entries || e.Test())
        return;
    for (int i = 0; i < entries->Count(); ++i)
        names.push_back(entries->Get(i)->Text());
    std::sort(names.begin(), names.end(), LessIgnoringCase);
}

int q9wPathBrowserView::ListWorkspaceFolder(q9wFilePane &pane, int files)
{
    if (!UnderClientRoot()) {
        pane.RefusePath("The path entered is not under workspace root.");
        return 0;
    }
    std::vector<std::string> names;
    ScanFolder(names);
    if (files)
        return ListWorkspaceFiles(pane, names);
    std::unique_ptr<FileSys> entry(FileSys::Create(TypeText));
    std::unique_ptr<PathSys> full(PathSys::Create());
    int count = 0;
    for (const std::string &name : names) {
        full->SetFromLocal(request->path, StrRef(name.c_str()));
        entry->SetPath(*full);
        if (!(entry->Stat() & StatDir))
            continue;
        ++count;
        StrBufDict record;
        record.SetVar("dir", *full);
        pane.StatRecord(&record);
    }
    pane.EndPane();
    return count;
}

int q9wPathBrowserView::ListWorkspaceFiles(q9wFilePane &pane,
                                           const std::vector<std::string> &names)
{
    std::unique_ptr<FileSys> entry(FileSys::Create(TypeText));
    std::unique_ptr<PathSys> full(PathSys::Create());
    int count = 0;
    int escape = 0;
    for (const std::string &name : names) {
        full->SetFromLocal(request->path, StrRef(name.c_str()));
        entry->SetPath(*full);
        if (entry->Stat() & StatDir)
            continue;
        if (!count) {
            Error e;
            if (!request->connected)
                request->Connect(&e);
            if (e.GetSeverity() > E_INFO) {
                StrBuf text;
                e.Fmt(&text, EF_NEWLINE);
                pane.ErrorBox(text.Text(), 1);
                return 0;
            }
            escape = ServerLevelOf(request) >= 18;
            request->AddArg(StrRef("-C"));
            count = 1;
        }
        if (escape) {
            q9wStrBuf text;
            text.EscapeSpecial(*full);
            request->AddArg(text);
            pane.namesEscaped = 1;
        } else {
            request->AddArg(*full);
        }
    }
    if (!count) {
        pane.BeginPane();
        pane.EndPane();
        return 0;
    }
    request->CommandRunner("fstat", 0, nullptr, &pane);
    request->EndCommand();
    return 1;
}

void q9wPathBrowserView::LimitToClient()
{
    if (request->mode == 0)
        request->AddArg(StrRef("-C"));
}

void q9wPathBrowserView::AsOf(StrBuf &out)
{
    StrPtr *sr = request->query.GetVar("sr");
    if (!sr)
        sr = request->state.GetVar("sr");
    if (sr && sr->Length())
        out << "@" << *sr;
}

void q9wPathBrowserView::ListFolders(q9wFilePane &pane)
{
    if (pane.AtRoot()) {
        request->CommandRunner("depots", 0, nullptr, &pane);
        request->EndCommand();
        if (pane.stopped || pane.phase != q9wFilePane::MappingPhase)
            return;
        for (const std::string &name : pane.depotNames) {
            StrBuf arg;
            arg << "//" << name.c_str() << "...";
            request->AddArg(arg);
        }
        request->CommandRunner("where", 0, nullptr, &pane);
        request->EndCommand();
        return;
    }
    LimitToClient();
    if (!request->hideDeleted)
        request->AddArg(StrRef("-D"));
    RunOnFolder("dirs", pane);
}

void q9wPathBrowserView::ListFiles(q9wFilePane &pane)
{
    LimitToClient();
    RunOnFolder("fstat", pane);
}

void q9wPathBrowserView::RunOnFolder(const char *command, q9wFilePane &pane)
{
    StrBuf spec;
    spec << request->path << "*";
    AsOf(spec);
    request->AddArg(spec);
    request->CommandRunner(command, 0, nullptr, &pane);
    request->EndCommand();
}
