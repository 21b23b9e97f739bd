// Cutting a fuzz input into lines.
#pragma once

#include <cstring>

#include "support/strbuf.h"

// The line at p (without its newline); p moves past it.
inline StrRef NextLine(const char *&p, const char *end)
{
    const char *nl = (const char *)memchr(p, '\n', end - p);
    const char *stop = nl ? nl : end;
    StrRef line(p, (int)(stop - p));
    p = nl ? nl + 1 : end;
    return line;
}

// Whether the first field of a form body (fields parted by "&") whose
// name is exactly "Edit" is the body's last field.
inline bool EditFieldIsLast(const char *body, const char *end)
{
    for (const char *p = body; p < end;) {
        const char *amp = (const char *)memchr(p, '&', end - p);
        if (end - p >= 5 && !memcmp(p, "Edit=", 5))
            return !amp;
        if (!amp)
            return false;
        p = amp + 1;
    }
    return false;
}
