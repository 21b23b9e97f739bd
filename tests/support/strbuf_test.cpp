/*
 * Pins down how the string classes hold, grow, compare, format and parse text. Most tests run a
 * table of inputs against exact results, with the sizes written in terms of the room inside a
 * buffer object so that they follow that constant. The buffer tests watch the text's address to
 * tell whether it moved, and look at the byte after the text for its NUL. The comparison tests
 * depend on one static case rule shared by the whole process, which a scoped helper sets and puts
 * back.
 */
#include "support/strbuf.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Sets the process-wide case rule for one scope and restores the earlier one at its end, also when
// a failed ASSERT returns from the test early. Without this a rule would leak into later tests.
struct CaseUse {
    explicit CaseUse(int c) : saved(StrPtr::caseUse) { StrPtr::caseUse = c; }
    ~CaseUse() { StrPtr::caseUse = saved; }
    int saved;
};

// Reduces a comparison result to -1, 0 or 1, so that tables need not depend on its size: -7 gives
// 0 - 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

// Whether the text lies in the room inside the buffer object.
bool InsideObject(const StrBuf &b)
{
    const char *object = (const char *)&b;
    return b.Text() >= object && b.Text() < object + sizeof b;
}

TEST(StrBuf, ShortTextsStayInTheObject)
{
    StrBuf b;
    EXPECT_EQ(b.Length(), 0);
    EXPECT_EQ(b.Size(), StrBuf::kLocal);
    EXPECT_STREQ(b.Text(), "");
    EXPECT_TRUE(InsideObject(b));
    // With its NUL this text takes exactly kLocal bytes, the most the object can hold. The "y"
    // appended later needs one byte more and moves the text out.
    std::string longest(StrBuf::kLocal - 1, 'x');
    b.Append(longest.c_str());
    b.Terminate();
    EXPECT_TRUE(InsideObject(b)) << "a text that fits with its NUL allocates nothing";
    EXPECT_EQ(b.Text(), longest);
    b.Append("y");
    EXPECT_FALSE(InsideObject(b));
    EXPECT_EQ(b.Text(), longest + "y");
    // A copy of a short text holds it in its own room.
    StrBuf shortText("abc"), copy(shortText);
    EXPECT_TRUE(InsideObject(copy));
    // Two equal addresses would mean that the copy points into the other object and dangles once
    // that one is gone.
    EXPECT_NE(copy.Text(), shortText.Text());
    EXPECT_STREQ(copy.Text(), "abc");
    EXPECT_EQ(StrRef::null.Length(), 0);
    EXPECT_STREQ(StrRef::null.Text(), "");
}

TEST(StrBuf, GrowthRule)
{
    // The new size is the larger of twice the old size and the bytes needed, which are the length
    // plus one for the NUL. For {room, room} the first append needs room + 1 and gets 2 * room;
    // the second needs 2 * room + 1 and gets 4 * room. For 4095 bytes the need, 4096, is more than
    // the doubled size and is taken as it is.
    const int room = StrBuf::kLocal;
    struct {
        int first, second, size;
    } table[] = {
        {10, 0, room},                 // fits in the object
        {room - 1, 0, room},           // fits with its NUL
        {room, 0, 2 * room},           // twice the room before
        {4095, 0, 4096},               // more than twice: what is needed
        {10, room, 2 * room},          // grown once by the second append
        {room, room, 4 * room},        // doubled twice
        {100, 3 * room, 100 + 3 * room + 1}, // past twice the room: what is needed
    };
    for (auto &row : table) {
        StrBuf b;
        b.Append(std::string(row.first, 'x').c_str());
        if (row.second)
            b.Append(std::string(row.second, 'y').c_str());
        EXPECT_EQ(b.Size(), row.size) << row.first << "+" << row.second;
        EXPECT_EQ(b.Length(), row.first + row.second);
        EXPECT_EQ(b.Text()[b.Length()], 0);
    }
}

