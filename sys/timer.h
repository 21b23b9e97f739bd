// Small time and randomness services: wall-clock time with microseconds,
// an interval timer in milliseconds, the compact text form of a count of
// milliseconds, and random numbers.
#pragma once

#include <cstdint>

#include "support/error.h"
#include "support/strbuf.h"

class MicroTime {
  public:
    // Seconds since the epoch; 64-bit so that the value does not run out.
    int64_t seconds = 0;
    int microseconds = 0; // 0-999999

    static void Now(MicroTime &t);
    // out = the decimal count of microseconds.
    static void Format(const MicroTime &t, StrBuf &out);
    // Reads a decimal count of microseconds (leading blanks and a sign
    // allowed; stops at the first non-digit).
    static void Parse(MicroTime &t, const char *text);
};

class Timer {
  public:
    void Start() { MicroTime::Now(start); }
    // Milliseconds from Start to now; now becomes `last`.
    int ElapsedMs()
    {
        MicroTime::Now(last);
        return Millis(start, last);
    }
    // Milliseconds from `from` to `to`, truncated toward zero; saturates
    // at the limits of an int.
    static int Millis(const MicroTime &from, const MicroTime &to);

    MicroTime start;
    MicroTime last;
};

// A limit on the time many waits may take together, measured on the
// monotonic clock from Start: each wait asks how much is left.
class Deadline {
  public:
    // A limit of `seconds` from now; 0 or less: no limit.
    void Start(int seconds);
    void Clear() { limit = 0; }
    int IsSet() const { return limit > 0; }
    // The length of the limit, for messages.
    int Seconds() const { return limit; }
    // Milliseconds left, 0 once the limit has passed; -1 without a limit.
    int64_t LeftMs() const;
    int Passed() const { return IsSet() && LeftMs() == 0; }
    // A wait of timeoutMs (-1: without end) cut to what is left.
    int Cap(int timeoutMs) const;
    // Milliseconds on the monotonic clock.
    static int64_t NowMs();

  private:
    int limit = 0;
    int64_t endMs = 0;
};

// A count of milliseconds as seconds: ".045", "1.23", "12.3", "123".
// The text lives inside the object.
class StrMillis : public StrPtr {
  public:
    explicit StrMillis(int ms);
    StrMillis(const StrMillis &) = delete;
    StrMillis &operator=(const StrMillis &) = delete;

  private:
    char digits[24];
};

class Random {
  public:
    // Seeds the process's generator once, from the time and the process id.
    static void Seed();
    // A number from low to high (both included) from that generator: for
    // things like temporary file names, never for anything that must not
    // be guessed.
    static int Integer(int low, int high);

    // len bytes from the cryptographic generator, for values that must
    // not be guessable (cookies, tokens). Returns 1 on success; on failure
    // sets e and returns 0.
    static int Secure(unsigned char *buf, int len, Error *e);
};
