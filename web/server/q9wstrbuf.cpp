#include "web/server/q9wstrbuf.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <vector>

#include "support/strdict.h"
#include "support/strtools.h"
#include "sys/charset/charsetapi.h"
#include "sys/charset/charsetcvtsimple.h"
#include "sys/charset/charsetvalid.h"

namespace {

const char kUpperHex[] = "0123456789ABCDEF";
const char kLowerHex[] = "0123456789abcdef";

// What a browser changes or reads otherwise wherever it stands in an
// address: the blank (which also ends a link for tools that find links in
// text), the double quote, "<", ">", the backslash (a "/" in a path), "^",
// "`", "{", "|" and "}". Every writer of an address or a link escapes
// them, as it escapes control bytes, 0x7F and high bytes (unless a page
// keeps these for a unicode server), so that every address q9web writes is
// in one form.
constexpr char kBrowserChanged[] = " \"<>\\^`{|}";
// The bytes each encoder of a link or an address escapes besides those.
// A query value: every separator of a link, and "%". A path or a whole
// link: ";", "%", "~", "[" and "]", leaving "/", "?", ":", "@", "=", "&",
// "#" and "'" to the link's own parts. An address sent to a browser: "'"
// (which a browser escapes in a query) and "#" (which would cut it
// short), leaving "%" to the escapes it holds already.
constexpr char kQueryOwn[] = ";/?:@=&'#%~[]";
constexpr char kPathOwn[] = ";%~[]";
constexpr char kAddressOwn[] = "'#";
// The escaped set of the encoders of values inside an address, besides
// control bytes and 0x7F.
constexpr char kStateEscaped[] = "%&=@?#";
constexpr char kObjectPathEscaped[] = "%?#";

// The text up to its first NUL with the bytes of `chars` (and nothing
// else) as upper-case percent escapes.
void AppendEscaped(StrBuf &out, const StrPtr &text, const char *chars)
{
    if (!strpbrk(text.Text(), chars)) {
        out.Append(text.Text());
        return;
    }
    StrBuf escaped;
    StrTools::PercentEncode(StrRef(text.Text(), (int)strlen(text.Text())), &escaped, chars);
    out.Append(escaped);
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A control byte that a page never shows: every one but tab and the line
// ends. HTML text and attributes leave them out.
bool IsHiddenControl(unsigned char c)
{
    return IsControl(c) && c != '\t' && c != '\n' && c != '\r';
}

void AppendPercent(StrBuf &out, unsigned char c, const char *hex)
{
    char escape[3] = {'%', hex[c >> 4], hex[c & 15]};
    out.Append(escape, 3);
}

// The percent encoders: the bytes of their sets, control bytes and 0x7F
// as upper-case escapes; high bytes as lower-case ones unless keepHigh.
// Each encoder's choice for every byte is a table made at compile time: 0
// copies the byte, 1 writes an upper-case escape, 2 a lower-case one.
struct PercentTable {
    unsigned char action[256];
};

// The end of the run at q of bytes that stops(byte) lets through, four
// bytes a step: stops must stop at the NUL.
template <class Stops> const unsigned char *RunEnd(const unsigned char *q, Stops stops)
{
    for (;; q += 4) {
        if (stops(q[0]))
            return q;
        if (stops(q[1]))
            return q + 1;
        if (stops(q[2]))
            return q + 2;
        if (stops(q[3]))
            return q + 3;
    }
}

// The table of the bytes of set and of also.
constexpr PercentTable MakePercentTable(const char *set, bool keepHigh, const char *also = "")
{
    PercentTable t{};
    for (int c = 0; c < 0x20; ++c)
        t.action[c] = 1;
    t.action[0x7f] = 1;
    if (!keepHigh)
        for (int c = 0x80; c < 256; ++c)
            t.action[c] = 2;
    for (const char *c = set; *c; ++c)
        t.action[(unsigned char)*c] = 1;
    for (const char *c = also; *c; ++c)
        t.action[(unsigned char)*c] = 1;
    return t;
}

// An encoder of a link or an address: what a browser changes, and the
// encoder's own bytes.
constexpr PercentTable LinkTable(const char *own, bool keepHigh)
{
    return MakePercentTable(kBrowserChanged, keepHigh, own);
}

constexpr PercentTable kQueryTables[2] = {LinkTable(kQueryOwn, false),
                                          LinkTable(kQueryOwn, true)};
constexpr PercentTable kPathTables[2] = {LinkTable(kPathOwn, false),
                                         LinkTable(kPathOwn, true)};
constexpr PercentTable kAddressTable = LinkTable(kAddressOwn, false);
constexpr PercentTable kStateTable = MakePercentTable(kStateEscaped, true);
constexpr PercentTable kObjectPathTable = MakePercentTable(kObjectPathEscaped, true);

// The bytes up to the first NUL, runs that need no escape copied whole.
void PercentEncode(StrBuf &out, const char *p, const PercentTable &table)
{
    for (;;) {
        const char *run = p;
        // A NUL stops the run too.
        p = (const char *)RunEnd((const unsigned char *)p,
                                 [&table](unsigned char c) { return table.action[c] != 0; });
        if (p > run)
            out.Append(run, (int)(p - run));
        unsigned char c = (unsigned char)*p;
        if (!c)
            return;
        AppendPercent(out, c, table.action[c] == 1 ? kUpperHex : kLowerHex);
        ++p;
    }
}

// Copies text, turning each "%XX" written with upper-case digits back into
// its byte when that byte is in `set` (and not NUL).
void DecodeExact(StrBuf &out, const StrPtr &text, const char *set, bool controls)
{
    const char *p = text.Text(), *end = p + strlen(p);
    while (p < end) {
        int c = end - p >= 3 && !(p[1] >= 'a' && p[1] <= 'f') && !(p[2] >= 'a' && p[2] <= 'f')
                    ? q9wStrBuf::PercentEscape(p, end)
                    : -1;
        if (c > 0 && (strchr(set, c) || (controls && IsControl((unsigned char)c)))) {
            out.Extend((char)c);
            p += 3;
        } else {
            out.Extend(*p++);
        }
    }
}

// Whether the text at p begins with prefix, ASCII letters folded.
bool FoldPrefix(const char *p, const char *prefix)
{
    for (; *prefix; ++p, ++prefix)
        if (StrPtr::Fold(*p) != *prefix)
            return false;
    return true;
}

bool ValidUtf8(const char *text, int len)
{
    CharSetUTF8Valid check;
    return check.Valid(text, len, nullptr) == 1;
}

// A byte of 0x80 or above as a numeric character reference; with utf8 the
// whole sequence at *p is consumed.
void AppendHighByte(StrBuf &out, const char **p, bool utf8)
{
    char reference[16];
    out.Append(reference, HighByteReference(p, utf8, reference));
}


// Bytes that an escaper must look at; every other byte is copied as it is,
// a run at a time.
struct ByteClass {
    bool special[256];
};

// HtmlEscape: the references, control bytes (a line feed may become a
// break, the others but tab and CR are left out), 0x7F and the high bytes.
constexpr ByteClass HtmlSpecials()
{
    ByteClass t{};
    for (const char *c = "<>&\"'/"; *c; ++c)
        t.special[(unsigned char)*c] = true;
    for (int c = 0; c < 0x20; ++c)
        t.special[c] = true;
    t.special[0x7f] = true;
    for (int c = 0x80; c < 256; ++c)
        t.special[c] = true;
    return t;
}

// HtmlAttribute: the double quote, the control bytes and the high bytes.
constexpr ByteClass AttributeSpecials()
{
    ByteClass t{};
    t.special[(unsigned char)'"'] = true;
    for (int c = 0; c < 0x20; ++c)
        t.special[c] = true;
    t.special[0x7f] = true;
    for (int c = 0x80; c < 256; ++c)
        t.special[c] = true;
    return t;
}

// JsString: control bytes, 0x7F, quotes, backslash, "<", ">", "&" and the
// high bytes (among them the lead byte of the line separators).
constexpr ByteClass JsSpecials()
{
    ByteClass t{};
    for (int c = 0; c < 0x20; ++c)
        t.special[c] = true;
    t.special[0x7f] = true;
    for (int c = 0x80; c < 256; ++c)
        t.special[c] = true;
    for (const char *c = "'\"\\<>&"; *c; ++c)
        t.special[(unsigned char)*c] = true;
    return t;
}

// HtmlLinkAttribute: those of HtmlAttribute and "&".
constexpr ByteClass LinkAttributeSpecials()
{
    ByteClass t = AttributeSpecials();
    t.special[(unsigned char)'&'] = true;
    return t;
}

constexpr ByteClass kHtmlSpecials = HtmlSpecials();
constexpr ByteClass kAttributeSpecials = AttributeSpecials();
constexpr ByteClass kLinkAttributeSpecials = LinkAttributeSpecials();
constexpr ByteClass kJsSpecials = JsSpecials();

// The length of the run at p of bytes that are not special (a NUL is
// special in every table).
size_t PlainRun(const char *p, const ByteClass &table)
{
    const unsigned char *start = (const unsigned char *)p;
    return (size_t)(RunEnd(start, [&table](unsigned char c) { return table.special[c]; }) - start);
}

// The HTML references of the characters that may not stand in text.
const char *HtmlReference(char c)
{
    switch (c) {
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '&':
        return "&amp;";
    case '"':
        return "&quot;";
    default:
        return nullptr;
    }
}

// The inside of a link written by HtmlEscapeLinks.
void AppendLinkText(StrBuf &out, const char *p, const char *end)
{
    for (; p < end; ++p) {
        const char *ref = HtmlReference(*p);
        if (ref)
            out.Append(ref);
        else if (!IsHiddenControl((unsigned char)*p))
            out.Extend(*p);
    }
}

// Writes the link that starts at p (a bare scheme, or a double quote and
// a scheme) and returns where the text goes on.
const char *AppendLink(StrBuf &out, const char *p, int prefixLen, bool quoted, int keepHigh)
{
    const char *rest = p + prefixLen, *e = rest;
    while (*e && *e != '\n' && !((unsigned char)*e >= 0x80 && !keepHigh) &&
           !(quoted ? *e == '"' : *e == ' '))
        ++e;
    const char *scheme = quoted ? p + 1 : p;
    out.Append("<a href=\"");
    AppendLinkText(out, scheme, e);
    out.Append("\">");
    const char *visibleEnd = quoted && *e == '"' ? e + 1 : e;
    AppendLinkText(out, p, visibleEnd);
    out.Append("</a>");
    return visibleEnd;
}

// The length of the link prefix at p (0 when none): "http:" or "https:",
// after a double quote when quoted.
int LinkPrefix(const char *p, bool quoted)
{
    int q = quoted ? 1 : 0;
    if (quoted && *p != '"')
        return 0;
    if (FoldPrefix(p + q, "http:"))
        return q + 5;
    if (FoldPrefix(p + q, "https:"))
        return q + 6;
    return 0;
}

// A "name@format" field: the value as seconds since 1970 in local time.
// Writes the time by a format whose conversions are all numbers; false,
// with nothing written, for any other format (see FormatNumericTime).
bool AppendNumericTime(StrBuf &out, const char *format, const char *formatEnd,
                       const struct tm &parts)
{
    char buf[256];
    int n = FormatNumericTime(format, formatEnd, parts, buf, sizeof buf);
    if (n < 0)
        return false;
    if (n > 0)
        out.Append(buf, n);
    return true;
}

} // namespace

int FormatNumericTime(const char *format, const char *formatEnd, const struct tm &parts,
                      char *buf, size_t size)
{
    size_t n = 0;
    for (const char *p = format; p < formatEnd; ++p) {
        if (n + 16 >= size)
            return -1;
        if (*p != '*') {
            buf[n++] = *p;
            continue;
        }
        if (p + 1 == formatEnd)
            break;
        int two;
        switch (*++p) {
        case '*':
            buf[n++] = '*';
            continue;
        case 'Y': {
            char digits[24];
            const char *y = StrPtr::FormatInt64((int64_t)parts.tm_year + 1900, digits + sizeof digits);
            while (*y)
                buf[n++] = *y++;
            continue;
        }
        case 'm':
            two = parts.tm_mon + 1;
            break;
        case 'd':
            two = parts.tm_mday;
            break;
        case 'H':
            two = parts.tm_hour;
            break;
        case 'M':
            two = parts.tm_min;
            break;
        case 'S':
            two = parts.tm_sec;
            break;
        default:
            return -1;
        }
        if (two < 0 || two > 99)
            return -1;
        buf[n++] = (char)('0' + two / 10);
        buf[n++] = (char)('0' + two % 10);
    }
    return (int)n;
}

namespace {

void AppendTime(StrBuf &out, const StrPtr &value, const char *format, const char *formatEnd)
{
    int64_t seconds = StrPtr::ParseInt64(value.Text());
    if (seconds < 0)
        return;
    time_t t = (time_t)seconds;
    struct tm parts;
    if (!localtime_r(&t, &parts))
        return;
    if (AppendNumericTime(out, format, formatEnd, parts))
        return;
    StrBuf fmt;
    for (const char *p = format; p < formatEnd; ++p) {
        if (*p != '*')
            fmt.Extend(*p);
        else if (p + 1 < formatEnd && p[1] == '*')
            fmt.Extend(*++p);
        else if (p + 1 < formatEnd)
            fmt.Extend('%');
        // A lone "*" at the end starts no conversion and is left out.
    }
    char buf[256];
    size_t n = strftime(buf, sizeof buf, fmt.Text(), &parts);
    if (n > 0)
        out.Append(buf, (int)n);
}

} // namespace

void AppendTemplateTime(StrBuf &out, const StrPtr &value, const char *format)
{
    AppendTime(out, value, format, format + strlen(format));
}

q9wStrBuf::~q9wStrBuf() = default;

int q9wStrBuf::PercentEscape(const char *p, const char *end)
{
    if (end - p < 3 || p[0] != '%')
        return -1;
    int hi = StrTools::HexValue(p[1]), lo = StrTools::HexValue(p[2]);
    if (hi < 0 || lo < 0 || (hi | lo) == 0)
        return -1;
    return hi << 4 | lo;
}

q9wStrBuf &q9wStrBuf::UrlEncode(const StrPtr &text, int keepHigh)
{
    AppendUrlEncoded(*this, text, keepHigh);
    return *this;
}

void AppendUrlEncoded(StrBuf &out, const StrPtr &text, int keepHigh)
{
    PercentEncode(out, text.Text(), kQueryTables[keepHigh ? 1 : 0]);
}

q9wStrBuf &q9wStrBuf::UrlEncodePath(const StrPtr &text, int keepHigh)
{
    ::AppendUrlEncodedPath(*this, text, keepHigh);
    return *this;
}

void AppendUrlEncodedPath(StrBuf &out, const StrPtr &text, int keepHigh)
{
    PercentEncode(out, text.Text(), kPathTables[keepHigh ? 1 : 0]);
}

q9wStrBuf &q9wStrBuf::AppendUrlEncodedPath(const StrBuf &text, int keepHigh)
{
    return UrlEncodePath(text, keepHigh);
}

namespace {

// Where the path of an address begins: after "scheme://host" when it has
// them, else at its start.
const char *AddressPath(const char *address)
{
    const char *p = address;
    while (isalpha((unsigned char)*p) || *p == '+' || *p == '-' || *p == '.')
        ++p;
    if (p == address || strncmp(p, "://", 3))
        return address;
    const char *slash = strchr(p + 3, '/');
    return slash ? slash : address + strlen(address);
}

// The segment [p, end) is "." or "..", each dot as it is or as %2E.
bool DotSegment(const char *p, const char *end)
{
    int dots = 0;
    while (p < end) {
        if (*p == '.')
            ++p;
        else if (end - p >= 3 && p[0] == '%' && p[1] == '2' && (p[2] == 'e' || p[2] == 'E'))
            p += 3;
        else
            return false;
        ++dots;
    }
    return dots == 1 || dots == 2;
}

// The escaped address with the "/" next to each dot segment of its path
// written %2F, so that the segment joins its neighbour.
void JoinDotSegments(StrBuf &out, const char *text)
{
    const char *path = AddressPath(text);
    const char *query = strchr(path, '?');
    const char *end = query ? query : path + strlen(path);
    // The slashes to write as %2F, found first: a text rarely has any.
    std::vector<const char *> joined;
    for (const char *slash = path; slash < end && *slash == '/';) {
        const char *next = (const char *)memchr(slash + 1, '/', (size_t)(end - slash - 1));
        const char *segmentEnd = next ? next : end;
        const char *join = !DotSegment(slash + 1, segmentEnd) ? nullptr
                           : slash != path                    ? slash
                                                              : next;
        if (join && (joined.empty() || joined.back() != join))
            joined.push_back(join);
        if (!next)
            break;
        slash = next;
    }
    const char *p = text;
    for (const char *slash : joined) {
        out.Append(p, (int)(slash - p));
        out.Append("%2F", 3);
        p = slash + 1;
    }
    out.Append(p);
}

} // namespace

q9wStrBuf &q9wStrBuf::Address(const StrPtr &address)
{
    AppendAddress(*this, address);
    return *this;
}

void AppendAddress(StrBuf &out, const StrPtr &address)
{
    StrBuf escaped;
    PercentEncode(escaped, address.Text(), kAddressTable);
    JoinDotSegments(out, escaped.Text());
}

q9wStrBuf &q9wStrBuf::UrlDecode(const StrPtr &text, int plusIsBlank)
{
    const char *p = text.Text(), *end = p + text.Length();
    while (p < end) {
        int c = PercentEscape(p, end);
        if (c >= 0) {
            Extend((char)c);
            p += 3;
        } else {
            Extend(plusIsBlank && *p == '+' ? ' ' : *p);
            ++p;
        }
    }
    return *this;
}

q9wStrBuf &q9wStrBuf::EscapeSpecial(const StrPtr &text)
{
    AppendEscaped(*this, text, "@#%*");
    return *this;
}

q9wStrBuf &q9wStrBuf::UnescapeSpecial(const StrPtr &text)
{
    DecodeExact(*this, text, "@#%*", false);
    return *this;
}

q9wStrBuf &q9wStrBuf::EscapeBlanks(const StrPtr &text)
{
    AppendEscaped(*this, text, " ");
    return *this;
}

q9wStrBuf &q9wStrBuf::AppendTrimmed(const StrPtr &text)
{
    const char *p = text.Text(), *end = p + strlen(p);
    while (p < end && *p == ' ')
        ++p;
    while (end > p && end[-1] == ' ')
        --end;
    Append(p, (int)(end - p));
    return *this;
}

q9wStrBuf &q9wStrBuf::HtmlEscape(const StrPtr &text, int keepHigh, int newlineBr)
{
    AppendHtmlEscaped(*this, text, keepHigh, newlineBr);
    return *this;
}

void AppendHtmlEscaped(StrBuf &out, const StrPtr &text, int keepHigh, int newlineBr)
{
    int utf8 = -1;
    AppendHtmlEscapedPart(out, text.Text(), text.Text() + text.Length(), text, keepHigh, newlineBr,
                          utf8);
}

void AppendHtmlEscapedPart(StrBuf &out, const char *p, const char *end, const StrPtr &whole,
                           int keepHigh, int newlineBr, int &utf8)
{
    for (; p < end && *p; ++p) {
        if (size_t run = PlainRun(p, kHtmlSpecials)) {
            if (run > (size_t)(end - p))
                run = (size_t)(end - p);
            out.Append(p, (int)run);
            p += run - 1;
            continue;
        }
        switch (*p) {
        case '<':
            out.Append("&lt;", 4);
            break;
        case '>':
            out.Append("&gt;", 4);
            break;
        case '&':
            out.Append("&amp;", 5);
            break;
        case '"':
            out.Append("&quot;", 6);
            break;
        case '\'':
            out.Append("&#x27;", 6);
            break;
        case '/':
            out.Append("&#x2F;", 6);
            break;
        case '\n':
            if (newlineBr)
                out.Append("<br>", 4);
            else
                out.Extend('\n');
            break;
        default:
            if ((unsigned char)*p >= 0x80 && !keepHigh) {
                // Whether the whole text is UTF-8 matters only once a high
                // byte comes.
                if (utf8 < 0)
                    utf8 = ValidUtf8(whole.Text(), whole.Length());
                AppendHighByte(out, &p, utf8 != 0);
            } else if (!IsHiddenControl((unsigned char)*p)) {
                out.Extend(*p);
            }
        }
    }
}

q9wStrBuf &q9wStrBuf::HtmlEscapeLinks(const StrPtr &text, int keepHigh)
{
    bool utf8 = !keepHigh && ValidUtf8(text.Text(), text.Length());
    const char *p = text.Text();
    while (*p) {
        int quoted = LinkPrefix(p, true);
        int bare = quoted ? 0 : LinkPrefix(p, false);
        if (quoted || bare) {
            p = AppendLink(*this, p, quoted ? quoted : bare, quoted != 0, keepHigh);
            continue;
        }
        const char *ref = HtmlReference(*p);
        if (ref)
            Append(ref);
        else if ((unsigned char)*p >= 0x80 && !keepHigh)
            AppendHighByte(*this, &p, utf8);
        else if (!IsHiddenControl((unsigned char)*p))
            Extend(*p);
        ++p;
    }
    return *this;
}

q9wStrBuf &q9wStrBuf::HtmlAttribute(const StrPtr &text)
{
    AppendHtmlAttribute(*this, text);
    return *this;
}

void AppendHtmlAttribute(StrBuf &out, const StrPtr &text) { AppendHtmlAttribute(out, text.Text()); }

namespace {

// The attribute escapers: the bytes of table as references, control
// bytes left out. High bytes stand as they are in a text that is UTF-8;
// in any other text each is its windows-1252 character.
void AppendAttribute(StrBuf &out, const char *text, const ByteClass &table)
{
    int utf8 = -1;
    for (const char *p = text; *p; ++p) {
        if (size_t run = PlainRun(p, table)) {
            out.Append(p, (int)run);
            p += run - 1;
            continue;
        }
        if (*p == '"') {
            out.Append("&quot;");
        } else if (*p == '&') {
            out.Append("&amp;");
        } else if ((unsigned char)*p >= 0x80) {
            if (utf8 < 0)
                utf8 = IsUtf8Text(text);
            if (utf8)
                out.Extend(*p);
            else
                AppendHighByte(out, &p, false);
        } else if (!IsHiddenControl((unsigned char)*p)) {
            out.Extend(*p);
        }
    }
}

} // namespace

void AppendHtmlAttribute(StrBuf &out, const char *text)
{
    AppendAttribute(out, text, kAttributeSpecials);
}

q9wStrBuf &q9wStrBuf::HtmlLinkAttribute(const StrPtr &link)
{
    AppendHtmlLinkAttribute(*this, link);
    return *this;
}

void AppendHtmlLinkAttribute(StrBuf &out, const StrPtr &link)
{
    AppendHtmlLinkAttribute(out, link.Text());
}

void AppendHtmlLinkAttribute(StrBuf &out, const char *link)
{
    AppendAttribute(out, link, kLinkAttributeSpecials);
}

q9wStrBuf &q9wStrBuf::JsString(const StrPtr &text)
{
    AppendJsString(*this, text);
    return *this;
}

void AppendJsString(StrBuf &out, const StrPtr &text)
{
    int utf8 = -1;
    for (const char *p = text.Text(); *p; ++p) {
        if (size_t run = PlainRun(p, kJsSpecials)) {
            out.Append(p, (int)run);
            p += run - 1;
            continue;
        }
        unsigned char c = (unsigned char)*p;
        if (c >= 0x80 && utf8 < 0)
            utf8 = IsUtf8Text(text.Text());
        if (c >= 0x80 && !utf8) {
            // A text that is not UTF-8: each high byte is its windows-1252
            // character.
            unsigned code = Windows1252Char(c);
            out.Append("\\u");
            for (int shift = 12; shift >= 0; shift -= 4)
                out.Extend(kUpperHex[code >> shift & 15]);
        } else if (c == 0xE2 && (unsigned char)p[1] == 0x80 &&
                   ((unsigned char)p[2] == 0xA8 || (unsigned char)p[2] == 0xA9)) {
            out.Append((unsigned char)p[2] == 0xA8 ? "\\u2028" : "\\u2029");
            p += 2;
        } else if (IsControl(c) || strchr("'\"\\<>&", c)) {
            out.Append("\\x");
            out.Extend(kUpperHex[c >> 4]);
            out.Extend(kUpperHex[c & 15]);
        } else {
            out.Extend((char)c);
        }
    }
}

q9wStrBuf &q9wStrBuf::HeaderValue(const StrPtr &text)
{
    for (const char *p = text.Text(); *p; ++p)
        if (*p == '\t' || !IsControl((unsigned char)*p))
            Extend(*p);
    return *this;
}

q9wStrBuf &q9wStrBuf::CookieValue(const StrPtr &text)
{
    for (const char *p = text.Text(); *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c <= ' ' || c >= 0x7f || strchr("\",;\\", c))
            AppendPercent(*this, c, kUpperHex);
        else
            Extend((char)c);
    }
    return *this;
}

