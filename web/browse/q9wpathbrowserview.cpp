/*
 * Builds the folder page by running server commands one after another into a single q9wFilePane,
 * whose phase tells which part of the listing is due. Body drives it: ListFolders writes the
 * folder rows, PatternSearch or ListByCode the files, Thumbnails the gallery. AddArg gathers the
 * arguments of the next command in call order, so flags must be added ahead of file names. Mode 1
 * shows the depot and mode 0 the client's view; mode 2 reads the folder from disk, and only after
 * CheckClientRoot has placed it under the client's root.
 */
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
#include "web/browse/q9wdiff2pane.h"
#include "web/browse/q9wfilepane.h"
#include "web/framework/q9wclientrootpane.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/framework/treepath.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"

namespace {

// The client policy probe, also noting whether the client exists: the
// form of a client that does not exist yet carries no access or update
// time (its root is only a suggestion).
class ExistingClientProbe : public q9wClientRootPane {
  public:
    using q9wClientRootPane::q9wClientRootPane;
    void StatRecord(StrDict *record) override
    {
        if (!record)
            return;
        // Either field is enough. The answer is set anew by each record, so the last one counts.
        existing = record->GetVar("Access") || record->GetVar("Update");
        q9wClientRootPane::StatRecord(record);
    }
    int existing = 0;
};

// The depots of the server for the details display, which tells the
// files of remote depots apart; it writes nothing.
class q9wDepotPane : public q9wPane {
  public:
    using q9wPane::q9wPane;
    void BeginPane() override {}
    void EndPane() override {}
    // Keeps the names of the depots whose type is not "local". The slash added to a name closes
    // it: "ext/" is no prefix of "ext2/main", while "ext" would be.
    void StatRecord(StrBufDict *record) override
    {
        StrPtr *type = record ? record->GetVar("type") : nullptr;
        StrPtr *name = record ? record->GetVar("name") : nullptr;
        if (type && name && *type != "local")
            depots.push_back(std::string(name->Text()) + "/");
        // Set for a local depot too: it marks that the server answered, not that a depot was kept.
        sawRecord = 1;
    }
    // Only an error before the first record counts as a failure, and ListFolders then leaves the
    // pane's depot list alone. An error after a record does not discard the depots already read.
    void ErrorBox(const char *text, int) override
    {
        if (sawRecord)
            return;
        errorText << text << " ";
        errorSeen = 1;
    }

