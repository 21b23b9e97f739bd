/*
 * Loads a page through the shared browser and copies out the parts of the visit that its callers
 * get, leaving out the console lines.
 */
#include "tests/lib/devtoolspage.h"

#include "tests/lib/devtoolsbrowser.h"

std::string DevToolsPage::BrokenImagesScript()
{
    // A failed image may count as complete, but its natural width is 0. Three images of which
    // b.png failed give "3", a line break and "b.png".
    return "(() => { const all = Array.from(document.images);"
           " const broken = all.filter(i => !i.complete || i.naturalWidth === 0)"
           ".map(i => i.getAttribute('src'));"
           " return [String(all.length)].concat(broken).join('\\n'); })()";
}

DevToolsPage DevToolsPage::Load(const std::string &url, const std::string &expression, int limitMs,
                                const std::string &referrer)
{
    BrowserVisit v;
    v.url = url;
    v.referrer = referrer;
    v.expression = expression;
    v.limitMs = limitMs;
    DevToolsBrowser::Shared().Open(v);
    DevToolsPage page;
    page.loaded = v.loaded;
    page.error = v.error;
    page.value = v.value;
    page.exceptions = v.exceptions;
    return page;
}
