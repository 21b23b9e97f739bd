// q9wLockPane: the "Lock:" form of the Action menu (action 40), posting
// to the lock processor (action 91). Two commands fill it: the user's
// pending changelists ("changes -s pending"; own changelists on this
// client become options of "Lock files in changelist"), then "opened" of
// the folder: one check box per opened file that is not locked yet.
//
// q9wUnlockPane: the same form for unlocking (action 41, posting to 92),
// listing only the files this client has locked.
#pragma once

#include "web/operations/q9wopformpane.h"

class q9wLockPane : public q9wOpFormPane {
  public:
    q9wLockPane(q9wView *view, q9wRequest *request);
    ~q9wLockPane() override;

    void HandleError(Error *e) override;
    void BeginPane() override;
    void ErrorBox(const char *text, int escape) override;
    void FormAction(StrBuf *out) override;

  protected:
    q9wLockPane(q9wView *view, q9wRequest *request, int unlocking);

  private:
    void FileRecord(StrBufDict *record) override;
    void ChoiceRows() override;
    void WriteFormEnd() override;

    int unlocking = 0;
};

class q9wUnlockPane : public q9wLockPane {
  public:
    q9wUnlockPane(q9wView *view, q9wRequest *request) : q9wLockPane(view, request, 1) {}
};
