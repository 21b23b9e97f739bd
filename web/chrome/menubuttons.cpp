#include "web/chrome/q9wmenuhtml.h"
#include "web/chrome/menubuttons.h"

#include <cstdlib>
#include <cstring>

#include "support/strdict.h"
#include "web/chrome/menutemplate.h"
#include "web/chrome/popupmenus.h"
#include "web/chrome/q9wbuiltinmenus.h"
#include "web/framework/q9wfixedhtml.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

const int ContextLinesTable[10] = {1, 5, 10, 15, 20, 25, 35, 50, 70, 95};

namespace {

// The options button's arrow, up to its height.
constexpr auto kMenuArrowIcon =
    JoinTexts("'><img src='", IconAddressOf("/menuarrowtoolbarIcon"), "' height='");

void DisplayMenu(q9wRequest *r, const q9wStateLinks &links, int context);
void DiffsMenu(q9wRequest *r, const q9wStateLinks &links, int level);

// The server's protocol level, 0 when unknown.
int LevelOf(q9wRequest *r)
{
    const StrPtr *level = r->api ? r->api->GetProtocol("server2") : nullptr;
    return level ? level->Atoi() : 0;
}

const StrPtr *StateVar(q9wRequest *r, const char *name) { return r->state.GetVar(name); }

bool StateEquals(q9wRequest *r, const char *name, const char *value)
{
    const StrPtr *v = StateVar(r, name);
    return v && *v == value;
}

bool StateHolds(q9wRequest *r, const char *name, char letter)
{
    const StrPtr *v = StateVar(r, name);
    return v && strchr(v->Text(), letter);
}

bool ReducedMode(q9wRequest *r) { return r->viewerMode || r->revSpec.Length(); }

void ClearPixel(q9wHtml &h, int height, int width) { h.IconImg("/clearpixelIcon", height, width, ""); }

void GrayPixel(q9wHtml &h, int height, int width) { h.IconImg("/grayPixelIcon", height, width, ""); }

// The cells that are the same on every page (see q9wFixedHtml).
q9wFixedHtml spacerCell([](q9wHtml &cell) {
    cell.Td("middle", "center", nullptr, nullptr, nullptr, "2");
    ClearPixel(cell, 1, 2);
    cell.TdEnd();
});

q9wFixedHtml separatorCell([](q9wHtml &cell) {
    cell.Td("middle", "center", nullptr, nullptr, nullptr, "7");
    GrayPixel(cell, 18, 1);
    ClearPixel(cell, 1, 2);
    cell.TdEnd();
});

void SeparatorCell(q9wHtml &h) { h << separatorCell.Text(); }

// A button: a cell of width 25 with a link around the icon.
void WholeButton(q9wHtml &h, const char *href, const char *icon, int size, const char *tooltip,
                 const char *onClick)
{
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "25");
    h.Anchor(href, nullptr, nullptr, nullptr, nullptr, nullptr, onClick ? "onClick" : nullptr,
             onClick);
    h.IconImg(icon, size, size, tooltip);
    h.AnchorEnd().TdEnd();
}

// What a button shows: its icon, its tooltip and its click handler (may
// be null).
struct ButtonFace {
    const char *icon, *tooltip, *onClick;
};

const char kEditAllWarning[] = "return confirm('WARNING: You are about to open all files in this "
                               "folder and its subfolders for edit. Do you want to proceed?')";
const char kDeleteAllWarning[] = "return confirm('WARNING: You are about to open all files in "
                                 "this folder and its subfolders for delete. Do you want to "
                                 "proceed?')";

enum Face {
    kTreeView,
    kUpOneLevel,
    kHideHistory,
    kContentHistory,
    kBranchingHistory,
    kSyncFile,
    kEditFile,
    kDeleteFile,
    kDiffFile,
    kLaunchEdit,
    kShowText,
    kSubmit,
    kRevertFile,
    kDepotTree,
    kWorkspaceTree,
    kSyncFolder,
    kEditFolder,
    kDeleteFolder,
    kRevertFolder,
    kFixedFaces
};

const ButtonFace kFaces[kFixedFaces] = {
    {"/gotreeIcon", "Display tree view", nullptr},
    {"/gotreeIcon", "Up one level", nullptr},
    {"/branchHistOnIcon", "Hide branching history", nullptr},
    {"/branchHistOffIcon", "Show content history", nullptr},
    {"/branchHistOffIcon", "Show branching history", nullptr},
    {"/runsyncIcon", "Sync to head revision", nullptr},
    {"/runeditIcon", "Open for edit in default changelist", nullptr},
    {"/rundeleteIcon", "Open for delete in default changelist", nullptr},
    {"/rundiffIcon", "Diff synced revision vs. workspace file", nullptr},
    {"/launcheditIcon", "Edit workspace file in default editor", nullptr},
    {"/showtextIcon", "View head revision text", nullptr},
    {"/runsubmitIcon", "Submit default changelist", nullptr},
    {"/runrevertIcon", "Revert if unchanged", nullptr},
    {"/workspace_icon_onIcon", "Display depot tree", nullptr},
    {"/workspace_icon_offIcon", "Display workspace tree", nullptr},
    {"/runsyncIcon", "Sync to head revisions", nullptr},
    {"/runeditIcon", "Open for edit in default changelist", kEditAllWarning},
    {"/rundeleteIcon", "Open for delete in default changelist", kDeleteAllWarning},
    {"/runrevertIcon", "Revert unchanged files", nullptr},
};

