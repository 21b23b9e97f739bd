// The web layer's text buffer: one escaper per output context, their
// reverse where one exists, and the "%name%" template expander for tagged
// command results.
//
// Contexts and their escapers (each text goes through the one of the place
// it lands in):
//   HTML text                      HtmlEscape (HtmlEscapeLinks with links)
//   double-quoted HTML attribute   HtmlAttribute
//   address in such an attribute   HtmlLinkAttribute
//   URL path or whole link         UrlEncodePath
//   address sent to a browser      Address (a Location, a link made of a
//                                  received address)
//   URL query value                UrlEncode
//   state-block value              StateValue (reversed by StateValueDecode)
//   object path of a link          PathValue (reversed by PathValueDecode)
//   JavaScript string literal      JsString
//   HTTP header value              HeaderValue
//   cookie value                   CookieValue
//
// Every operation appends to the buffer (none clears it first) and returns
// the buffer, so calls chain. Inputs are read up to their first NUL byte,
// except by UrlDecode, which reads the whole length of its text.
// keepHigh copies bytes of 0x80 and above unchanged instead of escaping
// them. The HTML escapers leave out control bytes other than tab, line
// feed and carriage return (0x01-0x1F, 0x7F): a page never shows them.
//
// Pages are UTF-8. A text that is not UTF-8 (bytes a server that is not a
// unicode server holds) shows each of its high bytes as the windows-1252
// character of the byte, as pages that declared no character set showed
// it; a text that is UTF-8 shows its characters.
#pragma once

#include <cstddef>
#include <cstring>
#include <ctime>

#include "support/strbuf.h"

class StrDict;

class q9wStrBuf : public StrBuf {
  public:
    q9wStrBuf() = default;
    q9wStrBuf(const q9wStrBuf &) = default;
    q9wStrBuf &operator=(const q9wStrBuf &) = default;
    virtual ~q9wStrBuf();

    // A query value: reserved and unsafe characters, every blank, the
    // backslash, control bytes and 0x7F as upper-case %XX; bytes of 0x80
    // and above as lower-case %xx unless keepHigh.
    q9wStrBuf &UrlEncode(const StrPtr &text, int keepHigh);
    // A path or a whole link: as UrlEncode with a smaller set, leaving
    // "/", "?", ":", "@", "=", "&", "#" and "'" alone. What a browser
    // would change or read otherwise (a blank, the backslash, a double
    // quote, "<", ">", control bytes and, without keepHigh, high bytes)
    // is escaped as Address escapes it, so that a link names exactly the
    // object it was made of. Every byte is escaped alone: a text escaped
    // in pieces is the text escaped whole.
    q9wStrBuf &UrlEncodePath(const StrPtr &text, int keepHigh);
    // UrlEncodePath of the text up to its first NUL; nothing when empty.
    q9wStrBuf &AppendUrlEncodedPath(const StrBuf &text, int keepHigh);
    // An address q9web sends a browser to, whole (a Location, or a link
    // made of an address the browser sent): the one form in which a
    // browser requests exactly the address that was written and checked.
    // Control bytes, 0x7F, the blank, the characters a browser reads
    // otherwise or changes (" ' < > \ ^ ` { | } and "#", which would cut
    // the address short) as upper-case %XX, bytes of 0x80 and above as
    // lower-case %xx; percent escapes stay as they are, so an address in
    // this form is unchanged by it. A path segment of dots only ("." or
    // "..", also written %2E), which a browser would resolve away, keeps
    // its place: the "/" before it (after it, for the path's first
    // segment) is written %2F.
    q9wStrBuf &Address(const StrPtr &address);
    // Percent escapes of two hexadecimal digits decoded, over the text's
    // whole length (a piece of a longer text decodes alone). A malformed
    // escape and "%00" stay as they are, so decoding never yields a NUL;
    // a NUL byte of the text itself is copied. With plusIsBlank a "+"
    // becomes a blank.
    q9wStrBuf &UrlDecode(const StrPtr &text, int plusIsBlank);

    // The server's path wildcards "@", "#", "%" and "*" as %40, %23, %25
    // and %2A, and back (exactly those four upper-case escapes).
    q9wStrBuf &EscapeSpecial(const StrPtr &text);
    q9wStrBuf &UnescapeSpecial(const StrPtr &text);
    // Every blank as %20.
    q9wStrBuf &EscapeBlanks(const StrPtr &text);
    // The text without leading and trailing blanks.
    q9wStrBuf &AppendTrimmed(const StrPtr &text);

