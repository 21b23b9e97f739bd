/*
 * Writes one HTML page in a fixed order: HTTP head, HTML head, bars, spacer, body, connection
 * errors, footer and closing tags. The tables of the frame span several writers: one opens tags
 * that a later one closes, so their order and nesting have to change together. Output is collected
 * in a local q9wHtml and passed on by Send; a part that writes through the request itself needs
 * everything before it sent first. The bars come from function pointers shared by the whole
 * process and are skipped while null. The permalink is derived at the end by editing a copy of the
 * request URL, its state block being the text between the first two '@' characters.
 */
#include "web/framework/q9wview.h"

#include <cstring>

#include "client/clientapi.h"
#include "sys/files/filesys.h"
#include "sys/timer.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wfixedhtml.h"
#include "web/server/actioncodes.h"
#include "web/server/q9worigin.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// The bars' writers of this process (InstallFrameParts).
q9wFrameParts installedParts;

const char kCopyright[] = "Q9Web web front end";

// A variable that is not in the state matches no value, so the result is then false.
bool StateIs(q9wRequest *r, const char *name, const char *value)
{
    StrPtr *v = r->state.GetVar(name);
    return v && *v == value;
}

// Looks for the letter anywhere in the value, which works as a set of one-letter flags; a missing
// variable holds none.
bool StateHas(q9wRequest *r, const char *name, char letter)
{
    StrPtr *v = r->state.GetVar(name);
    return v && memchr(v->Text(), letter, v->Length());
}

// The clear-pixel (or another built-in) image of a size.
void Pixel(q9wHtml &h, const char *height, const char *width,
           const char *icon = "/clearpixelIcon", const char *vspace = nullptr,
           const char *hspace = nullptr)
{
    StrBuf url;
    q9wURL::MakeURL(url, icon, Ac::Icon, nullptr, 0);
    h.Img(url.Text(), height, width, nullptr, 1, vspace, hspace);
}

// A page that the login brought the browser to instead of a change says
// what was not run, in a row of the chrome below the menu bar (its cell
// as wide as the command bar's).
void NotRunRow(q9wView &view, q9wRequest *request)
{
    StrBuf operation;
    if (!q9wOrigin::NotRun(request, operation))
        return;
    q9wStrBuf text;
    text.HtmlEscape(StrRef(q9wOrigin::kNotRun), request->unicode, 0);
    text.HtmlEscape(operation, request->unicode, 0);
    q9wHtml h;
    h.Tr(nullptr, nullptr, "#EEEEEE").Td(nullptr, nullptr, request->hideRecent ? nullptr : "5");
    h.Table(nullptr, "100%", "5", "0", "#EEEEEE").Tr().Td();
    h << "<b>" << text << "</b>";
    h.TdEnd().TrEnd().TableEnd();
    h.TdEnd().TrEnd();
    view.Send(h);
}

// The frame's spacer: closes the chrome's frame and opens the body's
// table.
void WriteSpacer(q9wHtml &h)
{
    h.TableEnd().TdEnd().TrEnd();
    h.Tr().Td().Table("0", "100%", "0", "0").Tr();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "10");
    Pixel(h, "1", "10");
    h.TdEnd();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "100%");
    // This table stays open for the body's rows. It and the cell, row and tables around it are
    // closed by WriteFooterStart, so a tag added here needs its end there.
    h.Table("0", "100%", "0", "0").Tr().Td();
    Pixel(h, "5", "0");
    h.TdEnd().TrEnd();
}

// The footer's start: closes the body's table and the frame.
void WriteFooterStart(q9wHtml &h)
{
    // Ends first the table the body wrote its rows into, then the 100% cell around it. The 9-wide
    // cell that follows sits in the same row as the two cells WriteSpacer made.
    h.TableEnd().TdEnd();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "9");
    Pixel(h, "1", "9");
    h.TdEnd().TrEnd().TableEnd().TdEnd().TrEnd();
    h.TableEnd().TableEnd().TableEnd();
}

