/*
 * Writes the result block of a job save and looks among the records it receives for the posted
 * name. One pane serves two commands in turn: the first EndPane only raises phase, and the next
 * one closes the markup that BeginPane left open. Callers read the outcome of the name check from
 * exists.
 */
#include "web/specs/q9wjobcmdpane.h"

#include "client/clientapi.h"
#include "support/error.h"
#include "web/framework/q9wcmdpane.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"

namespace {
const int kNameCode = 101;
}

q9wJobCmdPane::q9wJobCmdPane(q9wView *v, q9wRequest *r, const char *name) : q9wPane(v, r)
{
    if (name)
        jobName.Set(name);
}

void q9wJobCmdPane::BeginPane()
{
    // A second command begins the same pane again, and another heading would land inside the list
    // that is still open.
    if (headWritten)
        return;
    headWritten = 1;
    q9wStrBuf object;
    object.HtmlEscape(request->leafName, request->unicode, 0);
    q9wHtml h;
    h.Comment("BEGIN STATUS PANE");
    h.Tr().Td().Span("title")
        << (request->leafName.Length() ? "Edit Job Status:" : "Create Job Status:");
    h.SpanEnd().TdEnd().TrEnd();
    Send(h);
    GraySeparatorRow();
    h.Clear();
    h.Tr().Td().Dl().Dt().Text("Command:", "b");
    h.Dd() << "Job " << object;
    h.Dt().Text("Result:", "b");
    Send(h);
}

void q9wJobCmdPane::InfoLine(const char *text, int)
{
    // The saved job's name (a new job's as the server named it) leads to
    // its page.
    q9wStrBuf escaped;
    if (!q9wCmdPane::SavedSpecLine(request, text, "Job", Ac::ViewJob, escaped))
        escaped.HtmlEscape(StrRef(text), request->unicode, 0);
    q9wHtml h;
    h.Dd() << escaped;
    Send(h);
}

void q9wJobCmdPane::ErrorBox(const char *text, int escape)
{
    if (!phase)
        return;
    ErrorDd(text, escape);
}

void q9wJobCmdPane::EndPane()
{
    // With stopped set, the first end closes the list at once, since the block would otherwise
    // stay open.
    if (!stopped && !phase) {
        phase = 1;
        return;
    }
    q9wHtml h;
    h.DlEnd().TdEnd().TrEnd();
    h.Comment("END STATUS PANE");
    Send(h);
}

void q9wJobCmdPane::StatRecord(StrBufDict *record)
{
    if (const StrPtr *specdef = record->GetVar("specdef")) {
        if (!fieldsDecoded) {
            Error e;
            fields.Decode(*specdef, &e);
            fieldsDecoded = 1;
        }
    }
    // The name field is found by its code, so the spec may give it another tag.
    SpecField *name = fields.Find(kNameCode);
    const StrPtr *value = name ? record->GetVar(name->tag) : nullptr;
    if (!value)
        return;
    // Names match as the server compares them: ignoring letter case on a
    // server that does.
    if (request->api->GetProtocol("nocase") ? !StrPtr::FoldCompare(value->Text(), jobName.Text())
                                            : *value == jobName)
        exists = 1;
}
