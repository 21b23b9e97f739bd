// The comparison of any two files or folders.
//
// q9wDiff2FilesPane writes the form "Diff2Files" (action 205 on a file,
// 208 on a folder): two paths and, for each, which revision to take (the
// head, the workspace's, a number, a changelist, a label or a date). It
// posts to action 206, whose redirect leads to the two-file diff (207) or
// to the folder comparison (209). It runs no command:
//
//     q9wDiff2FilesPane form(view, request);
//     form.BeginPane();
//     form.WriteForm();
//     form.EndPane();
//
// q9wDiff2DirsPane writes the folder comparison: the page runs
// "diff2 -q" of the two folders into it; each record (a pair of files
// that differ) becomes a row with its status, links to both files and,
// for a change of content, to their two-file diff; a totals line ends it.
//
// Every path, revision, type and status from the URL or the server is
// escaped for its place; every table the panes open they close, also
// after the page-content limit stopped the rows.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wrunpane.h"

class q9wHtml;

class q9wDiff2DirsPane : public q9wPane {
  public:
    q9wDiff2DirsPane(q9wView *view, q9wRequest *request);
    ~q9wDiff2DirsPane() override;

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void TextOutput(const char *text) override;
    void EndPane() override;
    void InfoLine(const char *text, int level) override;
    void ErrorBox(const char *text, int escape) override;

    // The totals line's text (the sum and the counts of each kind).
    void TotalsText(StrBuf &out) const;

    int started = 0;
    int changedCount = 0;
    int deletedCount = 0;
    int addedCount = 0;
    int typeOnlyCount = 0;
    int otherCount = 0;
    StrBuf folder1Label;
    StrBuf folder2Label;

  private:
    void FileCell(q9wHtml &h, StrBufDict *record, const char *fileField, const char *revField,
                  const char *typeField, const char *otherType, const char *cls);
    void Label(q9wHtml &h, const char *fil, const char *dir, const char *rev, const char *sr,
               StrBuf &label);
    int headerWritten = 0;
};

class q9wDiff2FilesPane : public q9wRunPane {
  public:
    q9wDiff2FilesPane(q9wView *view, q9wRequest *request);

    void HandleError(Error *e) override;
    void BeginPane() override;
    void EndPane() override;
    int IsHiddenField(const char *tag) override;
    int RenderField(const char *tag, StrBufDict *values, int inputSize, SpecField *field) override;
    void FormAction(StrBuf *out) override;
    virtual void WriteForm();

  private:
    void Column(int side, int folders);
};
