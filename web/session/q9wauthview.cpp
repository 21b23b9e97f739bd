/*
 * Answers a request that needs a login with one of two pages. Display tries the connection, runs
 * "info", ends a browser login if there is one, and then hands over to WriteLoginPage or falls
 * through to WriteAuthError. What the logout writes is kept in request->captured until
 * WriteLoginPage prints it. Both pages write their other headers before ExpiredCookie, because
 * that call ends the head.
 */
#include "web/session/q9wauthview.h"

#include <cstring>

#include "client/clientapi.h"
#include "sys/enviro.h"
#include "sys/hostinfo.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"
#include "web/server/q9wurlcommand.h"
#include "web/session/q9wlogoutview.h"

namespace {

// Run by Internet Explorer when the login page loads; it makes the browser forget the Basic
// credentials it has stored.
const char kClearAuth[] = "document.execCommand('ClearAuthenticationCache')";
const char kCopyright[] = "Q9Web web front end";

// Q9CLIENT from the configuration file of the working directory or the
// environment.
bool DefaultClientSet()
{
    Enviro settings;
    StrBuf cwd;
    HostInfo().GetCwd(cwd, &settings);
    // The configuration has to be read before the variable is looked up, or a setting made only in
    // that file would be missed. An empty value counts as not set.
    settings.Config(cwd);
    const char *v = settings.Get("Q9CLIENT");
    return v && *v;
}

// The feeds (164 to 167): their readers know the Basic challenge, not a
// login form.
bool IsFeed(int ac) { return ac >= Ac::ChangesFeed && ac <= Ac::ReviewsFeed; }

} // namespace

void q9wAuthView::Display()
{
    Error e;
    request->Connect(&e);
    // Anything worse than an informational message counts as no connection and leads straight to
    // the 401 page.
    if (e.GetSeverity() <= E_INFO) {
        q9wPasswdTestPane info(this, request);
        request->CommandRunner("info", 0, nullptr, &info);
        request->EndCommand();
        // Read only after "info" has run, since the level comes with the server's answer. A
        // missing value counts as 0, so such a server is treated as an old one: 17 or less gives
        // the 401 page, 18 the login form.
        const StrPtr *server2 = request->api->GetProtocol("server2");
        int level = server2 ? server2->Atoi() : 0;
        // Only the browser's own login is ended: without its credentials
        // on the connection the logout would act on the web host's.
        if (request->browserSecret) {
            // The logout's output must not reach the browser yet, because the page's head has not
            // been written. The earlier setting is put back afterwards, so a capture that was
            // already on stays on.
            int was = request->capture;
            request->capture = 1;
            q9wLogoutPane logout(this, request, "Logout");
            logout.BeginPane();
            request->CommandRunner("logout", 0, nullptr, &logout);
            request->EndCommand();
            logout.EndPane();
            request->capture = was;
        }
        // A feed reader cannot fill in a form: a feed asks for the
        // browser's Basic credentials whatever the server's level.
        if (level > 17 && !IsFeed(request->action)) {
            WriteLoginPage();
            return;
        }
    }
    WriteAuthError();
}

// The removal carries no value: the page is shown to anyone, and the
// user name the server serves is not theirs to learn. An image keeps
// the browser's login as it is.
void q9wAuthView::ExpiredCookie(q9wHtml &head)
{
    if (request->IconRequest()) {
        // No header call follows on this path, so the empty line that ends the head is written
        // here.
        head << "\r\n";
        return;
    }
    StrBuf port;
    request->CookiePort(port);
    head.SetCookie(port.Text(), "", 1, 1, 0, request->https);
}

void q9wAuthView::WriteAuthError()
{
    q9wHtml h;
    h.AuthenticateHead().PageGuardHeaders().ContentType("text/html", 0, q9wHtml::kPageCharset);
    ExpiredCookie(h);
    h.HtmlStart(q9wHtml::kPageCharset).Title("Q9Web - Authentication Error");
    q9wStrBuf base;
    // The retry link is resolved against this base, so it must stand in the head before the body's
    // links.
    q9wURL::AppendLink(base, request->baseUrl, request->unicode);
    h.Base(base.Text(), request->https).HeadEnd();
    h.BodyStart("#ffffff", "#0000cc", "#0000cc", nullptr, nullptr, nullptr, nullptr);
    h.H1("Authentication Error");
    h << "Unauthorized Quorvant user or incorrect password.";
    StrBufDict args;
    // The argument makes the link ask for a login again; ReturnUrl takes it out of the address to
    // go back to.
    args.SetVar("pw", "");
    StrBuf retry;
    request->ActionLink(retry, request->leafName.Text(), request->action, &args);
    h.Anchor(retry.Text()) << "Retry";
    h.AnchorEnd() << " login.";
    h.P() << "Contact your Quorvant administrator if you need further assistance.";
    h.HtmlEnd();
    request->WriteOrCapture(h);
}

// Tries three sources in turn. For a URL command, Find points just behind the marker, so the
// marker's length is subtracted to keep it in the result; sizeof also counts the closing null,
// hence the 1 taken off.
void q9wAuthView::ReturnUrl(q9wRequest *request, StrBuf &out)
{
    out.Clear();
    StrPtr *referer = request->web->GetVar("referer");
    const char *url = request->url.Text();
    if (request->IsPost() && referer && strchr(referer->Text(), '/'))
        out.Set(strrchr(referer->Text(), '/') + 1);
    else if (q9wUrlCommand::InAddress(url))
        // A command as its address holds it: its words are no path.
        out.Set(q9wUrlCommand::Find(url) - (sizeof q9wUrlCommand::kMarker - 1));
    else
        out << request->leafName << request->urlQuery;
    if (char *pw = strstr(out.Text(), "&pw")) {
        // The two ranges overlap, so memmove is needed, and the extra 1 moves the closing null
        // too. "b?x=1&pw&y=2" becomes "b?x=1&y=2".
        memmove(pw, pw + 3, strlen(pw + 3) + 1);
        // The text was shortened in place, so the buffer's own length has to be brought back in
        // line with it.
        out.TruncateTo((int)strlen(out.Text()));
    }
}

