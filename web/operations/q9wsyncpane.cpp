/*
 * Writes the sync or remove form around the file records. BeginPane chooses the head from
 * isRemove, the action code and sr; StatRecord filters the records and writes the rows; EndPane
 * adds a folder choice if none was listed, then the buttons. The variants share their field names,
 * Option with revVal, atChangeVal or atVal, whether as radio buttons or as hidden fields. shown,
 * ended and filesListed keep the head, the end and the choice of files from being written twice.
 */
#include "web/operations/q9wsyncpane.h"

#include "support/strdict.h"
#include "web/chrome/popupmenus.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// The server's own wording, kept whole in the page.
const char kNoRevision[] = "<font color=\"#FF0000\">&nbsp;Unintelligible revision spec"
                           "ification '' - unable to process!</font><p>";

const char *Value(StrBufDict *record, const char *name)
{
    StrPtr *v = record->GetVar(name);
    return v ? v->Text() : nullptr;
}

// A field missing from the record arrives as null and matches nothing, so callers need no test of
// their own.
bool Is(const char *value, const char *text) { return value && StrRef(value) == text; }

// The revision choices of the plain sync form: value, label, the text
// input that goes with it and its size.
struct Choice {
    const char *value;
    const char *label;
    const char *input;
    int size;
};
const Choice kChoices[] = {
    {"default", "Head Revision", nullptr, 0},
    {"rev", "Revision Number", "revVal", 8},
    {"atChange", "Changelist Number", "atChangeVal", 20},
    {"at", "Label or Date", "atVal", 20},
    {"have", "Same Revision", nullptr, 0},
};

} // namespace

q9wSyncPane::q9wSyncPane(q9wView *v, q9wRequest *r, int file, int remove)
    : q9wOpFormPane(v, r), isFile(file), isRemove(remove)
{
}

q9wSyncPane::~q9wSyncPane() = default;

void q9wSyncPane::FormAction(StrBuf *out)
{
    // sr is handed on whenever the URL has it, and the two codes that take their revision from it
    // add their own number as lac. Without sr, only the two remove codes add lac. For example,
    // action 134 with sr=12 posts sr=12 and lac=134, while a plain sync without sr posts neither.
    StrBufDict args;
    int code = request->action;
    StrBuf lac;
    lac << code;
    if (const StrPtr *sr = request->query.GetVar("sr")) {
        args.SetVar("sr", *sr);
        if (code == Ac::SyncWorkspaceToLabel || code == Ac::SyncToChangelist)
            args.SetVar("lac", lac);
    } else if (code == Ac::RemoveFolderFromWorkspace || code == Ac::RemoveFileFromWorkspace) {
        args.SetVar("lac", lac);
    }
    FormUrl(Ac::RunSync, &args, 1, out);
}

void q9wSyncPane::SyncOptions()
{
    OptionsLabel();
    q9wHtml h;
    h.Td();
    // The loop must take each choice by reference: the first row is recognised by its address, and
    // a copy would never match, leaving no revision choice checked.
    for (const Choice &c : kChoices) {
        // The script names the value of its own row, such as 'rev' for revVal, so that using the
        // text input selects the radio button it belongs to.
        StrBuf focus("setCheckedValue(document.forms['Run'].elements['Option'], '");
        focus << c.value << "')";
        h.RadioButton("Option", c.value, &c == &kChoices[0], nullptr, c.value);
        h.Text(c.label, nullptr, nullptr, nullptr, c.value);
        if (c.input) {
            h << "&nbsp;";
            h.TextInput(c.input, "", c.size, nullptr, focus.Text());
        }
        if (StrRef(c.value) == "atChange") {
            h << "&nbsp;";
            h.CheckBox("OptionSync", "restricted", 0, nullptr, "OptionSync");
            h.Text("restrict to files only in this changelist", nullptr, nullptr, nullptr,
                   "OptionSync");
        }
        if (StrRef(c.value) == "at") {
            StrBuf object, link;
            request->StateLink(object, nullptr, "path", "/");
            q9wURL::MakeURL(link, object.Text(), Ac::ViewLabelsInPath, nullptr, request->unicode);
            h << "&nbsp; ";
            h.Anchor(link.Text()) << "View labels with files in current path";
            h.AnchorEnd();
        }
        h.Br();
    }
    h.TdEnd().TrEnd();
    h.Tr().Td().TdEnd().Td().CheckBox("Force", "force", 0, nullptr, "Force");
    h.Text("Force", nullptr, nullptr, nullptr, "Force");
    h.TdEnd().TrEnd();
    Send(h);
}

