// The diff pages' URL values (revisions, files, revision specifiers and
// the diff options of the state) turned into the arguments of "diff2",
// "diff" and "print", for a local and a remote browser: each row gives
// exactly the arguments the model server received, and the page shows the
// lines of that answer. The folder comparison too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/web/argtable.h"
#include "tests/web/browse/diffrows.h"
#include "tests/web/browse/pagetext.h"
#include "tests/web/browse/scratchtree.h"

namespace {

// //depot/main/a.txt: three revisions, the workspace has revision 2 and
// a changed file; //depot/main/o.txt: two revisions. //depot/rel/ holds a
// copy of main with one file changed and one added.
std::string Fixture(const std::string &root)
{
    return "level 33\n"
           "security none\n"
           "depot depot type=local desc=\"d\\n\" time=1704103200\n"
           "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
           "client alice-ws owner=alice host=\"\" root=\"" +
           root +
           "\" desc=\"w\\n\" update=1704103200 access=1704103200\n"
           "    view //depot/main/... //alice-ws/main/...\n"
           "    have //depot/main/a.txt 2\n"
           "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
           "    add //depot/main/a.txt content=\"a1\\n\"\n"
           "    add //depot/main/o.txt content=\"o1\\n\"\n"
           "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
           "    edit //depot/main/a.txt content=\"a1\\nb2\\n\"\n"
           "    edit //depot/main/o.txt content=\"o1\\no2\\n\"\n"
           "change 3 submitted user=alice client=alice-ws time=1704114000 desc=\"three\\n\"\n"
           "    edit //depot/main/a.txt content=\"a1\\nb2\\nc3 <x>\\n\"\n"
           "change 4 submitted user=alice client=alice-ws time=1704117600 desc=\"four\\n\"\n"
           "    branch //depot/rel/a.txt content=\"a1\\nb2\\nrel\\n\" "
           "from=//depot/main/a.txt#3,#3\n"
           "    branch //depot/rel/o.txt content=\"o1\\no2\\n\" from=//depot/main/o.txt#2,#2\n"
           "    add //depot/rel/n.txt content=\"n\\n\"\n";
}

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};
const char kA[] = "//depot/main/a.txt";

struct Value {
    const char *state; // state arguments before the object ("&dw=w")
    const char *query;
    const char *statusSuffix;
    std::vector<std::string> commands; // after the status probe
    // The page: texts it holds and does not hold; the right side of the
    // side-by-side table when there is one.
    std::vector<std::string> has, hasNot;
    const char *right;
};

