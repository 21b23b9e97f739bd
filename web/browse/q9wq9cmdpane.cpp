/*
 * Builds a one-row form for the surrounding page table: the bar asks for its link, assembles
 * field, button and style choices in a local buffer, and hands the request the finished markup in
 * one piece. The form opens in the first inner cell and closes in the last, so every control has
 * to be written between those two.
 */
#include "web/browse/q9wq9cmdpane.h"

#include "web/framework/q9whtml.h"
#include "web/framework/q9wpagehead.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"

namespace {

// The output styles of the bar: value, id and label; the first is checked.
struct Style {
    const char *value;
    const char *id;
    const char *label;
};

const Style kStyles[] = {
    {"text", "taggedtext", "Text"},
    {"tagged", "taggedtagged", "Tagged"},
    {"xml", "taggedxml", "XML"},
};

const char kFocusScript[] = "document.getElementById('nextprev').checked=false";
const char kBlurScript[] = "document.getElementById('nextprev').checked=true";

} // namespace

q9wQ9CmdPane::q9wQ9CmdPane(q9wView *, q9wRequest *r) : request(r) {}

q9wQ9CmdPane::~q9wQ9CmdPane() = default;

void q9wQ9CmdPane::FormAction(StrBuf &out)
{
    out.Clear();
    request->ActionLink(out, request->leafName.Text(), Ac::CommandBarPost, nullptr);
}

void q9wQ9CmdPane::ShowBar()
{
    if (!(request->show & 16))
        return;
    StrBuf target;
    FormAction(target);
    StrPtr *ra = request->state.GetVar("ra");
    bool recentShown = ra && *ra == "s";
    bool diffPage = q9wPageHead::IsDiffPage(request->action);

    q9wHtml h;
    h.Comment("BEGIN RAW Q9 CMDS PANE");
    h.Tr(nullptr, nullptr, "#EEEEEE").Td(nullptr, nullptr, recentShown ? "5" : nullptr);
    h.Table(nullptr, "100%", "1", "5", "#EEEEEE").Tr(nullptr, nullptr, "#EEEEEE");
    h.Td().Form(target.Text()) << "</td>\n";
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    h.Text("Q9 command:");
    // On a diff page, entering the field unchecks the nextprev element and leaving it checks it
    // again; other pages pass null for both scripts.
    h.TextInput("q9", "", 80, nullptr, nullptr, diffPage ? kFocusScript : nullptr,
                diffPage ? kBlurScript : nullptr);
    h.SubmitButton("q9go", "Go");
    h << " &nbsp; ";
    for (const Style &s : kStyles) {
        // This compares pointers, not text: s refers to the array element itself, so the test
        // holds for the first entry alone.
        h.RadioButton("tagged", s.value, s.value == kStyles[0].value, nullptr, s.id);
        h.Text(s.label, nullptr, nullptr, nullptr, s.id);
    }
    h << "</td>\n";
    h.Td() << "</Form>";
    h << "</td>\n</tr>\n</Table>\n</td>\n</tr>\n";
    h.Comment("END RAW Q9 CMDS PANE");
    request->WriteOrCapture(h);
}
