// The rows of the folder listing: folder rows with their menu buttons,
// file rows with their status cells, the revision and opened notes after
// the name, the menu button and, in the details display, the detail
// cells.
//
// The popup menus are opened by script links. A text inside one is a
// script string, escaped for it; the browser percent-decodes the link
// before it runs it, so every "%" of the link is kept as "%25"; and a
// link written by document.write stands in one more script string.
#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "client/clientapi.h"
#include "support/byterun.h"
#include "support/memotable.h"
#include "support/strdict.h"
#include "web/browse/filestatus.h"
#include "web/browse/q9wfilepane.h"
#include "web/browse/q9wfilerows.h"
#include "web/chrome/q9wmenuhtml.h"
#include "web/framework/filerecord.h"
#include "web/framework/q9wfixedhtml.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// The phase of the files of a filter, a search or the subfolders: files
// that do not lie in the listed folder are indented.
const int kBeyondFolderPhase = 4;
// The popup-menu mask of a folder of a depot that is not local.
const int kNonLocalFolderMask = 4109;

// Hidden-column bits of "hd".
const int kHideRevisions = 0x4000;
const int kHideType = 0x2000;
const int kHideOpenedAs = 0x1000;
const int kHideOpenedBy = 0x800;
const int kHideSize = 0x400;
const int kHideHeadChange = 0x200;
const int kHideHeadAction = 0x100;
const int kHideHeadDate = 0x80;
const int kHideHeadTime = 0x40;
const int kHidePendingChange = 0x20;
const int kHidePendingAction = 0x10;
const int kHideOtherChanges = 0x8;
const int kHideOtherActions = 0x4;
const int kHideOtherUsers = 0x2;
const int kHideOtherClients = 0x1;
// The groups decide whether a block of cells is written at all; a single bit only empties its own
// column. This one is 0x200 | 0x100 | 0x80 = 0x380. The time bit stays out of it, as the time has
// no cell of its own and only lengthens the date.
const int kSubmittedGroup = kHideHeadChange | kHideHeadAction | kHideHeadDate;
const int kPendingGroup = kHidePendingChange | kHidePendingAction;
const int kOthersGroup = kHideOtherChanges | kHideOtherActions | kHideOtherUsers | kHideOtherClients;

const char kSeparatorCell[] = "<td bgcolor=\"#dfe3e8\"></td>";
const char kEmptyCell[] = "<td></td>";

// True when no column of the group is left to show. With bits 0x300 and the group 0x380 the result
// is 0x300, not 0x380, so the block is still written for its date.
bool AllSet(int bits, int group) { return (bits & group) == group; }

void Icon(StrBuf &out, const FileIndicator &shown, int width)
{
    // The cells of the few indicators, each made once: every row writes
    // four of them. Indicators are constant texts, known by address.
    struct Cell {
        // The key is the two pointers and the width, not the characters. A title built in a reused
        // buffer would find the cell of an earlier text, so indicators must stay constant texts.
        const char *icon, *title;
        int width;
        q9wHtml html;
    };
    // One table for the process, shared by every pane; StatusRun keeps whole rows of four such
    // cells per pane on top of it.
    static MemoTable<Cell, 64> cells;
    if (const Cell *c = cells.Find([&](const Cell &c) {
            return c.icon == shown.icon && c.title == shown.title && c.width == width;
        })) {
        out << c->html;
        return;
    }
    // The table takes the cell over first and the markup is made in place, so the copy sent to the
    // page and the one kept are the same text.
    Cell *cell =
        cells.Keep(std::unique_ptr<Cell>(new Cell{shown.icon, shown.title, width, q9wHtml()}));
    cell->html.Reserve(192); // a cell at once
    cell->html << "<td width=\"" << width << "\">";
    cell->html.IconImg(shown.icon, 17, width, shown.title ? shown.title : "");
    cell->html << "</td>";
    out << cell->html;
}

// The cell of every indicator at its place, made before the first
// connection (see q9wFixedHtml), so that a connection's rows find their
// cells made; the piece itself is not written to a page.
void WriteStatusCells(q9wHtml &out)
{
    // The width is part of a cell's key, so these must equal the widths StatusRun passes to Icon
    // (7, 8, 13, 8). With another width here the rows would not find these cells and would make
    // their own.
    const int kWidths[] = {7, 8, 13, 8}; // by FileStatus::Place
    const int kRoom = 16;
    FileIndicator shown[kRoom];
    for (int place = FileStatus::LockPlace; place <= FileStatus::OtherPlace; ++place) {
        // The count is held against kRoom again in the loop, so that a count larger than the array
        // does not read past it.
        int count = FileStatus::Indicators((FileStatus::Place)place, shown, kRoom);
        for (int i = 0; i < count && i < kRoom; ++i)
            Icon(out, shown[i], kWidths[place]);
    }
}

q9wFixedHtml statusCells(WriteStatusCells);

// The icon cells a folder row starts with, in the depot and in the
// workspace views.
void WriteFolderCells(q9wHtml &out, const char *icon)
{
    // Two cells of two columns each take the place of the four status cells (lock, action, sync,
    // other) of a file row, which keeps the name cells of both kinds of row in one column.
    out << "<td colspan=\"2\">";
    out.IconImg("/clearpixelIcon", 17, 15, "");
    out << "</td><td colspan=\"2\">";
    out.IconImg(icon, 17, 21, "");
    out << "</td>";
}

q9wFixedHtml depotFolderCells([](q9wHtml &out) { WriteFolderCells(out, "/depotfolderIcon"); });
q9wFixedHtml workspaceFolderCells([](q9wHtml &out) {
    WriteFolderCells(out, "/workspacefolderIcon");
});

// Bytes that every escaper of a row's name leaves as they are: a name of
// these only is its own link, its own HTML text and its own menu object.
struct PlainBytes {
    bool plain[256];
};

constexpr PlainBytes MakePlainBytes()
{
    // All entries start false and the one for the zero byte stays so; the scans over this table
    // have no other end test and stop at a text's end because of it.
    PlainBytes t{};
    for (int c = '0'; c <= '9'; ++c)
        t.plain[c] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        t.plain[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        t.plain[c] = true;
    // "/" is left out on purpose of the test for a single name: ScriptArg accepts it separately,
    // while PlainLength answers 0 for a path such as "sub/a.c".
    t.plain[(unsigned char)'-'] = t.plain[(unsigned char)'.'] = t.plain[(unsigned char)'_'] = true;
    return t;
}

constexpr PlainBytes kPlainBytes = MakePlainBytes();

// The cell opened for a list of values: nowrap when the first holds "-".
void ListCell(q9wHtml &out, const char *first, const char *align)
{
    out << "<td";
    if (align)
        out << " align=\"" << align << "\"";
    // first is null for an empty list, and the cell then gets no nowrap. Only the first value is
    // looked at, not the later ones.
    if (first && strchr(first, '-'))
        out << " nowrap";
    out << ">";
}

// The user part (before "@") or the client part of a user@client text.
std::string UserPart(const char *who)
{
    // The cut is at the first "@": "user@client" gives "user". A text without "@" counts as a user
    // alone, and ClientPart then answers an empty text.
    const char *at = strchr(who, '@');
    return at ? std::string(who, at - who) : std::string(who);
}

const char *ClientPart(const char *who)
{
    // The answer points into who, so it lasts only as long as that text does.
    const char *at = strchr(who, '@');
    return at ? at + 1 : "";
}

} // namespace

