// The jobspec page (actions 130 and 131): "jobspec -o" shown
// read-only, its text fields (the comments that describe the job fields)
// in preformatted blocks.
#pragma once

#include "web/framework/q9wspecpane.h"
#include "web/framework/q9wview.h"

class q9wJobSpecPane : public q9wSpecPane {
  public:
    q9wJobSpecPane(q9wView *view, q9wRequest *request);

    void BeginPane() override;
    int IsHiddenField(const char *tag) override;
    int RenderField(const char *tag, StrBufDict *values, int inputSize,
                    SpecField *field) override;
};

class q9wJobSpecView : public q9wView {
  public:
    explicit q9wJobSpecView(q9wRequest *request);
    void Body() override;
    void MenuPane() override;
};
