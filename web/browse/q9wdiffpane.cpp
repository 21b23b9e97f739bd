#include "web/browse/q9wdiffpane.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/byterun.h"
#include "support/strdict.h"
#include "sys/charset/charsetvalid.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// The icons and words of the links to the first and the last diff.
constexpr auto kFirstDiffIcon = JoinTexts("<img src=\"", IconAddressOf("/arrowdownIcon"),
                                          "\" border=\"0\" align=\"top\"> First Diff");
constexpr auto kLastDiffIcon = JoinTexts("<img src=\"", IconAddressOf("/arrowdbldownIcon"),
                                         "\" border=\"0\" align=\"top\"> Last Diff &nbsp;");

const char kFiller[] = "&nbsp;";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The end of the line at p: its CR, LF or NUL; sixteen bytes a step while
// they lie before limit (the end of p's buffer), then four.
const char *LineEnd(const char *p, const char *limit)
{
#if defined(__SSE2__)
    const __m128i nul = _mm_setzero_si128(), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; limit - p >= 16; p += 16) {
        __m128i v = _mm_loadu_si128((const __m128i *)p);
        __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, lf)),
                                    _mm_cmpeq_epi8(v, cr));
        if (int bits = _mm_movemask_epi8(ends))
            return p + __builtin_ctz((unsigned)bits);
    }
#else
    (void)limit;
#endif
    struct Ends {
        bool end[256] = {};
        constexpr Ends() { end[0] = end[(unsigned char)'\n'] = end[(unsigned char)'\r'] = true; }
    };
    static constexpr Ends kEnds;
    const unsigned char *q = (const unsigned char *)p;
    for (;; q += 4) {
        if (kEnds.end[q[0]])
            return (const char *)q;
        if (kEnds.end[q[1]])
            return (const char *)q + 1;
        if (kEnds.end[q[2]])
            return (const char *)q + 2;
        if (kEnds.end[q[3]])
            return (const char *)q + 3;
    }
}

// A block of a text collected whole: the text's room is at least doubled
// when it must grow, since a file or a diff comes in many blocks.
void Collect(StrBuf &text, const char *data, int length)
{
    int64_t needed = (int64_t)text.Length() + length + 1;
    if (needed > text.Size() && needed < StrBuf::kMaxSize / 2)
        text.Reserve((int)needed * 2);
    text.Append(data, length);
}

} // namespace

q9wDiffPane::q9wDiffPane(q9wView *v, q9wRequest *r, StrBuf *left, StrBuf *right)
    : q9wPane(v, r), leftLabel(left), rightLabel(right)
{
}

q9wDiffPane::~q9wDiffPane() = default;

void q9wDiffPane::Flush(q9wHtml &h)
{
    if (h.Length())
        Send(h);
    h.Clear();
}

void q9wDiffPane::PageUrl(StrBuf &out)
{
    out << (request->https ? "https://" : "http://") << request->host;
    AppendAddress(out, request->url);
}

// --- the command's output ---------------------------------------------

void q9wDiffPane::BeginPane()
{
    if (started)
        return;
    q9wHtml h;
    h.Comment("BEGIN DIFF PANE");
    Send(h);
}

void q9wDiffPane::TextOutput(const char *text) { BinaryOutput(text, (int)strlen(text)); }

// A text block reaches BinaryOutput up to its first NUL, as TextOutput
// gives it, without the terminated copy TextOutput needs.
void q9wDiffPane::OutputText(const char *data, int length)
{
    BeginOnce();
    if (length > 0)
        BinaryOutput(data, (int)strnlen(data, (size_t)length));
}

void q9wDiffPane::PlainFrame()
{
    q9wURL::MakeURL(pixel, "/clearpixelIcon", Ac::Icon, nullptr, request->unicode);
    q9wHtml h;
    h.Tr().Td().Img(pixel.Text(), "5", "0", nullptr, 1).TdEnd().TrEnd();
    h.Tr().Td();
    Send(h);
    h.Clear();
    StrPtr *dw = request->state.GetVar("dw");
    if (dw && strchr(dw->Text(), 'c'))
        h << "<center><div class=\"fSmaller\">Invalid number of context lines; reverting to old "
             "style context diff.</div></center>";
    h.Table("0", "100%", nullptr, "4", nullptr, "fSmall").Tr().Td();
    h.Table("0", "100%", "8", "1", "#7F7F7F").Tr(nullptr, nullptr, "#FFFFFF").Td();
    h.Table("0", nullptr, "2", "0", "#FFFFFF").Tr().Td() << "<pre>";
    Send(h);
}

void q9wDiffPane::BinaryOutput(const char *data, int length)
{
    if (collectMode == 1) {
        Collect(diffText, data, length);
        return;
    }
    if (collectMode == 2) {
        Collect(leftText, data, length);
        return;
    }
    diffCount = 1;
    if (!started) {
        started = 1;
        if (length > 0 && IsDigit(data[0]) && diffContext != 0)
            contextLines = diffContext;
        if (!contextLines)
            PlainFrame();
    }
    if (PageLimitReached()) {
        ++chunk;
        q9wHtml h(1);
        h << "<a name=\"" << chunk << "\"></a><a name=\"" << totalDiffs << "\"></a>";
        Send(h);
        return;
    }
    if (contextLines) {
        collectMode = 1;
        Collect(diffText, data, length);
        return;
    }
    StrBuf raw(StrRef(data, length));
    q9wStrBuf escaped;
    escaped.HtmlEscape(raw, request->unicode, 0);
    Send(escaped);
}

void q9wDiffPane::StatRecord(StrBufDict *record)
{
    // Tagged output of "diff2" names the two sides in a record: it is
    // shown as the header line the plain output would carry.
    StrPtr *status = record->GetVar("status");
    if (!status)
        return;
    auto side = [&](const char *file, const char *rev, const char *type, const char *none,
                    StrBuf &out) {
        StrPtr *f = record->GetVar(file), *r = record->GetVar(rev), *t = record->GetVar(type);
        if (!f) {
            out << none;
            return;
        }
        out << *f;
        if (r)
            out << "#" << *r;
        if (t)
            out << " (" << *t << ")";
    };
    StrBuf header;
    header << "==== ";
    side("depotFile", "rev", "type", "< none >", header);
    header << " - ";
    side("depotFile2", "rev2", "type2", "<none>", header);
    header << " ==== " << *status;
    InfoLine(header.Text(), 0);
}