// The display choices' buttons: a choice's icon on or off, with the
// tooltip "Display " and what the page shows, and the choice's suffix
// when the tooltip names it.
struct DisplayChoiceFace {
    const char *on, *off, *suffix;
};
const DisplayChoiceFace kDisplayChoices[3] = {
    {"/list_icon_onIcon", "/list_icon_offIcon", " list"},
    {"/details_icon_onIcon", "/details_icon_offIcon", " details"},
    {"/thumbnails_icon_onIcon", "/thumbnails_icon_offIcon", " thumbnails"},
};
const char *const kDisplayWhat[3] = {"revision history", "workspace tree", "depot tree"};

int DisplayFace(int choice, bool on, int what, bool suffixed)
{
    return kFixedFaces + ((choice * 2 + on) * 3 + what) * 2 + suffixed;
}

const int kFaceCount = kFixedFaces + 3 * 2 * 3 * 2;

// The face of number face; tooltip holds the tooltip of a display choice.
ButtonFace FaceOf(int face, StrBuf &tooltip)
{
    if (face < kFixedFaces)
        return kFaces[face];
    int n = face - kFixedFaces;
    bool suffixed = n % 2;
    int what = n / 2 % 3, on = n / 6 % 2, choice = n / 12;
    const DisplayChoiceFace &c = kDisplayChoices[choice];
    tooltip.Set("Display ");
    tooltip << kDisplayWhat[what];
    if (suffixed)
        tooltip << c.suffix;
    return {on ? c.on : c.off, tooltip.Text(), nullptr};
}

// Every face's button of size 25, as the pieces before its link's
// address and after it.
struct ButtonCuts {
    int start = 0, cut = 0, end = 0;
};
ButtonCuts buttonCuts[kFaceCount];

void WriteButtonPieces(q9wHtml &out)
{
    static const char kLink[] = "<a href=\"";
    for (int i = 0; i < kFaceCount; ++i) {
        StrBuf tooltip;
        ButtonFace f = FaceOf(i, tooltip);
        ButtonCuts &c = buttonCuts[i];
        c.start = out.Length();
        WholeButton(out, "", f.icon, 25, f.tooltip, f.onClick);
        c.cut = (int)(strstr(out.Text() + c.start, kLink) - out.Text()) + (int)sizeof kLink - 1;
        c.end = out.Length();
    }
}

q9wFixedHtml buttonPieces(WriteButtonPieces);

// The button of face, linked to href: at size 25 from its pieces.
void Button(q9wHtml &h, const char *href, int face, int size)
{
    if (size != 25 || h.compact) {
        StrBuf tooltip;
        ButtonFace f = FaceOf(face, tooltip);
        WholeButton(h, href, f.icon, size, f.tooltip, f.onClick);
        return;
    }
    const StrBuf &pieces = buttonPieces.Text();
    const ButtonCuts &c = buttonCuts[face];
    h.Append(pieces.Text() + c.start, c.cut - c.start);
    AppendHtmlLinkAttribute(h, href);
    h.Append(pieces.Text() + c.cut, c.end - c.cut);
}

// A button whose link is the state link to path running ac (with args),
// made in url (kept from button to button).
void PathButton(q9wHtml &h, StrBuf &url, const q9wStateLinks &links, const char *path, int ac,
                StrBufDict *args, int face, int size)
{
    links.Url(url, {{"path", path}}, ac, args);
    Button(h, url.Text(), face, size);
}

void Flush(q9wHtml &h, q9wRequest *r)
{
    r->WriteOrCapture(h);
    h.Clear();
}

// The folder the up or tree button goes to: a file's folder, or the
// folder above the current one.
void TreeTarget(q9wRequest *r, int context, StrBuf &target)
{
    if (context == Ac::RevisionHistory) {
        q9wURL::FolderPart(target, r->file.Text(), r->mode != 2, r->action);
        return;
    }
    target.Set(r->folder);
    if (target.Length())
        target.TruncateTo(target.Length() - 1);
    if (!(target == r->clientRoot)) {
        const char *t = target.Text();
        const char *cut = strrchr(t, '/');
        if (!cut)
            cut = strrchr(t, '\\');
        if (cut)
            target.TruncateTo((int)(cut + 1 - t));
    }
}

