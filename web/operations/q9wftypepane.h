// q9wFTypePane: the "Change Filetype:" form of the Action menu (action 36
// for a folder's opened files, 48 for one file), posting to the reopen
// processor (action 96). One command fills it: "fstat -W -P" of the
// folder (the files this client has open), or "fstat" of the file. The
// filetype chooser starts at "text" for a folder and at the file's type
// for a single file; each file row shows its revisions, head type and,
// when it differs, the type it is opened as.
#pragma once

#include "web/operations/q9wopformpane.h"

class q9wFTypePane : public q9wOpFormPane {
  public:
    q9wFTypePane(q9wView *view, q9wRequest *request, int isFile);
    ~q9wFTypePane() override;

    void HandleError(Error *e) override;
    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;
    void FormAction(StrBuf *out) override;

    // The status text of a file row: "#have/head headType", then
    // ", opened as type" when that differs; "opened as type" alone
    // without a head revision.
    static void TypeStatus(StrBufDict *record, StrBuf &out);

  private:
    void ChoiceRows() override;

    int isFile = 0;
    int fileError = 0;
};
