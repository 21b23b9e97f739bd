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
