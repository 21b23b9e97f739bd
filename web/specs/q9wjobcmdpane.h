// The status block of a job save: the command line and the save's result
// lines, and the check whether a job of the posted name exists. Errors of
// that check are held back (the pane is armed only at the end of the
// first command), so the page shows only the save's results and the
// view's own "already exists" message.
#pragma once

#include "support/spec.h"
#include "support/strbuf.h"
#include "web/framework/q9wpane.h"

class q9wJobCmdPane : public q9wPane {
  public:
    q9wJobCmdPane(q9wView *view, q9wRequest *request, const char *jobName);

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;
    void InfoLine(const char *text, int level) override;
    void ErrorBox(const char *text, int escape) override;

    int headWritten = 0;
    int phase = 0;
    Spec fields;
    StrBuf jobName;
    int exists = 0;

  private:
    int fieldsDecoded = 0;
};