// The up or tree button.
void TreeButton(q9wHtml &h, StrBuf &url, q9wRequest *r, const q9wStateLinks &links, int context,
                int size)
{
    StrBuf target;
    TreeTarget(r, context, target);
    PathButton(h, url, links, target.Text(), Ac::DepotTree, nullptr,
               context == Ac::RevisionHistory ? kTreeView : kUpOneLevel, size);
}

// The branching-history toggle of a file.
void HistoryButton(q9wHtml &h, q9wRequest *r, const q9wStateLinks &links, int size)
{
    int ac = r->action == Ac::AnnotatedWithDetails ||
                     r->action == Ac::AnnotatedWithDetailsAndDeletedLines
                 ? r->action
                 : Ac::RevisionHistory;
    StrBufDict args;
    StrRef name, value;
    for (int i = 0; r->query.VarAt(i, name, value); ++i)
        if (!(name == "fl"))
            args.SetVar(name, value);
    const StrPtr *fl = r->query.GetVar("fl");
    bool shown = fl && (*fl == "-i" || *fl == "-h");
    int face;
    if (shown) {
        face = kHideHistory;
    } else {
        bool content = StateHolds(r, "M", 'h');
        args.SetVar("fl", content ? "-h" : "-i");
        face = content ? kContentHistory : kBranchingHistory;
    }
    StrBuf url;
    if (r->mode == 2) {
        links.Url(url, {{"path", r->path.Text()}}, ac, &args);
    } else {
        r->ActionLink(url, r->leafName.Text(), ac, &args);
    }
    if ((ac == Ac::AnnotatedWithDetails || ac == Ac::AnnotatedWithDetailsAndDeletedLines) &&
        r->query.GetVar("u"))
        url << "&u=1";
    Button(h, url.Text(), face, size);
}

void FileButtons(q9wHtml &h, StrBuf &url, q9wRequest *r, const q9wStateLinks &links,
                 const char *target, int size, int level)
{
    SpacerCell(h);
    if (!r->SecurityOn(Sec::NoBranchHistory) || r->IsLocal())
        HistoryButton(h, r, links, size);
    SeparatorCell(h);
    if (!ReducedMode(r)) {
        PathButton(h, url, links, target, Ac::SyncFileCommand, nullptr, kSyncFile, size);
        SpacerCell(h);
        PathButton(h, url, links, target, Ac::EditFileCommand, nullptr, kEditFile, size);
        SpacerCell(h);
        PathButton(h, url, links, target, Ac::DeleteFileCommand, nullptr, kDeleteFile, size);
        SpacerCell(h);
        PathButton(h, url, links, target, Ac::DiffSyncedVsWorkspace, nullptr, kDiffFile, size);
        Flush(h, r);
        DiffsMenu(r, links, level);
        PathButton(h, url, links, target, Ac::OpenWorkspaceFileInEditor, nullptr, kLaunchEdit,
                   size);
    }
    SpacerCell(h);
    PathButton(h, url, links, target, Ac::ViewFileRevisionText, nullptr, kShowText, size);
    if (ReducedMode(r))
        return;
    StrBufDict all;
    all.SetVar("fl", "-a");
    SpacerCell(h);
    PathButton(h, url, links, "//", Ac::EditPendingChangelist, nullptr, kSubmit, size);
    SpacerCell(h);
    PathButton(h, url, links, target, Ac::RevertFileCommand, &all, kRevertFile, size);
}

void FolderButtons(q9wHtml &h, StrBuf &url, q9wRequest *r, const q9wStateLinks &links,
                   const char *target, int size)
{
    if (ReducedMode(r))
        return;
    if (r->mode == 2) {
        links.Url(url,
                  {{"md", "c"}, {"cd", "//"}, {"cdf", nullptr}, {"wr", nullptr},
                   {"path", r->folder.Text()}},
                  Ac::DepotTreeOfWorkspace);
        Button(h, url.Text(), kDepotTree, size);
    } else {
        q9wURL::MakeURL(url, nullptr, Ac::SwitchToWorkspaceView, nullptr, r->unicode);
        Button(h, url.Text(), kWorkspaceTree, size);
    }
    SeparatorCell(h);
    StrBufDict all;
    all.SetVar("fl", "-a");
    PathButton(h, url, links, target, Ac::SyncToHeadRevisions, nullptr, kSyncFolder, size);
    SpacerCell(h);
    PathButton(h, url, links, target, Ac::EditFileCommand, nullptr, kEditFolder, size);
    SpacerCell(h);
    PathButton(h, url, links, target, Ac::DeleteFileCommand, nullptr, kDeleteFolder, size);
    SpacerCell(h);
    PathButton(h, url, links, "//", Ac::EditPendingChangelist, nullptr, kSubmit, size);
    SpacerCell(h);
    PathButton(h, url, links, target, Ac::RevertUnchangedFiles, &all, kRevertFolder, size);
}