    // HTML text: < > & " ' / as references, a line feed as "<br>" with
    // newlineBr, and without keepHigh a non-ASCII character as "&#N;" (its
    // code point when the whole text is valid UTF-8, else the byte's
    // windows-1252 character: see HighByteReference).
    q9wStrBuf &HtmlEscape(const StrPtr &text, int keepHigh, int newlineBr);
    // HTML text with web addresses (http: and https:, bare or in double
    // quotes) made into links.
    q9wStrBuf &HtmlEscapeLinks(const StrPtr &text, int keepHigh);
    // The value of a double-quoted attribute: the double quote as "&quot;".
    // Texts already HTML-escaped pass unchanged. High bytes stand as they
    // are in a text that is UTF-8; in any other text each is written as
    // the reference of its windows-1252 character.
    q9wStrBuf &HtmlAttribute(const StrPtr &text);
    // A link (an address of href, src, action or a jump menu's option) in
    // a double-quoted attribute: every "&" as "&amp;" and the double quote
    // as "&quot;", so that the browser reads the address back byte for
    // byte (a name holding "&amp;" stays that name).
    q9wStrBuf &HtmlLinkAttribute(const StrPtr &link);
    // The inside of a JavaScript string literal (either quote): quotes,
    // backslash, "<", ">", "&", control bytes and 0x7F as \xHH, the line
    // separators U+2028 and U+2029 as \uHHHH; in a text that is not UTF-8
    // each high byte as \uHHHH of its windows-1252 character.
    q9wStrBuf &JsString(const StrPtr &text);
    // An HTTP header value: control bytes other than tab (CR and LF among
    // them) and 0x7F are left out.
    q9wStrBuf &HeaderValue(const StrPtr &text);
    // A cookie value: every byte that may not stand in one (control bytes,
    // blank, double quote, comma, semicolon, backslash, 0x7F and above) as
    // upper-case %XX, so that a value can add no cookie attribute.
    // Percent escapes already in the text pass unchanged.
    q9wStrBuf &CookieValue(const StrPtr &text);
    // A value inside the state block of a URL: "%", "&", "=", "@", "?",
    // "#", control bytes and 0x7F as upper-case %XX, so that a value can
    // neither end the block nor add an argument.
    q9wStrBuf &StateValue(const StrPtr &text);
    // The reverse of StateValue: only the escapes it writes are decoded.
    q9wStrBuf &StateValueDecode(const StrPtr &text);
    // An object path inside a URL: "%", "?", "#", control bytes and 0x7F
    // as upper-case %XX, so that a path can neither end itself early (a
    // "?" would start a query, a "#" a fragment) nor change its meaning
    // when read back.
    q9wStrBuf &PathValue(const StrPtr &text);
    // The reverse of PathValue: only the escapes it writes are decoded.
    q9wStrBuf &PathValueDecode(const StrPtr &text);

    // Templates: literal text with fields between two "%" ("%%" is one
    // "%"). A field is "name" (the value, HTML-escaped), "name@format" (the
    // value as seconds since 1970, in local time by a strftime format in
    // which "*" stands for "%" and "**" for "*"; not escaped) or
    // "name?text" (nothing when the value is there, else the text).
    virtual q9wStrBuf &ExpandTemplate(const StrPtr &fmt, StrDict *values, int keepHigh,
                                      int newlineBr);
    // Names looked up as name + i + "," + j; line feeds stay line feeds.
    q9wStrBuf &ExpandTemplate2(const StrPtr &fmt, StrDict *values, int i, int j, int keepHigh);
    // The shared expander: kind 0 or 2 selects the lookup.
    q9wStrBuf &Expand(const StrPtr &fmt, StrDict *values, int kind, int i, int j, int keepHigh,
                      int newlineBr);

    // The byte of the percent escape at p ("%" and two hexadecimal
    // digits, within end), or -1 when p holds none or the escape is %00.
    static int PercentEscape(const char *p, const char *end);
};

