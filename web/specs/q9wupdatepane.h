// q9wUpdatePane: the recent-activity bar, a one-row strip of the five
// latest submitted changelists under a path, each a link to its detail
// page with its date, user and description; the newest stands at the
// right end. A path without changelists (or a "changes" that fails) gives
// no bar at all.
//
//     q9wUpdatePane bar(view, request, path);
//     bar.Write();
#pragma once

#include "support/strbuf.h"
#include "web/specs/changeshelper.h"

class q9wRequest;
class q9wView;

class q9wUpdatePane {
  public:
    // Runs nothing (the view is not kept); the watched text is path, with "@" and the state's
    // "sr" when the request browses at a revision specifier.
    q9wUpdatePane(q9wView *view, q9wRequest *request, const StrPtr &path);
    q9wUpdatePane(const q9wUpdatePane &) = delete;
    q9wUpdatePane &operator=(const q9wUpdatePane &) = delete;
    virtual ~q9wUpdatePane();

    // Runs "changes" (first call only) and writes the bar in one piece.
    void Write();

  private:
    q9wRequest *request;
    ChangesHelper changes;
};
