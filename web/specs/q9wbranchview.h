// A branch's pages: shown by q9wBranchView (action 14), edited by
// q9wBranchEditView (121), both over "branch -o" into q9wBranchPane, whose
// form posts to 125 on the branch's address (the branch is saved there).
// The Action menu also uses the pane for a new branch (123), and
// q9wBranchDiffPane for the files that differ between the two sides of a
// branch (126, "diff2 -q -b").
#pragma once

#include "web/framework/q9wpane.h"
#include "web/specs/q9wspecpageview.h"

class q9wBranchPane : public q9wNamedSpecPane {
  public:
    q9wBranchPane(q9wView *view, q9wRequest *request, int edit);

    int IsHiddenField(const char *tag) override;
    int RenderField(const char *tag, StrBufDict *values, int inputSize, SpecField *field) override;
    void FormAction(StrBuf *out) override;
    // The option boxes, ticked.
    void PostedControls(StrBufDict *values, Web822FormSize &form) override;

    // The labels of the "locked" and "indirect" boxes.
    static const char *const opts[2];
    // Whether a server of this level is offered the indirect option.
    static bool OffersIndirect(int serverLevel);

  private:
    void OptionsBoxes(StrBufDict *values);
};

class q9wBranchView : public q9wSpecPageView {
  public:
    explicit q9wBranchView(q9wRequest *request);
    void Body() override;
};

class q9wBranchEditView : public q9wSpecPageView {
  public:
    explicit q9wBranchEditView(q9wRequest *request);
    void Body() override;
};

// The files of a branch whose two sides differ, one item per file. The
// server's lines (or tagged records) of files on one side only are not
// listed; "No files differ." closes a list with none.
class q9wBranchDiffPane : public q9wPane {
  public:
    q9wBranchDiffPane(q9wView *view, q9wRequest *request);

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    // The files are rows: the limit's warning comes after a file that
    // differs, so the records after it change nothing and are dropped
    // unread.
    int RecordsAreRows() override { return 1; }
    void EndPane() override;
    void InfoLine(const char *text, int level) override;
    void ErrorBox(const char *text, int escape) override;

    // The "-d" option of the state's dw for a server of level: "-d" and
    // the letters b, w and l of dw, each once (l only above level 16);
    // empty when there are none or the level is 13 or less.
    static void DiffFlags(const char *dw, int serverLevel, StrBuf &out);
    // Runs the comparison of the page's branch into a pane of its own.
    static void Compare(q9wView *view, q9wRequest *request);

    int anyDiffers = 0;
};
