// q9wMenuProcessorView: the page behind the items of the Action menu that
// ask for options before a command runs. For "Open for edit" (action 33
// on a folder, 46 on a file) it runs the user's pending changelists and
// the file listing into the edit form. The other items of the menu are
// not built yet: their page says so, and runs nothing.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wview.h"

class q9wPane;

class q9wMenuProcessorView : public q9wView {
  public:
    q9wMenuProcessorView(q9wRequest *request, int action);
    ~q9wMenuProcessorView() override;

    void Body() override;
    int UpdatePane() override;
    void MenuPane() override;

    // "changes -s pending" into the pane.
    void RunPendingChanges(q9wPane *pane);
    // "fstat" of the file, or of the folder's files ("-P", path "*").
    void RunFstat(q9wPane *pane);

    int actionCode;
    StrBuf title;
    StrBuf message;

  private:
    // The forms of integrate, add, sync and submit, and "Files matching";
    // 0 for other actions.
    int OperationForm();
    // The pending changelists, then (unless the pane stopped) the files.
    void RunForm(q9wPane *pane);
    void AddLogged(const StrPtr &arg);
};
