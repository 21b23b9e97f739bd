#include "web/browse/q9wfilelogpane.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/byterun.h"
#include "support/strdict.h"
#include "support/strtools.h"
#include "web/chrome/q9wmenuhtml.h"
#include "web/framework/q9wfixedhtml.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/codecs.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstatecopy.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

bool Contains(const char *text, const char *part) { return text && strstr(text, part); }

// The texts compared here are a few bytes long: a loop is cheaper than
// a call.
bool Is(const char *text, const char *value)
{
    if (!text)
        return false;
    while (*text && *text == *value)
        ++text, ++value;
    return *text == *value;
}

// The rows written are sent once they hold this many bytes: a few rows
// a send, and each copy into the connection's buffer below the size
// (some 8 KiB) from which the C library copies with one repeated
// instruction, which costs one step a byte.
const int kRowsSentAt = 4096;

// A cell of two rows, as Td(nullptr, nullptr, nullptr, "2") writes it.
const char kTwoRows[] = "<td rowspan=\"2\">\n";

// The pieces a revision row is written with, by the generic row writer
// and in the runs of a common row alike; its tags as q9wHtml's Tr, Td,
// TdEnd and AnchorEnd write them (the rows' buffer is not compact).
const char kRowOpen[] = "<tr valign=\"top\">\n";
const char kAltRowOpen[] = "<tr valign=\"top\" class=\"alt_row\">\n";
const char kRevisionCell[] = "<td rowspan=\"1\">\n";
const char kTopRevisionCell[] = "<td rowspan=\"1\" class=\"top_line\">\n";
const char kLinkOpen[] = "<a href=\"";
const char kOpenTitle[] = "\" title=\"Open revision in browser\">";
const char kRevisionOpen[] = "<b>&nbsp;";
const char kRevisionClose[] = "&nbsp;</b>";
const char kAnchorEnd[] = "</a>\n";
const char kCellEnd[] = "</td>\n";
const char kChangeTitle[] = "\" title=\"View changelist\">";
const char kDescCell[] = "<td>\n";
const char kTopDescCell[] = "<td class=\"top_line\">\n";
const char kRowEnd[] = "</tr>\n";
const char kSecondRowOpen[] = "<tr>\n";
const char kAltSecondRowOpen[] = "<tr class=\"alt_row\">\n";
const char kIconsCellOpen[] = "<td valign=\"bottom\">\n";
const char kNoBreak[] = "<nobr>";
const char kNoBreakEnd[] = "</nobr>";
const char kBlank[] = "&nbsp;";
constexpr auto kTextLinkQuery = JoinTexts(kActionQuery<Ac::ViewFileRevisionText>, "&amp;rev1=");
constexpr auto kDiffLinkQuery = JoinTexts(kActionQuery<Ac::DiffRevisions>, "&amp;rev1=");
// The diff column's icon, from its address on.
constexpr auto kDiffIconThenSize =
    JoinTexts(IconAddressOf("/rundiff17Icon"),
              "' height='17' width='21' border='0' alt='' title=''></a></div></th>\n");
const char kSecondRevision[] = "&amp;rev2=";
const char kTextTitle[] = "\" title=\"View revision text\">";
const char kDiffTitleOpen[] = "\">";
const char kDiffAltOlder[] = "Diff rev #";
const char kDiffAltNewer[] = " vs. rev #";
const char kActionCell[] = "<td nowrap class=\"top_line\">\n";

// An anchor as q9wHtml::Anchor writes it with a title that needs no
// escape.
void TitledAnchor(StrBuf &h, const StrBuf &href, const char *title)
{
    h << "<a href=\"";
    AppendHtmlLinkAttribute(h, href.Text());
    h << "\" title=\"" << title << "\">";
}

void Escape(q9wStrBuf &out, const char *text, int keepHigh)
{
    out.Clear();
    out.HtmlEscape(StrRef(text ? text : ""), keepHigh, 0);
}

// Writes HTML as q9wFilelogPane::ScriptWritten does (a script of one
// document.write line per line of the HTML), taking the HTML in pieces:
// fixed markup without line feeds, and texts, escaped as they come.
class ScriptLines {
  public:
    explicit ScriptLines(StrBuf &out) : out(out) { out << "<script language=javascript>\n"; }
    // Fixed markup.
    ScriptLines &Fixed(const char *html)
    {
        Open();
        AppendJsString(out, StrRef(html));
        return *this;
    }
    ScriptLines &Text(const StrPtr &html)
    {
        const char *p = html.Text();
        if (!strchr(p, '\n')) {
            Open();
            AppendJsString(out, html);
            return *this;
        }
        StrBuf line;
        for (const char *nl; (nl = strchr(p, '\n')); p = nl + 1) {
            line.Set(StrRef(p, (int)(nl - p)));
            Open();
            AppendJsString(out, line);
            EndLine();
        }
        if (*p) {
            Open();
            AppendJsString(out, StrRef(p));
        }
        return *this;
    }
    ScriptLines &Text(const char *html) { return Text(StrRef(html)); }
    // The end of a line of the HTML.
    ScriptLines &EndLine()
    {
        Open();
        out << "\");\n";
        open = false;
        return *this;
    }
    void End()
    {
        if (open)
            out << "\");\n";
        out << "</script>\n";
    }

  private:
    void Open()
    {
        if (!open)
            out << "document.write(\"";
        open = true;
    }

    StrBuf &out;
    bool open = false;
};

// The script form of fixed markup (kept by the caller).
StrBuf ScriptForm(const char *html)
{
    StrBuf form;
    AppendJsString(form, StrRef(html));
    return form;
}

// The script of a history row's first cell up to its radio button's
// value, with the cell's class attribute.
StrBuf ScriptHead(const char *cellClass)
{
    StrBuf head;
    head << "<script language=javascript>\ndocument.write(\"" << ScriptForm("<td rowspan='2'")
         << ScriptForm(cellClass) << ScriptForm(">") << "\");\ndocument.write(\""
         << ScriptForm("<input type='radio' name='revs' value='");
    return head;
}

