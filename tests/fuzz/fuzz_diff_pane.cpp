// The side-by-side diff pane rebuilds both sides from the server's diff
// output and the left file's text. Whatever bytes the two hold, the pane
// must end with every table, chunk body and text block it opened closed,
// and one pane marker of each kind.
//
// Input: the first byte picks the layout (whole file, differences only,
// context) and the line options; the rest is the diff output, then a form
// feed, then the left text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "client/clientapi.h"
#include "tests/fuzz/fuzzrequest.h"
#include "web/browse/q9wdiffpane.h"
#include "web/server/q9wrequest.h"
#include "web/server/web822.h"

namespace {

size_t Count(const std::string &text, const char *part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 20000)
        return 0;
    int pick = data[0];
    std::string rest((const char *)data + 1, size - 1);
    size_t ff = rest.find('\f');
    std::string diff = rest.substr(0, ff);
    std::string left = ff == std::string::npos ? "" : rest.substr(ff + 1);
    static const char *const lines[] = {"", "&dl=n", "&dl=m"};
    std::string raw = std::string("GET /@md=d") + lines[pick % 3] +
                      "@//depot/f.c?ac=19&rev1=1&rev2=2 HTTP/1.0\r\nHost: webhost:8080\r\n\r\n";
    int browser = -1;
    std::unique_ptr<Web822> web = ReadRequest(raw, &browser, false);
    if (!web)
        return 0;
    ClientApi api;
    Options options;
    q9wRequest r(&api, web.get(), 0, -1, StrRef(""), StrRef(""), 0, 0, StrRef("webhost:8080"),
                 StrRef("q9web"), StrRef(""), StrRef(""), 0, nullptr, 0, &options);
    r.capture = 1;
    if (pick & 16)
        r.pageSize = 1; // the large-file rule
    if (pick & 32)
        r.pageLimit = 200; // rows past the page-content limit
    {
        StrBuf l("//depot/f.c#1"), rt("//depot/f.c#2");
        q9wDiffPane pane(nullptr, &r, &l, &rt);
        static const int contexts[] = {-1, 0, 3, -1};
        pane.diffContext = contexts[(pick >> 2) & 3];
        pane.BeginPane();
        if (!diff.empty())
            pane.BinaryOutput(diff.data(), (int)diff.size());
        pane.EndPane();
        if (pane.collectMode) {
            pane.collectMode = 2;
            if (!left.empty())
                pane.BinaryOutput(left.data(), (int)left.size());
            pane.EndPane();
        }
    }
    std::string page(r.captured.Text(), r.captured.Length());
    if (Count(page, "<Table") != Count(page, "</Table>") ||
        Count(page, "<tbody") != Count(page, "</tbody>") ||
        Count(page, "<pre>") != Count(page, "</pre>") || Count(page, "<!-- BEGIN DIFF PANE -->") != 1 ||
        Count(page, "<!-- END DIFF PANE -->") != 1)
        abort();
    close(browser);
    return 0;
}
