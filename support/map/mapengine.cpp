/*
 * Keeps an ordered list of two-sided pattern lines and translates text from one side to the other.
 * Each new line becomes the head and gets the highest slot, so code that builds a map while
 * walking another from its head finishes with Reverse. Searches use a tree per side and Get uses
 * an index; both are built on first use and dropped by Changed. Joins pair the lines of two maps
 * through a joiner object and return a new map that the caller owns. A join that grows too large
 * or too wild yields an empty map with emptyReason set, not a partial one.
 */
#include "support/map/mapengine.h"

#include "support/debug.h"
#include "support/map/casefold.h"
#include "support/map/mapjoin.h"
#include "support/msgs.h"
#include "support/strtools.h"

// The type that results from combining two lines, with rows and columns in the order include,
// exclude, overlay, type 3. The grid is symmetric: exclude beats everything, then type 3, then
// overlay, and include yields to the other type.
const int mapFlagGrid[4][4] = {
    {MapInclude, MapExclude, MapOverlay, MapType3},
    {MapExclude, MapExclude, MapExclude, MapExclude},
    {MapOverlay, MapExclude, MapOverlay, MapType3},
    {MapType3, MapExclude, MapType3, MapType3},
};

namespace {

// InsertNoDup looks back this many lines.
const int kNoDupLookBack = 8;

char TypeChar(int type) { return " -+$"[type & 3]; }

int IsOverlayLike(int type) { return type == MapOverlay || type == MapType3; }

// The offset just after the third '/' of t, or -1 when it has fewer.
int AfterThirdSlash(const StrPtr &t)
{
    int seen = 0;
    for (int i = 0; i < t.Length(); ++i)
        if (t[i] == '/' && ++seen == 3)
            return i + 1;
    return -1;
}

int HasSlash(const char *p, int len) { return memchr(p, '/', len) != nullptr; }

// The length of the wildcard at text p ("*", "..." or "%%" and a digit),
// or 0.
int WildcardAt(const char *p)
{
    // The tests stop at the first character that differs, so text near its end is not read past
    // the terminating null.
    if (*p == '*')
        return 1;
    if (p[0] == '.' && p[1] == '.' && p[2] == '.')
        return 3;
    if (p[0] == '%' && p[1] == '%' && p[2] >= '0' && p[2] <= '9')
        return 3;
    return 0;
}

} // namespace

MapStringList::~MapStringList()
{
    for (int i = 0; i < entries.Count(); ++i)
        delete (Entry *)entries.Get(i);
}

// Returns 0 past the end, which is how callers end their loop. The prefix is read from the map
// line's own text, so the list must not be used after the map's lines are gone.
int MapStringList::Get(int i, StrRef *prefix, int *flag) const
{
    const Entry *e = (const Entry *)entries.Get(i);
    if (!e)
        return 0;
    prefix->Set(e->half->text.Text(), e->length);
    *flag = e->flag;
    return 1;
}

void MapStringList::Add(const MapSide *half, int length, int flag)
{
    entries.Put(new Entry{half, length, flag});
}

// Merges into the newest entry; with no entry yet, the flag is dropped.
void MapStringList::AddFlag(int flag)
{
    if (entries.Count())
        ((Entry *)entries.Get(entries.Count() - 1))->flag |= flag;
}

MapEngine::~MapEngine() { Clear(); }

MapEngine &MapEngine::operator=(const MapEngine &other)
{
    if (&other != this) {
        Clear();
        Copy(const_cast<MapEngine *>(&other));
    }
    return *this;
}

// The trees and the index hold pointers to the lines and depend on their order, so every change of
// the list must end here.
void MapEngine::Changed()
{
    trees[0].Clear();
    trees[1].Clear();
    index.Clear();
    indexed = 0;
}

// Leaves emptyReason and joinError alone, so a reason set before the call survives it.
void MapEngine::Clear()
{
    while (head) {
        MapLine *next = head->next;
        delete head;
        head = next;
    }
    count = hasMapping = hasOverlay = hasType3 = 0;
    Changed();
}

