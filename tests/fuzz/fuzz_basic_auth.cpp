// The browser's Authorization value and the server's client roots. A Basic
// value gives at most 127 bytes of user, ":" and password, with no NUL and
// no leading ":"; a root normalises to a path without empty, "." or ".."
// components, normalising again changes nothing, and a path always lies
// under its own normalised form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/fuzzinput.h"
#include "web/dispatch/q9waccess.h"
#include "web/framework/q9wclientrootpane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const char *p = (const char *)data, *end = p + size;
    StrBuf header(NextLine(p, end));
    StrBuf path(NextLine(p, end));
    StrBuf prefix(NextLine(p, end));

    StrBuf user, password;
    if (q9wAccess::ParseBasic(header, user, password)) {
        int total = user.Length() + password.Length();
        if (total > 127 || memchr(user.Text(), 0, user.Length()) ||
            memchr(user.Text(), ':', user.Length()) ||
            memchr(password.Text(), 0, password.Length()))
            abort();
        if (!user.Length() && password.Length())
            abort();
    }

    // Roots and prefixes come from the server and the command line as
    // C strings: they cannot hold a NUL.
    if (memchr(path.Text(), 0, path.Length()) || memchr(prefix.Text(), 0, prefix.Length()))
        return 0;
    StrBuf once, twice;
    q9wClientRootPane::NormalisePath(path, once);
    q9wClientRootPane::NormalisePath(once, twice);
    if (once != twice || strstr(once.Text(), "//") || strstr(once.Text(), "/./") ||
        strstr(once.Text(), "/../"))
        abort();
    if (once.Length() > 1 && once[once.Length() - 1] == '/')
        abort();
    if (once.Length() && once[0] == '/' && !q9wClientRootPane::PathUnder(path, once))
        abort();
    if (q9wClientRootPane::PathUnder(path, prefix) && prefix.Length() && prefix[0] == '/') {
        StrBuf p2;
        q9wClientRootPane::NormalisePath(prefix, p2);
        if (strncmp(once.Text(), p2.Text(), p2.Length()))
            abort();
    }
    return 0;
}
