// q9wDiffPane: the diff of two revisions, or of a revision and the
// workspace file, side by side. The file page runs "diff2" (or "diff")
// into the pane; output in the normal diff format ("3c3", "< ", "---",
// "> ") is collected, the page then runs "print -q" of the left file into
// the same pane, and at the end of that command the pane rebuilds both
// sides from the left text and the diff and writes the two-pane table:
// line numbers, added, deleted and changed lines coloured, unchanged runs
// folded to a few lines of context (with a gray gap row where lines are
// hidden), and the navigation bar whose links and the keys n and p move
// from one change to the next. Other output (unified, RCS, summary, a
// context diff, or differences only) is shown as escaped text.
//
//     q9wDiffPane pane(view, request, &left, &right);
//     pane.diffContext = context;        // -1 whole file, 0 plain, N lines
//     ... run "diff2" or "diff" into it ...
//     if (pane.collectMode) {
//         pane.collectMode = 2;
//         ... run "print -q left" into it ...
//     }
//
// Every line of the files is escaped before it reaches the page; the
// page's own address in the navigation links is built from the
// request's checked host. A diff command letter other than a, c and d is
// reported once to the request log and gives no rows. Every table the
// pane opens is closed by its last EndPane, also after the page-content
// limit, past which every row half still writes the chunk anchors the
// navigation links point at.
#pragma once

#include <climits>
#include <memory>

#include "support/strbuf.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wpane.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/web822.h"

class q9wHtml;

class q9wDiffPane : public q9wPane {
  public:
    enum Kind { Common, Added, Deleted, Changed };
    static const int kNone = INT_MAX;

    q9wDiffPane(q9wView *view, q9wRequest *request, StrBuf *leftLabel, StrBuf *rightLabel);
    ~q9wDiffPane() override;

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void OutputText(const char *data, int length) override;
    void TextOutput(const char *text) override;
    void BinaryOutput(const char *data, int length) override;
    void EndPane() override;
    void InfoLine(const char *text, int level) override;

    // The next line of text at cursor (ends: CR LF, LF, CR; a NUL ends
    // the text) in a buffer that ends at limit, read where it stands: its
    // end byte becomes a NUL, so a text is read once. False at the end.
    // left: the text read is the left file.
    bool ReadLine(StrRef &out, char *&cursor, const char *limit, int left);
    void ParseCommand();
    // Rebuilds both sides from the left text and the diff; reads both in
    // place (see ReadLine).
    void Render(StrBuf &left);

    // The writers of the two-pane table.
    void WriteLargeFileNotice(int kilobytes);
    void WriteSpacer();
    void WriteTableHead();
    void WriteLeftHalf(const char *text, Kind kind, int newChunk);
    void WriteRightHalf(const char *text, Kind kind);
    // A common row of the left line whole, as its two halves write it
    // (also one that ends a chunk or carries the chunk's script), from
    // their pieces, unless the page-content limit falls into it: false,
    // nothing written. Used where CommonRowHolds.
    bool WriteCommonRow();
    // A common row is written whole (WriteCommonRow) rather than by its
    // two halves: not once the page-content limit was passed, nor with
    // genericRows.
    bool CommonRowHolds() const;
    // Every row through the halves' writers (the tests compare both).
    int genericRows = 0;
    void WriteGapRow();
    // One line of file text as cell HTML (trailing blanks removed from
    // line); valid until the next call.
    const char *FormatLine(StrBuf &line);
    // The same of a line that stands in a text whose buffer ends at limit
    // (its trailing blanks are cut off where it stands).
    const char *FormatLine(StrRef &line, const char *limit);

    // Set by the caller before the first command: -1 the whole file side
    // by side, 0 plain text, N > 0 side by side with N lines of context.
    int diffContext = -1;

