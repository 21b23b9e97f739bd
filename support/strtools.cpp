/*
 * Expands message templates, changes, escapes and splits text, and packs integers and strings into
 * byte buffers that are later read back through a cursor. Results go into a caller's StrBuf, in
 * some functions after clearing it and in others after what it already holds. Expand looks names
 * up in a dictionary and sends its output through a byte budget whose default is the shared
 * expandLimit. The escape functions share one hex alphabet, and two of the unescape functions
 * share one template that takes a predicate. Unpack calls must follow the order and form of the
 * pack calls, because a field carries no type mark. The other shared state is the nextChar hook,
 * which decides what counts as one character when lengths are measured.
 */
#include "support/strtools.h"

#include <climits>
#include <cstring>

#include "support/debug.h"
#include "support/strdict.h"

const char *(*StrTools::nextChar)(const char *p, const char *end) = nullptr;

// The text is checked in full before any arithmetic, and value is assigned only at the end, so a
// failure at either test leaves it alone.
bool StrTools::DigitsValue(const char *text, int64_t &value)
{
    if (!AllDigits(text))
        return false;
    int64_t v = 0;
    for (const char *p = text; *p; ++p) {
        int d = *p - '0';
        // Tests for overflow before multiplying. With v at 922337203685477580, a next digit of 7
        // gives exactly INT64_MAX and passes, while 8 lowers the bound to 922337203685477579 and
        // is refused.
        if (v > (INT64_MAX - d) / 10)
            return false;
        v = v * 10 + d;
    }
    value = v;
    return true;
}

namespace {

const char kHex[] = "0123456789ABCDEF";
const int kMaxVarName = 63;

bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char *Find(const char *from, const char *end, char c)
{
    // from must not lie past end, because the difference becomes an unsigned size. An empty range
    // is fine and finds nothing.
    return (const char *)memchr(from, c, end - from);
}

void AppendRange(StrBuf *out, const char *from, const char *to)
{
    if (to > from)
        out->Append(from, (int)(to - from));
}

// Looks up a placeholder name; names longer than the limit count as unset.
StrPtr *Lookup(StrDict &dict, const char *name, int len)
{
    if (len > kMaxVarName)
        return nullptr;
    char buf[kMaxVarName + 1];
    // In the format the name is followed by "%" rather than a NUL, so it is copied to give the
    // dictionary a terminated string. The extra byte of buf holds that NUL for a name of the full
    // 63 bytes.
    memcpy(buf, name, len);
    buf[len] = 0;
    return dict.FindVar(StrRef(buf, len));
}

// Bytes from 0x80 up count as printable, so multibyte UTF-8 text passes through whole. Control
// bytes and 0x7f do not.
bool Printable(unsigned char c) { return (c >= 0x20 && c < 0x7f) || c >= 0x80; }

// Copies `in` to `out` (cleared), turning "%" and two hex digits into a
// byte when `accept` says so for that byte.
template <class Accept> void Unescape(const StrPtr &in, StrBuf *out, Accept accept)
{
    // Clearing comes first, so in must not refer to the contents of out.
    out->Clear();
    const char *p = in.Text(), *end = in.End();
    while (p < end) {
        if (*p == '%' && end - p >= 3) {
            int hi = StrTools::HexValue(p[1]), lo = StrTools::HexValue(p[2]);
            if (hi >= 0 && lo >= 0 && accept((char)(hi * 16 + lo))) {
                out->Extend((char)(hi * 16 + lo));
                p += 3;
                continue;
            }
        }
        // When a sequence is refused, just this one byte is copied and the scan resumes at the
        // next. With every byte accepted, "%%41" becomes "%A". Decoded bytes are not scanned
        // again, so "%2541" becomes "%41".
        out->Extend(*p++);
    }
    out->Terminate();
}

} // namespace

const char StrTools::kCutMarker[] = "[truncated]";
int StrTools::expandLimit = StrTools::kDefaultExpandLimit;

void StrTools::SetExpandLimit(int bytes) { expandLimit = bytes > 0 ? bytes : kDefaultExpandLimit; }

