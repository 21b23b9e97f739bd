// q9wIntegPane: the integrate form of the Action menu, posting to the
// integrate processor (action 95). It starts from a single file, a
// folder or a branch spec (the page opened from a branch): the other side
// is named by a path or by a branch spec, with a revision range, a file
// pattern (folder and branch forms), the advanced flags and the
// changelist for the opened files. The user's own pending changelists
// ("changes -s pending") fill the changelist select.
#pragma once

#include "web/operations/q9wopformpane.h"

class q9wIntegPane : public q9wOpFormPane {
  public:
    q9wIntegPane(q9wView *view, q9wRequest *request, int isFile, int byBranch);
    ~q9wIntegPane() override;

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;
    void ErrorBox(const char *text, int escape) override;
    void FormAction(StrBuf *out) override;

    int isFile = 0;
    // 0 single file, 1 folder, 2 branch spec; posted back as integType.
    int integType = 1;

  private:
    void BranchLine(q9wHtml &h);
    void DirectionRadios(q9wHtml &h);
    void CloseSelect();

    int headerWritten = 0;
    int selectClosed = 0;
};