// The footer's rule and its copyright cell, up to the permalink.
void WriteCopyright(q9wHtml &h)
{
    h.Table(nullptr, "100%", "2", "0").Tr().Td();
    Pixel(h, "10", "1");
    h.TdEnd().TrEnd().Tr();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "5");
    Pixel(h, "1", "5");
    h.TdEnd().Td(nullptr, nullptr, "100%");
    Pixel(h, "1", "100%", "/grayPixelIcon", "0", "0");
    h.TdEnd().Td(nullptr, nullptr, nullptr, nullptr, nullptr, "5");
    Pixel(h, "1", "5");
    h.TdEnd().TrEnd().TableEnd();

    // The row and the table begun here are still open on return, so that the permalink's cell can
    // join the row. Footer ends the row with rowEnd, and Display writes the table's end tag.
    h.Table(nullptr, "100%", "2", "0").Tr();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "5");
    Pixel(h, "1", "5");
    h.TdEnd().Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    h.Span("copyright") << kCopyright;
    h.SpanEnd();
    h.TdEnd();
}

void WriteRowEnd(q9wHtml &h) { h.TrEnd(); }

// The writers behind these objects are handed no request, so only markup that is the same for
// every page belongs in them. What depends on the request, such as the choice between the two body
// starts, is decided where the text is used.
q9wFixedHtml spacer(WriteSpacer);
q9wFixedHtml footerStart(WriteFooterStart);
q9wFixedHtml copyrightRow(WriteCopyright);
q9wFixedHtml rowEnd(WriteRowEnd);
// The head lines of a page answered with 200 OK.
void WriteOkHead(q9wHtml &h)
{
    // The head is left without its closing blank line, because Display still has to add either
    // that line or the login cookie.
    h.StatusLine(200, "OK").ServerHeader().PageGuardHeaders();
    h.ContentType("text/html", 0, q9wHtml::kPageCharset);
}

q9wFixedHtml okHead(WriteOkHead);

// The body's start; without scripts (the state's "thx") no click closes
// the menus.
void WriteBodyStart(q9wHtml &h, bool scripts)
{
    h.BodyStart("#ffffff", nullptr, nullptr, "0", "0", "0", "0", scripts ? "onClick" : nullptr,
                scripts ? "hideMenu()" : nullptr);
}

q9wFixedHtml bodyStart([](q9wHtml &h) { WriteBodyStart(h, true); });
q9wFixedHtml plainBodyStart([](q9wHtml &h) { WriteBodyStart(h, false); });

// The permalink's cell, before and after its link.
q9wFixedHtml permalinkCell([](q9wHtml &h) {
    h.Td("top", "right", nullptr, nullptr, nullptr, nullptr, nullptr, 0, "permalink");
});
q9wFixedHtml permalinkEnd([](q9wHtml &h) {
    h << "Permalink";
    h.AnchorEnd().TdEnd();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "5");
    Pixel(h, "1", "5");
    h.TdEnd();
});

// Replaces text[from..to), with to exclusive: from 1 and to 4 in "a@b@c" with an empty replacement
// gives "ac". The tail is copied first, since the truncation would lose it. The replacement must
// not point into text, and pointers into text taken before the call must not be used afterwards.
void Replace(StrBuf &text, int from, int to, const StrPtr &with)
{
    StrBuf rest(text.Text() + to);
    text.TruncateTo(from);
    text.Append(with);
    text.Append(rest);
    text.Terminate();
}

// The block url[start..end] rewritten to hold only the arguments whose
// names begin with first; 0 when none does.
int KeepArgsStartingWith(StrBuf &url, int start, int &end, char first)
{
    // Both start and end are the positions of the '@' marks. With first 'd', "@dw=1&ac=2&dl=3@"
    // becomes "@dw=1&dl=3@", and end moves to start + 10, the new closing mark.
    StrBuf kept("@");
    const char *p = url.Text() + start + 1, *stop = url.Text() + end;
    while (p < stop) {
        const char *amp = (const char *)memchr(p, '&', stop - p);
        const char *argEnd = amp ? amp : stop;
        // Empty arguments, as between two adjacent '&', are skipped by the first test, which also
        // keeps the read of *p inside the block.
        if (argEnd > p && *p == first) {
            if (kept.Length() > 1)
                kept.Extend('&');
            kept.Append(p, (int)(argEnd - p));
        }
        p = argEnd + (amp ? 1 : 0);
    }
    // Only the opening '@' was collected. The URL has not been touched, so the caller's positions
    // still hold.
    if (kept.Length() == 1)
        return 0;
    kept.Extend('@');
    Replace(url, start, end + 1, kept);
    end = start + kept.Length() - 1;
    return 1;
}

} // namespace

q9wView::q9wView(q9wRequest *r) : request(r) {}

q9wView::~q9wView() = default;

void q9wView::Send(const StrPtr &html) { request->WriteOrCapture(html); }

void q9wView::HeadExtras(q9wHtml &) {}

