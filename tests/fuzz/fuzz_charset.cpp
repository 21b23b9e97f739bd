// Every converter of CharSetCvt::Create, in both directions, over any
// bytes: no conversion reads or writes outside its buffers, the cursors
// of Convert stay in their ranges, a reader's output is well-formed UTF-8,
// and what a writer makes of it reads back to the same text.
//
// Input: one byte choosing the set and the direction, one byte choosing
// the output room of the piecewise conversion, then the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "sys/charset/charsetcvt.h"
#include "sys/charset/charsetvalid.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// Convert fed the whole input into outputs of `room` bytes, each a heap
// block of exactly that size.
void Piecewise(CharSetCvt *cvt, const char *in, size_t len, int room)
{
    const char *s = in, *end = in + len;
    for (int rounds = 0; s < end && rounds < 100000; ++rounds) {
        std::unique_ptr<char[]> out(new char[room]);
        char *d = out.get();
        cvt->ResetError();
        const char *before = s;
        cvt->Convert(&s, end, &d, out.get() + room);
        Check(s >= before && s <= end);
        Check(d >= out.get() && d <= out.get() + room);
        if (s == before && d == out.get())
            break; // a refusal, or the input ends inside a character
    }
}

bool ValidUTF8(const char *p, int len)
{
    CharSetUTF8Valid v;
    return v.Valid(p, len, nullptr) == CharSetValid::VALID;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    int id = (data[0] & 0x1F) % CharSetApi::CHARSET_COUNT;
    int reading = (data[0] >> 5) & 1;
    int reset = (data[0] >> 6) & 1;
    int room = data[1] % 16 + 1;
    std::string text((const char *)data + 2, size - 2);

    std::unique_ptr<CharSetCvt> cvt(reading ? CharSetCvt::Create(id, CharSetApi::UTF_8)
                                            : CharSetCvt::Create(CharSetApi::UTF_8, id));
    if (!cvt)
        return 0;
    if (reset)
        cvt->ResetStream();

    Piecewise(cvt.get(), text.data(), text.size(), room);

    std::unique_ptr<CharSetCvt> fresh(cvt->Clone());
    if (reset)
        fresh->ResetStream();
    int len = -1;
    const char *owned = fresh->ConvertOwned(text.data(), (int)text.size(), &len);
    std::string first = owned ? std::string(owned, len) : std::string();
    int lossyLen = -1;
    const char *lossy = fresh->ConvertLossy(text.data(), (int)text.size(), &lossyLen);
    int allocLen = -1;
    std::unique_ptr<char[]> alloc(fresh->ConvertAlloc(text.data(), (int)text.size(), &allocLen));
    if (owned && alloc)
        Check(allocLen >= 0);

    // Readers of the checked sets give well-formed UTF-8, which the
    // writer of the set turns back into bytes that read the same.
    bool unchecked = id == CharSetApi::UTF_8 || id == CharSetApi::UTF_8_UNCHECKED ||
                     id == CharSetApi::UTF_8_UNCHECKED_BOM;
    if (!reading || unchecked)
        return 0;
    if (owned)
        Check(ValidUTF8(first.data(), (int)first.size()));
    if (lossy)
        Check(ValidUTF8(lossy, lossyLen));
    if (!owned)
        return 0;
    std::unique_ptr<CharSetCvt> writer(cvt->Reverse());
    int backLen = -1;
    const char *back = writer->ConvertOwned(first.data(), (int)first.size(), &backLen);
    if (!back)
        return 0;
    std::string bytes(back, backLen);
    std::unique_ptr<CharSetCvt> again(CharSetCvt::Create(id, CharSetApi::UTF_8));
    int againLen = -1;
    const char *reread = again->ConvertOwned(bytes.data(), (int)bytes.size(), &againLen);
    Check(reread && std::string(reread, againLen) == first);
    return 0;
}
