// The output formats of the diff engine: golden outputs of small cases,
// the round trip of random file pairs through every format that carries
// the text, and the failures.
#include "client/diff/diff.h"

#include <gtest/gtest.h>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/debug.h"
#include "sys/files/fileos.h"
#include "tests/client/diff/difftest.h"

using namespace difftest;

namespace {

// The summary format writes its three count lines even when nothing changed, so identical files
// give this text where the patch formats give none.
const char kZeroSummary[] =
    "add 0 chunks 0 lines\ndeleted 0 chunks 0 lines\nchanged 0 chunks 0 / 0 lines\n";

// One case: a and b are the whole texts of the two files, flags the option letters without a dash,
// and out the exact bytes expected. The name serves the failure message alone.
struct Golden {
    const char *name;
    std::string a, b;
    const char *flags;
    std::string out;
};

void CheckGoldens(const std::vector<Golden> &goldens)
{
    // EXPECT lets the loop go on after a mismatch, so one run reports each wrong case of the
    // table.
    for (const Golden &g : goldens)
        EXPECT_EQ(RunDiff(g.a, g.b, g.flags), g.out) << g.name << " -" << g.flags;
}

TEST(DiffFormats, IdenticalFilesShowNoChange)
{
    // HTML carries the common text as well as the changes, so equal files give back the text
    // itself instead of nothing.
    std::string text = Lines({"1", "2", "3"});
    CheckGoldens({
        {"normal", text, text, "", ""},
        {"context", text, text, "c", ""},
        {"unified", text, text, "u", ""},
        {"rcs", text, text, "n", ""},
        {"summary", text, text, "s", kZeroSummary},
        {"html", text, text, "h", text},
        {"both empty", "", "", "u", ""},
    });
}

TEST(DiffFormats, OneLineChanged)
{
    std::string a = Lines({"1", "2", "3"}), b = Lines({"1", "X", "3"});
    CheckGoldens({
        {"normal", a, b, "", "2c2\n< 2\n---\n> X\n"},
        {"context", a, b, "c",
         "***************\n*** 1,3 ****\n  1\n! 2\n  3\n--- 1,3 ----\n  1\n! X\n  3\n"},
        {"unified", a, b, "u", "@@ -1,3 +1,3 @@\n 1\n-2\n+X\n 3\n"},
        {"rcs", a, b, "n", "d2 1\na2 1\nX\n"},
        {"summary", a, b, "s",
         "add 0 chunks 0 lines\ndeleted 0 chunks 0 lines\nchanged 1 chunks 1 / 1 lines\n"},
        {"html", a, b, "H", "1\n<font color=red>2\n</font><font color=blue>X\n</font>3\n"},
    });
}

TEST(DiffFormats, LineAddedAtTheEnd)
{
    std::string a = Lines({"1", "2", "3"}), b = Lines({"1", "2", "3", "4"});
    CheckGoldens({
        {"normal", a, b, "", "3a4\n> 4\n"},
        {"rcs", a, b, "n", "a3 1\n4\n"},
        {"unified", a, b, "u3", "@@ -1,3 +1,4 @@\n 1\n 2\n 3\n+4\n"},
        // A pure insertion: the A header stands alone.
        {"context", a, b, "c", "***************\n*** 1,3 ****\n--- 1,4 ----\n  1\n  2\n  3\n+ 4\n"},
        {"summary", a, b, "s",
         "add 1 chunks 1 lines\ndeleted 0 chunks 0 lines\nchanged 0 chunks 0 / 0 lines\n"},
    });
}

TEST(DiffFormats, LineDeleted)
{
    std::string a = Lines({"1", "2", "3"}), b = Lines({"1", "3"});
    CheckGoldens({
        {"normal", a, b, "", "2d1\n< 2\n"},
        {"rcs", a, b, "n", "d2 1\n"},
        {"unified", a, b, "u", "@@ -1,3 +1,2 @@\n 1\n-2\n 3\n"},
        {"context", a, b, "c", "***************\n*** 1,3 ****\n  1\n- 2\n  3\n--- 1,2 ----\n"},
        {"summary", a, b, "s",
         "add 0 chunks 0 lines\ndeleted 1 chunks 1 lines\nchanged 0 chunks 0 / 0 lines\n"},
    });
}

TEST(DiffFormats, SeveralLinesAndBothKindsInOneHunk)
{
    // The first pair has a deletion and a separate insertion in one hunk, so the context format
    // marks them - and +, not with the ! of a replaced line. An empty side starts at 1 with count
    // 0 in unified ("-1,0") but at 0 in normal ("0a1,4"); the appliers below depend on both.
    std::string a = Lines({"1", "2", "3", "4", "5"}), b = Lines({"1", "3", "4", "4b", "5"});
    std::string a2 = Lines({"1", "2", "3", "4"}), b2 = Lines({"x", "y", "z", "3", "4"});
    CheckGoldens({
        {"context", a, b, "c",
         "***************\n*** 1,5 ****\n  1\n- 2\n  3\n  4\n  5\n"
         "--- 1,5 ----\n  1\n  3\n  4\n+ 4b\n  5\n"},
        {"unified", a, b, "u", "@@ -1,5 +1,5 @@\n 1\n-2\n 3\n 4\n+4b\n 5\n"},
        {"normal", a2, b2, "", "1,2c1,3\n< 1\n< 2\n---\n> x\n> y\n> z\n"},
        {"rcs", a2, b2, "n", "d1 2\na2 3\nx\ny\nz\n"},
        {"summary", a2, b2, "s",
         "add 0 chunks 0 lines\ndeleted 0 chunks 0 lines\nchanged 1 chunks 2 / 3 lines\n"},
        {"normal from empty", "", a2, "", "0a1,4\n> 1\n> 2\n> 3\n> 4\n"},
        {"normal to empty", a2, "", "", "1,4d0\n< 1\n< 2\n< 3\n< 4\n"},
        {"unified from empty", "", Lines({"1"}), "u", "@@ -1,0 +1,1 @@\n+1\n"},
    });
}

// Changes separated by exactly 2n common lines share a hunk; by 2n + 1
// they make two.
TEST(DiffFormats, HunksSplitAfterTwiceTheContext)
{
    std::string a1 = Lines({"a", "x", "b", "c", "y", "d"});
    std::string b1 = Lines({"a", "X", "b", "c", "Y", "d"});
    std::string a2 = Lines({"a", "x", "b", "c", "e", "y", "d"});
    std::string b2 = Lines({"a", "X", "b", "c", "e", "Y", "d"});
    CheckGoldens({
        {"2n unified", a1, b1, "u1", "@@ -1,6 +1,6 @@\n a\n-x\n+X\n b\n c\n-y\n+Y\n d\n"},
        {"2n+1 unified", a2, b2, "u1",
         "@@ -1,3 +1,3 @@\n a\n-x\n+X\n b\n@@ -5,3 +5,3 @@\n e\n-y\n+Y\n d\n"},
        {"2n context", a1, b1, "c1",
         "***************\n*** 1,6 ****\n  a\n! x\n  b\n  c\n! y\n  d\n"
         "--- 1,6 ----\n  a\n! X\n  b\n  c\n! Y\n  d\n"},
        {"2n+1 context", a2, b2, "c1",
         "***************\n*** 1,3 ****\n  a\n! x\n  b\n--- 1,3 ----\n  a\n! X\n  b\n"
         "***************\n*** 5,7 ****\n  e\n! y\n  d\n--- 5,7 ----\n  e\n! Y\n  d\n"},
        // The default context is 3: 6 lines apart is one hunk.
        {"default context", Lines({"x", "1", "2", "3", "4", "5", "6", "y"}),
         Lines({"X", "1", "2", "3", "4", "5", "6", "Y"}), "u",
         "@@ -1,8 +1,8 @@\n-x\n+X\n 1\n 2\n 3\n 4\n 5\n 6\n-y\n+Y\n"},
    });
}

// Without a final line end the unified format says so; the other formats
// let the next output follow on the same line.
TEST(DiffFormats, LastLineWithoutLineEnd)
{
    // In the "common" case a single marker serves both files, because their shared last line lacks
    // the line end in each. In "normal" the separator runs straight on from the 2, so such output
    // can't be read back line by line.
    CheckGoldens({
        {"deleted", "1\n2", "1\n", "u", "@@ -1,2 +1,1 @@\n 1\n-2\n\\ No newline at end of file\n"},
        {"changed", "1\n2", "1\n2\n", "u",
         "@@ -1,2 +1,2 @@\n 1\n-2\n\\ No newline at end of file\n+2\n"},
        {"common", "1\n2", "0\n1\n2", "u",
         "@@ -1,2 +1,3 @@\n+0\n 1\n 2\n\\ No newline at end of file\n"},
        {"normal", "1\n2", "1\n3", "", "2c2\n< 2---\n> 3"},
        {"rcs", "1\n2\n", "1\n2\n3", "n", "a2 1\n3"},
        {"html", "a b", "a c", "h", "a <font color=red>b</font><font color=blue>c</font>"},
    });
}

TEST(DiffFormats, HtmlMarksChangesWithinLines)
{
    CheckGoldens({
        {"words", "the quick fox\n", "the slow fox\n", "h",
         "the <font color=red>quick </font><font color=blue>slow </font>fox\n"},
        // Character classes: "ab12", " ", "+-", CR LF, LF.
        {"classes", "ab12 +-\r\n\n", "ab12 *-\r\n\n", "v",
         "ab12 <font color=red>+-</font><font color=blue>*-</font>\r\n\n"},
        // Lines ignoring white-space amounts.
        {"blank lines", "a  b\nc\n", "a b\nd\n", "hb",
         "a  b\n<font color=red>c\n</font><font color=blue>d\n</font>"},
    });
}

// Token text reaches the HTML output only escaped; the only tags are the
// writer's own.
TEST(DiffFormats, HtmlEscapesTheText)
{
    // The first case covers <, > and & in common text and both quote characters in changed text.
    // The second puts a whole tag into the changed text.
    CheckGoldens({
        {"common and changed", "<b>x</b> & 'q'\n", "<b>x</b> & \"q\"\n", "h",
         "&lt;b&gt;x&lt;/b&gt; &amp; <font color=red>&#39;q&#39;\n</font>"
         "<font color=blue>&quot;q&quot;\n</font>"},
        {"script", "ok\n", "<script>alert(1)</script>\n", "H",
         "<font color=red>ok\n</font><font color=blue>&lt;script&gt;alert(1)&lt;/script&gt;\n"
         "</font>"},
    });
}

TEST(DiffFormats, WhiteSpaceKindsHideWhatTheyIgnore)
{
    // With b the number of blanks doesn't matter, and blanks or a CR before the line end don't
    // count. A blank against no blank is still a change, so "ab" and "a b" differ; w ignores that
    // as well.
    CheckGoldens({
        {"line ends", "a\r\nb\n", "a\nb\r\n", "l", ""},
        {"line ends, exact", "a\r\nb\n", "a\nb\n", "", "1c1\n< a\r\n---\n> a\n"},
        {"blank amount", "a b\nc\t \n", "a   b\r\nc\n", "ub", ""},
        {"blanks removed", "ab\n", "a b\n", "ub", "@@ -1,1 +1,1 @@\n-ab\n+a b\n"},
        {"all blanks", "ab\n", " a b \n", "uw", ""},
    });
}

// --- round trip ----------------------------------------------------------

std::vector<std::string> SplitLines(const std::string &text)
{
    // Each line keeps its LF, so joining the lines gives the text back exactly. "1\n2" becomes
    // "1\n" and "2", and an empty text has no lines at all.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Reads the output line by line; a line that the output did not end with
// LF keeps it off.
class OutputLines {
  public:
    // Peek and Next index without a check, so there must be a line left when they are called; More
    // tells.
    explicit OutputLines(const std::string &text) : lines(SplitLines(text)) {}
    bool More() const { return at < lines.size(); }
    const std::string &Peek() const { return lines[at]; }
    std::string Next() { return lines[at++]; }

  private:
    std::vector<std::string> lines;
    size_t at = 0;
};

// Rebuilds B from A and a patch; a line of A that the patch quotes must
// be the line of A that stands there.
class Patcher {
  public:
    // The cursor next is the index of the first line of A not yet used. The appliers move it
    // forward by copying, expecting or skipping lines, and append new text to b themselves.
    explicit Patcher(const std::string &a) : a(SplitLines(a)) {}

    // The argument is a count of A's lines, not an index: afterwards next equals it. The second
    // check catches a patch whose positions run backwards. A failed ASSERT leaves this method
    // alone, and the applier that called it goes on.
    void CopyTo(size_t line)
    {
        ASSERT_LE(line, a.size());
        ASSERT_GE(line, next);
        while (next < line)
            b += a[next++];
    }
    // Uses up a line of A without adding it to b, so for a context line the applier must append
    // the text too. After a mismatch the cursor still moves, which keeps one wrong line from
    // shifting those after it.
    void Expect(const std::string &line)
    {
        ASSERT_LT(next, a.size());
        EXPECT_EQ(a[next], line);
        ++next;
    }
    // For deletions that come as a bare count, without the text: there is nothing to compare, so
    // the range is the one check possible.
    void Skip(size_t count)
    {
        ASSERT_LE(next + count, a.size());
        next += count;
    }
    // Copies what follows the last change. For an empty patch that is all of A, so a difference
    // that the engine missed shows up as a wrong result.
    std::string Finish()
    {
        CopyTo(a.size());
        return b;
    }

    std::string b;

  private:
    std::vector<std::string> a;
    size_t next = 0;
};

// Takes the marker off a line: "< 2\n" cut by 2 is "2\n".
std::string Cut(const std::string &line, size_t prefix) { return line.substr(prefix); }

// "3", "2,4" in a normal command; 0 when there is no number.
size_t ReadNumbers(const char **p)
{
    // Moves *p past the numbers and returns the first. For "1,2c1,3\n" the first call returns 1
    // and stops at the c; a second call from behind the c stops at the LF. Without digits strtoul
    // gives 0 and doesn't move.
    char *end;
    size_t first = strtoul(*p, &end, 10);
    if (*end == ',')
        strtoul(end + 1, &end, 10);
    *p = end;
    return first;
}

std::string ApplyNormal(const std::string &a, const std::string &patch)
{
    // The line counts come from the quoted lines themselves; of the numbers in a command, the
    // first alone is used.
    Patcher p(a);
    OutputLines out(patch);
    while (out.More()) {
        std::string line = out.Next();
        const char *at = line.c_str();
        size_t first = ReadNumbers(&at);
        char letter = *at++;
        ReadNumbers(&at);
        // Once both ranges and the letter are read, nothing but the LF may be left.
        if (!strchr("acd", letter) || strcmp(at, "\n") != 0) {
            ADD_FAILURE() << "not a command: " << line;
            break;
        }
        p.CopyTo(letter == 'a' ? first : first - 1);
        while (out.More() && out.Peek().compare(0, 2, "< ") == 0)
            p.Expect(Cut(out.Next(), 2));
        // A change has the separator between its old and new lines; deletions and additions have
        // none.
        if (letter == 'c') {
            EXPECT_EQ(out.Next(), "---\n");
        }
        while (out.More() && out.Peek().compare(0, 2, "> ") == 0)
            p.b += Cut(out.Next(), 2);
    }
    return p.Finish();
}

std::string ApplyUnified(const std::string &a, const std::string &patch)
{
    static const std::string noNewline = "\\ No newline at end of file\n";
    Patcher p(a);
    OutputLines out(patch);
    while (out.More()) {
        std::string line = out.Next();
        int start, length, start2, length2;
        // The lengths are read to check the form of the header, but the hunk's end is found from
        // its lines.
        if (sscanf(line.c_str(), "@@ -%d,%d +%d,%d @@", &start, &length, &start2, &length2) != 4) {
            ADD_FAILURE() << "not a hunk header: " << line;
            break;
        }
        p.CopyTo(start - 1);
        // Text lines carry a marker in front, so a first character @ can't come from the files'
        // own text and means the next hunk.
        while (out.More() && out.Peek()[0] != '@') {
            std::string l = out.Next();
            // The marker takes the LF off the line before it.
            int bare = out.More() && out.Peek() == noNewline;
            // The LF must go before the line is compared or appended: "-2\n" becomes "-2", which
            // then matches the bare last line of A.
            if (bare) {
                out.Next();
                l.pop_back();
            }
            // A line with a blank in front belongs to both files and passes both tests: it is
            // checked against A and added to B. A - line passes the first test alone, a + line the
            // second.
            if (l[0] != '+')
                p.Expect(Cut(l, 1));
            if (l[0] != '-')
                p.b += Cut(l, 1);
        }
    }
    return p.Finish();
}

std::string ApplyContext(const std::string &a, const std::string &patch)
{
    Patcher p(a);
    OutputLines out(patch);
    while (out.More()) {
        EXPECT_EQ(out.Next(), "***************\n");
        std::string line = out.Next();
        int start, end;
        if (sscanf(line.c_str(), "*** %d,%d ****", &start, &end) != 2) {
            ADD_FAILURE() << "not a hunk header: " << line;
            break;
        }
        p.CopyTo(start - 1);
        std::vector<std::string> oldSide, newSide;
        // Lines of the old side have a blank as their second character, so text that begins with
        // dashes can't be taken for the "--- " header.
        while (out.More() && out.Peek().compare(0, 4, "--- ") != 0)
            oldSide.push_back(out.Next());
        out.Next();
        while (out.More() && out.Peek() != "***************\n")
            newSide.push_back(out.Next());
        // A side that is not written holds no change: the other side, less
        // its own changes, shows it.
        for (const std::string &l : oldSide)
            p.Expect(Cut(l, 2));
        if (oldSide.empty()) {
            for (const std::string &l : newSide)
                if (l[0] == ' ')
                    p.Expect(Cut(l, 2));
        }
        if (newSide.empty()) {
            for (const std::string &l : oldSide)
                if (l[0] == ' ')
                    p.b += Cut(l, 2);
        }
        for (const std::string &l : newSide)
            p.b += Cut(l, 2);
    }
    return p.Finish();
}

std::string ApplyRcs(const std::string &a, const std::string &patch)
{
    Patcher p(a);
    OutputLines out(patch);
    while (out.More()) {
        std::string line = out.Next();
        char letter;
        int at, count;
        if (sscanf(line.c_str(), "%c%d %d", &letter, &at, &count) != 3 || !strchr("ad", letter)) {
            ADD_FAILURE() << "not a command: " << line;
            break;
        }
        if (letter == 'd') {
            p.CopyTo(at - 1);
            p.Skip(count);
            continue;
        }
        p.CopyTo(at);
        // Added text has no marker and may itself look like a command, so the count alone decides
        // where it ends.
        for (int i = 0; i < count && out.More(); ++i)
            p.b += out.Next();
    }
    return p.Finish();
}

std::string Unescape(const std::string &s)
{
    // One pass from left to right, and a replaced character isn't looked at again: "&amp;lt;"
    // gives "&lt;" and not "<".
    static const std::pair<const char *, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool done = false;
        for (const auto &e : entities) {
            size_t n = strlen(e.first);
            if (s.compare(i, n, e.first) == 0) {
                out += e.second;
                i += n;
                done = true;
                break;
            }
        }
        if (!done)
            out += s[i++];
    }
    return out;
}

// Both files from the HTML output: common text, then A's text in red and
// B's in blue.
void ApplyHtml(const std::string &html, std::string *a, std::string *b)
{
    // The blue constant begins with the end tag of the red part, so a change must be a red part
    // with a blue one right behind it, even if one of them is empty.
    static const std::string red = "<font color=red>", blue = "</font><font color=blue>",
                             end = "</font>";
    size_t i = 0;
    while (i < html.size()) {
        // A plain search is enough, because a < in the files' own text is written as an entity.
        // With no further tag, tag - i is so large that substr takes everything up to the end.
        size_t tag = html.find(red, i);
        std::string common = Unescape(html.substr(i, tag - i));
        *a += common;
        *b += common;
        if (tag == std::string::npos)
            return;
        // The search for the end starts behind the blue tag, which contains an end tag itself.
        size_t mid = html.find(blue, tag), close = html.find(end, mid + blue.size());
        ASSERT_NE(mid, std::string::npos);
        ASSERT_NE(close, std::string::npos);
        *a += Unescape(html.substr(tag + red.size(), mid - tag - red.size()));
        *b += Unescape(html.substr(mid + blue.size(), close - mid - blue.size()));
        i = close + end.size();
    }
}

// The longest common subsequence of the lines, by dynamic programming.
size_t CommonLines(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    // t[i][j] is the answer for the first i lines of a and the first j of b; row and column 0 stay
    // 0 for the empty beginnings. For 1 2 3 against 1 X 3 the result is 2.
    std::vector<std::vector<size_t>> t(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
            t[i][j] =
                a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
    return t[a.size()][b.size()];
}

// Lines from a small alphabet, so that one line matches many others.
std::string RandomText(std::mt19937 &rng, int maxLines, bool finalLineEnd)
{
    static const char *const words[] = {"a", "b", "c", "d", "a b", ""};
    // Zero lines are possible, so empty files take part in the round trip.
    int n = std::uniform_int_distribution<int>(0, maxLines)(rng);
    std::string text;
    for (int i = 0; i < n; ++i)
        text += std::string(words[rng() % 6]) + "\n";
    if (!finalLineEnd && !text.empty() && rng() % 2) {
        text.pop_back();
        // If the last line was blank, taking off its LF leaves a text that is empty or still ends
        // in LF. The z makes a real unfinished line: "a\n\n" becomes "a\n" and then "a\nz".
        if (text.empty() || text.back() == '\n')
            text += "z";
    }
    return text;
}

// Adds up the lines touched on both sides; the chunk counts are read but not used. A change of "1
// / 1" counts as 2.
int ChangedLines(const std::string &summary)
{
    int adds, added, dels, deleted, changes, changedOld, changedNew;
    int n = sscanf(summary.c_str(),
                   "add %d chunks %d lines\ndeleted %d chunks %d lines\nchanged %d chunks %d / %d "
                   "lines\n",
                   &adds, &added, &dels, &deleted, &changes, &changedOld, &changedNew);
    EXPECT_EQ(n, 7) << summary;
    return added + deleted + changedOld + changedNew;
}

TEST(DiffRoundTrip, EveryFormatRebuildsTheSecondFile)
{
    // The fixed seed gives the same pairs in each run, so a failure can be repeated.
    std::mt19937 rng(20);
    for (int round = 0; round < 300; ++round) {
        // In odd rounds both texts end in LF or are empty; in even rounds either may lack its last
        // one.
        bool lineEnds = round % 2;
        std::string a = RandomText(rng, 25, lineEnds), b = RandomText(rng, 25, lineEnds);
        SCOPED_TRACE("A:\n" + a + "\nB:\n" + b);
        EXPECT_EQ(ApplyUnified(a, RunDiff(a, b, "u")), b);
        EXPECT_EQ(ApplyUnified(a, RunDiff(a, b, "u1")), b);
        EXPECT_EQ(ApplyRcs(a, RunDiff(a, b, "n")), b);
        std::string htmlA, htmlB;
        ApplyHtml(RunDiff(a, b, "h"), &htmlA, &htmlB);
        EXPECT_EQ(htmlA, a);
        EXPECT_EQ(htmlB, b);
        if (lineEnds) {
            // Only these formats lose a missing final line end.
            EXPECT_EQ(ApplyNormal(a, RunDiff(a, b, "")), b);
            EXPECT_EQ(ApplyContext(a, RunDiff(a, b, "c")), b);
            EXPECT_EQ(ApplyContext(a, RunDiff(a, b, "c1")), b);
        }
        // Files this small are solved exactly: the fewest changed lines.
        std::vector<std::string> la = SplitLines(a), lb = SplitLines(b);
        size_t common = CommonLines(la, lb);
        // Lines outside the longest common subsequence must be deleted or added. For 1 2 3 against
        // 1 X 3 that is 3 + 3 - 2 * 2 = 2. A correct but longer patch passes the checks above and
        // fails here.
        EXPECT_EQ((size_t)ChangedLines(RunDiff(a, b, "s")), la.size() + lb.size() - 2 * common);
    }
}

// With the search budget at its smallest the limit is 42 steps: these
// files differ far beyond it, so their boxes are split in the middle again
// and again. The output is longer than it need be, but right.
TEST(DiffRoundTrip, FilesBeyondTheSearchLimit)
{
    // The tunable is shared by the whole program, so it must be unset at the end or later tests
    // would run with the small budget.
    q9tunable.Set("diff.slimit2=10000");
    std::mt19937 rng(7);
    std::string a, b, c;
    // With 40 different values the two files match by chance in many places, while the lines of c
    // have a prefix that keeps them from matching any.
    for (int i = 0; i < 1500; ++i) {
        a += std::to_string(rng() % 40) + "\n";
        b += std::to_string(rng() % 40) + "\n";
        c += "other " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(ApplyUnified(a, RunDiff(a, b, "u")), b);
    EXPECT_EQ(ApplyNormal(a, RunDiff(a, b, "")), b);
    EXPECT_EQ(ApplyRcs(a, RunDiff(a, b, "n")), b);
    // Nothing in common: one change of everything.
    EXPECT_EQ(
        RunDiff(a, c, "s"),
        "add 0 chunks 0 lines\ndeleted 0 chunks 0 lines\nchanged 1 chunks 1500 / 1500 lines\n");
    q9tunable.Unset("diff.slimit2");
}

// --- failures ------------------------------------------------------------

TEST(DiffFailures, MissingFileIsAnErrorNotNoDifference)
{
    // Each side is missing once, so the error can't depend on which file is opened first.
    for (int missingFirst : {1, 0}) {
        TempDir dir;
        std::string present = dir.Write("present", "1\n");
        std::string missing = dir.Path("missing");
        auto fa = FileAt(missingFirst ? missing : present);
        auto fb = FileAt(missingFirst ? present : missing);
        DiffOptions o;
        o.Init("u");
        Diff diff;
        MemoryStream out;
        diff.SetOutputFile(out.Stream());
        Error e;
        diff.Compare(fa.get(), fb.get(), o, &e);
        EXPECT_TRUE(e.Test());
        EXPECT_EQ(Fmt(e), "open for read: " + missing + ": No such file or directory");
        // Write takes no Error: the Diff itself has to remember that its comparison failed.
        diff.Write(o); // nothing to write after a failed comparison
        diff.CloseOutput(&e);
        EXPECT_EQ(out.Text(), "");
        EXPECT_TRUE(e.Test()) << "the failure stays";
    }
}

// A read of the second file that fails makes the comparison fail.
int failOnFd = -1;
ssize_t FailingRead(int fd, void *buf, size_t len)
{
    // While failOnFd is -1 no open descriptor matches and reads go through. EIO is what gives
    // "Input/output error" in the expected message.
    if (fd == failOnFd) {
        errno = EIO;
        return -1;
    }
    return FileSysOs::real.read(fd, buf, len);
}

int OpenRemembering(const char *path, int flags, mode_t mode)
{
    int fd = FileSysOs::real.open(path, flags, mode);
    // Picks the file by its path, so the read of the good file still works.
    if (std::string(path).find("/bad") != std::string::npos)
        failOnFd = fd;
    return fd;
}

TEST(DiffFailures, ReadFailureIsAnError)
{
    TempDir dir;
    auto fa = FileAt(dir.Write("good", "1\n2\n"));
    auto fb = FileAt(dir.Write("bad", "1\n2\n"));
    FileSysOs::calls.open = OpenRemembering;
    FileSysOs::calls.read = FailingRead;
    DiffOptions o;
    Diff diff;
    Error e;
    diff.Compare(fa.get(), fb.get(), o, &e);
    // The real calls come back before anything is checked. The descriptor is forgotten too, since
    // the system hands its number out again.
    FileSysOs::calls = FileSysOs::real;
    failOnFd = -1;
    EXPECT_EQ(Fmt(e), "read: " + dir.Path("bad") + ": Input/output error");
}

// A file cut short after the comparison shows up when its lines are
// written.
TEST(DiffFailures, FileTruncatedBeforeWritingIsAnError)
{
    TempDir dir;
    std::string big;
    for (int i = 0; i < 2000; ++i)
        big += "line " + std::to_string(i) + "\n";
    std::string pa = dir.Write("a", big);
    auto fa = FileAt(pa);
    // The files share no line, so writing the patch needs all 2000 lines of A, far past the 100
    // bytes that will be left.
    auto fb = FileAt(dir.Write("b", "other\n"));
    DiffOptions o;
    o.Init("u");
    Diff diff;
    MemoryStream out;
    diff.SetOutputFile(out.Stream());
    Error e;
    diff.Compare(fa.get(), fb.get(), o, &e);
    // The comparison must have succeeded, or the error below could come from there and not from
    // the writing.
    ASSERT_FALSE(e.Test()) << Fmt(e);
    ASSERT_EQ(truncate(pa.c_str(), 100), 0);
    diff.Write(o);
    // Write has no way to report the failure, so it comes out here.
    diff.CloseOutput(&e);
    EXPECT_EQ(Fmt(e), pa + " changed while it was being read.");
}

TEST(DiffFailures, OutputThatCannotBeOpenedOrWritten)
{
    TempDir dir;
    Diff diff;
    Error e;
    diff.SetOutput(dir.path.c_str(), &e);
    EXPECT_EQ(Fmt(e), "write: " + dir.path + ": Is a directory");

    // A symbolic link is not followed.
    std::string target = dir.Write("target", "keep\n");
    std::string link = dir.Path("link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    Error linked;
    diff.SetOutput(link.c_str(), &linked);
    EXPECT_TRUE(linked.Test());
    // An open that followed the link could have emptied the target; its text shows that this
    // didn't happen.
    EXPECT_EQ(clienttest::ReadFile(target), "keep\n");

    // A full device of the test's own (the machine's numbers, a node of
    // its own): nothing of the machine's is written.
    struct stat st;
    if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode))
        GTEST_SKIP() << "no /dev/full";
    std::string device = dir.Path("full");
    if (mknod(device.c_str(), S_IFCHR | 0666, st.st_rdev) != 0)
        GTEST_SKIP() << "cannot make a device (not root)";
    // A file system mounted without devices may let mknod succeed and still refuse to open the
    // node, so the test tries before it relies on it.
    int probe = open(device.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0)
        GTEST_SKIP() << "the temporary folder's file system takes no devices";
    close(probe);
    auto fa = FileAt(dir.Write("a", "1\n"));
    auto fb = FileAt(dir.Write("b", "2\n"));
    DiffOptions o;
    Diff full;
    Error w;
    full.SetOutput(device.c_str(), &w);
    // Opening a full device works; it is the write that fails with ENOSPC.
    ASSERT_FALSE(w.Test()) << Fmt(w);
    full.Compare(fa.get(), fb.get(), o, &w);
    full.Write(o);
    full.CloseOutput(&w);
    EXPECT_EQ(Fmt(w), "write: diff: No space left on device");
}

TEST(DiffFailures, OutputFileIsNewAndPrivate)
{
    TempDir dir;
    std::string path = dir.Path("out");
    auto fa = FileAt(dir.Write("a", "1\n"));
    auto fb = FileAt(dir.Write("b", "2\n"));
    DiffOptions o;
    o.Init("n");
    Diff diff;
    Error e;
    diff.SetOutput(path.c_str(), &e);
    diff.Compare(fa.get(), fb.get(), o, &e);
    diff.Write(o);
    diff.CloseOutput(&e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(clienttest::ReadFile(path), "d1 1\na1 1\n2\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// --- the deleted-file writer ---------------------------------------------

std::string WriteDeleted(const std::string &path, Error *e)
{
    auto f = FileAt(path);
    Diff diff;
    MemoryStream out;
    diff.SetOutputFile(out.Stream());
    // The same Error goes through both calls, so a failure in the first must outlast the second.
    diff.WriteUnifiedDeleted(f.get(), e);
    diff.CloseOutput(e);
    return out.Text();
}

TEST(DiffDeletedFile, EveryLineRemoved)
{
    TempDir dir;
    std::string longLine(10000, 'x');
    // The new side is "+1,0" in each case, and an empty file still gets its header. An unfinished
    // last line counts as a line, so "1\nlast" has 2.
    const struct {
        std::string text, out;
    } cases[] = {
        {"1\n2\n", "@@ -1,2 +1,0 @@\n-1\n-2\n"},
        {"", "@@ -1,0 +1,0 @@\n"},
        {"1\nlast", "@@ -1,2 +1,0 @@\n-1\n-last\n\\ No newline at end of file\n"},
        // A line longer than any buffer stays one line.
        {longLine + "\n", "@@ -1,1 +1,0 @@\n-" + longLine + "\n"},
    };
    for (const auto &c : cases) {
        Error e;
        EXPECT_EQ(WriteDeleted(dir.Write("f", c.text), &e), c.out);
        EXPECT_FALSE(e.Test()) << Fmt(e);
    }
}

// A failure is never turned into an empty, successful output.
TEST(DiffDeletedFile, FailuresStay)
{
    TempDir dir;
    Error missing;
    EXPECT_EQ(WriteDeleted(dir.Path("missing"), &missing), "");
    EXPECT_EQ(Fmt(missing),
              "open for read: " + dir.Path("missing") + ": No such file or directory");

    // This Error has already failed on entry. The file is readable, yet nothing may be written and
    // the first message must stay.
    Error held;
    held.Sys("open for read", "elsewhere");
    EXPECT_EQ(WriteDeleted(dir.Write("f", "1\n"), &held), "");
    EXPECT_TRUE(held.Test());
    // The 25 characters are those of "open for read: elsewhere:"; the system's error text after
    // them depends on errno, which the test doesn't set.
    EXPECT_EQ(Fmt(held).substr(0, 25), "open for read: elsewhere:");
}

} // namespace
