#include "web/chrome/q9wmenupane.h"

#include <cstring>

#include "client/clientapi.h"
#include "client/clientuser.h"
#include "support/strdict.h"
#include "web/chrome/q9wbuiltinmenus.h"
#include "web/server/actiontexts.h"
#include "web/chrome/menubuttons.h"
#include "web/chrome/menutemplate.h"
#include "web/chrome/popupmenus.h"
#include "web/framework/q9wfixedhtml.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wjs.h"
#include "web/framework/q9wview.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"
#include "web/server/web822.h"

namespace {

// Page sections (the state's "sho").
const int kShowTool = 16;
const int kShowTabs = 32;
const int kShowInfo = 128;

const int kMsie = 2;

// One tab of the bar, in the bar's order.
struct Tab {
    int number;
    char letter;       // 0: always shown (Settings)
    int byContext;     // 1: the context link, else the root link
    int folderAction;  // the action in folder context (or always)
    int fileAction;    // the action in file context
    const char *mx;    // the "mx" argument, or null
    const char *icon;
    const char *label;
};

const Tab kTabs[] = {
    {TabFiles, 'f', 1, Ac::DepotTree, Ac::RevisionHistory, nullptr, "/fileIcon", "Files"},
    {TabPending, 'p', 0, Ac::PendingChangelists, Ac::PendingChangelists, nullptr,
     "/pendingChangelistIcon", "Pending"},
    {TabSubmitted, 's', 1, Ac::ViewSubmittedChangelists, Ac::FileSubmittedChangelists, "50",
     "/submittedChangelistIcon", "Submitted"},
    {TabBranches, 'b', 0, Ac::ViewBranches, Ac::ViewBranches, nullptr, "/branchesIcon", "Branches"},
    {TabLabels, 'l', 1, Ac::ViewLabels, Ac::ViewLabels, nullptr, "/labelIcon", "Labels"},
    {TabClients, 'c', 0, Ac::ViewClients, Ac::ViewClients, nullptr, "/clientIcon", "Clients"},
    {TabUsers, 'u', 0, Ac::ViewUsers, Ac::ViewUsers, nullptr, "/userIcon", "Users"},
    {TabJobs, 'j', 1, Ac::ViewJobs, Ac::ViewJobs, "25", "/jobIcon", "Jobs"},
    {TabSettings, 0, 0, Ac::Settings, Ac::Settings, nullptr, "/settingsIcon", "Settings"},
};

const int kTabCount = sizeof kTabs / sizeof kTabs[0];

// A tab's cell linked to href.
void TabCell(q9wHtml &h, const Tab &t, const char *href, bool isActive, int size, bool textless,
             bool msie)
{
    h.Td(nullptr, nullptr, nullptr, nullptr, isActive ? "#EEEEEE" : nullptr, nullptr, nullptr, 1,
         isActive ? "actab" : "tabs");
    h.Anchor(href, nullptr, "tab");
    h.IconImg(t.icon, size, size, "", "absmiddle");
    if (!textless)
        h << t.label;
    h.AnchorEnd();
    if (!msie)
        h << "&nbsp;&nbsp;";
    h.TdEnd();
}

// Every tab's cell as most pages show it (icons of size 25 with their
// labels, not for the old browser), active or not, as the pieces before
// its link's address and after it.
struct TabCuts {
    int start = 0, cut = 0, end = 0;
};
TabCuts tabCuts[kTabCount][2];

void WriteTabPieces(q9wHtml &out)
{
    static const char kLink[] = "<a href=\"";
    for (int i = 0; i < kTabCount; ++i) {
        for (int active = 0; active < 2; ++active) {
            // The bar is written compact.
            q9wHtml cell(1);
            TabCell(cell, kTabs[i], "", active, 25, false, false);
            TabCuts &c = tabCuts[i][active];
            c.start = out.Length();
            c.cut =
                c.start + (int)(strstr(cell.Text(), kLink) - cell.Text()) + (int)sizeof kLink - 1;
            out << cell;
            c.end = out.Length();
        }
    }
}

q9wFixedHtml tabPieces(WriteTabPieces);

// The bar toggles: the state argument, its icons and tooltips with the
// bar hidden and shown.
struct Toggle {
    const char *name;
    const char *hiddenIcon;
    const char *hiddenTip;
    const char *shownIcon;
    const char *shownTip;
};

const Toggle kRecentToggle = {"ra", "/recentactivityIcon", "Show recent activity bar",
                              "/recentactivityOnIcon", "Hide recent activity bar"};
const Toggle kCommandToggle = {"rc", "/q9cmdIcon", "Show Q9 command bar", "/q9cmdOnIcon",
                               "Hide Q9 command bar"};
const Toggle kGoToggle = {"rg", "/goIcon", "Show go to bar", "/goOnIcon", "Hide go to bar"};

const Toggle *const kToggles[] = {&kRecentToggle, &kCommandToggle, &kGoToggle};

// A toggle's cell linked to href, with the icon of the bar hidden or
// shown.
void ToggleCell(q9wHtml &h, const Toggle &t, const char *href, bool hidden, int size)
{
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "25");
    h.Anchor(href);
    h.IconImg(hidden ? t.hiddenIcon : t.shownIcon, size, size, hidden ? t.hiddenTip : t.shownTip);
    h.AnchorEnd();
    h.TdEnd();
}

// Every toggle's cell with icons of size 25, the bar hidden or shown, in
// a plain or a compact page, as the pieces before its link's address and
// after it.
struct ToggleCuts {
    int start = 0, cut = 0, end = 0;
};
ToggleCuts toggleCuts[3][2][2];

