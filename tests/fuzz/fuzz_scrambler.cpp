// Values a server sends to be scrambled or unmasked (challenges, masked
// tickets, keys) are read as hexadecimal digits: whatever their bytes and
// sizes, the scrambler reads nothing beyond them and either refuses them
// or gives output of the promised form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "support/passwordscrambler.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte splits the rest into a value and a key.
    if (size < 1)
        return 0;
    size_t split = data[0] % size;
    StrBuf value, key;
    value.Append((const char *)data + 1, (int)split);
    key.Append((const char *)data + 1 + split, (int)(size - 1 - split));

    PasswordScrambler s;
    for (int decrypt = 0; decrypt < 2; ++decrypt)
        for (int hexInput = 0; hexInput < 2; ++hexInput) {
            Error e;
            StrBuf out("unchanged");
            s.Crypt(value, key, &out, decrypt, hexInput, &e);
            if (e.Test())
                Check(out == "unchanged");
            else if (decrypt && !value.Length())
                Check(!out.Length());
            else if (!decrypt || hexInput)
                Check(out.Length() == 32);
            else
                Check(out.Length() <= 16);
        }

    Error e;
    StrBuf out;
    s.Encrypt(value, key, &out, &e);
    Check(!e.Test() && out.Length() == (value.Length() + 15) / 16 * 32);
    s.Decrypt(value, key, &out, &e);

    Error x;
    StrBuf masked(value);
    s.XorHex(&masked, key, &x);
    Check(x.Test() ? masked == value : masked.Length() == 32);
    return 0;
}
