#include "tests/lib/chromium.h"

#include <ftw.h>
#include <unistd.h>

#include "tests/lib/devtoolsbrowser.h"

namespace {

// Debian's headless shell first: the browser without its windows and
// desktop services, which starts and loads pages for far less processor
// time than the whole browser under --headless. Its program itself, not
// the script in /usr/bin that runs it as a child, so that the process the
// tests end is the browser.
const char *const kCandidates[] = {"/usr/lib/chromium/chromium-headless-shell", "/usr/bin/chromium",
                                   "/usr/bin/chromium-browser"};

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

} // namespace

bool BrowserPage::ScriptError() const
{
    for (const std::string &line : console)
        if (line.find("Uncaught") != std::string::npos)
            return true;
    return false;
}

std::string BrowserPage::ConsoleText() const
{
    std::string text;
    for (const std::string &line : console)
        text += line + "\n";
    return text;
}

std::vector<std::string> Chromium::HeadlessWords(const std::string &binary,
                                                 const std::string &profile)
{
    return {binary,
            "--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-extensions",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--disable-dev-shm-usage",
            // No name lookups: only q9web on the loopback address is
            // reached.
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
            "--user-data-dir=" + profile};
}

// Everything the browser keeps per user goes into the fresh profile,
// whatever the environment names (a fresh machine's root may have none of
// these directories, or unwritable ones).
std::vector<std::string> Chromium::ProfileEnvironment(const std::string &profile)
{
    return {"HOME=" + profile, "XDG_CONFIG_HOME=" + profile + "/config",
            "XDG_CACHE_HOME=" + profile + "/cache"};
}

void Chromium::RemoveProfile(const std::string &profile)
{
    if (!profile.empty())
        nftw(profile.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string Chromium::Binary()
{
    for (const char *path : kCandidates)
        if (access(path, X_OK) == 0)
            return path;
    return "";
}

BrowserPage Chromium::DumpDom(const std::string &url, int limitMs)
{
    BrowserVisit v;
    v.url = url;
    v.limitMs = limitMs;
    // What the browser's own --dump-dom writes.
    v.expression = "(document.doctype ? new XMLSerializer().serializeToString(document.doctype)"
                   " + '\\n' : '') + (document.documentElement ?"
                   " document.documentElement.outerHTML : '')";
    DevToolsBrowser::Shared().Open(v);
    BrowserPage page;
    page.loaded = v.loaded;
    page.error = v.error;
    page.dom = v.value;
    page.console = v.console;
    page.log = page.ConsoleText();
    return page;
}