// The script forms of the fixed pieces of a row's radio button cell,
// written once per process (see q9wFixedHtml): the revision is digits,
// which the script escaper keeps.
q9wFixedHtml radioTop([](q9wHtml &out) { out << ScriptHead(" class='top_line'"); });
q9wFixedHtml radioPlain([](q9wHtml &out) { out << ScriptHead(""); });
q9wFixedHtml radioId([](q9wHtml &out) { out << ScriptForm("' id='"); });
q9wFixedHtml radioTitle([](q9wHtml &out) { out << ScriptForm("' title='Select #"); });
q9wFixedHtml radioEnd([](q9wHtml &out) {
    out << ScriptForm("'></td><td rowspan='2' bgcolor='#dfe3e8' style='padding:0 0'></td>")
        << "\");\n</script>\n";
});
// A row's menu button: the revision-history menu of the file (leaf, a
// script string as it stands in the link) for the row's key, mask and
// revision; a click on it also picks the revision as the diff form's
// second.
class RowMenuButton {
  public:
    RowMenuButton(const StrPtr &leaf, const StrPtr &key, int mask, const StrPtr &revision)
    {
        extra << "&amp;rev1=" << revision;
        onClick << "document.forms.filelogForm.rev2.value=" << revision;
        button.form = q9wMenuHtml::RowButton::kEscaped;
        button.object = StrRef(leaf.Text(), leaf.Length());
        button.id = StrRef(key.Text(), key.Length());
        button.menu = "revhist";
        button.mask = mask;
        button.extra = StrRef(extra.Text(), extra.Length());
        button.onClick = StrRef(onClick.Text(), onClick.Length());
        button.spaces = 9;
    }
    q9wMenuHtml::RowButton button;

  private:
    StrBuf extra, onClick;
};

// The runs of a row's menu button around its file name, key, mask,
// revision (twice) and key again, recorded once per process from the
// button's writer (see q9wFixedHtml) with a mark in each: a row whose key
// and revision are digits and "_", which the script escaper keeps, is
// written from them. Every run is empty when they could not be made.
enum MenuRun {
    kMenuOpen,
    kMenuAfterLeaf,
    kMenuAfterKey,
    kMenuAfterMask,
    kMenuAfterRevision,
    kMenuBeforeId,
    kMenuClose,
    kMenuRuns
};
// The marks: texts every escaper keeps, which stand nowhere else in a
// button.
const char kLeafMark[] = "q9hLeaf", kKeyMark[] = "q9hKey", kRevMark[] = "q9hRev";
const int kMaskMark = 1987654321;
void MenuRunOf(q9wHtml &out, int run)
{
    StrBuf mask;
    mask << kMaskMark;
    RowMenuButton marked(StrRef(kLeafMark), StrRef(kKeyMark), kMaskMark, StrRef(kRevMark));
    std::vector<StrBuf> runs;
    if (q9wMenuHtml::RowButtonPieces(
            marked.button, {kLeafMark, kKeyMark, mask.Text(), kRevMark, kRevMark, kKeyMark},
            runs) &&
        runs.size() == kMenuRuns)
        out << runs[run];
}
q9wFixedHtml menuRuns[kMenuRuns] = {
    q9wFixedHtml([](q9wHtml &out) { MenuRunOf(out, kMenuOpen); }),
    q9wFixedHtml([](q9wHtml &out) { MenuRunOf(out, kMenuAfterLeaf); }),
    q9wFixedHtml([](q9wHtml &out) { MenuRunOf(out, kMenuAfterKey); }),
    q9wFixedHtml([](q9wHtml &out) { MenuRunOf(out, kMenuAfterMask); }),
    q9wFixedHtml([](q9wHtml &out) { MenuRunOf(out, kMenuAfterRevision); }),
    q9wFixedHtml([](q9wHtml &out) { MenuRunOf(out, kMenuBeforeId); }),
    q9wFixedHtml([](q9wHtml &out) { MenuRunOf(out, kMenuClose); }),
};
const StrBuf &MenuRunText(MenuRun run) { return menuRuns[run].Text(); }

// The icons of a row, written once per process: the spacer, the "View
// revision text" icon, and the diff icon with a mark in its alt text's
// places.
const char kDiffIconMark[] = "@ALT@";
q9wFixedHtml spacerTag([](q9wHtml &out) {
    StrBuf pixel;
    q9wURL::MakeURL(pixel, "/clearpixelIcon", Ac::Icon, nullptr, 0);
    out.Img(pixel.Text(), "1", "28", nullptr, 1);
});
q9wFixedHtml textIconTag([](q9wHtml &out) {
    StrBuf tag;
    q9wURL::IconTag(tag, "/showtextsmallIcon", 18, 25, "View revision text", 1, nullptr, nullptr);
    out << tag;
});
q9wFixedHtml diffIconTag([](q9wHtml &out) {
    StrBuf tag;
    q9wURL::IconTag(tag, "/rundiffprevsmallIcon", 18, 25, kDiffIconMark, 1, nullptr, nullptr);
    out << tag;
});

// The fixed runs of a common row (see q9wFilelogPane::CommonRow), joined
// once per process (see q9wFixedHtml) from the pieces the other rows are
// written with.
// The row's start up to its revision: the row and the script of its
// radio button cell.
void CommonRowStart(q9wHtml &out, int alt)
{
    out << (alt ? kAltRowOpen : kRowOpen) << radioTop.Text();
}
q9wFixedHtml commonRowStart[2] = {q9wFixedHtml([](q9wHtml &out) { CommonRowStart(out, 0); }),
                                  q9wFixedHtml([](q9wHtml &out) { CommonRowStart(out, 1); })};