void WriteTogglePieces(q9wHtml &out)
{
    static const char kLink[] = "<a href=\"";
    for (int i = 0; i < 3; ++i) {
        for (int hidden = 0; hidden < 2; ++hidden) {
            for (int compact = 0; compact < 2; ++compact) {
                q9wHtml cell(compact);
                ToggleCell(cell, *kToggles[i], "", hidden, 25);
                ToggleCuts &c = toggleCuts[i][hidden][compact];
                c.start = out.Length();
                c.cut = c.start + (int)(strstr(cell.Text(), kLink) - cell.Text()) +
                        (int)sizeof kLink - 1;
                out << cell;
                c.end = out.Length();
            }
        }
    }
}

q9wFixedHtml togglePieces(WriteTogglePieces);

// The sub-navigation of the branch, label and job tabs: a link back to
// the list on its edit and result pages, on the list the create link and
// the rows' hidden menu, elsewhere the view select over the group.
} // namespace

struct q9wMenuPane::ObjectTab {
    int tab;
    int editTabCode;    // the tab code of the edit page
    int backActions[5]; // further pages with the back link (0 ends)
    int backByContext;  // the back link goes to the context, else the root
    int backCode;
    const char *backMx;
    const char *backText;
    int listCodes[2]; // the tab codes of the list page (0: none)
    int createCode;
    const char *createText;
    int group;
    const char *menu;
};

namespace {

const q9wMenuPane::ObjectTab kObjectTabs[] = {
    {TabBranches,
     Ac::CreateBranchSpec,
     {Ac::RunDeleteBranch, Ac::SaveBranchSpec, Ac::CancelCommand},
     0,
     Ac::ViewBranches,
     nullptr,
     "View branches",
     {Ac::ViewBranches, 0},
     Ac::CreateBranchSpec,
     "Create branch spec",
     GroupBranch,
     "branch"},
    {TabLabels,
     Ac::CreateLabelSpec,
     {Ac::RunDeleteLabel, Ac::UseLabelAsTemplate, Ac::SaveLabelSpec, Ac::CancelCommand},
     0,
     Ac::ViewLabels,
     nullptr,
     "View labels",
     {Ac::ViewLabels, Ac::ViewLabelsInPath},
     Ac::CreateLabelSpec,
     "Create label spec",
     GroupLabel,
     "label"},
    {TabJobs,
     Ac::CreateJob,
     {Ac::SaveJob, Ac::RunDeleteJob, Ac::CancelCommand},
     1,
     Ac::ViewJobs,
     "10",
     "View jobs",
     {Ac::ViewJobs, 0},
     Ac::CreateJob,
     "Create job",
     GroupJob,
     "job"},
};

// The "info" probe: keeps the client root (the tagged "clientRoot", or
// an info line "Client root: ...") and marks an unknown client (a record
// without "clientRoot" whose "clientName" is absent or "*unknown*").
// Errors stay here: the probe writes nothing.
class InfoProbe : public ClientUser {
  public:
    void OutputFstatInfo(StrDict *record) override
    {
        if (StrPtr *root = record->GetVar("clientRoot")) {
            clientRoot.Set(*root);
            return;
        }
        StrPtr *name = record->GetVar("clientName");
        if (!name || *name == "*unknown*")
            unknownClient = 1;
    }
    void OutputInfo(char, const char *text) override
    {
        static const char prefix[] = "Client root: ";
        if (!strncmp(text, prefix, sizeof prefix - 1))
            clientRoot.Set(text + sizeof prefix - 1);
    }
    void HandleError(Error *) override { failed = 1; }
    void OutputError(const char *) override { failed = 1; }
    void Message(Error *e) override
    {
        if (e->GetSeverity() >= E_WARN)
            failed = 1;
    }

    StrBuf clientRoot;
    int unknownClient = 0;
    int failed = 0;
};

} // namespace

q9wMenuPane::q9wMenuPane(q9wView *v, q9wRequest *r, const char *topic) : q9wPane(v, r)
{
    helpTopic.Set(topic ? topic : "");
}

q9wMenuPane::~q9wMenuPane() = default;

const q9wStateLinks &q9wMenuPane::Links()
{
    if (!links)
        links.reset(new q9wStateLinks(request));
    return *links;
}

int q9wMenuPane::HasDisplayOption(char letter)
{
    StrPtr *x = request->state.GetVar("X");
    return x && strchr(x->Text(), letter) != nullptr;
}

int q9wMenuPane::TabCode()
{
    if (StrPtr *lac = request->query.GetVar("lac"))
        return lac->Atoi();
    if (request->action == Ac::CancelCommand)
        return 0;
    if (request->query.GetVar("bv"))
        return Ac::IntegrateUsingBranchSpec;
    return request->action;
}

int q9wMenuPane::ActiveTab(int tabCode)
{
    if (view && view->isError)
        return 0;
    return TabOfAction((unsigned)tabCode);
}

namespace {

// The start of the bar and its script, the same on every page.
q9wFixedHtml barStart([](q9wHtml &h) {
    h << "<!-- BEGIN MENU BAR PANE -->\n";
    q9wJs js;
    js.ScriptStart("1.2").GoFunction().SetCheckedValueFunction().ScriptEnd();
    h << js;
});

} // namespace

void q9wMenuPane::StatRecord(StrBufDict *)
{
    request->WriteOrCapture(barStart.Text());

    int tabCode = TabCode();
    if (request->show & kShowTabs)
        WriteTabs(tabCode);
    WriteToolbar(tabCode);

    static const char kEnd[] = "<!-- END MENU BAR PANE -->\n";
    request->WriteOrCapture(StrRef(kEnd, sizeof kEnd - 1));
}

// --- tabs ----------------------------------------------------------------

