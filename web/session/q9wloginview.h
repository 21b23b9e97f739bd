// The login run: "login" for the connection's user, answering its
// password prompt with the password (or ticket) set on the connection.
// It writes no page; afterwards `passwordInvalid` tells whether the server
// refused the password. The ticket the server hands over becomes the
// connection's password, so a login cookie made afterwards carries it.
//
//     api->SetUser(user); api->SetPassword(password);
//     q9wLoginView login(request);
//     login.RunLogin();
//     if (login.passwordInvalid) ...
//
// Nothing of what "login" says reaches the page.
#pragma once

#include "web/framework/q9wview.h"
#include "web/framework/q9wprobepane.h"

class q9wLoginView : public q9wView {
  public:
    explicit q9wLoginView(q9wRequest *request) : q9wView(request) {}

    virtual void RunLogin();

    int passwordInvalid = 0;
};

class q9wLoginPane : public q9wProbePane {
  public:
    q9wLoginPane(q9wView *view, q9wRequest *request) : q9wProbePane(view, request) {}

    void Prompt(const StrPtr &msg, StrBuf &rsp, int noEcho, Error *e) override;
    void StatRecord(StrDict *record) override;
    void InfoLine(const char *text, int level) override;
    void ErrorBox(const char *text) override;

    int passwordInvalid = 0;
};
