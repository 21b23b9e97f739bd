#include "web/browse/q9wprintpane.h"

#include <stdio.h>
#include <string.h>

#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "client/clientapi.h"
#include "support/byterun.h"
#include "support/error.h"
#include "sys/charset/charsetapi.h"
#include "sys/charset/charsetcvt.h"
#include "sys/files/filesys.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wlocalfile.h"
#include "web/framework/q9wworkspacepath.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

const char kEmpty[] = "&nbsp; File not found, or file is empty.";
// The most of a workspace file read, whatever the page content limit: a
// text holds it with a block to spare.
const int kMostRead = StrBuf::kMaxSize / 2;
const char kWildcards[] = "<font color=\"#FF0000\">Wildcards not allowed with this command.</font>";

// Reads the open file into text, at most `most` bytes of it; true when
// more follows, which the block read past them tells without keeping it.
bool ReadAtMost(FileSys *file, int most, StrBuf &text, Error *e)
{
    const int block = FileSys::BufferSize();
    int64_t size = file->GetSize();
    text.Clear();
    if (size > 0)
        text.Reserve((int)(size < most ? size : most) + block);
    for (;;) {
        int had = text.Length();
        int n = file->Read(text.Alloc(block), block, e);
        text.SetEnd(text.Text() + had + (n > 0 ? n : 0));
        if (n <= 0 || e->Test()) {
            text.Terminate();
            return false;
        }
        if (text.Length() > most) {
            text.TruncateTo(most);
            return true;
        }
    }
}

int StateIs(q9wRequest *r, const char *name, const char *value)
{
    StrPtr *v = r->state.GetVar(name);
    return v && *v == value;
}

// The escaped text goes out in slices of about this many bytes.
const int kSliceBytes = 16 * 1024;

// The end of the slice of text that starts at p: just after the first line
// feed from p + kSliceBytes on, else end.
const char *SliceEnd(const char *p, const char *end)
{
    if (end - p <= kSliceBytes)
        return end;
    const char *lf = (const char *)memchr(p + kSliceBytes, '\n', end - p - kSliceBytes);
    return lf ? lf + 1 : end;
}

// The end of the line at i: its line feed or carriage return (anyCr clear:
// the text holds none), else n.
int LineEnd(const char *e, int i, int n, bool anyCr)
{
    const char *lf = (const char *)memchr(e + i, '\n', n - i);
    int end = lf ? (int)(lf - e) : n;
    if (!anyCr)
        return end;
    const char *cr = (const char *)memchr(e + i, '\r', end - i);
    return cr ? (int)(cr - e) : end;
}

// What HTML text escaping makes of the bytes of a plain piece of text:
// printable ASCII and tabs stand as they are or as their references
// (AppendHtmlEscaped writes each such byte alone, whatever stands around
// it), a line feed ends a line. Any other byte (a carriage return, a
// control byte, a high byte) is not plain.
// The printable bytes at which the run scan below stops (it stops at
// every control and high byte too); every other printable byte must stand
// as it is.
const char kScanStops[] = "<>&\"'/";

struct PlainBytes {
    bool same[256] = {};
    bool lineFeed[256] = {};
    unsigned char length[256] = {};
    char reference[256][8] = {};
};

// Entry c of t: the escaper's text of byte c.
bool Keep(PlainBytes &t, unsigned char c, const char *text, int length)
{
    if (length == 1 && text[0] == (char)c) {
        t.same[c] = true;
    } else if (length > 0 && length <= (int)sizeof t.reference[c]) {
        t.length[c] = (unsigned char)length;
        memcpy(t.reference[c], text, (size_t)length);
    } else {
        return false;
    }
    return true;
}

