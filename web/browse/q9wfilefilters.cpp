// The filter block and the column chooser of the folder listing: the
// tables of filters and detail columns, the filter form, the text that
// describes the current filter, and the details header row.
#include <stdlib.h>
#include <string.h>

#include "client/clientapi.h"
#include "web/chrome/q9wmenuhtml.h"
#include "web/browse/q9wfilepane.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

// The detail columns: a set bit of "hd" hides the column; -1 is a
// separator; 0 ends a list.
struct q9wListColumn {
    // A mask, not always a single bit: the short menu uses 960 for 512, 256, 128 and 64 together.
    int bit;
    const char *label;
};

namespace {

// The address of the column menu's item that shows every column.
constexpr auto kShowAllColumns = JoinTexts(kActionQuery<Ac::FileColumnsPost>, "&show=-1");
// The column menu's link after its address: its icon.
constexpr auto kColumnsMenuTail =
    JoinTexts("\\\",\\\"fcols\\\",\\\"filcols\\\",-1,\\\"\\\")' id='id_fcols' "
              "title='Visible columns'><img src='",
              IconAddressOf("showhideIcon"),
              "' height='17' width='17' border='0' alt='' align=absmiddle title=''></a>\");\n");

// A filter with offeredWithRevision 0 is left out when the listing is as of a revision, except in
// workspace mode, where the whole table is offered.
struct FileFilter {
    int code;
    const char *label;
    int offeredWithRevision;
};

// The filters of the menu, in order. The first three stand for the plain
// listing with "po" and "cf"; the others are listing codes.
const FileFilter kFileFilters[] = {
    {Ac::FilesInPathOrOpenedBelow, "Files in current path or opened in subfolders", 1},
    {Ac::FilesInPath, "Files in current path", 1},
    {Ac::OpenedFiles, "Opened files", 1},
    {Ac::OpenedFilesAllClients, "Opened files - all clients", 0},
    {Ac::OpenedUnchangedFiles, "Opened unchanged files", 0},
    {Ac::ChangedUnopenedFiles, "Changed unopened files", 0},
    {Ac::FilesMissingFromWorkspace, "Files missing from workspace", 1},
    {Ac::UnsyncedFiles, "Unsynced files", 1},
    {Ac::UnresolvedFiles, "Unresolved files", 0},
};
// Taken from the table, so the loop and the range check below follow when a row is added.
const int kFilterCount = sizeof kFileFilters / sizeof kFileFilters[0];

// Fourteen columns with one bit each, 8192 down to 1; with all of them hidden the mask is 16383.
// Order matters: rows become menu items by position, and WriteFullColumnMenu cuts the list at the
// row of bit 32.
const q9wListColumn kListColumns[] = {
    {8192, " File Type"},
    {4096, " New File Type"},
    {2048, " Also Opend By"},
    {-1, nullptr},
    {1024, " Head Rev Size"},
    {-1, nullptr},
    {512, " Last Submitted Changelist"},
    {256, " Last Submitted Action"},
    {128, " Date of Last Submit"},
    {64, " Time of Last Submit"},
    {-1, nullptr},
    {32, " Your Pending Changelist"},
    {16, " Your Pending Action"},
    {-1, nullptr},
    {8, " Other Pending Changelists"},
    {4, " Other Pending Actions"},
    {2, " Other Users"},
    {1, " Other Clients"},
    {0, nullptr},
};

// The filter form's fields, written whole: each check box and radio
// button is its text before " checked" and the text after.
const char kFormOpenText[] =
    "<Form method=\"POST\" enctype=\"application/x-www-form-urlencoded\" action=\"";
const char kFormNameText[] = "\" name=\"filterForm\">\n";
const char kMenuRadioText[] = "<Input type=\"radio\" name=\"fileFilter\" value=\"menu\"";
const char kMenuRadioEnd[] = " id=\"fileFilterMenu\">\n";
// Choosing a filter also ticks the "menu" button. The script finds it by the form name
// "filterForm", the field name "fileFilter" and the value "menu", so these must match the texts
// above.
const char kSelectText[] =
    "<Select name=\"filter\" size =\"1\" onChange=\"setCheckedValue(document.forms['filterForm']"
    ".elements['fileFilter'], 'menu')\" id =\"selectFilter\">\n";
const char kDeletedText[] = " <Input type=\"checkbox\" name=\"showDeleted\" value=\"showDeleted\"";
const char kDeletedEnd[] = " id=\"showDeleted\">\n<label for=\"showDeleted\"> Include deleted "
                           "files &nbsp;</label>";
const char kMatchingRadioText[] =
    "<br>\n<Input type=\"radio\" name=\"fileFilter\" value=\"matching\"";
// Ends inside an open value attribute; the pattern, if there is one, is written next, and
// kPatternEnd closes the quote.
const char kMatchingRadioEnd[] =
    " id=\"fileFilterMatching\">\n<label for=\"fileFilterMatching\">File pattern: </label>"
    "<Input type=\"text\" name=\"pattern\" value=\"";
const char kPatternEnd[] =
    "\" size=\"30\" id=\"pattern\" onClick=\"setCheckedValue(document.forms['filterForm']"
    ".elements['fileFilter'], 'matching')\">\n";
const char kSubfoldersText[] =
    " <Input type=\"checkbox\" name=\"incSubfolders\" value=\"subfolders\"";
// Ticking this box also selects the "matching" button, because searching subfolders concerns only
// the pattern.
const char kSubfoldersEnd[] =
    " id=\"incSubfolders\" onClick=\"setCheckedValue(document.forms['filterForm']"
    ".elements['fileFilter'], 'matching')\">\n<label for=\"incSubfolders\"> search subfolders "
    "for pattern &nbsp; &nbsp;</label>";
const char kClientText[] = "<Input type=\"checkbox\" name=\"showClient\" value=\"showClient\"";
const char kClientEnd[] = " id=\"showClient\">\n<label for=\"showClient\"> Include only files in "
                          "client view &nbsp;</label>";
const char kButtonsText[] = "<br>\n<Input type=\"submit\" name=\"Filter\" value=\"Filter\">\n "
                            "<Input type=\"submit\" name=\"Clear\" value=\"Reset Defaults\">\n";

// A check box or radio button, checked or not.
template <size_t N, size_t M>
void Checkable(StrBuf &out, const char (&open)[N], int checked, const char (&close)[M])
{
    // The open text has to stop before the tag's ">", so that " checked" falls among the
    // attributes. The parameters are arrays, not pointers, so the lengths are known at compile
    // time.
    out.AppendLiteral(open);
    if (checked)
        out.AppendLiteral(" checked");
    out.AppendLiteral(close);
}

// A search within the value: "mH" has both "m" and "H". A variable that is not set has no letter.
bool StateHas(q9wRequest *request, const char *name, const char *letter)
{
    StrPtr *v = request->state.GetVar(name);
    return v && strstr(v->Text(), letter);
}

// Compares the whole value, unlike StateHas; a variable that is not set equals nothing.
bool StateIs(q9wRequest *request, const char *name, const char *value)
{
    StrPtr *v = request->state.GetVar(name);
    return v && !strcmp(v->Text(), value);
}

// The next part of a description: "(" first, then the joint.
void Part(StrBuf &out, const char *joint)
{
    out << (out.Length() ? joint : "(");
}

} // namespace

