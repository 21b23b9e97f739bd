#include "web/chrome/q9wmenuhtml.h"
#include "web/chrome/q9wbuiltinmenus.h"

#include <cstring>

#include "web/framework/q9wfixedhtml.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/q9wrequest.h"

namespace {

// The actions menu button's pieces around its sizes: its icon, the spacer
// and the arrow, the end and the gray rule after it.
constexpr auto kActionsIcon = JoinTexts("<img src='", IconAddressOf("q9Icon"), "' height='");
constexpr auto kActionsSpacerThenArrow =
    JoinTexts("<img src='", IconAddressOf("/clearpixelIcon"),
              "' height='25' width='2' border='0' alt='' align=absmiddle title=''><img src='",
              IconAddressOf("/menuarrowtoolbarIcon"), "' height='");
constexpr auto kActionsButtonEnd =
    JoinTexts("</nobr></a></td><td valign='middle' align='right' width='3'><img src='",
              IconAddressOf("/grayPixelIcon"),
              "' height='18' width='1' border='0' alt='' title='' vspace='0' hspace='0'>");

// text followed by count "&nbsp;" entities, after one blank and separated
// by single blanks.
void Padded(StrBuf &out, const char *text, int count)
{
    out << text;
    for (int i = 0; i < count; ++i)
        out << " &nbsp;";
}

// One item of a built-in menu: a separator (no label) when pending is
// set; a label padded with pad "&nbsp;" entities.
struct MenuRow {
    int pending;
    int number;
    int actionCode;
    const char *label;
    const char *icon;
    int pad;
    const char *form;
    const char *validator;
};

const MenuRow kRevisionMenu[] = {
    {0, 1, Ac::OpenHeadRevisionInBrowser, "Open Revision in Browser&nbsp;", nullptr, 0, nullptr,
     nullptr},
    {0, 2, Ac::ViewFileRevisionText, "View Revision Text", "/showtext17Icon", 0, nullptr, nullptr},
    {1, 4, 0, nullptr, nullptr, 0, nullptr, nullptr},
    {0, 8, Ac::DiffFormPost, "Diff vs. Previous Revision", "/rundiffprev17Icon", 0, nullptr,
     nullptr},
    {0, 16, Ac::DiffVsSelectedRevisionPost, "Diff vs. Selected Revision", nullptr, 0, "filelogForm",
     "validateFilelogForm"},
    {0, 32, Ac::DiffRevisionVsWorkspace, "Diff vs. Workspace File", nullptr, 0, nullptr, nullptr},
    {1, 64, Ac::SyncToRevision, nullptr, nullptr, 0, nullptr, nullptr},
    {0, 128, Ac::SyncToRevision, "Sync to this Revision", nullptr, 0, nullptr, nullptr},
};

// When a row of the file menu is written.
enum FileRowWhen {
    Always,
    Bit,         // its bit is in the mask
    FolderBit,   // in folder context (83) and its bit is in the mask
    FileBit,     // in file context and its bit is in the mask
    DiffSeparator // the separator before the diffs, by context
};

struct FileMenuRow {
    FileRowWhen when;
    int bit;
    MenuRow row;
};

const FileMenuRow kFileMenu[] = {
    {Bit,
     1,
     {0, 1, Ac::RevisionHistory, "Revision History", "/showfilelog17Icon", 0, nullptr, nullptr}},
    {Always, 0, {1, 5, Ac::RevisionHistory, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit,
     2,
     {0, 2, Ac::OpenWorkspaceFileInBrowser, "Open Workspace File in Browser", nullptr, 0, nullptr,
      nullptr}},
    {Bit,
     4,
     {0, 4, Ac::OpenHeadRevisionInBrowser, "Open Head Rev in Browser", nullptr, 0, nullptr,
      nullptr}},
    {Bit, 16, {1, 17, Ac::RevisionHistory, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit,
     8,
     {0, 8, Ac::SyncToHeadRevisions, "Sync to Head Revision", "/runsync17Icon", 0, nullptr,
      nullptr}},
    {Bit, 16, {0, 16, Ac::SyncFile, "Sync...", nullptr, 10, nullptr, nullptr}},
    {Bit,
     32,
     {0, 32, Ac::RemoveFileFromWorkspace, "Remove from Workspace", nullptr, 0, nullptr, nullptr}},
    {Bit, 64, {1, 68, Ac::RevisionHistory, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit,
     64,
     {0, 64, Ac::EditFileCommand, "Open for Edit in Default Changelist", "/runedit17Icon", 0,
      nullptr, nullptr}},
    {Bit, 64, {0, 65, Ac::OpenFileForEdit, "Open for Edit...", nullptr, 0, nullptr, nullptr}},
    {Bit, 128, {1, 130, Ac::RevisionHistory, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit,
     128,
     {0, 129, Ac::AddFileCommand, "Open for Add in Default Changelist", "/runadd17Icon", 0, nullptr,
      nullptr}},
    {Bit, 128, {0, 128, Ac::OpenFileForAdd, "Open for Add...", nullptr, 0, nullptr, nullptr}},
    {Bit,
     64,
     {0, 66, Ac::DeleteFileCommand, "Open for Delete in Default Changelist", "/rundelete17Icon", 0,
      nullptr, nullptr}},
    {Bit, 64, {0, 67, Ac::OpenFileForDelete, "Open for Delete...", nullptr, 0, nullptr, nullptr}},
    {Bit, 256, {1, 258, Ac::RevisionHistory, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit,
     256,
     {0, 257, Ac::RevertUnchangedFile, "Revert if Unchanged", "/runrevert17Icon", 0, nullptr,
      nullptr}},
    {Bit, 256, {0, 256, Ac::RevertFile, "Revert...", nullptr, 9, nullptr, nullptr}},
    {Bit, 1024, {1, 1025, Ac::RevisionHistory, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit,
     1024,
     {0, 1024, Ac::ViewWorkspaceFileText, "View Workspace File Text", nullptr, 0, nullptr,
      nullptr}},
    {Bit,
     512,
     {0, 512, Ac::ViewFileRevisionText, "View Head Revision Text", "/showtext17Icon", 0, nullptr,
      nullptr}},
    {Bit,
     512,
     {0, 513, Ac::AnnotateAsSet, "View Annotated File Text", nullptr, 0, nullptr, nullptr}},
    {DiffSeparator, 0, {1, 0, Ac::RevisionHistory, nullptr, nullptr, 0, nullptr, nullptr}},
    {FolderBit,
     16384,
     {0, 16384, Ac::DiffSyncedVsWorkspace, "Diff Synced Rev vs. Workspace File&nbsp;", nullptr, 0,
      nullptr, nullptr}},
    // Outside the folder context the diffs get a separator of their own,
    // numbered after the group's last item so that it never shadows one.
    {FileBit, 16384, {1, 16386, Ac::RevisionHistory, nullptr, nullptr, 0, nullptr, nullptr}},
    {FileBit,
     16384,
     {0, 16384, Ac::DiffSyncedVsWorkspace, "Diff Synced Rev vs. Workspace File&nbsp;", nullptr, 0,
      nullptr, nullptr}},
    {Bit,
     32768,
     {0, 32768, Ac::DiffHeadVsWorkspace, "Diff Head Rev vs. Workspace File&nbsp;", nullptr, 0,
      nullptr, nullptr}},
    {FolderBit,
     65536,
     {0, 65536, Ac::DiffFormPost, "Diff Previous Rev vs. Head Rev", "/rundiffprev17Icon", 0,
      nullptr, nullptr}},
    {Bit,
     16384,
     {0, 16385, Ac::DiffSyncedVsHead, "Diff Synced Rev vs. Head Rev", nullptr, 0, nullptr,
      nullptr}},
    {Bit,
     4,
     {0, 6, Ac::DiffTwoDepotFiles, "Diff Two Depot Files...", nullptr, 6, nullptr, nullptr}},
    {Bit, 2048, {1, 2049, Ac::RevisionHistory, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit,
     2048,
     {0, 2048, Ac::OpenWorkspaceFileInEditor, "Edit Workspace File in Default Editor",
      "/launchedit17Icon", 0, nullptr, nullptr}},
    {Bit,
     4096,
     {0, 4096, Ac::EditWorkspaceFile, "Edit Workspace File in Q9Web", nullptr, 0, nullptr,
      nullptr}},
    {Bit, 262144, {1, 262145, Ac::RevisionHistory, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit, 262144, {0, 262144, Ac::IntegrateFile, "Integrate...", nullptr, 0, nullptr, nullptr}},
    {Bit,
     2097152,
     {0, 2097152, Ac::ResolveFile, "Resolve...", "/runresolve17Icon", 0, nullptr, nullptr}},
    {Bit,
     131072,
     {0, 131072, Ac::ChangeFileFiletype, "Change Filetype...", nullptr, 0, nullptr, nullptr}},
    {Bit, 524288, {0, 524288, Ac::LockFile, "Lock", "/runlockIcon", 10, nullptr, nullptr}},
    {Bit, 1048576, {0, 1048576, Ac::UnlockFile, "Unlock", "/rununlockIcon", 10, nullptr, nullptr}},
    {Bit, 8192, {1, 8194, Ac::RevisionHistory, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit,
     8192,
     {0, 8193, Ac::DownloadFileFromWorkspace, "Download File from Workspace", nullptr, 0, nullptr,
      nullptr}},
    {Bit,
     8192,
     {0, 8192, Ac::UploadFileToWorkspace, "Upload File to Workspace", nullptr, 0, nullptr,
      nullptr}},
};

// The path menu; the rows after the first two only outside viewer mode.
// Row 0's icon is chosen by the browse mode.
const MenuRow kPathMenu[] = {
    {0, 1, Ac::DepotTree, "Display Tree View", nullptr, 0, nullptr, nullptr},
    {0, 2, Ac::DiffTwoFolders, "Diff Two Folders...", nullptr, 0, nullptr, nullptr},
    {1, 10, Ac::DepotTree, nullptr, nullptr, 0, nullptr, nullptr},
    {0, 9, Ac::SyncToHeadRevisions, "Sync to Head Revisions", "/runsync17Icon", 0, nullptr,
     nullptr},
    {0, 8, Ac::SyncFolder, "Sync...", nullptr, 10, nullptr, nullptr},
    {0, 16, Ac::RemoveFolderFromWorkspace, "Remove from Workspace...", nullptr, 0, nullptr,
     nullptr},
    {1, 65, Ac::DepotTree, nullptr, nullptr, 0, nullptr, nullptr},
    {0, 64, Ac::OpenFolderForEdit, "Open for Edit...", nullptr, 0, nullptr, nullptr},
    {0, 128, Ac::OpenFolderForAdd, "Open for Add...", nullptr, 0, nullptr, nullptr},
    {0, 512, Ac::OpenFolderForDelete, "Open for Delete...", nullptr, 0, nullptr, nullptr},
    {0, 1025, Ac::RevertUnchangedFiles, "Revert Unchanged Files", "/runrevert17Icon", 0, nullptr,
     nullptr},
    {0, 1024, Ac::RevertFolder, "Revert...", nullptr, 0, nullptr, nullptr},
    {1, 4097, Ac::DepotTree, nullptr, nullptr, 0, nullptr, nullptr},
    {0, 4096, Ac::IntegrateFolder, "Integrate...", nullptr, 0, nullptr, nullptr},
    {0, 8192, Ac::ResolveFolder, "Resolve...", "/runresolve17Icon", 0, nullptr, nullptr},
    {0, 2048, Ac::ChangeFolderFiletype, "Change Filetype...", nullptr, 0, nullptr, nullptr},
    {0, 16384, Ac::LockFolder, "Lock...", "/runlockIcon", 10, nullptr, nullptr},
    {0, 32768, Ac::UnlockFolder, "Unlock...", "/rununlockIcon", 10, nullptr, nullptr},
};

void WriteRow(q9wHtml &h, const char *menu, const MenuRow &row, const char *icon)
{
    if (row.pending)
        h.separatorPending = 1;
    const char *label = row.label;
    StrBuf padded;
    if (label && row.pad) {
        Padded(padded, label, row.pad);
        label = padded.Text();
    }
    q9wMenuHtml(h).Item(menu, row.actionCode, label, row.number, icon, row.form, row.validator);
}

bool StateIsOneOf(q9wRequest *request, const char *name, const char *const *values, int count)
{
    StrPtr *value = request ? request->state.GetVar(name) : nullptr;
    if (!value)
        return false;
    for (int i = 0; i < count; ++i)
        if (!strcmp(value->Text(), values[i]))
            return true;
    return false;
}

// The list pages whose folder context shows no diffs in the File menu.
const char *const kListPages[] = {"56", "58", "59", "60"};

// Whether a row of the File menu is shown, by the menu's mask and the
// page's context; the separator before the diffs takes its number there.
bool FileMenuRowShown(const FileMenuRow &f, int showMask, int ctx, q9wRequest *request,
                      MenuRow *row)
{
    bool bit = (showMask & f.bit) != 0;
    switch (f.when) {
    case Always:
        return true;
    case Bit:
        return bit;
    case FolderBit:
        return ctx == Ac::DepotTree && bit;
    case FileBit:
        return ctx != Ac::DepotTree && bit;
    case DiffSeparator:
        if (ctx == Ac::DepotTree) {
            row->number = 65537;
            return (showMask & 65536) && !StateIsOneOf(request, "pb", kListPages, 4);
        }
        row->number = 32769;
        return (showMask & 32768) != 0;
    }
    return false;
}

} // namespace

q9wHtml &q9wBuiltInMenus::RevisionMenu()
{
    q9wMenuHtml(h).Open("menu_revhist");
    for (const MenuRow &row : kRevisionMenu)
        WriteRow(h, "revhist", row, row.icon);
    return q9wMenuHtml(h).End();
}

q9wHtml &q9wBuiltInMenus::FileMenu(int showMask)
{
    if (!showMask)
        return h;
    int ctx = h.request ? h.request->ContextAction() : Ac::DepotTree;
    q9wMenuHtml(h).Open("menu_file");
    for (const FileMenuRow &f : kFileMenu) {
        MenuRow row = f.row;
        if (FileMenuRowShown(f, showMask, ctx, h.request, &row))
            WriteRow(h, "file", row, row.icon);
    }
    return q9wMenuHtml(h).End();
}

q9wHtml &q9wBuiltInMenus::PathMenu()
{
    q9wMenuHtml(h).Open("menu_path");
    int rows =
        h.request && h.request->viewerMode ? 2 : (int)(sizeof kPathMenu / sizeof kPathMenu[0]);
    const char *treeIcon =
        h.request && h.request->mode == 2 ? "/workspacetree17Icon" : "/depottree17Icon";
    for (int i = 0; i < rows; ++i)
        WriteRow(h, "path", kPathMenu[i], i == 0 ? treeIcon : kPathMenu[i].icon);
    return q9wMenuHtml(h).End();
}

// The built-in menus as a request with the usual settings has them: every
// item allowed, icons shown, a browser that is not an old one; for the
// folder menus also the depot tree and no list page. They are the same
// for every such request, so they are written once per process.
namespace {

void WriteUsualRevisionMenu(q9wHtml &h)
{
    h.usualMenus = 1;
    q9wBuiltInMenus(h).RevisionMenu();
}

void WriteUsualFolderMenus(q9wHtml &h)
{
    h.usualMenus = 1;
    q9wBuiltInMenus menus(h);
    menus.PathMenu();
    menus.FileMenu(-1);
}

q9wFixedHtml usualRevisionMenu(WriteUsualRevisionMenu);
q9wFixedHtml usualFolderMenus(WriteUsualFolderMenus);

// The file menu of a file, row by row: each row ends with its own item
// (a separator row writes its line in its own item), so the menu of a
// mask is its start, the rows the mask shows and its end.
const int kFileMenuRows = sizeof kFileMenu / sizeof kFileMenu[0];
// Where the start, each row and the end begin, and the end's end.
int usualFileMenuAt[kFileMenuRows + 3];

void WriteUsualFileMenuRows(q9wHtml &h)
{
    h.usualMenus = 1;
    usualFileMenuAt[0] = h.Length();
    q9wMenuHtml(h).Start(nullptr, "menu_file");
    for (int i = 0; i < kFileMenuRows; ++i) {
        usualFileMenuAt[i + 1] = h.Length();
        MenuRow row = kFileMenu[i].row;
        if (kFileMenu[i].when == DiffSeparator)
            row.number = 32769;
        WriteRow(h, "file", row, row.icon);
    }
    usualFileMenuAt[kFileMenuRows + 1] = h.Length();
    q9wMenuHtml(h).End();
    usualFileMenuAt[kFileMenuRows + 2] = h.Length();
}

q9wFixedHtml usualFileMenuRows(WriteUsualFileMenuRows);

} // namespace

bool q9wBuiltInMenus::UsualFileMenu(int showMask)
{
    if (!showMask || h.compact || !h.request || h.request->ContextAction() == Ac::DepotTree ||
        !UsualMenuSettings(h.request))
        return false;
    const StrBuf &rows = usualFileMenuRows.Text();
    auto piece = [&](int i) {
        h.Append(rows.Text() + usualFileMenuAt[i], usualFileMenuAt[i + 1] - usualFileMenuAt[i]);
    };
    piece(0);
    for (int i = 0; i < kFileMenuRows; ++i) {
        MenuRow row = kFileMenu[i].row;
        if (FileMenuRowShown(kFileMenu[i], showMask, 0, h.request, &row))
            piece(i + 1);
    }
    piece(kFileMenuRows + 1);
    h.separatorPending = 0;
    return true;
}

bool q9wBuiltInMenus::UsualMenuSettings(q9wRequest *r)
{
    q9wHtml probe;
    probe.request = r;
    return !r->viewerMode && !r->revSpec.Length() && !q9wMenuHtml(probe).HidesIcons() &&
           !(r->browserKind == 2 && r->browserVersion < 7);
}

const StrBuf *q9wBuiltInMenus::UsualRevisionMenu(q9wRequest *r)
{
    return UsualMenuSettings(r) ? &usualRevisionMenu.Text() : nullptr;
}

const StrBuf *q9wBuiltInMenus::UsualFolderMenus(q9wRequest *r)
{
    bool usual = UsualMenuSettings(r) && r->mode != 2 && r->ContextAction() == Ac::DepotTree &&
                 !StateIsOneOf(r, "pb", kListPages, 4);
    return usual ? &usualFolderMenus.Text() : nullptr;
}

q9wHtml &q9wBuiltInMenus::ActionsMenuButton(int size, int withIcon)
{
    static const char kClose[] = "' border='0' alt='' align=absmiddle title=''>";
    h << "-1,\\\"\\\")' id='id_a1' title ='Menu'><nobr>";
    if (withIcon)
        h << kActionsIcon.text << size << "' width='" << size << kClose;
    else
        h << "Actions";
    h << kActionsSpacerThenArrow.text << size << "' width='"
          << size * 15 / 25 << kClose;
    h << kActionsButtonEnd.text;
    h << "\")\n";
    return h;
}