// The options button of a menu: a script-written link that opens menu
// under the element "id_" + id, and for browsers without scripts a link to
// the settings page; the arrow is size high (noscriptSize for the
// settings link).
void OptionsButton(q9wHtml &h, const q9wStateLinks &links, const char *id, const char *menu,
                   const char *title, int size, int noscriptSize)
{
    h << "<script language=javascript>\n"
      << "document.write(\"<a href='javascript:showMenu(\\\"\\\",\\\"" << id << "\\\",\\\""
      << menu << "\\\",-1,\\\"\\\")' id='id_" << id << kMenuArrowIcon.text
      << size << "' width='" << size * 15 / 25 << "' border='0' alt='' title='" << title
      << "' align='absmiddle'></a>\");\n"
      << "</script>\n<noscript>";
    StrBuf url;
    links.Url(url, {{"path", "//"}}, Ac::Settings);
    h.Anchor(url.Text());
    h.IconImg("/menuarrowtoolbarIcon", noscriptSize, noscriptSize * 15 / 25, title, "absmiddle");
    h.AnchorEnd();
    h << "</noscript>\n";
}

bool ShowsThumbnails(q9wRequest *r) { return StateEquals(r, "rt", "s") && !StateEquals(r, "thv", "d"); }

bool OldIE(q9wRequest *r) { return r->browserKind == 2 && r->browserVersion < 7; }

// A URL item of a popup, for a url given in the form q9wMenuHtml::AppendMenuUrl
// makes, that marks the current choice with icon.
void OptionItemForm(q9wHtml &h, q9wRequest *r, const char *menu, int bit, const StrPtr &urlForm,
                    const char *label, int current, const char *marker)
{
    int index = 0;
    while (index < 30 && (1 << index) != bit)
        ++index;
    h.request = r;
    q9wMenuHtml(h).UrlItemForm(menu, index, r->action, urlForm, label, 0,
                               current ? marker : nullptr, 0);
}

// The same for a url as it is, its form made in form (kept from item to
// item).
void OptionItem(q9wHtml &h, q9wRequest *r, const char *menu, int bit, const char *url,
                const char *label, int current, const char *marker, StrBuf &form)
{
    size_t length = strlen(url);
    if (*url == '"' || (length && url[length - 1] == '"')) {
        // The item's link leaves one pair of double quotes around it out.
        int index = 0;
        while (index < 30 && (1 << index) != bit)
            ++index;
        h.request = r;
        q9wMenuHtml(h).UrlItem(menu, index, r->action, url, label, 0, current ? marker : nullptr, 0,
                               0);
        return;
    }
    form.Clear();
    q9wMenuHtml::AppendMenuUrl(form, StrRef(url, (int)length));
    OptionItemForm(h, r, menu, bit, form, label, current, marker);
}

void MenuSeparator(q9wHtml &h, const char *menu, int action, int bit)
{
    h.separatorPending = 1;
    q9wMenuHtml(h).Item(menu, action, nullptr, bit);
}

// An item whose label is followed by a submenu: written here because the
// submenu sits inside the item. The submenu's entries follow through
// entries(), which writes them into h.
template <class Entries>
void SubmenuItem(q9wHtml &h, q9wRequest *r, const char *menu, int bit, const char *href,
                 const char *label, const char *submenu, Entries entries)
{
    h.request = r;
    if (!q9wMenuHtml(h).Allows(r->action))
        return;
    StrBuf id;
    id << "id_mu" << menu << bit;
    h.Div(id.Text(), nullptr, "display:none");
    h << "<div class=\"menu\" id=\"" << submenu << "\"><ul><li>";
    h.Anchor(href);
    h << label << "</a>\n<ul>\n";
    entries();
    h << "</ul></li></ul></div>";
    h.DivEnd();
    h << "\n";
}

} // namespace

void SpacerCell(q9wHtml &h) { h << spacerCell.Text(); }

int MenuIconSize(q9wRequest *request)
{
    const StrPtr *x = StateVar(request, "X");
    if (!x)
        return 25;
    static const struct {
        char digit;
        int size;
    } kSizes[] = {{'3', 37}, {'4', 50}, {'6', 75}, {'8', 100}};
    for (const auto &s : kSizes)
        if (strchr(x->Text(), s.digit))
            return s.size;
    return 25;
}

void WriteActionButtons(q9wRequest *request, int context)
{
    WriteActionButtons(request, context, q9wStateLinks(request));
}

void WriteActionButtons(q9wRequest *request, int context, const q9wStateLinks &links)
{
    WriteActionButtons(request, context, links, LevelOf(request));
}

void WriteActionButtons(q9wRequest *request, int context, const q9wStateLinks &links, int level)
{
    if (!WriteUsualFileButtons(request, context, links, level))
        WriteGenericActionButtons(request, context, links, level);
}

