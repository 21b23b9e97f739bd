/*
 * Turns the progress of one state-changing command into an HTML definition list, piece by piece as
 * the command reports. BeginPane writes the heading, the path row and the command line and leaves
 * the list open; lines and errors then add items to it, and EndPane closes the list with its cell
 * and row. ResultLine decides from the request's action code and the wording of a line which part
 * of it becomes a link. Between lines the pane remembers the last path seen, the last file opened
 * for add and the number of items. InputData works the other way: it rewrites the spec text that
 * goes to the command.
 */
#include "web/framework/q9wcmdpane.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "support/error.h"
#include "support/specdata.h"
#include "support/strtools.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wrunpane.h"
#include "web/framework/q9wview.h"
#include "web/server/actioncodes.h"
#include "web/server/actiontexts.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// What the page says for a command that reported nothing.
struct Nothing {
    // Compared whole with strcmp, so it has to be the exact command name, without arguments.
    const char *command;
    const char *text;
};
const Nothing kNothingDone[] = {
    {"revert", "No file was reverted."},
};

// A missing variable and one that is no number both give 0, so Title and PathRow ask GetVar
// themselves where absence matters.
int QueryNumber(q9wRequest *r, const char *name)
{
    const StrPtr *v = r->query.GetVar(name);
    return v ? atoi(v->Text()) : 0;
}

// Appends to out and leaves what is already there, so a line can be put together from escaped text
// and links.
void Escape(q9wRequest *r, const StrPtr &text, StrBuf &out)
{
    q9wStrBuf escaped;
    escaped.HtmlEscape(text, r->unicode, 0);
    out << escaped;
}

} // namespace

q9wCmdPane::q9wCmdPane(q9wView *v, q9wRequest *r, const char *text) : q9wPane(v, r)
{
    commandText.Set(text ? text : "");
    errorOnce = 0;
}

q9wCmdPane::q9wCmdPane(q9wView *v, q9wRequest *r, const char *text, const char *field,
                       const char *value)
    : q9wCmdPane(v, r, text)
{
    // This flag alone makes InputData rewrite the spec. A null or empty value therefore empties
    // the field; it does not keep the posted entry.
    hasFormField = 1;
    formField.Set(field ? field : "");
    formValue.Set(value ? value : "");
}

q9wCmdPane::~q9wCmdPane() = default;

// Puts the heading together from the action and, for some actions, from "lac". A sync to a
// changelist reads "Sync to Changelist Status:", and in a preview "Preview Sync to Changelist:".
void q9wCmdPane::Title(StrBuf *out)
{
    int lac = QueryNumber(request, "lac");
    int ac = request->action;
    int preview = view && view->preview;
    out->Clear();
    if (preview)
        *out << "Preview ";
    const char *text = ActionTitle(ac);
    // The presence of "lac" is tested, not its number: without it the text of ActionTitle stays,
    // while a number not listed here gives plain "Sync".
    if (ac == Ac::RunSync && request->query.GetVar("lac")) {
        text = lac == Ac::SyncToChangelist       ? "Sync to Changelist"
               : lac == Ac::SyncWorkspaceToLabel ? "Sync Workspace to Label"
               : lac == Ac::RemoveFolderFromWorkspace || lac == Ac::RemoveFileFromWorkspace
                   ? "Remove from Workspace"
                   : "Sync";
    } else if (ac == Ac::SaveBranchSpec) {
        // An empty leaf name means that no existing spec was addressed, so the save creates one.
        text = request->leafName.Length() ? "Edit Branch" : "Create Branch";
    } else if (ac == Ac::SaveLabelSpec) {
        text = request->leafName.Length()      ? "Edit Label"
               : lac == Ac::UseLabelAsTemplate ? "Use Label as Template"
                                               : "Create Label";
    } else if (ac == Ac::RunIntegrate && request->query.GetVar("bv")) {
        text = "Integrate Using Branch";
    }
    *out << text << (preview ? ":" : " Status:");
}

