// A posted form or an object URL becomes a redirect. Whatever the URL,
// the posted body and the saved cookie texts the browser sends, the
// relocation must answer with at most one redirect whose address is this
// server's own and whose head no browser text can split, and a saved text
// is taken only when it is well formed.
//
// Input: the first line picks the action code (its first byte), the
// second is the URL, the third a Cookie header value, the rest the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "client/clientapi.h"
#include "tests/fuzz/fuzzinput.h"
#include "tests/fuzz/fuzzrequest.h"
#include "web/dispatch/q9wrelocate.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/web822.h"

namespace {

// The codes whose rules need no server connection.
const int kActions[] = {0,   22,  43,  69,  77,  80,  81,  82,  84,  93,  97,  98,
                        107, 109, 127, 139, 142, 146, 150, 152, 157, 158, 163, 187,
                        188, 189, 193, 195, 198, 200, 203, 204, 206, 207, 210, 211};

void CheckSavedText(const StrPtr &text)
{
    for (bool block : {false, true}) {
        if (!q9wRelocate::WellFormedSavedText(text, block))
            continue;
        for (int i = 0; i < text.Length(); ++i) {
            unsigned char c = (unsigned char)text[i];
            if (c <= 0x20 || c >= 0x7f || strchr("\"'<>\\;,#?", c))
                abort();
        }
    }
}

// The answer: nothing, or one redirect to this server.
void CheckAnswer(q9wRequest &r)
{
    std::string head(r.captured.Text(), r.captured.Length());
    if (head.empty())
        return;
    if (head.compare(0, 11, "HTTP/1.0 30"))
        abort();
    size_t at = head.find("\r\nlocation: ");
    if (at == std::string::npos || head.find("\r\nlocation: ", at + 1) != std::string::npos)
        abort();
    size_t end = head.find("\r\n", at + 2);
    std::string location = head.substr(at + 12, end - at - 12);
    if (!q9wRelocate::IsOwnTarget(StrRef(location.c_str()), r))
        abort();
    // In the one form of a sent address: a browser requests it as it
    // stands.
    for (unsigned char c : location)
        if (c <= ' ' || c >= 0x7f || strchr("\"<>\\^`{|}#", c))
            abort();
    q9wStrBuf again;
    again.Address(StrRef(location.c_str()));
    if (location != again.Text())
        abort();
    if (head.compare(head.size() - 4, 4, "\r\n\r\n") || head.find("\r\n\r\n") != head.size() - 4)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 6000)
        return 0;
    const char *p = (const char *)data, *end = p + size;
    StrRef pick = NextLine(p, end);
    StrRef url = NextLine(p, end);
    StrRef cookie = NextLine(p, end);
    std::string body(p, end - p);
    CheckSavedText(cookie);
    int ac = kActions[(pick.Length() ? (unsigned char)pick[0] : 0) %
                      (sizeof(kActions) / sizeof(kActions[0]))];

    std::string target(url.Text(), url.Length());
    if (target.find_first_of("\r\n ") != std::string::npos)
        return 0;
    std::string sep = target.find('?') == std::string::npos ? "?" : "&";
    std::string raw = "POST " + (target.empty() ? "/" : target) + sep + "ac=" +
                      std::to_string(ac) + " HTTP/1.0\r\nHost: webhost:8080\r\n";
    if (cookie.Length() && !memchr(cookie.Text(), '\r', cookie.Length()))
        raw += "Cookie: " + std::string(cookie.Text(), cookie.Length()) + "\r\n";
    raw += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;

    int browser = -1;
    std::unique_ptr<Web822> web = ReadRequest(raw, &browser, true);
    if (!web)
        return 0;
    ClientApi api;
    // A local go-to path switches to workspace mode and connects: to a
    // port nothing listens on, so the switch fails at once.
    api.SetPort("127.0.0.1:1");
    Options options;
    // Viewer mode: no password change asks for the server.
    q9wRequest r(&api, web.get(), 1, -1, StrRef(""), StrRef(""), 0, 0, StrRef("webhost:8080"),
                 StrRef("q9web"), StrRef(""), StrRef(""), 0, nullptr, 0, &options);
    if (r.mode == 2) {
        close(browser);
        return 0; // workspace switches connect to the server
    }
    for (const char *name : {"Q9WFilters", "Q9WDefaults"})
        if (q9wRelocate::LoadSavedText(&r, name) &&
            !q9wRelocate::WellFormedSavedText(r.defaultsCookie, name[3] == 'D'))
            abort();
    r.capture = 1;
    {
        q9wRelocate relocate(&r, r.action);
        relocate.Check();
    }
    CheckAnswer(r);
    close(browser);
    return 0;
}