// Returns 0 for the first filter and for an unknown code alike, which is why the loop starts at 1.
// Callers thus treat an unknown code as the default listing. OpenedFiles gives 2.
int q9wFilePane::FilterIndex(int code)
{
    for (int i = 1; i < kFilterCount; ++i)
        if (kFileFilters[i].code == code)
            return i;
    return 0;
}

const char *q9wFilePane::FilterLabel(int row)
{
    return row >= 0 && row < kFilterCount ? kFileFilters[row].label : "";
}

void q9wFilePane::WriteFilterDescription(StrBuf &out)
{
    // Built apart from out, because the length tests below decide between "(" and a joint and must
    // see only this description.
    StrBuf text;
    text.Reserve(160); // the longest description at once
    // The brief form does not name the default listing; it mentions only what differs from it.
    int brief = StateHas(request, "X", "m");
    int restricted = request->noAuth || request->viewerAuth;
    StrPtr *pattern = request->state.GetVar("pat");
    StrPtr *pb = request->state.GetVar("pb");
    StrPtr *po = request->state.GetVar("po");
    StrPtr *cf = request->state.GetVar("cf");
    if (pattern) {
        // Plain text: the heading escapes it for the page and its script.
        text << "(Pattern: \"" << *pattern << "\"";
        if (request->state.GetVar("is"))
            text << "; Search subfolders";
    } else if (!pb && !po && !cf) {
        // In the brief form nothing is written here, so a plain default listing may end with no
        // description at all.
        if (!brief)
            text << "(" << FilterLabel(0);
    } else {
        int code;
        // The first match wins: cf "h", then po "h", then a listing code in po, then one in pb.
        // With cf "h" the code is OpenedFiles, row 2, and the text begins "(Opened files".
        if (StateIs(request, "cf", "h"))
            code = Ac::OpenedFiles;
        else if (StateIs(request, "po", "h"))
            code = !restricted           ? Ac::FilesInPath
                   : request->viewerMode ? Ac::FilesInPath
                   : brief               ? 0
                                         : Ac::FilesInPathOrOpenedBelow;
        else if (po)
            code = atoi(po->Text());
        else
            code = pb ? atoi(pb->Text()) : 0;
        // Three outcomes: -1 names no filter, 0 is the default and is named only in the long form,
        // and a higher row is named in both forms.
        int row = code ? FilterIndex(code) : -1;
        if (row > 0)
            text << "(" << FilterLabel(row);
        else if (row == 0 && !brief)
            text << "(" << FilterLabel(0);
    }
    if (StateIs(request, "df", "s")) {
        Part(text, "; ");
        text << "Include deleted files";
    }
    StrPtr *md = request->state.GetVar("md");
    // The long form mentions the limit to the client view; the brief form mentions the wider
    // listing instead, unless the request is restricted.
    if (!brief) {
        if (md && *md == "c") {
            Part(text, "; ");
            text << "Limit to client view";
        }
    } else if (md && *md == "d") {
        if (!restricted) {
            // Joins on to a filter already named, as in "(Unresolved files, including files not in
            // client view)", or opens the bracket itself with "(Includes ".
            text << (text.Length() ? ", including " : "(Includes ");
            text << "files not in client view";
        }
    } else if (restricted) {
        Part(text, "; ");
        text << "Limit to client view";
    }
    // The bracket was opened by whichever part came first; with no part at all nothing is added to
    // out.
    if (text.Length())
        text << ")";
    out << text;
}