void q9wFilePane::RowStart(StrBuf &out)
{
    // Folder and file rows share stripeCount, so the stripes alternate across both kinds. The
    // count is read before it is raised: the first row has the plain class, the second alt_row.
    out << "<tr valign=\"top\"";
    if (DetailsDisplay())
        out << (stripeCount++ % 2 ? " class=\"pathbr_row alt_row\"" : " class=\"pathbr_row\"");
    out << ">";
}

// --- folder rows ---

void q9wFilePane::WriteRemainingFolderRows()
{
    // lastFolderRow starts at -1, so the first call begins at index 0, and a later one goes on
    // after whatever WriteFolderRowsThrough has written.
    for (size_t i = lastFolderRow + 1; i < folders->size(); ++i) {
        // Leaving here keeps lastFolderRow at the last row that really went out, since it moves
        // only after a row is written.
        if (PageLimitReached())
            return;
        WriteFolderRow(i, 0);
        lastFolderRow = (int)i;
    }
}

void q9wFilePane::WriteFolderRowsThrough(const char *name)
{
    std::string entry(name);
    int byteWise = request->api->GetProtocol("nocase") != nullptr;
    size_t i = 0;
    int found = 0;
    // The walk stops at the first entry not less than name, so folders must already be sorted by
    // this same comparison. With "a/" and "c/" in the list, "b/" stops at index 1 and is inserted
    // there; a name after all others stops at the size and is appended.
    for (; i < folders->size(); ++i) {
        const char *at = (*folders)[i].c_str();
        int c = byteWise ? strcmp(at, name) : strcasecmp(at, name);
        if (c == 0)
            found = 1;
        if (c >= 0)
            break;
    }
    if (!found) {
        folders->insert(folders->begin() + i, entry);
        // The insertion moved rows already written one index up. With lastFolderRow 2 and i 1, the
        // written rows 1 and 2 are now 2 and 3, so the mark must become 3; otherwise the old last
        // row would be written a second time.
        if ((int)i <= lastFolderRow) {
            // Rows after it are out already: its own row goes now.
            ++lastFolderRow;
            WriteFolderRow(i, 1);
            return;
        }
    }
    // Outside the plain folder listings, folders that hold no listed file are passed over. With
    // lastFolderRow 0 and i 3 the mark jumps to 2 and only row 3 is written; a plain listing
    // writes rows 1, 2 and 3.
    if (!browseListing && lastFolderRow < (int)i)
        lastFolderRow = (int)i - 1;
    // For a folder whose row is already out, i is not above lastFolderRow and the loop does
    // nothing, so several files of one subfolder share a single folder row.
    for (size_t k = lastFolderRow + 1; k <= i; ++k) {
        WriteFolderRow(k, 1);
        lastFolderRow = (int)k;
    }
}

void q9wFilePane::WriteFolderRow(size_t index, int through)
{
    // A reference into the list: nothing called from here may insert into folders before the row
    // is sent.
    const std::string &name = (*folders)[index];
    int details = DetailsDisplay();
    // Kept from row to row: the row goes out in one piece.
    q9wHtml &row = rowTexts.folderRow;
    row.Clear();
    RowStart(row);
    row << (request->mode == 2 ? workspaceFolderCells : depotFolderCells).Text();
    // In the details display both forms cover seven columns: a through row in one cell, the other
    // as six plus the empty cell written further down. The difference in width is in
    // EmptyFolderDetailCells' last cell.
    if (through)
        row << "<td colspan=\"" << (details ? 7 : 6) << "\">";
    else
        row << "<td colspan=\"6\" width=\"" << (details ? "60%" : "100%") << "\">";
    AppendFolderLink(row, name.c_str());
    AppendFolderMenuButton(row, name.c_str());
    row << "</td>";
    if (details) {
        if (!through)
            row << kEmptyCell;
        EmptyFolderDetailCells(row, through);
    }
    row << "</tr>\n";
    Send(row);
}

void q9wFilePane::EmptyFolderDetailCells(StrBuf &out, int through)
{
    // The blocks repeat those of WriteDetailCells so that the separators line up. Outside viewer
    // mode a file row has 2 cells after the size separator, 7 after the submitted one (counting
    // the empty cell that follows the group) and 5 after the pending one. A change to the cells
    // there needs the same change here.
    int hd = hiddenColumns;
    if (!(hd & kHideSize))
        out << kSeparatorCell << "<td colspan=\"2\"></td>";
    out << kEmptyCell;
    if (!AllSet(hd, kSubmittedGroup))
        out << kSeparatorCell << "<td colspan=\"7\"></td>";
    if (!AllSet(hd, kPendingGroup) && !request->viewerMode)
        out << kSeparatorCell << "<td colspan=\"5\"></td>";
    // WriteDetailCells ends a file row at the same point in viewer mode without "pb", so a folder
    // row must not go on either.
    if (request->viewerMode && !request->state.GetVar("pb"))
        return;
    if (!AllSet(hd, kOthersGroup))
        out << kSeparatorCell;
    out << "<td colspan=\"" << (through ? 12 : 9) << "\"></td>";
}

void q9wFilePane::FolderObject(const char *name, StrBuf &object)
{
    // In a workspace the object is a state link that carries the whole path, listed folder and
    // name joined; elsewhere the name relative to the page is enough. The link and the menu both
    // get their object here, so they lead to the same folder.
    if (request->mode == 2) {
        StrBuf target;
        target << request->path << name;
        request->StateLink(object, nullptr, "path", target.Text());
    } else {
        object.Set(name);
    }
}

void q9wFilePane::AppendFolderLink(q9wHtml &out, const char *name)
{
    StrBuf text, object;
    Escaped(text, name, request->unicode);
    FolderObject(name, object);
    AppendLink(out, object.Text(), Ac::DepotTree, nullptr, text.Text());
}

void q9wFilePane::AppendFolderMenuButton(StrBuf &out, const char *name)
{
    // A page without its script ("thx") gets no script link.
    if (request->state.GetVar("thx"))
        return;
    // Counted only when a button is written, so the ids run "d1", "d2" and on. The "d" keeps them
    // apart from the file rows' ids, which begin with the bare row number.
    ++folderMenuCount;
    // The entries of nonLocalDepots end in "/", as the folder names do, so the names are compared
    // whole and by exact case. The mask -1 has every bit set.
    int mask = std::find(nonLocalDepots.begin(), nonLocalDepots.end(), name) != nonLocalDepots.end()
                   ? kNonLocalFolderMask
                   : -1;
    // The menu's actions go where the folder's own link goes: a path of
    // this server, percent-encoded, whatever the name holds.
    StrBuf object, target;
    FolderObject(name, object);
    request->ActionLink(target, object.Text(), Ac::OpenHeadRevisionInBrowser, nullptr);
    StrBuf id;
    id << "d" << folderMenuCount;
    menuLinks.Button(out, target.Text(), id.Text(), "path", mask, "");
}

// --- file rows ---

