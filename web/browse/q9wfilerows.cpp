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
#include "support/strdict.h"
#include "web/browse/filestatus.h"
#include "web/browse/q9wfilepane.h"
#include "web/framework/q9whtml.h"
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
const int kSubmittedGroup = kHideHeadChange | kHideHeadAction | kHideHeadDate;
const int kPendingGroup = kHidePendingChange | kHidePendingAction;
const int kOthersGroup = kHideOtherChanges | kHideOtherActions | kHideOtherUsers | kHideOtherClients;

const char kSeparatorCell[] = "<td bgcolor=\"#dfe3e8\"></td>";
const char kEmptyCell[] = "<td></td>";

bool AllSet(int bits, int group) { return (bits & group) == group; }

void Icon(StrBuf &out, const FileIndicator &shown, int width)
{
    // The cells of the few indicators, each made once: every row writes
    // four of them. Indicators are constant texts, known by address.
    struct Cell {
        const char *icon, *title;
        int width;
        StrBuf html;
    };
    static std::vector<std::unique_ptr<Cell>> cells;
    const size_t kCellsKept = 64;
    for (const std::unique_ptr<Cell> &c : cells)
        if (c->icon == shown.icon && c->title == shown.title && c->width == width) {
            out << c->html;
            return;
        }
    std::unique_ptr<Cell> cell(new Cell{shown.icon, shown.title, width, StrBuf()});
    StrBuf tag;
    q9wURL::IconTag(tag, shown.icon, 17, width, shown.title ? shown.title : "", 1, nullptr,
                    nullptr);
    cell->html << "<td width=\"" << width << "\">" << tag << "</td>";
    out << cell->html;
    if (cells.size() < kCellsKept)
        cells.push_back(std::move(cell));
}

// text as a string of a script link; nested: the link stands in a string
// of document.write.
void ScriptArg(StrBuf &out, const char *text, int nested)
{
    // Scratch texts kept from call to call: every row writes two of these.
    static StrBuf inner, kept;
    inner.Reset();
    AppendJsString(inner, StrRef(text));
    if (!nested) {
        q9wHtml::KeepThroughLinkDecoding(out, inner);
        return;
    }
    kept.Reset();
    q9wHtml::KeepThroughLinkDecoding(kept, inner);
    AppendJsString(out, kept);
}

// The link that opens menu for object at the element "id_" + id; extra
// goes to the actions the menu runs.
void MenuCall(StrBuf &out, const char *object, const char *id, const char *menu, int mask,
              const char *extra, int nested)
{
    const char *q = nested ? "\\\"" : "'";
    out << "javascript:showMenu(" << q;
    ScriptArg(out, object, nested);
    out << q << "," << q << id << q << "," << q << menu << q << "," << mask << "," << q;
    ScriptArg(out, extra, nested);
    out << q << ")";
}

// The menu button: a script that writes the anchor.
void MenuButton(StrBuf &out, const char *object, const char *id, const char *menu, int mask,
                const char *extra)
{
    out << "<script language=javascript>document.write(\"&nbsp;<span class='muaro'><a href='";
    MenuCall(out, object, id, menu, mask, extra, 1);
    out << "' title='Menu' id='id_" << id << "'>"
        << "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</a></span>\")</script>\n";
}

// The cell opened for a list of values: nowrap when the first holds "-".
void ListCell(q9wHtml &out, const char *first, const char *align)
{
    out << "<td";
    if (align)
        out << " align=\"" << align << "\"";
    if (first && strchr(first, '-'))
        out << " nowrap";
    out << ">";
}

// The user part (before "@") or the client part of a user@client text.
std::string UserPart(const char *who)
{
    const char *at = strchr(who, '@');
    return at ? std::string(who, at - who) : std::string(who);
}

const char *ClientPart(const char *who)
{
    const char *at = strchr(who, '@');
    return at ? at + 1 : "";
}

} // namespace

int q9wFilePane::DetailsDisplay() const { return !request->noDetailView; }

void q9wFilePane::RowStart(StrBuf &out)
{
    out << "<tr valign=\"top\"";
    if (DetailsDisplay())
        out << (stripeCount++ % 2 ? " class=\"pathbr_row alt_row\"" : " class=\"pathbr_row\"");
    out << ">";
}

// --- folder rows ---

void q9wFilePane::WriteFolderRows() { WriteRemainingFolderRows(); }

