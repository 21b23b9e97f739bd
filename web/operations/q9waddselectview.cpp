/*
 * Fills one q9wAddPane in two steps: the pending changelists come first, then the same pane takes
 * the fstat of the files that AddFileArgs gathered. When no fstat can run, the form still has to
 * be ended by hand, through CloseForm or EndPane.
 */
#include "web/operations/q9waddselectview.h"

#include "web/operations/q9waddpane.h"
#include "web/server/q9wrequest.h"
#include "web/framework/q9wpasswdtestview.h"

q9wAddSelectView::q9wAddSelectView(q9wRequest *r) : q9wRunView(r)
{
    heading.Set("Open files for add...");
    windowTitle.Set("Open files for add...");
}

q9wAddSelectView::~q9wAddSelectView() = default;

void q9wAddSelectView::MenuPane() { WriteMenuBar("add"); }

void q9wAddSelectView::Body()
{
    if (!ParseForm()) {
        ShowError("Requested URL is invalid in this context.");
        return;
    }
    const StrPtr *check = Field("CheckOption");
    q9wAddPane pane(this, request, 0, check && *check == "unchecked");
    request->AddArg(StrRef("-s"));
    request->AddArg(StrRef("pending"));
    request->CommandRunner("changes", 0, nullptr, &pane);
    request->EndCommand();
    if (pane.stopped)
        return;
    escapeNames = q9wPasswdTestPane::ServerLevel(this, request) > 17;
    if (!AddFileArgs()) {
        pane.CloseForm();
        return;
    }
    // Handed over before the pane ends, on either road below: its EndPane writes these rows, and
    // leaves out the "No new files found" box when there are some.
    pane.unnamable = unnamable;
    if (commandText.Length()) {
        request->CommandRunner("fstat", 0, nullptr, &pane);
        request->EndCommand();
    } else if (!unnamable.empty()) {
        // Only names that cannot be added: the form says why.
        pane.EndPane();
    } else {
        // A form that names no file lists nothing.
        pane.CloseForm();
    }
}
