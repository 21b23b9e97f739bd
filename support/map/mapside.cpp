/*
 * Compiles a pattern into an array of elements ended by an MC_END sentinel, and answers questions
 * about it by walking that array. Set has to come first, because it builds the array and the
 * values derived from it: the leading and trailing literal runs, the wildcard count and the
 * overflow mark. Match records what each wildcard took as offsets by slot, and Expand on another
 * half reads the same slots, which is how a path is carried from one half to the other. Match and
 * Covers both fill tables from the end backwards instead of backtracking, so a pattern with many
 * wildcards cannot make them explode. Validation is a separate step, and its limits are tighter
 * than those of compiling.
 */
#include "support/map/mapside.h"

#include "support/debug.h"
#include "support/msgs.h"

namespace {

// Indexed by MapCharKind, so the letters must stay in the order of the enum.
const char kKindNames[] = "0c/%*.";

int LiteralEqual(char a, char b) { return a == b || StrPtr::CaseEqualChar(a, b); }

// Rows of booleans over the positions 0 .. n of a path, in one block that
// lives on the stack when it is small.
class BoolRows {
  public:
    BoolRows(int rows, int n) : width(n + 1)
    {
        int64_t size = (int64_t)rows * width;
        // Neither the local block nor the new one is cleared, so a row has to be written before it
        // is read.
        cells = size <= (int64_t)sizeof(local) ? local : new unsigned char[size];
    }
    // Not copyable: cells may point into the object's own local array, or own a heap block that
    // the destructor frees.
    BoolRows(const BoolRows &) = delete;
    BoolRows &operator=(const BoolRows &) = delete;
    ~BoolRows()
    {
        if (cells != local)
            delete[] cells;
    }
    unsigned char *Row(int r) { return cells + (int64_t)r * width; }

  private:
    int width;
    unsigned char *cells;
    unsigned char local[2048];
};

} // namespace

void MapSide::Set(const StrPtr &pattern)
{
    const char *p = pattern.Text();
    int len = pattern.Length();
    const char *nul = (const char *)memchr(p, 0, len);
    if (nul)
        len = (int)(nul - p);
    text.Set(p, len);
    text.Terminate();

    delete[] chars;
    // An element uses up at least one byte of the pattern, so len + 1 leaves room for the end
    // sentinel even when the pattern is all literals.
    chars = new MapChar[len + 1];
    overflow = 0;
    int n = 0, stars = 0, dots = 0;
    wildCount = 0;
    for (int i = 0; i < len;) {
        MapChar &m = chars[n++];
        char c = p[i];
        // Without a digit a '%' is a plain literal. In "%%%1" the first '%' fails this test and
        // becomes a literal, and the remaining "%%1" is the wildcard.
        if (c == '%' && i + 2 < len && p[i + 1] == '%' && p[i + 2] >= '0' && p[i + 2] <= '9') {
            m.kind = MC_PERCENT;
            m.slot = (int8_t)(p[i + 2] - '0');
            i += 3;
        } else if (c == '*') {
            m.kind = MC_STAR;
            // The eleventh star has no slot. It gets -1, which marks the half as overflowing
            // below.
            m.slot = stars < kMaxStars ? (int8_t)(10 + stars) : -1;
            ++stars;
            ++i;
        } else if (c == '.' && i + 2 < len && p[i + 1] == '.' && p[i + 2] == '.') {
            m.kind = MC_DOTS;
            m.slot = dots < kMaxDots ? (int8_t)(20 + dots) : -1;
            ++dots;
            i += 3;
        } else {
            m.kind = c == '/' ? MC_SLASH : MC_CHAR;
            // A slash keeps its character too, so code that copies or compares literals can read c
            // without looking at the kind.
            m.c = c;
            ++i;
        }
        if (m.IsWild()) {
            ++wildCount;
            // The count is tested as well as the slot because a repeated "%%1" always has a valid
            // slot. Match relies on this limit for its fixed-size arrays.
            if (m.slot < 0 || wildCount > MapParams::kSlots)
                overflow = 1;
        }
    }
    end = chars + n;
    *end = MapChar();
    tailStart = end;
    while (tailStart > chars && !tailStart[-1].IsWild())
        --tailStart;
    fixedLen = 0;
    // Needs no bounds check, since the end sentinel is not a literal and stops the scan.
    while (chars[fixedLen].kind == MC_CHAR || chars[fixedLen].kind == MC_SLASH)
        ++fixedLen;
    hasWild = chars[fixedLen].kind != MC_END;
}