namespace {

// Appends to a buffer until a byte budget is spent; the piece that does
// not fit is cut and the marker goes after it, once.
class BoundedOut {
  public:
    BoundedOut(StrBuf *o, int budget) : out(o), left(budget < 0 ? 0 : budget) {}
    bool Cut() const { return cut; }
    void Add(const char *from, const char *to)
    {
        if (cut || to <= from)
            return;
        int n = (int)(to - from);
        // A piece that fits exactly is no cut; the next non-empty piece is. With a budget of 5,
        // "abc" and then "defg" give "abcde[truncated]". The marker is not charged to the budget,
        // so the output can pass the limit by the marker's length.
        if (n > left) {
            out->Append(from, left);
            out->Append(StrTools::kCutMarker);
            left = 0;
            cut = true;
            return;
        }
        out->Append(from, n);
        left -= n;
    }
    void Add(const StrPtr *s)
    {
        if (s)
            Add(s->Text(), s->End());
    }

  private:
    StrBuf *out;
    int left;
    bool cut = false;
};

} // namespace

// Each pass handles one pair of percent signs and moves pos behind it, or behind the section
// around it. With host set to "a", "[on %host%|local]" gives "on a"; with host unset it gives
// "local". Values are added as they are and not expanded again.
int StrTools::Expand(StrBuf *out, const StrPtr &fmt, StrDict &dict, int limit)
{
    BoundedOut o(out, limit < 0 ? expandLimit : limit);
    const char *pos = fmt.Text(), *end = fmt.End();
    while (!o.Cut()) {
        const char *p1 = Find(pos, end, '%');
        const char *p2 = p1 ? Find(p1 + 1, end, '%') : nullptr;
        // Without a second "%" there is no placeholder left, so the rest is copied verbatim,
        // including a lone "%" and any brackets.
        if (!p2) {
            o.Add(pos, end);
            break;
        }
        if (p2 == p1 + 1) {
            // The range stops before the second "%" but includes the first, so "%%" yields one
            // "%".
            o.Add(pos, p2);
            pos = p2 + 1;
            continue;
        }
        StrPtr *value = Lookup(dict, p1 + 1, (int)(p2 - p1 - 1));
        // An empty value counts as unset, which selects the alternative of a section.
        bool set = value && value->Length() > 0;
        // Just the text between pos and the placeholder is searched, so a bracket opens a section
        // only when a placeholder follows it.
        const char *lb = Find(pos, p1, '[');
        if (!lb) {
            o.Add(pos, p1);
            o.Add(value);
            pos = p2 + 1;
            continue;
        }
        const char *rb = Find(p2 + 1, end, ']');
        // An unclosed section ends the expansion: the remainder goes out as raw text, placeholders
        // included.
        if (!rb) {
            o.Add(pos, end);
            break;
        }
        // The bar is looked for after the placeholder and before the closing bracket. A section
        // has one live placeholder; further percent signs up to "]" are copied literally. If the
        // value is unset and there is no bar, the section vanishes.
        const char *bar = Find(p2 + 1, rb, '|');
        o.Add(pos, lb);
        if (set) {
            o.Add(lb + 1, p1);
            o.Add(value);
            o.Add(p2 + 1, bar ? bar : rb);
        } else if (bar) {
            o.Add(bar + 1, rb);
        }
        pos = rb + 1;
    }
    out->Terminate();
    return o.Cut() ? 0 : 1;
}

// Unlike Expand, this has no sections, no byte budget and no limit on name length. An unknown
// name, or any name when dict is null, expands to nothing.
void StrTools::ExpandVars(StrBuf *out, const char *fmt, StrDict *dict)
{
    const char *p = fmt;
    while (*p) {
        const char *p1 = strchr(p, '%');
        if (!p1) {
            out->Append(p);
            break;
        }
        AppendRange(out, p, p1);
        const char *p2 = strchr(p1 + 1, '%');
        if (!p2) {
            // A lone "%" is dropped; the rest is kept as it is.
            out->Append(p1 + 1);
            break;
        }
        if (p2 == p1 + 1) {
            out->Extend('%');
        } else {
            StrBuf name;
            name.Set(p1 + 1, (int)(p2 - p1 - 1));
            StrPtr *v = dict ? dict->FindVar(name) : nullptr;
            if (v)
                out->Append(v);
        }
        p = p2 + 1;
    }
    out->Terminate();
}

