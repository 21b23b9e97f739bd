// Posted form bodies come from the browser: any bytes must parse, and
// every stored pair must have a name and a value no longer than the body,
// with no NUL and no carriage return that was written as an escape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/spec.h"
#include "support/strdict.h"
#include "web/server/q9wformpost.h"

namespace {

const char kSpec[] = "View;type:wlist;words:2;;Files;type:llist;;Description;type:text;;";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 20000)
        return 0;
    static Error specError;
    static Spec spec(kSpec, "", &specError);
    std::string body((const char *)data, size);
    StrBufDict out;
    ParseFormBody(body.c_str(), &spec, &out);

    size_t parsedTo = strlen(body.c_str());
    if ((size_t)out.Count() > parsedTo + 1)
        abort();
    StrRef name, value;
    for (int i = 0; out.VarAt(i, name, value); ++i) {
        if (!name.Length() || memchr(value.Text(), 0, value.Length()))
            abort();
        if (value.Length() > (int)parsedTo)
            abort();
        if (name == "Options" && value.Text()[0] != ' ')
            abort();
        if (memchr(value.Text(), '\r', value.Length()) && !strstr(body.c_str(), "\r"))
            abort(); // a decoded carriage return is dropped
    }
    return 0;
}
