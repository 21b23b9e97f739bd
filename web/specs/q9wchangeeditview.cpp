/*
 * Shows one submitted changelist as an editable form. Body settles on a number, refuses one that
 * fails the check, and runs "change -o" into the pane, whose overrides drop the file list and
 * choose the address the form posts to.
 */
#include "web/specs/q9wchangeeditview.h"

#include <cstring>

#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/specs/changetext.h"

namespace {

const char kInvalidNumber[] = "Invalid changelist number.";

} // namespace

q9wChangePane::q9wChangePane(q9wView *v, q9wRequest *r, int editable) : q9wSpecPane(v, r, editable)
{
}

int q9wChangePane::IsHiddenField(const char *tag) { return !strcmp(tag, "Files"); }

int q9wChangePane::RenderField(const char *, StrBufDict *, int, SpecField *) { return 0; }

void q9wChangePane::FormAction(StrBuf *out)
{
    FormUrl(Ac::SaveSubmittedChangelist, nullptr, 1, out);
}

q9wChangeEditView::q9wChangeEditView(q9wRequest *r) : q9wView(r)
{
    heading.Set("Edit Change Spec");
    windowTitle.Set("Edit Change Spec ");
    windowTitle << r->leafName;
}

void q9wChangeEditView::Body()
{
    const StrPtr *arg = request->query.GetVar("arg");
    // A present "arg" wins even when it is malformed; the path's last component serves only when
    // "arg" is absent.
    const StrPtr &number = arg ? *arg : request->leafName;
    // Only a changelist number reaches the server.
    if (!IsChangeNumber(number)) {
        request->WriteOrCapture(StrRef(kInvalidNumber));
        return;
    }
    q9wChangePane pane(this, request, 1);
    // These buffers own the text argv points at, so they must outlive the command's run.
    StrBuf flag("-o"), value(number);
    char *argv[] = {flag.Text(), value.Text()};
    request->CommandRunner("change", 2, argv, &pane);
    request->EndCommand();
}

void q9wChangeEditView::MenuPane() { WriteMenuBar("editchange"); }
