/*
 * Writes the pending changelist list as nested HTML tables, sending each finished piece to the
 * browser as it goes. BeginPane opens the tables, writes the column heads and the default
 * changelist's row, StatRecord adds two table rows per accepted record, and EndPane closes what
 * BeginPane opened. BeginPane also looks up the job that StatRecord puts into its links, so it has
 * to run before the first record. Text from the server or the query is escaped on its way into the
 * page, and links pass through UserLink or MakeURL.
 */
#include "web/specs/q9wchangespane.h"

#include "client/clientapi.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"
#include "web/specs/changetext.h"

namespace {

void Escape(q9wRequest *r, const StrPtr &text, StrBuf &out)
{
    q9wStrBuf escaped;
    escaped.HtmlEscape(text, r->unicode, 0);
    out << escaped;
}

// The spacer cell between two columns.
void SpacerCell(q9wHtml &h)
{
    h.Td().Img(q9wURL::ClearPixel(), nullptr, "12", "", 1);
    h.TdEnd();
}

} // namespace

q9wChangesPane::q9wChangesPane(q9wView *v, q9wRequest *r, int own)
    : q9wPane(v, r), ownClientOnly(own)
{
}

// The user name is encoded three times for three places: PathValue for the object inside the URL,
// HtmlLinkAttribute for the quoted href, and Escape for the visible text. Swapping one for another
// breaks names with special characters.
void q9wChangesPane::UserLink(const StrPtr &user, StrBuf &out)
{
    StrBuf object, url;
    request->StateLink(object, nullptr, "path", nullptr);
    q9wStrBuf name;
    name.PathValue(user);
    object << name;
    q9wURL::MakeURL(url, object.Text(), Ac::ViewUser, nullptr, request->unicode);
    q9wStrBuf href;
    href.HtmlLinkAttribute(url);
    out << "<a href=\"" << href << "\">";
    Escape(request, user, out);
    out << "</a>";
}

void q9wChangesPane::BeginPane()
{
    // This is a pointer into the request's query, not a copy, so the query variable must stay in
    // place until the last StatRecord.
    job = request->query.GetVar("jb");
    int chooser = request->action == Ac::AddJobToPendingChangelist;
    q9wHtml h;
    h.Comment("BEGIN CHANGES PANE");
    // Bit 8 of show controls just the title rows. The tables below are opened either way, which
    // lets EndPane close a fixed number of them.
    if (request->show & 8) {
        h.Tr().Td().Span("title");
        if (chooser) {
            h << "Add Job ";
            if (job)
                Escape(request, *job, h);
            h << " to Pending Changelist:";
        } else {
            h << "Pending Changelists:";
        }
        h.SpanEnd().TdEnd().TrEnd();
        h.Tr().Td("top");
        h.Img(q9wURL::ClearPixel(), "2", "100%", "", 1);
        h.Img(q9wURL::GrayPixel(), "1", "100%", "", 1);
        h.TdEnd().TrEnd();
        h.Tr().Td().Img(q9wURL::ClearPixel(), "20", "1", "", 1);
        h.TdEnd().TrEnd();
    }
    h.Tr().Td().Table("0", "100%", "0", "1", "#7F7F7F");
    h.Tr(nullptr, nullptr, "#FFFFFF").Td().Table("0", "100%", "0", "0", "#FFFFFF");
    h.Tr(nullptr, nullptr, "#EEEEEE");
    h.Th(nullptr, "left", nullptr, nullptr, "#EEEEEE").Img(q9wURL::ClearPixel(), "18", "5", "", 1);
    h.ThEnd();
    h.Th(nullptr, "left", nullptr, nullptr, "#EEEEEE") << "Changelist";
    h.ThEnd();
    // Each heading brings a spacer cell with it, so the head has 2 + 3 * 2 = 8 cells. The default
    // row and the record rows must keep to the same eight.
    for (const char *heading : {"Date", "User", "Description"}) {
        h.Th(nullptr, nullptr, nullptr, nullptr, "#EEEEEE")
            .Img(q9wURL::ClearPixel(), nullptr, "12", "", 1);
        h.ThEnd();
        h.Th(nullptr, "left", nullptr, nullptr, "#EEEEEE") << heading;
        h.ThEnd();
    }
    h.TrEnd();
    h.Tr().Td("top", nullptr, "12", nullptr, nullptr, nullptr, "5");
    h.Img(q9wURL::GrayPixel(), "1", "100%", "", 1);
    h.TdEnd().TrEnd();

    // The default changelist.
    h.Tr("top", nullptr, nullptr, "list_row")
        .Td()
        .TdEnd()
        .Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    if (request->viewerMode) {
        h << "Default";
    } else {
        // The default changelist's link carries no "arg", unlike the numbered ones that StatRecord
        // makes.
        StrBuf object, url;
        request->StateLink(object, nullptr, "path", nullptr);
        StrBufDict args;
        if (chooser && job)
            args.SetVar("jb", *job);
        q9wURL::MakeURL(url, object.Text(), Ac::EditPendingChangelist, &args, request->unicode);
        q9wStrBuf href;
        href.HtmlLinkAttribute(url);
        h << "<a href=\"" << href << "\">Default</a>";
    }
    h.TdEnd();
    SpacerCell(h);
    h.Td() << "--";
    h.TdEnd();
    SpacerCell(h);
    h.Td();
    UserLink(request->api->GetUser(), h);
    h.TdEnd();
    SpacerCell(h);
    h.Td() << "--";
    h.TdEnd().TrEnd();
    h.Tr(nullptr, nullptr, nullptr, "b")
        .Td(nullptr, nullptr, "12")
        .Img(q9wURL::ClearPixel(), "3", nullptr, "", 1);
    h.TdEnd().TrEnd();
    Send(h);
}