void q9wDiffPane::InfoLine(const char *text, int)
{
    q9wStrBuf escaped;
    escaped.HtmlEscape(StrRef(text), request->unicode, 0);
    q9wHtml h(1);
    if (strstr(text, "files differ")) {
        diffCount = 1;
        h.Tr().Td().Span("fNormal") << "&nbsp;&nbsp;" << escaped;
        h.SpanEnd().TdEnd().TrEnd();
        Send(h);
        return;
    }
    if (strncmp(text, "===", 3))
        return;
    const char *lt = strchr(text, '<');
    if (!lt)
        return;
    const char *note = nullptr;
    if (!strncmp(lt, "< none >", 8))
        note = "Left hand file/revision does not exist.";
    else if (!strncmp(lt, "<none>", 6))
        note = "Right hand file/revision does not exist.";
    diffCount = 1;
    h.Tr().Td().Span("fNormal") << "&nbsp;&nbsp;" << escaped;
    if (note) {
        h.Br() << "&nbsp;";
        h.Text(note, nullptr, nullptr, "#FF0000");
    }
    h.SpanEnd().TdEnd().TrEnd();
    Send(h);
}

void q9wDiffPane::EndPane()
{
    if (collectMode == 1)
        return;
    q9wHtml h;
    if (collectMode == 2) {
        Render(leftText);
        if (crLineMark && lfLineMark) {
            h.Tr().Td(nullptr, nullptr, "2").TdEnd();
            h.Td(nullptr, nullptr, "4").Span("fNormal");
            h.Text("<p>Warning: inconsistent line endings found in the left hand file around "
                   "line ",
                   nullptr, nullptr, "#FF0000");
            h << (crLineMark < lfLineMark ? crLineMark : lfLineMark);
            h.Text(" - results questionable.", nullptr, nullptr, "#FF0000");
            h.SpanEnd().TdEnd().TrEnd();
        }
    }
    if (!errorShown && !diffCount)
        h.Tr().Td() << "&nbsp; No differences found.";
    if (!errorShown && !diffCount)
        h.TdEnd().TrEnd();
    if (started) {
        if (!contextLines) {
            // The pre block, its three tables and the frame's cell and row.
            h << "</pre>";
            h.TdEnd().TrEnd().TableEnd().TdEnd().TrEnd().TableEnd().TdEnd().TrEnd().TableEnd();
            h.TdEnd().TrEnd();
        } else if (tablesOpen) {
            if (chunkOpen)
                h << "</tbody>\n";
            // The text table, the grid table and the diff table.
            h.TableEnd().TdEnd().TrEnd().TableEnd().TdEnd().TrEnd().TableEnd();
            h.TdEnd().TrEnd();
            tablesOpen = 0;
        }
    }
    h.Comment("END DIFF PANE");
    Send(h);
}

// --- rebuilding both sides --------------------------------------------

bool q9wDiffPane::ReadLine(StrRef &out, char *&cursor, const char *limit, int left)
{
    if (!*cursor) {
        // An empty line at the text's end, in the buffer limit ends.
        out.Set(cursor, 0);
        if (left)
            leftTextEnded = 1;
        return false;
    }
    char *start = cursor;
    char *end = const_cast<char *>(LineEnd(start, limit));
    cursor = end;
    int lfEnded = 0;
    if (*cursor == '\r') {
        if (cursor[1] == '\n') {
            cursor += 2;
            lfEnded = 1;
        } else {
            ++cursor;
            if (leftLineNo)
                crLineMark = leftLineNo;
        }
    } else if (*cursor == '\n') {
        ++cursor;
        lfEnded = 1;
    }
    if (lfEnded && (*start == '<' || *start == '>'))
        lfLineMark = leftLineNo;
    *end = 0;
    out.Set(start, (int)(end - start));
    return true;
}

bool q9wDiffPane::ReadLeft() { return ReadLine(leftLine, leftCursor, leftLimit, 1); }

bool q9wDiffPane::ReadDiff() { return ReadLine(diffLine, diffCursor, diffLimit, 0); }

void q9wDiffPane::ParseCommand()
{
    if (nextCommand == kNone) {
        // No command follows: the last hunk's letter decides the context
        // after it.
        if (op)
            prevOp = op;
        op = 0;
        return;
    }
    const char *p = diffLine.Text();
    long long n = 0;
    for (const char *q = p; IsDigit(*q); ++q)
        n = n < kNone ? n * 10 + (*q - '0') : n;
    nextCommand = n < kNone ? (int)n : kNone - 1;
    if (!*p) {
        nextCommand = kNone;
        return;
    }
    for (const unsigned char *q = (const unsigned char *)p + 1;; ++q) {
        if (*q <= 0x1F || *q >= 0x80) {
            nextCommand = kNone;
            return;
        }
        if (*q >= 0x41) {
            prevOp = op;
            op = (char)*q;
            newHunk = 1;
            return;
        }
    }
}

void q9wDiffPane::CommonRow()
{
    // Both halves show the same text.
    if (CommonRowHolds() && WriteCommonRow())
        return;
    const char *html = FormatLine(leftLine, leftLimit);
    WriteLeftHalf(html, Common, 0);
    WriteRightHalf(html, Common);
}

void q9wDiffPane::AddedRow()
{
    WriteLeftHalf(kFiller, Added, newHunk);
    WriteRightHalf(FormatLine(MarkedText(diffLine.Length() >= 2 ? 2 : diffLine.Length()), diffLimit),
                   Added);
}

StrRef &q9wDiffPane::MarkedText(int skip)
{
    markedText.Set(diffLine.Text() + skip, diffLine.Length() - skip);
    return markedText;
}

void q9wDiffPane::CountHunks()
{
    // The diff is read again line by line afterwards: its lines are
    // looked at where they stand, not cut out.
    const char *p = diffText.Text(), *limit = diffText.Text() + diffText.Size();
    while (*p) {
        const char *end = LineEnd(p, limit);
        if (IsDigit(*p)) {
            size_t n = (size_t)(end - p);
            ++totalDiffs;
            if (memchr(p, 'c', n))
                ++changedCount;
            else if (memchr(p, 'a', n))
                ++addedCount;
            else if (memchr(p, 'd', n))
                ++deletedCount;
        }
        p = end;
        if (*p == '\r' && p[1] == '\n')
            p += 2;
        else if (*p)
            ++p;
    }
}

