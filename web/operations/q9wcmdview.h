// q9wCmdView: runs one named server command and shows its result in the
// status pane (q9wCmdPane).
//
// Two kinds of request come here:
//   - URL actions (sync, lock, unlock, revert, edit, delete, add, info):
//     the command runs on the object path ("..." added in a folder), then
//     the URL's "arg";
//   - spec saves (action codes 5 and 6 "change", 7 "client", 8 "user",
//     119 "label", 125 "branch"): the posted form goes to the server as
//     the command's "-i" input.
// The pending-changelist form (action code 6) names the pressed button in
// "formActions"; only the buttons of that form are carried out (delete,
// reopen, revert, redisplay, addjobfix, submit and the save itself), any
// other posted action is refused and nothing runs.
//
// Nothing the browser sends becomes a flag: the URL's "fl" is taken only
// where a link of this program sends it (revert's "-a"), and every
// argument taken from the URL or the post must not begin with "-".
//
// A remote browser's client save (action code 7) keeps the client's name,
// Owner, Root and AltRoots as the server holds them, unless the security
// letter E allows changing them; with a root prefix (-r) the Root and
// every AltRoot must lie under it (whole path components). The values
// checked are those the save will send, read back from the spec text the
// form turns into. A remote browser creates a client only under the
// security letter D.
//
// q9wCmdProcessorView: the same file actions while the request captures
// its output, so that the file page shows the result under its status
// block; other action codes go to the Action menu's view.
#pragma once

#include <string>
#include <vector>

#include "support/strbuf.h"
#include "web/framework/q9wrunview.h"

class q9wCmdView : public q9wRunView {
  public:
    q9wCmdView(q9wRequest *request, const char *command);
    ~q9wCmdView() override;

    void Body() override;

    // The buttons of the pending-changelist form that may be carried out.
    static bool PendingActionAllowed(const StrPtr &action);
    // The URL flags a command takes (the links of this program send no
    // others).
    static bool UrlFlagAllowed(const StrPtr &command, const StrPtr &flag);

    StrBuf command;
    std::vector<std::string> flags;
    int flagCount = 0;
    StrBuf arg;
    int specInput = 0;
    int hasPost = 0;
    int addPostedFiles = 0;
    int replaceField = 0;
    StrBuf replaceName;
    StrBuf replaceValue;
    // Why the request is refused before anything runs (shown by Body).
    StrBuf refusal;
    // The command comes from a button of the pending-changelist form: it
    // works on the files the form names, not on the object path.
    int pendingCommand = 0;

  private:
    void ReadPendingForm();
    void ReadLabelViewOption();
    void FollowClientRoot();
    void AddUserFlag();
    // The submit options of the pending form, by the server's level.
    void AddSubmitFlags();
    // 0 after the refusal of a remote client save was shown.
    int RemoteClientSaveAllowed();
    void ShowCorruptSpec();
    // A changelist number (not "default").
    static int ChangeNumber(const StrPtr &value);
    // Refuses the request for its changelist value (the first refusal
    // stands).
    void InvalidChange(const StrPtr *value);
    void SpecCommandArgs();
    // 0 after an argument was refused.
    int CommandArgs();
    // The window title.
    void Title();
};

class q9wCmdProcessorView : public q9wView {
  public:
    q9wCmdProcessorView(q9wRequest *request, int action);
    ~q9wCmdProcessorView() override;

    // Writes no page: the result stays in the request's capture.
    void Display() override;
    void MenuPane() override;

    // The command of a file action; null for the others.
    static const char *CommandOf(int action);

    int actionCode;
};