    std::vector<std::string> depots;
    StrBuf errorText;
    int errorSeen = 0;
    int sawRecord = 0;
};

// Names that differ in case only, such as "Readme" and "README", compare as equal here, so
// std::sort may leave them in either order.
bool LessIgnoringCase(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

} // namespace

// The state's "pb" wins over the routed action, so a page can keep its filter while another action
// is routed. The rest of the view must therefore choose by listCode, not by request->action.
q9wPathBrowserView::q9wPathBrowserView(q9wRequest *r, int action) : q9wView(r)
{
    StrPtr *pb = r->state.GetVar("pb");
    listCode = pb ? atoi(pb->Text()) : action;
    r->SetStateArg("cd", r->path.Text());
    if (r->state.GetVar("cdf"))
        r->SetStateArg("cdf", nullptr);
    // The two switch actions change the mode before Body runs, since nearly every command below
    // picks its flags by it.
    if (action == Ac::SwitchToDepotView || action == Ac::SwitchToClientView) {
        r->SetMode(action == Ac::SwitchToDepotView ? 1 : 0);
        r->SetStateArg("wr", nullptr);
    }
    heading.Set("Files");
    windowTitle.Set(strcmp(r->path.Text(), "//") ? r->path.Text() : "Files");
}

// Files are listed only when the folder step did not stop and viewer mode allows the listing. The
// closing steps stand outside that condition, so a refused folder still gets a complete page. The
// form for comparing two folders replaces the listing altogether.
void q9wPathBrowserView::Body()
{
    if (request->action == Ac::DiffTwoFolders) {
        q9wDiff2FilesPane form(this, request);
        form.BeginPane();
        form.WriteForm();
        form.EndPane();
        return;
    }
    q9wFilePane pane(this, request, listCode);
    // The rows of a folder named in client syntax find their depot files
    // through the folder's place under the client's root.
    if (pane.ClientSyntaxFolder() && !request->clientRoot.Length())
        q9wPasswdTestPane::RunInfo(this, request);
    if (ListFolders(pane) && ViewerMayList()) {
        if (const StrPtr *pattern = request->state.GetVar("pat"))
            PatternSearch(pane, *pattern);
        else
            ListByCode(pane);
        Thumbnails(pane);
    }
    pane.EndPane();
    // Every listing ends closed once, also after an error, a "sync"
    // that found nothing, or a command that did not run.
    pane.holdEnd = 0;
    if (pane.phase != q9wFilePane::Closed)
        pane.CloseListing();
    if (!noPatternText.empty())
        ShowError(noPatternText.c_str());
}

// Looks up the code of the listing rather than the request's action, because "pb" may have
// selected a different one.
int q9wPathBrowserView::ViewerMayList() const
{
    if (!request->viewerMode)
        return 1;
    return ActionHas(listCode, ActionRow::ViewerList);
}

// The 0 of an unknown level fails the tests "> 17", ">= 18" and "> 18" made in this view, so such
// a server gets the commands without the newer flags.
int q9wPathBrowserView::Level() const
{
    const StrPtr *level = request->api->GetProtocol("server2");
    return level ? level->Atoi() : 0;
}

void q9wPathBrowserView::DetailsFlag()
{
    if (!request->noDetailView && Level() > 18)
        request->AddArg(StrRef("-Ol"));
}

void q9wPathBrowserView::ClientFlag(int limit)
{
    if (limit)
        request->AddArg(StrRef("-C"));
}

// Passes no arguments of its own: what the caller added to the request before is the whole
// argument list.
void q9wPathBrowserView::Run(const char *command, q9wFilePane &pane)
{
    request->CommandRunner(command, 0, nullptr, &pane);
    request->EndCommand();
}

void q9wPathBrowserView::PatternSearch(q9wFilePane &pane, const StrPtr &pattern)
{
    if (!pattern.Length()) {
        NoPattern(pane);
        return;
    }
    // A pattern that names its own revision ("*.c@21") is searched at
    // that revision: the as-of point is not added to it a second time.
    bool ownRevision = NamesOwnRevision(pattern);
    StrBuf spec;
    spec << request->path;
    // Leading dots would match across folders, so the search of the folder alone turns them into
    // "*": "...test.c" becomes "*test.c". The search below the folder keeps the pattern as typed.
    if (!strncmp(pattern.Text(), "...", 3))
        spec << "*" << pattern.Text() + 3;
    else
        spec << pattern;
    if (!ownRevision)
        AsOf(spec);
    DetailsFlag();
    ClientFlag(request->mode == 0);
    request->AddArg(spec);
    if (request->state.GetVar("is")) {
        StrBuf below;
        below << request->path << ".../" << pattern;
        if (!ownRevision)
            AsOf(below);
        request->AddArg(below);
        thumbSpec2.Set(below);
    }
    Run("fstat", pane);
    AskThumbnails(spec);
}

// Only notes the spec. The command runs later from Thumbnails, when the file rows are done, so the
// order of this call and the listing's "fstat" does not matter.
void q9wPathBrowserView::AskThumbnails(const StrPtr &spec)
{
    thumbnailsAsked = 1;
    thumbSpec.Set(spec);
}

void q9wPathBrowserView::Thumbnails(q9wFilePane &pane)
{
    if (!thumbnailsAsked || request->mode == 2 || !pane.GalleryShown() || thumbSpec == "//*" ||
        pane.phase != q9wFilePane::ThumbnailPhase)
        return;
    StrBuf spec(thumbSpec);
    if (spec.Length() > 3 && !strcmp(spec.Text() + spec.Length() - 3, "...")) {
        spec.TruncateTo(spec.Length() - 3);
        spec << "*";
    }
    ClientFlag(request->mode != 1);
    request->AddArg(StrRef("-Oaeh"));
    request->AddArg(StrRef("-A"));
    request->AddArg(StrRef("thumb"));
    request->AddArg(spec);
    if (thumbSpec2.Length())
        request->AddArg(thumbSpec2);
    Run("fstat", pane);
}

void q9wPathBrowserView::NoPattern(q9wFilePane &pane)
{
    noPatternText = "No file matching pattern was entered.";
    // The error below the listing says it; no "No files found." too.
    pane.errorShown = 1;
}

// Most filters take two steps: a command whose file names the pane collects, then
// FstatCollectedFiles to turn the names into full rows. For "//depot/a/" the tree is
// "//depot/a/..."; "resolve" and "opened" get it without a revision, since they ask about work in
// progress, while "sync" and "diff" get the as-of point.
void q9wPathBrowserView::ListByCode(q9wFilePane &pane)
{
    StrBuf tree, treeAsOf;
    tree << request->path << "...";
    treeAsOf << tree;
    AsOf(treeAsOf);
    int limit = request->mode != 1;
    switch (listCode) {
    case Ac::FilesMatching:
        NoPattern(pane);
        return;
    case Ac::UnsyncedFiles:
        request->AddArg(StrRef("-n"));
        request->AddArg(treeAsOf);
        Run("sync", pane);
        // The end of "sync" held the listing open for its files.
        if (pane.phase == q9wFilePane::Closed)
            pane.phase = q9wFilePane::FilterPhase;
        if (!pane.collectedFiles.empty())
            AskThumbnails(treeAsOf);
        FstatCollectedFiles(pane, limit);
        return;
    case Ac::UnresolvedFiles:
        // Above level 17 one "fstat" finds the unresolved files and describes them, so no names
        // are collected. An older server needs "resolve -n" first and "fstat" after it.
        if (Level() > 17) {
            DetailsFlag();
            request->AddArg(StrRef("-Ru"));
            request->AddArg(StrRef("-C"));
            request->AddArg(tree);
            Run("fstat", pane);
            AskThumbnails(tree);
            return;
        }
        request->AddArg(StrRef("-n"));
        request->AddArg(tree);
        Run("resolve", pane);
        if (!pane.collectedFiles.empty())
            AskThumbnails(tree);
        FstatCollectedFiles(pane, limit);
        return;
    case Ac::FilesMissingFromWorkspace:
    case Ac::OpenedUnchangedFiles:
    case Ac::ChangedUnopenedFiles: {
        // The server asks about each workspace file (client-CheckFile):
        // the answers may look at files under the client's root only, and
        // without a root there is no workspace file to ask about.
        StrBuf root;
        LearnClientRoot(root);
        if (!root.Length())
            return;
        static const char *const kDiffFlags[] = {"-sd", "-sr", "-se"};
        // The flag is picked by the code's distance from FilesMissingFromWorkspace:
        // OpenedUnchangedFiles, one further, must give "-sr". The three codes have to stay
        // consecutive and in the order of the flags, or the index picks the wrong filter or leaves
        // the array.
        request->AddArg(StrRef(kDiffFlags[listCode - Ac::FilesMissingFromWorkspace]));
        request->AddArg(treeAsOf);
        // The client path is in force for this "diff" only; it is replaced right after, before
        // "fstat" runs.
        request->api->SetClientPath(root.Text());
        Run("diff", pane);
        request->api->SetClientPath("");
        if (listCode == Ac::OpenedUnchangedFiles || !pane.collectedFiles.empty())
            AskThumbnails(treeAsOf);
        FstatCollectedFiles(pane, limit);
        return;
    }
    case Ac::OpenedFilesAllClients:
        request->AddArg(StrRef("-a"));
        request->AddArg(tree);
        Run("opened", pane);
        if (!pane.collectedFiles.empty())
            AskThumbnails(tree);
        // No "-C" here: files opened by other clients need not be mapped by this one, and the
        // limit would drop them.
        FstatCollectedFiles(pane, 0);
        return;
    default:
        ListPlain(pane);
        return;
    }
}

void q9wPathBrowserView::ListPlain(q9wFilePane &pane)
{
    int limit = request->mode != 1;
    if (!request->poHide && !request->viewerMode && pane.phase == q9wFilePane::FilterPhase) {
        // The opened files in subfolders, shown under their folder rows.
        StrBuf below;
        below << request->path << "*/...";
        AsOf(below);
        DetailsFlag();
        ClientFlag(limit);
        request->AddArg(StrRef("-W"));
        request->AddArg(below);
        Run("fstat", pane);
    }
    // Tested again because the command above ran into the pane and may have changed its phase.
    if (pane.phase != q9wFilePane::FilesPhase)
        return;
    if (request->mode == 2) {
        ListWorkspaceFolder(pane, 1);
        return;
    }
    DetailsFlag();
    ClientFlag(limit);
    RunOnFolder("fstat", pane);
    StrBuf spec;
    spec << request->path << "*";
    AsOf(spec);
    AskThumbnails(spec);
}

void q9wPathBrowserView::FstatCollectedFiles(q9wFilePane &pane, int limitToClient)
{
    // Without the test for no names, "fstat" would be sent without a file argument.
    if (pane.collectedFiles.empty() || pane.phase == q9wFilePane::Stopped)
        return;
    DetailsFlag();
    ClientFlag(limitToClient);
    for (const std::string &name : pane.collectedFiles)
        request->AddArg(StrRef(name.c_str()));
    Run("fstat", pane);
}

// Leaves root empty unless the server returned a record, the root broke no rule, and the client
// exists. Callers take an empty root as a refusal, so each failure here ends in listing nothing.
void q9wPathBrowserView::LearnClientRoot(StrBuf &root)
{
    root.Clear();
    ExistingClientProbe policy(this, request);
    // The runner takes an array of writable char pointers, which a string literal cannot supply.
    char dashO[] = "-o";
    char *argv[] = {dashO};
    request->CommandRunner("client", 1, argv, &policy);
    request->EndCommand();
    if (!policy.recordSeen || policy.violation || !policy.existing)
        return;
    // Only a full path is a root: "null" or a relative text names none.
    if (policy.root.Length() && policy.root[0] == '/')
        root.Set(policy.root);
}

// Asks the server once and keeps the answer, as the folder and file steps of mode 2 both need it.
// It holds for the request's path and client as they were at the first call.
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
    // "/ws/src/" becomes "/ws/src". The loop stops at one character, so "/" itself is not cut to
    // nothing.
    while (path.Length() > 1 && path[path.Length() - 1] == '/')
        path.TruncateTo(path.Length() - 1);
    path.Terminate();
    std::unique_ptr<FileSys> folder(FileSys::Create(TypeText));
    folder->SetPath(path);
    return folder->IsUnderRoot(root);
}

