// Joining two map halves: MapSide::Join enumerates every alignment of two
// patterns that reaches both ends and hands each joined pattern J, with
// the captures of both halves within J, to a Joiner. Disambiguation and
// map composition (support/map/mapengine.h) are made of such joins.
//
// A join is bounded: it gives up and sets tooWild when a joined pattern
// would hold more wildcards than the "map.maxwild" tunable, when its
// choice points would outgrow their stack, or when it has taken more steps
// than a hostile pair of patterns may cost (kMaxSteps). The joins made
// with one Joiner (one disambiguation or composition of maps) also share
// a budget of steps, kMaxSteps and kStepsPerJoin more for each join: a
// map of a few hostile lines cannot make every pair of lines cost the
// most a single join may.
#pragma once

#include <cstdint>

#include "support/map/mapside.h"
#include "support/strbuf.h"

class MapEngine;
class MapLine;

// Receives the joined results; the joined text is the object itself.
class Joiner : public StrBuf {
  public:
    static const int kMaxSteps = 100000;
    static const int kSharedSteps = 1000000;
    static const int kStepsPerJoin = 200;
    // A result costs as many steps: the target compares it with its last
    // lines before it takes it.
    static const int kStepsPerResult = 50;
    static const int kMaxChoices = 128;

    Joiner() = default;
    Joiner(const Joiner &) = delete;
    Joiner &operator=(const Joiner &) = delete;
    virtual ~Joiner();

    // Called once per joined result.
    virtual void Emit() = 0;

    int tooWild = 0;
    // The steps the joins of this Joiner may still take.
    int64_t stepsLeft = kSharedSteps;
    // Set by Emit when its target may take no more lines: the join stops.
    int full = 0;
    MapParams capsA;
    MapParams capsB;
};

// Each result becomes a line of target: line1 restricted to the paths it
// shares with line2, of the type mapFlagGrid gives.
class MapJoiner : public Joiner {
  public:
    void Emit() override;

    MapEngine *target = nullptr;
    MapLine *line1 = nullptr;
    MapLine *line2 = nullptr;
    StrBuf lhs;
    StrBuf rhs;
    // The target takes lines while it holds fewer; 0 for no limit.
    int limit = 0;

  protected:
    void Insert(int type);
};

// Each result maps line1's other half to line2's other half.
class MapJoiner2 : public MapJoiner {
  public:
    void Emit() override;

    int side1 = 0;
    int side2 = 0;
};

// Each result excludes from the target what a line above line1 claims of
// it (line1's halves expanded with the captures of line1's joined half,
// which is the second half of the join).
class MapDisambiguate : public MapJoiner {
  public:
    void Emit() override;
};
