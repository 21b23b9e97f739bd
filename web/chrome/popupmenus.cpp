#include "web/chrome/q9wmenuhtml.h"
#include "web/chrome/popupmenus.h"

#include <cstring>
#include <initializer_list>

#include "web/server/actiontexts.h"
#include "web/framework/q9whtml.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// The parts of an action URL: the object (none when hasObject is 0),
// whether the URL is absolute, the action it is made for and its extra
// arguments.
struct MenuTarget {
    StrBuf &object;
    StrBufDict &args;
    int hasObject = 1;
    int absolute = 0;
    int urlAction = 0;
};

bool IsOneOf(int ac, std::initializer_list<int> codes)
{
    for (int code : codes)
        if (ac == code)
            return true;
    return false;
}

// The state link with no object path, followed by value.
void NoPathLink(const q9wStateLinks &links, const StrPtr &value, StrBuf &out)
{
    links.Path(out, {{"path", nullptr}});
    out << value;
}

void PathLink(const q9wStateLinks &links, const StrPtr &path, StrBuf &out)
{
    links.Path(out, {{"path", path.Text()}});
}

const StrPtr &ContextPath(q9wRequest *r)
{
    return r->ContextAction() == 83 ? r->folder : r->file;
}

// The leaf, or value when the leaf is empty and value is given.
void LeafOr(q9wRequest *r, const StrPtr *value, StrBuf &out)
{
    if (!r->leafName.Length() && value)
        out.Set(*value);
    else
        out.Set(r->leafName);
}

// bv and sr: the page's query arguments of those names, or null.
void ChooseTarget(int ac, q9wRequest *r, const q9wStateLinks &links, const StrPtr *bv,
                  const StrPtr *sr, MenuTarget &t)
{
    const StrBuf &leaf = r->leafName;
    t.urlAction = ac;
    if (ac == 10 && !(r->action == 134 || r->action == 86))
        ac = 133;
    if (ac == 1) {
        t.object.Set(leaf.Length() ? leaf.Text() : "...");
    } else if (ac == 10) {
        if (!leaf.Length() && sr) {
            NoPathLink(links, *sr, t.object);
            t.absolute = 1;
        } else {
            t.object.Set(leaf);
        }
    } else if (IsOneOf(ac, {133, 153, 154})) {
        LeafOr(r, sr, t.object);
    } else if (IsOneOf(ac, {14, 121, 126, 138}) && bv) {
        NoPathLink(links, *bv, t.object);
        t.absolute = 1;
    } else if (IsOneOf(ac, {16, 113, 116, 117, 118, 137, 184}) && sr) {
        NoPathLink(links, *sr, t.object);
        t.absolute = 1;
    } else if (IsOneOf(ac, {14, 121, 126, 138, 16, 113, 116, 117, 118, 137, 184})) {
        t.object.Set(leaf);
    } else if (IsOneOf(ac, {75, 115, 123, 128})) {
        links.Path(t.object, {{"path", nullptr}});
        t.absolute = 1;
    } else if (IsOneOf(ac, {77, 78, 79, 82, 162})) {
        links.Path(t.object, {{"path", "/"}});
        t.absolute = 1;
    } else if (ac == 83) {
        links.Path(t.object, {{"cdf", nullptr}, {"path", r->folder.Text()}});
        t.absolute = 1;
    } else if (IsOneOf(ac, {114, 134, 124, 132})) {
        PathLink(links, r->folder, t.object);
        t.absolute = 1;
        StrBuf value;
        LeafOr(r, ac == 124 ? bv : sr, value);
        if (ac == 132) {
            value.Set(leaf);
            value << "," << leaf;
        }
        t.args.SetVar(ac == 124 ? "bv" : "sr", value);
    } else if (ac == 127) {
        PathLink(links, ContextPath(r), t.object);
        t.absolute = 1;
    } else if (ac == 155) {
        t.hasObject = leaf != "...";
        t.object.Set(leaf);
        t.args.SetVar("jb", leaf);
    } else if (IsOneOf(ac, {156, 159, 43, 69, 107})) {
        PathLink(links, ContextPath(r), t.object);
        t.absolute = 1;
        t.args.SetVar("mx", ac == 107 || ac == 159 ? "25" : "50");
        if (ac == 156)
            t.args.SetVar("jb", leaf);
        if (ac == 159) {
            StrBuf value;
            LeafOr(r, sr, value);
            t.args.SetVar("sr", value);
            t.urlAction = 107;
        }
    } else {
        t.hasObject = leaf.Length() && leaf != "...";
        t.object.Set(leaf);
    }
}

