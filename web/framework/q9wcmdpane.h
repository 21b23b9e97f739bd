// q9wCmdPane: the status pane that processor views run a state-changing
// command into. It writes a heading (the action's title and " Status:"),
// the path the command worked on, the page's file menu, then "Command:"
// with the command line as the user would type it and "Result:" with one
// item per line the server reports; some lines become links (a created
// changelist, a file to resolve, a file added with a guessed type).
//
// For a spec save whose field must be replaced after the posted form was
// turned into spec text (a label's View), the second constructor names
// the field and its value; InputData then replaces the field's entry,
// which must be the last of its spec. Every line of the value is one
// entry of the field, quoted as the form writer quotes a word holding a
// blank and indented as a continuation, so the value cannot add a field
// of its own.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wpane.h"

class q9wHtml;

class q9wCmdPane : public q9wPane {
  public:
    q9wCmdPane(q9wView *view, q9wRequest *request, const char *commandText);
    q9wCmdPane(q9wView *view, q9wRequest *request, const char *commandText,
               const char *formField, const char *formValue);
    ~q9wCmdPane() override;

    void InputData(StrBuf *data, Error *e) override;
    void HandleError(Error *e) override;
    void BeginPane() override;
    void EndPane() override;
    void InfoLine(const char *text, int level) override;
    void ErrorBox(const char *text, int escape) override;

    // The columns of the file page's status table, which a pane written
    // below the status block (a captured result, the upload form) spans.
    static constexpr const char *kFilePageColumns = "3";

    // The heading text.
    void Title(StrBuf *out);
    // The path the command worked on, for the file operations.
    void PathRow();
    // That row for any pane: the current folder's breadcrumb (the current
    // file's when the state names one), then a spacer row.
    static void WritePathRow(q9wPane *pane);
    // The top of a status pane after its marker, into h: in a captured
    // result (the file page) a spacer row and a table of its own across
    // columns (null: one), its first cell closed, and false; else the
    // heading (HTML) with its gray rule, sent, and true: the pane's path
    // row and the opening of the next row follow.
    static bool StatusTop(q9wPane *pane, q9wHtml &h, const StrPtr &heading, const char *columns);
    // The server's answer to a saved spec ("<kind> <name> saved." or
    // "... not changed.") written with the name as a link to the spec's
    // page (action code ac); false, with nothing written, for another
    // text.
    static bool SavedSpecLine(q9wRequest *request, const char *text, const char *kind, int ac,
                              StrBuf &out);

    int headerWritten = 0;
    StrBuf commandText;
    int hasFormField = 0;
    StrBuf formField;
    StrBuf formValue;
    StrBuf pathPrefix;
    StrBuf addedPath;
    // The one result item when the command reported nothing at all (a
    // revert that reverted no file); empty: the result stays empty.
    StrBuf emptyResult;
    // The result items written so far (lines and errors).
    int resultItems = 0;
    // Sets emptyResult for the command that runs into the pane: the
    // commands that report nothing when they did nothing say so.
    void SayWhenNothingDone(const char *command);
    // The command submits the changelist it reports as created ("Change
    // N created with ..."): its number leads to the changelist's page
    // (action 10) instead of the pending changelist's form.
    int submits = 0;

  private:
    // A link to ac on path (a local or depot path through the state).
    void PathLink(StrBuf &out, const char *path, int ac, StrBufDict *args);
    void ResultLine(const char *text, StrBuf &out);
    // "Change N renamed change M and submitted.", with M linked to the
    // submitted changelist's page; false for any other line.
    bool RenamedLine(const char *text, StrBuf &out);
    // A link to the changelist page (action 10) of number.
    void ChangeLink(const StrPtr &number, StrBuf &out);
    void AddedTypeHint(const char *text);
};
