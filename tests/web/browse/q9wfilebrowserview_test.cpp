// The pure rules of the file page: which paths name several files, and
// which head types count as text.
#include "web/browse/q9wfilebrowserview.h"

#include <gtest/gtest.h>

namespace {

// A wildcard counts wherever it stands in the path, in the middle or at the end, but dots count
// only three in a row: "a..." names several files, "a..b" one.
TEST(FileBrowserView, MultiFilePaths)
{
    const struct {
        const char *path;
        int multi;
    } cases[] = {
        {"//depot/a.txt", 0}, {"//depot/*.txt", 1}, {"//depot/.../a", 1},
        {"//depot/a..b", 0},  {"//depot/a...", 1},  {"/ws/dir/file", 0},
    };
    // Both sides are reduced to zero or nonzero, so the function may return any nonzero value for
    // a multi-file path.
    for (const auto &c : cases)
        EXPECT_EQ(IsMultiFilePath(c.path) != 0, c.multi != 0) << c.path;
}

TEST(FileBrowserView, HeadTypes)
{
    // A null type shares code 10 with "unreadable", while an empty, unknown or wrongly cased name
    // gets 2, as "binary" does.
    const struct {
        const char *type;
        int code;
        int text;
    } cases[] = {
        {nullptr, 10, 0},        {"text", 1, 1},          {"text+x", 1, 1},
        {"xtext", 257, 1},       {"ktext", 1, 1},         {"unicode", 1, 1},
        {"binary", 2, 0},        {"binary+l", 2, 0},      {"ubinary", 1026, 0},
        {"symlink", 6, 0},       {"apple", 514, 0},       {"unreadable", 10, 0},
        {"frobnicate", 2, 0},    {"", 2, 0},              {"Text", 2, 0},
    };
    for (const auto &c : cases) {
        int code = FstatHelper::HeadTypeCodeOf(c.type);
        EXPECT_EQ(code, c.code) << (c.type ? c.type : "(none)");
        // The test spells out the text rule itself, as a list of exact codes; 17, 4097 and 4353
        // are accepted though no row yields them.
        int text = code == 1 || code == 17 || code == 257 || code == 4097 || code == 4353;
        EXPECT_EQ(text, c.text) << (c.type ? c.type : "(none)");
    }
}

} // namespace
