// A page loaded in headless Chromium (Debian's chromium, as root with
// --no-sandbox): the DOM the browser built after the page's scripts ran
// (--dump-dom) and the console lines it logged (--enable-logging=stderr
// --v=0), where a script error shows as a line with "Uncaught".
//
//     BrowserPage page = Chromium::DumpDom(Url("/?ac=100"));
//     ASSERT_TRUE(page.loaded) << page.error;
//     EXPECT_FALSE(page.ScriptError()) << page.ConsoleText();
//     EXPECT_NE(page.dom.find("<title>"), std::string::npos);
//
// Every run gets a fresh profile directory, removed afterwards, so runs
// share no state; the browser and everything it started are killed when
// the time limit passes.
#pragma once

#include <string>
#include <vector>

struct BrowserPage {
    // The browser ended by itself within the limit, with status 0.
    bool loaded = false;
    std::string error; // why not
    std::string dom;
    std::vector<std::string> console; // the console lines, in order
    std::string log;                  // everything on standard error

    // A console line reports an uncaught script error.
    bool ScriptError() const;
    std::string ConsoleText() const;
};

class Chromium {
  public:
    // Generous: a loaded machine starts the browser slowly.
    static const int kLimitMs = 180000;

    // The browser's path, or empty when it is not installed.
    static std::string Binary();
    static BrowserPage DumpDom(const std::string &url, int limitMs = kLimitMs);

    // The words every headless run begins with: the browser, its flags and
    // the fresh profile directory.
    static std::vector<std::string> HeadlessWords(const std::string &binary,
                                                  const std::string &profile);
    // The environment lines that keep the browser's per-user files in the
    // profile, whatever the test's environment names.
    static std::vector<std::string> ProfileEnvironment(const std::string &profile);
    // Removes the profile directory and everything in it.
    static void RemoveProfile(const std::string &profile);
};
