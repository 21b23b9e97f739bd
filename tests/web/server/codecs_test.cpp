/*
 * Checks the hex decoder and the Base64 encoder and decoders against tables of inputs and expected
 * bytes, then runs binary data through encoding and both decoders. Encode and Lenient wrap the
 * two-call use of the codecs: a call with a null output asks for the size, and a second one fills
 * a buffer of that size. Both put a marker byte behind the buffer, so each table row that goes
 * through them also checks for writes past the end. The round trip reuses both helpers.
 */
#include "web/server/codecs.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Codecs, HexToBytes)
{
    // Digits of either case count, an odd number of digits fails, and so do a blank, a sign and an
    // "0x" prefix, which strtol would take.
    struct {
        const char *hex;
        int result;
        std::string bytes;
    } table[] = {
        {"4a6B", 2, "\x4a\x6b"},
        {"", 0, ""},
        {"00ff", 2, std::string("\0\xff", 2)},
        {"abc", -1, ""},
        {"4g", -1, ""},
        {"0G", -1, ""},
        {" 1", -1, ""},
        {"+1", -1, ""},
        {"0x", -1, ""},
        // Bytes 0x00-0x0F are not digits.
        {"\x01\x02", -1, ""},
    };
    for (auto &row : table) {
        char out[16];
        // The fill makes a byte that was counted but never written show up, even where the
        // expected byte is zero.
        memset(out, 'z', sizeof out);
        int n = HexToBytes(row.hex, (int)strlen(row.hex), out);
        EXPECT_EQ(n, row.result) << row.hex;
        // A result of -1 must not reach the string constructor, which would take it as a huge
        // length.
        if (n >= 0) {
            EXPECT_EQ(std::string(out, n), row.bytes) << row.hex;
        }
    }
    // The length is passed by hand, since strlen would stop at the first NUL and give 0.
    char out[4];
    EXPECT_EQ(HexToBytes("\0\0", 2, out), -1);
    EXPECT_EQ(HexToBytes("ab", -2, out), -1);
    // A failure leaves the bytes decoded before it.
    memset(out, 0, sizeof out);
    EXPECT_EQ(HexToBytes("41zz", 4, out), -1);
    EXPECT_EQ(out[0], 'A');
}

// The extra byte also keeps &out[0] pointing at a real character when the input is empty and n is
// 0.
std::string Encode(const std::string &in)
{
    int n = Base64Encode(in.data(), (int)in.size(), nullptr, 0);
    std::string out(n + 1, '#');
    EXPECT_EQ(Base64Encode(in.data(), (int)in.size(), &out[0], n), n);
    EXPECT_EQ(out[n], '#') << "wrote past its size";
    out.resize(n);
    return out;
}

TEST(Codecs, Base64Encode)
{
    // The bytes 00 FF FE split into the six-bit values 0, 15, 63 and 62, which reach both "/" and
    // "+".
    struct {
        std::string in, out;
    } table[] = {
        {"abc", "YWJj"},
        {"ab", "YWI="},
        {"a", "YQ=="},
        {"", ""},
        {std::string("\0\xff\xfe", 3), "AP/+"},
        {"user:pass word", "dXNlcjpwYXNzIHdvcmQ="},
    };
    for (auto &row : table)
        EXPECT_EQ(Encode(row.in), row.out) << row.in;
    char out[8];
    // Three bytes need four characters, so room for three gives 0.
    EXPECT_EQ(Base64Encode("abc", 3, out, 3), 0);
    EXPECT_EQ(Base64Encode("abcd", 4, nullptr, 0), 8);
    EXPECT_EQ(Base64Encode("x", -1, out, 8), 0);
}

std::string Lenient(const std::string &in)
{
    // This size is only an upper bound, as skipped characters and pads yield no bytes; the second
    // call's result is the true length.
    int size = Base64Decode(in.data(), (int)in.size(), nullptr, 0);
    std::string out(size + 1, '#');
    int n = Base64Decode(in.data(), (int)in.size(), &out[0], size);
    EXPECT_EQ(out[size], '#') << "wrote past its size";
    out.resize(n);
    return out;
}

