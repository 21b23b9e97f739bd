// The file type code a server sends with every file call: whatever its
// bytes, it decodes to one of the type words of the table (binary for
// kinds this client does not know), with at most a line-end field added.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "client/handlers/clientfile.h"
#include "sys/files/filesys.h"

namespace {

const int kinds[] = {0x0001, 0x0002, 0x0101, 0x0102, 0x0006, 0x0007, 0x0106, 0x0107,
                     0x000C, 0x010C, 0x0201, 0x0202, 0x0301, 0x0302, 0x000E, 0x010E,
                     0x000D, 0x010D};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StrBuf code;
    code.Append((const char *)data, (int)size);
    int type = DecodeFileType(&code);
    int lineEnd = type & LineEndMask;
    int kind = type & ~LineEndMask;
    bool known = false;
    for (int k : kinds)
        known = known || k == kind;
    if (!known || lineEnd > 0x4000)
        abort();
    return 0;
}
