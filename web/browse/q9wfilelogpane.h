// q9wFilelogPane: the revision history of a file page. The page runs
// "filelog" (with "-i" or "-h", one record per depot file the history
// passes through) into it; the pane writes the table of revisions inside
// the form "filelogForm": per revision its number (framed when it is the
// workspace revision), changelist, date, user, type, description and
// action with the integration records, the links to view its text and to
// diff it with the previous revision, the row menu of the revision-history
// popup, a radio button to choose a revision to compare, and for files
// with thumbnails the revision's preview.
//
//     q9wFilelogPane pane(view, request);
//     pane.headRevNumber = status.headRevNumber;   // from the status block
//     pane.haveRevNumber = status.haveRevNumber;
//     request->AddArg(...);
//     request->CommandRunner("filelog", 0, nullptr, &pane);
//     request->EndCommand();
//
// Every record field reaches the page through the escaper of its place:
// HTML text, attribute values, URL parts, and the strings of the cells
// written by script (document.write calls) through the JavaScript-string
// escaper. The tables the pane opens are all closed by EndPane, also
// after the page-content limit cut the history short.
#pragma once

#include <memory>
#include <vector>

#include "support/markcuts.h"
#include "support/numberedfields.h"
#include "support/strbuf.h"
#include "support/strdict.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wrowlinks.h"
#include "web/server/q9wrequest.h"

class q9wStateLinks;

class q9wHtml;

class q9wFilelogPane : public q9wPane {
  public:
    q9wFilelogPane(q9wView *view, q9wRequest *request);
    ~q9wFilelogPane() override;

    void BeginPane() override;
    // A history's records hold no spec: without integration records and
    // thumbnails its rows are read where the connection holds the record,
    // without the copy of its every pair that a pane makes.
    void OutputFstatInfo(StrDict *record) override;
    void StatRecord(StrBufDict *record) override;
    // A file's revisions are rows, and so are the records of the files
    // after it (a history through branches).
    int RecordsAreRows() override { return 1; }
    void EndPane() override;
    void ErrorBox(const char *text, int escape) override;
    // "No such file(s)" of a file that is only opened (for add or as a
    // branch target), never submitted, becomes a note that it has no
    // history yet; every other error is the base's.
    void HandleError(Error *e) override;

    // The row-menu mask of a revision: -1 (all items) text-like and
    // diffable, 247 text-like only, 253 diffable only, 245 neither.
    static int MenuMask(int textLike, int diffable);
    // A revision's type and action make it text-like.
    static int TextLike(const char *type, const char *action);
    // Revision r with this action can be diffed with r - 1.
    static int Diffable(int64_t revision, const char *action);
    // The HTML of a cell written by script: a script element with one
    // document.write call per line of html, each string escaped.
    static void ScriptWritten(StrBuf &out, const StrPtr &html);

    // What the status block learnt of the file.
    // The file's open action when it has no revision in the depot yet
    // (opened for add or branch), else empty.
    StrBuf openedOnly;
    int64_t headRevNumber = 0;
    int64_t haveRevNumber = 0;
    int thumbDigestSeen = 0;

    int recordSeen = 0;
    int noHistoryShown = 0;
    int rowCount = 0;
    int fileIndex = 0;
    // Every row through RevisionRow's generic writing, and every row menu
    // through the menu buttons' writer (the tests compare both).
    int genericRows = 0;

  private:
    void Flush(q9wHtml &h);
    void RevisionRow(StrDict *record, int i, const StrBuf &linkBase, int noLeading);
    // Row i is a common one (not the first, of the first file, neither
    // deleted nor the workspace revision, without integration records or
    // thumbnails, its revision and changelist digits and its links'
    // pieces made), which CommonRow writes; never with genericRows.
    bool CommonRowHolds(int i, int64_t revision, int deleted, int noLeading);
    // Writes common row i: the bytes RevisionRow writes, as the fixed
    // runs of such a row (made once per process, or once a page for those
    // holding the page's names) with its fields between them.
    void CommonRow(int i, int64_t revision, int textLike, int diffable);
    void MakeCommonRuns();
    struct CommonRuns {
        StrBuf menuStart, textLink, diffLink;
        bool made = false;
    } commonRuns;
    // The row menu's script up to its key, made once a page.
    const StrBuf &MenuHead();
    void LeadingCells(q9wHtml &h, int i, int deleted, int singleAdd, const char *revision);
    void RowMenu(q9wHtml &h, const char *revision, int mask);
    void Thumbnail(q9wHtml &h, StrDict *record, int i, int64_t revision,
                   const StrBuf &openUrl);
    void IconsCell(q9wHtml &h, StrDict *record, int i, int textLike, int diffable,
                   int64_t revision, const StrBuf &linkBase);
    void ActionCell(q9wHtml &h, StrDict *record, int i);
    // The state link of a depot file in depot mode (from workspace mode:
    // md "d", cd "//", without wr and cdf).
    void DepotStateLink(StrBuf &out, const char *depotFile);
    const char *Field(StrDict *record, const char *name, int i);

