#include "support/map/mapjoin.h"

#include "support/debug.h"
#include "support/map/mapengine.h"

namespace {

enum JoinAction {
    J_MATCH,
    J_LHS_WILD,
    J_LHS_NEXT,
    J_RHS_WILD,
    J_RHS_NEXT,
    J_BOTH_STAR,
    J_LHS_STAR,
    J_RHS_STAR,
    J_MISS,
    J_OK,
};

const char *const kActionNames[] = {"MATCH",     "LHS-WILD", "LHS-NEXT", "RHS-WILD", "RHS-NEXT",
                                    "BOTH-STAR", "LHS-STAR", "RHS-STAR", "MISS",     "OK"};

// [state][kind at a][kind at b]; kinds END, CHAR, SLASH, PERCENT, STAR,
// DOTS. State 0 walks both halves; state 1 extends A's wildcard at a over
// B; state 2 extends B's wildcard at b over A.
const unsigned char kActions[3][6][6] = {
    {
        {J_OK, J_MISS, J_MISS, J_RHS_WILD, J_RHS_WILD, J_RHS_WILD},
        {J_MISS, J_MATCH, J_MISS, J_RHS_WILD, J_RHS_WILD, J_RHS_WILD},
        {J_MISS, J_MISS, J_MATCH, J_RHS_WILD, J_RHS_WILD, J_RHS_WILD},
        {J_LHS_WILD, J_LHS_WILD, J_LHS_WILD, J_BOTH_STAR, J_BOTH_STAR, J_BOTH_STAR},
        {J_LHS_WILD, J_LHS_WILD, J_LHS_WILD, J_BOTH_STAR, J_BOTH_STAR, J_BOTH_STAR},
        {J_LHS_WILD, J_LHS_WILD, J_LHS_WILD, J_BOTH_STAR, J_BOTH_STAR, J_BOTH_STAR},
    },
    {
        {J_OK, J_MISS, J_MISS, J_MISS, J_MISS, J_MISS},
        {J_MISS, J_MATCH, J_MISS, J_RHS_NEXT, J_RHS_NEXT, J_RHS_NEXT},
        {J_MISS, J_MISS, J_MATCH, J_MISS, J_MISS, J_RHS_NEXT},
        {J_MISS, J_LHS_NEXT, J_MISS, J_LHS_STAR, J_LHS_STAR, J_LHS_STAR},
        {J_MISS, J_LHS_NEXT, J_MISS, J_LHS_STAR, J_LHS_STAR, J_LHS_STAR},
        {J_MISS, J_LHS_NEXT, J_LHS_NEXT, J_LHS_STAR, J_LHS_STAR, J_LHS_STAR},
    },
    {
        {J_OK, J_MISS, J_MISS, J_MISS, J_MISS, J_MISS},
        {J_MISS, J_MATCH, J_MISS, J_RHS_NEXT, J_RHS_NEXT, J_RHS_NEXT},
        {J_MISS, J_MISS, J_MATCH, J_MISS, J_MISS, J_RHS_NEXT},
        {J_MISS, J_LHS_NEXT, J_MISS, J_RHS_STAR, J_RHS_STAR, J_RHS_STAR},
        {J_MISS, J_LHS_NEXT, J_MISS, J_RHS_STAR, J_RHS_STAR, J_RHS_STAR},
        {J_MISS, J_LHS_NEXT, J_LHS_NEXT, J_RHS_STAR, J_RHS_STAR, J_RHS_STAR},
    },
};

// A place to come back to: the positions, the capture one wildcard is
// extending (side 0 is A, 1 is B), the state to resume in and the count
// of wildcards written to J so far. A choice made where two wildcards
// met also keeps the other wildcard's capture: the branch tried first
// extends that capture, and this one must find it as it was.
struct Choice {
    int a, b;
    int side;
    int slot;
    int start, end;
    int state;
    int n;
    int otherSlot = -1;
    int otherStart = 0, otherEnd = 0;
};

int LiteralEqual(char a, char b) { return a == b || StrPtr::CaseEqualChar(a, b); }

// The text offset of element i of a half.
int TextOffset(const MapSide &h, int i)
{
    int off = 0;
    for (int k = 0; k < i; ++k)
        off += h.chars[k].kind == MC_PERCENT || h.chars[k].kind == MC_DOTS ? 3 : 1;
    return off;
}

void TraceStep(const MapSide &A, int a, const MapSide &B, int b, int state, int depth, int action)
{
    int ta = TextOffset(A, a), tb = TextOffset(B, b);
    q9debug.Printf("%.*s%c%s %.*s%c%s %d %s\n", ta, A.text.Text(), state == 1 ? '=' : '-',
                   A.text.Text() + ta, tb, B.text.Text(), state == 2 ? '=' : '-',
                   B.text.Text() + tb, depth, kActionNames[action]);
}

// The walk of one join over halves A and B.
class JoinWalk {
  public:
    // Starts after the first `from` elements, the shared literal prefix.
    JoinWalk(const MapSide &a, const MapSide &b, Joiner *j, int from)
        : A(a), B(b), J(j), a(from), b(from)
    {
    }
    void Run();