TEST(StrBuf, ManySmallAppendsGrowFewTimes)
{
    // Each growth at least doubles: 100,000 bytes one at a time move the
    // text to new room some 11 times.
    StrBuf b;
    // A move is counted when the text's address changes between two appends.
    int moves = 0;
    const char *at = b.Text();
    for (int i = 0; i < 100000; ++i) {
        b.Append("z", 1);
        if (b.Text() != at) {
            ++moves;
            at = b.Text();
        }
    }
    // The text and its NUL need 100,001 bytes. Twelve doublings multiply the room by 4096, so the
    // bound holds from a starting room of 25 bytes up: 25 * 4096 = 102,400.
    EXPECT_LE(moves, 12);
    EXPECT_EQ(b.Length(), 100000);
}

TEST(StrBuf, KeepsEmbeddedNulsAndTerminates)
{
    StrBuf b;
    // The length is passed because a count that stops at the first NUL would give 1 instead of 5.
    b.Append("a\0b\0c", 5);
    StrBuf c;
    c.Append(&b);
    EXPECT_EQ(c.Length(), 5);
    EXPECT_EQ(memcmp(c.Text(), "a\0b\0c", 5), 0);
    EXPECT_EQ(c.Text()[5], 0);
}

TEST(StrBuf, ClearReusesTheAllocation)
{
    StrBuf b;
    b.Append("0123456789");
    // Clear drops the length but keeps the room, so the same address and size must come back after
    // the next append.
    char *old = b.Text();
    int size = b.Size();
    b.Clear();
    b.Append("abc");
    EXPECT_EQ(b.Text(), old);
    EXPECT_EQ(b.Size(), size);
    EXPECT_STREQ(b.Text(), "abc");
}

TEST(StrBuf, AppendOfItselfSurvivesGrowth)
{
    StrBuf b;
    b.Append("abcdefghij");
    // The source is the buffer's own text, so a growth that released the old room before copying
    // from it would read freed memory. Each pass doubles the length: 10 * 2^6 = 640.
    for (int i = 0; i < 6; ++i)
        b.Append(&b);
    EXPECT_EQ(b.Length(), 640);
    for (int i = 0; i < 640; ++i)
        ASSERT_EQ(b[i], "abcdefghij"[i % 10]);
}

TEST(StrBuf, AllocSetLengthAndTerminate)
{
    StrBuf b;
    b.Set("ab");
    // Alloc lengthens the text by 3 and returns where those bytes go. The caller fills them before
    // anything else can move the text, and Terminate then writes the NUL.
    char *p = b.Alloc(3);
    memcpy(p, "cde", 3);
    b.Terminate();
    EXPECT_STREQ(b.Text(), "abcde");
    b.SetLength(2); // never lowers
    EXPECT_EQ(b.Length(), 5);
    b.SetLength(8);
    EXPECT_EQ(b.Length(), 8);
    // SetLength does not say what the three added bytes hold, so just the first five are compared.
    EXPECT_EQ(memcmp(b.Text(), "abcde", 5), 0);
    b.Extend('!');
    EXPECT_EQ(b.Length(), 9);
}

TEST(StrBuf, CopiesOwnTheirText)
{
    StrBuf a("hello");
    StrBuf b(a);
    StrBuf c;
    c = a;
    a.Set("other");
    EXPECT_STREQ(b.Text(), "hello");
    EXPECT_STREQ(c.Text(), "hello");
    // Source and target are one object here; an assignment that cleared the target first would
    // lose the text.
    StrBuf &same = c;
    c = same;
    EXPECT_STREQ(c.Text(), "hello");
}

TEST(StrBuf, NumbersAppend)
{
    StrBuf b;
    // INT64_MIN has no positive counterpart in 64 bits, so a writer that simply negated the value
    // would overflow on it.
    b << "n=" << 42 << "," << -7 << "," << (int64_t)INT64_MIN;
    EXPECT_STREQ(b.Text(), "n=42,-7,-9223372036854775808");
}

