#include "client/diff/diffsolver.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "client/diff/difftokens.h"
#include "support/debug.h"

// A box of the comparison, A[x, u) x B[y, v); also a snake or a run.
struct DiffSolver::Box {
    int x, y, u, v;
};

namespace {

// Frontier entries of diagonals that no path of the current length
// reaches inside the box: the forward frontier keeps the largest x, the
// reverse one the smallest, so these never win a comparison.
const int kNoForward = -1;
const int kNoReverse = INT_MAX;

// The smallest limit, used also for files of fewer tokens.
const int kMinLimit = 42;

// The diagonals a path of d steps can reach in a box of n by m tokens:
// at most n steps along A and m along B.
int LowDiagonal(int d, int m) { return d > m ? d - 2 * m : -d; }
int HighDiagonal(int d, int n) { return d > n ? 2 * n - d : d; }

} // namespace

DiffSolver::DiffSolver(DiffTokens *a, DiffTokens *b) : a(a), b(b)
{
    int64_t average = ((int64_t)a->Count() + b->Count()) / 2;
    int64_t budget = average < q9tunable.GetValue(T_DIFF_STHRESH)
                         ? q9tunable.GetValue(T_DIFF_SLIMIT2)
                         : q9tunable.GetValue(T_DIFF_SLIMIT1);
    int64_t l = std::min(average, budget / std::max<int64_t>(average, 1));
    limit = (int)std::max<int64_t>(l, kMinLimit);
    forward.assign(2 * (size_t)limit + 1, 0);
    reverse.assign(2 * (size_t)limit + 1, 0);
    if (a->Count() && b->Count())
        Solve(0, 0, a->Count(), b->Count());
    std::vector<int>().swap(forward);
    std::vector<int>().swap(reverse);
    AddSentinels();
    ExtendRuns();
}

DiffSolver::~DiffSolver()
{
    while (first) {
        DiffRun *next = first->next;
        delete first;
        first = next;
    }
}

int DiffSolver::SameHash(int x, int y) const { return a->Hash(x) == b->Hash(y); }

int DiffSolver::Same(int x, int y) { return SameHash(x, y) && a->Equal(x, b, y); }

// Appends the common runs inside A[x0, x1) x B[y0, y1), in order; both
// ranges are non-empty on entry.
void DiffSolver::Solve(int x0, int y0, int x1, int y1)
{
    while (x0 < x1 && y0 < y1) {
        if (SameHash(x0, y0)) {
            int x = x0, y = y0;
            while (x < x1 && y < y1 && SameHash(x, y))
                ++x, ++y;
            RecordRun(x0, x, y0, y);
            x0 = x;
            y0 = y;
            continue;
        }
        if (SameHash(x1 - 1, y1 - 1)) {
            int x = x1, y = y1;
            while (x > x0 && y > y0 && SameHash(x - 1, y - 1))
                --x, --y;
            if (x > x0 && y > y0)
                Solve(x0, y0, x, y);
            RecordRun(x, x1, y, y1);
            return;
        }
        Box snake;
        if (!MiddleSnake(x0, y0, x1, y1, &snake))
            SplitMiddle(x0, y0, x1, y1, &snake);
        if (snake.x > x0 && snake.y > y0)
            Solve(x0, y0, snake.x, snake.y);
        RecordRun(snake.x, snake.u, snake.y, snake.v);
        x0 = snake.u;
        y0 = snake.v;
    }
}

// The search from both corners for at most `limit` steps; 1 with the
// middle snake when the two frontiers meet.
int DiffSolver::MiddleSnake(int x0, int y0, int x1, int y1, Box *snake)
{
    Box box = {x0, y0, x1, y1};
    int delta = (x1 - x0) - (y1 - y0);
    F(0) = x0;
    R(0) = x1;
    for (int d = 1; d <= limit; ++d) {
        if (Forward(d, box, delta, snake) || Reverse(d, box, delta, snake))
            return 1;
    }
    return 0;
}

// One step of the forward search. F(k) is the largest x reached on the
// diagonal k = (x - x0) - (y - y0). A diagonal is entered by a step along
// B from k + 1 or along A from k - 1 (a tie takes the step along A); a
// step that would leave the box gives way to the other one.
int DiffSolver::Forward(int d, const Box &box, int delta, Box *snake)
{
    int n = box.u - box.x, m = box.v - box.y;
    int kmin = LowDiagonal(d, m), kmax = HighDiagonal(d, n);
    int dd = d - 1, mmin = -HighDiagonal(dd, n), mmax = -LowDiagonal(dd, m);
    for (int k = kmin; k <= kmax; k += 2) {
        int down = kNoForward, right = kNoForward;
        if (k != kmax || k == kmin) {
            int x = F(k + 1);
            if (x != kNoForward && box.y + (x - box.x) - k <= box.v)
                down = x;
        }
        if (k != kmin && F(k - 1) != kNoForward && F(k - 1) < box.u)
            right = F(k - 1) + 1;
        int preferDown = k == kmin || (k != kmax && F(k + 1) > F(k - 1));
        int x = preferDown ? down : right;
        if (x == kNoForward)
            x = preferDown ? right : down;
        if (x == kNoForward) {
            F(k) = kNoForward;
            continue;
        }
        int y = box.y + (x - box.x) - k, u = x, v = y;
        while (u < box.u && v < box.v && SameHash(u, v))
            ++u, ++v;
        int r = k - delta;
        if ((delta & 1) && r >= mmin && r <= mmax && u >= R(r)) {
            *snake = {x, y, u, v};
            return 1;
        }
        F(k) = u;
    }
    return 0;
}

