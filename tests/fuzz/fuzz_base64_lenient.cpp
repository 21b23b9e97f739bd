// The lenient base64 decoder reads stored values such as the login cookie:
// whatever the bytes, it writes only inside the buffer it was given and
// never more than it asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "web/server/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const char *text = (const char *)data;
    int needed = Base64Decode(text, (int)size, nullptr, 0);
    if (needed != 3 * (((int)size + 3) / 4))
        abort();
    std::vector<char> out(needed);
    int n = Base64Decode(text, (int)size, out.data(), needed);
    if (n < 0 || n > needed)
        abort();
    // Encoding what came out and decoding it again gives the same bytes.
    std::vector<char> again(Base64Encode(out.data(), n, nullptr, 0));
    int m = Base64Encode(out.data(), n, again.data(), (int)again.size());
    std::vector<char> back(Base64Decode(again.data(), m, nullptr, 0));
    if (Base64Decode(again.data(), m, back.data(), (int)back.size()) != n)
        abort();
    for (int i = 0; i < n; ++i)
        if (back[i] != out[i])
            abort();
    return 0;
}
