// The processor views: each takes the post of one operation form, builds
// the command line flag by flag, runs the command and shows its result
// in a status pane. They differ only in their command, their flags, their
// redisplay target and their titles, which a table holds.
//
//   add 85, sync 86, edit 87, delete 88, revert 90, lock 91, unlock 92,
//   reopen with a filetype 96, labelsync 120.
//
// The symlink filetype is refused to a remote browser unless the server's
// security flags allow links. A page of the add form never redirects.
#pragma once

#include "web/framework/q9wrunview.h"
#include "web/server/actioncodes.h"

struct q9wProcessorKind;

class q9wProcessorView : public q9wRunView {
  public:
    q9wProcessorView(q9wRequest *request, int action);
    ~q9wProcessorView() override;
    void Body() override;

    // The row of the table for an action code; null for others.
    static const q9wProcessorKind *KindOf(int action);

  protected:
    // The flags before the files; 0 after an error was shown.
    int AddOptions();
    // The server's protocol level ("server2"), learnt with "info" once.
    int ServerLevel();

    const q9wProcessorKind *kind;
};

#define Q9W_PROCESSOR(Name, Code)                                                                  \
    class Name : public q9wProcessorView {                                                         \
      public:                                                                                      \
        explicit Name(q9wRequest *request) : q9wProcessorView(request, Code) {}                    \
    }

Q9W_PROCESSOR(q9wAddProcessorView, Ac::RunOpenForAdd);
Q9W_PROCESSOR(q9wSyncProcessorView, Ac::RunSync);
Q9W_PROCESSOR(q9wEditProcessorView, Ac::RunOpenForEdit);
Q9W_PROCESSOR(q9wDeleteProcessorView, Ac::RunOpenForDelete);
Q9W_PROCESSOR(q9wRevertProcessorView, Ac::RunRevert);
Q9W_PROCESSOR(q9wLockProcessorView, Ac::RunLock);
Q9W_PROCESSOR(q9wUnlockProcessorView, Ac::RunUnlock);
Q9W_PROCESSOR(q9wFTProcessorView, Ac::RunChangeFiletype);
Q9W_PROCESSOR(q9wLabSyncProcView, Ac::RunAddReplaceFiles);

#undef Q9W_PROCESSOR