void q9wDiffPane::Render(StrBuf &left)
{
    chunk = totalDiffs = addedCount = deletedCount = changedCount = 0;
    scriptPending = newHunk = tabBreak = noWrap = lastHunkEnd = gapMarked = 0;
    nextCommand = leftLineNo = rightLineNo = rightOffset = leftTextEnded = chunkOpen = 0;
    op = prevOp = 0;
    rightResync = 1;

    StrPtr *dl = request->state.GetVar("dl");
    if (dl && *dl == "n")
        noWrap = 1;
    else if (dl && *dl == "m")
        tabBreak = 1;

    context = contextLines > 0 ? contextLines : 0;
    int largeFile = 0;
    if (contextLines == -1 && (long long)left.Length() > (long long)request->pageSize * 100) {
        context = 50;
        largeFile = 1;
    }

    CountHunks();

    // A row of the page's table holds the pane's own tables.
    q9wHtml row(1);
    row << "<tr><td colspan=\"3\">\n";
    Send(row);
    if (largeFile)
        WriteLargeFileNotice(left.Length() / 96);
    else
        WriteSpacer();
    WriteTableHead();

    leftCursor = left.Text();
    leftLimit = left.Text() + left.Size();
    diffCursor = diffText.Text();
    diffLimit = diffText.Text() + diffText.Size();
    leftTextEnded = 0;
    MainPass();
    FlushRows();
}

void q9wDiffPane::MainPass()
{
    for (;;) {
        if (!ReadDiff())
            return;
        if (IsDigit(diffLine.Text()[0]))
            break;
    }
    ParseCommand();
    if (nextCommand == 1 && (op == 'c' || op == 'd'))
        rightResync = 0;
    if (nextCommand == 0 && op == 'a') {
        rightResync = 0;
        bool more;
        while ((more = ReadDiff()) && diffLine.Text()[0] == '>')
            AddedRow();
        if (!more)
            nextCommand = kNone;
        ParseCommand();
    }

    int first = 1;
    for (;;) {
        if (!ReadLeft()) {
            if (first) {
                leftLine.Set(leftCursor, 0);
            } else {
                if (nextCommand == kNone)
                    return;
                if (op == 'a') {
                    while (ReadDiff() && diffLine.Text()[0] == '>')
                        AddedRow();
                    return;
                }
                UnknownAction();
                return;
            }
        }
        first = 0;
        ++leftLineNo;
        if (leftLineNo >= nextCommand) {
            Hunk();
            continue;
        }
        int shown = !context;
        if (!shown && nextCommand != kNone &&
            (long long)leftLineNo + context >= (long long)nextCommand + (op == 'a' ? 1 : 0))
            shown = 1;
        if (!shown && leftLineNo - context < lastHunkEnd + (prevOp == 'a' ? 1 : 0))
            shown = 1;
        if (shown) {
            CommonRow();
            if (pageLimitWarned)
                return;
            // The row went out whole and reached the limit: the anchors
            // the page's links lead to still stand after the warning.
            if (LimitReached(halfHtml ? halfHtml->Length() : 0)) {
                q9wHtml h(1);
                CutAnchors(h, "");
                Send(h);
                return;
            }
            continue;
        }
        if (!rightResync) {
            rightResync = 1;
            rightOffset = rightLineNo + 1 - leftLineNo;
        }
        if (!gapMarked && leftLineNo - context > lastHunkEnd) {
            WriteGapRow();
            gapMarked = 1;
        }
    }
}

void q9wDiffPane::Hunk()
{
    switch (op) {
    case 'a':
        HunkAdd();
        break;
    case 'd':
        HunkDelete();
        break;
    case 'c':
        HunkChange();
        break;
    default:
        UnknownAction();
        return;
    }
    ParseCommand();
    lastHunkEnd = leftLineNo;
    gapMarked = 0;
}

void q9wDiffPane::HunkAdd()
{
    int currentFirst = leftLineNo <= nextCommand;
    if (currentFirst)
        CommonRow();
    bool more;
    while ((more = ReadDiff()) && diffLine.Text()[0] == '>')
        AddedRow();
    if (!more)
        nextCommand = kNone;
    if (!currentFirst)
        CommonRow();
}

void q9wDiffPane::HunkDelete()
{
    int rows = 0;
    bool more;
    while ((more = ReadDiff()) && diffLine.Text()[0] == '<') {
        StrRef &text = MarkedText(diffLine.Length() >= 2 ? 2 : diffLine.Length());
        WriteLeftHalf(FormatLine(text, diffLimit), Deleted, newHunk);
        WriteRightHalf(kFiller, Deleted);
        ++leftLineNo;
        ++rows;
    }
    if (!more)
        nextCommand = kNone;
    for (int k = 0; k < rows; ++k)
        ReadLeft();
    if (!leftTextEnded)
        CommonRow();
}

void q9wDiffPane::HunkChange()
{
    int pending = 0;
    int endedBefore = leftTextEnded;
    bool more;
    while ((more = ReadDiff())) {
        char c = diffLine.Text()[0];
        if (c == '<') {
            ++pending;
        } else if (c == '-') {
            continue;
        } else if (c == '>') {
            if (pending > 0) {
                WriteLeftHalf(FormatLine(leftLine, leftLimit), Changed, newHunk);
                ReadLeft();
                --pending;
                ++leftLineNo;
            } else {
                WriteLeftHalf(kFiller, Changed, newHunk);
            }
            WriteRightHalf(FormatLine(MarkedText(diffLine.Length() >= 2 ? 2 : 0), diffLimit),
                           Changed);
        } else {
            break;
        }
    }
    if (!more)
        nextCommand = kNone;
    while (pending-- > 0) {
        WriteLeftHalf(FormatLine(leftLine, leftLimit), Changed, newHunk);
        ReadLeft();
        WriteRightHalf(kFiller, Changed);
        ++leftLineNo;
    }
    if (leftTextEnded == endedBefore)
        CommonRow();
}

void q9wDiffPane::UnknownAction()
{
    // Reported once to the log; standard output may be the browser's
    // connection, and the page goes on without rows for it.
    if (unknownReported)
        return;
    unknownReported = 1;
    if (!request->log)
        return;
    StrBuf text;
    text << "Unknown diff action: " << diffLine;
    q9wRequest::ReportToLog(request->log, text);
}

// --- the table's HTML -------------------------------------------------