  private:
    int Push(const Choice &c)
    {
        if (depth >= Joiner::kMaxChoices) {
            J->tooWild = 1;
            return 0;
        }
        stack[depth++] = c;
        return 1;
    }
    int Action(int st) const
    {
        const MapChar &x = A.chars[a], &y = B.chars[b];
        int act = kActions[st][x.kind][y.kind];
        if (act == J_MATCH && !LiteralEqual(x.c, y.c))
            act = J_MISS;
        return act;
    }
    MapParams::Range &Cap(int side, int slot) { return (side ? J->capsB : J->capsA).vector[slot]; }
    int Pop();
    int Next(int side);
    int Star(int side);
    void AppendWildcard();

    const MapSide &A;
    const MapSide &B;
    Joiner *J;
    int a, b;
    int state = 0, n = 0;
    Choice cur = {};
    Choice stack[Joiner::kMaxChoices];
    int depth = 0;
};

// Resumes the newest choice point; 0 when there is none.
int JoinWalk::Pop()
{
    if (!depth)
        return 0;
    cur = stack[--depth];
    a = cur.a;
    b = cur.b;
    state = cur.state;
    n = cur.n;
    J->TruncateTo(cur.end);
    Cap(cur.side, cur.slot) = {cur.start, cur.end};
    if (cur.otherSlot >= 0)
        Cap(1 - cur.side, cur.otherSlot) = {cur.otherStart, cur.otherEnd};
    return 1;
}

// The current wildcard (of A for side 0, of B for side 1) takes one more
// byte of the other half.
int JoinWalk::Next(int side)
{
    if (side == 0)
        J->Extend(B.chars[b++].c);
    else
        J->Extend(A.chars[a++].c);
    cur.end = J->Length();
    cur.a = a; // for A's wildcard, still on it
    cur.b = b; // for B's wildcard, still on it
    Cap(cur.side, cur.slot).end = J->Length();
    int stay = side == 0 ? J_LHS_STAR : J_RHS_STAR;
    if (Action(cur.state) == stay)
        return 1; // the wildcard meets a wildcard next: no choice to keep
    if (!Push(cur))
        return 0;
    if (side == 0)
        ++a;
    else
        ++b;
    state = 0;
    return 1;
}

void JoinWalk::AppendWildcard() { MapEngine::EmitWildcard(&A.chars[a], J, &B.chars[b], &n); }

// The current wildcard (A's for side 0) meets the other half's wildcard.
int JoinWalk::Star(int side)
{
    int start = J->Length();
    AppendWildcard();
    int endAt = J->Length();
    const MapChar &theirs = side == 0 ? B.chars[b] : A.chars[a];
    Cap(cur.side, cur.slot).end = endAt;
    Cap(1 - side, theirs.slot) = {start, endAt};

    Choice resumed = cur;
    resumed.end = endAt;
    resumed.n = n;
    resumed.otherSlot = theirs.slot;
    resumed.otherStart = start;
    resumed.otherEnd = endAt;
    Choice fresh = {a, b, 1 - side, theirs.slot, start, endAt, side == 0 ? 2 : 1, n, -1, 0, 0};
    fresh.otherSlot = cur.slot;
    fresh.otherStart = cur.start;
    fresh.otherEnd = endAt;
    if (side == 0) {
        resumed.b = b + 1; // A's wildcard goes on over B's elements
        fresh.a = a + 1;   // B's wildcard goes on over A's elements
        if (!Push(resumed) || !Push(fresh))
            return 0;
    } else {
        resumed.a = a + 1;
        fresh.b = b + 1;
        if (!Push(resumed) || !Push(fresh))
            return 0;
    }
    ++a;
    ++b;
    state = 0;
    return 1;
}

void JoinWalk::Run()
{
    int limitWild = q9tunable.GetValue(T_MAP_MAXWILD);
    for (int steps = 0;; ++steps) {
        if (J->full || J->tooWild)
            return;
        if (steps >= Joiner::kMaxSteps || --J->stepsLeft < 0) {
            J->tooWild = 1;
            return;
        }
        int act = Action(state);
        Q9DEBUG(DT_MAP, 4)
        TraceStep(A, a, B, b, state, depth, act);
        switch (act) {
        case J_MATCH:
            ++a;
            ++b;
            state = 0;
            break;
        case J_LHS_WILD:
        case J_RHS_WILD: {
            int side = act == J_RHS_WILD;
            int slot = side ? B.chars[b].slot : A.chars[a].slot;
            int at = J->Length();
            Cap(side, slot) = {at, at};
            if (!Push({a, b, side, slot, at, at, side ? 2 : 1, n, -1, 0, 0}))
                return;
            if (side)
                ++b;
            else
                ++a;
            state = 0;
            break;
        }
        case J_LHS_NEXT:
        case J_RHS_NEXT:
            if (!Next(act == J_RHS_NEXT))
                return;
            break;
        case J_BOTH_STAR: {
            int at = J->Length();
            cur = {a, b, 0, A.chars[a].slot, at, at, 1, n, -1, 0, 0};
            Cap(0, cur.slot) = {at, at};
            if (!Star(0))
                return;
            break;
        }
        case J_LHS_STAR:
        case J_RHS_STAR:
            if (!Star(act == J_RHS_STAR))
                return;
            break;
        case J_OK:
            if (n > limitWild) {
                J->tooWild = 1;
                return;
            }
            J->Emit();
            J->stepsLeft -= Joiner::kStepsPerResult;
            if (!Pop())
                return;
            break;
        default: // J_MISS
            if (!Pop())
                return;
            break;
        }
    }
}

} // namespace

