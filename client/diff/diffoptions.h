// DiffOptions: how a diff is asked for, read from a short text of option
// letters (the diff flags of a command or of the web pages).
#pragma once

class DiffOptions {
  public:
    enum Format {
        FormatNormal = 0,
        FormatContext = 1,
        FormatUnified = 2,
        FormatRcs = 3,
        FormatHtml = 4,
        FormatSummary = 5,
    };
    enum Kind {
        KindLines = 0,
        KindWords = 1,
        KindLineEnds = 2,  // lines, the form of the line end ignored
        KindBlanks = 3,    // lines, changes in the amount of white space ignored
        KindAllBlanks = 4, // lines, all white space ignored
        KindClasses = 5,   // runs of one character class
    };
    // The context count a writer uses when the options say 0.
    static const int kDefaultContext = 3;

    // Resets to the defaults, then applies each letter in order; a later
    // letter overrides an earlier one. Digits build the context count,
    // which stops growing at the largest int. Unknown letters are ignored;
    // null leaves the defaults.
    void Init(const char *letters);

    // The context count the writers use.
    int Context() const { return context ? context : kDefaultContext; }

    int format = FormatNormal;
    int kind = KindLines;
    int context = 0;
};
