// q9wFileBrowserPane: the status block at the top of a file page. The
// page runs one "fstat" of the file into it; the pane writes the title
// rows, the path as a breadcrumb, the hideable details (type, depot,
// client and workspace places, size, have and head revisions) and the
// status line (opened, locked, needs sync or resolve, opened or locked by
// others). While it does so it keeps what the page needs next: whether
// the text may be shown, whether the file is opened for edit or add,
// whether it is in the depot, its head revision and change, its local
// path.
//
//     q9wFileBrowserPane pane(view, request, clientRoot);
//     request->AddArg(path);
//     request->CommandRunner("fstat", 0, nullptr, &pane);
//     request->EndCommand();
//     if (pane.stopped)
//         return; // "no such file": the path-not-found block is written
//
// A missing file or a workspace path outside the workspace becomes the
// path-not-found block; every other server error is shown in the block,
// whatever its level. A second "fstat" on the same request only caches
// thumbnails. Every record field and URL value is HTML-escaped.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wpane.h"

class q9wFileBrowserPane : public q9wPane {
  public:
    q9wFileBrowserPane(q9wView *view, q9wRequest *request, const StrBuf &clientRoot);

    void HandleError(Error *e) override;
    // Nothing: the first record or the first error writes the title.
    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;
    void ErrorBox(const char *text, int escape) override;

    // The title rows, once; mask is the file-menu mask without a record.
    void WriteTitle(StrBufDict *record, int mask);
    // The path row, once; the breadcrumb's result (1 when the path could
    // be shown, 0 otherwise).
    int WritePathRow(const char *revSpec, const char *revision, int withToggle);
    void OpenDetails(int hideable);
    void CloseDetails();
    // The link that opens the workspace file; 1 when written.
    int WriteWorkspaceLink(const char *localPath);
    void WorkspacePathProblem();
    int IsOtherUser(const char *name);

    // The file's text may be shown.
    int viewable = 1;
    // Records in which the file is opened for "edit" or "add".
    int editOpenCount = 0;
    int pathRowWritten = 0;
    int titleWritten = 0;
    int inDepot = 0;
    int detailsOpen = 0;
    int hasHeadType = 0;
    int detailsHideable = 0;
    StrBuf headRevText;
    StrBuf headChangeText;
    StrBuf localPath;
    StrBuf clientRoot;

    // What the request keeps of the status record for the later panes of
    // the page (the revision history marks the head and have revisions).
    int statusSeen = 0;
    int64_t headRevNumber = 0;
    int64_t haveRevNumber = 0;
    int thumbDigestSeen = 0;
    // The open action of a file with no revision in the depot (opened
    // for add or as a branch target), else empty.
    StrBuf openedOnly;

  private:
    // The facts of one record that the details and the status line use.
    struct Facts;
    void ReadFacts(StrBufDict *record, Facts &f);
    void WriteDetails(StrBufDict *record, Facts &f);
    void WriteStatusLine(StrBufDict *record, Facts &f);
    void WriteOpened(StrBufDict *record, Facts &f, StrBuf &out);
    void WriteOthers(StrBufDict *record, Facts &f, StrBuf &out);
    // A label cell and a value cell (the value is markup the caller made).
    void Cell(StrBuf &out, const char *label, const char *valueHtml);
    void WorkspaceCell(StrBuf &out, const char *path);
    // "#" and the revision, linked to the revision's text (object: the
    // state path of the raw-content page).
    void RevisionLink(StrBuf &out, const StrBuf &object, const char *title, const char *revision);
    void NotFound();
    // The revision specifier of the page ("sr", or "sr2" for the annotate
    // codes).
    const StrPtr *RevSpec();
    const StrPtr *Query(const char *name);
    void Escape(StrBuf &out, const char *text);
};
