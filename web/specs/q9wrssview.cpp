#include "web/specs/q9wrssview.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "client/clientapi.h"
#include "support/datetime.h"
#include "support/error.h"
#include "sys/charset/charsetvalid.h"
#include "sys/enviro.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/framework/treepath.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"
#include "web/specs/changeshelper.h"

namespace {

// Writes the page-limit warning of a feed as its item.
class FeedLimitNotice : public q9wPane {
  public:
    FeedLimitNotice(q9wView *v, q9wRequest *r) : q9wPane(v, r) {}
    void ErrorBox(const char *text, int) override
    {
        StrBuf out;
        q9wRSSView::NoticeItem(text, out);
        Send(out);
    }
};

const int kDefaultCount = 125;
// The most file lines of one item's description.
const int kMaxFiles = 101;

const StrPtr *Arg(StrBufDict &dict, const char *name) { return dict.GetVar(name); }

// A code point that XML 1.0 can carry.
bool XmlChar(int c)
{
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r';
    if (c == 0x7F)
        return false;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF;
}

// text without what XML cannot carry; multibyte sequences are kept whole.
// With utf8 (a unicode server's feed, which is written in UTF-8) a byte
// above ASCII that begins no well-formed UTF-8 character is left out too.
void XmlClean(const StrPtr &text, StrBuf &out, int utf8)
{
    const char *p = text.Text();
    const char *end = p + text.Length();
    while (p < end && *p) {
        // A run of printable ASCII, tabs and line ends is taken whole.
        const char *run = p;
        while (p < end && (((unsigned char)*p >= 0x20 && (unsigned char)*p < 0x7F) || *p == '\t' ||
                           *p == '\n' || *p == '\r'))
            ++p;
        if (p > run) {
            out.Append(run, (int)(p - run));
            continue;
        }
        const char *start = p;
        int c = DecodeUtf8Char(&p);
        ++p;
        if (utf8 && (unsigned char)*start >= 0x80) {
            CharSetUTF8Valid check;
            if (check.Valid(start, (int)(p - start), nullptr) != 1)
                continue;
        }
        if (XmlChar(c))
            out.Append(start, (int)(p - start));
    }
}

// The whole text (no NUL before its end) is printable ASCII, tabs and
// line ends: XmlClean keeps every byte of it.
bool PlainText(const StrPtr &text)
{
    const unsigned char *p = (const unsigned char *)text.Text();
    const unsigned char *end = p + text.Length();
    for (; p < end; ++p)
        if ((*p < 0x20 || *p >= 0x7F) && *p != '\t' && *p != '\n' && *p != '\r')
            return false;
    return true;
}

// The short description of a changelist: trailing blanks, line ends and
// control bytes dropped, the first character kept.
void ShortDescription(const StrPtr *desc, StrBuf &out)
{
    if (!desc)
        return;
    int n = desc->Length();
    while (n > 1 && (unsigned char)desc->Text()[n - 1] <= ' ')
        --n;
    q9wRSSView::FeedText(out, StrRef(desc->Text(), n));
}

void Bold(StrBuf &html, const char *label) { html << "<b>" << label << "</b>"; }

} // namespace

const char q9wRSSView::kGenerator[] = "Q9Web/FREEBSD70X86/2012.1/538104 (2013/03/19)";

q9wRSSView::q9wRSSView(q9wRequest *r) : q9wView(r) {}

// --- shared writers ---------------------------------------------------------

void q9wRSSView::FeedText(StrBuf &out, const StrPtr &text, int links, int keepHigh)
{
    // A text of printable ASCII, tabs and line ends alone is clean as it is.
    if (PlainText(text)) {
        if (!links) {
            AppendHtmlEscaped(out, text, keepHigh, 0);
            return;
        }
        q9wStrBuf escaped;
        escaped.HtmlEscapeLinks(text, keepHigh);
        out << escaped;
        return;
    }
    StrBuf clean;
    XmlClean(text, clean, keepHigh);
    // Bytes left out can join the bytes around them into a character of
    // their own; a text that is UTF-8 now is escaped by its characters, so
    // those are cleaned too. Leaving out whole characters joins no others,
    // and a text that lost nothing is clean already.
    CharSetUTF8Valid check;
    if (!keepHigh && clean.Length() != text.Length() &&
        check.Valid(clean.Text(), clean.Length(), nullptr) == 1) {
        StrBuf again;
        XmlClean(clean, again, 0);
        clean.Set(again);
    }
    if (!links) {
        AppendHtmlEscaped(out, clean, keepHigh, 0);
        return;
    }
    q9wStrBuf escaped;
    escaped.HtmlEscapeLinks(clean, keepHigh);
    out << escaped;
}

