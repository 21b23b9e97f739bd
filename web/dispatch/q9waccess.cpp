#include "web/dispatch/q9waccess.h"

#include <cstdio>
#include <cstring>

#include "client/clientapi.h"
#include "support/options.h"
#include "sys/charset/charsetapi.h"
#include "sys/enviro.h"
#include "web/framework/q9werrorview.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/server/actioncodes.h"
#include "web/server/codecs.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/web822.h"
#include "web/session/q9wloginview.h"
#include "web/session/q9wmultiuserpane.h"

namespace {

const int kMaxCredentials = 127;

// A user name from the browser: not empty, no leading "-" (it becomes a
// command argument), no control character.
bool IsUserName(const StrPtr &user)
{
    if (!user.Length() || user[0] == '-')
        return false;
    for (const char *p = user.Text(); p < user.End(); ++p)
        if ((unsigned char)*p < ' ' || *p == 0x7f)
            return false;
    return true;
}

} // namespace

q9wAccess::q9wAccess(q9wRequest *r, q9wAccessState &s) : request(r), api(r->api), state(s) {}

StrPtr *q9wAccess::Opt(char flag) { return request->options->GetValue(flag, 0, 0); }

void q9wAccess::ShowError(const char *text)
{
    StrBuf message(text);
    q9wErrorView(request, &message, 0, nullptr, nullptr).Display();
}

bool q9wAccess::ParseBasic(const StrPtr &value, StrBuf &user, StrBuf &password)
{
    user.Clear();
    password.Clear();
    const char *text = value.Text();
    const char *blank = strchr(text, ' ');
    if (strncmp(text, "Basic", 5) || !blank)
        return false;
    char decoded[kMaxCredentials + 2];
    int n = Base64DecodeStrict(blank + 1, decoded, kMaxCredentials + 1);
    if (n <= 0 || n > kMaxCredentials || decoded[0] == ':' || memchr(decoded, 0, n))
        return false;
    const char *colon = (const char *)memchr(decoded, ':', n);
    if (colon) {
        user.Set(decoded, (int)(colon - decoded));
        password.Set(colon + 1, (int)(decoded + n - colon - 1));
    } else {
        user.Set(decoded, n);
    }
    return true;
}

// Basic first (unless a login cookie took over), else the login cookie.
int q9wAccess::BrowserCredentials(StrBuf &user, StrBuf &password, int &fromCookie)
{
    StrPtr *authorization = request->web->GetVar("authorization");
    StrPtr *cookie = request->web->GetVar("cookie");
    int action = request->action;
    fromCookie = 0;
    if (authorization && !request->ignoreBrowserAuth)
        return ParseBasic(*authorization, user, password) ? 1 : 0;
    if (action == Ac::Icon)
        return 2;
    if (!cookie) {
        if (request->url == "/favicon.ico") {
            request->action = Ac::Icon;
            return 2;
        }
        if (action == Ac::Help) {
            request->show = 0x103;
            return 2;
        }
        return 0;
    }
    // A login or logout asked for: refused, but the cookie's user and
    // ticket are kept (3) so that the login page logs that very session
    // out.
    if (request->query.GetVar("pw") && !(Opt('M') && action == Ac::StartLogout))
        return request->ReadLoginCookie(user, password) ? 3 : 0;
    if (!request->ReadLoginCookie(user, password)) {
        if (action == Ac::Help) {
            request->show = 0x103;
            return 2;
        }
        return 0;
    }
    fromCookie = 1;
    return 1;
}

int q9wAccess::AcceptUser(const StrBuf &user) { return TakeUser(request, user, state.authViewer); }

