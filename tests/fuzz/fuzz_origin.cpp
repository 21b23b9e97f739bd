// Origin and Referer headers come from the browser. Any bytes must be
// judged without a fault; an Origin that is accepted is accepted as a
// Referer too; and nothing is accepted that has user information or
// another scheme.
//
// So do addresses of this server (a request's URL, the page a login
// returns to, the "nr" argument that names what a login did not run):
// whatever they hold, their operation is said in words without a fault,
// and the page of their object is an address of this server (no control
// byte, nothing a head line would end at) that changes nothing.
//
// The address a login returns to, whatever the return address it was
// given, is one a browser requests as it is written (no backslash, blank,
// control byte, quote, "<", ">" or high byte in it), and what the browser
// requests after the login is never a change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzzinput.h"
#include "tests/lib/browseraddress.h"
#include "web/server/q9worigin.h"

namespace {

void JudgeSource(const StrBuf &source, const StrBuf &host)
{
    for (int https = 0; https < 2; ++https) {
        int asOrigin = q9wOrigin::Names(source, 0, host, https);
        int asReferer = q9wOrigin::Names(source, 1, host, https);
        if (asOrigin && !asReferer)
            abort();
        if (asReferer) {
            const char *scheme = https ? "https://" : "http://";
            size_t n = strlen(scheme);
            if ((size_t)source.Length() < n)
                abort();
            for (size_t i = 0; i < n; ++i)
                if (StrPtr::Fold(source.Text()[i]) != scheme[i])
                    abort();
            const char *authority = source.Text() + n;
            size_t span = strcspn(authority, "/?#");
            if (memchr(authority, '@', span))
                abort();
        }
    }
}

void JudgeAddress(const StrBuf &address)
{
    q9wOrigin::Effect effect = q9wOrigin::EffectOfAddress(address);
    if (effect != q9wOrigin::Shows && effect != q9wOrigin::ShowsForm &&
        effect != q9wOrigin::Changes)
        abort();
    StrBuf words, page;
    q9wOrigin::Describe(address, words);
    if (!words.Length())
        abort();
    for (int keepHigh = 0; keepHigh < 2; ++keepHigh) {
        page.Clear();
        q9wOrigin::ObjectPage(address, keepHigh, page);
        if (page.Text()[0] != '/' || (int)strlen(page.Text()) != page.Length())
            abort();
        for (const char *p = page.Text(); *p; ++p)
            if ((unsigned char)*p < ' ' || *p == 0x7f)
                abort();
        if (q9wOrigin::EffectOfAddress(page) == q9wOrigin::Changes)
            abort();
    }
}

void JudgeLoginReturn(const StrBuf &address)
{
    StrBuf back;
    q9wOrigin::ReturnAddress(address, back);
    std::string location(back.Text(), back.Length());
    if (location.empty() || location[0] != '/' || (int)strlen(back.Text()) != back.Length())
        abort();
    for (unsigned char c : location)
        if (c <= ' ' || c >= 0x7f || strchr("\\\"'<>`{}", c))
            abort();
    std::string requested = BrowserRequestTarget(location);
    if (requested != location)
        abort();
    if (q9wOrigin::EffectOfAddress(StrRef(requested.c_str())) == q9wOrigin::Changes)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 20000)
        return 0;
    const char *p = (const char *)data, *end = p + size;
    StrBuf source(NextLine(p, end));
    StrBuf host(NextLine(p, end));
    StrBuf address(NextLine(p, end));
    JudgeSource(source, host);
    if (address.Length() && address.Text()[0] == '/' &&
        (int)strlen(address.Text()) == address.Length())
        JudgeAddress(address);
    if ((int)strlen(address.Text()) == address.Length())
        JudgeLoginReturn(address);
    return 0;
}
