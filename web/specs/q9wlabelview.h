// A label's pages: shown by q9wLabelView (action 16), edited by
// q9wLabelEditView (117), both over "label -o" into q9wLabelPane, whose
// form posts to 119 (the label is saved there). The Action menu also uses
// the pane for a new label (115) and one made from a template (116), lists
// the label's files with q9wLabelFilesPane (118, and 184 as plain text)
// and writes the add/replace form with q9wLabelReplacePane (113, posting
// to 120, where "labelsync" runs).
#pragma once

#include "support/recordpairs.h"
#include "support/strdict.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wrowlinks.h"
#include "web/framework/q9wrunpane.h"
#include "web/server/q9wstrbuf.h"
#include "web/specs/q9wspecpageview.h"

class q9wLabelPane : public q9wNamedSpecPane {
  public:
    q9wLabelPane(q9wView *view, q9wRequest *request, int edit);

    int IsHiddenField(const char *tag) override;
    int RenderField(const char *tag, StrBufDict *values, int inputSize, SpecField *field) override;
    void FormAction(StrBuf *out) override;
    // The view's choice, the folder it offers, the lock box.
    void PostedControls(StrBufDict *values, Web822FormSize &form) override;

    // The placeholder name of a new label: one no server knows, never
    // shown (the form of a new label has no name yet).
    static const char kNewLabelName[];

  private:
    void ViewField(StrBufDict *values);
    // The form is for a label not made yet (new, or from a template).
    bool IsNewLabel() const;
    // The view offers the current folder (a new label outside the
    // workspace view): the folder with "..." as the page writes it.
    bool OffersFolder(StrBuf *folder) const;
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
    // A file's record is read where the connection keeps it, without a
    // copy (a spec record goes the pane's usual way).
    void OutputFstatInfo(StrDict *record) override;
    void StatRecord(StrBufDict *record) override;
    // Past the limit the pane has written its link to the text list.
    int RecordsAreRows() override { return 1; }
    void EndPane() override;
    void InfoLine(const char *text, int level) override;
    void ErrorBox(const char *text, int escape) override;

    // Whether a file of this type and action gets the text icon, and a
    // revision the diff icon.
    static bool ShowsText(const char *type, const char *action);
    static bool ShowsDiff(int64_t rev, const char *action);

    int limitNoted = 0;
    // A row's object link and its links' arguments, kept from row to row.
    StrBuf rowObjectLink;
    StrBufDict rowArgs;

  private:
    // The fields a row reads, and "specdef", which marks a spec record.
    enum { kDepotFile, kRev, kAction, kType, kSpecdef };
    RecordPairs rowFields;
    bool rowFieldsNamed = false;
    // The row of a file's record (nothing without a depot file).
    void FileRow(const StrPtr *file, const StrPtr *revText, const StrPtr *actionText,
                 const StrPtr *typeText);
    // A row's markup, kept from row to row.
    q9wHtml rowHtml{1};
    // The blank icon of a row, made once.
    StrBuf clearTag;
    // A row's path and revision escaped, its object, the object link as
    // an attribute and the revision before, kept from row to row.
    q9wStrBuf rowPath, rowRevision;
    StrBuf rowKept, rowObjectText, rowBefore;
    // A row's links for a plain revision outside the workspace view: the
    // text icon's, the diff icon's and the history's, made at the first row.
    bool rowLinksMade = false;
    q9wMarkedText textLink, diffLink, historyLink;
    void MakeRowLinks();
    // Writes the row of a revision of digits outside the workspace view.
    void PlainRow(q9wHtml &h, const StrPtr &path, const StrPtr &revText, int rev,
                  bool text, bool diff);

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