bool q9wAccess::TakeUser(q9wRequest *request, const StrPtr &user, int authViewer)
{
    if (!IsUserName(user))
        return false;
    ClientApi *api = request->api;
    const StrPtr &configured = api->GetUser();
    if (authViewer) {
        if (StrPtr::FoldCompare(user.Text(), configured.Text()))
            api->SetUser(user);
    } else if (StrPtr::FoldCompare(user.Text(), configured.Text())) {
        if (configured != "@")
            return false;
        api->SetUser(user);
        request->userFromBrowser = 1;
    }
    request->CheckStateUser();
    return true;
}

// Multi-user mode: the client from the state, a browse-only login, or
// the client choice.
int q9wAccess::ChooseClient()
{
    StrPtr *cl = request->state.GetVar("cl");
    if (cl && cl->Length())
        return 1;
    if (!cl && request->state.GetVar("bo")) {
        state.multiUser = 0;
        state.authViewer = 1;
        state.viewerModes = 1;
        request->userFromBrowser = 0;
        request->browseOnlyLogin = 1;
        request->viewerAuth = 1;
        request->viewerMode = 1;
        Enviro settings;
        const char *client = settings.Get("Q9CLIENT");
        if (client && *client)
            api->SetClient(client);
        return 1;
    }
    if (request->url == "/favicon.ico") {
        request->action = Ac::Icon;
        return 2;
    }
    if (!ActionHas(request->action, ActionRow::NoClientYet))
        request->action = Ac::ChooseClient;
    return 1;
}

// The probe with the client check, the group rule, and the login to a
// ticket-based server.
int q9wAccess::ProbeAndLogin(const StrBuf &password, int fromCookie, int &probed)
{
    probed = 0;
    if (!CheckConnection() || request->probeCache.passwordNeeded)
        return 0;
    probed = 1;
    q9wPasswdTestView probe(request);
    probe.checkClient = 1;
    probe.Display();
    if (ServerFailed(probe))
        return 0;

    // A browse-only login left multi-user mode, not the group rule.
    if (probe.notInGroup && (state.multiUser || request->browseOnlyLogin)) {
        state.logNote.Clear();
        state.logNote << "User " << api->GetUser() << " in not a member of Group " << state.group
                      << ".";
        printf("%s\n", state.logNote.Text());
        fflush(stdout);
        return 0;
    }
    if (probe.clientRefused && !probe.errorSeen && !probe.passwordNeeded &&
        request->action != Ac::ObjectUrl) {
        q9wStrBuf text;
        if (probe.errorText.Length()) {
            text << probe.errorText;
        } else {
            text << "Only clients owned by '";
            text.HtmlEscape(api->GetUser(), request->unicode, 0);
            text << "' can be used.";
        }
        request->action = Ac::ChooseClient;
        q9wClientChoiceView(request, &text).Display();
        state.pageSent = 1;
        return 0;
    }
    if (probe.errorSeen &&
        strstr(probe.errorText.Text(), " has not been enabled by 'q9 protect'")) {
        q9wStrBuf html;
        html << "Error: ";
        html.HtmlEscape(probe.errorText, request->unicode, 0);
        html << "<br>Contact your Quorvant administrator or use your browser's Back button to "
                "login as a different user.";
        StrBuf message(html);
        q9wErrorView(request, &message, 0, nullptr, nullptr, q9wErrorView::MessageHtml).Display();
        state.pageSent = 1;
        return 0;
    }
    // The server refused the browser's password: the login page follows.
    if (probe.errorSeen && strstr(probe.errorText.Text(), "Password invalid"))
        return 0;

    const StrPtr *server2 = api->GetProtocol("server2");
    if (server2 && server2->Atoi() > 17) {
        if (!state.noAuth)
            request->ignoreBrowserAuth = 1;
        if (request->query.GetVar("pw")) {
            api->SetPassword(password);
            state.passwordSet = 1;
            q9wLoginView login(request);
            login.RunLogin();
            return 0;
        }
        if (probe.loginNeeded) {
            // A ticket that no longer works asks for a new login; a
            // browser password logs in with it.
            if (fromCookie)
                return 0;
            q9wLoginView login(request);
            login.RunLogin();
            if (login.passwordInvalid)
                return 0;
        }
        return 1;
    }
    // An older server takes no login cookie alone.
    if (fromCookie)
        return 0;
    api->SetPassword(password);
    state.passwordSet = 1;
    return 1;
}

