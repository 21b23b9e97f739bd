/*
 * Draws the page of one file by running commands through the request and letting pane objects turn
 * the replies into HTML. Body works out the server level, refuses unsuitable requests, then runs
 * one "fstat" into a status pane; what that pane found out about the file steers Follow, which
 * picks the rest of the page by action code. Arguments are queued on the request just before the
 * command that uses them, and a command is ended before the next begins. FstatHelper stands apart:
 * it asks the client API directly and serves the launch of the local editor.
 */
#include "web/browse/q9wfilebrowserview.h"

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "client/clientapi.h"
#include "support/strdict.h"
#include "sys/charset/charsetapi.h"
#include "sys/charset/charsetcvt.h"
#include "sys/commandrunner.h"
#include "sys/enviro.h"
#include "sys/files/filesys.h"
#include "web/browse/q9wfilebrowserpane.h"
#include "web/browse/q9whistorypages.h"
#include "web/browse/q9wprintpane.h"
#include "web/framework/q9wclientrootpane.h"
#include "web/framework/q9wcmdpane.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/operations/q9weditlocalpane.h"
#include "web/operations/q9wresolveiaprocessorview.h"
#include "web/server/actioncodes.h"
#include "web/server/actiontexts.h"
#include "web/server/charsetsearch.h"
#include "web/server/q9worigin.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

const char kRemoteEditorNote[] =
    "\"Open workspace file in editor\" is not available unless the browser and Q9Web are "
    "hosted on the same machine;<br>running \"Edit workspace file in browser\" instead.<br>";

// FstatHelper drops every field not named here, so a new getter needs its field added to this list
// first.
const char *const kFstatFieldNames[] = {
    "clientFile", "depotFile", "headAction", "headChange", "headRev",  "headType",  "headTime",
    "haveRev",    "action",    "change",     "unresolved", "otherOpen", "otherLock", "ourLock",
};

// Base types without modifiers. GetFile hands these numbers to FileSys::Create, so they have to
// stay numbers it understands. The executable forms lie 256 above the plain ones: 1 and 257 for
// text, 2 and 258 for binary.
const struct {
    const char *name;
    int code;
} kFstatHeadTypes[] = {
    {"text", 1},         {"xtext", 257},   {"binary", 2},     {"xbinary", 258}, {"apple", 514},
    {"ubinary", 1026},   {"symlink", 6},   {"resource", 7},   {"special", 8},   {"directory", 5},
    {"missing", 9},      {"unreadable", 10}, {"empty", 11},
};

} // namespace

int IsMultiFilePath(const char *path) { return strchr(path, '*') || strstr(path, "..."); }

// The result is a command line and may hold several words, as "xterm -e vi" does;
// LaunchLocalEditor splits it at the blanks.
const char *LocalEditorCommand(Enviro &enviro)
{
    if (const char *e = enviro.Get("Q9EDITOR"))
        return e;
    if (const char *e = enviro.Get("EDITOR"))
        return e;
    return enviro.Get("DISPLAY") ? "xterm -e vi" : "vi";
}

// --- FstatHelper ---

FstatHelper::FstatHelper(const StrPtr &p, ClientApi *a) : api(a), path(p) {}

// Both pointers may still be null, which delete accepts. The API and the path are not owned; the
// path is held by reference and has to outlive the helper.
FstatHelper::~FstatHelper()
{
    delete fields;
    delete file;
}

// A failed "fstat" shows itself only through missing fields: no action, no client file and head
// type 10.
void FstatHelper::HandleError(Error *) {}

void FstatHelper::CommandDone() {}

void FstatHelper::OutputFstatInfo(StrDict *record)
{
    // The fields are copied because the getters read them after the command has ended.
    StrBufDict *kept = new StrBufDict;
    for (const char *name : kFstatFieldNames)
        if (StrPtr *v = record->GetVar(name))
            kept->SetVar(name, v->Text());
    delete fields;
    fields = kept;
}

StrDict *FstatHelper::Fetch()
{
    // The flag matters when no record came: fields is still null then, and without it each getter
    // would send the command again.
    if (!fields && !fetched) {
        fetched = 1;
        StrBuf arg(path);
        char *argv[] = {arg.Text()};
        api->SetArgv(1, argv);
        api->Run("fstat", this);
    }
    return fields;
}

// Null means either no record or a record without an action, that is, a file not opened here. The
// text belongs to the kept fields and lives no longer than the helper.
const char *FstatHelper::GetAction()
{
    StrDict *f = Fetch();
    StrPtr *v = f ? f->GetVar("action") : nullptr;
    return v ? v->Text() : nullptr;
}