namespace {

// The length of text when it is not empty and all its bytes are plain;
// else 0.
int PlainLength(const char *text)
{
    // Bytes must be unsigned to index the table: a byte above 127 would be a negative index where
    // char is signed. "main.c" gives 6; "a b.c" gives 0 for its blank, and an empty text gives 0
    // too, so callers can use the answer both as a test and as the length.
    const unsigned char *p = (const unsigned char *)text;
    while (kPlainBytes.plain[*p])
        ++p;
    return *p ? 0 : (int)((const char *)p - text);
}

const char kRevisionsOpenText[] = "<span class=\"filestat\">&nbsp;#";
const char kLinkOpenText[] = "<a href=\"";
// Joined at compile time: what stands between the name in the link's address and the name shown.
// The plain path of WriteFileRow puts the leaf before it and after it.
constexpr auto kLinkFileActionText = JoinTexts(kActionQuery<Ac::RevisionHistory>, "\">");
const char kLinkEndText[] = "</a>";
// The longest revision and type written whole.
const int kShortRev = 32;

// HTML text of a field: a plain text whole, others through the escaper.
void AppendFieldText(StrBuf &out, const char *text, int keepHigh)
{
    if (int length = PlainLength(text))
        out.Append(text, length);
    else
        AppendHtmlEscaped(out, StrRef(text), keepHigh, 0);
}

} // namespace

int q9wFilePane::DetailsDisplay() const { return !request->noDetailView; }

const q9wFilePane::RowSettings &q9wFilePane::Rows()
{
    // The settings are worked out once and kept for the life of the pane. A change to the page's
    // state, mode, path or "sr" argument after the first row has no effect on later rows.
    if (rowSettings.ready)
        return rowSettings;
    RowSettings &s = rowSettings;
    s.ready = 1;
    s.details = DetailsDisplay();
    StrPtr *x = request->state.GetVar("X");
    int noScript = request->state.GetVar("thx") != nullptr;
    // The menu opens from one place in a row at most. Without "thx", an "L" in "X" gives syncMenu
    // 1 and menuButton 0, and no "L" gives the reverse; with "thx" both are 0, as either would
    // need a script link.
    int syncIcon = x && strchr(x->Text(), 'L');
    s.syncMenu = syncIcon && !noScript;
    s.menuButton = !noScript && !syncIcon;
    StrPtr *pb = request->state.GetVar("pb");
    s.unsyncedFilter = pb && atoi(pb->Text()) == Ac::UnsyncedFiles;
    s.linkAction = Ac::RevisionHistory;
    s.linkArgs.ClearVars();
    // Read from the query, not from the state. It changes the action of the name links and hands
    // them its value; the other action is linked without arguments.
    if (StrPtr *sr = request->query.GetVar("sr")) {
        s.linkArgs.SetVar("sr", sr->Text());
        s.linkAction = Ac::ViewFileRevisionText;
    }
    // Only under these conditions is a leaf name by itself the whole link object, which
    // WriteFileRow's short path depends on. With "sr" the link needs arguments, in a workspace it
    // needs the path, and at the root the name shown is the whole path without "//".
    s.leafLinks = s.linkAction == Ac::RevisionHistory && request->mode != 2 && !AtRoot();
    s.nameCell.Reset();
    s.nameCell << "<td valign=\"top\" colspan=\"6\" width=\"" << (s.details ? "60%" : "100%")
               << "\">";
    return s;
}

int q9wFilePane::IsInFolder(StrDict *record, const char *subfolder)
{
    // A record without the file of the page's kind is in no folder. For the listed folder
    // "//depot/a/", the file "//depot/a/x/b.c" has the part "x/b.c": with subfolder "x/" what
    // follows holds no separator and the answer is 1; with null the "/" after x makes it 0.
    const char *file = Field(record, request->mode == 2 ? "clientFile" : "depotFile");
    const char *relative = file ? PartBelowFolder(FileRecord(record), file) : nullptr;
    size_t length = subfolder ? strlen(subfolder) : 0;
    if (!relative || strncmp(relative, subfolder ? subfolder : "", length))
        return 0;
    return strchr(relative + length, Separator()) == nullptr;
}

char q9wFilePane::Separator() const
{
    // The path ends in its separator, so a workspace folder ending in "\" answers "\". An empty
    // path falls back to "/" and avoids reading before its start.
    const StrBuf &folder = request->path;
    return request->mode == 2 && folder.Length() ? folder.Text()[folder.Length() - 1] : '/';
}

void q9wFilePane::TrimLinkObject(StrBuf &object)
{
    // With the root "/ws", an object ending in "@/ws/src/a.c" becomes "/src/a.c". The root is
    // looked for only from the last "@" on; without an "@", or without the root after it, the
    // object stays as it is.
    const char *at = strrchr(object.Text(), '@');
    if (!at)
        return;
    const char *root = strstr(at, request->clientRoot.Text());
    if (!root)
        return;
    // The tail is taken into its own buffer first, because root points into the very text that Set
    // replaces.
    StrBuf rest(root + request->clientRoot.Length());
    object.Set(rest);
}

void q9wFilePane::StatusRun(StrBuf &out, const FileStatus &s)
{
    // Compared by address like the keys of Icon. All four indicators must agree, as the kept text
    // is the four cells together.
    auto same = [](const FileIndicator &a, const FileIndicator &b) {
        return a.icon == b.icon && a.title == b.title;
    };
    if (const MadeStatusRun *r = statusRuns.Find([&](const MadeStatusRun &r) {
            return same(r.status.lock, s.lock) && same(r.status.action, s.action) &&
                   same(r.status.sync, s.sync) && same(r.status.other, s.other);
        })) {
        out << r->html;
        return;
    }
    // The status is stored as the key with an empty text, which is then filled cell by cell from
    // Icon's table. Nothing that differs from row to row, such as a row number or a link, may go
    // into this text.
    MadeStatusRun *run =
        statusRuns.Keep(std::unique_ptr<MadeStatusRun>(new MadeStatusRun{s, StrBuf()}));
    run->html.Reserve(768); // four cells at once
    Icon(run->html, s.lock, 7);
    Icon(run->html, s.action, 8);
    Icon(run->html, s.sync, 13);
    Icon(run->html, s.other, 8);
    out << run->html;
}

int q9wFilePane::StatusCells(q9wHtml &out, StrDict *record, const FileRecord &f, int deletedAtHead)
{
    // Returns before rowNumber and the stripe count move, so a record that comes after the listing
    // stopped leaves no gap.
    if (phase == Stopped || phase == Closed)
        return 0;
    const RowSettings &settings = Rows();
    FileStatus s = FileStatus::Of(f, record, deletedAtHead, request->viewerMode,
                                  settings.unsyncedFilter);
    // The number must be raised before any menu link of the row is made: FileMenuLink puts it into
    // the ids, both for the icon below and later for the button in FileSuffix. StatusCells
    // therefore comes first for each row.
    ++rowNumber;
    RowStart(out);
    // The test uses the depot or client file by the page's mode. The indent cell is extra and
    // comes before the four status cells.
    if (phase == kBeyondFolderPhase && !IsInFolder(record, nullptr)) {
        out << "<td colspan=\"4\">";
        out.IconImg("/clearpixelIcon", 17, 36, "");
        out << "</td>";
    }
    // Without a menu on the sync icon the four cells depend on the status alone and can come from
    // the kept runs. The other way the sync cell holds a link with the row's own number, so the
    // cells are written singly, in the same order and widths.
    if (!settings.syncMenu) {
        StatusRun(out, s);
        return 1;
    }
    Icon(out, s.lock, 7);
    Icon(out, s.action, 8);
    {
        StrBuf href, id;
        FileMenuLink(f, 0, href);
        // The anchor of row 5 is "id_5i", while the script call inside it names "5i" (see Write);
        // the two are made apart and must keep the same number and ending.
        id << "id_" << rowNumber << "i";
        out << "<td width=\"13\">";
        out.Anchor(href.Text(), nullptr, nullptr, nullptr, nullptr, id.Text(), nullptr, nullptr);
        out.IconImg(s.sync.icon, 17, 13, s.sync.title ? s.sync.title : "");
        out << "</a></td>";
    }
    Icon(out, s.other, 8);
    return 1;
}

