// Error wire forms received from a server: the packed and the flat form
// must never read outside their input, whatever the bytes.
#include <cstddef>
#include <cstdint>

#include "support/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StrBuf input;
    input.Append((const char *)data, (int)size);
    StrBuf out;
    Error packed;
    packed.UnMarshall2(input);
    packed.Fmt(&out);
    packed << "extra";
    Error flat;
    flat.UnMarshallFlat(input);
    flat.Fmt(&out);
    Error copy = packed;
    copy.Snapshot();
    copy.Fmt(&out, EF_CODE | EF_INDENT);
    return 0;
}