void q9wDiffPane::WriteLargeFileNotice(int kilobytes)
{
    StrBuf object, url;
    request->StateLink(object, nullptr, "path", "/settings");
    q9wURL::MakeURL(url, object.Text(), Ac::Help, nullptr, request->unicode);
    url << "#pcl";
    q9wHtml h(1);
    h.Table(nullptr, "100%", "4", nullptr, nullptr, "fSmall").Tr("top").Td(nullptr, "center");
    h << "<font color=\"#FF0000\">Large file needs ";
    h.Anchor(url.Text()) << "page content limit";
    h.AnchorEnd() << " of at least " << kilobytes
                  << " KB; <nobr>displaying 50 line context.</nobr><p></font>";
    h.Br().TdEnd().TrEnd().TableEnd();
    Send(h);
}

void q9wDiffPane::WriteSpacer()
{
    q9wURL::MakeURL(pixel, "/clearpixelIcon", Ac::Icon, nullptr, request->unicode);
    q9wHtml h(1);
    h.Table(nullptr, "100%", "1").Tr().Td().Img(pixel.Text(), "1", "1", nullptr, 1);
    h.TdEnd().TrEnd().TableEnd();
    Send(h);
}

void q9wDiffPane::WriteTableHead()
{
    q9wURL::MakeURL(pixel, "/clearpixelIcon", Ac::Icon, nullptr, request->unicode);
    StrBuf page;
    PageUrl(page);
    q9wHtml h(1);
    h.Table("0", "100%", "0", "1").Tr().Td();
    h.Table("0", "100%", "0", "0").Tr();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "10").Img(pixel.Text(), "1", "10", nullptr, 1);
    h.TdEnd();
    h.Td().Table("0", nullptr, "0", "0", nullptr, "fSmall").Tr();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    StrBuf first, last, onFirst, onLast;
    first << page << "#1";
    last << page << "#" << totalDiffs;
    onFirst << "return showchunk(1);";
    onLast << "return showchunk(" << totalDiffs << ");";
    h.Anchor(first.Text(), nullptr, nullptr, nullptr, nullptr, nullptr, "onClick", onFirst.Text());
    h << kFirstDiffIcon.text;
    h.AnchorEnd() << " &nbsp; ";
    h.Anchor(last.Text(), nullptr, nullptr, nullptr, nullptr, nullptr, "onClick", onLast.Text());
    h << kLastDiffIcon.text;
    h.AnchorEnd();
    h << "<script type=\"text/javascript\"><!--\n";
    h << "set_mDif(" << totalDiffs << ");\n";
    h << "document.write(\"&nbsp;&nbsp;\")\n";
    h << "document.write(\"<Input type='checkbox' name='nextprev' id='nextprev' value='1' "
         "checked='1'>\")\n";
    h << "document.write(\"<label for='nextprev'>\")\n";
    h << "document.write(\"&nbsp;Type <b>n</b> or <b>p</b> to move to the next or previous "
         "diff\")\n";
    h << "document.write(\"</label>\")\n";
    h << "//--></script>\n";
    h.TdEnd().TrEnd().TableEnd().TdEnd();
    h.Td(nullptr, "right").Table("0", nullptr, nullptr, "0", nullptr, "fSmall").Tr();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    h << "&nbsp; &nbsp; <b>" << totalDiffs << "</b> Total Diffs:&nbsp;";
    h.TdEnd();
    h.Td(nullptr, nullptr, nullptr, nullptr, "#C0FFC0") << "<nobr>&nbsp;" << addedCount
                                                        << " Added&nbsp;</font></nobr>";
    h.TdEnd();
    h.Td(nullptr, nullptr, nullptr, nullptr, "#FFD0D0") << "<nobr>&nbsp;" << deletedCount
                                                        << " Deleted&nbsp;</font></nobr>";
    h.TdEnd();
    h.Td(nullptr, nullptr, nullptr, nullptr, "#E0E0FF") << "<nobr>&nbsp;" << changedCount
                                                        << " Changed&nbsp;</font></nobr>";
    h.TdEnd().TrEnd().TableEnd().TdEnd().TrEnd().TableEnd().TdEnd();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "10").Img(pixel.Text(), "1", "10", nullptr, 1);
    h.TdEnd().TrEnd().TableEnd();

    h.Table("0", "100%", nullptr, "2", nullptr, "fSmall").Tr().Td().TdEnd().TrEnd();
    h.Tr().Td(nullptr, nullptr, "2");
    h.Table("0", "100%", nullptr, "1", "#7F7F7F").Tr(nullptr, nullptr, "#FFFFFF").Td();
    h.Table(nullptr, "100%", nullptr, nullptr, nullptr, "f").Br();
    tablesOpen = 1;

    q9wStrBuf left, right;
    left.HtmlEscape(*leftLabel, request->unicode, 0);
    right.HtmlEscape(*rightLabel, request->unicode, 0);
    h << "<tr><th>&nbsp;</th><th></th><th width=\"50%\" align=\"left\" class=\"diffpath\">"
      << left << "</th>"
      << "<th></th><th width=\"50%\" align=\"left\" class=\"diffpath\">" << right
      << "</th><th>&nbsp;</th></tr>\n";
    h.Tr(nullptr, nullptr, "#D0D0D0").Td(nullptr, nullptr, "6", nullptr, nullptr, nullptr, "1");
    h.TdEnd().TrEnd();
    Send(h);
}

inline bool q9wDiffPane::LimitReached(int sent)
{
    if (!pageLimitWarned && (int64_t)request->bytesSent + sent <= request->pageLimit)
        return false;
    return LimitReachedWith(sent);
}

void q9wDiffPane::LimitAnchors(q9wHtml &h, const char *text, int halfStart)
{
    if (LimitReached(halfStart))
        CutAnchors(h, text);
}

void q9wDiffPane::CutAnchors(q9wHtml &h, const char *text)
{
    ++chunk;
    h << "<a name=\"" << chunk << "\">" << text << "</a>";
    if (chunk != totalDiffs)
        h << "<a name=\"" << totalDiffs << "\"></a>";
}

bool q9wDiffPane::LimitReachedWith(int sent)
{
    if (pageLimitWarned)
        return true;
    // The rows before sent would raise the bytes sent by at most their
    // length: below the limit with them the page is below it. Otherwise
    // they are sent first, as they would have been one by one, and the
    // half being written after them waits.
    if (sent) {
        Send(StrRef(halfHtml->Text(), sent));
        StrBuf rest;
        rest.Set(StrRef(halfHtml->Text() + sent, halfHtml->Length() - sent));
        halfHtml->Set(rest);
    }
    return PageLimitReached() != 0;
}