void q9wRSSView::FeedStart(q9wRequest *request, const StrPtr &title, StrBuf &out)
{
    q9wHtml head;
    head.StatusLine(200).ServerHeader();
    head.ContentType("application/rss+xml", 1, request->unicode ? "utf-8" : nullptr);
    out << head;
    out << "<?xml version=\"1.0\" encoding=\"" << (request->unicode ? "UTF-8" : "ISO-8859-1")
        << "\"?>\n";
    out << "<rss version=\"2.0\">\n";
    out << "    <channel>\n";
    out << "        <title>";
    FeedText(out, title);
    out << "</title>\n";
}

void q9wRSSView::ChannelEnd(const StrPtr &link, const char *description, StrBuf &out)
{
    out << "        <link>" << link << "</link>\n";
    out << "        <description>" << description << "</description>\n";
    out << "        <generator>" << kGenerator << "</generator>\n";
}

void q9wRSSView::AbsoluteLink(q9wRequest *request, const StrPtr &link, StrBuf &out)
{
    StrBuf whole(request->https ? "https://" : "http://");
    whole << request->host << link;
    LinkText(out, whole);
}

void q9wRSSView::LinkText(StrBuf &out, const StrPtr &link)
{
    q9wStrBuf escaped;
    escaped.EscapeBlanks(link);
    FeedText(out, escaped);
}

void q9wRSSView::FeedDate(int64_t t, StrBuf &out) { q9wHtml::CookieDate(t, out); }

int64_t q9wRSSView::TimeOf(const StrPtr *text)
{
    if (!text || !text->Length())
        return 0;
    DateTime t;
    Error e;
    t.Set(text->Text(), &e);
    return e.Test() ? 0 : t.Value();
}

void q9wRSSView::NoticeItem(const char *html, StrBuf &out)
{
    StrBuf words;
    int inTag = 0;
    for (const char *p = html; *p; ++p) {
        if (*p == '<')
            inTag = 1;
        else if (*p == '>')
            inTag = 0;
        else if (!inTag)
            words.Append(p, 1);
    }
    ErrorItem(words.Text(), out);
}

void q9wRSSView::ErrorItem(const char *text, StrBuf &out)
{
    StrBuf line(text);
    int n = line.Length();
    while (n > 0 && (unsigned char)line.Text()[n - 1] <= ' ')
        --n;
    line.TruncateTo(n);
    out << "            <item>\n";
    out << "                <title>Error: ";
    FeedText(out, line);
    out << "</title>\n";
    out << "                <description>";
    FeedText(out, line);
    out << "</description>\n";
    out << "            </item>\n";
}

int q9wRSSView::FeedCount(const StrPtr *text)
{
    if (!text || !text->Length())
        return -1;
    int64_t n = 0;
    for (const char *p = text->Text(); *p; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
        if (n <= kMaxItems)
            n = n * 10 + (*p - '0');
    }
    if (n < 1)
        return 1;
    return n > kMaxItems ? kMaxItems : (int)n;
}

// --- the changes feed -------------------------------------------------------

