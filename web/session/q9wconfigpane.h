// The Settings page (action 79): q9wConfigPane writes the form "spec"
// that posts to action 97, whose relocation applies it to the state of
// the URL (and to the Q9WDefaults cookie); nothing is stored on the
// server. q9wSettingsView is the page: it learns the server's protocol
// level when the connection does not know it yet, then has the pane
// write the form.
//
// Sections: Change Client (unless remote browsers may not switch
// clients), Change Port (only without authentication) and Change
// Password (not in the viewer modes), Archive Lens (not in the workspace
// view), Diff/Resolve (server level above 13; "Ignore line endings"
// above 16), Thumbnails (above 19) and Miscellaneous. Every value from
// the state, the connection or the server reaches the form through the
// attribute writer of q9wHtml.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wspecpane.h"
#include "web/framework/q9wview.h"

class q9wHtml;

class q9wConfigPane : public q9wSpecPane {
  public:
    q9wConfigPane(q9wView *view, q9wRequest *request);
    ~q9wConfigPane() override;

    // The whole form (called with no record), then EndPane.
    void StatRecord(StrBufDict *values) override;
    // The buttons and the closing of the form.
    void EndPane() override;
    int IsHiddenField(const char *) override { return 0; }
    int RenderField(const char *, StrBufDict *, int, SpecField *) override { return 0; }
    // The page's own object with action 97 (and "&mu=").
    void FormAction(StrBuf *out) override;

  private:
    int ServerLevel();
    void ClientSection(q9wHtml &h);
    void PortAndPassword(q9wHtml &h);
    void ArchiveLens(q9wHtml &h);
    void DiffResolve(q9wHtml &h, int level);
    void Thumbnails(q9wHtml &h);
    void Miscellaneous(q9wHtml &h);
    const StrPtr *State(const char *name);
    bool StateIs(const char *name, const char *value);
    bool StateHolds(const char *name, char letter);

    int framed = 0;
};

class q9wSettingsView : public q9wView {
  public:
    explicit q9wSettingsView(q9wRequest *request);
    ~q9wSettingsView() override;

    void Body() override;
    // The menu bar with the help topic "settings".
    void MenuPane() override;
};
