/*
 * Writes two forms. The submit selection is spread over BeginPane, StatRecord and EndPane, with
 * shown and ended keeping its head and its end from being written twice; q9wMatchPane writes its
 * whole form in one StatRecord call. Both escape the request's path before showing it as page
 * text.
 */
#include "web/operations/q9wsubmitdefpane.h"

#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

q9wSubmitDefPane::q9wSubmitDefPane(q9wView *v, q9wRequest *r, int file)
    : q9wOpFormPane(v, r), isFile(file)
{
}

q9wSubmitDefPane::~q9wSubmitDefPane() = default;

void q9wSubmitDefPane::FormAction(StrBuf *out)
{
    StrBuf object;
    request->StateLink(object, nullptr, "path", "/");
    out->Clear();
    q9wURL::MakeURL(*out, object.Text(), Ac::Submit, nullptr, request->unicode);
}

void q9wSubmitDefPane::BeginPane()
{
    if (shown)
        return;
    shown = 1;
    StrBuf action;
    FormAction(&action);
    Marker("BEGIN SUBMITDEF PANE");
    FormHeader("Select files to submit:", action.Text(), nullptr);
    // Path has to be a folder even when the request names one file, since the folder choice is
    // offered beside the file; for a file, FolderPart derives it from the request's path.
    StrBuf folder(request->path);
    if (isFile)
        q9wURL::FolderPart(folder, request->path.Text(), 1, request->action);
    HiddenField(0, "Path", folder.Text());
    FilesInDirRow(1, 1, folder.Text(), "All opened files", 0);
}

void q9wSubmitDefPane::StatRecord(StrBufDict *)
{
    // In a folder the records add nothing, as the choice written by BeginPane already covers them.
    // For one file the row shows the escaped path, while the hidden File field is given the plain
    // one.
    if (!isFile)
        return;
    q9wStrBuf path;
    path.HtmlEscape(request->path, request->unicode, 0);
    RadioRow(1, 0, "Files", "file", path.Text(), 1, 1, "Filesfile", nullptr);
    HiddenField(1, "File", request->path.Text());
}

void q9wSubmitDefPane::EndPane()
{
    if (ended)
        return;
    ended = 1;
    // Makes sure the form has been opened before its end is written, even if nothing opened it
    // earlier; shown turns a second call into a no-op.
    BeginPane();
    Send(StrRef("<tr><td></td><td colspan=\"2\">"));
    Button("submitFiles", "Continue");
    CheckOptionRow(1);
    FormClose();
    Marker("END SUBMITDEF PANE");
}

void q9wSubmitDefPane::ErrorBox(const char *text, int escape) { ErrorRows(text, escape); }

q9wMatchPane::q9wMatchPane(q9wView *v, q9wRequest *r) : q9wSpecPane(v, r, 1) {}

q9wMatchPane::~q9wMatchPane() = default;

void q9wMatchPane::FormAction(StrBuf *out) { FormUrl(Ac::FindFilesPost, nullptr, 1, out); }

void q9wMatchPane::StatRecord(StrBufDict *record)
{
    if (record)
        return;
    StrBuf action;
    FormAction(&action);
    q9wStrBuf path;
    path.HtmlEscape(request->path, request->unicode, 0);
    q9wHtml h;
    h.Comment("BEGIN MATCH PANE");
    h.Tr().Td().Form(action.Text()).Dl();
    h.Dt().Text("Command:", "b");
    h.Dd().SubmitButton(nullptr, "Files matching");
    h.Dt().Text("Files:", "b");
    h.Dd() << "Files matching " << path;
    h.TextInput("Pattern", "", 30);
    h.DlEnd().FormEnd().TdEnd().TrEnd();
    h.Comment("END MATCH PANE");
    Send(h);
}