void q9wRSSView::Display()
{
    StrBufDict &q = request->query;
    const StrPtr *rev1 = Arg(q, "rev1"), *rev2 = Arg(q, "rev2");
    const StrPtr *sr = Arg(q, "sr"), *sr2 = Arg(q, "sr2");
    if (!sr)
        sr = Arg(request->state, "sr");
    const StrPtr *fl = Arg(q, "fl"), *u = Arg(q, "u"), *cl = Arg(q, "cl");
    const StrPtr *pat = Arg(request->state, "pat");

    int filters = (u || cl) && q9wPasswdTestPane::ServerLevel(this, request) >= 12;

    int n = FeedCount(Arg(q, "mx"));
    StrBuf count;
    count << (n < 0 ? kDefaultCount : n);

    StrBuf path(Arg(q, "al") ? StrRef("//") : StrRef(request->path));
    if (!pat) {
        StrBuf object(path);
        TreePath(object, path);
    } else {
        if (Arg(request->state, "is") && strncmp(pat->Text(), "...", 3))
            path << ".../";
        if (!strncmp(pat->Text(), "//", 2) && path == "//")
            path.Clear();
        path << *pat;
    }
    AddRevision(path, rev1, rev2, sr, sr2);

    StrBuf title(path);
    title << " - (Last " << count << " Changes";
    if (filters) {
        if (u && cl)
            title << " for " << *u << "@" << *cl;
        else if (cl)
            title << " using client '" << *cl << "'";
        else
            title << " for " << *u;
    }
    title << ")";

    ChangesHelper changes(request->api, path, count.Atoi(), filters ? u : nullptr,
                          filters ? cl : nullptr);
    // Integrated changelists as on the list page: never for a browser
    // that -s h keeps them from.
    const char *flag = fl && *fl == "-i" && !request->BranchHistoryHidden() ? "-i" : nullptr;
    WriteChangesFeed(&changes, pat ? pat->Text() : nullptr, count.Text(), flag, title.Text());
}

void q9wRSSView::WriteChangesFeed(ChangesHelper *changes, const char *pattern, const char *max,
                                  const char *describeFlag, const char *title,
                                  q9wFeedFilter *filter)
{
    StrBuf out, link;
    FeedStart(request, StrRef(title), out);
    ChannelLink(pattern, max, link);
    ChannelEnd(link, "Quorvant Submitted Changelists", out);
    Send(out);

    // The paths as the helper cuts them, however the URL wrote the bar.
    int several = changes->SeveralPaths();
    std::vector<int> order;
    ItemOrder(changes, several, order);
    int first = 1;
    for (int i : order) {
        StrBufDict *record = changes->GetItem((unsigned)i);
        if (filter && !filter->Listed(record))
            continue;
        // Past the limit no more items are written (nor their changelists
        // described): the feed ends with the page's warning.
        if (request->PageLimitReached()) {
            FeedLimitNotice(this, request).WarnPageLimit();
            break;
        }
        WriteItem(record, describeFlag, first);
        first = 0;
    }
    Send(StrRef("    </channel>\n</rss>\n"));
}

void q9wRSSView::ChannelLink(const char *pattern, const char *max, StrBuf &out)
{
    // A feed's addresses are all ASCII.
    const int keepHigh = 0;
    StrBuf url;
    if (pattern) {
        StrBuf a, b, c;
        request->StateURL(a, nullptr, "cd", "//");
        request->StateURL(b, a.Text(), "md", "c");
        request->StateURL(c, b.Text(), "pat", pattern);
        q9wURL::MakeURL(url, c.Text(), Ac::ViewSubmittedChangelists, &request->query, keepHigh);
    } else {
        q9wURL::MakeURL(url, request->baseUrl.Text(), Ac::ViewSubmittedChangelists, &request->query,
                        keepHigh);
    }
    if (max && *max && !request->query.GetVar("mx"))
        url << "&mx=" << max;
    if (pattern) {
        AbsoluteLink(request, url, out);
    } else {
        // The base address carries the scheme and host already.
        LinkText(out, url);
    }
}

void q9wRSSView::ItemOrder(ChangesHelper *changes, int severalPaths, std::vector<int> &order)
{
    int n = changes->Count();
    for (int i = 0; i < n; ++i)
        order.push_back(i);
    if (!severalPaths)
        return;
    std::vector<int64_t> times((size_t)n);
    for (int i = 0; i < n; ++i)
        times[(size_t)i] = TimeOf(changes->GetItem((unsigned)i)->GetVar("time"));
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return times[(size_t)a] > times[(size_t)b]; });
    // Every changelist once, whichever of the paths found it.
    std::set<int64_t> seen;
    std::vector<int> kept;
    for (int i : order)
        if (seen.insert(changes->ChangeAt((unsigned)i)).second)
            kept.push_back(i);
    order.swap(kept);
}

