// q9wDiff2DirsView: the folder comparison (action 209), which the
// two-file selection form's post leads to for two folders. It runs
// "diff2 -q" of the two folders (the query's "fil1" and "fil2", else the
// page's path, each at "#" rev1/rev2 or "@" sr1/sr2) into a
// q9wDiff2DirsPane. The diff letters of the state's "dw" pass only from
// the allow list; a path or revision from the URL that fails its check
// gives "Requested URL is invalid in this context." and runs nothing.
#pragma once

#include "web/framework/q9wview.h"

class q9wDiff2DirsView : public q9wView {
  public:
    explicit q9wDiff2DirsView(q9wRequest *request);
    void Body() override;
};
