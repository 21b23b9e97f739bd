// The feeds of what one user watches (the user named by the last
// component of the object path, else the connection's user): the JobView
// feed (action 166) lists the jobs of the user's "JobView" as the jobs
// feed does, the reviews feed (action 167) the submitted changelists under
// the paths of the user's "Reviews" as the changes feed does.
//
// A user who watches nothing gets a feed without items, and an error of
// "user -o" an item that reports it: every answer is a whole RSS document.
#pragma once

#include <vector>

#include "support/strbuf.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wview.h"

class SpecField;

// What both panes read of the user spec, and their error handling.
class q9wRSSWatchPane : public q9wPane {
  public:
    q9wRSSWatchPane(q9wView *view, q9wRequest *request, const char *titlePrefix);

    void BeginPane() override {}
    void EndPane() override {}
    void HandleError(Error *e) override;
    void InfoLine(const char *text, int level) override;
    void TextOutput(const char *text) override;
    // The user spec: its fields in the spec's order, "User" into the
    // title, the others to WatchField; no field read, nothing watched.
    void StatRecord(StrBufDict *record) override;

    StrBuf title;
    int max = 0;
    StrBuf failure;

  protected:
    // The "User" field: the prefix and the user's name into the title.
    void TitleField();
    // A feed of no items: the channel, and the failure when there was one.
    void EmptyFeed(const char *description);
    // A field of the user spec other than "User" that the record has (a
    // list field always comes here).
    virtual void WatchField(SpecField *field, StrBufDict *record) = 0;

  private:
    const char *titlePrefix;
};

class q9wRSSJobviewPane : public q9wRSSWatchPane {
  public:
    q9wRSSJobviewPane(q9wView *view, q9wRequest *request);
    void RunJobsFeed();

    StrBuf jobView;

  private:
    void WatchField(SpecField *field, StrBufDict *record) override;
};

// The reviews: the paths of the lines that include are asked for; a line
// that excludes ("-" before the path) is never an argument of "changes",
// and a changelist whose files all lie where the lines leave out is not
// listed.
class q9wRSSUserPane : public q9wRSSWatchPane {
  public:
    q9wRSSUserPane(q9wView *view, q9wRequest *request);
    void RunReviewsFeed();

    // The included paths, joined by " | ".
    StrBuf paths;
    // Every line of the Reviews field, in order.
    std::vector<StrBuf> lines;

  private:
    void WatchField(SpecField *field, StrBufDict *record) override;
};

class q9wRSSJobviewView : public q9wView {
  public:
    explicit q9wRSSJobviewView(q9wRequest *request);
    void Display() override;
};

class q9wRSSUserView : public q9wView {
  public:
    explicit q9wRSSUserView(q9wRequest *request);
    void Display() override;
};
