/*
 * Shows and edits a user's spec and links the user's two feeds. Both views run "user" through
 * RunSpec into a q9wUserPane, whose edit flag selects plain rows or form fields. The pane writes
 * the e-mail and password fields itself where they need special treatment and returns 0 for the
 * others. Feed links appear in the page head of the display view and beside two field labels, both
 * built by PageUser and FeedUrl.
 */
#include "web/specs/q9wuserview.h"

#include <cstring>

#include "client/clientapi.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

q9wUserPane::q9wUserPane(q9wView *v, q9wRequest *r, int edit) : q9wNamedSpecPane(v, r, edit) {}

// "***" is a mask; "**a" and the empty value are not.
bool q9wUserPane::IsMask(const StrPtr &value)
{
    if (!value.Length())
        return false;
    for (const char *p = value.Text(); *p; ++p)
        if (*p != '*')
            return false;
    return true;
}

void q9wUserPane::PageUser(q9wRequest *request, StrBuf &out)
{
    if (request->leafName.Length())
        out.Set(request->leafName);
    else
        out.Set(request->api->GetUser());
}

void q9wUserPane::FeedUrl(q9wRequest *request, const StrPtr &user, int ac, StrBuf &out)
{
    // The suffix goes on after ActionLink has written the link, so it ends the whole address.
    request->ActionLink(out, user.Text(), ac, &request->query);
    out << ".q9webrss.xml";
}

// The tests run from general to specific: with the setting off or a local browser, nothing is
// hidden; in display mode a remote browser gets no address at all; in edit mode the record's user
// must be the connection's. A record without "User" counts as someone else's. On a "nocase"
// server, Bob and bob are the same user.
bool q9wUserPane::HidesEmail(StrBufDict *values)
{
    if (!request->SecurityOn(Sec::HideEmail) || request->IsLocal())
        return false;
    if (!specEditable)
        return true;
    const StrPtr *user = values ? values->GetVar("User") : nullptr;
    const StrPtr &me = request->api->GetUser();
    if (!user)
        return true;
    return request->api->GetProtocol("nocase") ? StrPtr::FoldCompare(user->Text(), me.Text()) != 0
                                               : !(*user == me);
}

int q9wUserPane::IsHiddenField(const char *tag)
{
    if (specEditable)
        return 0;
    // Passing null is fine here: in display mode HidesEmail returns before it looks at the values.
    return !strcmp(tag, "Password") || (!strcmp(tag, "Email") && HidesEmail(nullptr));
}

void q9wUserPane::FormAction(StrBuf *out) { FormUrl(Ac::SaveUser, nullptr, 0, out); }

int q9wUserPane::RenderField(const char *tag, StrBufDict *values, int inputSize, SpecField *)
{
    const StrPtr *v = values ? values->GetVar(tag) : nullptr;
    q9wHtml h;
    // This branch does not ask HidesEmail; for the display page that rule sits in IsHiddenField.
    if (!specEditable) {
        if (strcmp(tag, "Email") || !v)
            return 0;
        StrBuf address;
        Escaped(*v, address);
        StrBuf target("mailTo:");
        target << address;
        OpenShowRow(h, "Email:");
        h.Anchor(target.Text()) << address;
        h.AnchorEnd().TdEnd().TrEnd();
        Send(h);
        return 1;
    }
    // Returns 1 without sending anything, so a hidden address counts as handled although no box
    // was written.
    if (!strcmp(tag, "Email") && HidesEmail(values))
        return 1;
    if (strcmp(tag, "Password"))
        return 0;
    // Only the server's mask goes back into the box, never a password.
    OpenEditRow(h, "Password:", nullptr, nullptr);
    // A value that is not a mask is replaced by null, so its text never enters the form's markup.
    h.PasswordInput("Password", v && IsMask(*v) ? v->Text() : nullptr, inputSize);
    CloseEditRow(h);
    Send(h);
    return 1;
}

void q9wUserPane::LabelCellHook(StrBuf *label, q9wHtml *html)
{
    // Labels are compared with their colon, unlike the bare tags in RenderField. Zero stands for a
    // label without a feed, which gets no icon.
    int ac = *label == "Reviews:" ? Ac::ReviewsFeed : *label == "JobView:" ? Ac::JobViewFeed : 0;
    if (!ac)
        return;
    StrBuf user, url, icon;
    PageUser(request, user);
    FeedUrl(request, user, ac, url);
    q9wURL::IconTag(icon, "/rssIcon", 25, 47, "RSS 2.0", 1, "absmiddle", nullptr);
    html->Anchor(url.Text()) << icon;
    html->AnchorEnd();
}

// --- the pages ---------------------------------------------------------------

q9wUserView::q9wUserView(q9wRequest *r) : q9wSpecPageView(r, "User ", "user") {}

void q9wUserView::HeadExtras(q9wHtml &head)
{
    StrBuf user;
    q9wUserPane::PageUser(request, user);
    static const struct {
        const char *title;
        int ac;
    } kFeeds[] = {{"JobView for ", Ac::JobViewFeed}, {"Reviews for ", Ac::ReviewsFeed}};
    for (const auto &feed : kFeeds) {
        StrBuf title, url;
        title << feed.title << user;
        q9wUserPane::FeedUrl(request, user, feed.ac, url);
        head.RssLink(title.Text(), url.Text());
    }
}

void q9wUserView::Body()
{
    q9wUserPane pane(this, request, 0);
    // An empty leafName is passed on as it is and gives "user -o" without a name, while the feed
    // links fall back to the connection's user through PageUser.
    RunSpec("user", pane, request->leafName, 1, "Invalid user name.");
}

q9wUserEditView::q9wUserEditView(q9wRequest *r) : q9wSpecPageView(r, "Edit User ", "edituser") {}

void q9wUserEditView::Body()
{
    q9wUserPane pane(this, request, 1);
    RunSpec("user", pane, request->leafName, 1, "Invalid user name.");
}
