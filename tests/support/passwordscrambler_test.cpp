/*
 * Checks PasswordScrambler against known answers read from a text file, then checks its rules on
 * sizes, errors, decryption and keys with fixed inputs. The vector test reads all rows first and
 * picks the call by the first word of the row, counting the kinds so that a missing one fails. The
 * helpers turn hex fields into raw bytes and pass strings by length, because blocks and keys may
 * hold zero bytes.
 */
#include "support/passwordscrambler.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "support/md5.h"
#include "support/msgs.h"
#include "support/strtools.h"

namespace {

std::string S(const StrPtr &s) { return std::string(s.Text(), s.Length()); }

// A view, not a copy: the string must live until the call using it returns. A temporary passed
// inside the same expression does.
StrRef R(const std::string &s) { return StrRef(s.data(), (int)s.size()); }

std::string FromHex(const std::string &hex)
{
    // Fields are split at white space, so an empty one could not be written; "-" stands for it.
    if (hex == "-")
        return "";
    StrBuf out;
    StrTools::HexToBuf(R(hex), &out);
    return S(out);
}

// One row of the file: its first word is the operation and the rest are the fields, whose meaning
// depends on the operation. The line number is kept for failure messages.
struct Vector {
    int line;
    std::string op;
    std::vector<std::string> fields;
};

// The known answers shared with the test server.
std::vector<Vector> ReadVectors()
{
    std::ifstream in(Q9_TEST_DATA_DIR "/scrambler/vectors.txt");
    EXPECT_TRUE(in.good());
    std::vector<Vector> rows;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        // Cuts a comment off the line. Without a '#', find gives npos and substr keeps the whole
        // line. Lines left blank are skipped below but still counted, so the numbers match the
        // file.
        text = text.substr(0, text.find('#'));
        std::istringstream words(text);
        Vector v{line, "", {}};
        if (!(words >> v.op))
            continue;
        for (std::string w; words >> w;)
            v.fields.push_back(w);
        rows.push_back(v);
    }
    return rows;
}

std::string Md5(const std::string &text)
{
    MD5 md5;
    md5.Update(R(text));
    StrBuf out;
    md5.Final(&out);
    return S(out);
}

// The rounds over bits read most significant first, as the original
// listing reads each byte.
std::string ListingOrder(const std::string &key, const std::string &data)
{
    // One array element per bit. Element 8 * i + j holds bit 7 - j of byte i, so a byte of 0x80
    // sets the first of its eight elements. Both strings must hold at least 16 bytes.
    unsigned char bits[128], keyBits[128];
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 8; ++j) {
            bits[8 * i + j] = ((unsigned char)data[i] >> (7 - j)) & 1;
            keyBits[8 * i + j] = ((unsigned char)key[i] >> (7 - j)) & 1;
        }
    // Rounds works in place: the result is read back from bits, packed in the same order as it was
    // unpacked.
    PasswordScrambler().Rounds(bits, keyBits, 0);
    std::string out;
    for (int i = 0; i < 16; ++i) {
        int v = 0;
        for (int j = 0; j < 8; ++j)
            v |= bits[8 * i + j] << (7 - j);
        out += (char)v;
    }
    StrBuf hex;
    StrTools::HexOf(R(out), &hex);
    return S(hex);
}

} // namespace

