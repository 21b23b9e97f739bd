// The lines of a TLS credentials directory's config.txt: any bytes give
// settings within their ranges or a clear error, never a read outside the
// line.
#include <cstddef>
#include <cstdint>

#include "client/net/netsslcredentials.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static NetSslCredentials *defaults = new NetSslCredentials;
    NetSslCredentials c(*defaults);
    const char *p = (const char *)data, *end = p + size;
    while (p < end) {
        const char *nl = p;
        while (nl < end && *nl != '\n')
            ++nl;
        StrBuf line;
        line.Set(p, (int)(nl - p));
        Error e;
        if (!c.ParseConfigLine(line, &e) && !e.Test())
            __builtin_trap(); // a stop must say why
        p = nl + 1;
    }
    if (c.GetExpireCount() <= 0 || c.GetExpireUnitSeconds() <= 0)
        __builtin_trap();
    return 0;
}
