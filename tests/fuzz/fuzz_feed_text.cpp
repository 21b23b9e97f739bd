// Every text of a feed (descriptions, names, titles from the server or the
// browser) goes through the feed's text cleaning: whatever the bytes, what
// comes out is XML character data. Without keeping high bytes it is plain
// ASCII; with them every high byte belongs to a well-formed UTF-8
// character; no control byte, no markup outside the links that the
// cleaning itself writes, and every reference names a character XML can
// carry. The links' text is escaped once more in a description, so that
// form is checked too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/strbuf.h"
#include "web/server/q9wstrbuf.h"
#include "web/specs/q9wrssview.h"

namespace {

[[noreturn]] void Fail(const char *what, const StrPtr &in, const StrPtr &out, int links,
                       int keepHigh)
{
    fprintf(stderr, "%s (links %d, keepHigh %d)\n--- text (%d bytes):\n", what, links, keepHigh,
            in.Length());
    for (int i = 0; i < in.Length(); ++i)
        fprintf(stderr, "%02x", (unsigned char)in[i]);
    fprintf(stderr, "\n--- written:\n%s\n", out.Text());
    abort();
}

bool XmlChar(long c)
{
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r';
    if (c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF)
        return false;
    return c <= 0x10FFFF;
}

// The well-formed UTF-8 character at p (RFC 3629): its length, or 0.
int Utf8Length(const unsigned char *p, const unsigned char *end, long *code)
{
    int n = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 ? 2 : 0;
    if (!n || p[0] > 0xF4 || end - p < n)
        return 0;
    long c = p[0] & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (p[k] & 0x3F);
    }
    static const long kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n])
        return 0;
    *code = c;
    return n;
}

// The reference at p ("&...;"): its length, or 0 when it is not one that
// XML knows without a document type.
int ReferenceLength(const char *p, const char *end)
{
    const char *semi = (const char *)memchr(p, ';', end - p);
    if (!semi)
        return 0;
    std::string name(p + 1, semi);
    for (const char *known : {"lt", "gt", "amp", "quot", "apos"})
        if (name == known)
            return (int)(semi - p) + 1;
    if (name.size() < 2 || name[0] != '#')
        return 0;
    bool hex = name[1] == 'x';
    const char *digits = name.c_str() + (hex ? 2 : 1);
    if (!*digits || strlen(digits) > 8 || strspn(digits, hex ? "0123456789abcdefABCDEF"
                                                             : "0123456789") != strlen(digits))
        return 0;
    return XmlChar(strtol(digits, nullptr, hex ? 16 : 10)) ? (int)(semi - p) + 1 : 0;
}

// What is wrong with text as XML character data (anchors of the link
// form "<a href=\"...\">...</a>" allowed when links is set), or null.
const char *Fault(const StrPtr &text, int links, int keepHigh)
{
    const char *p = text.Text(), *end = p + text.Length();
    bool inAnchor = false;
    while (p < end) {
        unsigned char c = (unsigned char)*p;
        if (c == '<') {
            if (links && !inAnchor && !strncmp(p, "<a href=\"", 9)) {
                const char *close = strstr(p + 9, "\">");
                if (!close || close >= end || memchr(p + 9, '"', close - p - 9) ||
                    memchr(p + 9, '<', close - p - 9) || memchr(p + 9, '>', close - p - 9))
                    return "a link's address is not a quoted attribute value";
                p = close + 2;
                inAnchor = true;
                continue;
            }
            if (links && inAnchor && !strncmp(p, "</a>", 4)) {
                p += 4;
                inAnchor = false;
                continue;
            }
            return "markup in the text";
        }
        if (c == '>')
            return "a bare '>'";
        if (c == '&') {
            int n = ReferenceLength(p, end);
            if (!n)
                return "a bare '&' or a reference XML does not know";
            p += n;
            continue;
        }
        if (c >= 0x80) {
            long code;
            int n = keepHigh ? Utf8Length((const unsigned char *)p, (const unsigned char *)end,
                                          &code)
                             : 0;
            if (!n)
                return keepHigh ? "a byte that is no well-formed UTF-8" : "a high byte";
            if (!XmlChar(code))
                return "a character XML cannot carry";
            p += n;
            continue;
        }
        if (!XmlChar(c))
            return "a control byte";
        ++p;
    }
    return inAnchor ? "a link that is not closed" : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StrBuf text;
    text.Append((const char *)data, (int)size);
    for (int links = 0; links < 2; ++links)
        for (int keepHigh = 0; keepHigh < 2; ++keepHigh) {
            StrBuf out;
            q9wRSSView::FeedText(out, text, links, keepHigh);
            if (const char *why = Fault(out, links, keepHigh))
                Fail(why, text, out, links, keepHigh);
            if (!links)
                continue;
            // In a description the HTML with its links is escaped again.
            q9wStrBuf again;
            again.HtmlEscape(out, keepHigh, 0);
            if (const char *why = Fault(again, 0, keepHigh))
                Fail(why, text, again, links, keepHigh);
        }
    return 0;
}
