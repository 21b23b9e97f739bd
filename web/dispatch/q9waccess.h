// q9wAccess: the access steps of one request, below the connection and
// the pages: the check of the connection to the version-control server,
// the authentication of the browser and the taking of its user. The
// connection (q9wThread) makes it for its request and hands it down; the
// dispatch and the relocation call it, never the connection.
//
// The steps read and change the connection's modes and notes
// (q9wAccessState), which the connection keeps for the whole request:
// a browse-only login turns the connection into a viewer, and a page
// written by a step is told to the connection through pageSent.
//
//     q9wAccess access(request, thread);  // thread: its q9wAccessState
//     if (access.Authenticate() && access.CheckConnection()) ...
#pragma once

#include "support/strbuf.h"

class ClientApi;
class q9wPasswdTestView;
class q9wRequest;

// What the connection keeps for the access steps.
struct q9wAccessState {
    int viewerModes = 0;
    int authViewer = 0;
    int noAuth = 0;
    int multiUser = 0;
    int passwordSet = 0;
    int pageSent = 0;
    StrBuf group;
    StrBuf logNote;
};

class q9wAccess {
  public:
    // request and state stay the caller's and outlive the steps.
    q9wAccess(q9wRequest *request, q9wAccessState &state);

    // Decides whether the request may reach the server and as whom: the
    // browser's user and password from HTTP Basic or the login cookie,
    // checked against the configured user or taken over in the multi-user
    // and authenticated-viewer modes; the client choice, the group rule
    // and the login to a ticket-based server. 1: go on; 0: refused (a page
    // was written when pageSent is set, else the login page follows).
    // A browser is never served on the web host's own credentials: an
    // empty password is refused, and the browser's own password or ticket
    // always goes on its connection.
    int Authenticate();
    // Connects the request to the server and checks what the server said
    // of the connection (an SSL-only server, a Unicode server without a
    // character set, a password -P can give); on failure shows the error
    // on an error page, sets pageSent and returns 0.
    int CheckConnection();
    // The server went away during the probe: its error page is shown
    // (pageSent set) and true is returned.
    bool ServerFailed(const q9wPasswdTestView &probe);
    // The user and password of an Authorization value "Basic" + blank +
    // base64 of at most 127 bytes: "user:password" (or "user" alone); a
    // text starting with ":" or holding a NUL byte is refused.
    static bool ParseBasic(const StrPtr &value, StrBuf &user, StrBuf &password);
    // The browser's user for the request's connection: a user name (not
    // empty, no leading "-", no control character) that is the configured
    // user in any letter case, or any user where the configured one is
    // the placeholder "@" or under authViewer. False when refused.
    static bool TakeUser(q9wRequest *request, const StrPtr &user, int authViewer);

    q9wRequest *const request;

  private:
    // The user and password of HTTP Basic or of the login cookie.
    int BrowserCredentials(StrBuf &user, StrBuf &password, int &fromCookie);
    // The steps of Authenticate after the credentials: user, client
    // choice, probe.
    int AcceptUser(const StrBuf &user);
    int ChooseClient();
    int ProbeAndLogin(const StrBuf &password, int fromCookie, int &probed);
    // An error page with a plain-text message.
    void ShowError(const char *text);
    // A flag of the command line.
    StrPtr *Opt(char flag);

    ClientApi *const api;
    q9wAccessState &state;
};
