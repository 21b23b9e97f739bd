// The NT, Mac and VMS path syntaxes, each through its table of cases.
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "sys/charset/charsetapi.h"
#include "sys/files/pathsys.h"

namespace {

// Builds a path of the chosen syntax and gives it its text; the caller owns the result. The
// pointer from Create is used unchecked, and Create returns null for numbers it does not know, so
// os has to be one of the PathSys constants.
std::unique_ptr<PathSys> Make(int os, const std::string &text)
{
    std::unique_ptr<PathSys> p(PathSys::Create(os));
    p->Set(text.c_str());
    return p;
}

// One IsUnder question: under is the exact return value expected, 1 or 0.
struct UnderCase {
    const char *path, *root;
    int under;
};

// One ToCanonical call. The out field holds only the part that is added to the buffer, so it is
// empty both for a refused path and for a path equal to its root.
struct CanonicalCase {
    const char *path, *root;
    int result;
    const char *out;
};

// Shared by two checks that read the second field differently: CheckFromCanonical passes it as a
// '/'-separated canonical path, CheckFromLocal as a path in the syntax under test.
struct JoinCase {
    const char *root, *other;
    const char *path;
};

// One ToParent step: parent is what stays in the path, last is the component cut off. With result
// 0 the path stays as it was and last is empty.
struct ParentCase {
    const char *path;
    int result;
    const char *parent, *last;
};

void CheckUnder(int os, const std::vector<UnderCase> &table)
{
    for (auto &c : table)
        EXPECT_EQ(Make(os, c.path)->IsUnder(StrRef(c.root)), c.under) << c.path << " in " << c.root;
}

void CheckCanonical(int os, const std::vector<CanonicalCase> &table)
{
    for (auto &c : table) {
        // The buffer starts with "x" so that one comparison covers both outcomes: success has to
        // append to it, giving for example "x/src/a.c", and a refusal has to leave just "x".
        StrBuf out("x");
        EXPECT_EQ(Make(os, c.path)->ToCanonical(StrRef(c.root), out), c.result)
            << c.path << " in " << c.root;
        EXPECT_STREQ(out.Text(), (std::string("x") + c.out).c_str()) << c.path << " in " << c.root;
    }
}

void CheckFromCanonical(int os, const std::vector<JoinCase> &table)
{
    for (auto &c : table) {
        // Starts from other text, so a result that kept or extended the old path would show up.
        auto p = Make(os, "old");
        p->SetFromCanonical(StrRef(c.root), StrRef(c.other));
        EXPECT_STREQ(p->Text(), c.path) << c.root << " + " << c.other;
    }
}

void CheckFromLocal(int os, const std::vector<JoinCase> &table)
{
    for (auto &c : table) {
        auto p = Make(os, "old");
        p->SetFromLocal(StrRef(c.root), StrRef(c.other));
        EXPECT_STREQ(p->Text(), c.path) << c.root << " + " << c.other;
        // The root may be the path itself.
        auto q = Make(os, c.root);
        // Root and target are one object here, so a SetFromLocal that emptied its text before
        // reading the root would pass the check above and fail this one.
        q->SetFromLocal(*q, StrRef(c.other));
        EXPECT_STREQ(q->Text(), c.path) << "in place: " << c.root << " + " << c.other;
    }
}

void CheckParent(int os, const std::vector<ParentCase> &table)
{
    for (auto &c : table) {
        auto p = Make(os, c.path);
        // The old text must be gone afterwards, even when there is no parent: the rows with result
        // 0 expect an empty component, not "stale".
        StrBuf last("stale");
        EXPECT_EQ(p->ToParent(&last), c.result) << c.path;
        EXPECT_STREQ(p->Text(), c.parent) << c.path;
        EXPECT_STREQ(last.Text(), c.last) << c.path;
    }
}

// --- NT ------------------------------------------------------------------------

TEST(PathNT, UnderIgnoresCaseAndTheKindOfSeparator)
{
    // A match has to end at a component boundary: "C:\wsx\a" begins with "C:\ws", but the next
    // character is 'x', so the answer is 0. A root that ends in a separator must match with it,
    // which is why "C:\ws" is not under "C:\ws\" while "C:\ws\a" is.
    CheckUnder(PathSys::OsNT, {
                                  {"C:\\ws\\a.c", "c:/WS", 1},
                                  {"C:\\ws", "C:\\ws", 1},
                                  {"C:\\wsx\\a", "C:\\ws", 0},
                                  {"C:\\ws", "C:\\ws\\", 0},
                                  {"C:\\ws\\a", "C:\\ws\\", 1},
                                  {"\\\\srv\\share\\x", "//SRV/share", 1},
                                  {"D:\\ws\\a", "C:\\ws", 0},
                                  {"C:\\ws\\a", "null", 0},
                              });
}

TEST(PathNT, Canonical)
{
    // The remainder comes out with '/' throughout and a leading '/', whether or not the root ended
    // in a separator. The root text "null" matches any path given here: the whole path is
    // converted, with a '/' put before "C:" but no second one before "\a\b".
    CheckCanonical(PathSys::OsNT, {
                                      {"C:\\ws\\src\\a.c", "c:\\ws", 1, "/src/a.c"},
                                      {"C:\\ws/src/a.c", "C:\\ws\\", 1, "/src/a.c"},
                                      {"C:\\ws", "C:\\ws", 1, ""},
                                      {"D:\\x", "C:\\ws", 0, ""},
                                      {"C:\\a\\b", "null", 1, "/C:/a/b"},
                                      {"\\a\\b", "null", 1, "/a/b"},
                                  });
    // The separators of the canonical part become '\', while those in the root stay as written:
    // "C:/ws/" with "a" gives "C:/ws/a". An empty root and the root "null" both yield a relative
    // path without a leading separator.
    CheckFromCanonical(PathSys::OsNT, {
                                          {"C:\\ws", "src/a.c", "C:\\ws\\src\\a.c"},
                                          {"C:\\ws\\", "src/a.c", "C:\\ws\\src\\a.c"},
                                          {"C:/ws/", "a", "C:/ws/a"},
                                          {"null", "src/a.c", "src\\a.c"},
                                          {"", "a/b", "a\\b"},
                                      });
}

TEST(PathNT, DriveAndSharePrefixesStay)
{
    // A drive or share prefix is the top. Its separator survives the last step, so "C:\a" goes to
    // "C:\" and not to "C:", which as the row "C:a" shows is a prefix of its own. A trailing
    // separator belongs to the component cut off: "a/b\" splits into "a" and "b\".
    CheckParent(PathSys::OsNT, {
                                   {"C:\\a\\b", 1, "C:\\a", "b"},
                                   {"C:\\a", 1, "C:\\", "a"},
                                   {"C:\\", 0, "C:\\", ""},
                                   {"C:a", 1, "C:", "a"},
                                   {"C:", 0, "C:", ""},
                                   {"\\\\srv\\share\\a\\b", 1, "\\\\srv\\share\\a", "b"},
                                   {"\\\\srv\\share\\a", 1, "\\\\srv\\share\\", "a"},
                                   {"\\\\srv\\share\\", 0, "\\\\srv\\share\\", ""},
                                   {"\\\\srv\\share", 0, "\\\\srv\\share", ""},
                                   {"\\a", 1, "\\", "a"},
                                   {"a/b\\", 1, "a", "b\\"},
                                   {"a", 1, "", "a"},
                                   {"", 0, "", ""},
                               });
    // Only steps at the front are resolved; "a\..\b" is joined as it is. Climbing stops at the
    // prefix: from "\\srv\share\ws" the first ".." reaches the share and the other two change
    // nothing, leaving "\\srv\share\x". A local path with a leading '\' but no drive keeps the
    // drive or share of the root, so "\etc\x" becomes "C:\etc\x".
    CheckFromLocal(PathSys::OsNT, {
                                      {"C:\\ws\\src", "..\\include\\x.h", "C:\\ws\\include\\x.h"},
                                      {"C:\\ws\\src", "../include/x.h", "C:\\ws\\include/x.h"},
                                      {"C:\\ws\\src", ".\\a.c", "C:\\ws\\src\\a.c"},
                                      {"C:\\ws\\src", "a\\..\\b", "C:\\ws\\src\\a\\..\\b"},
                                      {"C:\\ws\\src", "D:\\x", "D:\\x"},
                                      {"C:\\ws\\src", "\\\\srv\\s\\x", "\\\\srv\\s\\x"},
                                      {"C:\\ws\\src", "\\etc\\x", "C:\\etc\\x"},
                                      {"\\\\srv\\share\\ws", "\\x", "\\\\srv\\share\\x"},
                                      {"\\\\srv\\share\\ws", "..\\..\\..\\x", "\\\\srv\\share\\x"},
                                      {"C:\\", "..\\..\\x", "C:\\x"},
                                      {"C:\\ws\\", "a", "C:\\ws\\a"},
                                      {"C:\\ws", "", "C:\\ws"},
                                  });
}

// The second byte of a Shift-JIS character may be '\' (0x5C): it is no
// separator.
TEST(PathNT, DoubleByteNamesAreSteppedByCharacter)
{
    std::string hyou = "\x95\x5c"; // one character
    auto p = Make(PathSys::OsNT, "C:\\ws\\" + hyou);
    // The character set has to be known before ToParent searches for the last separator; the loop
    // at the end of this test shows the split without it.
    p->SetCharSet(CharSetApi::SHIFTJIS);
    StrBuf last;
    EXPECT_EQ(p->ToParent(&last), 1);
    EXPECT_STREQ(p->Text(), "C:\\ws");
    EXPECT_EQ(std::string(last.Text()), hyou);

    // Now the character stands in the middle of the path. ToCanonical must turn the real
    // separators into '/' and yet leave the 0x5C byte inside the name alone.
    auto q = Make(PathSys::OsNT, "C:\\ws\\" + hyou + "\\a.c");
    q->SetCharSet(CharSetApi::SHIFTJIS);
    StrBuf out;
    EXPECT_EQ(q->ToCanonical(StrRef("C:\\ws"), out), 1);
    EXPECT_EQ(std::string(out.Text()), "/" + hyou + "/a.c");
    // This root ends in a 0x5C byte that is not a separator. Taken for one, it would change how
    // the boundary after the root is judged.
    EXPECT_EQ(q->IsUnder(StrRef(("C:\\ws\\" + hyou).c_str())), 1);

    // Stepped as bytes, the same name splits inside its character.
    for (int set : {(int)CharSetApi::SHIFTJIS, 0}) {
        // The 'x' after the character matters: a 0x5C byte at the very end would count as a
        // trailing separator and stay with the last component, so both settings would give the
        // same parent.
        auto r = Make(PathSys::OsNT, "C:\\ws\\" + hyou + "x");
        r->SetCharSet(set);
        r->ToParent(&last);
        EXPECT_EQ(std::string(r->Text()), set ? "C:\\ws" : "C:\\ws\\\x95") << set;
    }
}

// --- Mac -----------------------------------------------------------------------

TEST(PathMAC, ColonRules)
{
    // The rules of the NT table with ':' as separator: case is ignored, "Disk:wsx" is not inside
    // "Disk:ws", and a root with a trailing ':' wants something below it.
    CheckUnder(PathSys::OsMAC, {
                                   {"Disk:ws:a.c", "disk:WS", 1},
                                   {"Disk:ws", "Disk:ws", 1},
                                   {"Disk:wsx:a", "Disk:ws", 0},
                                   {"Disk:ws:a", "Disk:ws:", 1},
                                   {"Disk:ws", "Disk:ws:", 0},
                               });
    // Each ':' in the remainder becomes '/', and the leading '/' is present even when the root
    // already took the colon, as with "Disk:ws:".
    CheckCanonical(PathSys::OsMAC, {
                                       {"Disk:ws:src:a.c", "Disk:ws", 1, "/src/a.c"},
                                       {"Disk:ws:a", "Disk:ws:", 1, "/a"},
                                       {"Disk:ws", "Disk:ws", 1, ""},
                                       {"Other:ws:a", "Disk:ws", 0, ""},
                                   });
    CheckFromCanonical(PathSys::OsMAC, {
                                           {"Disk:ws", "src/a.c", "Disk:ws:src:a.c"},
                                           {"Disk:", "a", "Disk:a"},
                                           {"Disk:ws:", "a/b", "Disk:ws:a:b"},
                                       });
    // The volume name with its colon is the top, so "Disk:Folder" leaves "Disk:" and that has no
    // parent. A leading colon is kept in the same way: ":a" leaves ":".
    CheckParent(PathSys::OsMAC, {
                                    {"Disk:Folder:File", 1, "Disk:Folder", "File"},
                                    {"Disk:Folder", 1, "Disk:", "Folder"},
                                    {"Disk:Folder:", 1, "Disk:", "Folder:"},
                                    {"Disk:", 0, "Disk:", ""},
                                    {":a:b", 1, ":a", "b"},
                                    {":a", 1, ":", "a"},
                                    {":", 0, ":", ""},
                                    {"File", 1, "", "File"},
                                });
    // Leading colons count steps: one means below the root, and each further one climbs a level.
    // From "Disk:ws:src", ":::File" goes up twice to "Disk:File"; "::::File" from "Disk:ws" asks
    // for three levels and stops at the volume. A name with a colon further on, such as "Other:x",
    // replaces the root.
    CheckFromLocal(PathSys::OsMAC, {
                                       {"Disk:ws", "Other:x", "Other:x"},
                                       {"Disk:ws", "File", "Disk:ws:File"},
                                       {"Disk:ws", ":Sub:File", "Disk:ws:Sub:File"},
                                       {"Disk:ws:src", "::File", "Disk:ws:File"},
                                       {"Disk:ws:src", ":::File", "Disk:File"},
                                       {"Disk:ws", "::::File", "Disk:File"},
                                       {"Disk:ws:", ":a", "Disk:ws:a"},
                                       {"", "File", "File"},
                                   });
}

// --- VMS -----------------------------------------------------------------------

TEST(PathVMS, BracketForms)
{
    // IsUnder is expected to answer 0 for both rows, even where path and root are equal.
    // ToCanonical does accept that same pair in the table further down, so the two methods cannot
    // stand in for each other with this syntax.
    CheckUnder(PathSys::OsVMS, {
                                   {"DISK:[WS]A.C", "DISK:[WS]", 0},
                                   {"DISK:[WS]", "DISK:[WS]", 0},
                               });
    // All components but the last go inside the brackets, joined by dots; the last follows the
    // bracket and gets a dot if it has none, so "README" becomes "README.". The directory 000000
    // stands for the top of the disk: it gives way to the first real directory, but stays when
    // only a file name is added.
    CheckFromCanonical(PathSys::OsVMS, {
                                           {"DISK:[WS]", "src/a.c", "DISK:[WS.src]a.c"},
                                           {"DISK:[WS]", "a/b/README", "DISK:[WS.a.b]README."},
                                           {"DISK:[WS]", "x.c", "DISK:[WS]x.c"},
                                           {"DISK:[000000]", "a/b", "DISK:[a]b."},
                                           {"DISK:[000000]", "b.c", "DISK:[000000]b.c"},
                                           {"DISK:", "a/b.c", "DISK:[a]b.c"},
                                       });
    // The way back: brackets and dots turn into '/', and the bare dot of "README." is dropped.
    // With the root [000000] the full directory list remains. Directories are compared whole, so
    // [WSX] does not match [WS].
    CheckCanonical(PathSys::OsVMS, {
                                       {"DISK:[WS.SRC]A.C", "disk:[ws]", 1, "/SRC/A.C"},
                                       {"DISK:[WS.A]README.", "DISK:[WS]", 1, "/A/README"},
                                       {"DISK:[WS]", "DISK:[WS]", 1, ""},
                                       {"DISK:[A.B]C.D", "DISK:[000000]", 1, "/A/B/C.D"},
                                       {"DISK:[WSX]A.C", "DISK:[WS]", 0, ""},
                                       {"OTHER:[WS]A.C", "DISK:[WS]", 0, ""},
                                       {"DISK:[W]A.C", "DISK:[WS.X]", 0, ""},
                                   });
    // The file name goes first, then the innermost directory. [A] becomes [000000] rather than
    // losing its brackets, and there the climb ends.
    CheckParent(PathSys::OsVMS, {
                                    {"DISK:[A.B]C.TXT", 1, "DISK:[A.B]", "C.TXT"},
                                    {"DISK:[A.B]", 1, "DISK:[A]", "B"},
                                    {"DISK:[A]", 1, "DISK:[000000]", "A"},
                                    {"DISK:[000000]", 0, "DISK:[000000]", ""},
                                    {"DISK:FILE.TXT", 1, "DISK:", "FILE.TXT"},
                                    {"DISK:", 0, "DISK:", ""},
                                    {"FILE.TXT", 1, "", "FILE.TXT"},
                                });
    // A device in the local path replaces the root altogether. Inside the brackets a leading '.'
    // goes down from the root and each '-' goes up one level, stopping at [000000]: [---] from
    // [WS] ends there as [--] from [WS.SRC] does. A plain name as in [TOP.B] replaces the
    // directory but keeps the disk.
    CheckFromLocal(PathSys::OsVMS, {
                                       {"DISK:[WS]", "OTHER:[X]Y.Z", "OTHER:[X]Y.Z"},
                                       {"DISK:[WS]", "A.C", "DISK:[WS]A.C"},
                                       {"DISK:[WS.SRC]", "[.SUB]X.C", "DISK:[WS.SRC.SUB]X.C"},
                                       {"DISK:[WS.SRC]", "[-]X.C", "DISK:[WS]X.C"},
                                       {"DISK:[WS.SRC]", "[-.INC]X.H", "DISK:[WS.INC]X.H"},
                                       {"DISK:[WS.SRC]", "[--]X", "DISK:[000000]X"},
                                       {"DISK:[WS]", "[---]X", "DISK:[000000]X"},
                                       {"DISK:[WS.SRC]", "[TOP.B]X", "DISK:[TOP.B]X"},
                                   });
}

} // namespace