// The menu of each writer: its name and group.
struct MenuKind {
    const char *name;
    int group;
};

const MenuKind kBranch = {"branch", GroupBranch};
const MenuKind kSubmitted = {"subchg", GroupChangelist};
const MenuKind kJob = {"job", GroupJob};
const MenuKind kClient = {"client", GroupClient};
const MenuKind kLabel = {"label", GroupLabel};

// One URL item of a menu into h: the action's position in the group is
// its bit. cutAfter (may be null): in mode 2 the URL ends after it.
void UrlItem(q9wHtml &h, q9wRequest *r, const q9wMenuUrls &urls, const char *menu, int group,
             int ac, int urlAc, int mode, const char *cutAfter)
{
    int position = ActionPosition(group, ac);
    if (position < 0)
        return;
    const ActionEntry &entry = ActionCodeTable[group].entries[position];
    StrBuf url;
    urls.Url(urlAc, url);
    if (mode == 2 && cutAfter) {
        const char *at = strstr(url.Text(), cutAfter);
        if (at)
            url.TruncateTo((int)(at - url.Text()) + (int)strlen(cutAfter));
    }
    h.request = r;
    q9wMenuHtml(h).UrlItem(menu, position, ac, url.Text(), entry.title,
                           strstr(entry.menuText, "...") != nullptr, nullptr, 0, mode);
}

// A separator item with its bit value, tested under actionCode.
void Separator(q9wHtml &h, const char *menu, int actionCode, int bit)
{
    h.separatorPending = 1;
    q9wMenuHtml(h).Item(menu, actionCode, nullptr, bit);
}

void SubmittedItem(q9wHtml &h, q9wRequest *r, const q9wMenuUrls &urls, int ac, int mode)
{
    int urlAc = ac == 43 && r->ContextAction() != 83 ? 69 : ac;
    UrlItem(h, r, urls, "subchg", GroupChangelist, ac, urlAc, mode, "&sr=");
}

void WriteItem(const MenuKind &kind, int ac, q9wRequest *r, int mode)
{
    q9wHtml h(1);
    q9wMenuUrls urls(r);
    if (kind.group == GroupChangelist)
        SubmittedItem(h, r, urls, ac, mode);
    else
        UrlItem(h, r, urls, kind.name, kind.group, ac, ac, mode,
                kind.group == GroupJob ? "&jb=" : nullptr);
    r->WriteOrCapture(h);
}

int ServerLevel(q9wRequest *r)
{
    const StrPtr *level = r->api ? r->api->GetProtocol("server2") : nullptr;
    return level ? level->Atoi() : 0;
}

bool StateHas(q9wRequest *r, const char *name, char letter)
{
    StrPtr *value = r->state.GetVar(name);
    return value && strchr(value->Text(), letter);
}

// One entry of a list menu: an item (code, mode) or, with code 0, a
// separator of the given bit (written outside viewer mode only when
// notViewer is set).
struct ListEntry {
    int code;
    int mode;
    int bit;
    int notViewer;
};

struct ListMenu {
    const MenuKind *kind;
    int separatorAction;
    const ListEntry *entries;
    int count;
};

const ListEntry kSubchgList[] = {{10, 1, 0, 0}, {174, 1, 0, 0}, {0, 0, 32, 0}, {159, 2, 0, 0},
                                 {134, 2, 0, 0}};
const ListEntry kBranchList[] = {{14, 1, 0, 0}, {121, 1, 0, 0}, {138, 1, 0, 0},
                                 {0, 0, 128, 1}, {124, 2, 0, 0}, {126, 1, 0, 0}};
const ListEntry kLabelList[] = {{16, 1, 0, 0},  {117, 1, 0, 0}, {137, 1, 0, 0},
                                {116, 1, 0, 0}, {0, 0, 1024, 0}, {118, 1, 0, 0},
                                {184, 1, 0, 0}, {113, 1, 0, 0}, {114, 2, 0, 0}};