// Characters before *pos are taken as equal and not looked at again, so a caller may only pass on
// a position reached with the same leading literals.
int MapSide::ComparePrefix(const StrPtr &path, int *pos) const
{
    for (int i = *pos; i < fixedLen; ++i) {
        if (i >= path.Length())
            return -1;
        int d = StrPtr::CaseCompareChar(path[i], chars[i].c);
        if (d)
            return d;
        *pos = i + 1;
    }
    return 0;
}

int MapSide::Match(const StrPtr &path, MapParams *caps) const
{
    const char *p = path.Text();
    int n = path.Length();
    if (overflow || n < fixedLen)
        return 0;

    // Quick rejections on the literals at both ends.
    int tailLen = (int)(end - tailStart);
    if (hasWild) {
        // Keeps the head and the tail from sharing bytes: "ab*ba" must not match "aba". It also
        // keeps n - i below from going negative.
        if (n < fixedLen + tailLen)
            return 0;
        for (int i = 1; i <= tailLen; ++i)
            if (StrPtr::Fold(p[n - i]) != StrPtr::Fold(end[-i].c))
                return 0;
    }

    // The half is runs of literals separated by wildcards: run r starts
    // at element runStart[r]; wildcard r follows run r.
    int runs = wildCount + 1;
    int runStart[MapParams::kSlots + 1];
    int wild[MapParams::kSlots];
    int r = 0;
    runStart[0] = 0;
    for (int i = 0; chars[i].kind != MC_END; ++i)
        if (chars[i].IsWild()) {
            wild[r] = i;
            runStart[++r] = i + 1;
        }
    auto runLen = [&](int k) {
        return (k < wildCount ? wild[k] : (int)(end - chars)) - runStart[k];
    };
    // A run that would pass the end of the path fails here, before any byte is read.
    auto runAt = [&](int k, int j) {
        int len = runLen(k);
        if (j + len > n)
            return 0;
        for (int i = 0; i < len; ++i)
            if (!LiteralEqual(p[j + i], chars[runStart[k] + i].c))
                return 0;
        return 1;
    };

    // ok[k][j]: run k placed at j, and everything after it, matches the
    // rest of the path. reach[j]: wildcard k can end at some q >= j from
    // which run k + 1 matches.
    BoolRows ok(runs + 1, n);
    // The extra last row is scratch space, refilled for each wildcard.
    unsigned char *reach = ok.Row(runs);
    // The last run has to end exactly at the end of the path.
    for (int j = 0; j <= n; ++j)
        ok.Row(runs - 1)[j] = j + runLen(runs - 1) == n && runAt(runs - 1, j);
    for (int k = runs - 2; k >= 0; --k) {
        const unsigned char *next = ok.Row(k + 1);
        int anyByte = chars[wild[k]].kind == MC_DOTS;
        reach[n] = next[n];
        // Either the next run fits here, or the wildcard takes this byte and the question moves to
        // j + 1. Going from right to left, that answer is already known.
        for (int j = n - 1; j >= 0; --j)
            reach[j] = next[j] || ((anyByte || p[j] != '/') && reach[j + 1]);
        unsigned char *row = ok.Row(k);
        // runAt must be tested first: it guarantees that j + runLen(k) is at most n, the last
        // index of reach.
        for (int j = 0; j <= n; ++j)
            row[j] = runAt(k, j) && reach[j + runLen(k)];
    }
    if (!ok.Row(0)[0])
        return 0;

    // The captures: from the left, each wildcard takes the longest run
    // after which the rest still matches.
    int j = runLen(0);
    // For "*a*" and "banana" the first star could reach 6 but steps back to 5, the last place
    // where "a" and the rest fit. It captures "banan", and the second star captures the empty
    // range at 6.
    for (int k = 0; k + 1 < runs; ++k) {
        const MapChar &w = chars[wild[k]];
        int limit = j;
        while (limit < n && (w.kind == MC_DOTS || p[limit] != '/'))
            ++limit;
        int q = limit;
        // Needs no lower bound: run k was placed where the rest matches, so some q from j to limit
        // is marked in the next row.
        while (!ok.Row(k + 1)[q])
            --q;
        Q9DEBUG(DT_MAP, 6)
        q9debug.Printf("matching %c vs %s\n", kKindNames[w.kind], p + j);
        // caps may be null when only the answer matters. Slots are valid here, since a half with a
        // missing slot was turned away as overflowing.
        if (caps) {
            caps->vector[w.slot].start = j;
            caps->vector[w.slot].end = q;
        }
        j = q + runLen(k + 1);
    }
    return 1;
}

