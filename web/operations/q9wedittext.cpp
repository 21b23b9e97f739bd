/*
 * Turns a file's bytes into the text a browser form shows, and the posted text back into bytes for
 * the file. The constructor settles kind once, and Encode later goes back the same way. Bytes
 * first compares the posted text with the shown one, so a file that was not edited keeps its exact
 * bytes. Where a changed text can't be held, the methods return 0 and a reason instead of
 * replacing characters.
 */
#include "web/operations/q9wedittext.h"

#include <stdio.h>
#include <string.h>

#include <memory>

#include "sys/charset/charsetapi.h"
#include "sys/charset/charsetcvt.h"
#include "sys/charset/charsetvalid.h"
#include "web/server/q9wstrbuf.h"

namespace {

const char kNulRefusal[] =
    "The file holds NUL bytes, which a browser's text area cannot carry; nothing was written.";
const char kNotUtf8[] = "The edited text is not UTF-8; nothing was written.";

int IsUtf8(const StrPtr &text)
{
    CharSetUTF8Valid valid;
    return valid.Valid(text.Text(), text.Length(), nullptr) == CharSetValid::VALID;
}

// Every line end of the text is CR LF, and it has one.
int AllCrLf(const StrPtr &text)
{
    // A text without a line end gives 0, and so does one LF without its CR: "a" CR LF "b" LF is
    // mixed and doesn't count as a CR LF file.
    int any = 0;
    for (const char *p = text.Text(); (p = (const char *)memchr(p, '\n', text.End() - p)); ++p) {
        if (p == text.Text() || p[-1] != '\r')
            return 0;
        any = 1;
    }
    return any;
}

// The text with its line ends as a text area holds them: CR LF pairs and
// lone CRs made LF.
void AreaLines(const StrPtr &text, StrBuf &out)
{
    out.Clear();
    for (const char *p = text.Text(), *end = text.End(); p < end; ++p) {
        if (*p != '\r')
            out.Extend(*p);
        else if (p + 1 == end || p[1] != '\n')
            out.Extend('\n');
    }
    out.Terminate();
}

// Each LF not after a CR as CR LF.
void CrLfLines(const StrPtr &text, StrBuf &out)
{
    out.Clear();
    for (const char *p = text.Text(), *end = text.End(); p < end; ++p) {
        // An LF that already has its CR is left alone, or the pair would become CR CR LF.
        if (*p == '\n' && (p == text.Text() || p[-1] != '\r'))
            out.Extend('\r');
        out.Extend(*p);
    }
    out.Terminate();
}

// Three bytes are enough for the characters of Windows-1252, which all lie below U+10000. The euro
// sign U+20AC gives E2 82 AC.
void PutUtf8(unsigned code, StrBuf &out)
{
    if (code < 0x80) {
        out.Extend((char)code);
    } else if (code < 0x800) {
        out.Extend((char)(0xC0 | code >> 6));
        out.Extend((char)(0x80 | (code & 0x3F)));
    } else {
        out.Extend((char)(0xE0 | code >> 12));
        out.Extend((char)(0x80 | (code >> 6 & 0x3F)));
        out.Extend((char)(0x80 | (code & 0x3F)));
    }
}

// The whole text through the converter; 0 when it cannot be converted.
int ConvertAll(CharSetCvt *cvt, const StrPtr &text, StrBuf &out)
{
    // Holds uses one converter again after it has failed, so the error of the earlier call must be
    // cleared first.
    cvt->ResetError();
    int length = 0;
    char *converted = cvt->ConvertOwned(text.Text(), text.Length(), &length);
    if (!converted)
        return 0;
    out.Set(converted, length);
    out.Terminate();
    return 1;
}

// The refusal of a character the file's set has no place for.
void NoPlaceFor(const char *set, unsigned code, StrBuf &why)
{
    char number[16];
    snprintf(number, sizeof number, "U+%04X", code);
    why.Clear();
    why << set << " has no place for the character " << number
        << " of the edited text; nothing was written.";
}

} // namespace

unsigned q9wEditText::Windows1252(unsigned char byte) { return Windows1252Char(byte); }

// Gives the byte, or -1 when the set has no such character. U+00E9 is its own byte E9, while
// U+20AC is found in the loop as 80.
int q9wEditText::Windows1252Byte(unsigned code)
{
    // Bytes from 0xA0 up stand for themselves; the 32 below differ.
    if (code < 0x80 || (code >= 0xA0 && code < 0x100))
        return (int)code;
    for (int byte = 0x80; byte < 0xA0; ++byte)
        if (Windows1252((unsigned char)byte) == code)
            return byte;
    return -1;
}

q9wEditText::q9wEditText(const StrPtr &b, CharSetCvt *cvt) : bytes(b), toUtf8(cvt)
{
    hasNul = memchr(b.Text(), 0, (size_t)b.Length()) != nullptr;
    crlf = AllCrLf(b);
    // A conversion that fails leaves shown untouched, and the bytes are then judged as if there
    // were no converter. The single-byte reading must come last, because it takes every byte and
    // would hide UTF-8.
    if (toUtf8 && ConvertAll(toUtf8, b, shown)) {
        kind = Converted;
        return;
    }
    if (IsUtf8(b)) {
        kind = Utf8;
        shown.Set(b);
        return;
    }
    kind = SingleByte;
    shown.Clear();
    for (const char *p = b.Text(); p < b.End(); ++p)
        PutUtf8(Windows1252((unsigned char)*p), shown);
    shown.Terminate();
}

