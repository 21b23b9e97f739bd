/*
 * Takes one browser connection from its first bytes to its answer and its log entry. The
 * constructor turns the option letters into settings of the api and of the thread; Run then reads
 * the request's head and body length. A request refused at that point gets a plain status page,
 * while any other becomes a q9wRequest that Serve checks, redirects or dispatches by its action
 * code. Log text gathers in one entry, which Serve writes before the action runs or Run writes
 * afterwards, with the reason left in logNote.
 */
#include "web/server/q9wthread.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "support/debug.h"
#include "sys/enviro.h"
#include "sys/hostinfo.h"
#include "web/chrome/actiontexts.h"
#include "web/framework/q9werrorview.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wview.h"
#include "web/server/q9wcookies.h"
#include "web/server/q9wdispatch.h"
#include "web/server/q9worigin.h"

// Holds 1 until the first q9wThread is constructed; that constructor clears it, so later threads
// leave firstConnection alone.
int pendingFirstConnection = 1;

namespace {

struct StatusRow {
    int status;
    const char *text;
};

// The row with status 0 must stay last: it ends the search and gives the text for every status
// without a row.
const StatusRow statusTable[] = {
    {400, "Bad Request"},
    {408, "Request Timeout"},
    {413, "Payload Too Large"},
    {431, "Request Header Fields Too Large"},
    {501, "Not Implemented"},
    {503, "Service Unavailable"},
    {0, "Error"},
};

// What the browser is told when a request is refused.
struct RefusalRow {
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

const char *RefusalText(int status)
{
    // The loop has no count; it ends only because the table's last row has status 0, whose text
    // then answers for an unlisted status.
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
    // The name is a piece of a longer text, so its length is tested before three bytes are
    // compared. "Q9W" alone matches too, while "Q9WStates" fails at its "S" and is logged with its
    // value.
    if (length < 3 || strncmp(name, "Q9W", 3))
        return false;
    for (int i = 3; i < length; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

// A Cookie value with the login cookie's value left out.
void AppendCookies(const StrPtr &value, StrBuf &out)
{
    // The login cookie keeps its name and "=", so the log still shows that it was sent:
    // "Q9W80=abc; a=1" becomes "Q9W80=; a=1". Blanks before a name are skipped for the test only
    // and are copied to the output.
    const char *p = value.Text(), *end = value.End();
    while (p < end) {
        const char *semi = (const char *)memchr(p, ';', end - p);
        const char *stop = semi ? semi : end;
        const char *name = p;
        while (name < stop && (*name == ' ' || *name == '\t'))
            ++name;
        const char *eq = (const char *)memchr(name, '=', stop - name);
        if (eq && IsLoginCookie(name, (int)(eq - name)))
            out.Append(p, (int)(eq + 1 - p));
        else
            out.Append(p, (int)(stop - p));
        if (semi)
            out.Extend(';');
        p = semi ? semi + 1 : end;
    }
}

// Headers that are credentials as a whole; AppendLoggedHeaders leaves them out, name included,
// where a cookie header loses just one value.
bool IsCredentialHeader(const StrPtr &name)
{
    return name == "authorization" || name == "proxy-authorization";
}

} // namespace

q9wThread::q9wThread(NetTransport *t, Options *opts, const StrPtr &hp, const StrPtr &prog,
                     int isHttps, int flags, ErrorSink *requestLog, const Web822Limits &limits)
    : web(t), options(opts)
{
    web.SetLimits(limits);
    // The thread owns this sink and deletes it in the destructor. Without a requestLog none is
    // made, which is why Run and Serve test log before they write.
    if (requestLog)
        log = new ErrorSink(requestLog);
    if (pendingFirstConnection)
        firstConnection = Opt('i') ? 0 : 1;
    pendingFirstConnection = 0;

    programName.Set(prog);
    if (StrPtr *h = Opt('H'))
        api.SetHost(*h);
    if (StrPtr *p = Opt('p'))
        api.SetPort(*p);
    // With -M the user is "@" and the client a placeholder, and -u and -c are not read.
    if (Opt('M')) {
        api.SetUser("@");
        multiUser = 1;
        api.SetClient("(not set)");
    } else {
        if (StrPtr *u = Opt('u'))
            api.SetUser(*u);
        // The user "@" gets the placeholder client here as well, so -c has no effect with it, but
        // multiUser is not set.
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
    // A password is taken only beside the option -b or -a itself; a viewer mode that comes from
    // Q9WEBVIEWER does not count here.
    if (StrPtr *pw = Opt('P'))
        if (Opt('b') || Opt('a'))
            api.SetPassword(*pw);
    for (int i = 0; StrPtr *z = Opt('Z', i); ++i)
        api.SetProtocolText(z->Text());
    api.SetProtocol("specstring", "");

    // The tests of -a and -l below only switch noAuth and localOnly on, so they add to what the
    // viewer modes have set and never undo it.
    SetViewerModes();
    if (Opt('a'))
        noAuth = 1;
    SetBrowserKind();
    hostPort.Set(hp);
    https = isHttps;
    secFlags = flags;
    if (Opt('l'))
        localOnly = 1;
    api.SetProtocol("enableStreams", "yes");
}

q9wThread::~q9wThread()
{
    delete request;
    delete log;
}

// -b and -B, else the settings Q9WEBVIEWER and Q9WEBLOCALONLY.
void q9wThread::SetViewerModes()
{
    // Either option keeps the settings from being read at all, so Q9WEBLOCALONLY counts only when
    // both -b and -B are absent.
    int b = Opt('b') != nullptr, B = Opt('B') != nullptr;
    if (!b && !B) {
        Enviro settings;
        StrBuf cwd;
        HostInfo().GetCwd(cwd, &settings);
        settings.Config(cwd);
        const char *viewer = settings.Get("Q9WEBVIEWER");
        b = viewer && !strcmp(viewer, "-b");
        B = viewer && !strcmp(viewer, "-B");
        const char *local = settings.Get("Q9WEBLOCALONLY");
        if (local && !strcmp(local, "-l"))
            localOnly = 1;
    }
    if (b) {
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
    // atoi gives 0 for a text that begins with no number, which sends "vDiff+run.js" on to the
    // label and script below: "Diff" and "run.js".
    browserKind = atoi(j->Text());
    if (browserKind)
        return;
    browserKind = -1;
    const char *text = j->Text();
    // The first "+" ends the label, so a label cannot hold one but a script can. Without the "v"
    // or the "+" the kind stays -1 and both texts stay unset.
    const char *plus = text[0] == 'v' ? strchr(text + 1, '+') : nullptr;
    if (plus) {
        customViewLabel.Set(text + 1, (int)(plus - text - 1));
        customViewScript.Set(plus + 1);
    }
}

void q9wThread::Run()
{
    web.LoadHeader();
    int refusal = web.Refusal();
    if (!refusal && !web.HeadBytes())
        return; // the browser sent nothing: there is nothing to answer

    // The entry is begun before the body is looked at, so that its date is close to the request's
    // arrival and a refused request is logged with its headers too.
    StrBuf entry;
    if (log)
        StartLogEntry(entry);

    if (!refusal) {
        // Called for its effect on Refusal, which is asked again right after; the length itself is
        // not used here.
        web.BodyLength();
        refusal = web.Refusal();
    }
    int action = 0, entryWritten = 0;
    if (refusal)
        Refuse(refusal);
    else
        action = Serve(entry, entryWritten);

    // Icon requests are never logged.
    if (log && action != 20 && !entryWritten) {
        entry << "Command not run.\n";
        if (logNote.Length())
            entry << logNote << "\n";
        LogRequest(entry);
    }
}

namespace {

// The action codes that look for a state taken from the Referer (with
// 0, the object URLs).
bool RedirectsRefererState(int ac)
{
    return ac == 0 || ac == 98 || ac == 160 || ac == 161 || ac == 201;
}

// The action codes that speak the older command interface.
bool NeedsApi56(int ac)
{
    return ac == 19 || ac == 67 || ac == 126 || ac == 185 || ac == 190 || ac == 191 ||
           ac == 207;
}

} // namespace

int q9wThread::Serve(StrBuf &entry, int &entryWritten)
{
    // The request gets the log for its commands only at the DT_NET debug level -2.
    ErrorSink *commandLog = q9debug.GetLevel(DT_NET) == -2 ? log : nullptr;
    request = new q9wRequest(&api, &web, viewerModes, browserKind, customViewLabel,
                             customViewScript, noAuth, authViewer, hostPort, programName, group,
                             tabs, https, commandLog, secFlags, options);
    request->SetDeadline(web.GetLimits().serverDeadline);
    int action = request->action;
    // Comes before the redirect and the dispatch, so a request that fails it runs no action.
    // entryWritten stays 0, and Run logs the entry as not run, with this note.
    if (!q9wOrigin::Check(request)) {
        logNote.Set("Refused: 403 Forbidden, a state-changing request from another origin.");
    } else if (RedirectsRefererState(action) && request->StateFromReferer() &&
        !(action == 0 && request->url == "/favicon.ico")) {
        request->RedirectWithState();
    } else {
        // Set ahead of Dispatch, so that it is in place when a page opens the connection through
        // CheckConnection.
        if (NeedsApi56(action))
            api.SetProtocol("api", "56");
        // The local-only rule, authentication, the connection checks and
        // the browse-only rule come here with the browser sessions.
        if (log && action != 20) {
            entry << "User: " << api.GetUser() << "\tClient: " << api.GetClient() << "\n";
            LogRequest(entry);
            entryWritten = 1;
        }
        Dispatch(action);
    }
    // An entry already written cannot be added to, so the note then goes to the log by itself;
    // otherwise Run appends it. entryWritten is 1 only when there is a log.
    if (request->Ended()) {
        StrBuf note;
        note << "Ended: the server did not answer within " << web.GetLimits().serverDeadline
             << " seconds.";
        if (entryWritten)
            LogRequest(note);
        else
            logNote.Set(note);
    }
    // An error of the disconnect is dropped, as the action is over by now. The pointer is cleared
    // because the destructor deletes it as well.
    Error e;
    request->Disconnect(&e);
    delete request;
    request = nullptr;
    web.Flush();
    return action;
}

namespace {

// The block of a list page that "swf=0" closes, as a Q9WStates bit.
struct BlockOfAction {
    int ac;
    int bit;
};

// Actions that show the same block share its bit: 30 and 83 both close 128.
const BlockOfAction kListBlocks[] = {
    {30, 128}, {83, 128}, {43, 32}, {74, 64}, {77, 8}, {127, 8},
    {80, 4},   {81, 2},   {82, 16}, {107, 1},
};

} // namespace

void q9wThread::ReadBlockStates()
{
    // "swf" wins over the cookie: "swf=0" with action 43 gives "32", and another value or an
    // unlisted action gives "0".
    if (StrPtr *swf = request->query.GetVar("swf")) {
        int bit = 0;
        if (*swf == "0")
            for (const BlockOfAction &b : kListBlocks)
                if (b.ac == request->action)
                    bit = b.bit;
        request->statesCookie.Clear();
        request->statesCookie << bit;
        return;
    }
    StrPtr *cookie = web.GetVar("cookie");
    // A cookie that is there but empty counts as "0"; without the cookie statesCookie is left as
    // it was.
    StrBuf value;
    if (cookie && q9wCookies::Find(*cookie, "Q9WStates", value))
        request->statesCookie.Set(value.Length() ? value.Text() : "0");
}

// Gives 1 when the server can be used. After 0 the error page has already been sent, so the caller
// must write nothing more. A warning from Connect counts as a failure.
int q9wThread::CheckConnection()
{
    if (request->connected)
        return 1;
    Error e;
    request->Connect(&e);
    if (e.GetSeverity() < E_WARN)
        return 1;
    StrBuf text;
    e.Fmt(&text, EF_NEWLINE);
    ShowError(text.Text());
    pageSent = 1;
    return 0;
}

void q9wThread::ShowError(const char *text, const char *helpTopic)
{
    StrBuf message(text);
    q9wErrorView(request, &message, 0, helpTopic, nullptr).Display();
}

// The page-block states, then the page of the action code.
void q9wThread::Dispatch(int action)
{
    if (request->action != 20)
        ReadBlockStates();
    q9wDispatch(*this).Run(action);
}

void q9wThread::Refuse(int status)
{
    SendStatusPage(status, RefusalText(status));
    logNote.Clear();
    logNote << "Refused: " << status << " " << StatusText(status) << ".";
    // The answer goes out first. Closing a socket with unread input can reset the connection and
    // lose the answer, so some of the rest is read, within both limits. After a timeout there is
    // nothing worth waiting for.
    if (status != W822_TIMEOUT)
        web.Discard(kDiscardLimit, kDiscardSeconds);
}

const char *q9wThread::StatusText(int status)
{
    const StatusRow *r = statusTable;
    while (r->status && r->status != status)
        ++r;
    return r->text;
}

void q9wThread::SendStatusPage(int status, const char *text)
{
    // The page is built before the head because Content-Length needs its size. The text goes in as
    // it stands, so callers must pass finished HTML.
    StrBuf title, page;
    title << status << " " << StatusText(status);
    page << "<html><head><title>" << title << "</title></head>\n<body><h1>" << title
         << "</h1>\n<p>" << text << "</p></body></html>\n";
    q9wHtml head;
    head << "HTTP/1.0 " << title << "\r\n";
    head.PageGuardHeaders();
    head << "Content-Type: text/html\r\n"
         << "Content-Length: " << page.Length() << "\r\n"
         << "Connection: close\r\n\r\n";
    web.Send(head);
    web.Send(page);
    web.Flush();
    pageSent = 1;
}

void q9wThread::StartLogEntry(StrBuf &entry)
{
    char date[256];
    time_t now = time(nullptr);
    struct tm local;
    // localtime_r fills the caller's own struct, where localtime would share one buffer between
    // threads.
    localtime_r(&now, &local);
    size_t n = strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S %Z", &local);
    entry.Set(date, (int)n);
    entry << "\nFrom: " << web.PeerAddress(0) << "\n";
    AppendLoggedHeaders(web, entry);
}

void q9wThread::AppendLoggedHeaders(StrDict &head, StrBuf &out)
{
    StrRef n, v;
    for (int i = 0; head.VarAt(i, n, v); ++i) {
        if (IsCredentialHeader(n))
            continue;
        out << n << ": ";
        if (n == "cookie")
            AppendCookies(v, out);
        else
            out << v;
        out << "\r\n";
    }
}

// Callers test log first; this passes it on unchecked.
void q9wThread::LogRequest(const StrBuf &text) { q9wRequest::ReportToLog(log, text); }