TEST(StrBuf, TrimAndFill)
{
    struct {
        const char *in, *both, *trailing;
    } table[] = {
        {"  a b  ", "a b", "  a b"}, {"   ", "", ""}, {"x", "x", "x"}, {"", "", ""},
        {" x", "x", " x"},
    };
    for (auto &row : table) {
        StrBuf a(row.in), b(row.in);
        a.TrimBlanks();
        b.TrimTrailingBlanks();
        EXPECT_STREQ(a.Text(), row.both) << "'" << row.in << "'";
        EXPECT_STREQ(b.Text(), row.trailing) << "'" << row.in << "'";
    }
    StrBuf f("abcdef");
    f.FillChar("*", 3);
    EXPECT_STREQ(f.Text(), "***def");
    // The count is cut to the text's length: 100 asked of six bytes fills six and leaves the
    // length alone.
    f.FillChar("#", 100);
    EXPECT_STREQ(f.Text(), "######");
}

TEST(StrBuf, ExtendAndSetLengthKeepTheNul)
{
    // The bytes after the text are left over from a longer text, so a
    // missing NUL shows.
    StrBuf b;
    b.Set("abcdefghij");
    // The room now holds "ab", a NUL, then "defghij". Extend puts 'X' over that NUL, so unless it
    // writes a new one at index 3 the text would read "abXdefghij".
    b.Set("ab");
    b.Extend('X');
    EXPECT_EQ(b.Length(), 3);
    EXPECT_EQ(b.Text()[3], 0) << "after Extend of one byte";
    EXPECT_STREQ(b.Text(), "abX");
    b.Extend("YZ", 2);
    EXPECT_EQ(b.Text()[5], 0) << "after Extend of several bytes";
    EXPECT_STREQ(b.Text(), "abXYZ");
    b.Set("ab");
    // Index 4 still holds the 'Z' of the text before, which SetLength must replace with a NUL.
    b.SetLength(4);
    EXPECT_EQ(b.Length(), 4);
    EXPECT_EQ(b.Text()[4], 0) << "after SetLength";
    EXPECT_EQ(memcmp(b.Text(), "ab", 2), 0);
}

TEST(StrBuf, ExtendOfItsOwnBytesSurvivesGrowth)
{
    StrBuf b;
    b.Append("abc");
    // The pointer and length are taken before the call, so the source lies in the room that a
    // growth gives up. Six doublings of 3 bytes make 192.
    for (int i = 0; i < 6; ++i)
        b.Extend(b.Text(), b.Length());
    ASSERT_EQ(b.Length(), 192);
    for (int i = 0; i < 192; ++i)
        ASSERT_EQ(b[i], "abc"[i % 3]);
    EXPECT_EQ(b.Text()[192], 0);
}

TEST(StrBufDeath, RefusesSizesItCannotHold)
{
    // A death test runs its block in a child process, which must die with a message that matches
    // "too large". A negative size is refused in the same way as one over the limit.
    EXPECT_DEATH(
        {
            StrBuf b;
            b.Alloc(StrBuf::kMaxSize);
        },
        "too large");
    EXPECT_DEATH(
        {
            StrBuf b;
            b.Alloc(-5);
        },
        "too large");
}

