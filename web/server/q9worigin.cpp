#include "web/server/q9worigin.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "support/strdict.h"
#include "support/strtools.h"
#include "web/server/q9wurlcommand.h"
#include "web/server/actiontexts.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

const char q9wOrigin::kRefusal[] =
    "Request refused: it would change data, and it did not come from a page of this server.";
const char q9wOrigin::kFollowLink[] =
    "If you meant to open it (from a bookmark or an address you typed), follow this link:";
const char q9wOrigin::kAsksFor[] = "It asks for: ";
const char q9wOrigin::kObjectPage[] =
    "Nothing of it was run. To choose it yourself, open its page on this server, where its menus "
    "and confirmations are:";
const char q9wOrigin::kSendAgain[] = "To send the form, send it again from its page on this server.";
const char q9wOrigin::kNotRun[] = "Not run after the login, because it would change data: ";

namespace {

struct Span {
    const char *p;
    const char *end;
    int Length() const { return (int)(end - p); }
};

bool SpanIsDigits(Span s)
{
    if (s.p == s.end || s.Length() > 5)
        return false;
    for (const char *q = s.p; q < s.end; ++q)
        if (*q < '0' || *q > '9')
            return false;
    return true;
}

int PortValue(Span s)
{
    int v = 0;
    for (const char *q = s.p; q < s.end; ++q)
        v = v * 10 + (*q - '0');
    return v;
}

// Splits "host[:port]" (the host may be an IPv6 address in brackets).
// False when the port is there but not 1 to 5 digits, or the host is
// empty.
bool SplitAuthority(Span a, Span &host, int &port, int defaultPort)
{
    const char *colon = nullptr;
    if (a.p < a.end && *a.p == '[') {
        const char *close = (const char *)memchr(a.p, ']', a.Length());
        if (!close)
            return false;
        host = {a.p, close + 1};
        if (close + 1 < a.end) {
            if (close[1] != ':')
                return false;
            colon = close + 1;
        }
    } else {
        colon = (const char *)memchr(a.p, ':', a.Length());
        host = {a.p, colon ? colon : a.end};
    }
    if (host.p == host.end)
        return false;
    port = defaultPort;
    if (colon) {
        Span digits = {colon + 1, a.end};
        if (!SpanIsDigits(digits))
            return false;
        port = PortValue(digits);
    }
    return true;
}

bool SameHostText(Span a, Span b)
{
    if (a.Length() != b.Length())
        return false;
    for (int i = 0; i < a.Length(); ++i)
        if (StrPtr::Fold(a.p[i]) != StrPtr::Fold(b.p[i]))
            return false;
    return true;
}

bool StartsWithFolded(const char *p, const char *end, const char *prefix)
{
    size_t n = strlen(prefix);
    if ((size_t)(end - p) < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (StrPtr::Fold(p[i]) != prefix[i])
            return false;
    return true;
}

// An address of this server taken apart as the request parses its own.
struct Address {
    explicit Address(const StrPtr &address)
    {
        q9wURL::Parse(address, &state, &query, 0);
        const StrPtr *ac = query.GetVar("ac");
        action = ac ? ac->Atoi() : Ac::ObjectUrl;
    }
    // The object path, as the request of this address would take it.
    std::string Path()
    {
        const StrPtr *md = state.GetVar("md");
        StrBuf path;
        q9wRequest::ObjectPathOf(query.GetVar("path"), action,
                                 q9wRequest::ModeOf(md ? md->Text() : nullptr, 0),
                                 state.GetVar("sr") != nullptr, path);
        return path.Text();
    }
    StrBufDict state, query;
    int action = 0;
};

int CommandWords(const char *url, std::vector<std::string> &words)
{
    std::string text;
    return q9wUrlCommand::CommandText(url, text) && q9wUrlCommand::Split(text, words);
}

// The words as one text: a word that holds a blank, or none, in double
// quotes.
void AppendWords(StrBuf &out, const std::vector<std::string> &words)
{
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &w = words[i];
        bool quoted = w.empty() || w.find(' ') != std::string::npos;
        out << (i ? " " : "") << (quoted ? "\"" : "") << w.c_str() << (quoted ? "\"" : "");
    }
}

std::string Leaf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The page of a spec of a tab: one spec by its name, else their list.
struct SpecPage {
    int tab;
    int one;
    int list;
};
const SpecPage kSpecPages[] = {
    {TabPending, Ac::PendingChangelists, Ac::PendingChangelists},
    {TabSubmitted, Ac::ViewChangelist, Ac::ViewSubmittedChangelists},
    {TabBranches, Ac::ViewBranchSpec, Ac::ViewBranches},
    {TabLabels, Ac::ViewLabelSpec, Ac::ViewLabels},
    {TabClients, Ac::ViewClient, Ac::ViewClients},
    {TabUsers, Ac::ViewUser, Ac::ViewUsers},
    {TabJobs, Ac::ViewJob, Ac::ViewJobs},
};

// The page of a file, or of the folder of a path that ends in "/" or
// holds a wildcard; the depot's root folder without a path.
void FileOrFolderPage(const std::string &of, bool file, std::string &path, int &page)
{
    path = "//";
    page = Ac::DepotTree;
    size_t wild = std::min(of.find("..."), of.find('*'));
    if (file && !of.empty() && of.back() != '/' && wild == std::string::npos) {
        path = of;
        page = Ac::RevisionHistory;
        return;
    }
    size_t slash = of.rfind('/', wild);
    if (slash != std::string::npos && slash >= 1)
        path = of.substr(0, slash + 1);
}

// The page of what an action code acts on: a spec's page (by the code's
// tab), a file's page, or a folder's.
void ObjectOfAction(int action, const std::string &of, std::string &path, int &page)
{
    if (!IsSpecAction((unsigned)action)) {
        FileOrFolderPage(of, IsFilePathAction((unsigned)action), path, page);
        return;
    }
    path = "//";
    page = Ac::DepotTree;
    std::string name = Leaf(of);
    int tab = TabOfAction((unsigned)action);
    for (const SpecPage &s : kSpecPages) {
        if (s.tab != tab)
            continue;
        bool one = !name.empty() && s.one != s.list;
        if (one)
            path = name;
        page = one ? s.one : s.list;
    }
}

// The page of what a URL command names: a form's page, or the file or
// folder of its depot path.
void ObjectOfCommand(const std::vector<std::string> &words, std::string &path, int &page)
{
    std::string object;
    page = q9wUrlCommand::ObjectOf(words, object);
    if (page)
        path = object;
    else
        FileOrFolderPage(object, true, path, page);
}

// A link of this server, as its href and its text: every character of
// it escaped as text of the page (a browser reads the references of an
// attribute back).
void AppendLink(q9wStrBuf &html, const StrBuf &address, int keepHigh)
{
    q9wStrBuf shown;
    shown.HtmlEscape(address, keepHigh, 0);
    html << "<a href=\"" << shown << "\">" << shown << "</a>";
}

// A browser's reading of an address it is sent to: a "." or ".." path
// segment, with a dot also written "%2e" or "%2E"; 1 or 2 dots, else 0.
int DotSegment(const char *p, const char *end)
{
    int dots = 0;
    while (p < end && dots < 3) {
        if (*p == '.')
            p += 1;
        else if (end - p >= 3 && p[0] == '%' && p[1] == '2' && (p[2] == 'e' || p[2] == 'E'))
            p += 3;
        else
            return 0;
        ++dots;
    }
    return dots < 3 ? dots : 0;
}

// The segments of a path ("/" and the segments after it) with its dot
// segments resolved as a browser resolves them: "." is dropped, ".."
// drops the segment before it; either one last leaves the path ending in
// "/".
std::vector<std::string> ResolvedSegments(const std::string &path)
{
    std::vector<std::string> kept;
    size_t at = 1;
    for (;;) {
        size_t slash = path.find('/', at);
        bool last = slash == std::string::npos;
        size_t stop = last ? path.size() : slash;
        int dots = DotSegment(path.c_str() + at, path.c_str() + stop);
        if (dots == 2 && !kept.empty())
            kept.pop_back();
        if (!dots)
            kept.push_back(path.substr(at, stop - at));
        else if (last)
            kept.emplace_back();
        if (last)
            return kept;
        at = slash + 1;
    }
}

} // namespace