void q9wFilePane::WriteRemainingFolderRows()
{
    for (size_t i = lastFolderRow + 1; i < folders->size(); ++i) {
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
        if ((int)i <= lastFolderRow) {
            // Rows after it are out already: its own row goes now.
            ++lastFolderRow;
            WriteFolderRow(i, 1);
            return;
        }
    }
    if (!browseListing && lastFolderRow < (int)i)
        lastFolderRow = (int)i - 1;
    for (size_t k = lastFolderRow + 1; k <= i; ++k) {
        WriteFolderRow(k, 1);
        lastFolderRow = (int)k;
    }
}

void q9wFilePane::WriteFolderRow(size_t index, int through)
{
    const std::string &name = (*folders)[index];
    int details = DetailsDisplay();
    StrBuf clear, folder, row;
    q9wURL::IconTag(clear, "/clearpixelIcon", 17, 15, "", 1, nullptr, nullptr);
    q9wURL::IconTag(folder, request->mode == 2 ? "/workspacefolderIcon" : "/depotfolderIcon",
                    17, 21, "", 1, nullptr, nullptr);
    RowStart(row);
    row << "<td colspan=\"2\">" << clear << "</td><td colspan=\"2\">" << folder << "</td>";
    if (through)
        row << "<td colspan=\"" << (details ? 7 : 6) << "\">";
    else
        row << "<td colspan=\"6\" width=\"" << (details ? "60%" : "100%") << "\">";
    Send(row);
    WriteFolderLink(name.c_str());
    WriteFolderMenuButton(name.c_str());
    StrBuf end;
    end << "</td>";
    if (details) {
        if (!through)
            end << kEmptyCell;
        EmptyFolderDetailCells(end, through);
    }
    end << "</tr>\n";
    Send(end);
}

void q9wFilePane::EmptyFolderDetailCells(StrBuf &out, int through)
{
    int hd = hiddenColumns;
    if (!(hd & kHideSize))
        out << kSeparatorCell << "<td colspan=\"2\"></td>";
    out << kEmptyCell;
    if (!AllSet(hd, kSubmittedGroup))
        out << kSeparatorCell << "<td colspan=\"7\"></td>";
    if (!AllSet(hd, kPendingGroup) && !request->viewerMode)
        out << kSeparatorCell << "<td colspan=\"5\"></td>";
    if (request->viewerMode && !request->state.GetVar("pb"))
        return;
    if (!AllSet(hd, kOthersGroup))
        out << kSeparatorCell;
    out << "<td colspan=\"" << (through ? 12 : 9) << "\"></td>";
}

void q9wFilePane::FolderObject(const char *name, StrBuf &object)
{
    if (request->mode == 2) {
        StrBuf target;
        target << request->path << name;
        request->StateLink(object, nullptr, "path", target.Text());
    } else {
        object.Set(name);
    }
}

void q9wFilePane::WriteFolderLink(const char *name)
{
    StrBuf text, object;
    Escaped(text, name, request->unicode);
    FolderObject(name, object);
    WriteLink(nullptr, object.Text(), 83, nullptr, text.Text(), nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr);
}

void q9wFilePane::WriteFolderMenuButton(const char *name)
{
    // A page without its script ("thx") gets no script link.
    if (request->state.GetVar("thx"))
        return;
    ++folderMenuCount;
    int mask = std::find(nonLocalDepots.begin(), nonLocalDepots.end(), std::string(name)) !=
                       nonLocalDepots.end()
                   ? kNonLocalFolderMask
                   : -1;
    // The menu's actions go where the folder's own link goes: a path of
    // this server, percent-encoded, whatever the name holds.
    StrBuf object, target;
    FolderObject(name, object);
    request->ActionLink(target, object.Text(), 98, nullptr);
    StrBuf id, out;
    id << "d" << folderMenuCount;
    MenuButton(out, target.Text(), id.Text(), "path", mask, "");
    Send(out);
}

// --- file rows ---

int q9wFilePane::IsInFolder(StrBufDict *record, const char *folder)
{
    const char *file = Field(record, request->mode == 2 ? "clientFile" : "depotFile");
    const char *in = folder ? folder : request->path.Text();
    size_t length = strlen(in);
    if (!file || strncmp(file, in, length))
        return 0;
    char separator = request->mode == 2 && length ? in[length - 1] : '/';
    return strchr(file + length, separator) == nullptr;
}

void q9wFilePane::TrimLinkObject(StrBuf &object)
{
    const char *at = strrchr(object.Text(), '@');
    if (!at)
        return;
    const char *root = strstr(at, request->clientRoot.Text());
    if (!root)
        return;
    StrBuf rest(root + request->clientRoot.Length());
    object.Set(rest);
}

