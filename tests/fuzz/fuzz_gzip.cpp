// The gzip reader takes files and server data: whatever the bytes, it stays
// inside its windows and never reports a whole member it did not check. The
// first byte picks the window sizes; what it accepts, and the input itself,
// come back unchanged through a compress and uncompress round.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/sys/files/gziptest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    int piece = 1 + (data[0] & 0x0f) * 37;
    int window = 1 + (data[0] >> 4) * 53;
    std::string bytes((const char *)data + 1, size - 1);

    Gzip gz;
    Error e;
    std::string plain = Feed(&gz, bytes, piece, window, &e);
    if (e.Test() && gz.AtMemberEnd())
        abort();

    // Our own stream of any text reads back as that text.
    for (const std::string &text : {plain, bytes}) {
        Error ce;
        std::string z = GzipBytes(text, window, &ce);
        if (ce.Test())
            abort();
        Gzip back;
        Error ue;
        if (Feed(&back, z, piece, window, &ue) != text || ue.Test() || !back.AtMemberEnd())
            abort();
    }
    return 0;
}