q9wHtml &q9wDiffPane::HalfHtml()
{
    if (!halfHtml) {
        // Room for the rows sent at once and a row past them, taken once.
        halfHtml.reset(new q9wHtml(1));
        halfHtml->Alloc(kRowsSent + kRowsSent / 8);
        halfHtml->Clear();
    }
    return *halfHtml;
}

void q9wDiffPane::FlushRows()
{
    if (halfHtml && halfHtml->Length()) {
        // The buffer is kept for the next rows: it is sent, not given away.
        Send(*halfHtml);
        halfHtml->Clear();
    }
}

void q9wDiffPane::RowWritten()
{
    if (halfHtml->Length() >= kRowsSent)
        FlushRows();
}

namespace {

// A fixed text of a row, copied whole in one move of kPieceRoom bytes
// (the room after it is taken with it).
const int kPieceRoom = 48;
using Piece = FixedRun<kPieceRoom>;

} // namespace

inline char *q9wDiffPane::LineDigits::Put(char *out, int n)
{
    unsigned u = (unsigned)n;
    if (u != number || !length) {
        if (length && u == number + 1) {
            // The kept digits counted up by one.
            if (!CountDecimalUp(text, length)) {
                memmove(text + 1, text, (size_t)length++);
                text[0] = '1';
            }
        } else {
            length = (int)(StrPtr::PutDecimal(text, u) - text);
        }
        number = u;
    }
    memcpy(out, text, sizeof text);
    return out + length;
}

namespace {

// The room a half takes besides its text: its fixed texts, whose moves
// reach kPieceRoom bytes past the last, and its number.
const int kHalfFixed = 5 * kPieceRoom + 16;

// The number cell and the opened text cell of a row half as
// HalfCells writes them, for each kind and for a filler.
constexpr Piece kNumberCells[] = {
    Piece::Of("<td class=\"n\">&nbsp;"), Piece::Of("<td class=\"g\">&nbsp;"),
    Piece::Of("<td class=\"r\">&nbsp;"), Piece::Of("<td class=\"b\">&nbsp;")};
constexpr Piece kTextCells[] = {
    Piece::Of("&nbsp;</td>\n<td>"), Piece::Of("&nbsp;</td>\n<td class=\"gx\">"),
    Piece::Of("&nbsp;</td>\n<td class=\"rx\">"), Piece::Of("&nbsp;</td>\n<td class=\"bx\">")};
const Piece kFillerCells = Piece::Of("<td class=\"n\">&nbsp;&nbsp;</td>\n<td class=\"n\">");
const Piece kCommonFillerCells = Piece::Of("<td class=\"n\">&nbsp;&nbsp;</td>\n<td>");
// The row and its marker cell as Tr() and Td("top", ...) write them, a
// changed row's with the class of its kind (the kind's letter and "aro").
constexpr Piece kMarkerCells[] = {Piece::Of("<tr>\n<td valign=\"top\">\n</td>\n"),
                                  Piece::Of("<tr>\n<td valign=\"top\" class=\"garo\">\n</td>\n"),
                                  Piece::Of("<tr>\n<td valign=\"top\" class=\"raro\">\n</td>\n"),
                                  Piece::Of("<tr>\n<td valign=\"top\" class=\"baro\">\n</td>\n")};
// The ends of a row's halves.
constexpr Piece kLeftHalfEnd = Piece::Of("</td>\n");
constexpr Piece kRightHalfEnd = Piece::Of("</td></tr>\n");

} // namespace

char *q9wDiffPane::PutHalfCells(char *out, int number, LineDigits &digits, Kind kind,
                                int filler, const char *text, int length)
{
    if (filler) {
        out = ByteRun::Put(out, kind == Common ? kCommonFillerCells : kFillerCells);
    } else {
        out = ByteRun::Put(out, kNumberCells[kind]);
        out = digits.Put(out, number);
        out = ByteRun::Put(out, kTextCells[kind]);
    }
    return ByteRun::Put(out, text, length);
}

int q9wDiffPane::TextLength(const char *text)
{
    return text == lineHtml.Text() ? lineHtml.Length() : (int)strlen(text);
}

void q9wDiffPane::WriteLeftHalf(const char *text, Kind kind, int newChunk)
{
    q9wHtml &h = HalfHtml();
    // A filler's left half shows no text.
    int filler = text == kFiller;
    if (filler)
        text = "";
    int length = TextLength(text);
    int start = h.Length();
    char *out;
    if (newChunk || scriptPending) {
        WriteRowOpening(h, kind, newChunk);
        out = h.Alloc(kHalfFixed + length);
    } else {
        out = h.Alloc(kHalfFixed + length);
        if (chunkOpen && kind == Common) {
            chunkOpen = 0;
            out = ByteRun::Put(out, Piece::Of("</tbody>\n"));
        }
        out = ByteRun::Put(out, kMarkerCells[kind]);
    }
    out = PutHalfCells(out, leftLineNo, leftDigits, kind, filler, text, length);
    h.SetEnd(out);
    LimitAnchors(h, "", start);
    h.Append(kLeftHalfEnd.text, kLeftHalfEnd.length);
}

namespace {

// The fixed texts of a row's opening, each copied whole in one move.
constexpr Piece kChunkEnd = Piece::Of("</tbody>\n");
const Piece kChunkStart = Piece::Of("<tbody id =\"an");
const Piece kChunkStartEnd = Piece::Of("\">\n");
const Piece kChunkAnchor = Piece::Of("<a name=\"");
const Piece kChunkAnchorEnd = Piece::Of("\"></a><nobr>");
const Piece kArrowsEnd = Piece::Of("</nobr>");
const Piece kArrowScript = Piece::Of("\" onClick=\"return showchunk(");
constexpr Piece kCellEnd = Piece::Of("</td>\n");
// The row and its marker cell as Tr() and Td("top", ...) open them.
constexpr Piece kOpenedMarkerCells[] = {Piece::Of("<tr>\n<td valign=\"top\">\n"),
                                        Piece::Of("<tr>\n<td valign=\"top\" class=\"garo\">\n"),
                                        Piece::Of("<tr>\n<td valign=\"top\" class=\"raro\">\n"),
                                        Piece::Of("<tr>\n<td valign=\"top\" class=\"baro\">\n")};
constexpr FixedRun<96> kChunkScript =
    FixedRun<96>::Of("<script language=javascript>\n</script>\n<noscript>\n<span "
                     "class=\"cc\">,,</span></noscript>\n");

} // namespace