// After the radio button: the revision's cell up to its link.
q9wFixedHtml commonRevisionCell([](q9wHtml &out) {
    out << radioEnd.Text() << kTopRevisionCell << kLinkOpen;
});
// The row menu's script from its mask (MenuMask's four values, by
// textLike * 2 + diffable) to the revision.
void CommonMenuMask(q9wHtml &out, int textLike, int diffable)
{
    out << MenuRunText(kMenuAfterKey) << q9wFilelogPane::MenuMask(textLike, diffable)
        << MenuRunText(kMenuAfterMask);
}
q9wFixedHtml commonMenuMask[4] = {
    q9wFixedHtml([](q9wHtml &out) { CommonMenuMask(out, 0, 0); }),
    q9wFixedHtml([](q9wHtml &out) { CommonMenuMask(out, 0, 1); }),
    q9wFixedHtml([](q9wHtml &out) { CommonMenuMask(out, 1, 0); }),
    q9wFixedHtml([](q9wHtml &out) { CommonMenuMask(out, 1, 1); }),
};
// The menu's id after the revision of its onClick: the first file's key.
q9wFixedHtml commonMenuId([](q9wHtml &out) { out << MenuRunText(kMenuBeforeId) << "0_"; });
// The menu's end, the revision's cell's end, and the changelist's cell up
// to its link.
q9wFixedHtml commonMenuEnd([](q9wHtml &out) {
    out << MenuRunText(kMenuClose) << kCellEnd << kTwoRows << kLinkOpen;
});
// The description's cell's end, the row's end, and the icons' cell up to
// its links (with the spacer when the row has icons).
void CommonIconsStart(q9wHtml &out, int alt, int icons)
{
    out << kCellEnd << kRowEnd << (alt ? kAltSecondRowOpen : kSecondRowOpen) << kIconsCellOpen
        << kNoBreak;
    if (icons)
        out << spacerTag.Text();
}
q9wFixedHtml commonIconsStart[4] = {
    q9wFixedHtml([](q9wHtml &out) { CommonIconsStart(out, 0, 0); }),
    q9wFixedHtml([](q9wHtml &out) { CommonIconsStart(out, 0, 1); }),
    q9wFixedHtml([](q9wHtml &out) { CommonIconsStart(out, 1, 0); }),
    q9wFixedHtml([](q9wHtml &out) { CommonIconsStart(out, 1, 1); }),
};
// After the text icon's revision: its title, icon and anchor's end, and
// the line feed before a diff icon.
void CommonTextIconEnd(q9wHtml &out, int diffable)
{
    out << kTextTitle << textIconTag.Text() << kAnchorEnd;
    if (diffable)
        out << "\n";
}
q9wFixedHtml commonTextIconEnd[2] = {
    q9wFixedHtml([](q9wHtml &out) { CommonTextIconEnd(out, 0); }),
    q9wFixedHtml([](q9wHtml &out) { CommonTextIconEnd(out, 1); }),
};
// The diff icon's tag around its alt texts ("Diff rev #r1 vs. rev #r2"),
// from the end of its link to the anchor's end: run k of the runs before
// each text's r1 (ending in "Diff rev #"), then the last run (none past
// it: an empty run).
void DiffIconRun(q9wHtml &out, int k)
{
    const char *const marks[] = {kDiffIconMark};
    MarkCuts cuts;
    cuts.Make(diffIconTag.Text(), marks, 1);
    if (!k)
        out << kDiffTitleOpen;
    if (k >= (int)cuts.Cuts().size())
        return;
    const MarkCuts::Cut &cut = cuts.Cuts()[k];
    out << cuts.Run(cut);
    if (cut.mark != MarkCuts::kEnd)
        out << kDiffAltOlder;
    else
        out << kAnchorEnd;
}
q9wFixedHtml diffIconRuns[4] = {q9wFixedHtml([](q9wHtml &out) { DiffIconRun(out, 0); }),
                                q9wFixedHtml([](q9wHtml &out) { DiffIconRun(out, 1); }),
                                q9wFixedHtml([](q9wHtml &out) { DiffIconRun(out, 2); }),
                                q9wFixedHtml([](q9wHtml &out) { DiffIconRun(out, 3); })};

// The script-written head cells of the revision table, written once per
// process (see q9wFixedHtml): two empty ones, or the diff icon's with its
// help and a clear pixel.
q9wFixedHtml emptyHeadCells([](q9wHtml &out) {
    q9wFilelogPane::ScriptWritten(
        out, StrRef("<th style='padding:0 0'></th><th style='padding:0 0'></th>"));
});

q9wFixedHtml diffHeadCells([](q9wHtml &out) {
    StrBuf pixel;
    q9wURL::MakeURL(pixel, "/clearpixelIcon", Ac::Icon, nullptr, 0);
    q9wHtml cells(1);
    cells << "<th align='center' style='padding:0 0'><div id='diff2Icon'><a "
             "onmouseover='showDiv(\"diff2Help\", \"diff2Icon\")' "
             "onmouseout='hideDiv(\"diff2Help\")'><img src='"
          << kDiffIconThenSize.text
          << "<th style='padding:0 0'><img src='";
    q9wStrBuf attr;
    attr.HtmlAttribute(pixel);
    cells << attr << "' height='1' width='1' border='0' alt=''></th>";
    q9wFilelogPane::ScriptWritten(out, cells);
});

} // namespace

q9wFilelogPane::q9wFilelogPane(q9wView *v, q9wRequest *r) : q9wPane(v, r) {}

q9wFilelogPane::~q9wFilelogPane() = default;

const q9wStateLinks &q9wFilelogPane::Links()
{
    if (!links)
        links.reset(new q9wStateLinks(request));
    return *links;
}

int q9wFilelogPane::MenuMask(int textLike, int diffable)
{
    if (textLike)
        return diffable ? -1 : 247;
    return diffable ? 253 : 245;
}

int q9wFilelogPane::TextLike(const char *type, const char *action)
{
    return (Contains(type, "text") || Contains(type, "symlink") || Contains(type, "unicode") ||
            Contains(type, "utf16")) &&
           !Is(action, "delete");
}

int q9wFilelogPane::Diffable(int64_t revision, const char *action)
{
    return revision > 1 && (Is(action, "edit") || Is(action, "integrate"));
}

void q9wFilelogPane::ScriptWritten(StrBuf &out, const StrPtr &html)
{
    out << "<script language=javascript>\n";
    const char *p = html.Text();
    const char *end = p + strlen(p);
    StrBuf line;
    while (p < end) {
        const char *nl = strchr(p, '\n');
        const char *stop = nl ? nl : end;
        line.Set(StrRef(p, (int)(stop - p)));
        out << "document.write(\"";
        AppendJsString(out, line);
        out << "\");\n";
        p = nl ? nl + 1 : end;
    }
    out << "</script>\n";
}

void q9wFilelogPane::Flush(q9wHtml &h)
{
    if (h.Length())
        Send(h);
    h.Clear();
}

const char *q9wFilelogPane::Field(StrDict *record, const char *name, int i)
{
    StrPtr *v = record->GetVar(StrRef(name), i);
    return v ? v->Text() : nullptr;
}

namespace {

// The numbered fields of a row, in the order of RowField, and the
// record's plain names read with them.
const char *const kRowNames[] = {"rev",  "type", "action", "change", "client",
                                 "user", "time", "desc",   "erev,0"};
const char *const kPlainNames[] = {"depotFile", "specdef"};
const int kRowNameCount = (int)(sizeof kRowNames / sizeof kRowNames[0]);
const int kPlainNameCount = (int)(sizeof kPlainNames / sizeof kPlainNames[0]);

} // namespace

void q9wFilelogPane::ReadRows(StrDict *record)
{
    rows.Read(*record, kRowNames, kRowNameCount, kPlainNames, kPlainNameCount);
    ReadPlainNames();
}