void q9wOrigin::RequestedAddress(const StrPtr &address, StrBuf &out)
{
    std::string text(address.Text(), address.Length());
    size_t q = text.find('?');
    std::string path = text.substr(0, q), canonical;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path[0] != '/')
        path.insert(0, "/");
    for (const std::string &segment : ResolvedSegments(path))
        canonical += '/' + segment;
    if (q != std::string::npos)
        canonical += text.substr(q);
    out.Clear();
    AppendAddress(out, StrRef(canonical.c_str()));
}

q9wOrigin::Effect q9wOrigin::EffectOf(int isPost, int action, const char *url)
{
    StrBufDict state, query;
    q9wURL::Parse(StrRef(url), &state, &query, 0);
    return EffectOfParsed(isPost, action, url, query.GetVar("pw") != nullptr);
}

q9wOrigin::Effect q9wOrigin::EffectOfParsed(int isPost, int action, const char *url,
                                            int asksLogin)
{
    if (isPost || asksLogin)
        return Changes;
    if (q9wUrlCommand::InRequest(action, url)) {
        // A command the view would refuse unsplit runs nothing.
        std::vector<std::string> words;
        if (!CommandWords(url, words))
            return Shows;
        return q9wUrlCommand::IsReadOnly(words) ? Shows : Changes;
    }
    return (Effect)ActionRowOf(NormalAction(action)).effect;
}

