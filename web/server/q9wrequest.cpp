/*
 * Reads one browser request into members that the page code uses, and holds its connection, its
 * output and its links. The constructor settles the options and the host, then ParseRequest fills
 * two dictionaries, the state block and the query; mode, path, folder and display flags are
 * derived from them and written back where links need them. Connect, CommandRunner, EndCommand and
 * Disconnect run server commands under one deadline. Once that has passed, the "ended" flag stops
 * further commands, writes and redirects. Links and redirects are built from the state block, so a
 * change of state has to come before the links that should carry it.
 */
#include "web/server/q9wrequest.h"

#include <arpa/inet.h>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/clientuser.h"
#include "support/msgs.h"
#include "sys/enviro.h"
#include "sys/hostinfo.h"
#include "sys/timer.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/codecs.h"
#include "web/server/q9wcookies.h"
#include "web/server/q9wformpost.h"
#include "web/server/q9wmarkup.h"
#include "web/server/q9wserverlist.h"
#include "web/server/q9worigin.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// Stays an array: ParseSpecialUrl takes its length with sizeof, which for a pointer would give the
// size of the pointer.
const char kFeedSuffix[] = ".q9webrss.xml";
// A collapsible block's open and close icons, up to their words.
constexpr auto kShowBlockIcon = JoinTexts("><img src=\"", IconAddressOf("/plusBoxIcon"),
                                          "\" width=\"20\" height=\"20\" border=\"0\" alt=\"Show ");
constexpr auto kHideBlockIcon = JoinTexts("><img src=\"", IconAddressOf("/minusBoxIcon"),
                                          "\" width=\"20\" height=\"20\" border=\"0\" alt=\"Hide ");
// The tabs of a request whose constructor gets no tab letters.
const char kDefaultTabs[] = "fpsblcuj";

// The section words of "sho" and their bits; "head" and "info" share one.
struct SectionWord {
    const char *word;
    int bit;
};

// ParseSections looks for each word anywhere in the text, so order and separators do not matter:
// "tab,title" gives 32 + 8.
const SectionWord kSectionWords[] = {
    {"logo", 256}, {"path", 64}, {"tab", 32},  {"tool", 16},
    {"title", 8},  {"filter", 4}, {"copy", 1},
};

// A special URL and the setting that replaces it.
struct SpecialUrl {
    const char *url;
    const char *setting;
    // The URL served when the setting has no value.
    const char *fallback;
};

// The fallbacks are URL paths, with one slash in front where a depot path has two.
const SpecialUrl kSpecialUrls[] = {
    {"/robots.txt", "Q9WEBROBOTS", "/depot/robots.txt"},
    {"/crossdomain.xml", "Q9WEBCROSSDOMAIN", "/depot/crossdomain.xml"},
};

// The browser families of the User-Agent, in the order they are tried.
struct BrowserToken {
    const char *token;
    int kind;
    // The lowest version that counts; below it DetectBrowser answers 0.
    float threshold;
};

// "Mozilla/" has to stay last: the agents of MSIE and Safari hold that word too and would be taken
// for the plain kind.
const BrowserToken kBrowsers[] = {
    {"MSIE", 2, 4.5f},
    {"Safari/", 3, 85.0f},
    {"Mozilla/", 1, 4.5f},
};

// The items that the Q9WDefaults cookie leaves out.
const char *const kDefaultsDropped[] = {"&cd=", "&cdf=", "&sho=", "&bo=", "&c="};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHostNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '.' ||
           c == '-' || c == '_';
}

// ":" and one to five digits, or nothing.
bool IsPortPart(const char *p, const char *end)
{
    // A missing port is well formed.
    if (p == end)
        return true;
    // The length counts the colon, so 2 to 6 characters pass: ":" alone and ":123456" are refused.
    if (*p != ':' || end - p < 2 || end - p > 6)
        return false;
    for (++p; p < end; ++p)
        if (!IsDigit(*p))
            return false;
    return true;
}

// A Host header that may stand in links and heads: a host name or an IPv4
// address, or an IPv6 address in brackets, then an optional port.
bool IsWellFormedHost(const StrPtr &host)
{
    const char *p = host.Text(), *end = host.End();
    if (p == end)
        return false;
    if (*p == '[') {
        // For "[::1]:8080" the address is "::1" and the rest, ":8080", goes to IsPortPart. Empty
        // brackets are refused. Only the characters of the address are checked, not its form.
        const char *close = (const char *)memchr(p, ']', end - p);
        if (!close || close == p + 1)
            return false;
        for (const char *q = p + 1; q < close; ++q)
            if (!isxdigit((unsigned char)*q) && *q != ':' && *q != '.')
                return false;
        return IsPortPart(close + 1, end);
    }
    const char *q = p;
    // Stops at the first character that is not part of a name; what is left has to be a port.
    // "a.b:80" stops at the colon and passes, "a b" stops at the blank and fails.
    while (q < end && IsHostNameChar(*q))
        ++q;
    return q > p && IsPortPart(q, end);
}

// Appends to out and does not clear it, because CommandRunner and EndCommand build one log line
// from two times.
void LocalTime(StrBuf &out)
{
    MicroTime now;
    MicroTime::Now(now);
    time_t t = (time_t)now.seconds;
    struct tm local;
    localtime_r(&t, &local);
    char text[64];
    size_t n = strftime(text, sizeof text, "%d %b %H:%M:%S", &local);
    out.Append(text, (int)n);
}

// Seconds of the clock that both the sealing and the opening of the login cookie go by.
int64_t Now()
{
    MicroTime now;
    MicroTime::Now(now);
    return now.seconds;
}

// Removes the first item that begins with key, up to the next "&" or "@"
// or the end.
void RemoveItem(StrBuf &text, const char *key)
{
    // With "&cd=" the text "@md=c&cd=//a&ra=s@" becomes "@md=c&ra=s@". The "=" in the key matters:
    // without it "&c" would also find "&cd".
    char *start = strstr(text.Text(), key);
    if (!start)
        return;
    const char *stop = start + strlen(key);
    while (*stop && *stop != '&' && *stop != '@')
        ++stop;
    // The tail is copied first, because stop points into the text that is cut next.
    StrBuf rest(stop);
    text.TruncateTo((int)(start - text.Text()));
    text.Append(rest);
    text.Terminate();
}

// Replaces every pair of the name (a URL may name an argument twice), so
// that no older value is found later.
void ReplaceAll(StrBufDict &dict, const char *name, const StrPtr &value)
{
    StrBuf keep(value); // the value may live in the dictionary
    StrRef key(name);
    // One DropVar may leave another pair of the same name, so the loop runs until none is found.
    while (dict.FindVar(key))
        dict.DropVar(key);
    dict.SetVar(key, keep);
}

// What every command says of the program: its release, platform and
// build, written when the program starts.
struct ProgramVersion {
    StrBuf text;
    ProgramVersion()
    {
        text << q9wMarkupBase::kRelease << "/" << q9wMarkupBase::kPlatform << "/"
             << q9wMarkupBase::kBuild;
    }
};

// Lives as long as the program, so the pointer that CommandRunner hands to SetVersion stays valid.
const ProgramVersion programVersion;

void BlanksAsEscapes(const char *text, StrBuf &out)
{
    q9wStrBuf escaped;
    escaped.EscapeBlanks(StrRef(text));
    out.Set(escaped);
}

} // namespace

// --- construction ----------------------------------------------------