    // The numbered fields the rows show, read in one pass over the
    // record's pairs instead of a lookup each: for each revision i the
    // first pair named like rev<i> (as a lookup finds it), and whether
    // erev<i>,0 is there (its integration records); with them the
    // record's depot file and whether it holds a spec definition.
  public:
    enum RowField {
        kRev,
        kType,
        kAction,
        kChange,
        kClient,
        kUser,
        kTime,
        kDesc,
        kIntegrated,
        kRowFields
    };

  private:
    NumberedFields rows;
    // The pairs of the rows read as the connection holds the record that
    // are no fields of theirs, for the lookups by name (the integration
    // records).
    StrBufDict rowOthers;
    StrRef recordDepotFile;
    int depotFileSeen = 0;
    // Reads the whole record's rows (the pane's copy).
    void ReadRows(StrDict *record);
    // The depot file and the spec definition read with the rows.
    void ReadPlainNames();
    // The rows of a record whose fields were read, or are read row by row,
    // their other fields looked up in `record`.
    void Rows(StrDict *record);
    // Whether the page-content limit stops the rows before the next one,
    // the rows written but not sent yet counted with those sent.
    int RowsCut();
    // What was read besides the rows' fields: a spec definition.
    int specSeen = 0;
    const StrPtr *RowValue(int i, RowField field) const { return rows.Get(i, field); }
    const char *RowText(int i, RowField field) const
    {
        const StrPtr *value = RowValue(i, field);
        return value ? value->Text() : nullptr;
    }
    int Integrated(int i) const { return RowValue(i, kIntegrated) != nullptr; }

    StrBuf pixel;
    // The page's state read once for the rows' links.
    std::unique_ptr<q9wStateLinks> links;
    const q9wStateLinks &Links();
    // Made once for all rows: the row menu's file name (a script
    // string) and the arguments of a row's links (refilled row after
    // row).
    StrBuf menuLeaf;
    // The diff icon's tag (made once per process) cut around its alt
    // texts, once a page.
    MarkCuts diffIconCuts;
    // The row menu's key, and its script up to the key.
    StrBuf menuKey, menuHead;
    // A row's link to the object with the action and arguments, as
    // ActionLink makes it (MakeURL in the workspace view); the link form
    // of the object is kept while the rows' object stays the same.
    void RowLink(StrBuf &url, const StrBuf &object, int ac, StrBufDict *args);
    // Makes the link form of the rows' object and its form in a link
    // attribute when the object changes.
    void RowObject(const StrBuf &object);
    StrBuf rowObject, rowObjectLink, rowObjectAttribute;
    // The icons' links of a row in the workspace view.
    void WorkspaceIconLinks(q9wHtml &h, int textLike, int diffable, int64_t revision);
    const StrBuf &TextIcon();
    // The diff icon's tag with the alt text of revisions r1 and r2.
    void DiffIcon(StrBuf &h, const char *r1, const char *r2);
    StrBufDict rowArgs;
    int closed = 0;

    // The row links that differ from row to row by their changelist's
    // digits and their cache token only, as they stand in a link
    // attribute.
    q9wStateLinkPieces openLink, changeLink;
    // The rows written and not sent yet, kept from row to row.
    q9wHtml rowHtml;
    // A row's date, kept for the times close to the last one.
    q9wListDate dates;
    void AppendDate(StrBuf &out, const StrPtr &time);
    // The row's "Open revision in browser" and "View changelist" anchors.
    void OpenAnchor(q9wHtml &h, const char *change, const char *depotFile, StrBuf &openObject);
    void ChangeAnchor(q9wHtml &h, const char *change);
};
