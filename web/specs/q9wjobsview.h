// The job list (action 107): "jobs" with the list's selection (count
// "mx", jobview "ft", order "jasc", the path restriction "jfp" and "jin")
// into q9wJobsPane, whose columns are the fields of the server's job
// spec that the user chose ("jsf", by default the fields with
// codes up to 105). With "pcl" (a pending changelist, "new" the default
// one) or "sr" (a submitted one) the list chooses a job for that
// changelist. The filter form posts to 109, the visible-fields menu links
// to 210; the relocation turns both into a new address of this page.
#pragma once

#include <memory>
#include <vector>

#include "support/recordpairs.h"
#include "support/spec.h"
#include "support/strbuf.h"
#include "support/strdict.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wrowlinks.h"
#include "web/framework/q9wview.h"
#include "web/specs/q9wspeclistpane.h"

class q9wStateLinks;
class q9wStrBuf;

class q9wJobsPane : public q9wPane {
  public:
    // Text and bulk values longer than this many bytes are cut.
    static const int kCellChars = 50;

    q9wJobsPane(q9wView *view, q9wRequest *request);
    ~q9wJobsPane() override;

    void BeginPane() override;
    // A job's record is read where the connection keeps it, without a
    // copy (one that holds a form's data goes the pane's usual way).
    void OutputFstatInfo(StrDict *record) override;
    void StatRecord(StrBufDict *record) override;
    int RecordsAreRows() override { return 1; }
    void EndPane() override;

    // The address of the jobs feed over the same selection.
    void FeedUrl(q9wStrBuf &out);
    bool IsFieldHidden(const char *name, int code);
    // The filter's description as text (empty at the defaults).
    void FilterNote(StrBuf &out);
    // The filter block, which opens the filter form.
    void WriteFilter();
    void WriteFieldChooser(q9wHtml &h);

    Spec fields;
    int listStarted = 0;
    int recordsSeen = 0;
    int specCount = 0;
    int rowCount = 0;
    int menuCount = 0;

  private:
    void StartList();
    void ColumnMenu(q9wHtml &h);
    // Whether a record's row is written: notes the spec definition the
    // record brings; starts the list at the first row.
    bool RowWanted(const StrPtr *specdef);
    // A row of the values of the shown fields, in their order.
    void Row(const StrPtr *const *values);
    void NameCell(const StrPtr &value, q9wHtml &h);
    void ValueText(const SpecField &f, const StrPtr &value, StrBuf &out);
    // Script may be written into the list (X holds no "j", no "thx").
    bool ScriptList() const;
    bool FilterShown() const;
    int filterWritten = 0;
    // The page's state read once for the rows' links.
    std::unique_ptr<q9wStateLinks> links;
    // A name cell's link object, address and arguments, kept from row to row.
    StrBuf linkObject, linkUrl;
    StrBufDict linkArgs;
    // What every row writes the same, made at the first row: the shown
    // fields, the spacers' tags, the state object of the name's link.
    void MakeRowParts();
    bool rowPartsMade = false;
    std::vector<int> shownFields;
    StrBuf blankTag, gapTag, rowGapTag, linkBase;
    // A row's start and its end (with the spacer row), plain and alternate.
    StrBuf rowStart[2], rowEnd[2];
    // The row's menu arrow.
    q9wMenuScript rowMenu;
    // A row's markup and a text value's cut copy, kept from row to row.
    q9wHtml rowHtml;
    StrBuf rowCut;
    // The list's job chooser arguments and whether rows get a menu.
    const StrPtr *chooserPcl = nullptr, *chooserSr = nullptr;
    bool rowMenus = false;
    // A row's job name without its quotes, kept from row to row.
    StrBuf rowName;
    // A record's "data", "specdef" and shown fields' values, found in one
    // pass (the shown fields named at the first row), and the values of a
    // row, kept from row to row.
    RecordPairs recordPairs;
    bool shownPairsNamed = false;
    std::vector<const char *> pairNames;
    std::vector<const StrPtr *> rowValues;
    void NamePairs();
    q9wRowLinks rowLinks;
};

class q9wJobsView : public q9wView {
  public:
    explicit q9wJobsView(q9wRequest *request);
    void HeadExtras(q9wHtml &head) override;
    void Body() override;
    void MenuPane() override;
};