// A folder that cannot be read leaves names as they were, which the callers treat like an empty
// folder.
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
    // The check comes before any read of the disk, so a path outside the root shows not even its
    // entry names.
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
        // Each folder goes to the pane as a record with a "dir" field, in place of the output of a
        // "dirs" command.
        StrBufDict record;
        record.SetVar("dir", *full);
        pane.StatRecord(&record);
    }
    // No command ran that would end this part of the listing, so the pane is told directly.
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
    std::vector<std::string> kept;
    for (const std::string &name : names) {
        full->SetFromLocal(request->path, StrRef(name.c_str()));
        entry->SetPath(*full);
        if (entry->Stat() & StatDir)
            continue;
        // Done at the first file only: a folder without files needs no connection. The connection
        // must precede Level, which reads what the server announced, and the flags must precede
        // the first name. From here on count only tells that a file was found; it does not go
        // above 1.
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
            escape = Level() >= 18;
            DetailsFlag();
            ClientFlag(1);
            count = 1;
        }
        if (escape) {
            q9wStrBuf text;
            text.EscapeSpecial(*full);
            request->AddArg(text);
            pane.namesEscaped = 1;
            // The names are kept just as they were sent, since the thumbnail command needs the
            // same arguments a second time.
            kept.push_back(text.Text());
        } else {
            request->AddArg(*full);
            kept.push_back(full->Text());
        }
    }
    if (!count) {
        pane.BeginPane();
        pane.EndPane();
        return 0;
    }
    request->CommandRunner("fstat", 0, nullptr, &pane);
    request->EndCommand();
    if (pane.GalleryShown() && pane.phase == q9wFilePane::ThumbnailPhase) {
        request->AddArg(StrRef("-Oae"));
        request->AddArg(StrRef("-A"));
        request->AddArg(StrRef("thumb"));
        for (const std::string &text : kept)
            request->AddArg(StrRef(text.c_str()));
        request->CommandRunner("fstat", 0, nullptr, &pane);
        request->EndCommand();
    }
    return 1;
}

