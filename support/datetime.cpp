/*
 * Turns date texts into whole seconds since 1970 and seconds back into text, through the C
 * library's calendar functions. Set hands a text to Parse, which reads its numbers from left to
 * right with ReadNumber and lets MakeTime combine a calendar date's fields as local time. The
 * calendar formatters go the other way, breaking the seconds down with Local or Utc first and
 * using a fixed, shorter or empty text when that fails. UtcOffset joins both directions, and the
 * offset formatters build on it.
 */
#include "support/datetime.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <sys/time.h>

#include "support/msgs.h"
#include "support/strbuf.h"

namespace {

const char kNoDate[] = "1970/01/01";
const char kDays[][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char kMonths[][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

char *PutTwoDigits(char *p, int v)
{
    *p++ = (char)('0' + v / 10 % 10);
    *p++ = (char)('0' + v % 10);
    return p;
}

// "Wed, 16 Dec 2026 15:21:13" of tm at p (some 32 bytes at the most, no
// NUL); returns the end.
char *PutDayDate(char *p, const struct tm &tm)
{
    memcpy(p, kDays[tm.tm_wday], 3);
    p[3] = ',';
    p[4] = ' ';
    p = PutTwoDigits(p + 5, tm.tm_mday);
    *p++ = ' ';
    memcpy(p, kMonths[tm.tm_mon], 3);
    p[3] = ' ';
    char digits[24];
    const char *year = StrPtr::FormatInt64((int64_t)tm.tm_year + 1900, digits + sizeof digits);
    size_t n = (size_t)(digits + sizeof digits - 1 - year);
    memcpy(p + 4, year, n);
    p += 4 + n;
    *p++ = ' ';
    p = PutTwoDigits(p, tm.tm_hour);
    *p++ = ':';
    p = PutTwoDigits(p, tm.tm_min);
    *p++ = ':';
    return PutTwoDigits(p, tm.tm_sec);
}

// Reads decimal digits up to a non-digit or the stop character, and skips
// the stop character when it follows. *digits counts the digits read;
// *ok turns false when the number does not fit in 63 bits.
int64_t ReadNumber(const char *&p, char stop, int *digits, bool *ok)
{
    int64_t v = 0;
    *digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++*digits) {
        // The bound leaves room for one more digit of up to 9, so the multiplication cannot
        // overflow. Digits beyond it are still consumed and counted, which keeps p in step with
        // the text.
        if (v > (INT64_MAX - 9) / 10)
            *ok = false;
        else
            v = v * 10 + (*p - '0');
    }
    if (stop && *p == stop)
        ++p;
    return v;
}

bool Local(int64_t t, struct tm *tm)
{
    time_t tt = (time_t)t;
    return localtime_r(&tt, tm) != nullptr;
}

bool Utc(int64_t t, struct tm *tm)
{
    time_t tt = (time_t)t;
    return gmtime_r(&tt, tm) != nullptr;
}

// mktime of a broken-down local time; false when it cannot be made.
bool MakeTime(struct tm *tm, int64_t *out)
{
    // mktime returns -1 both on failure and for the last second of 1969 UTC. It fills in tm_wday
    // on success, so a -1 still there marks the failure.
    tm->tm_wday = -1;
    time_t t = mktime(tm);
    if (t == (time_t)-1 && tm->tm_wday == -1)
        return false;
    *out = t;
    return true;
}

// An offset in seconds as a signed hhmm number.
int HoursMinutes(int offset)
{
    int a = offset < 0 ? -offset : offset;
    // 19800 seconds give 5 * 100 + 30 = 530, and -12600 give -330; working on the magnitude keeps
    // the sign on the whole number.
    int hm = a / 3600 * 100 + a % 3600 / 60;
    return offset < 0 ? -hm : hm;
}

} // namespace

int64_t DateTime::Now() { return (int64_t)time(nullptr); }

void DateTime::Set(const char *date, Error *e)
{
    tval = 0;
    wholeDay = 0;
    if (!date)
        return;
    if (!strcmp(date, "now")) {
        tval = Now();
        return;
    }
    if (!Parse(date)) {
        // Parse may have set either field before it failed, so both go back to zero.
        tval = 0;
        wholeDay = 0;
        e->Set(MsgSupp::InvalidDate) << date;
    }
}

bool DateTime::Parse(const char *date)
{
    const char *p = date;
    bool ok = true;
    int dFirst, dSecond, dThird, d;
    int64_t first = ReadNumber(p, '/', &dFirst, &ok);
    // With "123/" the slash is skipped too, so p stands one past the digits and the text goes on
    // as an incomplete date, not as a number of seconds.
    if (!*p && p == date + dFirst) {
        // A number of seconds; the empty text is 0.
        tval = first;
        return ok;
    }
    int64_t second = ReadNumber(p, '/', &dSecond, &ok);
    int64_t third = ReadNumber(p, ' ', &dThird, &ok);
    if (*p == ':')
        ++p;

    int64_t year = first, month = second, day = third;
    // A day never reaches 32, so such a third number is the year: 12/16/2026 is read as month 12,
    // day 16.
    if (third >= 32) {
        year = third;
        month = first;
        day = second;
    }
    if (year > 1900)
        year -= 1900;

    int64_t hour = 0, minute = 0, sec = 0;
    if (!*p) {
        wholeDay = 1;
    } else {
        // The digit counts of the time fields are not checked, so a missing one is 0: "2026/12/16
        // 15" means 15:00:00.
        hour = ReadNumber(p, ':', &d, &ok);
        minute = ReadNumber(p, ':', &d, &ok);
        sec = ReadNumber(p, 0, &d, &ok);
    }
    // Something left over, a missing date number or one beyond an int.
    if (*p || !ok || !dFirst || !dSecond || !dThird)
        return false;
    for (int64_t v : {year, month, day, hour, minute, sec})
        if (v > INT_MAX)
            return false;

    struct tm tm;
    memset(&tm, 0, sizeof tm);
    tm.tm_year = (int)year;
    tm.tm_mon = (int)month - 1;
    tm.tm_mday = (int)day;
    tm.tm_hour = (int)hour;
    tm.tm_min = (int)minute;
    tm.tm_sec = (int)sec;
    // Leaves it to mktime to work out whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    return MakeTime(&tm, &tval);
}

void DateTime::FormatDate(char *buf) const
{
    struct tm tm;
    if (!Local(tval, &tm)) {
        snprintf(buf, BufSize, "%s", kNoDate);
        return;
    }
    snprintf(buf, BufSize, "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

void DateTime::FormatDateTime(char *buf) const
{
    struct tm tm;
    if (!Local(tval, &tm)) {
        snprintf(buf, BufSize, "%s", kNoDate);
        return;
    }
    snprintf(buf, BufSize, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void DateTime::FormatElapsed(const DateTime &start, char *buf, const DateTime &end)
{
    int64_t d = end.tval - start.tval;
    const char *sign = "";
    if (d < 0) {
        sign = "-";
        // With the sign taken off first, the divisions below work on a positive number: -3661
        // seconds print as -01:01:01.
        d = -d;
    }
    snprintf(buf, BufSize, "%s%02lld:%02d:%02d", sign, (long long)(d / 3600), (int)(d % 3600 / 60),
             (int)(d % 60));
}

int DateTime::UtcOffset(int *isDst) const
{
    struct tm local, utc;
    int dst = 0, offset = 0;
    int64_t back;
    if (Local(tval, &local) && Utc(tval, &utc)) {
        dst = local.tm_isdst > 0;
        // Reading the UTC fields as local time misses tval by the offset: two hours east, 7200 is
        // 02:00 UTC, which read as local is 0, so the offset is 7200. The daylight saving flag is
        // copied so that mktime applies the same rule to both.
        utc.tm_isdst = local.tm_isdst;
        if (MakeTime(&utc, &back))
            offset = (int)(tval - back);
    }
    if (isDst)
        *isDst = dst;
    return offset;
}

void DateTime::FormatDayDate(char *buf, size_t size) const
{
    struct tm tm;
    buf[0] = 0;
    if (!Local(tval, &tm))
        return;
    char *p = PutDayDate(buf, tm);
    const char *zone = tm.tm_zone ? tm.tm_zone : "";
    // The blank, the zone and the NUL take n + 2 bytes: after the 25 characters of "Wed, 16 Dec
    // 2026 15:21:13" a 64-byte buffer has room for a zone of up to 37.
    size_t n = strlen(zone);
    // A zone too long for the buffer leaves the whole text out.
    if (n >= (size_t)(buf + size - 1 - p)) {
        buf[0] = 0;
        return;
    }
    *p = ' ';
    memcpy(p + 1, zone, n + 1);
}

void DateTime::FormatUtcDayDate(char *buf) const
{
    struct tm tm;
    buf[0] = 0;
    if (Utc(tval, &tm))
        *PutDayDate(buf, tm) = 0;
}

void DateTime::FormatOffset(char *buf) const
{
    // The width of five includes the sign, so 530 prints as +0530 and -330 as -0330.
    int n = snprintf(buf, BufSize, "%+05d", HoursMinutes(UtcOffset(nullptr)));
    struct tm tm;
    if (!Local(tval, &tm) || !tm.tm_zone || !*tm.tm_zone)
        return;
    for (const char *z = tm.tm_zone; *z; ++z)
        if (*z < 0x21 || *z > 0x7e)
            return;
    snprintf(buf + n, BufSize - n, " %s", tm.tm_zone);
}

void DateTime::FormatUtcOffset(char *buf) const
{
    struct tm tm;
    if (!Utc(tval, &tm)) {
        snprintf(buf, BufSize, "1970/01/01 00:00:01.000000000 -0000");
        return;
    }
    // A precision of four pads the offset's digits without adding a plus: 530 prints as 0530, -330
    // as -0330.
    snprintf(buf, BufSize, "%04d-%02d-%02d %02d:%02d:%02d.000000000 %-.4d", tm.tm_year + 1900,
             tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
             HoursMinutes(UtcOffset(nullptr)));
}

void HiResTime::Now()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    seconds = tv.tv_sec;
    nanos = (int)tv.tv_usec * 1000;
}

void HiResTime::Format(char *buf) const
{
    struct tm tm;
    if (!Local(seconds, &tm)) {
        snprintf(buf, DateTime::BufSize, "%s", kNoDate);
        return;
    }
    snprintf(buf, DateTime::BufSize, "%04d/%02d/%02d %02d:%02d:%02d %09d", tm.tm_year + 1900,
             tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, nanos);
}