q9wRequest::q9wRequest(ClientApi *a, Web822 *w, int viewers, int kind, const StrPtr &viewLabel,
                       const StrPtr &viewScript, int noAuthentication, int authViewer,
                       const StrPtr &defaultHost, const StrPtr &program, const StrPtr &grp,
                       const StrPtr &tabLetters, int isHttps, ErrorSink *requestLog, int flags,
                       Options *opts)
    : api(a), web(w), viewerMode(viewers), browserKind(kind), customViewLabel(viewLabel),
      customViewScript(viewScript), noAuth(noAuthentication), viewerAuth(authViewer),
      https(isHttps), secFlags(flags), options(opts), log(requestLog)
{
    // The options first: the parse applies the default filter.
    if (options) {
        // The presence of the option counts, not its value.
        inetd = options->GetValue('i', 0, 0) != nullptr;
        if (StrPtr *r = options->GetValue('r', 0, 0))
            clientRootPrefix.Set(*r);
        if (StrPtr *d = options->GetValue('d', 0, 0))
            defaultFilter.Set(*d);
    }
    StrPtr *h = web->GetVar("host");
    // Settled before the parse, which compares the Referer with this host and writes it into the
    // base URL. A missing or malformed Host header gives the default host.
    host.Set(h && IsWellFormedHost(*h) ? *h : defaultHost);
    ParseRequest();
    postData = web->Body();
    postLength = web->BodyLength();
    // Set after the parse, so ParseRequest and what it calls cannot rely on the program path, the
    // group or the tabs.
    programPath.Set(program);
    group.Set(grp);
    tabs.Set(tabLetters.Length() ? tabLetters : StrRef(kDefaultTabs));
}

q9wRequest::~q9wRequest() = default;

// The order of the steps matters. The URL fills state and query, then action and mode are read,
// since the path is normalized by both. The folder may come from the path, and the display flags
// may add the default filter to the state. The base URL comes last because it holds the result of
// all of them.
void q9wRequest::ParseRequest()
{
    StrPtr *line = web->GetVar("get");
    if (!line) {
        line = web->GetVar("post");
        isPost = line != nullptr;
    }
    if (!line)
        line = web->GetVar("head"); // served as GET without the body
    if (line) {
        const char *text = line->Text();
        // The last blank separates the version, since the URL itself may hold blanks: "/a b
        // HTTP/1.1" gives the URL "/a b" and the version " HTTP/1.1". The version keeps its blank,
        // which parts it from the agent when it is appended to userAgent below.
        const char *blank = strrchr(text, ' ');
        if (blank) {
            httpVersion.Set(blank);
            url.Set(text, (int)(blank - text));
        } else {
            url.Set(*line);
        }
        // Runs before the URL is taken apart, because it may shorten or replace it.
        ParseSpecialUrl();
        q9wURL::Parse(url, &state, &query, 0);
        // Keeps the "?" in front; stays unset when the query does not begin with "ac".
        if (const char *q = strstr(url.Text(), "?ac"))
            urlQuery.Set(q);
        ParseReferer();
    }
    if (StrPtr *ac = query.GetVar("ac"))
        action = ac->Atoi();
    if (action == Ac::CreateClient)
        newClient = 1;
    if (StrPtr *fl = query.GetVar("fl"))
        extraFlags.Set(*fl);
    if (StrPtr *arg = query.GetVar("arg"))
        commandArg.Set(*arg);
    ParseSections();
    ParseMode();
    StrPtr *agent = web->GetVar("user-agent");
    if (agent) {
        userAgent.Set(*agent);
        macBrowser = strstr(agent->Text(), "Macintosh") != nullptr;
    }
    userAgent << httpVersion;
    // A kind from 0 to 3 given to the constructor is taken as it is, and browserVersion is then
    // not set here. Any other number asks for detection.
    if (browserKind < 0 || browserKind > 3)
        browserKind = DetectBrowser(userAgent, browserVersion);
    ParsePathAndFolder();
    ApplyConnectionArgs();
    ParseDisplayFlags();
    MakeBase();
}

// The feed suffix is cut; the robots and cross-domain files are served
// from where the operator says.
void q9wRequest::ParseSpecialUrl()
{
    int n = url.Length(), suffix = (int)sizeof kFeedSuffix - 1;
    // At least two characters have to remain before the suffix, so a URL of "/" and the suffix
    // alone is not cut.
    if (n > suffix + 1 && !strcmp(url.Text() + n - suffix, kFeedSuffix)) {
        url.TruncateTo(n - suffix);
        url.Terminate();
        return;
    }
    for (const SpecialUrl &special : kSpecialUrls) {
        if (url != special.url)
            continue;
        // The setting is looked up anew for each such request, with the configuration that applies
        // to the working directory.
        Enviro settings;
        StrBuf cwd;
        HostInfo().GetCwd(cwd, &settings);
        settings.Config(cwd);
        const char *value = settings.Get(special.setting);
        if (!value)
            url.Set(special.fallback);
        else
            url.Set(strncmp(value, "//", 2) ? value : value + 1);
        return;
    }
}

// A request without a state block takes the state of the page it came
// from, when that page is one of this server's own (its scheme, host and
// port) and its address holds a block, a path and an action. A link from
// another site sets no state.
void q9wRequest::ParseReferer()
{
    // A block in the request's own URL wins; the Referer is not even looked at then.
    if (state.Count())
        return;
    StrPtr *referer = web->GetVar("referer");
    if (!referer || !q9wOrigin::Names(*referer, 1, host, https))
        return;
    const char *r = referer->Text();
    const char *open = strstr(r, "/@");
    const char *close = open ? strstr(open + 2, "@/") : nullptr;
    if (!close || !strstr(close + 2, "?ac="))
        return;
    // Only the state is taken over. The other page's path and action go into a dictionary that is
    // dropped, so they cannot mix with this request's query.
    StrBufDict discarded;
    q9wURL::Parse(StrRef(q9wURL::SkipSchemeHost(r)), &state, &discarded, 0);
    stateFromReferer = 1;
}

void q9wRequest::ParseSections()
{
    // The state block wins over the query; with "sho" in neither, show keeps its value.
    StrPtr *sho = state.GetVar("sho");
    if (!sho)
        sho = query.GetVar("sho");
    if (!sho)
        return;
    // Either a number that is the bits themselves, or words. "0" is read as words, matches none
    // and leaves just the bit added below.
    int bits = sho->Atoi();
    if (!bits) {
        const char *text = sho->Text();
        for (const SectionWord &w : kSectionWords)
            if (strstr(text, w.word))
                bits |= w.bit;
        if (strstr(text, "head") || strstr(text, "info"))
            bits |= 128;
    }
    // Bit 2 is set whatever was asked: "tab,title" gives 32 + 8 + 2 = 42.
    show = bits | 2;
}

int q9wRequest::ModeOf(const char *md, int viewerMode)
{
    // The modes are 0 for "c", 1 for "d" and 2 for "w". Without "md", or with an unknown value,
    // viewer mode gives 1 and other requests 0.
    int m = viewerMode ? 1 : 0;
    if (md && !strcmp(md, "d"))
        m = 1;
    else if (md && !strcmp(md, "w"))
        m = 2;
    else if (md && !strcmp(md, "c"))
        m = 0;
    return m;
}

// SetMode writes the result back to the state, so links carry an "md" even when the request had
// none.
void q9wRequest::ParseMode() { SetMode(ModeOf(StateValueOf("md"), viewerMode)); }