void q9wRSSView::WriteItem(StrBufDict *record, const char *describeFlag, int first)
{
    const StrPtr *change = record->GetVar("change");
    StrBuf &number = itemNumber, &date = itemDate, &out = itemOut, &object = itemObject,
           &url = itemUrl;
    number.Clear();
    int64_t value = ChangesHelper::ChangeOf(change);
    number << (value < 0 ? 0 : value);
    date.Clear();
    FeedDate(TimeOf(record->GetVar("time")), date);

    out.Clear();
    if (first)
        out << "        <lastBuildDate>" << date << " GMT</lastBuildDate>\n";
    out << "            <item>\n";
    out << "                <title>Change - " << number << ": ";
    ShortDescription(record->GetVar("desc"), out);
    out << "</title>\n";
    out << "                <pubDate>" << date << " GMT</pubDate>\n";

    // The items' links carry the page cache and no pattern: set in the
    // state at the first item, which stays so, and read into the link of
    // no object once (with the page cache it has no cache token).
    if (!itemLinkMade) {
        request->SetStateArg("pgc", "y");
        request->SetStateArg("pat", nullptr);
        request->StateLink(itemLink, nullptr, "path", nullptr);
        itemLinkMade = 1;
    }
    object.Set(itemLink);
    object << number;
    q9wURL::MakeURL(url, object.Text(), Ac::ViewChangelist, nullptr, 0);
    out << "                <link>";
    itemLinks.Write(request, url, out);
    out << "</link>\n";

    out << "                <author>";
    // Read again for every item, from the environment alone.
    Enviro environment;
    if (const char *author = environment.Get("Q9WEBRSSAUTHOR")) {
        FeedText(out, StrRef(author));
    } else {
        const StrPtr *user = record->GetVar("user"), *client = record->GetVar("client");
        FeedText(out, user ? *user : StrRef::Null());
        out << "@";
        FeedText(out, client ? *client : StrRef::Null());
        out << ".eml";
    }
    out << "</author>\n";
    out << "                <description>";
    Send(out);

    if (describeFlag)
        request->AddArg(StrRef(describeFlag));
    request->AddArg(StrRef("-s"));
    request->AddArg(number);
    {
        q9wRSSChangeDetailPane pane(this, request, detailTexts);
        pane.fileLinkBase = &fileLinkBase;
        if (!fileLinkState)
            fileLinkState.reset(new q9wLinkState(request));
        pane.fileLinkState = fileLinkState.get();
        request->CommandRunner("describe", 0, nullptr, &pane);
        request->EndCommand();
    }
    Send(StrRef("                </description>\n            </item>\n"));
}

void q9wFeedLinks::Write(q9wRequest *request, const StrPtr &url, StrBuf &out)
{
    if (!made) {
        StrBuf whole(request->https ? "https://" : "http://");
        whole << request->host;
        plain = PlainText(whole);
        if (plain)
            q9wRSSView::FeedText(host, whole);
        made = 1;
    }
    if (!plain || !PlainText(url)) {
        q9wRSSView::AbsoluteLink(request, url, out);
        return;
    }
    out << host;
    q9wRSSView::LinkText(out, url);
}

// --- the item description ---------------------------------------------------

q9wRSSChangeDetailPane::q9wRSSChangeDetailPane(q9wView *v, q9wRequest *r,
                                               q9wFeedDetailTexts &t)
    : q9wPane(v, r), texts(t)
{
}

void q9wRSSChangeDetailPane::OutputFstatInfo(StrDict *record)
{
    if (record->GetVar("specdef")) {
        q9wPane::OutputFstatInfo(record);
        return;
    }
    Describe(*record);
}

void q9wRSSChangeDetailPane::StatRecord(StrBufDict *record) { Describe(*record); }

