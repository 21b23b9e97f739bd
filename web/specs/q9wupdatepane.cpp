/*
 * Builds the strip of recent changelists for a path. The constructor fixes the watched path and
 * the limit of five; Write asks the helper for the count, makes a table cell for each change and
 * hands the finished markup to the request in one call. Two bits of the request's show value
 * decide which surrounding tables the bar must open for itself.
 */
#include "web/specs/q9wupdatepane.h"

#include "web/framework/q9whtml.h"
#include "web/framework/treepath.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

const int kBarChanges = 5;

// The path as of the state's revision, unless it names its own.
StrBuf Watched(q9wRequest *request, const StrPtr &path)
{
    // Works on a copy, so the caller's path stays without the revision.
    StrBuf watched(path);
    AddRevision(watched, nullptr, nullptr, request->state.GetVar("sr"), nullptr);
    return watched;
}

} // namespace

q9wUpdatePane::q9wUpdatePane(q9wView *, q9wRequest *r, const StrPtr &path)
    : request(r), changes(r->api, Watched(r, path), kBarChanges, nullptr, nullptr)
{
}

q9wUpdatePane::~q9wUpdatePane() = default;

void q9wUpdatePane::Write()
{
    // Leaving before any markup is built keeps even the BEGIN and END comments off the page.
    if (!changes.Count())
        return;
    int keepHigh = request->unicode;
    // Both flags are read once and tested again at the end, so the tables closed are exactly those
    // opened here.
    bool headShown = request->show & 128;
    bool tabsShown = request->show & 32;
    q9wHtml h(1);
    h.Comment("BEGIN UPDATE PANE");
    if (!headShown)
        h.Table(nullptr, nullptr, "0", "0");
    if (!tabsShown)
        h.Table(nullptr, nullptr, "0", "0").Tr().Td(nullptr, nullptr, "100%");
    h.Tr(nullptr, nullptr, "#FDE8B0");
    // Runs from the last index down to 0, which puts entry 0 in the rightmost cell: five changes
    // are written in the order 4, 3, 2, 1, 0.
    for (int i = changes.Count() - 1; i >= 0; --i) {
        int64_t change = changes.ChangeAt((unsigned)i);
        // An entry numbered -1 gets no cell, so the bar can hold fewer cells than Count says.
        if (change == -1)
            continue;
        StrBufDict *record = changes.GetItem((unsigned)i);
        StrBuf object, url;
        request->StateLink(object, nullptr, "path", nullptr);
        object << change;
        q9wURL::MakeURL(url, object.Text(), Ac::ViewChangelist, nullptr, keepHigh);
        StrBuf number;
        number << change;
        q9wStrBuf date, user, desc;
        date.ExpandTemplate(StrRef("%time@*Y/*m/*d% "), record, keepHigh, 0);
        user.ExpandTemplate(StrRef("%user%"), record, keepHigh, 0);
        desc.ExpandTemplate(StrRef(" %desc%"), record, keepHigh, 0);
        h.Td("top", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, "recent_activity");
        h.Anchor(url.Text(), nullptr, "nav_link") << number;
        h.AnchorEnd() << "&nbsp;" << date;
        h.Span(nullptr, "color: #A10000; font-weight: bold") << user;
        h.SpanEnd() << desc;
        h.TdEnd();
    }
    h.TrEnd();
    if (!tabsShown)
        h.TdEnd().TrEnd().TableEnd();
    if (!headShown)
        h.TableEnd();
    h.Comment("END UPDATE PANE");
    request->WriteOrCapture(h);
}
