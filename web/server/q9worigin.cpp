#include "web/server/q9worigin.h"

#include <cstring>

#include "web/framework/q9werrorview.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"

const char q9wOrigin::kRefusal[] =
    "Request refused: it would change data, and it did not come from a page of this server.";
const char q9wOrigin::kFollowLink[] =
    "If you meant to open it (from a bookmark or an address you typed), follow this link:";
const char q9wOrigin::kSendAgain[] = "To send the form, send it again from its page on this server.";

namespace {

struct Span {
    const char *p;
    const char *end;
    int Length() const { return (int)(end - p); }
};

bool SpanIsDigits(Span s)
{
    if (s.p == s.end || s.Length() > 5)
        return false;
    for (const char *q = s.p; q < s.end; ++q)
        if (*q < '0' || *q > '9')
            return false;
    return true;
}

int PortValue(Span s)
{
    int v = 0;
    for (const char *q = s.p; q < s.end; ++q)
        v = v * 10 + (*q - '0');
    return v;
}

// Splits "host[:port]" (the host may be an IPv6 address in brackets).
// False when the port is there but not 1 to 5 digits, or the host is
// empty.
bool SplitAuthority(Span a, Span &host, int &port, int defaultPort)
{
    const char *colon = nullptr;
    if (a.p < a.end && *a.p == '[') {
        const char *close = (const char *)memchr(a.p, ']', a.Length());
        if (!close)
            return false;
        host = {a.p, close + 1};
        if (close + 1 < a.end) {
            if (close[1] != ':')
                return false;
            colon = close + 1;
        }
    } else {
        colon = (const char *)memchr(a.p, ':', a.Length());
        host = {a.p, colon ? colon : a.end};
    }
    if (host.p == host.end)
        return false;
    port = defaultPort;
    if (colon) {
        Span digits = {colon + 1, a.end};
        if (!SpanIsDigits(digits))
            return false;
        port = PortValue(digits);
    }
    return true;
}

bool SameHostText(Span a, Span b)
{
    if (a.Length() != b.Length())
        return false;
    for (int i = 0; i < a.Length(); ++i)
        if (StrPtr::Fold(a.p[i]) != StrPtr::Fold(b.p[i]))
            return false;
    return true;
}

bool StartsWithFolded(const char *p, const char *end, const char *prefix)
{
    size_t n = strlen(prefix);
    if ((size_t)(end - p) < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (StrPtr::Fold(p[i]) != prefix[i])
            return false;
    return true;
}

} // namespace

int q9wOrigin::IsStateChanging(int isPost, int action)
{
    if (isPost)
        return 1;
    if (action == 13)
        action = 74;
    if (action < 0 || action >= 212)
        action = 98;
    return IsBrowseOnlyAction((unsigned)action) ? 0 : 1;
}

int q9wOrigin::Names(const StrPtr &source, int isReferer, const StrPtr &host, int https)
{
    const char *scheme = https ? "https://" : "http://";
    const char *p = source.Text(), *end = source.End();
    if (!StartsWithFolded(p, end, scheme))
        return 0;
    p += strlen(scheme);
    const char *stop = p;
    while (stop < end && *stop != '/' && *stop != '?' && *stop != '#')
        ++stop;
    if (stop < end && !isReferer)
        return 0;
    Span authority = {p, stop};
    if (memchr(authority.p, '@', authority.Length()))
        return 0;
    int defaultPort = https ? 443 : 80;
    Span sourceHost, ownHost;
    int sourcePort, ownPort;
    if (!SplitAuthority(authority, sourceHost, sourcePort, defaultPort) ||
        !SplitAuthority({host.Text(), host.End()}, ownHost, ownPort, defaultPort))
        return 0;
    return SameHostText(sourceHost, ownHost) && sourcePort == ownPort;
}

int q9wOrigin::SameOrigin(q9wRequest *r)
{
    if (StrPtr *origin = r->web->GetVar("origin"))
        return Names(*origin, 0, r->host, r->https);
    if (StrPtr *referer = r->web->GetVar("referer"))
        return Names(*referer, 1, r->host, r->https);
    return 0;
}

int q9wOrigin::Check(q9wRequest *r)
{
    if (!IsStateChanging(r->IsPost(), r->action) || SameOrigin(r))
        return 1;
    Refuse(r);
    return 0;
}

void q9wOrigin::Refuse(q9wRequest *r)
{
    int keepHigh = r->unicode;
    q9wStrBuf text;
    text.HtmlEscape(StrRef(kRefusal), keepHigh, 0);
    text << "<p>";
    if (r->IsPost() || r->url.Text()[0] != '/') {
        text.HtmlEscape(StrRef(kSendAgain), keepHigh, 0);
    } else {
        // The same address on this server's own scheme and host (as the
        // request checked them): a link that leads nowhere else.
        StrBuf address(r->https ? "https://" : "http://");
        address << r->host << r->url;
        q9wStrBuf shown;
        shown.HtmlEscape(address, keepHigh, 0);
        text.HtmlEscape(StrRef(kFollowLink), keepHigh, 0);
        text << "<br><a href=\"" << shown << "\">" << shown << "</a>";
    }
    q9wErrorView page(r, &text, 1, nullptr, nullptr, q9wErrorView::MessageHtml);
    page.status = 403;
    page.statusReason = "Forbidden";
    page.sendsLoginCookie = 0;
    page.Display();
}
