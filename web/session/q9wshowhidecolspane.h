// The column chooser (action 199): the detailed folder listing's columns,
// one checkbox each, in a form that posts to action 200, whose relocation
// turns the unchecked boxes into the hidden-columns mask (state "hd") and
// goes back to the folder (or, from the chooser's own window, closes it).
//
// A set bit of hd hides its column. In the viewer modes the pending
// columns of "your" client and of the other clients go together (a viewer
// has no client of its own): the "Your Pending Changes" group is left out
// and its bits follow the other clients' bits.
#pragma once

#include "web/framework/q9wspecpane.h"
#include "web/framework/q9wview.h"

class q9wShowHideColsPane : public q9wSpecPane {
  public:
    q9wShowHideColsPane(q9wView *view, q9wRequest *request);
    ~q9wShowHideColsPane() override;

    int IsHiddenField(const char *) override { return 0; }
    int RenderField(const char *, StrBufDict *, int, SpecField *) override { return 0; }
    // The request's object with action 200 (and "&mu=").
    void FormAction(StrBuf *out) override;

    // The whole chooser, in three pieces: the form up to the buttons,
    // the buttons, the rest.
    void WriteChooser();
    void WriteButtons();

    // The mask a viewer's chooser shows for hd.
    static int ViewerMask(int hd);

    // The mask being shown.
    int hiddenColumns = 0;
};

class q9wColumnChooserView : public q9wView {
  public:
    explicit q9wColumnChooserView(q9wRequest *request);
    ~q9wColumnChooserView() override;

    void Body() override;
    // The menu bar with the help topic "pathbrowser".
    void MenuPane() override;
};