const char *FstatHelper::GetClientFile()
{
    StrDict *f = Fetch();
    StrPtr *v = f ? f->GetVar("clientFile") : nullptr;
    return v ? v->Text() : nullptr;
}

int FstatHelper::HeadTypeCode()
{
    StrDict *f = Fetch();
    StrPtr *type = f ? f->GetVar("headType") : nullptr;
    return HeadTypeCodeOf(type ? type->Text() : nullptr);
}

int FstatHelper::HeadTypeCodeOf(const char *type)
{
    if (!type)
        return 10;
    // The base type decides; its modifiers ("+x", "+k", ...) do not make
    // a file text or binary.
    std::string base(type);
    // Without a "+" find returns npos and substr keeps the whole name. "text+x" becomes "text" and
    // gives 1.
    base = base.substr(0, base.find('+'));
    // The table goes first because the search for "text" below would also match "xtext" and turn
    // its 257 into 1.
    for (const auto &t : kFstatHeadTypes)
        if (base == t.name)
            return t.code;
    // Other text kinds ("ktext", "unicode", "utf16", ...) are text; a
    // type nobody knows is not taken for text.
    if (base.find("text") != std::string::npos || base == "unicode" || base == "utf8" ||
        base == "utf16")
        return 1;
    return 2;
}

// True for a missing record, a missing head type and the listed type "unreadable", which share the
// number 10.
int FstatHelper::HasNoHeadType() { return HeadTypeCode() == 10; }

int FstatHelper::IsTextType()
{
    int code = HeadTypeCode();
    return code == 1 || code == 17 || code == 257 || code == 4097 || code == 4353;
}

// The object is created on the first call and reused; the helper keeps ownership, so callers must
// not delete it.
FileSys *FstatHelper::GetFile()
{
    const char *client = GetClientFile();
    if (!client)
        return nullptr;
    if (!file) {
        file = FileSys::Create(HeadTypeCode());
        file->SetPath(StrRef(client));
    }
    return file;
}

// --- the page ---

q9wFileBrowserView::q9wFileBrowserView(q9wRequest *r, int action) : q9wView(r), ac(action)
{
    isFile = 1;
    r->SetStateArg("cdf", r->path.Text());
    heading.Set("Files");
    windowTitle.Set(r->path.Text());
}

q9wFileBrowserView::~q9wFileBrowserView() = default;

void q9wFileBrowserView::MenuPane() { WriteMenuBar(HelpTopic(ac)); }

const char *q9wFileBrowserView::HelpTopic(int code)
{
    // The diffs (two revisions, a revision and the workspace file, two
    // files) and the annotated text.
    return ActionHas(code, ActionRow::Comparing) ? "diffing" : "filebrowser";
}

void q9wFileBrowserView::ShowAfterCommand(q9wRequest *request, q9wView &command, int action,
                                          int keepPreview, int revisionAdded)
{
    // Follow shows captured output only when this flag is off, so it has to be cleared before the
    // file page is displayed.
    request->capture = 1;
    command.Body();
    request->capture = 0;
    if (revisionAdded) {
        // Cuts at the last "#": "//depot/a.c#3" becomes "//depot/a.c". This comes before the new
        // view is built, as its constructor copies the path into the title and the state.
        const char *hash = strrchr(request->path.Text(), '#');
        if (hash)
            request->path.TruncateTo((int)(hash - request->path.Text()));
    }
    std::unique_ptr<q9wFileBrowserView> file(new q9wFileBrowserView(request, action));
    if (keepPreview)
        file->preview = command.preview;
    file->Display();
}

// Runs "info" only when the client root or the level is still unknown, and stores the root on the
// request so that a later view need not ask for it. A level that stays unknown is 0, which fails
// every level test: Body adds no gated option and the annotated pages are refused.
int q9wFileBrowserView::LearnServerLevel()
{
    clientRoot.Set(request->clientRoot);
    const StrPtr *level = request->api->GetProtocol("server2");
    if (!clientRoot.Length() || !level) {
        q9wPasswdTestPane probe(this, request);
        request->CommandRunner("info", 0, nullptr, &probe);
        request->EndCommand();
        clientRoot.Set(probe.clientRoot);
        request->clientRoot.Set(probe.clientRoot);
        level = request->api->GetProtocol("server2");
    }
    return level ? level->Atoi() : 0;
}

