// q9wSpecPane: one spec form (a client, label, branch, job, user or
// changelist spec, the settings, the client choice), shown as a read-only
// table of labels and values, or edited in a form named "spec" whose
// controls carry the spec's field names and post back to the page that
// saves it through the command's input (q9wPane::InputData), never as
// command arguments.
//
// The spec pages derive from it and decide, through the virtual
// operations, which fields are hidden, which they write themselves, which
// are read-only and where the form posts. The pane receives "<kind> -o"
// through the q9wPane callbacks: the first record begins it, the spec
// record (its parsed spec is q9wPane::spec while the record is handled)
// writes the table or the form, the end of the command ends it. A view may
// also call BeginPane and EndPane itself without a command.
//
// A server that answers with more than one spec record gets a form (or
// table) for each, until the page passes its content limit: the records
// after that are left out under the page-limit warning (the first is
// always written, whatever the limit).
//
// A field whose name stands twice in a definition is written once (the
// first), and every size the definition gives is bounded by 72 columns.
// An editable form's fields are written whole, however far they take the
// page past its content limit: a form cut short would lose its end and
// its Save button. A form that could not be posted back whole (larger
// than a request body may be, Web822FormSize) is not offered: its values
// are shown read-only under a line that says why.
#pragma once

#include "support/strbuf.h"
#include "support/strdict.h"
#include "web/framework/q9wpane.h"

class SpecField;
class Web822FormSize;
class q9wHtml;

class q9wSpecPane : public q9wPane {
  public:
    q9wSpecPane(q9wView *view, q9wRequest *request, int editable);
    ~q9wSpecPane() override;

    void FirstRecord(StrBufDict *record) override;
    void BeginPane() override;
    void StatRecord(StrBufDict *values) override;
    // Once a form was left out, the command's records that follow are
    // dropped unread.
    int RecordsAreRows() override { return formsLeftOut; }
    void CommandDone() override;
    void EndPane() override;
    // Every error, as error rows inside the pane's table.
    void ErrorBox(const char *text, int escape) override;

    // Nonzero: the field gets no visible control.
    virtual int IsHiddenField(const char *tag) = 0;
    // Nonzero: an editable form shows the field's value as text.
    virtual int IsReadOnlyField(const char *tag);
    // Nonzero when the subclass wrote the field itself (field is null in
    // the read-only table).
    virtual int RenderField(const char *tag, StrBufDict *values, int inputSize,
                            SpecField *field) = 0;
    // Called in read-only rows after the bold label, inside its cell.
    virtual void LabelCellHook(StrBuf *label, q9wHtml *html);
    // Written instead of the form when the name of a new spec is taken.
    virtual void NameExists(StrBufDict *values);
    // The URL the "spec" form posts to (empty: the page itself).
    virtual void FormAction(StrBuf *out);
    // Post the form to another action code.
    virtual void SetFormActionCode(int ac);

    // A form or link URL for ac: relative to the page (onObject 0) or on
    // the page's object; "&mu=" carried over.
    void FormUrl(int ac, StrBufDict *args, int onObject, StrBuf *out);
    // Opens the label and value cells of one field by the layout; the
    // value cell is left open.
    void LabelCells(q9wHtml *html, const char *label, const char *labelValign,
                    const char *valueValign, const char *valueColspan);

    void MeasureFields(int wide);
    void FieldLayout(int wide, int index);
    void ShowForm(StrBufDict *values);
    void EditForm(StrBufDict *values);
    // The most the editable form of these values could post back: every
    // field it sends (not the hidden ones it leaves out), a select at its
    // longest choice, and the pane's own controls.
    void PostedForm(StrBufDict *values, Web822FormSize &form);
    // What the controls a pane writes itself post beyond the spec's
    // values (the most of them: every box ticked, the longest choice and
    // button); the spec's value of a field the pane writes stays counted
    // too, which only errs on the safe side.
    virtual void PostedControls(StrBufDict *values, Web822FormSize &form);
    // The values of a form too large to post back, read-only.
    virtual void ShowReadOnly(StrBufDict *values);
    // The editable form was too large and is shown read-only: no Save.
    int formTooLarge = 0;
    // The most the editable form could post (PostedForm), once measured.
    int64_t postedBytes = 0;
    // The text HTML-escaped, as much of it as the page still takes (all
    // of it unless the page's bound would cut it).
    void EscapeForPage(const StrPtr &text, StrBuf &out);

    int fieldWidth = 72;
    int columns = 2;
    int joinsRow = 0;
    int keepsRowOpen = 0;
    int rightField = 0;
    int indentField = 0;
    StrBuf title;
    // A copy of the command's first record; null when none came.
    StrBufDict *firstRecord = nullptr;
    int nameExists = 0;
    // BeginPane wrote the title rows and opened the frame of two tables
    // that EndPane closes.
    int titleFrame = 0;
    // The spec records StatRecord was given.
    int recordsSeen = 0;
    // StatRecord left out a form of the command running now (past the
    // page's limit).
    int formsLeftOut = 0;

    // The frame of two tables around the fields; the form "spec" of an
    // editable pane holds the inner table, within the outer one's cell.
    void OpenFrame(q9wHtml &h);
    // Closes the frame, and the form inside it.
    void CloseFrame(q9wHtml &h);
    // Ends the form "spec" that a pane without the frame opened between
    // its rows.
    void CloseOpenForm(q9wHtml &h);
    // Set by a pane that opens the frame itself when BeginPane wrote no
    // title rows: the form then waits for the frame.
    int frameOpensLater = 0;

    // The widest text control, in columns.
    static const int kMaxWidth = 72;

  private:
    // The field's control in an editable form.
    void EditField(q9wHtml &h, SpecField *f, StrBufDict *values, int size);
    // Whether the field at index repeats the name of an earlier field.
    bool Repeated(int index) const;
    StrBufDict firstCopy;
    // Where the form "spec" posts, and which of its ends is still to write.
    StrBuf formTarget;
    int formInFrame = 0;
    int formOpen = 0;
};
