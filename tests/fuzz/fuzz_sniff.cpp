// The content decision of the sniffer over any first bytes of a file, in
// every content character set: no read outside the bytes (and the four
// zero bytes the sniffer puts after them), and a type word it may give.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "sys/charset/charsetapi.h"
#include "sys/files/filesniff.h"
#include "sys/files/filesys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > (1 << 16))
        return 0;
    int charSet = data[0] % (CharSetApi::CHARSET_COUNT + 1);
    int exec = data[1] & 1;
    int n = (int)size - 2;
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[n + 4]());
    memcpy(bytes.get(), data + 2, n);
    int type = FileSniff::Decide(bytes.get(), n, n, charSet, exec);
    int base = type & TypeMask;
    if (base != TypeText && base != TypeBinary && base != TypeUnicode && base != TypeUtf16)
        __builtin_trap();
    if ((type & ModExec) && !exec)
        __builtin_trap();
    return 0;
}