void q9wRequest::ObjectPathOf(const StrPtr *given, int action, int mode, int hasRevSpec,
                              StrBuf &out)
{
    out.Clear();
    // In modes 0 and 1 one slash goes in front: "/depot/a" becomes "//depot/a", and a missing path
    // becomes "//". In mode 2 the path is used as given, or "/" without one.
    if (mode != 2) {
        if (given)
            out << "/" << *given;
        else
            out.Set("//");
    } else {
        out.Set(given ? (const StrPtr &)*given : StrRef("/"));
    }
    // The object of a spec action is returned before the path is normalized.
    if (IsSpecAction((unsigned)action))
        return;
    int m = mode;
    // With a revision spec, a mode 2 path of this action is normalized as in mode 0. SetPath makes
    // the same choice; the two have to agree.
    if (action == Ac::ObjectUrl && mode == 2)
        m = hasRevSpec ? 0 : 2;
    q9wURL::NormalizePath(out, action, m);
}

void q9wRequest::ParsePathAndFolder()
{
    StrBuf p;
    ObjectPathOf(query.GetVar("path"), action, mode, state.GetVar("sr") != nullptr, p);
    // Already normalized by ObjectPathOf, hence the 0. The member has to be set before
    // FolderOfPath below reads it.
    SetPath(p.Text(), 0);

    StrBuf f;
    if (const char *cd = StateValueOf("cd"))
        f.Set(cd);
    else
        FolderOfPath(f);
    // Stores the folder in the state as well, so links carry "cd" even when it was derived from
    // the path.
    SetStateArgPath("cd", f.Text(), 1, 1, folder);
    // Nothing is derived for a missing "cdf": its absence is what tells ContextAction that the
    // page is about a folder.
    if (const char *cdf = StateValueOf("cdf")) {
        StrBuf v(cdf);
        SetStateArgPath("cdf", v.Text(), 1, 0, file);
    }
}

// Client, user and server from the state, as far as the browser may
// choose them.
void q9wRequest::ApplyConnectionArgs()
{
    // With NoClientSwitch on, only a local browser may name the client. This and the port are set
    // during the parse, before Connect opens the connection.
    if (StrPtr *cl = state.GetVar("cl"))
        if (IsLocal() || !SecurityOn(Sec::NoClientSwitch))
            api->SetClient(*cl);
    if (state.GetVar("u")) {
        if (viewerMode)
            state.RemoveVar("u");
        else if (noAuth)
            CheckStateUser();
    }
    // The browser may choose the server only outside viewer mode, without authentication, and from
    // the list of allowed servers. Otherwise the argument leaves the state, so that no link built
    // from it repeats the choice.
    if (StrPtr *pt = state.GetVar("pt")) {
        if (!viewerMode && noAuth && q9wAllowedServers.Allows(*pt))
            api->SetPort(*pt);
        else
            state.RemoveVar("pt");
    }
}

void q9wRequest::CheckStateUser()
{
    StrPtr *u = state.GetVar("u");
    if (u && *u != api->GetUser())
        SetStateArg("u", nullptr);
}

void q9wRequest::ParseDisplayFlags()
{
    // A missing argument equals no value, so the flags written with "!" are on by default and the
    // others off.
    auto is = [this](const char *name, const char *value) {
        const char *v = StateValueOf(name);
        return v && !strcmp(v, value);
    };
    hideDeleted = !is("df", "s");
    cfHide = is("cf", "h");
    hideRecent = !is("ra", "s");
    hideCommandBar = !is("rc", "s");
    // Here the presence of the argument counts, whatever its value.
    hideGoBar = !StateValueOf("rg");
    // Without "rt=s" neither thumbnail view is shown. With it exactly one is: the detail view for
    // "thv=d", else the thumbnail view.
    if (!is("rt", "s")) {
        noThumbView = noDetailView = 1;
    } else if (is("thv", "d")) {
        noThumbView = 1;
        noDetailView = 0;
    } else {
        noThumbView = 0;
        noDetailView = 1;
    }
    if (const char *thc = StateValueOf("thc")) {
        int n = atoi(thc);
        // Text that is no number, or a number outside 1 to 10, gives the default; SetStateArg
        // keeps to the same range.
        thumbColumns = n >= 1 && n <= 10 ? n : defaultThumbColumns;
    }
    poHide = is("po", "h");
    revSpec.Reset();
    if (const char *sr = StateValueOf("sr"))
        revSpec.Set(sr);
    if (const char *pc = StateValueOf("pc")) {
        int n = atoi(pc);
        if (n > 0) {
            // The argument counts units of 1024 bytes: "500" gives a limit of 512000. The cap of
            // INT_MAX / 1024 = 2097151 keeps the product within an int. Zero and negative numbers
            // leave the defaults alone.
            pageSize = n < INT_MAX / 1024 ? n : INT_MAX / 1024;
            pageLimit = pageSize * 1024;
        }
    }
    // Applies only when the browser sent none of the four filter arguments, so one of its own
    // replaces the default as a whole. It goes into the state before MakeBase, and thus into the
    // base URL.
    if (defaultFilter.Length() && !StateValueOf("cf") && !StateValueOf("pat") &&
        !StateValueOf("pb") && !StateValueOf("po"))
        state.SetVar("pat", defaultFilter);
}

void q9wRequest::MakeBase()
{
    const char *pgc = StateValueOf("pgc");
    bool cached = viewerMode && pgc && !strcmp(pgc, "y");
    // No random part for the icon, help and about actions, nor in viewer mode with "pgc=y": their
    // base URL is then built without one.
    int random = !(cached || action == Ac::Icon || action == Ac::Help || action == Ac::About);
    q9wURL::MakeBaseURL(baseUrl, leafName, host.Text(), path.Text(), &state, mode != 2, random,
                        action, https);
}

// The pointer leads into the state dictionary. Copy the text before anything replaces or removes
// that argument. Null when it is missing.
const char *q9wRequest::StateValueOf(const char *name)
{
    StrPtr *v = state.GetVar(name);
    return v ? v->Text() : nullptr;
}

void q9wRequest::FolderOfPath(StrBuf &out)
{
    // Reads the path, mode and action members, so the answer changes with each SetPath and
    // SetMode.
    q9wURL::FolderPart(out, path.Text(), mode != 2, action);
}

int q9wRequest::DetectBrowser(const StrPtr &agent, float &version)
{
    if (!agent.Length())
        return 0;
    // The first token found decides, even when its version is too low; later ones are not tried.
    // "Mozilla/4.0 (compatible; MSIE 6.0)" matches "MSIE", skips the blank and gives kind 2 with
    // version 6. When the answer is 0, version is left as it was.
    for (const BrowserToken &b : kBrowsers) {
        const char *found = strstr(agent.Text(), b.token);
        if (!found)
            continue;
        const char *v = found + strlen(b.token);
        while (*v == ' ')
            ++v;
        float number = (float)strtod(v, nullptr);
        if (b.threshold > number)
            return 0;
        version = number;
        return b.kind;
    }
    return 0;
}

// --- arguments -------------------------------------------------------

void q9wRequest::SetMode(int m)
{
    // The member and the state's "md" change together here; setting the member alone would leave
    // links with the old mode.
    mode = m;
    ReplaceAll(state, "md", StrRef(m == 1 ? "d" : m == 2 ? "w" : "c"));
}

