// The file type the file-type chooser reads comes from the server. Any
// bytes must be read without a fault, into a storage choice of the form's
// vocabulary, a revision count the select offers, and a base that starts
// the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/strbuf.h"
#include "web/framework/q9wrunpane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    StrBuf type;
    type.Set((const char *)data, (int)size);
    const char *text = type.Text(); // up to the first NUL, as the server's text
    q9wRunPane::FileTypeChoice c;
    q9wRunPane::ParseFileType(text, c);
    static const char *const kStorage[] = {"", "def", "+C", "+D", "+F"};
    bool known = false;
    for (const char *s : kStorage)
        known = known || c.storage == s;
    if (!known || c.nbrRevs < 1 || c.nbrRevs > 512)
        abort();
    if (strchr(text, '+') && strncmp(text, c.base.Text(), c.base.Length()))
        abort();
    return 0;
}