PlainBytes MakePlainBytes()
{
    PlainBytes t;
    t.lineFeed[(unsigned char)'\n'] = true;
    char bytes[0x80];
    int n = 0;
    bytes[n++] = '\t';
    for (int c = 0x20; c < 0x7f; ++c)
        bytes[n++] = (char)c;
    bytes[n] = 0;
    // All of them escaped at once: each byte stands as it is or as a
    // reference ("&...;"), so that the text parts by them again.
    StrBuf escaped;
    AppendHtmlEscaped(escaped, StrRef(bytes, n), 0, 0);
    bool parted = PartEscaped(bytes, n, escaped, [&](unsigned char c, const char *text, int length) {
        return Keep(t, c, text, length);
    });
    for (int c = 0x20; c < 0x7f && parted; ++c)
        parted = t.same[c] || strchr(kScanStops, c);
    // Else no byte is taken as plain, and every piece is written as any
    // other text is.
    return parted ? t : PlainBytes();
}

// The end of the run at p of bytes that t keeps as they are: the first byte
// from p on that is not, or e. Sixteen bytes at a time where the processor
// compares them at once: a byte below a blank or above "~" (a high byte is
// below a blank as a signed byte) or one of the bytes that HTML escapes
// stops the fast scan, and the table says whether it ends the run.
inline __attribute__((always_inline)) const unsigned char *
PlainRunEnd(const unsigned char *p, const unsigned char *e, const PlainBytes &t)
{
#ifdef __SSE2__
    const __m128i blank = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7f);
    // The bytes of kScanStops.
    const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), amp = _mm_set1_epi8('&');
    const __m128i quot = _mm_set1_epi8('"'), apos = _mm_set1_epi8('\''), slash = _mm_set1_epi8('/');
    while (e - p >= 16) {
        __m128i v = _mm_loadu_si128((const __m128i *)p);
        __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, blank), _mm_cmpeq_epi8(v, del));
        stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)));
        stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, quot)));
        stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(v, apos), _mm_cmpeq_epi8(v, slash)));
        if (int mask = _mm_movemask_epi8(stop)) {
            p += __builtin_ctz((unsigned)mask);
            // A byte that stops the scan but stands as it is (a tab) goes
            // on with the run.
            if (!t.same[*p])
                return p;
            ++p;
            continue;
        }
        p += 16;
    }
#endif
    while (p < e && t.same[*p])
        ++p;
    return p;
}

// Copies the run of n bytes at run, which lies in a text that ends at e,
// to w, which has room for at least 32 bytes more than n. A short run far
// enough from the text's end is copied as two blocks of 16 bytes, the
// bytes after it written but not counted.
inline void CopyRun(char *w, const unsigned char *run, int n, const unsigned char *e)
{
#ifdef __SSE2__
    if (n <= 32 && e - run >= 32) {
        _mm_storeu_si128((__m128i *)w, _mm_loadu_si128((const __m128i *)run));
        _mm_storeu_si128((__m128i *)(w + 16), _mm_loadu_si128((const __m128i *)(run + 16)));
        return;
    }
#endif
    memcpy(w, run, (size_t)n);
}

// The text after the last of the separators, else empty.
const char *AfterLast(const char *text, char a, char b)
{
    const char *p = strrchr(text, a);
    if (!p && b)
        p = strrchr(text, b);
    return p ? p + 1 : "";
}

} // namespace

void CustomViewArgs(StrBuf &out, const StrPtr &path)
{
    const char *name = AfterLast(path.Text(), '/', '\\');
    const char *ext = AfterLast(path.Text(), '.', 0);
    q9wStrBuf s;
    s << "'code', '";
    s.JsString(path);
    s << "', '";
    s.JsString(StrRef(name));
    s << "', '";
    s.JsString(StrRef(ext));
    s << "'";
    out << s;
}

// --- the print page ---

q9wPrintView::q9wPrintView(q9wRequest *r) : q9wView(r)
{
    heading.Set("Print");
    windowTitle << "Print " << r->path;
}

void q9wPrintView::MenuPane() { WriteMenuBar("filebrowser"); }