void q9wRequest::SetPath(const char *text, int normalize)
{
    StrBuf p(text); // text may live in the query dictionary
    if (normalize) {
        int m = mode;
        // The same choice as in ObjectPathOf.
        if (action == Ac::ObjectUrl && mode == 2)
            m = state.GetVar("sr") ? 0 : 2;
        q9wURL::NormalizePath(p, action, m);
    }
    path.Set(p);
    ReplaceAll(query, "path", path);
}

void q9wRequest::SetStateArgPath(const char *name, const char *text, int normalize, int isFolder,
                                 StrBuf &target)
{
    // Copied first: text may point into the state entry that ReplaceAll drops, or into target
    // itself.
    StrBuf v(text);
    // The two action codes merely tell NormalizePath whether it handles a folder or a file.
    if (normalize)
        q9wURL::NormalizePath(v, isFolder ? Ac::DepotTree : Ac::RevisionHistory, mode);
    target.Set(v);
    ReplaceAll(state, name, v);
}

// Kind 0 returns the value itself, 1 escapes it for HTML and 2 for a URL path. Any other kind
// returns what was last escaped under the name, or null. Kinds 1 and 2 share one entry for a name,
// so a second call replaces the text of the first; use or copy it before.
const StrPtr *q9wRequest::EscapedArg(const char *name, const StrPtr *value, int kind)
{
    if (kind == 0)
        return value;
    if (kind == 1 || kind == 2) {
        if (!value)
            return nullptr;
        q9wStrBuf escaped;
        if (kind == 1)
            escaped.HtmlEscape(*value, unicode, 0);
        else
            escaped.UrlEncodePath(*value, unicode);
        escapedArgs.ReplaceVar(name, escaped);
    }
    return escapedArgs.GetVar(name);
}

// Returns 0 when nothing matched (text is unchanged), 1 when something is left and 2 when the text
// became empty. Only the first letter after the "&" is compared: 'b' turns "&a=1&b=2" into "&a=1",
// and 'p' removes both "&pat=x" and "&pb=y".
int q9wRequest::DropFilterArg(StrBuf &text, char key)
{
    StrBuf kept;
    bool removed = false;
    const char *p = text.Text(), *end = text.End();
    while (p < end) {
        if (*p == '&' && p + 1 < end && p[1] == key) {
            const char *next = (const char *)memchr(p + 1, '&', end - p - 1);
            p = next ? next : end;
            removed = true;
            continue;
        }
        kept.Extend(*p++);
    }
    if (!removed)
        return 0;
    text.Set(kept);
    return text.Length() ? 1 : 2;
}

// --- output ----------------------------------------------------------

void q9wRequest::Write(const char *text, int length)
{
    // The length may come back smaller, and then only the start of the text is sent; -1 means send
    // nothing.
    length = Admitted(length);
    if (length >= 0)
        web->Send(text, length);
}

// Decides how much of a write goes out and counts it, so call it once for a write. Bytes written
// under keepWhole are counted in keptWhole and in bytesSent, which cancel out below: they do not
// use up the page's limit.
int q9wRequest::Admitted(int length)
{
    if (ended)
        return -1;
    if (pageBound && keepWhole && !pageCut) {
        keptWhole += length;
    } else if (pageBound) {
        // Added in 64 bits, since pageLimit may be close to INT_MAX. With limit and slack of 10000
        // together, 9990 bytes sent and none kept whole, the room is 10: a write of 30 sends 10
        // and sets pageCut. After that keepWhole no longer lets anything pass.
        int64_t room = (int64_t)pageLimit + kPageSlack + keptWhole - bytesSent;
        if (room < length) {
            pageCut = 1;
            length = room > 0 ? (int)room : 0;
        }
        if (!length)
            return -1;
    }
    bytesSent += length;
    return length;
}

int64_t q9wRequest::PageRoom() const
{
    // Captured text and text under keepWhole have no bound. The sum below has to stay the one in
    // Admitted, or callers would plan for room that is not there.
    if (capture || !pageBound || (keepWhole && !pageCut))
        return INT64_MAX;
    int64_t room = (int64_t)pageLimit + kPageSlack + keptWhole - bytesSent;
    return room > 0 ? room : 0;
}

// Returns the message for the browser, or null when the address is within the limits. The texts
// spell out the numbers, so they change together with the two constants.
const char *q9wRequest::OversizedUrl()
{
    StrPtr *object = query.GetVar("path");
    if (object && object->Length() > kMaxObjectPath)
        return "The object path of this address is longer than 4096 bytes; it is not served.";
    int block = 0;
    StrRef name, value;
    // The 2 stands for the "=" and the separator: "md" with "c" counts 5. The dictionary is
    // measured as it is now, including the arguments that the parse added, such as "md" and "cd".
    for (int i = 0; state.VarAt(i, name, value); ++i)
        block += name.Length() + value.Length() + 2;
    if (block > kMaxStateBlock)
        return "The state block of this address (between its two \"@\") is longer than 8192 "
               "bytes; it is not served.";
    return nullptr;
}

void q9wRequest::WriteOrCapture(const StrPtr &text)
{
    // Captured text does not pass through Admitted, so it is neither cut nor counted in bytesSent.
    if (capture)
        captured.Append(text);
    else
        Write(text.Text(), text.Length());
}

// --- server connection -----------------------------------------------

bool q9wRequest::IsUntaggedAction()
{
    // For this action the answer depends on the browser: untagged for a local one, tagged for any
    // other.
    if (action == Ac::RunResolve)
        return IsLocal() != 0;
    return ActionHas(action, ActionRow::Untagged);
}

void q9wRequest::Connect(Error *e)
{
    connecting = 1;
    if (!IsUntaggedAction()) {
        // Set ahead of Init, because protocol variables are part of opening the connection.
        api->SetProtocol("tag", "");
        tagged = 1;
    }
    // A caller gets the deadline as an ordinary error and needs no check of its own.
    if (ended) {
        e->Set(MsgRpc::Deadline) << deadlineSeconds;
        return;
    }
    if (connected)
        return;
    keepAlive.ClearCancel();
    // The deadline is started once for the whole request; connecting again after Disconnect does
    // not extend it.
    if (!deadlineStarted) {
        deadline.Start(deadlineSeconds);
        api->SetDeadline(deadlineSeconds);
        deadlineStarted = 1;
    }
    api->Init(e);
    // Warnings and worse count as a failure and stay in e for the caller. If the deadline was the
    // reason, the browser is told here and the request ends.
    if (e->GetSeverity() <= E_INFO) {
        connected = 1;
        keepAlive.Watch(&web->Transport());
        api->SetKeepAlive(&keepAlive);
    } else if (deadline.Passed()) {
        EndPastDeadline();
    }
}

void q9wRequest::Disconnect(Error *e)
{
    // Cleared before the check below, so cached answers are dropped even when no connection is
    // open.
    probeCache.cached = 0;
    probeCache.clientChecked = 0;
    if (!connected)
        return;
    // After the deadline the server is not waited for again.
    if (!ended)
        api->Release(e);
    connected = 0;
    connecting = 0;
}

void q9wRequest::AddArg(const StrPtr &text)
{
    // Null as the name makes it a positional argument. The text is kept a second time in
    // pendingArgs for the command log, and CommandRunner empties that copy.
    api->SetVar(StrRef::Null(), text);
    pendingArgs << " " << text;
}

