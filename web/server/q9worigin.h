// q9wOrigin: the same-origin rule of requests that change state.
//
// A request changes state when it is a POST or when its action code is
// outside the browse-only table. Such a request is served only when its
// Origin header, or without one its Referer, names this server's own
// scheme, host and port (the host the request names in its Host header,
// as the request checked it). Otherwise the browser gets a 403 page that
// says why (no header bar or menus: they would ask the server) and
// nothing else runs: no command, no redirect, no cookie. For a GET the
// page links to the same address, so that a user who meant to open it
// (from a bookmark or a typed address) gets there with one more click,
// which then comes from a page of this server.
//
// The request road calls Check once for every request before anything
// acts on it; a page or form handler that acts on a request outside that
// road calls it too:
//
//     if (!q9wOrigin::Check(request))
//         return; // refused, the 403 page is sent
#pragma once

#include "support/strbuf.h"

class q9wRequest;

class q9wOrigin {
  public:
    // 1 for a POST, and for an action code outside the browse-only table
    // (13 counts as 74; codes beyond the table and negative codes as 98).
    static int IsStateChanging(int isPost, int action);

    // 1 when source names the origin scheme://host: an Origin value
    // (scheme, host and an optional port, nothing after), or with
    // isReferer a Referer URL (anything may follow the authority). Host
    // names compare without regard to case; a missing port is 80 for http
    // and 443 for https. A source with user information ("@"), "null",
    // or another scheme never matches.
    static int Names(const StrPtr &source, int isReferer, const StrPtr &host, int https);

    // 1 when the request's Origin, or without one its Referer, names the
    // request's own scheme and host; 0 when neither is sent.
    static int SameOrigin(q9wRequest *request);

    // 1 when the request may be served; 0 after the 403 page was sent
    // for a state-changing request from another origin.
    static int Check(q9wRequest *request);
    // Sends the 403 page.
    static void Refuse(q9wRequest *request);

    // The text of the 403 page, and what follows it for a GET (then the
    // link) and for a POST.
    static const char kRefusal[];
    static const char kFollowLink[];
    static const char kSendAgain[];
};