TEST(StrPtr, CaseCompareUnderEachRule)
{
    // Rule 0 compares bytes, rule 1 ignores case, and rule 2 orders without case and lets case
    // decide between texts that are otherwise equal. So under rule 2 "ABC" sorts before "abc", yet
    // "abc" sorts before "ABD": the later difference in letters outweighs the earlier one in case.
    // The bytes 0xE9 and 0xC9 stay different under every rule.
    struct {
        const char *a, *b;
        int rule0, rule1, rule2; // signs
    } table[] = {
        {"ABC", "abc", -1, 0, -1}, {"abc", "abd", -1, -1, -1}, {"abc", "abc", 0, 0, 0},
        {"abc", "ABD", 1, -1, -1}, {"a", "ab", -1, -1, -1},    {"B", "a", -1, 1, 1},
        {"\xe9", "\xc9", 1, 1, 1},
    };
    for (auto &row : table) {
        int expected[3] = {row.rule0, row.rule1, row.rule2};
        for (int rule = 0; rule < 3; ++rule) {
            CaseUse cu(rule);
            EXPECT_EQ(Sign(StrPtr::CaseCompare(row.a, row.b)), expected[rule])
                << row.a << " vs " << row.b << " rule " << rule;
        }
    }
}

TEST(StrPtr, CaseCompareNLimitsToTheObject)
{
    // The length of the object sets how much is compared, so "abc" equals "abcdef". When the other
    // text is the shorter one the object is greater, as with "abcd" and "ab".
    struct {
        const char *obj, *other;
        int rule, sign;
    } table[] = {
        {"abc", "abcdef", 0, 0},  {"ABC", "abcdef", 1, 0}, {"ABC", "abcdef", 2, -1},
        {"ABC", "abcdef", 0, -1}, {"abd", "abc", 1, 1},    {"abcd", "ab", 0, 1},
    };
    for (auto &row : table) {
        CaseUse cu(row.rule);
        EXPECT_EQ(Sign(StrRef(row.obj).CaseCompareN(row.other)), row.sign)
            << row.obj << " vs " << row.other << " rule " << row.rule;
    }
}

TEST(StrPtr, CharCompares)
{
    for (int rule = 0; rule < 3; ++rule) {
        CaseUse cu(rule);
        // The two functions part under rule 2: 'A' and 'a' are not equal there, though comparing
        // them for order gives 0.
        EXPECT_EQ(StrPtr::CaseEqualChar('A', 'a'), rule == 1 ? 1 : 0);
        EXPECT_EQ(StrPtr::CaseCompareChar('A', 'a') == 0, rule != 0);
        EXPECT_EQ(StrPtr::CaseEqualChar('x', 'x'), 1);
    }
}

TEST(StrPtr, FoldCompareFoldsOnlyAsciiLetters)
{
    EXPECT_EQ(StrPtr::FoldCompare("Hello", "hELLO"), 0);
    EXPECT_LT(StrPtr::FoldCompare("abc", "ABD"), 0);
    EXPECT_LT(StrPtr::FoldCompare("ab", "ABC"), 0);
    // '[' is 0x5B, between 'A' at 0x41 and 'a' at 0x61, so folding 'A' to lower case turns the
    // order round.
    EXPECT_GT(strcmp("[", "A"), 0);
    EXPECT_LT(StrPtr::FoldCompare("[", "A"), 0) << "'[' sorts below 'a' once 'A' folds";
    // These bytes differ by 0x20, just as 'A' and 'a' do, so a fold that changed that bit without
    // checking for a letter would make them equal.
    EXPECT_NE(StrPtr::FoldCompare("\xc9", "\xe9"), 0);
}

TEST(StrPtr, NaturalOrder)
{
    // Runs of digits compare as numbers, so "file2" comes before "file10"; blanks and case do not
    // count. Where the numbers are equal the run with more leading zeros comes first, as with
    // "x007" and "x07".
    struct {
        const char *a, *b;
        int sign;
    } table[] = {
        {"file2", "file10", -1}, {"a 1", "a1", 0},      {"x01", "x1", -1}, {"ABC", "abc", 0},
        {"a10b", "a9b", 1},      {"v1.2", "v1.10", -1}, {"", "", 0},       {"a", "", 1},
        {"x007", "x07", -1},     {"12", "12", 0},       {"  z", "z  ", 0},
    };
    for (auto &row : table) {
        EXPECT_EQ(StrPtr::NaturalCompare(row.a, row.b), row.sign) << row.a << " vs " << row.b;
        // Swapping the arguments must flip the sign, or a sort using this order could not be
        // relied on.
        EXPECT_EQ(StrPtr::NaturalCompare(row.b, row.a), -row.sign) << row.b << " vs " << row.a;
    }
}

