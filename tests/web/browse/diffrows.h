// The rows of a side-by-side diff page, read back from its HTML: each half
// is a number cell (<td class="L">&nbsp;N&nbsp;</td>) followed by a text
// cell; a gray line across the table is a gap row.
#pragma once

#include <cstring>
#include <string>
#include <vector>

struct DiffHalf {
    std::string kind;   // the number cell's class: n, g, r or b
    std::string number; // empty for a filler
    std::string text;   // up to the first tag or line end
};

struct DiffRow {
    bool gap = false;
    DiffHalf left, right;
    // "n1|n1", "r2|n", "gap".
    std::string Shape() const
    {
        return gap ? "gap" : left.kind + left.number + "|" + right.kind + right.number;
    }
};

// The number cell at p, and the text cell after it; false when p holds none.
inline bool ReadHalf(const std::string &html, size_t &p, DiffHalf &half)
{
    static const char open[] = "<td class=\"";
    if (html.compare(p, strlen(open), open))
        return false;
    size_t q = p + strlen(open);
    size_t quote = html.find('"', q);
    if (quote == std::string::npos || html.compare(quote, 8, "\">&nbsp;"))
        return false;
    half.kind = html.substr(q, quote - q);
    q = quote + 8;
    size_t end = html.find("&nbsp;</td>\n<td", q);
    if (end == std::string::npos)
        return false;
    half.number = html.substr(q, end - q);
    q = html.find('>', end + 15);
    if (q == std::string::npos)
        return false;
    size_t stop = html.find_first_of("<\n", q + 1);
    half.text = html.substr(q + 1, stop - q - 1);
    p = stop;
    return true;
}

inline std::vector<DiffRow> DiffRowsOf(const std::string &html)
{
    std::vector<DiffRow> rows;
    for (size_t p = 0; p < html.size();) {
        size_t cell = html.find("<td class=\"", p);
        size_t gap = html.find("<tr bgcolor=\"#666666\">", p);
        if (cell == std::string::npos && gap == std::string::npos)
            break;
        if (gap < cell) {
            DiffRow r;
            r.gap = true;
            rows.push_back(r);
            p = gap + 1;
            continue;
        }
        DiffRow r;
        size_t at = cell;
        if (ReadHalf(html, at, r.left)) {
            size_t next = html.find("<td class=\"", at);
            if (next != std::string::npos && ReadHalf(html, next, r.right)) {
                rows.push_back(r);
                p = next;
                continue;
            }
        }
        p = cell + 1;
    }
    return rows;
}

inline std::vector<std::string> ShapesOf(const std::string &html)
{
    std::vector<std::string> out;
    for (const DiffRow &r : DiffRowsOf(html))
        out.push_back(r.Shape());
    return out;
}
