/*
 * Checks a UTF-8 validator that takes its input in pieces, using fixed tables and comparison with
 * two references written in different ways. One reference decodes each sequence and judges the
 * code point, while the other tests each byte against its permitted range. Valid returns 1 when
 * the input ends on a character boundary, 0 when a byte does not fit and 3 when the input stops
 * inside a character. The validator remembers an unfinished character between calls, so
 * independent inputs need either a new object or a call to Reset.
 */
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
        // n is the number of continuation bytes still to come, not the length of the sequence, so
        // E4 gives 2. A continuation byte in lead position, or a byte from F8 up, gives -1.
        int n = b < 0x80             ? 0
                : (b & 0xE0) == 0xC0 ? 1
                : (b & 0xF0) == 0xE0 ? 2
                : (b & 0xF8) == 0xF0 ? 3
                                     : -1;
        // The negative test has to come first: n is later used as a shift count and an array
        // index. A sequence cut off by the end counts as plain false here, which is why callers
        // compare with Check(...) == 1 and not with the raw result.
        if (n < 0 || i + n >= s.size())
            return false;
        // The mask keeps the payload bits of the lead byte: 0x1F for n = 1, 0x0F for 2 and 0x07
        // for 3. For E4 B8 80 the value goes 0x4, then 0x138, then 0x4E00.
        unsigned cp = n == 0 ? b : b & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            unsigned char t = (unsigned char)s[i + k];
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Indexed by n, this is the smallest code point that needs that many continuation bytes.
        // E0 9F 80 decodes to 0x7C0, which is below minimum[2] = 0x800, so it is refused as
        // overlong.
        static const unsigned minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// Builds a new validator for each call, so no unfinished character carries over from one input to
// the next.
int Check(const std::string &s, const char **lastGood = nullptr)
{
    CharSetUTF8Valid v;
    return v.Valid(s.data(), (int)s.size(), lastGood);
}

