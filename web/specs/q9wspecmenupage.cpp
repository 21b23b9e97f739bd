/*
 * Turns an action code from the menu into the body of one branch or label page. The matching case
 * builds a pane, refuses names starting with a dash where the page's name would become an
 * argument, queues arguments on the request, and lets Run stream the command's output into the
 * pane. The add/replace form and the branch comparison run nothing through Run. A code without a
 * case gives false, so the caller can tell that nothing was written.
 */
#include "web/specs/q9wspecmenupage.h"

#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/specs/q9wbranchview.h"
#include "web/specs/q9wlabelview.h"

namespace {

const char kNewBranchName[] = "xxx_An_Unlikely_BRANCH_Name_xxx";

// Arguments must already be queued with AddArg, which is why the count is 0 and the list null.
void Run(q9wRequest *request, const char *command, q9wPane *pane)
{
    request->CommandRunner(command, 0, nullptr, pane);
    request->EndCommand();
}

// A name the server would read as a flag never reaches it.
bool Refused(q9wPane &pane, const StrPtr &name, const char *text)
{
    if (name.Text()[0] != '-')
        return false;
    pane.BeginPane();
    pane.ErrorBox(text, 1);
    pane.EndPane();
    return true;
}

} // namespace

bool q9wSpecMenuPage(q9wView *view, q9wRequest *request, int ac)
{
    const StrBuf &leaf = request->leafName;
    switch (ac) {
    case Ac::AddReplaceFiles: {
        q9wLabelReplacePane pane(view, request);
        pane.StatRecord(nullptr);
        return true;
    }
    case Ac::CreateLabelSpec:
    case Ac::UseLabelAsTemplate: {
        q9wLabelPane pane(view, request, 1);
        // The check comes before the first AddArg, so a refused name leaves no arguments queued.
        if (ac == Ac::UseLabelAsTemplate && Refused(pane, leaf, "Invalid label name."))
            return true;
        request->AddArg(StrRef("-o"));
        if (ac == Ac::UseLabelAsTemplate) {
            request->AddArg(StrRef("-t"));
            if (leaf.Length())
                request->AddArg(leaf);
        }
        request->AddArg(StrRef(q9wLabelPane::kNewLabelName));
        Run(request, "label", &pane);
        return true;
    }
    case Ac::ViewFilesInLabel:
    case Ac::ViewFilesInLabelAsText: {
        q9wLabelFilesPane pane(view, request);
        if (Refused(pane, leaf, "Invalid label name."))
            return true;
        // A label rel1 becomes the argument "@rel1"; with an empty name, "files" runs without
        // arguments.
        if (leaf.Length()) {
            StrBuf at("@");
            at << leaf;
            request->AddArg(at);
        }
        Run(request, "files", &pane);
        return true;
    }
    case Ac::CreateBranchSpec: {
        q9wBranchPane pane(view, request, 1);
        request->AddArg(StrRef("-o"));
        request->AddArg(StrRef(kNewBranchName));
        Run(request, "branch", &pane);
        return true;
    }
    case Ac::CompareBranchedFiles:
        q9wBranchDiffPane::Compare(view, request);
        return true;
    default:
        return false;
    }
}
