/*
 * Compares strings, converts numbers and manages the storage of growing buffers. The comparisons
 * named Case share the static caseUse: 0 means exact bytes and 1 ignores ASCII letter case, while
 * for other values the string comparisons order by folded case and break ties by the exact bytes.
 * Buffers grow through Grow, which reads the needed size, terminator included, from length; its
 * callers raise length for that moment and then correct it. Raise writes no terminator, so its
 * callers must see to that.
 */
#include "support/strbuf.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

int StrPtr::caseUse = 0;
unsigned char StrPtr::foldingSet = 0;
const StrRef StrRef::null{StrRef::NullTag()};

// Ends the program, so callers need no path for a failed growth.
void StrSizeOverflow(const char *what)
{
    fprintf(stderr, "%s: text too large (over %d bytes)\n", what, StrBuf::kMaxSize);
    abort();
}

namespace {

bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
unsigned char FoldU(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Right-aligned comparison of two digit runs (neither starts with 0).
int CompareRight(const unsigned char *a, const unsigned char *b)
{
    // The longer run is the larger number; bias decides only between runs of equal length. For 99
    // and 100, bias becomes 1 at the first digit, but 99 ends first and the result is -1.
    int bias = 0;
    for (;; a++, b++) {
        bool da = IsDigit(*a), db = IsDigit(*b);
        if (!da && !db)
            return bias;
        if (!da)
            return -1;
        if (!db)
            return 1;
        if (!bias && *a != *b)
            bias = *a < *b ? -1 : 1;
    }
}

// Left-aligned (fractional) comparison of two digit runs.
int CompareLeft(const unsigned char *a, const unsigned char *b)
{
    // Used when either run starts with 0: the first difference decides, so 05 sorts before 1, and
    // a run that is a prefix of the other sorts first.
    for (;; a++, b++) {
        bool da = IsDigit(*a), db = IsDigit(*b);
        if (!da && !db)
            return 0;
        if (!da)
            return -1;
        if (!db)
            return 1;
        if (*a != *b)
            return *a < *b ? -1 : 1;
    }
}

} // namespace

int StrPtr::Atoi() const
{
    int64_t v = ParseInt64(buffer);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return (int)v;
}

int StrPtr::FoldCompare(const char *a, const char *b)
{
    const unsigned char *p = (const unsigned char *)a;
    const unsigned char *q = (const unsigned char *)b;
    // Testing only *p is enough: if q ends first, its zero differs from *p and stops the loop.
    while (*p && (*p == *q || FoldU(*p) == FoldU(*q))) {
        ++p;
        ++q;
    }
    return FoldU(*p) - FoldU(*q);
}

int StrPtr::CaseCompare(const char *a, const char *b)
{
    const unsigned char *p = (const unsigned char *)a;
    const unsigned char *q = (const unsigned char *)b;
    while (*p && *p == *q) {
        ++p;
        ++q;
    }
    int d = *p - *q;
    if (caseUse == 0 || d == 0)
        return d;
    // The equal prefix is already skipped. With caseUse 2, `a` against `B` has a positive d, but
    // folding gives -1 and puts a first.
    int f = FoldCompare((const char *)p, (const char *)q);
    if (f)
        return f;
    return caseUse == 1 ? 0 : d;
}

// Looks at no more than length bytes of other, so 0 means that other begins with this string: `ab`
// against `abc` gives 0. A terminator in other ends either loop, so nothing behind it is read.
int StrPtr::CaseCompareN(const char *other) const
{
    const unsigned char *p = (const unsigned char *)buffer;
    const unsigned char *q = (const unsigned char *)other;
    int i = 0;
    while (i < length && p[i] == q[i]) {
        if (!q[i])
            return 0;
        ++i;
    }
    if (i == length)
        return 0;
    int d = p[i] - q[i];
    if (caseUse == 0)
        return d;
    while (i < length && FoldU(p[i]) == FoldU(q[i])) {
        if (!q[i])
            return 0;
        ++i;
    }
    if (i < length)
        return FoldU(p[i]) - FoldU(q[i]);
    return caseUse == 1 ? 0 : d;
}

int StrPtr::CaseCompareChar(int a, int b)
{
    unsigned char x = (unsigned char)a, y = (unsigned char)b;
    return caseUse == 0 ? x - y : FoldU(x) - FoldU(y);
}

int StrPtr::CaseEqualChar(int a, int b)
{
    unsigned char x = (unsigned char)a, y = (unsigned char)b;
    return caseUse == 1 ? FoldU(x) == FoldU(y) : x == y;
}

// Orders digit runs by value and ignores white space and ASCII letter case, so `file9` comes
// before `File 10`.
int StrPtr::NaturalCompare(const char *a, const char *b)
{
    const unsigned char *p = (const unsigned char *)a;
    const unsigned char *q = (const unsigned char *)b;
    for (;;) {
        while (IsSpace(*p))
            ++p;
        while (IsSpace(*q))
            ++q;
        if (!*p && !*q)
            return 0;
        if (IsDigit(*p) && IsDigit(*q)) {
            int r = (*p != '0' && *q != '0') ? CompareRight(p, q) : CompareLeft(p, q);
            if (r)
                return r;
        }
        unsigned char fa = FoldU(*p), fb = FoldU(*q);
        if (fa != fb)
            return fa < fb ? -1 : 1;
        ++p;
        ++q;
    }
}

char *StrPtr::FormatInt64(int64_t v, char *end)
{
    // Negating as unsigned also works for INT64_MIN, whose magnitude does not fit int64_t.
    uint64_t u = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
    char *p = end - 1;
    *p = 0;
    p = DecimalBefore(u, p);
    if (v < 0)
        *--p = '-';
    return p;
}

// Fills the buffer backwards from end, which is one past its last byte, and returns the start of
// the text. Up to 11 bytes are needed: the prefix, eight digits and the terminator.
char *StrPtr::FormatHex(uint32_t v, char *end)
{
    char *p = end - 1;
    *p = 0;
    do {
        *--p = "0123456789ABCDEF"[v & 15];
        v >>= 4;
    } while (v);
    *--p = 'x';
    *--p = '0';
    return p;
}

// Stops at the first byte that is not a digit and clamps to the int64_t range; text without digits
// gives 0.
int64_t StrPtr::ParseInt64(const char *s)
{
    const unsigned char *p = (const unsigned char *)s;
    while (IsSpace(*p))
        ++p;
    bool neg = false;
    if (*p == '+' || *p == '-')
        neg = *p++ == '-';
    uint64_t limit = neg ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
    // Below `safe` no digit can take the value past the limit, so the
    // exact test runs only for the last digits of a long number.
    uint64_t safe = (limit - 9) / 10;
    uint64_t v = 0;
    for (; IsDigit(*p); ++p) {
        unsigned d = *p - '0';
        // v * 10 + d exceeds limit exactly when v > (limit - d) / 10, so the test itself cannot
        // overflow.
        if (v > safe && v > (limit - d) / 10) {
            v = limit;
            break;
        }
        v = v * 10 + d;
    }
    // The magnitude of INT64_MIN has no positive int64_t to negate, so that case is returned
    // directly.
    if (neg)
        return v == (uint64_t)INT64_MAX + 1 ? INT64_MIN : -(int64_t)v;
    return (int64_t)v;
}

// Trailing white space makes the answer 0, and the size of the number is not checked.
int StrPtr::IsNumber(const char *s)
{
    const unsigned char *p = (const unsigned char *)s;
    while (IsSpace(*p))
        ++p;
    if (*p == '+' || *p == '-')
        ++p;
    if (!IsDigit(*p))
        return 0;
    while (IsDigit(*p))
        ++p;
    return *p == 0;
}

StrBuf::~StrBuf()
{
    if (buffer != local)
        delete[] buffer;
}

// Copies the first keep bytes into a larger block. Doubling keeps repeated appends cheap: from
// size 16, a need of 20 gives 32, a need of 50 gives 50.
void StrBuf::Grow(int keep)
{
    uint64_t needed = (uint32_t)length;
    char *old = buffer;
    uint64_t want = 2 * (uint64_t)size;
    if (want < needed)
        want = needed;
    if (want > (uint64_t)kMaxSize)
        want = kMaxSize;
    size = (int)want;
    buffer = new char[size];
    memcpy(buffer, old, keep);
    if (old != local)
        delete[] old;
}

// Returns the old length, which is the offset where the caller writes its n new bytes.
int StrBuf::Raise(int n)
{
    int keep = length;
    if (n < 0 || (int64_t)keep + n + 1 > kMaxSize)
        StrSizeOverflow("StrBuf");
    length = keep + n + 1;
    if ((unsigned)length > (unsigned)size)
        Grow(keep);
    length = keep + n;
    return keep;
}

void StrBuf::AppendGrowing(const char *s, int l)
{
    // A source inside our own buffer must survive a reallocation.
    if (s >= buffer && s < buffer + size && length + l + 1 > size) {
        StrBuf copy;
        copy.Append(s, l);
        Append(copy.Text(), l);
        return;
    }
    int at = Raise(l);
    memmove(buffer + at, s, l);
    buffer[length] = 0;
}

// The n bytes are uninitialized and unterminated, and the pointer holds only until the buffer
// grows again.
char *StrBuf::AllocGrowing(int n)
{
    int at = Raise(n); // may move the buffer
    return buffer + at;
}

void StrBuf::Terminate()
{
    // The text may fill the buffer exactly; the terminator needs one more byte but is not counted
    // in length.
    if (length + 1 > size) {
        int keep = length;
        length = keep + 1;
        Grow(keep);
        length = keep;
    }
    buffer[length] = 0;
}

void StrBuf::SetLength(int n)
{
    if (length < n) {
        Raise(n - length);
        buffer[length] = 0;
    }
}

void StrBuf::Reserve(int n)
{
    if (n < 0 || n >= kMaxSize)
        StrSizeOverflow("StrBuf");
    if (n + 1 <= size)
        return;
    int keep = length;
    // Raised only so that Grow sees the wanted size; the text and its length stay the same.
    length = n + 1;
    Grow(keep);
    length = keep;
    buffer[length] = 0;
}

void StrBuf::TrimBlanks()
{
    int start = 0, end = length;
    while (start < end && buffer[start] == ' ')
        ++start;
    while (end > start && buffer[end - 1] == ' ')
        --end;
    if (end - start == length)
        return;
    memmove(buffer, buffer + start, end - start);
    length = end - start;
    buffer[length] = 0;
}

void StrBuf::TrimTrailingBlanks()
{
    int end = length;
    while (end > 0 && buffer[end - 1] == ' ')
        --end;
    if (end != length) {
        length = end;
        buffer[length] = 0;
    }
}

// Overwrites existing bytes only; n is cut to length, so the terminator survives.
void StrBuf::FillChar(const char *c, int n)
{
    if (n > length)
        n = length;
    if (n > 0)
        memset(buffer, c[0], n);
}

StrBuf &StrBuf::operator<<(int64_t v)
{
    // The longest number takes 21 bytes: a sign, 19 digits and the terminator.
    char b[24];
    const char *digits = FormatInt64(v, b + sizeof b);
    Append(digits, (int)(b + sizeof b - 1 - digits));
    return *this;
}

// The old contents are discarded unless the size is unchanged; 0 or less leaves a null text.
void StrBlock::Resize(int n)
{
    if (n == size)
        return;
    delete[] text;
    text = n > 0 ? new char[n] : nullptr;
    size = n > 0 ? n : 0;
}
