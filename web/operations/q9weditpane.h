// q9wEditPane: the "Open for Edit:" form of the Action menu, posting to
// the edit processor (action 87). It is filled by two commands: the
// user's pending changelists ("changes -s pending": own changelists on
// this client become the changelist choice), then the file listing
// ("fstat"): in a folder one check box per file that is not open yet and
// not deleted at head, for a single file the filetype chooser framed
// with its current type and the file as a hidden field.
//
// q9wDeletePane: the "Open for Delete:" form (posting to action 88), the
// same form without the filetype choice and without status texts.
#pragma once

#include "web/operations/q9wopformpane.h"

class q9wEditPane : public q9wOpFormPane {
  public:
    q9wEditPane(q9wView *view, q9wRequest *request, int isFile);
    ~q9wEditPane() override;

    void HandleError(Error *e) override;
    void BeginPane() override;
    void FormAction(StrBuf *out) override;
    // "#have/head type" when the record has a head revision and type.
    static void StatusText(StrBufDict *record, StrBuf &out);

  protected:
    q9wEditPane(q9wView *view, q9wRequest *request, int isFile, int isDelete);

  private:
    void OpenChangeChoice() override;
    void ChangesDone() override;
    void FileRecord(StrBufDict *record) override;
    void ChoiceRows() override;
    void WriteFormEnd() override;

    int isFile = 0;
    int isDelete = 0;
};

class q9wDeletePane : public q9wEditPane {
  public:
    q9wDeletePane(q9wView *view, q9wRequest *request, int isFile)
        : q9wEditPane(view, request, isFile, 1)
    {
    }
};
