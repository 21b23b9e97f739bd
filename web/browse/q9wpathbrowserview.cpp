#include "web/browse/q9wpathbrowserview.h"

#include <stdlib.h>
#include <string.h>

#include "web/browse/q9wfilepane.h"
#include "web/framework/q9wstandinview.h"
#include "web/server/q9wrequest.h"

q9wPathBrowserView::q9wPathBrowserView(q9wRequest *r, int action) : q9wView(r)
{
    StrPtr *pb = r->state.GetVar("pb");
    listCode = pb ? atoi(pb->Text()) : action;
    r->SetStateArg("cd", r->path.Text());
    if (r->state.GetVar("cdf"))
        r->SetStateArg("cdf", nullptr);
    if (action == 71 || action == 72) {
        r->SetMode(action == 71 ? 1 : 0);
        r->SetStateArg("wr", nullptr);
    }
    heading.Set("Files");
    windowTitle.Set(strcmp(r->path.Text(), "//") ? r->path.Text() : "Files");
}

int q9wPathBrowserView::Listed() const
{
    if (request->action == 208 || request->mode == 2 || request->state.GetVar("pat"))
        return 0;
    return listCode == 71 || listCode == 72 || listCode == 83;
}

void q9wPathBrowserView::Body()
{
    if (!Listed()) {
        StrBuf text;
        q9wStandInView::Describe("q9wPathBrowserView", request->action, text);
        ShowError(text.Text());
        return;
    }
    q9wFilePane pane(this, request, listCode);
    ListFolders(pane);
    if (!pane.stopped && pane.phase == q9wFilePane::FilesPhase)
        ListFiles(pane);
    pane.EndPane();
}

void q9wPathBrowserView::LimitToClient()
{
    if (request->mode == 0)
        request->AddArg(StrRef("-C"));
}

void q9wPathBrowserView::AsOf(StrBuf &out)
{
    StrPtr *sr = request->query.GetVar("sr");
    if (!sr)
        sr = request->state.GetVar("sr");
    if (sr && sr->Length())
        out << "@" << *sr;
}

void q9wPathBrowserView::ListFolders(q9wFilePane &pane)
{
    if (pane.AtRoot()) {
        request->CommandRunner("depots", 0, nullptr, &pane);
        request->EndCommand();
        if (pane.stopped || pane.phase != q9wFilePane::MappingPhase)
            return;
        for (const std::string &name : pane.depotNames) {
            StrBuf arg;
            arg << "//" << name.c_str() << "...";
            request->AddArg(arg);
        }
        request->CommandRunner("where", 0, nullptr, &pane);
        request->EndCommand();
        return;
    }
    LimitToClient();
    if (!request->hideDeleted)
        request->AddArg(StrRef("-D"));
    RunOnFolder("dirs", pane);
}

void q9wPathBrowserView::ListFiles(q9wFilePane &pane)
{
    LimitToClient();
    RunOnFolder("fstat", pane);
}

void q9wPathBrowserView::RunOnFolder(const char *command, q9wFilePane &pane)
{
    StrBuf spec;
    spec << request->path << "*";
    AsOf(spec);
    request->AddArg(spec);
    request->CommandRunner(command, 0, nullptr, &pane);
    request->EndCommand();
}
