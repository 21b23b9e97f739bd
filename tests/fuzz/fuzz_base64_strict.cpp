// The strict base64 decoder reads the credentials of an HTTP Basic
// authorization header: whatever the bytes, it stays inside its buffer,
// and what it accepts encodes back to the same digits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "web/server/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    std::string text((const char *)data, size);
    const char *in = text.c_str(); // ends at the first NUL, as a header value does
    int counted = Base64DecodeStrict(in, nullptr, 0);
    // A buffer of the exact room a byte count needs, plus the partial byte.
    std::vector<char> out(counted > 0 ? counted + 1 : 1);
    int n = Base64DecodeStrict(in, out.data(), (int)out.size());
    if (n > (int)out.size())
        abort();
    if (n >= 0) {
        std::vector<char> enc(Base64Encode(out.data(), n, nullptr, 0) + 1);
        int m = Base64Encode(out.data(), n, enc.data(), (int)enc.size());
        std::string digits;
        for (const char *p = in; *p; ++p)
            if (!strchr(" \t\n\v\f\r", *p))
                digits += *p;
        if (std::string(enc.data(), m) != digits)
            abort();
    }
    // Too small a buffer fails instead of writing past it.
    if (n > 0) {
        std::vector<char> small(n - 1 > 0 ? n - 1 : 1);
        if (Base64DecodeStrict(in, small.data(), n - 1) != -1)
            abort();
    }
    return 0;
}