void q9wFileMenuLinks::ScriptArg(StrBuf &out, const char *text)
{
    // Plain bytes and "/" are their own escapes in every layer.
    const char *p = text;
    // One byte outside the set sends the whole text, from its start, through both layers: first
    // the script string's escapes, then the "%" of the result. The reverse order would leave any
    // "%" made by the first step to the browser's decoding.
    while (kPlainBytes.plain[(unsigned char)*p] || *p == '/')
        ++p;
    if (!*p) {
        out.Append(text, (int)(p - text));
        return;
    }
    // A scratch text reused by each call, so out must be another buffer than inner.
    inner.Reset();
    AppendJsString(inner, StrRef(text));
    q9wHtml::KeepThroughLinkDecoding(out, inner);
}

void q9wFileMenuLinks::Call(StrBuf &out, const char *object, const char *id, const char *menu,
                            int mask, const char *extra)
{
    // Only object and extra are escaped. The id and the menu name go in as they are, so callers
    // must pass texts without quotes, backslashes or "%"; Write passes digits with an "i" and a
    // constant.
    out << "javascript:showMenu('";
    ScriptArg(out, object);
    out << "','" << id << "','" << menu << "'," << mask << ",'";
    ScriptArg(out, extra);
    out << "')";
}

void q9wFileMenuLinks::Button(StrBuf &out, const char *object, const char *id, const char *menu,
                              int mask, const char *extra)
{
    // The button holds references, not copies, so both escaped texts need buffers of their own
    // that stay unchanged until WriteRowButton is done. One shared buffer would leave object
    // pointing at the text of extra.
    buttonObject.Reset();
    ScriptArg(buttonObject, object);
    buttonExtra.Reset();
    ScriptArg(buttonExtra, extra);
    q9wMenuHtml::RowButton button;
    button.before = "&nbsp;";
    button.object = StrRef(buttonObject.Text(), buttonObject.Length());
    button.id = StrRef(id);
    button.menu = menu;
    button.mask = mask;
    button.extra = StrRef(buttonExtra.Text(), buttonExtra.Length());
    q9wMenuHtml::WriteRowButton(out, button);
    out << "\n";
}

// The generic writer of a file row's menu link: the button (nested: a
// script writes it) or the synchronisation icon's script link, for the
// file's part below the folder (relative), its head revision (rev, null
// for none), the row's number and its state mask.
void q9wFileMenuLinks::Write(StrBuf &out, const char *relative, const char *rev, int row, int mask,
                             int keepHigh, int nested)
{
    // These texts are members kept between calls, so each is emptied before use; what is left from
    // the last row would otherwise lead this one.
    plain.Reset();
    encoded.Reset();
    object.Reset();
    // Each step takes the result of the one before: path value, URL encoding, then blanks. The
    // script escapes come last, in Button or Call, and wrap the finished address.
    plain.PathValue(StrRef(relative));
    encoded.UrlEncode(plain, keepHigh);
    object.EscapeBlanks(encoded);
    extra.Reset();
    // The mask travels twice, as the menu's own argument and as "mu" in the text added to its
    // links. For revision 3 and mask 245 that text is "&rev1=3&mu=245"; without a revision it is
    // "&mu=245".
    if (rev)
        extra << "&rev1=" << rev;
    extra << "&mu=" << mask;
    id.Reset();
    id << row;
    if (nested) {
        Button(out, object.Text(), id.Text(), "file", mask, extra.Text());
        return;
    }
    // The ending keeps the icon's id apart from a button's id for the same row number, "5i"
    // against "5".
    id << "i";
    Call(out, object.Text(), id.Text(), "file", mask, extra.Text());
}

bool q9wFileMenuLinks::UsualButtonHolds(const char *relative, const char *rev, int nested) const
{
    // "main.c" with revision "3" can use the recorded button. "sub/main.c" cannot, as "/" is not a
    // plain byte, nor can an empty name. Made() comes last and refuses a recording that failed its
    // trial in the Template constructor.
    return nested && !generic && PlainLength(relative) && (!rev || PlainLength(rev)) &&
           UsualButton(rev != nullptr).Made();
}

namespace {

// The marks the usual buttons are recorded with: names of plain bytes
// and numbers that stand nowhere else in a button.
const char kObjectMark[] = "q9hObject";
const char kRevMark[] = "q9hRev";
// Both numbers must fit an int, as Write takes them as its row and mask, and their digits must
// differ so that each is found at its own places.
const int kRowMark = 1234567891;
const int kMaskMark = 1987654321;

} // namespace

q9wFileMenuLinks::Template::Template(bool withRev)
{
    // Write goes straight to the generic writer and does not ask for a recorded button, so making
    // a template does not call for the template being made.
    q9wFileMenuLinks generic;
    StrBuf marked;
    generic.Write(marked, kObjectMark, withRev ? kRevMark : nullptr, kRowMark, kMaskMark, 0, 1);
    StrBuf row, mask;
    row << kRowMark;
    mask << kMaskMark;
    // The order is the numbering of the holes, and the arrays texts and lengths in Play must
    // follow it: object, revision, row, mask.
    const char *const marks[kHoles] = {kObjectMark, kRevMark, row.Text(), mask.Text()};
    cuts.Make(marked, marks, kHoles);
    // Played back with other values, it must be what the generic writer
    // writes with them; else the generic writer writes every button.
    const struct {
        const char *object, *rev;
        int row, mask;
    } checks[] = {{"a", "2", 0, 0}, {"Zz-._09", "123", 40, -1}, {"x.c", "99", 7, 245}};
    made = true;
    // The trial values differ in length from the marks and include a zero, a negative mask and
    // each plain punctuation byte. A button whose text depended on a value in another way than by
    // plain insertion would show here.
    for (const auto &c : checks) {
        StrBuf played, written;
        Play(played, c.object, (int)strlen(c.object), withRev ? c.rev : nullptr,
             withRev ? (int)strlen(c.rev) : 0, c.row, c.mask);
        generic.Write(written, c.object, withRev ? c.rev : nullptr, c.row, c.mask, 0, 1);
        if (!(played == written))
            made = false;
    }
}