void q9wFileBrowserView::Body()
{
    serverLevel = LearnServerLevel();
    q9wFileBrowserPane pane(this, request, clientRoot);
    // Starts with the action's name and is cleared when no rule applies, so its length alone tells
    // whether to refuse.
    q9wStrBuf refusal;
    refusal << ActionMenuText(request->action);
    if (IsMultiFilePath(request->path.Text())) {
        refusal << " not available for multiple files.";
    } else if ((request->action == Ac::EditWorkspaceFile ||
                request->action == Ac::UploadFileToWorkspace) &&
               !request->viewerMode && request->noAuth) {
        refusal << " not available with -a command line flag.";
    } else {
        refusal.Clear();
    }
    if (refusal.Length()) {
        pane.ErrorBox(refusal.Text(), 1);
        pane.EndPane();
        return;
    }

    StrPtr *sr = AsOf();
    StrPtr *sr2 = request->query.GetVar("sr2");
    statusPath.Set(request->path);
    // The detailed annotate pages show the status as of the second revision. With sr 100 and sr2
    // 200 they ask for "path@200", other actions for "path@100"; sr2 without sr adds nothing.
    if (sr && sr2 &&
        (ac == Ac::AnnotatedWithDetails || ac == Ac::AnnotatedWithDetailsAndDeletedLines))
        statusPath << "@" << *sr2;
    else if (sr)
        statusPath << "@" << *sr;

    if (request->mode != 1)
        request->AddArg(StrRef("-C"));
    // The options from here on depend on the server level. At level 19 "-P" and "-Ol" are sent but
    // not the thumbnail group, which needs at least 20.
    if (serverLevel > 12)
        request->AddArg(StrRef("-P"));
    if (request->action == Ac::RevisionHistory && serverLevel > 19 && !request->noThumbView) {
        request->AddArg(StrRef("-Odae"));
        request->AddArg(StrRef("-A"));
        request->AddArg(StrRef("thumb"));
    }
    if (serverLevel > 18)
        request->AddArg(StrRef("-Ol"));
    // The path goes last, after all options.
    request->AddArg(statusPath);
    request->CommandRunner("fstat", 0, nullptr, &pane);
    request->EndCommand();
    if (pane.stopped || request->Ended())
        return;

    // Only the "fstat" just run can tell that the file is not in the depot. There is no history to
    // list then, and FileState leaves the page at its status block.
    if (ac == Ac::RevisionHistory && request->mode == 2 && !pane.inDepot)
        ac = Ac::FileState;
    // Both codes change, so the request goes through the same tests in Follow as a direct edit;
    // remoteEditor makes the form explain the switch.
    if (ac == Ac::OpenWorkspaceFileInEditor && !EditorAllowed()) {
        ac = Ac::EditWorkspaceFile;
        request->action = Ac::EditWorkspaceFile;
        remoteEditor = 1;
    }
    Follow(pane);
    pane.EndPane();
}

StrPtr *q9wFileBrowserView::AsOf()
{
    StrPtr *sr = request->query.GetVar("sr");
    return sr ? sr : request->state.GetVar("sr");
}

void q9wFileBrowserView::PrintText()
{
    // The text of the revision the status block names.
    StrBuf textPath(request->path);
    // An explicit revision wins: rev1 3 with sr 100 prints "path#3", sr alone prints "path@100",
    // and with neither the bare path is used.
    StrPtr *sr = AsOf();
    if (StrPtr *rev1 = request->query.GetVar("rev1"))
        textPath << "#" << *rev1;
    else if (sr)
        textPath << "@" << *sr;
    q9wPrintPane text(this, request);
    text.columns = q9wCmdPane::kFilePageColumns;
    request->AddArg(StrRef("-q"));
    request->AddArg(textPath);
    request->CommandRunner("print", 0, nullptr, &text);
    request->EndCommand();
}

// The pane gets the file through an "fstat" record, not "print". No revision is added, since the
// workspace holds just one copy.
void q9wFileBrowserView::ReadLocalText()
{
    q9wReadLocalPane text(this, request);
    text.columns = q9wCmdPane::kFilePageColumns;
    request->AddArg(request->path);
    request->CommandRunner("fstat", 0, nullptr, &text);
    request->EndCommand();
}

void q9wFileBrowserView::NonTextMessage(q9wFileBrowserPane &pane)
{
    pane.ErrorBox(pane.hasHeadType ? "&nbsp; Operation not allowed on non-text file"
                                   : "&nbsp; Operation not allowed on this file",
                  0);
}

