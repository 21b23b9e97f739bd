// The pending changelists of the current client as a list (the Pending
// tab, action 74; action 155 chooses the pending changelist that the job
// "jb" is added to): the default changelist first, then one row per
// record of "changes -s pending" whose client is the current client,
// each linked to its pending-changelist page (in viewer mode to its
// detail page). Descriptions are cut on a character before they are
// escaped.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wpane.h"

class q9wChangesPane : public q9wPane {
  public:
    // The longest description a row shows, in bytes of the server's text.
    static const int kMaxDescription = 4096;

    q9wChangesPane(q9wView *view, q9wRequest *request, int ownClientOnly);

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    int RecordsAreRows() override { return 1; }
    void EndPane() override;
    void ErrorBox(const char *text, int escape) override;

    int ownClientOnly;
    int rowCount = 1;
    const StrPtr *job = nullptr;

  private:
    // The link to a user's page.
    void UserLink(const StrPtr &user, StrBuf &out);
};