void q9wFilelogPane::ReadPlainNames()
{
    const StrPtr *depotFile = rows.Plain(0);
    depotFileSeen = depotFile != nullptr;
    recordDepotFile = depotFile ? StrRef(depotFile->Text(), depotFile->Length()) : StrRef();
    specSeen = rows.Plain(1) != nullptr;
}

void q9wFilelogPane::BeginPane()
{
    int keepHigh = request->unicode;
    q9wURL::MakeURL(pixel, "/clearpixelIcon", Ac::Icon, nullptr, keepHigh);
    q9wHtml h;
    h.Comment("BEGIN FILELOG PANE");
    // A row of the page's table holds the pane's own tables.
    h << "<tr><td colspan=\"3\">\n";
    h.Table("0", "100%", "0", "1").Tr();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "8").Img(pixel.Text(), "1", "8", nullptr, 1);
    h.TdEnd().Td();
    h.Table("0", "100%", "0", "1").Tr().Td().Img(pixel.Text(), "10", nullptr, nullptr, 1);
    h.TdEnd().TrEnd().Tr().Td();

    q9wStrBuf leaf;
    leaf.UrlEncodePath(request->leafName, keepHigh);
    StrBuf action;
    action << leaf;
    q9wURL::AppendQuery(action, Ac::DiffVsSelectedRevisionPost, nullptr, 0);
    h.Form(action.Text(), "filelogForm").HiddenInput("rev2", "");
    h.Table(nullptr, nullptr, nullptr, "0", nullptr, "rev_history").Tr();

    StrPtr *rev1 = request->query.GetVar("rev1");
    StrPtr *fl = request->query.GetVar("fl");
    if (!request->state.GetVar("thx")) {
        if (rev1 && *rev1 == "1") {
            h << emptyHeadCells.Text();
        } else if (headRevNumber > 1 || (fl && fl->Text()[0] == '-')) {
            h.Div("diff2Help", "ttip", "display:none");
            h << "<nobr>To diff 2 revisions:<br>&nbsp; 1) Select radio button for first "
                 "revision<br>&nbsp; 2) Choose &quot;Diff vs. Selected Revision&quot; from "
                 "the&nbsp;<br>&nbsp; &nbsp; &nbsp; drop down menu of the second "
                 "revision.</nobr>";
            h.DivEnd();
            h << diffHeadCells.Text();
        } else {
            h << emptyHeadCells.Text();
        }
    }
    h.Th(nullptr, "left") << "Rev";
    h.Img(pixel.Text(), "0", "78", nullptr, 1);
    h.ThEnd();
    h.Th(nullptr, "left") << "Changelist";
    h.ThEnd();
    h.Th(nullptr, "left") << "Date";
    h.ThEnd();
    h.Th(nullptr, "left") << "User";
    h.ThEnd();
    h.Th(nullptr, "left") << "Type";
    h.ThEnd();
    h.Th(nullptr, "left", nullptr, nullptr, nullptr, "60%") << "Changelist&nbsp;Description/Action";
    h.ThEnd().TrEnd();
    Send(h);
}

void q9wFilelogPane::DepotStateLink(StrBuf &out, const char *depotFile)
{
    if (request->mode != 2) {
        request->StateLink(out, nullptr, "path", depotFile);
        return;
    }
    q9wStateCopy state(request->state);
    state.SetVar("md", "d");
    state.SetVar("cd", "//");
    state.RemoveVar("wr");
    state.RemoveVar("cdf");
    const StrPtr *pgc = request->state.GetVar("pgc");
    q9wURL::MakeStatePath(out, &state, 0, nullptr, "path", depotFile, pgc && *pgc == "y" ? 0 : 1);
}

void q9wFilelogPane::OutputFstatInfo(StrDict *record)
{
    // The thumbnails look fields up by name, which the pane's copy
    // indexes.
    if (closed || thumbDigestSeen) {
        q9wPane::OutputFstatInfo(record);
        return;
    }
    // The rows are read where the connection holds the record, each as it
    // is written: the revisions past the page's limit are never read. The
    // pairs of a row that are no field of it (the integration records
    // among them) are kept beside it for the lookups by name.
    rowOthers.ClearVars();
    rows.Begin(*record, kRowNames, kRowNameCount, kPlainNames, kPlainNameCount, &rowOthers);
    rows.Through(0);
    ReadPlainNames();
    if (specSeen) {
        q9wPane::OutputFstatInfo(record);
        return;
    }
    BeginOnce();
    Rows(&rowOthers);
}

void q9wFilelogPane::StatRecord(StrBufDict *record)
{
    if (closed)
        return;
    ReadRows(record);
    Rows(record);
}

void q9wFilelogPane::Rows(StrDict *record)
{
    const char *depotFile = depotFileSeen ? recordDepotFile.Text() : "";
    StrBuf linkBase;
    int later = recordSeen;
    if (later) {
        if (PageLimitReached())
            return;
        request->StateLink(linkBase, nullptr, "path", depotFile);
        q9wHtml h;
        h.Tr(nullptr, nullptr, nullptr, rowCount & 1 ? "top_row alt_row" : "top_row");
        h.Td(nullptr, nullptr, "12");
        Send(h);
        PathBreadcrumb(depotFile, 1, 1, 1);
        h.Clear();
        h.TdEnd().TrEnd();
        Send(h);
        ++fileIndex;
    } else {
        recordSeen = 1;
        linkBase.Set(request->leafName);
    }
    int noLeading = request->state.GetVar("thx") != nullptr;
    for (int i = 0; rows.Through(i), RowValue(i, kRev); ++i) {
        if (RowsCut())
            break;
        RevisionRow(record, i, linkBase, noLeading);
    }
    Flush(rowHtml);
}

int q9wFilelogPane::RowsCut()
{
    // The rows not sent yet count as sent: the limit cuts the history
    // after the same row as when every row went out by itself.
    q9wHtml &h = rowHtml;
    if (h.Length() && (int64_t)request->bytesSent + h.Length() > request->pageLimit)
        Flush(h);
    return PageLimitReached();
}

