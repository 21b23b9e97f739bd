// q9wPreviewPane: what an operation would do, without doing it. A
// processor whose form's "preview" button was pressed runs its command
// with "-n" into this pane. It shows "Command:" with the command text and
// "Result:" with one item per line (every error in red, not only the
// first), and then a form that posts the same fields again with the
// operation's own button, so that one press carries the operation out.
//
//   86 sync, 89 resolve, 90 revert, 95 integrate, 120 labelsync
//
// The re-post form carries only the fields that operation's form has, each
// HTML-escaped, so the value posted again is exactly the value posted;
// the processor that receives it checks them again as it checks any post.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wrunpane.h"

class q9wPreviewPane : public q9wRunPane {
  public:
    q9wPreviewPane(q9wView *view, q9wRequest *request, const char *commandText);
    ~q9wPreviewPane() override;

    void HandleError(Error *e) override;
    void BeginPane() override;
    void EndPane() override;
    void InfoLine(const char *text, int level) override;
    void ErrorBox(const char *text, int escape) override;
    int IsHiddenField(const char *) override { return 0; }
    int RenderField(const char *, StrBufDict *, int, SpecField *) override { return 0; }
    // The re-post form's target; empty for an action code without one.
    void FormAction(StrBuf *out) override;

    // "Preview " + the operation's name + ":".
    void Title(StrBuf &out);
    // The path the operation works on, for the codes that show one.
    void PathRow();
    // The form that posts the previewed fields again.
    void RepostForm();

    int headerWritten = 0;
    StrBuf commandText;

  private:
    // The URL's "lac" as a number when given, else the request's code.
    int LeadingAction();
};
