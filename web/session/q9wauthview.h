// q9wAuthView: the login page (action codes 99 and 202, the first
// connection after start, a failed authentication).
//
// When the server can be reached, it learns the server's protocol level
// ("info") and, when the browser's own credentials are on the connection,
// logs that user out. A ticket-based server (level above 17) then gets the
// login form (WriteLoginPage, status 200), which posts to action 202; an
// older or unreachable server, and every feed (164 to 167, read by
// programs that cannot fill in a form), gets 401 with the Basic challenge
// and the "Authentication Error" page, so that the browser or the feed
// reader asks for the credentials itself. Both expire the login cookie.
//
// The page never installs trust in a server key: an unknown key makes the
// server unreachable here, for the operator to resolve.
#pragma once

#include "web/framework/q9wview.h"

class q9wAuthView : public q9wView {
  public:
    explicit q9wAuthView(q9wRequest *request) : q9wView(request) {}

    void Display() override;
    void WriteLoginPage();

    // The page the login form returns to ("orgurl"), and the client
    // choice after it: the request's leaf and query (for a post the last
    // part of its Referer; for a URL command the command and the query as
    // its address holds them), relative to the page's base, without the
    // "&pw" that asked for the login.
    static void ReturnUrl(q9wRequest *request, StrBuf &out);

  private:
    void WriteAuthError();
    // The expired login cookie; ends the head.
    void ExpiredCookie(q9wHtml &head);
};
