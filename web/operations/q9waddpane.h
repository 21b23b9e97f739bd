// q9wAddPane: the "Open for Add:" form, posting to the add processor
// (action 85). Single file (the Action menu's "Open for add"): the
// pending changelists, then "fstat" of the file; the file can be added
// when the server does not know it or its head revision is a deletion.
// Folder (after the add-select form): the files that "fstat" reports
// unknown, or deleted at head, each a check box.
//
// q9wAddSelectPane: the first page of a folder add (form "ADDSELECT",
// posting to action 101): "where" on the folder gives the workspace
// folder to scan for new files; the user may instead type file names
// relative to it.
#pragma once

#include <string>
#include <vector>

#include "support/strbuf.h"
#include "web/operations/q9wopformpane.h"

class q9wAddPane : public q9wOpFormPane {
  public:
    q9wAddPane(q9wView *view, q9wRequest *request, int isFile, int uncheck);
    ~q9wAddPane() override;

    void HandleError(Error *e) override;
    void BeginPane() override;
    void EndPane() override;
    void FormAction(StrBuf *out) override;

    // Closes the form when no file listing can run.
    void CloseForm();

    int isFile = 0;
    // Workspace files that no argument could name (q9wRunView::Unnamable):
    // each gets a row that says why it is not offered.
    std::vector<std::string> unnamable;
    int addable = 0;
    int existing = 0;

  private:
    void OpenChangeChoice() override;
    void ChangesDone() override;
    void FileRecord(StrBufDict *record) override;
    void WriteFormEnd() override;
    void AddableRow(const char *path);
    void UnnamableRows();
    // The boxes of a listing with no file to add, or with files that exist.
    void ReportNothingAdded();
};

class q9wAddSelectPane : public q9wSpecPane {
  public:
    q9wAddSelectPane(q9wView *view, q9wRequest *request);
    ~q9wAddSelectPane() override;

    void HandleError(Error *e) override;
    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;
    void InfoLine(const char *text, int level) override;
    void ErrorBox(const char *text, int escape) override;
    void FormAction(StrBuf *out) override;
    int IsHiddenField(const char *) override { return 0; }
    int RenderField(const char *, StrBufDict *, int, SpecField *) override { return 0; }

    int mappings = 0;
    StrBuf localPath;

  private:
    int formBegun = 0;
    int ended = 0;
};
