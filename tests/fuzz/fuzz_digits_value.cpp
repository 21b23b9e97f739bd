// Revision and changelist numbers come from the server as text: a text is
// read as a number exactly when it is digits only and its value fits in
// 64 bits, and the value read is the one the digits write (leading zeros
// aside); anything else leaves the value as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/strbuf.h"
#include "support/strtools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64)
        return 0;
    std::string text((const char *)data, size);
    text = text.c_str(); // the reader stops at a NUL
    int64_t value = -7;
    bool read = StrTools::DigitsValue(text.c_str(), value);
    bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    size_t first = text.find_first_not_of('0');
    std::string significant = first == std::string::npos ? "0" : text.substr(first);
    bool fits = digits && (significant.size() < 19 ||
                           (significant.size() == 19 && significant <= "9223372036854775807"));
    if (read != fits)
        abort();
    if (!read) {
        if (value != -7)
            abort();
        return 0;
    }
    char buf[24];
    const char *written = StrPtr::FormatInt64(value, buf + sizeof buf);
    if (significant != written)
        abort();
    return 0;
}
