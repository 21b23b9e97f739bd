// A job's pages: the job itself (action 111) and its fixes (135), shown
// read-only by q9wJobView, and the edit form (108) of q9wJobEditView, both
// over "job -o" into the job spec pane. The display page lists the
// changelists that fix the job ("fixes -j") for 135, and for 111 when the
// state's "jf" is "y". The edit form posts to 110, where the job is saved
// (q9wJobCmdView).
#pragma once

#include "web/framework/q9wspecpane.h"
#include "web/framework/q9wview.h"

class q9wJobPane : public q9wSpecPane {
  public:
    q9wJobPane(q9wView *view, q9wRequest *request, int edit);

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;
    void InfoLine(const char *text, int level) override;
    int IsHiddenField(const char *tag) override;
    int RenderField(const char *tag, StrBufDict *values, int inputSize,
                    SpecField *field) override;
    void FormAction(StrBuf *out) override;

    // The job's name field as a text input, with the link to the field
    // descriptions.
    int RenderEditField(const char *tag, StrBufDict *values, int width);
    // A non-list, non-date field as a full-width row of preformatted text.
    int RenderShowField(const char *tag, StrBufDict *values);
    // One record of "fixes".
    void FixRecord(StrBufDict *record);

    int fixesPart = 0;
    int fixSeen = 0;

  private:
    // The display page lists the fixes too.
    int ShowsFixes() const;
};

class q9wJobView : public q9wView {
  public:
    explicit q9wJobView(q9wRequest *request);
    void Body() override;
    void MenuPane() override;
};

class q9wJobEditView : public q9wView {
  public:
    explicit q9wJobEditView(q9wRequest *request);
    void Body() override;
    void MenuPane() override;
};
