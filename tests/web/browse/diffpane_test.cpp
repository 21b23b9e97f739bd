// The side-by-side diff pane on its own: the rows it rebuilds from a left
// text and a normal diff (the hunk table), the context layout with its gap
// rows and right numbers, the large-file rule, the formatting of one line,
// the chunk anchors after the page-content limit, plain output, the
// header notes and an unknown diff action reported once to the log.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/errorsink.h"
#include "support/strdict.h"
#include "tests/lib/browserrequest.h"
#include "tests/web/browse/diffrows.h"
#include "tests/web/browse/pagetext.h"
#include "tests/web/chrome/menufixture.h"
#include "tests/web/highbytes.h"
#include "web/browse/q9wdiffpane.h"
#include "web/server/q9wrequest.h"

namespace {

// The texts of the left (side 0) or right (1) halves, in order.
std::vector<std::string> TextsOf(const std::string &html, int side)
{
    std::vector<std::string> out;
    for (const DiffRow &r : DiffRowsOf(html))
        if (!r.gap)
            out.push_back(side ? r.right.text : r.left.text);
    return out;
}

struct Rendered {
    std::string html;
    int totalDiffs = 0, added = 0, deleted = 0, changed = 0;
};

// The pane given a diff and then the left text, as the file page runs
// them; state holds the URL's state block.
// The same on the request b (capturing); a page limit of pageLimit bytes
// (0: the request's own); genericRows as the pane's.
Rendered RenderOn(BrowserRequest &b, const std::string &diff, const std::string &left,
                  int context, int pageSize, int limitPassed, int pageLimit = 0,
                  int genericRows = 0)
{
    Rendered r;
    b->pageSize = pageSize;
    if (pageLimit)
        b->pageLimit = pageLimit;
    StrBuf l("//depot/f.c#1"), rt("//depot/f.c#2");
    q9wDiffPane pane(nullptr, &b.Get(), &l, &rt);
    pane.diffContext = context;
    pane.genericRows = genericRows;
    pane.BeginPane();
    if (!diff.empty())
        pane.BinaryOutput(diff.data(), (int)diff.size());
    pane.EndPane();
    if (pane.collectMode) {
        pane.collectMode = 2;
        if (limitPassed)
            b->pageLimit = -1;
        pane.BeginPane();
        if (!left.empty())
            pane.BinaryOutput(left.data(), (int)left.size());
        pane.EndPane();
    }
    r.html = b->captured.Text();
    r.totalDiffs = pane.totalDiffs;
    r.added = pane.addedCount;
    r.deleted = pane.deletedCount;
    r.changed = pane.changedCount;
    return r;
}

Rendered Render(const std::string &diff, const std::string &left, int context = -1,
                const std::string &state = "md=d", int pageSize = 1024, int limitPassed = 0)
{
    BrowserRequest b("GET /@" + state + "@//depot/f.c?ac=19&rev1=1&rev2=2 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    if (!b.Build())
        return Rendered();
    b->capture = 1;
    return RenderOn(b, diff, left, context, pageSize, limitPassed);
}

std::string Lines(int from, int to)
{
    std::string s;
    for (int i = from; i <= to; ++i)
        s += "line " + std::to_string(i) + "\n";
    return s;
}

TEST(DiffPane, HunkTable)
{
    const struct Case {
        const char *name;
        std::string left, diff;
        std::vector<std::string> rows;
    } cases[] = {
        {"3c3 on five lines",
         "a\nb\nc\nd\ne\n",
         "3c3\n< c\n---\n> C\n",
         {"n1|n1", "n2|n2", "b3|b3", "n4|n4", "n5|n5"}},
        {"0a1,2 on three lines",
         "a\nb\nc\n",
         "0a1,2\n> x\n> y\n",
         {"n|g1", "n|g2", "n1|n3", "n2|n4", "n3|n5"}},
        {"2,3d1 on four lines",
         "a\nb\nc\nd\n",
         "2,3d1\n< b\n< c\n",
         {"n1|n1", "r2|n", "r3|n", "n4|n2"}},
        {"2,3c2,4: a left filler",
         "a\nb\nc\nd\n",
         "2,3c2,4\n< b\n< c\n---\n> B\n> C\n> D\n",
         {"n1|n1", "b2|b2", "b3|b3", "n|b4", "n4|n5"}},
        {"2,4c2: right fillers",
         "a\nb\nc\nd\ne\n",
         "2,4c2\n< b\n< c\n< d\n---\n> X\n",
         {"n1|n1", "b2|b2", "b3|n", "b4|n", "n5|n3"}},
        {"a deleted tail",
         "a\nb\nc\nd\n",
         "3,4d2\n< c\n< d\n",
         {"n1|n1", "n2|n2", "r3|n", "r4|n"}},
        {"an empty left side",
         "",
         "0a1,3\n> x\n> y\n> z\n",
         {"n|g1", "n|g2", "n|g3", "n1|n4"}},
        {"an addition after a line",
         "a\nb\n",
         "1a2\n> x\n",
         {"n1|n1", "n|g2", "n2|n3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rendered r = Render(c.diff, c.left);
        EXPECT_EQ(ShapesOf(r.html), c.rows) << r.html;
        EXPECT_EQ(r.totalDiffs, 1);
        EXPECT_EQ(Count(r.html, "<tbody id =\"an1\">"), 1u) << r.html;
        EXPECT_EQ(Count(r.html, "<Table"), Count(r.html, "</Table>")) << r.html;
        EXPECT_EQ(Count(r.html, "<tbody"), Count(r.html, "</tbody>")) << r.html;
        EXPECT_EQ(Count(r.html, "<tr"), Count(r.html, "</tr>")) << r.html;
        EXPECT_EQ(Count(r.html, "BEGIN DIFF PANE"), 1u);
        EXPECT_EQ(Count(r.html, "END DIFF PANE"), 1u);
    }
}

TEST(DiffPane, PairedRowsShowTheLeftFileAndTheDiffsRightLines)
{
    Rendered r = Render("2c2\n< b\n---\n> B&lt;\n", "a\nb <x>\nc\n");
    EXPECT_EQ(TextsOf(r.html, 0), (std::vector<std::string>{"a", "b &lt;x&gt;", "c"}))
        << r.html;
    EXPECT_EQ(TextsOf(r.html, 1), (std::vector<std::string>{"a", "B&amp;lt;", "c"})) << r.html;
}

TEST(DiffPane, CountsAndNavigationOfThreeChunks)
{
    Rendered r = Render("1a2\n> x\n3d3\n< c\n5c5\n< e\n---\n> E\n", "a\nb\nc\nd\ne\nf\n");
    EXPECT_EQ(r.totalDiffs, 3);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.deleted, 1);
    EXPECT_EQ(r.changed, 1);
    EXPECT_TRUE(Has(r.html, "<b>3</b> Total Diffs:")) << r.html;
    EXPECT_TRUE(Has(r.html, "set_mDif(3);")) << r.html;
    // Chunk 2 of 3 points down at 3 and up at 1.
    size_t two = r.html.find("<a name=\"2\"></a>");
    ASSERT_NE(two, std::string::npos) << r.html;
    std::string marker = r.html.substr(two, r.html.find("</td>", two) - two);
    EXPECT_TRUE(Has(marker, "#3\" onClick=\"return showchunk(3);\"")) << marker;
    EXPECT_TRUE(Has(marker, "#1\" onClick=\"return showchunk(1);\"")) << marker;
    EXPECT_TRUE(Has(marker, "alt=\"Next Diff\"")) << marker;
    EXPECT_TRUE(Has(marker, "alt=\"Previous Diff\"")) << marker;
    // The last link goes to the last chunk; the page's address comes from
    // the checked host.
    EXPECT_TRUE(Has(r.html, "http://web:8080/@md=d@//depot/f.c?ac=19&amp;rev1=1&amp;rev2=2#3\" "
                            "onClick=\"return showchunk(3);\""))
        << r.html;
    // The second row of a chunk carries the script and noscript marker.
    EXPECT_EQ(Count(r.html, "<span class=\"cc\">,,</span>"), 3u) << r.html;
}

// The chunks' links lead to this very page: a received address with a
// backslash, a blank or a high byte is written as a browser requests it
// back, its own escapes kept.
TEST(DiffPane, ChunkLinksKeepThePagesAddress)
{
    BrowserRequest b("GET /@md=d@//depot/a%20b\\c d\xC3\xA9.c?ac=19&rev1=1&rev2=2 HTTP/1.0\r\n"
                     "Host: web:8080\r\n\r\n");
    ASSERT_TRUE(b.Build());
    b->capture = 1;
    Rendered r = RenderOn(b, "1a2\n> x\n3d3\n< c\n", "a\nb\nc\n", -1, 1024, 0);
    const std::string page =
        "http://web:8080/@md=d@//depot/a%20b%5Cc%20d%c3%a9.c?ac=19&amp;rev1=1&amp;rev2=2";
    EXPECT_TRUE(Has(r.html, page + "#2\" onClick=\"return showchunk(2);\"")) << r.html;
    EXPECT_TRUE(Has(r.html, page + "#1\"")) << r.html;
}

TEST(DiffPane, OneChunkHasNoArrows)
{
    Rendered r = Render("2c2\n< b\n---\n> B\n", "a\nb\nc\n");
    size_t one = r.html.find("<a name=\"1\"></a>");
    ASSERT_NE(one, std::string::npos);
    std::string marker = r.html.substr(one, r.html.find("</td>", one) - one);
    EXPECT_FALSE(Has(marker, "showchunk")) << marker;
    EXPECT_EQ(Count(marker, "clearpixelIcon"), 2u) << marker;
    EXPECT_TRUE(Has(r.html, "#1\" onClick=\"return showchunk(1);\"><img src=\"/arrowdbldownIcon"))
        << r.html;
}

TEST(DiffPane, ContextThreeFoldsUnchangedRunsWithGapRows)
{
    std::string left = Lines(1, 100);
    Rendered r = Render("40c40\n< line 40\n---\n> LINE 40\n", left, 3);
    std::vector<std::string> expected = {"n1|n1",   "n2|n2",   "gap",     "n37|n37", "n38|n38",
                                         "n39|n39", "b40|b40", "n41|n41", "n42|n42", "n43|n43",
                                         "gap"};
    EXPECT_EQ(ShapesOf(r.html), expected) << r.html;
}

TEST(DiffPane, RightNumbersAfterAGapKeepTheOffset)
{
    // Two lines added after line 10, then a change at line 40: after the
    // gap the right side runs two ahead.
    std::string left = Lines(1, 60);
    Rendered r = Render("10a11,12\n> x\n> y\n40c42\n< line 40\n---\n> LINE 40\n", left, 3);
    std::vector<std::string> rows = ShapesOf(r.html);
    std::vector<std::string> expected = {
        "n1|n1",   "n2|n2",   "gap",     "n8|n8",   "n9|n9",   "n10|n10", "n|g11",
        "n|g12",   "n11|n13", "n12|n14", "n13|n15", "gap",     "n37|n39", "n38|n40",
        "n39|n41", "b40|b42", "n41|n43", "n42|n44", "n43|n45", "gap"};
    EXPECT_EQ(rows, expected) << r.html;
}

TEST(DiffPane, LineNumbersCountOnAcrossEveryNewDigit)
{
    // The whole file side by side: two lines added after line 997 put the
    // right side two ahead, so that each side passes 9, 99 and 999 at
    // its own row; with three lines of context the numbers after a gap
    // jump to 1,000 and past it.
    std::string left = Lines(1, 1005);
    std::string diff = "997a998,999\n> x\n> y\n";
    for (int context : {-1, 3}) {
        SCOPED_TRACE(context);
        Rendered r = Render(diff, left, context, "md=d", 1 << 20);
        std::vector<std::string> expected;
        for (int n = 1; n <= 1005; ++n) {
            bool shown = context < 0 || n <= 2 || (n >= 995 && n <= 1000);
            if (!shown) {
                if (n == 3 || n == 1001)
                    expected.push_back("gap");
                continue;
            }
            expected.push_back("n" + std::to_string(n) + "|n" +
                               std::to_string(n > 997 ? n + 2 : n));
            if (n == 997) {
                expected.push_back("n|g998");
                expected.push_back("n|g999");
            }
        }
        EXPECT_EQ(ShapesOf(r.html), expected);
    }
}

TEST(DiffPane, LinesEndWhereverTheyFallInTheText)
{
    // Lines of 0 to 40 bytes, each ended by LF, CR LF or CR, so that their
    // ends fall on every place of the text's blocks; the last line has no
    // end at all.
    const char *const ends[] = {"\n", "\r\n", "\r"};
    std::string left;
    std::vector<std::string> lines;
    for (int length = 0; length <= 40; ++length) {
        std::string line;
        for (int i = 0; i < length; ++i)
            line += (char)('a' + (length + i) % 26);
        lines.push_back(line);
        left += line + (length < 40 ? ends[length % 3] : "");
    }
    Rendered r = Render("1c1\n< \n---\n> Z\n", left);
    std::vector<std::string> right = lines;
    right[0] = "Z";
    EXPECT_EQ(TextsOf(r.html, 0), lines) << r.html;
    EXPECT_EQ(TextsOf(r.html, 1), right) << r.html;
}

TEST(DiffPane, HunksAreCountedWhereverTheirCommandsFall)
{
    // Hunks of the three kinds whose lines are 0 to 40 bytes long and end
    // by LF, CR LF or CR, so that the command lines begin on every place
    // of the diff's blocks; a NUL in the line before a command ends the
    // diff there.
    const char *const ends[] = {"\n", "\r\n", "\r"};
    std::string diff, left;
    std::vector<size_t> commandAt;
    for (int k = 0; k <= 40; ++k) {
        const char *e = ends[k % 3];
        std::string text(k, (char)('a' + k % 26)), n = std::to_string(3 * k + 2);
        commandAt.push_back(diff.size());
        if (k % 3 == 0)
            diff += n + "c" + n + e + "< " + text + e + "---" + e + "> " + text + e;
        else if (k % 3 == 1)
            diff += n + "a" + n + e + "> " + text + e;
        else
            diff += n + "d" + n + e + "< " + text + e;
    }
    for (int k = 1; k <= 123; ++k)
        left += "l" + std::to_string(k) + "\n";
    Rendered r = Render(diff, left);
    EXPECT_EQ(r.totalDiffs, 41);
    EXPECT_EQ(r.changed, 14);
    EXPECT_EQ(r.added, 14);
    EXPECT_EQ(r.deleted, 13);
    for (int cut : {1, 17, 40}) {
        SCOPED_TRACE(cut);
        std::string ended = diff;
        ended[commandAt[cut] - strlen(ends[(cut - 1) % 3]) - 1] = '\0';
        r = Render(ended, left);
        EXPECT_EQ(r.totalDiffs, cut);
        EXPECT_EQ(r.changed + r.added + r.deleted, cut);
    }
}

TEST(DiffPane, TrailingBlanksGoWithoutTouchingTheLinesAround)
{
    // Lines of both texts with trailing blanks before each kind of line
    // end, a line of blanks only, and a last line with neither.
    std::string left = "one  \r\ntwo \n   \rfour\nfive  ";
    std::string diff = "2c2\n< two \n---\n> TWO  \r\n4a5,6\n>  \n> added \r\n> ,\n";
    Rendered r = Render(diff, left);
    EXPECT_EQ(ShapesOf(r.html), (std::vector<std::string>{"n1|n1", "b2|b2", "n3|n3", "n4|n4",
                                                          "n|g5", "n|g6", "n|g7", "n5|n8"}))
        << r.html;
    EXPECT_EQ(TextsOf(r.html, 0), (std::vector<std::string>{"one", "two", "", "four", "", "", "",
                                                            "five"}))
        << r.html;
    EXPECT_EQ(TextsOf(r.html, 1), (std::vector<std::string>{"one", "TWO", "", "four", "", "added",
                                                            ",", "five"}))
        << r.html;
    EXPECT_EQ(r.totalDiffs, 2);
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(r.added, 1);
}

TEST(DiffPane, ANulEndsTheText)
{
    // A NUL ends the left text, and the diff's, wherever it falls; the
    // lines before it end at LF, CR LF or CR as anywhere else.
    const struct Case {
        const char *name;
        std::string left, diff;
        std::vector<std::string> leftTexts, rightTexts;
    } cases[] = {
        {"in a left line", std::string("a\nb\0c\nd\n", 9), "1c1\n< a\n---\n> A\n",
         {"a", "b"}, {"A", "b"}},
        {"after a left line", std::string("a\nb\n\0c\n", 7), "1c1\n< a\n---\n> A\n",
         {"a", "b"}, {"A", "b"}},
        {"after a CR", std::string("a\r\nb\r\0c\n", 9), "1c1\n< a\n---\n> A\n",
         {"a", "b"}, {"A", "b"}},
        {"in the diff", "a\nb\nc\n", std::string("1c1\n< a\n---\n> A\n\0" "3c3\n< c\n---\n> C\n", 33),
         {"a", "b", "c"}, {"A", "b", "c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rendered r = Render(c.diff, c.left);
        EXPECT_EQ(TextsOf(r.html, 0), c.leftTexts) << r.html;
        EXPECT_EQ(TextsOf(r.html, 1), c.rightTexts) << r.html;
        EXPECT_EQ(r.totalDiffs, 1);
    }
}

TEST(DiffPane, LargeFileGetsFiftyLinesOfContext)
{
    std::string left = Lines(1, 200); // about 1,800 bytes
    Rendered r = Render("150c150\n< line 150\n---\n> LINE 150\n", left, -1, "md=d", 10);
    ASSERT_GT(left.size(), 1000u);
    EXPECT_TRUE(Has(r.html, "Large file needs ")) << r.html;
    EXPECT_TRUE(Has(r.html, " of at least " + std::to_string(left.size() / 96) + " KB;"))
        << r.html;
    EXPECT_TRUE(Has(r.html, "page content limit</a>")) << r.html;
    std::vector<std::string> rows = ShapesOf(r.html);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "n1|n1");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "gap"), 1) << r.html;
    EXPECT_TRUE(Has(r.html, "&nbsp;100&nbsp;")) << r.html;  // 50 before the change
    EXPECT_FALSE(Has(r.html, "&nbsp;99&nbsp;")) << r.html;  // hidden
    EXPECT_TRUE(Has(r.html, "&nbsp;200&nbsp;")) << r.html;  // 50 after it
    EXPECT_FALSE(Has(r.html, "&nbsp;201&nbsp;")) << r.html;

    // Within the limit the whole file is shown without the notice.
    Rendered whole = Render("150c150\n< line 150\n---\n> LINE 150\n", left, -1, "md=d", 1024);
    EXPECT_FALSE(Has(whole.html, "Large file needs")) << whole.html;
    EXPECT_EQ(ShapesOf(whole.html).size(), 200u);
}

std::string Repeated(const std::string &text, int times)
{
    std::string out;
    while (times-- > 0)
        out += text;
    return out;
}

TEST(DiffPane, LineFormatting)
{
    BrowserRequest b("GET /@md=d@//depot/f.c?ac=19 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    ASSERT_TRUE(b.Build());
    StrBuf l, r;
    q9wDiffPane pane(nullptr, &b.Get(), &l, &r);
    const struct Case {
        const char *name;
        int noWrap, tabBreak;
        std::string line, html;
        int unicode;
    } cases[] = {
        {"ten equal signs", 0, 0, "==========", "=========<wbr>=", 0},
        {"comma before a letter", 0, 0, "a,b", "a,<wbr>b", 0},
        {"comma before a blank", 0, 0, "xy, z", "xy, z", 0},
        {"no wrap", 1, 0, "xy, z,w", "xy,&nbsp;z,w", 0},
        {"leading blanks", 0, 0, "    if (x)", "&nbsp;&nbsp;&nbsp;&nbsp;if (x)", 0},
        {"blanks after text break", 0, 0, "return a +  b;", "return a + &nbsp;b;", 0},
        {"tab after three characters", 0, 0, "abc\td", "abc&nbsp;d", 0},
        {"tab at column 0", 0, 0, "\tx", "&nbsp;&nbsp;&nbsp;&nbsp;x", 0},
        {"tab after text with dl m", 0, 1, "ab\tc", "ab &nbsp;c", 0},
        {"trailing blanks", 0, 0, "a  ", "a", 0},
        {"blanks only", 0, 0, "    ", "", 0},
        {"markup", 0, 0, "<script>&", "&lt;script&gt;&amp;", 0},
        {"a backslash n", 0, 0, "a\\nb", "a\\n<wbr>b", 0},
        {"repeats after plain text", 0, 0, "ab==========c", "ab=========<wbr>=c", 0},
        {"a backslash n after plain text", 0, 0, "ab\\nc", "ab\\n<wbr>c", 0},
        {"two backslashes and n", 0, 0, "a\\\\nb", "a\\\\n<wbr>b", 0},
        {"a backslash n without wrap", 1, 0, "ab\\nc", "ab\\nc", 0},
        {"comma before a reference", 0, 0, "a,<b", "a,<wbr>&lt;b", 0},
        {"comma before a hidden byte and a letter", 0, 0, "a,\x01" "b", "a,<wbr>b", 0},
        {"comma before a hidden byte and a blank", 0, 0, "a,\x01 b", "a, b", 0},
        {"a reference's bytes are columns", 0, 0, "<\tx", "&lt;&nbsp;&nbsp;&nbsp;&nbsp;x", 0},
        {"a UTF-8 character's reference", 0, 0, "\xc3\xa9\tx", "&#233;&nbsp;&nbsp;x", 0},
        {"a high byte of a line not UTF-8", 0, 0, "a\xe9", "a&#233;", 0},
        {"ten references do not break", 0, 0, "//////////", Repeated("&#x2F;", 10), 0},
        {"blanks after a reference", 0, 0, "<  x", "&lt; &nbsp;x", 0},
        {"ten equal bytes after a reference", 0, 0, "<;;;;;;;;;;", "&lt;;;;;;;;;<wbr>;;", 0},
        {"ten equal signs after a blank", 0, 0, "a ==========", "a =========<wbr>=", 0},
        {"a backslash, a hidden byte and n", 0, 0, "x\\\x01nb", "x\\n<wbr>b", 0},
        {"blanks around a reference", 0, 0, "a  <  b", "a &nbsp;&lt; &nbsp;b", 0},
        {"a tab after a reference in a word", 0, 0, "a<\tb", "a&lt;&nbsp;&nbsp;&nbsp;b", 0},
        {"a tab after a blank in the text", 0, 0, "ab c\td", "ab c&nbsp;&nbsp;&nbsp;&nbsp;d", 0},
        {"high bytes kept", 0, 0, "\xc3\xa9,\xc3\xa9", "\xc3\xa9,\xc3\xa9", 1},
        {"ten high bytes kept", 0, 0, std::string(10, '\xe9'), std::string(9, '\xe9') + "<wbr>\xe9", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pane.noWrap = c.noWrap;
        pane.tabBreak = c.tabBreak;
        b.Get().unicode = c.unicode;
        StrBuf line(c.line.c_str());
        EXPECT_EQ(std::string(pane.FormatLine(line)), c.html);
    }
    b.Get().unicode = 0;
    // A long line keeps every character.
    StrBuf longLine(std::string(5000, 'x').c_str());
    std::string formatted = pane.FormatLine(longLine);
    EXPECT_EQ(std::count(formatted.begin(), formatted.end(), 'x'), 5000);
}

// A line's high bytes show as the HTML escaper shows them: a line that is
// UTF-8 as its characters, any other as each byte's windows-1252
// character.
TEST(DiffPane, HighBytesOfALineShowAsInEveryOtherPane)
{
    BrowserRequest b("GET /@md=d@//depot/f.c?ac=19 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    ASSERT_TRUE(b.Build());
    StrBuf l, r;
    q9wDiffPane pane(nullptr, &b.Get(), &l, &r);
    for (const HighBytesCase &c : HighBytesCases()) {
        StrBuf line(c.bytes.c_str());
        EXPECT_EQ(std::string(pane.FormatLine(line)), AsReferences(c.shown)) << c.name;
    }
}

// The layout rules of a line, byte by byte as they are stated: trailing
// blanks dropped, control bytes hidden, a blank as "&nbsp;" at the start
// (up to column 40) and after a blank, a comma before a shown byte from
// "!" on breaks after it, a tab runs to the next fourth column, the
// characters of markup as references, a tenth equal byte in a row breaks
// before it and an "n" after a backslash breaks after it. Bytes of 0x80
// and above stand as they are (the unicode setting).
std::string LaidOut(std::string line, bool wrap, bool breakTabs)
{
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    auto hidden = [](unsigned char c) {
        return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f;
    };
    auto reference = [](unsigned char c) -> const char * {
        switch (c) {
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '&': return "&amp;";
        case '"': return "&quot;";
        case '\'': return "&#x27;";
        case '/': return "&#x2F;";
        default: return nullptr;
        }
    };
    std::string out;
    int column = 0, repeat = 0;
    bool textSeen = false;
    char last = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        unsigned char c = (unsigned char)line[i];
        if (hidden(c))
            continue;
        if (c == ' ') {
            out += !wrap || (!textSeen && column <= 40) || last == ' ' ? "&nbsp;" : " ";
            last = ' ';
            ++column;
        } else if (c == ',') {
            out += ',';
            size_t j = i + 1;
            while (j < line.size() && hidden((unsigned char)line[j]))
                ++j;
            unsigned char next = j < line.size() ? (unsigned char)line[j] : 0;
            if (reference(next))
                next = '&';
            if (wrap && next > 0x20 && next < 0x80)
                out += "<wbr>";
            last = ',';
            ++column;
        } else if (c == '\t') {
            do {
                out += breakTabs && column && last != ' ' ? " " : "&nbsp;";
                last = ' ';
                ++column;
            } while (column % 4);
        } else if (const char *r = reference(c)) {
            out += r;
            column += (int)strlen(r);
            last = ';';
            repeat = 0;
            textSeen = true;
        } else {
            textSeen = true;
            if ((char)c == last && wrap && column) {
                if (++repeat > 8) {
                    out += "<wbr>";
                    repeat = 0;
                }
            } else {
                repeat = 0;
            }
            out += (char)c;
            if (c == 'n' && last == '\\' && column && wrap)
                out += "<wbr>";
            last = (char)c;
            ++column;
        }
    }
    return out;
}

TEST(DiffPane, LongLinesFollowTheLayoutRules)
{
    BrowserRequest b("GET /@md=d@//depot/f.c?ac=19 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    ASSERT_TRUE(b.Build());
    b.Get().unicode = 1;
    StrBuf l, r;
    q9wDiffPane pane(nullptr, &b.Get(), &l, &r);
    // Lines of pieces that meet the rules at every place of a line: runs
    // of equal bytes, blanks, commas, markup, a backslash and n, tabs,
    // control and high bytes.
    const char *const pieces[] = {"a",  "b", "n",  "9",      "=",    "==",  "=====", " ",  "  ",
                                  ",",  "<", "&",  "/",      "\\",   "\t",  "\x01",  "\x7f", "\r",
                                  "\xc3\xa9", "x", "value", "=====", "12345678", ";", "("};
    std::mt19937 random(54);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> count(0, 60);
    for (int k = 0; k < 3000; ++k) {
        std::string line;
        for (int n = count(random); n > 0; --n)
            line += pieces[piece(random)];
        for (int layout = 0; layout < 3; ++layout) {
            SCOPED_TRACE(testing::Message() << "line " << k << ", layout " << layout << ": " << line);
            pane.noWrap = layout == 1;
            pane.tabBreak = layout == 2;
            // In a buffer of its own size and in a larger one.
            StrBuf own(line.c_str()), larger;
            larger.Reserve((int)line.size() + 64);
            larger.Set(line.c_str());
            std::string expected = LaidOut(line, layout != 1, layout == 2);
            EXPECT_EQ(std::string(pane.FormatLine(own)), expected);
            EXPECT_EQ(std::string(pane.FormatLine(larger)), expected);
        }
    }
}

TEST(DiffPane, EveryPlaceOfALineFollowsTheLayoutRules)
{
    BrowserRequest b("GET /@md=d@//depot/f.c?ac=19 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    ASSERT_TRUE(b.Build());
    b.Get().unicode = 1;
    StrBuf l, r;
    q9wDiffPane pane(nullptr, &b.Get(), &l, &r);
    // Each rule's bytes after 0 to 40 bytes of text and before 0 to 20
    // more, so that they fall on every place of the blocks a line is
    // read in, also where a block ends in them.
    const char *const patterns[] = {
        "<;;;;;;;;;;", ";;;;;;;;;<;;;;;;;;;;", "==========", "a=========<=========", "a,b", ",<",
        "x\\nb",     "a  b",                 "<  >",       "&&&&&&&&&&&",         "'\"/<>&",
        "\t<\t",     "a \x01 b",              "a\303\251b", "=========  =========", "/;;;;;;;;/;;",
    };
    const std::string text = "int value = 63; // a line of text";
    for (const char *pattern : patterns) {
        for (size_t before = 0; before <= 40; ++before) {
            for (size_t after : {0, 1, 7, 20}) {
                std::string line = Repeated(text, 2).substr(0, before) + pattern +
                                   Repeated(text, 1).substr(0, after);
                SCOPED_TRACE(testing::Message() << "line: " << line);
                StrBuf larger;
                larger.Reserve((int)line.size() + 64);
                larger.Set(line.c_str());
                EXPECT_EQ(std::string(pane.FormatLine(larger)), LaidOut(line, true, false));
            }
        }
    }
}

TEST(DiffPane, AnchorsAfterThePageLimitStillLandEveryChunk)
{
    std::string left = Lines(1, 12);
    std::string diff = "1,2c1,2\n< line 1\n< line 2\n---\n> A\n> B\n"
                       "6c6\n< line 6\n---\n> C\n"
                       "9c9\n< line 9\n---\n> D\n";
    Rendered r = Render(diff, left, -1, "md=d", 1024, 1);
    EXPECT_TRUE(Has(r.html, "WARNING: data on this page has been truncated")) << r.html;
    for (int chunk = 1; chunk <= 3; ++chunk)
        EXPECT_TRUE(Has(r.html, "<a name=\"" + std::to_string(chunk) + "\""))
            << chunk << "\n" << r.html;
    // The pass stops at the first common row; every table is closed.
    EXPECT_FALSE(Has(r.html, "line 5")) << r.html;
    EXPECT_EQ(Count(r.html, "<Table"), Count(r.html, "</Table>")) << r.html;
    EXPECT_EQ(Count(r.html, "<tbody"), Count(r.html, "</tbody>")) << r.html;
}

TEST(DiffPane, IdenticalFilesSayNoDifferences)
{
    Rendered r = Render("", "a\n");
    EXPECT_TRUE(Has(r.html, "&nbsp; No differences found.")) << r.html;
    EXPECT_FALSE(Has(r.html, "Total Diffs")) << r.html;
}

TEST(DiffPane, PlainOutputIsEscapedText)
{
    Rendered r = Render("--- a\n+++ b\n@@ -1 +1 @@\n-<x>\n+y\n", "");
    EXPECT_TRUE(Has(r.html, "<pre>---&nbsp;a") || Has(r.html, "<pre>--- a")) << r.html;
    EXPECT_TRUE(Has(r.html, "-&lt;x&gt;")) << r.html;
    EXPECT_FALSE(Has(r.html, "<x>")) << r.html;
    EXPECT_EQ(Count(r.html, "<Table"), Count(r.html, "</Table>")) << r.html;
    EXPECT_TRUE(Has(r.html, "</pre>")) << r.html;

    // Differences only: a normal diff shown as text.
    Rendered only = Render("2c2\n< b\n---\n> B\n", "a\nb\n", 0);
    EXPECT_TRUE(Has(only.html, "2c2\n&lt; b\n---\n&gt; B\n")) << only.html;
    EXPECT_FALSE(Has(only.html, "Total Diffs")) << only.html;
}

TEST(DiffPane, HeaderNotesOfMissingSides)
{
    BrowserRequest b("GET /@md=d@//depot/f.c?ac=19 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    ASSERT_TRUE(b.Build());
    b->capture = 1;
    StrBuf l, r;
    q9wDiffPane pane(nullptr, &b.Get(), &l, &r);
    pane.BeginPane();
    StrBufDict record;
    record.SetVar("status", "right only");
    record.SetVar("depotFile2", "//depot/<b>.c");
    record.SetVar("rev2", "2");
    pane.StatRecord(&record);
    pane.InfoLine("==== //depot/a.c#1 - <none> ====", 0);
    pane.InfoLine("(... files differ ...)", 0);
    pane.EndPane();
    std::string html = b->captured.Text();
    EXPECT_TRUE(Has(html, "Left hand file/revision does not exist.")) << html;
    EXPECT_TRUE(Has(html, "Right hand file/revision does not exist.")) << html;
    EXPECT_TRUE(Has(html, "&lt;b&gt;")) << html;
    EXPECT_FALSE(Has(html, "<b>.c")) << html;
    EXPECT_TRUE(Has(html, "files differ")) << html;
    EXPECT_FALSE(Has(html, "No differences found")) << html;
}

std::vector<std::string> *sysLogLines = nullptr;
void CaptureSysLog(int, const char *, const char *text)
{
    if (sysLogLines)
        sysLogLines->push_back(text);
}

TEST(DiffPane, UnknownDiffActionIsLoggedOnceAndThePageGoesOn)
{
    std::vector<std::string> lines;
    sysLogLines = &lines;
    auto saved = ErrorSink::sysLogWriter;
    ErrorSink::sysLogWriter = CaptureSysLog;
    ErrorSink log;
    log.SetLog("syslog");
    BrowserRequest b("GET /@md=d@//depot/f.c?ac=19 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    b.modes.log = &log;
    ASSERT_TRUE(b.Build());
    b->capture = 1;
    StrBuf l, r;
    q9wDiffPane pane(nullptr, &b.Get(), &l, &r);
    std::string diff = "2x3\n> q\n";
    std::string left = "a\nb\nc\nd\n";
    pane.BinaryOutput(diff.data(), (int)diff.size());
    pane.EndPane();
    pane.collectMode = 2;
    pane.BinaryOutput(left.data(), (int)left.size());
    pane.EndPane();
    ErrorSink::sysLogWriter = saved;
    sysLogLines = nullptr;
    std::string html = b->captured.Text();
    size_t reports = 0;
    for (const std::string &line : lines)
        reports += Has(line, "Unknown diff action: 2x3");
    EXPECT_EQ(reports, 1u);
    EXPECT_EQ(ShapesOf(html), (std::vector<std::string>{"n1|n1"})) << html;
    EXPECT_TRUE(Has(html, "END DIFF PANE")) << html;
    EXPECT_EQ(Count(html, "<Table"), Count(html, "</Table>")) << html;
}

// A common row written whole is made from the pieces its two halves are
// written with: the page has the same bytes as when every row goes
// through the halves' writers, for each kind of diff, layout and cut, at
// every server level the pages are written for.
class DiffPaneLevels : public menutest::AtEveryLevel {};

TEST_F(DiffPaneLevels, CommonRowsWholeAreTheBytesOfTheirHalves)
{
    ASSERT_TRUE(servers->Started());
    menutest::FixedTokens tokens;
    struct Case {
        const char *name;
        std::string diff, left;
        int context;
        std::string state;
        int pageSize, limitPassed, pageLimit;
    };
    const std::string chunks = "1a2\n> x\n3d3\n< c\n5c5\n< e\n---\n> E\n";
    const std::string numbered = Lines(1, 1005), grown = "997a998,999\n> x\n> y\n";
    const std::string formatted = "<a href=\"x\">&amp;\t'q' \nb\n  lead\ttab \t \n\xe9t\xe9 \xff\n" +
                                  std::string(3000, 'w') + "\nend";
    const Case cases[] = {
        {"chunks of each kind", chunks, "a\nb\nc\nd\ne\nf\n", -1, "md=d", 1024, 0, 0},
        {"a chunk's second row common", "2a3\n> x\n", "a\nb\nc\nd\n", -1, "md=d", 1024, 0, 0},
        {"a chunk right after another", "1c1\n< a\n---\n> A\n2d1\n< b\n", "a\nb\nc\n", -1, "md=d",
         1024, 0, 0},
        {"numbers across new digits", grown, numbered, -1, "md=d", 1 << 20, 0, 0},
        {"three lines of context", grown, numbered, 3, "md=d", 1 << 20, 0, 0},
        {"context after an offset",
         "10a11,12\n> x\n> y\n40c42\n< line 40\n---\n> LINE 40\n", Lines(1, 60), 3, "md=d", 1024,
         0, 0},
        {"markup, tabs, blanks, high bytes, a long line", "2c2\n< b\n---\n> B\n", formatted, -1,
         "md=d", 1024, 0, 0},
        {"no wrapping", "2c2\n< b\n---\n> B\n", formatted, -1, "md=d&dl=n", 1024, 0, 0},
        {"breaks at tabs", "2c2\n< b\n---\n> B\n", formatted, -1, "md=d&dl=m", 1024, 0, 0},
        {"CR LF line ends", "2c2\r\n< b\r\n---\r\n> B\r\n", "a\r\nb\r\nc\r\nd\r\n", -1, "md=d", 1024,
         0, 0},
        {"the page limit falls into the rows", grown, numbered, -1, "md=d", 1 << 20, 0, 20000},
        {"the page limit passed before the rows", chunks, Lines(1, 12), -1, "md=d", 1024, 1, 0},
        {"a large file", "150c150\n< line 150\n---\n> LINE 150\n", Lines(1, 300), -1, "md=d", 10,
         0, 0},
    };
    for (int level : menutest::kServedLevels)
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", level " << level);
            std::string page[2];
            for (int generic : {0, 1}) {
                std::unique_ptr<BrowserRequest> b = menutest::Request(
                    "/@" + c.state + "@//depot/f.c?ac=19&rev1=1&rev2=2", servers->At(level));
                page[generic] = RenderOn(*b, c.diff, c.left, c.context, c.pageSize,
                                         c.limitPassed, c.pageLimit, generic)
                                    .html;
            }
            ASSERT_NE(page[1].find("<td class=\"n\">"), std::string::npos) << page[1];
            EXPECT_EQ(page[0], page[1]);
        }
}

} // namespace