void q9wRequest::AppendCommandLog(const char *command, int argc, char *const *argv)
{
    // With "-m" and "5" added, the command "changes" gives "q9 changes -m 5": pendingArgs brings
    // its own leading blank. Everything from outside is escaped, since the log is HTML.
    q9wStrBuf line;
    line.Append("q9 ");
    line.HtmlEscape(StrRef(command), unicode, 0);
    line.HtmlEscape(pendingArgs, unicode, 0);
    for (int i = 0; argv && i < argc; ++i) {
        line.Append(" ");
        line.HtmlEscape(StrRef(argv[i]), unicode, 0);
    }
    commandLogHtml << line << "<br>";
}

void q9wRequest::CommandRunner(const char *command, int argc, char *const *argv,
                               ClientUser *receiver)
{
    // Checked before and after the run: a command is not started past the deadline, and one that
    // ran past it ends the request at once.
    if (deadline.Passed())
        EndPastDeadline();
    if (ended) {
        pendingArgs.Reset();
        return;
    }
    const char *m = StateValueOf("M");
    // A "c" in the state's "M" turns the command log on. It has to be written before pendingArgs
    // is reset below.
    if (m && strchr(m, 'c'))
        AppendCommandLog(command, argc, argv);
    pendingArgs.Reset();
    api->SetProg("q9web");
    api->SetVersion(programVersion.text.Text());
    if (argv && argc > 0)
        api->SetArgv(argc, argv);
    if (log) {
        // Begins the line that EndCommand completes: the start time, the command, "; ", then
        // "ended at" and the end time. Runs without an EndCommand between them share one line.
        LocalTime(commandTime);
        commandTime << " " << command << "; ";
    }
    api->Run(command, receiver);
    if (deadline.Passed())
        EndPastDeadline();
}

void q9wRequest::EndCommand()
{
    // Without a log, or when no command was started since the last call, nothing is reported.
    if (log && commandTime.Length()) {
        commandTime << "ended at ";
        LocalTime(commandTime);
        commandTime << "\n";
        ReportToLog(log, commandTime);
    }
    commandTime.Reset();
}

void q9wRequest::ReportToLog(ErrorSink *sink, const StrPtr &text)
{
    if (!sink)
        return;
    // The formatter turns "%%" back into "%".
    StrBuf fmt;
    // The text serves as a message format, so "50%" has to go in as "50%%". NUL bytes are left out
    // because the format ends at the first one.
    for (const char *p = text.Text(); p < text.End(); ++p) {
        if (*p == '%')
            fmt.Extend('%');
        if (*p)
            fmt.Extend(*p);
    }
    // The id points at fmt's text, which has to live until Report returns.
    ErrorId id = {ErrorId::Code(E_INFO, 0, 0, 0, 0), fmt.Text()};
    Error e;
    e.Set(id);
    sink->Report(&e, 1);
}

// The deadline passed: the browser learns why, and the request ends.
void q9wRequest::EndPastDeadline()
{
    // The page and the log entry are written once, however many callers notice the deadline.
    if (ended)
        return;
    Error why;
    why.Set(MsgRpc::Deadline) << deadlineSeconds;
    StrBuf text;
    why.Fmt(&text);
    q9wStrBuf message;
    message.HtmlEscape(text, unicode, 0);
    q9wMarkupWriter page;
    // With nothing sent yet the browser gets a whole page with status 504. Otherwise the head is
    // already out, so the error is added to the body and the page closed. Captured text does not
    // count as sent.
    if (!bytesSent) {
        StrBuf body;
        body << "<html><head><title>Q9Web - Error</title></head>\n<body>\n<p>Error: " << message
             << "</p>\n</body></html>\n";
        page.StatusLine(504, "Gateway Timeout").ServerHeader().PageGuardHeaders();
        page.ContentType("text/html", 0, q9wMarkupBase::kPageCharset);
        page.ContentLength(body.Length());
        page << body;
    } else {
        page << "\n<p><b>Error: " << message << "</b></p>\n</body></html>\n";
    }
    // Has to come before ended is set, because Admitted refuses every write after that.
    Write(page.Text(), page.Length());
    web->Flush();
    ended = 1;
    ReportToLog(log, text);
}

void q9wRequest::StoreThumbnail(int64_t revision, const StrPtr &hex)
{
    if (!thumbCache)
        thumbCache.reset(new std::vector<q9wThumbnail>);
    int n = hex.Length();
    StrBuf bytes;
    // Two hex digits make one byte: "ffd8" needs 2, plus one spare.
    bytes.Alloc(n / 2 + 1);
    // Text that does not decode stores nothing.
    if (HexToBytes(hex.Text(), n, bytes.Text()) < 0)
        return;
    // The first call, without a buffer, only asks for the size; the second writes into a buffer
    // with one byte more for the end.
    int size = Base64Encode(bytes.Text(), n / 2, nullptr, 0);
    q9wThumbnail entry;
    entry.revision = revision;
    int written = Base64Encode(bytes.Text(), n / 2, entry.base64.Alloc(size + 1), size + 1);
    entry.base64.TruncateTo(written);
    entry.base64.Terminate();
    thumbCache->push_back(entry);
}

// Null when the revision was not stored; of two entries for one revision the first is found. The
// pointer is good until the next StoreThumbnail, which may move the entries.
const StrBuf *q9wRequest::FindThumbnail(int64_t revision) const
{
    if (!thumbCache)
        return nullptr;
    for (const q9wThumbnail &t : *thumbCache)
        if (t.revision == revision)
            return &t.base64;
    return nullptr;
}

// A browser is local when it connects from this machine's loopback
// address to the same address. A browser that reaches the machine's
// network address is not: a proxy on this machine would otherwise make
// every browser behind it local.
int q9wRequest::BranchHistoryHidden() { return SecurityOn(Sec::NoBranchHistory) && !IsLocal(); }

int q9wRequest::IsLocal()
{
    if (https)
        return 0;
    // Negative means not yet known; the answer is then kept for the rest of the request. A missing
    // address counts as not local.
    if (local < 0) {
        StrPtr *mine = web->LocalAddress(0);
        StrPtr *peer = web->PeerAddress(0);
        local = mine && peer && *mine == *peer && IsLoopbackAddress(peer->Text());
    }
    return local;
}

int q9wRequest::IsLoopbackAddress(const char *address)
{
    // The address alone: without the brackets of an IPv6 address, or the
    // port of an IPv4 one (a text with one colon only).
    const char *text = address ? address : "";
    size_t length = strlen(text);
    if (*text == '[') {
        const char *close = strchr(text, ']');
        if (!close)
            return 0;
        ++text;
        length = (size_t)(close - text);
    } else if (const char *colon = strchr(text, ':')) {
        if (colon == strrchr(text, ':'))
            length = (size_t)(colon - text);
    }
    char bare[64];
    if (length >= sizeof bare)
        return 0; // longer than any address written as numbers
    memcpy(bare, text, length);
    bare[length] = 0;
    unsigned char v4[4], v6[16];
    if (inet_pton(AF_INET, bare, v4) == 1)
        return v4[0] == 127;
    if (inet_pton(AF_INET6, bare, v6) != 1)
        return 0;
    static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (!memcmp(v6, loopback, 16))
        return 1;
    return !memcmp(v6, mapped, 12) && v6[12] == 127;
}

int q9wRequest::ContextAction()
{
    return state.GetVar("cdf") ? Ac::RevisionHistory : Ac::DepotTree;
}

