/*
 * Ends a browser's login in two pages. The first runs no server command: it asks the browser by
 * script to clear its credentials and refreshes itself to the second. The second sends its head,
 * with a 401 challenge if asked, opens the page tables, runs the logout command through a status
 * pane, disconnects and closes the tables. Both stop early when the request carries no browser
 * login. The pane opens itself on its first output, so the command and its heading stand above
 * whatever the server says.
 */
#include "web/session/q9wlogoutview.h"

#include <cstring>

#include "client/clientapi.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/actiontexts.h"
#include "web/framework/q9werrorview.h"
#include "web/framework/q9whtml.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// The logout that asks for a password again.
constexpr auto kLogoutAskingPassword = JoinTexts(ActionAddressOf<Ac::Logout>("/"), "&pw");

// A command of Internet Explorer that drops cached HTTP credentials, run by both pages from
// onLoad. Other browsers don't know it and depend on the dialog and the 401.
const char kClearAuth[] = "document.execCommand('ClearAuthenticationCache')";
const char kCopyright[] = "Q9Web web front end";

// The link to action code ac on the current leaf name with "pw" emptied.
void LinkWithoutPw(q9wRequest *request, int ac, StrBuf &out)
{
    StrBufDict args;
    args.SetVar("pw", "");
    request->ActionLink(out, request->leafName.Text(), ac, &args);
}

// A word from the URL that names something (a user): not empty, no
// leading "-", no blank or control character.
bool IsPlainName(const StrPtr &word)
{
    if (!word.Length() || word[0] == '-')
        return false;
    // The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61 there and count as a
    // control character. With it, names beyond ASCII pass, while a NUL inside the word is refused.
    for (const char *p = word.Text(); p < word.End(); ++p)
        if ((unsigned char)*p <= ' ' || *p == 0x7f)
            return false;
    return true;
}

// Only the browser's own login is ended. Where no login is asked (-a,
// -b) the connection carries the web host's account instead, and its
// logout would end that account's tickets everywhere it is used: there
// is nothing to log out, and nothing runs. True when that page was
// written.
bool NoLoginToEnd(q9wRequest *request)
{
    if (request->browserSecret)
        return false;
    StrBuf text(q9wLogoutView::kNoLogin);
    q9wErrorView(request, &text, 0, nullptr, nullptr).Display();
    return true;
}

} // namespace

const char q9wLogoutView::kNoLogin[] =
    "There is no login to end: this Q9Web asks no one to log in.";

// --- 168: logging out ------------------------------------------------------

void q9wLogoutStartView::Display()
{
    if (NoLoginToEnd(request))
        return;
    // The refresh and the "here" link share this address, so a browser that does not follow the
    // refresh can still be led on by hand.
    StrBuf target;
    LinkWithoutPw(request, Ac::Logout, target);

    q9wHtml h;
    const char *charset = q9wHtml::kPageCharset;
    h.StatusLine(200).ServerHeader().PageGuardHeaders().ContentType("text/html", 1, charset);
    h.HtmlStart(charset).Title("Q9Web - Logging Out");
    h.MetaRefresh(1, target.Text());
    h.HeadScriptAndStyle(request, 0);
    q9wStrBuf base;
    q9wURL::AppendLink(base, request->baseUrl, request->unicode);
    h.Base(base.Text(), request->https);
    h.HeadEnd(request->host.Text());
    h.BodyStart("#ffffff", "#0000cc", "#0000cc", nullptr, nullptr, nullptr, nullptr, "onLoad",
                kClearAuth);

    h.H1("Logging you out of Quorvant...");
    h << "When your browser's Login dialog appears,";
    h.Br();
    if (request->browserKind == 2 || strstr(request->userAgent.Text(), "Opera"))
        h << "enter an INVALID password to complete the logout process.";
    else
        h << "click the Cancel button to complete the logout process.";
    h.Br().Br();
    h << "If your browser's Login dialog does not automatically appear,";
    h.Br();
    h << "click [";
    h.Anchor(target.Text()) << "here";
    h.AnchorEnd() << "] to complete the logout process.";
    h.Br().Br();
    h << "(You cannot use the browser's login dialog to log back in at this time;";
    h.Br();
    h << "you must Cancel the dialog to complete the log process before you can log back in.)";
    h.HtmlEnd();
    request->WriteOrCapture(h);
}