void q9wPrintView::Body()
{
    const char *path = request->path.Text();
    if (strstr(path, "...") || strchr(path, '*') || strchr(path, '?')) {
        Send(StrRef(kWildcards));
        return;
    }
    StrBuf textPath(request->path);
    if (StrPtr *rev1 = request->query.GetVar("rev1"))
        textPath << "#" << *rev1;
    q9wPrintPane pane(this, request);
    request->AddArg(StrRef("-q"));
    request->AddArg(textPath);
    request->CommandRunner("print", 0, nullptr, &pane);
    request->EndCommand();
}

// --- the shared layout ---

q9wTextPane::q9wTextPane(q9wView *v, q9wRequest *r) : q9wPane(v, r)
{
    showLineNumbers = StateIs(r, "lno", "y");
}

void q9wTextPane::LinePrefix(q9wHtml &h)
{
    if (customViewOnly)
        return;
    ReadyPrefix();
    h.Append(prefix, prefixLength);
}

void q9wTextPane::ReadyPrefix()
{
    if (prefixLength && prefixNumber + 1 == lineNumber && CountPrefixOn())
        prefixNumber = lineNumber;
    else if (!prefixLength || prefixNumber != lineNumber)
        MakePrefix();
}

void q9wTextPane::MakePrefix()
{
    const char *n = LineDigits();
    int length = digitsLength;
    char *p = prefix;
    if (showLineNumbers) {
        // The number right-aligned in five places, a dot and a tab.
        for (int pad = 5 - length; pad > 0; --pad)
            *p++ = ' ';
        p = ByteRun::PutShort(p, n, length);
        prefixDigitEnds[0] = (int)(p - prefix);
        p = ByteRun::Put(p, ".\t<a name=\"");
        p = ByteRun::PutShort(p, n, length);
        prefixDigitEnds[1] = (int)(p - prefix);
        p = ByteRun::Put(p, "\">");
    } else {
        p = ByteRun::Put(p, "<a name=\"");
        p = ByteRun::PutShort(p, n, length);
        prefixDigitEnds[0] = (int)(p - prefix);
        p = ByteRun::Put(p, "\" title=\"ln:");
        p = ByteRun::PutShort(p, n, length);
        prefixDigitEnds[1] = (int)(p - prefix);
        p = ByteRun::Put(p, "\">");
    }
    prefixDigitCount = length;
    prefixLength = (int)(p - prefix);
    prefixNumber = lineNumber;
}

bool q9wTextPane::CountPrefixOn()
{
    // A number of more digits is made anew.
    for (int end : prefixDigitEnds)
        if (!CountDecimalUp(prefix + end - prefixDigitCount, prefixDigitCount))
            return false;
    return true;
}

// The decimal digits of lineNumber, counted on from the last line's
// digits when the number went up by one.
const char *q9wTextPane::LineDigits()
{
    char *end = lineDigits + sizeof lineDigits - 1;
    if (digitsNumber + 1 == lineNumber && digitsLength) {
        if (!CountDecimalUp(end - digitsLength, digitsLength))
            *(end - ++digitsLength) = '1';
    } else if (digitsNumber != lineNumber || !digitsLength) {
        const char *n = StrPtr::FormatInt64(lineNumber, end + 1);
        digitsLength = (int)(end - n);
    }
    digitsNumber = lineNumber;
    return end - digitsLength;
}

const char *q9wTextPane::LineNumberObject() const
{
    if (request->action == Ac::DepotTree)
        return request->folder.Text();
    if (request->action == Ac::PrintFile)
        return request->path.Text();
    return request->file.Text();
}