void q9wEditText::Escaped(StrBuf &out) const
{
    const char *p = shown.Text(), *end = shown.End();
    while (p < end) {
        const char *run = p;
        while (p < end && !strchr("<>&\"'/\x7f", *p) &&
               ((unsigned char)*p >= 0x20 || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
        // strchr also finds the NUL that ends its set: a NUL byte stops
        // the run like the others.
        out.Append(run, (int)(p - run));
        if (p == end)
            break;
        switch (*p) {
        case '<':
            out << "&lt;";
            break;
        case '>':
            out << "&gt;";
            break;
        case '&':
            out << "&amp;";
            break;
        case '"':
            out << "&quot;";
            break;
        case '\'':
            out << "&#x27;";
            break;
        case '/':
            out << "&#x2F;";
            break;
        // HTML has no reference for a NUL, so the replacement character is shown. That can't be
        // turned back, which is why Bytes refuses such a file.
        case '\0':
            out << "&#xFFFD;";
            break;
        default:
            // Other control characters go as decimal references: byte 7F becomes "&#127;".
            out << "&#" << (int)(unsigned char)*p << ";";
        }
        ++p;
    }
    out.Terminate();
}

int q9wEditText::Bytes(const StrPtr &posted, StrBuf &out, StrBuf &why) const
{
    // Stands before the comparison, so a file with a NUL is refused even when its text was not
    // changed.
    if (hasNul) {
        why.Set(kNulRefusal);
        return 0;
    }
    // A browser changes line ends on its own, so both texts are compared with LF only. A file of
    // "a" CR "b" that comes back as "a" LF "b" counts as unchanged and keeps its CR.
    StrBuf now, before;
    AreaLines(posted, now);
    AreaLines(shown, before);
    if (now == before) {
        out.Set(bytes);
        return 1;
    }
    // A changed text goes back with CR LF only if every line end of the file was one; otherwise
    // the posted line ends are kept, also for a file with mixed ones.
    if (!crlf)
        return Encode(posted, out, why);
    StrBuf lines;
    CrLfLines(posted, lines);
    return Encode(lines, out, why);
}

const char q9wEditText::kNulInText[] =
    "The edited text holds a NUL byte, which a text file cannot take from a browser; nothing "
    "was written.";

const char *q9wEditText::FromForm(const StrPtr &value, StrBuf &text)
{
    text.Clear();
    text.Terminate();
    // A literal "%" comes as "%25": "%00" is only ever a NUL.
    const char *v = value.Text(), *vEnd = value.End();
    // The NUL tests run on the undecoded value, and text has been emptied before them, so a
    // refusal leaves no part of the post in it.
    if (memchr(v, 0, (size_t)value.Length()))
        return kNulInText;
    for (const char *p = v; (p = (const char *)memchr(p, '%', (size_t)(vEnd - p))); ++p)
        if (vEnd - p >= 3 && p[1] == '0' && p[2] == '0')
            return kNulInText;
    q9wStrBuf decoded;
    decoded.UrlDecode(value, 1);
    for (const char *p = decoded.Text(), *end = decoded.End(); p < end; ++p)
        if (!(*p == '\r' && p + 1 < end && p[1] == '\n'))
            text.Extend(*p);
    text.Terminate();
    return nullptr;
}

int q9wEditText::Encode(const StrPtr &text, StrBuf &out, StrBuf &why) const
{
    if (kind == Utf8) {
        out.Set(text);
        return 1;
    }
    // The loop below decodes character by character and needs valid UTF-8.
    if (!IsUtf8(text)) {
        why.Set(kNotUtf8);
        return 0;
    }
    if (kind == Converted)
        return Holds(toUtf8, text, out, why);
    out.Clear();
    for (const char *p = text.Text(); p < text.End(); ++p) {
        // The decoder leaves p on the last byte of the character, and the ++p of the loop steps to
        // the next one.
        unsigned code = (unsigned)DecodeUtf8Char(&p);
        int byte = Windows1252Byte(code);
        if (byte < 0) {
            // out may hold the characters before this one, so a caller must not use it after a 0.
            NoPlaceFor("The file's text is not UTF-8 but single-byte, which", code, why);
            return 0;
        }
        out.Extend((char)byte);
    }
    out.Terminate();
    return 1;
}

// Converts the whole text at once and goes through it by character only after a failure, to find
// the one to name in why.
int q9wEditText::Holds(CharSetCvt *toUtf8, const StrPtr &text, StrBuf &out, StrBuf &why)
{
    std::unique_ptr<CharSetCvt> back(toUtf8->Reverse());
    if (back && ConvertAll(back.get(), text, out))
        return 1;
    // The first character that does not go back names the refusal.
    unsigned code = 0;
    for (const char *p = text.Text(); back && p < text.End(); ++p) {
        const char *start = p;
        code = (unsigned)DecodeUtf8Char(&p);
        StrBuf one;
        if (!ConvertAll(back.get(), StrRef(start, (int)(p + 1 - start)), one))
            break;
    }
    NoPlaceFor("The file's character set", code, why);
    return 0;
}

// Null means that no converter is needed or none is known: the server is not unicode, the content
// is UTF-8 already, or the lookup gave no usable id.
CharSetCvt *q9wEditText::ContentToUtf8(int unicode, const StrPtr &charset)
{
    if (!unicode)
        return nullptr;
    int id = CharSetApi::Lookup(charset.Text());
    switch (id) {
    case CharSetApi::UTF_8:
    case CharSetApi::UTF_8_BOM:
    case CharSetApi::UTF_8_UNCHECKED:
    case CharSetApi::UTF_8_UNCHECKED_BOM:
        return nullptr;
    default:
        return id > 0 ? CharSetCvt::Create(id, CharSetApi::UTF_8) : nullptr;
    }
}