void StrTools::ReplaceAll(StrBuf *out, const char *text, const StrPtr &find,
                          const char *replacement)
{
    out->Clear();
    // strstr finds an empty string at every position, so without this exit p would never advance
    // and the loop would not end.
    if (!find.Length()) {
        out->Append(text);
        return;
    }
    const char *p = text;
    while (const char *hit = strstr(p, find.Text())) {
        AppendRange(out, p, hit);
        out->Append(replacement);
        // The search goes on behind the match in the source text, so replacements are not searched
        // again and matches do not overlap: replacing "aa" in "aaa" leaves the last "a".
        p = hit + find.Length();
    }
    out->Append(p);
}

// Only ASCII letters change, whatever the locale, so the bytes of multibyte characters stay
// intact.
void StrTools::Lower(StrBuf &b)
{
    for (char *p = b.Text(); p < b.End(); ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p += 32;
}

void StrTools::Upper(StrBuf &b)
{
    for (char *p = b.Text(); p < b.End(); ++p)
        if (*p >= 'a' && *p <= 'z')
            *p -= 32;
}

void StrTools::Capitalize(StrBuf &b)
{
    if (b.Length() && b[0] >= 'a' && b[0] <= 'z')
        b.Text()[0] -= 32;
}

// Removes one line end at most: "a\r\n" becomes "a", "a\n\n" becomes "a\n", and a final "\r" alone
// is dropped too.
void StrTools::StripNewline(StrBuf &b)
{
    int n = b.Length();
    if (n && b[n - 1] == '\n')
        --n;
    if (n && b[n - 1] == '\r')
        --n;
    b.TruncateTo(n);
}

// Each line gets a leading tab and a closing newline, even a last line that had none: "a\nb"
// becomes "\ta\n\tb\n". Empty text adds nothing.
void StrTools::Indent(const StrPtr &text, StrBuf *out)
{
    const char *p = text.Text(), *end = text.End();
    while (p < end) {
        const char *nl = Find(p, end, '\n');
        const char *stop = nl ? nl : end;
        out->Extend('\t');
        AppendRange(out, p, stop);
        out->Extend('\n');
        p = nl ? nl + 1 : end;
    }
    out->Terminate();
}

void StrTools::SubChar(char *text, char from, char to)
{
    for (; *text; ++text)
        if (*text == from)
            *text = to;
}

int StrTools::CharLen(const StrPtr &s)
{
    if (!nextChar)
        return s.Length();
    int n = 0;
    // An installed nextChar has to move forward on every call, or this loop does not end.
    for (const char *p = s.Text(); p < s.End(); p = nextChar(p, s.End()))
        ++n;
    return n;
}

void StrTools::FirstChars(const StrPtr &in, StrBuf *out, int n)
{
    out->Clear();
    const char *p = in.Text(), *end = in.End();
    for (int i = 0; i < n && p < end; ++i)
        p = nextChar ? nextChar(p, end) : p + 1;
    // A step over an incomplete last character may land behind the end; this keeps the copied
    // length within the input.
    if (p > end)
        p = end;
    out->Set(in.Text(), (int)(p - in.Text()));
}

// Appends "depot" for "//depot/x". Without the two leading slashes or a slash closing the
// component, out is left untouched.
void StrTools::LeadComponent(const char *path, StrBuf *out)
{
    if (path[0] != '/' || path[1] != '/')
        return;
    const char *slash = strchr(path + 2, '/');
    if (slash)
        out->Append(path + 2, (int)(slash - path - 2));
}

// Meant to be called once per path with the same buf. An empty buf is seeded with the directory
// part, so "//a/b/c" gives "//a/b/"; a later call with "//a/bx" shortens it to "//a/b".
void StrTools::CommonPath(StrBuf &buf, int *slashSeen, const StrPtr &other)
{
    if (!buf.Length()) {
        const char *last = strrchr(other.Text(), '/');
        buf.Set(other.Text(), last ? (int)(last - other.Text()) + 1 : 0);
        if (slashSeen)
            *slashSeen = last != nullptr;
        return;
    }
    int i = 0;
    while (i < buf.Length() && i < other.Length() &&
           (buf[i] == other[i] ||
            (StrPtr::caseUse == 1 && StrPtr::Fold(buf[i]) == StrPtr::Fold(other[i]))))
        ++i;
    // Drops one dot at the end of the common part: "x/a.b/" against "x/a.c/f" matches "x/a." and
    // leaves "x/a".
    if (i > 0 && buf[i - 1] == '.')
        --i;
    buf.TruncateTo(i);
    if (slashSeen)
        *slashSeen = memchr(buf.Text(), '/', buf.Length()) != nullptr;
}

void StrTools::JoinLimited(StrBuf *out, int count, const StrPtr *items, int width, char sep,
                           const char *escape)
{
    if (count <= 0)
        return;
    // The most characters one item before the last may take: with a width of 40, two items get 20
    // each and ten items get 10 each.
    int share = count > 4 ? width / 4 : width / count;
    const StrPtr &last = items[count - 1];
    int lastLen = CharLen(last);
    int room = share < lastLen ? share : lastLen;
    // The limit is measured on the whole buffer, so text already in out is added in. Room for the
    // last item is held back, but no more than one share, although that item is later appended
    // uncut.
    int limit = CharLen(*out) + width - room;
    StrBuf item, esc;
    for (int i = 0; i < count - 1; ++i) {
        item.Set(items[i]);
        if (escape) {
            // Percent encoding has to come first. If escape contains "%", the reverse order would
            // encode the "%" of a newline's "%0A" again and give "%250A".
            PercentEncode(items[i], &esc, escape);
            EscapeNonPrintable(esc, &item);
        }
        int len = CharLen(item);
        int take = len < share ? len : share;
        if (CharLen(*out) + take > limit) {
            *out << "(" << (count - 1 - i - 1) << ")";
            out->Extend(sep);
            break;
        }
        if (len > share) {
            // Three characters go to the dots and the rest is halved: a share of 11 gives 4,
            // "...", and 4. A very small share makes this negative, hence the clamp.
            int half = (share - 3) / 2;
            if (half < 0)
                half = 0;
            StrBuf head, tail;
            FirstChars(item, &head, half);
            // The tail: the last `half` characters.
            FirstChars(item, &tail, len - half);
            out->Append(&head);
            out->Append("...");
            // tail holds the first len - half characters, so its byte length is the offset at
            // which the closing characters start. This way a multibyte character is not split.
            out->Append(item.Text() + tail.Length(), item.Length() - tail.Length());
        } else {
            out->Append(&item);
        }
        out->Extend(sep);
    }
    out->Append(&last);
}

void StrTools::PercentEncode(const StrPtr &in, StrBuf *out, const char *chars)
{
    out->Clear();
    for (const char *p = in.Text(); p < in.End(); ++p) {
        // strchr also matches the terminator of chars, so without the first test a NUL byte in the
        // input would be encoded.
        if (*p && strchr(chars, *p)) {
            out->Extend('%');
            // The cast matters where char is signed: a byte from 0x80 up would shift to a negative
            // index.
            out->Extend(kHex[(unsigned char)*p >> 4]);
            out->Extend(kHex[*p & 15]);
        } else {
            out->Extend(*p);
        }
    }
    out->Terminate();
}

// "%" is in the set so that UnescapeWild can restore the text: "a%40" becomes "a%2540" and then
// "a%40" again.
void StrTools::EscapeWild(const StrPtr &in, StrBuf *out) { PercentEncode(in, out, "@#%*"); }

void StrTools::UnescapeWild(const StrPtr &in, StrBuf *out)
{
    Unescape(in, out, [](char c) { return c == '@' || c == '#' || c == '%' || c == '*'; });
}

void StrTools::UnescapeAll(const StrPtr &in, StrBuf *out)
{
    Unescape(in, out, [](char) { return true; });
}

// Shortens "%%1" to "%1"; a "%%" without a digit behind it stays as it is.
void StrTools::UnescapePercentDigits(const StrPtr &in, StrBuf *out)
{
    out->Clear();
    const char *p = in.Text(), *end = in.End();
    while (p < end) {
        if (p[0] == '%' && end - p >= 3 && p[1] == '%' && p[2] >= '0' && p[2] <= '9') {
            out->Extend('%');
            out->Extend(p[2]);
            p += 3;
        } else {
            out->Extend(*p++);
        }
    }
    out->Terminate();
}

// "%" itself is not escaped, so a newline and the literal text "%0A" give the same output and the
// result cannot be reversed for certain.
void StrTools::EscapeNonPrintable(const StrPtr &in, StrBuf *out)
{
    out->Clear();
    for (const char *p = in.Text(); p < in.End(); ++p) {
        unsigned char c = (unsigned char)*p;
        if (Printable(c)) {
            out->Extend(*p);
        } else {
            out->Extend('%');
            out->Extend(kHex[c >> 4]);
            out->Extend(kHex[c & 15]);
        }
    }
    out->Terminate();
}

void StrTools::MakePrintable(const StrPtr &in, StrBuf *out)
{
    out->Clear();
    for (const char *p = in.Text(); p < in.End(); ++p)
        out->Extend(Printable((unsigned char)*p) ? *p : '_');
    out->Terminate();
}

void StrTools::BytesToHex(const char *data, int len, StrBuf *out)
{
    char *p = out->Alloc(2 * len);
    for (int i = 0; i < len; ++i) {
        unsigned char c = (unsigned char)data[i];
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 15];
    }
    out->Terminate();
}

