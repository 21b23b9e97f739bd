// q9wDelConfirmPane: the page that stands before deleting a job (action
// 136), a label spec (137) or a branch spec (138), and before reverting
// files from the Action menu (145). It names the object as a link and
// asks "Are you sure you want to do this?" with a Yes and a No button.
// The form posts to action 139, whose redirect sends the browser on to
// the deleting (or reverting) page, or back to the object. Yes on a
// folder's "..." reverts the folder's unchanged files ("revert"); on a
// file, that file ("revertFile"). The page itself changes nothing and
// runs no command.
#pragma once

#include "web/framework/q9wspecpane.h"

class q9wDelConfirmPane : public q9wSpecPane {
  public:
    q9wDelConfirmPane(q9wView *view, q9wRequest *request);
    ~q9wDelConfirmPane() override;

    int IsHiddenField(const char *) override { return 0; }
    int RenderField(const char *, StrBufDict *, int, SpecField *) override { return 0; }
    // Action 139 on the request's path.
    void FormAction(StrBuf *out) override;

    // 1 when the request names an object and asks for one of the four
    // confirmations.
    int HasTarget();
    // The whole page fragment (or the error of a request without target).
    void WriteConfirmation();
    // The Yes and No buttons with their formActions fields.
    void WriteButtons();

    // What one confirmation says and posts.
    struct Kind {
        int action;
        const char *title;
        const char *sentence; // the words before the object's link
        int linkAction;       // the object's page
        const char *yes;      // the Yes button's name (a file's revert: "revertFile")
        const char *no;       // the No button's name
    };
    // The row for the action code; null for others.
    static const Kind *KindOf(int action);

  private:
    // For revert: the whole folder ("..."), whose link and No button
    // lead to the folder page.
    int WholeFolder();
};