// From the pages' rules: 19 compares "#rev1" and "#rev2" (a value "-N"
// followed by a depot path names that file's revision N); 185 the
// revision before "rev1" with "rev1"; 207 "fil1"/"fil2" (else the page's
// file) with "#rev1"/"#rev2" or "@sr1"/"@sr2"; 67 "#have" with "@sr" or
// "#head"; 66, 68 and 190 "diff -f" of "#have", "#head" ("@sr") or
// "#rev1" with the workspace file. The diff options: "-d" and the letters
// of "dw"; 'c' leaves them for the context count ("dc", 15 without it)
// unless "dc" is 0 or less, 'O' leaves them for the plain output; an
// option of "-d" alone is not sent. A side-by-side diff with differences
// then prints the left file ("print -q").
const Value kValues[] = {
    {"",
     "?ac=19&rev1=1&rev2=3",
     "",
     {"diff2 //depot/main/a.txt#1 //depot/main/a.txt#3", "print -q //depot/main/a.txt#1"},
     {"<b>1</b> Total Diffs:"},
     {},
     "a1\nb2\nc3 &lt;x&gt;\n"},
    {"",
     "?ac=19&rev1=-1//depot/main/o.txt&rev2=3",
     "",
     {"diff2 //depot/main/o.txt#1 //depot/main/a.txt#3", "print -q //depot/main/o.txt#1"},
     {},
     {},
     "a1\nb2\nc3 &lt;x&gt;\n"},
    {"",
     "?ac=19&rev1=2&rev2=2",
     "",
     {},
     {"You attempted to compare a file with itself."},
     {},
     nullptr},
    {"", "?ac=19&rev1=2", "", {}, {"Requested URL is invalid in this context."}, {}, nullptr},
    {"",
     "?ac=185&rev1=3",
     "",
     {"diff2 //depot/main/a.txt#2 //depot/main/a.txt#3", "print -q //depot/main/a.txt#2"},
     {},
     {},
     "a1\nb2\nc3 &lt;x&gt;\n"},
    {"",
     "?ac=207&fil1=//depot/main/o.txt&rev1=2&rev2=1",
     "",
     {"diff2 //depot/main/o.txt#2 //depot/main/a.txt#1", "print -q //depot/main/o.txt#2"},
     {},
     {},
     "a1\n"},
    {"",
     "?ac=207&sr1=1&sr2=3",
     "",
     {"diff2 //depot/main/a.txt@1 //depot/main/a.txt@3", "print -q //depot/main/a.txt@1"},
     {},
     {},
     "a1\nb2\nc3 &lt;x&gt;\n"},
    {"",
     "?ac=207&fil2=//depot/rel/a.txt&rev1=3&sr2=4",
     "",
     {"diff2 //depot/main/a.txt#3 //depot/rel/a.txt@4", "print -q //depot/main/a.txt#3"},
     {},
     {},
     "a1\nb2\nrel\n"},
    {"",
     "?ac=67",
     "",
     {"diff2 //depot/main/a.txt#have //depot/main/a.txt#head", "print -q //depot/main/a.txt#have"},
     {},
     {},
     "a1\nb2\nc3 &lt;x&gt;\n"},
    {"",
     "?ac=67&sr=2",
     "@2",
     {"diff2 //depot/main/a.txt#have //depot/main/a.txt@2"},
     {"No differences found."},
     {},
     nullptr},
    {"",
     "?ac=66",
     "",
     {"diff -f //depot/main/a.txt#have", "print -q //depot/main/a.txt#have"},
     {},
     {},
     "a1\nW &lt;ws&gt;\n"},
    {"",
     "?ac=68",
     "",
     {"diff -f //depot/main/a.txt#head", "print -q //depot/main/a.txt#head"},
     {},
     {},
     "a1\nW &lt;ws&gt;\n"},
    {"",
     "?ac=68&sr=1",
     "@1",
     {"diff -f //depot/main/a.txt@1", "print -q //depot/main/a.txt@1"},
     {},
     {},
     "a1\nW &lt;ws&gt;\n"},
    {"",
     "?ac=190&rev1=1",
     "",
     {"diff -f //depot/main/a.txt#1", "print -q //depot/main/a.txt#1"},
     {},
     {},
     "a1\nW &lt;ws&gt;\n"},
    {"", "?ac=190", "", {}, {"Requested URL is invalid in this context."}, {}, nullptr},
    // The diff options of the state.
    {"&dw=w",
     "?ac=19&rev1=1&rev2=3",
     "",
     {"diff2 -dw //depot/main/a.txt#1 //depot/main/a.txt#3", "print -q //depot/main/a.txt#1"},
     {},
     {},
     "a1\nb2\nc3 &lt;x&gt;\n"},
    {"&dw=wb",
     "?ac=19&rev1=1&rev2=3",
     "",
     {"diff2 -dwb //depot/main/a.txt#1 //depot/main/a.txt#3", "print -q //depot/main/a.txt#1"},
     {},
     {},
     "a1\nb2\nc3 &lt;x&gt;\n"},
    {"&dw=l",
     "?ac=19&rev1=1&rev2=3",
     "",
     {"diff2 -dl //depot/main/a.txt#1 //depot/main/a.txt#3", "print -q //depot/main/a.txt#1"},
     {},
     {},
     "a1\nb2\nc3 &lt;x&gt;\n"},
    {"&dw=c",
     "?ac=19&rev1=1&rev2=3",
     "",
     {"diff2 //depot/main/a.txt#1 //depot/main/a.txt#3", "print -q //depot/main/a.txt#1"},
     {},
     {},
     "a1\nb2\nc3 &lt;x&gt;\n"},
    {"&dw=wc&dc=3",
     "?ac=19&rev1=1&rev2=3",
     "",
     {"diff2 -dw //depot/main/a.txt#1 //depot/main/a.txt#3", "print -q //depot/main/a.txt#1"},
     {},
     {},
     "a1\nb2\nc3 &lt;x&gt;\n"},
    {"&dw=c&dc=0",
     "?ac=19&rev1=1&rev2=3",
     "",
     {"diff2 -dc //depot/main/a.txt#1 //depot/main/a.txt#3"},
     {"Invalid number of context lines"},
     {},
     nullptr},
    {"&dw=u",
     "?ac=19&rev1=1&rev2=3",
     "",
     {"diff2 -du //depot/main/a.txt#1 //depot/main/a.txt#3"},
     {"+b2", "+c3 &lt;x&gt;"},
     {"Total Diffs"},
     nullptr},
    {"&dw=O",
     "?ac=19&rev1=1&rev2=3",
     "",
     {"diff2 //depot/main/a.txt#1 //depot/main/a.txt#3"},
     {"1a2,3\n&gt; b2\n&gt; c3 &lt;x&gt;"},
     {"Total Diffs"},
     nullptr},
    {"&dw=x",
     "?ac=19&rev1=1&rev2=3",
     "",
     {"diff2 //depot/main/a.txt#1 //depot/main/a.txt#3", "print -q //depot/main/a.txt#1"},
     {},
     {},
     "a1\nb2\nc3 &lt;x&gt;\n"},
};

// The right side of a side-by-side diff as text.
std::string RightSide(const std::string &page)
{
    std::string out;
    for (const DiffRow &r : DiffRowsOf(page))
        if (!r.gap && !r.right.number.empty())
            out += r.right.text + "\n";
    return out;
}

class DiffArgs : public ArgTable {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tree.Make({"ws", "ws/main"}, {{"ws/main/a.txt", "a1\nW <ws>\n"}}));
    }
    ScratchTree tree;
};