void q9wView::Body() {}

void q9wView::Display()
{
    request->BoundPage();
    const char *charset = q9wHtml::kPageCharset;
    q9wHtml h;
    // The prepared head fits only this exact pair; a page with status 200 but another reason
    // phrase gets its own status line.
    if (status == 200 && !strcmp(statusReason, "OK")) {
        h << okHead.Text();
    } else {
        h.StatusLine(status, statusReason).ServerHeader().PageGuardHeaders();
        h.ContentType("text/html", 0, charset);
    }
    // Exactly one of the two branches ends the HTTP head. LoginCookie does so on each of its
    // paths, even when it sets no cookie.
    if (request->action == Ac::Help || request->IconRequest() || !sendsLoginCookie)
        h << "\r\n";
    else
        LoginCookie(h);

    StrBuf title;
    title << "Q9Web - " << windowTitle << " - " << request->host;
    h.HtmlStart(charset).Title(title.Text());
    // By now the status line and the title are in h, so the refusal goes out as a page under that
    // status. Returning here skips the bars and Body, so nothing of the link's target is written
    // by them.
    if (RemoteSymlink()) {
        h << "A Symlink may not be viewed by a remote browser.";
        Send(h);
        return;
    }
    h.HeadScriptAndStyle(request, 0);
    q9wStrBuf base;
    q9wURL::AppendLink(base, request->baseUrl, request->unicode);
    h.Base(base.Text(), request->https);
    HeadExtras(h);
    h.HeadEnd(request->host.Text());
    h << (request->state.GetVar("thx") ? plainBodyStart : bodyStart).Text();
    // The bars below write to the request on their own, so the collected head has to leave before
    // the first of them runs.
    Send(h);

    InfoPane();
    MenuPane();
    if (status == 200)
        NotRunRow(*this, request);
    CommandBar();
    if (request->state.GetVar("rg") && PageKindOfAction(request->action) == PageBrowse)
        if (installedParts.goBar)
            installedParts.goBar(this, request);
    if (StateIs(request, "ra", "s") && PageKindOfAction(request->action) == PageBrowse)
        UpdatePane();
    Spacer();
    Body();
    // Runs after Body, which may still need the connection, and before Footer, which closes the
    // table that a reported error is written into.
    DisconnectAndReport();
    Footer();

    h.Clear();
    h << "</Table>\n";
    if (request->action == Ac::FilesMatching || request->action == Ac::DepotTree)
        for (int i = 0; i < 9; ++i)
            h.Br();
    h.HtmlEnd();
    Send(h);
}

// The login cookie tells a later request who the browser's user is. It
// is sealed (see q9wLoginCookie), never readable, and renewed only from
// the browser's own password or ticket on a ticket-based server (level
// above 17): a request that was let through without them (an image, a
// help page) leaves the browser's cookie as it is, so that it never
// replaces a working login with an empty or a foreign secret.
void q9wView::InstallFrameParts(const q9wFrameParts &parts) { installedParts = parts; }

const q9wFrameParts &q9wView::FrameParts() { return installedParts; }

// The cases are tested in order and each ends the HTTP head. For a browser with a secret and
// noAuth off, level 18 renews the cookie if LoginCookieValue yields a value; level 17 writes an
// empty cookie for a remote browser and just the blank line for a local one.
void q9wView::LoginCookie(q9wHtml &head)
{
    StrBuf port;
    request->CookiePort(port);
    ClientApi *api = request->api;
    const StrPtr &user = api->GetUser();
    // A user name starting with '@' gets an empty cookie before the server level is looked at.
    if (user.Length() && user[0] == '@') {
        head.SetCookie(port.Text(), "", 1, 1, 1, request->https);
        return;
    }
    const StrPtr *server2 = api->GetProtocol("server2");
    if ((!server2 || !server2->Atoi()) && !request->noAuth && request->browserSecret) {
        // The server never said its level (it could not be reached, or
        // went away): the browser's login is neither renewed nor dropped.
        head << "\r\n";
        return;
    }
    // A missing level counts as 0 and so falls on the low side of the 17 limit. This is reached
    // without a level only when noAuth is set or the browser sent no secret.
    int level = server2 ? server2->Atoi() : 0;
    if (level > 17)
        request->ignoreBrowserAuth = 1;
    int local = request->IsLocal();
    if (request->noAuth || (!local && level <= 17)) {
        head.SetCookie(port.Text(), "", 1, 1, !local, request->https);
        return;
    }
    StrBuf value;
    if (level > 17 && request->LoginCookieValue(value))
        head.SetCookie(port.Text(), value.Text(), 0, 1, !local, request->https);
    else
        head << "\r\n";
}

