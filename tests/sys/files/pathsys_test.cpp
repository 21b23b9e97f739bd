/*
 * Checks the UNIX path rules and the way PathSys chooses a syntax by name or by number. The rule
 * tests run tables of cases, each row on a newly made path so that no row depends on the one
 * before. They cover moving between local and canonical form, the test for being under a root, and
 * splitting off the last component. Paths are handled purely as text, so none of the directories
 * named has to exist.
 */
#include "sys/files/pathsys.h"

#include <gtest/gtest.h>
#include <memory>

#include "support/msgs.h"

namespace {

// Relies on Create without arguments giving the UNIX syntax, which the PathUNIX tables below
// expect; CreateByNumber also checks that GetOS reports that name. The caller owns the path.
std::unique_ptr<PathSys> Path(const char *text)
{
    std::unique_ptr<PathSys> p(PathSys::Create());
    p->Set(text);
    return p;
}

TEST(PathUNIX, ToCanonical)
{
    struct {
        const char *path, *root;
        int result;
        const char *out;
    } table[] = {
        {"/ws/src/a.c", "/ws", 1, "/src/a.c"},
        {"/ws", "/ws", 1, ""},
        {"/wsx/a.c", "/ws", 0, "unchanged"},
        {"/ws/a.c", "/ws/", 1, "/a.c"},   // the remainder gets its '/' back
        {"/ws//a.c", "/ws/", 1, "/a.c"},  // a remainder with its own '/'
        {"/ws/", "/ws/", 1, ""},          //
        {"/ws", "/ws/", 0, "unchanged"},  // a trailing '/' wants something below
        {"/w", "/ws", 0, "unchanged"},    // shorter than the root
        {"/WS/a", "/ws", 0, "unchanged"}, // case counts
        {"/ws/a", "", 0, "unchanged"},    // no root at all
        {"/a/b/c", "/", 1, "/a/b/c"},     //
    };
    for (auto &row : table) {
        // A refused path must leave the buffer untouched, so those rows keep the marker text.
        // ToCanonical appends, so rows that succeed start from an empty buffer instead.
        StrBuf out("unchanged");
        if (row.result)
            out.Clear();
        EXPECT_EQ(Path(row.path)->ToCanonical(StrRef(row.root), out), row.result)
            << row.path << " under " << row.root;
        EXPECT_STREQ(out.Text(), row.out) << row.path << " under " << row.root;
    }
}

TEST(PathUNIX, ToCanonicalAppends)
{
    StrBuf out("//client");
    // The remainder brings its own leading '/', so the prefix in the buffer must not end in one.
    EXPECT_EQ(Path("/ws/src/a.c")->ToCanonical(StrRef("/ws"), out), 1);
    EXPECT_STREQ(out.Text(), "//client/src/a.c");
}

TEST(PathUNIX, IsUnderWholeComponents)
{
    // The text of the root must match and end at a component boundary, so "/a/bc" is not under
    // "/a/b". Relative and absolute never mix: "a/b" is under "a", but "/a/b" is not.
    struct {
        const char *path, *root;
        int under;
    } table[] = {
        {"/a/b", "/a", 1},    {"/a/b", "/a/", 1},    {"/a/b", "/a/b", 1},    {"/a/bc", "/a/b", 0},
        {"/a/b", "/a/b/", 0}, {"/a/b/", "/a/b/", 1}, {"/a/b/c", "/a/b/", 1}, {"/ab", "/a", 0},
        {"/a", "/a/b", 0},    {"a/b", "a", 1},       {"/a/b", "a", 0},
    };
    for (auto &row : table)
        EXPECT_EQ(Path(row.path)->IsUnder(StrRef(row.root)), row.under)
            << row.path << " under " << row.root;
}

TEST(PathUNIX, SetFromLocal)
{
    // Steps at the front of the local path are taken off the root one by one. For "../../../x" on
    // "/ws/src" the first two reach "/", the third has no effect, and the result is "/x". A
    // relative root can be used up completely: "ws" with "../a" leaves "a", without a '/' in
    // front.
    struct {
        const char *root, *local, *result;
    } table[] = {
        {"/ws/src", "../include/x.h", "/ws/include/x.h"},
        {"/ws/src", "./a.c", "/ws/src/a.c"},
        {"/ws/src", "/etc/x", "/etc/x"},
        {"/ws/src", "a/../b", "/ws/src/a/../b"}, // inner steps stay
        {"/ws/src", "..", "/ws"},
        {"/ws/src", "../..", "/"},
        {"/ws/src", "../../../x", "/x"}, // no step above the top
        {"/ws/src", ".", "/ws/src"},
        {"/ws/src", "", "/ws/src"},
        {"/ws/src/", "a", "/ws/src/a"},
        {"", "a/b", "a/b"},
        {"ws", "../a", "a"},
        {"/ws/src", "..x/y", "/ws/src/..x/y"}, // not a step
        {"/ws/src", ".hidden", "/ws/src/.hidden"},
    };
    for (auto &row : table) {
        // This Create hands back a plain pointer that the row deletes itself. The check in between
        // must stay an EXPECT, since a failing ASSERT would return before the delete.
        auto p = PathSys::Create();
        p->SetFromLocal(StrRef(row.root), StrRef(row.local));
        EXPECT_STREQ(p->Text(), row.result) << row.root << " + " << row.local;
        delete p;
    }
}

TEST(PathUNIX, SetFromLocalExtendsInPlace)
{
    auto p = Path("/ws/src");
    // The path is both root and target, and the second call builds on the result of the first. Its
    // last component is treated as a directory whatever it looks like, so "x" lands below "a.c".
    p->SetFromLocal(*p, StrRef("../lib/a.c"));
    EXPECT_STREQ(p->Text(), "/ws/lib/a.c");
    p->SetFromLocal(*p, StrRef("x"));
    EXPECT_STREQ(p->Text(), "/ws/lib/a.c/x");
}

TEST(PathUNIX, SetFromCanonical)
{
    // Exactly one '/' joins the two parts whether or not the root ends in one, and an empty root
    // adds none, which keeps the path relative.
    struct {
        const char *root, *canonical, *result;
    } table[] = {
        {"/ws/", "a/b", "/ws/a/b"},
        {"/ws", "a/b", "/ws/a/b"},
        {"", "a/b", "a/b"},
        {"/", "a", "/a"},
    };
    for (auto &row : table) {
        auto p = PathSys::Create();
        p->SetFromCanonical(StrRef(row.root), StrRef(row.canonical));
        EXPECT_STREQ(p->Text(), row.result) << row.root << " + " << row.canonical;
        delete p;
    }
    // The root may be the path itself.
    auto p = Path("/ws");
    p->SetFromCanonical(*p, StrRef("x"));
    EXPECT_STREQ(p->Text(), "/ws/x");
}

TEST(PathUNIX, ToParent)
{
    // The top "/" and the empty path have no parent and return 0 unchanged. A single relative name
    // does have one, the empty path, and returns 1. A trailing '/' goes with the component, so
    // "a/b/" gives "b/".
    struct {
        const char *path;
        int result;
        const char *parent, *last;
    } table[] = {
        {"/a/b", 1, "/a", "b"}, {"/a", 1, "/", "a"},
        {"/", 0, "/", ""},      {"", 0, "", ""},
        {"a/b/", 1, "a", "b/"}, {"a", 1, "", "a"},
        {"a/b", 1, "a", "b"},   {"/a/b/c.txt", 1, "/a/b", "c.txt"},
    };
    for (auto &row : table) {
        auto p = Path(row.path);
        // Shows that the component buffer is overwritten, and emptied when nothing is cut off.
        StrBuf last("stale");
        EXPECT_EQ(p->ToParent(&last), row.result) << row.path;
        EXPECT_STREQ(p->Text(), row.parent) << row.path;
        EXPECT_STREQ(last.Text(), row.last) << row.path;
    }
    // Without a place for the component.
    auto p = Path("/x/y");
    // A null pointer is allowed for callers that want only the parent.
    EXPECT_EQ(p->ToParent(nullptr), 1);
    EXPECT_STREQ(p->Text(), "/x");
}

TEST(PathSys, CreateByName)
{
    Error e;
    std::unique_ptr<PathSys> p(PathSys::Create(StrRef("UNIX"), &e));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(e.Test());
    p->Set("/a/b");
    EXPECT_EQ(p->IsUnder(StrRef("/a")), 1);

    // Names are exact: lower case is unknown.
    EXPECT_EQ(PathSys::Create(StrRef("unix"), &e), nullptr);
    // Stops here if no error was set, since the checks on its id and text below would then mean
    // nothing.
    ASSERT_TRUE(e.Test());
    EXPECT_TRUE(e.CheckId(MsgSupp::BadOS));
    StrBuf msg;
    e.Fmt(&msg);
    EXPECT_STREQ(msg.Text(), "Don't know how to translate paths for OS 'unix'!");
}

TEST(PathSys, CreateByNumber)
{
    std::unique_ptr<PathSys> p(PathSys::Create(PathSys::OsUNIX));
    ASSERT_NE(p, nullptr);
    // This form of Create takes no Error, so a null result is the only sign of an unknown number.
    for (int os : {-1, 4, 99})
        EXPECT_EQ(PathSys::Create(os), nullptr) << os;
    EXPECT_STREQ(PathSys::GetOS(), "UNIX");
}

// Every syntax by its name and by its number.
TEST(PathSys, EverySyntaxByNameAndNumber)
{
    // The lambdas capture nothing and so convert to a plain function pointer, which lets each row
    // carry the type test for its own class.
    struct {
        const char *name;
        int os;
        bool (*is)(PathSys *p);
    } table[] = {
        {"UNIX", PathSys::OsUNIX, [](PathSys *p) { return dynamic_cast<PathUNIX *>(p) != nullptr; }},
        {"vms", PathSys::OsVMS, [](PathSys *p) { return dynamic_cast<PathVMS *>(p) != nullptr; }},
        {"NT", PathSys::OsNT, [](PathSys *p) { return dynamic_cast<PathNT *>(p) != nullptr; }},
        {"Mac", PathSys::OsMAC, [](PathSys *p) { return dynamic_cast<PathMAC *>(p) != nullptr; }},
    };
    for (auto &row : table) {
        // A new Error for each row keeps a failure in one from showing up in the next.
        Error e;
        std::unique_ptr<PathSys> byName(PathSys::Create(StrRef(row.name), &e));
        ASSERT_NE(byName, nullptr) << row.name;
        EXPECT_FALSE(e.Test());
        EXPECT_TRUE(row.is(byName.get())) << row.name;
        std::unique_ptr<PathSys> byNumber(PathSys::Create(row.os));
        ASSERT_NE(byNumber, nullptr) << row.os;
        EXPECT_TRUE(row.is(byNumber.get())) << row.os;
    }
    // The accepted spellings follow no common case: "vms" is lower, "NT" upper and "Mac" mixed.
    // Any other casing has to fail with BadOS, as does an empty name.
    for (const char *name : {"VMS", "nt", "mac", "MAC", "Windows", ""}) {
        Error e;
        EXPECT_EQ(PathSys::Create(StrRef(name), &e), nullptr) << name;
        EXPECT_TRUE(e.CheckId(MsgSupp::BadOS)) << name;
    }
}

TEST(PathSys, UnescapeWild)
{
    // Each '%' with two hex digits becomes the character of that code: %40 is '@', %23 is '#', %25
    // is '%' and %2A is '*'.
    auto p = Path("/ws/a%40b%23c%25d%2Ae");
    p->UnescapeWild();
    EXPECT_STREQ(p->Text(), "/ws/a@b#c%d*e");
    auto q = Path("/ws/plain");
    q->UnescapeWild();
    EXPECT_STREQ(q->Text(), "/ws/plain");
}

} // namespace
