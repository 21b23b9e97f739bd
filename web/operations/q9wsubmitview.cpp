/*
 * Turns a request into the edit form of a pending changelist. Body checks the URL's number, parses
 * the posted selection, has PostedFiles reduce it to one file argument, and hands pane, number and
 * files to RunForm. A bad number or a refused path shows its own error and ends the body there.
 */
#include "web/operations/q9wsubmitview.h"

#include "support/error.h"
#include "support/spec.h"
#include "support/strdict.h"
#include "web/framework/q9wrunview.h"
#include "web/server/q9wrequest.h"
#include "web/specs/changetext.h"
#include "web/specs/q9wchangependingeditview.h"

namespace {

bool Is(const StrPtr *value, const char *text) { return value && *value == text; }

} // namespace

q9wSubmitView::q9wSubmitView(q9wRequest *r) : q9wView(r)
{
    heading.Set("Pending Changelist");
    windowTitle.Set("Pending Changelist");
    if (const StrPtr *arg = r->query.GetVar("arg"))
        windowTitle << " #" << *arg;
}

q9wSubmitView::~q9wSubmitView() = default;

void q9wSubmitView::MenuPane() { WriteMenuBar("editpending"); }

int q9wSubmitView::PostedFiles(StrBufDict &form, StrBuf &out)
{
    const StrPtr *files = form.GetVar("Files");
    int folder = Is(files, "in");
    const StrPtr *value = folder              ? form.GetVar("Path")
                          : Is(files, "file") ? form.GetVar("File")
                                              : nullptr;
    if (!value)
        return 1;
    if (!q9wRunView::FileArgAllowed(*value)) {
        StrBuf text(folder ? "Error: Invalid path: " : "Error: Invalid file name: ");
        text << *value;
        ShowError(text.Text());
        return 0;
    }
    out.Set(*value);
    if (folder)
        out << (Is(form.GetVar("dirVal"), "and subdirectories") ? "..." : "*");
    return 1;
}

void q9wSubmitView::Body()
{
    const StrPtr *arg = request->query.GetVar("arg");
    // Only a changelist number reaches the server.
    if (arg && !IsChangeNumber(*arg)) {
        ShowError("Invalid changelist number.");
        return;
    }
    StrBufDict form;
    int posted = 0;
    {
        Error e;
        Spec spec("CheckOption;;File;;Files;;Path;;dirVal;;", "", &e);
        posted = !e.Test() && request->ParseFormPost(&spec, &form);
    }
    StrBuf files;
    // With a number in the URL the posted selection is not even checked, and files stays empty.
    if (posted && !arg && !PostedFiles(form, files))
        return;
    q9wChangePendingEditPane pane(this, request, 1, !posted,
                                  Is(form.GetVar("CheckOption"), "unchecked"));
    q9wChangePendingEditView::RunForm(pane, request, arg, files);
}