bool q9wView::RemoteSymlink()
{
    // The file system is consulted only for a remote browser in mode 2 with the Symlinks setting
    // off; all other requests pass at once.
    if (request->mode != 2 || request->IsLocal() || request->SecurityOn(Sec::Symlinks))
        return false;
    StrBuf path(request->path);
    int n = path.Length();
    // With a trailing separator the system would resolve the link and report on its target, so a
    // link to a directory would look like a plain directory. The test of n guards the index for an
    // empty path.
    if (n && (path[n - 1] == '/' || path[n - 1] == '\\')) {
        path.TruncateTo(n - 1);
        path.Terminate();
    }
    FileSys *f = FileSys::Create(TypeBinary);
    if (!f)
        return false;
    f->SetPath(path);
    bool link = (f->Stat() & StatSymlink) != 0;
    delete f;
    return link;
}

void q9wView::CommandBar()
{
    if (!StateIs(request, "rc", "s"))
        return;
    // The NoRawCommands setting takes the bar away from remote browsers only; a local one keeps
    // it.
    if (!request->IsLocal() && request->SecurityOn(Sec::NoRawCommands))
        return;
    if (installedParts.commandBar)
        installedParts.commandBar(this, request);
}

int q9wView::UpdatePane()
{
    // A folder such as "//depot/main/" becomes "//depot/main/...", the wildcard for everything
    // below it. No slash is added, so the folder has to bring its own.
    StrBuf path(request->ContextAction() == Ac::DepotTree ? request->folder : request->file);
    if (!isFile)
        path << "...";
    if (installedParts.updatePane)
        installedParts.updatePane(this, request, path);
    return 1;
}

void q9wView::InfoPane()
{
    if (installedParts.infoBar)
        installedParts.infoBar(this, request);
}

void q9wView::MenuPane() { WriteMenuBar("pathbrowser"); }

void q9wView::WriteMenuBar(const char *helpTopic)
{
    if (installedParts.menuBar)
        installedParts.menuBar(this, request, helpTopic);
}

void q9wView::Spacer() { Send(spacer.Text()); }

void q9wView::Footer()
{
    // Sent whatever the show bits say, because it closes the tables the spacer opened; only the
    // parts after it are optional.
    Send(footerStart.Text());
    if (!(request->show & 1))
        return;
    // A show value of -1 has every bit set and so passes the test above, but the log asks for
    // exactly -1, together with the letter 'c' in "M".
    if (StateHas(request, "M", 'c') && request->show == -1) {
        q9wHtml h;
        CommandLog(h);
        Send(h);
    }
    Send(copyrightRow.Text());
    int ac = request->action;
    // A permalink text already set by the page is enough to show the cell, even for an action that
    // would otherwise have none.
    if (IsBrowseOnlyAction((unsigned)ac) || permalink.Length() ||
        ActionHas(ac, ActionRow::Permalink))
        Permalink(ac);
    Send(rowEnd.Text());
}

// The on-page log of the commands this page ran, in a block the browser
// can close (block 9, bit 256 of Q9WStates).
void q9wView::CommandLog(q9wHtml &h)
{
    // The div tags are written by script while the log between them is plain markup, so without
    // scripts the log still appears, just not inside a block. Both strings must be used or left
    // out together.
    const char *divOpen = "<script language=javascript>\n"
                          "document.write('<div id=\"showhideBlock9\">');\n</script>\n";
    const char *divClose = "<script language=javascript>\ndocument.write('</div>');\n</script>\n";
    h.Table(nullptr, "100%", "2", "0").Tr().Td(nullptr, nullptr, "100%");
    Pixel(h, request->action == Ac::RevisionHistory ? "1" : "10", "1");
    h.TdEnd().TrEnd();
    h.Tr().Td();
    Pixel(h, "1", "20");
    h.TdEnd().Td(nullptr, nullptr, nullptr, nullptr, nullptr, "100%");
    h.Table(nullptr, "100%", "1", "0", "#d9dad9").Tr();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "100%");
    h.Table(nullptr, "100%", "7", "0", "#fbfbfb").Tr();
    bool block = !StateHas(request, "X", 'h');
    if (block) {
        h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "100%");
        // WriteShowHideHead writes through the request and not into h, so the markup collected so
        // far must go first. Clearing h keeps it from being sent a second time by Footer.
        Send(h);
        h.Clear();
        request->WriteShowHideHead(256, "command block", "Q9 Command Log", nullptr, 9);
        h << divOpen;
        h.Table(nullptr, "100%", "7", "0").Tr().Td().TdEnd();
    }
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "100%", nullptr, 1);
    // Inserted as finished HTML with no escaping here, so whatever fills commandLogHtml has to
    // escape its text.
    h << request->commandLogHtml;
    Pixel(h, "1", "100%");
    // Closes the inner table that only the block has. Either way one cell of the outer table is
    // then open, and the closing tags below serve both cases.
    if (block) {
        h.TdEnd().TrEnd().TableEnd();
        h << divClose;
    }
    h.TdEnd().TrEnd().TableEnd();
    h.TdEnd().TrEnd().TableEnd();
    h.TdEnd().TrEnd();
    h.Tr().Td().TdEnd().Td();
    Pixel(h, "1", "20");
    h.TdEnd().TrEnd().TableEnd();
}