void q9wMenuPane::WriteTabs(int tabCode)
{
    int context = request->ContextAction();
    // The two links of the tabs, each made once: the context and the root.
    const q9wStateLinks &links = Links();
    StrBuf contextLink, rootLink, url;
    links.Escaped(contextLink,
                  {{"path", (context == Ac::DepotTree ? request->folder : request->file).Text()}},
                  StrRef::Null());
    links.Escaped(rootLink, {{"path", "//"}}, StrRef::Null());
    // The same in the link attribute form, which takes a byte at a time.
    StrBuf contextForm, rootForm;
    AppendHtmlLinkAttribute(contextForm, contextLink);
    AppendHtmlLinkAttribute(rootForm, rootLink);
    int active = ActiveTab(tabCode);
    int size = MenuIconSize(request);
    bool textless = HasDisplayOption('t');
    bool msie = request->browserKind == kMsie;
    bool pendingAllowed = !request->viewerMode && !request->revSpec.Length();

    q9wHtml h(1);
    h.Reserve(4096);
    // The cell that fills the rest of the row.
    auto filler = [&]() {
        StrBuf sizeText;
        sizeText << size;
        h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "100%", nullptr, 1, "tabsspr");
        h.Img(q9wURL::ClearPixel(), sizeText.Text(), "100%", "", 1);
        h.TdEnd();
    };

    h.Comment("BEGIN TABS");
    h.Table("0", "100%", "0", "0").Tr().Td();
    h.Table("0", "100%", "0", "0", nullptr, "tabbar").Tr(nullptr, nullptr, "#C4C3C3");
    h.Td().Form(nullptr).FormEnd();
    h.TdEnd();

    bool usual = size == 25 && !textless && !msie;
    for (int i = 0; i < kTabCount; ++i) {
        const Tab &t = kTabs[i];
        bool byLetter = t.letter && strchr(request->tabs.Text(), t.letter);
        bool shown = !t.letter || byLetter || t.number == active;
        if (t.number == 2)
            shown = byLetter && pendingAllowed;
        if (!shown)
            continue;
        bool isActive = t.number == active;
        int action = context == Ac::DepotTree ? t.folderAction : t.fileAction;
        if (usual) {
            const StrBuf &pieces = tabPieces.Text();
            const TabCuts &c = tabCuts[i][isActive];
            h.Append(pieces.Text() + c.start, c.cut - c.start);
            h << (t.byContext ? contextForm : rootForm) << "?ac=" << action;
            if (t.mx)
                h << "&amp;mx=" << t.mx;
            h.Append(pieces.Text() + c.cut, c.end - c.cut);
            continue;
        }
        url.Set(t.byContext ? contextLink : rootLink);
        url << "?ac=" << action;
        if (t.mx)
            url << "&mx=" << t.mx;
        TabCell(h, t, url.Text(), isActive, size, textless, msie);
    }

    if (textless && !msie)
        filler();
    else if (request->show & kShowTool)
        h.Td().TdEnd();
    else
        filler();

    h.TrEnd().TableEnd().TdEnd();
    if (!(textless && !msie)) {
        h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "100%");
        h.Table("0", "100%", "0", "0").Tr(nullptr, nullptr, "#C4C3C3");
        filler();
        h.TrEnd().TableEnd().TdEnd();
    }
    h.TrEnd();
    h.Comment("END TABS");
    request->WriteOrCapture(h);
}

// --- toolbar ---------------------------------------------------------------

void q9wMenuPane::Probe()
{
    if (!request->connected) {
        Error e;
        request->Connect(&e);
        if (e.GetSeverity() >= E_WARN || !request->connected)
            return;
    }
    InfoProbe probe;
    request->CommandRunner("info", 0, nullptr, &probe);
    request->EndCommand();
    request->clientRoot.Set(probe.clientRoot);
    request->unknownClient = probe.unknownClient;
}

void q9wMenuPane::Icon(q9wHtml &h, const char *icon, const char *tooltip, int size)
{
    if (!size)
        size = MenuIconSize(request);
    h.IconImg(icon, size, size, tooltip);
}

void q9wMenuPane::Pixel(q9wHtml &h, int height, int width, const char *icon)
{
    h.IconImg(icon, height, width, "");
}

void q9wMenuPane::NavLink(q9wHtml &h, const char *url, const char *text)
{
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "60");
    h.Anchor(url, nullptr, "nav_link");
    h.Nobr() << text;
    h.NobrEnd();
    h.AnchorEnd();
    h.TdEnd();
}

void q9wMenuPane::ToggleUrl(StrBuf &out, const q9wStateLinks &links, const char *name,
                            const char *value, int specPage)
{
    StrBuf &link = links.Scratch();
    links.Path(link, {{name, value}});
    if (specPage) {
        // The object of a spec page is its name, not a path under the
        // folder: keep the state block only.
        const char *close = strrchr(link.Text(), '@');
        if (close) {
            link.TruncateTo((int)(close - link.Text()) + 1);
            link << "/";
        }
    }
    AppendPathValue(link, request->leafName);
    out.Clear();
    AppendUrlEncodedPath(out, link, request->unicode);
    // The query as the browser sent it keeps its own escapes.
    out << request->urlQuery;
}

void q9wMenuPane::WriteButton(q9wHtml &h, int ac, const char *icon, const char *tooltip)
{
    StrBuf url;
    StrBufDict args;
    StrBuf lac;
    lac << request->action;
    args.SetVar("lac", lac);
    if (ac == Ac::StartLogout)
        args.SetVar("pw", "1");
    Links().Url(url, {{"path", "/"}}, ac, &args);
    h.Anchor(url.Text());
    Icon(h, icon, tooltip);
    h.AnchorEnd();
    h.TdEnd();
}

void q9wMenuPane::WriteCancelButton(q9wHtml &h)
{
    if (ActionHas(request->action, ActionRow::NoCancel) || (view && view->isError)) {
        Pixel(h, 25, 25);
        h.TdEnd();
        return;
    }
    if (Level() >= 16)
        WriteButton(h, Ac::CancelCommand, "/cancelIcon", "Cancel operation");
    else
        h.TdEnd();
}