// Needs the pane already filled by Body's "fstat". Captured results and diff pages are sorted out
// by the action table first; codes the switch does not list end in the revision history.
void q9wFileBrowserView::Follow(q9wFileBrowserPane &pane)
{
    StrPtr *rev1 = request->query.GetVar("rev1");
    if (ActionHas(ac, ActionRow::Captured)) {
        if (request->capture || !request->captured.Length())
            return;
        // Taken over and cleared before sending, so the result appears once.
        StrBuf result(request->captured);
        request->captured.Clear();
        Send(result);
        return;
    }
    if (ActionHas(ac, ActionRow::DiffPage)) {
        q9wHistoryPages(this, request, pane, serverLevel).Diff(ac);
        return;
    }
    switch (ac) {
    case Ac::FileState:
        return;
    case Ac::ViewFileRevisionText:
        // A revision named in the query is printed even if the pane found the file not viewable.
        if (rev1 || pane.viewable)
            PrintText();
        else if (request->SecurityOn(Sec::LinksToFiles))
            pane.ErrorBox(pane.hasHeadType ? "&nbsp; Use the links above to view this non-text file"
                                           : "&nbsp; Use the links above to view this file",
                          0);
        else
            NonTextMessage(pane);
        return;
    case Ac::ViewWorkspaceFileText:
        if (pane.viewable)
            ReadLocalText();
        else
            NonTextMessage(pane);
        return;
    case Ac::OpenWorkspaceFileInEditor:
        LaunchLocalEditor(statusPath);
        return;
    case Ac::ViewAnnotatedFileText:
    case Ac::AnnotatedWithDeletedLines:
    case Ac::AnnotatedWithDetails:
    case Ac::AnnotatedWithDetailsAndDeletedLines:
        if (serverLevel <= 13)
            pane.ErrorBox("Command not supported by pre-2002.2 servers.", 1);
        else if (!rev1 && !pane.viewable)
            NonTextMessage(pane);
        else
            q9wHistoryPages(this, request, pane, serverLevel).Annotate(ac);
        return;
    case Ac::EditWorkspaceFile:
    case Ac::SaveWorkspaceFile:
    case Ac::UploadFileToWorkspace:
    case Ac::SaveUploadedFile: {
        // Upload skips the viewable test, so non-text files can be uploaded but not edited in the
        // browser.
        int edit = ac == Ac::EditWorkspaceFile || ac == Ac::SaveWorkspaceFile;
        if (edit && !pane.viewable) {
            NonTextMessage(pane);
            return;
        }
        // With no open file the page offers a link that opens this path for edit, and stops before
        // the client is queried.
        if (!pane.editOpenCount) {
            StrBuf object, url;
            request->StateLink(object, nullptr, "path", request->path.Text());
            q9wURL::MakeURL(url, object.Text(), Ac::OpenFileForEdit, nullptr, request->unicode);
            q9wStrBuf text;
            text << "<div class=\"fNormal\">&nbsp; You must <a href=\"";
            text.HtmlLinkAttribute(url);
            text << "\">open the file for edit</a>"
                 << (edit ? " before you can edit the workspace file in your browser.</div>"
                          : " before you can upload to your workspace.</div>");
            pane.ErrorBox(text.Text(), 0);
            return;
        }
        if (!ClientChecks(pane, edit))
            return;
        // Queued only after ClientChecks has finished its own "client" command, so the path goes
        // to the "fstat" below.
        request->AddArg(request->path);
        if (edit) {
            q9wEditLocalPane form(this, request);
            form.note = remoteEditor ? kRemoteEditorNote : nullptr;
            request->CommandRunner("fstat", 0, nullptr, &form);
        } else {
            q9wUploadLocalPane form(this, request);
            request->CommandRunner("fstat", 0, nullptr, &form);
        }
        request->EndCommand();
        return;
    }
    case Ac::ResolveInBrowser: {
        q9wResolveIAendPane end(this, request, mergeStatus);
        request->AddArg(request->path);
        request->CommandRunner("fstat", 0, nullptr, &end);
        request->EndCommand();
        return;
    }
    case Ac::DiffTwoDepotFiles:
        q9wHistoryPages(this, request, pane, serverLevel).Diff2Form();
        return;
    default:
        q9wHistoryPages(this, request, pane, serverLevel).History(ac);
        return;
    }
}