TEST(StrPtr, FormatNumbers)
{
    char buf[24];
    // The end of the buffer is passed, and the result points to its first character somewhere
    // before that end. The text lies in buf, so the next call may overwrite it and each result is
    // checked first.
    EXPECT_STREQ(StrPtr::FormatInt64(0, buf + 24), "0");
    EXPECT_STREQ(StrPtr::FormatInt64(-1, buf + 24), "-1");
    EXPECT_STREQ(StrPtr::FormatInt64(INT64_MAX, buf + 24), "9223372036854775807");
    const char *min = StrPtr::FormatInt64(INT64_MIN, buf + 24);
    EXPECT_STREQ(min, "-9223372036854775808");
    EXPECT_EQ(strlen(min), 20u);
    EXPECT_STREQ(StrPtr::FormatHex(255, buf + 24), "0xFF");
    EXPECT_STREQ(StrPtr::FormatHex(0, buf + 24), "0x0");
    EXPECT_STREQ(StrPtr::FormatHex(0xDEADBEEF, buf + 24), "0xDEADBEEF");
}

namespace {

// The digits of value written by both decimal writers, each in a buffer
// of marks so that a byte written outside the digits shows; empty when
// they differ or a mark was overwritten.
template <typename U> std::string DecimalOf(U value)
{
    // The longest value has 20 digits. Written backwards from buf + 24 it starts at buf + 4, and
    // written forwards from buf + 4 it ends at buf + 24, so a mark remains on both sides either
    // way.
    char buf[32];
    memset(buf, '#', sizeof buf);
    char *end = buf + 24;
    char *first = StrPtr::DecimalBefore(value, end);
    std::string before(first, end);
    // The mark at end must survive too, as neither writer adds a NUL. The test against buf comes
    // before the read of first[-1], which would otherwise fall outside the buffer.
    bool marksKept = *end == '#' && first > buf && first[-1] == '#';
    memset(buf, '#', sizeof buf);
    char *out = buf + 4;
    char *after = StrPtr::PutDecimal(out, value);
    std::string forwards(out, after);
    marksKept = marksKept && *after == '#' && out[-1] == '#';
    // No expected text is empty, so an empty result fails the test that called.
    return marksKept && before == forwards ? before : std::string();
}

} // namespace