// --- links -----------------------------------------------------------

void q9wRequest::SetStateArg(const char *name, const char *value)
{
    StrBuf keep; // the value may live in the state itself
    if (value) {
        keep.Set(value);
        value = keep.Text();
    }
    const char *pgc = StateValueOf("pgc");
    int random = !(viewerMode && pgc && !strcmp(pgc, "y"));
    StrBuf folderPart, statePath;
    FolderOfPath(folderPart);
    // The base URL is written first, from the state as it is with the one change laid over it; a
    // null value is passed on as such.
    q9wURL::MakeStatePath(statePath, &state, 1, &folderPart, name, value, random);
    baseUrl.Reset();
    baseUrl << (https ? "https://" : "http://") << host << statePath;

    // These names have members of their own, which are brought in line with the new value. The
    // values are taken as they are, without normalizing.
    if (!strcmp(name, "md") && value) {
        if (!strcmp(value, "c"))
            SetMode(0);
        else if (!strcmp(value, "d"))
            SetMode(1);
        else if (!strcmp(value, "w"))
            SetMode(2);
    } else if (!strcmp(name, "cd") && value) {
        SetStateArgPath("cd", value, 0, 1, folder);
    } else if (!strcmp(name, "path") && value) {
        SetPath(value, 0);
    } else if (!strcmp(name, "thc") && value) {
        int n = atoi(value);
        thumbColumns = n >= 1 && n <= 10 ? n : defaultThumbColumns;
    } else if (!strcmp(name, "cdf")) {
        if (value)
            SetStateArgPath("cdf", value, 0, 0, file);
        else
            file.Reset();
    }
}

void q9wRequest::MakeStateLink(StrBuf &out, const char *link, const char *name, const char *value,
                               int addC)
{
    StrBufDict linkState, linkQuery;
    StrBufDict *from = &state;
    // With a link, the state comes from that link instead of the request, and its query is not
    // used. The folder part is the request's own in both cases.
    if (link) {
        q9wURL::Parse(StrRef(link), &linkState, &linkQuery, 1);
        from = &linkState;
    }
    StrBuf folderPart;
    FolderOfPath(folderPart);
    q9wURL::MakeStatePath(out, from, 0, &folderPart, name, value, addC);
}

void q9wRequest::StateURL(StrBuf &out, const char *link, const char *name, const char *value)
{
    MakeStateLink(out, link, name, value, 0);
}

// 0 with "pgc=y" in the state: the links then get no token and stay the same from page to page.
int q9wRequest::StateLinkAddsToken()
{
    const StrPtr *pgc = EscapedArg("pgc", state.GetVar("pgc"), 0);
    return pgc && *pgc == "y" ? 0 : 1;
}

void q9wRequest::StateLink(StrBuf &out, const char *link, const char *name, const char *value)
{
    MakeStateLink(out, link, name, value, StateLinkAddsToken());
}

q9wStateLinks::q9wStateLinks(q9wRequest *r)
    : request(r), args(&r->state), addC(r->StateLinkAddsToken())
{
    // The folder and the token choice are read once, for all links of this object. After a change
    // of the request's path or mode, make a new one.
    r->FolderOfPath(folderPart);
}

void q9wStateLinks::Path(StrBuf &out, const q9wStateChange *changes, int count, int link) const
{
    out.Reset();
    args.AppendPath(out, &folderPart, changes, count, link ? addC : 0);
}

void q9wStateLinks::Url(StrBuf &out, std::initializer_list<q9wStateChange> changes, int ac,
                        StrBufDict *query, int link) const
{
    // Writes into raw, a buffer that Url and Escaped share: the text of one call is gone with the
    // next.
    Path(raw, changes, link);
    q9wURL::MakeStateURL(out, raw, ac, query, request->unicode);
}

void q9wStateLinks::Escaped(StrBuf &out, std::initializer_list<q9wStateChange> changes,
                            const StrPtr &tail) const
{
    Path(raw, changes);
    // The tail joins before the escaping, so it has to be given unescaped.
    raw << tail;
    out.Reset();
    AppendUrlEncodedPath(out, raw, request->unicode);
}

// These characters pass URL and HTML escaping unchanged, which lets Write put such a value between
// pieces that are escaped already. Null and empty text do not qualify.
bool q9wStateLinkPieces::Plain(const char *p)
{
    if (!p || !*p)
        return false;
    for (; *p; ++p)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
              *p == '_' || *p == '-' || *p == '.'))
            return false;
    return true;
}

// The offset of the value when the block holds the argument with exactly this value, else -1. In
// "/@md=c&ra=s@/x", "md" with "c" gives 5.
int q9wStateLinkPieces::ValueAt(const StrBuf &raw, const char *name, const char *value)
{
    // The state block's values hold no "&", "@" or "=" of their own: the
    // block ends at its second "@", and "&name=" or "@name=" is the
    // argument's start.
    const char *t = raw.Text();
    if (raw.Length() < 2 || t[0] != '/' || t[1] != '@' || !value)
        return -1;
    const char *end = strchr(t + 2, '@');
    size_t n = strlen(name), v = strlen(value);
    for (const char *p = t + 1; end && p + n + 1 < end; ++p) {
        if ((*p != '&' && *p != '@') || strncmp(p + 1, name, n) || p[n + 1] != '=')
            continue;
        const char *at = p + n + 2;
        // The value has to end at a separator, so "c" does not match "cd". The first argument of
        // the name decides; a later one is not looked for.
        if (strncmp(at, value, v) || (at[v] != '&' && at[v] != '@'))
            return -1;
        return (int)(at - t);
    }
    return -1;
}

// One of the two forms Make accepts: the address as it is. The other writes it for an HTML
// attribute.
void q9wStateLinkPieces::Address(StrBuf &out, const StrPtr &address) { out << address; }

void q9wStateLinkPieces::LinkAttribute(StrBuf &out, const StrPtr &address)
{
    AppendHtmlLinkAttribute(out, address);
}

