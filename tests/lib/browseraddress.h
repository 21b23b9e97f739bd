// What a browser requests when a Location or a link sends it to an
// address of the same server (a path and query), as browsers read an
// http address: tabs and line ends are dropped, the fragment ("#" on) is
// not sent, a backslash in the path is a "/", the dot segments ("." and
// "..", a dot also written "%2e" or "%2E") are resolved, and the bytes a
// browser does not send as they are get a percent escape of upper-case
// digits: in the path control bytes, blank, '"', "<", ">", "`", "{", "}"
// and bytes of 0x7F and above; in the query the same but "'" in place of
// "`", "{" and "}". Escapes already written stay as they are.
//
//     BrowserRequestTarget("/x\\q9 job?ac=160") == "/x/q9%20job?ac=160"
//
// Header only, so that the fuzz targets use it too.
#pragma once

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace browseraddress {

inline void AppendSent(std::string &out, char ch, const char *escaped)
{
    unsigned char c = (unsigned char)ch;
    if (c <= 0x20 || c >= 0x7f || strchr(escaped, c)) {
        static const char kDigits[] = "0123456789ABCDEF";
        out += '%';
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    } else {
        out += ch;
    }
}

// 1 or 2 for a segment a browser reads as "." or "..", else 0.
inline int Dots(const std::string &segment)
{
    std::string s;
    for (size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%' && i + 2 < segment.size() && segment[i + 1] == '2' &&
            tolower((unsigned char)segment[i + 2]) == 'e') {
            s += '.';
            i += 2;
        } else {
            s += segment[i];
        }
    }
    return s == "." ? 1 : s == ".." ? 2 : 0;
}

} // namespace browseraddress

inline std::string BrowserRequestTarget(const std::string &address)
{
    std::string text;
    for (char c : address)
        if (c != '\t' && c != '\n' && c != '\r')
            text += c;
    text = text.substr(0, text.find('#'));
    size_t q = text.find('?');
    std::string path = text.substr(0, q);
    std::vector<std::string> segments;
    std::string segment;
    // The first "/" (or backslash) opens the path; each later one ends a
    // segment.
    for (size_t i = path.empty() ? 0 : 1; i <= path.size(); ++i) {
        bool end = i == path.size();
        if (!end && path[i] != '/' && path[i] != '\\') {
            browseraddress::AppendSent(segment, path[i], "\"<>`{}");
            continue;
        }
        int dots = browseraddress::Dots(segment);
        if (dots == 2 && !segments.empty())
            segments.pop_back();
        if (!dots)
            segments.push_back(segment);
        else if (end)
            segments.emplace_back();
        segment.clear();
    }
    std::string out;
    for (const std::string &s : segments)
        out += "/" + s;
    if (q != std::string::npos) {
        out += '?';
        for (size_t i = q + 1; i < text.size(); ++i)
            browseraddress::AppendSent(out, text[i], "\"<>'");
    }
    return out;
}
