/*
 * Puts an ordered view on top of a MapEngine. Insert only marks the table as changed; the reads
 * and Join go through Ready, which disambiguates once before the table is used.
 */
#include "support/map/viewmap.h"

void ViewMap::Clear()
{
    table->Clear();
    needsDisambiguate = 0;
}

void ViewMap::Insert(const StrPtr &lhs, const StrPtr &rhs, int type)
{
    if (type != MapExclude && type != MapOverlay)
        type = MapInclude;
    table->Insert(lhs, rhs, type);
    needsDisambiguate = 1;
}

void ViewMap::Ready()
{
    if (!needsDisambiguate)
        return;
    table->Disambiguate();
    needsDisambiguate = 0;
}

int ViewMap::Count()
{
    Ready();
    return table->Count();
}

MapLine *ViewMap::Line(int i)
{
    Ready();
    return table->Get(table->Count() - 1 - i);
}

int ViewMap::GetType(int i)
{
    MapLine *line = Line(i);
    if (!line)
        return MapInclude;
    return line->type == MapType3 ? MapInclude : line->type;
}

MapSide *ViewMap::GetLeft(int i)
{
    MapLine *line = Line(i);
    return line ? &line->sides[0] : nullptr;
}

MapSide *ViewMap::GetRight(int i)
{
    MapLine *line = Line(i);
    return line ? &line->sides[1] : nullptr;
}

int ViewMap::Translate(const StrPtr &from, StrBuf *to, int dir)
{
    Ready();
    return table->Translate(dir == MapRightLeft ? 1 : 0, from, to) != nullptr;
}

ViewMap *ViewMap::Join(ViewMap *m1, int dir1, ViewMap *m2, int dir2)
{
    m1->Ready();
    m2->Ready();
    // The tables meet on m1's target side and m2's source side. The result starts unmarked, so
    // Ready leaves it alone until an Insert.
    return new ViewMap(MapEngine::Join2(m1->table, dir1 != MapRightLeft ? 1 : 0, m2->table,
                                        dir2 == MapRightLeft ? 1 : 0, nullptr));
}