void q9wFilePane::WriteStatusCells(StrBufDict *record, int, int deletedAtHead)
{
    if (phase == Stopped || phase == Closed)
        return;
    StrPtr *pb = request->state.GetVar("pb");
    FileStatus s = FileStatus::Of(record, deletedAtHead, request->viewerMode,
                                  pb && atoi(pb->Text()) == 56);
    ++rowNumber;
    // The cells at once, in a buffer kept from row to row.
    static StrBuf out;
    out.Reset();
    out.Reserve(1024);
    RowStart(out);
    if (phase == kBeyondFolderPhase && !IsInFolder(record, nullptr)) {
        StrBuf indent;
        q9wURL::IconTag(indent, "/clearpixelIcon", 17, 36, "", 1, nullptr, nullptr);
        out << "<td colspan=\"4\">" << indent << "</td>";
    }
    Icon(out, s.lock, 7);
    Icon(out, s.action, 8);
    StrPtr *x = request->state.GetVar("X");
    if (x && strchr(x->Text(), 'L') && !request->state.GetVar("thx")) {
        StrBuf tag, href, id;
        q9wURL::IconTag(tag, s.sync.icon, 17, 13, s.sync.title ? s.sync.title : "", 1, nullptr,
                        nullptr);
        FileMenuLink(record, Field(record, "headRev"), 0, href);
        id << "id_" << rowNumber << "i";
        q9wHtml a(1);
        a << "<td width=\"13\">";
        a.Anchor(href.Text(), nullptr, nullptr, nullptr, nullptr, id.Text(), nullptr, nullptr);
        a << tag << "</a></td>";
        out << a;
    } else {
        Icon(out, s.sync, 13);
    }
    Icon(out, s.other, 8);
    Send(out);
}

void q9wFilePane::FileMenuLink(StrBufDict *record, const char *headRev, int nested, StrBuf &out)
{
    const char *file = Field(record, request->mode == 2 ? "clientFile" : "depotFile");
    if (!file)
        file = "";
    size_t skip = std::min(strlen(file), (size_t)request->path.Length());
    // The object goes to the menu's links as a URL path: encoded whatever
    // it holds, so that the browser's decoding of the script link leaves
    // it encoded. Scratch texts kept from call to call: every row writes
    // one of these.
    static q9wStrBuf plain, encoded, object;
    static StrBuf extra, id;
    plain.Reset();
    encoded.Reset();
    object.Reset();
    plain.PathValue(StrRef(file + skip));
    encoded.UrlEncode(plain, request->unicode);
    object.EscapeBlanks(encoded);
    int mask = FileStateMask(columnsAllowed ? record : nullptr);
    extra.Reset();
    if (headRev && strcmp(headRev, "1") > 0)
        extra << "&rev1=" << headRev;
    extra << "&mu=" << mask;
    id.Reset();
    id << rowNumber;
    if (nested) {
        MenuButton(out, object.Text(), id.Text(), "file", mask, extra.Text());
        return;
    }
    id << "i";
    MenuCall(out, object.Text(), id.Text(), "file", mask, extra.Text(), 0);
}

void q9wFilePane::WriteFileRow(StrBufDict *record)
{
    const char *headAction = Field(record, "headAction");
    int deleted = Is(headAction, "delete") || Is(headAction, "move/delete");
    StrBufDict args;
    int linkAction = 22;
    StrPtr *sr = request->query.GetVar("sr");
    if (sr) {
        args.SetVar("sr", sr->Text());
        linkAction = 64;
    }
    WriteFileRow(record, deleted, Field(record, "haveRev"), Field(record, "headRev"),
                 Field(record, "action"), Field(record, "actionOwner"), Field(record, "headType"),
                 Field(record, "type"), linkAction, &args);
}

int q9wFilePane::NameAndObject(const char *depotFile, const char *clientFile, StrBuf &name,
                               StrBuf &object)
{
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
    const char *cut = slash > back ? slash : back;
    name.Set(cut ? cut + 1 : clientFile);
    request->StateLink(object, nullptr, "path", request->path.Text());
    q9wStrBuf special, part;
    if (ServerLevel() > 17)
        special.EscapeSpecial(name);
    else
        special.Set(name);
    part.PathValue(special);
    object << part;
    return 1;
}