int StrTools::HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void StrTools::HexToBytes(const char *hex, char *out, int count)
{
    int i = 0;
    for (; i < count; ++i) {
        int hi = HexValue(hex[2 * i]);
        // The second digit is read only after a valid first one, so a NUL in the first place stops
        // the decoding before anything behind it is touched.
        int lo = hi < 0 ? -1 : HexValue(hex[2 * i + 1]);
        if (lo < 0)
            break;
        out[i] = (char)(hi * 16 + lo);
    }
    for (; i < count; ++i)
        out[i] = 0;
}

// Decodes whole pairs up to the first bad one and keeps what came before. An odd last digit is
// ignored: "414" appends just "A".
void StrTools::HexToBuf(const StrPtr &hex, StrBuf *out)
{
    for (int i = 0; i + 1 < hex.Length(); i += 2) {
        int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        out->Extend((char)(hi * 16 + lo));
    }
    out->Terminate();
}

int StrTools::IsHexDigest(const StrPtr &s)
{
    if (s.Length() != 32)
        return 0;
    for (int i = 0; i < 32; ++i)
        if (HexValue(s[i]) < 0)
            return 0;
    return 1;
}

// The lead byte fixes the length and the allowed range of the second byte; later bytes must be
// 0x80 to 0xBF. *code is written only on success. For E2 82 AC the bits grow from 0x2 to 0x82 to
// 0x20AC.
int StrTools::DecodeUTF8(const char *p, const char *end, unsigned *code)
{
    const unsigned char *s = (const unsigned char *)p;
    if (p >= end)
        return 0;
    unsigned c = s[0];
    int n;
    unsigned low = 0x80, high = 0xBF; // the range of the second byte
    if (c < 0x80) {
        *code = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        c &= 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // After E0, a second byte below A0 would encode a value under 0x800, which is overlong.
        // After ED, one above 9F would reach the surrogates from 0xD800.
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
        c &= 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        // F0 needs at least 90 to reach 0x10000, and F4 at most 8F to stay within 0x10FFFF.
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
        c &= 0x07;
    } else {
        return 0;
    }
    if (end - p < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        unsigned b = s[i];
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF))
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    *code = c;
    return n;
}

