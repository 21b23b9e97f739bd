// Percent escapes in form posts, cookies and URLs come from the browser:
// decoding never yields a NUL that was not there, never reads past its
// input (the URL decoder reads all of it, the others up to a NUL), and
// undoes what the encoders write.
#include <algorithm>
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

    const char *bytes = (const char *)data;
    size_t nuls = std::count(bytes, bytes + size, '\0');
    for (int plus = 0; plus < 2; ++plus) {
        q9wStrBuf decoded;
        decoded.UrlDecode(input, plus);
        // Only the input's own NUL bytes, each copied once.
        const char *d = decoded.Text();
        if ((size_t)std::count(d, d + decoded.Length(), '\0') != nuls ||
            decoded.Length() > (int)size)
            abort();
        // A piece of the input decodes as that piece alone.
        size_t cut = size / 2;
        q9wStrBuf piece, alone;
        piece.UrlDecode(StrRef(bytes, (int)cut), plus);
        StrBuf copy;
        copy.Append(bytes, (int)cut);
        alone.UrlDecode(copy, plus);
        if (Text(piece) != Text(alone))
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
    // A link holds no byte that a browser would read otherwise or change,
    // nor one that ends it in a text (high bytes only where kept).
    for (int i = 0; i < path.Length(); ++i) {
        unsigned char c = (unsigned char)path.Text()[i];
        if (c <= 0x20 || c == 0x7f || strchr("\"<>\\^`{|}", c) || (c >= 0x80 && !(data[0] & 1)))
            abort();
    }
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
