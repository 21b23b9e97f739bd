// The workspace and where probes, two silent receivers that the redirect
// logic and the raw-content page ask before they decide where to go.
//
// q9wWorkspacePane learns the client root from "info" (the tagged
// "clientRoot", or an info line holding "Client root"): a root "null" in
// any case is ignored, surrounding double quotes are removed, and a "/" is
// added when missing; an empty `root` means the client has none. Errors
// are dropped.
//
// q9wWherePane learns how a path maps through the client view from
// "where": the first mapping record that is not an exclusion settles it
// (earlier exclusion records fill what it lacks); an error before that
// sets `errorSeen` and keeps the texts, each followed by a blank.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wprobepane.h"

class q9wWorkspacePane : public q9wProbePane {
  public:
    q9wWorkspacePane(q9wView *view, q9wRequest *request) : q9wProbePane(view, request) {}

    void SetRoot(const StrPtr &text);
    void StatRecord(StrDict *record) override;
    void InfoLine(const char *text, int level) override;
    void ErrorBox(const char *text) override;

    StrBuf root;
};

class q9wWherePane : public q9wProbePane {
  public:
    q9wWherePane(q9wView *view, q9wRequest *request) : q9wProbePane(view, request) {}

    void StatRecord(StrDict *record) override;
    void ErrorBox(const char *text) override;

    StrBuf depotFile;
    StrBuf clientFile;
    StrBuf localPath;
    StrBuf errorText;
    int errorSeen = 0;
    int settled = 0;
};