TEST(StrPtr, DecimalDigits)
{
    const struct {
        uint64_t value;
        const char *digits;
    } kCases[] = {
        {0, "0"},
        {9, "9"},
        {10, "10"},
        {99, "99"},
        {100, "100"},
        {1000000007, "1000000007"},
        {UINT64_MAX, "18446744073709551615"},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(DecimalOf(c.value), c.digits) << c.value;
    // The largest value of each narrower type.
    EXPECT_EQ(DecimalOf((unsigned char)UCHAR_MAX), "255");
    EXPECT_EQ(DecimalOf((unsigned short)USHRT_MAX), "65535");
    EXPECT_EQ(DecimalOf((unsigned)UINT_MAX), "4294967295");
    EXPECT_EQ(DecimalOf((unsigned)10), "10");
}

TEST(StrPtr, ParseNumbers)
{
    // The value is the number at the start, after blanks and one sign; isNumber asks that nothing
    // else follows. So "42x" has the value 42 but is no number, and "+ 1" gives 0 because no blank
    // may follow the sign. Values out of range stop at the nearest limit and still count as
    // numbers, since isNumber judges the form and not the size.
    struct {
        const char *text;
        int64_t value;
        int isNumber;
    } table[] = {
        {"  +17abc", 17, 0},
        {" -42", -42, 1},
        {"42x", 42, 0},
        {"", 0, 0},
        {"-", 0, 0},
        {"+ 1", 0, 0},
        {"\t\n 9", 9, 1},
        {"9223372036854775807", INT64_MAX, 1},
        {"9223372036854775808", INT64_MAX, 1}, // saturates
        {"1704137400", 1704137400, 1},
        {"922337203685477580", 922337203685477580, 1},
        {"9223372036854775806", INT64_MAX - 1, 1},
        {"9223372036854775810", INT64_MAX, 1},
        {"-9223372036854775807", -INT64_MAX, 1},
        {"-9223372036854775809", INT64_MIN, 1},
        {"99999999999999999999999", INT64_MAX, 1},
        {"-9223372036854775808", INT64_MIN, 1},
        {"-99999999999999999999999", INT64_MIN, 1},
        {"\xb2", 0, 0},
    };
    for (auto &row : table) {
        EXPECT_EQ(StrPtr::ParseInt64(row.text), row.value) << row.text;
        EXPECT_EQ(StrPtr::IsNumber(row.text), row.isNumber) << row.text;
    }
    // Atoi stops at the limits of int as well. Cutting 99999999999 to its low 32 bits would give
    // 1215752191 instead.
    EXPECT_EQ(StrRef("99999999999").Atoi(), INT_MAX);
    EXPECT_EQ(StrRef("-99999999999").Atoi(), INT_MIN);
}

TEST(StrBlock, ResizeReallocatesOnlyOnChange)
{
    StrBlock b;
    b.Resize(64);
    char *first = b.Text();
    EXPECT_EQ(b.Size(), 64);
    // Asking for the size it already has must leave the block where it is, so a pointer from
    // Text() stays good across such a call.
    b.Resize(64);
    EXPECT_EQ(b.Text(), first);
    b.Resize(128);
    EXPECT_EQ(b.Size(), 128);
}

} // namespace

TEST(StrBuf, AppendLiteral)
{
    static const char kLong[] = "a literal longer than the room a new buffer starts with, so that "
                                "appending it must grow the buffer past its first allocation";
    // The array has four bytes with its closing NUL, and three of them are the literal's text. A
    // length counted up to the first NUL would be 1.
    static const char kInner[] = "a\0b";
    StrBuf out;
    out.AppendLiteral("");
    EXPECT_EQ(out.Length(), 0);
    out.AppendLiteral("<td>");
    EXPECT_EQ(std::string(out.Text(), (size_t)out.Length()), "<td>");
    out.AppendLiteral(kLong);
    EXPECT_EQ(std::string(out.Text(), (size_t)out.Length()), std::string("<td>") + kLong);
    // Every byte of the literal counts, a NUL inside it too.
    out.Clear();
    out.AppendLiteral(kInner);
    EXPECT_EQ(std::string(out.Text(), (size_t)out.Length()), std::string(kInner, 3));
    EXPECT_EQ(out.Text()[out.Length()], 0);
}

TEST(StrPtr, PutLiteral)
{
    char buf[16];
    memset(buf, '#', sizeof buf);
    // The return value points just past the last byte written, 1 + 5 = 6 here, so calls can be
    // chained. The mark at buf + 6 shows that no NUL was added.
    char *end = StrPtr::PutLiteral(buf + 1, "<wbr>");
    EXPECT_EQ(end, buf + 6);
    EXPECT_EQ(std::string(buf, sizeof buf), "#<wbr>##########");
    // Every byte of the literal, a NUL inside it too, and none after it.
    end = StrPtr::PutLiteral(end, "a\0b");
    EXPECT_EQ(end, buf + 9);
    // The length 16 is given because the expected text has a NUL inside: one mark, five bytes,
    // three bytes and seven marks.
    EXPECT_EQ(std::string(buf, sizeof buf), std::string("#<wbr>a\0b#######", 16));
    EXPECT_EQ(StrPtr::PutLiteral(buf, ""), buf);
}
