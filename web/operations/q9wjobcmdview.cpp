/*
 * Saves a posted job form and shows the outcome, looking the name up first when the save could hit
 * another job. Body takes the name from the POST: "new" or the page's own name goes straight to
 * the save, another name that is empty or begins with "-" is refused, and the rest go through the
 * lookup. One pane collects the output of both commands, and its stopped and exists fields decide
 * whether the save still follows.
 */
#include "web/operations/q9wjobcmdview.h"

#include "client/clientapi.h"
#include "support/spec.h"
#include "support/strdict.h"
#include "web/server/q9wrequest.h"
#include "web/specs/q9wjobcmdpane.h"

namespace {

// The posted "Job" field; null when the request carries no such form.
bool PostedJob(q9wRequest *request, StrBuf &job)
{
    if (!request->IsPost())
        return false;
    Error e;
    Spec form("Job;code:101;;", "", &e);
    StrBufDict fields;
    if (e.Test() || !request->ParseFormPost(&form, &fields))
        return false;
    const StrPtr *value = fields.GetVar("Job");
    if (!value)
        return false;
    // Copied out, since value points into fields, which ends with this function.
    job.Set(*value);
    return true;
}

} // namespace

q9wJobCmdView::q9wJobCmdView(q9wRequest *r) : q9wView(r)
{
    heading.Set("Job Result");
    if (r->leafName.Length()) {
        windowTitle.Set("Job ");
        windowTitle << r->leafName << " Result";
    } else {
        windowTitle.Set("Job Result");
    }
}

void q9wJobCmdView::Body()
{
    StrBuf job;
    if (!PostedJob(request, job)) {
        ShowError("Requested URL is invalid in this context.");
        return;
    }
    q9wJobCmdPane pane(this, request, job.Text());
    int nocase = request->api->GetProtocol("nocase") != nullptr;
    const StrBuf &page = request->leafName;
    // On a server that ignores case, "Fix1" posted from the page of "fix1" is the same job, so the
    // lookup, which would find it and refuse the save, is skipped.
    bool same = nocase ? !StrPtr::FoldCompare(job.Text(), page.Text()) : job == page;
    if (job == "new" || same) {
        pane.BeginPane();
        pane.EndPane();
    } else if (job.Text()[0] == '-' || !job.Length()) {
        // Not a name the server could take as an argument.
        pane.BeginPane();
        pane.EndPane();
        pane.ErrorBox("Error: Invalid job name.", 1);
        pane.EndPane();
        return;
    } else {
        // The name inside a quoted expression: the server reads it as one
        // value whatever it holds.
        StrBuf expression("\"");
        // A double quote in the name would end the quoted value early, so it is left out: a"b is
        // looked up as "ab".
        for (const char *p = job.Text(); *p; ++p)
            if (*p != '"')
                expression.Append(p, 1);
        expression << "\"";
        request->AddArg(StrRef("-e"));
        request->AddArg(expression);
        request->CommandRunner("jobs", 0, nullptr, &pane);
        request->EndCommand();
        if (pane.stopped)
            return;
        if (pane.exists) {
            StrBuf message("Error: Job ");
            message << job << " already exists.";
            pane.ErrorBox(message.Text(), 1);
            pane.EndPane();
            return;
        }
    }
    request->AddArg(StrRef("-i"));
    request->CommandRunner("job", 0, nullptr, &pane);
    request->EndCommand();
}

void q9wJobCmdView::MenuPane() { WriteMenuBar("result"); }