// Plain listings have no code of their own in the menu, so po and cf choose among the first three
// filters, po before cf. If another code is not in the table, no option is marked and the browser
// shows the first one.
int q9wFilePane::SelectedFilter()
{
    switch (listCode) {
    case Ac::FilesMatching:
    case Ac::SwitchToDepotView:
    case Ac::SwitchToClientView:
    case Ac::DepotTree:
        if (request->state.GetVar("po"))
            return Ac::FilesInPath;
        if (request->state.GetVar("cf"))
            return Ac::OpenedFiles;
        return Ac::FilesInPathOrOpenedBelow;
    default:
        return listCode;
    }
}

void q9wFilePane::WriteFilterOptions(q9wHtml &h)
{
    int workspace = request->mode == 2;
    int asOf = request->revSpec.Length() > 0;
    int selected = SelectedFilter();
    h.AppendLiteral(kSelectText);
    for (const FileFilter &f : kFileFilters) {
        // Outside workspace mode two tests thin the menu: a viewer gets only browse-only actions,
        // and a revision removes the filters marked 0. With a revision and no viewer mode five of
        // the nine remain.
        if (!workspace) {
            if (request->viewerMode && !IsBrowseOnlyAction((unsigned)f.code))
                continue;
            if (asOf && !f.offeredWithRevision)
                continue;
        }
        h.AppendLiteral("<Option");
        if (f.code == selected)
            h.AppendLiteral(" selected");
        h.AppendLiteral(" value=\"");
        h << f.code;
        h.AppendLiteral("\">\n");
        h << f.label;
    }
    h.AppendLiteral("</Select>\n");
}