void q9wFileMenuLinks::Template::Play(StrBuf &out, const char *object, int objectLength,
                                      const char *rev, int revLength, int row, int mask) const
{
    // Digits are laid down from the buffer's end backwards, with the closing zero in the last
    // byte, so a length is the end less one less the start. Row 40 starts at offset 21 of 24: 24 -
    // 1 - 21 = 2.
    char rowDigits[24], maskDigits[24];
    const char *rowText = StrPtr::FormatInt64(row, rowDigits + sizeof rowDigits);
    const char *maskText = StrPtr::FormatInt64(mask, maskDigits + sizeof maskDigits);
    const char *texts[kHoles] = {object, rev, rowText, maskText};
    const int lengths[kHoles] = {objectLength, revLength,
                                 (int)(rowDigits + sizeof rowDigits - 1 - rowText),
                                 (int)(maskDigits + sizeof maskDigits - 1 - maskText)};
    const char *runs = cuts.Text().Text();
    // The total is added up first so that the text grows once and the pieces are copied without
    // further checks; both loops must therefore count the same pieces. A cut marked kEnd is the
    // tail after the last hole and has no value. Without a revision the length is 0 and the null
    // pointer is not read.
    int total = 0;
    for (const MarkCuts::Cut &cut : cuts.Cuts())
        total += cut.length + (cut.mark != MarkCuts::kEnd ? lengths[cut.mark] : 0);
    char *p = out.Alloc(total);
    for (const MarkCuts::Cut &cut : cuts.Cuts()) {
        p = ByteRun::Put(p, runs + cut.start, cut.length);
        if (cut.mark != MarkCuts::kEnd)
            p = ByteRun::Put(p, texts[cut.mark], lengths[cut.mark]);
    }
    *p = 0;
}

namespace {

// The usual buttons, recorded once per process from the generic writer
// before the first connection (see q9wFixedHtml).
std::unique_ptr<q9wFileMenuLinks::Template> usualButtons[2];
q9wFixedHtml usualButtonsMade([](q9wHtml &) {
    for (int withRev = 0; withRev < 2; ++withRev)
        usualButtons[withRev].reset(new q9wFileMenuLinks::Template(withRev != 0));
});

} // namespace

const q9wFileMenuLinks::Template &q9wFileMenuLinks::UsualButton(bool withRev)
{
    // Called for its effect, not its text: making the fixed piece is what fills usualButtons, and
    // the next line uses the pointer without a test.
    usualButtonsMade.Text();
    return *usualButtons[withRev ? 1 : 0];
}

void q9wFilePane::FileMenuLink(const FileRecord &f, int nested, StrBuf &out)
{
    // A record without the file gives an empty name instead of null, since BelowFolder measures
    // and searches the text.
    const char *file = f.Text(request->mode == 2 ? FileRecord::ClientFile : FileRecord::DepotFile);
    if (!file)
        file = "";
    const char *headRev = f.Text(FileRecord::HeadRev);
    int mask = columnsAllowed ? FileStateMask(f) : FileStateMask((StrBufDict *)nullptr);
    // A text comparison that leaves out revision "1": "2" and "10" are both above "1", the latter
    // because it is longer with the same start. For "1", "0" or no head revision the menu gets no
    // "rev1".
    const char *rev = headRev && strcmp(headRev, "1") > 0 ? headRev : nullptr;
    // The object goes to the menu's links as a URL path: encoded whatever
    // it holds, so that the browser's decoding of the script link leaves
    // it encoded.
    const char *relative = BelowFolder(f, file);
    if (menuLinks.UsualButtonHolds(relative, rev, nested)) {
        // A plain name and revision are their own escapes in every layer.
        q9wFileMenuLinks::UsualButton(rev != nullptr)
            .Play(out, relative, (int)strlen(relative), rev, rev ? (int)strlen(rev) : 0, rowNumber,
                  mask);
        return;
    }
    menuLinks.Write(out, relative, rev, rowNumber, mask, request->unicode, nested);
}

const char *q9wFilePane::PartBelowFolder(const FileRecord &f, const char *file)
{
    // The length test only saves a comparison that must fail. For the folder "//depot/a/" the file
    // "//depot/a/b/c.c" gives "b/c.c"; a file equal to the folder gives an empty text, which is
    // not the same as null. Case is ignored only for depot paths, and only when the server's
    // protocol says "nocase".
    size_t length = request->path.Length();
    const char *folder = request->path.Text();
    int nocase = request->mode != 2 && request->api->GetProtocol("nocase") != nullptr;
    if (strlen(file) >= length &&
        !(nocase ? strncasecmp(file, folder, length) : strncmp(file, folder, length)))
        return file + length;
    // A folder named in client syntax lists depot files, whose paths do
    // not begin with it (nor have its length).
    if (request->mode != 2)
        return BelowClientFolder(file, f.Text(FileRecord::ClientFile));
    return nullptr;
}

const char *q9wFilePane::BelowFolder(const FileRecord &f, const char *file)
{
    // Here the part is cut by length without comparing, and the smaller of the two lengths keeps a
    // short file from being read past its end. At the root "//" two characters go: "//depot/x.c"
    // gives "depot/x.c".
    if (request->mode == 2 || AtRoot())
        return file + std::min(strlen(file), (size_t)request->path.Length());
    if (const char *below = PartBelowFolder(f, file))
        return below;
    // When the file is not found below the folder, its leaf name stands in, so the answer is not
    // null and the menu still gets a name.
    const char *slash = strrchr(file, '/');
    return slash ? slash + 1 : file;
}

int q9wFilePane::DeletedAtHead(const FileRecord &f)
{
    const char *headAction = f.Text(FileRecord::HeadAction);
    // The first letter rules out actions such as "add", "edit" or "integrate" before the two full
    // comparisons, which matters as this runs for each row.
    if (!headAction || (headAction[0] != 'd' && headAction[0] != 'm'))
        return 0;
    return Is(headAction, "delete") || Is(headAction, "move/delete");
}

void q9wFilePane::WriteFileRow(StrDict *record) { WriteFileRow(record, FileRecord(record)); }

int q9wFilePane::NameAndObject(const char *depotFile, const char *clientFile, StrBuf &name,
                               StrBuf &object)
{
    // The three cases differ in what a row shows and links to. At the root both are the depot path
    // without "//"; in a depot folder both are the leaf name; in a workspace the name is the leaf,
    // but the object is a state link of the folder followed by the encoded leaf.
    if (AtRoot()) {
        if (!depotFile || strlen(depotFile) < 2)
            return 0;
        name.Set(depotFile + 2);
        object.Set(name);
        return 1;
    }
    if (request->mode != 2) {
        if (!depotFile)
            return 0;
        const char *slash = strrchr(depotFile, '/');
        name.Set(slash ? slash + 1 : depotFile);
        object.Set(name);
        return 1;
    }
    if (!clientFile)
        return 0;
    const char *slash = strrchr(clientFile, '/');
    const char *back = strrchr(clientFile, '\\');
    // The later of the two separators ends the folder part, so "C:\ws/a.c" and "C:/ws\a.c" both
    // give "a.c". Without either the whole text is the name.
    const char *cut = slash > back ? slash : back;
    name.Set(cut ? cut + 1 : clientFile);
    request->StateLink(object, nullptr, "path", request->path.Text());
    q9wStrBuf special, part;
    // The server's special characters are escaped before the path value is made, so that the
    // second step encodes the escapes too. WriteSubfolderFileRow applies the same level test,
    // written as at least 18.
    if (ServerLevel() > 17)
        special.EscapeSpecial(name);
    else
        special.Set(name);
    part.PathValue(special);
    object << part;
    return 1;
}

void q9wFilePane::AppendFileLink(q9wHtml &out, const StrBuf &object, const StrBuf &name,
                                 int linkAction, StrBufDict *linkArgs)
{
    // A buffer of its own, because name and object are kept in the same set of row texts and are
    // still in use here.
    StrBuf &text = rowTexts.link;
    text.Clear();
    Escaped(text, name.Text(), request->unicode);
    AppendLink(out, object.Text(), linkAction,
               linkAction == Ac::ViewFileRevisionText ? linkArgs : nullptr, text.Text());
}

