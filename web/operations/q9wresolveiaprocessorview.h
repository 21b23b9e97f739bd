// The in-browser three-way resolve of one text file, in two requests.
//
// First request (the resolve view): "resolve" runs into q9wResolveIAPane,
// which shows the merge (counts of changed chunks, a recommended action,
// the merged text in an editable box, the Key: the MD5 of the merge
// result) and answers the merge with "skip", so nothing changes yet. The
// page and its form are in UTF-8 (q9wEditText: how the text is shown).
//
// Second request (action 179): q9wResolveIAProcessorView reads the posted
// fields, reruns the resolve into q9wResolveIAProcessorPane, which checks
// that the new merge result is still the one the page showed (its digest
// equals the Key) and answers with the user's choice: yours (5), theirs
// (4), or the posted text written into the result in the result's own
// bytes, line ends and character set (2 when it is unchanged, 3 when
// edited). A stale Key writes nothing. The rerun holds the lock of the
// workspace file's folder (FolderLock, as the editor's save and the
// upload do) from before the server reads the file for the merge until
// the merge's result has taken its place: of two posts of one page, the
// second finds the merge changed or gone. The view writes no page: the
// dispatch shows its failure, or the file page, whose end pane
// (q9wResolveIAendPane) tells the outcome.
#pragma once

#include "support/strbuf.h"
#include "support/strdict.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wrunpane.h"
#include "web/framework/q9wview.h"

class ClientMerge;
class FolderLock;

// The page of the first request.
class q9wResolveIAPane : public q9wRunPane {
  public:
    q9wResolveIAPane(q9wView *view, q9wRequest *request);
    ~q9wResolveIAPane() override;

    MergeChoice Resolve(ClientMerge *m, Error *e) override;
    void BeginPane() override;
    void EndPane() override;
    void InfoLine(const char *text, int level) override;
    void FormAction(StrBuf *out) override;
    int IsHiddenField(const char *) override { return 0; }
    int RenderField(const char *, StrBufDict *, int, SpecField *) override { return 0; }

    StrBuf file;
    StrBuf whitespaceFlag;
    int force = 0;
    int mark = 0;
    int pageWritten = 0;
    StrBuf mergeFrom;

  private:
    void WritePage(ClientMerge *m, const StrBuf &key, const StrBuf &merged);
    void TheirLink(q9wHtml &h);
};

// The fields of the second request's post.
struct q9wResolvePost {
    int choice = 0; // 5 yours, 4 theirs, 0 the posted text
    StrBuf key;
    StrBuf editText; // CR LF made LF
    int hasMarkers = 0;
    int conflictsOK = 0;
    int force = 0;
    int mark = 0;
    StrBuf whitespaceFlag; // "-dw", "-db" or empty

    // Reads body; null when it is usable, else the message. A post whose
    // edited text no field follows is refused.
    const char *Parse(const char *body);
    // The text holds the three conflict markers in their order.
    static int HasMarkers(const StrPtr &text);
};

// The second request's receiver: answers the rerun's first merge.
class q9wResolveIAProcessorPane : public q9wPane {
  public:
    q9wResolveIAProcessorPane(q9wView *view, q9wRequest *request, const q9wResolvePost &post);
    ~q9wResolveIAProcessorPane() override;

    MergeChoice Resolve(ClientMerge *m, Error *e) override;
    void BeginPane() override {}
    void EndPane() override {}
    void InfoLine(const char *, int) override {}
    void ErrorBox(const char *text, int escape) override;

    int status;
    int answered = 0;
    StrBuf message;

  private:
    // The Key check and the write; the message, or null.
    const char *WriteMerged(ClientMerge *m, int write);
    const q9wResolvePost &post;
    // A refusal of the edited text that names what the file cannot hold.
    StrBuf refusal;
};

class q9wResolveIAProcessorView : public q9wView {
  public:
    explicit q9wResolveIAProcessorView(q9wRequest *request);
    ~q9wResolveIAProcessorView() override;

    void Display() override;

    // What the dispatch reads: the failure as HTML (null on success: the
    // system's own texts as they stand, a server's text escaped) and the
    // MergeStatus the rerun ended with.
    const char *FailureHtml() const { return failed ? failureHtml.Text() : nullptr; }
    int ResultCode() const { return mergeStatus; }
    // The error page of a failed resolve of the request's file: why is
    // markup.
    static void ShowFailure(q9wRequest *request, const StrPtr &why);

    int mergeStatus = 0;

  private:
    // 0 after the client rules refused (the message is set).
    int ClientAllowed();
    // Takes the lock of the request's workspace file ("fstat" finds it);
    // 0 when it cannot be taken (the message is set).
    int LockWorkspaceFile(FolderLock &lock);
    // A failure text, escaped; FailMarkup: the system's own markup.
    void Fail(const char *text);
    void FailMarkup(const char *html);

    int failed = 0;
    StrBuf failureHtml;
};

// The outcome on the file page after the second request.
class q9wResolveIAendPane : public q9wPane {
  public:
    q9wResolveIAendPane(q9wView *view, q9wRequest *request, int mergeStatus);
    ~q9wResolveIAendPane() override;

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;

    // The result text of a MergeStatus.
    static const char *ResultText(int mergeStatus);

    int mergeStatus;
};
