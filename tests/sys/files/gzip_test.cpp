/*
 * Checks gzip packing and unpacking against each other: GzipBytes makes a member in memory, and
 * Feed passes bytes through a Gzip object in pieces of a chosen size and returns the plain text.
 * Two signals are kept apart: the Error tells of damaged data, while AtMemberEnd tells whether the
 * input stopped at the end of a whole member. A truncated stream sets neither, so a reader has to
 * ask both. Each Feed here gets a new Gzip, so no decoding state carries over between runs.
 */
#include "sys/files/gzip.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "tests/sys/files/filetest.h"
#include "tests/sys/files/gziptest.h"

namespace {

TEST(Gzip, HelloHasTheFixedHeaderAndItsTrailer)
{
    Error e;
    std::string z = GzipBytes("hello", 4096, &e);
    ASSERT_FALSE(e.Test()) << ErrorMessage(e);
    // 10 bytes of header and 8 of trailer make 18, so a larger size proves there is deflate data
    // between them.
    ASSERT_GT(z.size(), 18u);
    // The explicit length is needed because the header holds zero bytes; without it the string
    // would end after the first three.
    EXPECT_EQ(z.substr(0, 10), std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10));
    uint32_t crc = (uint32_t)crc32(0, (const Bytef *)"hello", 5);
    std::string trailer = z.substr(z.size() - 8);
    EXPECT_EQ(trailer.substr(0, 4), LE32(crc));
    EXPECT_EQ(trailer.substr(4), std::string("\x05\0\0\0", 4));
    {
        Gzip gz;
        EXPECT_EQ(Feed(&gz, z, 4096, 4096, &e), "hello");
        EXPECT_TRUE(gz.AtMemberEnd());
    }
    EXPECT_FALSE(e.Test()) << ErrorMessage(e);
}

TEST(Gzip, EmptyInputStillMakesAWholeMember)
{
    Error e;
    std::string z = GzipBytes("", 4096, &e);
    ASSERT_FALSE(e.Test()) << ErrorMessage(e);
    // Header, the final empty block of a raw deflate stream, CRC 0, length 0.
    EXPECT_EQ(z, std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) + std::string("\x03\x00", 2) +
                     std::string(8, '\0'));
    Gzip gz;
    // Nothing is ever put out here, so the end of the member has to be noticed from the input
    // alone, one byte at a time.
    std::string plain = Feed(&gz, z, 1, 1, &e);
    EXPECT_EQ(plain, "");
    EXPECT_FALSE(e.Test()) << ErrorMessage(e);
    EXPECT_TRUE(gz.AtMemberEnd());
}

// Any window sizes, however small, give the same bytes both ways.
TEST(Gzip, WindowSizesDoNotChangeTheResult)
{
    // Longer than the largest window used below, 65536.
    std::string plain = Pattern(70000);
    Error e;
    std::string reference = GzipBytes(plain, 65536, &e);
    ASSERT_FALSE(e.Test());
    for (int window : {1, 2, 7, 64, 4096}) {
        Error we;
        EXPECT_EQ(GzipBytes(plain, window, &we), reference) << window;
        EXPECT_FALSE(we.Test()) << ErrorMessage(we);
        for (int piece : {1, 5, 4096}) {
            Gzip gz;
            Error ue;
            EXPECT_EQ(Feed(&gz, reference, piece, window, &ue), plain) << piece << "/" << window;
            EXPECT_FALSE(ue.Test()) << ErrorMessage(ue);
            EXPECT_TRUE(gz.AtMemberEnd());
        }
    }
}

// Every optional header field is skipped, also when it arrives a byte at
// a time; the extra field is longer than one byte's worth (0x0080 or more).
TEST(Gzip, OptionalHeaderFieldsAreSkipped)
{
    std::string plain = "optional fields\n";
    // 0x0123 is 291, stored low byte first as 23 01, so both length bytes must be read to find
    // where the field ends.
    std::string z = WithAllOptionalFields(plain, std::string(0x0123, 'x'), "name.txt",
                                          "a comment");
    for (int piece : {1, 3, 1000}) {
        Gzip gz;
        Error e;
        EXPECT_EQ(Feed(&gz, z, piece, 5, &e), plain) << piece;
        EXPECT_FALSE(e.Test()) << ErrorMessage(e);
        EXPECT_TRUE(gz.AtMemberEnd());
    }
}

TEST(Gzip, ConcatenatedMembersAreOneStream)
{
    Error e;
    std::string z = GzipBytes("first,", 4096, &e) + GzipBytes("second", 4096, &e);
    ASSERT_FALSE(e.Test());
    Gzip gz;
    EXPECT_EQ(Feed(&gz, z, 3, 2, &e), "first,second");
    EXPECT_FALSE(e.Test()) << ErrorMessage(e);
    EXPECT_TRUE(gz.AtMemberEnd());
}

// A stream cut anywhere is never taken for a whole one, and is no error
// while more may come.
TEST(Gzip, EveryCutIsIncomplete)
{
    Error e;
    std::string z = GzipBytes("some text that compresses a little, a little", 4096, &e);
    ASSERT_FALSE(e.Test());
    // Starts at 0, so a Gzip that has seen no input must not report a member end either.
    for (size_t cut = 0; cut < z.size(); cut++) {
        Gzip gz;
        Error ce;
        Feed(&gz, z.substr(0, cut), 4, 4, &ce);
        EXPECT_FALSE(ce.Test()) << cut << ": " << ErrorMessage(ce);
        EXPECT_FALSE(gz.AtMemberEnd()) << cut;
    }
}

TEST(Gzip, DamagedStreamsFail)
{
    Error e;
    std::string good = GzipBytes(Pattern(5000), 4096, &e);
    ASSERT_FALSE(e.Test());
    size_t n = good.size();
    // Changes the lowest bit of one byte. At n - 1 that is the top byte of the length: 5000,
    // 0x1388, becomes 0x01001388 while the CRC still matches.
    auto flip = [&](size_t at) {
        std::string s = good;
        s[at] = (char)(s[at] ^ 0x01);
        return s;
    };
    // The 0xff that begins the damaged deflate data selects the reserved block type 3, which
    // inflate rejects. In the last row the first member is whole, but the bytes after it are read
    // as the header of another.
    struct {
        const char *what;
        std::string bytes;
        std::string message;
    } table[] = {
        {"not gzip", "plain text, not gzip", "Gzip magic header wrong!"},
        {"other method", std::string("\x1f\x8b\x07", 3) + good.substr(3),
         "Gzip magic header wrong!"},
        {"crc", flip(n - 8), "Gzip data corrupt: CRC-32 mismatch!"},
        {"length", flip(n - 1), "Gzip data corrupt: length mismatch!"},
        {"deflate data", good.substr(0, 10) + std::string("\xff\xff\xff\xff", 4) + good.substr(14),
         "Inflate failed!"},
        {"garbage after the member", good + "trailing garbage", "Gzip magic header wrong!"},
    };
    for (auto &row : table) {
        Gzip gz;
        Error fe;
        Feed(&gz, row.bytes, 4096, 4096, &fe);
        ASSERT_TRUE(fe.Test()) << row.what;
        EXPECT_EQ(ErrorMessage(fe), row.message) << row.what;
        EXPECT_FALSE(gz.AtMemberEnd()) << row.what;
    }
}

} // namespace
