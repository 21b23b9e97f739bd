/*
 * Builds a three-way search tree over the lines of one side and uses it to find the line that
 * translates a path, or the lines that could pair with a given line. Build links the nodes through
 * fields inside the lines themselves and notes at each the prefix shared with its parent and the
 * highest slot in its subtree; Search uses both to skip work, while Collect walks the same links
 * but may branch. The array given to Build must already be sorted by MapLineArray::Compare in tree
 * order, because Build only splits ranges.
 */
#include "support/map/maptree.h"

#include <initializer_list>

#include "support/debug.h"
#include "support/map/mapengine.h"

namespace {

// -1, 0 or 1 as a comes before, with or after b by precedence, lower first.
int LowerFirst(const MapLine *a, const MapLine *b)
{
    return (a->slot > b->slot) - (a->slot < b->slot);
}

// The start of a text after a leading component that starts with '%' or
// a digit.
int SkipNumberedLead(const StrPtr &t)
{
    if (t.IsEmpty() || !(t[0] == '%' || (t[0] >= '0' && t[0] <= '9')))
        return 0;
    // The slash stays in the compared part: "%%1/src" gives 3, leaving "/src". A numbered lead
    // without a slash skips the whole text, so FreshCompare falls back to the slots.
    const char *slash = (const char *)memchr(t.Text(), '/', t.Length());
    return slash ? (int)(slash - t.Text()) : t.Length();
}

int FreshCompare(const MapLine *la, const MapLine *lb, int side)
{
    const StrPtr &ta = la->sides[side].text, &tb = lb->sides[side].text;
    const char *a = ta.Text() + SkipNumberedLead(ta), *aEnd = ta.End();
    const char *b = tb.Text() + SkipNumberedLead(tb), *bEnd = tb.End();
    while (a < aEnd && b < bEnd && *a == *b) {
        ++a;
        ++b;
    }
    // With one remainder used up there is no character left to decide, so the slots do. Returning
    // here also keeps the reads of *a and *b below inside their texts.
    if (a == aEnd || b == bEnd)
        return LowerFirst(la, lb);
    int aDots = aEnd - a == 3 && !memcmp(a, "...", 3);
    int bDots = bEnd - b == 3 && !memcmp(b, "...", 3);
    if (aDots != bDots)
        return aDots ? -1 : 1;
    if ((*a == '*') != (*b == '*'))
        return *a == '*' ? -1 : 1;
    // With the wildcards settled, a slash goes first on side 1 and last on side 0.
    if ((*a == '/') != (*b == '/'))
        return (*a == '/') == (side == 1) ? -1 : 1;
    if ((*a == '.') != (*b == '.'))
        return *a == '.' ? 1 : -1;
    return (unsigned char)*a - (unsigned char)*b;
}

char TypeChar(int type) { return " -+$"[type & 3]; }

} // namespace

int MapLineArray::Compare(const void *a, const void *b) const
{
    const MapLine *la = (const MapLine *)a, *lb = (const MapLine *)b;
    if (order == kFreshOrder)
        return FreshCompare(la, lb, side);
    int r = la->sides[side].Compare(lb->sides[side]);
    // The swapped arguments put the higher slot first: of equal halves at slots 3 and 7, the one
    // at 7 leads.
    return r ? r : LowerFirst(lb, la);
}

void MapTree::Clear()
{
    delete sorted;
    sorted = nullptr;
    root = nullptr;
    depth = 0;
}

void MapTree::Build(MapLineArray *lines, int s)
{
    // The new array must not be the one already held, since this call deletes it.
    Clear();
    sorted = lines;
    side = s;
    int n = lines->Count();

    // Each task builds the subtree of lines first .. last into *link.
    struct Task {
        int first, last;
        MapLine *parent;
        MapLine **link;
        int level;
    };
    VarArray order; // the nodes in the order they were made
    // Making a node takes one task and adds three, so at most 1 + 2n are pending: 9 of 15 places
    // for four lines.
    Task *tasks = new Task[3 * (n + 1)];
    int pending = 0;
    tasks[pending++] = {0, n - 1, nullptr, &root, 1};
    while (pending) {
        Task t = tasks[--pending];
        if (t.first > t.last) {
            *t.link = nullptr;
            continue;
        }
        auto half = [&](int i) -> MapSide & { return lines->Line(i)->sides[side]; };
        int q, runEnd;
        // In sorted order, a prefix common to the first and last line is common to all between
        // them, so the rest can go to the center.
        if (half(t.first).CommonPrefix(half(t.last)) == half(t.first).fixedLen) {
            q = t.first;
            runEnd = t.last;
        } else {
            int m = t.first + (t.last - t.first) / 2;
            q = t.first;
            // Taking the earliest line whose prefix begins the middle one's keeps shorter fitting
            // prefixes out of the left subtree, which Search does not visit once this node fits.
            // Prefixes "a/", "b/", "b/x", "c/" have "b/" in the middle: "a/" goes left, "b/x"
            // center, "c/" right.
            while (q < m && half(q).CommonPrefix(half(m)) != half(q).fixedLen)
                ++q;
            runEnd = q;
            while (runEnd < t.last && half(q).CommonPrefix(half(runEnd + 1)) == half(q).fixedLen)
                ++runEnd;
        }
        MapLine *node = lines->Line(q);
        MapSide &h = node->sides[side];
        *t.link = node;
        h.parentPrefix = t.parent ? h.CommonPrefix(t.parent->sides[side]) : 0;
        if (t.level > depth)
            depth = t.level;
        order.Put(node);
        tasks[pending++] = {t.first, q - 1, node, &h.treeLeft, t.level + 1};
        tasks[pending++] = {runEnd + 1, t.last, node, &h.treeRight, t.level + 1};
        tasks[pending++] = {q + 1, runEnd, node, &h.treeCenter, t.level + 1};
    }
    delete[] tasks;

    // Children were made after their parents: going backwards, each
    // node's subtree maximum is known when its parent needs it.
    for (int i = order.Count() - 1; i >= 0; --i) {
        MapLine *node = (MapLine *)order.Get(i);
        MapSide &h = node->sides[side];
        h.maxSlot = node->slot;
        for (MapLine *child : {h.treeLeft, h.treeCenter, h.treeRight})
            if (child && child->sides[side].maxSlot > h.maxSlot)
                h.maxSlot = child->sides[side].maxSlot;
    }
}

