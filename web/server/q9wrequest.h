// q9wRequest: the context of one HTTP request, through which every view,
// pane and writer reaches what the browser asked for and answers it.
//
// Built once per request over the connection's ClientApi and Web822, it
// parses the request line and head: the URL (state block, object path,
// query), the action code "ac", the modes, the browser, and the state
// taken from the Referer. It then carries:
//   - the output: Write sends bytes to the browser and counts them; while
//     `capture` is set, writers append to `captured` instead
//     (WriteOrCapture); the page-content limit is measured on bytesSent;
//   - the server connection: Connect (tagged output unless the action
//     code asks for plain text), AddArg, CommandRunner, EndCommand,
//     Disconnect; one server connection per request. All waits on the
//     server together are bounded by the request's deadline: once it has
//     passed, the request answers with an error page and ends: nothing
//     more is run, written or waited for, so the child finishes at once;
//   - links that keep the state: SetStateArg, StateURL, StateLink,
//     ActionLink (and q9wStateLinks for the many links of one page), and
//     the head of a collapsible page block;
//   - redirects, which carry at most one cookie, and the login cookie;
//   - ParseFormPost, the parser of a posted form.
//
// What the browser sends never chooses the server address beyond the
// operator's list (q9wServerList), never a command-pipe address, and never
// another user: the state's "u" is taken only when it is the user the
// request already runs as.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "client/clientapi.h"
#include "support/errorsink.h"
#include "support/options.h"
#include "support/specdata.h"
#include "support/strdict.h"
#include "sys/timer.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wurl.h"
#include "web/server/securityletters.h"
#include "web/server/web822.h"

class ClientUser;
class Spec;
class q9wMarkupWriter;

// Cached results of the credential probe (q9wPasswdTestView) for the
// connection: `cached` once a probe came back clean, `clientChecked` once
// the client check passed (a refusal is never cached). Disconnect clears
// both, so a new connection probes afresh.
struct q9wProbeCache {
    int cached = 0;
    int clientChecked = 0;
    int clientRefused = 0;
    int notInGroup = 0;
    // The answer was found with the -g group rule applied (a cached
    // answer without it does not stand for a user from the browser).
    int groupChecked = 0;
    int passwordNeeded = 0;
    int loginNeeded = 0;
    int unicodeServer = 0;
    int sslNeeded = 0;
    int errorSeen = 0;
    StrBuf text;
};

// One entry of the thumbnail cache.
struct q9wThumbnail {
    int64_t revision;
    StrBuf base64;
};

class q9wRequest {
  public:
    // The texts are copied; api, web, log and options stay the caller's.
    q9wRequest(ClientApi *api, Web822 *web, int viewerMode, int browserKind,
               const StrPtr &customViewLabel, const StrPtr &customViewScript, int noAuth,
               int viewerAuth, const StrPtr &defaultHost, const StrPtr &programPath,
               const StrPtr &group, const StrPtr &tabs, int https, ErrorSink *log, int secFlags,
               Options *options);
    q9wRequest(const q9wRequest &) = delete;
    q9wRequest &operator=(const q9wRequest &) = delete;
    virtual ~q9wRequest();