void q9wCmdPane::BeginPane()
{
    if (headerWritten)
        return;
    StrBuf heading;
    Title(&heading);
    // Set ahead of the output below, so that a further call returns at once and the page gets one
    // heading.
    headerWritten = 1;
    q9wHtml h;
    h.Comment("BEGIN STATUS PANE");
    // The file page's status table has three columns: the result spans
    // them all, so that it never widens the first one (and moves the
    // file's path) nor wraps in it.
    if (StatusTop(this, h, heading, kFilePageColumns)) {
        // On true StatusTop has already sent and cleared h, so the path row, which goes straight
        // to the request, lands after the heading. On false h still holds the opened table, which
        // goes out with the next Send.
        PathRow();
        h.Tr();
    }
    h.Td();
    if (!q9wRunPane::FileMenuWithScript(request, h) &&
        (request->action == Ac::SaveSubmittedChangelist ||
         QueryNumber(request, "lac") == Ac::SyncToChangelist)) {
        // The menu function is given only the request and cannot write into h, so the markup
        // collected so far has to go out first to keep the page in order.
        Send(h);
        h.Clear();
        if (q9wView::FrameParts().submittedChangeMenu)
            q9wView::FrameParts().submittedChangeMenu(request);
    }
    StrBuf command;
    // The command line is plain text, while h takes what is streamed into it as markup.
    Escape(request, commandText, command);
    h.Dl().Dt().Text("Command:", "b").Dd() << command << "\n";
    h.Dt().Text("Result:", "b");
    Send(h);
}

// The result also tells where the markup is: after false it waits unsent in h, after true it has
// been sent and h is empty. A caller that writes to the request directly must send h first in the
// false case.
bool q9wCmdPane::StatusTop(q9wPane *pane, q9wHtml &h, const StrPtr &heading, const char *columns)
{
    if (pane->request->capture) {
        h.Tr().Td(nullptr, nullptr, columns).Img(q9wURL::ClearPixel(), "10", "1", "", 1);
        h.TdEnd().TrEnd();
        // The inner table and its row stay open behind a spacer cell ten pixels wide, so the
        // caller's next Td becomes the second cell of that row. The heading is not written in this
        // branch.
        h.Tr()
            .Td(nullptr, nullptr, columns)
            .Table()
            .Td()
            .Img(q9wURL::ClearPixel(), "1", "10", "", 1);
        h.TdEnd();
        return false;
    }
    h.Tr().Td().Span("title") << heading;
    h.SpanEnd().TdEnd().TrEnd();
    h.Tr().Td("top").Img(q9wURL::GrayPixel(), "1", "100%", "", 1, "0", "0");
    h.TdEnd().TrEnd();
    pane->request->WriteOrCapture(h);
    h.Clear();
    return true;
}

// A command that is not in the table leaves emptyResult as it was; "revert" sets "No file was
// reverted."
void q9wCmdPane::SayWhenNothingDone(const char *command)
{
    for (const Nothing &n : kNothingDone)
        if (!strcmp(n.command, command))
            emptyResult.Set(n.text);
}

void q9wCmdPane::PathRow()
{
    // A "lac" in the query takes precedence over the request's action, even when its number is 0.
    int code = request->query.GetVar("lac") ? QueryNumber(request, "lac") : request->action;
    if (request->query.GetVar("bv") || !ActionHas(code, ActionRow::StatusPath))
        return;
    WritePathRow(this);
}

void q9wCmdPane::WritePathRow(q9wPane *pane)
{
    q9wRequest *request = pane->request;
    // Only the depot tree context shows the folder; every other context shows the file, and the
    // breadcrumb is told which of the two it gets.
    int folder = request->ContextAction() == Ac::DepotTree;
    const StrBuf &path = folder ? request->folder : request->file;
    q9wHtml h;
    h.Tr().Td().Span("path") << "&nbsp;";
    // PathBreadcrumb takes no buffer, so the opened cell is sent before it and the closing tags
    // are collected afresh after it.
    request->WriteOrCapture(h);
    h.Clear();
    pane->PathBreadcrumb(path.Text(), !folder, 1, request->mode != 2);
    h.SpanEnd().TdEnd().TrEnd();
    h.Tr().Td().Img(q9wURL::ClearPixel(), "10", "0", "", 1);
    h.TdEnd().TrEnd();
    request->WriteOrCapture(h);
}

