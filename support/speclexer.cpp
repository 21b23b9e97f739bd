/*
 * Cuts form text into tags and values with a state table. GetToken looks up the cell for the
 * current state and byte class, enters its next state and lets Act run its action, which either
 * goes on scanning or ends the call with a result. Cursor, state and line number carry over
 * between calls, so the caller must pick the text mode after receiving a tag and before asking for
 * its values. Line values are cut from the text between start and end, whereas a text value is
 * gathered in out line by line.
 */
#include "support/speclexer.h"

#include "support/debug.h"
#include "support/msgs.h"

namespace {

// Actions of the state table.
enum {
    // These numbers index kActionNames, so both lists must keep the same order.
    A_EOS = 0,
    A_ADVANCE = 1,
    A_ADVANCE_BLANK = 2,
    A_COMMENT = 3,
    A_DONE_VALUES = 4,
    A_ERROR = 5,
    A_NO_ENDQUOTE = 6,
    A_ADD_NEWLINE = 7,
    A_SAVE_START_AFTER = 8,
    A_SAVE_EOL = 9,
    A_SAVE_START = 10,
    A_RETURN_TAG = 11,
    A_RETURN_VALUE = 12,
    A_APPEND_LINE = 13,
    A_APPEND_LINE_NL = 14,
};

// Indexed by the S_ states, as kClassNames is by the C_ classes; a leading t marks states for line
// values, b those for text values.
const char *const kStateNames[] = {"START", "TAG",    "tTAGV", "tVAL", "tLOOK", "tIND",
                                   "QUOTE", "QUOTE2", "bTAGV", "bVAL", "bLOOK", "bIND"};
const char *const kClassNames[] = {"sp", "nl", ":", "#", "\"", "*", "EOS"};
const char *const kActionNames[] = {"EOS",          "advance",     "advance blank",
                                    "comment",      "done values", "error",
                                    "no endquote",  "add newline", "save start after advance",
                                    "save eol",     "save start",  "return tag",
                                    "return value", "append line", "append line + nl"};

// An action that does not advance leaves its byte to be classified again in the next state. For
// `A:`, tab, `x` and a line end, the tag returns with its colon consumed, then x returns with the
// line end unread, and tLOOK passes that on the following call.
struct Cell {
    unsigned char next;
    unsigned char action;
};

// [state][class]: columns sp, nl, ':', '#', '"', other, end of text.
const Cell kTable[SpecLexer::S_COUNT][SpecLexer::C_COUNT] = {
    // START
    {{SpecLexer::S_START, A_ADVANCE},
     {SpecLexer::S_START, A_ADVANCE},
     {SpecLexer::S_START, A_ERROR},
     {SpecLexer::S_START, A_COMMENT},
     {SpecLexer::S_TAG, A_SAVE_START},
     {SpecLexer::S_TAG, A_SAVE_START},
     {SpecLexer::S_START, A_EOS}},
    // TAG
    {{SpecLexer::S_START, A_ERROR},
     {SpecLexer::S_START, A_ERROR},
     {SpecLexer::S_TTAGV, A_RETURN_TAG},
     {SpecLexer::S_START, A_ERROR},
     {SpecLexer::S_TAG, A_ADVANCE},
     {SpecLexer::S_TAG, A_ADVANCE},
     {SpecLexer::S_START, A_ERROR}},
    // tTAGV
    {{SpecLexer::S_TTAGV, A_ADVANCE},
     {SpecLexer::S_TLOOK, A_ADVANCE},
     {SpecLexer::S_TVAL, A_SAVE_START},
     {SpecLexer::S_TTAGV, A_COMMENT},
     {SpecLexer::S_QUOTE, A_SAVE_START},
     {SpecLexer::S_TVAL, A_SAVE_START},
     {SpecLexer::S_START, A_ERROR}},
    // tVAL
    {{SpecLexer::S_TVAL, A_ADVANCE_BLANK},
     {SpecLexer::S_TLOOK, A_RETURN_VALUE},
     {SpecLexer::S_TVAL, A_ADVANCE},
     {SpecLexer::S_TLOOK, A_RETURN_VALUE},
     {SpecLexer::S_QUOTE, A_ADVANCE},
     {SpecLexer::S_TVAL, A_ADVANCE},
     {SpecLexer::S_TLOOK, A_RETURN_VALUE}},
    // tLOOK
    {{SpecLexer::S_TIND, A_SAVE_START_AFTER},
     {SpecLexer::S_TLOOK, A_ADD_NEWLINE},
     {SpecLexer::S_START, A_ERROR},
     {SpecLexer::S_TLOOK, A_COMMENT},
     {SpecLexer::S_START, A_DONE_VALUES},
     {SpecLexer::S_START, A_DONE_VALUES},
     {SpecLexer::S_START, A_DONE_VALUES}},
    // tIND
    {{SpecLexer::S_TIND, A_SAVE_START_AFTER},
     {SpecLexer::S_TLOOK, A_ADD_NEWLINE},
     {SpecLexer::S_TVAL, A_ADVANCE},
     {SpecLexer::S_TLOOK, A_COMMENT},
     {SpecLexer::S_QUOTE, A_ADVANCE},
     {SpecLexer::S_TVAL, A_ADVANCE},
     {SpecLexer::S_START, A_ERROR}},
    // QUOTE
    {{SpecLexer::S_QUOTE, A_ADVANCE},
     {SpecLexer::S_QUOTE2, A_SAVE_EOL},
     {SpecLexer::S_QUOTE, A_ADVANCE},
     {SpecLexer::S_QUOTE, A_ADVANCE},
     {SpecLexer::S_TVAL, A_ADVANCE},
     {SpecLexer::S_QUOTE, A_ADVANCE},
     {SpecLexer::S_QUOTE2, A_SAVE_EOL}},
    // QUOTE2
    {{SpecLexer::S_QUOTE2, A_ADVANCE},
     {SpecLexer::S_QUOTE2, A_ADVANCE},
     {SpecLexer::S_QUOTE2, A_ADVANCE},
     {SpecLexer::S_QUOTE2, A_ADVANCE},
     {SpecLexer::S_TVAL, A_ADVANCE},
     {SpecLexer::S_QUOTE2, A_ADVANCE},
     {SpecLexer::S_QUOTE, A_NO_ENDQUOTE}},
    // bTAGV
    {{SpecLexer::S_BTAGV, A_ADVANCE},
     {SpecLexer::S_BLOOK, A_ADVANCE},
     {SpecLexer::S_BVAL, A_SAVE_START},
     {SpecLexer::S_BVAL, A_SAVE_START},
     {SpecLexer::S_BVAL, A_SAVE_START},
     {SpecLexer::S_BVAL, A_SAVE_START},
     {SpecLexer::S_START, A_ERROR}},
    // bVAL
    {{SpecLexer::S_BVAL, A_ADVANCE},
     {SpecLexer::S_BLOOK, A_APPEND_LINE},
     {SpecLexer::S_BVAL, A_ADVANCE},
     {SpecLexer::S_BVAL, A_ADVANCE},
     {SpecLexer::S_BVAL, A_ADVANCE},
     {SpecLexer::S_BVAL, A_ADVANCE},
     {SpecLexer::S_BLOOK, A_APPEND_LINE_NL}},
    // bLOOK
    {{SpecLexer::S_BIND, A_SAVE_START_AFTER},
     {SpecLexer::S_BLOOK, A_ADD_NEWLINE},
     {SpecLexer::S_START, A_ERROR},
     {SpecLexer::S_BLOOK, A_COMMENT},
     {SpecLexer::S_START, A_DONE_VALUES},
     {SpecLexer::S_START, A_DONE_VALUES},
     {SpecLexer::S_START, A_DONE_VALUES}},
    // bIND
    {{SpecLexer::S_BIND, A_ADVANCE},
     {SpecLexer::S_BLOOK, A_ADD_NEWLINE},
     {SpecLexer::S_BVAL, A_ADVANCE},
     {SpecLexer::S_BVAL, A_ADVANCE},
     {SpecLexer::S_BVAL, A_ADVANCE},
     {SpecLexer::S_BVAL, A_ADVANCE},
     {SpecLexer::S_START, A_ERROR}},
};

// A carriage return counts as a blank, so one before a line feed is trimmed from an unquoted line
// value; text values keep it.
int ClassOf(char c)
{
    switch (c) {
    case ' ':
    case '\t':
    case '\r':
        return SpecLexer::C_SP;
    case '\n':
        return SpecLexer::C_NL;
    case ':':
        return SpecLexer::C_COLON;
    case '#':
        return SpecLexer::C_HASH;
    case '"':
        return SpecLexer::C_QUOTE;
    case 0:
        return SpecLexer::C_EOS;
    default:
        return SpecLexer::C_OTHER;
    }
}

void AppendNewlines(StrBuf *out, int n)
{
    while (n-- > 0)
        out->Extend('\n');
}

} // namespace

