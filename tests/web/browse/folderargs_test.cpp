// The folder page's state and URL values (display, mode, deleted files,
// current path only, revision specifier, pattern search, the filter codes)
// turned into the arguments of "dirs", "fstat" and the filter commands,
// for a local and a remote browser: each row gives exactly the arguments
// the model server received, and the listing shows the files of that
// answer. One model server and one q9web serve the whole table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/web/argtable.h"
#include "tests/web/browse/pagetext.h"
#include "tests/web/browse/scratchtree.h"

namespace {

// alice's workspace: a.txt synced at revision 1 of 2 (bob has it open),
// b.txt open for edit and unchanged, c.txt changed without being open,
// m.txt missing, sub/d.txt open for edit; gone.txt deleted at head and
// never synced.
std::string Fixture(const std::string &root)
{
    return "level 33\n"
           "security none\n"
           "depot depot type=local desc=\"d\\n\" time=1704103200\n"
           "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
           "user bob email=b@example.com name=Bob update=1704103200 access=1704103200\n"
           "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
           "    add //depot/main/a.txt content=\"a1\\n\"\n"
           "    add //depot/main/b.txt content=\"b1\\n\"\n"
           "    add //depot/main/c.txt content=\"c1\\n\"\n"
           "    add //depot/main/m.txt content=\"m1\\n\"\n"
           "    add //depot/main/gone.txt content=\"g1\\n\"\n"
           "    add //depot/main/sub/d.txt content=\"d1\\n\"\n"
           "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
           "    edit //depot/main/a.txt content=\"a2\\n\"\n"
           "    delete //depot/main/gone.txt\n"
           "client alice-ws owner=alice host=\"\" root=\"" +
           root +
           "\" desc=\"w\\n\" update=1704103200 access=1704103200\n"
           "    view //depot/... //alice-ws/depot/...\n"
           "    have //depot/main/a.txt 1\n"
           "    have //depot/main/b.txt 1\n"
           "    have //depot/main/c.txt 1\n"
           "    have //depot/main/m.txt 1\n"
           "    have //depot/main/sub/d.txt 1\n"
           "    open //depot/main/b.txt edit\n"
           "    open //depot/main/sub/d.txt edit\n"
           "client bob-ws owner=bob host=\"\" root=/ws/bob desc=\"w\\n\" update=1704103200 "
           "access=1704103200\n"
           "    view //depot/... //bob-ws/depot/...\n"
           "    open //depot/main/a.txt edit\n";
}

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

struct Value {
    const char *target;
    // Every command of the listing, in order; "WS" stands for the
    // workspace folder //depot/ is mapped to.
    std::vector<std::string> commands;
    // The file rows the listing holds (the names as links), and names it
    // must not hold.
    std::vector<std::string> rows, notRows;
};

// From the folder page's rule (SPEC is the folder and "*", TREE the folder
// and "...", each with "@sr" when a revision specifier is given except
// for "opened" and the unresolved filter): "dirs" ("-C" in the client
// view, "-D" with deleted files) of SPEC; for the plain listing the
// opened files of the subfolders ("fstat" "-W" of the folder and
// "*/...", left out with "po") and "fstat" of SPEC, both with "-C"
// outside the depot view and "-Ol" in the details display (which first
// asks "depots"); a pattern searches "fstat" of the folder and the
// pattern (and with "is" the folder, ".../" and the pattern); the filter
// codes run their command on TREE and "fstat" over the names it gave, in
// the answer's order ("-C" outside the depot view, never for 62). The thumbnails display
// adds "fstat" "-Oaeh -A thumb" of SPEC.
const Value kValues[] = {
    {"/@md=d@//depot/main/?ac=83",
     {"dirs //depot/main/*", "fstat -W //depot/main/*/...", "fstat //depot/main/*"},
     {"a.txt", "b.txt", "c.txt", "m.txt", "d.txt"},
     {"gone.txt"}},
    {"/@md=c@//depot/main/?ac=83",
     {"dirs -C //depot/main/*", "fstat -C -W //depot/main/*/...", "fstat -C //depot/main/*"},
     {"a.txt", "b.txt", "d.txt"},
     {"gone.txt"}},
    {"/@md=d&df=s@//depot/main/?ac=83",
     {"dirs -D //depot/main/*", "fstat -W //depot/main/*/...", "fstat //depot/main/*"},
     {"a.txt", "gone.txt", "d.txt"},
     {}},
    {"/@md=d&po=h@//depot/main/?ac=83",
     {"dirs //depot/main/*", "fstat //depot/main/*"},
     {"a.txt", "b.txt"},
     {"d.txt"}},
    {"/@md=d@//depot/main/?ac=83&sr=1",
     {"dirs //depot/main/*@1", "fstat -W //depot/main/*/...@1", "fstat //depot/main/*@1"},
     {"a.txt", "gone.txt"},
     {}},
    {"/@md=d&sr=1@//depot/main/?ac=83",
     {"dirs //depot/main/*@1", "fstat -W //depot/main/*/...@1", "fstat //depot/main/*@1"},
     {"a.txt", "gone.txt"},
     {}},
    {"/@md=c&rt=s&thv=d@//depot/main/?ac=83",
     {"depots", "dirs -C //depot/main/*", "fstat -Ol -C -W //depot/main/*/...",
      "fstat -Ol -C //depot/main/*"},
     {"a.txt", "b.txt"},
     {"gone.txt"}},
    {"/@md=d&rt=s&thv=t@//depot/main/?ac=83",
     {"dirs //depot/main/*", "fstat -W //depot/main/*/...", "fstat //depot/main/*",
      "fstat -Oaeh -A thumb //depot/main/*"},
     {"a.txt"},
     {"gone.txt"}},
    // The workspace folder: its files by name.
    {"/@md=w@/WS/main/?ac=83",
     {"fstat -C -W WS/main/*/...", "fstat -C WS/main/a.txt WS/main/b.txt WS/main/c.txt"},
     {"a.txt", "b.txt", "c.txt"},
     {"m.txt", "gone.txt"}},
    // Pattern searches.
    {"/@md=d&pat=b*@//depot/main/?ac=30",
     {"dirs //depot/main/*", "fstat //depot/main/b*"},
     {"b.txt"},
     {"a.txt", "d.txt"}},
    {"/@md=c&pat=*.txt&is=y@//depot/main/?ac=30",
     {"dirs -C //depot/main/*", "fstat -C //depot/main/*.txt //depot/main/.../*.txt"},
     {"a.txt", "d.txt"},
     {}},
    {"/@md=d&pat=...d.txt@//depot/main/?ac=30",
     {"dirs //depot/main/*", "fstat //depot/main/*d.txt"},
     {},
     {"a.txt"}},
    // The filters, by the state's listing code and by the action code.
    {"/@md=c&pb=56@//depot/main/?ac=83",
     {"dirs -C //depot/main/*", "sync -n //depot/main/...", "fstat -C //depot/main/a.txt"},
     {"a.txt"},
     {"b.txt", "c.txt"}},
    {"/@md=d@//depot/main/?ac=56",
     {"dirs //depot/main/*", "sync -n //depot/main/...", "fstat //depot/main/a.txt"},
     {"a.txt"},
     {"b.txt"}},
    {"/@md=c&pb=57@//depot/main/?ac=83",
     {"dirs -C //depot/main/*", "fstat -Ru -C //depot/main/..."},
     {},
     {"a.txt", "b.txt"}},
    {"/@md=c&rt=s&thv=d&pb=57@//depot/main/?ac=83&sr=1",
     {"depots", "dirs -C //depot/main/*@1", "fstat -Ol -Ru -C //depot/main/..."},
     {},
     {"a.txt", "b.txt"}},
    {"/@md=c&pb=58@//depot/main/?ac=83",
     {"dirs -C //depot/main/*", "diff -sd //depot/main/...", "fstat -C WS/main/m.txt"},
     {"m.txt"},
     {"a.txt", "c.txt"}},
    {"/@md=c&pb=59@//depot/main/?ac=83",
     {"dirs -C //depot/main/*", "diff -sr //depot/main/...",
      "fstat -C WS/main/b.txt WS/main/sub/d.txt"},
     {"b.txt", "d.txt"},
     {"a.txt", "c.txt"}},
    {"/@md=c&pb=60@//depot/main/?ac=83",
     {"dirs -C //depot/main/*", "diff -se //depot/main/...", "fstat -C WS/main/c.txt"},
     {"c.txt"},
     {"a.txt", "b.txt"}},
    {"/@md=c&pb=62@//depot/main/?ac=83",
     {"dirs -C //depot/main/*", "opened -a //depot/main/...",
      "fstat //depot/main/b.txt //depot/main/sub/d.txt //depot/main/a.txt"},
     {"a.txt", "b.txt", "d.txt"},
     {"c.txt"}},
    {"/@md=c&pb=62@//depot/main/?ac=83&sr=1",
     {"dirs -C //depot/main/*@1", "opened -a //depot/main/...",
      "fstat //depot/main/b.txt //depot/main/sub/d.txt //depot/main/a.txt"},
     {"a.txt", "b.txt", "d.txt"},
     {"c.txt"}},
};

class FolderArgs : public ArgTable {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tree.Make({"ws", "ws/depot", "ws/depot/main", "ws/depot/main/sub"},
                              {{"ws/depot/main/a.txt", "a1\n"},
                               {"ws/depot/main/b.txt", "b1\n"},
                               {"ws/depot/main/c.txt", "changed\n"},
                               {"ws/depot/main/sub/d.txt", "d1\n"}}));
    }
    ScratchTree tree;
};