q9wStrBuf &q9wStrBuf::StateValue(const StrPtr &text)
{
    AppendStateValue(*this, text);
    return *this;
}

void AppendStateValue(StrBuf &out, const StrPtr &text)
{
    PercentEncode(out, text.Text(), kStateTable);
}

q9wStrBuf &q9wStrBuf::StateValueDecode(const StrPtr &text)
{
    DecodeExact(*this, text, kStateEscaped, true);
    return *this;
}

q9wStrBuf &q9wStrBuf::PathValue(const StrPtr &text)
{
    AppendPathValue(*this, text);
    return *this;
}

void AppendPathValue(StrBuf &out, const StrPtr &text)
{
    PercentEncode(out, text.Text(), kObjectPathTable);
}

q9wStrBuf &q9wStrBuf::PathValueDecode(const StrPtr &text)
{
    DecodeExact(*this, text, kObjectPathEscaped, true);
    return *this;
}

q9wStrBuf &q9wStrBuf::ExpandTemplate(const StrPtr &fmt, StrDict *values, int keepHigh,
                                     int newlineBr)
{
    return Expand(fmt, values, 0, 0, 0, keepHigh, newlineBr);
}

q9wStrBuf &q9wStrBuf::ExpandTemplate2(const StrPtr &fmt, StrDict *values, int i, int j,
                                      int keepHigh)
{
    return Expand(fmt, values, 2, i, j, keepHigh, 0);
}

