/*
 * Shows the output of "jobspec -o" as a table of labels and preformatted texts. Body runs the
 * command into the pane, BeginPane opens the table, and RenderField writes one row for each text
 * field that has a value.
 */
#include "web/specs/q9wjobspecview.h"

#include "support/spec.h"
#include "web/framework/q9whtml.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

q9wJobSpecPane::q9wJobSpecPane(q9wView *v, q9wRequest *r) : q9wSpecPane(v, r, 0) {}

void q9wJobSpecPane::BeginPane()
{
    q9wHtml h;
    h.Comment("BEGIN SPEC PANE");
    if (request->show & 8) {
        h.Tr().Td().Span("title") << "View Field Descriptions:";
        h.SpanEnd().TdEnd().TrEnd();
        Send(h);
        h.Clear();
        GraySeparatorRow();
        h.Tr().Td().Img(q9wURL::ClearPixel(), "15", "1", "", 1).TdEnd().TrEnd();
    }
    h.Tr().Td().Table("0");
    Send(h);
}

// Nothing is held back here; the choice of fields is made in RenderField.
int q9wJobSpecPane::IsHiddenField(const char *) { return 0; }

int q9wJobSpecPane::RenderField(const char *tag, StrBufDict *values, int, SpecField *)
{
    SpecField *f = spec ? spec->Find(StrRef(tag)) : nullptr;
    const StrPtr *v = values ? values->GetVar(tag) : nullptr;
    // A field that is unknown to the spec, not of a text type or without a value writes nothing
    // and returns 0.
    if (!f || !f->IsTextType() || !v)
        return 0;
    q9wStrBuf label, text;
    label.HtmlEscape(f->tag, request->unicode, 0);
    text.HtmlEscape(*v, request->unicode, 0);
    q9wHtml h;
    h.Tr().Td("top") << "<b>" << label << ":</b>";
    // The pre element keeps the line breaks of the text, which HTML would otherwise fold into
    // blanks.
    h.TdEnd().Td() << "<pre>" << text << "</pre>";
    h.TdEnd().TrEnd();
    Send(h);
    return 1;
}

q9wJobSpecView::q9wJobSpecView(q9wRequest *r) : q9wView(r)
{
    heading.Set("Jobspec Detail");
    windowTitle.Set("Jobspec Detail");
}

void q9wJobSpecView::Body()
{
    q9wJobSpecPane pane(this, request);
    request->AddArg(StrRef("-o"));
    request->CommandRunner("jobspec", 0, nullptr, &pane);
    request->EndCommand();
}

void q9wJobSpecView::MenuPane() { WriteMenuBar("jobfields"); }