// Cuts a link into three escaped pieces around one value and, if asked, the token, so that Write
// can repeat the link with other values without escaping it again. On false nothing usable was
// made, and the caller has to build the link whole.
bool q9wStateLinkPieces::Make(const StrBuf &raw, int at, int length, bool token,
                              const StrPtr &query, int keepHigh, Form form)
{
    made = false;
    const char *t = raw.Text();
    if (at < 0 || length <= 0 || at + length > raw.Length())
        return false;
    StrBuf value;
    value.Set(t + at, length);
    if (!Plain(value.Text()))
        return false;
    int tokenAt = -1, tokenLength = 0;
    if (token) {
        // The token is the value of "c" in the state block (see ValueAt).
        const char *end = raw.Length() >= 2 && t[0] == '/' && t[1] == '@' ? strchr(t + 2, '@')
                                                                          : nullptr;
        for (const char *p = t + 1; end && p + 2 < end && tokenAt < 0; ++p)
            if ((*p == '&' || *p == '@') && p[1] == 'c' && p[2] == '=')
                tokenAt = (int)(p + 3 - t);
        if (tokenAt < 0)
            return false;
        const char *e = t + tokenAt;
        while (e < end && *e != '&')
            ++e;
        tokenLength = (int)(e - (t + tokenAt));
        // An empty token, or one that overlaps the value, cannot be cut out as a part of its own.
        if (!tokenLength || (tokenAt < at + length && at < tokenAt + tokenLength))
            return false;
    }
    hasToken = token;
    valueFirst = !token || at < tokenAt;
    int firstAt = valueFirst ? at : tokenAt, firstLength = valueFirst ? length : tokenLength;
    int secondAt = valueFirst ? tokenAt : at, secondLength = valueFirst ? tokenLength : length;
    // Both escapers take a byte at a time: the pieces escaped one by one
    // are the link escaped whole.
    StrBuf part, escaped;
    // In "/@c=k1&md=c@/a" with the value at 10 and the token at 4, length 2, the token comes first
    // and the pieces are 0 to 4, 6 to 10 and 11 to 14. Without a token the third piece is empty.
    int bounds[3][2] = {{0, firstAt},
                        {firstAt + firstLength, token ? secondAt : raw.Length()},
                        {token ? secondAt + secondLength : raw.Length(), raw.Length()}};
    for (int k = 0; k < 3; ++k) {
        // The escapers read up to a NUL.
        part.Set(t + bounds[k][0], bounds[k][1] - bounds[k][0]);
        part.Terminate();
        escaped.Reset();
        AppendUrlEncodedPath(escaped, part, keepHigh);
        // The query follows the last piece that holds text. It does not pass through the URL
        // escaper, so it has to come escaped; only the form is applied to it.
        if (k == (token ? 2 : 1))
            escaped << query;
        piece[k].Reset();
        form(piece[k], escaped);
    }
    made = true;
    return true;
}

// Needs a Make that returned true, and a value that Plain accepts, since it is written as it is.
// The token is appended anew for each link.
void q9wStateLinkPieces::Write(StrBuf &out, const char *value) const
{
    out << piece[0];
    if (valueFirst)
        out << value;
    else
        q9wURL::AppendCacheToken(out);
    out << piece[1];
    if (hasToken) {
        if (valueFirst)
            q9wURL::AppendCacheToken(out);
        else
            out << value;
    }
    out << piece[2];
}

void q9wLinkState::Link(StrBuf &out, const StrBuf &link, const char *name, const char *value)
{
    // The link is taken apart again only when its text differs from the last one, which saves the
    // parse for many links from one address.
    if (!args || !(readFrom == link)) {
        q9wURL::Parse(StrRef(link.Text()), &state, &query, 1);
        args.reset(new q9wStateArgs(&state));
        readFrom.Set(link);
    }
    // As MakeStateLink from the link.
    StrBuf folderPart;
    request->FolderOfPath(folderPart);
    out.Reset();
    q9wStateChange change = {name, value};
    // Without a name the link's state is written unchanged.
    args->AppendPath(out, &folderPart, &change, name ? 1 : 0, request->StateLinkAddsToken());
}

void q9wRequest::ActionLink(StrBuf &out, const char *object, int actionCode, StrBufDict *args)
{
    StrBuf link;
    // The object may point into link, which therefore has to live until the URL is made.
    q9wURL::MakeURL(out, ActionObject(link, object), actionCode, args, unicode);
}

// Returns object itself, or the text of link when it was rewritten; the caller keeps both alive.
const char *q9wRequest::ActionObject(StrBuf &link, const char *object)
{
    // A relative object that a browser would read as a scheme (a ":")
    // goes through the state link: an absolute path of this server. A
    // leading backslash is escaped by the link writer like any other.
    if (object && object[0] != '/' && strchr(object, ':')) {
        StrBuf target;
        if (action == Ac::DeleteLabelSpec || action == Ac::DeleteBranchSpec || mode == 2) {
            target.Set(object);
        } else {
            if (action == Ac::DepotTree)
                target.Set(path);
            target << "/" << object;
            if (target.Length() > 2) {
                // The search starts after the two leading slashes, which belong to a depot path.
                // "//depot/a/" with "b:c" gives "//depot/a//b:c" and, one slash removed,
                // "//depot/a/b:c". The count of the move includes the closing NUL.
                char *twice = strstr(target.Text() + 2, "//");
                if (twice)
                    memmove(twice, twice + 1, strlen(twice));
                target.TruncateTo((int)strlen(target.Text()));
            }
        }
        StateLink(link, nullptr, "path", target.Text());
        object = link.Text();
    }
    return object;
}

void q9wRequest::WriteShowHideHead(int bit, const char *label, const char *headingHtml,
                                   const char *note, int block)
{
    // The block number is appended to the function names and ids, so that several blocks on one
    // page do not collide; block 0 adds nothing.
    StrBuf n;
    if (block)
        n << block;
    // The cookie holds a bit for each closed block. With cookie 6 and bit 2, closed is 4: opening
    // the block stores 4, closing it stores 4 + 2 = 6. The sum is right only because the bit was
    // taken out first.
    int closed = atoi(statesCookie.Text()) & ~bit;
    bool isClosed = (atoi(statesCookie.Text()) & bit) != 0;
    q9wStrBuf labelText, jsLabel;
    // Escaped for HTML first and as a script string second: the browser undoes them in reverse,
    // reading the string and then the HTML that document.write puts out.
    labelText.HtmlEscape(StrRef(label ? label : ""), unicode, 0);
    jsLabel.JsString(labelText);

    q9wMarkupWriter h;
    h.Table(nullptr, nullptr, "0", "0").Tr();
    h << "<script language=javascript>\n"
      << "function SetCookie" << n << "(value) {\n"
      << "  var when = new Date();\n"
      << "  when.setTime(when.getTime() + 3600000*24*366);\n"
      << "  document.cookie = \"Q9WStates=\" + escape(value) + \";path=/;expires=\" + "
         "when.toGMTString();\n"
      << "}\n"
      << "function showhideFilter" << n << "() {\n"
      << "  var closed = " << closed << ";\n"
      << "  var id = \"showhideBlock" << n << "\";\n"
      << "  var el = document.getElementById ? document.getElementById(id) :\n"
      << "      document.all ? document.all[id] : document.layers ? document.layers[id] : null;\n"
      << "  if (!el) return;\n"
      << "  if (!el.style.display && el.offsetHeight != null)\n"
      << "    el.style.display = el.offsetHeight > 0 ? \"block\" : \"none\";\n"
      << "  var open = el.style.display == \"none\";\n"
      << "  el.style.display = open ? \"block\" : \"none\";\n"
      << "  SetCookie" << n << "(open ? closed : closed + " << bit << ");\n"
      << "  var show = document.getElementById(\"showBlockIcon" << n << "\");\n"
      << "  var hide = document.getElementById(\"hideBlockIcon" << n << "\");\n"
      << "  if (show) show.style.display = open ? \"none\" : \"inline\";\n"
      << "  if (hide) hide.style.display = open ? \"inline\" : \"none\";\n"
      << "}\n"
      << "document.write('<td><a href=\"javascript:showhideFilter" << n << "()\">');\n"
      << "document.write('<div id=\"showBlockIcon" << n << "\""
      << (isClosed ? "" : " style=\"display:none\"")
      << kShowBlockIcon.text
      << jsLabel << "\" title=\"Show " << jsLabel << "\"></div>');\n"
      << "document.write('<div id=\"hideBlockIcon" << n << "\""
      << (isClosed ? " style=\"display:none\"" : "")
      << kHideBlockIcon.text
      << jsLabel << "\" title=\"Hide " << jsLabel << "\"></div>');\n"
      << "document.write('</a></td>');\n"
      << "</script>\n";
    h.Td(nullptr, "left", "2", nullptr, nullptr, nullptr, nullptr, 1, "fSmall");
    h << "<script language=javascript>\n"
      << "document.write('<a href=\"javascript:showhideFilter" << n << "()\" title=\"Show/Hide "
      << jsLabel << "\">');\n</script>\n";
    // Written outside the scripts, as HTML already, so a browser without scripts still shows the
    // heading, just without its link.
    h << (headingHtml ? headingHtml : "");
    h << "<script language=javascript>\ndocument.write('</a>');\n";
    if (note && *note) {
        q9wStrBuf noteText, jsNote;
        noteText.HtmlEscape(StrRef(note), unicode, 0);
        jsNote.JsString(noteText);
        h << "document.write('<span class=\\'remote\\'>&nbsp;" << jsNote << "</span>');\n";
    }
    h << "</script>\n";
    h.TdEnd().TrEnd().TableEnd();
    WriteOrCapture(h);
}