// Takes ownership of the line. The head has slot count - 1 and the tail slot 0. The has... flags
// are only raised here, and only Clear lowers them.
void MapEngine::InsertLine(MapLine *line)
{
    line->slot = count++;
    line->next = head;
    head = line;
    if (line->type != MapExclude)
        hasMapping = 1;
    if (IsOverlayLike(line->type))
        hasOverlay = 1;
    if (line->type == MapType3)
        hasType3 = 1;
    Changed();
}

void MapEngine::Insert(const StrPtr &lhs, const StrPtr &rhs, int type)
{
    MapLine *line = new MapLine;
    line->type = type & 3;
    line->sides[0].Set(lhs);
    line->sides[1].Set(rhs);
    InsertLine(line);
}

// Drops the new line when one of the newest few lines already does its work. With an overlay or
// type 3 on either side of the comparison, both texts must be identical, because such lines add to
// others instead of replacing them; otherwise it is enough that the older line covers the new one
// on both sides.
void MapEngine::InsertNoDup(const StrPtr &lhs, const StrPtr &rhs, int type)
{
    MapLine *line = new MapLine;
    line->type = type & 3;
    line->sides[0].Set(lhs);
    line->sides[1].Set(rhs);
    int n = 0;
    for (MapLine *old = head; old && n < kNoDupLookBack; old = old->next, ++n) {
        int same;
        if (IsOverlayLike(line->type) || IsOverlayLike(old->type))
            same = old->sides[0].text == line->sides[0].text &&
                   old->sides[1].text == line->sides[1].text;
        else
            same = old->sides[0].Covers(line->sides[0]) && old->sides[1].Covers(line->sides[1]);
        if (same) {
            delete line;
            return;
        }
    }
    InsertLine(line);
}

// Replaces the ending that both sides share by a wildcard, so that one line can stand for many
// similar ones. For "//depot/main/src/a.c" and "//ws/x/src/a.c" the common ending is "/src/a.c";
// its slash is kept, and "//depot/main/..." and "//ws/x/..." are inserted. For
// "//depot/main/foo.c" and "//ws/bar.c" just ".c" is shared, which gives "//depot/main/foo*" and
// "//ws/bar*".
void MapEngine::InsertGeneral(const StrPtr &lhs, const StrPtr &rhs, int type)
{
    StrBuf a(lhs), b(rhs);
    int fa = AfterThirdSlash(a), fb = AfterThirdSlash(b);
    // Both sides need text after their third slash; what stands before it is never generalized.
    if (fa >= 0 && fb >= 0 && fa < a.Length() && fb < b.Length()) {
        int la = a.Length(), lb = b.Length();
        int k = 0;
        while (
            k < la - fa && k < lb - fb &&
            (a[la - 1 - k] == b[lb - 1 - k] || StrPtr::CaseEqualChar(a[la - 1 - k], b[lb - 1 - k])))
            ++k;
        int sa = la - k, sb = lb - k; // where the common ending starts
        // Keeps the slash as literal text, so that the wildcard starts at a directory boundary.
        if (k > 0 && a[sa] == '/') {
            ++sa;
            ++sb;
            --k;
        }
        // A "..." placed right after a '.' would read as four dots with an unclear start, so one
        // more character stays literal between them.
        if (k > 0 && HasSlash(a.Text() + sa, k) &&
            ((sa > 0 && a[sa - 1] == '.') || (sb > 0 && b[sb - 1] == '.'))) {
            ++sa;
            ++sb;
            --k;
        }
        // An ending with a slash needs "...", as "*" does not cross directories. Each wildcard is
        // used only when it is shorter than the text it replaces.
        const char *wild = nullptr;
        if (HasSlash(a.Text() + sa, k) && k > 3)
            wild = "...";
        else if (!HasSlash(a.Text() + sa, k) && k > 1)
            wild = "*";
        if (wild) {
            a.TruncateTo(sa);
            a.Append(wild);
            b.TruncateTo(sb);
            b.Append(wild);
        }
    }
    InsertNoDup(a, b, type);
}

