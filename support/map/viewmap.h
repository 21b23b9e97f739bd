// A view mapping: an ordered list of lines relating left paths to right
// paths, later lines taking precedence. Lines are collected with Insert;
// the first read afterwards disambiguates the map once, so that each path
// translates by one line in each direction.
#pragma once

#include "support/map/mapengine.h"

class ViewMap {
  public:
    ViewMap() : table(new MapEngine) {}
    // Takes ownership of t.
    explicit ViewMap(MapEngine *t) : table(t) {}
    ViewMap(const ViewMap &) = delete;
    ViewMap &operator=(const ViewMap &) = delete;
    ~ViewMap() { delete table; }

    void Clear();
    // type 1 inserts an exclude line, 2 an overlay line, anything else an
    // include line.
    void Insert(const StrPtr &lhs, const StrPtr &rhs, int type = MapInclude);
    void Insert(const StrPtr &path, int type = MapInclude) { Insert(path, path, type); }

    int Count();
    // The i-th line from the lowest precedence (the first line of the
    // view); type 3 reads as an include line.
    int GetType(int i);
    MapSide *GetLeft(int i);
    MapSide *GetRight(int i);

    // 1 when a line translated from (dir MapLeftRight or MapRightLeft).
    int Translate(const StrPtr &from, StrBuf *to, int dir = MapLeftRight);
    // With both directions MapLeftRight: m1's left side mapped to m2's
    // right side through m1's right and m2's left. The caller owns it.
    static ViewMap *Join(ViewMap *m1, int dir1, ViewMap *m2, int dir2);

    MapEngine *Engine() { return table; }

  private:
    void Ready();
    MapLine *Line(int i);

    MapEngine *table;
    int needsDisambiguate = 0;
};