// --- cookies and redirects -------------------------------------------

void q9wRequest::CookiePort(StrBuf &out) const
{
    const char *h = host.Text();
    // Skips the colons inside an IPv6 address: "[::1]:8080" gives "8080". A host without a port
    // gives empty text.
    if (*h == '[') {
        const char *close = strchr(h, ']');
        h = close ? close : h;
    }
    const char *colon = strchr(h, ':');
    out.Set(colon ? colon + 1 : "");
}

// The browser asks for "/favicon.ico" by itself, without an action code, hence the comparison of
// the URL.
bool q9wRequest::IconRequest() const { return action == Ac::Icon || url == "/favicon.ico"; }

bool q9wRequest::LoginCookieValue(StrBuf &value)
{
    value.Reset();
    const StrPtr &user = api->GetUser();
    // No cookie without a user and a password, for a user name that begins with "@", or when
    // browserSecret is not set.
    if (!user.Length() || user[0] == '@' || !browserSecret || !api->GetPassword().Length())
        return false;
    StrBuf port;
    CookiePort(port);
    return q9wLoginCookie::Seal(port, user, api->GetPassword(),
                                Now() + q9wMarkupBase::kLoginCookieLife, value);
}

bool q9wRequest::ReadLoginCookie(StrBuf &user, StrBuf &secret)
{
    user.Reset();
    secret.Reset();
    StrPtr *header = web->GetVar("cookie");
    if (!header)
        return false;
    StrBuf port, name, value;
    CookiePort(port);
    // The port is part of the name, because browsers send a host's cookies to all its ports and
    // the logins of two servers would otherwise overwrite each other.
    q9wCookies::LoginCookieName(port, name);
    if (!q9wCookies::Find(*header, name.Text(), value))
        return false;
    return q9wLoginCookie::Open(port, value, Now(), user, secret);
}

// The first pending cookie that applies goes with the redirect.
void q9wRequest::AddRedirectCookie(q9wMarkupWriter &head, StrBuf &location)
{
    // Defaults, jobs, changes, filters and login are tried in this order. A pending one ends the
    // search even when it finds nothing to write.
    if (int act = cookieActions[CookieDefaults]) {
        const char *at = strchr(location.Text(), '@');
        StrBuf v(at ? at : "");
        for (const char *key : kDefaultsDropped)
            RemoveItem(v, key);
        if (char *last = strrchr(v.Text(), '@'))
            v.TruncateTo((int)(last + 1 - v.Text()));
        // A query may hold an "@" too, and the cut at the last one would then leave part of the
        // query in.
        if (char *q = strchr(v.Text(), '?'))
            v.TruncateTo((int)(q - v.Text()));
        v.Terminate();
        head.SetCookie("Defaults", v.Text(), act == 2, 0, 0, https);
        // The argument is taken out of the address the browser is sent to; the move includes the
        // closing NUL.
        if (char *d = strstr(location.Text(), "&D=1")) {
            memmove(d, d + 4, strlen(d + 4) + 1);
            location.TruncateTo((int)strlen(location.Text()));
        }
        return;
    }
    if (int act = cookieActions[CookieJobs]) {
        StrBuf v;
        BlanksAsEscapes(location.Text(), v);
        constexpr auto &jobs = kActionQuery<Ac::ViewJobs>;
        // The cookie holds what follows the action in the query. An address of another action sets
        // none.
        if (const char *after = strstr(v.Text(), jobs.text))
            head.SetCookie("JobsDefs", after + jobs.length, act == 2, 0, 0, https);
        return;
    }
    if (int act = cookieActions[CookieChanges]) {
        StrBuf v;
        BlanksAsEscapes(location.Text(), v);
        if (const char *after = strstr(v.Text(), "?ac=")) {
            // Skips "?ac=" and the digits of the code: "?ac=12&m=5" leaves "&m=5".
            after += 4;
            while (IsDigit(*after))
                ++after;
            head.SetCookie("ChgsDefs", after, act == 2, 0, 0, https);
        }
        return;
    }
    if (int act = cookieActions[CookieFilters]) {
        // This value comes from defaultsCookie, not from the address.
        head.SetCookie("Filters", defaultsCookie.Text(), act == 2, 0, 0, https);
        return;
    }
    if (cookieActions[CookieLogin]) {
        StrBuf value, port;
        if (!LoginCookieValue(value))
            return;
        CookiePort(port);
        head.SetCookie(port.Text(), value.Text(), 0, 0, !IsLocal(), https);
        // Set only once the cookie is really written; without a value the method has returned
        // above.
        ignoreBrowserAuth = 1;
    }
}

void q9wRequest::Redirect(const char *target)
{
    if (ended)
        return;
    // A form post is answered with "see other"; other redirects are not
    // permanent either, since their targets carry this request's state.
    q9wMarkupWriter head;
    if (isPost)
        head.StatusLine(303, "See Other");
    else
        head.StatusLine(302, "Found");
    StrBuf location;
    // The address is completed first, since the cookie step reads it and may shorten it; the head
    // with the Location is written last, from the result.
    SentAddress(StrRef(target), location);
    AddRedirectCookie(head, location);
    head.RedirectHead(location.Text());
    WriteOrCapture(head);
}

void q9wRequest::SentAddress(const StrPtr &address, StrBuf &out) const
{
    out.Clear();
    const char *text = address.Text();
    if (text[0] == '/' && (text[1] == '/' || text[1] == '\\'))
        out << (https ? "https://" : "http://") << host;
    AppendAddress(out, address);
}

void q9wRequest::RedirectWithState()
{
    q9wStrBuf target;
    q9wURL::AppendLink(target, baseUrl, unicode);
    q9wStrBuf leaf;
    leaf.PathValue(leafName);
    // A URL command is sent back with the URL as it was received, instead of the escaped leaf
    // name.
    if (action == Ac::UrlCommandText || action == Ac::UrlCommandTagged ||
        action == Ac::UrlCommandXml)
        target << url;
    else
        target.UrlEncode(leaf, unicode);
    Redirect(target.Text());
}

// --- posted forms ----------------------------------------------------

int q9wRequest::ParseFormPost(const Spec *spec, StrDict *target)
{
    // Without a body the target is left untouched, and 0 says so.
    if (!postData)
        return 0;
    // Without a target the fields go to the request's own table.
    if (!target)
        target = specTable.Dict();
    // Emptied first, so that no field of an earlier form remains.
    target->ClearVars();
    ParseFormBody(postData, spec, target);
    return 1;
}
