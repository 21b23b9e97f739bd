/*
 * Builds the Yes/No form shown ahead of a delete or revert, driven by a table with one row per
 * action code. The pane keeps no state of its own: the target check, the page and the buttons each
 * look the row up again from the request's action. WriteConfirmation checks the target, then sends
 * the markup in pieces, with WriteButtons filling the middle of the still open form. Revert
 * departs from the table's plain path, as it must tell a folder from a single file.
 */
#include "web/operations/q9wdelconfirmpane.h"

#include <cstdlib>
#include <cstring>

#include "web/framework/q9whtml.h"
#include "web/framework/q9wrunpane.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// The revert row holds defaults only: a folder changes its link action and No button, a file its
// Yes button.
const q9wDelConfirmPane::Kind kKinds[] = {
    {Ac::DeleteJob, "Delete Job:", "delete job spec ", Ac::ViewJob, "deleteJob", "job"},
    {Ac::DeleteLabelSpec, "Delete Label Spec:", "delete label spec ", Ac::ViewLabelSpec,
     "deleteLabel", "label"},
    {Ac::DeleteBranchSpec, "Delete Branch Spec:", "delete branch spec ", Ac::ViewBranchSpec,
     "deleteBranch", "branch"},
    {Ac::RevertFile, "Revert:", "revert ", Ac::RevisionHistory, "revert", "file"},
};

} // namespace

q9wDelConfirmPane::q9wDelConfirmPane(q9wView *v, q9wRequest *r) : q9wSpecPane(v, r, 1) {}

q9wDelConfirmPane::~q9wDelConfirmPane() = default;

const q9wDelConfirmPane::Kind *q9wDelConfirmPane::KindOf(int action)
{
    for (const Kind &k : kKinds)
        if (k.action == action)
            return &k;
    return nullptr;
}

void q9wDelConfirmPane::FormAction(StrBuf *out) { FormUrl(Ac::ConfirmDeletePost, nullptr, 1, out); }

int q9wDelConfirmPane::HasTarget()
{
    return request->leafName.Length() && KindOf(request->action) != nullptr;
}

int q9wDelConfirmPane::WholeFolder()
{
    const StrBuf &path = request->path;
    // The slash is part of the match, so "//depot/a/..." counts as a folder but "//depot/a..."
    // does not by its path. The length test keeps the pointer from starting before the text.
    return request->action == Ac::RevertFile &&
           (request->leafName == "..." ||
            (path.Length() >= 4 && !strcmp(path.Text() + path.Length() - 4, "/...")));
}

void q9wDelConfirmPane::WriteConfirmation()
{
    if (!HasTarget()) {
        ErrorBox("Requested URL is invalid in this context", 1);
        return;
    }
    // Not null here, since HasTarget has already found the row.
    const Kind *k = KindOf(request->action);
    int revert = k->action == Ac::RevertFile;
    StrBuf action;
    FormAction(&action);
    q9wHtml h;
    h.Comment("BEGIN DELETE CONFIRM PANE");
    h.Form(action.Text());
    h.Tr().Td().Span("title") << k->title;
    h.SpanEnd().TdEnd().TrEnd();
    h.Tr().Td().Img(q9wURL::GrayPixel(), "1", "100%", "", 1);
    h.TdEnd().TrEnd();
    if (revert) {
        int folder = request->ContextAction() == Ac::DepotTree;
        h.Tr().Td().Span("path") << "&nbsp;";
        // PathBreadcrumb does not write into h, so the open cell must go out first; clearing h
        // then keeps it from being sent twice.
        Send(h);
        h.Clear();
        PathBreadcrumb((folder ? request->folder : request->file).Text(), !folder, 1,
                       request->mode != 2);
        RemoteWorkspaceNote(h);
        h.SpanEnd().TdEnd().TrEnd();
    }
    h.Tr().Td().Img(q9wURL::ClearPixel(), revert ? "10" : "15", "1", "", 1);
    h.TdEnd().TrEnd();

    // The object's link: a spec by its name; for revert the file's
    // history by its whole path, or the folder's page for "...".
    StrBuf object, url;
    int linkAction = k->linkAction;
    if (!revert) {
        request->StateLink(object, nullptr, "path", nullptr);
        object << request->leafName;
    } else if (WholeFolder()) {
        // The folder the "..." stands under.
        StrBuf folder(request->path);
        // Only the dots go and the slash stays: "//depot/a/..." becomes "//depot/a/".
        folder.TruncateTo(folder.Length() - 3);
        request->StateLink(object, nullptr, "path", folder.Text());
        linkAction = Ac::DepotTree;
    } else {
        request->StateLink(object, nullptr, "path", request->path.Text());
    }
    q9wURL::MakeURL(url, object.Text(), linkAction, nullptr, request->unicode);
    q9wStrBuf shown;
    shown.HtmlEscape(revert ? request->path : request->leafName, request->unicode, 0);
    h.Tr().Td().Dl().Dt() << "You are about to " << k->sentence;
    h.Anchor(url.Text()) << shown;
    h.AnchorEnd();
    h << ".<BR>Are you sure you want to do this?<br>\n";
    h.Dd();
    // WriteButtons sends its own buffer, so the form's opening must precede it and the closing
    // tags must follow.
    Send(h);
    WriteButtons();
    h.Clear();
    h.DlEnd().TdEnd().TrEnd().FormEnd();
    h.Comment("END DELETE CONFIRM PANE");
    Send(h);
}

void q9wDelConfirmPane::WriteButtons()
{
    const Kind *k = KindOf(request->action);
    if (!k)
        return;
    // A folder's revert reverts its unchanged files; a file's, the file.
    int folder = WholeFolder();
    const char *yes = k->action == Ac::RevertFile && !folder ? "revertFile" : k->yes;
    const char *no = folder ? "path" : k->no;
    q9wHtml h;
    // Both formActions fields sit in one form, so in a plain post the pressed button's own name
    // tells Yes from No.
    h.SubmitButton(yes, "Yes").HiddenInput("formActions", yes);
    h.SubmitButton(no, "No").HiddenInput("formActions", no);
    if (k->action == Ac::RevertFile)
        q9wRunPane::FileMenuWithScript(request, h);
    Send(h);
}