// --- 169: the logout result ------------------------------------------------

q9wLogoutView::q9wLogoutView(q9wRequest *r, int send) : q9wView(r), send401(send)
{
    StrPtr *fl = r->query.GetVar("fl");
    if (fl && *fl == "-a")
        flags.emplace_back(*fl);
    StrPtr *a = r->query.GetVar("arg");
    if (a && IsPlainName(*a))
        arg.Set(*a);
    heading.Set("Command Result");
    // The title repeats the words Body gives to the command, in the same order: flags, path,
    // argument. With fl "-a", arg "bob" and no leaf name it reads "logout -a bob Result".
    windowTitle.Set("logout");
    for (const StrBuf &f : flags)
        windowTitle << " " << f;
    if (r->leafName.Length())
        windowTitle << " " << r->path;
    if (arg.Length())
        windowTitle << " " << arg;
    windowTitle << " Result";
}

// Keeps the command shown in the pane in step with the words queued for the next run. A word given
// straight to request->AddArg would reach the server without being shown.
void q9wLogoutView::AddArg(const StrPtr &word)
{
    request->AddArg(word);
    commandText << word << " ";
}

void q9wLogoutView::Display()
{
    if (NoLoginToEnd(request))
        return;
    const char *charset = q9wHtml::kPageCharset;
    q9wHtml h;
    // The status line has to come before all other headers, so 401 or 200 is chosen here.
    if (send401)
        h.AuthenticateHead();
    else
        h.StatusLine(200);
    h.PageGuardHeaders().ContentType("text/html", 1, charset);
    h.HtmlStart(charset).Title("Q9Web - Logout Result");
    h.HeadScriptAndStyle(request, 0);
    h.HeadEnd(request->host.Text());
    h.BodyStart("#ffffff", nullptr, nullptr, "0", "0", "0", "0", "onLoad", kClearAuth);
    // The head leaves before the command runs, so the status code cannot depend on how the logout
    // went; the outcome shows only in the body.
    Send(h);

    Spacer();
    Body();
    DisconnectAndReport();

    StrBuf again;
    LinkWithoutPw(request, Ac::About, again);
    q9wStrBuf port;
    port.HtmlEscape(request->api->GetPort(), request->unicode, 0);
    q9wHtml row;
    row.Tr().Td() << "Click [";
    row.Anchor(again.Text()) << "here";
    row.AnchorEnd() << "] to login again to port " << port << ".";
    row.TdEnd().TrEnd();
    row.Tr().Td() << "&nbsp;";
    row.TdEnd().TrEnd();
    row.Tr().Td() << "<hr>";
    // With scripting off the onLoad handler cannot clear the credentials. Browsers of kind 2
    // therefore get a manual way out in noscript: a link to a logout that asks for a password
    // again.
    if (request->browserKind == 2) {
        row << "<script></script><noscript>";
        row.Font("+1", "#FF0000") << "<b>WARNING! Javascript is disabled and you must finish "
                                     "logging out:</b>";
        row.FontEnd().P();
        row.Font(nullptr, "#FF0000") << "Either close Internet Explorer or click ";
        row.Anchor(kLogoutAskingPassword.text) << "here";
        row.AnchorEnd() << " and enter an invalid password.";
        row.FontEnd().P().Hr();
        row << "</noscript>";
    }
    row.TdEnd().TrEnd();
    row.Tr().Td();
    row.Span("copyright") << kCopyright;
    row.SpanEnd().TdEnd().TrEnd();
    // From here on the four tables that Spacer left open are closed, innermost first. The 10-wide
    // cell in between is the right margin, matching the one on the left.
    row.TableEnd().TdEnd().TrEnd().TableEnd();
    row.TdEnd().Td(nullptr, nullptr, nullptr, nullptr, nullptr, "10") << "&nbsp;";
    row.TdEnd().TrEnd().TableEnd().TdEnd().TrEnd().TableEnd();
    row.HtmlEnd();
    Send(row);
}

