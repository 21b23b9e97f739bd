#include "sys/charset/charsetvalid.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Well-formedness by decoding: the code point of each sequence must need
// exactly its length, lie at or below U+10FFFF and not be a surrogate.
bool ReferenceValid(const std::string &s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = (unsigned char)s[i];
        int n = b < 0x80             ? 0
                : (b & 0xE0) == 0xC0 ? 1
                : (b & 0xF0) == 0xE0 ? 2
                : (b & 0xF8) == 0xF0 ? 3
                                     : -1;
        if (n < 0 || i + n >= s.size())
            return false;
        unsigned cp = n == 0 ? b : b & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            unsigned char t = (unsigned char)s[i + k];
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        static const unsigned minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

int Check(const std::string &s, const char **lastGood = nullptr)
{
    CharSetUTF8Valid v;
    return v.Valid(s.data(), (int)s.size(), lastGood);
}

TEST(CharSetUTF8Valid, Cases)
{
    struct {
        const char *name;
        std::string bytes;
        int result;
        int lastGood; // offset of the last good position
    } table[] = {
        {"empty", "", 1, 0},
        {"ascii with NUL", std::string("a\0b", 3), 1, 3},
        {"overlong NUL", "\xC0\x80", 0, 0},
        {"surrogate", "\xED\xA0\x80", 0, 0},
        {"below surrogates", "\xED\x9F\xBF", 1, 3},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", 1, 4},
        {"overlong three", "\xE0\x9F\x80", 0, 0},
        {"smallest three", "\xE0\xA0\x80", 1, 3},
        {"overlong four", "\xF0\x8F\xBF\xBF", 0, 0},
        {"smallest four", "\xF0\x90\x80\x80", 1, 4},
        {"lone continuation", "\x80", 0, 0},
        {"bad byte after text", "ab\xFF", 0, 2},
        {"cut short", "a\xE4\xB8", 3, 1},
        {"lead then ascii",
         "\xE4"
         "a",
         0, 0},
        {"latin-1 e acute", "caf\xE9", 3, 3},
    };
    for (auto &row : table) {
        const char *last = nullptr;
        EXPECT_EQ(Check(row.bytes, &last), row.result) << row.name;
        ASSERT_NE(last, nullptr) << row.name;
        EXPECT_EQ(last - row.bytes.data(), row.lastGood) << row.name;
    }
}

TEST(CharSetUTF8Valid, ContinuesAcrossCalls)
{
    CharSetUTF8Valid v;
    const char *last = nullptr;
    EXPECT_EQ(v.Valid("\xE4\xB8", 2, &last), 3);
    EXPECT_EQ(v.Valid("\x80", 1, &last), 1);
    // The restriction after ED applies to a continuation in the next call.
    EXPECT_EQ(v.Valid("\xED", 1, nullptr), 3);
    EXPECT_EQ(v.Valid("\xA0\x80", 2, nullptr), 0);
    v.Reset();
    EXPECT_EQ(v.Valid("\x80", 1, nullptr), 0);
    v.Reset();
    EXPECT_EQ(v.Valid("ok", 2, nullptr), 1);
}

// Every sequence of up to two bytes, and every three- and four-byte
// sequence over the boundary bytes of each range, agrees with decoding.
TEST(CharSetUTF8Valid, AgreesWithDecoding)
{
    for (int a = 0; a < 256; ++a) {
        std::string one(1, (char)a);
        ASSERT_EQ(Check(one) == 1, ReferenceValid(one)) << a;
        for (int b = 0; b < 256; ++b) {
            std::string two = one + (char)b;
            if ((Check(two) == 1) != ReferenceValid(two))
                FAIL() << std::hex << a << " " << b;
        }
    }
    const int edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    for (int a = 0xE0; a < 256; ++a)
        for (int b : edges)
            for (int c : edges)
                for (int d : edges) {
                    std::string three{(char)a, (char)b, (char)c};
                    std::string four = three + (char)d;
                    ASSERT_EQ(Check(three) == 1, ReferenceValid(three)) << std::hex << a << b << c;
                    ASSERT_EQ(Check(four) == 1, ReferenceValid(four))
                        << std::hex << a << b << c << d;
                }
}

} // namespace
