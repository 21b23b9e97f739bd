#include "web/operations/q9wmultipart.h"

#include <string.h>

#include <string>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The case-folded comparison of p[0..n) with the lower-case word.
bool SameWord(const char *p, int n, const char *word)
{
    if ((int)strlen(word) != n)
        return false;
    for (int i = 0; i < n; ++i)
        if (StrPtr::Fold(p[i]) != word[i])
            return false;
    return true;
}

// The first occurrence of needle in [p, end), or null.
const char *Search(const char *p, const char *end, const std::string &needle)
{
    size_t n = needle.size();
    while ((size_t)(end - p) >= n) {
        const char *hit = (const char *)memchr(p, needle[0], (size_t)(end - p) - n + 1);
        if (!hit)
            return nullptr;
        if (!memcmp(hit, needle.data(), n))
            return hit;
        p = hit + 1;
    }
    return nullptr;
}

// Where a delimiter ends: the line end, "--" and the boundary, then
// blanks and the line end (another part follows), or "--", blanks and
// the line end or the body's end (the last). null when the text at after
// (just past the boundary) makes the line data instead; next is where the
// next part's head starts, null after the last.
const char *DelimiterEnd(const char *after, const char *end, const std::string &lineEnd,
                         const char *&next)
{
    int closing = end - after >= 2 && after[0] == '-' && after[1] == '-';
    const char *p = closing ? after + 2 : after;
    while (p < end && IsBlank(*p))
        ++p;
    if ((size_t)(end - p) >= lineEnd.size() && !memcmp(p, lineEnd.data(), lineEnd.size())) {
        next = closing ? nullptr : p + lineEnd.size();
        return p + lineEnd.size();
    }
    if (closing && p == end) {
        next = nullptr;
        return p;
    }
    return nullptr;
}

// The first delimiter in [p, end) (see DelimiterEnd); a line that only
// begins with the boundary is data. Null when none.
const char *FindDelimiter(const char *p, const char *end, const std::string &delimiter,
                          const std::string &lineEnd, const char *&next)
{
    for (const char *hit; (hit = Search(p, end, delimiter)); p = hit + 1)
        if (DelimiterEnd(hit + delimiter.size(), end, lineEnd, next))
            return hit;
    return nullptr;
}

// One part's head: its lines up to the empty line.
struct PartHead {
    StrBuf disposition;
    int hasDisposition = 0;
    const char *dataStart = nullptr; // after the empty line; null: no end
};

void ReadHead(const char *p, const char *end, PartHead &head)
{
    while (p < end) {
        // A last line without its end still names the part; the head
        // then has no end.
        const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
        const char *stop = nl ? nl : end;
        if (nl && stop > p && stop[-1] == '\r')
            --stop;
        if (nl && stop == p) {
            head.dataStart = nl + 1;
            return;
        }
        const char *colon = (const char *)memchr(p, ':', (size_t)(stop - p));
        if (colon && !head.hasDisposition &&
            SameWord(p, (int)(colon - p), "content-disposition")) {
            const char *v = colon + 1;
            while (v < stop && IsBlank(*v))
                ++v;
            head.disposition.Set(v, (int)(stop - v));
            head.hasDisposition = 1;
        }
        if (!nl)
            return;
        p = nl + 1;
    }
}

} // namespace

int q9wMultipart::Parameter(const StrPtr &header, const char *name, StrBuf &value)
{
    const char *p = header.Text();
    const char *end = p + header.Length();
    // The disposition type comes first; the parameters follow, each after
    // a ";".
    while (p < end) {
        p = (const char *)memchr(p, ';', (size_t)(end - p));
        if (!p)
            return 0;
        ++p;
        while (p < end && IsBlank(*p))
            ++p;
        const char *nameStart = p;
        while (p < end && *p != '=' && *p != ';')
            ++p;
        const char *nameEnd = p;
        while (nameEnd > nameStart && IsBlank(nameEnd[-1]))
            --nameEnd;
        if (p == end || *p == ';')
            continue;
        ++p; // the "="
        while (p < end && IsBlank(*p))
            ++p;
        const char *v = p, *vEnd;
        if (p < end && *p == '"') {
            v = ++p;
            const char *quote = (const char *)memchr(p, '"', (size_t)(end - p));
            vEnd = quote ? quote : end;
            p = quote ? quote + 1 : end;
        } else {
            while (p < end && *p != ';')
                ++p;
            vEnd = p;
            while (vEnd > v && IsBlank(vEnd[-1]))
                --vEnd;
        }
        if (SameWord(nameStart, (int)(nameEnd - nameStart), name)) {
            value.Set(v, (int)(vEnd - v));
            return 1;
        }
    }
    return 0;
}

q9wMultipart::Outcome q9wMultipart::FindFile(const char *body, int length, const char *field,
                                             const char *&data, int &dataLength)
{
    data = nullptr;
    dataLength = 0;
    if (!body || length <= 0)
        return NoHeader;
    const char *end = body + length;
    const char *nl = (const char *)memchr(body, '\n', (size_t)length);
    if (!nl)
        return NoHeader;
    int crlf = nl > body && nl[-1] == '\r';
    int delimiterLength = (int)((crlf ? nl - 1 : nl) - body);
    if (delimiterLength < 3 || delimiterLength > kMaxDelimiter || body[0] != '-' ||
        body[1] != '-' || memchr(body, '\r', (size_t)delimiterLength) ||
        memchr(body, 0, (size_t)delimiterLength))
        return NoHeader;
    // Every later delimiter stands on a line of its own.
    const std::string lineEnd = crlf ? "\r\n" : "\n";
    const std::string delimiter = lineEnd + std::string(body, (size_t)delimiterLength);

    const char *cursor = nl + 1;
    for (;;) {
        PartHead head;
        ReadHead(cursor, end, head);
        StrBuf name, fileName;
        int ours = head.hasDisposition && Parameter(head.disposition, "name", name) &&
                   name == field;
        if (ours && !(Parameter(head.disposition, "filename", fileName) && fileName.Length()) &&
            !(Parameter(head.disposition, "filename*", fileName) && fileName.Length()))
            return NoFileName;
        if (!head.dataStart)
            return ours ? NoDataStart : NoFilePart;
        const char *next = nullptr;
        const char *found = FindDelimiter(head.dataStart, end, delimiter, lineEnd, next);
        if (!found)
            return ours ? NoEnd : NoFilePart;
        if (ours) {
            data = head.dataStart;
            dataLength = (int)(found - head.dataStart);
            return Found;
        }
        if (!next)
            return NoFilePart; // the closing delimiter
        cursor = next;
    }
}
