/*
 * Checks the time and random-number helpers against fixed tables and against bounds. Formatting,
 * parsing and millisecond differences have exact expected values, with the times built by At.
 * Readings of the real clock and random draws can't be predicted, so those tests check ranges and
 * tolerances instead. The Deadline test is one sequence on one object: no limit, then a limit of
 * an hour, then cleared again.
 */
#include "sys/timer.h"

#include <climits>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>

namespace {

MicroTime At(int64_t s, int us)
{
    MicroTime t;
    t.seconds = s;
    t.microseconds = us;
    return t;
}

TEST(StrMillis, Forms)
{
    // Below 100000 ms three digits are shown and the rest is cut, not rounded: 1999 gives "1.99"
    // and 99999 gives "99.9". From 100000 on only whole seconds remain.
    struct {
        int ms;
        const char *text;
    } table[] =
        {
            {0, ".000"},
            {45, ".045"},
            {999, ".999"},
            {1000, "1.00"},
            {1234, "1.23"},
            {1999, "1.99"},
            {9999, "9.99"},
            {10000, "10.0"},
            {12345, "12.3"},
            {99999, "99.9"},
            {100000, "100"},
            {123456, "123"},
            {2147483647, "2147483"},
            {-5, ".000"}, // a clock that went backwards is shown as nothing
        };
    for (auto &row : table) {
        StrMillis s(row.ms);
        EXPECT_STREQ(s.Text(), row.text) << row.ms;
        EXPECT_EQ(s.Length(), (int)strlen(row.text)) << row.ms;
    }
}

TEST(Timer, MillisTruncates)
{
    // In the first row the seconds give 1000 ms and the microsecond difference of -998500, cut
    // toward zero, gives -998; together that is the expected 2. In the last row 2^40 seconds is
    // far more milliseconds than an int holds, so the result stops at the int maximum.
    struct {
        MicroTime from, to;
        int ms;
    } table[] = {
        {At(10, 999000), At(11, 500), 2}, // 1.5 ms across a second boundary
        {At(10, 0), At(10, 999), 0},
        {At(10, 1000), At(10, 2999), 1},
        {At(10, 500000), At(13, 250000), 2750},
        {At(11, 0), At(10, 0), -1000},
        {At(0, 0), At((int64_t)1 << 40, 0), 2147483647}, // saturates
    };
    for (auto &row : table)
        EXPECT_EQ(Timer::Millis(row.from, row.to), row.ms)
            << row.from.seconds << "." << row.from.microseconds << " -> " << row.to.seconds << "."
            << row.to.microseconds;
}

TEST(Timer, MeasuresRealTime)
{
    Timer t;
    t.Start();
    usleep(20000);
    int ms = t.ElapsedMs();
    EXPECT_GE(ms, 20);
    // The upper bound is wide because a busy machine may wake the sleeper late.
    EXPECT_LT(ms, 5000);
    EXPECT_GE(t.last.seconds, t.start.seconds);
}

TEST(Deadline, NoLimitUntilStartedAndWaitsCutToWhatIsLeft)
{
    Deadline d;
    // The pass with -5 goes through Start, which must set no limit. The pass with 0 makes no call
    // and checks the same state again.
    for (int seconds : {-5, 0}) {
        if (seconds)
            d.Start(seconds);
        EXPECT_FALSE(d.IsSet());
        EXPECT_EQ(d.LeftMs(), -1);
        EXPECT_FALSE(d.Passed());
        EXPECT_EQ(d.Cap(500), 500);
        EXPECT_EQ(d.Cap(-1), -1);
    }
    d.Start(3600);
    EXPECT_TRUE(d.IsSet());
    EXPECT_EQ(d.Seconds(), 3600);
    EXPECT_GT(d.LeftMs(), 0);
    EXPECT_LE(d.LeftMs(), 3600 * 1000);
    EXPECT_FALSE(d.Passed());
    EXPECT_EQ(d.Cap(500), 500);
    // A wait without end becomes a wait of what is left.
    EXPECT_GT(d.Cap(-1), 0);
    EXPECT_LE(d.Cap(-1), 3600 * 1000);
    EXPECT_LE(d.Cap(INT_MAX), 3600 * 1000);
    d.Clear();
    EXPECT_EQ(d.LeftMs(), -1);
    EXPECT_EQ(d.Cap(-1), -1);
}

TEST(MicroTime, FormatAndParse)
{
    // The old content shows that Format replaces the buffer's text and does not append to it.
    StrBuf out("junk");
    MicroTime::Format(At(2, 5), out);
    EXPECT_STREQ(out.Text(), "2000005");

    MicroTime t;
    MicroTime::Parse(t, "2000005");
    EXPECT_EQ(t.seconds, 2);
    EXPECT_EQ(t.microseconds, 5);

    // Past 2038 the count still round-trips.
    MicroTime::Format(At(4102444800LL, 999999), out);
    EXPECT_STREQ(out.Text(), "4102444800999999");
    MicroTime::Parse(t, out.Text());
    EXPECT_EQ(t.seconds, 4102444800LL);
    EXPECT_EQ(t.microseconds, 999999);

    // Leading blanks and a plus sign are accepted, and reading stops at the first character that
    // is no digit: 1500000 splits into 1 s and 500000 us.
    MicroTime::Parse(t, "  +1500000xyz");
    EXPECT_EQ(t.seconds, 1);
    EXPECT_EQ(t.microseconds, 500000);
}

TEST(MicroTime, NowIsTheClock)
{
    MicroTime t;
    MicroTime::Now(t);
    int64_t now = time(nullptr);
    EXPECT_LE(std::abs(t.seconds - now), 2);
    EXPECT_GE(t.microseconds, 0);
    EXPECT_LT(t.microseconds, 1000000);
}

TEST(Random, IntegerStaysInRange)
{
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Random::Integer(1, 1), 1);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = Random::Integer(1, 6);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 6);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 6u) << "every value of a small range turns up";
    for (int i = 0; i < 1000; ++i) {
        int v = Random::Integer(-50, 50);
        ASSERT_GE(v, -50);
        ASSERT_LE(v, 50);
    }
}

TEST(Random, EmptyOrHugeRangesAreSafe)
{
    EXPECT_EQ(Random::Integer(5, 3), 5) << "an empty range gives its low end";
    for (int i = 0; i < 100; ++i) {
        // The lowest int is written as a subtraction because 2147483648 by itself does not fit an
        // int.
        int v = Random::Integer(-2147483647 - 1, 2147483647);
        (void)v; // any int is in range; this must simply not overflow (UBSan)
    }
    int v = Random::Integer(0, 2147483647);
    EXPECT_GE(v, 0);
}

TEST(Random, SecureFillsTheWholeBuffer)
{
    Error e;
    unsigned char a[64] = {0}, b[64] = {0};
    ASSERT_EQ(Random::Secure(a, sizeof a, &e), 1);
    ASSERT_EQ(Random::Secure(b, sizeof b, &e), 1);
    EXPECT_FALSE(e.Test());
    EXPECT_NE(memcmp(a, b, sizeof a), 0);
    // Offset 48 plus 16 bytes is exactly the end of the 64-byte buffer, so a fill that stops early
    // leaves these zeros in place.
    static const unsigned char zero[16] = {0};
    EXPECT_NE(memcmp(a + 48, zero, 16), 0) << "the tail is written too";
    EXPECT_EQ(Random::Secure(a, 0, &e), 1);
}

} // namespace
