/*
 * Checks the MD5 digest in its binary and hex forms against published values, against OpenSSL and
 * against itself. Messages go in through Update, whole or in pieces, and Final ends the digest;
 * each message gets a fresh MD5 object. The fixed cases aim at padding and block edges, the random
 * ones at how pieces fall across blocks.
 */
#include "support/md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <random>
#include <string>

namespace {

std::string Hex(const std::string &msg)
{
    MD5 md5;
    // The length is passed along, so zero bytes inside a random message are hashed like others.
    md5.Update(StrRef(msg.data(), (int)msg.size()));
    StrBuf out;
    md5.Final(&out);
    return out.Text();
}

// An independent digest of the same bytes, as upper-case hex.
std::string Reference(const std::string &msg)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // EXPECT is needed here, as ASSERT cannot return from a function that yields a value.
    EXPECT_EQ(EVP_Digest(msg.data(), msg.size(), d, &n, EVP_md5(), nullptr), 1);
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned i = 0; i < n; ++i) {
        // The high half of the byte comes first, so 0x90 gives "90".
        s += hex[d[i] >> 4];
        s += hex[d[i] & 15];
    }
    return s;
}

TEST(MD5, Rfc1321TestSuite)
{
    struct {
        const char *msg;
        const char *hex;
    } table[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"1234567890123456789012345678901234567890"
         "1234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (auto &row : table)
        EXPECT_EQ(Hex(row.msg), row.hex) << '"' << row.msg << '"';
}

// Padding adds one byte and an eight-byte bit count to blocks of 64. So 55 bytes fill one block
// exactly (55 + 9 = 64), while 56 need a second.
TEST(MD5, PaddingBoundaries)
{
    // Lengths around the point where the bit count no longer fits in the
    // last block, and around whole blocks.
    struct {
        int len;
        const char *hex;
    } table[] = {
        {55, "EF1772B6DFF9A122358552954AD0DF65"},  {56, "3B0C8AC703F828B04C6C197006D17218"},
        {57, "652B906D60AF96844EBD21B674F35E93"},  {63, "B06521F39153D618550606BE297466D5"},
        {64, "014842D480B571495A4A0363793F7367"},  {65, "C743A45E0D2E6A95CB859ADAE0248435"},
        {127, "020406E1D05CDC2AA287641F7AE2CC39"}, {128, "E510683B3F5FFE4093D021808BC6FF70"},
    };
    for (auto &row : table)
        EXPECT_EQ(Hex(std::string(row.len, 'a')), row.hex) << row.len;
}

// For "abc" the first state word is 0x98500190, stored low byte first as 90 01 50 98.
TEST(MD5, BinaryDigestIsTheStateLittleEndian)
{
    MD5 md5;
    md5.Update(StrRef("abc"));
    unsigned char d[16];
    md5.Final(d);
    const unsigned char want[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                    0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(memcmp(d, want, 16), 0);
}

// With no Update the digest is that of the empty message. Appending to the old text would make the
// length exceed 32.
TEST(MD5, HexFormReplacesTheBuffer)
{
    MD5 md5;
    StrBuf out("left over");
    md5.Final(&out);
    EXPECT_STREQ(out.Text(), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(out.Length(), 32);
}

TEST(MD5, IncrementalEqualsOneShot)
{
    MD5 pieces;
    pieces.Update(StrRef("a"));
    // An empty piece must leave the state unchanged.
    pieces.Update(StrRef(""));
    pieces.Update(StrRef("b"));
    pieces.Update(StrRef("c"));
    StrBuf out;
    pieces.Final(&out);
    EXPECT_STREQ(out.Text(), "900150983CD24FB0D6963F7D28E17F72");

    // Random messages cut at random points, including block-sized and
    // larger pieces, against an independent digest.
    std::mt19937 rng(1321);
    for (int round = 0; round < 200; ++round) {
        std::string msg(rng() % 400, '\0');
        for (auto &c : msg)
            c = (char)rng();
        MD5 md5;
        size_t at = 0;
        while (at < msg.size()) {
            // A piece may be 0 to 149 bytes long. A zero leaves the position where it is and
            // simply tries again.
            size_t n = std::min<size_t>(rng() % 150, msg.size() - at);
            md5.Update(StrRef(msg.data() + at, (int)n));
            at += n;
        }
        StrBuf hex;
        md5.Final(&hex);
        ASSERT_EQ(hex.Text(), Reference(msg)) << "length " << msg.size();
        ASSERT_EQ(Hex(msg), hex.Text());
    }
}

TEST(MD5, MillionBytes)
{
    // 1000 is no multiple of 64: the first piece leaves 40 bytes waiting, the second 16, so blocks
    // keep straddling pieces.
    std::string block(1000, 'a');
    MD5 md5;
    for (int i = 0; i < 1000; ++i)
        md5.Update(StrRef(block.data(), (int)block.size()));
    StrBuf out;
    md5.Final(&out);
    EXPECT_STREQ(out.Text(), "7707D6AE4E027C70EEA2A935C2296F21");
}

} // namespace