void StrTools::EncodeUTF8(unsigned code, StrBuf *out)
{
    char b[4];
    int n;
    if (code < 0x80) {
        b[0] = (char)code;
        n = 1;
    } else if (code < 0x800) {
        b[0] = (char)(0xC0 | (code >> 6));
        n = 2;
    } else if (code < 0x10000) {
        b[0] = (char)(0xE0 | (code >> 12));
        n = 3;
    } else if (code <= 0x10FFFF) {
        b[0] = (char)(0xF0 | (code >> 18));
        n = 4;
    } else {
        return;
    }
    // Fills the continuation bytes from the last to the second, six bits at a time. The lead byte
    // was taken from the full code earlier, since this loop shifts it away.
    for (int i = n - 1; i > 0; --i, code >>= 6)
        b[i] = (char)(0x80 | (code & 0x3F));
    out->Append(b, n);
}

// Quotes group blanks into a word and are dropped, while a doubled quote gives one literal quote
// inside or outside a group: a "b c" d""e yields a, b c and d"e. The words point into store, so
// they last only while its contents stay in place.
int StrTools::SplitWordsQuoted(StrBuf *store, const char *text, char **words, int max)
{
    int len = (int)strlen(text);
    store->Clear();
    // One reservation suffices because a word never grows when copied, and its NUL takes the place
    // of the blank behind it or of the terminator of text.
    store->Reserve(len + 1);
    // The store never grows past len + 1 bytes, so word pointers stay valid.
    char *base = store->Text();
    char *w = base;
    const char *p = text;
    int n = 0;
    while (n < max) {
        while (IsSpace(*p))
            ++p;
        if (!*p)
            break;
        words[n++] = w;
        bool quoted = false;
        for (; *p; ++p) {
            if (*p == '"' && p[1] == '"') {
                *w++ = '"';
                ++p;
            } else if (*p == '"') {
                quoted = !quoted;
            } else if (!quoted && IsSpace(*p)) {
                break;
            } else {
                *w++ = *p;
            }
        }
        *w++ = 0;
    }
    // Leaves the NUL of the last word outside the store's length; with no words the store is
    // empty.
    store->SetEnd(w > base ? w - 1 : base);
    return n;
}

