// The scanner of form text: a table-driven state machine over the byte
// classes of the text that returns tags and values one at a time.
//
// A tag starts in column 0 and runs to its ':'. Values follow on the
// tag's line or on lines indented by white space, one value per line; an
// unquoted '#' starts a comment, and a double-quoted run may span lines
// (the quotes stay in the value). In text mode all the indented lines
// after a tag are one value: one leading white-space byte is removed from
// each, blank lines inside are kept and blank lines at the end dropped.
#pragma once

#include "support/error.h"
#include "support/strbuf.h"

class SpecLexer {
  public:
    // Results of GetToken.
    enum {
        END = 0,       // end of text, or an error in e
        TAG = 1,       // out holds a tag
        VALUE = 2,     // out holds a value
        ENDVALUES = 3, // the current field has no more values
    };

    // Byte classes.
    enum { C_SP, C_NL, C_COLON, C_HASH, C_QUOTE, C_OTHER, C_EOS, C_COUNT };

    // Scanner states.
    enum {
        S_START,
        S_TAG,
        S_TTAGV,
        S_TVAL,
        S_TLOOK,
        S_TIND,
        S_QUOTE,
        S_QUOTE2,
        S_BTAGV,
        S_BVAL,
        S_BLOOK,
        S_BIND,
        S_COUNT
    };

    // The text must stay in place while the lexer runs.
    explicit SpecLexer(const char *text);

    int GetToken(int textMode, StrBuf *out, Error *e);
    // MsgDb::LineNo with the current line.
    void SetLineError(Error *e);

    int Line() const { return line; }

  private:
    void Advance();
    // Performs one action; returns 1 when GetToken returns *result.
    int Act(int action, int textMode, StrBuf *out, Error *e, int *result);

    const char *cursor;
    int charClass;
    int line = 1;
    int state = S_START;
    int blankLines = 0;

    // The scan of the current GetToken call.
    const char *start = nullptr;
    const char *end = nullptr;
    const char *quoteEnd = nullptr;
};
