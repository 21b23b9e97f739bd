// Stand-ins for the page classes that have not been built yet.
//
// The dispatch names every page class it routes to. Until a page's own
// class lands, a class of that name stands here: it answers with the
// error page in the normal frame, saying which page (its class, the
// action's title and code) is not available yet, and, when its result is
// embedded in another page, writes the same text into that page. It runs
// no command. When a page class lands, its line here goes and the
// dispatch includes the page's own header instead.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9werrorview.h"

class q9wRequest;

class q9wStandInView : public q9wErrorView {
  public:
    q9wStandInView(q9wRequest *request, const char *className);
    ~q9wStandInView() override;

    // The page's text: className for "title" (action N) is not
    // available yet.
    static void Describe(const char *className, int action, StrBuf &out);

    // What the save, upload and in-browser resolve views report: null,
    // since the stand-in has answered the browser itself.
    const char *FailureText() const { return nullptr; }
    int ResultCode() const { return 0; }

  private:
    StrBuf text;
};

// A stand-in class: any constructor arguments after the request.
#define Q9W_STAND_IN(Name)                                                                         \
    class Name : public q9wStandInView {                                                           \
      public:                                                                                      \
        template <class... Args>                                                                   \
        explicit Name(q9wRequest *request, Args...) : q9wStandInView(request, #Name)               \
        {                                                                                          \
        }                                                                                          \
    }

// File operations.

