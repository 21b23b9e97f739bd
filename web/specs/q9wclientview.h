// A client's pages: shown by q9wClientView (action 15, and 103 after a
// switch), edited by q9wClientEditView (75, and 186 for a client made from
// the client choice), both over "client -o" into q9wClientPane. The form
// posts to 7 (198 when 186 finds the client exists), where the client is
// saved.
//
// A remote browser edits only the client of its own connection, sees
// Owner, Root and AltRoots as text unless -s E allows changing them, and a
// client made under the -r root prefix gets its root fixed to the prefix
// and its own name.
#pragma once

#include "web/specs/q9wspecpageview.h"

class q9wClientPane : public q9wNamedSpecPane {
  public:
    q9wClientPane(q9wView *view, q9wRequest *request, int edit);

    void EndPane() override;
    int IsHiddenField(const char *tag) override;
    int IsReadOnlyField(const char *tag) override;
    int RenderField(const char *tag, StrBufDict *values, int inputSize, SpecField *field) override;
    void NameExists(StrBufDict *values) override;
    void FormAction(StrBuf *out) override;
    void SetFormActionCode(int ac) override;
    // The option boxes ticked, and the root a new client is given.
    void PostedControls(StrBufDict *values, Web822FormSize &form) override;

    int RenderEditField(const char *tag, StrBufDict *values);
    int RenderShowField(const char *tag, StrBufDict *values);

    // The root of a new client under the root prefix: the prefix, a
    // separator unless it ends with one ("/" when the prefix holds one,
    // else "\"), and the client's name.
    static void NewClientRoot(const StrPtr &prefix, const StrPtr &client, StrBuf &out);

    // The client options: the names and the labels of their boxes.
    static const char *const option[7];
    static const char *const optText[7];

    int formActionCode = 0;

  private:
    void OptionsBoxes(StrBufDict *values);
    // Owner, Root and AltRoots may be changed from this browser.
    bool MayChangePlace();
};

class q9wClientView : public q9wSpecPageView {
  public:
    // switched: the page after a client switch (action 103).
    q9wClientView(q9wRequest *request, int switched);
    void Body() override;
};

class q9wClientEditView : public q9wSpecPageView {
  public:
    explicit q9wClientEditView(q9wRequest *request);
    void Body() override;
};
