/*
 * Checks the lexer for colon-tagged spec text by comparing whole token streams with tables of
 * expected strings. Scan drives one lexer through a text and flattens every result to a short
 * string, so a case is an input beside the list it must yield, errors included. The lexer keeps
 * its place between calls: a tag is read first, then its values, and the caller picks value mode
 * or text mode on each call. Further checks cover the error messages, the line numbers and the
 * debug trace.
 */
#include "support/speclexer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/debug.h"
#include "support/msgs.h"
#include "tests/lib/debugcapture.h"

namespace {

// Runs the lexer over text: tags in tag mode, then the values of each tag
// in value mode (text mode for tags listed in textTags), and writes every
// result as "T:tag", "V:value", "E" (end of values) or "0" (end), with
// "!" and the first message's code after an error.
std::vector<std::string> Scan(const char *text, const std::vector<std::string> &textTags = {})
{
    SpecLexer lexer(text);
    std::vector<std::string> out;
    Error e;
    StrBuf token;
    // The bound counts tags, not values. A lexer that kept finding tags without reaching the end
    // would leave "runaway" in the list, which no expected list holds.
    for (int guard = 0; guard < 100; ++guard) {
        int r = lexer.GetToken(0, &token, &e);
        if (r != SpecLexer::TAG) {
            out.push_back(e.Test() ? "!" + std::to_string(e.GetId(0)->SubCode()) : "0");
            return out;
        }
        std::string tag = token.Text();
        out.push_back("T:" + tag);
        int textMode = 0;
        // One match is enough to turn text mode on; a tag that is not listed keeps 0, which is
        // value mode.
        for (const std::string &t : textTags)
            textMode |= t == tag;
        for (;;) {
            r = lexer.GetToken(textMode, &token, &e);
            if (r == SpecLexer::VALUE) {
                out.push_back("V:" + std::string(token.Text(), token.Length()));
                // Text mode hands over the whole body as one VALUE with no ENDVALUES after it, so
                // the loop goes straight back to asking for a tag.
                if (textMode)
                    break;
            } else if (r == SpecLexer::ENDVALUES) {
                out.push_back("E");
                break;
            } else {
                out.push_back(e.Test() ? "!" + std::to_string(e.GetId(0)->SubCode()) : "0");
                return out;
            }
        }
    }
    out.push_back("runaway");
    return out;
}

// Built in the form Scan writes after an error, so an expected list can end with them.
const std::string kSyntax = "!" + std::to_string(MsgDb::Syntax.SubCode());
const std::string kNoEndQuote = "!" + std::to_string(MsgDb::NoEndQuote.SubCode());

TEST(SpecLexer, ValueMode)
{
    struct Case {
        const char *text;
        std::vector<std::string> tokens;
    };
    // A line that begins with a blank carries on the values, while text in column 0 ends them and
    // starts the next tag. Blanks inside a value stay and those around it go: "\tx  y  " gives "x
    // y". Quotes stay in the value and protect '#' and newlines. A colon is special in a tag, not
    // in a value, so "a:b" and ":c" come through whole.
    const Case cases[] = {
        {"A:\tx  y  \n", {"T:A", "V:x  y", "E", "0"}},
        {"A: x # note\n", {"T:A", "V:x", "E", "0"}},
        {"A: \"x # y\"\n", {"T:A", "V:\"x # y\"", "E", "0"}},
        {"A:\n\tone\n\ttwo\n\nB: z\n", {"T:A", "V:one", "V:two", "E", "T:B", "V:z", "E", "0"}},
        {"A:\n", {"T:A", "E", "0"}},
        {"A: x", {"T:A", "V:x", "E", "0"}},
        {"A: \"spans\nlines\" x\n", {"T:A", "V:\"spans\nlines\" x", "E", "0"}},
        {"A: a:b\n\t  :c\n", {"T:A", "V:a:b", "V::c", "E", "0"}},
        {"# top\n\nA: v\n# between\n\tw\n", {"T:A", "V:v", "V:w", "E", "0"}},
        {"\"Q\": v\n", {"T:\"Q\"", "V:v", "E", "0"}},
        {"", {"0"}},
        {"A: x\n# just a comment", {"T:A", "V:x", "E", "0"}},
        // A form typed in a browser ends its lines with CR LF: the CR is
        // a blank, also on a line of its own.
        {"A:\tx\r\n\r\nB:\r\n\tone\r\n\ttwo\r\n\r\n",
         {"T:A", "V:x", "E", "T:B", "V:one", "V:two", "E", "0"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
}

TEST(SpecLexer, Failures)
{
    // The line is where the lexer stands when it fails, not where the token began.
    struct Case {
        const char *text;
        std::vector<std::string> tokens;
        const char *message;
        int line;
    };
    const Case cases[] = {
        {"A B: x", {kSyntax}, "Syntax error in 'A'.", 1},
        {": x\n", {kSyntax}, "Syntax error in ''.", 1},
        {"A:", {"T:A", kSyntax}, "Syntax error in ''.", 1},
        {"A:  ", {"T:A", kSyntax}, "Syntax error in '  '.", 1},
        {"A#: x", {kSyntax}, "Syntax error in 'A'.", 1},
        {"A\n", {kSyntax}, "Syntax error in 'A'.", 1},
        {"Tag", {kSyntax}, "Syntax error in 'Tag'.", 1},
        {"A:\n\tx\n\t", {"T:A", "V:x", kSyntax}, "Syntax error in ''.", 3},
        {"A:\n\tx\n: y\n", {"T:A", "V:x", kSyntax}, "Syntax error in ''.", 3},
        {"A: \"open and on", {"T:A", kNoEndQuote}, "No matching end quote in '\"open and on'.", 1},
        {"A: x\n\t\"first\nsecond",
         {"T:A", "V:x", kNoEndQuote},
         "No matching end quote in '\"first'.",
         3},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
        // The message and the line of the same scan.
        SpecLexer lexer(c.text);
        Error e;
        StrBuf token;
        int guard = 0;
        // Mode 0 serves for tags and values alike, since the lexer itself knows which comes next.
        // The loop stops at the first error; a return of 0 without one is the normal end of the
        // text.
        while (!e.Test() && guard++ < 50)
            if (!lexer.GetToken(0, &token, &e) && !e.Test())
                break;
        StrBuf msg;
        e.Fmt(&msg);
        EXPECT_EQ(std::string(msg.Text()), c.message) << c.text;
        EXPECT_EQ(lexer.Line(), c.line) << c.text;
        lexer.SetLineError(&e);
        // SetLineError adds its message after those already there, so the line number is looked
        // for in the last place.
        EXPECT_EQ(e.GetId(e.GetErrorCount() - 1)->UniqueCode(), MsgDb::LineNo.UniqueCode());
    }
}

TEST(SpecLexer, TextMode)
{
    struct Case {
        const char *text;
        std::vector<std::string> tokens;
    };
    // One leading tab is taken off each line and deeper indentation is kept. Blank lines between
    // text lines stay, those at the end go: the first body becomes "first\n  indented\n\nlast\n".
    // A body with no text gives an empty value without a newline.
    const Case cases[] = {
        {"D:\n\tfirst\n\t  indented\n\n\tlast\n\n\nE: x\n",
         {"T:D", "V:first\n  indented\n\nlast\n", "T:E", "V:x\n", "0"}},
        // The tag's own line loses its leading blanks; '#' and quotes are
        // ordinary text.
        {"D:   on the tag line # kept\n\t\"q\" # too\n",
         {"T:D", "V:on the tag line # kept\n\"q\" # too\n", "0"}},
        // A line with '#' in column 0 counts as a blank line.
        {"D:\n\ta\n# skipped\n\tb\n", {"T:D", "V:a\n\nb\n", "0"}},
        {"D:\n\tno newline at the end", {"T:D", "V:no newline at the end\n", "0"}},
        {"D:\n\nE:\n", {"T:D", "V:", "T:E", "V:", "0"}},
        {"D:\n\tx\n: y", {"T:D", kSyntax}},
        {"D:", {"T:D", kSyntax}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Scan(c.text, {"D", "E"}), c.tokens) << c.text;
}

TEST(SpecLexer, TraceNamesStatesClassesAndActions)
{
    // The open quote followed by a newline takes the second call through both quote states before
    // the input ends.
    SpecLexer lexer("A:\"\n");
    Error e;
    StrBuf token;
    {
        // The inner scope ends this capture before the next begins, so the second one holds the
        // trace of the second call alone.
        DebugCapture capture("spec=5");
        lexer.GetToken(0, &token, &e);
        EXPECT_EQ(capture.text, "x[START][*] -> save start\n"
                                "x[TAG][:] -> return tag\n");
    }
    DebugCapture capture("spec=5");
    lexer.GetToken(0, &token, &e);
    EXPECT_EQ(capture.text, "x[tTAGV][\"] -> save start\n"
                            "x[QUOTE][nl] -> save eol\n"
                            "x[QUOTE2][nl] -> advance\n"
                            "x[QUOTE2][EOS] -> no endquote\n");
}

} // namespace