void q9wFilePane::WriteFileRow(StrDict *record, const FileRecord &f)
{
    if (phase == Stopped || phase == Closed)
        return;
    // The row is put together in the order status cells, name cell, link, suffix, and sent at
    // once. Usual names take a short path that writes the link from constant pieces; others go
    // through NameAndObject and AppendFileLink.
    const RowSettings &settings = Rows();
    const char *depotFile = f.Text(FileRecord::DepotFile);
    const char *clientFile = f.Text(FileRecord::ClientFile);
    // A depot file of the folder with a plain name is its own link object
    // and text: the link goes whole.
    const char *leaf = nullptr;
    int plain = 0;
    if (depotFile && settings.leafLinks) {
        const char *slash = strrchr(depotFile, '/');
        leaf = slash ? slash + 1 : depotFile;
        // A length above 0 selects the short path and later serves as the count of bytes to copy.
        plain = PlainLength(leaf);
    }
    // Texts kept from row to row: a listing writes a thousand rows.
    StrBuf &name = rowTexts.name, &object = rowTexts.object, &suffix = rowTexts.suffix;
    q9wHtml &row = rowTexts.row;
    if (!plain) {
        name.Reset();
        object.Reset();
        // Left before StatusCells runs, so a record without a usable file takes neither a row
        // number nor a stripe.
        if (!NameAndObject(depotFile, clientFile, name, object))
            return;
    }
    // One of the two is set at this point: the short path needs a depot file, and NameAndObject
    // has refused a record that lacks the file its mode needs.
    if (!request->noThumbView)
        galleryFiles.push_back(depotFile ? depotFile : clientFile);
    row.Clear();
    row.Reserve(2048); // the whole row at once
    // Must come before FileSuffix, whose menu button carries the row number raised here.
    StatusCells(row, record, f, DeletedAtHead(f));
    row << settings.nameCell;
    if (plain) {
        row.AppendLiteral(kLinkOpenText);
        row.Append(leaf, plain);
        row.AppendLiteral(kLinkFileActionText.text);
        row.Append(leaf, plain);
        row.AppendLiteral(kLinkEndText);
        FileSuffix(record, f, 0, row);
    } else {
        // The rest of the row is made before the link, as its links take
        // their cache tokens in that order.
        suffix.Clear();
        FileSuffix(record, f, 0, suffix);
        AppendFileLink(row, object, name, settings.linkAction,
                       const_cast<StrBufDict *>(&settings.linkArgs));
        row << suffix;
    }
    Send(row);
    rowsWritten = 1;
}

void q9wFilePane::WriteSubfolderFileRow(const char *folderPrefix, const char *subfolder,
                                        const char *leaf, int linkAction, StrBufDict *linkArgs,
                                        StrDict *record, const FileRecord &f)
{
    if (phase == Stopped || phase == Closed)
        return;
    // The depot file comes first whatever the page's mode; the client file serves only when the
    // record has no depot file. With neither, no gallery entry is made but the row is still
    // completed.
    const char *file = f.Text(FileRecord::DepotFile);
    if (!file)
        file = f.Text(FileRecord::ClientFile);
    if (file && !request->noThumbView)
        galleryFiles.push_back(file);
    StrBuf joined, object;
    // A null part counts as empty. With "a/", "b/" and "c.c" the object is "a/b/c.c", while the
    // text shown is only "c.c", as the folders already have links of their own in the open cell.
    joined << (folderPrefix ? folderPrefix : "") << (subfolder ? subfolder : "")
           << (leaf ? leaf : "");
    if (request->mode == 2) {
        request->StateLink(object, nullptr, "path", request->path.Text());
        q9wStrBuf special, part;
        if (ServerLevel() >= 18)
            special.EscapeSpecial(joined);
        else
            special.Set(joined);
        part.PathValue(special);
        object << part;
    } else {
        object.Set(joined);
    }
    StrBuf text, suffix;
    q9wHtml out(1);
    Escaped(text, leaf ? leaf : "", request->unicode);
    // Made before the link for the same order of cache tokens as in WriteFileRow. The 1 asks for
    // the extra cell of a subfolder row.
    FileSuffix(record, f, 1, suffix);
    // Done after the object is complete, since the root is searched for in its whole text.
    if (linkAction == Ac::WorkspaceFile)
        TrimLinkObject(object);
    AppendLink(out, object.Text(), linkAction,
               linkAction == Ac::ViewFileRevisionText ? linkArgs : nullptr, text.Text());
    out << suffix;
    Send(out);
    rowsWritten = 1;
}

int q9wFilePane::RevisionsWhole(StrBuf &out, const char *haveRev, const char *headRev,
                                const char *headType)
{
    // An empty or not plain field gives 0 and nothing has been written yet, so the caller can fall
    // back to the field-by-field form. "3", "5" and "text" go out as #3/5 text; a type such as
    // "text+x" is refused for its "+".
    int have = PlainLength(haveRev), head = PlainLength(headRev), type = PlainLength(headType);
    if (!have || !head || !type || have > kShortRev || head > kShortRev || type > kShortRev)
        return 0;
    // Room for the opening text, three fields of at most 32 bytes and the fixed pieces between and
    // after them, which take 14 of the last 32 bytes. A longer fixed piece or a fourth field needs
    // the size raised, as PutRuns is given no limit.
    char text[sizeof kRevisionsOpenText + 3 * kShortRev + 32];
    char *p =
        ByteRun::PutRuns(text, kRevisionsOpenText, ByteRun(haveRev, have), "/",
                         ByteRun(headRev, head), "&nbsp;", ByteRun(headType, type), "</span>");
    out.Append(text, (int)(p - text));
    return 1;
}

void q9wFilePane::OpenedNotes(const FileRecord &f, StrBuf &out)
{
    const char *headType = f.Text(FileRecord::HeadType);
    const char *type = f.Text(FileRecord::Type);
    const char *actionOwner = f.Text(FileRecord::ActionOwner);
    int keepHigh = request->unicode;
    int hd = hiddenColumns;
    // headType is compared without a null test, so this may be called only for a record with a
    // head type; FileSuffix calls it only in the branches that have checked it.
    if (type && strcmp(type, headType) && !(hd & kHideOpenedAs)) {
        out << " <nobr><font color=\"#C08080\">(opened as ";
        Escaped(out, type, keepHigh);
        out << ")</font></nobr>";
    }
    // A file nobody has open has no action owner, for which IsOtherUser answers 0. The client
    // named in the note is the page's own.
    if (IsOtherUser(actionOwner) && !(hd & kHideOpenedBy)) {
        StrBuf who;
        who << actionOwner << "@" << request->api->GetClient();
        out << " <nobr><font color=\"#C08080\">(opened by ";
        Escaped(out, who.Text(), keepHigh);
        out << ")</font></nobr>";
    }
}

