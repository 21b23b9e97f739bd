/*
 * Checks which paths IgnoreRules::Reject ignores, by writing ignore files into a scratch workspace
 * and asking about paths below it. The pattern tests go through Expect, which writes one top-level
 * file and asks a new IgnoreRules about each path, so no cached rules carry over. The tests that
 * count reads look at the opens map, which CountingOpen fills once SetUp has put it into the file
 * layer. AddRuleExpansions needs no files: it compares the patterns AddRule makes from a line.
 */
#include "sys/ignore.h"

#include <fcntl.h>
#include <map>
#include <string>
#include <vector>

#include "support/vararray.h"
#include "tests/lib/debugcapture.h"
#include "tests/sys/files/filetest.h"

namespace {

// Counts the opens of each path through the file layer.
std::map<std::string, int> opens;

// Counts before the open, so a failed attempt counts too. It goes through real.open because
// calls.open points back here and would recurse.
int CountingOpen(const char *path, int flags, mode_t mode)
{
    opens[path]++;
    return FileSysOs::real.open(path, flags, mode);
}

class IgnoreTest : public FileTest {
  protected:
    void SetUp() override
    {
        FileTest::SetUp();
        ws = dir + "/ws";
        mkdir(ws.c_str(), 0777);
        // The map outlives a single test, so counts from an earlier one would show up here.
        opens.clear();
        FileSysOs::calls.open = CountingOpen;
    }

    // ws/<sub>/.ignorefile holds the lines.
    void IgnoreFile(const std::string &sub, const std::string &lines)
    {
        std::string d = sub.empty() ? ws : ws + "/" + sub;
        mkdir(d.c_str(), 0777);
        Put(d + "/.ignorefile", lines);
    }

    int Reject(IgnoreRules &rules, const std::string &rel, const char *name = ".ignorefile")
    {
        std::string p = ws + "/" + rel;
        return rules.Reject(StrRef(p.c_str()), StrRef(name));
    }

    struct Case {
        const char *path; // below ws
        int ignored;
    };

    void Expect(const std::string &lines, const std::vector<Case> &cases)
    {
        IgnoreFile("", lines);
        for (const Case &c : cases) {
            IgnoreRules rules;
            EXPECT_EQ(Reject(rules, c.path), c.ignored) << "'" << lines << "' on " << c.path;
        }
    }