void WriteGenericActionButtons(q9wRequest *request, int context, const q9wStateLinks &links,
                               int level)
{
    q9wRequest *r = request;
    int size = MenuIconSize(r);
    StrBuf target;
    if (context == Ac::RevisionHistory)
        target.Set(r->file);
    else
        target << r->folder << "...";
    q9wHtml h;
    h.Reserve(4096);
    // The buttons' links, kept from button to button.
    StrBuf url;
    SpacerCell(h);
    TreeButton(h, url, r, links, context, size);
    SeparatorCell(h);
    if (level > 19) {
        Flush(h, r);
        DisplayMenu(r, links, context);
    }
    if (context == Ac::RevisionHistory)
        FileButtons(h, url, r, links, target.Text(), size, level);
    else
        FolderButtons(h, url, r, links, target.Text(), size);
    h.Td("middle", "center", nullptr, nullptr, nullptr, "7");
    ClearPixel(h, 1, 4);
    GrayPixel(h, 18, 1);
    h.TdEnd();
    Flush(h, r);
}

namespace {

// The buttons of the usual pages with the usual settings, made once per
// process from the generic writers at a level that shows every part.
const int kUsualLevel = 33;

void WriteMarkedButtons(q9wRequest *r)
{
    WriteGenericActionButtons(r, r->ContextAction(), q9wStateLinks(r), kUsualLevel);
}

q9wMenuTemplate usualFileButtons[q9wMenuTemplate::kUsualActions];
q9wFixedHtml usualFileButtonsMade([](q9wHtml &) {
    for (int slot = 0; slot < q9wMenuTemplate::kUsualActions; ++slot)
        usualFileButtons[slot].Make(WriteMarkedButtons, q9wMenuTemplate::UsualUrl(slot),
                                    {AppendTreeLink});
});

} // namespace

bool WriteUsualFileButtons(q9wRequest *request, int context, const q9wStateLinks &links,
                           int level)
{
    if (!UsualFileButtonsHold(request, context, level))
        return false;
    usualFileButtonsMade.Text();
    q9wHtml h;
    if (!usualFileButtons[q9wMenuTemplate::UsualSlot(request->action)].Play(request, links, h))
        return false;
    request->WriteOrCapture(h);
    return true;
}

// The settings of the templates beyond their state, path, action and
// query: a file or a folder in the depot view, a level that shows every
// part, the menus as most browsers show them, and for a file the history
// toggle offered and a leaf that links as itself.
bool UsualFileButtonsHold(q9wRequest *r, int context, int level)
{
    if ((context != Ac::RevisionHistory && context != Ac::DepotTree) ||
        q9wMenuTemplate::UsualSlot(r->action) < 0 || level <= 19 || r->mode != 1 ||
        !q9wBuiltInMenus::UsualMenuSettings(r))
        return false;
    if (context == Ac::DepotTree)
        return true;
    if (r->SecurityOn(Sec::NoBranchHistory) && !r->IsLocal())
        return false;
    StrBuf link;
    return r->ActionObject(link, r->leafName.Text()) == r->leafName.Text();
}

void AppendTreeLink(q9wRequest *request, const q9wStateLinks &links, StrBuf &out)
{
    StrBuf target, url;
    TreeTarget(request, request->ContextAction(), target);
    links.Url(url, {{"path", target.Text()}}, Ac::DepotTree);
    AppendHtmlLinkAttribute(out, url);
}

bool UsualFileButtonsMade()
{
    usualFileButtonsMade.Text();
    for (const q9wMenuTemplate &t : usualFileButtons)
        if (!t.Made())
            return false;
    return true;
}

void WriteDisplayMenu(q9wRequest *request, int context)
{
    DisplayMenu(request, q9wStateLinks(request), context);
}

void WriteDiffsMenu(q9wRequest *request)
{
    DiffsMenu(request, q9wStateLinks(request), LevelOf(request));
}