void q9wTextPane::WriteHeader(int withViewer)
{
    if (headerWritten)
        return;
    headerWritten = 1;
    const StrBuf &viewText = request->customViewLabel;
    const StrBuf &viewScript = request->customViewScript;
    if (withViewer && !viewText.Length() && viewScript.Length())
        customViewOnly = 1;

    q9wHtml h;
    StrBuf spacer;
    h.Tr().Td(nullptr, nullptr, columns);
    q9wURL::IconTag(spacer, "/clearpixelIcon", 10, 10, nullptr, 1, nullptr, nullptr);
    h << spacer;
    h.Br();
    q9wURL::IconTag(spacer, "/clearpixelIcon", 1, 10, nullptr, 1, nullptr, nullptr);
    h << spacer;
    h.Span("fSmaller");
    if (!customViewOnly) {
        // The page itself with line numbers turned the other way, and its
        // other query arguments.
        StrBuf target;
        q9wStateLinks(request).Url(
            target, {{"lno", showLineNumbers ? nullptr : "y"}, {"path", LineNumberObject()}},
            request->action);
        if (const char *amp = strchr(request->urlQuery.Text(), '&'))
            target << amp;
        h.Anchor(target.Text());
        h << (showLineNumbers ? "Hide line numbers" : "Show line numbers");
        h.AnchorEnd();
    }
    if (withViewer && viewText.Length()) {
        q9wStrBuf label, src;
        label.HtmlEscape(viewText, request->unicode, 0);
        src.HtmlLinkAttribute(viewScript);
        h << "<script language=\"javascript\" src=\"" << src << "\"></script>\n"
          << "&nbsp;&nbsp;&nbsp;<a href=\"";
        // The browser percent-decodes a script link before it runs it.
        StrBuf code, kept;
        code << "javascript:jsCustomView(";
        CustomViewArgs(code, request->path);
        code << ")";
        q9wHtml::KeepThroughLinkDecoding(kept, code);
        q9wStrBuf attr;
        attr.HtmlLinkAttribute(kept);
        h << attr << "\">" << label << "</a>";
    }
    h.SpanEnd();
    h.TdEnd().TrEnd();
    h.Tr().Td(nullptr, nullptr, columns);
    h.Table("0", "100%", "8", "1", "#7F7F7F");
    h.Tr(nullptr, nullptr, "#FFFFFF").Td();
    h.Table("0", nullptr, showLineNumbers ? "0" : "2", "0", "#FFFFFF");
    h.Tr().Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, "pre");
    h << "<pre name=\"code\">";
    LinePrefix(h);
    Send(h);
}

void q9wTextPane::WriteLines(const char *text, int length, int keepCr, int lastPrefix)
{
    // Escaped piece by piece between NUL bytes, which are left out, and
    // sent in slices cut after a line feed: a large text needs no buffer
    // of its own size.
    q9wStrBuf escaped;
    q9wHtml h;
    // Room for a slice (or the whole text when it is shorter) and the
    // anchors around its lines (some 30 bytes a line).
    int room = length < kSliceBytes ? length : kSliceBytes;
    escaped.Reserve(room + room / 4 + 64);
    h.Reserve(2 * room + room / 2 + 64);
    for (const char *p = text, *end = text + length; p < end;) {
        const char *nul = (const char *)memchr(p, 0, end - p);
        const char *stop = nul ? nul : end;
        StrRef piece(p, (int)(stop - p));
        int utf8 = -1;
        for (const char *s = p; s < stop;) {
            const char *cut = SliceEnd(s, stop);
            if (!WritePlainLines(h, s, cut, lastPrefix)) {
                escaped.Clear();
                AppendHtmlEscapedPart(escaped, s, cut, piece, request->unicode, 0, utf8);
                WriteEscapedLines(h, escaped.Text(), escaped.Length(), keepCr, lastPrefix);
            }
            if (h.Length() >= kSliceBytes) {
                Send(h);
                h.Clear();
                if (cutAtLimit && PageLimitReached())
                    return;
            }
            s = cut;
        }
        p = stop + 1;
    }
    Send(h);
}