// The first byte is classified at once, so text must not be null. From here on charClass matches
// the byte at cursor.
SpecLexer::SpecLexer(const char *text) : cursor(text), charClass(ClassOf(*text)) {}

void SpecLexer::Advance()
{
    if (!*cursor)
        return; // never past the end of the text
    if (*cursor == '\n')
        ++line;
    ++cursor;
    charClass = ClassOf(*cursor);
}

// A line value is returned before its line end is passed, so the number is still that of the line
// where the value ends.
void SpecLexer::SetLineError(Error *e) { e->Set(MsgDb::LineNo) << line; }

int SpecLexer::GetToken(int textMode, StrBuf *out, Error *e)
{
    start = end = cursor;
    quoteEnd = nullptr;
    if (textMode) {
        out->Clear();
        out->Terminate();
        blankLines = 0;
    }
    for (;;) {
        // A returned tag leaves the scanner in tTAGV; this switch is the only way into the b
        // states.
        if (textMode && state == S_TTAGV)
            state = S_BTAGV;
        const Cell &cell = kTable[state][charClass];
        Q9DEBUG(DT_SPEC, 5)
        q9debug.Printf("x[%s][%s] -> %s\n", kStateNames[state], kClassNames[charClass],
                       kActionNames[cell.action]);
        // Set before the action runs, because a returning action ends the call and the next call
        // resumes from this state.
        state = cell.next;
        int result;
        if (Act(cell.action, textMode, out, e, &result))
            return result;
    }
}

