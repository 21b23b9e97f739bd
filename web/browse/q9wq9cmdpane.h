// q9wQ9CmdPane: the raw-command bar of a page, a form that posts a server
// command typed by the user (field "q9", button "q9go", output style
// "tagged": "text", "tagged" or "xml") to action 163, whose relocation
// turns it into a command URL. The page frame shows it when the state
// argument "rc" is "s".
//
//     q9wQ9CmdPane(view, request).ShowBar();
#pragma once

#include "support/strbuf.h"

class q9wRequest;
class q9wView;

class q9wQ9CmdPane {
  public:
    q9wQ9CmdPane(q9wView *view, q9wRequest *request);
    q9wQ9CmdPane(const q9wQ9CmdPane &) = delete;
    q9wQ9CmdPane &operator=(const q9wQ9CmdPane &) = delete;
    virtual ~q9wQ9CmdPane();

    // Writes the bar when the page sections hold the toolbar (bit 16).
    virtual void ShowBar();
    // The form's target: the page's leaf with action 163.
    virtual void FormAction(StrBuf &out);

  private:
    q9wRequest *request;
};