void q9wFilePane::WriteFileRow(StrBufDict *record, int deleted, const char *haveRev,
                               const char *headRev, const char *action, const char *actionOwner,
                               const char *headType, const char *type, int linkAction,
                               StrBufDict *linkArgs)
{
    if (phase == Stopped || phase == Closed)
        return;
    const char *depotFile = Field(record, "depotFile");
    const char *clientFile = Field(record, "clientFile");
    // Texts kept from row to row: a listing writes a thousand rows.
    static StrBuf name, object, prefix, text, suffix;
    name.Reset();
    object.Reset();
    if (!NameAndObject(depotFile, clientFile, name, object))
        return;
    if (!request->noThumbView)
        galleryFiles.push_back(depotFile ? depotFile : clientFile);
    WriteStatusCells(record, 1, deleted);
    prefix.Reset();
    text.Reset();
    suffix.Reset();
    suffix.Reserve(1024); // the notes and the menu button at once
    prefix << "<td valign=\"top\" colspan=\"6\" width=\""
           << (DetailsDisplay() ? "60%" : "100%") << "\">";
    Escaped(text, name.Text(), request->unicode);
    FileSuffix(record, haveRev, headRev, action, actionOwner, headType, type, 0, suffix);
    if (linkAction == 172)
        TrimLinkObject(object);
    WriteLink(prefix.Text(), object.Text(), linkAction, linkAction == 64 ? linkArgs : nullptr,
              text.Text(), suffix.Text(), nullptr, nullptr, nullptr, nullptr, nullptr);
    rowsWritten = 1;
}

void q9wFilePane::WriteSubfolderFileRow(const char *folderPrefix, const char *subfolder,
                                        const char *leaf, const char *haveRev,
                                        const char *headRev, const char *headType,
                                        const char *type, const char *actionOwner,
                                        int linkAction, StrBufDict *linkArgs, StrBufDict *record)
{
    if (phase == Stopped || phase == Closed)
        return;
    const char *file = Field(record, "depotFile");
    if (!file)
        file = Field(record, "clientFile");
    if (file && !request->noThumbView)
        galleryFiles.push_back(file);
    StrBuf joined, object;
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
    Escaped(text, leaf ? leaf : "", request->unicode);
    FileSuffix(record, haveRev, headRev, Field(record, "action"), actionOwner, headType, type, 1,
               suffix);
    if (linkAction == 172)
        TrimLinkObject(object);
    WriteLink(nullptr, object.Text(), linkAction, linkAction == 64 ? linkArgs : nullptr,
              text.Text(), suffix.Text(), nullptr, nullptr, nullptr, nullptr, nullptr);
    rowsWritten = 1;
}

void q9wFilePane::FileSuffix(StrBufDict *record, const char *haveRev, const char *headRev,
                             const char *action, const char *actionOwner, const char *headType,
                             const char *type, int subfolderRow, StrBuf &out)
{
    int keepHigh = request->unicode;
    int hd = hiddenColumns;
    StrPtr *x = request->state.GetVar("X");
    int button = !request->state.GetVar("thx") && !(x && strchr(x->Text(), 'L'));
    if (headRev && headType) {
        out << "<span class=\"filestat\">";
        if (!(hd & kHideRevisions)) {
            out << "&nbsp;#";
            if (!request->viewerMode) {
                Escaped(out, haveRev ? haveRev : "0", keepHigh);
                out << "/";
            }
            Escaped(out, headRev, keepHigh);
        }
        if (!(hd & kHideType)) {
            out << "&nbsp;";
            Escaped(out, headType, keepHigh);
        }
        out << "</span>";
        if (button)
            FileMenuLink(record, headRev, 1, out);
        if (type && strcmp(type, headType) && !(hd & kHideOpenedAs)) {
            out << " <nobr><font color=\"#C08080\">(opened as ";
            Escaped(out, type, keepHigh);
            out << ")</font></nobr>";
        }
        if (IsOtherUser(actionOwner) && !(hd & kHideOpenedBy)) {
            StrBuf who;
            who << actionOwner << "@" << request->api->GetClient();
            out << " <nobr><font color=\"#C08080\">(opened by ";
            Escaped(out, who.Text(), keepHigh);
            out << ")</font></nobr>";
        }
    } else {
        if (type && !(hd & kHideType)) {
            out << "<span class=\"filestat\">&nbsp;";
            Escaped(out, type, keepHigh);
            out << "</span>";
        }
        if (button)
            FileMenuLink(record, headRev, 1, out);
    }
    out << "</td>";
    if (DetailsDisplay()) {
        if (subfolderRow)
            out << (headRev && headType ? "<td width=\"40%\"></td>" : kEmptyCell);
        q9wHtml cells(1);
        WriteDetailCells(action, actionOwner, record, cells);
        out << cells;
    }
    out << "</tr>\n";
}

