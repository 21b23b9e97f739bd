// q9wOpFormPane: what the option forms of the Action menu share (edit,
// delete, change filetype, lock, unlock, revert): the form's opening with
// its heading, the user's own pending changelists as options, the row
// that stands for the whole depot, and the end of the form with its
// buttons. Each form is named "Run" and posts to its processor's action
// code.
#pragma once

#include <initializer_list>

#include "web/framework/q9wrunpane.h"

class q9wOpFormPane : public q9wRunPane {
  public:
    using q9wRunPane::q9wRunPane;
    ~q9wOpFormPane() override;

    int IsHiddenField(const char *) override { return 0; }
    int RenderField(const char *, StrBufDict *, int, SpecField *) override { return 0; }

    // A pending changelist of the connection's user on its client.
    static int OwnChange(q9wRequest *request, StrBufDict *record);

    struct ButtonText {
        const char *name, *label;
    };

  protected:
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
};