namespace {

// What the entries of the thumbnail-columns submenu share: the columns
// shown, the list kind their links keep, the object and query that
// follow the state in each link, and the scratch texts of one entry.
struct ThumbColumns {
    q9wRequest *r;
    int current;
    const char *rt;
    const StrPtr &tail;
    StrBuf count, link, raw, whole;
    // The entries' links differ by "thc" and their tokens.
    q9wStateLinkPieces pieces;
};

// The entry for n columns of the thumbnail-columns submenu.
void ThumbColumnItem(q9wHtml &h, const q9wStateLinks &links, int n, ThumbColumns &c);

void DisplayMenu(q9wRequest *r, const q9wStateLinks &links, int context)
{
    int size = MenuIconSize(r);
    q9wStrBuf tail;
    if (!(r->leafName == "..."))
        tail.PathValue(r->leafName);
    tail << "?ac=" << context;
    bool thumbs = ShowsThumbnails(r);
    bool details = StateEquals(r, "rt", "s") && StateEquals(r, "thv", "d");
    int what = context == Ac::RevisionHistory ? 0 : r->mode == 2 ? 1 : 2;
    struct Choice {
        const char *rt, *thv;
        bool current;
    } choices[] = {
        {nullptr, nullptr, !thumbs && !details},
        {"s", "d", details},
        {"s", nullptr, thumbs},
    };
    q9wHtml h;
    h.Reserve(8192);
    // Room for a link: the text is reused. (And an item's link in its
    // form, kept from item to item.)
    StrBuf link, form;
    link.Reserve(256);
    for (int i = 0; i < 3; ++i) {
        const Choice &c = choices[i];
        links.Escaped(link, {{"rt", c.rt}, {"thv", c.thv}}, tail);
        bool suffixed = context != Ac::RevisionHistory || (c.rt && !c.thv);
        Button(h, link.Text(), DisplayFace(i, c.current, what, suffixed), size);
    }
    if (StateVar(r, "thx")) {
        Flush(h, r);
        return;
    }
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "13");
    OptionsButton(h, links, "toolbarthumbs", "Thumbs", "Thumbnail options", size, 25);
    // The hidden menu stands inside the arrow's cell: a block between two
    // cells of a row is moved out of the table by the browser and closes it.
    q9wMenuHtml(h).Start(r, "menu_Thumbs");
    const char *rt = thumbs ? StateVar(r, "rt")->Text() : "s";
    const StrPtr *thz = StateVar(r, "thz");
    struct Size {
        const char *label, *value;
    } sizes[] = {{" Large 160x160", nullptr}, {" Medium 120x120", "m"}, {" Small 80x80", "s"}};
    for (int i = 0; i < 3; ++i) {
        links.Escaped(link, {{"thz", sizes[i].value}, {"thv", nullptr}, {"rt", rt}}, tail);
        bool current = sizes[i].value ? thz && *thz == sizes[i].value : !thz;
        OptionItem(h, r, "Thumbs", 1 << i, link.Text(), sizes[i].label, current, "/bulletIcon",
                   form);
    }
    MenuSeparator(h, "Thumbs", r->action, 8);
    int bit = 16;
    if (!OldIE(r)) {
        StrBuf url;
        links.Url(url, {{"path", "//"}}, Ac::Settings);
        const char *label = StateVar(r, "thw")
                                ? " Columns (Minimum No.) &nbsp; &nbsp; &gt;&gt;"
                                : " Columns &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &gt;&gt;";
        const StrPtr *thc = StateVar(r, "thc");
        ThumbColumns columns = {r, thc ? atoi(thc->Text()) : 4, rt, tail, {}, {}, {}, {}, {}};
        SubmenuItem(h, r, "Thumbs", 16, url.Text(), label, "menuThumbs", [&]() {
            for (int n = 1; n <= 10; ++n)
                ThumbColumnItem(h, links, n, columns);
        });
        bit = 32;
    }
    struct Toggle {
        const char *name, *label;
    } toggles[] = {{"thw", " Autowrap Thumbnails&nbsp;"},
                   {"thm", " Magnify Small Images&nbsp;"},
                   {"thb", " Show Borders"}};
    for (int i = 0; i < 3; ++i) {
        if (i == 1) {
            MenuSeparator(h, "Thumbs", r->action, bit);
            bit <<= 1;
        }
        bool set = StateVar(r, toggles[i].name) != nullptr;
        links.Escaped(link, {{toggles[i].name, set ? nullptr : "y"}, {"thv", nullptr}, {"rt", rt}},
                      tail);
        OptionItem(h, r, "Thumbs", bit, link.Text(), toggles[i].label, set, "/checkmarkIcon",
                   form);
        bit <<= 1;
    }
    q9wMenuHtml(h).End();
    h.TdEnd();
    Flush(h, r);
}

void ThumbColumnItem(q9wHtml &h, const q9wStateLinks &links, int n, ThumbColumns &c)
{
    c.count.Clear();
    c.count << n;
    // As Anchor writes the link.
    h << (n == c.current ? "  <li class=\"bullet\"><a href=\"" : "  <li><a href=\"");
    if (n != 4 && c.pieces.Made()) {
        c.pieces.Write(h, c.count.Text());
    } else {
        // As q9wStateLinks::Escaped writes it.
        StrBuf &raw = c.raw, &whole = c.whole;
        links.Path(raw,
                   {{"thc", n == 4 ? nullptr : c.count.Text()}, {"thv", nullptr}, {"rt", c.rt}});
        whole.Set(raw);
        whole << c.tail;
        c.link.Reset();
        AppendUrlEncodedPath(c.link, whole, c.r->unicode);
        AppendHtmlLinkAttribute(h, c.link);
        if (n != 4) {
            StrBuf tail;
            AppendUrlEncodedPath(tail, c.tail, c.r->unicode);
            c.pieces.Make(raw, q9wStateLinkPieces::ValueAt(raw, "thc", c.count.Text()),
                          c.count.Length(), c.r->StateLinkAddsToken() != 0, tail, c.r->unicode,
                          q9wStateLinkPieces::LinkAttribute);
        }
    }
    h << "\">&nbsp;" << (n <= 9 ? "&nbsp;" : "") << c.count
      << "&nbsp;&nbsp;&nbsp;&nbsp;</a></li>\n";
}