    int started = 0;
    StrBuf *leftLabel;
    StrBuf *rightLabel;
    int contextLines = 0;
    int collectMode = 0;
    StrBuf diffText;
    StrRef diffLine;
    StrBuf leftText;
    StrRef leftLine;
    char op = 0, prevOp = 0;
    int chunk = 0;
    int totalDiffs = 0;
    int addedCount = 0, deletedCount = 0, changedCount = 0;
    int scriptPending = 0;
    int newHunk = 0;
    int context = 0;
    int tabBreak = 0;
    int noWrap = 0;
    int lastHunkEnd = 0;
    int gapMarked = 0;
    int nextCommand = 0;
    int leftLineNo = 0;
    int rightLineNo = 0;
    int rightOffset = 0;
    int rightResync = 0;
    int leftTextEnded = 0;
    int chunkOpen = 0;
    // The formatted line (kept from line to line).
    StrBuf lineHtml;
    int crLineMark = 0;
    int lfLineMark = 0;
    int unknownReported = 0;

  private:
    void Flush(q9wHtml &h);
    void PlainFrame();
    void PageUrl(StrBuf &out);
    void MainPass();
    bool ReadLeft();
    bool ReadDiff();
    void CommonRow();
    void AddedRow();
    void Hunk();
    void HunkAdd();
    void HunkDelete();
    void HunkChange();
    void UnknownAction();
    // The diff line's text after its first skip bytes (its marker), where
    // it stands.
    StrRef &MarkedText(int skip);
    StrRef markedText;
    // Counts the hunks of the diff by their kinds.
    void CountHunks();
    // The formatted line of the NUL-ended text of length bytes at p,
    // whose buffer ends at limit.
    const char *FormatText(const char *p, int length, const char *limit);
    // The same written at out, which has room for 24 bytes a byte of the
    // text and one more; returns its end.
    char *PutLine(char *out, const char *p, int length, const char *limit);
    // Cuts the line's trailing blanks off where it stands.
    static void TrimLine(StrRef &line);
    // The arrow to chunk target (none: 0) down to the next chunk or up
    // to the one before, at out (in room for its pieces, its number
    // twice and a move of 48 bytes); returns its end.
    char *PutChunkArrow(char *out, int target, int up);
    // The arrows' pieces, made at the first chunk.
    void MakeChunkArrows();
    // The anchors of a half written past the page-content limit; the half
    // begins at halfStart of the rows not yet sent.
    void LimitAnchors(q9wHtml &h, const char *text, int halfStart);
    // The next chunk's anchor (with text) and the last chunk's, where the
    // page is cut.
    void CutAnchors(q9wHtml &h, const char *text);
    // A side's line number as digits, kept from row to row (a row's
    // number is mostly the one before counted up).
    struct LineDigits {
        unsigned number = 0;
        int length = 0;
        char text[16];
        // The digits of n at out, in a move of all 16 bytes; returns
        // their end.
        char *Put(char *out, int n);
    };
    LineDigits leftDigits, rightDigits;
    // The cells of a row half with the number, kind and text given (of
    // length bytes), at out; returns their end.
    char *PutHalfCells(char *out, int number, LineDigits &digits, Kind kind, int filler,
                       const char *text, int length);
    int TextLength(const char *text);
    // The row and its marker cell of a left half that opens a chunk or
    // follows its first row.
    void WriteRowOpening(q9wHtml &h, Kind kind, int newChunk);
    // PageLimitReached, with the first `sent` bytes of the rows not yet
    // sent sent first when they may reach the limit.
    bool LimitReached(int sent);
    bool LimitReachedWith(int sent);
    // Sends the rows written so far; after a row, once they are many.
    void FlushRows();
    void RowWritten();
    // Rows go out once they fill twice the web connection's send buffer:
    // a send that size passes the buffer by (goes out from the rows'
    // own memory) once the buffer's bytes before it have gone.
    static const int kRowsSent = 2 * Web822Buffer::kSendBufferSize;
    // Where the rows are written until they are sent (kept from row to
    // row).
    std::unique_ptr<q9wHtml> halfHtml;
    // The chunk arrows' pieces around their target (the page's own URL as
    // a link attribute), made at the first arrow.
    StrBuf arrowHead, arrowTails[2], noArrow;
    q9wHtml &HalfHtml();

    char *leftCursor = nullptr;
    char *diffCursor = nullptr;
    // The ends of the buffers the cursors read.
    const char *leftLimit = nullptr;
    const char *diffLimit = nullptr;
    StrBuf pixel;
    int tablesOpen = 0;
};
