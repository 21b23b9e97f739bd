/*
 * Takes one browser connection from its head to its answer and its log entry. q9wThreadStart
 * carries the arguments and the transport until its Run builds a q9wThread, whose constructor
 * turns the command-line options into settings of the api connection. Run reads the head and the
 * announced body length, then either refuses the request or calls Serve. Serve passes it through
 * checks of host, URL size, origin and state, then through Access, and only then to Dispatch. The
 * steps share the request object, which must outlive the access object made from it, and also
 * pageSent, which stops a second page, and logNote, the reason that Run adds to an entry not yet
 * written.
 */
#include "web/dispatch/q9wthread.h"

#include <cstdlib>
#include <cstring>

#include "support/datetime.h"
#include "support/debug.h"
#include "sys/enviro.h"
#include "sys/hostinfo.h"
#include "web/dispatch/q9waccess.h"
#include "web/dispatch/q9wdispatch.h"
#include "web/dispatch/q9wrelocate.h"
#include "web/framework/q9werrorview.h"
#include "web/framework/q9wfixedhtml.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wcookies.h"
#include "web/server/q9worigin.h"
#include "web/server/q9wstrbuf.h"
#include "web/session/q9wauthview.h"
#include "web/session/q9wloginview.h"
#include "web/session/q9wmultiuserpane.h"