    // --- parse and arguments ---
    void ParseRequest();
    // The mode and the state's "md" ("d" 1, "w" 2, "c" otherwise).
    void SetMode(int mode);
    void SetPath(const char *path, int normalize);
    // The object path a URL names, as the parse takes it: its "path"
    // argument (given, null without one) with a "/" in front outside
    // workspace mode (mode 2), normalized for the action code unless it
    // names a spec; hasRevSpec: the state holds "sr".
    static void ObjectPathOf(const StrPtr *given, int action, int mode, int hasRevSpec,
                             StrBuf &out);
    // The mode of a state's "md" value (null without one).
    static int ModeOf(const char *md, int viewerMode);
    void SetStateArgPath(const char *name, const char *text, int normalize, int isFolder,
                         StrBuf &target);
    // kind 0 (or a null value): the value itself; 1: stored HTML-escaped,
    // 2: stored path-escaped, returning the stored entry; any other kind:
    // what is stored under the name, or null.
    const StrPtr *EscapedArg(const char *name, const StrPtr *value, int kind);
    int StateFromReferer() const { return stateFromReferer; }
    // Removes every item "&" + key + ... from text: 0 nothing removed, 1
    // removed with text left, 2 text now empty.
    static int DropFilterArg(StrBuf &text, char key);
    // The browser kind of a User-Agent text (0 other, 1 Mozilla, 2 MSIE,
    // 3 Safari); a detected version is stored into version.
    static int DetectBrowser(const StrPtr &agent, float &version);
    // The state's "u" is dropped unless it names the user the connection
    // runs as (called again once the browser user is authenticated).
    void CheckStateUser();
    // The request line was a POST.
    int IsPost() const { return isPost; }

    // --- output ---
    void Write(const char *text, int length);
    // Appends to `captured` while capture is on, else writes.
    void WriteOrCapture(const StrPtr &text);
    // The page-content limit is passed (equal is still within).
    int PageLimitReached() const { return bytesSent > pageLimit; }
    // From now on the response is a page: what is written past the
    // page-content limit and kPageSlack more bytes (room for the warning
    // and the page's end) is dropped, so that no page, whatever it holds,
    // grows beyond its limit. Raw content (files, icons) is not bound.
    void BoundPage() { pageBound = 1; }
    static const int kPageSlack = 64 * 1024;
    int pageCut = 0; // bytes were dropped by the bound
    // A piece that must not be cut (a form, whose end and button would be
    // lost) is written whole between KeepWhole(1) and KeepWhole(0): the
    // bound moves on by its bytes, so that the page after it keeps the
    // room it had. (On a page cut already, nothing more is written.)
    void KeepWhole(int on) { keepWhole += on ? 1 : -1; }
    // The bytes a page may still take before its bound cuts it (INT64_MAX
    // when nothing would be cut): a writer of a long text makes no more
    // of it than this.
    int64_t PageRoom() const;

    // --- bounds on the URL ---
    // Bytes of the object path and of the state block (names, values and
    // separators, after decoding) that a request may name.
    static const int kMaxObjectPath = 4096;
    static const int kMaxStateBlock = 8192;
    // The refusal of a URL past those bounds; null when within them.
    const char *OversizedUrl();

    // --- server connection ---
    void Connect(Error *e);
    void Disconnect(Error *e);
    // Adds text as the next argument of the next command, and to that
    // command's line in the page's command log: the line names exactly
    // the arguments the server gets.
    void AddArg(const StrPtr &text);
    // Runs one command with receiver as its user (a pane), with the
    // arguments added before and then argv's (argv may be null); with the
    // log on ("M" holds "c") its line goes to commandLogHtml.
    void CommandRunner(const char *command, int argc, char *const *argv, ClientUser *receiver);
    void EndCommand();
    // Reports text to a log as one info message, shown as it stands.
    static void ReportToLog(ErrorSink *sink, const StrPtr &text);
    void StoreThumbnail(int64_t revision, const StrPtr &hex);
    const StrBuf *FindThumbnail(int64_t revision) const;
    // The browser connects from this machine's loopback address. The
    // answer holds for the whole connection: the addresses are read once.
    int IsLocal();
    // The -s letter was given (whether it holds for this browser is the
    // asker's to say, with IsLocal).
    bool SecurityOn(Sec::Letter letter) const { return ::SecurityOn(secFlags, letter); }
    // -s h: the branching history (integrated changelists and fixes, the
    // branch records of a file's history) is kept from a browser on
    // another host.
    int BranchHistoryHidden();
    // 1 when the text is a loopback address (127.0.0.0/8, ::1, or either
    // mapped into IPv6), with or without brackets and a port.
    static int IsLoopbackAddress(const char *address);
    int ContextAction();
    // True for the action codes that ask the server for plain text.
    bool IsUntaggedAction();
    // Seconds every wait on the server of this request may take together,
    // counted from the first Connect on the clock; 0 none. Set before the
    // first Connect. The server connection fails a wait that would pass
    // it, and the request then ends.
    void SetDeadline(int seconds) { deadlineSeconds = seconds; }
    // The deadline passed and the request was ended with its error page.
    int Ended() const { return ended; }

