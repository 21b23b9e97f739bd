// Time values: DateTime, whole seconds since 1970-01-01 UTC with the
// parser of the date texts users type ("now", a number of seconds, or a
// calendar date with an optional time); and HiResTime, seconds and
// nanoseconds for stamping debug output and timing.
//
// Calendar output uses the local time zone. Every formatter writes at
// most DateTime::BufSize bytes (the NUL included) into its buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/error.h"

class DateTime {
  public:
    static const int BufSize = 64;

    DateTime() = default;
    explicit DateTime(int64_t t) : tval(t) {}

    // "now", a decimal number of seconds, "y/m/d", "m/d/y" (when the last
    // number is 32 or more), each optionally followed by " h:m:s" or
    // ":h:m:s". Two-digit and three-digit years count from 1900. Fields
    // out of range are normalised (2013/02/30 is 2013/03/02). Failures set
    // MsgSupp::InvalidDate.
    void Set(const char *date, Error *e);
    void Set(int64_t t)
    {
        tval = t;
        wholeDay = 0;
    }
    void SetNow() { Set(Now()); }
    static int64_t Now();

    int64_t Value() const { return tval; }
    int IsWholeDay() const { return wholeDay; }

    // "yyyy/mm/dd" and "yyyy/mm/dd hh:mm:ss" in local time.
    void FormatDate(char *buf) const;
    void FormatDateTime(char *buf) const;
    // "Wed, 16 Dec 2026 15:21:13 UTC": the day, the date, the time and the
    // zone's abbreviation in local time, as the header of a message reads;
    // empty for a time the calendar cannot hold, or when the text with its
    // NUL does not fit into the size bytes of buf.
    void FormatDayDate(char *buf, size_t size = BufSize) const;
    // "Wed, 16 Dec 2026 15:21:13": the same in UTC without a zone, as the
    // dates of HTTP heads and feeds read before their " GMT"; empty for a
    // time the calendar cannot hold.
    void FormatUtcDayDate(char *buf) const;
    // end - start as "hh:mm:ss"; hours take as many digits as they need.
    static void FormatElapsed(const DateTime &start, char *buf, const DateTime &end);

    // Seconds east of Greenwich at this time; *isDst tells whether
    // daylight saving applies.
    int UtcOffset(int *isDst) const;
    // "+hhmm" and the zone's abbreviation when it has a printable one.
    void FormatOffset(char *buf) const;
    // "yyyy-mm-dd hh:mm:ss.000000000 hhmm" in UTC with the local offset.
    void FormatUtcOffset(char *buf) const;

    // Between the system's time values and file modification times; the
    // two are the same on POSIX systems.
    static int64_t AddZoneShift(int64_t t) { return t; }
    static int64_t SubZoneShift(int64_t t) { return t; }

  private:
    bool Parse(const char *date);

    int64_t tval = 0;
    int wholeDay = 0;
};

class HiResTime {
  public:
    void Now();
    int64_t Seconds() const { return seconds; }
    int Nanos() const { return nanos; }
    // "yyyy/mm/dd hh:mm:ss nnnnnnnnn" in local time.
    void Format(char *buf) const;

    int64_t seconds = 0;
    int nanos = 0;
};
