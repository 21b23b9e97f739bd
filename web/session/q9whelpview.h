// q9wHelpView (action 21): a page of the built-in user guide, named by the
// last component of the object path, in the standard page frame with
// the heading and window title "Help". An unknown topic gives the red
// line "Internal help file missing for: " and the topic, escaped. The
// page runs no server command and sets no login cookie.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wview.h"

class q9wHelpView : public q9wView {
  public:
    explicit q9wHelpView(q9wRequest *request);
    ~q9wHelpView() override;

    void Body() override;
    int UpdatePane() override;
    // The menu bar, whose Help leads to the road map.
    void MenuPane() override;

    void LoadPage();
    void SetPageText(const char *text);

    // The HTML of the page body.
    StrBuf pageText;
};
