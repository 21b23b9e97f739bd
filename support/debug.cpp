/*
 * Keeps one process-wide table of named integer settings, with the debug levels in its first rows,
 * and carries debug text to its destination. Set and SetLevel write the table, Get and IsSet read
 * it, and IsSettingsText and IsLevelText check a text beforehand without changing anything. Printf
 * writes straight to stdout unless a Q9DebugConfig is installed; then the text gathers in the
 * config's buffer and leaves through Output once it ends in a newline.
 */
#include "support/debug.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "support/datetime.h"
#include "support/errorsink.h"

Q9Tunable q9tunable;
Q9Debug q9debug;

// name, isSet, value, min, max, mod, unit, previous
Q9Tunable::Row Q9Tunable::list[T_LAST + 1] = {
    {"db", 0, -1, -1, 10, 1, 1, -1},
    {"diff", 0, -1, -1, 10, 1, 1, -1},
    {"dm", 0, -1, -1, 10, 1, 1, -1},
    {"dmc", 0, -1, -1, 10, 1, 1, -1},
    {"ftp", 0, -1, -1, 10, 1, 1, -1},
    {"handle", 0, -1, -1, 10, 1, 1, -1},
    {"lbr", 0, -1, -1, 10, 1, 1, -1},
    {"map", 0, -1, -1, 10, 1, 1, -1},
    {"net", 0, -1, -1, 10, 1, 1, -1},
    {"options", 0, -1, -1, 10, 1, 1, -1},
    {"rcs", 0, -1, -1, 10, 1, 1, -1},
    {"records", 0, -1, -1, 10, 1, 1, -1},
    {"rpc", 0, -1, -1, 10, 1, 1, -1},
    {"server", 0, -1, -1, 10, 1, 1, -1},
    {"spec", 0, -1, -1, 10, 1, 1, -1},
    {"track", 0, -1, -1, 10, 1, 1, -1},
    {"zeroconf", 0, -1, -1, 10, 1, 1, -1},
    {"ob", 0, -1, -1, 10, 1, 1, -1},
    {"viewgen", 0, -1, -1, 10, 1, 1, -1},
    {"rpl", 0, -1, -1, 10, 1, 1, -1},
    {"ssl", 0, -1, -1, 10, 1, 1, -1},
    {"db.isalive", 0, 10000, 1, 2147483647, 1, 1000, 10000},
    {"db.trylock", 0, 3, 0, 2147483647, 1, 1000, 3},
    {"dbarray.putcheck", 0, 4000, 1, 2147483647, 1, 1000, 4000},
    {"dbarray.reserve", 0, 4194304, 4096, 2147483647, 1, 1024, 4194304},
    {"dbjournal.bufsize", 0, 16384, 1, 2147483647, 1, 1024, 16384},
    {"dbjournal.wordsize", 0, 4096, 1, 2147483647, 1, 1024, 4096},
    {"dbopen.cache", 0, 96, 1, 2147483647, 1, 1000, 96},
    {"dbopen.cache.wide", 0, 192, 1, 2147483647, 1, 1000, 192},
    {"dbopen.freepct", 0, 0, 0, 99, 1, 1, 0},
    {"dbopen.nofsync", 0, 0, 0, 1, 1, 1, 0},
    {"dbopen.pagesize", 0, 8192, 8192, 16384, 8192, 1024, 8192},
    {"diff.binary.rcs", 0, 0, 0, 1, 1, 1, 0},
    {"diff.slimit1", 0, 10000000, 10000, 2147483647, 1, 1000, 10000000},
    {"diff.slimit2", 0, 100000000, 10000, 2147483647, 1, 1000, 100000000},
    {"diff.sthresh", 0, 50000, 1000, 2147483647, 1, 1000, 50000},
    {"dm.annotate.maxsize", 0, 10485760, 0, 2147483647, 1, 1024, 10485760},
    {"dm.batch.domains", 0, 0, 1000, 2147483647, 1, 1000, 0},
    {"dm.changes.thresh1", 0, 50000, 1, 2147483647, 1, 1000, 50000},
    {"dm.changes.thresh2", 0, 10000, 1, 2147483647, 1, 1000, 10000},
    {"dm.domain.accessupdate", 0, 300, 1, 2147483647, 1, 1, 300},
    {"dm.domain.accessforce", 0, 3600, 1, 2147483647, 1, 1, 3600},
    {"dm.flushforce", 0, 10000, 1, 2147483647, 1, 1000, 10000},
    {"dm.flushtry", 0, 100, 1, 2147483647, 1, 1000, 100},
    {"dm.fstat.maxcontent", 0, 4194304, 0, 10485760, 1, 1024, 4194304},
    {"dm.grep.maxlinelength", 0, 4096, 128, 16384, 1, 1024, 4096},
    {"dm.grep.maxrevs", 0, 10000, 0, 2147483647, 1, 1000, 10000},
    {"dm.grep.maxcontext", 0, 1000, 0, 16384, 1, 1000, 1000},
    {"dm.integ.engine", 0, 2, 0, 3, 1, 1, 2},
    {"dm.integ.maxact", 0, 100000, 1, 2147483647, 1, 1000, 100000},
    {"dm.integ.tweaks", 0, 0, 0, 1, 1, 1, 0},
    {"dm.isalive", 0, 50000, 1, 2147483647, 1, 1000, 50000},
    {"dm.maxkey", 0, 1024, 16, 2147483647, 1, 1024, 1024},
    {"dm.protects.allow.admin", 0, 0, 0, 1, 1, 1, 0},
    {"dm.protects.hide", 0, 0, 0, 1, 1, 1, 0},
    {"dm.proxy.protects", 0, 1, 0, 1, 1, 1, 1},
    {"dm.quick.clients", 0, 10000000, 1, 2147483647, 1, 1000, 10000000},
    {"dm.quick.domains", 0, 1000000, 1, 2147483647, 1, 1000, 1000000},
    {"dm.quick.have", 0, 1000000, 1, 2147483647, 1, 1000, 1000000},
    {"dm.quick.integ", 0, 1000000, 1, 2147483647, 1, 1000, 1000000},
    {"dm.quick.resolve", 0, 1000, 1, 2147483647, 1, 1000, 1000},
    {"dm.quick.rev", 0, 100000, 1, 2147483647, 1, 1000, 100000},
    {"dm.quick.working", 0, 1000, 1, 2147483647, 1, 1000, 1000},
    {"dm.resolve.attrib", 0, 1, 0, 1, 1, 1, 1},
    {"dm.revcx.thresh1", 0, 4000, 1, 2147483647, 1, 1000, 4000},
    {"dm.revcx.thresh2", 0, 1000, 1, 2147483647, 1, 1000, 1000},
    {"dm.shelve.maxfiles", 0, 10000000, 0, 2147483647, 1, 1000, 10000000},
    {"dm.shelve.maxsize", 0, 0, 0, 2147483647, 1, 1024, 0},
    {"dm.user.accessupdate", 0, 300, 1, 2147483647, 1, 1, 300},
    {"dm.user.accessforce", 0, 3600, 1, 2147483647, 1, 1, 3600},
    {"dm.user.noautocreate", 0, 0, 0, 2, 1, 1, 0},
    {"filesys.binaryscan", 0, 65536, 0, 2147483647, 1, 1024, 65536},
    {"filesys.bufsize", 0, 4096, 4096, 10485760, 1, 1024, 4096},
    {"filesys.maketmp", 0, 10, 1, 2147483647, 1, 1000, 10},
    {"filesys.maxmap", 0, 1073741824, 0, 2147483647, 1, 1024, 1073741824},
    {"filesys.maxsymlink", 0, 1024, 1, 2147483647, 1, 1024, 1024},
    {"filesys.maxtmp", 0, 1000000, 1, 2147483647, 1, 1000, 1000000},
    {"filesys.extendlowmark", 0, 32768, 0, 2147483647, 1024, 1024, 32768},
    {"lbr.bufsize", 0, 4096, 1, 2147483647, 1, 1024, 4096},
    {"lbr.retry.max", 0, 50000, 1, 2147483647, 1, 1000, 50000},
    {"lbr.verify.in", 0, 1, 0, 1, 1, 1, 1},
    {"lbr.verify.out", 0, 1, 0, 1, 1, 1, 1},
    {"map.joinmax1", 0, 10000, 1, 2147483647, 1, 1000, 10000},
    {"map.joinmax2", 0, 1000000, 1, 2147483647, 1, 1000, 1000000},
    {"map.maxwild", 0, 10, 1, 10, 1, 1, 10},
    {"net.bufsize", 0, 4096, 1, 2147483647, 1, 1024, 4096},
    {"net.maxfaultpub", 0, 100, 0, 2147483647, 1, 1, 100},
    {"net.maxwait", 0, 0, 0, 2147483647, 1, 1024, 0},
    {"net.reuseport", 0, 0, 0, 1, 1, 1, 0},
    {"net.tcpsize", 0, 65536, 1024, 4194304, 1024, 1024, 65536},
    {"net.backlog", 0, 10, 1, 65536, 1, 1024, 10},
    {"rcs.maxinsert", 0, 1000000000, 1, 2147483647, 1, 1000, 1000000000},
    {"rcs.nofsync", 0, 0, 0, 1, 1, 1, 0},
    {"rpc.himark", 0, 2000, 2000, 2147483647, 1, 1024, 2000},
    {"rpc.lowmark", 0, 700, 700, 2147483647, 1, 1024, 700},
    {"rpl.compress", 0, 0, 0, 3, 1, 1, 0},
    {"run.move.allow", 0, 1, 0, 1, 1, 1, 1},
    {"run.obliterate.allow", 0, 1, 0, 1, 1, 1, 1},
    {"filetype.maxtextsize", 0, 10485760, 0, 2147483647, 1, 1000, 10485760},
    {"spec.hashbuckets", 0, 0, 0, 999, 1, 1, 0},
    {"spec.custom", 0, 0, 0, 1, 1, 1, 0},
    {"sys.memory.poolfree", 0, 1024, 0, 2147483647, 1, 1024, 1024},
    {"sys.memory.procfree", 0, 4194304, 0, 2147483647, 1, 1024, 4194304},
    {"sys.memory.stacksize", 0, 0, 0, 16384, 1, 1024, 0},
    {"sys.memory.limit", 0, 0, 0, 2147483647, 1, 1024, 0},
    {"rpl.forward.all", 0, 0, 0, 1, 1, 1, 0},
    {"rpl.pull.position", 0, 0, 0, 2147483647, 1, 1000, 0},
    {"rpl.pull.reload", 0, 60000, 0, 2147483647, 1, 1000, 60000},
    {"ssl.secondary.suite", 0, 0, 0, 1, 1, 1, 0},
    {"ssl.client.timeout", 0, 30, 1, 2147483647, 1, 1, 30},
    {nullptr, 0, 0, 0, 0, 0, 0, 0},
};