// Opens four nested tables and leaves the innermost without a row, so the status pane and the
// closing rows of Display can each add their own. A change here needs the matching change at the
// end of Display.
void q9wLogoutView::Spacer()
{
    q9wHtml h;
    h.Table("0", "100%", "0", "1").Tr().Td();
    h.Table("0", "100%", "0", "0").Tr();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "10") << "&nbsp;";
    h.TdEnd().Td();
    h.Table("0", "100%").Tr().Td();
    h.Table("0", "100%");
    Send(h);
}

void q9wLogoutView::Body()
{
    // The text starts with the command's name and a blank, and AddArg puts a blank after each
    // word, so the flag "-a" and the argument "bob" give "logout -a bob ".
    commandText.Set("logout ");
    for (const StrBuf &f : flags)
        AddArg(f);
    if (request->leafName.Length())
        AddArg(request->path);
    if (arg.Length())
        AddArg(arg);
    q9wLogoutPane pane(this, request, commandText.Text());
    // Opening the pane before the run puts the command line on the page even if the server answers
    // nothing. The pane is closed only after EndCommand, when no more messages can come from this
    // run.
    pane.BeginPane();
    request->CommandRunner("logout", 0, nullptr, &pane);
    request->EndCommand();
    pane.EndPane();
}

// --- the status pane -------------------------------------------------------

q9wLogoutPane::q9wLogoutPane(q9wView *v, q9wRequest *r, const char *text)
    : q9wProbePane(v, r), commandText(text)
{
}

// Opens the pane once. InfoLine, ErrorBox and EndPane all call it first, so the order in which
// output arrives does not matter, and further calls return at once.
void q9wLogoutPane::BeginPane()
{
    if (begun)
        return;
    begun = 1;
    StrBuf title;
    // The view may be null; the title then takes the "Status:" form.
    if (view && view->preview)
        title << "Preview " << ActionTitle(request->action) << ":";
    else
        title << ActionTitle(request->action) << " Status:";
    q9wStrBuf escapedTitle, escapedCommand;
    escapedTitle.HtmlEscape(title, request->unicode, 0);
    escapedCommand.HtmlEscape(commandText, request->unicode, 0);
    q9wHtml h;
    h.Comment("BEGIN STATUS PANE");
    h.Tr().Td();
    h.Span("title") << escapedTitle;
    h.SpanEnd().TdEnd().TrEnd();
    h.Tr().Td("top") << "<hr>\n";
    h.TdEnd().TrEnd();
    h.Tr().Td().Dl();
    h << "<dt class=\"b\">Command:</dt>\n";
    h.Dd() << escapedCommand << "\n";
    // The definition list stays open here. InfoLine and ErrorBox add their entries to it, and
    // EndPane closes it together with its cell and row.
    h << "<dt class=\"b\">Result:</dt>\n";
    request->WriteOrCapture(h);
}

void q9wLogoutPane::InfoLine(const char *text, int)
{
    BeginPane();
    q9wStrBuf escaped;
    escaped.HtmlEscape(StrRef(text), request->unicode, 0);
    q9wHtml h;
    h.Dd() << escaped << "\n";
    request->WriteOrCapture(h);
}

void q9wLogoutPane::ErrorBox(const char *text)
{
    BeginPane();
    q9wStrBuf escaped;
    escaped.HtmlEscape(StrRef(text), request->unicode, 0);
    q9wHtml h;
    h.Dd();
    h.Font(nullptr, "#FF0000") << escaped;
    h.FontEnd() << "\n";
    request->WriteOrCapture(h);
}

void q9wLogoutPane::EndPane()
{
    // Without this call a pane that got no output would send closing tags for a list that was not
    // opened.
    BeginPane();
    q9wHtml h;
    h.DlEnd().TdEnd().TrEnd();
    h.Comment("END STATUS PANE");
    request->WriteOrCapture(h);
}
