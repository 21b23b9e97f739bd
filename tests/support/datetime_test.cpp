/*
 * Tests DateTime and HiResTime against tables of texts and seconds since 1970, many of them under
 * more than one time zone. A ZoneGuard sets the process's TZ for a scope, and it has to stand
 * before the calls under test, because parsing and local formatting follow the zone in force at
 * that moment. CheckValid and CheckInvalid run the shared parse tables under whatever zone their
 * caller has set.
 */
#include "support/datetime.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

#include "support/msgs.h"

namespace {

// A POSIX zone rule with daylight saving, so that the test needs no zone
// database: Eastern time, UTC-5, summer UTC-4.
const char kEastern[] = "EST5EDT,M3.2.0,M11.1.0";

// Sets TZ for the life of the object and puts the old value back.
class ZoneGuard {
  public:
    explicit ZoneGuard(const char *tz)
    {
        const char *old = getenv("TZ");
        hadOld = old != nullptr;
        // Copied, because the setenv below may overwrite the text getenv points to.
        if (old)
            saved = old;
        setenv("TZ", tz, 1);
        // Makes the C library read TZ again; not every time function does so by itself.
        tzset();
    }
    ~ZoneGuard()
    {
        // An unset TZ and an empty one mean different zones, so a variable that was not there is
        // removed rather than set to "".
        if (hadOld)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool hadOld;
    std::string saved;
};

// One text and its instant in each zone. 2013/03/19 starts at 1363651200 in UTC and 14400 seconds
// later in Eastern summer time; in winter the gap is 18000. A text of digits alone is already in
// seconds and gives the same value in both.
struct ParseCase {
    const char *text;
    int64_t utc;     // tval under UTC
    int64_t eastern; // tval under kEastern
    int wholeDay;
};

// Short years count from 1900: 113 is 2013 and 99 is 1999. Minutes and seconds left out are 0, but
// an hour alone is enough to clear wholeDay: "10" adds 36000 seconds. Empty text is no error and
// gives 0.
const ParseCase kValid[] = {
    {"2013/03/19", 1363651200, 1363665600, 1},
    {"2013/03/19 ", 1363651200, 1363665600, 1},
    {"2013/03/19 10:30:00", 1363689000, 1363703400, 0},
    {"2013/03/19:10:30:00", 1363689000, 1363703400, 0},
    {"2013/03/19 10:30", 1363689000, 1363703400, 0},
    {"2013/3/19 10:30:0", 1363689000, 1363703400, 0},
    {"2013/03/19 10", 1363651200 + 36000, 1363665600 + 36000, 0},
    {"03/19/2013", 1363651200, 1363665600, 1},
    {"03/19/2013 10:30:00", 1363689000, 1363703400, 0},
    {"113/03/19", 1363651200, 1363665600, 1},
    {"99/12/31", 946598400, 946616400, 1},
    {"12/31/1999 23:59:59", 946684799, 946702799, 0},
    {"2013/02/30", 1362182400, 1362200400, 1}, // normalised to 2013/03/02
    {"2013/13/01", 1388534400, 1388552400, 1}, // normalised to 2014/01/01
    {"2038/01/20", 2147558400, 2147576400, 1}, // beyond 32-bit seconds
    {"1363651200", 1363651200, 1363651200, 0},
    {"4102444800", 4102444800, 4102444800, 0},
    {"0", 0, 0, 0},
    {"", 0, 0, 0},
};

// A text must be used up to its end. One space may follow a bare date (see kValid) but not a time,
// "now" is matched exactly, signs and leading spaces are refused, and numbers too large are an
// error rather than cut down.
const char *const kInvalid[] = {
    "2013-03-19",
    "2013/03/19x",
    "2013/03/19 10:30:00 ",
    "2013/03/19 10:30:00pm",
    "2013/03",
    "2013//19",
    "/",
    "2013/",
    "2013/03/",
    "abc",
    "Now",
    "now ",
    "-5",
    "+5",
    " 5",
    "99999999999999999999",
    "2013/03/99999999999",
};

// The member pointer picks the column of expected values, so one loop serves both zones.
void CheckValid(int64_t ParseCase::*want)
{
    for (auto &row : kValid) {
        DateTime d;
        Error e;
        d.Set(row.text, &e);
        EXPECT_FALSE(e.Test()) << '\'' << row.text << '\'';
        EXPECT_EQ(d.Value(), row.*want) << '\'' << row.text << '\'';
        EXPECT_EQ(d.IsWholeDay(), row.wholeDay) << '\'' << row.text << '\'';
    }
}

void CheckInvalid()
{
    for (const char *text : kInvalid) {
        // Starts at a value other than 0, so that the 0 expected below proves that a failed Set
        // clears the old time.
        DateTime d(12345);
        Error e;
        d.Set(text, &e);
        // A failed ASSERT leaves only this helper: the remaining texts are skipped, but the
        // calling test goes on.
        ASSERT_TRUE(e.Test()) << '\'' << text << '\'';
        EXPECT_TRUE(e.CheckId(MsgSupp::InvalidDate)) << text;
        StrBuf msg;
        e.Fmt(&msg);
        EXPECT_EQ(std::string(msg.Text()), "Invalid date '" + std::string(text) + "'.");
        EXPECT_EQ(d.Value(), 0) << text;
        EXPECT_EQ(d.IsWholeDay(), 0) << text;
    }
}

TEST(DateTime, ParseUtc)
{
    ZoneGuard tz("UTC");
    CheckValid(&ParseCase::utc);
}

TEST(DateTime, ParseInAnotherZone)
{
    ZoneGuard tz(kEastern);
    CheckValid(&ParseCase::eastern);
}

TEST(DateTime, InvalidTextsInBothZones)
{
    {
        ZoneGuard tz("UTC");
        CheckInvalid();
    }
    ZoneGuard tz(kEastern);
    CheckInvalid();
}

TEST(DateTime, NowAndNull)
{
    DateTime d;
    Error e;
    d.Set("2013/03/19", &e);
    // The flag must be 1 here, or the 0 after "now" would prove nothing.
    ASSERT_EQ(d.IsWholeDay(), 1);
    d.Set("now", &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(d.IsWholeDay(), 0);
    // The clock may tick between Set and time, hence the two seconds of slack.
    EXPECT_LE(std::llabs(d.Value() - (int64_t)time(nullptr)), 2);

    d.Set(nullptr, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(d.Value(), 0);
}

TEST(DateTime, FormatsFollowTheZone)
{
    DateTime d(1363689000); // 2013/03/19 10:30:00 UTC
    char buf[DateTime::BufSize];
    {
        ZoneGuard tz("UTC");
        d.FormatDate(buf);
        EXPECT_STREQ(buf, "2013/03/19");
        d.FormatDateTime(buf);
        EXPECT_STREQ(buf, "2013/03/19 10:30:00");
    }
    // d stays the same; only the zone changes, so 10:30 in UTC now reads 06:30.
    ZoneGuard tz(kEastern);
    d.FormatDate(buf);
    EXPECT_STREQ(buf, "2013/03/19");
    d.FormatDateTime(buf);
    EXPECT_STREQ(buf, "2013/03/19 06:30:00");
    // Midnight in UTC falls on the evening before in Eastern time, so the date changes too.
    DateTime(1363651200).FormatDateTime(buf);
    EXPECT_STREQ(buf, "2013/03/18 20:00:00");
}

TEST(DateTime, DayDateInTheZone)
{
    // The year of INT64_MAX seconds does not fit the C library's calendar fields, and the result
    // is empty text.
    const struct {
        const char *zone;
        int64_t t;
        const char *text;
    } kCases[] = {
        {"UTC", 0, "Thu, 01 Jan 1970 00:00:00 UTC"},
        {"UTC", 1797434473, "Wed, 16 Dec 2026 15:21:13 UTC"},
        {kEastern, 1363689000, "Tue, 19 Mar 2013 06:30:00 EDT"},
        {kEastern, 1363651200, "Mon, 18 Mar 2013 20:00:00 EDT"},
        {kEastern, 1356998400, "Mon, 31 Dec 2012 19:00:00 EST"},
        {"UTC", INT64_MAX, ""},
    };
    for (const auto &c : kCases) {
        ZoneGuard tz(c.zone);
        char buf[DateTime::BufSize];
        // Filled with x, so that an expected "" shows that the terminator was really written.
        memset(buf, 'x', sizeof buf);
        DateTime(c.t).FormatDayDate(buf);
        EXPECT_STREQ(buf, c.text) << c.t;
    }
}

// The access log's date is the day-date in the local zone, an HTTP head's
// (a cookie's expiry, a feed's date) the same in UTC before its " GMT".
TEST(DateTime, DayDatesOfTheLogAndTheHead)
{
    // The form <name>0 names a zone freely at offset 0. The date and its space take 26 bytes and
    // this name 37, which with the NUL makes 64; kTooLong has one letter more.
    const char kFits[] = "<ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJK>0";
    const char kTooLong[] = "<ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKL>0";
    // POSIX offsets count westward, so "<+0530>-5:30" is ahead of UTC: 15:21:13 becomes 20:51:13.
    // One second after the end of 9999 the year simply takes five digits. With kTooLong the log
    // text is empty while the head, which holds no zone name, is still complete.
    const struct {
        const char *zone;
        int64_t t;
        const char *log, *head;
    } kCases[] = {
        {"UTC", 0, "Thu, 01 Jan 1970 00:00:00 UTC", "Thu, 01 Jan 1970 00:00:00"},
        {"UTC", -1, "Wed, 31 Dec 1969 23:59:59 UTC", "Wed, 31 Dec 1969 23:59:59"},
        {"UTC", 951782400, "Tue, 29 Feb 2000 00:00:00 UTC", "Tue, 29 Feb 2000 00:00:00"},
        {kEastern, 1363689000, "Tue, 19 Mar 2013 06:30:00 EDT", "Tue, 19 Mar 2013 10:30:00"},
        {kEastern, 1356998400, "Mon, 31 Dec 2012 19:00:00 EST", "Tue, 01 Jan 2013 00:00:00"},
        {"<+0530>-5:30", 1797434473, "Wed, 16 Dec 2026 20:51:13 +0530",
         "Wed, 16 Dec 2026 15:21:13"},
        {"UTC", 253402300799LL, "Fri, 31 Dec 9999 23:59:59 UTC", "Fri, 31 Dec 9999 23:59:59"},
        {"UTC", 253402300800LL, "Sat, 01 Jan 10000 00:00:00 UTC", "Sat, 01 Jan 10000 00:00:00"},
        // A zone's name fills the buffer to its last byte, or does not fit
        // and leaves the local text out.
        {kFits, 0, "Thu, 01 Jan 1970 00:00:00 ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJK",
         "Thu, 01 Jan 1970 00:00:00"},
        {kTooLong, 0, "", "Thu, 01 Jan 1970 00:00:00"},
        {"UTC", INT64_MAX, "", ""},
    };
    for (const auto &c : kCases) {
        ZoneGuard tz(c.zone);
        char log[DateTime::BufSize], head[DateTime::BufSize];
        memset(log, 'x', sizeof log);
        memset(head, 'x', sizeof head);
        DateTime(c.t).FormatDayDate(log);
        DateTime(c.t).FormatUtcDayDate(head);
        EXPECT_STREQ(log, c.log) << c.zone << " " << c.t;
        EXPECT_STREQ(head, c.head) << c.zone << " " << c.t;
    }
    // A larger buffer (the access log's takes 256 bytes) holds the zone
    // that the usual one could not.
    ZoneGuard tz(kTooLong);
    char wide[256];
    DateTime(0).FormatDayDate(wide, sizeof wide);
    EXPECT_STREQ(wide, "Thu, 01 Jan 1970 00:00:00 ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKL");
}

TEST(DateTime, ParseThenFormatRoundTrips)
{
    ZoneGuard tz(kEastern);
    // None of these local times lies in an hour that the zone skips or repeats, so each stands for
    // a single instant. The third and fourth lie beyond 32-bit seconds.
    const char *texts[] = {"2013/03/19 10:30:00", "1999/12/31 23:59:59", "2038/01/19 03:14:08",
                           "2100/07/04 12:00:00"};
    for (const char *text : texts) {
        DateTime d;
        Error e;
        d.Set(text, &e);
        ASSERT_FALSE(e.Test()) << text;
        char buf[DateTime::BufSize];
        d.FormatDateTime(buf);
        EXPECT_STREQ(buf, text);
    }
}

TEST(DateTime, Offsets)
{
    // offset is in seconds east of UTC, the opposite sign to the zone rule: "IST-5:30" gives
    // 19800. The utc column shows the time in UTC beside the local offset, where a positive offset
    // has no plus sign: "0530", but "-0400".
    struct {
        const char *tz;
        int64_t t;
        int offset, dst;
        const char *formatted, *utc;
    } table[] = {
        {"UTC", 1363689000, 0, 0, "+0000 UTC", "2013-03-19 10:30:00.000000000 0000"},
        {kEastern, 1363689000, -14400, 1, "-0400 EDT", "2013-03-19 10:30:00.000000000 -0400"},
        {kEastern, 1357043400, -18000, 0, "-0500 EST", "2013-01-01 12:30:00.000000000 -0500"},
        {"IST-5:30", 1363689000, 19800, 0, "+0530 IST", "2013-03-19 10:30:00.000000000 0530"},
        {"NST3:30NDT,M3.2.0,M11.1.0", 1357043400, -12600, 0, "-0330 NST",
         "2013-01-01 12:30:00.000000000 -0330"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1372681800, 7200, 1, "+0200 CEST",
         "2013-07-01 12:30:00.000000000 0200"},
    };
    for (auto &row : table) {
        ZoneGuard tz(row.tz);
        DateTime d(row.t);
        // -1 is neither answer, so a 0 below was written by UtcOffset.
        int dst = -1;
        EXPECT_EQ(d.UtcOffset(&dst), row.offset) << row.tz;
        EXPECT_EQ(dst, row.dst) << row.tz;
        char buf[DateTime::BufSize];
        d.FormatOffset(buf);
        EXPECT_STREQ(buf, row.formatted) << row.tz;
        d.FormatUtcOffset(buf);
        EXPECT_STREQ(buf, row.utc) << row.tz;
    }
}

TEST(DateTime, Elapsed)
{
    // Hours run on past 24: 400000 seconds are 111 hours, 6 minutes and 40 seconds. An end before
    // the start puts one minus sign before the whole: 35 - 100 is -65, "-00:01:05".
    struct {
        int64_t start, end;
        const char *text;
    } table[] = {
        {1000, 1000 + 3725, "01:02:05"}, {0, 0, "00:00:00"},     {5, 64, "00:00:59"},
        {0, 400000, "111:06:40"},        {100, 35, "-00:01:05"},
    };
    for (auto &row : table) {
        char buf[DateTime::BufSize];
        DateTime::FormatElapsed(DateTime(row.start), buf, DateTime(row.end));
        EXPECT_STREQ(buf, row.text) << row.start << " .. " << row.end;
    }
}

TEST(DateTime, UnrepresentableTimes)
{
    // A time with no calendar form gives a fixed text instead of an error, and FormatDateTime then
    // leaves the time of day out. That text does not depend on the zone, so no guard is needed.
    DateTime d(INT64_MAX);
    char buf[DateTime::BufSize];
    d.FormatDate(buf);
    EXPECT_STREQ(buf, "1970/01/01");
    d.FormatDateTime(buf);
    EXPECT_STREQ(buf, "1970/01/01");
    d.FormatUtcOffset(buf);
    EXPECT_STREQ(buf, "1970/01/01 00:00:01.000000000 -0000");
    HiResTime h;
    h.seconds = INT64_MAX;
    h.Format(buf);
    EXPECT_STREQ(buf, "1970/01/01");
}

TEST(DateTime, ZoneShiftIsNone)
{
    // Both return their argument unchanged, whatever zone the test runs in.
    EXPECT_EQ(DateTime::AddZoneShift(1363689000), 1363689000);
    EXPECT_EQ(DateTime::SubZoneShift(1363689000), 1363689000);
}

TEST(HiResTime, FormatAndNow)
{
    ZoneGuard tz("UTC");
    HiResTime h;
    h.seconds = 1363689000;
    // Nanoseconds are padded to nine digits, so 5000 prints as 000005000.
    h.nanos = 5000;
    char buf[DateTime::BufSize];
    h.Format(buf);
    EXPECT_STREQ(buf, "2013/03/19 10:30:00 000005000");
    h.nanos = 0;
    h.Format(buf);
    EXPECT_STREQ(buf, "2013/03/19 10:30:00 000000000");

    h.Now();
    EXPECT_LE(std::llabs(h.Seconds() - (int64_t)time(nullptr)), 2);
    EXPECT_GE(h.Nanos(), 0);
    EXPECT_LT(h.Nanos(), 1000000000);
    // Now delivers whole microseconds, so the last three digits are 0.
    EXPECT_EQ(h.Nanos() % 1000, 0);
    h.Format(buf);
    EXPECT_EQ(strlen(buf), strlen("2013/03/19 10:30:00 000005000"));
}

} // namespace