MapLine *MapTree::Search(const StrPtr &path, MapParams *caps) const
{
    MapLine *best = nullptr;
    int bestSlot = -1;
    int known = 0;
    MapParams found;
    for (MapLine *node = root; node;) {
        const MapSide &h = node->sides[side];
        if (h.maxSlot < bestSlot)
            break;
        // This node shares only parentPrefix literal characters with the one above, so a longer
        // match there proves nothing here.
        if (known > h.parentPrefix)
            known = h.parentPrefix;
        int c = known >= h.fixedLen ? 0 : h.ComparePrefix(path, &known);
        if (c == 0 && node->slot > bestSlot && node->Usable() && h.Match(path, &found)) {
            best = node;
            bestSlot = node->slot;
            if (caps)
                *caps = found;
        }
        node = c < 0 ? h.treeLeft : c > 0 ? h.treeRight : h.treeCenter;
    }
    // Excludes compete like other lines and are dropped only at the end: if an include at slot 2
    // and an exclude at slot 5 both match, the result is null, not the include.
    return best && best->type == MapExclude ? nullptr : best;
}

void MapTree::Dump() const
{
    q9debug.Printf("MapTree\n");
    // In order: the left subtree, the node, its center, its right subtree.
    struct Frame {
        MapLine *node;
        int level;
        const char *label;
        int stage;
    };
    VarArray frames;
    auto push = [&](MapLine *node, int level, const char *label) {
        if (node)
            frames.Put(new Frame{node, level, label, 0});
    };
    push(root, 0, "");
    while (frames.Count()) {
        Frame *f = (Frame *)frames.Get(frames.Count() - 1);
        const MapSide &h = f->node->sides[side];
        if (f->stage++ == 0) {
            push(h.treeLeft, f->level + 1, "<<<");
            continue;
        }
        frames.SetCount(frames.Count() - 1);
        static const char tabs[] = "\t\t\t\t\t\t\t\t";
        int t = f->level > 8 ? 8 : f->level;
        q9debug.Printf("%s%s %c%s\n", tabs + 8 - t, f->label, TypeChar(f->node->type),
                       h.text.Text());
        MapLine *center = h.treeCenter, *right = h.treeRight;
        int level = f->level;
        delete f;
        // The last frame pushed is handled first, so the center goes on after the right subtree.
        push(right, level + 1, ">>>");
        push(center, level + 1, "===");
    }
}

MapPairArray::~MapPairArray()
{
    for (int i = 0; i < Count(); ++i)
        delete At(i);
}

int MapPairArray::Compare(const void *a, const void *b) const
{
    const Pair *x = (const Pair *)a, *y = (const Pair *)b;
    if (x->line1->slot != y->line1->slot)
        return LowerFirst(y->line1, x->line1);
    return LowerFirst(y->line2, x->line2);
}

void MapPairArray::Collect(MapLine *line1, MapLine *node)
{
    MapSide *half1 = &line1->sides[side1];
    VarArray pending;
    if (node)
        pending.Put(node);
    while (pending.Count()) {
        MapLine *n = (MapLine *)pending.Get(pending.Count() - 1);
        pending.SetCount(pending.Count() - 1);
        MapSide *h = &n->sides[side2];
        // Zero means the two prefixes fit each other, so lines on all three sides may still fit;
        // otherwise only one side can.
        int r = h->PrefixOrder(*half1);
        Q9DEBUG(DT_MAP, 3)
        q9debug.Printf("cmp %d %s %s\n", r, h->text.Text(), half1->text.Text());
        if (r == 0 && !h->TailConflict(*half1))
            Put(new Pair{line1, n, half1, h});
        if (r >= 0 && h->treeRight)
            pending.Put(h->treeRight);
        if (r == 0 && h->treeCenter)
            pending.Put(h->treeCenter);
        if (r <= 0 && h->treeLeft)
            pending.Put(h->treeLeft);
    }
}
