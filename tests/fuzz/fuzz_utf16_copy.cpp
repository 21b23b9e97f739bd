// The workspace copy of a UTF-16 file holds whatever a user put there:
// any bytes must be judged without a fault, and a copy the editor offers
// must come back whole: its text, read as the file class reads it and
// written again as a changed save writes it, gives its very bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "sys/charset/charsetcvtutf.h"
#include "web/operations/q9wutf16copy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 100000)
        return 0;
    std::string bytes((const char *)data, size);
    q9wUtf16Copy copy(StrRef(bytes.data(), (int)bytes.size()));
    if (copy.Refusal() || bytes.empty())
        return 0;
    if (size % 2)
        abort();
    CharSetCvtUTF168 reader(copy.bigEndian ? 0 : 1, 0);
    reader.ResetStream();
    int length = 0;
    std::unique_ptr<char[]> text(reader.ConvertAlloc(bytes.data(), (int)bytes.size(), &length));
    if (!text)
        abort();
    StrBuf again;
    if (!copy.Encode(StrRef(text.get(), length), again))
        abort();
    if (again.Length() != (int)size || memcmp(again.Text(), bytes.data(), size))
        abort();
    return 0;
}
