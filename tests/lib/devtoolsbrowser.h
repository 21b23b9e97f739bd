// The one headless Chromium of a test program, driven over its DevTools
// pipe (--remote-debugging-pipe). It starts when the program first asks
// for a page and ends with the program. Every page opens in a tab of its
// own; the pages of one web server (one address, until a new server
// starts, see NewServer) share a browser context whose cookies are
// cleared before each page, so that each page starts without cookies as
// in a fresh profile while the images that server allows to be kept come
// from the context's cache after its first page, as in a browser that
// stays open. Chromium::DumpDom and DevToolsPage::Load load their pages
// here.
//
//     BrowserVisit v;
//     v.url = Url("/?ac=83");
//     v.expression = "document.title";
//     DevToolsBrowser::Shared().Open(v);
//     ASSERT_TRUE(v.loaded) << v.error;   // v.value, v.exceptions, v.console
//
// A page that does not load within its limit ends the browser, so that
// the next page gets a fresh one. Host names other than 127.0.0.1 never
// resolve; the browser and everything it started end with the program,
// also when the program is killed.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

class JsonValue;

struct BrowserVisit {
    // What to open: the address, the page it is said to come from (the
    // Referer, as after a click on a link there; may be empty), and a
    // script expression evaluated once the page's load event fired (every
    // image loaded or failed by then).
    std::string url;
    std::string referrer;
    std::string expression;
    int limitMs = 180000;

    // The page loaded and the expression gave a value.
    bool loaded = false;
    std::string error; // why not
    // The expression's value: a string's text, any other value as JSON.
    std::string value;
    // The page's uncaught script errors: "Uncaught" and the error's text.
    std::vector<std::string> exceptions;
    // Every console message and browser log entry, and the uncaught
    // errors, one a line in the order they came.
    std::vector<std::string> console;
};

class DevToolsBrowser {
  public:
    // The program's browser (started on first use).
    static DevToolsBrowser &Shared();

    ~DevToolsBrowser();
    DevToolsBrowser(const DevToolsBrowser &) = delete;
    DevToolsBrowser &operator=(const DevToolsBrowser &) = delete;

    // Opens v.url in a fresh context and fills in the rest of v.
    void Open(BrowserVisit &v);
    // How many browsers this program started so far.
    int Starts() const { return starts; }
    // A web server was started: pages from now on get a fresh context
    // (a new server may answer at an address an earlier one had).
    static void NewServer();

  private:
    using Clock = std::chrono::steady_clock;

    DevToolsBrowser() = default;
    bool Start(Clock::time_point deadline, std::string &error);
    void Stop(bool polite);
    // Fills in v; false when the browser stopped answering.
    bool Visit(BrowserVisit &v, Clock::time_point deadline);
    // Sends a command (on a page's session when session is not empty) and
    // reads messages until its reply; the events met on the way go to the
    // visit.
    bool Call(const std::string &method, const std::string &params, const std::string &session,
              Clock::time_point deadline, JsonValue &reply);
    bool Send(const std::string &json);
    bool Next(Clock::time_point deadline, JsonValue &message);
    // Waits for the load event of the document that navigation loader
    // brings.
    bool WaitForLoad(const std::string &loader, Clock::time_point deadline);
    void Event(const JsonValue &message);

    pid_t pid = -1;
    pid_t owner = -1; // the process that started the browser
    int toBrowser = -1;
    int fromBrowser = -1;
    std::string profile;
    std::string buffer;
    int nextId = 1;
    int starts = 0;
    // The page being opened: its session and where its events go.
    std::string session;
    BrowserVisit *visit = nullptr;
    // The context kept for the pages of one server: its id, the server's
    // address ("http://host:port") and the browser start it belongs to.
    std::string keptContext;
    std::string keptOrigin;
    int keptStart = 0;
};
