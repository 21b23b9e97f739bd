// The spec of a submitted changelist as an editable form (action 174):
// "change -o" and the number into q9wChangePane, a spec form without the
// file list that posts to action 5, which saves it with "change -i -u".
// The number is the URL's "arg", else the object path's last component,
// and must be digits.
#pragma once

#include "web/framework/q9wspecpane.h"
#include "web/framework/q9wview.h"

class q9wChangePane : public q9wSpecPane {
  public:
    q9wChangePane(q9wView *view, q9wRequest *request, int editable);

    int IsHiddenField(const char *tag) override;
    int RenderField(const char *tag, StrBufDict *values, int inputSize, SpecField *field) override;
    void FormAction(StrBuf *out) override;
};

class q9wChangeEditView : public q9wView {
  public:
    explicit q9wChangeEditView(q9wRequest *request);
    void Body() override;
    void MenuPane() override;
};
