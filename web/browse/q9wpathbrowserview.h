// q9wPathBrowserView: the folder page. It runs the listing commands of
// one folder into one q9wFilePane: first the folders ("depots" at the
// depot root, with "where" in client-view mode to leave out the depots
// the client does not map; "dirs" below it; the scan of a workspace
// folder, which must lie under the client's root), then the files: the
// plain listing ("fstat -W" of the files opened in subfolders, then
// "fstat" of the folder's own files), a pattern search, or a filter
// command ("sync -n", "resolve -n" or "fstat -Ru", "diff -sd/-sr/-se",
// "opened -a") followed by "fstat" of the names it found.
#pragma once

#include <string>
#include <vector>

#include "web/framework/q9wview.h"

class q9wFilePane;

class q9wPathBrowserView : public q9wView {
  public:
    q9wPathBrowserView(q9wRequest *request, int action);
    void Body() override;

    // Lists the workspace folder of the request's path: its folders
    // (files 0, the count of them) or its files (files 1; 1 when an
    // "fstat" ran). A folder that does not lie under the client's root,
    // links resolved, lists nothing and stops the pane.
    int ListWorkspaceFolder(q9wFilePane &pane, int files);

    // The action code that selects the listing: the state's "pb", else
    // the routed code.
    int listCode;

    // Runs "fstat" over the names the pane collected from a filter
    // command; nothing when there are none.
    void FstatCollectedFiles(q9wFilePane &pane, int limitToClient);

  private:
    // Viewer mode lists files only for the pattern search, the opened
    // files of all clients and the plain listings.
    int ViewerMayList() const;
    // The server's protocol level ("server2"), 0 when unknown.
    int Level() const;
    // "-Ol" in the details display of a server above level 18.
    void DetailsFlag();
    // "-C" when limit is set.
    void ClientFlag(int limit);
    void Run(const char *command, q9wFilePane &pane);
    void PatternSearch(q9wFilePane &pane, const StrPtr &pattern);
    void NoPattern(q9wFilePane &pane);
    // The files of the listing code: a filter command and the "fstat" of
    // the names it found, or the plain listing.
    void ListByCode(q9wFilePane &pane);
    void ListPlain(q9wFilePane &pane);
    // The client's root from the server ("client -o" of an existing
    // client that passes the root rules); empty when unknown.
    void LearnClientRoot(StrBuf &root);
    // The request's path lies under root, both resolved through links
    // component by component.
    int UnderClientRoot();
    int CheckClientRoot();
    // The entries of the request's folder, sorted ignoring case; empty
    // when the folder cannot be read.
    void ScanFolder(std::vector<std::string> &names);
    int ListWorkspaceFiles(q9wFilePane &pane, const std::vector<std::string> &names);
    // The folder rows; 0 when the listing stopped.
    int ListFolders(q9wFilePane &pane);
    // command over the folder's entries ("*", as of the revision
    // specifier) after the arguments added before.
    void RunOnFolder(const char *command, q9wFilePane &pane);
    // The revision the folder is listed at: "#" and the query's "rev1"
    // (a revision typed after the folder), else "@" and the revision
    // specifier, or nothing.
    void AsOf(StrBuf &out);
    // The listing asks for the thumbnails of spec (thumbnails display).
    void AskThumbnails(const StrPtr &spec);
    // "fstat -Oaeh -A thumb" of the asked spec into the pane's gallery.
    void Thumbnails(q9wFilePane &pane);

    // UnderClientRoot's answer once asked (-1 before).
    int underRoot = -1;
    // Shown below the listing when the page asked for a pattern search
    // without a pattern.
    std::string noPatternText;
    int thumbnailsAsked = 0;
    StrBuf thumbSpec;
    StrBuf thumbSpec2;
};
