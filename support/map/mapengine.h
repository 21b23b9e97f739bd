// The map engine: an ordered list of lines, each relating a left pattern
// to a right pattern, where a line of higher precedence (a higher slot)
// wins. It translates paths through a search tree per side, removes the
// overlaps of its lines (disambiguation), and composes maps by joining
// their halves. ViewMap (support/map/viewmap.h) is the small class the
// rest of the system uses.
#pragma once

#include <cstdint>

#include "support/error.h"
#include "support/map/mapside.h"
#include "support/map/maptree.h"
#include "support/strbuf.h"

class MapJoiner;

// Line types.
enum MapType {
    MapInclude = 0, // maps its paths
    MapExclude = 1, // removes its paths from the lines below it
    MapOverlay = 2, // maps its paths without removing them below
    MapType3 = 3,   // kept by the engine and carried through joins
};

// Map directions.
enum MapDir {
    MapLeftRight = 0,
    MapRightLeft = 1,
};

// The type of a joined line: [type of the first line][type of the second].
extern const int mapFlagGrid[4][4];

class MapLine {
  public:
    MapLine() = default;
    MapLine(const MapLine &) = delete;
    MapLine &operator=(const MapLine &) = delete;

    // 0 when a half has more wildcards than can be captured: such a line
    // never translates.
    int Usable() const { return sides[0].Usable() && sides[1].Usable(); }

    MapLine *next = nullptr;
    int type = MapInclude;
    int slot = 0;
    MapSide sides[2];
};

// The distinct literal prefixes of one side's mapping lines.
class MapStringList {
  public:
    MapStringList() = default;
    MapStringList(const MapStringList &) = delete;
    MapStringList &operator=(const MapStringList &) = delete;
    ~MapStringList();

    int Count() const { return entries.Count(); }
    // Entry i's prefix and whether some line continues it past a '/' or
    // with "..."; 0 past the end.
    int Get(int i, StrRef *prefix, int *flag) const;
    void Add(const MapSide *half, int length, int flag);
    void AddFlag(int flag);

  private:
    struct Entry {
        const MapSide *half;
        int length;
        int flag;
    };
    VarArray entries;
};

class MapEngine {
  public:
    MapEngine() = default;
    MapEngine(const MapEngine &) = delete;
    MapEngine &operator=(const MapEngine &other);
    ~MapEngine();

    // Deletes every line and drops the trees; emptyReason and joinError
    // stay.
    void Clear();
    // A new line at the head with the next precedence.
    void Insert(const StrPtr &lhs, const StrPtr &rhs, int type);
    // The same, unless one of the 8 newest lines already says it.
    void InsertNoDup(const StrPtr &lhs, const StrPtr &rhs, int type);
    // A line derived from two corresponding concrete paths: their common
    // ending becomes "..." or "*".
    void InsertGeneral(const StrPtr &lhs, const StrPtr &rhs, int type);
    // Reverses the list; the old tail becomes the highest precedence.
    void Reverse();
    // Appends other's lines (forward: in other's order, else reversed;
    // swapped: with their halves exchanged).
    void Copy(MapEngine *other, int forward = 1, int swapped = 0);
    // A new engine with other's lines whose type differs from type.
    static MapEngine *CopyExcept(MapEngine *other, int type);

    // Makes every path translate by one line each way: exclude lines cut
    // their paths out of the lines below them, and each line is preceded
    // by the exclusion of what the lines above it claim. A result beyond
    // the join limits leaves the map empty with emptyReason TooWild.
    void Disambiguate();

    // line1 of m1 (its half side1) restricted to what each line2 of m2
    // (its half side2) shares with it.
    static MapEngine *Join(MapEngine *m1, int side1, MapEngine *m2, int side2,
                           const ErrorId *reason);
    // m1's other side mapped to m2's other side through the shared paths.
    static MapEngine *Join2(MapEngine *m1, int side1, MapEngine *m2, int side2,
                            const ErrorId *reason);

    int IsMapped(int side, const StrPtr &pattern);
    MapLine *Translate(int side, const StrPtr &from, StrBuf *to);
    MapLine *Lookup(int side, const StrPtr &path);
    int LineTranslate(MapLine *line, int side, const StrPtr &from, StrBuf *to);
    void EnsureTree(int side);
    int ShallowerThan(MapEngine *other, int side);
    void Validate(int side, Error *e);

    int Count() const { return count; }
    MapLine *Get(int n);
    int CountOfType(int type) const;
    int LinePosition(MapLine *line) const { return count - line->slot - 1; }
    int HeadIsLiteral() const;
    uint32_t Hash() const;
    // The caller deletes the list.
    MapStringList *MapStrings(int side);
    void Dump(const char *name, int viewOrder = 0);
    // The lines in one side's order: the cached tree order, or with fresh
    // a new array (deleted by the caller) in the second order.
    MapLineArray *SortedLines(int side, int fresh);
    MapTree *Tree(int side) { return &trees[side]; }

    static int Match(const StrPtr &pattern, const StrPtr &path);
    static int IsSimpleSubtree(const StrPtr &pattern);
    static int HasPercent(const char *text);
    static int HasInnerWildcard(const char *text);
    static void ValidatePair(const StrPtr &lhs, const StrPtr &rhs, Error *e);
    // Appends src lower-cased, Unicode letters by their simple case
    // folding; 1 (and dst unchanged) when src is not valid UTF-8.
    static int FoldCase(const StrPtr &src, StrBuf *dst);
    static void EmitWildcard(const MapChar *a, StrBuf *j, const MapChar *b, int *n);

    const ErrorId *emptyReason = nullptr;
    int joinError = 0;
    int hasMapping = 0;
    int hasOverlay = 0;
    int hasType3 = 0;

  private:
    static MapEngine *JoinCore(MapEngine *result, MapEngine *m1, int side1, MapEngine *m2,
                               int side2, MapJoiner *joiner, const ErrorId *reason);
    static int JoinLimit(MapEngine *m1, MapEngine *m2);
    void Changed();
    void InsertLine(MapLine *line);

    int count = 0;
    MapLine *head = nullptr;
    MapTree trees[2];
    // Lines by list position, made on demand.
    VarArray index;
    int indexed = 0;
};