q9wStrBuf &q9wStrBuf::Expand(const StrPtr &fmt, StrDict *values, int kind, int i, int j,
                             int keepHigh, int newlineBr)
{
    const char *pos = fmt.Text(), *end = pos + strlen(pos);
    for (;;) {
        const char *open = (const char *)memchr(pos, '%', end - pos);
        const char *close = open ? (const char *)memchr(open + 1, '%', end - open - 1) : nullptr;
        if (!close) {
            Append(pos, (int)(end - pos));
            return *this;
        }
        Append(pos, (int)(open - pos));
        pos = close + 1;
        if (close == open + 1) {
            Extend('%');
            continue;
        }
        const char *field = open + 1;
        const char *nameEnd = (const char *)memchr(field, '@', close - field);
        if (!nameEnd)
            nameEnd = (const char *)memchr(field, '?', close - field);
        if (!nameEnd)
            nameEnd = close;
        // The name, NUL-ended, on the stack when it is short.
        char shortName[64];
        StrBuf longName;
        StrRef name;
        int length = (int)(nameEnd - field);
        if (length < (int)sizeof shortName) {
            memcpy(shortName, field, (size_t)length);
            shortName[length] = 0;
            name.Set(shortName, length);
        } else {
            longName.Append(field, length);
            name.Set(longName);
        }
        StrPtr *value = !values     ? nullptr
                        : kind == 2 ? values->GetVar(name, i, j)
                                    : values->FindVar(name);
        if (value) {
            if (nameEnd == close)
                HtmlEscape(*value, keepHigh, newlineBr);
            else if (*nameEnd == '@')
                AppendTime(*this, *value, nameEnd + 1, close);
        } else {
            const char *alt = (const char *)memchr(nameEnd, '?', close - nameEnd);
            if (alt)
                Append(alt + 1, (int)(close - alt - 1));
        }
    }
}

