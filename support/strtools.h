// Stateless text functions: templates, case, hexadecimal, escapes, word
// and line splitting, and the packing primitives of the error wire forms.
// Functions with an `out` buffer append to it unless noted "cleared".
#pragma once

#include <cstdint>
#include <cstring>

#include "support/strbuf.h"

class StrDict;

class StrTools {
  public:
    // The message format language: %name%, %%, [sections|alternative].
    // Appends at most `limit` bytes (a negative limit: the process-wide
    // expand limit); text beyond it is cut, kCutMarker is appended and 0
    // returned. A format from a peer may repeat a long value many times.
    static int Expand(StrBuf *out, const StrPtr &fmt, StrDict &dict, int limit = -1);
    // The process-wide bound of one expanded message or formatted error;
    // 0 or less restores the default.
    static void SetExpandLimit(int bytes);
    static int ExpandLimit() { return expandLimit; }
    static constexpr int kDefaultExpandLimit = 1024 * 1024;
    static const char kCutMarker[];
    // %name% and %% only; a lone % is dropped.
    static void ExpandVars(StrBuf *out, const char *fmt, StrDict *dict);
    static void ReplaceAll(StrBuf *out, const char *text, const StrPtr &find,
                           const char *replacement);
    static void Lower(StrBuf &b);
    static void Upper(StrBuf &b);
    static void Capitalize(StrBuf &b);
    static void StripNewline(StrBuf &b);
    static void Indent(const StrPtr &text, StrBuf *out);
    static void SubChar(char *text, char from, char to);
    static void FirstChars(const StrPtr &in, StrBuf *out, int n);
    static int CharLen(const StrPtr &s);
    static void LeadComponent(const char *path, StrBuf *out);
    static void CommonPath(StrBuf &buf, int *slashSeen, const StrPtr &other);
    static void JoinLimited(StrBuf *out, int count, const StrPtr *items, int width, char sep,
                            const char *escape);

    static void PercentEncode(const StrPtr &in, StrBuf *out, const char *chars);
    static void EscapeWild(const StrPtr &in, StrBuf *out);
    static void UnescapeWild(const StrPtr &in, StrBuf *out);
    static void UnescapeAll(const StrPtr &in, StrBuf *out);
    static void UnescapePercentDigits(const StrPtr &in, StrBuf *out);
    static void EscapeNonPrintable(const StrPtr &in, StrBuf *out);
    static void MakePrintable(const StrPtr &in, StrBuf *out);
    static void BytesToHex(const char *data, int len, StrBuf *out);
    static void HexOf(const StrPtr &in, StrBuf *out) { BytesToHex(in.Text(), in.Length(), out); }
    // Decodes 2*count hex digits into count bytes; decoding stops at the
    // first character that is not a hex digit (the rest of out is zeroed).
    static void HexToBytes(const char *hex, char *out, int count);
    static void HexToBuf(const StrPtr &hex, StrBuf *out);
    static int IsHexDigest(const StrPtr &s);
    // Value 0-15 of a hex digit, or -1.
    static int HexValue(char c);
    // Whether [p, end) is one digit 0-9 or more.
    static bool AllDigits(const char *p, const char *end)
    {
        if (p == end)
            return false;
        for (; p < end; ++p)
            if (*p < '0' || *p > '9')
                return false;
        return true;
    }
    // The same for a NUL-terminated text; false for none.
    static bool AllDigits(const char *text)
    {
        if (!text || !*text)
            return false;
        for (; *text; ++text)
            if (*text < '0' || *text > '9')
                return false;
        return true;
    }
    static bool AllDigits(const StrPtr &text)
    {
        return AllDigits(text.Text(), text.Text() + text.Length());
    }
    // The value of a text of digits only (as AllDigits) when it fits in
    // an int64_t; false for any other text, value then unchanged. For the
    // numbers a peer sends (revisions, changelists), which may pass the
    // range of an int.
    static bool DigitsValue(const char *text, int64_t &value);

    // The well-formed UTF-8 sequence at p (before end): its length (1 to
    // 4) with *code set to its code point, or 0 for a stray, overlong,
    // truncated or surrogate sequence.
    static int DecodeUTF8(const char *p, const char *end, unsigned *code);
    // Appends code as UTF-8 (code points above U+10FFFF are not written).
    static void EncodeUTF8(unsigned code, StrBuf *out);

    static int SplitWordsQuoted(StrBuf *store, const char *text, char **words, int max);
    // Calls word(StrRef) for each word of a list parted by blanks, tabs or
    // commas (empty words skipped).
    template <class Word> static void EachListWord(const char *list, Word word);
    static int SplitLines(char *text, char **lines, int max);

    static void DumpText(const StrPtr &s);

    // Packing: appends to out; unpacking reads from a cursor and moves it.
    static void PackInt(StrBuf *out, int v);
    static int UnpackInt(StrRef &cursor);
    static void PackInt64(StrBuf *out, int64_t v);
    static int64_t UnpackInt64(StrRef &cursor);
    static void PackString(StrBuf *out, const StrPtr &s);
    static void UnpackString(StrRef &cursor, StrRef &s);
    static void UnpackString(StrRef &cursor, StrBuf &s);
    static void PackIntText(StrBuf *out, int v);
    static int UnpackIntText(StrRef &cursor);
    static void PackStringText(StrBuf *out, const StrPtr &s);
    static void UnpackStringText(StrRef &cursor, StrRef &s);
    static void UnpackStringText(StrRef &cursor, StrBuf &s);
    static void UnpackBytes(StrRef &cursor, StrRef &dest);
    static void UnpackChars(StrRef &cursor, char *dest, int len);

    // Stepping through the process-wide character set, installed by the
    // character-set layer: returns the start of the next character. NULL
    // means one byte per character.
    static const char *(*nextChar)(const char *p, const char *end);

  private:
    static int expandLimit;
};

template <class Word> void StrTools::EachListWord(const char *list, Word word)
{
    for (const char *p = list; *p;) {
        size_t n = strcspn(p, " \t,");
        if (n)
            word(StrRef(p, (int)n));
        p += n;
        if (*p)
            ++p;
    }
}