// Renumbers while relinking, so that the head again has the highest slot: slots 2, 1, 0 become 0,
// 1, 2, and the line that had slot 0 is now the head with slot 2.
void MapEngine::Reverse()
{
    int top = head ? head->slot : 0;
    MapLine *reversed = nullptr;
    while (head) {
        MapLine *next = head->next;
        head->next = reversed;
        head->slot = top - head->slot;
        reversed = head;
        head = next;
    }
    head = reversed;
    Changed();
}

// With forward set the order of other is kept: its head goes in first, ends up last, and Reverse
// brings it back to the front. Without forward the order is flipped. The map should be empty
// beforehand, since Reverse also turns the lines that were already there.
void MapEngine::Copy(MapEngine *other, int forward, int swapped)
{
    int n = other->Count();
    for (int i = 0; i < n; ++i) {
        MapLine *line = other->Get(forward ? i : n - 1 - i);
        Insert(line->sides[swapped ? 1 : 0].text, line->sides[swapped ? 0 : 1].text, line->type);
    }
    Reverse();
}

// The caller owns the copy. Only lines are carried over, not emptyReason or joinError.
MapEngine *MapEngine::CopyExcept(MapEngine *other, int type)
{
    MapEngine *copy = new MapEngine;
    for (MapLine *line = other->head; line; line = line->next)
        if (line->type != type)
            copy->Insert(line->sides[0].text, line->sides[1].text, line->type);
    copy->Reverse();
    return copy;
}

// Adds in 64 bits so that a large tunable cannot overflow before the cap applies. With tunables of
// 100 and 1000, maps of 20 and 30 lines get a limit of 150.
int MapEngine::JoinLimit(MapEngine *m1, MapEngine *m2)
{
    int64_t limit = (int64_t)q9tunable.GetValue(T_MAP_JOINMAX1) + m1->count + m2->count;
    int64_t max = q9tunable.GetValue(T_MAP_JOINMAX2);
    return (int)(limit < max ? limit : max);
}

// Rebuilds the map with each line L joined on both sides against the lines F in front of it.
// Exclude lines act only as F and are not carried over themselves; overlay and type 3 lines are
// skipped as F because they do not hide what lies behind them.
void MapEngine::Disambiguate()
{
    MapEngine result;
    MapDisambiguate joiner;
    joiner.target = &result;
    joiner.limit = JoinLimit(this, this);
    for (MapLine *L = head; L && !joiner.tooWild && !joiner.full; L = L->next) {
        if (L->type == MapExclude)
            continue;
        joiner.line1 = L;
        for (MapLine *F = head; F != L && !joiner.tooWild && !joiner.full; F = F->next) {
            if (IsOverlayLike(F->type))
                continue;
            joiner.line2 = F;
            F->sides[0].Join(L->sides[0], &joiner);
            if (!joiner.tooWild && !joiner.full)
                F->sides[1].Join(L->sides[1], &joiner);
        }
        // L goes in after whatever its joins put into result, so after the Reverse those lines
        // stand in front of it.
        result.Insert(L->sides[0].text, L->sides[1].text, L->type);
        if (result.count >= joiner.limit)
            joiner.full = 1;
    }
    Clear();
    if (joiner.tooWild || joiner.full) {
        // Half a disambiguation would translate wrongly: nothing maps.
        emptyReason = &MsgDb::TooWild;
        joinError = joiner.tooWild;
        return;
    }
    // The result was built head first; this restores the order before Copy, which works on the
    // list just cleared.
    result.Reverse();
    Copy(&result);
}