bool q9wTextPane::WritePlainLines(q9wHtml &h, const char *text, const char *end, int lastPrefix)
{
    static const PlainBytes t = MakePlainBytes();
    if (pendingCr)
        return false;
    // What a piece that is not plain puts back.
    const int start = h.Length(), line = lineNumber, owed = prefixOwed;
    const unsigned char *p = (const unsigned char *)text, *e = (const unsigned char *)end;
    if (prefixOwed && p < e) {
        LinePrefix(h);
        prefixOwed = 0;
    }
    while (p < e) {
        // The run of bytes that stand as they are, and room for it and for
        // what the byte after it makes: a reference, or a line end and the
        // next line's prefix (copied as its whole buffer).
        const unsigned char *run = p;
        p = PlainRunEnd(p, e, t);
        int n = (int)(p - run);
        char *w = h.Alloc(n + (int)sizeof t.reference[0] + 5 + (int)sizeof prefix);
        CopyRun(w, run, n, e);
        w += n;
        if (p < e) {
            unsigned char c = *p++;
            if (t.length[c]) {
                memcpy(w, t.reference[c], sizeof t.reference[c]);
                w += t.length[c];
            } else if (t.lineFeed[c]) {
                if (!customViewOnly) {
                    memcpy(w, "</a>\n", 5);
                    w += 5;
                } else {
                    *w++ = '\n';
                }
                ++lineNumber;
                if (!lastPrefix && p == e) {
                    prefixOwed = 1;
                } else if (!customViewOnly) {
                    ReadyPrefix();
                    memcpy(w, prefix, sizeof prefix);
                    w += prefixLength;
                }
            } else {
                h.SetEnd(h.Text() + start);
                h.Terminate();
                lineNumber = line;
                prefixOwed = owed;
                return false;
            }
        }
        h.SetEnd(w);
    }
    h.Terminate();
    return true;
}

// The line ends of escaped text: each closes its line's anchor and opens
// the next line's (a CR LF, or a lone CR unless keepCr, ends a line too).
void q9wTextPane::WriteEscapedLines(q9wHtml &h, const char *e, int n, int keepCr, int lastPrefix)
{
    // Most texts hold no carriage return: then a line ends at its line
    // feed only, found without a second search.
    bool anyCr = n > 0 && memchr(e, '\r', (size_t)n);
    for (int i = 0; i < n; ++i) {
        char c = e[i];
        if (prefixOwed) {
            LinePrefix(h);
            prefixOwed = 0;
        }
        if (!keepCr) {
            if (pendingCr) {
                pendingCr = 0;
                if (c == '\n')
                    continue; // the LF of a CR LF split between pieces
            }
            if (c == '\r') {
                if (i + 1 < n && e[i + 1] == '\n')
                    continue;
                if (i + 1 == n)
                    pendingCr = 1;
                c = '\n';
            }
        }
        if (c != '\n') {
            // The rest of the line up to its end goes at once.
            int j = LineEnd(e, i + 1, n, anyCr);
            h.Append(e + i, j - i);
            i = j - 1;
            continue;
        }
        if (!customViewOnly)
            h.Append("</a>\n", 5);
        else
            h.Append("\n", 1);
        ++lineNumber;
        if (lastPrefix || i + 1 < n)
            LinePrefix(h);
        else
            prefixOwed = 1;
    }
}

void q9wTextPane::WriteEnd(const char *comment)
{
    q9wHtml h;
    if (headerWritten) {
        if (!customViewOnly)
            h << "</a><a name=\"end\"></a>";
        h << "</pre>";
        if (customViewOnly) {
            q9wStrBuf src;
            src.HtmlLinkAttribute(request->customViewScript);
            StrBuf args;
            CustomViewArgs(args, request->path);
            h << "<script language=\"javascript\" src=\"" << src << "\"></script>\n"
              << "<script language=\"javascript\">jsCustomView(" << args << ")</script>\n";
        }
        h.TdEnd().TrEnd().TableEnd();
        h.TdEnd().TrEnd().TableEnd();
        h.TdEnd().TrEnd();
    } else {
        h.Tr().Td(nullptr, nullptr, columns) << kEmpty;
        h.TdEnd().TrEnd();
    }
    h.Comment(comment);
    Send(h);
}