// A "sr" in the query hides the state's even when it is empty, and an empty one adds no revision.
// The state's value is thus used only when the query has none at all.
void q9wPathBrowserView::AsOf(StrBuf &out)
{
    StrPtr *rev = request->query.GetVar("rev1");
    StrPtr *sr = request->query.GetVar("sr");
    if (!sr)
        sr = request->state.GetVar("sr");
    AddRevision(out, rev && rev->Length() ? rev : nullptr, nullptr,
                sr && sr->Length() ? sr : nullptr, nullptr);
}

// At the depot root the pane itself receives the "depots" output, so the separate run for the
// details display is left out there. Should that run fail, the listing goes on without telling
// remote depots apart.
int q9wPathBrowserView::ListFolders(q9wFilePane &pane)
{
    if (!request->noDetailView && !(pane.AtRoot() && request->mode != 2)) {
        q9wDepotPane depots(this, request);
        request->CommandRunner("depots", 0, nullptr, &depots);
        request->EndCommand();
        if (!depots.stopped && !depots.errorSeen)
            pane.nonLocalDepots = depots.depots;
    }
    if (request->mode == 2) {
        // The count of folders is ignored: a folder without subfolders may still hold files, and
        // only a stopped pane ends the listing.
        ListWorkspaceFolder(pane, 0);
        return !pane.stopped;
    }
    if (pane.AtRoot()) {
        Run("depots", pane);
        if (pane.stopped)
            return 0;
        if (pane.phase != q9wFilePane::MappingPhase)
            return 1;
        for (const std::string &name : pane.depotNames) {
            StrBuf arg;
            arg << "//" << name.c_str() << "...";
            request->AddArg(arg);
        }
        Run("where", pane);
        return !pane.stopped;
    }
    ClientFlag(request->mode == 0);
    // "-D" also lists folders whose files are all deleted.
    if (!request->hideDeleted)
        request->AddArg(StrRef("-D"));
    RunOnFolder("dirs", pane);
    return !pane.stopped;
}

// "*" does not cross a slash, so the command sees only the folder's direct entries. Flags added by
// the caller stay ahead of the spec, which is added last.
void q9wPathBrowserView::RunOnFolder(const char *command, q9wFilePane &pane)
{
    StrBuf spec;
    spec << request->path << "*";
    AsOf(spec);
    request->AddArg(spec);
    request->CommandRunner(command, 0, nullptr, &pane);
    request->EndCommand();
}
