// Percent escapes in form posts, cookies and URLs come from the browser:
// decoding never yields a NUL that was not there, never reads past its
// input, and undoes what the encoders write.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "web/server/q9wstrbuf.h"

namespace {

std::string Text(const StrBuf &b) { return std::string(b.Text(), b.Length()); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    StrBuf input;
    input.Append((const char *)data, (int)size);
    std::string text(input.Text()); // what the decoders read: up to the first NUL

    for (int plus = 0; plus < 2; ++plus) {
        q9wStrBuf decoded;
        decoded.UrlDecode(input, plus);
        if (memchr(decoded.Text(), 0, decoded.Length()) || decoded.Length() > (int)text.size())
            abort();
    }
    q9wStrBuf state;
    state.StateValueDecode(input);
    if (memchr(state.Text(), 0, state.Length()))
        abort();

    // Encoders and decoders agree.
    q9wStrBuf query, path, back;
    query.UrlEncode(input, 0);
    back.UrlDecode(query, 0);
    if (Text(back) != text)
        abort();
    path.UrlEncodePath(input, data[0] & 1);
    back.Reset();
    back.UrlDecode(path, 0);
    if (Text(back) != text)
        abort();
    q9wStrBuf sv, svBack;
    sv.StateValue(input);
    if (strpbrk(sv.Text(), "&=@?#"))
        abort();
    svBack.StateValueDecode(sv);
    if (Text(svBack) != text)
        abort();
    q9wStrBuf special, specialBack;
    special.EscapeSpecial(input);
    specialBack.UnescapeSpecial(special);
    if (Text(specialBack) != text)
        abort();
    return 0;
}