// Runs every line of m1, from the head, against the lines of m2 and fills result, which it also
// returns. The order of m1 therefore decides first, and that of m2 within one line of m1.
MapEngine *MapEngine::JoinCore(MapEngine *result, MapEngine *m1, int side1, MapEngine *m2,
                               int side2, MapJoiner *joiner, const ErrorId *reason)
{
    Q9DEBUG(DT_MAP, 3)
    {
        m1->Dump(side1 ? "rhs" : "lhs");
        m2->Dump(side2 ? "rhs" : "lhs");
    }
    int limit = JoinLimit(m1, m2);
    joiner->target = result;
    joiner->limit = limit;
    // The tree of m2 is used when an earlier search has built it, but is not built for the join.
    // Without it, every line of m2 is tried in turn.
    MapLine *root = m2->trees[side2].Root();
    for (MapLine *line1 = m1->head; line1 && result->count < limit && !joiner->full;
         line1 = line1->next) {
        joiner->line1 = line1;
        if (root) {
            MapPairArray pairs(side1, side2);
            pairs.Collect(line1, root);
            pairs.Sort();
            for (int i = 0; i < pairs.Count() && !joiner->tooWild && !joiner->full; ++i) {
                joiner->line2 = pairs.At(i)->line2;
                line1->sides[side1].Join(joiner->line2->sides[side2], joiner);
            }
        } else {
            for (MapLine *line2 = m2->head; line2 && !joiner->tooWild && !joiner->full;
                 line2 = line2->next) {
                joiner->line2 = line2;
                line1->sides[side1].Join(line2->sides[side2], joiner);
            }
        }
        // Lines gathered so far would be an incomplete map, so they are discarded, and joinError
        // tells this case from the size limit below.
        if (joiner->tooWild) {
            result->Clear();
            result->joinError = 1;
            result->emptyReason = &MsgDb::TooWild;
            return result;
        }
    }
    result->Reverse();
    // Reaching the limit already counts as overflow: with a limit of 150, a result of 149 lines is
    // kept and one of 150 is cleared. After that, a reason inherited from m1 goes before one from
    // m2, and the caller's own reason comes last.
    if (result->count >= limit) {
        result->emptyReason = &MsgDb::TooWild;
        result->Clear();
    } else if (!m1->hasMapping && m1->emptyReason) {
        result->emptyReason = m1->emptyReason;
    } else if (!m2->hasMapping && m2->emptyReason) {
        result->emptyReason = m2->emptyReason;
    } else if (!result->hasMapping && reason) {
        result->emptyReason = reason;
    }
    Q9DEBUG(DT_MAP, 3)
    result->Dump("map joined");
    return result;
}

MapEngine *MapEngine::Join(MapEngine *m1, int side1, MapEngine *m2, int side2,
                           const ErrorId *reason)
{
    MapJoiner joiner;
    return JoinCore(new MapEngine, m1, side1, m2, side2, &joiner, reason);
}

MapEngine *MapEngine::Join2(MapEngine *m1, int side1, MapEngine *m2, int side2,
                            const ErrorId *reason)
{
    MapJoiner2 joiner;
    joiner.side1 = side1;
    joiner.side2 = side2;
    return JoinCore(new MapEngine, m1, side1, m2, side2, &joiner, reason);
}

// Joins a one-line map holding the pattern with this one. The pattern is mapped when at least one
// joined line is not an exclusion; an empty join gives 0 < 0 and so counts as unmapped.
int MapEngine::IsMapped(int side, const StrPtr &pattern)
{
    MapEngine one;
    one.Insert(pattern, StrRef(""), MapInclude);
    MapEngine *joined = Join(&one, 0, this, side, nullptr);
    int mapped = joined->CountOfType(MapExclude) < joined->Count();
    delete joined;
    return mapped;
}

void MapEngine::EnsureTree(int side)
{
    if (trees[side].Built())
        return;
    MapLineArray *lines = new MapLineArray(side, MapLineArray::kTreeOrder);
    for (MapLine *line = head; line; line = line->next)
        lines->Put(line);
    lines->Sort();
    trees[side].Build(lines, side);
}

// A fresh list is newly allocated and belongs to the caller. The other belongs to the tree:
// callers must not delete it or keep it across a change of the map.
MapLineArray *MapEngine::SortedLines(int side, int fresh)
{
    if (!fresh) {
        EnsureTree(side);
        return trees[side].Sorted();
    }
    MapLineArray *lines = new MapLineArray(side, MapLineArray::kFreshOrder);
    for (MapLine *line = head; line; line = line->next)
        lines->Put(line);
    lines->Sort();
    return lines;
}

// Wildcard captures from the search fill the pattern of the opposite side. Returns null and leaves
// to untouched when no line is found.
MapLine *MapEngine::Translate(int side, const StrPtr &from, StrBuf *to)
{
    EnsureTree(side);
    MapParams caps;
    MapLine *line = trees[side].Search(from, &caps);
    if (line) {
        line->sides[1 - side].Expand(from, to, &caps);
        Q9DEBUG(DT_MAP, 5)
        q9debug.Printf("MapTrans: %s (%d) -> %s\n", from.Text(), line->slot, to->Text());
    }
    return line;
}