// The escapers above that an HTML writer uses most, appending to any
// buffer (the writer's own) instead of to a q9wStrBuf.
void AppendHtmlEscaped(StrBuf &out, const StrPtr &text, int keepHigh, int newlineBr);
// The same escaping of the part [p, end) of the text whole (up to a NUL
// byte), which must end at a line end or at the end of whole: high bytes
// are read as UTF-8 when whole is valid UTF-8, which utf8 remembers (-1
// while not yet known) for the next parts of the same text.
void AppendHtmlEscapedPart(StrBuf &out, const char *p, const char *end, const StrPtr &whole,
                           int keepHigh, int newlineBr, int &utf8);
// A template's time field ("name@format") of the value, appending to any
// buffer: the format's "*" stands for "%".
void AppendTemplateTime(StrBuf &out, const StrPtr &value, const char *format);
// A local time by a format ("*" for "%") whose conversions are all
// numbers that strftime writes alike in every locale: "*Y" the year, "*m",
// "*d", "*H", "*M" and "*S" two digits, "**" a "*". Writes into buf (size
// bytes, no NUL added) and gives the length; -1 for any other conversion or
// a result that does not fit with room to spare (size less 16).
int FormatNumericTime(const char *format, const char *formatEnd, const struct tm &parts,
                      char *buf, size_t size);
// UrlEncode, appending to any buffer.
void AppendUrlEncoded(StrBuf &out, const StrPtr &text, int keepHigh);
// Address, appending to any buffer.
void AppendAddress(StrBuf &out, const StrPtr &address);
// UrlEncodePath, appending to any buffer.
void AppendUrlEncodedPath(StrBuf &out, const StrPtr &text, int keepHigh);
void AppendHtmlAttribute(StrBuf &out, const StrPtr &text);
// The same for the text up to its NUL, without measuring it first.
void AppendHtmlAttribute(StrBuf &out, const char *text);
void AppendHtmlLinkAttribute(StrBuf &out, const StrPtr &link);
void AppendHtmlLinkAttribute(StrBuf &out, const char *link);
void AppendJsString(StrBuf &out, const StrPtr &text);
void AppendStateValue(StrBuf &out, const StrPtr &text);
void AppendPathValue(StrBuf &out, const StrPtr &text);

// True when the byte has the form 10xxxxxx.
bool IsUtf8Continuation(const char *p);

// Whether the text up to its first NUL is UTF-8 (well-formed and whole).
bool IsUtf8Text(const char *text);
// The character a browser shows for a byte (0x80 and above) of a text
// that is not UTF-8, as it showed pages that declared no character set
// (windows-1252): the five bytes that set leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) stand for the control characters of their own value.
unsigned Windows1252Char(unsigned char byte);
// The numeric reference ("&#N;") of the high byte at *p, written into buf
// (room for 16 bytes); returns its length. With utf8 (the whole text is
// UTF-8) N is the code point of the sequence at *p, and the cursor is left
// on its last byte; otherwise the byte's windows-1252 character. Every
// HTML escaper writes high bytes through it.
int HighByteReference(const char **p, bool utf8, char *buf);

// Counts the length decimal digits at text up by one in place. False when
// they were all nines: they are then all zeros, and the number needs a
// digit more, a "1" before them.
inline bool CountDecimalUp(char *text, int length)
{
    char *d = text + length - 1;
    while (d >= text && *d == '9')
        *d-- = '0';
    if (d < text)
        return false;
    ++*d;
    return true;
}

// Parts what an escaper made of the n bytes at once (escaped) by the bytes
// that made it, each standing as it is or as a reference ("&...;"), and
// calls keep(c, text, length) with each byte c's part. False when the text
// does not part so, or keep refuses a part. Tables of what an escaper makes
// of each byte are made this way from the escaper itself.
template <class Keep> bool PartEscaped(const char *bytes, int n, const StrPtr &escaped, Keep keep)
{
    const char *q = escaped.Text(), *end = q + escaped.Length();
    for (int i = 0; i < n; ++i) {
        const char *next = q < end && *q == bytes[i] && *q != '&' ? q + 1 : nullptr;
        if (!next && q < end && *q == '&')
            if (const char *semi = (const char *)memchr(q, ';', (size_t)(end - q)))
                next = semi + 1;
        if (!next || !keep((unsigned char)bytes[i], q, (int)(next - q)))
            return false;
        q = next;
    }
    return q == end;
}
// At a lead byte followed by all its continuation bytes: the code point,
// with the cursor left on the sequence's last byte. Otherwise the byte's
// own value, with the cursor unchanged.
int DecodeUtf8Char(const char **cursor);
