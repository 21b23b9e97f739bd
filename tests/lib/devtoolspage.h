// A page loaded in headless Chromium driven over its DevTools pipe
// (--remote-debugging-pipe): the browser opens the address, waits for the
// page's load event (every image loaded or failed by then), and evaluates
// a script expression in the page, whose text comes back (a promise's
// once it settles, so that an async function may drive several steps,
// such as a form posted in a frame of the page and the page it loads).
// Uncaught script errors of the page are collected on the way.
//
//     DevToolsPage page = DevToolsPage::Load(Url("/?ac=83"), BrokenImagesScript());
//     ASSERT_TRUE(page.loaded) << page.error;
//     EXPECT_TRUE(page.exceptions.empty()) << page.exceptions[0];
//
// The page opens in the test program's one browser (DevToolsBrowser), in
// the browser context of its server's pages, cleared of cookies and
// storage before each page; host names other than 127.0.0.1 never
// resolve.
#pragma once

#include <string>
#include <vector>

struct DevToolsPage {
    bool loaded = false;
    std::string error;
    // The evaluated expression's value (a string expression's text).
    std::string value;
    // The texts of the page's uncaught script errors.
    std::vector<std::string> exceptions;

    // referrer, when given, is the page the browser says it comes from
    // (the Referer of the request), as after a click on a link there.
    static DevToolsPage Load(const std::string &url, const std::string &expression,
                             int limitMs = 180000, const std::string &referrer = "");
    // An expression giving the number of img elements on its first line,
    // then the src of every image that did not load (or decoded to no
    // picture), one a line.
    static std::string BrokenImagesScript();
};