void q9wView::ShowError(const char *text)
{
    q9wStrBuf escaped;
    escaped.HtmlEscape(StrRef(text), request->unicode, 0);
    ShowErrorText(escaped.Text());
}

void q9wView::ShowErrorText(const char *html)
{
    q9wHtml h;
    h.Text(html, nullptr, nullptr, "red");
    Send(h);
}

void q9wView::DisconnectAndReport()
{
    Error e;
    request->Disconnect(&e);
    if (e.GetSeverity() < E_WARN)
        return;
    StrBuf text;
    e.Fmt(&text, EF_NEWLINE);
    // Goes through the virtual ShowError, so a page class with its own error display also shows
    // this one.
    ShowError(text.Text());
}

void q9wView::Permalink(int actionCode)
{
    if (actionCode == Ac::HideListviewColumns)
        return;
    if (!permalink.Length()) {
        permalink << (request->https ? "https://" : "http://");
        const char *host = request->host.Text();
        const char *colon = strchr(host, ':');
        // The name localhost would lead another machine's browser to itself, so "localhost:8080"
        // becomes the API's host name followed by ":8080". Without a port the host is written as
        // it is.
        if (!strncmp(host, "localhost", 9) && colon)
            permalink << request->api->GetHost() << colon;
        else
            permalink << request->host;
        // A copy, because CanonicalUrl edits in place and the request's own URL must stay as
        // received.
        StrBuf url(request->url);
        CanonicalUrl(actionCode, url);
        // The received address, in the form a browser requests as it
        // stands.
        AppendAddress(permalink, url);
    }
    q9wHtml h;
    h << permalinkCell.Text();
    h.Anchor(permalink.Text());
    h << permalinkEnd.Text();
    Send(h);
}

// Copies the few facts the rules need, so that the static versions can work on a URL without a
// request.
q9wView::PermalinkState q9wView::Permalinked()
{
    PermalinkState s;
    s.hasCdf = request->state.GetVar("cdf") != nullptr;
    s.hasRevSpec = request->revSpec.Length() > 0;
    s.viewerMode = request->viewerMode;
    return s;
}

void q9wView::CanonicalUrl(int actionCode, StrBuf &url)
{
    CanonicalUrl(actionCode, Permalinked(), url);
}

int q9wView::CanonicalArgs(int actionCode, StrBuf &url, int start, int &end)
{
    return CanonicalArgs(actionCode, Permalinked(), url, start, end);
}

void q9wView::CanonicalUrl(int actionCode, const PermalinkState &state, StrBuf &url)
{
    char *open = strchr(url.Text(), '@');
    char *close = open ? strchr(open + 1, '@') : nullptr;
    // Without a second '@' there is no complete state block, and only the "&mu=" step below
    // applies.
    if (close) {
        int start = (int)(open - url.Text()), end = (int)(close - url.Text());
        // These searches run to the end of the URL, so an argument after the block counts too.
        // When either is found, CanonicalArgs is not called and the block is not trimmed by its
        // rules.
        bool keep = strstr(open, "&cl=") || strstr(open, "&pat=") ||
                    CanonicalArgs(actionCode, state, url, start, end);
        if (keep) {
            for (const char *name : {"c", "cd", "cdf"})
                DropStateArg(name, url, start, end);
        } else {
            // The slashes after a dropped block go with it, leaving the one in front:
            // "/@x=1@//depot/a" becomes "/depot/a".
            int stop = end + 1;
            while (url[stop] == '/')
                ++stop;
            Replace(url, start, stop, StrRef::Null());
        }
    }
    if (char *mu = strstr(url.Text(), "&mu=")) {
        // The value ends at '&' or '@', so the closing mark of a block survives: "@a=1&mu=7@"
        // becomes "@a=1@".
        const char *stop = mu + 4;
        while (*stop && *stop != '&' && *stop != '@')
            ++stop;
        Replace(url, (int)(mu - url.Text()), (int)(stop - url.Text()), StrRef::Null());
    }
}