void q9wFilePane::FileSuffix(StrDict *record, const FileRecord &f, int subfolderRow, StrBuf &out)
{
    const RowSettings &settings = Rows();
    const char *haveRev = f.Text(FileRecord::HaveRev);
    const char *headRev = f.Text(FileRecord::HeadRev);
    const char *headType = f.Text(FileRecord::HeadType);
    const char *type = f.Text(FileRecord::Type);
    int keepHigh = request->unicode;
    int hd = hiddenColumns;
    // The whole form shows all three fields, so it serves only when neither column is hidden and
    // the have revision is wanted; viewer mode leaves that one out. A record without a have
    // revision shows 0, as in #0/5.
    if (headRev && headType && !(hd & (kHideRevisions | kHideType)) && !request->viewerMode &&
        RevisionsWhole(out, haveRev ? haveRev : "0", headRev, headType)) {
        if (settings.menuButton)
            FileMenuLink(f, 1, out);
        OpenedNotes(f, out);
    } else if (headRev && headType) {
        out << "<span class=\"filestat\">";
        if (!(hd & kHideRevisions)) {
            out << "&nbsp;#";
            if (!request->viewerMode) {
                AppendFieldText(out, haveRev ? haveRev : "0", keepHigh);
                out << "/";
            }
            AppendFieldText(out, headRev, keepHigh);
        }
        if (!(hd & kHideType)) {
            out << "&nbsp;";
            AppendFieldText(out, headType, keepHigh);
        }
        out << "</span>";
        if (settings.menuButton)
            FileMenuLink(f, 1, out);
        OpenedNotes(f, out);
    } else {
        // A record without head data, such as a file not yet submitted, shows at most the type it
        // is opened as. OpenedNotes is left out here, since it needs the head type.
        if (type && !(hd & kHideType)) {
            out << "<span class=\"filestat\">&nbsp;";
            Escaped(out, type, keepHigh);
            out << "</span>";
        }
        if (settings.menuButton)
            FileMenuLink(f, 1, out);
    }
    out << "</td>";
    if (settings.details) {
        // A subfolder row has one cell more between the name and the details. It takes 40% of the
        // width when there is head data, beside the name cell's 60%.
        if (subfolderRow)
            out << (headRev && headType ? "<td width=\"40%\"></td>" : kEmptyCell);
        q9wHtml cells(1);
        WriteDetailCells(record, f, cells);
        out << cells;
    }
    out << "</tr>\n";
}

// --- detail cells ---

void q9wFilePane::WriteDetailCells(StrDict *record, const FileRecord &f, q9wHtml &out)
{
    const char *action = f.Text(FileRecord::Action);
    const char *actionOwner = f.Text(FileRecord::ActionOwner);
    int hd = hiddenColumns;
    int keepHigh = request->unicode;
    int nonLocal = 0;
    const char *depotFile = f.Text(FileRecord::DepotFile);
    // The list holds "name/", so the depot is taken with its slash: "//depot/a/b.c" gives
    // "depot/". Changes of a depot that is not local are then shown as text without a link, here
    // and in OtherOpens.
    if (!nonLocalDepots.empty() && depotFile) {
        const char *depot = depotFile;
        while (*depot == '/')
            ++depot;
        const char *slash = strchr(depot, '/');
        std::string name(depot, slash ? slash + 1 - depot : strlen(depot));
        nonLocal = std::find(nonLocalDepots.begin(), nonLocalDepots.end(), name) !=
                   nonLocalDepots.end();
    }
    StrBuf base;
    // A state link without a path, the common start of the row's change links; a submitted
    // change's number is simply added to it.
    request->StateLink(base, nullptr, "path", nullptr);

    out << kEmptyCell;
    if (!(hd & kHideSize) && columnsAllowed) {
        out << kSeparatorCell << kEmptyCell << "<td align=\"right\">";
        if (const char *size = f.Text(FileRecord::FileSize))
            SizeText(out, size);
        out << "</td>";
    }
    if (!AllSet(hd, kSubmittedGroup) && columnsAllowed) {
        out << kEmptyCell << kSeparatorCell << kEmptyCell << "<td align=\"right\">";
        const char *change = f.Text(FileRecord::HeadChange);
        // Only a numbered change is shown. Hiding the number leaves the cell empty but in place,
        // so the action and date after it keep their columns.
        if (change && strcmp(change, "default") && !(hd & kHideHeadChange)) {
            StrBuf text;
            Escaped(text, change, keepHigh);
            if (nonLocal) {
                out << text;
            } else {
                StrBuf object, url;
                object << base << change;
                q9wURL::MakeURL(url, object.Text(), Ac::ViewChangelist, nullptr, keepHigh);
                out.Anchor(url.Text()) << text << "</a>";
            }
        }
        out << "</td><td>&nbsp;&nbsp;</td><td>";
        const char *headAction = f.Text(FileRecord::HeadAction);
        if (headAction && !(hd & kHideHeadAction))
            Escaped(out, headAction, keepHigh);
        out << "</td><td>&nbsp;</td><td>";
        if (f.Has(FileRecord::HeadTime) && !(hd & kHideHeadDate)) {
            // The time bit picks the shorter template and has no effect once the date is hidden,
            // as the whole cell content is skipped then.
            const char *format = hd & kHideHeadTime ? "%headTime@*Y/*m/*d%"
                                                    : "%headTime@*Y/*m/*d&nbsp;*H:*M:*S%";
            q9wStrBuf when;
            when.ExpandTemplate(StrRef(format), record, keepHigh, 0);
            out << "<nobr>&nbsp;" << when << "</nobr>";
        }
        out << "</td>";
    }
    out << kEmptyCell;

    int pendingShown = !AllSet(hd, kPendingGroup) && columnsAllowed;
    int viewer = request->viewerMode;
    // Counts the pending cells left out for a file that is not open; they are made up for below in
    // one spanning cell, so the row keeps its number of columns.
    int owed = 0;
    if (pendingShown) {
        out << kSeparatorCell << kEmptyCell;
        const char *change = f.Text(FileRecord::Change);
        if (viewer) {
        } else if (change) {
            out << "<td align=\"right\">";
            if (!(hd & kHidePendingChange)) {
                StrBufDict args;
                int ac = Ac::EditPendingChangelist;
                // A numbered change is linked with its number. The user's own default change goes
                // to the same action without an argument, and another user's to an action of its
                // own with user@client as the argument.
                int isDefault = !strcmp(change, "default");
                if (!isDefault) {
                    args.SetVar("arg", change);
                } else if (IsOtherUser(actionOwner)) {
                    StrBuf who;
                    who << actionOwner << "@" << request->api->GetClient();
                    args.SetVar("arg", who);
                    ac = Ac::OtherUsersDefaultChangelist;
                }
                StrBuf url, text;
                q9wURL::MakeURL(url, base.Text(), ac, &args, keepHigh);
                if (isDefault)
                    text << "Default";
                else
                    Escaped(text, change, keepHigh);
                out.Anchor(url.Text()) << text << "</a>";
            }
            out << "</td>";
        } else if (action) {
            // An open file without a change number reads "will be" followed by the action in the
            // next shown cell.
            out << "<td>" << (hd & kHidePendingChange ? "" : "will be") << "</td>";
        } else {
            ++owed;
        }
    }
    // In viewer mode without "pb" the row ends here, and EmptyFolderDetailCells stops folder rows
    // under the same condition.
    if (viewer && !request->state.GetVar("pb"))
        return;
    if (pendingShown && !viewer) {
        out << "<td>&nbsp;&nbsp;</td>";
        if (action) {
            out << "<td>";
            if (!(hd & kHidePendingAction))
                Escaped(out, action, keepHigh);
            out << "</td>";
        } else {
            ++owed;
        }
        // With neither change nor action owed is 2: the gap cell, a span of 2 and the empty cell
        // give the same count as change, gap, action and empty cell. With a change but no action
        // it is 1.
        if (owed)
            out << "<td colspan=\"" << owed << "\"></td>";
        out << kEmptyCell;
    }
    if (AllSet(hd, kOthersGroup) || !columnsAllowed)
        out << kEmptyCell;
    else
        OtherOpens(record, nonLocal, action, actionOwner, out);
}

