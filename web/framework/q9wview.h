// q9wView: the base of every page class. One view answers one request:
// the dispatch builds it on its stack, calls Display and destroys it.
//
// Display writes the whole response through the request (into the
// capture buffer while the request captures, else to the browser):
//   the HTTP head with the login cookie, the HTML head (title, script and
//   style, base), the body start; the header bar and the menu bar; the
//   command bar ("rc" = "s"), the go-to bar ("rg", browse pages), the
//   recent-activity bar ("ra" = "s", browse pages); the frame's spacer,
//   the page body, any error of ending the server connection, the footer
//   (command log, copyright, permalink) and the closing tags.
// Page classes override Body and, in their constructors, set the heading
// and the window title; views that answer with their own kind of response
// override Display and reuse the writers.
//
// Every HTML page carries X-Frame-Options: SAMEORIGIN and
// X-Content-Type-Options: nosniff. The host written into the title,
// links and the permalink is the request's checked host.
//
// The bars of the frame belong to the layers above this one (the header,
// menu and go-to bars to the chrome, the command bar and the
// recent-activity bar to page families). The program installs their
// writers once, before it serves a request (q9wFrameParts); a bar whose
// writer is not installed is left out.
#pragma once

#include "support/error.h"
#include "support/strbuf.h"

class q9wHtml;
class q9wRequest;
class q9wView;

// The writers of the frame's bars, filled in by the layers that own them.
struct q9wFrameParts {
    // The header bar.
    void (*infoBar)(q9wView *view, q9wRequest *request) = nullptr;
    // The menu bar with its help topic.
    void (*menuBar)(q9wView *view, q9wRequest *request, const char *helpTopic) = nullptr;
    // The go-to bar.
    void (*goBar)(q9wView *view, q9wRequest *request) = nullptr;
    // The raw command bar.
    void (*commandBar)(q9wView *view, q9wRequest *request) = nullptr;
    // The recent-activity bar of a path.
    void (*updatePane)(q9wView *view, q9wRequest *request, const StrPtr &path) = nullptr;
    // The popup menu of a submitted changelist (the command pane's).
    void (*submittedChangeMenu)(q9wRequest *request) = nullptr;
    // The drop-down menu of a file with the items of showMask, for the
    // writer's request (the run pane's).
    void (*fileMenu)(q9wHtml &h, int showMask) = nullptr;
};

class q9wView {
  public:
    explicit q9wView(q9wRequest *request);
    q9wView(const q9wView &) = delete;
    q9wView &operator=(const q9wView &) = delete;
    virtual ~q9wView();

    virtual void Display();
    // Installs the bars' writers for every view of the process.
    static void InstallFrameParts(const q9wFrameParts &parts);
    static const q9wFrameParts &FrameParts();
    // Extra elements of the HTML head (an RSS link, for example).
    virtual void HeadExtras(q9wHtml &head);
    virtual void Body();
    // The recent-activity bar of the current folder, or file; returns 1.
    virtual int UpdatePane();
    // The header bar.
    virtual void InfoPane();
    // The menu bar, with the help topic "pathbrowser".
    virtual void MenuPane();
    // Closes the chrome's frame and opens the table the body writes its
    // rows into.
    virtual void Spacer();
    // Closes the body's table; the command log, the copyright row and the
    // permalink.
    virtual void Footer();
    // The text, HTML-escaped, in red.
    virtual void ShowError(const char *text);

    // As ShowError, for a text that is HTML already.
    void ShowErrorText(const char *html);
    // Ends the server connection; a failure is shown with ShowError.
    void DisconnectAndReport();
    // The footer's permalink cell (nothing for action 199).
    void Permalink(int actionCode);
    // What the permalink rules read of the request.
    struct PermalinkState {
        bool hasCdf;     // the state names a current file
        bool hasRevSpec; // the state holds "sr"
        int viewerMode;
    };
    // The permalink text of a request URL as received: the state block
    // kept, trimmed or dropped by CanonicalArgs, then "&mu=" removed.
    // Changes url in place; the scheme and host are not part of it.
    void CanonicalUrl(int actionCode, StrBuf &url);
    static void CanonicalUrl(int actionCode, const PermalinkState &state, StrBuf &url);
    // 1 to keep the state block url[start..end] (possibly rewritten; end
    // follows), 0 to drop it.
    int CanonicalArgs(int actionCode, StrBuf &url, int start, int &end);
    static int CanonicalArgs(int actionCode, const PermalinkState &state, StrBuf &url, int start,
                             int &end);
    // Removes "&" name "=" and its value from the block url[start..end];
    // an argument at the very start of the block stays.
    static void DropStateArg(const char *name, StrBuf &url, int start, int &end);

    // Sends finished HTML through the request (or into its capture).
    void Send(const StrPtr &html);

    StrBuf permalink;
    q9wRequest *request;
    int isFile = 0;
    StrBuf heading;
    StrBuf windowTitle;
    int isError = 0;
    // The HTTP status of the page and its reason phrase.
    int status = 200;
    const char *statusReason = "OK";
    // 0: the page's head carries no login cookie (a refusal leaves the
    // browser's login as it is).
    int sendsLoginCookie = 1;
    int preview = 0;
    int specialEscaped = 0;
    StrBuf promptText1;
    StrBuf promptText2;

  protected:
    // The menu bar with a help topic; the chrome's menu pane draws it.
    void WriteMenuBar(const char *helpTopic);

  private:
    PermalinkState Permalinked();
    // The login cookie line, which ends the HTTP head.
    void LoginCookie(q9wHtml &head);
    // The page of a remote browser asking for a symbolic link in workspace
    // mode ends after its title.
    bool RemoteSymlink();
    void CommandBar();
    void CommandLog(q9wHtml &h);
};