TEST(PasswordScrambler, SharedKnownAnswers)
{
    std::vector<Vector> rows = ReadVectors();
    int seen[5] = {};
    for (const Vector &v : rows) {
        SCOPED_TRACE("vectors.txt line " + std::to_string(v.line));
        // A new object and a new Error for each row, so no row can depend on the one before.
        PasswordScrambler s;
        Error e;
        StrBuf out;
        const std::vector<std::string> &f = v.fields;
        if (v.op == "block") {
            ASSERT_EQ(f.size(), 3u);
            StrBuf hexData;
            StrTools::HexOf(R(FromHex(f[1])), &hexData);
            // The last two numbers are the decrypt and hex input flags. The fields are key, data
            // and expected digits, and both ways of giving the data must agree.
            s.Crypt(hexData, R(FromHex(f[0])), &out, 0, 1, &e);
            EXPECT_EQ(S(out), f[2]);
            // The same block given raw.
            s.Crypt(R(FromHex(f[1])), R(FromHex(f[0])), &out, 0, 0, &e);
            EXPECT_EQ(S(out), f[2]);
            ++seen[0];
        } else if (v.op == "listing") {
            ASSERT_EQ(f.size(), 3u);
            EXPECT_EQ(ListingOrder(FromHex(f[0]), FromHex(f[1])), f[2]);
            ++seen[1];
        } else if (v.op == "encrypt") {
            ASSERT_EQ(f.size(), 3u);
            // Old text in the buffer shows that an empty result replaces it.
            out.Set("old");
            s.Encrypt(R(FromHex(f[1])), R(FromHex(f[0])), &out, &e);
            EXPECT_EQ(S(out), f[2] == "-" ? "" : f[2]);
            ++seen[2];
        } else if (v.op == "xor") {
            ASSERT_EQ(f.size(), 3u);
            out.Set(R(f[0]));
            // XorHex writes the result over its first argument, so out is both input and output.
            s.XorHex(&out, R(f[1]), &e);
            EXPECT_EQ(S(out), f[2]);
            ++seen[3];
        } else if (v.op == "mask") {
            ASSERT_EQ(f.size(), 4u);
            // What the credential handler does to unmask a ticket.
            StrBuf mask;
            // The block in the second field is encrypted under the MD5 text of the third, and the
            // digits it gives are XORed with the fourth field to yield the first.
            s.Crypt(R(f[1]), R(Md5(FromHex(f[2]))), &mask, 0, 1, &e);
            out.Set(R(f[3]));
            s.XorHex(&out, mask, &e);
            EXPECT_EQ(S(out), f[0]);
            ++seen[4];
        } else {
            ADD_FAILURE() << "unknown operation " << v.op;
        }
        EXPECT_FALSE(e.Test());
    }
    for (int n : seen)
        EXPECT_GT(n, 0) << "every kind of vector is present";
}

