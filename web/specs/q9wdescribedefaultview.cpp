/*
 * Lists the files one user has open in a client's default changelist, as rows of a table. Body
 * splits the argument into user and client and sets the pane's user before it runs the command,
 * because StatRecord drops the records of other users. The first record that passes also writes
 * the rows for change, client and user, so a list without a match shows none of them. BeginPane
 * leaves a cell and an inner table open for these rows, and EndPane closes them.
 */
#include "web/specs/q9wdescribedefaultview.h"

#include <cstring>

#include "client/clientapi.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

void LabelRow(q9wHtml &h, const char *label, const StrPtr &value)
{
    h.Tr().Td() << "<b>" << label << "</b>";
    h.TdEnd().Td() << value;
    h.TdEnd().TrEnd();
}

} // namespace

// --- the pane --------------------------------------------------------------------

q9wDescribeDefaultPane::q9wDescribeDefaultPane(q9wView *v, q9wRequest *r) : q9wPane(v, r) {}

void q9wDescribeDefaultPane::BeginPane()
{
    q9wHtml h;
    h.Comment("BEGIN DESCRIBE PANE");
    if (request->show & 8) {
        h.Tr().Td().Span("title") << "Changelist:";
        h.SpanEnd().TdEnd().TrEnd();
        h.Tr().Td(nullptr, nullptr, nullptr, nullptr, nullptr, "100%");
        h.Img(q9wURL::GrayPixel(), "1", "100%", "", 1);
        h.TdEnd().TrEnd();
        h.Tr().Td().Img(q9wURL::ClearPixel(), "15", "1", "", 1);
        h.TdEnd().TrEnd();
    }
    h.Tr().Td().Table("0");
    Send(h);
}

void q9wDescribeDefaultPane::StatRecord(StrBufDict *record)
{
    // A null record, or one without a user or depotFile, is skipped like a file that somebody else
    // opened on the client.
    const StrPtr *owner = record ? record->GetVar("user") : nullptr;
    const StrPtr *depotFile = record ? record->GetVar("depotFile") : nullptr;
    if (!owner || !(*owner == user) || !depotFile)
        return;
    if (request->PageLimitReached()) {
        // The pane shows no errors, but says where the page was cut.
        limitWarning = 1;
        // ErrorBox drops its text while limitWarning is 0, so the flag is raised just around this
        // call.
        WarnPageLimit();
        limitWarning = 0;
        return;
    }
    int keepHigh = request->unicode;
    q9wHtml h;
    if (!headerShown) {
        q9wStrBuf client, who;
        client.ExpandTemplate(StrRef("%client%"), record, keepHigh, 0);
        who.ExpandTemplate(StrRef("%user%"), record, keepHigh, 0);
        LabelRow(h, "Change:", StrRef("Default"));
        LabelRow(h, "Client:", client);
        LabelRow(h, "User:", who);
        h.Tr().Td("top", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1)
            << "<b>Files:</b>";
        h.TdEnd();
        headerShown = 1;
    } else {
        // Later files get an empty label cell, which keeps their paths in the column under the
        // first one.
        h.Tr().Td("top", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1).TdEnd();
    }
    // The history in the depot view, whatever the page's mode.
    StrBuf a, b, c, d, url;
    // Each call extends the text made by the call before it, so every step needs a buffer of its
    // own while the next one reads it.
    request->StateLink(a, nullptr, "md", "d");
    request->StateLink(b, a.Text(), "cd", "//");
    request->StateLink(c, b.Text(), "wr", nullptr);
    request->StateLink(d, c.Text(), "path", depotFile->Text());
    q9wURL::MakeURL(url, d.Text(), Ac::RevisionHistory, nullptr, keepHigh);
    q9wStrBuf href, path, tail;
    href.HtmlLinkAttribute(url);
    path.HtmlEscape(*depotFile, keepHigh, 0);
    tail.ExpandTemplate(StrRef("#%rev% %action%"), record, keepHigh, 0);
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    h << "<a href=\"" << href << "\">" << path << "</a>" << tail;
    h.Br().TdEnd().TrEnd();
    Send(h);
}

void q9wDescribeDefaultPane::EndPane()
{
    q9wHtml h;
    h.TableEnd().TdEnd().TrEnd();
    h.Comment("END DESCRIBE PANE");
    Send(h);
}

void q9wDescribeDefaultPane::ErrorBox(const char *text, int escape)
{
    if (limitWarning)
        ErrorRows(text, escape);
}

// --- the page --------------------------------------------------------------------

q9wDescribeDefaultView::q9wDescribeDefaultView(q9wRequest *r) : q9wView(r)
{
    heading.Set("Default Changelist");
    windowTitle.Set("Default Changelist Detail");
}

void q9wDescribeDefaultView::Body()
{
    const StrPtr *arg = request->query.GetVar("arg");
    if (!arg)
        return;
    q9wDescribeDefaultPane pane(this, request);
    StrBuf client;
    // The first @ splits the argument: "ann@ws@1" gives user "ann" and client "ws@1". Without an @
    // the whole text is the client.
    const char *at = strchr(arg->Text(), '@');
    if (at) {
        pane.user.Set(arg->Text(), (int)(at - arg->Text()));
        client.Set(at + 1);
    } else {
        pane.user.Set(request->api->GetUser());
        client.Set(*arg);
    }
    request->AddArg(StrRef("-C"));
    request->AddArg(client);
    request->AddArg(StrRef("-c"));
    request->AddArg(StrRef("default"));
    request->CommandRunner("opened", 0, nullptr, &pane);
    request->EndCommand();
}

void q9wDescribeDefaultView::MenuPane() { WriteMenuBar("describe"); }
