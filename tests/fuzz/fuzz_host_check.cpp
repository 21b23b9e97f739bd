// Host headers come from the browser, the names of the setting from the
// operator. Any bytes must be judged without a fault; a name given is
// accepted in any letter case, with a port and with one dot at its end;
// without names given, nothing is accepted but a loopback name and the
// address the connection reached; and a check with names accepts all
// that one without them does.
//
// The input's lines: the names given (a line), the address the
// connection reached, then Host values to judge.
#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/fuzzinput.h"
#include "web/server/q9whostcheck.h"

namespace {

bool SameKey(const StrPtr &a, const StrPtr &b)
{
    StrBuf ka, kb;
    q9wHostCheck::Key(a, ka);
    q9wHostCheck::Key(b, kb);
    return ka.Length() && ka == kb;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const char *p = (const char *)data, *end = p + size;
    StrBuf names(NextLine(p, end)), local(NextLine(p, end));
    q9wHostCheck check;
    check.AddList(names.Text());
    while (p < end) {
        StrBuf host(NextLine(p, end)), part, key, again;
        q9wHostCheck::HostPart(host, part);
        if (part.Length() > host.Length())
            abort();
        q9wHostCheck::Key(part, key);
        // A key is its own key, but for a name that kept a dot of two.
        q9wHostCheck::Key(key, again);
        if (!(key == again) && key.Text()[key.Length() - 1] != '.')
            abort();
        bool accepted = check.Accepts(host, local);
        if (accepted && !key.Length())
            abort();
        // An empty check accepts the loopback names and the reached
        // address only.
        q9wHostCheck none;
        bool bare = none.Accepts(host, local);
        if (bare && !q9wHostCheck::IsLoopback(part) && !SameKey(part, local))
            abort();
        if (bare && !accepted)
            abort();
        // A name added is accepted in upper case, with a port and with a
        // dot at its end.
        unsigned char ip[4];
        if (key.Length() && (int)strlen(part.Text()) == part.Length() &&
            !strpbrk(part.Text(), " \t,:[]") && inet_pton(AF_INET, part.Text(), ip) != 1) {
            q9wHostCheck one;
            one.Add(part);
            StrBuf upper;
            for (const char *c = part.Text(); c < part.End(); ++c)
                upper.Extend(*c >= 'a' && *c <= 'z' ? (char)(*c - 32) : *c);
            StrBuf variant(upper);
            if (upper.Text()[upper.Length() - 1] != '.')
                variant << ".";
            variant << ":8080";
            if (!one.Accepts(upper, StrRef("")) || !one.Accepts(variant, StrRef("")))
                abort();
        }
    }
    return 0;
}