const ListEntry kClientList[] = {{15, 1, 0, 0}, {75, 0, 0, 0}, {0, 0, 8, 0}, {102, 1, 0, 0}};
const ListEntry kJobList[] = {{111, 1, 0, 0}, {108, 1, 0, 0}, {136, 1, 0, 0},
                              {0, 0, 512, 1}, {155, 2, 0, 0}, {156, 2, 0, 0},
                              {0, 0, 1024, 1}, {135, 1, 0, 0}, {130, 1, 0, 0}};

template <size_t N> ListMenu List(const MenuKind *kind, int separatorAction, const ListEntry (&e)[N])
{
    return {kind, separatorAction, e, (int)N};
}

// Whether a list or Actions menu offers the entry at all.
bool Offers(q9wRequest *r, int code)
{
    if (code == 174)
        return ServerLevel(r) > 22;
    if (code == 184)
        return StateHas(r, "X", 'l');
    return true;
}

// The separators of the Actions popups: after which entry, and their bits.
struct PopupSeparator {
    int group;
    int after;
    int bit;
};

const PopupSeparator kPopupSeparators[] = {
    {GroupBranch, 82, 128}, {GroupBranch, 138, 256}, {GroupLabel, 77, 1024},
    {GroupLabel, 116, 2048}, {GroupJob, 107, 512},   {GroupJob, 136, 1024},
    {GroupJob, 156, 2048},
};

} // namespace

namespace {

// text with its blanks escaped: a menu target is one address in every
// place it is written.
void AppendWithoutBlanks(StrBuf &out, const StrPtr &text)
{
    if (!strchr(text.Text(), ' ')) {
        out << text;
        return;
    }
    q9wStrBuf escaped;
    escaped.EscapeBlanks(text);
    out << escaped;
}

} // namespace

q9wMenuUrls::q9wMenuUrls(q9wRequest *r, const q9wStateLinks *shared)
    : request(r), ownLinks(shared ? nullptr : new q9wStateLinks(r)),
      links(shared ? *shared : *ownLinks), keepHigh(r->browserKind == 2 ? 0 : r->unicode),
      bv(r->query.GetVar("bv")), sr(r->query.GetVar("sr"))
{
    StrBuf start;
    start << (r->https ? "https://" : "http://") << r->host;
    AppendWithoutBlanks(absoluteStart, start);
    StrBuf base;
    q9wURL::AppendLink(base, r->baseUrl, keepHigh);
    AppendWithoutBlanks(relativeStart, base);
}

q9wMenuUrls::~q9wMenuUrls() = default;

void q9wMenuUrls::AppendUrl(int ac, StrBuf &out) const
{
    args.ClearVars();
    MenuTarget t = {object, args};
    ChooseTarget(ac, request, links, bv, sr, t);
    if (t.hasObject && !args.Count() && t.urlAction != 30 && t.urlAction != 98) {
        // The object alone and the action: the object's link, which the
        // entries of a menu mostly share, is made once for each object.
        if (!objectLinkMade || !(objectLinkOf == t.object)) {
            pathPart.Clear();
            q9wURL::AppendObjectLink(pathPart, t.object.Text(), keepHigh);
            objectLink.Clear();
            AppendWithoutBlanks(objectLink, pathPart);
            objectLinkOf.Set(t.object);
            objectLinkMade = true;
        }
        out << (t.absolute ? absoluteStart : relativeStart) << objectLink << "?ac=" << t.urlAction;
        return;
    }
    pathPart.Clear();
    q9wURL::MakeActionURL(pathPart, t.hasObject ? t.object.Text() : nullptr, t.urlAction, &t.args,
                          keepHigh);
    out << (t.absolute ? absoluteStart : relativeStart);
    AppendWithoutBlanks(out, pathPart);
}

void q9wMenuUrls::Url(int ac, StrBuf &out) const
{
    out.Clear();
    out.Extend('"');
    AppendUrl(ac, out);
    out << "\"";
}

void q9wMenuUrls::BareUrl(int ac, StrBuf &out) const
{
    out.Clear();
    AppendUrl(ac, out);
}

