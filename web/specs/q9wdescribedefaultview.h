// The default changelist of one client (action 181): it has no number
// and the server cannot describe it, so "opened -C client -c default"
// lists it into q9wDescribeDefaultPane, which shows the files that one
// user (arg "user@client", else the connection's user for arg "client")
// opened there, each linked to its history in the depot view. The
// command's errors and warnings (nothing opened, no such client) show
// nothing: the page stays empty. A list cut at the page's content limit
// ends with the limit's warning.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wview.h"

class q9wDescribeDefaultPane : public q9wPane {
  public:
    q9wDescribeDefaultPane(q9wView *view, q9wRequest *request);

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    // The files are rows: past the limit's warning they are dropped
    // unread.
    int RecordsAreRows() override { return 1; }
    void EndPane() override;
    void ErrorBox(const char *text, int escape) override;

    StrBuf user;
    int headerShown = 0;

  private:
    // The page-limit warning is being written: the one box shown.
    int limitWarning = 0;
};

class q9wDescribeDefaultView : public q9wView {
  public:
    explicit q9wDescribeDefaultView(q9wRequest *request);
    void Body() override;
    void MenuPane() override;
};