// --- print ---

q9wPrintPane::q9wPrintPane(q9wView *v, q9wRequest *r) : q9wTextPane(v, r) {}

void q9wPrintPane::BeginPane()
{
    q9wHtml h;
    h.Comment("BEGIN PRINT PANE");
    Send(h);
}

void q9wPrintPane::OutputText(const char *data, int length)
{
    BeginOnce();
    if (length > 0)
        WriteText(data, length);
}

void q9wPrintPane::TextOutput(const char *text) { WriteText(text, (int)strlen(text)); }

void q9wPrintPane::BinaryOutput(const char *data, int length)
{
    const char *nul = (const char *)memchr(data, 0, length);
    WriteText(data, nul ? (int)(nul - data) : length);
}

void q9wPrintPane::WriteText(const char *text, int length)
{
    WriteHeader(1);
    if (PageLimitReached())
        return;
    WriteLines(text, length, 0, 1);
}

void q9wPrintPane::EndPane() { WriteEnd("END PRINT PANE"); }

// --- the workspace file ---

q9wReadLocalPane::q9wReadLocalPane(q9wView *v, q9wRequest *r) : q9wTextPane(v, r)
{
    // The whole text is written at once: the limit cuts it between slices.
    cutAtLimit = 1;
}

void q9wReadLocalPane::BeginPane()
{
    q9wHtml h;
    h.Comment("BEGIN READ LOCAL PANE");
    Send(h);
}

void q9wReadLocalPane::StatRecord(StrBufDict *record)
{
    StrPtr *clientFile = record->GetVar("clientFile");
    if (!clientFile)
        return;
    StrPtr *headType = record->GetVar("headType");
    ReadLocal(*clientFile, headType ? headType->Text() : nullptr);
}

void q9wReadLocalPane::HandleError(Error *e)
{
    BeginOnce();
    StrBuf text;
    e->Fmt(&text);
    const StrBuf &root = request->clientRoot;
    const StrBuf &path = request->path;
    // A workspace file the depot does not know: read it by its own path.
    if (strstr(text.Text(), " - no such file(s).") && root.Length() &&
        !strncmp(path.Text(), root.Text(), root.Length()) && !strstr(path.Text(), "..") &&
        path.Text()[root.Length()] == '/') {
        ReadLocal(path, nullptr);
        return;
    }
    ReportError(e, 0);
}

void q9wReadLocalPane::ReadLocal(const StrPtr &localPath, const char *headType)
{
    q9wWorkspacePath::Verdict verdict =
        q9wWorkspacePath::Judge(request, request->clientRoot, localPath);
    if (verdict != q9wWorkspacePath::Inside) {
        refused = 1;
        if (verdict == q9wWorkspacePath::ThroughLink)
            ErrorBox("A Symlink may not be viewed by a remote browser.", 1);
        return;
    }
    // The class the in-browser edit reads the file with.
    std::unique_ptr<CharSetCvt> cvt;
    std::unique_ptr<FileSys> file(q9wLocalFile::EditClass(request, headType, localPath, cvt));
    // What the page can show and no more: its limit's worth of the file
    // (a file of any size, even one past what a text holds), then the
    // warning when the file goes on.
    const int most = request->pageLimit < kMostRead ? request->pageLimit : kMostRead;
    Error e;
    StrBuf text;
    bool more = false;
    file->Open(OpenRead, &e);
    if (!e.Test()) {
        more = ReadAtMost(file.get(), most, text, &e);
        Error closeError;
        file->Close(&closeError);
    }
    file.reset();
    if (e.Test() || !text.Length())
        return;
    WriteHeader(0);
    if (PageLimitReached())
        return;
    WriteLines(text.Text(), text.Length(), 1, 0);
    if (more)
        WarnPageLimit();
}

void q9wReadLocalPane::EndPane() { WriteEnd("END READ LOCAL PANE"); }