    std::string ws;
};

TEST_F(IgnoreTest, UnsetIgnoresNothingAndReadsNothing)
{
    IgnoreFile("", "*\n");
    IgnoreRules rules;
    EXPECT_EQ(Reject(rules, "a.o", "unset"), 0);
    EXPECT_TRUE(opens.empty());
    EXPECT_EQ(Reject(rules, "a.o"), 1) << "the same file with a name set";
}

TEST_F(IgnoreTest, NamesFoldersAndWildcards)
{
    Expect("*.o\n", {{"a.o", 1}, {"src/b.o", 1}, {"a.c", 0}, {"a.o.c", 0}});
    // A plain name stands for a file or a folder at any depth: build/x.c is ignored through its
    // folder, while builder and rebuild show that the whole name must fit.
    Expect("build\n", {{"build", 1},
                       {"src/build", 1},
                       {"build/x.c", 1},
                       {"src/build/deep/y", 1},
                       {"builder", 0},
                       {"src/rebuild", 0}});
    // With a trailing "*" the contents of a matching folder are not covered, and "*" stops at "/":
    // tmpdir/file stays.
    Expect("tmp*\n", {{"tmp1", 1}, {"x/tmp2", 1}, {"tmpdir/file", 0}, {"atmp1", 0}});
    Expect("src/*.gen\n", {{"src/a.gen", 1}, {"x/src/b.gen", 1}, {"a.gen", 0}});
    // Blanks around the line and the carriage return are dropped, so the pattern is *.bak; blanks
    // in the path count, and "a.bak  " does not fit.
    Expect("  *.bak  \r\n", {{"a.bak", 1}, {"a.bak  ", 0}});
    Expect("%%1.log\n", {{"server.log", 1}, {"server.txt", 0}});
}

// Lines that cannot mean anything have no effect; neither do comments and
// blank lines.
TEST_F(IgnoreTest, SenselessLinesHaveNoEffect)
{
    Expect("...\n*****\n#a.o\n\n   \nx...y\n",
           {{"a.o", 0}, {"x/y", 0}, {"xy", 0}, {"anything", 0}, {"#a.o", 0}});
    // Up to ten "*" a line is a pattern; more are neutralised, never
    // matching and never overrunning the matcher's table.
    Expect("a*b*c*d*e*f*g*h*i*j*k\n", {{"a1b2c3d4e5f6g7h8i9j0k", 1}});
    // Eleven "*" between twelve letters is one too many. The path would fit letter by letter, so
    // the 0 comes from the limit alone.
    Expect("a*b*c*d*e*f*g*h*i*j*k*l\n", {{"a1b2c3d4e5f6g7h8i9j0k1l", 0}});
    // A hostile pattern on a long name answers at once.
    Expect("*a*a*a*a*a*a*a*a*a*b\n", {{std::string(3000, 'a').c_str(), 0}});
}

TEST_F(IgnoreTest, LaterLinesAndNearerFilesComeFirst)
{
    Expect("*.txt\n!a.txt\n", {{"a.txt", 0}, {"b.txt", 1}});
    Expect("!a.txt\n*.txt\n", {{"a.txt", 1}, {"b.txt", 1}});

    IgnoreFile("", "*.log\n");
    // The file in sub is asked before the one above it. sub/other.log finds no rule there and
    // falls through to *.log; the top keep.log lies outside sub and never meets "!keep.log";
    // sub/x/keep.log does, as rules reach into deeper folders.
    IgnoreFile("sub", "!keep.log\n");
    struct Case2 {
        const char *path;
        int ignored;
    } table[] = {{"sub/keep.log", 0}, {"sub/other.log", 1}, {"keep.log", 1}, {"sub/x/keep.log", 0}};
    for (auto &c : table) {
        IgnoreRules rules;
        EXPECT_EQ(Reject(rules, c.path), c.ignored) << c.path;
    }
}

// An absolute name is the same file at every level.
TEST_F(IgnoreTest, AbsoluteIgnoreFileName)
{
    Put(At("global"), "*.swp\n");
    IgnoreRules rules;
    std::string name = At("global");
    EXPECT_EQ(Reject(rules, "deep/a.swp", name.c_str()), 1);
    EXPECT_EQ(Reject(rules, "deep/a.c", name.c_str()), 0);
}

TEST_F(IgnoreTest, IgnoreFilesAreReadOncePerFolder)
{
    IgnoreFile("", "*.o\n");
    IgnoreFile("sub", "*.tmp\n");
    IgnoreRules rules;
    std::string top = ws + "/.ignorefile", sub = ws + "/sub/.ignorefile";

    EXPECT_EQ(Reject(rules, "sub/a.o"), 1);
    EXPECT_EQ(Reject(rules, "sub/b.tmp"), 1);
    EXPECT_EQ(Reject(rules, "sub/c.c"), 0);
    EXPECT_EQ(opens[top], 1);
    EXPECT_EQ(opens[sub], 1);

    // Another folder builds again, and so does coming back.
    EXPECT_EQ(Reject(rules, "x.tmp"), 0);
    // x.tmp lies in ws itself, so only the top file is read again; the count for sub stays 1 until
    // sub/d.tmp brings the rules back there.
    EXPECT_EQ(opens[top], 2);
    EXPECT_EQ(opens[sub], 1);
    EXPECT_EQ(Reject(rules, "sub/d.tmp"), 1);
    EXPECT_EQ(opens[sub], 2);

    // A changed file is seen at the next build.
    IgnoreFile("sub", "!*.o\n");
    EXPECT_EQ(Reject(rules, "sub/e.o"), 1) << "the cached rules";
    // f.o makes the rules build for ws; the next question about sub then builds again and finds
    // "!*.o" ahead of the top "*.o".
    EXPECT_EQ(Reject(rules, "f.o"), 1);
    EXPECT_EQ(Reject(rules, "sub/e.o"), 0);
}

// With the map level above 2 a match names its rule and its file; above 3
// the whole list is shown.
TEST_F(IgnoreTest, TraceNamesTheRuleAndItsFile)
{
    IgnoreFile("", "*.o\n!keep.o\n");
    std::string file = ws + "/.ignorefile";
    {
        DebugCapture capture("map=3");
        IgnoreRules rules;
        EXPECT_EQ(Reject(rules, "a.o"), 1);
        EXPECT_EQ(Reject(rules, "keep.o"), 0);
        // In the trace "-" marks a rejecting rule and "+" a keeping one, each followed by the
        // expanded pattern, not the line as written.
        EXPECT_NE(capture.text.find("\tmatch[-" + ws + "/....o]REJECT\n\tignore[" + file + "]"),
                  std::string::npos)
            << capture.text;
        EXPECT_NE(capture.text.find("\tmatch[+" + ws + "/keep.o]KEEP\n"), std::string::npos)
            << capture.text;
        EXPECT_EQ(capture.text.find("Ignore list:"), std::string::npos);
    }
    {
        DebugCapture capture("map=4");
        IgnoreRules rules;
        EXPECT_EQ(Reject(rules, "sub/a.o"), 1);
        EXPECT_NE(capture.text.find("\n\tIgnore list:\n\n\t#FILE " + file + "\n"),
                  std::string::npos)
            << capture.text;
    }
}

// The patterns of one line; the root is joined without a second '/'.
TEST(IgnoreRules, AddRuleExpansions)
{
    // kSenseless goes in front of a neutralised pattern, even before its "!". In the other rows a
    // leading "*" becomes "...": "*.o" in /ws gives "/ws/" + "..." + ".o", hence the four dots.
    std::string s = IgnoreRules::kSenseless;
    struct {
        const char *line;
        const char *dir;
        std::vector<std::string> patterns;
    } table[] = {
        {"*.o", "/ws", {"/ws/....o"}},
        {"!*.o", "/ws", {"!/ws/....o"}},
        {"tmp*", "/ws", {"/ws/tmp*", "/ws/.../tmp*"}},
        {"build", "/ws", {"/ws/build", "/ws/.../build", "/ws/build/...", "/ws/.../build/..."}},
        {"!keep", "/ws/", {"!/ws/keep", "!/ws/.../keep", "!/ws/keep/...", "!/ws/.../keep/..."}},
        {"*.o", "/", {"/....o"}},
        {"a...b", "/ws", {s + "/ws/a...b", s + "/ws/.../a...b", s + "/ws/a...b/...", s + "/ws/.../a...b/..."}},
        {"!x*****", "/ws", {s + "!/ws/x*****", s + "!/ws/.../x*****"}},
    };
    for (auto &row : table) {
        IgnoreRules rules;
        StrBufArray list;
        rules.AddRule(&list, row.line, row.dir);
        std::vector<std::string> got;
        for (int i = 0; i < list.Count(); i++)
            got.push_back(list.Get(i)->Text());
        EXPECT_EQ(got, row.patterns) << row.line << " in " << row.dir;
    }
}

} // namespace