q9wOrigin::Effect q9wOrigin::EffectOfAddress(const StrPtr &address)
{
    Address a(address);
    return EffectOfParsed(0, a.action, address.Text(), a.query.GetVar("pw") != nullptr);
}

int q9wOrigin::IsStateChanging(int isPost, int action)
{
    return EffectOfParsed(isPost, action, "", 0) != Shows;
}

void q9wOrigin::Describe(const StrPtr &address, StrBuf &out)
{
    Address a(address);
    std::vector<std::string> words;
    if (q9wUrlCommand::InRequest(a.action, address.Text())) {
        out << ActionTitle(Ac::RunQ9Command);
        if (CommandWords(address.Text(), words)) {
            out << ": ";
            AppendWords(out, words);
        }
        return;
    }
    // An address that asks for the login again logs its session out.
    if (a.query.GetVar("pw")) {
        out << ActionTitle(Ac::Logout);
        return;
    }
    const char *title = ActionTitle(a.action);
    if (!strcmp(title, ActionTitle(-1)))
        out << "Action " << a.action;
    else
        out << title;
    std::string object = a.Path();
    if (IsSpecAction((unsigned)a.action))
        object = Leaf(object);
    if (!object.empty())
        out << ": " << object.c_str();
}

void q9wOrigin::ObjectPage(const StrPtr &address, int keepHigh, StrBuf &out)
{
    Address a(address);
    std::string path;
    int action = Ac::DepotTree;
    std::vector<std::string> words;
    if (q9wUrlCommand::InRequest(a.action, address.Text())) {
        CommandWords(address.Text(), words);
        ObjectOfCommand(words, path, action);
    } else {
        ObjectOfAction(a.action, a.Path(), path, action);
    }
    // The state block of the address, when it has one; the object path
    // as a state link writes it.
    StrBuf raw, objectPath(path.c_str());
    if (a.state.Count()) {
        q9wURL::MakeStatePath(raw, &a.state, 0, &objectPath, nullptr, nullptr, 0);
    } else {
        if (path.compare(0, 2, "//"))
            raw << "/";
        AppendPathValue(raw, objectPath);
    }
    q9wURL::MakeStateURL(out, raw, action, nullptr, keepHigh);
}

