// Texts with bytes of 0x80 and above, and the characters a page shows for
// them. A text that is UTF-8 shows its characters; any other text (bytes
// that a server which is not a unicode server holds) shows each of its
// high bytes as the byte's windows-1252 character, the way browsers showed
// pages that declared no character set. The five bytes windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control
// characters of their own value, as browsers decode them there.
//
// The texts hold letters and high bytes only, so that no escaper has
// anything else to do with them.
#pragma once

#include <string>
#include <vector>

struct HighBytesCase {
    std::string name;
    std::string bytes;
    bool utf8; // the whole text is UTF-8
    std::vector<unsigned> shown; // the characters shown, one per character
};

// The characters of windows-1252 for the bytes 0x80 to 0x9F; the bytes
// from 0xA0 up stand for the characters of their own value.
inline unsigned Windows1252Of(unsigned char byte)
{
    static const unsigned low[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    return byte >= 0x80 && byte < 0xA0 ? low[byte - 0x80] : byte;
}

inline std::vector<HighBytesCase> HighBytesCases()
{
    auto w = [](unsigned char b) { return Windows1252Of(b); };
    std::vector<HighBytesCase> cases = {
        {"ascii", "abc", true, {'a', 'b', 'c'}},
        {"two-byte character", "a\xC3\xA9", true, {'a', 0xE9}},
        {"three-byte characters", "\xE2\x82\xAC\xE2\x86\x92", true, {0x20AC, 0x2192}},
        {"four-byte character", "\xF0\x9F\x98\x80z", true, {0x1F600, 'z'}},
        {"the last character", "\xF4\x8F\xBF\xBF", true, {0x10FFFF}},
        {"truncated two-byte", "a\xC3", false, {'a', 0xC3}},
        {"truncated three-byte", "\xE2\x82", false, {0xE2, w(0x82)}},
        {"truncated four-byte", "\xF0\x9F\x98z", false, {0xF0, w(0x9F), w(0x98), 'z'}},
        {"lead byte before a letter", "\xC3z", false, {0xC3, 'z'}},
        {"overlong two-byte", "\xC0\xAF", false, {0xC0, 0xAF}},
        {"overlong three-byte", "\xE0\x80\xAF", false, {0xE0, w(0x80), 0xAF}},
        {"overlong four-byte", "\xF0\x80\x80\xAF", false, {0xF0, w(0x80), w(0x80), 0xAF}},
        {"surrogate", "\xED\xA0\x80", false, {0xED, 0xA0, w(0x80)}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, {0xF4, w(0x90), w(0x80), w(0x80)}},
        {"a stray continuation byte", "\xBF", false, {0xBF}},
        // One byte that is not UTF-8 makes the whole text single-byte.
        {"UTF-8 and a stray byte", "\xC3\xA9\x80", false, {0xC3, 0xA9, w(0x80)}},
        {"windows-1252 text", "caf\xE9x\x80x\x93q\x94", false,
         {'c', 'a', 'f', 0xE9, 'x', w(0x80), 'x', w(0x93), 'q', w(0x94)}},
    };
    for (int b = 0x80; b < 0x100; ++b)
        cases.push_back({"the byte " + std::to_string(b) + " alone",
                         std::string("x") + (char)b + "y", false, {'x', w((unsigned char)b), 'y'}});
    return cases;
}

// The characters as numeric references ("&#N;"), ASCII as it is.
inline std::string AsReferences(const std::vector<unsigned> &shown)
{
    std::string out;
    for (unsigned c : shown)
        out += c < 0x80 ? std::string(1, (char)c) : "&#" + std::to_string(c) + ";";
    return out;
}