void q9wFilelogPane::LeadingCells(q9wHtml &h, int i, int deleted, int singleAdd,
                                  const char *revision)
{
    const char *topLine = i > 0 ? " class='top_line'" : "";
    const char *separator = "<td rowspan='2' bgcolor='#dfe3e8' style='padding:0 0'></td>";
    if (!deleted && !singleAdd && fileIndex == 0 && StrTools::AllDigits(revision)) {
        // As the script lines below write it, from the script forms of its
        // fixed pieces joined once per process: the revision is digits,
        // which the script escaper keeps.
        h << (*topLine ? radioTop : radioPlain).Text() << revision << radioId.Text() << revision
          << radioTitle.Text() << revision << radioEnd.Text();
        return;
    }
    ScriptLines cells(h);
    if (deleted) {
        cells.Fixed("<td rowspan='2'").Fixed(topLine).Fixed("></td>").Fixed(separator).End();
        return;
    }
    if (singleAdd) {
        cells.Fixed("<td rowspan='2' style='padding:0 0'>&nbsp;</td><td rowspan='2'")
            .Fixed(topLine)
            .Fixed(" style='padding:0 0'>&nbsp;</td>")
            .End();
        return;
    }
    // The revision is digits, which escape to themselves; the first
    // file's id is its revision.
    q9wStrBuf idText, valueText;
    const char *shownId = revision;
    if (fileIndex > 0) {
        StrBuf id(revision);
        id << (depotFileSeen ? recordDepotFile.Text() : "");
        idText.HtmlEscape(id, request->unicode, 0);
        StrBuf value;
        value << "-" << id;
        valueText.HtmlEscape(value, request->unicode, 0);
        shownId = idText.Text();
    }
    cells.Fixed("<td rowspan='2'").Fixed(topLine).Fixed(">").EndLine();
    cells.Fixed("<input type='radio' name='revs' value='")
        .Text(fileIndex > 0 ? valueText.Text() : shownId)
        .Fixed("' id='")
        .Text(shownId)
        .Fixed("' title='Select #")
        .Text(revision)
        .Fixed("'></td>")
        .Fixed(separator)
        .End();
}

const StrBuf &q9wFilelogPane::MenuHead()
{
    if (!menuLeaf.Length()) {
        q9wStrBuf once;
        once.UrlEncode(request->leafName, request->unicode);
        StrBuf kept;
        q9wHtml::KeepThroughLinkDecoding(kept, once);
        q9wStrBuf leaf;
        leaf.JsString(kept);
        menuLeaf.Set(leaf);
    }
    // The script's start up to the key, made once a page.
    if (!menuHead.Length()) {
        StrBuf leafScript;
        AppendJsString(leafScript, menuLeaf);
        menuHead << MenuRunText(kMenuOpen) << leafScript << MenuRunText(kMenuAfterLeaf);
    }
    return menuHead;
}

void q9wFilelogPane::RowMenu(q9wHtml &h, const char *revision, int mask)
{
    MenuHead();
    // The key is at most 63 bytes long; its buffer is kept from row to row.
    StrBuf &key = menuKey;
    key.Clear();
    key << fileIndex << "_" << revision;
    if (key.Length() > 63)
        key.TruncateTo(63);
    // The button as its writer writes it, from the runs it was recorded
    // in: the revision and the key are digits and "_", which the script
    // escaper keeps, so only the runs and the file name have a script
    // form, made once.
    if (!genericRows && StrTools::AllDigits(revision) && MenuRunText(kMenuClose).Length()) {
        h << menuHead << key << MenuRunText(kMenuAfterKey) << mask << MenuRunText(kMenuAfterMask)
          << revision << MenuRunText(kMenuAfterRevision) << revision << MenuRunText(kMenuBeforeId)
          << key << MenuRunText(kMenuClose);
        return;
    }
    RowMenuButton button(menuLeaf, key, mask, StrRef(revision));
    q9wMenuHtml::WriteRowButton(h, button.button);
}

void q9wFilelogPane::Thumbnail(q9wHtml &h, StrDict *record, int i, int64_t revision,
                               const StrBuf &openUrl)
{
    const StrBuf *thumb = request->FindThumbnail(revision);
    StrPtr *thz = request->state.GetVar("thz");
    int box = !thz ? 160 : *thz == "s" ? 80 : 120;
    const char *border = request->state.GetVar("thb") && thumb ? "1" : "0";
    StrBuf size;
    if (request->state.GetVar("thm") && thumb && thumb->Length() >= 48) {
        char bytes[40];
        int n = Base64Decode(thumb->Text(), 48, bytes, sizeof bytes);
        if (n > 24) {
            int width = (unsigned char)bytes[19], height = (unsigned char)bytes[23];
            if (width < box && height <= width)
                size << " width=\"" << box << "\"";
            else if (height > width && height < box)
                size << " height=\"" << box << "\"";
        }
    }
    StrBuf src;
    if (thumb && request->browserKind == 2 && thumb->Length() <= 2029) {
        char head[16];
        snprintf(head, sizeof head, "%s", request->https ? "s:" : ":");
        StrBuf url;
        url << "http" << head << "//" << request->host << "/" << *thumb;
        q9wURL::AppendQuery(url, Ac::ThumbnailInUrl, nullptr, 0);
        if (url.Length() <= 2040)
            src.Set(url);
    } else if (thumb) {
        src << "data:image/png;base64," << *thumb;
    }
    const char *change = Field(record, "change", i);
    if (!src.Length()) {
        StrBuf object;
        request->StateLink(object, openUrl.Text(), "sr", change ? change : "");
        q9wURL::MakeURL(src, object.Text(), Ac::Thumbnail, nullptr, request->unicode);
    }
    q9wStrBuf srcAttr, alt;
    srcAttr.HtmlLinkAttribute(src);
    alt.HtmlEscape(StrRef(change ? change : ""), request->unicode, 0);
    q9wHtml img(1);
    img << "<img border=\"" << border << "\"" << size << " src=\"" << srcAttr << "\" alt=\""
        << alt << "\" />";
    StrBuf url;
    q9wURL::MakeURL(url, openUrl.Text(), Ac::ObjectUrl, nullptr, request->unicode);
    h.Anchor(url.Text()) << img;
    h.AnchorEnd();
}

void q9wFilelogPane::IconsCell(q9wHtml &h, StrDict *record, int i, int textLike,
                               int diffable, int64_t revision, const StrBuf &linkBase)
{
    h << kIconsCellOpen;
    if (textLike || diffable)
        for (int j = 0; Integrated(i) && record->GetVar(StrRef("erev"), i, j); ++j)
            h.Br();
    h << kNoBreak;
    if (textLike || diffable) {
        h << spacerTag.Text();
    }
    if (request->mode == 2) {
        WorkspaceIconLinks(h, textLike, diffable, revision);
    } else {
        // The links as RowLink makes them with the revisions as arguments
        // (digits, which a query value and a link attribute keep as they
        // are), written through the link escaper as Anchor writes them.
        RowObject(linkBase);
        char number1[24], number2[24];
        const char *r1 = StrPtr::FormatInt64(revision - 1, number1 + sizeof number1);
        const char *r2 = StrPtr::FormatInt64(revision, number2 + sizeof number2);
        if (textLike) {
            h << kLinkOpen << rowObjectAttribute << kTextLinkQuery.text << r2 << kTextTitle
              << TextIcon() << kAnchorEnd;
            if (diffable)
                h << "\n";
        }
        if (diffable) {
            h << kLinkOpen << rowObjectAttribute << kDiffLinkQuery.text << r1 << kSecondRevision << r2
              << kDiffTitleOpen;
            DiffIcon(h, r1, r2);
            h << kAnchorEnd;
        }
    }
    if (!textLike && !diffable)
        h << kBlank;
    h << kNoBreakEnd << kCellEnd;
}

