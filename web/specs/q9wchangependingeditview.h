// One pending changelist of the current client, or its default
// changelist, as one form (actions 11 and 12): "change -o", "opened -c"
// and "changes -s pending" all run into q9wChangePendingEditPane, which
// tells the three outputs apart by its phase and writes the form "spec"
// that posts to action 6: the spec's fields, a check box per opened
// file, and the rows of buttons (update or create the changelist,
// submit with the options the server's level knows, move the files to
// another of the user's pending changelists, revert them, delete an
// empty changelist, add jobs, redisplay). The submit page builds the
// same pane in submit mode.
//
// Only a changelist number (digits) reaches the server from the URL; a
// changelist of another user or client is shown read-only, without
// buttons. Like the other spec forms, the form is written whole however
// far it takes the page past its content limit: cut short, it would lose
// its file rows' ends and every button.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wrunpane.h"
#include "web/framework/q9wrunview.h"

class q9wHtml;

class q9wChangePendingEditPane : public q9wRunPane {
  public:
    // submitMode: the spec's user is not compared with the current user;
    // showListOptions: the row of check, show and Redisplay controls;
    // startUnchecked (or the URL's "uch" = "1"): the file boxes start
    // unchecked.
    q9wChangePendingEditPane(q9wView *view, q9wRequest *request, int submitMode,
                             int showListOptions, int startUnchecked);
    ~q9wChangePendingEditPane() override;

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;
    void ErrorBox(const char *text, int escape) override;
    void HandleError(Error *e) override;
    int IsHiddenField(const char *tag) override;
    int RenderField(const char *tag, StrBufDict *values, int inputSize, SpecField *field) override;
    void FormAction(StrBuf *out) override;
    // As a changelist of another user: no buttons.
    void ShowReadOnly(StrBufDict *values) override;
    // Beside the spec's fields, what the form's own controls may post:
    // every file box ticked, each choice at its longest, the hidden
    // actions, the move list's number and the widest button.
    void PostedControls(StrBufDict *values, Web822FormSize &form) override;

    // The rows after the file rows: list options, submit, the last row.
    void WriteActionRows();

    // The longest description an option of the move select shows, in
    // bytes of the server's text.
    static const int kMaxDescription = 4096;

    int phase = 0;
    int submitMode;
    int showListOptions;
    int byPath = 0;
    int readOnly = 0;
    int ownClient = 0;
    int noFilesYet = 1;
    int movePending = 1;

  private:
    // The edit and diff icons of a file line, made at the first line.
    StrBuf editIcon, diffIcon;
    void SpecRecord(StrBufDict *values);
    void FileRecord(StrBufDict *record);
    void PendingRecord(StrBufDict *record);
    // The user of a record is the connection's user.
    bool IsCurrentUser(const StrPtr *user);
    // out = the description of a move list's option, cut to at most
    // kMaxDescription bytes and to the room a post of it has.
    void MoveOptionText(const StrPtr &number, const StrPtr &desc, StrBuf &out);
    // The row of a read-only field's value, when it has one.
    void TextField(const char *tag, StrBufDict *values);
    void JobStatusField(StrBufDict *values, SpecField *field);
    void JobsField(StrBufDict *values);
    void SubmitOptions(q9wHtml &h);
    // The submit control of the server's level at the choice that posts
    // the most.
    void WidestSubmitChoice(Web822FormSize &form);
    // The link of a file row's depot path for action ac.
    void FileLink(const StrPtr &depotFile, int ac, StrBuf &out);
    void Close(q9wHtml &h);
    // Ends the form's exemption from the page limit (BeginPane starts it).
    void ReleaseWhole();

    const StrPtr *arg = nullptr;
    // The bytes a post of the form has left beyond the most it could
    // post, which holds the move list's number but no description (set
    // by the spec's record).
    int64_t moveRoom = 0;
    int frameOpen = 0;
    int filesCellOpen = 0;
    int selectOpen = 0;
    int closed = 0;
    int keptWhole = 0;
};

class q9wChangePendingEditView : public q9wRunView {
  public:
    explicit q9wChangePendingEditView(q9wRequest *request);
    ~q9wChangePendingEditView() override;

    void Body() override;
    void MenuPane() override;

    // The folder that "bp" = "1" limits the opened files to (with
    // "..."), or empty for none.
    void Restriction(StrBuf &out);

    // "change -o" of the changelist (arg, or the default one), unless the
    // pane stops its opened files (limited to files when not empty), then
    // the pending changelists, all into the pane. The submit page runs
    // the same.
    static void RunForm(q9wChangePendingEditPane &pane, q9wRequest *request, const StrPtr *arg,
                        const StrPtr &files);
};