// Takes a length so that a name inside a longer text can be looked up without a copy. Comparing
// lengths first keeps "db" from matching "db.isalive". The row with a null name ends the search.
int Q9Tunable::Find(const char *name, int len)
{
    for (int i = 0; list[i].name; ++i)
        if ((int)strlen(list[i].name) == len && !memcmp(list[i].name, name, len))
            return i;
    return -1;
}

namespace {

// Far above the maximum of each row, so a capped value is still clamped later, yet low enough that
// another step cannot overflow 64 bits: 2^40 times the largest unit, 1024, is 2^50.
const int64_t kCap = (int64_t)1 << 40;

int64_t Saturate(int64_t v) { return v > kCap ? kCap : v; }

// The value of one "name=value" item: digits, then "k" and/or "m"
// multipliers of the row's unit. Saturates instead of wrapping.
int64_t ItemValue(const char *p, const char *end, int unit)
{
    // With a unit of 1024, "64k" is 65536 and "2m" is 2097152; "1km" applies the unit three times.
    // Without digits the value is 0, and text after the suffixes is ignored.
    int64_t v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        v = Saturate(v * 10 + (*p - '0'));
    if (p < end && (*p == 'k' || *p == 'K')) {
        v = Saturate(v * unit);
        ++p;
    }
    if (p < end && (*p == 'm' || *p == 'M'))
        v = Saturate(Saturate(v * unit) * unit);
    return v;
}

} // namespace

