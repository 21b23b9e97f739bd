// The identity records of the program and of its client library: product,
// platform, release and change, and the build date. The rev text starts
// with the marker "@(#)" so that standard tools find it in the executable.
#pragma once

#include "support/strbuf.h"

struct Ident {
    const char *rev;  // "@(#)product/platform/release/change"
    const char *date; // "yyyy/mm/dd"

    // out = the version banner, line by line, each ending in "\n".
    void GetMessage(StrBuf *out) const;
};

extern const Ident ident;       // the program
extern const Ident q9api_ident; // the client library