const StrBuf &q9wFilelogPane::TextIcon() { return textIconTag.Text(); }

void q9wFilelogPane::DiffIcon(StrBuf &h, const char *r1, const char *r2)
{
    // The icon's tag differs from row to row by its alt text only (digits,
    // "#" and blanks, which an attribute keeps as they are): it is the tag
    // made once with a mark in the text's places.
    if (diffIconCuts.Cuts().empty()) {
        // The pieces of the tag around its marks, found once a page.
        const char *const marks[] = {kDiffIconMark};
        diffIconCuts.Make(diffIconTag.Text(), marks, 1);
    }
    for (const MarkCuts::Cut &cut : diffIconCuts.Cuts()) {
        h << diffIconCuts.Run(cut);
        if (cut.mark != MarkCuts::kEnd)
            h << kDiffAltOlder << r1 << kDiffAltNewer << r2;
    }
}

void q9wFilelogPane::WorkspaceIconLinks(q9wHtml &h, int textLike, int diffable,
                                        int64_t revision)
{
    StrBuf object;
    if (!fileIndex) {
        request->StateLink(object, nullptr, "path", request->path.Text());
    } else {
        DepotStateLink(object, depotFileSeen ? recordDepotFile.Text() : "");
    }
    StrBufDict &args = rowArgs;
    if (textLike) {
        args.ClearVars();
        char number[24];
        args.SetVar("rev1", StrPtr::FormatInt64(revision, number + sizeof number));
        StrBuf url;
        RowLink(url, object, Ac::ViewFileRevisionText, &args);
        // As Anchor writes it.
        h << "<a href=\"";
        AppendHtmlLinkAttribute(h, url.Text());
        h << "\" title=\"View revision text\">" << TextIcon();
        h.AnchorEnd();
        if (diffable)
            h << "\n";
    }
    if (diffable) {
        args.ClearVars();
        char number1[24], number2[24];
        const char *r1 = StrPtr::FormatInt64(revision - 1, number1 + sizeof number1);
        const char *r2 = StrPtr::FormatInt64(revision, number2 + sizeof number2);
        args.SetVar("rev1", r1);
        args.SetVar("rev2", r2);
        StrBuf url;
        RowLink(url, object, Ac::DiffRevisions, &args);
        h << "<a href=\"";
        AppendHtmlLinkAttribute(h, url.Text());
        h << "\">";
        DiffIcon(h, r1, r2);
        h.AnchorEnd();
    }
}

void q9wFilelogPane::RowObject(const StrBuf &object)
{
    if (rowObject == object)
        return;
    rowObject.Set(object);
    StrBuf kept;
    rowObjectLink.Clear();
    q9wURL::AppendObjectLink(rowObjectLink, request->ActionObject(kept, object.Text()),
                             request->unicode);
    rowObjectAttribute.Clear();
    AppendHtmlLinkAttribute(rowObjectAttribute, rowObjectLink);
}

void q9wFilelogPane::RowLink(StrBuf &url, const StrBuf &object, int ac, StrBufDict *args)
{
    if (request->mode == 2) {
        q9wURL::MakeURL(url, object.Text(), ac, args, request->unicode);
        return;
    }
    // As ActionLink, with the link form of the object kept while the rows'
    // object stays the same.
    RowObject(object);
    url.Clear();
    url << rowObjectLink;
    q9wURL::AppendQuery(url, ac, args, request->unicode);
}