int MapSide::Matches(const StrPtr &path) const
{
    int pos = 0;
    MapParams caps;
    return ComparePrefix(path, &pos) == 0 && Match(path, &caps);
}

void MapSide::Expand(const StrPtr &source, StrBuf *out, const MapParams *caps) const
{
    Q9DEBUG(DT_MAP, 6)
    q9debug.Printf("Expand %s\n", text.Text());
    out->Clear();
    for (const MapChar *m = chars; m < end; ++m) {
        if (!m->IsWild()) {
            out->Extend(m->c);
            continue;
        }
        if (m->slot < 0)
            continue;
        const MapParams::Range &r = caps->vector[m->slot];
        // A range that does not lie within source adds nothing, rather than reading outside it. An
        // empty range passes and appends no bytes.
        if (r.start < 0 || r.start > r.end || r.end > source.Length())
            continue;
        Q9DEBUG(DT_MAP, 6)
        q9debug.Printf("... %d %p to '%.*s'\n", m->slot, (const void *)m, r.end - r.start,
                       source.Text() + r.start);
        out->Append(source.Text() + r.start, r.end - r.start);
    }
    out->Terminate();
    Q9DEBUG(DT_MAP, 6)
    q9debug.Printf("Expanded to %s\n", out->Text());
}

// A result of 0 does not mean equal patterns: the comparison stops at the first wildcard or end,
// so "a*" and "a...b" compare as equal.
int MapSide::Compare(const MapSide &other) const
{
    int m = fixedLen < other.fixedLen ? fixedLen : other.fixedLen;
    int i = 0;
    while (i < m && StrPtr::CaseCompareChar(chars[i].c, other.chars[i].c) == 0)
        ++i;
    for (const MapChar *a = chars + i, *b = other.chars + i;; ++a, ++b) {
        int aLit = a->kind == MC_CHAR || a->kind == MC_SLASH;
        int bLit = b->kind == MC_CHAR || b->kind == MC_SLASH;
        if (!aLit)
            return bLit ? -1 : 0;
        if (!bLit)
            return 1;
        if (a->kind == MC_SLASH && b->kind == MC_SLASH)
            continue;
        if (a->c != b->c) {
            int d = StrPtr::CaseCompareChar(a->c, b->c);
            if (d)
                return d;
        }
    }
}

int MapSide::CommonPrefix(const MapSide &other) const
{
    int i = 0;
    while (i < fixedLen && i < other.fixedLen &&
           StrPtr::CaseCompareChar(chars[i].c, other.chars[i].c) == 0)
        ++i;
    return i;
}

// The operands are the reverse of those in Compare: "a/b" asked about "a/c" gives 1, and "a/"
// about "a/b" gives 0.
int MapSide::PrefixOrder(const MapSide &other) const
{
    int m = fixedLen < other.fixedLen ? fixedLen : other.fixedLen;
    for (int i = 0; i < m; ++i) {
        int d = StrPtr::CaseCompareChar(other.chars[i].c, chars[i].c);
        if (d)
            return d < 0 ? -1 : 1;
    }
    return 0;
}

// Compares backwards only as far as the shorter tail. "*.c" and "*.h" conflict, while "*.c" and
// "*c" do not; 0 therefore does not prove that a common path exists.
int MapSide::TailConflict(const MapSide &other) const
{
    const MapChar *a = end, *b = other.end;
    while (a > tailStart && b > other.tailStart) {
        --a;
        --b;
        if (!LiteralEqual(a->c, b->c))
            return 1;
    }
    return 0;
}

