// A page loaded in headless Chromium (Debian's chromium-headless-shell,
// else its chromium, as root with --no-sandbox): the DOM the browser built after the page's scripts ran
// and its load event fired (as --dump-dom writes it) and the console lines
// it logged, where a script error shows as a line with "Uncaught".
//
//     BrowserPage page = Chromium::DumpDom(Url("/?ac=100"));
//     ASSERT_TRUE(page.loaded) << page.error;
//     EXPECT_FALSE(page.ScriptError()) << page.ConsoleText();
//     EXPECT_NE(page.dom.find("<title>"), std::string::npos);
//
// The page opens in the test program's one browser (DevToolsBrowser), in
// the browser context of its server's pages, cleared of cookies and
// storage before each page, so pages share only the cached images.
#pragma once

#include <string>
#include <vector>

struct BrowserPage {
    // The page loaded within the limit and its DOM was read.
    bool loaded = false;
    std::string error; // why not
    std::string dom;
    std::vector<std::string> console; // the console lines, in order
    std::string log;                  // the same as one text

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

    // The words every headless browser starts with: the browser, its flags
    // and the fresh profile directory.
    static std::vector<std::string> HeadlessWords(const std::string &binary,
                                                  const std::string &profile);
    // The environment lines that keep the browser's per-user files in the
    // profile, whatever the test's environment names.
    static std::vector<std::string> ProfileEnvironment(const std::string &profile);
    // Removes the profile directory and everything in it.
    static void RemoveProfile(const std::string &profile);
};
