// The search tree of one side of a map: the lines sorted by that side's
// half, arranged so that a translation compares the path only with lines
// whose literal prefixes fit it, and skips subtrees whose best precedence
// cannot beat the match found so far. MapPairArray uses a tree to find the
// line pairs worth joining.
//
// A node's left subtree holds lines that sort before it, its center the
// lines whose literal prefix starts with the node's, its right subtree
// the lines after those. Trees are built and searched without recursion,
// so a map of any shape cannot exhaust the stack.
#pragma once

#include "support/map/mapside.h"
#include "support/vararray.h"

class MapLine;

// Lines in the order of one side (not owned).
class MapLineArray : public VVarArray {
  public:
    // The tree order: by MapSide::Compare, equal halves with the higher
    // precedence first.
    static const int kTreeOrder = 0;
    // The second order of MapEngine::SortedLines with fresh set.
    static const int kFreshOrder = 1;

    MapLineArray(int side, int order) : side(side), order(order) {}
    int Compare(const void *a, const void *b) const override;
    void Destroy(void *) const override {}
    MapLine *Line(int i) const { return (MapLine *)Get(i); }

    int side;
    int order;
};

class MapTree {
  public:
    MapTree() = default;
    MapTree(const MapTree &) = delete;
    MapTree &operator=(const MapTree &) = delete;
    ~MapTree() { Clear(); }

    // Forgets the tree and the sorted lines.
    void Clear();
    // Builds the tree of side over the lines (sorted in the tree order);
    // takes ownership of the array.
    void Build(MapLineArray *lines, int side);
    int Built() const { return sorted != nullptr; }

    // The matching line of highest precedence, or null; the captures of
    // its half are left in caps. An exclude line as the best match gives
    // null.
    MapLine *Search(const StrPtr &path, MapParams *caps) const;
    void Dump() const;

    MapLine *Root() const { return root; }
    int Depth() const { return depth; }
    MapLineArray *Sorted() const { return sorted; }

  private:
    MapLine *root = nullptr;
    int depth = 0;
    int side = 0;
    MapLineArray *sorted = nullptr;
};

// Candidate pairs for joining line1 (its half side1) with the lines of a
// tree (their halves side2).
class MapPairArray : public VVarArray {
  public:
    struct Pair {
        MapLine *line1;
        MapLine *line2;
        MapSide *side1;
        MapSide *side2;
    };

    MapPairArray(int side1, int side2) : side1(side1), side2(side2) {}
    MapPairArray(const MapPairArray &) = delete;
    MapPairArray &operator=(const MapPairArray &) = delete;
    ~MapPairArray() override;

    // Line1 before line2 by precedence, higher first.
    int Compare(const void *a, const void *b) const override;
    // The joining loop deletes each pair after use.
    void Destroy(void *) const override {}
    Pair *At(int i) const { return (Pair *)Get(i); }

    // Appends the pairs of line1 with every node of the tree under node
    // whose literal prefix fits line1's and whose trailing literals do not
    // conflict with it.
    void Collect(MapLine *line1, MapLine *node);

    int side1;
    int side2;
};