    // --- links ---
    void SetStateArg(const char *name, const char *value);
    void StateURL(StrBuf &out, const char *url, const char *name, const char *value);
    void StateLink(StrBuf &out, const char *url, const char *name, const char *value);
    void MakeStateLink(StrBuf &out, const char *url, const char *name, const char *value,
                       int addC);
    // StateLink's addC: a cache token unless the state holds "pgc=y".
    int StateLinkAddsToken();
    void ActionLink(StrBuf &out, const char *object, int actionCode, StrBufDict *args);
    // The object ActionLink links to: object itself, or a state link kept
    // in link.
    const char *ActionObject(StrBuf &link, const char *object);
    void WriteShowHideHead(int bit, const char *label, const char *headingHtml, const char *note,
                           int block);

    // --- cookies and redirects ---
    // The redirect to target, its address written as SentAddress writes
    // it.
    void Redirect(const char *target);
    // out = address in the one form of an address sent to a browser
    // (q9wStrBuf::Address); an address that begins with "//", which a
    // browser would take for another host's, is put behind this server's
    // scheme and host, so that it stays a path of this server.
    void SentAddress(const StrPtr &address, StrBuf &out) const;
    void RedirectWithState();
    // The web port part of the host (after its first ":"), the login
    // cookie's name part.
    void CookiePort(StrBuf &out) const;
    // An image or the site icon: its answer never sets or removes the
    // login cookie (a browser loads them beside every page, often with no
    // credentials of its own).
    bool IconRequest() const;
    // value = the sealed login cookie for the connection's user and
    // password or ticket; false for the placeholder user "@", without a
    // sealing key, and unless the browser's own password or ticket is on
    // the connection (browserSecret, not empty).
    bool LoginCookieValue(StrBuf &value);
    // The user and secret of the request's login cookie; false when the
    // Cookie header holds none that opens.
    bool ReadLoginCookie(StrBuf &user, StrBuf &secret);

    // --- posted forms ---
    // 0 without post data (target untouched); else 1 with target (null:
    // the spec table's dictionary) cleared and filled.
    int ParseFormPost(const Spec *spec, StrDict *target);

