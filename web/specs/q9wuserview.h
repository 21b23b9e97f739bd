// A user's pages: shown by q9wUserView (action 17, with the user's two
// feeds in the page head), edited by q9wUserEditView (76), both over
// "user -o" into q9wUserPane, whose form posts to 8 (the user is saved
// there).
//
// The password is never shown: the display page leaves it out, and the
// form's password box holds only the server's mask of it. A remote
// browser under -s x sees no e-mail address but its own user's.
#pragma once

#include "web/specs/q9wspecpageview.h"

class q9wUserPane : public q9wNamedSpecPane {
  public:
    q9wUserPane(q9wView *view, q9wRequest *request, int edit);

    int IsHiddenField(const char *tag) override;
    int RenderField(const char *tag, StrBufDict *values, int inputSize, SpecField *field) override;
    void LabelCellHook(StrBuf *label, q9wHtml *html) override;
    void FormAction(StrBuf *out) override;

    // Whether a password value is the server's mask of a password (only
    // "*" characters), which a form may carry back.
    static bool IsMask(const StrPtr &value);
    // The feed link of user for ac (166 JobView, 167 Reviews).
    static void FeedUrl(q9wRequest *request, const StrPtr &user, int ac, StrBuf &out);
    // The page's user: the name from the URL, else the connection's.
    static void PageUser(q9wRequest *request, StrBuf &out);

  private:
    // Under -s x a remote browser sees only its own user's address.
    bool HidesEmail(StrBufDict *values);
};

class q9wUserView : public q9wSpecPageView {
  public:
    explicit q9wUserView(q9wRequest *request);
    void HeadExtras(q9wHtml &head) override;
    void Body() override;
};

class q9wUserEditView : public q9wSpecPageView {
  public:
    explicit q9wUserEditView(q9wRequest *request);
    void Body() override;
};