void q9wSyncPane::BeginPane()
{
    if (shown)
        return;
    shown = 1;
    StrBuf action;
    FormAction(&action);
    Marker("BEGIN SYNC PANE");
    int code = request->action;
    const StrPtr *sr = request->query.GetVar("sr");
    q9wStrBuf srText;
    // The escaped copy is for the titles; the hidden fields below are given the text of sr as it
    // came.
    if (sr)
        srText.HtmlEscape(*sr, request->unicode, 0);
    // isRemove is tested first and so wins over the action code. The revision is fixed to none
    // through hidden fields, and no option rows are offered.
    if (isRemove) {
        FormHeader("Remove from Workspace:", action.Text(), nullptr);
        HiddenField(0, "Option", "rev");
        HiddenField(0, "revVal", "none");
        HiddenField(0, "isRemove", "1");
    } else if ((code == Ac::SyncToChangelist || code == Ac::SyncWorkspaceToLabel) && !sr) {
        // The two branches below use sr without a test, so a missing one has to be caught here,
        // before any form head is written.
        Send(StrRef(kNoRevision));
        return;
    } else if (code == Ac::SyncToChangelist) {
        Send(StrRef("<tr><td>"));
        WriteSubmittedChangeMenu(request, nullptr);
        Send(StrRef("</td></tr>\n"));
        StrBuf title("Sync to Changelist #");
        title << srText << ":";
        FormHeader(title.Text(), action.Text(), nullptr);
        OptionsLabel();
        HiddenField(0, "Option", "atChange");
        HiddenField(0, "atChangeVal", sr->Text());
        CheckBoxRow(0, 0, "OptionSync", "restricted", "Restrict to files only in this changelist",
                    1, 1, 0);
    } else if (code == Ac::SyncWorkspaceToLabel) {
        StrBuf title("Sync Workspace to Label ");
        title << srText << ":";
        FormHeader(title.Text(), action.Text(), nullptr);
        OptionsLabel();
        HiddenField(0, "Option", "at");
        HiddenField(0, "atVal", sr->Text());
        CheckBoxRow(0, 0, "Force", "force", "Force", 1, 1, 0);
    } else {
        FormHeader("Sync:", action.Text(), nullptr);
        SyncOptions();
    }
    FilesHeader(request->path.Text(), 0);
}

void q9wSyncPane::ChoiceRows()
{
    if (isRemove) {
        FilesInDirRow(0, 0, request->path.Text(), nullptr, 0);
        SelectedFilesRow(1, 1);
    } else {
        FilesInDirRow(1, 1, request->path.Text(), "All Files", 0);
        SelectedFilesRow(0, 1);
    }
}

void q9wSyncPane::StatRecord(StrBufDict *record)
{
    const char *depotFile = Value(record, "depotFile");
    if (!depotFile)
        return;
    if (isFile) {
        q9wStrBuf shownName;
        shownName.HtmlEscape(StrRef(depotFile), request->unicode, 0);
        TextRow(shownName.Text(), 0, nullptr);
        HiddenField(1, "File", depotFile);
        filesListed = 1;
        return;
    }
    // Files open for add or branch are left out. A file deleted at the head is left out only if
    // the workspace has no revision of it: with haveRev 3 it stays, since a sync still has a copy
    // to remove. A file open for edit with haveRev 3 is listed for a sync but not for a remove,
    // which takes only files that are synced and not open.
    const char *action = Value(record, "action");
    const char *headAction = Value(record, "headAction");
    int have = record->GetVar("haveRev") != nullptr;
    if (Is(action, "add") || Is(action, "branch") ||
        (!have && (Is(headAction, "delete") || Is(headAction, "move/delete"))))
        return;
    if (isRemove && (action || !have))
        return;
    // The filters come first, so the choice is written only once a record has passed them. A
    // folder whose records are all dropped leaves filesListed 0 and gets its choice from EndPane.
    if (!filesListed) {
        ChoiceRows();
        filesListed = 1;
    }
    if (PageLimitReached())
        return;
    const char *clientFile = Value(record, "clientFile");
    FileRow(!uncheckFiles, clientFile ? clientFile : depotFile, depotFile, nullptr);
}

void q9wSyncPane::EndPane()
{
    if (ended)
        return;
    ended = 1;
    // A run that brought no records still needs the head of the form before its end.
    BeginPane();
    if (!filesListed && !isFile) {
        // At // there is no folder to choose, so hidden fields post the fixed answer: everything
        // below it.
        if (request->path == "//") {
            TextRow("&nbsp;All files in //...", 0, nullptr);
            HiddenField(0, "Files", "in");
            HiddenField(0, "dirVal", "and subdirectories");
        } else if (isRemove) {
            FilesInDirRow(0, 1, request->path.Text(), nullptr, 0);
        } else {
            FilesInDirRow(1, 1, request->path.Text(), "All Files", 0);
        }
    }
    EndForm({"preview", "sync", "redisplay"},
            {{"preview", isRemove ? "Preview Remove" : "Preview Sync"},
             {"sync", isRemove ? "Remove" : "Sync"}},
            "END SYNC PANE");
}

void q9wSyncPane::HandleError(Error *e)
{
    if (!isFile) {
        ReportError(e, 1);
        return;
    }
    // For one file the error stands in for the record: the request's own path becomes the File
    // field, so the form still names a file, and filesListed is set just as StatRecord would set
    // it.
    ReportError(e, 0);
    filesListed = 1;
    HiddenField(1, "File", request->path.Text());
}
