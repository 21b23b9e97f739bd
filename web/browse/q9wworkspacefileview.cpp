/*
 * Serves one workspace file from this host's disk. Display asks "info" for the client root, turns
 * the request path into a local path, and hands that to q9wWorkspacePath::Judge, whose verdict
 * picks between an error page, the symlink text and the file's bytes. A depot path takes one more
 * step: q9wFstatPane collects the client file that "fstat" names. The two commands run one after
 * the other, each closed by EndCommand before its result is read.
 */
#include "web/browse/q9wworkspacefileview.h"

#include <string.h>

#include "web/browse/q9wmimecontentview.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/framework/q9wworkspacepath.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"

namespace {

const char kSymlink[] = "A Symlink may not be viewed by a remote browser.";

// path begins with root and "/" follows it, and holds no "..".
int UnderRootText(const StrBuf &root, const StrPtr &path)
{
    // The slash test keeps sibling folders out: root "/ws" accepts "/ws/a.c" but not "/wsx/a.c".
    // An empty root matches nothing.
    return root.Length() && !strncmp(path.Text(), root.Text(), root.Length()) &&
           path.Text()[root.Length()] == '/' && !strstr(path.Text(), "..");
}

} // namespace

// --- q9wFstatPane ---

q9wFstatPane::q9wFstatPane(q9wView *v, q9wRequest *r) : q9wPane(v, r) {}
q9wFstatPane::~q9wFstatPane() = default;
void q9wFstatPane::BeginPane() {}
void q9wFstatPane::EndPane() {}

void q9wFstatPane::StatRecord(StrBufDict *record)
{
    // Later records are ignored, so both paths come from the same record.
    if (recordSeen || !record)
        return;
    recordSeen = 1;
    if (StrPtr *d = record->GetVar("depotFile"))
        depotFile.Set(*d);
    if (StrPtr *c = record->GetVar("clientFile"))
        clientFile.Set(*c);
}

void q9wFstatPane::ErrorBox(const char *text, int)
{
    if (recordSeen)
        return;
    errorText << text << " ";
    hasError = 1;
}

// --- the view ---

q9wWorkspaceFileView::q9wWorkspaceFileView(q9wRequest *r) : q9wView(r) {}

void q9wWorkspaceFileView::MenuPane() {}

void q9wWorkspaceFileView::InvalidPath()
{
    // A complete answer: a browser takes bytes without a head for an
    // invalid response.
    q9wHtml head;
    head.StatusLine(200).ContentType("text/html", 0, q9wHtml::kPageCharset);
    head << "X-Content-Type-Options: nosniff\r\n\r\n";
    request->WriteOrCapture(head);
    q9wStrBuf text;
    text << "<font color=\"#FF0000\">Invalid file path: ";
    // The path comes from the request, so it must be escaped before it stands in the page.
    text.HtmlEscape(request->path, request->unicode, 0);
    text << "</font>";
    request->WriteOrCapture(text);
}

void q9wWorkspaceFileView::Display()
{
    const char *relative = request->path.Text();
    while (*relative == '/')
        ++relative;

    q9wPasswdTestPane probe(this, request);
    request->CommandRunner("info", 0, nullptr, &probe);
    request->EndCommand();
    // Trailing slashes go because UnderRootText expects the slash right after the root: "/ws/"
    // becomes "/ws", while "/" alone stays.
    StrBuf root(probe.clientRoot);
    while (root.Length() > 1 && root[root.Length() - 1] == '/')
        root.TruncateTo(root.Length() - 1);
    request->clientRoot.Set(root);

    StrBuf local;
    if (request->action == Ac::WorkspaceFile) {
        local << root << "/" << relative;
    } else if (UnderRootText(root, StrRef(relative))) {
        // A root such as "C:/ws" matches only once the leading slashes are gone; one beginning
        // with a slash needs the path as given, tried next.
        local.Set(relative);
    } else if (UnderRootText(root, request->path)) {
        local.Set(request->path);
    } else {
        q9wFstatPane fstat(this, request);
        request->AddArg(StrRef("-C"));
        request->AddArg(request->path);
        request->CommandRunner("fstat", 0, nullptr, &fstat);
        request->EndCommand();
        // Without a record clientFile stays empty, which fails this test too.
        if (!UnderRootText(root, fstat.clientFile)) {
            InvalidPath();
            return;
        }
        local.Set(fstat.clientFile);
    }
    // The path joined for WorkspaceFile has not passed UnderRootText, so ".." is refused here,
    // even inside a name like "a..b".
    if (strstr(local.Text(), "..")) {
        InvalidPath();
        return;
    }
    q9wWorkspacePath::Verdict verdict = q9wWorkspacePath::Judge(request, root, local);
    q9wMimeContentPane pane(this, request);
    if (verdict == q9wWorkspacePath::Outside) {
        if (!pane.OutsidePage(root, local, request->path))
            InvalidPath();
        return;
    }
    if (verdict == q9wWorkspacePath::ThroughLink) {
        pane.WriteContentHeader(0, 1, 1);
        pane.TextOutput(kSymlink);
        return;
    }
    pane.SendLocalFile(local, 1);
    if (pane.readFailed)
        pane.UnreadablePage(request->path);
}