void q9wFilePane::WriteFilterBlock()
{
    // Written before anything else because the heading carries it.
    StrBuf description;
    WriteFilterDescription(description);
    request->WriteShowHideHead(ActionStatesBit(Ac::FilesMatching), "file filter", "File Filter",
                               description.Text(), 0);

    // The page itself: a relative link keeps the folder (and, in the
    // workspace, its path) without naming a host.
    StrBuf action;
    request->ActionLink(action, "", Ac::FileFilterPost, nullptr);

    StrPtr *pattern = request->state.GetVar("pat");
    int workspace = request->mode == 2;
    q9wHtml h(1);
    h.Reserve(4096); // the whole form at once
    // The wrapper is opened by script and closed by script at the end, so the two must stay
    // paired. Without scripting neither is written and the form simply stands on the page.
    h << "<script language=javascript>\ndocument.write(\"<div id='showhideBlock'>\")\n</script>\n";
    h << "<table bgcolor=\"#FFFFFF\" cellpadding=\"5\"><tr><td>";
    h.AppendLiteral(kFormOpenText);
    AppendHtmlLinkAttribute(h, StrRef(action.Text()));
    h.AppendLiteral(kFormNameText);
    // This button and the "matching" one below test the same pointer in opposite ways, so exactly
    // one is checked.
    Checkable(h, kMenuRadioText, !pattern, kMenuRadioEnd);
    WriteFilterOptions(h);
    // The box says "include" while the flag says "hide", hence the negation. Workspace mode shows
    // neither this box nor the client view box.
    if (!workspace)
        Checkable(h, kDeletedText, !request->hideDeleted, kDeletedEnd);
    Checkable(h, kMatchingRadioText, pattern != nullptr, kMatchingRadioEnd);
    if (pattern) {
        q9wStrBuf shown;
        shown.HtmlEscape(*pattern, request->unicode, 0);
        AppendHtmlAttribute(h, StrRef(shown.Text()));
    }
    h.AppendLiteral(kPatternEnd);
    Checkable(h, kSubfoldersText, request->state.GetVar("is") != nullptr, kSubfoldersEnd);
    // Ticked in mode 0 and clear in mode 1.
    if (!workspace)
        Checkable(h, kClientText, request->mode == 0, kClientEnd);
    h.AppendLiteral(kButtonsText);
    h << "</Form></td></tr></table>\n";
    h << "<script language=javascript>\ndocument.write(\"</div>\")\n</script>\n";
    Send(h);
}

