// The logout pages. A logout takes two steps: the server forgets the
// ticket, and the browser forgets the Basic credentials it keeps sending.
//
// q9wLogoutStartView (action 168): "Logging Out", which refreshes itself
// after one second to action 169 on the same leaf name.
// q9wLogoutView (action 169): runs "logout" into a q9wLogoutPane, then
// answers with 401 and the Basic challenge (send401), so that the browser
// drops its credentials, and offers a link to log in again.
// q9wLogoutPane: the "Command:" / "Result:" status of the logout, also
// captured by the login page.
//
// Both end only the browser's own login: a request without the browser's
// credentials on its connection (where no login is asked, -a and -b, the
// web host's account serves it) gets a page that says there is nothing
// to log out (kNoLogin), and nothing runs on the server.
//
// The URL's "fl" and "arg" become command words only when they are
// logout's own flag ("-a") or a plain name: nothing from the URL can put
// another option on the command.
#pragma once

#include <vector>

#include "support/strbuf.h"
#include "web/framework/q9wview.h"
#include "web/framework/q9wprobepane.h"

class q9wLogoutStartView : public q9wView {
  public:
    explicit q9wLogoutStartView(q9wRequest *request) : q9wView(request) {}
    void Display() override;
};

class q9wLogoutView : public q9wView {
  public:
    q9wLogoutView(q9wRequest *request, int send401);

    void Display() override;
    void Body() override;
    void Spacer() override;

    // Adds one word to the next command and to the command text.
    void AddArg(const StrPtr &word);

    static const char kNoLogin[];

    std::vector<StrBuf> flags;
    StrBuf arg;
    int send401;
    StrBuf commandText;
};

class q9wLogoutPane : public q9wProbePane {
  public:
    q9wLogoutPane(q9wView *view, q9wRequest *request, const char *commandText);

    void BeginPane();
    void EndPane();
    void InfoLine(const char *text, int level) override;
    void ErrorBox(const char *text) override;

    int begun = 0;
    StrBuf commandText;
};