void Q9Tunable::Set(const char *settings)
{
    const char *p = settings;
    while (*p) {
        const char *end = strchr(p, ',');
        if (!end)
            end = p + strlen(p);
        const char *eq = (const char *)memchr(p, '=', end - p);
        int row = Find(p, (int)((eq ? eq : end) - p));
        if (row >= 0) {
            Row &r = list[row];
            // An item without "=" counts as 0 and is then raised to the row's minimum: "rpc" gives
            // 0, "net.tcpsize" gives 1024.
            int64_t v = eq ? ItemValue(eq + 1, end, r.unit) : 0;
            // Saved only on the first setting, so that after several of them Unset still goes back
            // to the value from before the first.
            if (!r.isSet)
                r.previous = r.value;
            if (v < r.min)
                v = r.min;
            if (v > r.max)
                v = r.max;
            // Rounds up to a multiple of mod; the mask works because mod is a power of two in
            // every named row. net.tcpsize=1500 becomes 2523 with the low ten bits cleared, which
            // is 2048.
            v = (v + r.mod - 1) & ~(int64_t)(r.mod - 1);
            // Rounding up must not leave the row's range.
            while (v > r.max)
                v -= r.mod;
            // filesys.extendlowmark=2147483647 was rounded up to 2147483648 and stepped back by
            // 1024 to 2147482624, so the value fits an int here.
            r.value = (int)v;
            r.isSet = 1;
        }
        if (!*end)
            break;
        p = end + 1;
    }
}

