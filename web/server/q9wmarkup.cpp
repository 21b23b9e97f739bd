#include "web/server/q9wmarkup.h"

#include <cstring>
#include <ctime>

const char q9wMarkupBase::kRelease[] = "2012.1";
const char q9wMarkupBase::kPlatform[] = "FREEBSD70X86";
const char q9wMarkupBase::kBuild[] = "538104";
const char q9wMarkupBase::kPageCharset[] = "utf-8";

namespace {

const char *const kSettingsCookies[] = {"Defaults", "JobsDefs", "ChgsDefs", "States", "Filters"};
const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void AppendTwoDigits(StrBuf &out, int v)
{
    out.Extend((char)('0' + v / 10 % 10));
    out.Extend((char)('0' + v % 10));
}

} // namespace

void q9wMarkupBase::AppendHeaderValue(StrBuf &out, const char *text)
{
    q9wStrBuf clean;
    clean.HeaderValue(StrRef(text));
    out << clean;
}

bool q9wMarkupBase::IsSettingsCookie(const char *name)
{
    for (const char *known : kSettingsCookies)
        if (!strcmp(name, known))
            return true;
    return false;
}

void q9wMarkupBase::CookieDate(int64_t t, StrBuf &out)
{
    time_t when = (time_t)t;
    struct tm gmt;
    if (!gmtime_r(&when, &gmt))
        gmtime_r(&(when = 0), &gmt);
    out << kDays[gmt.tm_wday] << ", ";
    AppendTwoDigits(out, gmt.tm_mday);
    out << " " << kMonths[gmt.tm_mon] << " " << (int64_t)gmt.tm_year + 1900 << " ";
    AppendTwoDigits(out, gmt.tm_hour);
    out << ":";
    AppendTwoDigits(out, gmt.tm_min);
    out << ":";
    AppendTwoDigits(out, gmt.tm_sec);
}