void q9wCmdPane::PathLink(StrBuf &out, const char *path, int ac, StrBufDict *args)
{
    StrBuf object;
    request->StateLink(object, nullptr, "path", path);
    q9wURL::MakeURL(out, object.Text(), ac, args, request->unicode);
}

// Cuts the name out from both ends of the line. For "Label rel1 saved." the kind takes 5
// characters and a blank, the ending takes 7 of the 17, and the 4 left are "rel1". The name may
// hold blanks, since only the known start and ending are matched.
bool q9wCmdPane::SavedSpecLine(q9wRequest *request, const char *text, const char *kind, int ac,
                               StrBuf &out)
{
    static const char *const kEnds[] = {" saved.", " not changed."};
    size_t kindLength = strlen(kind), length = strlen(text);
    if (strncmp(text, kind, kindLength) || text[kindLength] != ' ')
        return false;
    const char *name = text + kindLength + 1;
    for (const char *end : kEnds) {
        size_t endLength = strlen(end);
        // Demands at least one character of name: for "Label" and " saved." a line of 13
        // characters or fewer is passed over, which also keeps the length computed below above
        // zero.
        if (length <= kindLength + 1 + endLength || strcmp(text + length - endLength, end))
            continue;
        StrBuf saved;
        saved.Set(name, (int)(text + length - endLength - name));
        StrBuf object, url;
        request->StateLink(object, nullptr, "path", nullptr);
        q9wStrBuf leaf;
        // The name is free text and may hold characters with a meaning in an address, so it is
        // encoded before it joins the link.
        leaf.PathValue(saved);
        object << leaf;
        q9wURL::MakeURL(url, object.Text(), ac, nullptr, request->unicode);
        q9wHtml a(1);
        StrBuf shown;
        Escape(request, saved, shown);
        a.Anchor(url.Text()) << shown;
        a.AnchorEnd();
        Escape(request, StrRef(kind), out);
        out << " " << a;
        Escape(request, StrRef(end), out);
        return true;
    }
    return false;
}

// The number is appended without encoding, so callers must have checked it with AllDigits, as
// RenamedLine and ResultLine do.
void q9wCmdPane::ChangeLink(const StrPtr &number, StrBuf &out)
{
    StrBuf object;
    request->StateLink(object, nullptr, "path", nullptr);
    object << number;
    q9wURL::MakeURL(out, object.Text(), Ac::ViewChangelist, nullptr, request->unicode);
}

// For "Change 12 renamed change 15 and submitted." it writes the text up to the second number
// escaped, then 15 as a link, then " and submitted." escaped. Every return of false comes before
// the first write to out, which ResultLine relies on when it tries the next form.
bool q9wCmdPane::RenamedLine(const char *text, StrBuf &out)
{
    static const char kRenamed[] = " renamed change ";
    const char *renamed = strstr(text, kRenamed);
    if (!submits || strncmp(text, "Change ", 7) || !renamed)
        return false;
    const char *start = renamed + strlen(kRenamed);
    StrBuf number;
    number.Set(start, (int)strspn(start, "0123456789"));
    if (!StrTools::AllDigits(number))
        return false;
    // The submitted changelist has the new number: it leads to that
    // changelist's page.
    StrBuf link;
    ChangeLink(number, link);
    Escape(request, StrRef(text, (int)(start - text)), out);
    q9wHtml a(1);
    a.Anchor(link.Text()) << number;
    a.AnchorEnd();
    out << a;
    Escape(request, StrRef(start + number.Length()), out);
    return true;
}