void q9wFilePane::WriteColumnItems(const q9wListColumn *columns, int firstItem, q9wHtml &h)
{
    // Separators use up numbers too. In the full menu, starting at 1, the first three columns are
    // 1 to 3, the separator takes 4 and "Head Rev Size" is 5.
    int item = firstItem;
    // A first item above 0 means that "Show All Columns" already stands at 0, so a line is due
    // before the first column.
    int separator = firstItem > 0;
    int viewer62 = request->viewerMode && listCode == Ac::OpenedFilesAllClients;
    for (const q9wListColumn *c = columns; c->bit; ++c, ++item) {
        if (c->bit == -1) {
            separator = 1;
            continue;
        }
        const char *label = c->label;
        // In a viewer's listing of all clients the own pending columns and the changelist column
        // are left out, and the other labels lose the word "Other".
        if (viewer62) {
            if (c->bit == 8 || c->bit == 16 || c->bit == 32)
                continue;
            if (c->bit == 1)
                label = " Clients";
            else if (c->bit == 2)
                label = " Users";
            else if (c->bit == 4)
                label = " Pending Actions";
        }
        // A separator waits until a column really follows. Neighbouring ones therefore merge when
        // the columns between them are skipped, and one at the end of the list is not drawn.
        if (separator)
            q9wMenuHtml(h).Item("filcols", Ac::FileColumnsPost, nullptr, item);
        separator = 0;
        // A group counts as visible only if none of its bits is hidden. With only 64 hidden, the
        // group 960 has no check mark and its link says "show=960"; with none hidden it says
        // "hide=960".
        int visible = !(hiddenColumns & c->bit);
        StrBuf url;
        q9wURL::AppendQuery(url, Ac::FileColumnsPost, nullptr, 0);
        url << "&" << (visible ? "hide=" : "show=") << c->bit;
        q9wMenuHtml(h).UrlItem("filcols", item, Ac::FileColumnsPost, url.Text(), label, 0,
                               visible ? "checkmarkIcon" : nullptr, 0, 0);
    }
}

void q9wFilePane::WriteShortColumnMenu(q9wHtml &h)
{
    // Each row gathers columns of the full list: 960 is 512+256+128+64, 48 is 32+16 and 15 is
    // 8+4+2+1.
    q9wListColumn items[] = {{1024, " Head Rev Size"},
                          {960, " Last Submitted Change"},
                          {48, " Your Pending Changes"},
                          {15, " Other Clients' Pending Changes"},
                          {0, nullptr}};
    // For the listing of all clients the two pending groups merge into 63 (48+15) and the list
    // ends after it. For a viewer's other listings it ends at index 2, leaving the file size and
    // the last submit.
    if (request->viewerMode) {
        if (listCode == Ac::OpenedFilesAllClients)
            items[2] = {63, " Pending Changes"};
        items[listCode == Ac::OpenedFilesAllClients ? 3 : 2] = {0, nullptr};
    }
    WriteColumnItems(items, 0, h);
}

void q9wFilePane::WriteFullColumnMenu(q9wHtml &h)
{
    // Takes item 0, so the columns below start at 1. The check mark appears when the state has no
    // "hd", that is, no stored set of hidden columns.
    q9wMenuHtml(h).UrlItem("filcols", 0, Ac::FileColumnsPost, kShowAllColumns.text,
                           " <b>Show All Columns</b>", 0,
                           request->state.GetVar("hd") ? nullptr : "checkmarkIcon", 0, 0);
    const int count = sizeof kListColumns / sizeof kListColumns[0];
    q9wListColumn items[count];
    int n = 0;
    for (const q9wListColumn &c : kListColumns) {
        // Leaves out this column and all that follow, as they concern pending changes. The
        // separator copied just before it stays last in the list and is therefore not drawn.
        if (request->viewerMode && listCode != Ac::OpenedFilesAllClients && c.bit == 32)
            break;
        items[n++] = c;
    }
    // After the cut n is 11 and the end mark goes there. After a full copy n equals count, so the
    // last element, already the end mark, is written again and the array is not overrun.
    items[n < count ? n : count - 1] = {0, nullptr};
    WriteColumnItems(items, 1, h);
}

