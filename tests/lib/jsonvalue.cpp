/*
 * Reads JSON text into a tree of values by recursive descent and writes such a tree back as text.
 * Parse clears the target and hands it to a Reader, whose one cursor moves forward through the
 * text while Value picks a method by the first character and Members and Items call Value again
 * for what they hold. A false from any step goes straight up and ends the parse, and the target
 * may then be partly filled. Lookups of absent members or items give a shared null value, so they
 * need no check before the next lookup.
 */
#include "tests/lib/jsonvalue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Appends code point c as UTF-8.
void AppendUtf8(std::string &out, unsigned c)
{
    // The lead byte carries the top bits and each following byte six more. U+00E9 takes the second
    // branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += (char)(0xE0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xF0 | (c >> 18));
        out += (char)(0x80 | ((c >> 12) & 0x3F));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

class Reader {
  public:
    // Only pointers into text are kept, so text must outlive the Reader and stay unchanged
    // meanwhile.
    explicit Reader(const std::string &text) : p(text.c_str()), end(p + text.size()) {}

    bool Whole(JsonValue &out)
    {
        if (!Value(out, 0))
            return false;
        Blanks();
        // Anything but blanks after the value makes the text invalid, so "1 2" is refused.
        return p == end;
    }

  private:
    // Each array or object level costs stack frames, so the limit keeps deep input from exhausting
    // the stack. The outermost value has depth 0: 201 nested arrays are read, 202 are refused.
    static const int kMaxDepth = 200;

    void Blanks()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    bool Word(const char *word)
    {
        size_t n = strlen(word);
        if ((size_t)(end - p) < n || memcmp(p, word, n) != 0)
            return false;
        p += n;
        return true;
    }

    // The first character alone decides the kind. Whatever starts no other kind goes to Num, which
    // refuses it if it is no number; that is also how the "]" in "[1,]" is caught.
    bool Value(JsonValue &out, int depth)
    {
        Blanks();
        if (p == end || depth > kMaxDepth)
            return false;
        switch (*p) {
        case '{':
            return Members(out, depth);
        case '[':
            return Items(out, depth);
        case '"':
            out.kind = JsonValue::String;
            return Str(out.text);
        case 't':
            out.kind = JsonValue::Bool;
            out.boolean = true;
            return Word("true");
        case 'f':
            out.kind = JsonValue::Bool;
            return Word("false");
        case 'n':
            return Word("null");
        default:
            return Num(out);
        }
    }

    bool Members(JsonValue &out, int depth)
    {
        out.kind = JsonValue::Object;
        ++p;
        Blanks();
        if (p < end && *p == '}')
            return ++p, true;
        // After a comma the loop asks for a key again, so a closing brace right after a comma is
        // refused.
        for (;;) {
            Blanks();
            std::string key;
            if (p == end || *p != '"' || !Str(key))
                return false;
            Blanks();
            if (p == end || *p++ != ':')
                return false;
            if (!Value(out.members[key], depth + 1))
                return false;
            Blanks();
            if (p == end)
                return false;
            char c = *p++;
            if (c == '}')
                return true;
            if (c != ',')
                return false;
        }
    }

    bool Items(JsonValue &out, int depth)
    {
        out.kind = JsonValue::Array;
        ++p;
        Blanks();
        if (p < end && *p == ']')
            return ++p, true;
        for (;;) {
            // The item is added first and filled in place, which spares copying a whole subtree.
            out.items.emplace_back();
            if (!Value(out.items.back(), depth + 1))
                return false;
            Blanks();
            if (p == end)
                return false;
            char c = *p++;
            if (c == ']')
                return true;
            if (c != ',')
                return false;
        }
    }

    bool Hex4(unsigned &code)
    {
        if (end - p < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            char c = *p++;
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0)
                return false;
            code = code * 16 + (unsigned)d;
        }
        return true;
    }

    bool Escape(std::string &out)
    {
        if (p == end)
            return false;
        char e = *p++;
        static const char kFrom[] = "\"\\/bfnrt", kTo[] = "\"\\/\b\f\n\r\t";
        // strchr also finds the terminating zero of kFrom, so a zero byte after the backslash has
        // to be kept out of the search.
        if (const char *at = e ? strchr(kFrom, e) : nullptr) {
            out += kTo[at - kFrom];
            return true;
        }
        unsigned code;
        if (e != 'u' || !Hex4(code))
            return false;
        // A surrogate pair stands for one code point; a lone half becomes
        // U+FFFD.
        if (code >= 0xD800 && code < 0xDC00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
            const char *back = p;
            p += 2;
            unsigned low;
            if (Hex4(low) && low >= 0xDC00 && low < 0xE000)
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            else
                p = back;
        }
        AppendUtf8(out, code >= 0xD800 && code < 0xE000 ? 0xFFFD : code);
        return true;
    }

    // Starts on the opening quote and ends past the closing one. An escaped quote is consumed by
    // Escape, so it cannot end the loop. Raw control characters are refused, and bytes from 0x80
    // up are copied without a check of their UTF-8.
    bool Str(std::string &out)
    {
        ++p;
        while (p < end && *p != '"') {
            if ((unsigned char)*p < 0x20)
                return false;
            if (*p == '\\') {
                ++p;
                if (!Escape(out))
                    return false;
            } else {
                out += *p++;
            }
        }
        if (p == end)
            return false;
        ++p;
        return true;
    }

    bool Num(JsonValue &out)
    {
        std::string digits;
        // The run is copied out so that strtod sees these characters and nothing after them. The
        // test for a zero byte is needed because strchr would find its own terminator.
        while (p < end && *p && strchr("+-0123456789.eE", *p))
            digits += *p++;
        if (digits.empty())
            return false;
        char *stop = nullptr;
        out.kind = JsonValue::Number;
        out.number = strtod(digits.c_str(), &stop);
        // strtod must use up the whole run: "1-2" stops at the minus and a lone "-" at its start,
        // so both are refused.
        return *stop == '\0';
    }

    const char *p;
    const char *end;
};

} // namespace