// "dw" split into its format letter (0 for none) and the rest.
void SplitDiffFormat(const StrPtr *dw, char &format, StrBuf &flags)
{
    format = 0;
    flags.Clear();
    if (!dw)
        return;
    for (const char *p = dw->Text(); *p; ++p) {
        if (!format && strchr("ncsuO", *p))
            format = *p;
        else
            flags.Extend(*p);
    }
}

// The link of a Diffs item: "dw" (and optionally another argument)
// changed, the path set, for the request's action.
void DiffLink(q9wRequest *r, const q9wStateLinks &links, const char *dw, const char *name,
              const char *value, const char *path, StrBufDict *args, StrBuf &out)
{
    if (name)
        links.Url(out, {{"dw", dw}, {name, value}, {"path", path}}, r->action, args);
    else
        links.Url(out, {{"dw", dw}, {"path", path}}, r->action, args);
}

// The link of a Diffs item that changes one state argument, name (the
// first of changes), to a value of plain bytes, in form: written from the
// pieces of the first such link (whose changes name the same arguments
// with the same other values), else whole as q9wStateLinks::Url writes it
// (address, when given, is that address).
// The state path and the address of a link made whole, kept from link to
// link.
struct WholeLinkTexts {
    StrBuf raw, url;
};
void PiecesLink(q9wRequest *r, const q9wStateLinks &links, q9wStateLinkPieces &pieces,
                WholeLinkTexts &texts, std::initializer_list<q9wStateChange> changes, int action,
                StrBufDict *args, q9wStateLinkPieces::Form form, StrBuf &out,
                StrBuf *address = nullptr)
{
    const char *name = changes.begin()->name, *value = changes.begin()->value;
    bool plain = q9wStateLinkPieces::Plain(value);
    out.Clear();
    if (plain && pieces.Made() && !address) {
        pieces.Write(out, value);
        return;
    }
    StrBuf &raw = texts.raw, &url = texts.url;
    links.Path(raw, changes);
    q9wURL::MakeStateURL(url, raw, action, args, r->unicode);
    form(out, url);
    if (address)
        address->Set(url);
    if (!plain || pieces.Made())
        return;
    StrBuf query;
    q9wURL::AppendQuery(query, action, args, r->unicode);
    pieces.Make(raw, q9wStateLinkPieces::ValueAt(raw, name, value), (int)strlen(value),
                r->StateLinkAddsToken() != 0, query, r->unicode, form);
}

// Context-line entry index (0 to 9 from ContextLinesTable, 10 the "Other"
// entry with the number of "dc") of the Diffs menu for action, with the
// format's flag text, the link's path and its arguments (may be null),
// the item's link made in url; 1 when it is the current one.
int ContextLinesItem(q9wHtml &h, q9wRequest *r, const q9wStateLinks &links,
                     q9wStateLinkPieces &pieces, WholeLinkTexts &texts, int index, int action,
                     const char *flags, const char *path, StrBufDict *args, StrBuf &url)
{
    if (index < 0 || index > 10)
        return 0;
    const StrPtr *dc = StateVar(r, "dc");
    int number = index < 10 ? ContextLinesTable[index] : dc ? atoi(dc->Text()) : 0;
    StrBuf text, dw;
    text << number;
    int current = index == 10 || (dc ? *dc == text.Text() : number == 15);
    dw.Set(flags);
    dw << "c";
    PiecesLink(r, links, pieces, texts,
               {{"dc", number == 15 ? nullptr : text.Text()}, {"dw", dw.Text()}, {"path", path}},
               action, args, q9wStateLinkPieces::LinkAttribute, url);
    // As Anchor writes it.
    h << (current ? "  <li class=\"bullet\"><a href=\"" : "  <li><a href=\"") << url << "\">";
    if (index == 10)
        h << "Other";
    else
        h << "&nbsp;" << (number <= 9 ? "&nbsp;" : "") << number << "&nbsp;&nbsp;&nbsp;&nbsp;";
    h << "</a></li>\n";
    return current;
}