void q9wRSSChangeDetailPane::Describe(StrDict &record)
{
    StrBuf &out = texts.out;
    out.Clear();
    if (!PlainDescription(record, out)) {
        q9wStrBuf html;
        WholeHtml(record, html);
        // Room for the escaped text at once: its markup grows by a fifth
        // or so.
        out.Reserve(html.Length() + html.Length() / 4);
        q9wRSSView::FeedText(out, html);
    }
    Send(out);
}

namespace {

// What a byte of printable ASCII, a tab or a line end becomes in an item's
// description: first in the description's HTML (kept as it is, or written
// by HtmlEscape, or by HtmlEscapeLinks in a text without links), then
// through FeedText. Both escape such a byte alone, whatever stands around
// it, and FeedText's form of a text of these bytes only is its bytes'
// forms one after another. Any other byte has no entry (length 0).
struct FeedBytes {
    struct Entry {
        unsigned char length;
        char text[15];
    };
    Entry entries[256] = {};
};

bool AppendThrough(StrBuf &out, const char *text, int n, const FeedBytes &t);

enum HtmlKind { kAsHtml, kAsText, kAsLinkedText };


// The feed form of each byte of HTML (kAsHtml), and from it the others:
// the bytes an escaper writes for a byte are printable ASCII, and the
// feed form of their text is their own forms one after another. Each is
// parted from one text of all the bytes; a table that does not part so
// stays empty, and texts are then written through their HTML.
void MakeFeedBytes(FeedBytes tables[3])
{
    char bytes[0x80];
    int n = 0;
    for (int c = 1; c < 0x7f; ++c)
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
            bytes[n++] = (char)c;
    // Ended by a NUL too: HtmlEscapeLinks reads up to it.
    bytes[n] = 0;
    StrRef all(bytes, n);
    auto keepIn = [](FeedBytes &t, unsigned char c, const char *text, int length) {
        if (length < 1 || length > (int)sizeof t.entries[c].text)
            return false;
        t.entries[c].length = (unsigned char)length;
        memcpy(t.entries[c].text, text, (size_t)length);
        return true;
    };
    FeedBytes &html = tables[kAsHtml];
    StrBuf feed;
    q9wRSSView::FeedText(feed, all);
    if (!PartEscaped(bytes, n, feed, [&](unsigned char c, const char *text, int length) {
            return keepIn(html, c, text, length);
        })) {
        html = FeedBytes();
        return;
    }
    StrBuf made;
    for (HtmlKind kind : {kAsText, kAsLinkedText}) {
        q9wStrBuf escaped;
        if (kind == kAsText)
            escaped.HtmlEscape(all, 0, 0);
        else
            escaped.HtmlEscapeLinks(all, 0);
        FeedBytes &t = tables[kind];
        if (!PartEscaped(bytes, n, escaped, [&](unsigned char c, const char *text, int length) {
                made.Clear();
                return AppendThrough(made, text, length, html) &&
                       keepIn(t, c, made.Text(), made.Length());
            }))
            t = FeedBytes();
    }
}

// Appends the n bytes of text through the table; false, with out as it
// was, at a byte that has no entry.
bool AppendThrough(StrBuf &out, const char *text, int n, const FeedBytes &t)
{
    const int kEntry = (int)sizeof t.entries[0].text;
    if (n > (1 << 24))
        return false;
    int start = out.Length();
    char *w = out.Alloc(n * kEntry);
    for (const unsigned char *p = (const unsigned char *)text, *end = p + n; p < end; ++p) {
        const FeedBytes::Entry &e = t.entries[*p];
        if (e.length == 1) {
            *w++ = e.text[0];
            continue;
        }
        if (!e.length) {
            out.SetEnd(out.Text() + start);
            out.Terminate();
            return false;
        }
        memcpy(w, e.text, sizeof e.text);
        w += e.length;
    }
    out.SetEnd(w);
    out.Terminate();
    return true;
}

bool AppendThrough(StrBuf &out, const StrPtr &text, const FeedBytes &t)
{
    return AppendThrough(out, text.Text(), text.Length(), t);
}

// Whether HtmlEscapeLinks could find a link in the text: "http:" or
// "https:" in any case.
bool MayHoldLink(const StrPtr &text)
{
    const char *p = text.Text(), *end = p + text.Length();
    for (; end - p >= 5; ++p)
        if ((*p | 0x20) == 'h' && (p[1] | 0x20) == 't' && (p[2] | 0x20) == 't' &&
            (p[3] | 0x20) == 'p')
            return true;
    return false;
}

// The fixed markup of a description in its feed form, made once.
struct DescriptionMarkup {
    StrBuf date, client, user, desc, files, tooMany, linkStart, linkEnd, nameEnd, blank, lineEnd;
};

const DescriptionMarkup &Markup()
{
    static const DescriptionMarkup m = [] {
        DescriptionMarkup made;
        auto feed = q9wFeedForm::Markup;
        feed(made.date, "<b>Date: </b>");
        feed(made.client, "<br>\n<b>Client: </b>");
        feed(made.user, "<br>\n<b>User: </b>");
        feed(made.desc, "<br>\n<b>Description:</b><blockquote><pre>\n");
        feed(made.files, "</pre>\n</blockquote><b>Affected files:</b><br>\n");
        feed(made.tooMany,
             "<b>There are more than 100 files. Look in the browser to retrieve them all.</b>"
             "<br>\n");
        feed(made.linkStart, "<a href=\"");
        feed(made.linkEnd, "\">");
        feed(made.nameEnd, "</a>#");
        feed(made.blank, " ");
        feed(made.lineEnd, "<br>\n");
        return made;
    }();
    return m;
}

const FeedBytes &Tables(HtmlKind kind)
{
    // Zero from the start, filled at the first use.
    static FeedBytes tables[3];
    static const bool made = (MakeFeedBytes(tables), true);
    (void)made;
    return tables[kind];
}

} // namespace

