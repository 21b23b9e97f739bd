// The text of a file as a page fragment: every line in a named anchor
// (its number), optional line numbers, and an anchor "end" after the last
// line, so that links can jump to a line or to the end.
//
//   q9wPrintView      the page of action 18: "print -q" of a depot file
//                     revision on a page of its own.
//   q9wPrintPane      renders the output of "print -q" (the print page,
//                     and the text of a depot revision on the file page).
//   q9wReadLocalPane  reads the workspace file of an "fstat" record from
//                     this host's disk (the workspace text on the file
//                     page); only files under the client's root are read
//                     (q9wWorkspacePath), and of them only as much as
//                     the page content limit lets the page show.
//
// Both panes stop adding text once the page content limit is passed.
// Every character of the file is HTML-escaped; a lone carriage return
// ends a line on the print page, a CR LF pair is one line end.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wview.h"

class q9wHtml;

class q9wPrintView : public q9wView {
  public:
    explicit q9wPrintView(q9wRequest *request);
    void Body() override;
    void MenuPane() override;
};

// What the two panes share: the header with the line-number link and the
// frame of the text, the line prefixes and the end.
class q9wTextPane : public q9wPane {
  public:
    q9wTextPane(q9wView *view, q9wRequest *request);

    // The columns the pane's rows span: on the file page those of its
    // status table, so that the text never widens the first of them and
    // moves the file's path; null elsewhere.
    const char *columns = nullptr;

  protected:
    // The header once: the line-number link (and the custom viewer's
    // link when withViewer), the frame and the first line's prefix.
    void WriteHeader(int withViewer);
    // The object of the line-number link: the current folder on the
    // folder page (83), the file the print page (18) shows, else the
    // current file.
    const char *LineNumberObject() const;
    // The escaped piece with its line ends; keepCr: carriage returns are
    // text (the workspace file), else they end lines. lastPrefix 0: no
    // prefix after a line feed that ends the piece.
    void WriteLines(const char *text, int length, int keepCr, int lastPrefix);
    void WriteEscapedLines(q9wHtml &h, const char *e, int n, int keepCr, int lastPrefix);
    // The slice [text, end) of a piece as WriteEscapedLines writes it
    // escaped, when it holds printable ASCII, tabs and line feeds only
    // (escaped byte by byte as it is read); false, with h and the lines
    // as they were, when it holds another byte.
    bool WritePlainLines(q9wHtml &h, const char *text, const char *end, int lastPrefix);
    // The end anchor and the closing of the frame, or the empty text.
    void WriteEnd(const char *comment);
    void LinePrefix(q9wHtml &h);
    const char *LineDigits();
    // The prefix of lineNumber in prefix (of prefixLength bytes).
    void ReadyPrefix();
    // The prefix of lineNumber, made whole.
    void MakePrefix();
    // The prefix of the number after prefixNumber, from its prefix; false
    // when the number has more digits.
    bool CountPrefixOn();

    // WriteLines stops between two slices of a text once the page content
    // limit is passed (its warning written there), not only between two
    // texts.
    int cutAtLimit = 0;

    int headerWritten = 0;
    int lineNumber = 1;
    // The digits of digitsNumber, right-aligned before the last byte.
    char lineDigits[24];
    int digitsLength = 0;
    int digitsNumber = 0;
    // The prefix of line prefixNumber, kept and counted on from line to
    // line; where its two copies of the number end, and their digits.
    char prefix[96] = {};
    int prefixLength = 0;
    int prefixNumber = 0;
    int prefixDigitEnds[2] = {};
    int prefixDigitCount = 0;
    int showLineNumbers = 0;
    int customViewOnly = 0;
    // The previous piece ended in a carriage return that ended its line.
    int pendingCr = 0;
    // The last line feed was written without the next line's prefix.
    int prefixOwed = 0;
};

class q9wPrintPane : public q9wTextPane {
  public:
    q9wPrintPane(q9wView *view, q9wRequest *request);

    void BeginPane() override;
    void TextOutput(const char *text) override;
    void BinaryOutput(const char *data, int length) override;
    void EndPane() override;
    // The bytes of text output as they came (a NUL stays in the text).
    void OutputText(const char *data, int length) override;

    void WriteText(const char *text, int length);
};

class q9wReadLocalPane : public q9wTextPane {
  public:
    q9wReadLocalPane(q9wView *view, q9wRequest *request);

    void HandleError(Error *e) override;
    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;

    // Reads the file at localPath (headType may be null) and writes it,
    // when it lies under the client's root: its first bytes up to the page
    // content limit, and the page's warning when more follows.
    void ReadLocal(const StrPtr &localPath, const char *headType);

    // Set when a path was refused (outside the root, or through a link).
    int refused = 0;
};

// The JavaScript arguments of the custom viewer: the object path, its
// file name and its extension, each as a single-quoted string.
void CustomViewArgs(StrBuf &out, const StrPtr &path);