// A locked client stops everybody. The owner and host rules come last and are skipped for a
// browser on this host or when the settings admit all clients.
int q9wFileBrowserView::ClientChecks(q9wFileBrowserPane &pane, int edit)
{
    q9wClientRootPane client(this, request);
    // An array because the argument list takes writable char pointers, which a string literal
    // cannot give.
    char o[] = "-o";
    char *argv[] = {o};
    request->CommandRunner("client", 1, argv, &client);
    request->EndCommand();
    if (client.locked) {
        pane.ErrorBox(edit ? "&nbsp;Locked client may only be used by its owner"
                           : "Locked client may only be used by its owner",
                      0);
        return 0;
    }
    if (edit && client.violation) {
        // The probe's message is HTML made of escaped server texts.
        pane.ErrorBox(client.message.Text(), 0);
        return 0;
    }
    if (request->SecurityOn(Sec::AllClients) || request->IsLocal())
        return 1;
    // A client of another user is refused; one without an owner passes only if the settings allow
    // unowned clients.
    if (client.owner != request->api->GetUser() &&
        !(request->SecurityOn(Sec::UnownedClients) && !client.owner.Length())) {
        pane.ErrorBox("&nbsp;Client may only be used by its owner", 0);
        return 0;
    }
    if (!client.host.Length() && !request->SecurityOn(Sec::HostlessClients)) {
        pane.ErrorBox("&nbsp;Clients without a Host may not be used", 0);
        return 0;
    }
    return 1;
}

// Both tests count: a browser on this host can also send requests that begin on another site's
// page.
int q9wFileBrowserView::EditorAllowed()
{
    return request->IsLocal() && q9wOrigin::SameOrigin(request);
}

void q9wFileBrowserView::EditorMessage(const char *text)
{
    request->WriteOrCapture(StrRef("&nbsp;"));
    ShowError(text);
}

void q9wFileBrowserView::LaunchLocalEditor(const StrBuf &path)
{
    // Tested again here because the method is public and can be called without going through Body.
    if (!EditorAllowed())
        return;
    FstatHelper helper(path, request->api);
    Enviro enviro;
    // Has to come before LocalEditorCommand, so that an editor named in the configuration file is
    // found.
    enviro.Config(request->api->GetCwd());
    StrBuf message;
    // A file without a head type, such as one never submitted, may be opened; a binary one (2)
    // stops here.
    if (!helper.IsTextType() && !helper.HasNoHeadType()) {
        message << "File: " << path << " is not a text file.";
        EditorMessage(message.Text());
        return;
    }
    StrBuf name;
    if (const char *client = helper.GetClientFile()) {
        name.Set(client);
    } else if (request->mode == 2) {
        name.Set(request->path);
    } else {
        message << "File: " << path << " could not be found on your client workspace.";
        EditorMessage(message.Text());
        return;
    }
    // Names are UTF-8 here, while the editor needs the client's character set. If there is no
    // converter or the conversion fails, the name stays as it was.
    if (request->unicode) {
        int to = CharSetApi::Lookup(request->api->GetCharset().Text());
        CharSetCvt *cvt = to > 0 ? CharSetCvt::Create(CharSetApi::UTF_8, to) : nullptr;
        char *converted = cvt ? ConvertCString(cvt, name.Text()) : nullptr;
        if (converted)
            name.Set(converted);
        delete[] converted;
        delete cvt;
    }

    // The configured words, then the name as one argument: no shell reads
    // any of it.
    CommandArgv command;
    std::string words(LocalEditorCommand(enviro));
    // For "xterm -e vi" the blanks at 5 and 8 give "xterm", "-e" and "vi". Repeated blanks make
    // end equal to at and add no empty argument. Quotes have no special meaning, so a program path
    // containing a blank is split too.
    for (size_t at = 0; at < words.size();) {
        size_t end = words.find(' ', at);
        if (end == std::string::npos)
            end = words.size();
        if (end > at)
            command.AddArg(words.substr(at, end - at).c_str());
        at = end + 1;
    }
    command.AddArg(name);
    CommandRunner runner;
    Error e;
    runner.RunInWindow(command, &e);

    // The file should be on disk when it is not opened or is opened for edit. For other actions,
    // such as "delete", its absence is normal and brings no warning.
    const char *action = helper.GetAction();
    FileSys *file = helper.GetFile();
    if ((!action || !strcmp(action, "edit")) && file && !(file->Stat() & StatExists))
        EditorMessage("Warning: This file does not exist on the local system where Q9Web is "
                      "running.");
}