MapLine *MapEngine::Lookup(int side, const StrPtr &path)
{
    EnsureTree(side);
    return trees[side].Search(path, nullptr);
}

// Tries this one line without any tree, so lines in front of it are not considered. The prefix
// comparison rejects most text before the full wildcard match has to run.
int MapEngine::LineTranslate(MapLine *line, int side, const StrPtr &from, StrBuf *to)
{
    if (line->type == MapExclude || !line->Usable())
        return 0;
    MapParams caps;
    int pos = 0;
    const MapSide &h = line->sides[side];
    if (h.ComparePrefix(from, &pos) || !h.Match(from, &caps))
        return 0;
    line->sides[1 - side].Expand(from, to, &caps);
    return 1;
}

int MapEngine::ShallowerThan(MapEngine *other, int side)
{
    // A map emptied as too wild must not win with its empty tree. Codes are compared because the
    // reason is held by pointer.
    if (emptyReason && emptyReason->UniqueCode() == MsgDb::TooWild.UniqueCode())
        return 0;
    EnsureTree(side);
    other->EnsureTree(side);
    return trees[side].Depth() < other->trees[side].Depth();
}

// Checks one side by itself, without a partner, and stops at the first error so that e keeps it.
void MapEngine::Validate(int side, Error *e)
{
    for (MapLine *line = head; line && !e->Test(); line = line->next)
        MapSide::ValidatePair(&line->sides[side], nullptr, e);
}

// Counts from the head, opposite to the slots: in a map of three lines, Get(0) has slot 2. The
// index is filled once and reused until Changed.
MapLine *MapEngine::Get(int n)
{
    if (n < 0 || n >= count)
        return nullptr;
    if (!indexed) {
        index.Clear();
        for (MapLine *line = head; line; line = line->next)
            index.Put(line);
        indexed = 1;
    }
    return (MapLine *)index.Get(n);
}

int MapEngine::CountOfType(int type) const
{
    int n = 0;
    for (MapLine *line = head; line; line = line->next)
        n += line->type == type;
    return n;
}

int MapEngine::HeadIsLiteral() const
{
    return head && !head->sides[0].wildCount && !head->sides[1].wildCount;
}

// Depends on line order, and wraps modulo 2 to the 32nd. The signed char cast gives bytes above
// 127 the same value on platforms where plain char is unsigned. A single line "a" to "b" gives 97,
// then 97 * 293 + 98 = 28519, then 28519 * 293 = 8356067, plus the type.
uint32_t MapEngine::Hash() const
{
    uint32_t h = 0;
    for (MapLine *line = head; line; line = line->next) {
        for (int s = 0; s < 2; ++s) {
            const StrBuf &t = line->sides[s].text;
            for (int i = 0; i < t.Length(); ++i)
                h = h * 293 + (uint32_t)(int32_t)(signed char)t[i];
        }
        h = h * 293;
        h = h + (uint32_t)line->type;
    }
    return h;
}

// Collects the literal prefixes under which this side's mapped text can lie. The caller owns the
// list, which points into this map's lines and must be gone before they change.
MapStringList *MapEngine::MapStrings(int side)
{
    MapStringList *list = new MapStringList;
    MapLineArray *lines = SortedLines(side, 0);
    const MapSide *current = nullptr;
    for (int i = 0; i < lines->Count(); ++i) {
        MapLine *line = lines->Line(i);
        if (line->type == MapExclude)
            continue;
        const MapSide &h = line->sides[side];
        int match = current ? h.CommonPrefix(*current) : 0;
        Q9DEBUG(DT_MAP, 3)
        q9debug.Printf("MapStrings: %s match %d fixed %d\n", h.text.Text(), match, h.fixedLen);
        // A line that shares the whole current prefix adds no entry: after "//a/..." with its
        // prefix "//a/", the line "//a/b/..." only merges its flag. That flag is taken just past
        // the shared prefix, not past the line's own.
        if (current && match == current->fixedLen) {
            list->AddFlag(h.SlashOrDotsAhead(current->fixedLen));
        } else {
            current = &h;
            list->Add(&h, h.fixedLen, h.SlashOrDotsAhead(h.fixedLen));
        }
    }
    Q9DEBUG(DT_MAP, 3)
    {
        q9debug.Printf("strings for map:\n");
        StrRef prefix;
        int flag;
        for (int i = 0; list->Get(i, &prefix, &flag); ++i)
            q9debug.Printf("\t-> %d: %.*s (%d)\n", i, prefix.Length(), prefix.Text(), flag);
    }
    return list;
}

