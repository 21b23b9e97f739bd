// q9wWorkspaceFileView: the bytes of a file of the client's workspace,
// read from this host's disk (action 172: a path relative to the client
// root; 173: a depot path, mapped into the workspace with "fstat -C", or
// an absolute local path). The client root comes from "info". Only a
// file under the root is read (q9wWorkspacePath: resolved component by
// component; through a symbolic link only for a local browser or with
// the security flag L). A path under the root whose symbolic links lead
// out of it is refused as a file that cannot be read (403), one whose
// links lead nowhere as a missing file (404); any other path answers
// "Invalid file path: ".
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wview.h"

class q9wWorkspaceFileView : public q9wView {
  public:
    explicit q9wWorkspaceFileView(q9wRequest *request);
    void Display() override;
    void MenuPane() override;

  private:
    void InvalidPath();
};

// The depot and client file of the first "fstat" record; the texts of
// the errors before it.
class q9wFstatPane : public q9wPane {
  public:
    q9wFstatPane(q9wView *view, q9wRequest *request);
    ~q9wFstatPane() override;

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;
    void ErrorBox(const char *text, int escape) override;

    StrBuf depotFile;
    StrBuf clientFile;
    StrBuf errorText;
    int hasError = 0;
    int recordSeen = 0;
};
