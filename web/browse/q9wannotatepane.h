// The annotated text of a file page. q9wAnnotatePane writes the options
// form "annOpts" and the file's lines, each after the revision or
// changelist that brought it (and, with deleted lines, the one that took
// it out; deleted lines are struck through in red). Two layouts:
//   - plain (actions 142, 143): "annotate -q" and revision numbers;
//   - detailed (193, 194): "annotate -q -c" with changelist or revision
//     numbers, users, and a popup per changelist with its description.
//     The file's history runs first into q9wAnnFilelogPane, which fills
//     the history table (one line per revision: revision, change, user,
//     action, separated by tabs), the widths of the number and user
//     columns, and the hidden popups that the page writes after the text.
//     Neither grows past what the page can still show: a history longer
//     than that keeps the newest revisions, and the page-limit warning
//     says that the page is cut.
//
// Every server text is escaped for its place: HTML text, attribute
// values, and the strings of the popup handlers through the
// JavaScript-string escaper. The tables the pane opens are closed by its
// EndPane, also after the page-content limit dropped the remaining lines.
#pragma once

#include <memory>

#include "support/numberedfields.h"
#include "support/strbuf.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wpane.h"
#include "web/server/actioncodes.h"
#include "web/framework/q9wrowlinks.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"


class q9wAnnFilelogPane : public q9wPane {
  public:
    q9wAnnFilelogPane(q9wView *view, q9wRequest *request, StrBuf *historyTable,
                      int *maxChangeWidth, int *maxUserWidth, q9wHtml *popups);

    void BeginPane() override;
    void OutputFstatInfo(StrDict *record) override;
    void StatRecord(StrBufDict *record) override;
    // Once neither the popups nor the history table have room left, a
    // history record adds nothing.
    int RecordsAreRows() override { return popupsFull && tableFull; }
    void EndPane() override;
    void ErrorBox(const char *text, int escape) override;

    int recordSeen = 0;
    int fileIndex = 0;

    // Writes the popups after the text, in a row of the page's table of
    // their own: as many whole popups as the page's limit still has room
    // for, so that the page's end is not cut off.
    static void WritePopups(q9wRequest *request, const StrBuf &popups);

  private:
    // The popups and the history table's lines of a history record.
    void Popups(StrDict *record);
    // Makes room in h for the popups of the rows read, with linkBytes of
    // links each, as far as the page can show them.
    void ReservePopups(StrBuf &h, int linkBytes);
    // The bytes the page's limit still leaves when the history begins:
    // the most that the popups, and the history table, may hold.
    int64_t Budget();
    // A row whose texts take `bytes` before escaping fits in buf within
    // the budget; past it the warning is written.
    bool Fits(const StrBuf &buf, int64_t bytes);
    int64_t budget = -1;
    int popupsFull = 0;
    int tableFull = 0;

    StrBuf *table;
    int *maxChangeWidth;
    int *maxUserWidth;
    q9wHtml *popups;
    // The record's numbered fields, read in one pass.
    enum { kRowRev, kRowChange, kRowUser, kRowType, kRowAction, kRowTime, kRowDesc };
    NumberedFields rows;
    // The popups' dates, converted once for times close together.
    q9wListDate dates;
};

class q9wAnnotatePane : public q9wPane {
  public:
    q9wAnnotatePane(q9wView *view, q9wRequest *request, const StrBuf &headRevText,
                    const StrBuf &headChangeText);

    void BeginPane() override;
    void OutputFstatInfo(StrDict *record) override;
    void StatRecord(StrBufDict *record) override;
    // The annotated lines are rows.
    int RecordsAreRows() override { return 1; }
    void EndPane() override;
    void DetailedLine(const char *lower, const char *upper, const char *data);

    // The placeholder of the removed-by column for a line not removed.
    static void DotsFill(int columnWidth, StrBuf &out);
    // The line of a revision ("\n" rev "\t") or the first line of a
    // change ("\t" change "\t") in a history table; its fields (revision,
    // change, user, action), empty when not found.
    struct HistoryLine {
        StrBuf revision, change, user, action;
    };
    static bool FindRevision(const StrBuf &table, const char *revision, HistoryLine &out);
    static bool FindChange(const StrBuf &table, const char *change, HistoryLine &out);

    int recordSeen = 0;
    int blockIndex = -1;
    StrBuf headRevText;
    StrBuf headChangeText;
    StrBuf topChange;
    StrBuf *historyTable = nullptr;
    int numberWidth = 0;
    int columnWidth = 0;
    int userWidth = 0;
    int showUsers = 0;
    int showRevNumbers = 0;
    int followIntegrations = 0;
    StrBuf blockLower, blockUpper;
    StrBuf blankPrefix;
    StrBuf dotsFill;
    // The layout's action code: 142, 143 (plain), 193, 194 (detailed).
    int layout = Ac::ViewAnnotatedFileText;

  private:
    // The line of a record of the annotated text.
    void Line(StrDict *record);
    void Flush(q9wHtml &h);
    void OptionsForm();
    void PlainLine(const char *lower, const char *upper, const char *data);
    // The escaped line, struck through in red when struck is set.
    void LineText(q9wHtml &h, const char *data, int struck, int addNewline);
    void Pad(StrBuf &out, const char *text, int width);
    // The number's link; href is in its attribute form.
    void NumberLink(q9wHtml &h, const char *id, const char *popupChange, const StrBuf &href,
                    const char *text);
    void HistoryUrl(StrBuf &out, const char *rev1, int64_t mx);
    void ChangeUrl(StrBuf &out, const char *change);
    // out = the change's link in its attribute form.
    void ChangeHref(StrBuf &out, const char *change);
    bool Detailed() const
    {
        return layout == Ac::AnnotatedWithDetails ||
               layout == Ac::AnnotatedWithDetailsAndDeletedLines;
    }

    StrBuf pixel;
    int tablesOpen = 0;
    // The page's state read once for the lines' links.
    std::unique_ptr<q9wStateLinks> links;
    // The pieces of a change's link, made from the first change of plain
    // bytes.
    q9wStateLinkPieces changeLink;
    // A detailed line's HTML, history lines, links and texts (kept from
    // line to line).
    q9wHtml lineHtml{1};
    HistoryLine lowLine, upLine;
    StrBuf removingChange, firstHref, removedHref, numberText;
    q9wStrBuf escapedLine;
    // A change link's object and a number link's popup arguments (kept
    // from link to link).
    StrBuf changeObject;
    q9wStrBuf popupArgs;
};