void q9wMenuPane::WriteLogoutButton(q9wHtml &h)
{
    if (ActionHas(request->action, ActionRow::NoCancel) || (view && view->isError)) {
        Pixel(h, 25, 25);
        h.TdEnd();
        return;
    }
    if (Level() > 17 && !request->noAuth)
        WriteButton(h, Ac::StartLogout, "/logoutIcon", "Logout from server");
    else
        h.TdEnd();
}

void q9wMenuPane::FormAction(StrBuf &out)
{
    int ac = request->action;
    StrBuf object;
    if (ac == Ac::Help || ac == Ac::CancelCommand || ac == Ac::About) {
        const StrBuf &path =
            request->ContextAction() == Ac::DepotTree ? request->folder : request->file;
        Links().Path(object, {{"path", path.Text()}});
    } else if (ac == Ac::SyncWorkspaceToLabel || ac == Ac::SyncToChangelist ||
               ac == Ac::IntegrateUsingBranchSpec) {
        Links().Path(object, {{"path", "//"}});
        if (StrPtr *arg = request->query.GetVar(ac == Ac::IntegrateUsingBranchSpec ? "bv" : "sr"))
            object << *arg;
    } else if (request->mode == 2 || request->leafName.Text()[0] == '/') {
        Links().Path(object, {{"path", request->path.Text()}});
    } else {
        object.Set(request->leafName);
    }
    if (const char *dots = strstr(object.Text(), "...")) {
        object.TruncateTo((int)(dots - object.Text()));
        object.Terminate();
    }
    out.Clear();
    request->ActionLink(out, object.Text(), Ac::ViewChoicePost, nullptr);
}

// --- view selects and popup menus ------------------------------------------

// One view select: the group's entries (an ActionGroupId) in position
// order, with the entry chosen as selected, one entry left out (0: none),
// 43 replaced by 69 outside folder context, the object and the menu the
// Actions button opens, and whether the button's hidden menu is written
// here (the changelist pages embed their own).
struct q9wMenuPane::ViewChoice {
    int group;
    int selected; // the code written selected; 0: none
    int skip;
    int swap43;
    const char *object;
    const char *menu;
    int popup;
};

int q9wMenuPane::ScriptedMenus(int active)
{
    if (request->state.GetVar("thx"))
        return 0;
    return active == TabFiles || active == TabBranches || active == TabLabels ||
           active == TabClients || active == TabJobs ||
           (active == TabSubmitted && !request->viewerMode);
}

// The object of the Actions button of the Files tab: the leaf as a query
// value, escaped once more when it holds an escape, so that the browser's
// decoding of a script link gives the escaped leaf back.
void q9wMenuPane::ActionsObject(StrBuf &out)
{
    q9wStrBuf leaf, once;
    leaf.PathValue(request->leafName);
    once.UrlEncode(leaf, request->unicode);
    if (strchr(once.Text(), '%')) {
        q9wStrBuf twice;
        twice.UrlEncode(once, request->unicode);
        out.Set(twice);
    } else {
        out.Set(once);
    }
}

namespace {

// out += an option's value: text escaped as a link, then as an attribute.
void OptionValue(StrBuf &out, const StrPtr &text)
{
    StrBuf link;
    AppendHtmlLinkAttribute(link, text);
    AppendHtmlAttribute(out, link);
}

// out += the object of an Actions button: it stands inside a script string
// inside an attribute inside a script string, so it is escaped for both
// script levels.
void AppendActionsObject(StrBuf &out, const char *object)
{
    q9wStrBuf once, twice;
    once.JsString(StrRef(object));
    twice.JsString(once);
    out << twice;
}

// The view choosers of the usual pages made once per process from the
// writers, at the addresses of the buttons' templates.
q9wMenuTemplate usualFileNavigation[q9wMenuTemplate::kUsualActions];

} // namespace

void q9wMenuPane::WriteMarkedFileNavigation(q9wRequest *r)
{
    q9wMenuPane pane(nullptr, r, "");
    q9wHtml h, popup;
    h.request = r;
    popup.request = r;
    pane.FilesNavigation(h, popup, 1);
    h << popup;
    r->WriteOrCapture(h);
}

namespace {

// out += the head of the address of the view chooser's option of ac, up to
// its query, escaped as ViewSelect writes it.
void AppendOptionHead(q9wRequest *r, const q9wStateLinks &links, int ac, StrBuf &out)
{
    q9wMenuUrls urls(r, &links);
    StrBuf value, head;
    urls.BareUrl(ac, value);
    const char *query = strchr(value.Text(), '?');
    head.Set(value.Text(), query ? (int)(query - value.Text()) : value.Length());
    OptionValue(out, head);
}

} // namespace

void q9wMenuPane::OptionHead(q9wRequest *r, const q9wStateLinks &links, StrBuf &out)
{
    AppendOptionHead(
        r, links, r->ContextAction() == Ac::DepotTree ? Ac::DepotTree : Ac::RevisionHistory, out);
}

void q9wMenuPane::OtherFolderOptionHead(q9wRequest *r, const q9wStateLinks &links, StrBuf &out)
{
    AppendOptionHead(r, links, Ac::DiffTwoFolders, out);
}

void q9wMenuPane::FormActionText(q9wRequest *r, const q9wStateLinks &, StrBuf &out)
{
    StrBuf action;
    q9wMenuPane(nullptr, r, "").FormAction(action);
    AppendHtmlLinkAttribute(out, action);
}

