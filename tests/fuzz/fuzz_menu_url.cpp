// The URL of a popup-menu item is built from paths and names that come
// from the server and the browser. Whatever its bytes, the item's link
// must keep the script call it was made for: its strings hold no quote of
// their own and its attribute no double quote.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/strbuf.h"
#include "web/chrome/q9wmenuhtml.h"
#include "web/framework/q9whtml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    StrBuf url;
    url.Set((const char *)data, (int)size);
    for (int mode = 0; mode < 3; ++mode) {
        q9wHtml h;
        // 10 runs in browse-only mode too, so the item is written without
        // a request.
        q9wMenuHtml(h).UrlItem("m", 1, 10, url.Text(), "Label", 0, nullptr, 0, mode);
        std::string page(h.Text(), h.Length());
        size_t start = page.find("href=\"javascript:");
        if (start == std::string::npos)
            abort();
        start += 6;
        size_t end = page.find('"', start);
        if (end == std::string::npos)
            abort();
        std::string href = page.substr(start, end - start);
        size_t quotes = 0;
        for (char ch : href)
            quotes += ch == '\'';
        if (quotes != (mode == 0 ? 2u : 4u))
            abort();
        if (href.compare(href.size() - 1, 1, ")"))
            abort();
    }
    return 0;
}
