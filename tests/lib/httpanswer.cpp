/*
 * Takes the raw bytes of an HTTP answer apart and answers questions about them. Parse splits the
 * text at the first empty line, then cuts the head at each CR LF into the status line and the name
 * and value pairs. The header lookups and the login cookie search read those pairs; the line-end
 * check goes back to raw, since the pairs no longer show how their lines ended.
 */
#include "tests/lib/httpanswer.h"

#include <cctype>
#include <cstdlib>

namespace {

bool SameName(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i]))
            return false;
    return true;
}

} // namespace

HttpAnswer HttpAnswer::Parse(const std::string &raw, bool complete)
{
    HttpAnswer a;
    a.raw = raw;
    a.complete = complete;
    size_t end = raw.find("\r\n\r\n");
    a.headEnded = end != std::string::npos;
    // The CR LF of the last head line stays in, so the loop below stops right after that line and
    // adds no empty header. Without an empty line the whole text is head and the body stays empty.
    std::string head = raw.substr(0, a.headEnded ? end + 2 : raw.size());
    if (a.headEnded)
        a.body = raw.substr(end + 4);
    size_t at = 0;
    bool first = true;
    while (at < head.size()) {
        size_t eol = head.find("\r\n", at);
        std::string line = head.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
        at = eol == std::string::npos ? head.size() : eol + 2;
        if (first) {
            a.statusLine = line;
            first = false;
            // "HTTP/1.0 200" is the shortest line that passes: 12 characters, a blank at index 8,
            // and the number read from index 9.
            if (line.compare(0, 7, "HTTP/1.") == 0 && line.size() >= 12 && line[8] == ' ')
                a.status = atoi(line.c_str() + 9);
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            a.headers.emplace_back(line, "");
            continue;
        }
        size_t value = line.find_first_not_of(' ', colon + 1);
        a.headers.emplace_back(line.substr(0, colon),
                               value == std::string::npos ? "" : line.substr(value));
    }
    return a;
}

const std::string *HttpAnswer::Header(const std::string &name) const
{
    for (const auto &h : headers)
        if (SameName(h.first, name))
            return &h.second;
    return nullptr;
}

int HttpAnswer::HeaderCount(const std::string &name) const
{
    int n = 0;
    for (const auto &h : headers)
        n += SameName(h.first, name) ? 1 : 0;
    return n;
}

bool HttpAnswer::HeadLinesWellFormed() const
{
    size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    // The four bytes of the empty line are scanned too. The last of them is an LF, so raw[i + 1]
    // after a CR stays inside the text.
    for (size_t i = 0; i < end + 4; ++i) {
        if (raw[i] == '\r' && raw[i + 1] != '\n')
            return false;
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r'))
            return false;
    }
    return true;
}

bool HttpAnswer::RemovesCookie(const std::string &setCookie)
{
    return setCookie.find("; expires=Fri, 1-Dec-1999 ") != std::string::npos;
}

std::string HttpAnswer::LoginCookie() const
{
    for (const auto &h : headers) {
        if (h.first != "Set-Cookie" || h.second.compare(0, 3, "Q9W") ||
            RemovesCookie(h.second))
            continue;
        return h.second.substr(0, h.second.find(';'));
    }
    return "";
}
