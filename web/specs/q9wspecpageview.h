// What the pages of one branch, client, label or user share: the page
// view that runs "<kind> -o [name]" into its spec pane, and the pane base
// with the few writers the four spec panes have in common.
//
// The name is the page's object path (q9wRequest::leafName). A name the
// server would read as a flag (one beginning with "-") never reaches the
// command: the pane shows "Invalid <kind> name." instead and nothing runs.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wspecpane.h"
#include "web/framework/q9wview.h"

class q9wHtml;

class q9wNamedSpecPane : public q9wSpecPane {
  public:
    q9wNamedSpecPane(q9wView *view, q9wRequest *request, int edit);

    // The server's notes (trigger output among them) are for the
    // operator: printed to standard output, never on the page; under -i
    // standard output is the browser's connection, so they are dropped.
    void InfoLine(const char *text, int level) override;

    // Display mode: "Description" (no colon) and the value as escaped
    // preformatted text, in a row of its own; 0 when the record has none.
    int DescriptionRow(StrBufDict *values);
    // Edit mode: opens the row (unless the layout joins the previous one)
    // and the label cells of a field the pane writes itself; the value
    // cell is left open.
    void OpenEditRow(q9wHtml &h, const char *label, const char *labelValign,
                     const char *valueValign);
    // Closes the value cell, and the row unless the layout keeps it open.
    void CloseEditRow(q9wHtml &h);
    // Display mode: a row with the bold label cell (top-aligned) and an
    // open value cell.
    void OpenShowRow(q9wHtml &h, const char *label);
    // The escaped lines name0, name1, ... of values, each followed by a
    // line feed (the body of a textarea).
    void ListLines(StrBufDict *values, const char *name, StrBuf &out);
    // out = the address of the page of action ac for the spec named name:
    // the page's state link without "path", then the name as an object.
    void SpecPageUrl(const StrPtr &name, int ac, StrBuf &out);
    // The value HTML-escaped.
    void Escaped(const StrPtr &value, StrBuf &out);
};

// The frame of the lists that the Action menu shows for a branch or a
// label: the comment "BEGIN " marker " PANE", the title row (titleHtml is
// markup already), a one-pixel rule, a gap, then an open row and cell
// with a definition list and its term; ListFrameEnd closes them.
void ListFrameBegin(q9wRequest *request, const char *marker, const StrPtr &titleHtml, q9wHtml &h);
void ListFrameEnd(const char *marker, q9wHtml &h);

class q9wSpecPageView : public q9wView {
  public:
    // The window title is title followed by the page's name.
    q9wSpecPageView(q9wRequest *request, const char *title, const char *helpTopic);

    void MenuPane() override;

  protected:
    // Runs command "-o" [name] into pane and ends the command; with
    // asVector the arguments go as CommandRunner's argument list, else one
    // by one through AddArg. The command log reads the same either way.
    // A name refused by the caller's rule (and any name beginning with
    // "-") shows badName in the pane and runs nothing.
    void RunSpec(const char *command, q9wNamedSpecPane &pane, const StrPtr &name, int asVector,
                 const char *badName, bool (*nameOk)(const StrPtr &) = nullptr);

  private:
    const char *topic;
};