bool IsUtf8Continuation(const char *p) { return ((unsigned char)*p & 0xC0) == 0x80; }

bool IsUtf8Text(const char *text) { return ValidUtf8(text, (int)strlen(text)); }

unsigned Windows1252Char(unsigned char byte)
{
    if (byte < 0x80 || byte >= 0xA0)
        return byte;
    unsigned code = SimpleCharSet::ForId(CharSetApi::WINANSI)->toUCS2[byte - 0x80];
    // The five bytes the set leaves undefined stand for the control
    // characters of their own value.
    return code == 0xFFFD ? byte : code;
}

int HighByteReference(const char **p, bool utf8, char *buf)
{
    unsigned code = utf8 ? (unsigned)DecodeUtf8Char(p) : Windows1252Char((unsigned char)**p);
    char digits[16];
    char *d = StrPtr::DecimalBefore(code, digits + sizeof digits);
    int n = (int)(digits + sizeof digits - d);
    buf[0] = '&';
    buf[1] = '#';
    memcpy(buf + 2, d, (size_t)n);
    buf[n + 2] = ';';
    return n + 3;
}

int DecodeUtf8Char(const char **cursor)
{
    const unsigned char *p = (const unsigned char *)*cursor;
    int trail = p[0] >= 0xF0 ? 3 : p[0] >= 0xE0 ? 2 : p[0] >= 0xC0 ? 1 : 0;
    if (!trail)
        return p[0];
    int code = p[0] & (0x3F >> trail);
    for (int k = 1; k <= trail; ++k) {
        if (!IsUtf8Continuation((const char *)p + k))
            return p[0];
        code = code << 6 | (p[k] & 0x3F);
    }
    *cursor += trail;
    return code;
}
