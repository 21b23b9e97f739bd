// The multi-user client choice (action code 182): after a login in
// multi-user mode (-M) the user picks the client workspace to work in, or
// browses the depot without one.
//
// q9wClientChoiceView runs "clients" (the user's own clients, "-u" on
// servers above level 21) into a q9wMultiUserPane and has it write the
// form. The pane offers only the clients this user may use from this
// browser: a Host equal to this machine's (an empty Host only for a local
// browser, or with "G"), the user's own clients on older servers, and for
// a remote browser with -r only roots under the prefix (on whole path
// components). It explains why the user was sent here: the refusal text
// of the authentication, or the query argument "err" (1 to 6). Every text
// of the server or the URL on the page is escaped.
//
// The forms post "Client" / "cliList" ("save", "cliListBtn"), "newClient"
// ("create") to action 183, which the form-post relocation applies; a new
// client's name is taken only when IsNewClientName accepts it.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wview.h"
#include "web/framework/q9wprobepane.h"

class q9wMultiUserPane : public q9wProbePane {
  public:
    q9wMultiUserPane(q9wView *view, q9wRequest *request);

    // The spec pane's opening: its form "spec" and the title row.
    void BeginPane();
    // With a record: offer the client; with none: write the form.
    void StatRecord(StrDict *record) override;
    void ErrorBox(const char *text) override;
    void EndPane();

    // A client name a user may create: not empty, no leading "-", no
    // "/", "\\", "..", blank or control character.
    static bool IsNewClientName(const StrPtr &name);

    StrBuf message;
    q9wHtml clientList;
    int listStarted = 0;
    int formWritten = 0;

  private:
    bool Offered(StrDict *record);
    void Explanation(q9wHtml &h);
    void WriteForm();
    int begun = 0;
    int local;
};

class q9wClientChoiceView : public q9wView {
  public:
    // message: the refusal text of the authentication (HTML), or null.
    q9wClientChoiceView(q9wRequest *request, const StrPtr *message = nullptr);
    void Body() override;

  private:
    StrBuf message;
};