void q9wDiffPane::WriteRowOpening(q9wHtml &h, Kind kind, int newChunk)
{
    if (newChunk)
        MakeChunkArrows();
    // The opening's room: its fixed texts' moves, three numbers, the
    // script and two arrows.
    int arrow = arrowHead.Length() + kPieceRoom + 24 +
                std::max({arrowTails[0].Length(), arrowTails[1].Length(), noArrow.Length()});
    char *out = h.Alloc(8 * kPieceRoom + (int)sizeof kChunkScript.text + 36 + 2 * arrow);
    char digits[12];
    int n = 0;
    if (newChunk) {
        // A chunk that follows another without a common row between them
        // ends the open one first.
        if (chunkOpen)
            out = ByteRun::Put(out, kChunkEnd);
        ++chunk;
        n = (int)(StrPtr::PutDecimal(digits, (unsigned)chunk) - digits);
        out = ByteRun::Put(out, kChunkStart);
        memcpy(out, digits, sizeof digits);
        out = ByteRun::Put(out + n, kChunkStartEnd);
    } else if (chunkOpen && kind == Common) {
        chunkOpen = 0;
        out = ByteRun::Put(out, kChunkEnd);
    }
    out = ByteRun::Put(out, kOpenedMarkerCells[kind]);
    if (newChunk) {
        chunkOpen = 1;
        out = ByteRun::Put(out, kChunkAnchor);
        memcpy(out, digits, sizeof digits);
        out = ByteRun::Put(out + n, kChunkAnchorEnd);
        out = PutChunkArrow(out, chunk != totalDiffs ? chunk + 1 : 0, 0);
        out = PutChunkArrow(out, chunk != 1 ? chunk - 1 : 0, 1);
        out = ByteRun::Put(out, kArrowsEnd);
        scriptPending = 1;
        newHunk = 0;
    } else {
        scriptPending = 0;
        out = ByteRun::Put(out, kChunkScript);
    }
    out = ByteRun::Put(out, kCellEnd);
    h.SetEnd(out);
}

void q9wDiffPane::MakeChunkArrows()
{
    if (arrowHead.Length())
        return;
    // The anchor as Anchor(page URL + "#" + target, ..., "onClick",
    // "return showchunk(target);") writes it around its icon's tag, in
    // the pieces around the target made once: the number and the script
    // need no escape in an attribute.
    StrBuf page, tag;
    PageUrl(page);
    arrowHead << "<a href=\"";
    AppendHtmlLinkAttribute(arrowHead, page);
    arrowHead << "#";
    q9wURL::IconTag(noArrow, "/clearpixelIcon", 10, 7, nullptr, 1, nullptr, nullptr);
    static const char *const kIcons[2][2] = {{"/arrowdownIcon", "Next Diff"},
                                             {"/arrowupIcon", "Previous Diff"}};
    for (int k = 0; k < 2; ++k) {
        q9wURL::IconTag(tag, kIcons[k][0], 10, 7, kIcons[k][1], 1, nullptr, nullptr);
        arrowTails[k] << ");\">" << tag << "</a>";
    }
}

char *q9wDiffPane::PutChunkArrow(char *out, int target, int up)
{
    if (!target)
        return ByteRun::Put(out, noArrow);
    char digits[12];
    int n = (int)(StrPtr::PutDecimal(digits, (unsigned)target) - digits);
    out = ByteRun::Put(out, arrowHead);
    memcpy(out, digits, sizeof digits);
    out = ByteRun::Put(out + n, kArrowScript);
    memcpy(out, digits, sizeof digits);
    return ByteRun::Put(out + n, arrowTails[up]);
}

namespace {

constexpr int kCommon = q9wDiffPane::Common;
// A common row's pieces as WriteLeftHalf (or WriteRowOpening, when the
// row carries the chunk's script), PutHalfCells and WriteRightHalf write
// them around its numbers and texts: the generic writers' pieces joined
// in the order they write them, each copied whole in one move.
constexpr FixedRun<64> kCommonRowHead =
    FixedRun<64>::Joined(kMarkerCells[kCommon], kNumberCells[kCommon]);
constexpr FixedRun<160> kCommonScriptRowHead = FixedRun<160>::Joined(
    kOpenedMarkerCells[kCommon], kChunkScript, kCellEnd, kNumberCells[kCommon]);
constexpr FixedRun<16> kCommonTextCell = FixedRun<16>::Joined(kTextCells[kCommon]);
constexpr FixedRun<32> kCommonRightHead = FixedRun<32>::Joined(kLeftHalfEnd, kNumberCells[kCommon]);
constexpr FixedRun<16> kCommonRowEnd = FixedRun<16>::Joined(kRightHalfEnd);

} // namespace

bool q9wDiffPane::CommonRowHolds() const { return !pageLimitWarned && !genericRows; }

bool q9wDiffPane::WriteCommonRow()
{
    int rightNumber = context && rightResync ? rightOffset + leftLineNo - 1 : rightLineNo;
    ++rightNumber;
    TrimLine(leftLine);
    q9wHtml &h = HalfHtml();
    int start = h.Length();
    // The row's pieces between its numbers and its texts, each in one
    // move; the line is formatted straight into the left half and copied
    // to the right.
    char *out = h.Alloc(kHalfFixed + kPieceRoom + 160 + leftLine.Length() * 24 + 1);
    // A common row after a chunk's rows ends the chunk.
    if (chunkOpen)
        out = ByteRun::Put(out, kChunkEnd);
    out =
        scriptPending ? ByteRun::Put(out, kCommonScriptRowHead) : ByteRun::Put(out, kCommonRowHead);
    out = leftDigits.Put(out, leftLineNo);
    out = ByteRun::Put(out, kCommonTextCell);
    char *text = out;
    out = PutLine(out, leftLine.Text(), leftLine.Length(), leftLimit);
    int length = (int)(out - text);
    // The right half begins below the limit, and so does the left.
    if ((int64_t)request->bytesSent + (out + 6 - h.Text()) > request->pageLimit) {
        h.SetEnd(h.Text() + start);
        return false;
    }
    h.SetEnd(out);
    int textAt = (int)(text - h.Text());
    out = h.Alloc(kHalfFixed + length);
    out = ByteRun::Put(out, kCommonRightHead);
    // Both sides mostly show the same number: the left's digits are
    // taken over instead of counted again.
    if (rightNumber == leftLineNo)
        rightDigits = leftDigits;
    out = rightDigits.Put(out, rightNumber);
    out = ByteRun::Put(out, kCommonTextCell);
    out = ByteRun::PutRuns(out, ByteRun(h.Text() + textAt, length), kCommonRowEnd);
    h.SetEnd(out);
    chunkOpen = scriptPending = 0;
    if (context)
        rightResync = 0;
    rightLineNo = rightNumber;
    RowWritten();
    return true;
}

