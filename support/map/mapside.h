// One half of a view-map line, compiled: a pattern of literal characters
// and wildcards, with matching (capturing what each wildcard took),
// expansion of a pattern with captures, the order the search trees use,
// coverage and validation. Joining two halves is in support/map/mapjoin.h.
//
// Wildcards: "*" matches a run of characters other than '/', "..." any
// run, "%%" and a digit like "*" under the digit's name. The k-th "*" of
// one half pairs with the k-th "*" of the other half, the k-th "..." with
// the k-th "...", and "%%d" with the "%%d" of the same digit.
#pragma once

#include <cstdint>

#include "support/error.h"
#include "support/strbuf.h"

class Joiner;
class MapLine;

// Kinds of pattern elements.
enum MapCharKind {
    MC_END = 0,
    MC_CHAR = 1,    // a literal other than '/'
    MC_SLASH = 2,   // a literal '/'
    MC_PERCENT = 3, // "%%" and a digit
    MC_STAR = 4,    // "*"
    MC_DOTS = 5,    // "..."
};

struct MapChar {
    char c = 0;       // the character of a literal
    int8_t slot = -1; // the capture slot of a wildcard
    int kind = MC_END;

    int IsWild() const { return kind >= MC_PERCENT; }
};

// What each wildcard of a matched half took: offsets [start, end) into the
// matched text, one entry per slot ("%%d" uses slot d, the n-th "*" slot
// 10 + n, the n-th "..." slot 20 + n).
struct MapParams {
    static const int kSlots = 30;
    struct Range {
        int start = 0;
        int end = 0;
    } vector[kSlots];
};

class MapSide {
  public:
    static const int kMaxStars = 10;
    static const int kMaxDots = 10;

    MapSide() = default;
    MapSide(const MapSide &) = delete;
    MapSide &operator=(const MapSide &) = delete;
    ~MapSide() { delete[] chars; }

    // Compiles pattern (up to a NUL byte, if it holds one).
    void Set(const StrPtr &pattern);
    const StrBuf &Text() const { return text; }

    // Compares path with the leading literals from *pos on, moving *pos
    // past the equal ones: < 0 when path sorts before them (or is
    // shorter), > 0 after, 0 when path starts with all of them.
    int ComparePrefix(const StrPtr &path, int *pos) const;
    // 1 when path matches, with the captures of the first match in which
    // each wildcard, from the left, takes as much as it can. Runs in time
    // proportional to the path's length times the number of wildcards.
    int Match(const StrPtr &path, MapParams *caps) const;
    int Matches(const StrPtr &path) const;
    // out = this half with each wildcard replaced by its capture in source.
    void Expand(const StrPtr &source, StrBuf *out, const MapParams *caps) const;

    // The order of the search trees: by literal text, a wildcard or the
    // end sorting before any literal.
    int Compare(const MapSide &other) const;
    // Leading literals, up to fixedLen, equal in both under the order's
    // character comparison.
    int CommonPrefix(const MapSide &other) const;
    // 0 when one literal prefix starts the other, else the sign of
    // other - this at the first difference.
    int PrefixOrder(const MapSide &other) const;
    // 1 when the trailing literal runs cannot both end one path.
    int TailConflict(const MapSide &other) const;
    // 1 when every path that other matches is matched by this half.
    int Covers(const MapSide &other) const;

    // Checks the wildcards; used is a table of kSlots slots already seen.
    void Validate(char *used, Error *e) const;
    static void ValidatePair(const MapSide *a, const MapSide *b, Error *e);

    int SlashOrDotsAhead(int i) const;
    int IsTrailingDots() const;

    // Every pattern that describes the paths both halves match, handed to
    // j with the captures of each half (support/map/mapjoin.cpp).
    void Join(const MapSide &other, Joiner *j) const;

    // 0 for a half with more wildcards than the capture table has slots
    // for: it never matches and never joins.
    int Usable() const { return !overflow; }
    int ElementCount() const { return (int)(end - chars); }

    StrBuf text;
    MapChar *chars = nullptr;
    MapChar *tailStart = nullptr;
    MapChar *end = nullptr;
    int fixedLen = 0;
    int hasWild = 0;
    int wildCount = 0;
    int overflow = 0;

    // Search-tree links when the half belongs to a map line.
    MapLine *treeLeft = nullptr;
    MapLine *treeCenter = nullptr;
    MapLine *treeRight = nullptr;
    int maxSlot = 0;
    int parentPrefix = 0;
};