    // --- data ---
    Q9KeepAlive keepAlive;
    ClientApi *api;
    Web822 *web;
    StrBuf leafName;
    StrBuf url;
    StrBuf urlQuery;
    StrBufDict state;
    StrBufDict query;
    StrBufDict escapedArgs;
    StrBuf folder;
    StrBuf file;
    int mode = 0;
    StrBuf path;
    StrBuf clientRoot;
    int action = Ac::ObjectUrl;
    StrBuf extraFlags;
    StrBuf commandArg;
    StrBuf baseUrl;
    StrBuf host;
    StrBuf userAgent;
    StrBuf httpVersion;
    StrBuf group;
    StrBuf tabs;
    int hideDeleted = 0;
    int cfHide = 0;
    int hideRecent = 0;
    int hideCommandBar = 0;
    int hideGoBar = 0;
    int noThumbView = 0;
    int noDetailView = 0;
    int poHide = 0;
    int userFromBrowser = 0;
    // A multi-user browse-only login ("bo" without "cl"): the connection
    // is a viewer now, but its user still came from the browser and the
    // -g group still applies.
    int browseOnlyLogin = 0;
    // The browser's own password or ticket is on the connection (set by
    // the authentication); commands that act for the user, such as the
    // login page's logout, run only then.
    int browserSecret = 0;
    // Set once the request handed the browser its login cookie (or the
    // server takes one): from then on the Authorization header no longer
    // decides who the user is.
    int ignoreBrowserAuth = 0;
    int tagged = 0;
    int macBrowser = 0;
    int pageLimit = 1048576;
    int64_t bytesSent = 0;
    int pageBound = 0;
    int keepWhole = 0;
    int64_t keptWhole = 0; // bytes written whole
    int pageSize = 1024;
    int defaultPageSize = 1024;
    const char *postData = nullptr;
    int postLength = 0;
    SpecDataTable specTable;
    int viewerMode = 0;
    int browserKind = 0;
    float browserVersion = 0;
    StrBuf customViewLabel;
    StrBuf customViewScript;
    int noAuth = 0;
    int viewerAuth = 0;
    int connected = 0;
    StrBuf revSpec;
    StrBuf programPath;
    int stateFromReferer = 0;
    int https = 0;
    int secFlags = 0;
    int inetd = 0;
    Options *options;
    StrBuf defaultFilter;
    StrBuf clientRootPrefix;
    int newClient = 0;
    int unicode = 0;
    // Six values the file pages and processor views keep while writing
    // the rows of one file.
    int fileScratch[6] = {0, 0, 0, 0, 0, -1};
    // Pending cookies of the next redirect: Q9WDefaults, Q9WJobsDefs,
    // Q9WChgsDefs, Q9WFilters (0 none, 1 set, 2 delete), then the login
    // cookie (non-zero: send).
    int cookieActions[5] = {};
    StrBuf defaultsCookie;
    StrBuf statesCookie;
    int show = -1;
    int connecting = 0;
    int thumbColumns = 4;
    int defaultThumbColumns = 4;
    std::unique_ptr<std::vector<q9wThumbnail>> thumbCache;
    ErrorSink *log;
    StrBuf commandTime;
    q9wProbeCache probeCache;
    int unknownClient = 0;
    int capture = 0;
    StrBuf captured;
    StrBuf commandLogHtml;
    // Why the login form's post was refused before any login ran (shown
    // on the login page that answers it).
    StrBuf loginNotice;
    // The user name of a refused login form, shown in the form again.
    StrBuf loginUser;

    // The index of the cookie actions.
    enum { CookieDefaults = 0, CookieJobs = 1, CookieChanges = 2, CookieFilters = 3, CookieLogin = 4 };

    // Texts that the writers of the request's page use from call to call
    // (a page's menus have dozens of items), so that their room is made
    // once a request: Scratch(k) is text k, emptied.
    static const int kScratchTexts = 8;
    StrBuf &Scratch(int k)
    {
        scratch[k].Reset();
        return scratch[k];
    }

  private:
    friend class q9wStateLinks;
    friend class q9wLinkState;
    // The bytes of a write of length bytes that go out (-1: none), counted
    // as sent; the page-content limit cuts a page's write.
    int Admitted(int length);
    void ParseSpecialUrl();
    void ParseReferer();
    void ParseSections();
    void ParseMode();
    void ParsePathAndFolder();
    void ApplyConnectionArgs();
    void ParseDisplayFlags();
    void MakeBase();
    void FolderOfPath(StrBuf &out);
    void AppendCommandLog(const char *command, int argc, char *const *argv);
    // The arguments added for the next command, each after a blank, as
    // its log line names them.
    StrBuf pendingArgs;
    void EndPastDeadline();
    void AddRedirectCookie(q9wMarkupWriter &head, StrBuf &location);
    const char *StateValueOf(const char *name);

    int isPost = 0;
    // IsLocal's answer once known (-1 before).
    int local = -1;
    int deadlineSeconds = 0;
    int deadlineStarted = 0;
    Deadline deadline;
    int ended = 0;
    StrBuf scratch[kScratchTexts];
};

// The state links of one page: the request's state, folder part and link
// kind read once, then each link written straight from them. Path gives
// the text of a chain of links: StateURL for the first change, StateURL
// from the link before for each further one, and for the last StateLink
// (link set) or StateURL. Valid while the request's state and path stay
// as they are.
//
//     q9wStateLinks links(request);
//     links.Url(url, {{"rt", "s"}, {"path", "//"}}, 79);
class q9wStateLinks {
  public:
    explicit q9wStateLinks(q9wRequest *request);
    q9wStateLinks(const q9wStateLinks &) = delete;
    q9wStateLinks &operator=(const q9wStateLinks &) = delete;