void q9wFilePane::OtherOpens(StrDict *record, int nonLocal, const char *action,
                             const char *actionOwner, q9wHtml &out)
{
    int hd = hiddenColumns;
    int keepHigh = request->unicode;
    int viewer = request->viewerMode;
    const char *client = request->api->GetClient().Text();
    StrBuf linkBase;
    request->StateLink(linkBase, nullptr, "path", nullptr);
    auto base = [&linkBase]() { return linkBase.Text(); };
    StrPtr *first = record->GetVar("otherChange", 0);
    std::vector<const char *> actions, opens;
    // The list ends at the first index without "otherChange". A lacking action or open is kept as
    // an empty text, so that index i means the same open in both vectors and in the record.
    for (int i = 0; first; ++i) {
        StrPtr *change = record->GetVar("otherChange", i);
        if (!change)
            break;
        StrPtr *a = record->GetVar("otherAction", i);
        StrPtr *who = record->GetVar("otherOpen", i);
        actions.push_back(a ? a->Text() : "");
        opens.push_back(who ? who->Text() : "");
    }
    // In viewer mode this client's own open leads the lists.
    int own = viewer && action;
    // Writes one cell with a line for each open. An own value that is null still takes a line,
    // which keeps the action, user and client of one open on the same line across the cells. A
    // hidden column writes its empty cell, since the spans of the row count on it.
    auto list = [&](int bit, const char *ownValue, auto value) {
        std::vector<std::string> values;
        if (own)
            values.push_back(ownValue ? ownValue : "");
        for (size_t i = 0; i < opens.size(); ++i)
            values.push_back(value(i));
        ListCell(out, values.empty() ? nullptr : values[0].c_str(), nullptr);
        for (size_t i = 0; i < values.size() && !(hd & bit); ++i) {
            if (i)
                out << "<br>";
            Escaped(out, values[i].c_str(), keepHigh);
        }
        out << "</td>";
    };
    auto actionOf = [&](size_t i) { return std::string(actions[i]); };
    auto userOf = [&](size_t i) { return UserPart(opens[i]); };
    auto clientOf = [&](size_t i) { return std::string(ClientPart(opens[i])); };

    if (!viewer) {
        out << kSeparatorCell << kEmptyCell;
        if (!first) {
            out << "<td colspan=\"9\"></td>";
            return;
        }
        // The change column is written by its own loop, not through list, because each entry can
        // be a link.
        ListCell(out, first->Text(), "right");
        for (int i = 0; !(hd & kHideOtherChanges); ++i) {
            StrPtr *change = record->GetVar("otherChange", i);
            if (!change)
                break;
            if (i)
                out << "<br>";
            // The capital goes into a copy, "default" becoming "Default"; the test and the link
            // below still read the record's own text.
            StrBuf shown(*change), text;
            if (shown.Text()[0] == 'd')
                shown.Text()[0] = 'D';
            Escaped(text, shown.Text(), keepHigh);
            if (nonLocal) {
                out << text;
                continue;
            }
            StrBufDict args;
            StrBuf url;
            // A number is enough to find a pending change. A default change has none and is found
            // by its owner, so the user@client text of the same open is passed; opens[i] exists
            // because both loops end at the same index.
            if (isdigit((unsigned char)change->Text()[0])) {
                args.SetVar("arg", *change);
                q9wURL::MakeURL(url, base(), Ac::EditPendingChangelist, &args, keepHigh);
            } else {
                args.SetVar("arg", opens[i]);
                q9wURL::MakeURL(url, base(), Ac::OtherUsersDefaultChangelist, &args, keepHigh);
            }
            out.Anchor(url.Text()) << text << "</a>";
        }
        out << "</td><td>&nbsp;&nbsp;</td>";
        list(kHideOtherActions, nullptr, actionOf);
        out << "<td>&nbsp;&nbsp;</td>";
        list(kHideOtherUsers, nullptr, userOf);
        out << "<td>&nbsp;</td>";
        list(kHideOtherClients, nullptr, clientOf);
        out << kEmptyCell;
        return;
    }
    if (!first && !action) {
        out << "<td colspan=\"9\"></td>";
        return;
    }
    out << "<td>&nbsp;&nbsp;</td>";
    list(kHideOtherActions, action, actionOf);
    out << "<td>&nbsp;&nbsp;</td>";
    list(kHideOtherUsers, actionOwner, userOf);
    // A narrower gap when the file is opened by others only. The six cells up to the clients and
    // the closing span of 3 make 9, the width of the span written for a file nobody has open.
    out << (first && !action ? "<td>&nbsp;</td>" : "<td>&nbsp;&nbsp;</td>");
    list(kHideOtherClients, client, clientOf);
    out << "<td colspan=\"3\"></td>";
}

void q9wFilePane::SizeText(StrBuf &out, const char *fileSize)
{
    // Sizes are 64-bit: a file of several gigabytes keeps its size.
    unsigned long long size = 0;
    // Reading stops at the first byte that is not a digit, so an empty text counts as size 0.
    for (const char *p = fileSize; isdigit((unsigned char)*p); ++p) {
        // Up to this bound size * 10 + 9 still fits in 64 bits. Above it the size is held at the
        // largest value instead of wrapping round to a small one.
        if (size > (ULLONG_MAX - 9) / 10) {
            size = ULLONG_MAX;
            break;
        }
        size = size * 10 + (*p - '0');
    }
    char number[64];
    const char *unit = "<span class=\"filestat\">KB</span>";
    // The units are powers of 1000, not 1024: 2500 bytes show as 2.50 KB and 2500000 as 2.50 MB. A
    // file of 1 to 4 bytes would round to 0.00, so small sizes are given as 0.01 and only an empty
    // file shows 0.00. The unit is chosen before rounding, so 999999 bytes show as 1000.00 KB.
    if (size == 0)
        snprintf(number, sizeof number, "0.00");
    else if (size < 15)
        snprintf(number, sizeof number, "0.01");
    else if (size < 1000000ULL)
        snprintf(number, sizeof number, "%.2f", (double)((float)size / 1000.0f));
    else if (size < 1000000000ULL) {
        snprintf(number, sizeof number, "%.2f", (double)size / 1e6);
        unit = "<span class=\"fSmaller\">MB</span>";
    } else {
        snprintf(number, sizeof number, "%.2f", (double)size / 1e9);
        unit = "<span class=\"fSmaller\"><b>GB</b></span>";
    }
    out << number << "&nbsp;" << unit;
}

int q9wFilePane::IsOtherUser(const char *user)
{
    // No owner means that nobody else holds the file, so callers can pass the record's field
    // without a test of their own.
    if (!user)
        return 0;
    const char *me = request->api->GetUser().Text();
    // On a server that ignores case, names that differ only in case are the same user.
    if (request->api->GetProtocol("nocase"))
        return strcasecmp(user, me) != 0;
    return strcmp(user, me) != 0;
}
