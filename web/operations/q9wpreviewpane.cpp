/*
 * Shows what a command run as a preview reports, then a form that posts the same fields again to
 * carry the operation out. BeginPane opens the cell and the list with the command text and the
 * "Result:" heading, InfoLine and HandleError add to that list, and EndPane writes the form and
 * closes list and cell. InfoLine, EndPane and the labelsync branch of HandleError call BeginOnce
 * first, so that the heading stands before their output. The request's action code picks a row of
 * kReposts, which decides the form's fields, button and label.
 */
#include "web/operations/q9wpreviewpane.h"

#include <cstdlib>
#include <cstring>

#include "support/error.h"
#include "support/spec.h"
#include "support/strdict.h"
#include "support/strtools.h"
#include "web/chrome/popupmenus.h"
#include "web/framework/q9wcmdpane.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"

namespace {

// Holds markup of its own, which is why HandleError passes it to ErrorBox with escape 0.
const char kLabelsyncEmpty[] = "You did not specify which files to labelsync.<BR>Please go back "
                               "to the form and correct your entries under the 'Files' heading.";

// What the re-post form of each operation carries.
struct Repost {
    int action;
    const char *fields[13]; // hidden fields, each when posted; null ends
    const char *list;       // the list field, one hidden input per entry
    const char *button;     // formActions value and button name
    const char *label;
};

// The integrate row fills all thirteen slots of fields, twelve names and the closing null, so one
// more name there needs a larger array. Without the null the loop in RepostForm would run on past
// the names.
const Repost kReposts[] = {
    {Ac::RunSync,
     {"Option", "Force", "Path", "Files", "dirVal", "atVal", "isRemove", "revVal", "atChangeVal",
      "OptionSync", nullptr},
     "File",
     "sync",
     "Sync"},
    {Ac::RunResolve,
     {"Option", "Path", "Files", "dirVal", "OptionRes", "OptionFrc", "OptionMark", nullptr},
     "File",
     "resolve",
     "Resolve"},
    {Ac::RunRevert,
     {"Option", "Path", "Files", "dirVal", "OptionUnch", "OptionChg", "changelistVal", nullptr},
     "File",
     "revert",
     "Revert"},
    {Ac::RunIntegrate,
     {"Path1", "Path2", "Branch", "DestDir", "Use", "Dir", "In", "Rev1", "Rev2", "Pattern",
      "Changelist", "integType", nullptr},
     "fl",
     "integrate",
     "Integrate"},
    {Ac::RunAddReplaceFiles,
     {"Option", "Path", "Files", "dirVal", "atVal", "OptionLS", nullptr},
     "File",
     "labelsync",
     "Add/Replace"},
};

const Repost *RepostOf(int action)
{
    for (const Repost &r : kReposts)
        if (r.action == action)
            return &r;
    // For a code without a row FormAction leaves its URL empty, and RepostForm writes a form with
    // neither fields nor button.
    return nullptr;
}

} // namespace

q9wPreviewPane::q9wPreviewPane(q9wView *v, q9wRequest *r, const char *text) : q9wRunPane(v, r)
{
    commandText.Set(text ? text : "");
    errorOnce = 0;
}

q9wPreviewPane::~q9wPreviewPane() = default;

int q9wPreviewPane::LeadingAction()
{
    const StrPtr *lac = request->query.GetVar("lac");
    return lac ? atoi(lac->Text()) : request->action;
}

void q9wPreviewPane::Title(StrBuf &out)
{
    int ac = request->action;
    out.Set("Preview ");
    if (ac == Ac::RunSync && request->query.GetVar("lac")) {
        int lac = LeadingAction();
        out << (lac == Ac::SyncToChangelist       ? "Sync to Changelist"
                : lac == Ac::SyncWorkspaceToLabel ? "Sync Workspace to Label"
                : lac == Ac::RemoveFolderFromWorkspace || lac == Ac::RemoveFileFromWorkspace
                    ? "Remove from Workspace"
                    : "Sync");
    } else if (ac == Ac::RunAddReplaceFiles) {
        out << "Add/Replace";
    } else if (ac == Ac::RunIntegrate && request->query.GetVar("bv")) {
        out << "Integrate Using Branch";
    } else {
        // The operation's name is the first word of the command text: "Revert //depot/a" gives
        // "Preview Revert:". A text without a blank is taken whole.
        const char *blank = strchr(commandText.Text(), ' ');
        StrBuf word;
        word.Set(commandText.Text(),
                 blank ? (int)(blank - commandText.Text()) : commandText.Length());
        StrTools::Capitalize(word);
        out << word;
    }
    out << ":";
}

void q9wPreviewPane::PathRow()
{
    if (request->query.GetVar("bv") || !ActionHas(LeadingAction(), ActionRow::PreviewPath))
        return;
    q9wCmdPane::WritePathRow(this);
}

