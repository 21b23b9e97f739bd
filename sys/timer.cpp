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
    if (left < 0 || (timeoutMs >= 0 && timeoutMs <= left))
        return timeoutMs;
    return left > INT_MAX ? INT_MAX : (int)left;
}

StrMillis::StrMillis(int ms)
{
    if (ms < 0)
        ms = 0;
    int64_t s = ms / 1000;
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
    srandom((unsigned)(time(nullptr) ^ getpid()));
}

int Random::Integer(int low, int high)
{
    Seed();
    int64_t span = (int64_t)high - low + 1;
    if (span <= 0)
        return low;
    return (int)(low + random() % span);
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
