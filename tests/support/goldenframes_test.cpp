// The golden frame file and its reader: the file is checked against the
// frame rules here, from the C++ side, independently of the server's
// Python codec that is checked against it too.
#include "tests/lib/goldenframes.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>

namespace {

const uint32_t maxPayload = 0x1FFFFFFE;

// Shifts out the lowest byte first, so the result doesn't depend on the byte order of the machine:
// 263, or 0x107, gives 07 01 00 00.
std::string Le32(uint32_t n)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[i] = (char)((n >> (8 * i)) & 0xff);
    return s;
}

// Reads bytes 1 to 4 and skips byte 0, so it serves two uses: in a frame byte 0 is the check byte,
// in PayloadGood it is the NUL that ends a name. The caller must make sure that five bytes are
// there.
uint32_t Length(const std::string &bytes)
{
    uint32_t n = 0;
    // The step through unsigned char keeps a byte such as 0xff from being sign-extended and
    // setting all the higher bits of n.
    for (int i = 0; i < 4; i++)
        n |= (uint32_t)(unsigned char)bytes[1 + i] << (8 * i);
    return n;
}

// The first byte must be the XOR of the four length bytes. The smallest length, 11, is that of the
// name func with a one-byte value: 4 + 1 + 4 + 1 + 1. Whether that many bytes follow is left to
// the caller.
bool HeaderGood(const std::string &bytes)
{
    unsigned char check = bytes[1] ^ bytes[2] ^ bytes[3] ^ bytes[4];
    uint32_t n = Length(bytes);
    return (unsigned char)bytes[0] == check && n >= 11 && n <= maxPayload;
}

std::string Encode(const std::vector<std::pair<std::string, std::string>> &vars)
{
    std::string payload;
    // Adding a NUL character appends a real byte, where a string literal holding just a NUL would
    // append nothing. The length counts the value alone, without its closing NUL.
    for (auto &v : vars)
        payload += v.first + '\0' + Le32((uint32_t)v.second.size()) + v.second + '\0';
    std::string len = Le32((uint32_t)payload.size());
    return std::string(1, (char)(len[0] ^ len[1] ^ len[2] ^ len[3])) + len + payload;
}

// True when every variable of the payload is well formed.
bool PayloadGood(const std::string &payload)
{
    size_t p = 0;
    while (p < payload.size()) {
        size_t nul = payload.find('\0', p);
        if (nul == std::string::npos || nul + 5 > payload.size())
            return false;
        uint32_t n = Length(payload.substr(nul));
        // The sum is taken in 64 bits so that a huge n can't wrap round, and it is compared before
        // payload is indexed with it.
        if (n & 0x80000000u || nul + 5 + (uint64_t)n + 1 > payload.size() ||
            payload[nul + 5 + n] != '\0')
            return false;
        p = nul + 5 + n + 1;
    }
    return true;
}

class GoldenFile : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure in SetUp keeps the test body from running on a file that didn't load.
        ASSERT_TRUE(golden.Load(Q9_TEST_DATA_DIR "/rpc/frames.txt", &error)) << error;
    }
    GoldenFrames golden;
};

TEST_F(GoldenFile, HoldsEveryKindOfCase)
{
    std::set<std::string> kinds, names;
    for (auto &f : golden.Frames()) {
        kinds.insert(f.result);
        EXPECT_TRUE(names.insert(f.name).second) << "duplicate " << f.name;
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"valid", "no-func", "bad-header", "truncated", "eof",
                                            "bad-payload"}));
    const GoldenFrame *minimal = golden.Find("minimal");
    ASSERT_NE(minimal, nullptr);
    // The explicit length of 16 is needed because the literal holds NULs. The check byte is 0b, as
    // 0b ^ 0 ^ 0 ^ 0 is 0b.
    EXPECT_EQ(minimal->bytes, std::string("\x0b\x0b\0\0\0func\0\x01\0\0\0x\0", 16));
    EXPECT_EQ(golden.Find("no-such-frame"), nullptr);
}