void q9wView::DropStateArg(const char *name, StrBuf &url, int start, int &end)
{
    // The '&' and '=' make the match exact, so dropping "c" leaves "&cd=" alone. In
    // "@ac=1&c=12&d=3@" it removes the five characters "&c=12", and end moves from 14 to 9.
    StrBuf key("&");
    key << name << "=";
    const char *block = url.Text() + start, *stop = url.Text() + end;
    const char *found = nullptr;
    for (const char *p = block; p + key.Length() <= stop; ++p)
        if (!strncmp(p, key.Text(), key.Length())) {
            found = p;
            break;
        }
    if (!found)
        return;
    // The search starts one past the argument's own '&', or it would find that one and remove
    // nothing.
    const char *valueEnd = (const char *)memchr(found + 1, '&', stop - found - 1);
    if (!valueEnd)
        valueEnd = stop;
    int from = (int)(found - url.Text()), to = (int)(valueEnd - url.Text());
    Replace(url, from, to, StrRef::Null());
    end -= to - from;
}

// The first rule that matches decides, so their order matters: "&thx=" or "&pc=", for example,
// keeps a whole block that the ViewJob rule would cut down.
int q9wView::CanonicalArgs(int ac, const PermalinkState &state, StrBuf &url, int start, int &end)
{
    const char *block = url.Text() + start;
    // Searches from the opening '@' to the end of the URL, not just to the end of the block. A
    // text with a leading '&' cannot match the block's first argument; begins, given the '@',
    // tests only that one.
    auto has = [&](const char *text) { return strstr(block, text) != nullptr; };
    auto begins = [&](const char *text) { return !strncmp(block, text, strlen(text)); };
    // Cuts the block to one argument: "@a=1&jf=y@" becomes "@jf=y@" with end at start + 5. The
    // edit may leave the block pointer stale, so the callers return at once without another
    // search.
    auto only = [&](const char *arg) {
        StrBuf single("@");
        single << arg << "@";
        Replace(url, start, end + 1, single);
        end = start + single.Length() - 1;
        return 1;
    };

    if (state.hasCdf && begins("@md=w"))
        return 1;
    if (has("&thx=") || has("&pc="))
        return 1;
    if (ac == Ac::ViewJob)
        return has("jf=y") ? only("jf=y") : 0;
    if (ac == Ac::ViewFileRevisionText || ac == Ac::ViewWorkspaceFileText)
        return has("lno=y") ? only("lno=y") : 0;
    // One of the named arguments is needed to get here, but then every argument starting with 'd'
    // is kept, not only those named.
    if ((ActionHas(ac, ActionRow::DiffLink) && (has("dw=") || has("dc=") || has("dl="))) ||
        (ac == Ac::CompareBranchedFiles && has("dw=")))
        return KeepArgsStartingWith(url, start, end, 'd');
    if (ac == Ac::ViewLabelsInPath) {
        // Searched from end onwards, so the six characters removed lie behind the block, and start
        // and end stay valid for the caller, which then drops the block.
        if (char *lfl = strstr(url.Text() + end, "&lfl=2"))
            Replace(url, (int)(lfl - url.Text()), (int)(lfl - url.Text()) + 6, StrRef::Null());
        return 0;
    }
    if (ac == Ac::DepotTree && begins("@md=w"))
        return 1;
    if (ac == Ac::DepotTree || ac == Ac::RevisionHistory) {
        if (state.hasRevSpec)
            return 1;
        // The viewer mode decides which leading "md" value keeps the block: 'd' outside it, 'c'
        // within it. If neither applies, the four arguments tested last can still keep it.
        if (!state.viewerMode && (begins("@md=d") || has("&po=")))
            return 1;
        if (state.viewerMode && begins("@md=c"))
            return 1;
        return has("&rt=s") || has("&pb=") || has("&df=") || has("&cf=");
    }
    // An action without a rule of its own loses its state block.
    return 0;
}