void q9wMenuPane::ActionsObjectText(q9wRequest *r, const q9wStateLinks &, StrBuf &out)
{
    StrBuf object;
    q9wMenuPane(nullptr, r, "").ActionsObject(object);
    AppendActionsObject(out, object.Text());
}

namespace {

q9wFixedHtml usualFileNavigationMade([](q9wHtml &) {
    for (int slot = 0; slot < q9wMenuTemplate::kUsualActions; ++slot) {
        q9wMenuTemplate &t = usualFileNavigation[slot];
        const char *url = q9wMenuTemplate::UsualUrl(slot);
        if (q9wMenuTemplate::UsualAction(slot) == Ac::DepotTree)
            t.Make(q9wMenuPane::WriteMarkedFileNavigation, url,
                   {q9wMenuPane::OptionHead, q9wMenuPane::OtherFolderOptionHead,
                    q9wMenuPane::FormActionText, q9wMenuPane::ActionsObjectText});
        else
            t.Make(q9wMenuPane::WriteMarkedFileNavigation, url,
                   {q9wMenuPane::OptionHead, q9wMenuPane::FormActionText,
                    q9wMenuPane::ActionsObjectText});
    }
});

} // namespace

bool q9wMenuPane::UsualFileNavigation(q9wHtml &h, int tabCode)
{
    q9wRequest *r = request;
    int level = ServerLevel();
    int slot = q9wMenuTemplate::UsualSlot(r->action);
    if (slot < 0 || tabCode != r->action || r->mode != 1 || (level && level < 14) ||
        !q9wBuiltInMenus::UsualMenuSettings(r))
        return false;
    usualFileNavigationMade.Text();
    return usualFileNavigation[slot].Play(r, Links(), h);
}

void q9wMenuPane::ViewSelect(q9wHtml &h, q9wHtml &popup, int scripted, const ViewChoice &c)
{
    const ActionGroup &g = ActionCodeTable[c.group];
    bool restricted = request->viewerMode || request->revSpec.Length();
    int size = MenuIconSize(request);
    StrBuf action, value;
    FormAction(action);
    q9wMenuUrls urls(request, &Links());
    // The options' address up to its query and its escaped form, kept from
    // option to option.
    StrBuf head, headForm;
    bool headMade = false;

    // Without scripts: the choice and its button in one form, in one cell
    // (a form or a noscript element between cells is not allowed).
    h.Td();
    if (scripted)
        h << "<noscript>\n";
    h.Form(action.Text());
    h.Select("viewValue", 1, 0, "go( this )");
    for (int i = 0; i < g.count; ++i) {
        int code = g.entries[i].code;
        if (code == c.skip || (restricted && !IsBrowseOnlyAction((unsigned)code)))
            continue;
        urls.BareUrl(c.swap43 && code == Ac::ViewSubmittedChangelists ? Ac::FileSubmittedChangelists
                                                                      : code,
                     value);
        // The option's value is an address: escaped as a link, then as an
        // attribute, as Option writes it. Both escapers take a byte at a
        // time, so the address up to its query, which most options share,
        // is escaped once.
        const char *query = strchr(value.Text(), '?');
        int headLength = query ? (int)(query - value.Text()) : value.Length();
        if (!headMade || headLength != head.Length() ||
            memcmp(head.Text(), value.Text(), (size_t)headLength)) {
            head.Set(value.Text(), headLength);
            headForm.Clear();
            OptionValue(headForm, head);
            headMade = true;
        }
        h << (code == c.selected ? "<Option selected value=\"" : "<Option value=\"") << headForm;
        OptionValue(h, StrRef(value.Text() + headLength));
        h << "\">\n" << g.entries[i].menuText << "\n";
    }
    h.SelectEnd();
    Pixel(h, 30, 3);
    h.SubmitButton("view", "Go");
    h.FormEnd();
    if (scripted)
        h << "</noscript>\n";
    h.TdEnd();
    if (!scripted)
        return;

    // The Actions button: a link that opens the hidden menu of the same
    // entries. The object and the menu name stand inside a script string
    // inside an attribute inside a script string, so they are escaped for
    // both script levels.
    StrBuf inner;
    AppendActionsObject(inner, c.object);
    h << "<script language=javascript>\n";
    h << "document.write(\"<td nowrap><a href='javascript:showMenu(\\\"" << inner
      << "\\\",\\\"a1\\\",\\\"" << c.menu << "\\\",";
    q9wBuiltInMenus(h).ActionsMenuButton(size, HasDisplayOption('t'));
    h << "</script>\n";
    if (c.popup)
        ActionsPopup(popup, request, urls, c.group, c.menu);
}

void q9wMenuPane::ListMenu(q9wHtml &h, int tabCode)
{
    // The hidden menu goes out at once, before the rest of the toolbar.
    h.Td();
    request->WriteOrCapture(h);
    h.Clear();
    WriteListMenu(request, tabCode);
    h.TdEnd();
}

// The Files tab's view chooser of the folder or file, with its Actions
// button.
void q9wMenuPane::FilesNavigation(q9wHtml &h, q9wHtml &popup, int scripted)
{
    int ac = request->action;
    StrBuf object;
    ActionsObject(object);
    if (request->ContextAction() == Ac::DepotTree) {
        ViewChoice c = {
            GroupFolder, ac != Ac::SyncToHeadRevisions ? ac : 0, 0, 0, object.Text(), "path", 0};
        ViewSelect(h, popup, scripted, c);
        return;
    }
    if (ac == Ac::CancelCommand || ac == Ac::RevertFile) {
        // The cancel that led here is spent: the page asks again.
        request->keepAlive.ClearCancel();
        Error e;
        request->Disconnect(&e);
        request->Connect(&e);
    }
    int level = ServerLevel();
    bool noSelection = ActionHas(ac, ActionRow::NoSelection);
    ViewChoice c = {
        GroupFile, noSelection ? 0 : ac, level && level < 14 ? Ac::ViewAnnotatedFileText : 0,
        0,         object.Text(),        "file",
        0};
    ViewSelect(h, popup, scripted, c);
}

