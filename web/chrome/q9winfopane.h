// q9wInfoPane: the header bar at the top of every page: the product logo,
// the connection facts "Server:", "User:" and "Client:" (each a link to
// its information or edit page), and the "Path:" form whose "Go" button
// jumps to any depot or workspace path (posted to action 152).
//
// The bar leaves open what it opens first: the two frame tables, the row
// of the inner one and the cell in that row. The menu bar and the command
// and go-to bars continue inside that cell; the page frame's Spacer closes
// them.
//
// Every server and request text (server address, user, client, path) is
// HTML-escaped where it stands as text; links are made by the URL
// builders, which escape their object.
//
//     q9wInfoPane(view, request).StatRecord(nullptr);
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wpane.h"

class q9wHtml;

class q9wInfoPane : public q9wPane {
  public:
    q9wInfoPane(q9wView *view, q9wRequest *request);
    q9wInfoPane(const q9wInfoPane &) = delete;
    q9wInfoPane &operator=(const q9wInfoPane &) = delete;
    ~q9wInfoPane() override;

    // Writes the bar; the record is not used.
    void StatRecord(StrBufDict *record) override;
    // The target of the "Path:" form: the page's leaf (in workspace mode
    // its whole path) with action 152.
    virtual void FormAction(StrBuf &out);

  private:
    void ConnectionFacts(q9wHtml &h);
    void PathRow(q9wHtml &h, const StrBuf &target);
    // A cell "connectionField" with value as text, or as a link of class
    // "status" to object with action ac when ac is not 0.
    void FactCell(q9wHtml &h, const StrPtr &value, const char *object, int ac);
};
