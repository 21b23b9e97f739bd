// q9wSubmitDefPane: picks the files of the default changelist to submit
// (the Action menu's submit of a folder or a file): all opened files,
// those of the folder (with or without subfolders) or the one file; it
// posts to the pending-changelist page (action 23), which shows the
// submit form for the files chosen.
//
// q9wMatchPane: the "Files matching" form: a file pattern under the
// current path, posted to action 94.
#pragma once

#include "web/operations/q9wopformpane.h"

class q9wSubmitDefPane : public q9wOpFormPane {
  public:
    q9wSubmitDefPane(q9wView *view, q9wRequest *request, int isFile);
    ~q9wSubmitDefPane() override;

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;
    void ErrorBox(const char *text, int escape) override;
    void FormAction(StrBuf *out) override;

    int isFile = 0;

  private:
    int shown = 0;
    int ended = 0;
};

class q9wMatchPane : public q9wSpecPane {
  public:
    q9wMatchPane(q9wView *view, q9wRequest *request);
    ~q9wMatchPane() override;

    // With no record: the whole form.
    void StatRecord(StrBufDict *record) override;
    void FormAction(StrBuf *out) override;
    int IsHiddenField(const char *) override { return 0; }
    int RenderField(const char *, StrBufDict *, int, SpecField *) override { return 0; }
};
