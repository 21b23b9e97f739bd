/*
 * Works out the path text that list pages send to the server, always judging by the last part: the
 * last folder step decides whether "..." is added, the last of several joined paths whether a
 * revision is.
 */
#include "web/framework/treepath.h"

#include <cstring>
#include <string>

namespace {

bool HoldsWildcard(const std::string &part)
{
    return part.find('*') != std::string::npos || part.find("...") != std::string::npos;
}

} // namespace

void TreePath(const StrPtr &path, StrBuf &out)
{
    std::string text(path.Text(), (size_t)path.Length());
    size_t last = text.rfind('/');
    std::string part = last == std::string::npos ? text : text.substr(last + 1);
    // The test for last > 0 keeps a lone "/" out of this branch, where last - 1 would be -1 and
    // the search would start at the end; it becomes "/...".
    if (part.empty() && last != std::string::npos && last > 0) {
        // A folder address: the part before its closing "/".
        size_t before = text.rfind('/', last - 1);
        size_t start = before == std::string::npos ? 0 : before + 1;
        if (HoldsWildcard(text.substr(start, last - start)))
            text.erase(last);
        else
            text += "...";
    } else if (!HoldsWildcard(part)) {
        text += "...";
    }
    out.Set(StrRef(text.data(), (int)text.size()));
}

bool NamesOwnRevision(const StrPtr &path)
{
    const char *last = path.Text();
    // Steps past each separator, so "a.c@5 | b.c" is judged on "b.c" and has no revision of its
    // own.
    for (const char *sep; (sep = strstr(last, " | "));)
        last = sep + 3;
    return strpbrk(last, "@#") != nullptr;
}

void AddRevision(StrBuf &path, const StrPtr *rev1, const StrPtr *rev2, const StrPtr *sr,
                 const StrPtr *sr2)
{
    if (NamesOwnRevision(path))
        return;
    if (rev1) {
        path << "#" << *rev1;
        if (rev2)
            path << "," << *rev2;
    } else if (sr) {
        path << "@" << *sr;
        if (sr2)
            path << "," << *sr2;
    }
}
