#include "web/operations/q9wmenuprocessorview.h"

#include <cstring>

#include "web/chrome/actiontexts.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wstandinview.h"
#include "web/operations/q9weditpane.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/specs/q9wchangespane.h"

namespace {

struct Topic {
    int action;
    const char *topic;
};

const Topic kTopics[] = {
    {31, "sync"},      {44, "sync"},       {114, "sync"},     {132, "sync"},
    {134, "sync"},     {32, "submit"},     {45, "submit"},    {33, "edit"},
    {46, "edit"},      {34, "addselect"},  {105, "addselect"}, {35, "delete"},
    {47, "delete"},    {36, "filetype"},   {48, "filetype"},  {37, "remove"},
    {38, "integrate"}, {50, "integrate"},  {124, "integrate"}, {39, "resolve"},
    {51, "resolve"},   {40, "lock"},       {41, "unlock"},    {42, "revert"},
    {145, "revert"},   {61, "pathbrowser"}, {63, "pathbrowser"}, {73, "pathbrowser"},
    {199, "pathbrowser"}, {74, "pendingchangelists"}, {79, "settings"}, {113, "labelsync"},
    {115, "editlabel"}, {116, "editlabel"}, {118, "label"},   {184, "label"},
    {123, "editbranch"}, {126, "branch"},  {128, "editjob"},  {136, "deletespec"},
    {137, "deletespec"}, {138, "deletespec"}, {155, "job"},   {162, "q9cmd"},
    {182, "client"},
};

const char *TopicOf(int action)
{
    for (const Topic &t : kTopics)
        if (t.action == action)
            return t.topic;
    return "result";
}

} // namespace

q9wMenuProcessorView::q9wMenuProcessorView(q9wRequest *r, int ac) : q9wView(r), actionCode(ac)
{
    isFile = IsFileAction(ac);
    if (ac == 34) {
        title.Set("Select files to add");
    } else if (ac == 129 || ac == 112 || ac == 122) {
        title.Set(ac == 129 ? "Job -d " : ac == 112 ? "Label -d " : "Branch -d ");
        title << r->leafName << " Result";
    } else {
        const char *text = ActionMenuText(ac);
        const char *dots = text ? strstr(text, "...") : nullptr;
        title.Set(text ? text : "");
        if (dots)
            title.TruncateTo((int)(dots - text));
    }
    windowTitle.Set(title);
    static const int kResultHeadings[] = {49, 52, 53, 54, 55, 112, 122, 129};
    heading.Set(title);
    for (int code : kResultHeadings)
        if (code == ac)
            heading.Set("Command Result");
}

q9wMenuProcessorView::~q9wMenuProcessorView() = default;

void q9wMenuProcessorView::AddLogged(const StrPtr &arg)
{
    request->AddArg(arg);
    request->pendingArgs << " " << arg;
}

void q9wMenuProcessorView::RunPendingChanges(q9wPane *pane)
{
    AddLogged(StrRef("-s"));
    AddLogged(StrRef("pending"));
    request->CommandRunner("changes", 0, nullptr, pane);
    request->EndCommand();
}

void q9wMenuProcessorView::RunFstat(q9wPane *pane)
{
    if (isFile) {
        AddLogged(request->path);
    } else {
        StrBuf files(request->path);
        files << "*";
        AddLogged(StrRef("-P"));
        AddLogged(files);
    }
    request->CommandRunner("fstat", 0, nullptr, pane);
    request->EndCommand();
}

void q9wMenuProcessorView::RunForm(q9wPane *pane)
{
    RunPendingChanges(pane);
    if (!pane->stopped)
        RunFstat(pane);
}

void q9wMenuProcessorView::Body()
{
    switch (actionCode) {
    case 33:
    case 46: {
        q9wEditPane pane(this, request, isFile);
        RunForm(&pane);
        return;
    }
    case 35:
    case 47: {
        q9wDeletePane pane(this, request, isFile);
        RunForm(&pane);
        return;
    }
    case 74:
    case 155: {
        q9wChangesPane pane(this, request, 1);
        RunPendingChanges(&pane);
        return;
    }
    default: {
        StrBuf text;
        q9wStandInView::Describe("q9wMenuProcessorView", actionCode, text);
        ShowError(text.Text());
        return;
    }
    }
}

int q9wMenuProcessorView::UpdatePane()
{
    if (PageKindOfAction(actionCode))
        q9wView::UpdatePane();
    return 1;
}

void q9wMenuProcessorView::MenuPane() { WriteMenuBar(TopicOf(actionCode)); }
