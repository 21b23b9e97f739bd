// A label's pages: shown by q9wLabelView (action 16), edited by
// q9wLabelEditView (117), both over "label -o" into q9wLabelPane, whose
// form posts to 119 (the label is saved there). The Action menu also uses
// the pane for a new label (115) and one made from a template (116), lists
// the label's files with q9wLabelFilesPane (118, and 184 as plain text)
// and writes the add/replace form with q9wLabelReplacePane (113, posting
// to 120, where "labelsync" runs).
#pragma once

#include "support/strdict.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wrunpane.h"
#include "web/specs/q9wspecpageview.h"

class q9wLabelPane : public q9wNamedSpecPane {
  public:
    q9wLabelPane(q9wView *view, q9wRequest *request, int edit);

    int IsHiddenField(const char *tag) override;
    int RenderField(const char *tag, StrBufDict *values, int inputSize, SpecField *field) override;
    void FormAction(StrBuf *out) override;

    // The placeholder name of a new label: one no server knows.
    static const char kNewLabelName[];

  private:
    void ViewField(StrBufDict *values);
};

class q9wLabelView : public q9wSpecPageView {
  public:
    explicit q9wLabelView(q9wRequest *request);
    void Body() override;
};

class q9wLabelEditView : public q9wSpecPageView {
  public:
    explicit q9wLabelEditView(q9wRequest *request);
    void Body() override;
};

// The file revisions a label holds ("files @label"), one item per file:
// with links to its history, text and previous revision on 118, as plain
// text on 184.
class q9wLabelFilesPane : public q9wPane {
  public:
    q9wLabelFilesPane(q9wView *view, q9wRequest *request);

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;
    void InfoLine(const char *text, int level) override;
    void ErrorBox(const char *text, int escape) override;

    // Whether a file of this type and action gets the text icon, and a
    // revision the diff icon.
    static bool ShowsText(const char *type, const char *action);
    static bool ShowsDiff(int rev, const char *action);

    int limitNoted = 0;
    // A row's object link and its links' arguments, kept from row to row.
    StrBuf rowObjectLink;
    StrBufDict rowArgs;

  private:
    // The row's icons and links to the file, after its "<dd>".
    void RowLinks(const StrPtr &file, const StrPtr *revText, const StrPtr *typeText,
                  const char *action, int rev, const StrBuf &path, q9wHtml &h);
    void WorkspaceRowLinks(const StrPtr &file, const StrPtr *revText, const StrPtr *typeText,
                           const char *action, int rev, const StrBuf &path, q9wHtml &h);
    // The object link as a link attribute and the rev1 value escaped,
    // kept from row to row; the icons made at the first row.
    StrBuf rowObjectAttribute, rowArgValue;
    StrBuf clearTag, textIcon, diffIcon;
    // out = the address of action ac (with args) on the file's depot path.
    void FileLink(const StrPtr &depotFile, int ac, StrBufDict *args, StrBuf &out);
};

// The form that adds files to a label, removes them or replaces its
// contents; it runs no command.
class q9wLabelReplacePane : public q9wRunPane {
  public:
    q9wLabelReplacePane(q9wView *view, q9wRequest *request);

    void StatRecord(StrBufDict *record) override;
    int IsHiddenField(const char *tag) override;
    int RenderField(const char *tag, StrBufDict *values, int inputSize, SpecField *field) override;
    void FormAction(StrBuf *out) override;
};