    // out = the state path with the changes made.
    void Path(StrBuf &out, const q9wStateChange *changes, int count, int link) const;
    void Path(StrBuf &out, std::initializer_list<q9wStateChange> changes, int link = 1) const
    {
        Path(out, changes.begin(), (int)changes.size(), link);
    }
    // out = q9wURL::MakeURL of that path running ac with args.
    void Url(StrBuf &out, std::initializer_list<q9wStateChange> changes, int ac,
             StrBufDict *args = nullptr, int link = 1) const;
    // out = that path (a link) followed by tail (a raw object text),
    // path-escaped.
    void Escaped(StrBuf &out, std::initializer_list<q9wStateChange> changes,
                 const StrPtr &tail) const;
    // The text Url and Escaped make their state path in, for a writer
    // that makes a link of its own from one: its room is kept from link
    // to link. Url and Escaped overwrite it.
    StrBuf &Scratch() const { return raw; }

  private:
    q9wRequest *request;
    q9wStateArgs args;
    StrBuf folderPart;
    int addC;
    mutable StrBuf raw; // scratch
};

// A state link that differs from link to link only by one value of plain
// bytes (letters, digits, "_", "-" and ".", which every escaper of a link
// keeps as they are) and its cache token, in the form it is written in:
// an address (q9wURL::MakeStateURL's), an address in a link attribute, or
// another form that an escaper taking a byte at a time makes of the
// address.
// Its fixed pieces are made from the first such link, written whole; the
// value's and the token's places are found in it.
//
//     q9wStateLinkPieces pieces;
//     if (pieces.Made() && q9wStateLinkPieces::Plain(value))
//         pieces.Write(out, value);
//     else { ...the link written whole into raw...;
//            pieces.Make(raw, q9wStateLinkPieces::ValueAt(raw, "dw", value), ...); }
class q9wStateLinkPieces {
  public:
    // out += the form of an address; it keeps plain bytes as they are.
    using Form = void (*)(StrBuf &out, const StrPtr &address);
    static void Address(StrBuf &out, const StrPtr &address);
    static void LinkAttribute(StrBuf &out, const StrPtr &address);
    // Makes the pieces of raw (a raw state path whose value stands at
    // [at, at + length)) followed by query, with the cache token when
    // hasToken is set; false (and nothing made) when at is negative, the
    // value is not plain or raw holds no token.
    bool Make(const StrBuf &raw, int at, int length, bool hasToken, const StrPtr &query,
              int keepHigh, Form form);
    bool Made() const { return made; }
    // out += the link with value and a fresh cache token.
    void Write(StrBuf &out, const char *value) const;
    // Where the value of the state argument name stands in the state
    // block of raw, when it is value; -1 when it is not.
    static int ValueAt(const StrBuf &raw, const char *name, const char *value);
    static bool Plain(const char *value);
    // What the caller made the pieces for, beyond the value.
    StrBuf key;

  private:
    StrBuf piece[3];
    bool valueFirst = true;
    bool hasToken = false;
    bool made = false;
};

// The state of a link read once, for the links made from it with one
// change each: Link writes what q9wRequest::StateLink(out, link, name,
// value) writes, reading the link again only when it differs from the
// one read before.
class q9wLinkState {
  public:
    explicit q9wLinkState(q9wRequest *request) : request(request) {}
    q9wLinkState(const q9wLinkState &) = delete;
    q9wLinkState &operator=(const q9wLinkState &) = delete;

    void Link(StrBuf &out, const StrBuf &link, const char *name, const char *value);

  private:
    q9wRequest *request;
    StrBuf readFrom;
    StrBufDict state, query;
    std::unique_ptr<q9wStateArgs> args;
};