int q9wOrigin::Names(const StrPtr &source, int isReferer, const StrPtr &host, int https)
{
    const char *scheme = https ? "https://" : "http://";
    const char *p = source.Text(), *end = source.End();
    if (!StartsWithFolded(p, end, scheme))
        return 0;
    p += strlen(scheme);
    const char *stop = p;
    while (stop < end && *stop != '/' && *stop != '?' && *stop != '#')
        ++stop;
    if (stop < end && !isReferer)
        return 0;
    Span authority = {p, stop};
    if (memchr(authority.p, '@', authority.Length()))
        return 0;
    int defaultPort = https ? 443 : 80;
    Span sourceHost, ownHost;
    int sourcePort, ownPort;
    if (!SplitAuthority(authority, sourceHost, sourcePort, defaultPort) ||
        !SplitAuthority({host.Text(), host.End()}, ownHost, ownPort, defaultPort))
        return 0;
    return SameHostText(sourceHost, ownHost) && sourcePort == ownPort;
}

int q9wOrigin::SameOrigin(q9wRequest *r)
{
    if (StrPtr *origin = r->web->GetVar("origin"))
        return Names(*origin, 0, r->host, r->https);
    if (StrPtr *referer = r->web->GetVar("referer"))
        return Names(*referer, 1, r->host, r->https);
    return 0;
}

q9wOrigin::RefusalPage q9wOrigin::refusalPage = nullptr;

q9wOrigin::Effect q9wOrigin::EffectOfRequest(q9wRequest *r, int isPost)
{
    return EffectOfParsed(isPost, r->action, r->url.Text(), r->query.GetVar("pw") != nullptr);
}

int q9wOrigin::Check(q9wRequest *r)
{
    if (EffectOfRequest(r, r->IsPost()) == Shows || SameOrigin(r))
        return 1;
    Refuse(r);
    return 0;
}

void q9wOrigin::Refuse(q9wRequest *r)
{
    int keepHigh = r->unicode;
    q9wStrBuf text;
    text.HtmlEscape(StrRef(kRefusal), keepHigh, 0);
    text << "<p>";
    StrBuf own(r->https ? "https://" : "http://");
    own << r->host;
    if (r->IsPost() || r->url.Text()[0] != '/') {
        text.HtmlEscape(StrRef(kSendAgain), keepHigh, 0);
    } else if (EffectOfRequest(r, 0) == ShowsForm) {
        // The same address on this server's own scheme and host (as the
        // request checked them): a link that leads nowhere else.
        StrBuf address(own);
        address << r->url;
        text.HtmlEscape(StrRef(kFollowLink), keepHigh, 0);
        text << "<br>";
        AppendLink(text, address, keepHigh);
    } else {
        // A change: said in words, and never linked to.
        StrBuf operation, page(own);
        Describe(r->url, operation);
        text.HtmlEscape(StrRef(kAsksFor), keepHigh, 0);
        text << "<b>";
        text.HtmlEscape(operation, keepHigh, 0);
        text << "</b><p>";
        text.HtmlEscape(StrRef(kObjectPage), keepHigh, 0);
        text << "<br>";
        StrBuf link;
        ObjectPage(r->url, keepHigh, link);
        page << link;
        AppendLink(text, page, keepHigh);
    }
    if (refusalPage)
        refusalPage(r, text);
}

void q9wOrigin::InstallRefusalPage(RefusalPage page) { refusalPage = page; }

void q9wOrigin::ReturnAddress(const StrPtr &address, StrBuf &out)
{
    StrBuf requested;
    RequestedAddress(address, requested);
    if (EffectOfAddress(requested) != Changes) {
        out.Set(requested);
        return;
    }
    StrBuf page;
    ObjectPage(requested, 0, page);
    q9wStrBuf named;
    named.UrlEncode(requested, 0);
    page << "&nr=" << named;
    RequestedAddress(page, out);
}

int q9wOrigin::LoginReturn(q9wRequest *r, std::string &address)
{
    std::string own = std::string(r->https ? "https://" : "http://") + r->host.Text();
    if (address.compare(0, own.size(), own) || address.size() == own.size() ||
        address[own.size()] != '/')
        return 0;
    StrBuf back;
    ReturnAddress(StrRef(address.c_str() + own.size()), back);
    address = own + back.Text();
    return 1;
}

int q9wOrigin::NotRun(q9wRequest *r, StrBuf &operation)
{
    const StrPtr *named = r->query.GetVar("nr");
    if (!named || named->Text()[0] != '/' || EffectOfAddress(*named) != Changes)
        return 0;
    Describe(*named, operation);
    return 1;
}