int q9wAccess::Authenticate()
{
    if (request->action == Ac::LoginPost)
        return 1;

    StrBuf user, password;
    int fromCookie = 0;
    int got = BrowserCredentials(user, password, fromCookie);
    if (got == 3 && password.Length() && AcceptUser(user)) {
        api->SetPassword(password);
        request->browserSecret = 1;
    }
    if (got != 1)
        return got == 2;
    // No browser is served on the web host's own credentials.
    if (!password.Length() || !AcceptUser(user))
        return 0;
    if (request->action == Ac::Icon)
        return 1;
    if (state.multiUser && ChooseClient() == 2)
        return 1;

    api->SetPassword(password);
    request->browserSecret = 1;
    int probed = 0;
    int result = ProbeAndLogin(password, fromCookie, probed);
    if (!probed && !state.pageSent)
        api->SetPassword(password);
    return result;
}

// A server that went away in the middle of the probe (the connection
// dropped, or no protocol level ever came) failed: that is no answer on
// the browser's login. The error page names the failure, and the login
// cookie stays as it is.
bool q9wAccess::ServerFailed(const q9wPasswdTestView &probe)
{
    const StrPtr *level = api->GetProtocol("server2");
    if (!api->Dropped() && !(probe.errorSeen && (!level || !level->Atoi())))
        return false;
    StrBuf text("The connection to the server failed");
    if (probe.errorText.Length())
        text << ": " << probe.errorText;
    else
        text << ".";
    ShowError(text.Text());
    state.pageSent = 1;
    return true;
}

// A Unicode server needs a character set this program knows.
int q9wAccess::CheckConnection()
{
    if (request->connected)
        return 1;
    Error e;
    request->Connect(&e);
    if (e.GetSeverity() >= E_WARN) {
        StrBuf text;
        e.Fmt(&text, EF_NEWLINE);
        ShowError(text.Text());
        state.pageSent = 1;
        return 0;
    }
    q9wPasswdTestView probe(request);
    probe.Display();
    if (ServerFailed(probe))
        return 0;
    if (probe.sslNeeded) {
        ShowError("Failed client connect, server using SSL. Client must add SSL protocol prefix "
                  "to Q9PORT.");
        state.pageSent = 1;
        return 0;
    }
    if (probe.passwordNeeded && state.noAuth && Opt('P')) {
        api->SetPassword(*Opt('P'));
        q9wLoginView login(request);
        login.RunLogin();
        if (!login.passwordInvalid) {
            q9wPasswdTestView again(request);
            again.Display();
        }
    }
    if (probe.errorSeen && probe.unicodeServer) {
        const StrPtr &charset = api->GetCharset();
        if (!charset.Length()) {
            ShowError("Q9CHARSET must be set in order to connect to a unicode server.");
            state.pageSent = 1;
            return 0;
        }
        Error d;
        request->Disconnect(&d);
        int id = CharSetApi::Lookup(charset.Text());
        if (id < 0) {
            StrBuf text;
            text << "Invalid Q9CHARSET name: " << charset;
            ShowError(text.Text());
            state.pageSent = 1;
            return 0;
        }
        api->SetTranslation(1, id, 1, 1);
        Error again;
        request->Connect(&again);
        if (again.GetSeverity() >= E_WARN) {
            StrBuf text;
            again.Fmt(&text, EF_NEWLINE);
            ShowError(text.Text());
            state.pageSent = 1;
            return 0;
        }
        request->unicode = 1;
    }
    // The connection stays: the browser's password is on it already, so
    // the probe's answer holds for the rest of the request.
    return 1;
}