int MapSide::Covers(const MapSide &other) const
{
    // cover[i][j]: this half from element i covers other from element j;
    // computed from the ends backwards, one row per element of this half.
    // Whatever this half covers starts with its leading literals and ends
    // with its trailing ones.
    int lp = ElementCount(), lq = other.ElementCount();
    int tail = (int)(end - tailStart);
    // A longer literal head or tail here would demand a fixed character where other has a wildcard
    // or has ended. Passing this test also makes the indexing in the next two loops valid.
    if (fixedLen > other.fixedLen || (hasWild && tail > (int)(other.end - other.tailStart)))
        return 0;
    // Characters are compared exactly, unlike in Match, so halves that differ only in case are not
    // reported as covering each other.
    for (int i = 0; i < fixedLen; ++i)
        if (chars[i].kind != other.chars[i].kind || chars[i].c != other.chars[i].c)
            return 0;
    for (int i = 1; hasWild && i <= tail; ++i)
        if (end[-i].kind != other.end[-i].kind || end[-i].c != other.end[-i].c)
            return 0;
    // Two rows are enough, because an element depends only on the row of the element after it and
    // on its own row one column to the right.
    BoolRows rows(2, lq);
    unsigned char *below = rows.Row(0), *row = rows.Row(1);
    for (int i = lp; i >= 0; --i) {
        const MapChar &pc = chars[i];
        for (int j = lq; j >= 0; --j) {
            const MapChar &qc = other.chars[j];
            int v;
            switch (pc.kind) {
            case MC_END:
                v = qc.kind == MC_END;
                break;
            case MC_CHAR:
            case MC_SLASH:
                // The kind test comes first for a reason: at j == lq other is at its end, the test
                // fails, and below[j + 1], past the row, is not read. The wildcard cases guard
                // row[j + 1] the same way.
                v = qc.kind == pc.kind && qc.c == pc.c && below[j + 1];
                break;
            case MC_DOTS:
                v = below[j] || (qc.kind != MC_END && row[j + 1]);
                break;
            default: // STAR and PERCENT: a run without a SLASH, DOTS or END
                v = below[j] ||
                    ((qc.kind == MC_CHAR || qc.kind == MC_STAR || qc.kind == MC_PERCENT) &&
                     row[j + 1]);
                break;
            }
            row[j] = (unsigned char)v;
        }
        // After the swap below is the row just computed, so once the loop ends below[0] compares
        // the two whole halves.
        unsigned char *t = below;
        below = row;
        row = t;
    }
    return below[0];
}

// Stops at the first error. used must come in zeroed for a fresh check, and on success it holds a
// 1 for each slot the half uses.
void MapSide::Validate(char *used, Error *e) const
{
    int stars = 0, dots = 0, wilds = 0;
    for (const MapChar *m = chars; m < end; ++m) {
        if (!m->IsWild())
            continue;
        if (m->kind == MC_STAR && ++stars > 10) {
            e->Set(MsgDb::ExtraStars) << text;
            return;
        }
        // Stricter than compiling: a half with four "..." can still be matched, but it is reported
        // here.
        if (m->kind == MC_DOTS && ++dots > 3) {
            e->Set(MsgDb::ExtraDots) << text;
            return;
        }
        if (m->kind == MC_PERCENT && used[(int)m->slot]) {
            e->Set(MsgDb::Duplicate) << text;
            return;
        }
        if (m > chars && m[-1].IsWild()) {
            e->Set(MsgDb::Juxtaposed) << text;
            return;
        }
        if (m->slot >= 0)
            used[(int)m->slot] = 1;
        ++wilds;
    }
    if (wilds > q9tunable.GetValue(T_MAP_MAXWILD))
        e->Set(MsgDb::TooWild2);
}

void MapSide::ValidatePair(const MapSide *a, const MapSide *b, Error *e)
{
    char usedA[MapParams::kSlots] = {}, usedB[MapParams::kSlots] = {};
    a->Validate(usedA, e);
    if (e->Test() || !b)
        return;
    b->Validate(usedB, e);
    if (e->Test())
        return;
    if (memcmp(usedA, usedB, sizeof(usedA)))
        e->Set(MsgDb::WildMismatch) << a->text << b->text;
}

// Tells whether the elements from i on can span a '/'. A "*" does not count, as it cannot take
// one, and i may equal ElementCount(), which gives 0.
int MapSide::SlashOrDotsAhead(int i) const
{
    for (const MapChar *m = chars + i; m < end; ++m)
        if (m->kind == MC_SLASH || m->kind == MC_DOTS)
            return 1;
    return 0;
}

// "a/..." qualifies, but "a..." does not, since its dots also take the rest of a name, and neither
// does a lone "...", which has no element before it.
int MapSide::IsTrailingDots() const
{
    if (!hasWild || end - chars < 2 || end[-1].kind != MC_DOTS)
        return 0;
    const MapChar &before = end[-2];
    return before.kind == MC_SLASH || (before.kind == MC_CHAR && before.c == '\\');
}