bool q9wFeedForm::Html(StrBuf &out, const StrPtr &html)
{
    return AppendThrough(out, html, Tables(kAsHtml));
}

bool q9wFeedForm::Text(StrBuf &out, const StrPtr &text)
{
    return AppendThrough(out, text, Tables(kAsText));
}

bool q9wFeedForm::LinkedText(StrBuf &out, const StrPtr &text, int keepHigh, q9wStrBuf &html)
{
    if (!MayHoldLink(text))
        return AppendThrough(out, text, Tables(kAsLinkedText));
    html.Clear();
    html.HtmlEscapeLinks(text, keepHigh);
    return Html(out, html);
}

void q9wFeedForm::Markup(StrBuf &out, const char *html) { q9wRSSView::FeedText(out, StrRef(html)); }

bool q9wRSSChangeDetailPane::PlainDescription(StrDict &record, StrBuf &out)
{
    const DescriptionMarkup &m = Markup();
    q9wStrBuf &piece = texts.piece;
    int start = out.Length();
    auto cut = [&] {
        out.SetEnd(out.Text() + start);
        out.Terminate();
        return false;
    };
    auto text = [&](const StrPtr *value) { return !value || q9wFeedForm::Text(out, *value); };

    out << m.date;
    if (const StrPtr *time = record.GetVar("time")) {
        piece.Clear();
        AppendTemplateTime(piece, *time, "*Y/*m/*d *H:*M");
        if (!q9wFeedForm::Html(out, piece))
            return cut();
    }
    out << m.client;
    if (!text(record.GetVar("client")))
        return cut();
    out << m.user;
    if (!text(record.GetVar("user")))
        return cut();
    out << m.desc;
    if (const StrPtr *desc = record.GetVar("desc")) {
        if (!q9wFeedForm::LinkedText(out, *desc, request->unicode, texts.html))
            return cut();
    }
    out << m.files;
    const StrRef depotFile("depotFile");
    if (record.GetVar(depotFile, kMaxFiles))
        out << m.tooMany;
    const StrPtr *file;
    for (int i = 0; i < kMaxFiles && (file = record.GetVar(depotFile, i)); ++i) {
        out << m.linkStart;
        piece.Clear();
        AppendHtmlLinkAttribute(piece, FileURL(*file));
        if (!q9wFeedForm::Html(out, piece))
            return cut();
        out << m.linkEnd;
        if (!text(file))
            return cut();
        out << m.nameEnd;
        if (!text(record.GetVar(StrRef("rev"), i)))
            return cut();
        out << m.blank;
        if (!text(record.GetVar(StrRef("action"), i)))
            return cut();
        out << m.lineEnd;
    }
    return true;
}