// Raw input may be at most 16 bytes, hex input must be exactly 32 digits. Decrypting takes 32
// digits even with the hex flag at 0, as the last cases show.
TEST(PasswordScrambler, WrongSizesAreRefusedAndLeaveTheOutput)
{
    struct Case {
        const char *name;
        std::string data;
        int decrypt;
        int hexInput;
    } cases[] = {
        {"17 raw bytes", std::string(17, 'x'), 0, 0},
        {"31 digits", std::string(31, 'A'), 0, 1},
        {"33 digits", std::string(33, 'A'), 0, 1},
        {"empty hex input", "", 0, 1},
        {"decrypting 31 digits", std::string(31, 'A'), 1, 0},
        {"decrypting 33 digits", std::string(33, 'A'), 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PasswordScrambler s;
        Error e;
        StrBuf out("unchanged");
        s.Crypt(R(c.data), StrRef("key"), &out, c.decrypt, c.hexInput, &e);
        EXPECT_TRUE(e.CheckId(MsgSupp::BadMangleParams));
        EXPECT_EQ(S(out), "unchanged");
    }

    // The text forms stop the same way and keep their output.
    PasswordScrambler s;
    Error e;
    StrBuf out("unchanged");
    // The first 32 digits are a full piece and the last four are not. The output must stay as it
    // was, without the text of the first piece.
    s.Decrypt(R(std::string(32, 'A') + "0123"), StrRef("key"), &out, &e);
    EXPECT_TRUE(e.CheckId(MsgSupp::BadMangleParams));
    EXPECT_EQ(S(out), "unchanged");

    // One digit too few and one too many, tried on each side of the XOR. The buffer changed in
    // place must keep its digits when either side is refused.
    for (const char *bad :
         {"0123456789ABCDEF0123456789ABCDE", "0123456789ABCDEF0123456789ABCDEF0"}) {
        Error x;
        StrBuf data(bad);
        s.XorHex(&data, StrRef("0123456789ABCDEF0123456789ABCDEF"), &x);
        EXPECT_TRUE(x.CheckId(MsgSupp::BadMangleParams)) << bad;
        EXPECT_EQ(S(data), bad);
        Error y;
        StrBuf good("0123456789ABCDEF0123456789ABCDEF");
        s.XorHex(&good, StrRef(bad), &y);
        EXPECT_TRUE(y.CheckId(MsgSupp::BadMangleParams)) << bad;
        EXPECT_EQ(S(good), "0123456789ABCDEF0123456789ABCDEF");
    }
}

TEST(PasswordScrambler, AnErrorAlreadySetGivesNoOutput)
{
    PasswordScrambler s;
    Error e;
    // An unrelated id is set first, so the last check can show that no size error was added. The
    // inputs themselves have valid sizes.
    e.Set(MsgSupp::NoParm) << "x";
    StrBuf out("unchanged");
    s.Crypt(StrRef("abc"), StrRef("key"), &out, 0, 0, &e);
    EXPECT_EQ(S(out), "unchanged");
    s.Encrypt(StrRef("abc"), StrRef("key"), &out, &e);
    EXPECT_EQ(S(out), "unchanged");
    EXPECT_FALSE(e.CheckId(MsgSupp::BadMangleParams));
}

TEST(PasswordScrambler, DecryptingGivesTextUpToTheFirstZeroByte)
{
    PasswordScrambler s;
    Error e;
    StrBuf hex, raw;
    const StrRef key("0123456789abcdef");
    const StrRef block("C1CF59C98EAD1E8E5132C49C04DF4F7A");
    // When decrypting, the hex flag chooses the form of the output: 1 gives all 16 bytes as 32
    // digits, 0 gives text that stops at the first zero byte.
    s.Crypt(block, key, &hex, 1, 1, &e);
    s.Crypt(block, key, &raw, 1, 0, &e);
    ASSERT_FALSE(e.Test());
    ASSERT_EQ(hex.Length(), 32);
    StrBuf bytes;
    StrTools::HexToBuf(hex, &bytes);
    std::string all = S(bytes);
    EXPECT_EQ(S(raw), all.substr(0, all.find('\0')));

    // Pieces of 32 digits each; nothing gives nothing.
    StrBuf joined;
    s.Decrypt(R(S(block) + S(block)), key, &joined, &e);
    EXPECT_EQ(S(joined), S(raw) + S(raw));
    StrBuf empty("old");
    s.Decrypt(StrRef(""), key, &empty, &e);
    EXPECT_EQ(S(empty), "");
    s.Crypt(StrRef(""), key, &empty, 1, 0, &e);
    EXPECT_EQ(S(empty), "");
    EXPECT_FALSE(e.Test());
}

TEST(PasswordScrambler, DecryptingUsesItsOwnTableWithoutChangingTheObject)
{
    const StrRef key("0123456789abcdef");
    const StrRef text("fourteen bytes");
    PasswordScrambler fresh;
    Error e;
    StrBuf expected;
    // The expected digits come from an object that has never decrypted, so a change left behind by
    // Decrypt in the other object would show.
    fresh.Encrypt(text, key, &expected, &e);

    PasswordScrambler s;
    StrBuf back, again;
    s.Decrypt(expected, key, &back, &e);
    s.Encrypt(text, key, &again, &e);
    ASSERT_FALSE(e.Test());
    EXPECT_EQ(S(again), S(expected)) << "a decrypt must not change the encryption tables";
    EXPECT_NE(S(back), "fourteen bytes") << "decrypting is not the plain inverse";
}

// Bytes of a key past the sixteenth have no effect, and "abc" equals "abc" followed by 13 zero
// bytes. That key needs its explicit length, since reading up to the NUL would shorten it to "abc"
// again.
TEST(PasswordScrambler, KeysAreTheirFirstSixteenBytesZeroPadded)
{
    PasswordScrambler s;
    Error e;
    StrBuf a, b, c, d;
    s.Encrypt(StrRef("pass"), StrRef("0123456789abcdefTAIL"), &a, &e);
    s.Encrypt(StrRef("pass"), StrRef("0123456789abcdef"), &b, &e);
    s.Encrypt(StrRef("pass"), StrRef("abc"), &c, &e);
    s.Encrypt(StrRef("pass"), StrRef("abc\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), &d, &e);
    ASSERT_FALSE(e.Test());
    EXPECT_EQ(S(a), S(b));
    EXPECT_EQ(S(c), S(d));
    EXPECT_NE(S(a), S(c));
    // Four bytes of text still fill one whole block, 16 bytes written as 32 digits.
    EXPECT_EQ(a.Length(), 32);
}