void q9wMenuPane::WriteGenericFileNavigation(q9wHtml &h, q9wHtml &popup, int tabCode)
{
    FilesNavigation(h, popup, ScriptedMenus(ActiveTab(tabCode)));
}

// The sub-navigation of the current tab: links back to the tab's list,
// links that create an object, the view selects with their Actions
// buttons, and the hidden menus of the list pages.
void q9wMenuPane::SubNavigation(q9wHtml &h, q9wHtml &popup, int tabCode, int active)
{
    int ac = request->action;
    int context = request->ContextAction();
    int scripted = ScriptedMenus(active);
    const StrBuf &contextPath = context == Ac::DepotTree ? request->folder : request->file;
    StrBuf url;
    // The link of code (with "mx" when given) to the context, the root or
    // no path (topLink).
    enum { contextLink, rootLink, topLink };
    auto link = [&](int object, int code, const char *mx) {
        const char *path = object == contextLink ? contextPath.Text()
                           : object == rootLink  ? "//"
                                                 : nullptr;
        StrBufDict args;
        if (mx)
            args.SetVar("mx", mx);
        Links().Url(url, {{"path", path}}, code, mx ? &args : nullptr);
        return url.Text();
    };

    switch (active) {
    case TabFiles:
        if (!UsualFileNavigation(h, tabCode))
            FilesNavigation(h, popup, scripted);
        break;
    case TabPending:
        if ((tabCode == Ac::AsPendingChangelists || tabCode == Ac::PendingChangelists ||
             tabCode == Ac::AddJobToPendingChangelist) &&
            ac != Ac::CancelCommand)
            break;
        NavLink(h, link(rootLink, Ac::PendingChangelists, nullptr), "View pending changelists");
        break;
    case TabSubmitted:
        if (ac == Ac::CancelCommand) {
            NavLink(h,
                    link(contextLink,
                         context == Ac::DepotTree ? Ac::ViewSubmittedChangelists
                                                  : Ac::FileSubmittedChangelists,
                         "50"),
                    "View submitted changelists");
        } else if (tabCode == Ac::ViewSubmittedChangelists ||
                   tabCode == Ac::FileSubmittedChangelists ||
                   tabCode == Ac::AddJobToSubmittedChangelist) {
            ListMenu(h, tabCode);
        } else if (request->viewerMode) {
            StrBuf target;
            ActionMenuUrl(context == Ac::DepotTree ? Ac::ViewSubmittedChangelists
                                                   : Ac::FileSubmittedChangelists,
                          target, request);
            StrBuf bare(target);
            if (bare.Length() >= 2)
                bare.Set(target.Text() + 1, target.Length() - 2);
            h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
            h.Anchor(bare.Text()) << "View submitted changelists";
            h.AnchorEnd();
            h.TdEnd();
        } else {
            ViewChoice c = {GroupChangelist, ac, Ac::EditChangelist, context != Ac::DepotTree, "",
                            "subchg",        0};
            ViewSelect(h, popup, scripted, c);
        }
        break;
    case TabBranches:
    case TabLabels:
    case TabJobs:
        for (const ObjectTab &t : kObjectTabs)
            if (t.tab == active)
                ObjectTabNavigation(h, popup, tabCode, t, scripted);
        break;
    case TabClients:
        if ((tabCode != Ac::ViewClients && tabCode != Ac::ChooseClient) ||
            ac == Ac::CancelCommand) {
            NavLink(h, link(rootLink, Ac::ViewClients, nullptr), "View clients");
        } else if (tabCode == Ac::ViewClients) {
            if (request->show & kShowTool) {
                const StrPtr &client = request->api->GetClient();
                bool chooser = !request->viewerMode && request->userFromBrowser &&
                               client.Length() && !(client == "(not set)");
                if (chooser) {
                    ViewChoice c = {GroupCurrentClient, ac, 0, 0, "", "clients", 1};
                    ViewSelect(h, popup, scripted, c);
                } else if (request->options && request->options->GetValue('M', 0, 0)) {
                    NavLink(h, link(topLink, Ac::ChooseClient, nullptr), "Choose client");
                } else if (!request->viewerMode && client.Length()) {
                    NavLink(h, link(topLink, Ac::EditClient, nullptr), "Edit current client");
                }
            }
            ListMenu(h, tabCode);
        }
        break;
    case TabUsers:
        if (tabCode == Ac::ViewUsers && ac != Ac::CancelCommand) {
            if (!request->viewerMode)
                NavLink(h, link(topLink, Ac::EditUser, nullptr), "Edit current user");
        } else {
            NavLink(h, link(rootLink, Ac::ViewUsers, nullptr), "View users");
        }
        break;
    case TabSettings:
        if (ac == Ac::CancelCommand)
            NavLink(h, link(rootLink, Ac::Settings, nullptr), "&#139--Return to settings");
        break;
    case TabRun:
        if (ac == Ac::CancelCommand)
            NavLink(h, link(rootLink, Ac::RunQ9Command, nullptr), "&#139--Return to q9 cmd");
        break;
    default:
        break;
    }
}

