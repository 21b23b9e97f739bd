// The Information page (action 151): q9wAboutView runs "info" into a
// q9wAboutPane, which writes what Q9Web knows about itself (version and
// mode), the browser, the server's "info" fields and, for a browser on
// this machine or under the security flag F, the start-up options, each
// explained. The password of -P is never shown, and every value from the
// command line, the browser or the server is HTML-escaped.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wview.h"

class Options;

class q9wAboutPane : public q9wPane {
  public:
    q9wAboutPane(q9wView *view, q9wRequest *request);
    ~q9wAboutPane() override;

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;
    void InfoLine(const char *text, int level) override;

    // The startup-flags rows of options (the option letters in their
    // order, one row for each that was given).
    static void StartupFlags(Options &options, q9wHtml &h);
    // The explanation of the -s letters, one a line.
    static void SecurityLetters(const StrPtr &letters, q9wHtml &h);

    int begun = 0;
    int ended = 0;
};

class q9wAboutView : public q9wView {
  public:
    explicit q9wAboutView(q9wRequest *request);
    ~q9wAboutView() override;

    void Body() override;
    int UpdatePane() override;
    // The menu bar with the help topic "serverinfo".
    void MenuPane() override;
};