int Q9Tunable::Get(const char *name) const
{
    int row = Find(name, (int)strlen(name));
    // An unknown name reads as 0, just like a row whose value is 0; IsKnown tells the two apart.
    return row < 0 ? 0 : list[row].value;
}

int Q9Tunable::IsSet(const char *name) const
{
    int row = Find(name, (int)strlen(name));
    return row < 0 ? 0 : list[row].isSet;
}

int Q9Tunable::IsKnown(const char *name) const { return Find(name, (int)strlen(name)) >= 0; }

void Q9Tunable::Unset(const char *name)
{
    int row = Find(name, (int)strlen(name));
    // The isSet test matters: in a row that is not set, previous may differ from the value, as
    // after SetLevel has written a level directly.
    if (row >= 0 && list[row].isSet) {
        list[row].value = list[row].previous;
        list[row].isSet = 0;
    }
}

int Q9Tunable::IsNumeric(const char *text)
{
    const char *p = text;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > INT_MAX)
            return 0;
    }
    if (p == text)
        return 0;
    if (!*p)
        return 1;
    // One suffix at most: "1km", which ItemValue would take, is refused.
    if (p[1])
        return 0;
    // The limits suit the largest unit, 1024: 2097150k is 2147481600 and 2047m is 2146435072, both
    // within an int.
    if (*p == 'k' || *p == 'K')
        return v <= 2097150;
    if (*p == 'm' || *p == 'M')
        return v <= 2047;
    return 0;
}

// Stricter than Set, which passes over unknown names: each item needs a known name, "=" and a
// number. An empty text fails, and so does a trailing comma, because the empty item after it has
// no "=". Ranges are not checked here, since Set clamps.
int Q9Tunable::IsSettingsText(const char *text)
{
    StrBuf value;
    for (const char *p = text;; ) {
        const char *end = strchr(p, ',');
        if (!end)
            end = p + strlen(p);
        const char *eq = (const char *)memchr(p, '=', end - p);
        if (!eq || Find(p, (int)(eq - p)) < 0)
            return 0;
        value.Set(eq + 1, (int)(end - eq - 1));
        if (!IsNumeric(value.Text()))
            return 0;
        if (!*end)
            return 1;
        p = end + 1;
    }
}

void Q9Tunable::List(int all, StrBuf *out) const
{
    for (int i = 0; list[i].name; ++i)
        if (all || list[i].isSet)
            *out << list[i].name << ": " << list[i].value << "\n";
}

void Q9Debug::SetLevel(int level)
{
    // Writes the debug rows directly, with no clamping and without touching isSet, so a level
    // given this way shows in List only with all, unless the row was also set by name.
    for (int i = 0; i < DT_LAST; ++i)
        Q9Tunable::list[i].value = level;
    setvbuf(stdout, nullptr, _IONBF, 0);
}