TEST(Codecs, Base64DecodeLenient)
{
    // Decoding ends after a padded group, and an incomplete last group is dropped. A pad inside a
    // group counts as zero bits: "Y=Q=" is 24, 0, 16, 0, giving the bytes 60 04.
    struct {
        std::string in, out;
    } table[] = {
        {"YW Jj\n", "abc"},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YQ==YWJj", "a"},
        {"YWJjY", "abc"},
        {"YWJj!", "abc"},
        {"", ""},
        {"!!!!", ""},
        {"AP/+", std::string("\0\xff\xfe", 3)},
        {"Y=Q=", "`\x04"},
        {"dXNlcjpwYXNzIHdvcmQ=", "user:pass word"},
    };
    for (auto &row : table)
        EXPECT_EQ(Lenient(row.in), row.out) << row.in;
    EXPECT_EQ(Base64Decode("YWJj", 4, nullptr, 0), 3);
    // The size query rounds five characters up to two groups, 2 * 3 = 6, though decoding them
    // gives three bytes.
    EXPECT_EQ(Base64Decode("YWJjY", 5, nullptr, 0), 6);
    char out[8];
    EXPECT_EQ(Base64Decode("YWJj", 4, out, 2), 0);
    EXPECT_EQ(Base64Decode("YWJj", 0, out, 8), 0);
}

TEST(Codecs, Base64DecodeStrict)
{
    // Blanks are skipped anywhere, even between pads. "R" is 17, binary 010001, so after "Y" its
    // low four bits are left over and not zero; "Q" is 16 and leaves none.
    struct {
        const char *in;
        int result;
        std::string out;
    } table[] = {
        {"YWJj\n", 3, "abc"},
        {"YWJj", 3, "abc"},
        {" Y W\tJ j ", 3, "abc"},
        {"YQ==", 1, "a"},
        {"YQ= =", 1, "a"},
        {"YQ== \r\n", 1, "a"},
        {"YWI=", 2, "ab"},
        {"YWI= ", 2, "ab"},
        {"", 0, ""},
        {"YQ=", -1, ""},    // second pad missing
        {"YQ== x", -1, ""}, // text after the pads
        {"YWI=x", -1, ""},
        {"YR==", -1, ""}, // leftover bits not zero
        {"YWJ=", -1, ""}, // leftover bits not zero
        {"Y!", -1, ""},
        {"Y", -1, ""}, // incomplete group
        {"YWJjY", -1, ""},
        {"Y===", -1, ""}, // pad after one digit
        {"====", -1, ""},
        {"YW\xc3\xa9Jj", -1, ""},
        {"YWJj=", -1, ""},
    };
    for (auto &row : table) {
        char out[16];
        memset(out, 0, sizeof out);
        EXPECT_EQ(Base64DecodeStrict(row.in, out, sizeof out), row.result) << row.in;
        if (row.result > 0) {
            EXPECT_EQ(std::string(out, row.result), row.out) << row.in;
        }
    }
    char out[8];
    EXPECT_EQ(Base64DecodeStrict("YWJj", out, 2), -1);
    EXPECT_EQ(Base64DecodeStrict("YWJj", out, 3), 3);
    EXPECT_EQ(Base64DecodeStrict("YQ==", out, 1), -1); // the partial byte needs room too
    EXPECT_EQ(Base64DecodeStrict("YWJj", nullptr, 0), 3);
    // Without an output the leftover bits cannot be checked.
    EXPECT_EQ(Base64DecodeStrict("YR==", nullptr, 0), 1);
}

TEST(Codecs, Base64RoundTrip)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += (char)i;
    // Steps of 7 run from 0 to 252 and pass through every remainder modulo 3, so groups with no,
    // one and two pads all occur.
    for (size_t len = 0; len <= all.size(); len += 7) {
        std::string in = all.substr(all.size() - len);
        std::string text = Encode(in);
        EXPECT_EQ(Lenient(text), in) << len;
        // Strict decoding can need more room than its result, as "YQ==" with one byte of room
        // shows above.
        std::string strict(in.size() + 2, '\0');
        EXPECT_EQ(Base64DecodeStrict(text.c_str(), &strict[0], (int)strict.size()), (int)len);
        EXPECT_EQ(strict.substr(0, len), in) << len;
    }
}

} // namespace