TEST(CharSetUTF8Valid, Cases)
{
    // The lastGood column is the start of the character that failed or was cut: "a" followed by E4
    // B8 gives 1, not 3. In the "lead then ascii" row the literal is split in two, because the
    // letter a directly after \xE4 would be read as another hex digit.
    struct {
        const char *name;
        // A string built from a bare literal ends at the first NUL, so the row with a NUL inside
        // passes its length of 3.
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
        // The pointer starts as null, so this proves that Valid stored a position, even for empty
        // input, before the subtraction below uses it.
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
    // After ED the next byte may only be 80 to 9F, since A0 and above would begin a surrogate. A0
    // alone would pass as an ordinary continuation byte, so a result of 0 shows that the tighter
    // range was remembered.
    EXPECT_EQ(v.Valid("\xA0\x80", 2, nullptr), 0);
    v.Reset();
    // Without the Reset this byte would continue the earlier input; after it, 80 is a continuation
    // byte with no lead.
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
    // The values sit on both sides of the limits that depend on the lead byte: 9F and A0 for E0
    // and ED, 8F and 90 for F0 and F4. With 32 lead bytes that makes 32,000 four-byte inputs,
    // where trying all byte values would take over 500 million.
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

struct Case {
    std::string bytes;
    int result;
    int lastGood; // offset of lastGood after the call
};

TEST(CharSetUTF8Valid, WellFormedTable)
{
    // Offsets count bytes, not characters. In "ab", C3 A9, BF the two letters and the two-byte
    // character are good, so the stray BF leaves lastGood at 4.
    const Case table[] = {
        {"", CharSetValid::VALID, 0},
        {"plain ascii\n\t", CharSetValid::VALID, 13},
        {"\xC2\x80", CharSetValid::VALID, 2},
        {"\xDF\xBF", CharSetValid::VALID, 2},
        {"\xE0\xA0\x80", CharSetValid::VALID, 3},   // smallest three-byte form
        {"\xE0\x9F\x80", CharSetValid::INVALID, 0}, // overlong after E0
        {"\xED\x9F\xBF", CharSetValid::VALID, 3},   // U+D7FF
        {"\xED\xA0\x80", CharSetValid::INVALID, 0}, // a surrogate
        {"\xEF\xBF\xBF", CharSetValid::VALID, 3},
        {"\xF0\x90\x80\x80", CharSetValid::VALID, 4},   // U+10000
        {"\xF0\x8F\xBF\xBF", CharSetValid::INVALID, 0}, // overlong after F0
        {"\xF4\x8F\xBF\xBF", CharSetValid::VALID, 4},   // U+10FFFF
        {"\xF4\x90\x80\x80", CharSetValid::INVALID, 0}, // above U+10FFFF
        {"\xC0\x80", CharSetValid::INVALID, 0},         // overlong NUL
        {"\xC1\xBF", CharSetValid::INVALID, 0},
        {"\xF5\x80\x80\x80", CharSetValid::INVALID, 0},
        {"\xFF", CharSetValid::INVALID, 0},
        {"\x80", CharSetValid::INVALID, 0}, // a lone continuation byte
        {"ab\xC3\xA9\xBF", CharSetValid::INVALID, 4},
        {"ab\xE4\xB8\x41", CharSetValid::INVALID, 2}, // lastGood: start of the character
        {"ab\xE4\xB8", CharSetValid::PARTIAL, 2},
        {"\xF0\x9F\x98", CharSetValid::PARTIAL, 0},
        {"x\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80", CharSetValid::VALID, 10},
    };
    for (auto &row : table) {
        CharSetUTF8Valid v;
        const char *lastGood = nullptr;
        EXPECT_EQ(v.Valid(row.bytes.data(), (int)row.bytes.size(), &lastGood), row.result)
            << testing::PrintToString(row.bytes);
        EXPECT_EQ(lastGood - row.bytes.data(), row.lastGood) << testing::PrintToString(row.bytes);
        // The same without lastGood.
        CharSetUTF8Valid quiet;
        // lastGood is optional, and passing null must not change the result.
        EXPECT_EQ(quiet.Valid(row.bytes.data(), (int)row.bytes.size(), nullptr), row.result);
    }
}

TEST(CharSetUTF8Valid, CharacterSplitAcrossCalls)
{
    // Every UTF-8 sequence cut at every place checks the same as whole.
    const std::string texts[] = {"\xE4\xB8\x80", "\xF0\x9F\x98\x80", "\xED\x9F\xBF", "\xC3\xA9"};
    for (auto &t : texts) {
        // The cut runs from 1 to size - 1, so neither part is empty and the first call has to end
        // inside the character.
        for (size_t cut = 1; cut < t.size(); ++cut) {
            CharSetUTF8Valid v;
            const char *lastGood = nullptr;
            EXPECT_EQ(v.Valid(t.data(), (int)cut, &lastGood), CharSetValid::PARTIAL);
            // No character is complete yet, so the position stays at the start although bytes were
            // consumed.
            EXPECT_EQ(lastGood, t.data());
            EXPECT_EQ(v.Valid(t.data() + cut, (int)(t.size() - cut), &lastGood),
                      CharSetValid::VALID);
            EXPECT_EQ(lastGood, t.data() + t.size());
        }
    }
    // The restriction of the lead byte carries over too.
    CharSetUTF8Valid v;
    const char *lastGood = nullptr;
    EXPECT_EQ(v.Valid("\xED", 1, &lastGood), CharSetValid::PARTIAL);
    const char second[] = "\xA0\x80";
    // A marker value that Valid is expected to leave alone. The failing character started in the
    // previous buffer, so no position in this one describes where it began.
    lastGood = second + 1;
    EXPECT_EQ(v.Valid(second, 2, &lastGood), CharSetValid::INVALID);
    EXPECT_EQ(lastGood, second + 1) << "the character began in the earlier call";
}

TEST(CharSetUTF8Valid, ResetForgetsACharacterInProgress)
{
    CharSetUTF8Valid v;
    EXPECT_EQ(v.Valid("\xE4\xB8", 2, nullptr), CharSetValid::PARTIAL);
    v.Reset();
    EXPECT_EQ(v.Valid("\x80", 1, nullptr), CharSetValid::INVALID);
    v.Reset();
    EXPECT_EQ(v.Valid("ok", 2, nullptr), CharSetValid::VALID);
}

// An independent reference: the well-formed byte ranges of RFC 3629.
// 1 when the n bytes are whole well-formed characters, 0 when a byte does
// not fit, 3 when they end inside a character.
int Reference(const unsigned char *b, int n)
{
    auto in = [](unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; };
    int i = 0;
    while (i < n) {
        unsigned c = b[i];
        int want = 1;
        // lo and hi bind only the first continuation byte; later ones may be anything from 80 to
        // BF. For F4 the upper limit is 8F, so F4 90 is refused because it would lie above
        // U+10FFFF.
        unsigned lo = 0x80, hi = 0xBF;
        if (c < 0x80)
            want = 1;
        else if (in(c, 0xC2, 0xDF))
            want = 2;
        else if (in(c, 0xE0, 0xEF))
            want = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        else if (in(c, 0xF0, 0xF4))
            want = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        else
            return 0;
        for (int k = 1; k < want; ++k) {
            // The end is tested byte by byte, not once for the whole length, so a wrong byte wins
            // over a missing one: E0 80 alone gives 0, while E0 A0 alone gives 3.
            if (i + k >= n)
                return 3;
            if (!in(b[i + k], k == 1 ? lo : 0x80, k == 1 ? hi : 0xBF))
                return 0;
        }
        i += want;
    }
    return 1;
}

TEST(CharSetUTF8Valid, AgreesWithTheReferenceOnShortSequences)
{
    unsigned char b[3];
    // All pairs of first and second bytes are combined with these twelve, 786,432 inputs in total.
    // Unlike the decoding test, this one compares the exact result, so it also tells a cut
    // character (3) from a bad one (0).
    const int thirds[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xE4, 0xFF};
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            for (int third : thirds) {
                b[0] = (unsigned char)first;
                b[1] = (unsigned char)second;
                b[2] = (unsigned char)third;
                CharSetUTF8Valid v;
                ASSERT_EQ(v.Valid((const char *)b, 3, nullptr), Reference(b, 3))
                    << std::hex << first << " " << second << " " << third;
            }
        }
    }
}

} // namespace