void q9wFilePane::WriteColumnChooser(q9wHtml &h)
{
    h << "<th align=\"left\" colspan=\"2\" style=\"border-right: 1px solid #7F7F7F;\">";
    StrBuf base;
    base << request->baseUrl;
    // Here the chooser is a plain link that opens a separate window, and this branch closes the
    // header cell itself. The handler returns false so that the page stays; without scripting the
    // link is followed as usual.
    if (StateHas(request, "X", "H") || request->state.GetVar("thx")) {
        StrBuf url, icon;
        url << base;
        q9wURL::AppendQuery(url, Ac::HideListviewColumns, nullptr, 0);
        q9wURL::IconTag(icon, "/showhideIcon", 17, 17, "", 0, "absmiddle", nullptr);
        q9wStrBuf href;
        href.HtmlEscape(url, request->unicode, 0);
        h << "<a href=\"" << href
          << "\" onClick=\"window.open(this.href+'&jse=1&sho=131','hideshow',"
             "'dependent,resizable,height=300,width=1024'); return false\">"
          << icon << "</a></th>";
        return;
    }
    // The link stands in an attribute inside a script string.
    StrBuf url;
    url << base;
    q9wURL::AppendQuery(url, Ac::FileColumnsPost, nullptr, 0);
    // Escaped twice because the address is read twice as a script string: first by document.write,
    // then when the link calls showMenu.
    q9wStrBuf once, twice;
    once.JsString(url);
    twice.JsString(once);
    h << "<script language=javascript>\n"
      << "document.write(\"<a href='javascript:showMenu(\\\"" << twice
      << kColumnsMenuTail.text
      << "</script>\n";
    // The items must be written between Start and End, and "filcols" must agree with the name the
    // items use and the one in the link's tail.
    q9wMenuHtml(h).Start(request, "menu_filcols");
    if (StateHas(request, "M", "A"))
        WriteFullColumnMenu(h);
    else
        WriteShortColumnMenu(h);
    q9wMenuHtml(h).End();
    h << "</th>";
}

void q9wFilePane::WriteDetailsHead(q9wHtml &h)
{
    int hd = hiddenColumns;
    // True only when all the given columns are hidden, so a group keeps its heading while one of
    // them shows. With hd 768 (512+256) the test for 896 fails and the last submit heading stays.
    auto all = [hd](int bits) { return (hd & bits) == bits; };
    h << "<tr bgcolor=\"#EEEEEE\">";
    WriteColumnChooser(h);
    StrBuf spacer;
    q9wURL::IconTag(spacer, "/clearpixelIcon", 1, 4, "", 0, nullptr, nullptr);
    h << "<td colspan=\"8\">" << spacer << "&nbsp;Name" << spacer << "</td><td>&nbsp;&nbsp;</td>";
    // Puts two narrow cells before each heading, so a group takes two table columns more than its
    // own span.
    auto group = [&h, &spacer](const char *head) {
        h << "<td width=\"1\">" << spacer << "</td><td>&nbsp;&nbsp;</td>" << head;
    };
    if (columnsAllowed && !(hd & 1024))
        group("<td><nobr>Head Rev Size</nobr></td>");
    if (columnsAllowed && !all(512 | 256 | 128))
        group("<td colspan=\"5\"><nobr>&nbsp; Last Submitted Change &nbsp;</nobr></td>");
    if (columnsAllowed && !all(32 | 16) && !request->viewerMode)
        group("<td colspan=\"3\">&nbsp;Pending&nbsp;Changes</td>");
    // Holds while at least one of the four lowest bits is clear: 0 for hd 15, but 1 for hd 14,
    // where the clients column still shows. A viewer gets the heading only with "pb" in the state.
    int others = !all(8 | 4 | 2) || !(hd & 1);
    if (columnsAllowed && others && (!request->viewerMode || request->state.GetVar("pb"))) {
        if (request->viewerMode)
            group("<td colspan=\"10\"><nobr>&nbsp;Pending Changes &nbsp;</nobr></td>");
        else
            group("<td colspan=\"7\"><nobr>&nbsp;Other Clients' Pending Changes "
                  "&nbsp;</nobr></td>");
    }
    h << "<td width=\"100%\">&nbsp;</td></tr>\n";
    StrBuf gray;
    q9wURL::MakeURL(gray, "/grayPixelIcon", Ac::Icon, nullptr, request->unicode);
    // Wide enough for the fullest heading row: 11 columns up to the name, 24 for the four groups
    // with their spacers and 1 at the end make 36.
    h << "<tr><td colspan=\"40\">";
    h.Img(gray.Text(), "1", "100%", nullptr, 1);
    h << "</td></tr>\n";
}
