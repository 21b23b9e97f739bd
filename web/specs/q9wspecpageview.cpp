/*
 * Holds what the spec pages share: row and text writers for panes, the frame around the Action
 * menu's lists, and the page view that runs a spec command. A view hands its pane to RunSpec,
 * which checks the name, runs the command with the pane as receiver and then ends it. The row
 * writers come in pairs that leave markup open between calls, so each opener needs its closer on
 * the same q9wHtml before that is sent.
 */
#include "web/specs/q9wspecpageview.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

// --- the pane ----------------------------------------------------------------

q9wNamedSpecPane::q9wNamedSpecPane(q9wView *v, q9wRequest *r, int edit) : q9wSpecPane(v, r, edit) {}

// The flush pushes each note out at once instead of leaving it in the stdio buffer until later
// output fills it.
void q9wNamedSpecPane::InfoLine(const char *text, int)
{
    if (request->inetd)
        return;
    fputs(text, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

void q9wNamedSpecPane::Escaped(const StrPtr &value, StrBuf &out)
{
    q9wStrBuf e;
    e.HtmlEscape(value, request->unicode, 0);
    out.Set(e);
}

// The result tells the caller whether a row was sent; a null dictionary counts as a record without
// the field.
int q9wNamedSpecPane::DescriptionRow(StrBufDict *values)
{
    const StrPtr *v = values ? values->GetVar("Description") : nullptr;
    if (!v)
        return 0;
    StrBuf text;
    Escaped(*v, text);
    q9wHtml h;
    OpenShowRow(h, "Description");
    h.Pre("normal") << text;
    h.PreEnd().TdEnd().TrEnd();
    Send(h);
    return 1;
}

void q9wNamedSpecPane::OpenShowRow(q9wHtml &h, const char *label)
{
    h.Tr().Td("top").Text(label, "b").TdEnd().Td();
}

// The row tag depends on joinsRow here and on keepsRowOpen in CloseEditRow. Two fields sharing a
// row therefore need the first to keep it open and the second to join it, or the tr tags no longer
// balance.
void q9wNamedSpecPane::OpenEditRow(q9wHtml &h, const char *label, const char *labelValign,
                                   const char *valueValign)
{
    if (!joinsRow)
        h.Tr();
    LabelCells(&h, label, labelValign, valueValign, nullptr);
}

void q9wNamedSpecPane::CloseEditRow(q9wHtml &h)
{
    h.TdEnd();
    if (!keepsRowOpen)
        h.TrEnd();
}

// Reading stops at the first missing index: with name0, name1 and name3 present, two lines come
// out. A null dictionary gives none, and out is appended to, not cleared.
void q9wNamedSpecPane::ListLines(StrBufDict *values, const char *name, StrBuf &out)
{
    for (int i = 0; const StrPtr *line = values ? values->GetVar(StrRef(name), i) : nullptr; ++i) {
        StrBuf one;
        Escaped(*line, one);
        out << one << "\n";
    }
}

void q9wNamedSpecPane::SpecPageUrl(const StrPtr &name, int ac, StrBuf &out)
{
    StrBuf object;
    request->StateLink(object, nullptr, "path", nullptr);
    // The name goes through PathValue by itself before it joins the link, so the state text
    // already in object is not encoded a second time.
    q9wStrBuf leaf;
    leaf.PathValue(name);
    object << leaf;
    q9wURL::MakeURL(out, object.Text(), ac, nullptr, request->unicode);
}

// --- the frame of the lists ---------------------------------------------------

void ListFrameBegin(q9wRequest *request, const char *marker, const StrPtr &titleHtml, q9wHtml &h)
{
    // The marker passed here must be passed to ListFrameEnd too, or the BEGIN and END comments
    // will not match.
    StrBuf comment, gray, clear;
    comment << "BEGIN " << marker << " PANE";
    q9wURL::MakeURL(gray, "/grayPixelIcon", Ac::Icon, nullptr, request->unicode);
    q9wURL::MakeURL(clear, "/clearpixelIcon", Ac::Icon, nullptr, request->unicode);
    h.Comment(comment.Text());
    h.Tr().Td().Span("title") << titleHtml;
    h.SpanEnd().TdEnd().TrEnd();
    h.Tr().Td("top").Img(gray.Text(), "1", "100%", "", 1, "0", "0");
    h.TdEnd().TrEnd();
    h.Tr().Td().Img(clear.Text(), "20", "0", "", 1);
    h.TdEnd().TrEnd();
    h.Tr().Td().Dl().Dt();
}

void ListFrameEnd(const char *marker, q9wHtml &h)
{
    StrBuf comment;
    comment << "END " << marker << " PANE";
    h.DlEnd().TdEnd().TrEnd();
    h.Comment(comment.Text());
}

// --- the page ----------------------------------------------------------------

q9wSpecPageView::q9wSpecPageView(q9wRequest *r, const char *title, const char *helpTopic)
    : q9wView(r), topic(helpTopic)
{
    windowTitle.Set(title);
    windowTitle << r->leafName;
}

void q9wSpecPageView::MenuPane() { WriteMenuBar(topic); }

void q9wSpecPageView::RunSpec(const char *command, q9wNamedSpecPane &pane, const StrPtr &name,
                              int asVector, const char *badName, bool (*nameOk)(const StrPtr &))
{
    // The dash test comes first and holds even when nameOk is null. An empty name skips both tests
    // and runs the command with "-o" alone.
    if (name.Length() && (name.Text()[0] == '-' || (nameOk && !nameOk(name)))) {
        pane.BeginPane();
        pane.ErrorBox(badName, 1);
        pane.EndPane();
        return;
    }
    if (asVector) {
        // The argument list wants writable char pointers, so both texts are copied into strings
        // that live until CommandRunner returns. With an empty name the count is 1 and the second
        // entry goes unused.
        std::string dashO = "-o", leaf(name.Text(), name.Length());
        char *argv[] = {&dashO[0], &leaf[0]};
        request->CommandRunner(command, name.Length() ? 2 : 1, argv, &pane);
    } else {
        request->AddArg(StrRef("-o"));
        if (name.Length())
            request->AddArg(name);
        request->CommandRunner(command, 0, nullptr, &pane);
    }
    request->EndCommand();
}
