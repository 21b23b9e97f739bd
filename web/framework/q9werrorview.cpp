/*
 * Builds a page around one error message shown in red, and leaves out info pane, menu bar and
 * footer together when the view is bare. Body opens a table, writes the message and any help text
 * into it and closes it again, while Forbidden creates and displays a whole refusal page in one
 * call.
 */
#include "web/framework/q9werrorview.h"

#include "web/framework/q9whtml.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"

q9wErrorView::q9wErrorView(q9wRequest *r, const StrBuf *m, int isBare, const char *topic,
                           const char *page, MessageKind k)
    : q9wView(r), message(m), bare(isBare), kind(k)
{
    heading.Set("Error");
    windowTitle.Set("Error");
    isError = 1;
    helpTopic.Set(topic ? topic : "roadmap");
    if (page)
        helpPage.Set(page);
}

q9wErrorView::~q9wErrorView() = default;

void q9wErrorView::Body()
{
    q9wStrBuf text;
    // Only MessageHtml is written as it stands. A null message leaves the text empty, and the
    // table is still written.
    if (message && kind == MessageHtml)
        text.Append(message);
    else if (message)
        text.HtmlEscape(*message, request->unicode, 0);

    q9wHtml h;
    h.Comment("BEGIN ERROR CONTENT");
    h.Tr().Td().Table("0", "100%", "0", "0").Tr().Td(nullptr, nullptr, "3");
    h.Text(text.Text(), nullptr, nullptr, "red");
    h.Comment("END ERROR CONTENT");
    Send(h);

    // Until the built-in help pages land no page is found by name, so the
    // given text itself is shown, as text.
    if (helpPage.Length()) {
        q9wStrBuf page;
        page.HtmlEscape(helpPage, request->unicode, 0);
        Send(page);
    }

    h.Clear();
    h.TdEnd().TrEnd().TableEnd().TdEnd().TrEnd();
    Send(h);
}

int q9wErrorView::UpdatePane() { return 1; }

void q9wErrorView::InfoPane()
{
    if (!bare)
        q9wView::InfoPane();
}

void q9wErrorView::MenuPane()
{
    if (!bare)
        WriteMenuBar(helpTopic.Text());
}

void q9wErrorView::Footer()
{
    if (!bare)
        q9wView::Footer();
}

void q9wErrorView::Forbidden(q9wRequest *request, const StrPtr &messageHtml)
{
    // The view keeps just a pointer to its message, so this copy has to live until Display
    // returns.
    StrBuf text(messageHtml);
    q9wErrorView page(request, &text, 1, nullptr, nullptr, MessageHtml);
    page.status = 403;
    page.statusReason = "Forbidden";
    page.sendsLoginCookie = 0;
    page.Display();
}
