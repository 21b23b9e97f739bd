// Stored copies of pages (tests/data/web/...): reading one, and a page's
// bytes with what differs from run to run written as fixed names, so that
// a page can be compared with its stored copy byte for byte.
//
//     std::string got = StoredCopy::Normalized(raw, {{"127.0.0.1:" + port, "127.0.0.1:PORT"}});
//     EXPECT_EQ(StoredCopy::Check(got, "web/folder.html"), "");
//
// With Q9_WRITE_STORED_COPIES set in the environment, Check writes the
// page as the stored copy instead and fails, so that a run that writes
// copies never passes for a comparison.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/lib/textdiff.h"

namespace StoredCopy {

namespace detail {

inline std::string Path(const std::string &name)
{
#ifdef Q9_TEST_DATA_DIR
    return std::string(Q9_TEST_DATA_DIR) + "/" + name;
#else
    return name;
#endif
}

inline void ReplaceAll(std::string &text, const std::string &from, const std::string &to)
{
    if (from.empty())
        return;
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// The length of the cache token's lead at i, or 0.
inline size_t TokenLead(const std::string &raw, size_t i)
{
    return raw.compare(i, 3, "&c=") == 0       ? 3
           : raw.compare(i, 6, "\\x26c=") == 0 ? 6
           : raw.compare(i, 7, "&amp;c=") == 0 ? 7
                                               : 0;
}

} // namespace detail

// The file under tests/data (e.g. "web/folder.html"); empty when it is
// missing.
inline std::string Read(const std::string &name)
{
    std::ifstream in(detail::Path(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// raw with each replacement's first text turned into its second (in the
// order given), and the value of every link's cache token ("&c=" in a
// link, "\x26c=" inside a script string, "&amp;c=" in an attribute)
// left out: a token ends at "@", "&", a double quote or a backslash.
inline std::string Normalized(std::string raw,
                              const std::vector<std::pair<std::string, std::string>> &replace = {})
{
    for (const auto &r : replace)
        detail::ReplaceAll(raw, r.first, r.second);
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size();) {
        size_t lead = detail::TokenLead(raw, i);
        size_t end = lead ? raw.find_first_of("@&\"\\", i + lead) : std::string::npos;
        if (end != std::string::npos && end - i - lead <= 13) {
            out += raw.substr(i, lead);
            i = end;
            continue;
        }
        out += raw[i++];
    }
    return out;
}

// Empty when got equals the stored copy name, else what differs (or, in
// the writing mode, that the copy was written).
inline std::string Check(const std::string &got, const std::string &name)
{
    if (getenv("Q9_WRITE_STORED_COPIES")) {
        std::ofstream out(detail::Path(name), std::ios::binary | std::ios::trunc);
        out << got;
        return out ? "written: " + name : "cannot write " + name;
    }
    std::string stored = Read(name);
    if (stored.empty())
        return name + ": no stored copy";
    if (got == stored)
        return "";
    return name + ": " + FirstDifference(got, stored);
}

} // namespace StoredCopy