// A name as the listing's link text.
std::string RowLink(const std::string &name) { return ">" + name + "</a>"; }

// The listing of page holds a row for each of rows and none for notRows;
// name names the row of a table in a failure.
void ExpectRows(const std::string &name, const std::string &page,
                const std::vector<std::string> &rows, const std::vector<std::string> &notRows)
{
    for (const std::string &r : rows)
        EXPECT_TRUE(Has(page, RowLink(r))) << name << ": " << r << "\n" << page;
    for (const std::string &r : notRows)
        EXPECT_FALSE(Has(page, RowLink(r))) << name << ": " << r << "\n" << page;
}

TEST_F(FolderArgs, EveryValueForEveryBrowser)
{
    std::string ws = tree.top + "/ws/depot";
    ASSERT_TRUE(StartTable(Fixture(tree.top + "/ws"), kAsAlice));
    for (bool remote : {false, true}) {
        for (const Value &v : kValues) {
            std::string target = v.target;
            for (size_t at; (at = target.find("WS")) != std::string::npos;)
                target.replace(at, 2, ws);
            std::string name = RowName(target, remote, "");
            std::string page = Page(target, remote);
            ExpectRows(name, page, v.rows, v.notRows);
            std::vector<std::string> commands;
            for (std::string c : v.commands) {
                for (size_t at; (at = c.find("WS")) != std::string::npos;)
                    c.replace(at, 2, ws);
                commands.push_back(c);
            }
            EndRow(name, commands);
        }
    }
    CheckRows({"depots", "where", "dirs", "fstat", "sync", "diff", "opened", "resolve"});
}

} // namespace