void q9wDiffPane::WriteRightHalf(const char *text, Kind kind)
{
    if (text != kFiller) {
        if (context && rightResync) {
            rightResync = 0;
            rightLineNo = rightOffset + leftLineNo - 1;
        }
        ++rightLineNo;
    }
    q9wHtml &h = HalfHtml();
    int length = TextLength(text);
    int start = h.Length();
    char *out = h.Alloc(kHalfFixed + length);
    out = PutHalfCells(out, rightLineNo, rightDigits, kind, text == kFiller, text, length);
    h.SetEnd(out);
    LimitAnchors(h, "&nbsp;", start);
    h.Append(kRightHalfEnd.text, kRightHalfEnd.length);
    RowWritten();
}

void q9wDiffPane::WriteGapRow()
{
    q9wHtml &h = HalfHtml();
    h.Tr(nullptr, nullptr, "#666666").Td(nullptr, nullptr, "6", nullptr, nullptr, nullptr, "1");
    h.TdEnd().TrEnd();
    RowWritten();
}

namespace {

// What a byte of a line is to the line formatter, which escapes the line
// as HTML text and lays it out in one pass.
enum LineRole : unsigned char {
    kPlainByte,  // stands as it is
    kLineEnd,    // the NUL
    kBlank,
    kComma,
    kTab,
    kBackslash,  // stands as it is; an "n" after it may break
    kReference,  // written as a character reference
    kHiddenByte, // a control byte the page never shows
    kHighByte,   // 0x80 and above
};

struct LineRoles {
    unsigned char role[256] = {};
    constexpr LineRoles()
    {
        for (int c = 1; c < 0x20; ++c)
            role[c] = kHiddenByte;
        role[0x7f] = kHiddenByte;
        for (int c = 0x80; c < 256; ++c)
            role[c] = kHighByte;
        role[(unsigned char)'\n'] = role[(unsigned char)'\r'] = kPlainByte;
        role[0] = kLineEnd;
        role[(unsigned char)' '] = kBlank;
        role[(unsigned char)','] = kComma;
        role[(unsigned char)'\t'] = kTab;
        role[(unsigned char)'\\'] = kBackslash;
        for (char c : {'<', '>', '&', '"', '\'', '/'})
            role[(unsigned char)c] = kReference;
    }
};
constexpr LineRoles kLineRoles;

// The character references of the bytes of role kReference, each in 8
// bytes that are copied whole.
struct References {
    char text[256][8] = {};
    unsigned char length[256] = {};
    constexpr void Set(char c, const char *reference)
    {
        int n = 0;
        for (; reference[n]; ++n)
            text[(unsigned char)c][n] = reference[n];
        length[(unsigned char)c] = (unsigned char)n;
    }
    constexpr References()
    {
        Set('<', "&lt;");
        Set('>', "&gt;");
        Set('&', "&amp;");
        Set('"', "&quot;");
        Set('\'', "&#x27;");
        Set('/', "&#x2F;");
    }
};
constexpr References kReferences;

// The first byte of the escaped text at q (hidden bytes left out), 0 at
// the end.
unsigned char FirstShown(const unsigned char *q, bool keepHigh)
{
    while (kLineRoles.role[*q] == kHiddenByte)
        ++q;
    int role = kLineRoles.role[*q];
    return role == kReference || (role == kHighByte && !keepHigh) ? '&' : *q;
}

#if defined(__SSE2__)
// The bytes at p that ShownRun writes as they are (the plain bytes of
// 0x21 to 0x7E and a blank after a byte other than a blank), up to
// sixteen and up to the first other byte, written at out in one move of
// sixteen bytes; last and repeat follow them. Returns their count, or -1
// when a tenth equal byte in a row falls among them (nothing written).
int ShownBlock(const unsigned char *p, char *out, char &last, int &repeat)
{
    const __m128i blank = _mm_set1_epi8(' ');
    __m128i v = _mm_loadu_si128((const __m128i *)p);
    __m128i before = _mm_or_si128(_mm_slli_si128(v, 1), _mm_cvtsi32_si128((unsigned char)last));
    // 0x20 to 0x7E: one more than each is 0x21 to 0x7F, and the signed
    // comparison leaves out the rest (0x7F and above wrap below zero).
    __m128i printable = _mm_cmpgt_epi8(_mm_add_epi8(v, _mm_set1_epi8(1)), _mm_set1_epi8(0x20));
    // The bytes that stop the block besides: "," and "\\", "<" and ">"
    // (0x3C and 0x3E: 0x3E with bit 1 set), "&" and "'" (0x26 and 0x27:
    // 0x27 with bit 0 set), '"' and "/".
    __m128i other = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>')),
                     _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8('\''))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('/'))),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))));
    other = _mm_or_si128(other, _mm_and_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(before, blank)));
    unsigned stop = ((unsigned)_mm_movemask_epi8(printable) ^ 0xFFFFu) |
                    (unsigned)_mm_movemask_epi8(other) | 0x10000u;
    int n = __builtin_ctz(stop);
    if (!n)
        return 0;
    unsigned run = (1u << n) - 1;
    unsigned equal = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, before)) & run;
    if (!equal) {
        repeat = 0;
    } else {
        // Nine equal neighbours in a row, the repeats before the block
        // counted, make a tenth equal byte.
        unsigned x = equal << 9 | ((1u << repeat) - 1) << (9 - repeat);
        unsigned nine = x & x >> 1;
        nine &= nine >> 2;
        nine &= nine >> 4;
        if (nine & x >> 8)
            return -1;
        // The repeats go on with the equal neighbours that end the block.
        unsigned unequal = ~equal & run;
        repeat = unequal ? n - 1 - (31 - __builtin_clz(unequal)) : repeat + n;
    }
    _mm_storeu_si128((__m128i *)out, v);
    last = (char)p[n - 1];
    return n;
}
#endif

