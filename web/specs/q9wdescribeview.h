// One changelist (actions 10 and 133; 153 with the form that adds jobs,
// 154 that form's post): "describe -s", then "fixes -c" and, for 153,
// "jobspec -o", all into q9wDescribePane, which tells the three outputs
// apart by counting the commands it finished. A pending changelist sends
// the browser on to its own page. The changelist is the object path's
// last component and must be a number.
#pragma once

#include <vector>

#include "support/numberedfields.h"
#include "support/strbuf.h"
#include "support/strdict.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wrowlinks.h"
#include "web/framework/q9wview.h"

class q9wDescribePane : public q9wPane {
  public:
    q9wDescribePane(q9wView *view, q9wRequest *request);

    void BeginPane() override;
    // The describe record (thousands of pairs for a changelist of many
    // files) is read where the connection keeps it, without a copy; the
    // other records (and one that holds a spec) go the pane's usual way.
    void OutputFstatInfo(StrDict *record) override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;
    void InfoLine(const char *text, int level) override;

    void DescribeRecord(StrDict *record);
    void FixRecord(StrBufDict *record);
    void JobSpecRecord(StrBufDict *record);

    int phase = 0;
    int fixesShown = 0;
    int redirected = 0;
    StrBuf change;
    StrBuf changeUser;
    // The arguments of a file line's links, kept from line to line.
    StrBufDict lineArgs;

    // A file line's fields (null: none), read from the record's numbered
    // fields in one pass: depotFile, action, rev and type.
    struct FileFields {
        const StrPtr *file, *action, *rev, *type;
    };

  private:
    // The record's file lines: depotFile, action, rev and type of each
    // number, from 0 up to the first without a depotFile.
    NumberedFields files;
    void FileLine(const FileFields &fields, q9wHtml &h);
    // A line's links outside the workspace view: the text icon's, the diff
    // icon's and the history's, made at the first line with markers where
    // a line's object link, revisions and path go.
    bool lineMarkupMade = false;
    q9wMarkedText textMarkup, diffMarkup, historyMarkup;
    void MakeLineMarkup();
    StrBuf objectText, pathText;
    // A line's object, its link form and its revisions, kept from line to
    // line.
    StrBuf lineObject, lineObjectLink, lineRev, linePrevRev;
    // The file lines go out in pieces of about this many bytes.
    static const int kLinesBytes = 16 * 1024;
    void Close(q9wHtml &h);
};

// The lines of "fix", each followed by a line break.
class q9wFixedPane : public q9wPane {
  public:
    q9wFixedPane(q9wView *view, q9wRequest *request);
    void BeginPane() override {}
    void StatRecord(StrBufDict *) override {}
    void EndPane() override {}
    void InfoLine(const char *text, int level) override;
};

class q9wDescribeView : public q9wView {
  public:
    explicit q9wDescribeView(q9wRequest *request);
    void Body() override;
    void MenuPane() override;
    // The posted jobs of 154, fixed with the changelist.
    void FixJobs();
};
