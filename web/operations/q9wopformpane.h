// q9wOpFormPane: what the option forms of the Action menu share (edit,
// delete, change filetype, lock, unlock, revert): the form's opening with
// its heading, the user's own pending changelists as options, the row
// that stands for the whole depot, and the end of the form with its
// buttons. Each form is named "Run" and posts to its processor's action
// code.
//
// The forms of edit, delete, lock, unlock, revert and add are filled by
// two commands in turn, and this class walks them: the user's pending
// changelists (own ones on this client become options of the changelist
// choice), then the file listing, then the end of the form, written once.
#pragma once

#include <initializer_list>

#include "web/framework/q9wrunpane.h"

class q9wOpFormPane : public q9wRunPane {
  public:
    using q9wRunPane::q9wRunPane;
    ~q9wOpFormPane() override;

    int IsHiddenField(const char *) override { return 0; }
    int RenderField(const char *, StrBufDict *, int, SpecField *) override { return 0; }

    // The phases: a changelist record becomes an option, a file record goes
    // to FileRecord; the end of the first command closes the choice and
    // goes on to the files (or ends the form when the pane has stopped),
    // the end of the second ends the form.
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;

    // A pending changelist of the connection's user on its client.
    static int OwnChange(q9wRequest *request, StrBufDict *record);

    struct ButtonText {
        const char *name, *label;
    };

  protected:
    enum Phase { kChanges, kFiles, kDone };

    // The first own changelist: the choice it becomes an option of opens.
    virtual void OpenChangeChoice() {}
    // The changelist choice is closed: what stands between it and the files.
    virtual void ChangesDone() {}
    // A record of the file listing.
    virtual void FileRecord(StrBufDict *) {}
    // The end of the form, once, in whichever phase the pane ends.
    virtual void WriteFormEnd() {}
    void FinishForm();
    // The rows of a form's choice of files, before its first file.
    virtual void ChoiceRows() {}
    void FirstFile();

    // The marker, then the heading and the opened form posting to ac.
    void OpenForm(int ac, const char *marker, const char *title);
    // A changelist record's number as the next option of the open select.
    void ChangeOption(StrBufDict *record);
    // The choice of a form on "//" without file rows: all files below it.
    void WholeDepotRows();
    // The end of the form: the button cell, a hidden formActions for each
    // name of actions, the buttons, the form closed, the marker.
    void EndForm(std::initializer_list<const char *> actions,
                 std::initializer_list<ButtonText> buttons, const char *marker);

    int phase = kChanges;
    int headerWritten = 0;
    int selectOpen = 0;
    int filesListed = 0;
};
