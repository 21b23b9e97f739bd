/*
 * Builds a one-row form in a local q9wHtml and hands it to the request in one go: ShowBar takes
 * the form's target from FormAction and the starting kind from PreselectedKind, and both that
 * lookup and the options read the table kKinds.
 */
#include "web/chrome/q9wgopane.h"

#include <cctype>
#include <cstring>

#include "web/framework/q9whtml.h"
#include "web/framework/q9wpagehead.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"

namespace {

struct Kind {
    const char *value;
    const char *word;
};

const Kind kKinds[] = {
    {"S", "Changelist"}, {"B", "Branch"}, {"L", "Label"}, {"C", "Client"}, {"U", "User"}, {"J", "Job"},
};

// ShowBar passes these two scripts to the name field on diff pages and null on others.
const char kFocusScript[] = "document.getElementById('nextprev').checked=false";
const char kBlurScript[] = "document.getElementById('nextprev').checked=true";

} // namespace

q9wGoPane::q9wGoPane(q9wView *v, q9wRequest *r) : q9wPane(v, r) {}

q9wGoPane::~q9wGoPane() = default;

void q9wGoPane::FormAction(StrBuf &out)
{
    out.Clear();
    request->ActionLink(out, request->leafName.Text(), Ac::GoToBarPost, nullptr);
}

const char *q9wGoPane::PreselectedKind(const StrPtr *rg)
{
    // An absent and an empty "rg" both end here, before the first byte is read.
    if (!rg || !rg->Length())
        return nullptr;
    // toupper needs an unsigned char value, so a high byte is cast first. For example, "label"
    // gives 'L' and so the kind "L".
    char first = (char)toupper((unsigned char)rg->Text()[0]);
    for (const Kind &k : kKinds)
        if (k.value[0] == first)
            return k.value;
    return nullptr;
}

void q9wGoPane::ShowBar()
{
    if (!(request->show & 16))
        return;
    StrBuf target;
    FormAction(target);
    const char *selected = PreselectedKind(request->state.GetVar("rg"));
    bool diffPage = q9wPageHead::IsDiffPage(request->action);

    q9wHtml h;
    h.Comment("BEGIN GOTO PANE");
    h.Tr(nullptr, nullptr, "#EEEEEE").Td(nullptr, nullptr, request->hideRecent ? nullptr : "5");
    // The form holds the bar's whole table.
    h.Form(target.Text());
    h.Table(nullptr, "100%", "1", "5", "#EEEEEE").Tr(nullptr, nullptr, "#EEEEEE");
    h.Td().TdEnd();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    h << "Go to:";
    h.Select("type", 0, 0);
    for (const Kind &k : kKinds) {
        // This compares pointers, not text. It works because PreselectedKind returns the value
        // pointer out of kKinds itself; null matches no option.
        h.Option(selected == k.value, k.value);
        h << k.word << "\n";
    }
    h.SelectEnd();
    h.TextInput("q9", "", 60, nullptr, nullptr, diffPage ? kFocusScript : nullptr,
                diffPage ? kBlurScript : nullptr);
    h.SubmitButton("q9go", "Go");
    h.TdEnd();
    h.Td().TdEnd();
    // The bar's table and its form close inside the cell and row that hold
    // them.
    h.TrEnd().TableEnd().FormEnd().TdEnd().TrEnd();
    h.Comment("END GOTO PANE");
    request->WriteOrCapture(h);
}
