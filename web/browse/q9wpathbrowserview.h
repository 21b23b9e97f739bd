// q9wPathBrowserView: the folder page. It runs the listing commands of
// one depot folder into one q9wFilePane: "depots" at the depot root
// (with "where" in client-view mode, to leave out the depots the client
// does not map), "dirs" below it, then "fstat" of the folder's files.
//
// Listings it does not build yet (the workspace folders, the filter
// codes, the pattern search and the two-file form) answer with the
// stand-in text naming the page.
#pragma once

#include "web/framework/q9wview.h"

class q9wFilePane;

class q9wPathBrowserView : public q9wView {
  public:
    q9wPathBrowserView(q9wRequest *request, int action);
    void Body() override;

    // The action code that selects the listing: the state's "pb", else
    // the routed code.
    int listCode;

  private:
    int Listed() const;
    // The argument list's "-C" in client-view mode.
    void LimitToClient();
    void ListFolders(q9wFilePane &pane);
    void ListFiles(q9wFilePane &pane);
    // command over the folder's entries ("*", as of the revision
    // specifier) after the arguments added before.
    void RunOnFolder(const char *command, q9wFilePane &pane);
    // "@" and the revision specifier, or nothing.
    void AsOf(StrBuf &out);
};