void q9wMenuPane::ObjectTabNavigation(q9wHtml &h, q9wHtml &popup, int tabCode,
                                      const ObjectTab &t, int scripted)
{
    int ac = request->action;
    bool back = tabCode == t.editTabCode;
    for (int code : t.backActions)
        back = back || (code && code == ac);
    bool list = tabCode == t.listCodes[0] || (t.listCodes[1] && tabCode == t.listCodes[1]);
    StrBuf object, url;
    if (back || list) {
        int context = request->ContextAction();
        const char *path =
            back ? (t.backByContext
                        ? (context == Ac::DepotTree ? request->folder : request->file).Text()
                        : "//")
                 : nullptr;
        Links().Path(object, {{"path", path}});
    }
    if (back) {
        StrBufDict args;
        if (t.backMx)
            args.SetVar("mx", t.backMx);
        q9wURL::MakeURL(url, object.Text(), t.backCode, t.backMx ? &args : nullptr,
                        request->unicode);
        NavLink(h, url.Text(), t.backText);
    } else if (list) {
        bool restricted = request->viewerMode || request->revSpec.Length();
        if (!restricted && (request->show & kShowTool)) {
            q9wURL::MakeURL(url, object.Text(), t.createCode, nullptr, request->unicode);
            NavLink(h, url.Text(), t.createText);
        }
        ListMenu(h, tabCode);
    } else {
        ViewChoice c = {t.group, ac, 0, 0, "", t.menu, 1};
        ViewSelect(h, popup, scripted, c);
    }
}

void q9wMenuPane::BarToggles(q9wHtml &h, int tabCode, int active)
{
    int kind = PageKindOfAction(tabCode);
    if (kind == PageCommand)
        return;
    int specPage = IsSpecAction((unsigned)tabCode);
    const q9wStateLinks &links = Links();
    auto spacer = [&]() { SpacerCell(h); };
    int size = MenuIconSize(request);
    StrBuf url;
    auto toggle = [&](int i, bool hidden, const char *showValue) {
        ToggleUrl(url, links, kToggles[i]->name, hidden ? showValue : nullptr, specPage);
        if (size != 25 || h.compact < 0 || h.compact > 1) {
            ToggleCell(h, *kToggles[i], url.Text(), hidden, size);
            return;
        }
        const StrBuf &pieces = togglePieces.Text();
        const ToggleCuts &c = toggleCuts[i][hidden][h.compact];
        h.Append(pieces.Text() + c.start, c.cut - c.start);
        AppendHtmlLinkAttribute(h, url);
        h.Append(pieces.Text() + c.cut, c.end - c.cut);
    };
    if (kind == PageBrowse)
        toggle(0, request->hideRecent, "s");
    if (request->IsLocal() || !request->SecurityOn(Sec::NoRawCommands)) {
        spacer();
        toggle(1, request->hideCommandBar, "s");
    }
    static const char letters[] = "ssssblcuj"; // by active tab 0..8
    const char goLetter[2] = {active >= 0 && active <= 8 ? letters[active] : 's', 0};
    spacer();
    toggle(2, request->hideGoBar, goLetter);
    h.Td("middle", "center", nullptr, nullptr, nullptr, "11");
    Pixel(h, 1, 5);
    Pixel(h, 18, 1, "/grayPixelIcon");
    h.TdEnd();
}

void q9wMenuPane::FeedCell(q9wHtml &h)
{
    int ac = request->action;
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    if (ac == Ac::ViewSubmittedChangelists || ac == Ac::ViewJobs) {
        StrBuf url;
        q9wURL::MakeURL(url, nullptr,
                        ac == Ac::ViewSubmittedChangelists ? Ac::ChangesFeed : Ac::JobsFeed,
                        &request->query, 0);
        if (ac == Ac::ViewJobs) {
            for (int i = 0; StrPtr *jsf = request->query.GetVar("jsf", i); ++i) {
                q9wStrBuf value;
                value.UrlEncode(*jsf, 0);
                url << "&jsf=" << value;
            }
        }
        url << ".q9webrss.xml";
        StrBuf icon;
        q9wURL::MakeURL(icon, "/rssIcon", Ac::Icon, nullptr, 0);
        h << "&nbsp;";
        h.Anchor(url.Text());
        h.Img(icon.Text(), "25", "47", "RSS 2.0", 0, nullptr, nullptr, "absmiddle");
        h.AnchorEnd();
    }
    h.TdEnd();
}

namespace {

// The right-hand part of the usual pages with the usual settings, made
// once per process from the generic writers, for a server that asks for
// a login and for one that does not; the page sections they were made
// for (and each the help topic of its page).
q9wMenuTemplate usualBarEnds[q9wMenuTemplate::kUsualActions][2];
int usualBarEndShow = -1;
const int kUsualBarLevel = 33;

} // namespace

void q9wMenuPane::WriteMarkedBarEnd(q9wRequest *r, int noAuth)
{
    // Over https nothing asks the connection, which the marked request
    // has not, whether the browser is local; no link here is absolute.
    r->https = 1;
    r->noAuth = noAuth;
    q9wMenuPane pane(nullptr, r,
                     q9wMenuTemplate::UsualTopic(q9wMenuTemplate::UsualSlot(r->action)));
    pane.givenLevel = kUsualBarLevel;
    q9wHtml h;
    h.request = r;
    pane.GenericRightHandPart(h, pane.TabCode(), 1);
    r->WriteOrCapture(h);
    usualBarEndShow = r->show;
}

void q9wMenuPane::WriteMarkedBarEndWithLogin(q9wRequest *r) { WriteMarkedBarEnd(r, 0); }

void q9wMenuPane::WriteMarkedBarEndWithoutLogin(q9wRequest *r) { WriteMarkedBarEnd(r, 1); }

namespace {

q9wFixedHtml usualBarEndsMade([](q9wHtml &) {
    for (int slot = 0; slot < q9wMenuTemplate::kUsualActions; ++slot) {
        const char *url = q9wMenuTemplate::UsualUrl(slot);
        usualBarEnds[slot][0].Make(q9wMenuPane::WriteMarkedBarEndWithLogin, url, {AppendTreeLink});
        usualBarEnds[slot][1].Make(q9wMenuPane::WriteMarkedBarEndWithoutLogin, url,
                                   {AppendTreeLink});
    }
});

} // namespace

