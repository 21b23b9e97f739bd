/*
 * Holds the parts of the head writers that do not depend on the writer type: fixed texts, and the
 * cookie and header-value helpers that the templates call.
 */
#include "web/server/q9wmarkup.h"

#include <cstring>

#include "support/datetime.h"

const char q9wMarkupBase::kRelease[] = "2012.1";
const char q9wMarkupBase::kPlatform[] = "FREEBSD70X86";
const char q9wMarkupBase::kBuild[] = "538104";
const char q9wMarkupBase::kPageCharset[] = "utf-8";

namespace {

const char *const kSettingsCookies[] = {"Defaults", "JobsDefs", "ChgsDefs", "States", "Filters"};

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
    char date[DateTime::BufSize];
    DateTime(t).FormatUtcDayDate(date);
    // When formatting t leaves no text, the date of second 0 is written, so expires gets a past
    // date instead of an empty one.
    if (!date[0])
        DateTime(0).FormatUtcDayDate(date);
    out << date;
}
