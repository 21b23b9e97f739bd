// q9wGoPane: the "Go to:" bar of the browse pages: a select of object
// kinds ("type": changelist, branch, label, client, user, job), a text
// field for the name ("q9") and a "Go" button ("q9go"), posted to
// action 204, whose relocation opens that object's page. The page frame
// shows it when the state argument "rg" is present on a browse page; the
// first letter of "rg" chooses the kind selected at first.
//
//     q9wGoPane(view, request).ShowBar();
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wpane.h"

class q9wGoPane : public q9wPane {
  public:
    q9wGoPane(q9wView *view, q9wRequest *request);
    q9wGoPane(const q9wGoPane &) = delete;
    q9wGoPane &operator=(const q9wGoPane &) = delete;
    ~q9wGoPane() override;

    // Writes the bar when the page sections hold the toolbar (bit 16).
    virtual void ShowBar();
    // The form's target: the page's leaf with action 204.
    virtual void FormAction(StrBuf &out);

    // The kind the bar selects for an "rg" value: "S", "B", "L", "C", "U"
    // or "J" by its first letter, or null for any other value.
    static const char *PreselectedKind(const StrPtr *rg);
};
