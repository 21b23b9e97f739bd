/*
 * Builds the popup menus whose items lead to action URLs. For each item, ChooseTarget turns an
 * action code and the request's current path into an object and extra arguments, q9wMenuUrls makes
 * the URL from them, and UrlItem passes it to q9wMenuHtml under the action's position in its
 * group. The public writers differ in where they get their entries: a single code, a fixed
 * sequence, a list table or a whole action group. A menu shares one q9wMenuUrls between its items,
 * so the starts of the URLs and the link of a repeated object are made once.
 */
#include "web/chrome/q9wmenuhtml.h"
#include "web/chrome/popupmenus.h"

#include <cstring>
#include <initializer_list>

#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actiontexts.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// The parts of an action URL: the object (none when hasObject is 0),
// whether the URL is absolute, the action it is made for and its extra
// arguments.
struct MenuTarget {
    // Both references point at scratch members of q9wMenuUrls, so a target is valid until the next
    // URL is made from the same object.
    StrBuf &object;
    StrBufDict &args;
    int hasObject = 1;
    // Selects which start goes before the object: scheme and host when set, the page's base URL
    // otherwise.
    int absolute = 0;
    // The code written into the URL. It can differ from the code that selected the object, as with
    // AddJobToChangelist, whose URL opens ViewJobs.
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

// In the depot tree context the path is the current folder, in other contexts the current file.
const StrPtr &ContextPath(q9wRequest *r)
{
    return r->ContextAction() == Ac::DepotTree ? r->folder : r->file;
}

// The leaf, or value when the leaf is empty and value is given.
void LeafOr(q9wRequest *r, const StrPtr *value, StrBuf &out)
{
    // With an empty leaf and a null value the result is the empty leaf, so out is overwritten in
    // every case.
    if (!r->leafName.Length() && value)
        out.Set(*value);
    else
        out.Set(r->leafName);
}

// bv and sr: the page's query arguments of those names, or null.
void ChooseTarget(int ac, q9wRequest *r, const q9wStateLinks &links, const StrPtr *bv,
                  const StrPtr *sr, MenuTarget &t)
{
    // The order of the branches below matters: the ones that need bv or sr come before the one
    // that handles the same codes without them.
    const StrBuf &leaf = r->leafName;
    t.urlAction = ac;
    // Only the choice of object changes here, since urlAction already holds the original code.
    // With an empty leaf and sr=1234, an ordinary page gets the relative object "1234"; a page
    // whose own action is SyncToChangelist or RunSync keeps ViewChangelist and gets an absolute
    // link with no path, followed by 1234.
    if (ac == Ac::ViewChangelist &&
        !(r->action == Ac::SyncToChangelist || r->action == Ac::RunSync))
        ac = Ac::DescribeChangelist;
    if (ac == Ac::SyncToHeadRevisions) {
        // An empty leaf stands for the whole folder here, so it becomes "..." and the URL still
        // has an object.
        t.object.Set(leaf.Length() ? leaf.Text() : "...");
    } else if (ac == Ac::ViewChangelist) {
        if (!leaf.Length() && sr) {
            NoPathLink(links, *sr, t.object);
            t.absolute = 1;
        } else {
            t.object.Set(leaf);
        }
    } else if (IsOneOf(ac, {Ac::DescribeChangelist, Ac::ChangelistAddJobsForm, Ac::FixJobsPost})) {
        LeafOr(r, sr, t.object);
    } else if (IsOneOf(ac, {Ac::ViewBranchSpec, Ac::EditBranchSpec, Ac::CompareBranchedFiles,
                            Ac::DeleteBranchSpec}) &&
               bv) {
        // The spec name comes from the page's bv argument, which wins over the leaf. When bv is
        // null, the four branch codes fall through to the branch that uses the leaf.
        NoPathLink(links, *bv, t.object);
        t.absolute = 1;
    } else if (IsOneOf(ac, {Ac::ViewLabelSpec, Ac::AddReplaceFiles, Ac::UseLabelAsTemplate,
                            Ac::EditLabelSpec, Ac::ViewFilesInLabel, Ac::DeleteLabelSpec,
                            Ac::ViewFilesInLabelAsText}) &&
               sr) {
        // The label codes follow the same rule with sr: the argument wins over the leaf, and a
        // null sr leads to the leaf branch below.
        NoPathLink(links, *sr, t.object);
        t.absolute = 1;
    } else if (IsOneOf(ac, {Ac::ViewBranchSpec, Ac::EditBranchSpec, Ac::CompareBranchedFiles,
                            Ac::DeleteBranchSpec, Ac::ViewLabelSpec, Ac::AddReplaceFiles,
                            Ac::UseLabelAsTemplate, Ac::EditLabelSpec, Ac::ViewFilesInLabel,
                            Ac::DeleteLabelSpec, Ac::ViewFilesInLabelAsText})) {
        // Reached when the page has no bv or sr for the code; the leaf itself names the spec,
        // relative to the page's base URL.
        t.object.Set(leaf);
    } else if (IsOneOf(ac, {Ac::EditClient, Ac::CreateLabelSpec, Ac::CreateBranchSpec,
                            Ac::CreateJob})) {
        links.Path(t.object, {{"path", nullptr}});
        t.absolute = 1;
    } else if (IsOneOf(ac, {Ac::ViewLabels, Ac::ServerInfo, Ac::Settings, Ac::ViewBranches,
                            Ac::RunQ9Command})) {
        // These pages don't depend on the current object, so the path is reset to the root.
        links.Path(t.object, {{"path", "/"}});
        t.absolute = 1;
    } else if (ac == Ac::DepotTree) {
        links.Path(t.object, {{"cdf", nullptr}, {"path", r->folder.Text()}});
        t.absolute = 1;
    } else if (IsOneOf(ac, {Ac::SyncWorkspaceToLabel, Ac::SyncToChangelist,
                            Ac::IntegrateUsingBranchSpec, Ac::SyncToChangelistOnly})) {
        PathLink(links, r->folder, t.object);
        t.absolute = 1;
        StrBuf value;
        // The leaf wins; the page's own bv (for the integration) or sr (for the syncs) fills in
        // when the leaf is empty.
        LeafOr(r, ac == Ac::IntegrateUsingBranchSpec ? bv : sr, value);
        // Replaces the value with the leaf on both sides of a comma: leaf 1234 gives "1234,1234".
        // The page's sr plays no part in this case.
        if (ac == Ac::SyncToChangelistOnly) {
            value.Set(leaf);
            value << "," << leaf;
        }
        // Having an argument also sends AppendUrl down its general path, because the shared object
        // link covers URLs without arguments.
        t.args.SetVar(ac == Ac::IntegrateUsingBranchSpec ? "bv" : "sr", value);
    } else if (ac == Ac::ViewLabelsInPath) {
        PathLink(links, ContextPath(r), t.object);
        t.absolute = 1;
    } else if (ac == Ac::AddJobToPendingChangelist) {
        // A leaf of "..." is no object and is left out of the path, while jb is set from the leaf
        // in either case.
        t.hasObject = leaf != "...";
        t.object.Set(leaf);
        t.args.SetVar("jb", leaf);
    } else if (IsOneOf(ac, {Ac::AddJobToSubmittedChangelist, Ac::AddJobToChangelist,
                            Ac::ViewSubmittedChangelists, Ac::FileSubmittedChangelists,
                            Ac::ViewJobs})) {
        PathLink(links, ContextPath(r), t.object);
        t.absolute = 1;
        // Job lists get 25 and changelist lists 50. The test uses ac, so AddJobToChangelist counts
        // as a job list before its URL code is switched below.
        t.args.SetVar("mx", ac == Ac::ViewJobs || ac == Ac::AddJobToChangelist ? "25" : "50");
        if (ac == Ac::AddJobToSubmittedChangelist)
            t.args.SetVar("jb", leaf);
        // The URL opens the job list and carries the changelist in sr, so the page that opens
        // knows which changelist the job is for. In mode 2 UrlItem cuts the URL right after
        // "&sr=", which makes room for the clicked changelist.
        if (ac == Ac::AddJobToChangelist) {
            StrBuf value;
            LeafOr(r, sr, value);
            t.args.SetVar("sr", value);
            t.urlAction = Ac::ViewJobs;
        }
    } else {
        // The fallback for codes not named above: an empty leaf or "..." gives a URL with no
        // object.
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
// SubmittedItem repeats this name and group as literals, so the two places have to change
// together.
const MenuKind kSubmitted = {"subchg", GroupChangelist};
const MenuKind kJob = {"job", GroupJob};
const MenuKind kClient = {"client", GroupClient};
const MenuKind kLabel = {"label", GroupLabel};

// One URL item of a menu into h: the action's position in the group is
// its bit. cutAfter (may be null): in mode 2 the URL ends after it.
void UrlItem(q9wHtml &h, q9wRequest *r, const q9wMenuUrls &urls, const char *menu, int group,
             int ac, int urlAc, int mode, const char *cutAfter)
{
    // A negative position means that the group doesn't hold the action; the item is then skipped,
    // and the position is not used as an index.
    int position = ActionPosition(group, ac);
    if (position < 0)
        return;
    const ActionEntry &entry = ActionCodeTable[group].entries[position];
    StrBuf url;
    urls.Url(urlAc, url);
    // Mode 2 appends the clicked object, so the value already in the URL has to go: a URL ending
    // in &sr=1234 and a double quote becomes one ending in &sr=. The closing quote that Url wrote
    // is cut off with the value. A URL without the marker stays whole, quote included.
    if (mode == 2 && cutAfter) {
        const char *at = strstr(url.Text(), cutAfter);
        if (at)
            url.TruncateTo((int)(at - url.Text()) + (int)strlen(cutAfter));
    }
    // WriteItem passes a fresh q9wHtml whose request it hasn't set, and the item call below takes
    // no request, so it is set here.
    h.request = r;
    // The item is written under ac, even where its URL was made for urlAc; position and title
    // belong to ac as well.
    q9wMenuHtml(h).UrlItem(menu, position, ac, url.Text(), entry.title,
                           strstr(entry.menuText, "...") != nullptr, nullptr, 0, mode);
}

// A separator item with its bit value, tested under actionCode.
void Separator(q9wHtml &h, const char *menu, int actionCode, int bit)
{
    // The flag has to be raised before Item, which gets a null label and so writes the rule
    // instead of an entry.
    h.separatorPending = 1;
    q9wMenuHtml(h).Item(menu, actionCode, nullptr, bit);
}

void SubmittedItem(q9wHtml &h, q9wRequest *r, const q9wMenuUrls &urls, int ac, int mode)
{
    // Outside the depot tree the submitted list is that of one file, so the URL takes the file
    // code while position and title stay those of ViewSubmittedChangelists.
    int urlAc = ac == Ac::ViewSubmittedChangelists && r->ContextAction() != Ac::DepotTree
                    ? Ac::FileSubmittedChangelists
                    : ac;
    UrlItem(h, r, urls, "subchg", GroupChangelist, ac, urlAc, mode, "&sr=");
}

void WriteItem(const MenuKind &kind, int ac, q9wRequest *r, int mode)
{
    q9wHtml h(1);
    // Makes the shared URL parts for one item. Code that writes several items should make one
    // q9wMenuUrls and call UrlItem or SubmittedItem directly, as the menu writers below do.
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
    // A request without a connection and a server that reports no "server2" both count as level 0,
    // so tests for a minimum level fail for them.
    const StrPtr *level = r->api ? r->api->GetProtocol("server2") : nullptr;
    return level ? level->Atoi() : 0;
}

// The value is read as a set of letters, and case matters. A state without the variable has none
// of them.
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
    // The mode of WriteBranchMenuItem and its siblings; separators leave it 0.
    int mode;
    // Read for separators only. An item takes its bit from its position in the group.
    int bit;
    int notViewer;
};

struct ListMenu {
    const MenuKind *kind;
    // The action code that the menu's separators are tested under.
    int separatorAction;
    // Points into one of the constant tables below and owns nothing.
    const ListEntry *entries;
    int count;
};

// The order of a table is the order on screen. Modes 1 and 2 put the clicked row's object into the
// URL; mode 2 suits the targets that carry it as an argument, here sr.
const ListEntry kSubchgList[] = {{Ac::ViewChangelist, 1, 0, 0},
                                 {Ac::EditChangelist, 1, 0, 0},
                                 {0, 0, 32, 0},
                                 {Ac::AddJobToChangelist, 2, 0, 0},
                                 {Ac::SyncToChangelist, 2, 0, 0}};
const ListEntry kBranchList[] = {
    {Ac::ViewBranchSpec, 1, 0, 0},           {Ac::EditBranchSpec, 1, 0, 0},
    {Ac::DeleteBranchSpec, 1, 0, 0},         {0, 0, 128, 1},
    {Ac::IntegrateUsingBranchSpec, 2, 0, 0}, {Ac::CompareBranchedFiles, 1, 0, 0}};
const ListEntry kLabelList[] = {{Ac::ViewLabelSpec, 1, 0, 0},
                                {Ac::EditLabelSpec, 1, 0, 0},
                                {Ac::DeleteLabelSpec, 1, 0, 0},
                                {Ac::UseLabelAsTemplate, 1, 0, 0},
                                {0, 0, 1024, 0},
                                {Ac::ViewFilesInLabel, 1, 0, 0},
                                {Ac::ViewFilesInLabelAsText, 1, 0, 0},
                                {Ac::AddReplaceFiles, 1, 0, 0},
                                {Ac::SyncWorkspaceToLabel, 2, 0, 0}};
// EditClient has mode 0, unlike the other items of these tables: ChooseTarget gives it a link with
// no path, and the clicked row doesn't enter its URL.
const ListEntry kClientList[] = {{Ac::ViewClient, 1, 0, 0},
                                 {Ac::EditClient, 0, 0, 0},
                                 {0, 0, 8, 0},
                                 {Ac::SwitchToClient, 1, 0, 0}};
// Both separators are left out in viewer mode.
const ListEntry kJobList[] = {{Ac::ViewJob, 1, 0, 0},
                              {Ac::EditJob, 1, 0, 0},
                              {Ac::DeleteJob, 1, 0, 0},
                              {0, 0, 512, 1},
                              {Ac::AddJobToPendingChangelist, 2, 0, 0},
                              {Ac::AddJobToSubmittedChangelist, 2, 0, 0},
                              {0, 0, 1024, 1},
                              {Ac::ViewFixesForJob, 1, 0, 0},
                              {Ac::ViewFieldDescriptions, 1, 0, 0}};

// The array's size is deduced from the table, so count follows when entries are added or removed.
template <size_t N> ListMenu List(const MenuKind *kind, int separatorAction, const ListEntry (&e)[N])
{
    return {kind, separatorAction, e, (int)N};
}

// Whether a list or Actions menu offers the entry at all.
bool Offers(q9wRequest *r, int code)
{
    // Level 23 is the lowest that passes. WriteSubmittedChangeMenu doesn't call Offers and makes
    // the same test itself, so a new limit has to go into both.
    if (code == Ac::EditChangelist)
        return ServerLevel(r) > 22;
    if (code == Ac::ViewFilesInLabelAsText)
        return StateHas(r, "X", 'l');
    return true;
}

// The separators of the Actions popups: after which entry, and their bits.
struct PopupSeparator {
    int group;
    // An action code, not a position.
    int after;
    int bit;
};

const PopupSeparator kPopupSeparators[] = {
    {GroupBranch, Ac::ViewBranches, 128},
    {GroupBranch, Ac::DeleteBranchSpec, 256},
    {GroupLabel, Ac::ViewLabels, 1024},
    {GroupLabel, Ac::UseLabelAsTemplate, 2048},
    {GroupJob, Ac::ViewJobs, 512},
    {GroupJob, Ac::DeleteJob, 1024},
    {GroupJob, Ac::AddJobToSubmittedChangelist, 2048},
};

} // namespace

namespace {

// text with its blanks escaped: a menu target is one address in every
// place it is written.
void AppendWithoutBlanks(StrBuf &out, const StrPtr &text)
{
    // Most of the work is avoided for text without a blank, which is appended as it is.
    if (!strchr(text.Text(), ' ')) {
        out << text;
        return;
    }
    q9wStrBuf escaped;
    escaped.EscapeBlanks(text);
    out << escaped;
}

} // namespace

// The order of the members matters: ownLinks is declared before links, which binds to it when no
// shared links are given. Shared links, the request and its query arguments are held by reference
// or pointer, so they must outlive this object.
q9wMenuUrls::q9wMenuUrls(q9wRequest *r, const q9wStateLinks *shared)
    : request(r), ownLinks(shared ? nullptr : new q9wStateLinks(r)),
      links(shared ? *shared : *ownLinks), keepHigh(r->browserKind == 2 ? 0 : r->unicode),
      bv(r->query.GetVar("bv")), sr(r->query.GetVar("sr"))
{
    // The absolute start ends with the host, because the links that ChooseTarget marks as absolute
    // bring their own path.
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
    // The dictionary is kept from URL to URL; without this, the mx or sr of the previous action
    // would show up in the next one. Since this const method writes to shared scratch members, one
    // object can't serve two threads at once.
    args.ClearVars();
    MenuTarget t = {object, args};
    ChooseTarget(ac, request, links, bv, sr, t);
    // FilesMatching and OpenHeadRevisionInBrowser go through MakeActionURL even when they have an
    // object and no arguments.
    if (t.hasObject && !args.Count() && t.urlAction != Ac::FilesMatching &&
        t.urlAction != Ac::OpenHeadRevisionInBrowser) {
        // The object alone and the action: the object's link, which the
        // entries of a menu mostly share, is made once for each object.
        if (!objectLinkMade || !(objectLinkOf == t.object)) {
            // The key is the object's text alone. Whether the URL is absolute needn't be part of
            // it, because the start is written outside the cached link, and keepHigh is fixed for
            // the life of this object. The objectLinkMade flag is needed for a first object that
            // is empty: it would equal the still empty objectLinkOf and pass for a link already
            // made.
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
    // The general path, for URLs with arguments or without an object; a null object tells
    // MakeActionURL that there is none.
    pathPart.Clear();
    q9wURL::MakeActionURL(pathPart, t.hasObject ? t.object.Text() : nullptr, t.urlAction, &t.args,
                          keepHigh);
    out << (t.absolute ? absoluteStart : relativeStart);
    AppendWithoutBlanks(out, pathPart);
}

void q9wMenuUrls::Url(int ac, StrBuf &out) const
{
    // Previous content of out is dropped, so one buffer can be reused for URL after URL.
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

// Sets up the shared parts for this one URL; for several URLs of a page, keep one q9wMenuUrls.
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
    // Every item here has mode 0, since the page shows one changelist and the URLs already name
    // it; no clicked row has to be filled in.
    SubmittedItem(h, request, urls, Ac::ViewSubmittedChangelists, 0);
    Separator(h, "subchg", Ac::AsPendingChangelists, 32);
    SubmittedItem(h, request, urls, Ac::ViewChangelist, 0);
    // The null tests come first because the comparison reads both the owner and the connection.
    // All conditions must hold: the connected user owns the changelist and the server level is at
    // least 23.
    if (changeOwner && request->api && request->api->GetUser() == StrRef(changeOwner) &&
        ServerLevel(request) > 22)
        SubmittedItem(h, request, urls, Ac::EditChangelist, 0);
    Separator(h, "subchg", Ac::AsPendingChangelists, 64);
    SubmittedItem(h, request, urls, Ac::AddJobToChangelist, 0);
    SubmittedItem(h, request, urls, Ac::SyncToChangelist, 0);
    q9wMenuHtml(h).End();
    request->WriteOrCapture(h);
}

void WriteListMenu(q9wRequest *request, int tabCode)
{
    // Has no values until a branch below assigns it; the final else returns before it is read and
    // before anything is written.
    ListMenu menu;
    if (tabCode == Ac::ViewSubmittedChangelists || tabCode == Ac::FileSubmittedChangelists ||
        tabCode == Ac::AddJobToSubmittedChangelist)
        menu = List(&kSubmitted, Ac::AsPendingChangelists, kSubchgList);
    else if (tabCode == Ac::ViewBranches)
        menu = List(&kBranch, Ac::ViewBranches, kBranchList);
    else if (tabCode == Ac::ViewLabels || tabCode == Ac::ViewLabelsInPath)
        menu = List(&kLabel, Ac::ViewLabels, kLabelList);
    else if (tabCode == Ac::ViewClients)
        menu = List(&kClient, Ac::ViewClients, kClientList);
    else if (tabCode == Ac::ViewJobs)
        menu = List(&kJob, Ac::ViewJobs, kJobList);
    else
        return;
    q9wHtml h(1);
    q9wMenuUrls urls(request);
    StrBuf id("menu_");
    id << menu.kind->name;
    q9wMenuHtml(h).Start(request, id.Text());
    for (int i = 0; i < menu.count; ++i) {
        const ListEntry &e = menu.entries[i];
        // Code 0 marks a separator. It is written unless notViewer is set and the request is in
        // viewer mode.
        if (!e.code) {
            if (!e.notViewer || !request->viewerMode)
                Separator(h, menu.kind->name, menu.separatorAction, e.bit);
        } else if (Offers(request, e.code)) {
            // Changelist items go through SubmittedItem for its switch to the file code and its
            // "&sr=" cut; of the other groups, the job group alone needs a cut, after "&jb=".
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
    // The temporary q9wMenuUrls lives until the call returns, which is as long as the other
    // overload needs it.
    ActionsPopup(out, request, q9wMenuUrls(request), group, menu);
}

void ActionsPopup(q9wHtml &out, q9wRequest *request, const q9wMenuUrls &urls, int group,
                  const char *menu)
{
    // Checked before group is used as an index into ActionCodeTable; an unknown group leaves out
    // untouched.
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
        // Runs whether or not the entry was written, so a separator stays when the entry before it
        // is left out. It is tested under the code of the group's first entry.
        for (const PopupSeparator &s : kPopupSeparators)
            if (s.group == group && s.after == code)
                Separator(out, menu, g.entries[0].code, s.bit);
    }
    q9wMenuHtml(out).End();
}