TEST_F(DiffArgs, EveryValueForEveryBrowser)
{
    ASSERT_TRUE(StartTable(Fixture(tree.top + "/ws"), kAsAlice));
    for (bool remote : {false, true}) {
        for (const Value &v : kValues) {
            std::string target =
                std::string("/@md=d") + v.state + "&cdf=" + kA + "@" + kA + v.query;
            std::string name = RowName(target, remote, "");
            std::string page = Page(target, remote);
            for (const std::string &t : v.has)
                EXPECT_TRUE(Has(page, t)) << name << ": " << t << "\n" << page;
            for (const std::string &t : v.hasNot)
                EXPECT_FALSE(Has(page, t)) << name << ": " << t << "\n" << page;
            if (v.right) {
                EXPECT_EQ(RightSide(page), v.right) << name << "\n" << page;
            }
            std::vector<std::string> commands = {"fstat -P -Ol " + std::string(kA) +
                                                 v.statusSuffix};
            commands.insert(commands.end(), v.commands.begin(), v.commands.end());
            EndRow(name, commands);
        }
    }
    CheckRows({"fstat", "diff", "diff2", "print"});
}

// The two-file form's revision number as typed: a leading "#" is how a
// revision is written after a file and is taken off; what is then no
// number, head, have or none is refused with a text that says what a
// revision may be, and nothing runs.
TEST_F(DiffArgs, TwoFileFormRevisionAsTyped)
{
    struct Row {
        const char *typed;
        std::vector<std::string> commands; // after the status probe
        const char *shown;
    } rows[] = {
        {"%232",
         {"diff2 //depot/main/a.txt#2 //depot/main/a.txt#3", "print -q //depot/main/a.txt#2"},
         "<b>1</b> Total Diffs:"},
        {"2",
         {"diff2 //depot/main/a.txt#2 //depot/main/a.txt#3", "print -q //depot/main/a.txt#2"},
         "<b>1</b> Total Diffs:"},
        {"%23head", {"diff2 //depot/main/a.txt#head //depot/main/a.txt#3"}, nullptr},
        {"x", {}, "Invalid revision &#x27;x&#x27;: a revision is a number, head, have or none."},
        {"%23%23", {}, "Invalid revision &#x27;#&#x27;: a revision is a number, head, have or none."},
    };
    ASSERT_TRUE(StartTable(Fixture(tree.top + "/ws"), kAsAlice));
    std::string form = std::string("/@md=d&cdf=") + kA + "@" + kA + "?ac=206";
    for (const Row &r : rows) {
        std::string body = std::string("File1=") + FormEncode(kA) + "&File2=" + FormEncode(kA) +
                           "&Rev1=rev&revVal1=" + r.typed + "&Rev2=rev&revVal2=3";
        HttpAnswer a = Send(form, body, false);
        ASSERT_EQ(a.status, 303) << r.typed << "\n" << a.raw;
        ASSERT_NE(a.Header("location"), nullptr) << r.typed;
        std::string page = Page(PathOf(*a.Header("location")));
        EXPECT_FALSE(Has(page, "Requested URL is invalid")) << r.typed << "\n" << page;
        if (r.shown) {
            EXPECT_TRUE(Has(page, r.shown)) << r.typed << "\n" << page;
        }
        std::vector<std::string> commands = {"fstat -P -Ol " + std::string(kA)};
        commands.insert(commands.end(), r.commands.begin(), r.commands.end());
        EndRow(r.typed, commands);
    }
    CheckRows({"fstat", "diff2", "print"});
}

// The folder comparison: "diff2 -q", the diff options, and the two folders
// with their revisions or revision specifiers.
TEST_F(DiffArgs, FolderComparison)
{
    struct Row {
        const char *target;
        const char *command;
        std::vector<std::string> has;
    } rows[] = {
        {"/@md=d@//depot?ac=209&fil1=//depot/main/...&fil2=//depot/rel/...",
         "diff2 -q //depot/main/... //depot/rel/...",
         {"<b>2</b> Total Diffs: ", "&nbsp; 1 Added &nbsp;", "&nbsp; 1 Changed"}},
        {"/@md=d@//depot?ac=209&fil1=//depot/main/...&fil2=//depot/rel/...&sr1=1&sr2=4",
         "diff2 -q //depot/main/...@1 //depot/rel/...@4",
         {"<b>3</b> Total Diffs: ", "&nbsp; 1 Added &nbsp;", "&nbsp; 2 Changed"}},
        {"/@md=d&dw=w@//depot?ac=209&fil1=//depot/main/...&fil2=//depot/rel/...",
         "diff2 -q -dw //depot/main/... //depot/rel/...",
         {"<b>2</b> Total Diffs: "}},
    };
    ASSERT_TRUE(StartTable(Fixture(tree.top + "/ws"), kAsAlice));
    for (bool remote : {false, true})
        for (const Row &r : rows) {
            std::string page = Page(r.target, remote);
            for (const std::string &t : r.has)
                EXPECT_TRUE(Has(page, t)) << r.target << ": " << t << "\n" << page;
            EndRow();
        }
    auto got = RowCommands({"diff2"});
    ASSERT_EQ(got.size(), 6u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], (std::vector<std::string>{rows[i % 3].command})) << rows[i % 3].target;
}

} // namespace