// After text was shown, in the wrapped layout, and not after a backslash
// (whose "n" may break): the plain bytes stand as they are, repeats
// counted, a blank after a byte other than a blank stands as it is and a
// byte of role kReference is written as its reference, until any other
// byte; their columns are counted at the end. The bytes up to limit (the
// end of p's buffer) may be read.
void ShownRun(const unsigned char *&p, const unsigned char *limit, char *&out, char &last,
              int &repeat, int &column)
{
    const unsigned char *start = p;
    int extra = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step where they stand as they are; after a block
    // with a tenth equal byte, byte by byte for sixteen bytes.
    const unsigned char *blocksFrom = p;
#else
    (void)limit;
#endif
    for (;;) {
        unsigned char b = *p;
        int role = kLineRoles.role[b];
#if defined(__SSE2__)
        if ((role == kPlainByte || role == kBlank) && p >= blocksFrom && limit - p >= 16) {
            int n = ShownBlock(p, out, last, repeat);
            if (n > 0) {
                p += n;
                out += n;
                continue;
            }
            if (n < 0)
                blocksFrom = p + 16;
        }
#endif
        if (role == kPlainByte) {
            if ((char)b != last) {
                repeat = 0;
                last = (char)b;
            } else if (++repeat > 8) {
                out = StrPtr::PutLiteral(out, "<wbr>");
                repeat = 0;
            }
            *out++ = (char)b;
        } else if (role == kBlank && last != ' ') {
            *out++ = ' ';
            last = ' ';
        } else if (role == kReference) {
            memcpy(out, kReferences.text[b], 8);
            out += kReferences.length[b];
            extra += kReferences.length[b] - 1;
            last = ';';
            repeat = 0;
        } else {
            break;
        }
        ++p;
    }
    column += (int)(p - start) + extra;
}

} // namespace

namespace {

// The length of the text without its trailing blanks.
int TrimmedLength(const char *text, int length)
{
    while (length > 0 && text[length - 1] == ' ')
        --length;
    return length;
}

} // namespace

const char *q9wDiffPane::FormatLine(StrBuf &line)
{
    line.TruncateTo(TrimmedLength(line.Text(), line.Length()));
    return FormatText(line.Text(), line.Length(), line.Text() + line.Size());
}

const char *q9wDiffPane::FormatLine(StrRef &line, const char *limit)
{
    TrimLine(line);
    return FormatText(line.Text(), line.Length(), limit);
}

void q9wDiffPane::TrimLine(StrRef &line)
{
    int length = TrimmedLength(line.Text(), line.Length());
    if (length < line.Length()) {
        line.Text()[length] = 0;
        line.Set(line.Text(), length);
    }
}

const char *q9wDiffPane::FormatText(const char *text, int length, const char *limit)
{
    lineHtml.Clear();
    char *out = PutLine(lineHtml.Alloc(length * 24 + 1), text, length, limit);
    *out = 0;
    lineHtml.SetEnd(out);
    return lineHtml.Text();
}

char *q9wDiffPane::PutLine(char *out, const char *text, int length, const char *textLimit)
{
    // The line is escaped as HTML text and laid out as it is read: the
    // layout rules look at the escaped bytes (a reference counts its
    // bytes as columns and breaks a run of repeats). A byte of the line
    // becomes at most 24 (a tab: four "&nbsp;"), which the room at out
    // holds. The settings are read once, since a byte written through
    // out could be any of the pane's own.
    const bool wrap = !noWrap, breakTabs = tabBreak, keepHigh = request->unicode != 0;
    int column = 0, textSeen = 0, repeat = 0, utf8 = -1;
    char last = 0;
    const unsigned char *p = (const unsigned char *)text;
    const unsigned char *limit = (const unsigned char *)textLimit;
    // A byte that stands as it is: a tenth equal one in a row breaks
    // before it, an "n" after a backslash after it.
    auto shown = [&](char c) {
        if (c == last && wrap && column) {
            if (++repeat > 8) {
                out = StrPtr::PutLiteral(out, "<wbr>");
                repeat = 0;
            }
        } else {
            repeat = 0;
        }
        *out++ = c;
        if (c == 'n' && last == '\\' && column && wrap)
            out = StrPtr::PutLiteral(out, "<wbr>");
        last = c;
        ++column;
    };
    // A reference's bytes differ each from the one before and hold no
    // "n": after it the last byte is its ";" and no repeat runs.
    auto reference = [&](const char *text, int n) {
        out = ByteRun::Put(out, text, n);
        column += n;
        last = ';';
        repeat = 0;
        textSeen = 1;
    };
    for (;;) {
        unsigned char c = *p;
        switch (kLineRoles.role[c]) {
        case kLineEnd:
            return out;
        case kBlank:
            if (!wrap || (!textSeen && column <= 40) || last == ' ')
                out = StrPtr::PutLiteral(out, "&nbsp;");
            else
                *out++ = ' ';
            last = ' ';
            ++column;
            ++p;
            break;
        case kComma: {
            *out++ = ',';
            unsigned char next = wrap ? FirstShown(p + 1, keepHigh) : 0;
            if (next > 0x20 && next < 0x80)
                out = StrPtr::PutLiteral(out, "<wbr>");
            last = ',';
            ++column;
            ++p;
            break;
        }
        case kTab:
            do {
                if (breakTabs && column && last != ' ')
                    *out++ = ' ';
                else
                    out = StrPtr::PutLiteral(out, "&nbsp;");
                last = ' ';
                ++column;
            } while (column % 4);
            ++p;
            break;
        case kHiddenByte:
            ++p;
            break;
        case kReference:
            // Eight bytes moved at once; the room holds them.
            memcpy(out, kReferences.text[c], 8);
            out += kReferences.length[c];
            column += kReferences.length[c];
            last = ';';
            repeat = 0;
            textSeen = 1;
            ++p;
            break;
        case kHighByte:
            if (!keepHigh) {
                // Read as UTF-8 when the whole line is UTF-8.
                if (utf8 < 0) {
                    CharSetUTF8Valid check;
                    utf8 = check.Valid(text, length, nullptr) == 1;
                }
                const char *q = (const char *)p;
                char text[16];
                int n = HighByteReference(&q, utf8 != 0, text);
                p = (const unsigned char *)q + 1;
                reference(text, n);
                break;
            }
            [[fallthrough]];
        default:
            textSeen = 1;
            shown((char)c);
            ++p;
            if (c == '\\' || wrap)
                break;
            // Unwrapped, the plain bytes after it stand as they are.
            for (unsigned char b = *p; kLineRoles.role[b] == kPlainByte; b = *++p) {
                *out++ = (char)b;
                last = (char)b;
                ++column;
            }
            repeat = 0;
            break;
        }
        if (wrap && textSeen && last != '\\')
            ShownRun(p, limit, out, last, repeat, column);
    }
}