void q9wChangesPane::StatRecord(StrBufDict *record)
{
    const StrPtr *change = record ? record->GetVar("change") : nullptr;
    if (!change)
        return;
    const StrPtr *client = record->GetVar("client");
    // With ownClientOnly set, a record that names no client is dropped too. The test comes before
    // PageLimitReached, so records of other clients never get that far.
    if (ownClientOnly && !(client && *client == request->api->GetClient()))
        return;
    if (PageLimitReached())
        return;
    int keepHigh = request->unicode;
    StrBuf object, url;
    request->StateLink(object, nullptr, "path", nullptr);
    StrBufDict args;
    int target = Ac::EditPendingChangelist;
    // Viewer mode puts the change number into the URL's object, while the edit page gets it as the
    // argument "arg", together with the job when one is being added.
    if (request->viewerMode) {
        // Only a number names a changelist's page.
        if (IsChangeNumber(*change))
            object << *change;
        target = Ac::ViewChangelist;
    } else {
        args.SetVar("arg", *change);
        if (request->action == Ac::AddJobToPendingChangelist && job)
            args.SetVar("jb", *job);
    }
    q9wURL::MakeURL(url, object.Text(), target, &args, keepHigh);
    q9wStrBuf href, date;
    href.HtmlLinkAttribute(url);
    date.ExpandTemplate(StrRef("%time@*Y/*m/*d% "), record, keepHigh, 0);
    // rowCount starts at 1, so the first record gets alt_row and contrasts with the plain default
    // row above it.
    int odd = rowCount % 2;
    q9wHtml h;
    h.Tr("top", nullptr, nullptr, odd ? "list_row alt_row" : "list_row");
    h.Td().TdEnd().Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    h << "<a href=\"" << href << "\">";
    Escape(request, *change, h);
    h << "</a>";
    h.TdEnd();
    SpacerCell(h);
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1) << date;
    h.TdEnd();
    SpacerCell(h);
    h.Td();
    if (const StrPtr *user = record->GetVar("user"))
        UserLink(*user, h);
    h.TdEnd();
    SpacerCell(h);
    h.Td();
    if (const StrPtr *desc = record->GetVar("desc")) {
        StrBuf cut;
        // Cutting has to come before escaping: a cut through escaped text could split an entity
        // such as &amp; in the middle.
        CutOnCharacter(*desc, kMaxDescription, cut);
        Escape(request, cut, h);
    }
    h << " ";
    h.TdEnd().TrEnd();
    h.Tr(nullptr, nullptr, nullptr, odd ? "alt_row b" : "b").Td(nullptr, nullptr, "12");
    h.Img(q9wURL::ClearPixel(), "3", "1", "", 1);
    h.TdEnd().TrEnd();
    ++rowCount;
    Send(h);
}

void q9wChangesPane::EndPane()
{
    q9wHtml h;
    h.TableEnd().TdEnd().TrEnd();
    h.TableEnd().TdEnd().TrEnd();
    h.Comment("END CHANGES PANE");
    Send(h);
}

void q9wChangesPane::ErrorBox(const char *text, int escape) { ErrorRows(text, escape); }