// --- detail cells ---

void q9wFilePane::WriteDetailCells(const char *action, const char *actionOwner,
                                   StrBufDict *record, q9wHtml &out)
{
    int hd = hiddenColumns;
    int keepHigh = request->unicode;
    int nonLocal = 0;
    const char *depotFile = Field(record, "depotFile");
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
    request->StateLink(base, nullptr, "path", nullptr);

    out << kEmptyCell;
    if (!(hd & kHideSize) && columnsAllowed) {
        out << kSeparatorCell << kEmptyCell << "<td align=\"right\">";
        if (const char *size = Field(record, "fileSize"))
            SizeText(out, size);
        out << "</td>";
    }
    if (!AllSet(hd, kSubmittedGroup) && columnsAllowed) {
        out << kEmptyCell << kSeparatorCell << kEmptyCell << "<td align=\"right\">";
        const char *change = Field(record, "headChange");
        if (change && strcmp(change, "default") && !(hd & kHideHeadChange)) {
            StrBuf text;
            Escaped(text, change, keepHigh);
            if (nonLocal) {
                out << text;
            } else {
                StrBuf object, url;
                object << base << change;
                q9wURL::MakeURL(url, object.Text(), 10, nullptr, keepHigh);
                out.Anchor(url.Text()) << text << "</a>";
            }
        }
        out << "</td><td>&nbsp;&nbsp;</td><td>";
        const char *headAction = Field(record, "headAction");
        if (headAction && !(hd & kHideHeadAction))
            Escaped(out, headAction, keepHigh);
        out << "</td><td>&nbsp;</td><td>";
        if (Field(record, "headTime") && !(hd & kHideHeadDate)) {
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
    int owed = 0;
    if (pendingShown) {
        out << kSeparatorCell << kEmptyCell;
        const char *change = Field(record, "change");
        if (viewer) {
        } else if (change) {
            out << "<td align=\"right\">";
            if (!(hd & kHidePendingChange)) {
                StrBufDict args;
                int ac = 12;
                int isDefault = !strcmp(change, "default");
                if (!isDefault) {
                    args.SetVar("arg", change);
                } else if (IsOtherUser(actionOwner)) {
                    StrBuf who;
                    who << actionOwner << "@" << request->api->GetClient();
                    args.SetVar("arg", who);
                    ac = 181;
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
            out << "<td>" << (hd & kHidePendingChange ? "" : "will be") << "</td>";
        } else {
            ++owed;
        }
    }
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
        if (owed)
            out << "<td colspan=\"" << owed << "\"></td>";
        out << kEmptyCell;
    }
    if (AllSet(hd, kOthersGroup) || !columnsAllowed)
        out << kEmptyCell;
    else
        OtherOpens(record, nonLocal, action, actionOwner, out);
}

void q9wFilePane::OtherOpens(StrBufDict *record, int nonLocal, const char *action,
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
        ListCell(out, first->Text(), "right");
        for (int i = 0; !(hd & kHideOtherChanges); ++i) {
            StrPtr *change = record->GetVar("otherChange", i);
            if (!change)
                break;
            if (i)
                out << "<br>";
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
            if (isdigit((unsigned char)change->Text()[0])) {
                args.SetVar("arg", *change);
                q9wURL::MakeURL(url, base(), 12, &args, keepHigh);
            } else {
                args.SetVar("arg", opens[i]);
                q9wURL::MakeURL(url, base(), 181, &args, keepHigh);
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
    out << (first && !action ? "<td>&nbsp;</td>" : "<td>&nbsp;&nbsp;</td>");
    list(kHideOtherClients, client, clientOf);
    out << "<td colspan=\"3\"></td>";
}

void q9wFilePane::SizeText(StrBuf &out, const char *fileSize)
{
    // Sizes are 64-bit: a file of several gigabytes keeps its size.
    unsigned long long size = 0;
    for (const char *p = fileSize; isdigit((unsigned char)*p); ++p) {
        if (size > (ULLONG_MAX - 9) / 10) {
            size = ULLONG_MAX;
            break;
        }
        size = size * 10 + (*p - '0');
    }
    char number[64];
    const char *unit = "<span class=\"filestat\">KB</span>";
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
    if (!user)
        return 0;
    const char *me = request->api->GetUser().Text();
    if (request->api->GetProtocol("nocase"))
        return strcasecmp(user, me) != 0;
    return strcmp(user, me) != 0;
}