TEST_F(GoldenFile, WellFormedFramesFollowTheRules)
{
    for (auto &f : golden.Frames()) {
        if (f.result != "valid" && f.result != "no-func")
            continue;
        SCOPED_TRACE(f.name);
        EXPECT_EQ(Encode(f.vars), f.bytes);
        EXPECT_TRUE(HeaderGood(f.bytes));
        EXPECT_EQ(Length(f.bytes), f.bytes.size() - 5);
        bool hasFunc = false;
        for (auto &v : f.vars)
            hasFunc |= v.first == "func";
        EXPECT_EQ(hasFunc, f.result == "valid");
    }
    const GoldenFrame *big = golden.Find("two-byte-length");
    ASSERT_NE(big, nullptr);
    // 263 is 0x107, so both low length bytes are non-zero and a swapped byte order would show. The
    // ASSERT also guards the indexing below.
    ASSERT_EQ(big->vars[0].second.size(), 263u);
    for (int i = 0; i < 263; i++)
        ASSERT_EQ((unsigned char)big->vars[0].second[i], i % 256) << "byte " << i;
}

TEST_F(GoldenFile, RefusedFramesBreakTheRuleTheyClaim)
{
    for (auto &f : golden.Frames()) {
        SCOPED_TRACE(f.name);
        if (f.result == "eof") {
            EXPECT_LT(f.bytes.size(), 5u);
        } else if (f.result == "bad-header") {
            // HeaderGood and Length read the first five bytes, so a shorter frame must stop the
            // test here.
            ASSERT_GE(f.bytes.size(), 5u);
            EXPECT_FALSE(HeaderGood(f.bytes));
        } else if (f.result == "truncated") {
            ASSERT_GE(f.bytes.size(), 5u);
            EXPECT_TRUE(HeaderGood(f.bytes));
            EXPECT_LT(f.bytes.size() - 5, Length(f.bytes));
        } else if (f.result == "bad-payload") {
            ASSERT_GE(f.bytes.size(), 5u);
            EXPECT_TRUE(HeaderGood(f.bytes));
            EXPECT_EQ(f.bytes.size() - 5, Length(f.bytes));
            EXPECT_FALSE(PayloadGood(f.bytes.substr(5)));
            EXPECT_TRUE(f.vars.empty());
        } else {
            EXPECT_TRUE(PayloadGood(f.bytes.substr(5)));
        }
    }
}

TEST(GoldenFrames, MalformedFilesAreRefusedWithTheirLine)
{
    struct {
        const char *text;
        const char *error;
    } table[] = {
        {"var x \"1\"\n", ":1: var before the first frame"},
        {"frame a\nresult maybe\n", ":2: unknown result maybe"},
        {"frame a\nresult valid\nvar x 1\n", ":3: bad value 1"},
        {"frame a\nresult valid\nvar x \"\\q\"\n", ":3: bad value"},
        {"frame a\nresult valid\nbytes 0g\n", ":3: bad bytes 0g"},
        {"frame a\nresult valid\nbytes 0 b\n", ":3: bad bytes"},
        {"frame a\nresult valid\n+ hex:00\n", ":3: bad continuation"},
        {"frame a\nresult valid\nwhat 1\n", ":3: unknown item what"},
        {"# c\nframe a\nresult valid\n", ":2: frame a lacks its result or bytes"},
    };
    char path[] = "/tmp/q9golden.XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (auto &row : table) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before Load opens it.
        std::ofstream(path, std::ios::trunc) << row.text;
        GoldenFrames g;
        std::string error;
        EXPECT_FALSE(g.Load(path, &error)) << row.text;
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
    }
    std::ofstream(path, std::ios::trunc)
        << "  # indented comment\n\nframe a\n  result valid\n  var x \"a\\\\\\\"\\x41\"\n"
           "  + hex:00ff\n  arg hex:\n  bytes 01 02\n  bytes 03\n";
    GoldenFrames g;
    std::string error;
    ASSERT_TRUE(g.Load(path, &error)) << error;
    ASSERT_EQ(g.Frames().size(), 1u);
    const GoldenFrame &f = g.Frames()[0];
    EXPECT_EQ(f.line, 3);
    // The + line extends the value of x: a, backslash, quote and A from the quoted part, then 00
    // and ff, six bytes in all. The arg line yields an empty name.
    EXPECT_EQ(f.vars, (std::vector<std::pair<std::string, std::string>>{
                          {"x", std::string("a\\\"A\0\xff", 6)}, {"", ""}}));
    EXPECT_EQ(f.bytes, "\x01\x02\x03");
    unlink(path);
    EXPECT_FALSE(g.Load(path, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

} // namespace
