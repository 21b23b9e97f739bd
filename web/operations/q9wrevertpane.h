// q9wRevertPane: the "Revert:" form of the Action menu (action 42),
// posting to the revert processor (action 90). Two commands fill it: the
// user's pending changelists (own changelists on this client become the
// choice "Restrict to changelist"), then "fstat -P -W" of the folder: one
// check box per opened file, labelled with its path and how it is open.
// On servers that can preview a revert the form has a "Preview Revert"
// button besides "Revert".
#pragma once

#include "web/operations/q9wopformpane.h"

class q9wRevertPane : public q9wOpFormPane {
  public:
    q9wRevertPane(q9wView *view, q9wRequest *request);
    ~q9wRevertPane() override;

    void HandleError(Error *e) override;
    void BeginPane() override;
    void FormAction(StrBuf *out) override;

  private:
    void OpenChangeChoice() override;
    void ChangesDone() override;
    void FileRecord(StrBufDict *record) override;
    void ChoiceRows() override;
    void WriteFormEnd() override;
};
