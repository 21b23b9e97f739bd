// The submitted changelists (actions 43 under the current path, 69 of one
// file, 156 as a chooser for adding the job "jb"): "changes -s submitted
// -l" with the URL's filters into q9wSubmittedChangesPane, which writes the
// collapsible "Changelist Filter" form (posting to 93, or 158 on the
// chooser) and one row per changelist. The page head links the changes
// feed over the same selection; the recent-activity bar is drawn over the
// listed path.
#pragma once

#include <memory>

#include "support/strbuf.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wrowlinks.h"
#include "web/framework/q9wview.h"
#include "web/specs/q9wspeclistpane.h"

class q9wStateLinks;

class q9wSubmittedChangesPane : public q9wPane {
  public:
    q9wSubmittedChangesPane(q9wView *view, q9wRequest *request, int isFile);
    ~q9wSubmittedChangesPane() override;

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    int RecordsAreRows() override { return 1; }
    void EndPane() override;
    void ErrorBox(const char *text, int escape) override;

    void MakeTitle();
    void WriteFilter();
    // The filter's description, as text.
    void FilterNote(StrBuf &out);

    int isFile;
    StrBuf title;
    int rowCount = 0;
    int menuCount = 0;

  private:
    // The range text of the form: the date range first.
    void RangeText(StrBuf &out);
    // The menu arrows of the user's own changelists and of others', their
    // runs made at the first row of each.
    q9wMenuScript ownArrow, otherArrow;
    bool ownArrowMade = false, otherArrowMade = false;
    // The page's state read once for the rows' links.
    std::unique_ptr<q9wStateLinks> links;
    // The state object every row's link starts with, and the links.
    StrBuf linkBase;
    q9wRowLinks rowLinks;
    // The rows' dates.
    q9wListDate dates;
};

class q9wChangesProcessorView : public q9wView {
  public:
    explicit q9wChangesProcessorView(q9wRequest *request);

    void HeadExtras(q9wHtml &head) override;
    void Body() override;
    int UpdatePane() override;
    void MenuPane() override;

    int fileFlag;
    int serverFilters = 0;

  private:
    void LearnServerLevel();
    // The listed path with its pattern part.
    void PathText(StrBuf &out);
};
