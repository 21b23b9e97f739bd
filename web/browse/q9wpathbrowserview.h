// q9wPathBrowserView: the folder page. It runs the listing commands of
// one depot folder into one q9wFilePane: "depots" at the depot root
// (with "where" in client-view mode, to leave out the depots the client
// does not map), "dirs" below it, then "fstat" of the folder's files.
//
// Listings it does not build yet (the workspace folders, the filter
// codes, the pattern search and the two-file form) answer with the
// stand-in text naming the page.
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

  private:
    int Listed() const;
    // The client's root from the server ("client -o" of an existing
    // client that passes the root rules); empty when unknown.
    void LearnClientRoot(StrBuf &root);
    // The request's path lies under root, both resolved through links
    // component by component.
    int UnderClientRoot();
    int CheckClientRoot();
    void ListWorkspace(q9wFilePane &pane);
    // The entries of the request's folder, sorted ignoring case; empty
    // when the folder cannot be read.
    void ScanFolder(std::vector<std::string> &names);
    int ListWorkspaceFiles(q9wFilePane &pane, const std::vector<std::string> &names);
    // The argument list's "-C" in client-view mode.
    void LimitToClient();
    void ListFolders(q9wFilePane &pane);
    void ListFiles(q9wFilePane &pane);
    // command over the folder's entries ("*", as of the revision
    // specifier) after the arguments added before.
    void RunOnFolder(const char *command, q9wFilePane &pane);
    // "@" and the revision specifier, or nothing.
    void AsOf(StrBuf &out);

    // UnderClientRoot's answer once asked (-1 before).
    int underRoot = -1;
};
