// The RSS 2.0 feed of jobs (action 165): "jobs" with the job list's
// selection (count "mx", filter "ft", order "jasc", the path restriction
// "jfp" and "jin", the described fields "jsf"), one item per job whose
// description lists the job's fields as HTML. The JobView feed of a user
// runs the same pane with its own title, count and filter.
#pragma once

#include "support/spec.h"
#include "support/strbuf.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wview.h"
#include "web/server/q9wstrbuf.h"
#include "web/specs/q9wrssview.h"

class q9wRSSJobsView : public q9wView {
  public:
    explicit q9wRSSJobsView(q9wRequest *request);
    // The arguments of "jobs", then the command into a q9wRSSJobsPane.
    void Body() override;
};

class q9wRSSJobsPane : public q9wPane {
  public:
    // The longest text or bulk value an item shows, in characters.
    static const int kMaxTextChars = 1250;
    // The length of an item title's description, in bytes.
    static const int kTitleBytes = 40;

    q9wRSSJobsPane(q9wView *view, q9wRequest *request);

    // 0 when the field is described in the items, else 1.
    int FieldHidden(const char *tag, int code);

    void BeginPane() override;
    // A job's record is read where the connection keeps it, without a
    // copy (one that holds a form's data goes the pane's usual way).
    void OutputFstatInfo(StrDict *record) override;
    void StatRecord(StrBufDict *record) override;
    // The jobs are the feed's items, which end at its limit.
    int RecordsAreRows() override { return 1; }
    void EndPane() override;
    void HandleError(Error *e) override;
    void ErrorBox(const char *text, int escape) override;
    void InfoLine(const char *text, int level) override;
    void TextOutput(const char *text) override;

    Spec spec;
    int started = 0;
    int specCount = 0;
    StrBuf title;
    StrBuf maxPreset;
    StrBuf filterPreset;

  private:
    // The effective count and filter: the query's (a count only when it
    // is one, see q9wRSSView::FeedCount), else the presets.
    const StrPtr *Count();
    const StrPtr *Filter();
    void JobRecord(StrDict *record);
    void ItemDescription(StrDict *record, StrBuf &out);
    void FieldPiece(const SpecField &field, const StrPtr &value, StrBuf &out);
    // FieldPiece of a field whose name and shown value are printable
    // ASCII, tabs and line ends, written straight in its feed form; false,
    // with out as it was, for any other.
    bool PlainPiece(const SpecField &field, const StrPtr &value, StrBuf &out);
    int ended = 0;
    StrBuf count;
    // The state link of no object that the items' links begin with (made
    // at the first).
    StrBuf itemLink;
    int itemLinkMade = 0;
    // Scratch texts of an item and of a field's piece.
    StrBuf itemText, pieceText;
    StrBuf itemName, itemUser, itemDate, itemDesc, itemShortDesc, itemObject, itemUrl;
    q9wFeedLinks itemLinks;
    q9wStrBuf pieceHtml;
};
