// The rule by which a list by path makes the depot path of everything
// below an object path, and adds the list's revision to it.
#include <gtest/gtest.h>

#include "web/framework/treepath.h"

namespace {

TEST(TreePath, AddsDotsToAFolderAndLeavesAPathThatNamesItsFiles)
{
    const struct {
        const char *path, *tree;
    } cases[] = {
        {"//depot/main/", "//depot/main/..."},
        {"//", "//..."},
        {"//depot/main/...", "//depot/main/..."},
        {"//depot/main/src/*.c", "//depot/main/src/*.c"},
        {"//depot/main/src/...c", "//depot/main/src/...c"},
        // The "/" a folder page's address puts behind the last part.
        {"//depot/main/.../", "//depot/main/..."},
        {"//depot/main/src/*.c/", "//depot/main/src/*.c"},
        // A wildcard higher up: the last part is a folder's name.
        {"//depot/*/src/", "//depot/*/src/..."},
        // Several paths: the last decides, the others stand as typed.
        {"//depot/main/... | //docs/guide/", "//depot/main/... | //docs/guide/..."},
        {"//depot/main/... | //docs/guide/.../", "//depot/main/... | //docs/guide/..."},
        {"//depot/main/... | //docs/guide/...", "//depot/main/... | //docs/guide/..."},
    };
    for (const auto &c : cases) {
        StrBuf out("left over");
        TreePath(StrRef(c.path), out);
        EXPECT_STREQ(out.Text(), c.tree) << c.path;
    }
}

// The revision of a list goes after its path, unless the path names its
// own: the range ("#" rev1 "," rev2) before the as-of ("@" sr "," sr2).
TEST(TreePath, ARevisionIsAddedUnlessThePathNamesItsOwn)
{
    StrRef one("1"), two("2"), three("3"), four("4"), label("rel");
    const struct {
        const char *path;
        const StrPtr *rev1, *rev2, *sr, *sr2;
        const char *out;
    } cases[] = {
        {"//depot/main/...", nullptr, nullptr, nullptr, nullptr, "//depot/main/..."},
        {"//depot/main/...", &one, &two, &three, &four, "//depot/main/...#1,2"},
        {"//depot/main/...", &one, nullptr, &three, nullptr, "//depot/main/...#1"},
        {"//depot/main/...", nullptr, &two, &three, &four, "//depot/main/...@3,4"},
        {"//depot/main/...", nullptr, nullptr, &label, nullptr, "//depot/main/...@rel"},
        {"//depot/main/*.c@1", &one, &two, &three, nullptr, "//depot/main/*.c@1"},
        {"//depot/main/*.c@rel", nullptr, nullptr, &three, &four, "//depot/main/*.c@rel"},
        {"//depot/main/*.c#1", nullptr, nullptr, &three, nullptr, "//depot/main/*.c#1"},
        {"//depot/main/*.c@2024/01/01", nullptr, nullptr, &three, nullptr,
         "//depot/main/*.c@2024/01/01"},
        // Several paths: the revision goes after the last, which decides.
        {"//depot/a/*.c@1 | //depot/b/...", nullptr, nullptr, &three, nullptr,
         "//depot/a/*.c@1 | //depot/b/...@3"},
        {"//depot/a/... | //depot/b/*.c#2", nullptr, nullptr, &three, nullptr,
         "//depot/a/... | //depot/b/*.c#2"},
    };
    for (const auto &c : cases) {
        StrBuf path(c.path);
        AddRevision(path, c.rev1, c.rev2, c.sr, c.sr2);
        EXPECT_STREQ(path.Text(), c.out) << c.path;
    }
    EXPECT_TRUE(NamesOwnRevision(StrRef("*.c@21")));
    EXPECT_TRUE(NamesOwnRevision(StrRef("*.c#head")));
    EXPECT_FALSE(NamesOwnRevision(StrRef("*.c")));
    EXPECT_FALSE(NamesOwnRevision(StrRef("//depot/main/%40x/...")));
}

} // namespace