bool JsonValue::Parse(const std::string &text, JsonValue &out)
{
    out = JsonValue();
    return Reader(text).Whole(out);
}

std::string JsonValue::Quote(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += (char)ch;
        } else if (ch < 0x20 || ch == 0x7F) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", ch);
            out += esc;
        } else {
            out += (char)ch;
        }
    }
    return out + "\"";
}

const JsonValue &JsonValue::operator[](const std::string &key) const
{
    // Being static, the null value can be returned by reference and outlives the call.
    static const JsonValue none;
    auto at = members.find(key);
    return at == members.end() ? none : at->second;
}

const JsonValue &JsonValue::operator[](size_t i) const
{
    static const JsonValue none;
    return i < items.size() ? items[i] : none;
}

// Null gives the empty text, not "null", so an absent member reads as "".
std::string JsonValue::Text() const { return kind == String ? text : kind == Null ? "" : Write(); }

std::string JsonValue::Write() const
{
    switch (kind) {
    case Null:
        return "null";
    case Bool:
        return boolean ? "true" : "false";
    case Number: {
        // JSON has no form for infinity, which reading "1e999" can produce.
        if (!std::isfinite(number))
            return "null";
        char buf[32];
        // 17 significant digits bring back the same double when read again, at the price of 0.1
        // being written as 0.10000000000000001. Whole numbers such as 3 stay "3".
        snprintf(buf, sizeof buf, "%.17g", number);
        return buf;
    }
    case String:
        return Quote(text);
    case Array: {
        std::string out = "[";
        for (size_t i = 0; i < items.size(); ++i)
            out += (i ? "," : "") + items[i].Write();
        return out + "]";
    }
    case Object: {
        std::string out = "{";
        bool first = true;
        // The map is sorted by key, so members come out in that order and not in the order they
        // were read.
        for (const auto &m : members) {
            out += (first ? "" : ",") + Quote(m.first) + ":" + m.second.Write();
            first = false;
        }
        return out + "}";
    }
    }
    return "null";
}
