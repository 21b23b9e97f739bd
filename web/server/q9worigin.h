// q9wOrigin: the same-origin rule of requests that change state, and
// what a refused or postponed change tells the user.
//
// A request changes state when it is a POST, when its action code's row
// says it does not only show (actioncodes.h), when it runs a URL command
// that is not read-only (q9wUrlCommand::IsReadOnly), or when it ends the
// browser's login (Ac::Logout, or any request that asks for the login
// again with "pw"; Ac::StartLogout, whose page goes on to Ac::Logout by
// itself, counts as a page that only shows a confirmation). Such a request is served
// only when its Origin header, or without one its Referer, names this
// server's own scheme, host and port (the host the request names in its
// Host header, as the request checked it). Otherwise the browser gets a
// 403 page that says why (no header bar or menus: they would ask the
// server) and nothing else runs: no login, no command, no redirect, no
// cookie.
//
// The refusal of a page that only shows a form (a chooser, a
// confirmation) links to the same address, so that a user who meant to
// open it (from a bookmark or a typed address) gets there with one more
// click, which then comes from a page of this server. The refusal of a
// request that would change data names the operation in words and links
// only to the page of its object, where the usual menus and
// confirmations are: no link on it runs the change.
//
// The login form returns to the page it was asked for only when that page
// shows something; an address that would change data brings the browser
// to its object's page instead, with the argument "nr" naming it, and
// that page says what was not run (NotRun). What is judged is the address
// the browser will request (RequestedAddress: a backslash in its path is a
// "/", its dot segments resolved), and the Location is that address,
// spelled so that the browser requests it as it is written.
//
// The request road calls Check once for every request before anything
// acts on it, the login before all; a page or form handler that acts on a
// request outside that road calls it too:
//
//     if (!q9wOrigin::Check(request))
//         return; // refused, the 403 page is sent
#pragma once

#include <string>

#include "support/strbuf.h"
#include "web/server/actioncodes.h"

class q9wRequest;

class q9wOrigin {
  public:
    // What a request does.
    enum Effect {
        Shows = ActionShows,         // a page that shows, a read-only URL command
        ShowsForm = ActionShowsForm, // a page that only shows a form
        Changes = ActionChanges,     // a POST, any other action code or URL command
    };
    // The rule, from the method, the action code and the URL as received
    // (its path and query): the effect of the row of the code's
    // NormalAction. A request that ends the browser's login changes:
    // Ac::Logout and any request whose query asks for the login again
    // ("pw": the login page it gets logs the session of its cookie out);
    // Ac::StartLogout, whose page goes on to Ac::Logout by itself, is a
    // confirmation.
    static Effect EffectOf(int isPost, int action, const char *url);
    // The rule for a GET of an address of this server (its path and
    // query, as a link holds them).
    static Effect EffectOfAddress(const StrPtr &address);
    // 1 when a request without a URL command is not Shows.
    static int IsStateChanging(int isPost, int action);

    // The operation an address of this server asks for, in words: the
    // action's title and its object (a spec's name, a file or a folder);
    // for a URL command the title of "Run Q9 Command" and the command's
    // decoded words.
    static void Describe(const StrPtr &address, StrBuf &out);
    // The page of the object an address acts on, as a link of this server
    // (its path and query) with the address's state block: a file's page,
    // a folder's, a spec's (or its list without a name); for a URL command
    // the page of what the command names.
    static void ObjectPage(const StrPtr &address, int keepHigh, StrBuf &out);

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
    // The writer of the 403 page (an error page of the framework, which
    // lies above this layer): it gets the refusal's text, HTML already.
    // The program installs it before it serves a request.
    using RefusalPage = void (*)(q9wRequest *request, const StrPtr &messageHtml);
    static void InstallRefusalPage(RefusalPage page);

    // The address a browser requests when it is sent to address (a path
    // and query of this server, as a Location or a link holds it), in one
    // canonical spelling that a browser requests as it is written: in the
    // path a backslash is a "/" and the dot segments ("." and "..", a dot
    // also written "%2e") are resolved; every byte outside the set an
    // address holds as it is ("#", the backslash, blanks, control bytes,
    // quotes, "<", ">", bytes of 0x80 and above among them) is a percent
    // escape, and the escapes already there stay as they are written.
    static void RequestedAddress(const StrPtr &address, StrBuf &out);
    // The path and query the login form returns to for address (a path
    // and query of this server): the address the browser would request
    // (RequestedAddress) when that shows something; when it would change
    // data, its object's page with "nr" naming it, in the same spelling.
    static void ReturnAddress(const StrPtr &address, StrBuf &out);
    // The login's Location: address (absolute, of this server) becomes
    // this server's scheme and host and ReturnAddress of its path; 1 then,
    // 0 with address unchanged when it is not of this server.
    static int LoginReturn(q9wRequest *request, std::string &address);
    // For a page that a login's return reached instead of a change ("nr"):
    // 1 with the operation that was not run, in words (Describe). 0
    // without "nr", or when it names no change.
    static int NotRun(q9wRequest *request, StrBuf &operation);

    // The texts of the 403 page: why; for a GET of a form page the link
    // to the same address; for a change what it asks for and the link to
    // its object's page; for a POST how to send it.
    static const char kRefusal[];
    static const char kFollowLink[];
    static const char kAsksFor[];
    static const char kObjectPage[];
    static const char kSendAgain[];
    // The start of the line of a page the login returned to instead.
    static const char kNotRun[];

  private:
    // EffectOf with the URL's query read already: asksLogin when it holds
    // "pw".
    static Effect EffectOfParsed(int isPost, int action, const char *url, int asksLogin);
    static Effect EffectOfRequest(q9wRequest *request, int isPost);
    static RefusalPage refusalPage;
};