void q9wAuthView::WriteLoginPage()
{
    int action = request->action;
    const StrPtr &user = request->api->GetUser();
    // A user name that begins with '@' gets the plain login wording even after a logout. The
    // length is tested first so that an empty name is not indexed.
    bool logoutVariant = action == Ac::StartLogout && !(user.Length() && user[0] == '@');

    q9wHtml h;
    h.StatusLine(200).PageGuardHeaders().ContentType("text/html", 0, q9wHtml::kPageCharset);
    ExpiredCookie(h);
    h.HtmlStart(q9wHtml::kPageCharset).Title(logoutVariant ? "Q9Web - Logout" : "Q9Web - Login");
    h.HeadScriptAndStyle(request, 1);
    q9wStrBuf base;
    q9wURL::AppendLink(base, request->baseUrl, request->unicode);
    h.Base(base.Text(), request->https);
    // After a logout the page moves on by itself to the login action after 60 seconds. The target
    // is a full address built from the request's scheme and host.
    if (action == Ac::StartLogout) {
        StrBuf target;
        target << (request->https ? "https://" : "http://") << request->host;
        q9wURL::AppendQuery(target, Ac::LoginPost, nullptr, 0);
        h.MetaRefresh(60, target.Text());
    }
    h.HeadEnd();
    bool ie = request->browserKind == 2;
    h.BodyStart("#ffffff", "#0000cc", "#0000cc", "0", "0", "0", "0", ie ? "onLoad" : nullptr,
                ie ? kClearAuth : nullptr);
    // Sent now so that the head and the body tag go out before what InfoPane writes.
    Send(h);

    request->show = 259;
    InfoPane();

    q9wHtml b;
    // The header bar's frame stays open for a page body; this page has
    // none.
    b.TableEnd().TdEnd().TrEnd().TableEnd();
    b.Table("0", "100%", "6", nullptr, "#FFFFFF", "normal").Tr().Td();
    if (!logoutVariant) {
        b.Span("title") << "Log In:";
        b.SpanEnd().Br();
        b.Img(q9wURL::GrayPixel(), "1", "100%", nullptr, 0, "3");
        b << "To start or resume using Q9Web, log in to the Quorvant server";
    } else {
        // The captured text is already HTML and is written as it is, then cleared so that it
        // cannot be printed a second time.
        b.Table("0", "100%", "0", "0") << request->captured;
        request->captured.Clear();
        b.TableEnd().Hr();
        b << "To resume using Q9Web, log in to the Quorvant server";
    }
    b.P();
    if (request->loginNotice.Length()) {
        q9wStrBuf notice;
        notice.HtmlEscape(request->loginNotice, request->unicode, 0);
        b.Text(notice.Text(), nullptr, nullptr, "red");
        b.P();
    }

    StrBuf action202;
    q9wURL::MakeURL(action202, nullptr, Ac::LoginPost, nullptr, request->unicode);
    // The name typed in a failed attempt is filled in again, escaped because it came from the
    // browser. An empty one is passed as null.
    q9wStrBuf typedUser;
    typedUser.HtmlEscape(request->loginUser, request->unicode, 0);
    b.LoginFields(action202.Text(), typedUser.Length() ? typedUser.Text() : nullptr);

    q9wStrBuf client;
    if (StrPtr *cl = request->state.GetVar("cl"))
        client.HtmlEscape(*cl, request->unicode, 0);
    b.Tr().Td().Text("Client:&nbsp;").TdEnd();
    b.Td().TextInput("c", client.Length() ? client.Text() : nullptr, 25, nullptr, nullptr,
                     nullptr, nullptr, "off");
    b.TdEnd().TrEnd();
    // The hint depends on the mode first and on a default client second. Viewer mode wins over
    // multi-user, and a null note means that no hint is shown.
    const char *note = nullptr;
    bool defaultClient = DefaultClientSet();
    if (request->viewerMode) {
        note = defaultClient ? "(Optional)" : nullptr;
    } else if (request->options && request->options->GetValue('M', 0, 0)) {
        note = defaultClient ? "Leave this field blank if you don't know the client you want to "
                               "use<br>or you only want to browse the depot."
                             : "Leave this field blank if you don't know the client you want to "
                               "use";
    } else if (defaultClient) {
        note = "Leave this field blank if you want to use the default client.";
    }
    // The empty first cell keeps the hint under the input field.
    b.Tr().Td().TdEnd().Td();
    if (note) {
        b.Span("remote") << note;
        b.SpanEnd();
    }
    b.TdEnd().TrEnd();
    b.Tr().Td() << "&nbsp;";
    b.TdEnd().TrEnd();
    StrBuf back;
    ReturnUrl(request, back);
    b.LoginButtons(back.Text());

    StrBuf help;
    q9wURL::MakeURL(help, "/auth", Ac::Help, nullptr, request->unicode);
    b.P() << "If you need further assistance, see ";
    b.Anchor(help.Text()) << "Q9Web help";
    b.AnchorEnd() << " or contact your Quorvant administrator.";
    b.TdEnd().TrEnd();
    // Still a row of the table opened after the header bar; the TableEnd below closes that table.
    b.Tr().Td().Hr();
    b.Span("copyright") << kCopyright;
    b.SpanEnd().TdEnd().TrEnd().TableEnd();
    b.HtmlEnd();
    Send(b);
}