// Tries the known wordings in order and falls back to the whole line, escaped. RenamedLine and
// SavedSpecLine write their output while their condition is evaluated, so their branches are
// empty; as they leave out untouched on false, the last branch never repeats part of a line.
void q9wCmdPane::ResultLine(const char *text, StrBuf &out)
{
    const char *created = strstr(text, " created with ");
    const char *resolve = strstr(text, " - must resolve ");
    int ac = request->action;
    if (ac == Ac::SavePendingChangelist && !strncmp(text, "Change ", 7) && created) {
        StrBuf number, link, args;
        // "Change " is 7 characters long: in "Change 12 created with ..." the phrase starts at 9,
        // which leaves 2 characters for the number.
        number.Set(text + 7, (int)(created - text - 7));
        if (submits && StrTools::AllDigits(number)) {
            ChangeLink(number, link);
        } else {
            StrBufDict query;
            query.SetVar("arg", number);
            PathLink(link, request->path.Text(), Ac::EditPendingChangelist, &query);
        }
        q9wHtml a(1);
        StrBuf shown;
        Escape(request, number, shown);
        a.Anchor(link.Text()) << shown;
        a.AnchorEnd();
        out << "Change " << a << " ";
        // Skips the blank that starts the phrase, because one was just written after the link.
        Escape(request, StrRef(created + 1), out);
    } else if (ac == Ac::SavePendingChangelist && !strncmp(text, "//", 2) && resolve) {
        StrBuf file, history, merge;
        file.Set(text, (int)(resolve - text));
        PathLink(history, file.Text(), Ac::RevisionHistory, nullptr);
        PathLink(merge, file.Text(), Ac::ResolveFile, nullptr);
        q9wHtml a(1);
        StrBuf shown;
        Escape(request, file, shown);
        a.Anchor(history.Text()) << shown;
        a.AnchorEnd();
        a << " - must ";
        a.Anchor(merge.Text()) << "resolve";
        a.AnchorEnd();
        out << a;
        // This text is one blank shorter than the one searched for, so the blank after "resolve"
        // stays in the tail.
        Escape(request, StrRef(resolve + strlen(" - must resolve")), out);
    } else if (ac == Ac::SavePendingChangelist && RenamedLine(text, out)) {
        // The number the submit gave the changelist leads to its page.
    } else if (ac == Ac::SaveLabelSpec &&
               SavedSpecLine(request, text, "Label", Ac::ViewLabelSpec, out)) {
        // The saved label's name leads to its page.
    } else {
        Escape(request, StrRef(text), out);
    }
}

void q9wCmdPane::InfoLine(const char *text, int)
{
    BeginOnce();
    ++resultItems;
    StrBuf line;
    ResultLine(text, line);
    q9wHtml h(1);
    h << "<dd>";
    // The path is compared as the server wrote it, before escaping.
    if (pathPrefix.Length() && !strncmp(text, pathPrefix.Text(), pathPrefix.Length()))
        h << "... ";
    h << line << "\n";
    Send(h);
    const char *hash = strchr(text, '#');
    if (text[0] == '/' && hash) {
        pathPrefix.Set(text, (int)(hash - text));
        pathPrefix << " ";
    }
    // Runs after Send, so that a hint stands below the line it belongs to.
    if (request->action == Ac::RunOpenForAdd)
        AddedTypeHint(text);
}

