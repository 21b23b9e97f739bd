// q9wSyncPane: the sync form of the Action menu, posting to the sync
// processor (action 86): sync to the head, a revision, a changelist, a
// label or date, or the revision the workspace already has, with
// "Force"; the variants for syncing to one changelist (action 134) or one
// label (114) take the revision from the URL's "sr". With isRemove it is
// the "Remove from Workspace:" form (sync to #none). The files come from
// "fstat": in a folder one check box per file the workspace can sync.
#pragma once

#include "web/operations/q9wopformpane.h"

class q9wSyncPane : public q9wOpFormPane {
  public:
    q9wSyncPane(q9wView *view, q9wRequest *request, int isFile, int isRemove);
    ~q9wSyncPane() override;

    void HandleError(Error *e) override;
    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;
    void FormAction(StrBuf *out) override;

    int isFile = 0;
    int isRemove = 0;
    int filesListed = 0;

  private:
    void ChoiceRows() override;
    void SyncOptions();

    int shown = 0;
    int ended = 0;
};