int SpecLexer::Act(int action, int textMode, StrBuf *out, Error *e, int *result)
{
    switch (action) {
    case A_EOS:
        *result = END;
        return 1;
    case A_ADVANCE:
        Advance();
        end = cursor;
        return 0;
    // Leaves end behind, which trims trailing blanks: in `a b` followed by two blanks, end stops
    // after b, while the inner blank is kept once b advances end.
    case A_ADVANCE_BLANK:
        Advance();
        return 0;
    // Stops in front of the line end, so the table still sees it and moves to the next line.
    case A_COMMENT:
        while (charClass != C_NL && charClass != C_EOS)
            Advance();
        return 0;
    // The byte that ended the field is unread and begins the next token. Text mode gives one
    // VALUE, empty if no text lines followed the tag line, and no ENDVALUES after it.
    case A_DONE_VALUES:
        *result = textMode ? VALUE : ENDVALUES;
        return 1;
    case A_ERROR:
        out->Set(start, (int)(end - start));
        e->Set(MsgDb::Syntax) << *out;
        *result = END;
        return 1;
    // An open quote runs to the end of the text, so the message shows the value only up to the
    // first line end inside that quote.
    case A_NO_ENDQUOTE: {
        const char *stop = quoteEnd && quoteEnd >= start ? quoteEnd : end;
        out->Set(start, (int)(stop - start));
        e->Set(MsgDb::NoEndQuote) << *out;
        *result = END;
        return 1;
    }
    // Blank lines are only counted here and written when another text line follows, which drops
    // those at the end of the value.
    case A_ADD_NEWLINE:
        Advance();
        if (textMode)
            ++blankLines;
        return 0;
    // In tIND this repeats for each blank and strips the whole indentation; in bLOOK it runs once
    // and bIND merely advances. Two tabs before x thus give x as a line value, but a tab and x in
    // text mode.
    case A_SAVE_START_AFTER:
        Advance();
        start = end = cursor;
        return 0;
    // Does not advance, so QUOTE2 sees the same byte: a line end is passed, the end of text is
    // reported as a missing quote.
    case A_SAVE_EOL:
        quoteEnd = cursor;
        return 0;
    case A_SAVE_START:
        start = cursor;
        Advance();
        end = cursor;
        return 0;
    case A_RETURN_TAG:
        out->Set(start, (int)(end - start));
        Advance();
        *result = TAG;
        return 1;
    case A_RETURN_VALUE:
        out->Set(start, (int)(end - start));
        *result = VALUE;
        return 1;
    // Advancing first puts the line end inside the copied range.
    case A_APPEND_LINE:
        Advance();
        AppendNewlines(out, blankLines);
        blankLines = 0;
        out->Append(start, (int)(cursor - start));
        return 0;
    // The last line has no line end of its own, so one is added and the value ends the same way as
    // with it.
    case A_APPEND_LINE_NL:
        AppendNewlines(out, blankLines);
        blankLines = 0;
        out->Append(start, (int)(cursor - start));
        out->Extend('\n');
        return 0;
    }
    *result = END;
    return 1;
}
