// Small searches in page text for the page tests.
#pragma once

#include <string>

inline bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// How often part occurs in text (overlaps counted).
inline size_t Count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A folder row's link and its text ("name/", the slash escaped).
inline std::string FolderRow(const std::string &name)
{
    std::string text = name.substr(0, name.size() - 1) + "&#x2F;";
    return "<a href=\"" + name + "?ac=83\">" + text + "</a>";
}

// The href of the first link whose text is text, as a browser reads it
// (empty when there is none).
inline std::string HrefOf(const std::string &page, const std::string &text)
{
    size_t end = page.find("\">" + text + "</a>");
    if (end == std::string::npos)
        return "";
    size_t begin = page.rfind("href=\"", end);
    if (begin == std::string::npos)
        return "";
    std::string href = page.substr(begin + 6, end - begin - 6);
    for (size_t at; (at = href.find("&amp;")) != std::string::npos;)
        href.replace(at, 5, "&");
    return href;
}