void MapEngine::Dump(const char *name, int viewOrder)
{
    int reason = emptyReason ? emptyReason->SubCode() : 0;
    q9debug.Printf("map %s: %d items, joinError %d, emptyReason %d\n", name, count, joinError,
                   reason);
    for (int i = 0; i < count; ++i) {
        MapLine *line = Get(viewOrder ? count - 1 - i : i);
        q9debug.Printf("\t%c %s -> %s\n", TypeChar(line->type), line->sides[0].text.Text(),
                       line->sides[1].text.Text());
    }
}

int MapEngine::Match(const StrPtr &pattern, const StrPtr &path)
{
    MapSide half;
    half.Set(pattern);
    return half.Matches(path);
}

int MapEngine::IsSimpleSubtree(const StrPtr &pattern)
{
    MapSide half;
    half.Set(pattern);
    return half.wildCount == 1 && half.IsTrailingDots();
}

int MapEngine::HasPercent(const char *text)
{
    for (const char *p = text; *p; ++p)
        if (p[0] == '%' && p[1] == '%' && p[2] >= '0' && p[2] <= '9')
            return 1;
    return 0;
}

int MapEngine::HasInnerWildcard(const char *text)
{
    int runs = 0, lastRunAtEnd = 0;
    int skipFirst = *text == '.' || *text == '*' || *text == '%';
    for (const char *p = text; *p;) {
        int w = WildcardAt(p);
        if (!w) {
            ++p;
            continue;
        }
        while ((w = WildcardAt(p)))
            p += w;
        if (skipFirst) {
            skipFirst = 0;
            continue;
        }
        ++runs;
        lastRunAtEnd = !*p;
    }
    return runs > 1 || (runs == 1 && !lastRunAtEnd);
}

void MapEngine::ValidatePair(const StrPtr &lhs, const StrPtr &rhs, Error *e)
{
    MapSide a, b;
    a.Set(lhs);
    b.Set(rhs);
    MapSide::ValidatePair(&a, &b, e);
}

// Appends the folded text to dst. Returns 1 on malformed UTF-8, after cutting dst back to the
// length it had on entry, and 0 on success.
int MapEngine::FoldCase(const StrPtr &src, StrBuf *dst)
{
    int keep = dst->Length();
    const char *p = src.Text(), *end = src.End();
    while (p < end) {
        unsigned char c = (unsigned char)*p;
        if (c < 0x80) {
            dst->Extend(c >= 'A' && c <= 'Z' ? (char)(c + 32) : (char)c);
            ++p;
            continue;
        }
        unsigned code;
        int n = StrTools::DecodeUTF8(p, end, &code);
        if (!n) {
            dst->TruncateTo(keep);
            dst->Terminate();
            return 1;
        }
        unsigned folded = CaseFold(code);
        if (folded == code)
            dst->Append(p, n);
        else
            StrTools::EncodeUTF8(folded, dst);
        p += n;
    }
    dst->Terminate();
    return 0;
}

// Writes the wildcard for a matched pair: "..." if both are dots, else a numbered one. The counter
// advances in both cases, so from 0 a pair of dots gives "..." and the next other pair "%%2"; its
// number thus matches its position among the wildcards.
void MapEngine::EmitWildcard(const MapChar *a, StrBuf *j, const MapChar *b, int *n)
{
    if (a->kind == MC_DOTS && b->kind == MC_DOTS) {
        j->Append("...");
    } else {
        j->Append("%%");
        *j << *n + 1;
    }
    ++*n;
}
