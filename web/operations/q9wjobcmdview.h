// The save of the job form (action 110): a POST whose body holds "Job".
// A job saved under a new name of the user's choice is first looked for
// ("jobs -e"), so that an existing job is never overwritten by a form of
// another one; then "job -i" saves the form. The result goes into the
// status block of q9wJobCmdPane.
#pragma once

#include "web/framework/q9wview.h"

class q9wJobCmdView : public q9wView {
  public:
    explicit q9wJobCmdView(q9wRequest *request);
    void Body() override;
    void MenuPane() override;
};