void Q9Debug::SetLevel(const char *text)
{
    if (strchr(text, '=')) {
        q9tunable.Set(text);
        setvbuf(stdout, nullptr, _IONBF, 0);
    } else {
        SetLevel(StrRef(text).Atoi());
    }
}

int Q9Debug::IsLevelText(const char *text)
{
    if (strchr(text, '='))
        return Q9Tunable::IsSettingsText(text);
    size_t n = strlen(text);
    // The test of n comes first because text[n - 1] needs at least one character. The last
    // character must be a digit, which refuses "5k" although IsNumeric takes it.
    return n && text[n - 1] >= '0' && text[n - 1] <= '9' && Q9Tunable::IsNumeric(text);
}

namespace {

// Formats into the room at the end of the capture's buffer, asking for
// the exact room when the first try did not fit.
void CaptureText(Q9DebugConfig *config, const char *fmt, va_list ap)
{
    StrBuf *b = config->Buffer();
    int len = b->Length() < 0 ? 0 : b->Length();
    int n = 0;
    // vsnprintf returns the full length even when it cuts the text off, so two tries are enough: a
    // text of 200 characters misses a room of 80, and the second try asks for 201.
    for (int need = 80, tries = 0; tries < 2; ++tries) {
        int room = config->Alloc(need);
        if (room < need)
            room = need; // a config that offers too little still gets the text
        // Gives back the room taken by the first try, so that the second starts at the same place,
        // after the text already held.
        b->SetEnd(b->Text() + len);
        b->Alloc(room);
        va_list aq;
        // vsnprintf uses up the list it is given; the copy keeps ap fresh for a second try.
        va_copy(aq, ap);
        n = vsnprintf(b->Text() + len, room + 1, fmt, aq);
        va_end(aq);
        if (n < 0)
            n = 0;
        if (n <= room)
            break;
        need = n + 1;
    }
    b->SetEnd(b->Text() + len + n);
    b->Terminate();
}

} // namespace

void Q9Debug::Printf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    Q9DebugConfig *config = Q9DebugConfig::Installed();
    if (!config) {
        vprintf(fmt, ap);
        va_end(ap);
        return;
    }
    CaptureText(config, fmt, ap);
    va_end(ap);

    StrBuf *b = config->Buffer();
    // Only the last character is looked at: a newline in the middle sends nothing, and the text is
    // held until a later call ends the line.
    if (b->Length() && b->Text()[b->Length() - 1] == '\n') {
        config->Output();
        // Output leaves the buffer as it is, so without this the next line would carry the last
        // one along. A callback that wants to keep the text must copy it before returning.
        b->Clear();
        b->Terminate();
    }
}

void Q9Debug::Event()
{
    HiResTime now;
    now.Now();
    char stamp[DateTime::BufSize];
    now.Format(stamp);
    // There is no newline at the end: with a config installed, this header waits in the buffer and
    // goes out together with the text printed next.
    Printf("Debug %s pid %d: ", stamp, (int)getpid());
}

Q9DebugConfig *Q9DebugConfig::installed = nullptr;

Q9DebugConfig::~Q9DebugConfig()
{
    // Another config may have been installed since, and that one has to stay.
    if (installed == this)
        installed = nullptr;
    delete buf;
}

StrBuf *Q9DebugConfig::Buffer()
{
    if (!buf)
        buf = new StrBuf;
    return buf;
}

// Takes no memory; it only tells how much text may follow what is held. max never shrinks here:
// with 30 characters held, 80 asked and max at 100, it grows to 110 and 80 is returned; once the
// buffer is empty, the same request returns 110.
int Q9DebugConfig::Alloc(int size)
{
    int len = buf ? buf->Length() : 0;
    if (len + size > max)
        max = len + size;
    return max - len;
}

void Q9DebugConfig::Output()
{
    if (!buf)
        return;
    // The callback comes first, then the log, and stdout only when neither is set.
    if (output)
        output(context, buf);
    else if (log)
        log->LogWrite(*buf);
    else
        fwrite(buf->Text(), 1, buf->Length(), stdout);
}