Joiner::~Joiner() = default;

void MapSide::Join(const MapSide &other, Joiner *j) const
{
    j->Clear();
    j->Terminate();
    j->stepsLeft += Joiner::kStepsPerJoin;
    if (overflow || other.overflow)
        return;
    int m = fixedLen < other.fixedLen ? fixedLen : other.fixedLen;
    for (int i = m - 1; i >= 0; --i)
        if (!LiteralEqual(chars[i].c, other.chars[i].c))
            return;
    JoinWalk walk(*this, other, j, m);
    walk.Run();
}

void MapJoiner::Insert(int type)
{
    target->InsertNoDup(lhs, rhs, type);
    if (limit && target->Count() >= limit)
        full = 1;
}

void MapJoiner::Emit()
{
    line1->sides[0].Expand(*this, &lhs, &capsA);
    line1->sides[1].Expand(*this, &rhs, &capsA);
    Insert(mapFlagGrid[line1->type & 3][line2->type & 3]);
}

void MapJoiner2::Emit()
{
    line1->sides[1 - side1].Expand(*this, &lhs, &capsA);
    line2->sides[1 - side2].Expand(*this, &rhs, &capsB);
    Insert(mapFlagGrid[line1->type & 3][line2->type & 3]);
}

void MapDisambiguate::Emit()
{
    line1->sides[0].Expand(*this, &lhs, &capsB);
    line1->sides[1].Expand(*this, &rhs, &capsB);
    Insert(MapExclude);
}