void DiffsMenu(q9wRequest *r, const q9wStateLinks &links, int level)
{
    if (StateVar(r, "thx") || level <= 13)
        return;
    const StrPtr *dw = StateVar(r, "dw");
    char format;
    StrBuf flags;
    SplitDiffFormat(dw, format, flags);
    StrBuf path(r->action == Ac::DepotTree ? r->folder : r->file);
    StrBufDict args;
    if (r->action == Ac::DiffSyncedVsHead || r->action == Ac::DiffRevisions) {
        for (const char *name : {"rev1", "rev2"})
            if (const StrPtr *v = r->query.GetVar(name))
                args.SetVar(name, *v);
    }
    int size = MenuIconSize(r);
    q9wHtml h;
    h.Td();
    OptionsButton(h, links, "toolbasdiffs", "Diffs", "Diff options", size, size);
    q9wMenuHtml(h).Start(r, "menu_Diffs");
    struct Format {
        char letter;
        const char *label;
    } formats[] = {{0, " Two Pane (Full File) &nbsp;"},
                   {'c', " Two Pane (Context Diffs) &nbsp;"},
                   {'O', " Diffs Only &nbsp;"},
                   {'n', " RCS &nbsp; &nbsp; &nbsp; &nbsp; &nbsp;"},
                   {'u', " Unified Format &nbsp;"},
                   {'s', " Summary &nbsp;"}};
    StrBuf contextLink, value, link, form;
    // The format and whitespace items change "dw" alone, the context
    // items "dc" with the same "dw".
    q9wStateLinkPieces dwLinks, dcLinks;
    WholeLinkTexts wholeLinks;
    for (int i = 0; i < 6; ++i) {
        value.Set(flags);
        if (formats[i].letter)
            value.Extend(formats[i].letter);
        PiecesLink(r, links, dwLinks, wholeLinks, {{"dw", value.Text()}, {"path", path.Text()}},
                   r->action, &args, q9wMenuHtml::AppendMenuUrl, link,
                   formats[i].letter == 'c' ? &contextLink : nullptr);
        OptionItemForm(h, r, "Diffs", 1 << i, link, formats[i].label, format == formats[i].letter,
                       "/bulletIcon");
    }
    MenuSeparator(h, "Diffs", r->action, 64);
    int bit = 128;
    if (!OldIE(r)) {
        SubmenuItem(h, r, "Diffs", 128,
                    contextLink.Text(),
                    " Context Lines &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; "
                    "&nbsp; &gt;&gt;",
                    "menuDiffs", [&]() {
                        int last = 0;
                        for (int i = 0; i < 10; ++i)
                            last = ContextLinesItem(h, r, links, dcLinks, wholeLinks, i,
                                                    r->action, flags.Text(), path.Text(), &args,
                                                    link);
                        if (StateVar(r, "dc") && !last)
                            ContextLinesItem(h, r, links, dcLinks, wholeLinks, 10, r->action,
                                             flags.Text(), path.Text(), &args, link);
                    });
        MenuSeparator(h, "Diffs", r->action, 256);
        bit = 512;
    }
    const StrPtr *dl = StateVar(r, "dl");
    struct Wrap {
        const char *value, *label;
    } wraps[] = {{nullptr, " Wrap Lines Ignoring Tabs &nbsp;"},
                 {"m", " Wrap Lines &nbsp; &nbsp; &nbsp; &nbsp; &nbsp;"},
                 {"n", " Do Not Wrap Lines &nbsp;"}};
    const char *dwText = dw ? dw->Text() : "";
    for (const Wrap &w : wraps) {
        DiffLink(r, links, dwText, "dl", w.value, path.Text(), &args, link);
        bool current = w.value ? dl && *dl == w.value : !dl;
        OptionItem(h, r, "Diffs", bit, link.Text(), w.label, current, "/bulletIcon", form);
        bit <<= 1;
    }
    MenuSeparator(h, "Diffs", r->action, bit);
    bit <<= 1;
    // The whitespace letter and "dw" without it.
    char space = 0;
    StrBuf without;
    for (const char *p = dwText; *p; ++p) {
        if (!space && strchr("wbl", *p))
            space = *p;
        else
            without.Extend(*p);
    }
    struct Space {
        char letter;
        const char *label;
    } spaces[] = {{0, " Show All Diffs &nbsp; &nbsp; &nbsp; &nbsp;"},
                  {'b', " Ignore Whitespace Changes&nbsp;"},
                  {'w', " Ignore All Whitespace &nbsp;"},
                  {'l', " Ignore Line Endings &nbsp;"}};
    int count = level > 16 ? 4 : 3;
    for (int i = 0; i < count; ++i) {
        value.Set(without);
        if (spaces[i].letter)
            value.Extend(spaces[i].letter);
        PiecesLink(r, links, dwLinks, wholeLinks, {{"dw", value.Text()}, {"path", path.Text()}},
                   r->action, &args, q9wMenuHtml::AppendMenuUrl, link);
        OptionItemForm(h, r, "Diffs", bit, link, spaces[i].label, space == spaces[i].letter,
                       "/bulletIcon");
        bit <<= 1;
    }
    q9wMenuHtml(h).End();
    h.TdEnd();
    Flush(h, r);
}

} // namespace
