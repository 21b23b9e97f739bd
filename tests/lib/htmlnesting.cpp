#include "tests/lib/htmlnesting.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

// The elements whose nesting is checked; every other tag is skipped.
const char *const kTracked[] = {"table", "tbody", "thead", "tfoot", "tr", "td", "th",
                                "form", "div", "noscript", "select"};
// Elements whose content is text to the parser, up to their end tag.
const char *const kRawText[] = {"script", "style", "textarea"};

template <size_t N> bool In(const char *const (&names)[N], const std::string &name)
{
    return std::find_if(std::begin(names), std::end(names),
                        [&](const char *n) { return name == n; }) != std::end(names);
}

bool IsRawText(const std::string &name)
{
    return std::find_if(std::begin(kRawText), std::end(kRawText),
                        [&](const char *n) { return name == n; }) != std::end(kRawText);
}

bool IsRowGroup(const std::string &name)
{
    return name == "tbody" || name == "thead" || name == "tfoot";
}

bool IsCell(const std::string &name) { return name == "td" || name == "th"; }

// A table or a div found between rows is moved before its table by the
// browser, whole, and tidy lets it pass; a form there is left empty, its
// fields cut off from it.
bool Fostered(const std::string &name) { return name == "table" || name == "div"; }

// Only cells, rows and row groups stand between a table's rows.
bool TableInside(const std::string &name) { return name == "table" || IsRowGroup(name); }

struct Nesting {
    std::vector<std::string> open;
    std::string fault;
    int line = 1;

    const std::string *Top() const { return open.empty() ? nullptr : &open.back(); }
    bool TopIs(bool (*test)(const std::string &)) const { return Top() && test(*Top()); }

    void Fail(const std::string &what)
    {
        if (fault.empty())
            fault = what + " at line " + std::to_string(line);
    }

    // A cell or row left open where the next one starts, or where its
    // table or row group ends.
    void CloseCell()
    {
        if (TopIs(IsCell))
            open.pop_back();
    }
    void CloseRow()
    {
        CloseCell();
        if (Top() && *Top() == "tr")
            open.pop_back();
    }

    void Start(const std::string &name)
    {
        if (IsCell(name)) {
            CloseCell();
            if (Top() && *Top() != "tr")
                Fail("<" + name + "> outside a row (in <" + *Top() + ">)");
        } else if (name == "tr") {
            CloseRow();
            if (Top() && !TableInside(*Top()))
                Fail("<tr> outside a table (in <" + *Top() + ">)");
        } else if (IsRowGroup(name)) {
            CloseRow();
        } else if (Top() && (TableInside(*Top()) || *Top() == "tr") && !Fostered(name)) {
            Fail("<" + name + "> between the rows or cells of a table (in <" + *Top() + ">)");
        }
        open.push_back(name);
    }

    void End(const std::string &name)
    {
        if (name == "table" || IsRowGroup(name))
            CloseRow();
        else if (name == "tr")
            CloseCell();
        if (!Top()) {
            // A fragment may close what its caller opened.
            return;
        }
        if (*Top() != name) {
            Fail("</" + name + "> while <" + *Top() + "> is open");
            // Go on as the parser would: close up to the element, if open.
            auto at = std::find(open.rbegin(), open.rend(), name);
            if (at != open.rend())
                open.erase(std::next(at).base(), open.end());
            return;
        }
        open.pop_back();
    }
};

std::string Lower(std::string text)
{
    for (char &c : text)
        c = (char)tolower((unsigned char)c);
    return text;
}

// The tag's name from p (just after "<" or "</").
std::string TagName(const std::string &html, size_t p)
{
    size_t end = p;
    while (end < html.size() && isalnum((unsigned char)html[end]))
        ++end;
    return Lower(html.substr(p, end - p));
}

} // namespace

std::string HtmlNestingFault(const std::string &html)
{
    Nesting n;
    size_t p = 0;
    auto advance = [&](size_t to) {
        n.line += (int)std::count(html.begin() + (long)p, html.begin() + (long)std::min(to, html.size()),
                                  '\n');
        p = to;
    };
    while (p < html.size() && n.fault.empty()) {
        size_t lt = html.find('<', p);
        if (lt == std::string::npos)
            break;
        advance(lt);
        if (html.compare(p, 4, "<!--") == 0) {
            size_t end = html.find("-->", p + 4);
            advance(end == std::string::npos ? html.size() : end + 3);
            continue;
        }
        bool closing = p + 1 < html.size() && html[p + 1] == '/';
        std::string name = TagName(html, p + (closing ? 2 : 1));
        size_t gt = html.find('>', p);
        if (gt == std::string::npos)
            break;
        advance(gt + 1);
        if (name.empty())
            continue;
        if (!closing && IsRawText(name)) {
            // Up to the element's own end tag, whatever case it is in.
            std::string lower = Lower(html.substr(p));
            size_t end = lower.find("</" + name);
            advance(end == std::string::npos ? html.size() : p + end);
            continue;
        }
        if (!In(kTracked, name))
            continue;
        if (closing)
            n.End(name);
        else
            n.Start(name);
    }
    return n.fault;
}
