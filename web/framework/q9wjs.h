// q9wJs: the writer of small inline scripts (the menu bar's select
// navigation, the radio-button helper of forms, the clear button of a
// text field). Built on the stack like q9wHtml; each operation appends
// and returns the writer.
#pragma once

#include "support/strbuf.h"

class q9wJs : public StrBuf {
  public:
    q9wJs() = default;
    q9wJs(const q9wJs &) = delete;
    q9wJs &operator=(const q9wJs &) = delete;
    virtual ~q9wJs();

    // The opening script tag; version (may be null) follows "JavaScript"
    // in the language attribute.
    q9wJs &ScriptStart(const char *version = nullptr);
    q9wJs &ScriptEnd();
    // clearText(field) and a button labelled label that calls it on the
    // field expression. field is script the caller wrote; label is text.
    q9wJs &ClearTextButton(const char *field, const char *label);
    // setCheckedValue(radioObj, newValue): checks the radio button (or the
    // buttons of a group) whose value equals newValue.
    q9wJs &SetCheckedValueFunction();
    // go(selId): goes to the value of the select's chosen option.
    q9wJs &GoFunction();
};
