// The post of the three-way resolve page comes from the browser: any bytes
// must parse; a choice comes only from its button's exact value, a usable
// post always has a Key and a field after its edited text, the whitespace
// flag is one of the two known, and the edited text is never longer than
// the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzzinput.h"
#include "web/operations/q9wresolveiaprocessorview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 20000)
        return 0;
    std::string body((const char *)data, size);
    q9wResolvePost post;
    const char *why = post.Parse(body.c_str());
    if (why)
        return 0;
    if (!post.key.Length())
        abort();
    // A text that no field follows may be cut short: never taken. (The
    // names are read decoded: only a body without escapes names its text
    // as it stands.)
    size_t read = strlen(body.c_str());
    if (!memchr(body.data(), '%', read) && EditFieldIsLast(body.data(), body.data() + read))
        abort();
    if (post.choice != 0 && post.choice != 4 && post.choice != 5)
        abort();
    if (post.choice == 5 && !strstr(body.c_str(), "yours=Accept"))
        abort();
    if (post.choice == 4 && !strstr(body.c_str(), "theirs=Accept"))
        abort();
    if (post.whitespaceFlag.Length() && !(post.whitespaceFlag == "-dw") &&
        !(post.whitespaceFlag == "-db"))
        abort();
    if (post.choice == 0) {
        if ((size_t)post.editText.Length() > body.size())
            abort();
        if (post.hasMarkers && !post.conflictsOK)
            abort();
    }
    return 0;
}