void q9wRSSChangeDetailPane::WholeHtml(StrDict &record, q9wStrBuf &html)
{
    int keepHigh = request->unicode;
    Bold(html, "Date: ");
    html.ExpandTemplate(StrRef("%time@*Y/*m/*d *H:*M%"), &record, keepHigh, 0);
    html << "<br>\n";
    Bold(html, "Client: ");
    html.ExpandTemplate(StrRef("%client%"), &record, keepHigh, 0);
    html << "<br>\n";
    Bold(html, "User: ");
    html.ExpandTemplate(StrRef("%user%"), &record, keepHigh, 0);
    html << "<br>\n";
    Bold(html, "Description:");
    html << "<blockquote><pre>\n";
    if (const StrPtr *desc = record.GetVar("desc"))
        html.HtmlEscapeLinks(*desc, keepHigh);
    html << "</pre>\n</blockquote>";
    Bold(html, "Affected files:");
    html << "<br>\n";
    if (record.GetVar(StrRef("depotFile"), kMaxFiles)) {
        Bold(html, "There are more than 100 files. Look in the browser to retrieve them all.");
        html << "<br>\n";
    }
    for (int i = 0; i < kMaxFiles && record.GetVar(StrRef("depotFile"), i); ++i)
        FileLine(record, i, html);
}

const StrBuf &q9wRSSChangeDetailPane::FileURL(const StrPtr &file)
{
    // The state without a pattern, in depot mode from the depot root: the
    // same for every file.
    StrBuf own;
    StrBuf &object = texts.object, &url = texts.url;
    StrBuf &d = fileLinkBase ? *fileLinkBase : own;
    if (!d.Length()) {
        StrBuf a, b, c;
        request->StateLink(a, nullptr, "pat", nullptr);
        request->StateLink(b, a.Text(), "md", "d");
        request->StateLink(c, b.Text(), "cd", "//");
        request->StateLink(d, c.Text(), "wr", nullptr);
    }
    if (fileLinkState)
        fileLinkState->Link(object, d, "path", file.Text());
    else
        request->StateLink(object, d.Text(), "path", file.Text());
    q9wURL::MakeURL(url, object.Text(), Ac::RevisionHistory, nullptr, request->unicode);
    return url;
}

void q9wRSSChangeDetailPane::FileLine(StrDict &record, int i, q9wStrBuf &html)
{
    int keepHigh = request->unicode;
    const StrPtr *file = record.GetVar(StrRef("depotFile"), i);
    html << "<a href=\"";
    AppendHtmlLinkAttribute(html, FileURL(*file));
    html << "\">";
    AppendHtmlEscaped(html, *file, keepHigh, 0);
    html << "</a>#";
    if (const StrPtr *rev = record.GetVar(StrRef("rev"), i))
        html.HtmlEscape(*rev, keepHigh, 0);
    html << " ";
    if (const StrPtr *action = record.GetVar(StrRef("action"), i))
        html.HtmlEscape(*action, keepHigh, 0);
    html << "<br>\n";
}

void q9wRSSChangeDetailPane::HandleError(Error *e)
{
    StrBuf text;
    e->Fmt(&text, EF_NEWLINE);
    ErrorBox(text.Text(), 1);
}

void q9wRSSChangeDetailPane::ErrorBox(const char *text, int)
{
    StrBuf out;
    q9wRSSView::FeedText(out, StrRef(text));
    Send(out);
}

void q9wRSSChangeDetailPane::InfoLine(const char *, int) {}

void q9wRSSChangeDetailPane::TextOutput(const char *) {}
