// q9wPane: the base of every page fragment that renders the output of a
// server command. A view runs a command through the request with a pane
// as the receiver; the client library calls the pane's callbacks as the
// server's messages arrive, and the pane turns each into one of its
// rendering operations (BeginPane, StatRecord, TextOutput, BinaryOutput,
// InfoLine, ErrorBox, WarningText, EndPane), which the page panes
// override to write HTML.
//
//     MyPane pane(view, request);
//     request->AddArg(StrRef("//depot/..."));
//     request->CommandRunner("files", 0, nullptr, &pane);
//     request->EndCommand();
//     if (pane.stopped)
//         return;
//
// Each command through a pane begins it once (at its first output, or at
// its end when there was none) and ends it at CommandDone, so one pane
// can render several commands in a row. Errors are classified by
// ReportError into an error box, a login or password box, a warning or
// nothing; after the errors that end a page's work `stopped` is set. By
// default a pane shows at most one error box.
//
// Every text of the server that a pane writes goes through the escaper
// of its context; the boxes that hold markup are built from escaped
// pieces. Panes that run no command (the chrome bars) derive from it too
// and are drawn by calling one rendering operation.
//
// The helpers below it (breadcrumbs, boxes, links, the page-limit
// warning, the file state mask) write through the request, into its
// capture while that is on.
#pragma once

#include "client/clientuser.h"
#include "support/strbuf.h"
#include "support/strdict.h"

class FileRecord;
class Spec;
class q9wHtml;
class q9wRequest;
class q9wView;

class q9wPane : public ClientUser {
  public:
    q9wPane(q9wView *view, q9wRequest *request);
    ~q9wPane() override;

    // --- the client library's callbacks ---
    void InputData(StrBuf *data, Error *e) override;
    void HandleError(Error *e) override;
    void Message(Error *e) override;
    void OutputError(const char *text) override;
    void OutputInfo(char level, const char *text) override;
    void OutputBinary(const char *data, int length) override;
    void OutputText(const char *data, int length) override;
    void OutputFstatInfo(StrDict *record) override;
    // Past the page's limit, once its warning is written, a pane whose
    // records make only rows (RecordsAreRows) takes no more of them: the
    // client library drops them unread.
    int RecordWanted() override;
    // The web never prompts: the answer stays empty.
    void Prompt(const StrPtr &msg, StrBuf &rsp, int noEcho, Error *e) override;
    void Diff(FileSys *f1, FileSys *f2, int doPage, char *diffFlags, Error *e) override;
    void CommandDone() override;

    // --- the rendering operations ---
    // The first tagged record of a command, before the pane begins.
    virtual void FirstRecord(StrBufDict *record);
    virtual void BeginPane();
    // One tagged record, or the field dictionary of a spec record; the
    // chrome panes are drawn by calling it with none.
    virtual void StatRecord(StrBufDict *record);
    virtual void TextOutput(const char *text);
    virtual void BinaryOutput(const char *data, int length);
    virtual void EndPane();
    // An info line: the base answers with the old-server error box.
    virtual void InfoLine(const char *text, int level);
    // The error rows of the page, unless a box was shown and only one
    // may be; the text is HTML-escaped when escape is set.
    virtual void ErrorBox(const char *text, int escape);
    // The text of an error reported as a warning.
    virtual void WarningText(const char *text);

    // How ReportError shows an error of severity "failed".
    enum Outcome {
        ShowNothing,
        ShowBox,         // the error box
        StopWithBox,     // stopped; the error box
        StopOldServer,   // stopped; the box naming the server version needed
        StopChangeHint,  // stopped; the password box with the change link
        StopLoginHint,   // stopped; the password box with the login form
        StopClientHint,  // stopped; the box that leads to the client choice
        StopAdminNotice, // stopped; the box that sends the user to the administrator
    };
    // The outcome for a failed error: its generic code, its text, the
    // server's protocol level, the warning mode and whether the request
    // runs without authentication.
    static Outcome Classify(int generic, const char *text, int level, int asWarning, int noAuth);
    // Shows an error by its severity and generic code (begins the pane).
    void ReportError(Error *e, int asWarning);
    // Orders the fields of the pane's spec by their "seq" values (only
    // for an editable form whose definition has them).
    void SeqFieldOrder(const StrPtr &definition);
    // A pane shown without running a command.
    void BeginAndEndPane();