void q9wFilelogPane::ActionCell(q9wHtml &h, StrDict *record, int i)
{
    int keepHigh = request->unicode;
    h << kActionCell;
    const char *action = RowText(i, kAction);
    AppendHtmlEscaped(h, StrRef(action ? action : ""), keepHigh, 0);
    for (int j = 0; Integrated(i); ++j) {
        StrPtr *erev = record->GetVar(StrRef("erev"), i, j);
        if (!erev)
            break;
        StrPtr *file = record->GetVar(StrRef("file"), i, j);
        h.Br();
        q9wStrBuf how;
        how.ExpandTemplate2(StrRef("%how% "), record, i, j, keepHigh);
        h << how;
        Flush(h);
        StrBuf object;
        DepotStateLink(object, file ? file->Text() : "");
        q9wStrBuf name, rev;
        Escape(name, file ? file->Text() : "", keepHigh);
        Escape(rev, erev->Text(), keepHigh);
        WriteLink(nullptr, object.Text(), Ac::RevisionHistory, nullptr, name.Text(), rev.Text(),
                  nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    h << kCellEnd;
}

void q9wFilelogPane::RevisionRow(StrDict *record, int i, const StrBuf &linkBase,
                                 int noLeading)
{
    int keepHigh = request->unicode;
    const char *revText = RowText(i, kRev);
    // A revision is digits, and may pass the range of an int; a row with
    // anything else (or a number no 64 bits hold) is not a revision.
    int64_t revision = 0;
    if (!StrTools::DigitsValue(revText, revision))
        return;
    const char *type = RowText(i, kType);
    const char *action = RowText(i, kAction);
    const char *change = RowText(i, kChange);
    const char *client = RowText(i, kClient);
    const char *user = RowText(i, kUser);
    const char *depotFile = depotFileSeen ? recordDepotFile.Text() : "";
    int deleted = Is(action, "delete");
    int textLike = TextLike(type, action);
    int diffable = Diffable(revision, action);
    int singleAdd = i == 0 && revision == 1 &&
                    (Is(action, "add") || !request->query.GetVar("fl"));

    if (CommonRowHolds(i, revision, deleted, noLeading)) {
        CommonRow(i, revision, textLike, diffable);
        ++rowCount;
        return;
    }
    StrBuf openObject;
    // The rows are written one after another into a buffer kept from row
    // to row, with its room taken once, and sent a few rows at a time.
    q9wHtml &h = rowHtml;
    h.Reserve(kRowsSentAt + 4096);
    // The rows' tags as q9wHtml's Tr, Td and TdEnd write them.
    if (fileIndex == 0 && i == 0)
        h << (rowCount & 1 ? "<tr valign=\"top\" class=\"alt_row top_row\">\n"
                           : "<tr valign=\"top\" class=\"top_row\">\n");
    else
        h << (rowCount & 1 ? kAltRowOpen : kRowOpen);
    if (!noLeading)
        LeadingCells(h, i, deleted, singleAdd, revText);

    // The row's cells and anchors as q9wHtml's Td and Anchor write them.
    const char *topLine = i > 0 ? "top_line" : nullptr;
    h << (topLine ? kTopRevisionCell : kRevisionCell);
    if (deleted) {
        h << "<b>" << revText << "</b>";
    } else {
        OpenAnchor(h, change, depotFile, openObject);
        if (revision == haveRevNumber)
            h.Div(nullptr, nullptr,
                  haveRevNumber == headRevNumber
                      ? "display: inline; border: solid 2px #66cc00; background: #EEEEEE;"
                      : "display: inline; border: solid 2px #e5c700; background: #EEEEEE;");
        h << kRevisionOpen << revText << kRevisionClose;
        if (revision == haveRevNumber)
            h.DivEnd();
        h << kAnchorEnd;
        if (!noLeading && !singleAdd && fileIndex == 0)
            RowMenu(h, revText, MenuMask(textLike, diffable));
        if (thumbDigestSeen) {
            h.Br();
            Flush(h);
            Thumbnail(h, record, i, revision, openObject);
        }
    }
    h << kCellEnd;

    // The texts are escaped straight into the row.
    h << kTwoRows;
    bool linked = !(Is(change, "default") || Is(client, "remote") || Is(user, "remote"));
    if (linked)
        ChangeAnchor(h, change);
    AppendHtmlEscaped(h, StrRef(change ? change : ""), keepHigh, 0);
    if (linked)
        h << kAnchorEnd;
    h << kCellEnd << kTwoRows;
    if (const StrPtr *time = RowValue(i, kTime))
        AppendDate(h, *time);
    h << kCellEnd << kTwoRows;
    int at = h.Length();
    if (user)
        AppendHtmlEscaped(h, StrRef(user), keepHigh, 0);
    if (h.Length() == at)
        h << kBlank;
    h << kCellEnd << kTwoRows;
    AppendHtmlEscaped(h, StrRef(type ? type : ""), keepHigh, 0);
    h << kCellEnd << (topLine ? kTopDescCell : kDescCell);
    at = h.Length();
    if (const StrPtr *d = RowValue(i, kDesc))
        AppendHtmlEscaped(h, *d, keepHigh, 1);
    if (h.Length() == at)
        h << kBlank;
    h << kCellEnd << kRowEnd << (rowCount & 1 ? kAltSecondRowOpen : kSecondRowOpen);
    IconsCell(h, record, i, textLike, diffable, revision, linkBase);
    ActionCell(h, record, i);
    h << kRowEnd;
    if (h.Length() >= kRowsSentAt)
        Flush(h);
    ++rowCount;
}

bool q9wFilelogPane::CommonRowHolds(int i, int64_t revision, int deleted, int noLeading)
{
    // The texts are read up to their NUL, as the other rows read them.
    const char *revText = RowText(i, kRev), *change = RowText(i, kChange);
    const char *client = RowText(i, kClient), *user = RowText(i, kUser);
    const char *depotFile = depotFileSeen ? recordDepotFile.Text() : "";
    return !genericRows && i > 0 && !fileIndex && !noLeading && !deleted && !thumbDigestSeen &&
           request->mode != 2 && revision != haveRevNumber && !Integrated(i) &&
           StrTools::AllDigits(change) && !Is(client, "remote") && !Is(user, "remote") &&
           openLink.Made() && openLink.key == depotFile && changeLink.Made() &&
           diffIconRuns[2].Text().Length() && !diffIconRuns[3].Text().Length() &&
           MenuRunText(kMenuClose).Length() && strlen(revText) <= 20;
}

void q9wFilelogPane::CommonRow(int i, int64_t revision, int textLike, int diffable)
{
    const char *revText = RowText(i, kRev), *change = RowText(i, kChange);
    const char *user = RowText(i, kUser);
    ByteRun digits(revText, (int)strlen(revText)), changeDigits(change, (int)strlen(change));
    if (!commonRuns.made)
        MakeCommonRuns();
    int keepHigh = request->unicode;
    int alt = rowCount & 1;
    char number1[24], number2[24];
    const char *r1 = StrPtr::FormatInt64(revision - 1, number1 + sizeof number1);
    const char *r2 = StrPtr::FormatInt64(revision, number2 + sizeof number2);
    int r1Length = (int)(number1 + sizeof number1 - 1 - r1);
    int r2Length = (int)(number2 + sizeof number2 - 1 - r2);

    q9wHtml &h = rowHtml;
    h.Reserve(kRowsSentAt + 4096);
    // The radio button cell and the revision's link.
    ByteRun::Append(h, commonRowStart[alt].Text(), digits, radioId.Text(), digits,
                    radioTitle.Text(), digits, commonRevisionCell.Text());
    openLink.Write(h, change);
    // The row menu, its key the first file's "0_" and the revision.
    ByteRun::Append(h, kOpenTitle, kRevisionOpen, digits, commonRuns.menuStart, digits,
                    commonMenuMask[textLike * 2 + diffable].Text(), digits,
                    MenuRunText(kMenuAfterRevision), digits, commonMenuId.Text(), digits,
                    commonMenuEnd.Text());
    // The changelist (digits, which escape to themselves), date, user,
    // type and description.
    changeLink.Write(h, change);
    ByteRun::Append(h, kChangeTitle, changeDigits, kAnchorEnd, kCellEnd, kTwoRows);
    if (const StrPtr *time = RowValue(i, kTime))
        AppendDate(h, *time);
    ByteRun::Append(h, kCellEnd, kTwoRows);
    int at = h.Length();
    if (user)
        AppendHtmlEscaped(h, StrRef(user), keepHigh, 0);
    if (h.Length() == at)
        ByteRun::Append(h, kBlank);
    ByteRun::Append(h, kCellEnd, kTwoRows);
    if (const char *type = RowText(i, kType))
        AppendHtmlEscaped(h, StrRef(type), keepHigh, 0);
    ByteRun::Append(h, kCellEnd, kTopDescCell);
    at = h.Length();
    if (const StrPtr *d = RowValue(i, kDesc))
        AppendHtmlEscaped(h, *d, keepHigh, 1);
    if (h.Length() == at)
        ByteRun::Append(h, kBlank);
    // The icons' links with the revisions as arguments (digits, which a
    // query value, a link attribute and an alt text keep as they are).
    ByteRun older(r1, r1Length), newer(r2, r2Length);
    ByteRun iconsStart = commonIconsStart[alt * 2 + (textLike || diffable)].Text();
    const StrBuf *icon[3] = {&diffIconRuns[0].Text(), &diffIconRuns[1].Text(),
                             &diffIconRuns[2].Text()};
    // The icons' cell's end (with a blank when it has no icon) and the
    // action cell up to the action.
    if (textLike && diffable)
        ByteRun::Append(h, iconsStart, commonRuns.textLink, newer, commonTextIconEnd[1].Text(),
                        commonRuns.diffLink, older, kSecondRevision, newer, *icon[0], older,
                        kDiffAltNewer, newer, *icon[1], older, kDiffAltNewer, newer, *icon[2],
                        kNoBreakEnd, kCellEnd, kActionCell);
    else if (textLike)
        ByteRun::Append(h, iconsStart, commonRuns.textLink, newer, commonTextIconEnd[0].Text(),
                        kNoBreakEnd, kCellEnd, kActionCell);
    else if (diffable)
        ByteRun::Append(h, iconsStart, commonRuns.diffLink, older, kSecondRevision, newer, *icon[0],
                        older, kDiffAltNewer, newer, *icon[1], older, kDiffAltNewer, newer,
                        *icon[2], kNoBreakEnd, kCellEnd, kActionCell);
    else
        ByteRun::Append(h, iconsStart, kBlank, kNoBreakEnd, kCellEnd, kActionCell);
    if (const char *action = RowText(i, kAction))
        AppendHtmlEscaped(h, StrRef(action), keepHigh, 0);
    ByteRun::Append(h, kCellEnd, kRowEnd);
    if (h.Length() >= kRowsSentAt)
        Flush(h);
}

void q9wFilelogPane::MakeCommonRuns()
{
    // The revision's link's end, and the row menu's script up to its key
    // and the first file's "0_".
    commonRuns.menuStart << kRevisionClose << kAnchorEnd << MenuHead() << "0_";
    // The icons' links up to their first revision.
    RowObject(request->leafName);
    commonRuns.textLink << kLinkOpen << rowObjectAttribute << kTextLinkQuery.text;
    commonRuns.diffLink << kLinkOpen << rowObjectAttribute << kDiffLinkQuery.text;
    commonRuns.made = true;
}

void q9wFilelogPane::AppendDate(StrBuf &out, const StrPtr &time)
{
    // What the template "*Y/*m/*d" writes, through the list's date keeper.
    dates.Append(out, &time);
}

void q9wFilelogPane::OpenAnchor(q9wHtml &h, const char *change, const char *depotFile,
                                StrBuf &openObject)
{
    // A changelist's digits escape to themselves in a state value, an
    // address and an attribute, so the links of two such rows differ by
    // those and their tokens only.
    bool digits = StrTools::AllDigits(change);
    if (digits && !thumbDigestSeen && openLink.Made() && openLink.key == depotFile) {
        h << kLinkOpen;
        openLink.Write(h, change);
        h << kOpenTitle;
        return;
    }
    Links().Path(openObject, {{"sr", change ? change : ""}, {"path", depotFile}});
    StrBuf url;
    q9wURL::MakeURL(url, openObject.Text(), Ac::OpenHeadRevisionInBrowser, nullptr,
                    request->unicode);
    TitledAnchor(h, url, "Open revision in browser");
    if (!digits || openLink.Made())
        return;
    StrBuf query;
    q9wURL::AppendQuery(query, Ac::OpenHeadRevisionInBrowser, nullptr, request->unicode);
    if (openLink.Make(openObject, q9wStateLinkPieces::ValueAt(openObject, "sr", change),
                      (int)strlen(change), request->StateLinkAddsToken() != 0, query,
                      request->unicode, q9wStateLinkPieces::LinkAttribute))
        openLink.key.Set(depotFile);
}

void q9wFilelogPane::ChangeAnchor(q9wHtml &h, const char *change)
{
    bool digits = StrTools::AllDigits(change);
    if (digits && changeLink.Made()) {
        h << kLinkOpen;
        changeLink.Write(h, change);
        h << kChangeTitle;
        return;
    }
    StrBuf object;
    Links().Path(object, {{"path", ""}});
    int at = object.Length();
    object << (change ? change : "");
    StrBuf url;
    q9wURL::MakeURL(url, object.Text(), Ac::ViewChangelist, nullptr, request->unicode);
    TitledAnchor(h, url, "View changelist");
    if (!digits)
        return;
    StrBuf query;
    q9wURL::AppendQuery(query, Ac::ViewChangelist, nullptr, request->unicode);
    changeLink.Make(object, at, object.Length() - at, request->StateLinkAddsToken() != 0, query,
                    request->unicode, q9wStateLinkPieces::LinkAttribute);
}

void q9wFilelogPane::ErrorBox(const char *text, int escape)
{
    GraySeparatorRow();
    ErrorRows(text, escape);
}

void q9wFilelogPane::HandleError(Error *e)
{
    // The server's "no such file(s)": its warning of an empty result.
    const int kEmptyResult = 17;
    if (!openedOnly.Length() || recordSeen || noHistoryShown || e->GetSeverity() != E_WARN ||
        e->GetGeneric() != kEmptyResult) {
        q9wPane::HandleError(e);
        return;
    }
    BeginOnce();
    noHistoryShown = 1;
    GraySeparatorRow();
    q9wHtml h;
    h.Tr().Td(nullptr, nullptr, "6") << "No history yet: the file is opened for ";
    AppendHtmlEscaped(h, openedOnly, request->unicode, 0);
    h << " and has not been submitted.";
    h.TdEnd().TrEnd();
    Send(h);
}

void q9wFilelogPane::EndPane()
{
    if (closed)
        return;
    closed = 1;
    q9wHtml h;
    if (!recordSeen && !errorShown && !noHistoryShown) {
        GraySeparatorRow();
        h.Tr().Td(nullptr, nullptr, "4") << "Filelog not available.";
        h.TdEnd().TrEnd();
    }
    // The revision table, the form, and the two layout tables around them.
    h.TableEnd().FormEnd().TdEnd().TrEnd().TableEnd().TdEnd().TrEnd().TableEnd();
    h.TdEnd().TrEnd();
    h.Comment("END FILELOG PANE");
    Send(h);
}