void q9wPreviewPane::BeginPane()
{
    if (headerWritten)
        return;
    headerWritten = 1;
    StrBuf title;
    Title(title);
    q9wStrBuf shownTitle;
    shownTitle.HtmlEscape(title, request->unicode, 0);
    q9wHtml h;
    h.Comment("BEGIN PREVIEW PANE");
    if (q9wCmdPane::StatusTop(this, h, shownTitle, nullptr)) {
        PathRow();
        h.Tr();
    }
    h.Td();
    // The menu of submitted changelists is written when FileMenuWithScript returned 0 and the URL
    // itself names SyncToChangelist in lac. The markup gathered so far goes out first, to stand
    // before that menu, and is cleared so that the later Send does not repeat it.
    if (!FileMenuWithScript(request, h) && LeadingAction() == Ac::SyncToChangelist &&
        request->query.GetVar("lac")) {
        Send(h);
        h.Clear();
        WriteSubmittedChangeMenu(request, nullptr);
    }
    q9wStrBuf command;
    command.HtmlEscape(commandText, request->unicode, 0);
    h.Dl().Dt().Text("Command:", "b").Dd() << command << "\n";
    h.Dt().Text("Result:", "b");
    Send(h);
}

void q9wPreviewPane::InfoLine(const char *text, int)
{
    BeginOnce();
    q9wStrBuf line;
    line << "<dd>";
    line.HtmlEscape(StrRef(text), request->unicode, 0);
    line << "\n";
    Send(line);
}

void q9wPreviewPane::ErrorBox(const char *text, int escape) { ErrorDd(text, escape); }

void q9wPreviewPane::HandleError(Error *e)
{
    // Severity and generic code are shared by other failures, so the wording decides whether
    // labelsync was given an empty file list. That one error is replaced by advice on the form;
    // the rest go to ReportError.
    if (request->action == Ac::RunAddReplaceFiles && e->GetSeverity() == E_FAILED &&
        e->GetGeneric() == 1) {
        StrBuf text;
        e->Fmt(&text, EF_NEWLINE);
        if (strstr(text.Text(), "empty string is not allowed")) {
            BeginOnce();
            ErrorBox(kLabelsyncEmpty, 0);
            return;
        }
    }
    ReportError(e, 0);
}

void q9wPreviewPane::FormAction(StrBuf *out)
{
    out->Clear();
    int ac = request->action;
    if (!RepostOf(ac))
        return;
    StrBufDict args;
    static const char *const kCarried86[] = {"sr", "lac"};
    static const char *const kCarried95[] = {"bv"};
    // These arguments are read from the query and not from the post, so they must travel in the
    // form's URL. q9wProcessorView, for one, looks for sr there to choose its redisplay page.
    if (ac == Ac::RunSync)
        for (const char *name : kCarried86)
            if (const StrPtr *v = request->query.GetVar(name))
                args.SetVar(name, *v);
    if (ac == Ac::RunIntegrate)
        for (const char *name : kCarried95)
            if (const StrPtr *v = request->query.GetVar(name))
                args.SetVar(name, *v);
    FormUrl(ac, &args, 1, out);
}

void q9wPreviewPane::RepostForm()
{
    StrBuf action;
    FormAction(&action);
    q9wHtml h;
    h << "<dt><dd>";
    h.Form(action.Length() ? action.Text() : nullptr, nullptr);
    Send(h);
    const Repost *r = RepostOf(request->action);
    if (r) {
        Error e;
        Spec spec("Option;;Force;;Path;;Files;;dirVal;;File;type:llist;;fl;type:llist;;atVal;;",
                  "", &e);
        StrBufDict posted;
        if (!e.Test())
            request->ParseFormPost(&spec, &posted);
        // A field that was not posted stays absent instead of becoming an empty one, because
        // presence alone can carry meaning, as with isRemove below.
        for (const char *const *f = r->fields; *f; ++f)
            if (const StrPtr *v = posted.GetVar(*f))
                HiddenField(0, *f, v->Text());
        int entries = 0;
        const StrPtr *only = nullptr;
        // List entries are asked for by index until one is missing: two posted files give two
        // hidden inputs and entries 2. The pointer kept in only is the last entry, and is used
        // just when there was exactly one.
        for (int i = 0;; ++i) {
            const StrPtr *v = posted.GetVar(StrRef(r->list), i);
            if (!v)
                break;
            HiddenField(0, r->list, v->Text());
            only = v;
            ++entries;
        }
        const StrPtr *headType = posted.GetVar("headType");
        if (r->action == Ac::RunResolve && entries == 1 && headType) {
            HiddenField(0, "headType", headType->Text());
            HiddenField(0, "actionFile", only->Text());
        }
        HiddenField(0, "formActions", r->button);
        const char *label =
            r->action == Ac::RunSync && posted.GetVar("isRemove") ? "Remove" : r->label;
        Button(r->button, label);
    }
    h.Clear();
    h.FormEnd();
    Send(h);
}

void q9wPreviewPane::EndPane()
{
    // A command that reported nothing still gets its heading here, before the form.
    BeginOnce();
    RepostForm();
    q9wHtml h;
    h.DlEnd().TdEnd().TrEnd();
    h.Comment("END PREVIEW PANE");
    Send(h);
}
