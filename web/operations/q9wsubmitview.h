// q9wSubmitView: the submit page of a pending changelist (action 23): the
// changelist's form in submit mode, with its opened files to pick. With
// the URL's "arg" the numbered changelist; without it the default
// changelist, limited to the files the submit selection posted (a folder,
// with or without its subfolders, or one file). The form posts to action
// 6, which submits.
//
// Only a changelist number (digits) reaches the server from the URL, and
// no posted path or file that begins with "-".
#pragma once

#include "support/strbuf.h"
#include "support/strdict.h"
#include "web/framework/q9wview.h"

class q9wSubmitView : public q9wView {
  public:
    explicit q9wSubmitView(q9wRequest *request);
    ~q9wSubmitView() override;

    void Body() override;
    void MenuPane() override;

  private:
    // The posted selection of the default changelist's files as one
    // argument into out; 0 after an error was shown.
    int PostedFiles(StrBufDict &form, StrBuf &out);
};
