// Origin and Referer headers come from the browser. Any bytes must be
// judged without a fault; an Origin that is accepted is accepted as a
// Referer too; and nothing is accepted that has user information or
// another scheme.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/fuzzinput.h"
#include "web/server/q9worigin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 20000)
        return 0;
    const char *p = (const char *)data, *end = p + size;
    StrBuf source(NextLine(p, end));
    StrBuf host(NextLine(p, end));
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
    return 0;
}