// Splits in place by writing NULs over the line ends, so lines point into text. A final newline
// starts no extra line, and once max lines are found the remainder stays unsplit.
int StrTools::SplitLines(char *text, char **lines, int max)
{
    int n = 0;
    char *p = text;
    while (*p && n < max) {
        lines[n++] = p;
        while (*p && *p != '\n' && *p != '\r')
            ++p;
        // Clears the "\r" of a pair and leaves "\n" to the next test, so the pair ends one line
        // rather than adding an empty one.
        if (*p == '\r' && p[1] == '\n')
            *p++ = 0;
        if (*p)
            *p++ = 0;
    }
    return n;
}

// Writes the low byte first whatever the machine's byte order: 258 becomes 02 01 00 00.
void StrTools::PackInt(StrBuf *out, int v)
{
    uint32_t u = (uint32_t)v;
    char *p = out->Alloc(4);
    for (int i = 0; i < 4; ++i)
        p[i] = (char)(u >> (8 * i));
    out->Terminate();
}

int StrTools::UnpackInt(StrRef &cursor)
{
    // A short cursor yields 0 and does not move, which a caller cannot tell from a packed 0 by the
    // result alone.
    if (cursor.Length() < 4)
        return 0;
    const unsigned char *p = cursor.UText();
    // The top byte is widened first, since shifting a value of 128 or more by 24 would overflow an
    // int.
    uint32_t u = p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
    cursor += 4;
    return (int)u;
}

void StrTools::PackInt64(StrBuf *out, int64_t v)
{
    PackInt(out, (int)(uint32_t)((uint64_t)v & 0xffffffffu));
    PackInt(out, (int)(uint32_t)((uint64_t)v >> 32));
}

int64_t StrTools::UnpackInt64(StrRef &cursor)
{
    if (cursor.Length() < 8)
        return 0;
    // The cast to uint32_t prevents sign extension: a low half of 0xffffffff would otherwise fill
    // the high half with ones.
    uint64_t lo = (uint32_t)UnpackInt(cursor);
    uint64_t hi = (uint32_t)UnpackInt(cursor);
    return (int64_t)(lo | (hi << 32));
}