int q9wMenuPane::Level() { return givenLevel ? givenLevel : ServerLevel(); }

bool q9wMenuPane::UsualRightHandPart(q9wHtml &h, int tabCode, int active)
{
    q9wRequest *r = request;
    int slot = q9wMenuTemplate::UsualSlot(r->action);
    if (active != TabFiles || tabCode != r->action || slot < 0 ||
        !(helpTopic == q9wMenuTemplate::UsualTopic(slot)) ||
        !UsualFileButtonsHold(r, r->ContextAction(), Level()) ||
        !(r->IsLocal() || !r->SecurityOn(Sec::NoRawCommands)))
        return false;
    usualBarEndsMade.Text();
    return r->show == usualBarEndShow && usualBarEnds[slot][r->noAuth ? 1 : 0].Play(r, Links(), h);
}

void q9wMenuPane::RightHandPart(q9wHtml &h, int tabCode, int active)
{
    request->WriteOrCapture(h);
    h.Clear();
    if (!UsualRightHandPart(h, tabCode, active))
        GenericRightHandPart(h, tabCode, active);
}

void q9wMenuPane::GenericRightHandPart(q9wHtml &h, int tabCode, int active, bool usualButtons)
{
    int show = request->show;
    bool textless = HasDisplayOption('t');

    if (active == TabFiles) {
        int context = request->ContextAction();
        if (usualButtons)
            WriteActionButtons(request, context, Links(), Level());
        else
            WriteGenericActionButtons(request, context, Links(), Level());
    }
    h.Td("middle", "center", nullptr, nullptr, nullptr, "3");
    Pixel(h, 1, 3);
    h.TdEnd();
    if (active == TabSubmitted)
        h.Td();
    else
        h.Td(nullptr, "right");
    WriteCancelButton(h);
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "4");
    Pixel(h, 1, 4);
    h.TdEnd();
    if (!request->noAuth) {
        h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "25");
        WriteLogoutButton(h);
    }
    h.Td("middle", "center", nullptr, nullptr, nullptr, request->viewerMode ? "6" : "11");
    if (!request->viewerMode)
        Pixel(h, 1, 5);
    Pixel(h, 18, 1, "/grayPixelIcon");
    h.TdEnd();

    BarToggles(h, tabCode, active);

    StrBuf info, help, helpObject;
    const q9wStateLinks &links = Links();
    links.Url(info, {{"path", "//"}}, Ac::About);
    links.Path(helpObject, {{"path", "/"}}, 0);
    helpObject << helpTopic;
    q9wURL::MakeURL(help, helpObject.Text(), Ac::Help, nullptr, request->unicode);
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "25");
    h.Anchor(info.Text());
    Icon(h, "/infoIcon", "Information");
    h.AnchorEnd();
    h.TdEnd();
    SpacerCell(h);
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "30");
    h.Anchor(help.Text(), nullptr, "nav_link");
    Icon(h, "/helpIcon", "Help");
    h.AnchorEnd();
    h.TdEnd();

    if (!(show & (kShowTabs | kShowInfo))) {
        h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "100%") << "&nbsp;";
        h.TdEnd();
    }
    if (!textless)
        h.TrEnd().TableEnd().TdEnd();
    FeedCell(h);
    if (textless) {
        h.TrEnd().TableEnd().TdEnd();
        if (request->browserKind == kMsie)
            h.Td(nullptr, nullptr, "100%", nullptr, nullptr, "100%").TdEnd();
    }
    h.TrEnd().TableEnd();
}

void q9wMenuPane::WriteToolbar(int tabCode)
{
    Probe();
    int active = ActiveTab(tabCode);
    int show = request->show;

    q9wHtml h, popup;
    h.request = request;
    popup.request = request;
    h.Comment("BEGIN SUBNAVIGATION");
    h.Tr(nullptr, nullptr, "#EEEEEE", "toolbar").Td();
    h.Table("0", nullptr, "0", "0", (show & (kShowTabs | kShowInfo)) ? nullptr : "#EEEEEE").Tr();
    if (show & kShowTool) {
        h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "10");
        Pixel(h, 30, 10);
        h.TdEnd();
    } else if (active == TabFiles) {
        h.Td();
    }
    request->WriteOrCapture(h);
    h.Clear();

    SubNavigation(h, popup, tabCode, active);
    if (show & kShowTool)
        RightHandPart(h, tabCode, active);
    else
        h.Clear();

    // The hidden menus that the Actions buttons and the rows open: those
    // of a request with the usual settings made once per process, the
    // others written out one by one (the folder's file menu, the largest,
    // takes about 12 KB, room made at once).
    if (ScriptedMenus(active)) {
        request->WriteOrCapture(h);
        h.Clear();
        if (active == TabFiles && tabCode == Ac::RevisionHistory) {
            if (const StrBuf *usual = q9wBuiltInMenus::UsualRevisionMenu(request))
                request->WriteOrCapture(*usual);
            else
                q9wBuiltInMenus(h).RevisionMenu();
        } else if (active == TabFiles && request->ContextAction() == Ac::DepotTree) {
            if (const StrBuf *usual = q9wBuiltInMenus::UsualFolderMenus(request)) {
                request->WriteOrCapture(*usual);
            } else {
                h.Reserve(16 * 1024);
                q9wBuiltInMenus(h).PathMenu();
                request->WriteOrCapture(h);
                h.Clear();
                q9wBuiltInMenus(h).FileMenu(-1);
            }
        }
        request->WriteOrCapture(h);
        request->WriteOrCapture(popup);
        h.Clear();
    }
    h.TdEnd().TrEnd();
    h.Comment("END SUBNAVIGATION");
    request->WriteOrCapture(h);
}