    // --- helpers ---
    // The text in red (escaped when escape is set); a text that says
    // the server protects itself is followed by a script that goes to
    // the login page.
    void ErrorText(const char *text, int escape);
    // The error box as three table rows, at most once while errorOnce.
    void ErrorRows(const char *text, int escape);
    // The error as a definition-list item, at most once while errorOnce.
    void ErrorDd(const char *text, int escape);
    // A login (changeLink 0) or change-password box, kept in keptMessage.
    void WritePasswordHint(const char *text, int changeLink);
    // The box of a path not found, with links to the depot and the
    // workspace tree.
    void PathNotFound(const char *message);
    // 0 while the page's bytes are within its limit; past it the
    // warning is written once, and 1 is answered from then on.
    int PageLimitReached();
    // The page-limit warning, once a pane: for a pane that leaves out what
    // the page could not show before the page itself reaches its limit.
    void WarnPageLimit();
    // prefix, an anchor to the action link of object (a state path, or
    // null for the page itself), the text, the anchor's end, suffix;
    // prefix, text and suffix are markup the caller made.
    void WriteLink(const char *prefix, const char *object, int actionCode, StrBufDict *args,
                   const char *text, const char *suffix, const char *cls, const char *title,
                   const char *id, const char *attrName, const char *attrValue);
    // The anchor of WriteLink (without prefix and suffix) appended to out.
    void AppendLink(q9wHtml &out, const char *object, int actionCode, StrBufDict *args,
                    const char *text, const char *cls = nullptr, const char *title = nullptr,
                    const char *id = nullptr, const char *attrName = nullptr,
                    const char *attrValue = nullptr);
    void GraySeparatorRow();
    // For a remote browser in workspace mode, "&nbsp; " and the note that
    // the workspace files are on the client's host; nothing otherwise.
    void RemoteWorkspaceNote(StrBuf &out);
    // The breadcrumb of a depot path, or of a workspace path.
    void PathBreadcrumb(const char *path, int linkFile, int big, int depotSyntax);
    void DepotBreadcrumb(const char *path, int linkFile, int big);
    // 1 when a breadcrumb was written, 0 for the plain path.
    int WorkspaceBreadcrumb(const char *path, int linkFile, int big);
    // The state bits of a file's tagged record (icons, popup menus);
    // without one, from the state's "pb".
    int FileStateMask(StrBufDict *record);
    // The same from a record's fields read already.
    int FileStateMask(const FileRecord &record);

    // The server's protocol level ("server2"), 0 when unknown.
    int ServerLevel();

    q9wView *view;
    q9wRequest *request;
    Spec *spec = nullptr;
    int specEditable = 0;
    int begun = 0;
    int stopped = 0;
    int errorShown = 0;
    int errorOnce = 1;
    int diffCount = 0;
    int pathUnderRoot = 0;
    int passwordHintShown = 0;
    StrBuf keptMessage;
    int pageLimitWarned = 0;

    static const char kOldServer[];
    static const char kFormWithoutData[];

  private:
    // The field dictionary of OutputFstatInfo, kept from record to record,
    // and whether a record is in it now.
    StrBufDict recordFields;
    int recordFieldsBusy = 0;
    // The URL of AppendLink, kept from link to link.
    StrBuf linkUrl;
    // The empty spec of a record that was no form, kept for the next.
    Spec *spareSpec = nullptr;
    // The request's browser is on this host (-1: not asked yet); every
    // file's state mask asks.
    int LocalBrowser();
    int localBrowser = -1;
    struct RecordFieldsHold {
        explicit RecordFieldsHold(int *f) : flag(f)
        {
            if (flag)
                *flag = 1;
        }
        ~RecordFieldsHold()
        {
            if (flag)
                *flag = 0;
        }
        RecordFieldsHold(const RecordFieldsHold &) = delete;
        RecordFieldsHold &operator=(const RecordFieldsHold &) = delete;
        int *flag;
    };

  protected:
    // Sends finished HTML through the request (or into its capture).
    void Send(const StrPtr &html);
    void BeginOnce();
    // Whether the records of the command running now only make the rows
    // of a list, of which the page shows none after the limit's warning,
    // and nothing else of the pane or the page depends on them (the base:
    // no).
    virtual int RecordsAreRows();

  private:
    void ClientChoiceBox(const char *text);
    void AdminNotice(StrBuf &out);
    void InternalDiff(FileSys *f1, FileSys *f2, const char *flags, Error *e);
    // A link to object in state (null: the request's state; a null object
    // is the page itself).
    void StateTarget(StrBuf &out, StrBufDict *state, const char *object);
};