namespace {

// //depot/main/src/: a.c and sub/c.c since change 1, b.c and sub/d.c since
// change 2; the label rel-1.0 holds a.c and sub/c.c.
const char kPatternFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\\n\" time=1704103200\n"
    "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
    "client alice-ws owner=alice host=\"\" root=/ws/alice desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/... //alice-ws/depot/...\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
    "    add //depot/main/src/a.c content=\"a\\n\"\n"
    "    add //depot/main/src/sub/c.c content=\"c\\n\"\n"
    "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
    "    add //depot/main/src/b.c content=\"b\\n\"\n"
    "    add //depot/main/src/sub/d.c content=\"d\\n\"\n"
    "label rel-1.0 owner=alice desc=\"r\\n\" options=locked update=1704110400 "
    "access=1704110400\n"
    "    view //depot/...\n"
    "    file //depot/main/src/a.c 1\n"
    "    file //depot/main/src/sub/c.c 1\n";

struct PatternCase {
    const char *name;
    // The filter form's post to the folder, or (without one) the address
    // typed.
    const char *post;
    const char *typed;
    std::vector<std::string> commands;
    std::vector<std::string> rows, notRows;
};

// A pattern that names its own revision ("*.c@1") is searched at that
// revision once: the page's as-of point, which the form or the typed
// address also sets to it, is not added to it again. A pattern without one
// is searched as of the page's revision.
const PatternCase kPatternCases[] = {
    {"change, this folder",
     "fileFilter=matching&pattern=*.c%401",
     nullptr,
     {"dirs //depot/main/src/*@1", "fstat //depot/main/src/*.c@1"},
     {"a.c"},
     {"b.c", "c.c", "d.c"}},
    {"change, subfolders",
     "fileFilter=matching&pattern=*.c%401&incSubfolders=subfolders",
     nullptr,
     {"dirs //depot/main/src/*@1", "fstat //depot/main/src/*.c@1 //depot/main/src/.../*.c@1"},
     {"a.c", "c.c"},
     {"b.c", "d.c"}},
    {"label, this folder",
     "fileFilter=matching&pattern=*.c%40rel-1.0",
     nullptr,
     {"dirs //depot/main/src/*@rel-1.0", "fstat //depot/main/src/*.c@rel-1.0"},
     {"a.c"},
     {"b.c", "c.c"}},
    {"label, subfolders",
     "fileFilter=matching&pattern=*.c%40rel-1.0&incSubfolders=subfolders",
     nullptr,
     {"dirs //depot/main/src/*@rel-1.0",
      "fstat //depot/main/src/*.c@rel-1.0 //depot/main/src/.../*.c@rel-1.0"},
     {"a.c", "c.c"},
     {"b.c", "d.c"}},
    {"typed with a change",
     nullptr,
     "/@md=d@//depot/main/src/*.c@1",
     {"dirs //depot/main/src/*@1", "fstat //depot/main/src/*.c@1"},
     {"a.c"},
     {"b.c"}},
    {"typed with a label",
     nullptr,
     "/@md=d@//depot/main/src/*.c@rel-1.0",
     {"dirs //depot/main/src/*@rel-1.0", "fstat //depot/main/src/*.c@rel-1.0"},
     {"a.c"},
     {"b.c"}},
    {"no revision of its own, as of the page's",
     nullptr,
     "/@md=d&sr=1&pat=*.c&is=y@//depot/main/src/?ac=30",
     {"dirs //depot/main/src/*@1", "fstat //depot/main/src/*.c@1 //depot/main/src/.../*.c@1"},
     {"a.c", "c.c"},
     {"b.c", "d.c"}},
};

class FolderPatternArgs : public ArgTable {};

TEST_F(FolderPatternArgs, APatternWithARevisionSendsItOnce)
{
    ASSERT_TRUE(StartTable(kPatternFixture, kAsAlice));
    for (const PatternCase &c : kPatternCases) {
        std::string page;
        if (c.post) {
            HttpAnswer a = Send("/@md=d@//depot/main/src/?ac=146", c.post, false);
            // A form post is answered by a redirect to the page to GET.
            ASSERT_EQ(a.status, 303) << c.name << "\n" << a.raw;
            ASSERT_NE(a.Header("location"), nullptr) << c.name;
            page = Page(PathOf(*a.Header("location")));
        } else {
            page = Page(c.typed);
        }
        EXPECT_FALSE(Has(page, "Invalid revision")) << c.name << "\n" << page;
        ExpectRows(c.name, page, c.rows, c.notRows);
        EndRow(c.name, c.commands);
    }
    CheckRows({"dirs", "fstat"});
}

// A folder typed into the path field with a revision after its "..."
// is listed at that revision: the revision ends every path the page
// sends, after the folder's own "*" and "*/..." (the target here is the
// path typed).
const Value kGoCases[] = {
    {"//depot/main/src/...@1",
     {"dirs //depot/main/src/*@1", "fstat -W //depot/main/src/*/...@1",
      "fstat //depot/main/src/*@1"},
     {"a.c"},
     {"b.c"}},
    {"//depot/main/src/...@rel-1.0",
     {"dirs //depot/main/src/*@rel-1.0", "fstat -W //depot/main/src/*/...@rel-1.0",
      "fstat //depot/main/src/*@rel-1.0"},
     {"a.c"},
     {"b.c"}},
    {"//depot/main/src/...@2024/01/01:11:30:00",
     {"dirs //depot/main/src/*@2024/01/01:11:30:00",
      "fstat -W //depot/main/src/*/...@2024/01/01:11:30:00",
      "fstat //depot/main/src/*@2024/01/01:11:30:00"},
     {"a.c"},
     {"b.c"}},
    {"//depot/main/src/...#1",
     {"dirs //depot/main/src/*#1", "fstat -W //depot/main/src/*/...#1",
      "fstat //depot/main/src/*#1"},
     {"a.c", "b.c"},
     {}},
    {"//depot/main/src/...",
     {"dirs //depot/main/src/*", "fstat -W //depot/main/src/*/...", "fstat //depot/main/src/*"},
     {"a.c", "b.c"},
     {}},
};

class FolderGoPathArgs : public ArgTable {};

TEST_F(FolderGoPathArgs, ARevisionTypedAfterAFolderEndsEveryPath)
{
    ASSERT_TRUE(StartTable(kPatternFixture, kAsAlice));
    for (const Value &c : kGoCases) {
        HttpAnswer a = Send("/@md=d@//depot/?ac=152", "goField=" + FormEncode(c.target), false);
        ASSERT_EQ(a.status, 303) << c.target << "\n" << a.raw;
        ASSERT_NE(a.Header("location"), nullptr) << c.target;
        std::string page = Page(PathOf(*a.Header("location")));
        EXPECT_FALSE(Has(page, "Invalid revision")) << c.target << "\n" << page;
        ExpectRows(c.target, page, c.rows, c.notRows);
        EndRow(c.target, c.commands);
    }
    CheckRows({"dirs", "fstat"});
}

} // namespace