// One step of the reverse search. R(m) is the smallest x reached on the
// diagonal m = (x - x1) - (y - y1) by paths from the far corner; for one
// point m = k - delta.
int DiffSolver::Reverse(int d, const Box &box, int delta, Box *snake)
{
    int n = box.u - box.x, m = box.v - box.y;
    int kmin = LowDiagonal(d, m), kmax = HighDiagonal(d, n);
    int lo = -kmax, hi = -kmin;
    for (int j = lo; j <= hi; j += 2) {
        int up = kNoReverse, left = kNoReverse;
        if (j != lo || j == hi) {
            int x = R(j - 1);
            if (x != kNoReverse && box.v + (x - box.u) - j >= box.y)
                up = x;
        }
        if (j != hi && R(j + 1) != kNoReverse && R(j + 1) > box.x)
            left = R(j + 1) - 1;
        int preferUp = j == hi || (j != lo && R(j - 1) < R(j + 1));
        int x = preferUp ? up : left;
        if (x == kNoReverse)
            x = preferUp ? left : up;
        if (x == kNoReverse) {
            R(j) = kNoReverse;
            continue;
        }
        int y = box.v + (x - box.u) - j, s = x, t = y;
        while (s > box.x && t > box.y && SameHash(s - 1, t - 1))
            --s, --t;
        int k = j + delta;
        if (!(delta & 1) && k >= kmin && k <= kmax && F(k) >= s) {
            *snake = {s, t, x, y};
            return 1;
        }
        R(j) = s;
    }
    return 0;
}

// The search gave up: the run through the middle of the box, which may
// be empty, stands in for the middle snake.
void DiffSolver::SplitMiddle(int x0, int y0, int x1, int y1, Box *run)
{
    int x = x0 + (x1 - x0) / 2, y = y0 + (y1 - y0) / 2;
    int u = x, v = y;
    while (x > x0 && y > y0 && SameHash(x - 1, y - 1))
        --x, --y;
    while (u < x1 && v < y1 && SameHash(u, v))
        ++u, ++v;
    *run = {x, y, u, v};
}

// A run found by hashes is confirmed pair by pair: a pair whose tokens
// differ despite their hashes becomes a change of one token each side.
void DiffSolver::RecordRun(int x, int u, int y, int v)
{
    int s = x, t = y;
    for (int i = x, j = y; i < u; ++i, ++j) {
        if (a->Equal(i, b, j))
            continue;
        Append(s, i, t, j);
        s = i + 1;
        t = j + 1;
    }
    Append(s, u, t, v);
}

// A run that begins where the last one ends joins it.
void DiffSolver::Append(int aStart, int aEnd, int bStart, int bEnd)
{
    if (aStart == aEnd)
        return;
    if (last && last->aEnd == aStart && last->bEnd == bStart) {
        last->aEnd = aEnd;
        last->bEnd = bEnd;
        return;
    }
    DiffRun *run = new DiffRun{nullptr, aStart, aEnd, bStart, bEnd};
    (last ? last->next : first) = run;
    last = run;
}

void DiffSolver::AddSentinels()
{
    int na = a->Count(), nb = b->Count();
    if (!first || first->aStart || first->bStart) {
        first = new DiffRun{first, 0, 0, 0, 0};
        if (!last)
            last = first;
    }
    if (last->aEnd != na || last->bEnd != nb) {
        last->next = new DiffRun{nullptr, na, na, nb, nb};
        last = last->next;
    }
}

// Slides every change as far towards the end as equal tokens allow: a run
// grows by the pairs after it that are equal, and its successor gives up
// the pairs it overlaps.
void DiffSolver::ExtendRuns()
{
    int na = a->Count(), nb = b->Count();
    for (DiffRun *run = first; run && run->next; run = run->next) {
        while (run->next && run->aEnd < na && run->bEnd < nb && Same(run->aEnd, run->bEnd)) {
            ++run->aEnd;
            ++run->bEnd;
            DiffRun *next = run->next;
            if (run->aEnd <= next->aStart && run->bEnd <= next->bStart)
                continue;
            if (next->aStart < next->aEnd) {
                ++next->aStart;
                ++next->bStart;
            }
            if (next->aStart == next->aEnd && next->next) {
                run->next = next->next;
                delete next;
            }
        }
    }
    JoinTouchingRuns();
}

// Runs with no change between them become one.
void DiffSolver::JoinTouchingRuns()
{
    for (DiffRun *run = first; run && run->next;) {
        DiffRun *next = run->next;
        if (run->aEnd != next->aStart || run->bEnd != next->bStart) {
            run = next;
            continue;
        }
        run->aEnd = next->aEnd;
        run->bEnd = next->bEnd;
        run->next = next->next;
        if (last == next)
            last = run;
        delete next;
    }
}
