// q9wErrorView: the page that shows one error message inside the normal
// page frame, or bare (without header bar, menu bar and footer) for
// refusals sent before the user may see the chrome.
//
// The message is plain text and is HTML-escaped when written: callers
// pass query arguments, paths and server texts into it. A message that is
// markup this system built (every outside text in it escaped by its
// builder) is passed as MessageHtml.
//
//     StrBuf text("Operation cancelled by user.");
//     q9wErrorView(request, &text, 0, nullptr, nullptr).Display();
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wview.h"

class q9wErrorView : public q9wView {
  public:
    enum MessageKind { MessageText, MessageHtml };

    // message stays the caller's and must live as long as the view;
    // helpTopic (menu bar's help link, default "roadmap") and helpPage may
    // be null.
    q9wErrorView(q9wRequest *request, const StrBuf *message, int bare, const char *helpTopic,
                 const char *helpPage, MessageKind kind = MessageText);
    ~q9wErrorView() override;

    void Body() override;
    // An error page has no recent-activity bar.
    int UpdatePane() override;
    void InfoPane() override;
    void MenuPane() override;
    void Footer() override;

    // The bare 403 page of a refusal whose text is HTML (the page that
    // q9wOrigin::Refuse sends).
    static void Forbidden(q9wRequest *request, const StrPtr &messageHtml);

    // The help topic of the menu bar.
    const StrBuf &HelpTopic() const { return helpTopic; }

  private:
    const StrBuf *message;
    int bare;
    StrBuf helpTopic;
    StrBuf helpPage;
    MessageKind kind;
};
