/*
 * Runs the login command through a pane that answers the prompt with the connection's password and
 * discards records and information lines, then copies out whether an error text spoke of an
 * invalid password.
 */
#include "web/session/q9wloginview.h"

#include <cstring>

#include "client/clientapi.h"
#include "web/server/q9wrequest.h"

void q9wLoginView::RunLogin()
{
    q9wLoginPane pane(this, request);
    request->CommandRunner("login", 0, nullptr, &pane);
    request->EndCommand();
    passwordInvalid = pane.passwordInvalid;
}

void q9wLoginPane::Prompt(const StrPtr &, StrBuf &rsp, int, Error *)
{
    rsp.Set(request->api->GetPassword());
}

void q9wLoginPane::StatRecord(StrDict *) {}

void q9wLoginPane::InfoLine(const char *, int) {}

void q9wLoginPane::ErrorBox(const char *text)
{
    if (strstr(text, "Password invalid"))
        passwordInvalid = 1;
}