// Works across two lines: an "opened for add" line only stores its path, and a later "missing,
// assuming" line writes the hint with links to that path.
void q9wCmdPane::AddedTypeHint(const char *text)
{
    const char *missing = strstr(text, " - missing, assuming ");
    if (strstr(text, " - opened for add")) {
        const char *hash = strchr(text, '#');
        if (hash)
            addedPath.Set(text, (int)(hash - text));
        else
            addedPath.Clear();
        return;
    }
    if (!missing)
        return;
    StrBuf type;
    type.Set(missing + strlen(" - missing, assuming "));
    int n = type.Length();
    // Drops punctuation and line ends behind the type, so that "text." is shown as "text".
    while (n > 0 && !isalpha((unsigned char)type.Text()[n - 1]))
        --n;
    type.TruncateTo(n);
    // In this mode the line itself starts with the path, which replaces the remembered one.
    if (request->mode == 2)
        addedPath.Set(text, (int)(missing - text));
    StrBuf shownType;
    Escape(request, type, shownType);
    q9wHtml h(1);
    h.Br();
    h << "If <b>" << shownType << "</b> is not the correct file type, you must ";
    StrBuf link;
    if (addedPath.Length()) {
        PathLink(link, addedPath.Text(), Ac::ChangeFileFiletype, nullptr);
        h.Anchor(link.Text()) << "change the file type";
        h.AnchorEnd();
    } else {
        h << "change the file type";
    }
    h << ".";
    if (!request->IsLocal() && addedPath.Length()) {
        PathLink(link, addedPath.Text(), Ac::UploadFileToWorkspace, nullptr);
        h.Br();
        h << "If the file type is correct, you can now ";
        h.Anchor(link.Text()) << "upload the file";
        h.AnchorEnd();
        h << ".";
    }
    Send(h);
}

void q9wCmdPane::EndPane()
{
    q9wHtml h;
    // Lines and errors both raise resultItems, so this text appears only when the command reported
    // neither.
    if (!resultItems && emptyResult.Length()) {
        StrBuf text;
        Escape(request, emptyResult, text);
        h << "<dd>" << text << "\n";
    }
    h.DlEnd().TdEnd().TrEnd();
    h.Comment("END STATUS PANE");
    Send(h);
}

void q9wCmdPane::ErrorBox(const char *text, int escape)
{
    // Counted like a line, so that EndPane does not add the "nothing done" text below an error.
    ++resultItems;
    ErrorDd(text, escape);
}

// Replaces one failure of the add/replace action, recognised by its severity, generic code and
// wording, with advice about the form; other errors go to ReportError.
void q9wCmdPane::HandleError(Error *e)
{
    if (request->action == Ac::RunAddReplaceFiles && e->GetSeverity() == E_FAILED &&
        e->GetGeneric() == 1) {
        StrBuf text;
        e->Fmt(&text, EF_NEWLINE);
        if (strstr(text.Text(), "empty string is not allowed")) {
            BeginOnce();
            // The text holds a line break tag, hence the 0 that turns escaping off.
            ErrorBox("You did not specify which files to labelsync.<BR>Please go back to the form "
                     "and correct your entries under the 'Files' heading.",
                     0);
            return;
        }
    }
    ReportError(e, 0);
}

void q9wCmdPane::InputData(StrBuf *data, Error *e)
{
    q9wPane::InputData(data, e);
    if (!hasFormField)
        return;
    // The leading line break makes the key match only at the start of a line, not where the same
    // word stands inside a value.
    StrBuf key("\n");
    key << formField << ":";
    const char *at = strstr(data->Text(), key.Text());
    StrBuf text;
    // Everything from the key on is dropped, which is why the field must be the last one. Without
    // the key the whole text is kept and the field is added at its end.
    text.Set(data->Text(), at ? (int)(at - data->Text()) : data->Length());
    text << key << "\n";
    // Each line of the value is one entry of the field, indented so that
    // it continues the field, and written as the form writer writes a
    // word: in quotes when it holds a blank.
    for (const char *p = formValue.Text(); *p;) {
        const char *end = strchr(p, '\n');
        if (!end)
            end = p + strlen(p);
        StrBuf line(StrRef(p, (int)(end - p)));
        // Posted text commonly ends its lines with CR LF; a CR left here would become part of the
        // entry. Lines that are empty after this are skipped.
        while (line.Length() && line.Text()[line.Length() - 1] == '\r')
            line.TruncateTo(line.Length() - 1);
        if (line.Length()) {
            char *words[] = {line.Text(), nullptr};
            StrBuf word;
            SpecData::JoinWords(words, 1, &word);
            text << "\t" << word << "\n";
        }
        // Steps over the line break, or stays on the terminator so that the loop ends.
        p = *end ? end + 1 : end;
    }
    data->Set(text);
}
