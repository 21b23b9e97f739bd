/*
 * Shows one built-in help page inside the standard page frame. The constructor picks the text at
 * once by the last path component and keeps it in pageText; Body later wraps that stored HTML in
 * nested tables and sends it.
 */
#include "web/session/q9whelpview.h"

#include "web/framework/q9whtml.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/session/helppages.h"

q9wHelpView::q9wHelpView(q9wRequest *r) : q9wView(r)
{
    LoadPage();
    heading.Set("Help");
    windowTitle.Set("Help");
}

q9wHelpView::~q9wHelpView() = default;

void q9wHelpView::LoadPage()
{
    if (const char *page = FindHelpPage(&request->leafName)) {
        SetPageText(page);
        return;
    }
    q9wStrBuf text;
    text << "Internal help file missing for: ";
    text.HtmlEscape(request->leafName, request->unicode, 0);
    q9wHtml h;
    h.Text(text.Text(), nullptr, nullptr, "red");
    pageText.Set(h);
}

void q9wHelpView::SetPageText(const char *text) { pageText.Set(text); }

void q9wHelpView::Body()
{
    q9wHtml h;
    h.Comment("BEGIN HELP CONTENT");
    h.Tr().Td();
    h.Table("0", "100%", "0", "0").Tr().Td();
    // pageText already holds HTML, so it is appended as it stands; a topic taken from the URL was
    // escaped in LoadPage.
    h << pageText;
    h.TdEnd().TrEnd().TableEnd();
    h.TdEnd().TrEnd();
    h.Comment("END HELP CONTENT");
    Send(h);
}

int q9wHelpView::UpdatePane() { return 1; }

void q9wHelpView::MenuPane() { WriteMenuBar("roadmap"); }
