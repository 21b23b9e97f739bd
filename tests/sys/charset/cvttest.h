// Helpers of the converter tests: whole conversions through the owned
// buffer, and conversions fed a byte at a time into a small output.
#pragma once

#include <memory>
#include <string>

#include "sys/charset/charsetcvt.h"

namespace cvttest {

struct Result {
    bool ok;
    std::string out;
    int error; // LastError after the conversion
};

inline Result Owned(CharSetCvt *cvt, const std::string &in)
{
    int len = -1;
    char *p = cvt->ConvertOwned(in.data(), (int)in.size(), &len);
    return {p != nullptr, p ? std::string(p, len) : std::string(), cvt->LastError()};
}

// A new converter between UTF-8 and id, in the direction asked, with
// ResetStream called when reset is set.
inline std::unique_ptr<CharSetCvt> Make(int from, int to, bool reset = false)
{
    std::unique_ptr<CharSetCvt> cvt(CharSetCvt::Create(from, to));
    if (cvt && reset)
        cvt->ResetStream();
    return cvt;
}

inline Result Convert(int from, int to, const std::string &in, bool reset = false)
{
    auto cvt = Make(from, to, reset);
    if (!cvt)
        return {false, "no converter", -1};
    return Owned(cvt.get(), in);
}

// The whole input converted while the input arrives one byte at a time
// and the output room is `room` bytes: what a file reader or writer sees.
// Stops at a refused character (ok false).
inline Result Trickle(CharSetCvt *cvt, const std::string &in, int room)
{
    std::string out;
    std::unique_ptr<char[]> buf(new char[room]);
    const char *s = in.data();
    const char *avail = s; // the input seen so far ends here
    const char *end = in.data() + in.size();
    for (int guard = 0; guard < 100000; ++guard) {
        char *d = buf.get();
        cvt->ResetError();
        cvt->Convert(&s, avail, &d, buf.get() + room);
        out.append(buf.get(), d - buf.get());
        int err = cvt->LastError();
        if (err == CharSetCvt::NOMAPPING)
            return {false, out, err};
        if (s == end)
            return {true, out, err};
        if (avail < end && (s == avail || err == CharSetCvt::PARTIALCHAR))
            ++avail;
        else if (err != CharSetCvt::PARTIALCHAR || d == buf.get())
            return {false, out, err}; // no progress possible
    }
    return {false, out, -2};
}

// UTF-8 of a code point.
inline std::string Utf8(unsigned cp)
{
    if (cp < 0x80)
        return std::string(1, (char)cp);
    if (cp < 0x800)
        return {(char)(0xC0 | (cp >> 6)), (char)(0x80 | (cp & 0x3F))};
    if (cp < 0x10000)
        return {(char)(0xE0 | (cp >> 12)), (char)(0x80 | ((cp >> 6) & 0x3F)),
                (char)(0x80 | (cp & 0x3F))};
    return {(char)(0xF0 | (cp >> 18)), (char)(0x80 | ((cp >> 12) & 0x3F)),
            (char)(0x80 | ((cp >> 6) & 0x3F)), (char)(0x80 | (cp & 0x3F))};
}

// The bytes of a code of a double-byte set, high byte first.
inline std::string CodeBytes(unsigned code)
{
    if (code > 0xFF)
        return {(char)(code >> 8), (char)code};
    return std::string(1, (char)code);
}

inline std::string Hex(const std::string &s)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : s) {
        h += digits[c >> 4];
        h += digits[c & 15];
        h += ' ';
    }
    return h;
}

} // namespace cvttest