void ActionMenuUrl(int ac, StrBuf &out, q9wRequest *request) { q9wMenuUrls(request).Url(ac, out); }

void WriteBranchMenuItem(int ac, q9wRequest *request, int mode)
{
    WriteItem(kBranch, ac, request, mode);
}

void WriteSubmittedChangeMenuItem(int ac, q9wRequest *request, int mode)
{
    WriteItem(kSubmitted, ac, request, mode);
}

void WriteJobMenuItem(int ac, q9wRequest *request, int mode) { WriteItem(kJob, ac, request, mode); }

void WriteClientMenuItem(int ac, q9wRequest *request, int mode)
{
    WriteItem(kClient, ac, request, mode);
}

void WriteLabelMenuItem(int ac, q9wRequest *request, int mode)
{
    WriteItem(kLabel, ac, request, mode);
}

void WriteSubmittedChangeMenu(q9wRequest *request, const char *changeOwner)
{
    q9wHtml h(1);
    q9wMenuUrls urls(request);
    q9wMenuHtml(h).Start(request, "menu_subchg");
    SubmittedItem(h, request, urls, 43, 0);
    Separator(h, "subchg", 13, 32);
    SubmittedItem(h, request, urls, 10, 0);
    if (changeOwner && request->api && request->api->GetUser() == StrRef(changeOwner) &&
        ServerLevel(request) > 22)
        SubmittedItem(h, request, urls, 174, 0);
    Separator(h, "subchg", 13, 64);
    SubmittedItem(h, request, urls, 159, 0);
    SubmittedItem(h, request, urls, 134, 0);
    q9wMenuHtml(h).End();
    request->WriteOrCapture(h);
}

void WriteListMenu(q9wRequest *request, int tabCode)
{
    ListMenu menu;
    if (tabCode == 43 || tabCode == 69 || tabCode == 156)
        menu = List(&kSubmitted, 13, kSubchgList);
    else if (tabCode == 82)
        menu = List(&kBranch, 82, kBranchList);
    else if (tabCode == 77 || tabCode == 127)
        menu = List(&kLabel, 77, kLabelList);
    else if (tabCode == 80)
        menu = List(&kClient, 80, kClientList);
    else if (tabCode == 107)
        menu = List(&kJob, 107, kJobList);
    else
        return;
    q9wHtml h(1);
    q9wMenuUrls urls(request);
    StrBuf id("menu_");
    id << menu.kind->name;
    q9wMenuHtml(h).Start(request, id.Text());
    for (int i = 0; i < menu.count; ++i) {
        const ListEntry &e = menu.entries[i];
        if (!e.code) {
            if (!e.notViewer || !request->viewerMode)
                Separator(h, menu.kind->name, menu.separatorAction, e.bit);
        } else if (Offers(request, e.code)) {
            if (menu.kind->group == GroupChangelist)
                SubmittedItem(h, request, urls, e.code, e.mode);
            else
                UrlItem(h, request, urls, menu.kind->name, menu.kind->group, e.code, e.code,
                        e.mode, menu.kind->group == GroupJob ? "&jb=" : nullptr);
        }
    }
    q9wMenuHtml(h).End();
    request->WriteOrCapture(h);
}

void ActionsPopup(q9wHtml &out, q9wRequest *request, int group, const char *menu)
{
    ActionsPopup(out, request, q9wMenuUrls(request), group, menu);
}

void ActionsPopup(q9wHtml &out, q9wRequest *request, const q9wMenuUrls &urls, int group,
                  const char *menu)
{
    if (group < 0 || group >= ActionGroupCount)
        return;
    StrBuf id("menu_");
    id << menu;
    q9wMenuHtml(out).Start(request, id.Text());
    const ActionGroup &g = ActionCodeTable[group];
    for (int i = 0; i < g.count; ++i) {
        int code = g.entries[i].code;
        if (Offers(request, code))
            UrlItem(out, request, urls, menu, group, code, code, 0, nullptr);
        for (const PopupSeparator &s : kPopupSeparators)
            if (s.group == group && s.after == code)
                Separator(out, menu, g.entries[0].code, s.bit);
    }
    q9wMenuHtml(out).End();
}