namespace {

// One status with its reason phrase. A row with status 0 ends the table and supplies the text for
// a status not listed.
struct StatusRow {
    int status;
    const char *text;
};

// The order of the rows is free except that the 0 row must stay last, since StatusText has no
// other stop. 403 is not listed, so code that answers 403 gives its own phrase.
const StatusRow statusTable[] = {
    {400, "Bad Request"},
    {408, "Request Timeout"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {421, "Misdirected Request"},
    {431, "Request Header Fields Too Large"},
    {501, "Not Implemented"},
    {503, "Service Unavailable"},
    {0, "Error"},
};

// What the browser is told when a request is refused.
struct RefusalRow {
    // Also the number sent to the browser: Refuse passes the same value on as the HTTP status.
    int status;
    const char *text;
};

const RefusalRow refusalTable[] = {
    {W822_BAD_REQUEST, "The request could not be read."},
    {W822_TIMEOUT, "The request did not arrive in time."},
    {W822_BODY_TOO_LARGE, "The request's body is larger than this server accepts."},
    {W822_HEAD_TOO_LARGE, "The request's head is larger than this server accepts."},
    {W822_NOT_IMPLEMENTED, "Transfer encodings are not accepted."},
    {0, "The request was refused."},
};

// Walks the table until the status matches or the 0 row is reached, so the result is never null.
const char *RefusalText(int status)
{
    const RefusalRow *r = refusalTable;
    while (r->status && r->status != status)
        ++r;
    return r->text;
}

// How much of what a refused browser still sends is read before the
// connection closes, and for how long.
const int kDiscardLimit = 256 * 1024;
const int kDiscardSeconds = 2;

// The login cookie is named "Q9W" followed by the web port's digits.
bool IsLoginCookie(const char *name, int length)
{
    // The length test comes first so that strncmp stays inside the name, which has no terminator
    // of its own. "Q9W8080" matches, and so does a bare "Q9W", because the loop then has nothing
    // to reject; "Q9WStates" and "Q9WDefaults" fail at their fourth character and are logged with
    // their values.
    if (length < 3 || strncmp(name, "Q9W", 3))
        return false;
    for (int i = 3; i < length; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

// A Cookie value with the login cookie's value left out, as the log
// shows it.
void AppendCookies(const StrPtr &value, StrBuf &out)
{
    // Goes through the value one cookie at a time, split at the semicolons. "a=1; Q9W8080=abc;
    // b=2" is logged as "a=1; Q9W8080=; b=2": the name shows that the cookie came, but not what it
    // held.
    const char *p = value.Text(), *end = value.End();
    while (p < end) {
        const char *semi = (const char *)memchr(p, ';', end - p);
        const char *stop = semi ? semi : end;
        const char *name = p;
        // Only name moves past the blanks; p stays, so the log keeps the spacing as it was sent.
        while (name < stop && (*name == ' ' || *name == '\t'))
            ++name;
        // The search ends at this cookie's own end, so a cookie without "=" cannot borrow one from
        // the next; it is logged whole.
        const char *eq = (const char *)memchr(name, '=', stop - name);
        if (eq && IsLoginCookie(name, (int)(eq - name)))
            q9wThread::AppendLogged(StrRef(p, (int)(eq + 1 - p)), out);
        else
            q9wThread::AppendLogged(StrRef(p, (int)(stop - p)), out);
        if (semi)
            out.Extend(';');
        p = semi ? semi + 1 : end;
    }
}

const char kLogHex[] = "0123456789abcdef";

// The bytes the log writes as escapes: the controls, the C1 controls
// 0x80 to 0x9F, and the backslash that starts an escape.
bool LogEscaped(unsigned char c)
{
    // The parameter must be unsigned: as a signed char, every byte from 0x80 up would be negative
    // and count as below the blank. Bytes from 0xA0 up pass unchanged, so in UTF-8 text only
    // continuation bytes from 0x80 to 0x9F are escaped.
    return c < ' ' || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == '\\';
}

// The headers that carry a password or token themselves. AppendLoggedHeaders drops their whole
// line, name included.
bool IsCredentialHeader(const StrPtr &name)
{
    return name == "authorization" || name == "proxy-authorization";
}

} // namespace

// The order matters in places: -M is looked at before -u and -c and shuts both out, and noAuth
// must be final, after SetViewerModes and -a, before the password and ticket settings at the end
// depend on it.
q9wThread::q9wThread(NetTransport *t, Options *opts, const StrPtr &hp, const StrPtr &prog,
                     int isHttps, int flags, ErrorSink *requestLog, const Web822Limits &limits,
                     q9wHostCheck *hostCheck, int first)
    : web(t), options(opts), hosts(hostCheck)
{
    q9wDispatch::InstallPageParts();
    web.SetLimits(limits);
    // This object's own sink, deleted by the destructor. Without a request log the member stays
    // null, so code that logs tests it first.
    if (requestLog)
        log = new ErrorSink(requestLog);
    // With -i the one connection is not treated as the first, so it does not get the login page on
    // that ground alone.
    firstConnection = first && !Opt('i') ? 1 : 0;

    programName.Set(prog);
    if (StrPtr *h = Opt('H'))
        api.SetHost(*h);
    if (StrPtr *p = Opt('p'))
        api.SetPort(*p);
    if (Opt('M')) {
        api.SetUser("@");
        multiUser = 1;
        api.SetClient("(not set)");
    } else {
        if (StrPtr *u = Opt('u'))
            api.SetUser(*u);
        // The user name is asked back from api rather than taken from -u, so "@" counts wherever
        // it came from; -c is then ignored.
        if (api.GetUser() == "@")
            api.SetClient("(not set)");
        else if (StrPtr *c = Opt('c'))
            api.SetClient(*c);
    }
    if (StrPtr *c = Opt('C'))
        api.SetCharset(*c);
    if (StrPtr *g = Opt('g'))
        group.Set(*g);
    if (StrPtr *tabLetters = Opt('T'))
        tabs.Set(*tabLetters);
    // A password from the command line is taken only with -b or -a, the modes in which browsers do
    // not log in themselves. In other modes -P has no effect here.
    if (StrPtr *pw = Opt('P'))
        if (Opt('b') || Opt('a'))
            api.SetPassword(*pw);
    // -Z may be given several times; the index runs on until Opt finds no further one.
    for (int i = 0; StrPtr *z = Opt('Z', i); ++i)
        api.SetProtocolText(z->Text());
    api.SetProtocol("specstring", "");

    SetViewerModes();
    if (Opt('a'))
        noAuth = 1;
    SetBrowserKind();
    hostPort.Set(hp);
    https = isHttps;
    secFlags = flags;
    // Only ever switches the restriction on, so it adds to what SetViewerModes may have read from
    // Q9WEBLOCALONLY and does not undo it.
    if (Opt('l'))
        localOnly = 1;
    api.SetProtocol("enableStreams", "yes");
    // Browsers bring their own passwords: neither Q9PASSWD nor the ticket
    // file of the web host is used for them, and their tickets live in
    // their login cookies, not on the host.
    if (!noAuth) {
        api.SetIgnorePassword();
        api.SetNoTicketFile();
    }
}

q9wThread::~q9wThread()
{
    // Serve and SendBodyTooLargePage delete the request themselves and set it to null, which makes
    // this a no-op after them.
    delete request;
    delete log;
}

// Owns the transport from here until Run takes it over; the other pointers are not deleted here.
q9wThreadStart::q9wThreadStart(NetTransport *t, Options *opts, const StrPtr &hp, const StrPtr &prog,
                               int isHttps, int flags, ErrorSink *log, const Web822Limits &l,
                               q9wHostCheck *h, int firstOfProcess)
    : transport(t), options(opts), hostPort(hp), programName(prog), https(isHttps), secFlags(flags),
      requestLog(log), limits(l), hosts(h), first(firstOfProcess)
{
}

// Deletes a connection that was never run; after Run the pointer is null.
q9wThreadStart::~q9wThreadStart() { delete transport; }

void q9wThreadStart::PrepareProcess() { q9wFixedHtml::PrepareAll(); }

void q9wThreadStart::Run()
{
    // The member is cleared before the thread is built, so that the destructor here cannot delete
    // a transport already handed on.
    NetTransport *t = transport;
    transport = nullptr;
    q9wThread thread(t, options, hostPort, programName, https, secFlags, requestLog, limits, hosts,
                     first);
    thread.Run();
}

// -b and -B, else the settings Q9WEBVIEWER and Q9WEBLOCALONLY.
void q9wThread::SetViewerModes()
{
    // The command line wins as a whole: with -b or -B given, neither setting is read,
    // Q9WEBLOCALONLY included.
    int b = Opt('b') != nullptr, B = Opt('B') != nullptr;
    if (!b && !B) {
        Enviro settings;
        StrBuf cwd;
        HostInfo().GetCwd(cwd, &settings);
        settings.Config(cwd);
        // The settings hold the option as text and must match it exactly, so "b" or "yes" switches
        // nothing on.
        const char *viewer = settings.Get("Q9WEBVIEWER");
        b = viewer && !strcmp(viewer, "-b");
        B = viewer && !strcmp(viewer, "-B");
        const char *local = settings.Get("Q9WEBLOCALONLY");
        if (local && !strcmp(local, "-l"))
            localOnly = 1;
    }
    if (b) {
        // A count, 1 for one mode and 2 when both -b and -B are given; Serve and MakeRequest use
        // it, and any non-zero value limits the actions to browse-only ones.
        ++viewerModes;
        noAuth = 1;
    }
    if (B) {
        ++viewerModes;
        authViewer = 1;
    }
}

// -J: a browser kind from 1 to 3, or "v" label "+" script of a file viewer.
void q9wThread::SetBrowserKind()
{
    StrPtr *j = Opt('J');
    if (!j)
        return;
    // atoi gives 0 for text that does not start with a number, which leads on to the viewer form.
    browserKind = atoi(j->Text());
    if (browserKind)
        return;
    // Set for every text that is not a number, also when no "+" follows and the label and script
    // stay empty.
    browserKind = -1;
    const char *text = j->Text();
    const char *plus = text[0] == 'v' ? strchr(text + 1, '+') : nullptr;
    if (plus) {
        // For "vEdit+run" the "+" is at index 5, so the label is the 5 - 1 = 4 characters "Edit",
        // and the script is "run".
        customViewLabel.Set(text + 1, (int)(plus - text - 1));
        customViewScript.Set(plus + 1);
    }
}

void q9wThread::Run()
{
    web.LoadHeader();
    // Read again after BodyLength below, since each of the two steps can bring up a refusal of its
    // own.
    int refusal = web.Refusal();
    if (!refusal && !web.HeadBytes())
        return; // the browser sent nothing: there is nothing to answer

    StrBuf entry;
    // Started before the body length is looked at, so that a request refused for its body still
    // has its head in the log.
    if (log)
        StartLogEntry(entry);

    if (!refusal) {
        // Called for the refusal it may leave behind; the length itself is not used here.
        web.BodyLength();
        refusal = web.Refusal();
    }
    // Action stays 0 when the request is refused. entryWritten tells whether Serve has already
    // logged the entry, which must not appear twice.
    int action = 0, entryWritten = 0;
    if (refusal)
        Refuse(refusal);
    else
        action = Serve(entry, entryWritten);

    // Icon requests are never logged.
    if (log && action != Ac::Icon && !entryWritten) {
        // Reached after a refusal, a failed check, a login page or redirect in place of the
        // command, or an action outside browse-only mode. logNote, when set, says why.
        entry << "Command not run.\n";
        if (logNote.Length())
            entry << logNote << "\n";
        LogRequest(entry);
    }
}

// Each check that fails answers in its own branch and skips the rest, so nothing is dispatched
// before all have passed. Every branch then meets at the end, where the connection is closed and
// the request freed.
int q9wThread::Serve(StrBuf &entry, int &entryWritten)
{
    request = MakeRequest();
    access.reset(new q9wAccess(request, *this));
    request->SetDeadline(web.GetLimits().serverDeadline);
    int action = request->action;
    if (!HostAccepted()) {
        RefuseHost();
    } else if (const char *why = request->OversizedUrl()) {
        // Refused before any command runs.
        SendStatusPage(414, why);
        logNote.Clear();
        logNote << "Refused: 414 " << StatusText(414) << ".";
    } else if (!q9wOrigin::Check(request)) {
        logNote.Set("Refused: 403 Forbidden, a state-changing request from another origin.");
    } else if (ActionHas(action, ActionRow::RefererState) && request->StateFromReferer() &&
               !(action == Ac::ObjectUrl && request->url == "/favicon.ico")) {
        request->RedirectWithState();
    } else {
        if (ActionHas(action, ActionRow::OlderApi))
            api.SetProtocol("api", "56");
        int skipLogLine = 0;
        if (Access(entry, skipLogLine)) {
            // Read again because Access works on the same request and may have changed its action.
            action = request->action;
            if (log && action != Ac::Icon && !skipLogLine) {
                entry << "User: ";
                AppendLogged(api.GetUser(), entry);
                entry << "\tClient: ";
                AppendLogged(api.GetClient(), entry);
                entry << "\n";
            }
            if (viewerModes && !IsBrowseOnlyAction((unsigned)action)) {
                // The entry is not yet written at this point, so Run completes it with "Command
                // not run."
                ShowError("Operation not allowed in browse-only mode.", "browseonly");
                Error e;
                request->Disconnect(&e);
            } else {
                if (log && action != Ac::Icon) {
                    // Logged before the command runs, so the entry is there even if the command
                    // does not come back.
                    LogRequest(entry);
                    entryWritten = 1;
                }
                Dispatch(action);
            }
        }
        // Run decides by this value whether the request was an icon, so it must be the action as
        // it stands after the command.
        action = request->action;
    }
    // An entry already in the log cannot be added to, so the note is then logged by itself;
    // otherwise it goes into logNote, replacing an earlier one, and Run appends it.
    if (request->Ended()) {
        StrBuf note;
        note << "Ended: the server did not answer within " << web.GetLimits().serverDeadline
             << " seconds.";
        if (entryWritten)
            LogRequest(note);
        else
            logNote.Set(note);
    }
    Error e;
    request->Disconnect(&e);
    // The access object was given the request pointer, so it goes first.
    access.reset();
    delete request;
    request = nullptr;
    web.Flush();
    return action;
}

// Where browsers must log in, a request that only shows something is accepted under any host name.
// With noAuth there is no login to stand in the way, so the name is checked for every request.
bool q9wThread::HostAccepted()
{
    if (!noAuth && q9wOrigin::EffectOf(request->IsPost(), request->action, request->url.Text()) ==
                       q9wOrigin::Shows)
        return true;
    // Stands in when no host check was handed over, so that the decision is still made, from the
    // local address and no configured names.
    q9wHostCheck none;
    q9wHostCheck &names = hosts ? *hosts : none;
    StrPtr *local = web.LocalAddress(0);
    return names.Accepts(request->host, local ? *local : StrRef(""));
}

void q9wThread::RefuseHost()
{
    StrBuf name;
    q9wHostCheck::HostPart(request->host, name);
    q9wStrBuf text;
    text << "This server does not answer to the name <b>";
    // The name comes from the browser and goes into a page, so it is escaped.
    text.HtmlEscape(name, 0, 0);
    text << "</b> in the address of this request, and did nothing. If it is reached under "
            "that name (through a proxy, or under another name of this machine), add the "
            "name to the setting Q9WEBHOSTS (names separated by blanks or commas, in the "
            "configuration file or the environment) and start it again.";
    SendStatusPage(421, text.Text());
    logNote.Clear();
    logNote << "Refused: 421 " << StatusText(421) << ", a Host this server does not answer to: ";
    // The log gets the Host value in full, with its control bytes escaped, while the page shows
    // only the part taken out by HostPart.
    AppendLogged(request->host, logNote);
    logNote << ".";
}

void q9wThread::ReadBlockStates()
{
    // The query argument wins over the cookie: "0" gives the bit of this action, any other value
    // gives 0, and the cookie is then not looked at.
    if (StrPtr *swf = request->query.GetVar("swf")) {
        int bit = 0;
        if (*swf == "0")
            bit = ActionStatesBit(request->action);
        request->statesCookie.Clear();
        request->statesCookie << bit;
        return;
    }
    StrPtr *cookie = web.GetVar("cookie");
    StrBuf value;
    // A cookie that is there but empty counts as "0"; without the cookie, statesCookie is left as
    // it was.
    if (cookie && q9wCookies::Find(*cookie, "Q9WStates", value))
        request->statesCookie.Set(value.Length() ? value.Text() : "0");
}

void q9wThread::ShowError(const char *text, const char *helpTopic)
{
    StrBuf message(text);
    q9wErrorView(request, &message, 0, helpTopic, nullptr).Display();
}

// The page-block states, then the page of the action code.
void q9wThread::Dispatch(int action)
{
    if (request->action != Ac::Icon)
        ReadBlockStates();
    q9wDispatch(*access).Run(action);
}

// The caller stores the result in the request member and must delete it. Commands are logged only
// at net debug level -2, and only if there is a request log.
q9wRequest *q9wThread::MakeRequest()
{
    ErrorSink *commandLog = q9debug.GetLevel(DT_NET) == -2 ? log : nullptr;
    return new q9wRequest(&api, &web, viewerModes, browserKind, customViewLabel,
                          customViewScript, noAuth, authViewer, hostPort, programName, group,
                          tabs, https, commandLog, secFlags, options);
}

void q9wThread::Refuse(int status)
{
    // The page for a large body advises going back to the form, which makes no sense for a method
    // that is not served; such a method gets its own text whatever the status.
    if (status == W822_BODY_TOO_LARGE && !web.MethodRefused())
        SendBodyTooLargePage();
    else
        SendStatusPage(status, web.MethodRefused() ? "Only GET, HEAD and POST requests are served."
                                                   : RefusalText(status));
    logNote.Clear();
    logNote << "Refused: " << status << " " << StatusText(status) << ".";
    // Closing a TCP connection with unread input can reset it and lose the answer before the
    // browser has read it. Up to 262144 bytes are therefore read for at most 2 seconds, except
    // after a timeout, when the browser has already been waited for.
    if (status != W822_TIMEOUT)
        web.Discard(kDiscardLimit, kDiscardSeconds);
}

// A status missing from the table, such as 403, gives "Error".
const char *q9wThread::StatusText(int status)
{
    const StatusRow *r = statusTable;
    while (r->status && r->status != status)
        ++r;
    return r->text;
}

// Replaces what out held with a complete answer. The text is put into the page as it is, so
// callers must pass it ready for HTML, as RefuseHost does by escaping the host name.
void q9wThread::StatusAnswer(int status, const char *text, StrBuf &out)
{
    StrBuf title, page;
    title << status << " " << StatusText(status);
    // The page is built before the head because the head states its length.
    page << "<html><head><title>" << title << "</title></head>\n<body><h1>" << title
         << "</h1>\n<p>" << text << "</p></body></html>\n";
    q9wHtml head;
    head << "HTTP/1.0 " << title << "\r\n";
    head.PageGuardHeaders();
    head << "Content-Type: text/html\r\n"
         << "Content-Length: " << page.Length() << "\r\n"
         << "Connection: close\r\n\r\n";
    out.Set(head);
    out << page;
}

// A body over the limit is most often a form's text grown too large
// (the forms of this server are not offered when they could not come
// back whole): the answer is a page of the site that says so and what to
// do. Its length is told, since the browser may still be sending the
// body when the connection closes.
void q9wThread::SendBodyTooLargePage()
{
    // Serve does not run for a refused request, so the object that the error view needs is made
    // here.
    request = MakeRequest();
    // The length the browser announced; "?" stands in when there is no such header.
    StrPtr *length = web.FindVar(StrRef("content-length"));
    StrBuf text;
    text << "Nothing was done: what your browser sent is " << (length ? length->Text() : "?")
         << " bytes, more than the " << web.GetLimits().maxBody
         << " bytes this server takes in one request. Use your browser's Back button to "
            "return to the form and keep a copy of any text you typed there; then send less "
            "at once, or make the change with a local editor or the command line.";
    q9wErrorView page(request, &text, 1, nullptr, nullptr);
    page.status = W822_BODY_TOO_LARGE;
    page.statusReason = StatusText(W822_BODY_TOO_LARGE);
    page.sendsLoginCookie = 0;
    // Collects the page instead of sending it, because its length is known only when it is
    // complete and must go into the head.
    request->capture = 1;
    page.Display();
    request->capture = 0;
    // The head's last line, then the length, then the empty line and the
    // page.
    const StrBuf &answer = request->captured;
    const char *end = strstr(answer.Text(), "\r\n\r\n");
    // The 2 keeps the line end of the last header. With the empty line found at 100 in an answer
    // of 1000 bytes, headLength is 102 and the stated length 1000 - 102 - 2 = 896; the rest, sent
    // from 102 on, starts with the empty line. If none is found, headLength is 0 and the whole
    // answer goes out unchanged.
    int headLength = end ? (int)(end - answer.Text()) + 2 : 0;
    if (end) {
        StrBuf head;
        head.Set(answer.Text(), headLength);
        head << "Content-Length: " << answer.Length() - headLength - 2 << "\r\n";
        web.Send(head);
    }
    web.Send(answer.Text() + headLength, answer.Length() - headLength);
    web.Flush();
    pageSent = 1;
    // Only now, since answer refers to text inside the request.
    delete request;
    request = nullptr;
}

void q9wThread::SendStatusPage(int status, const char *text)
{
    StrBuf answer;
    StatusAnswer(status, text, answer);
    web.Send(answer);
    web.Flush();
    pageSent = 1;
}

// Writes the date, the browser's address and the head; Serve or Run adds the outcome and hands the
// entry to the log.
void q9wThread::StartLogEntry(StrBuf &entry)
{
    // The date takes at most 256 bytes, whatever the zone's name.
    char date[256];
    DateTime(DateTime::Now()).FormatDayDate(date, sizeof date);
    entry.Set(date);
    entry << "\nFrom: " << web.PeerAddress(0) << "\n";
    AppendLoggedHeaders(web, entry);
}

void q9wThread::AppendLoggedHeaders(StrDict &head, StrBuf &out)
{
    StrRef n, v;
    for (int i = 0; head.VarAt(i, n, v); ++i) {
        if (IsCredentialHeader(n))
            continue;
        // Names are escaped like values, because the browser chooses both.
        AppendLogged(n, out);
        out << ": ";
        if (n == "cookie")
            AppendCookies(v, out);
        else
            AppendLogged(v, out);
        out << "\n";
    }
}

// Copies runs of plain bytes whole and escapes the rest. A line feed becomes \x0a, so a header
// value cannot begin a log line of its own, and a backslash is doubled, so a sent "\x0a" cannot be
// mistaken for an escape.
void q9wThread::AppendLogged(const StrPtr &value, StrBuf &out)
{
    const char *p = value.Text(), *end = value.End();
    while (p < end) {
        const char *run = p;
        while (p < end && !LogEscaped((unsigned char)*p))
            ++p;
        out.Append(run, (int)(p - run));
        if (p == end)
            break;
        unsigned char c = (unsigned char)*p++;
        if (c == '\\') {
            out.Append("\\\\");
            continue;
        }
        out.Append("\\x");
        // High half first: 0x9f gives 9 and then 15, written as "9f".
        out.Extend(kLogHex[c >> 4]);
        out.Extend(kLogHex[c & 15]);
    }
}

// Reached only when there is a log: the callers test it, or test entryWritten, which is set only
// with one.
void q9wThread::LogRequest(const StrBuf &text) { q9wRequest::ReportToLog(log, text); }

bool q9wThread::ReadDefaultsCookie()
{
    StrPtr *cookie = web.GetVar("cookie");
    const char *at = cookie ? strstr(cookie->Text(), "Q9WDefaults=") : nullptr;
    if (!at)
        return false;
    at += strlen("Q9WDefaults=");
    // The saved text runs through the first "@" after its first character, so "@ab@x" gives
    // "@ab@". The test of *at keeps the search from starting beyond the end of an empty value.
    // Without such an "@" the rest of the header is taken, and SavedDefaultsUsable judges it.
    const char *end = *at ? strchr(at + 1, '@') : nullptr;
    if (end)
        request->defaultsCookie.Set(at, (int)(end + 1 - at));
    else
        request->defaultsCookie.Set(at);
    return true;
}

// --- the road's access rules ----------------------------------------------

void q9wThread::ShowLoginPage()
{
    q9wAuthView(request).Display();
    // Tells Access that an answer has gone out, so that it does not show the page a second time.
    pageSent = 1;
}

// True lets Serve go on to the command; false ends the request there. Without noAuth the request
// must pass the login steps first; with it, only the connection check and the saved state remain.
bool q9wThread::Access(StrBuf &, int &skipLogLine)
{
    if (localOnly && !request->IsLocal()) {
        StrBuf text;
        text << "Error: This Q9Web is restricted to local access from " << api.GetHost() << ".";
        q9wErrorView page(request, &text, 1, nullptr, nullptr);
        page.status = 403;
        page.statusReason = "Forbidden";
        page.sendsLoginCookie = 0;
        page.Display();
        return false;
    }
    // A posted login on the first connection goes on to its action without Authenticate, since it
    // is the answer to the login page that the first connection is shown.
    if (firstConnection && request->action == Ac::LoginPost) {
        firstConnection = 0;
        if (!noAuth)
            return true;
    } else if (!noAuth) {
        if (firstConnection) {
            ShowLoginPage();
            return false;
        }
        // Authenticate is not tried once a redirect has been sent. In that case pageSent is set,
        // and no login page follows the redirect.
        if (!SavedDefaultsBeforeLogin() || !access->Authenticate()) {
            if (!pageSent)
                ShowLoginPage();
            return false;
        }
        // Only a request with a "pw" argument goes through the probe below; every other one is
        // done once authenticated.
        if (!request->query.GetVar("pw"))
            return true;
        // A login or logout asked for again.
        if (!access->CheckConnection())
            return false;
        q9wPasswdTestView probe(request);
        probe.Display();
        const StrPtr *server2 = api.GetProtocol("server2");
        if ((probe.loginNeeded && passwordSet) || (server2 && server2->Atoi() > 17)) {
            q9wLoginView login(request);
            login.RunLogin();
        } else if (probe.passwordNeeded) {
            ShowLoginPage();
            Error e;
            request->Disconnect(&e);
            return false;
        }
        // noAuth was 0 on entering this branch, so going on from here needs one of the calls above
        // to have set it.
        if (!noAuth)
            return true;
    }
    if (!access->CheckConnection())
        return false;
    if (web.GetVar("cookie")) {
        if (request->action == Ac::Icon) {
            skipLogLine = 1;
            return true;
        }
        if (ReadDefaultsCookie() && SavedStateRedirect())
            return false;
    }
    return true;
}

// The saved defaults are taken only whole: a malformed or oversized text
// counts as none.
bool q9wThread::SavedDefaultsUsable()
{
    return q9wRelocate::WellFormedSavedText(request->defaultsCookie, true);
}

// False means that a redirect has answered the request. It runs before Authenticate so that a
// client name from the saved defaults is already set when the login is checked.
bool q9wThread::SavedDefaultsBeforeLogin()
{
    if (web.GetVar("cookie") && request->action != Ac::Icon && ReadDefaultsCookie()) {
        if (SavedStateRedirect() || ForcedDefaultsRedirect()) {
            pageSent = 1;
            return false;
        }
        if (multiUser && request->action == Ac::ObjectUrl) {
            const char *cl = strstr(request->defaultsCookie.Text(), "&cl=");
            // The name must be followed by one of these characters: "&cl=ws1&D=1@" gives "ws1",
            // while a name that runs to the end of the text is not used.
            const char *end = cl ? strpbrk(cl + 4, "&@#/:\\") : nullptr;
            if (end) {
                StrBuf client;
                client.Set(cl + 4, (int)(end - cl - 4));
                if (q9wMultiUserPane::IsNewClientName(client))
                    api.SetClient(client);
            }
        }
    }
    return true;
}

// True means that the request goes no further, which covers a failed connection check as well as a
// redirect. A posted login, or a URL that already has an "@", is left alone.
bool q9wThread::SavedStateRedirect()
{
    if (request->action == Ac::LoginPost || strchr(request->url.Text(), '@') ||
        !SavedDefaultsUsable())
        return false;
    // The result is the reverse of what Access returns for the same failure, because here true is
    // what stops the caller.
    if (!access->CheckConnection())
        return true;
    q9wRelocate relocation(request, request->action);
    return relocation.CheckCookieState();
}

// Acts only on saved defaults that contain "&D=1". As in SavedStateRedirect, true stops the
// caller, also when the connection check fails.
bool q9wThread::ForcedDefaultsRedirect()
{
    if (!strstr(request->defaultsCookie.Text(), "&D=1") || !SavedDefaultsUsable())
        return false;
    // A page of this very state asked: nothing is forced.
    StrPtr *referer = web.GetVar("referer");
    const char *at = referer ? strchr(referer->Text(), '@') : nullptr;
    // Compares the referring address up to its first "@" with the start of this server's base URL,
    // so that a user already moving about in these pages is not sent back to the defaults at each
    // click.
    if (at && !strncmp(referer->Text(), request->baseUrl.Text(), at - referer->Text()))
        return false;
    if (!access->CheckConnection())
        return true;
    q9wRelocate relocation(request, request->action);
    return relocation.ForceDefaults();
}
