// q9wAddSelectView: takes the post of the add-select form (action 101,
// "Continue") and shows the "Open for Add" form filled with the new files
// of the workspace folder (scanned, or named by the user), with the
// user's pending changelists to choose from. The scan reads only
// directories inside the client's root.
#pragma once

#include "web/framework/q9wrunview.h"

class q9wAddSelectView : public q9wRunView {
  public:
    explicit q9wAddSelectView(q9wRequest *request);
    ~q9wAddSelectView() override;

    void Body() override;
    void MenuPane() override;
};