void StrTools::PackString(StrBuf *out, const StrPtr &s)
{
    PackInt(out, s.Length());
    out->Append(&s);
}

namespace {
// Takes a declared length of bytes from the cursor, bounded by what is left.
StrRef TakeBytes(StrRef &cursor, int len)
{
    // A negative or too large length takes all that remains: 100 declared with 5 bytes left gives
    // 5.
    if (len < 0 || len > cursor.Length())
        len = cursor.Length();
    StrRef r(cursor.Text(), len);
    cursor += len;
    return r;
}
} // namespace

// The length is unpacked as an argument, before TakeBytes runs, so the shared cursor already
// stands at the first byte of the string.
void StrTools::UnpackString(StrRef &cursor, StrRef &s) { s = TakeBytes(cursor, UnpackInt(cursor)); }

void StrTools::UnpackString(StrRef &cursor, StrBuf &s)
{
    s.Set(TakeBytes(cursor, UnpackInt(cursor)));
}

void StrTools::PackIntText(StrBuf *out, int v)
{
    *out << v;
    out->Extend(0);
    out->Terminate();
}

int StrTools::UnpackIntText(StrRef &cursor)
{
    const char *p = cursor.Text(), *end = cursor.End();
    bool neg = p < end && *p == '-';
    if (neg)
        ++p;
    int64_t v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        if (v <= INT_MAX)
            v = v * 10 + (*p - '0');
    // Skip what is left of the field, up to and including its NUL.
    while (p < end && *p)
        ++p;
    if (p < end)
        ++p;
    cursor += (int)(p - cursor.Text());
    if (neg)
        v = -v;
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : (int)v);
}

// The length is written as decimal text with a NUL, then the bytes with no terminator of their
// own: "hello" is stored as "5", NUL, "hello".
void StrTools::PackStringText(StrBuf *out, const StrPtr &s)
{
    PackIntText(out, s.Length());
    out->Append(&s);
}

void StrTools::UnpackStringText(StrRef &cursor, StrRef &s)
{
    s = TakeBytes(cursor, UnpackIntText(cursor));
}

void StrTools::UnpackStringText(StrRef &cursor, StrBuf &s)
{
    s.Set(TakeBytes(cursor, UnpackIntText(cursor)));
}

// The length of dest says how much to read. If the cursor holds less, the remaining bytes of dest
// keep their old contents.
void StrTools::UnpackBytes(StrRef &cursor, StrRef &dest)
{
    int n = dest.Length() < cursor.Length() ? dest.Length() : cursor.Length();
    if (n > 0)
        memcpy(dest.Text(), cursor.Text(), n);
    cursor += n;
}

void StrTools::UnpackChars(StrRef &cursor, char *dest, int len)
{
    int n = len < cursor.Length() ? len : cursor.Length();
    if (n <= 0)
        return;
    const char *nul = (const char *)memchr(cursor.Text(), 0, n);
    // The NUL is copied and consumed too, and the cursor stops right behind it rather than after
    // len bytes. If none is found, dest gets no terminator.
    if (nul)
        n = (int)(nul - cursor.Text()) + 1;
    memcpy(dest, cursor.Text(), n);
    cursor += n;
}

void StrBuf::AppendToNul(const char *buf, int len)
{
    const char *nul = (const char *)memchr(buf, 0, len);
    Append(buf, nul ? (int)(nul - buf) + 1 : len);
}

// Control bytes and 0x7f are shown as two hex digits in angle brackets, so "a\n" prints as
// "a<0a>".
void StrTools::DumpText(const StrPtr &s)
{
    for (int i = 0; i < s.Length(); ++i) {
        unsigned char c = s.UText()[i];
        if ((c >= 0x20 && c < 0x7f) || c >= 0x80)
            q9debug.Printf("%c", c);
        else
            q9debug.Printf("<%02x>", c);
    }
    q9debug.Printf("\n");
}
