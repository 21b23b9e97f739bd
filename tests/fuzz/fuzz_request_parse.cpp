// A request head from the browser becomes the request context: whatever
// the bytes of the request line, Host, Referer, User-Agent and cookies,
// the parse must end with its invariants kept (a normalised path, a mode
// that agrees with the state, the page limit in step with the page size),
// a checked host, and a base address and redirect that no browser text
// can split into more head lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "client/clientapi.h"
#include "tests/fuzz/fuzzrequest.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/web822.h"

namespace {

bool HostIsClean(const StrPtr &host)
{
    for (int i = 0; i < host.Length(); ++i)
        if (strchr("\"'<>/\\ @?#&%", host[i]) || (unsigned char)host[i] < 0x21 ||
            (unsigned char)host[i] >= 0x7f)
            return false;
    return host.Length() > 0;
}

// The redirect's head: exactly its lines, each ended by CR LF, with no
// other control byte than a tab.
void CheckRedirect(const StrBuf &head)
{
    const char *p = head.Text(), *end = head.End();
    int lines = 0;
    while (p < end) {
        const char *cr = (const char *)memchr(p, '\r', end - p);
        if (!cr || cr + 1 == end || cr[1] != '\n')
            abort();
        for (const char *c = p; c < cr; ++c)
            if (((unsigned char)*c < 0x20 && *c != '\t') || *c == 0x7f)
                abort();
        p = cr + 2;
        ++lines;
    }
    // Status, length, location and the empty line.
    if (lines != 4)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8000)
        return 0;
    std::string head((const char *)data, size);
    head += "\r\n\r\n";
    int browser = -1;
    std::unique_ptr<Web822> web = ReadRequest(head, &browser, false);
    if (!web)
        return 0;
    ClientApi api;
    Options options;
    q9wRequest r(&api, web.get(), size % 2, -1, StrRef(""), StrRef(""), size % 3 == 0, 0,
                 StrRef("webhost:8080"), StrRef("q9web"), StrRef(""), StrRef(""), size % 5 == 0,
                 nullptr, 0, &options);

    if (r.mode < 0 || r.mode > 2)
        abort();
    StrPtr *md = r.state.GetVar("md");
    const char *want = r.mode == 1 ? "d" : r.mode == 2 ? "w" : "c";
    if (!md || *md != want)
        abort();
    if (r.pageLimit != r.pageSize * 1024 || r.pageSize <= 0)
        abort();
    if (r.thumbColumns < 1 || r.thumbColumns > 10)
        abort();
    if (!r.path.Length() || !HostIsClean(r.host))
        abort();
    if (strncmp(r.baseUrl.Text(), r.https ? "https://" : "http://", r.https ? 8 : 7))
        abort();
    if (r.mode != 2 && !IsSpecAction((unsigned)r.action) && strncmp(r.path.Text(), "//", 2))
        abort(); // depot paths begin with two slashes

    r.capture = 1;
    r.RedirectWithState();
    CheckRedirect(r.captured);
    close(browser);
    return 0;
}
