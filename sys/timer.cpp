/*
 * Converts wall-clock times to and from one microsecond count, measures deadlines on the monotonic
 * clock, prints milliseconds as short seconds and gives out random numbers. Start fixes a
 * deadline's end; Cap then asks LeftMs, which compares that end with NowMs. Integer draws on one
 * process-wide state seeded at first use, while Secure takes its bytes from OpenSSL.
 */
#include "sys/timer.h"

#include <climits>
#include <cstdlib>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "support/msgs.h"

namespace {
const int64_t kMillion = 1000000;
bool seeded = false;
// The state of the process's generator (a 64-bit counter whose every step
// is mixed into the number given out): seeding it costs nothing, where the
// C library's generator runs hundreds of rounds before its first number.
uint64_t randomState = 0;

uint64_t NextRandom()
{
    uint64_t z = (randomState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
} // namespace

void MicroTime::Now(MicroTime &t)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    t.seconds = tv.tv_sec;
    t.microseconds = (int)tv.tv_usec;
}

void MicroTime::Format(const MicroTime &t, StrBuf &out)
{
    out.Clear();
    out << (int64_t)(t.seconds * kMillion + t.microseconds);
}

void MicroTime::Parse(MicroTime &t, const char *text)
{
    int64_t us = StrPtr::ParseInt64(text);
    t.seconds = us / kMillion;
    t.microseconds = (int)(us % kMillion);
}

int Timer::Millis(const MicroTime &from, const MicroTime &to)
{
    // The microsecond part may be negative: from 1.9 s to 2.1 s gives 1000 - 800 = 200.
    int64_t ms = (to.seconds - from.seconds) * 1000 + (to.microseconds - from.microseconds) / 1000;
    if (ms > INT_MAX)
        return INT_MAX;
    if (ms < INT_MIN)
        return INT_MIN;
    return (int)ms;
}

int64_t Deadline::NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void Deadline::Start(int seconds)
{
    limit = seconds > 0 ? seconds : 0;
    endMs = NowMs() + (int64_t)limit * 1000;
}

int64_t Deadline::LeftMs() const
{
    if (!IsSet())
        return -1;
    int64_t left = endMs - NowMs();
    return left > 0 ? left : 0;
}

int Deadline::Cap(int timeoutMs) const
{
    int64_t left = LeftMs();
    // Without a deadline the timeout passes unchanged; with one, a negative timeout becomes the
    // time left.
    if (left < 0 || (timeoutMs >= 0 && timeoutMs <= left))
        return timeoutMs;
    return left > INT_MAX ? INT_MAX : (int)left;
}

StrMillis::StrMillis(int ms)
{
    if (ms < 0)
        ms = 0;
    int64_t s = ms / 1000;
    // The added 1000 keeps the leading zeros of the fraction and leaves a digit for the point to
    // overwrite: 56 gives 1056, then ".056"; 1234 gives 11234, cut to 1123, then "1.23".
    int64_t v = s * 10000 + 1000 + ms % 1000;
    int point = -1;
    if (ms < 1000) {
        point = 0;
    } else if (ms < 10000) {
        v /= 10;
        point = 1;
    } else if (ms < 100000) {
        v /= 100;
        point = 2;
    } else {
        v = s;
    }
    char *text = FormatInt64(v, digits + sizeof(digits));
    if (point >= 0)
        text[point] = '.';
    buffer = text;
    length = (int)strlen(text);
}

void Random::Seed()
{
    if (seeded)
        return;
    seeded = true;
    randomState = (uint64_t)time(nullptr) ^ ((uint64_t)getpid() << 32);
}

int Random::Integer(int low, int high)
{
    Seed();
    // Computed in 64 bits, since the full int range holds 2^32 values; a reversed range yields
    // low, which also avoids a modulo by zero.
    int64_t span = (int64_t)high - low + 1;
    if (span <= 0)
        return low;
    return (int)(low + (int64_t)(NextRandom() % (uint64_t)span));
}

int Random::Secure(unsigned char *buf, int len, Error *e)
{
    if (len <= 0)
        return 1;
    if (RAND_bytes(buf, len) == 1)
        return 1;
    char why[256];
    ERR_error_string_n(ERR_get_error(), why, sizeof(why));
    e->Set(MsgOs::Sys) << "RAND_bytes"
                       << "random bytes" << why;
    return 0;
}
