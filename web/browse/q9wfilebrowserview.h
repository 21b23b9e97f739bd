// q9wFileBrowserView: the page of one file. It always begins with the
// file's status block (q9wFileBrowserPane, filled by one "fstat"); below
// it the action code decides what follows: the revision history, the
// text, a diff, the annotated text, the in-browser edit or upload form,
// the result of a file operation the dispatch ran just before (its
// captured output), or the launch of the local editor.
//
// The local editor runs only for a browser on this host (its peer is a
// loopback address and the request names this server as its origin); it
// is started without a shell, its configured words first and then the
// file name as one argument, and the page does not wait for it.
#pragma once

#include "client/clientuser.h"
#include "support/strbuf.h"
#include "web/framework/q9wview.h"

class ClientApi;
class Enviro;
class FileSys;
class StrBufDict;
class q9wFileBrowserPane;

class q9wFileBrowserView : public q9wView {
  public:
    q9wFileBrowserView(q9wRequest *request, int action);
    ~q9wFileBrowserView() override;

    void Body() override;
    void MenuPane() override;
    // The help topic of the page of action code: "diffing" for the diff
    // and annotate pages, "filebrowser" for the others.
    static const char *HelpTopic(int code);

    // The file page after a command run from it: the command's page is
    // captured and the file page, which shows it, follows (with the
    // command's preview when keepPreview is set). revisionAdded: the
    // command ran on the path with "#" and a revision after it, which the
    // file page leaves off again.
    static void ShowAfterCommand(q9wRequest *request, q9wView &command, int action, int keepPreview,
                                 int revisionAdded);

    // Action code 70: opens the file in the local editor.
    void LaunchLocalEditor(const StrBuf &path);

    int ac;
    StrBuf clientRoot;
    // The merge status of the in-browser resolve (action code 179).
    int mergeStatus = 0;

  private:
    int LearnServerLevel();
    // The revision specifier the page is as of: the query's "sr", else
    // the state's (browsing as of a change, label or date); null when
    // neither is given.
    StrPtr *AsOf();
    // What follows the status block for the action code.
    void Follow(q9wFileBrowserPane &pane);
    void NonTextMessage(q9wFileBrowserPane &pane);
    // The text of the depot revision (64) and of the workspace file (65).
    void PrintText();
    void ReadLocalText();
    // The checks of the client before the in-browser edit or upload:
    // locked clients, the client policy, and for remote browsers the
    // owner and host rules; 0 after the refusal was shown.
    int ClientChecks(q9wFileBrowserPane &pane, int edit);
    // The editor may run: a loopback peer, this server's own origin.
    int EditorAllowed();
    // "&nbsp;" and the text in red.
    void EditorMessage(const char *text);

    int serverLevel = 0;
    // Action code 70 from a browser the editor may not run for.
    int remoteEditor = 0;
    StrBuf statusPath;
};

// The editor command: Q9EDITOR (environment or configuration file), else
// EDITOR, else "xterm -e vi" with a display, else "vi".
const char *LocalEditorCommand(Enviro &enviro);

// 1 when the path names several files ('*' or "...").
int IsMultiFilePath(const char *path);


// The one-file probe of the editor launch: the "fstat" record of one
// path, fetched once, its errors ignored.
class FstatHelper : public ClientUser {
  public:
    FstatHelper(const StrPtr &path, ClientApi *api);
    ~FstatHelper() override;

    void HandleError(Error *e) override;
    // Keeps the listed fields of the record; the last record wins.
    void OutputFstatInfo(StrDict *record) override;
    void CommandDone() override;

    // The kept fields, null when no record came; the command runs once.
    StrDict *Fetch();
    const char *GetAction();
    const char *GetClientFile();
    // The file type of the head revision: 10 without a record or a head
    // type; the number of a listed base type; 1 for the other text kinds;
    // 2 (binary) for a type nobody knows.
    int HeadTypeCode();
    static int HeadTypeCodeOf(const char *headType);
    int HasNoHeadType();
    int IsTextType();
    // The client file, null without one.
    FileSys *GetFile();

  private:
    ClientApi *api;
    const StrPtr &path;
    StrBufDict *fields = nullptr;
    FileSys *file = nullptr;
    int fetched = 0;
};
