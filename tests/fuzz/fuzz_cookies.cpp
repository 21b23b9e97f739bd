// Cookie headers and login cookie values come from the browser. Finding a
// cookie must take any bytes and give a value that lies inside one item of
// the header; a value the browser made up never opens as a login cookie;
// and whatever user and secret are sealed open back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzzinput.h"
#include "web/server/q9wcookies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 20000)
        return 0;
    static bool keyed = false;
    if (!keyed) {
        Error e;
        if (!q9wLoginCookie::MakeKey(&e))
            abort();
        keyed = true;
    }
    const char *p = (const char *)data, *end = p + size;
    StrBuf header(NextLine(p, end));
    StrBuf user(NextLine(p, end));
    StrBuf secret(NextLine(p, end));

    for (const char *name : {"Q9W8080", "Q9WDefaults", "Q9W"}) {
        StrBuf value;
        if (!q9wCookies::Find(header, name, value))
            continue;
        if (memchr(value.Text(), ';', value.Length()) ||
            !memmem(header.Text(), header.Length(), value.Text(), value.Length()))
            abort();
        StrBuf u, s;
        if (q9wLoginCookie::Open(StrRef("8080"), value, 0, u, s))
            abort();
    }

    StrBuf sealed, u, s;
    int64_t expiry = 2000000000;
    bool fits = user.Length() <= q9wLoginCookie::kMaxField &&
                secret.Length() <= q9wLoginCookie::kMaxField;
    if (q9wLoginCookie::Seal(StrRef("8080"), user, secret, expiry, sealed) != fits)
        abort();
    if (fits) {
        if (!q9wLoginCookie::Open(StrRef("8080"), sealed, expiry - 1, u, s) || u != user ||
            s != secret)
            abort();
        if (q9wLoginCookie::Open(StrRef("8081"), sealed, expiry - 1, u, s) ||
            q9wLoginCookie::Open(StrRef("8080"), sealed, expiry, u, s))
            abort();
    }
    return 0;
}
