// The row helpers of the list pages: a column's dates against the
// template's time field, and the script of a row's menu arrow, written
// whole and from the runs made once for its menu.
#include "web/framework/q9wrowlinks.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "web/framework/q9whtml.h"
#include "web/server/q9wstrbuf.h"

namespace {

// A column's dates, and dates with the hour and minute, are those the
// template's time field writes, time after time: across local midnight, a
// clock change and a jump back, in zones with and without summer time and
// in one half an hour off.
TEST(SpecListDates, AColumnWritesEachTimesOwnDate)
{
    const char *old = getenv("TZ");
    std::string kept = old ? old : "";
    // Summer time starts in New York 2011-03-13 at 07:00 UTC and ends
    // 2011-11-06 at 06:00 UTC.
    std::vector<long long> times = {
        1299992400, 1299995999, 1299996000, 1299996060, 1299999600, 1300000000, 1300001400,
        1300003199, 1300003200, 1299996000, 1320555600, 1320557400, 1320559200, 1320561000,
        1320562800, 1320564600, 1320566400, 1320598800, 1320602399, 1320602400, -5, 0,
        // Each zone's midnight (UTC, New York, +05:30) from a second before to ten minutes after.
        1300060200, 1300060799, 1300060800, 1300061400, 1300074600, 1300075199, 1300075200,
        1300075800, 1300040400, 1300040999, 1300041000, 1300041600};
    // Runs of close times, forward then back, through each zone's midnight
    // and each clock change, ten minutes and a second apart.
    for (long long middle : {1300060800LL, 1300075200LL, 1300041000LL, 1299996000LL,
                             1320559200LL}) {
        for (long long t = middle - 7200; t <= middle + 7200; t += 601)
            times.push_back(t);
        for (long long t = middle + 7200; t >= middle - 7200; t -= 601)
            times.push_back(t);
    }
    for (const char *zone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "<+0530>-5:30"}) {
        setenv("TZ", zone, 1);
        tzset();
        q9wListDate column, minutes;
        for (size_t i = 0; i < times.size(); ++i) {
            std::string value = std::to_string(times[i]);
            StrBuf got, want, gotMinutes, wantMinutes;
            StrRef time(value.c_str());
            column.Append(got, &time);
            AppendTemplateTime(want, time, "*Y/*m/*d");
            EXPECT_EQ(std::string(got.Text()), std::string(want.Text()))
                << zone << " " << value << " (time " << i << ")";
            minutes.AppendWithMinutes(gotMinutes, &time);
            AppendTemplateTime(wantMinutes, time, "*Y/*m/*d *H:*M");
            EXPECT_EQ(std::string(gotMinutes.Text()), std::string(wantMinutes.Text()))
                << zone << " " << value << " (time " << i << ", with minutes)";
        }
        StrBuf none;
        column.Append(none, nullptr);
        minutes.AppendWithMinutes(none, nullptr);
        EXPECT_EQ(none.Length(), 0) << zone;
    }
    if (old)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
