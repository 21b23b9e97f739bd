// DiffSolver: what two token sequences A and B have in common, as an
// ordered list of common runs. Between two consecutive runs lies a change:
// the tokens of A between them are deleted, those of B inserted.
//
// The search is the linear-space form of the O(ND) difference algorithm:
// common prefixes and suffixes are taken off, then a search from both
// corners of the box finds the middle snake and the part before it is
// solved recursively. Tokens are compared by hash; a run is confirmed
// with the tokeniser's Equal when it is recorded. The search of one box
// gives up after `limit` steps and splits the box in its middle instead,
// which bounds the time for very different files at the price of a
// longer list of changes.
#pragma once

#include <vector>

class DiffTokens;

// A common run: A[aStart, aEnd) equals B[bStart, bEnd), token by token.
// An empty run marks the beginning or the end of the list.
struct DiffRun {
    DiffRun *next;
    int aStart, aEnd;
    int bStart, bEnd;
};

class DiffSolver {
  public:
    // Performs the whole analysis. After it the list starts at A 0 and B
    // 0, ends at the ends of both sequences, and two consecutive runs
    // always have a change between them.
    DiffSolver(DiffTokens *a, DiffTokens *b);
    ~DiffSolver();
    DiffSolver(const DiffSolver &) = delete;
    DiffSolver &operator=(const DiffSolver &) = delete;

    const DiffRun *FirstRun() const { return first; }
    // The search limit of this analysis.
    int Limit() const { return limit; }

  private:
    struct Box;

    void Solve(int x0, int y0, int x1, int y1);
    int MiddleSnake(int x0, int y0, int x1, int y1, Box *snake);
    int Forward(int d, const Box &box, int delta, Box *snake);
    int Reverse(int d, const Box &box, int delta, Box *snake);
    void SplitMiddle(int x0, int y0, int x1, int y1, Box *run);
    void RecordRun(int x, int u, int y, int v);
    void Append(int aStart, int aEnd, int bStart, int bEnd);
    void AddSentinels();
    void ExtendRuns();
    void JoinTouchingRuns();
    int SameHash(int x, int y) const;
    int Same(int x, int y);
    int &F(int k) { return forward[k + limit]; }
    int &R(int m) { return reverse[m + limit]; }

    int limit = 42;
    DiffTokens *a;
    DiffTokens *b;
    DiffRun *first = nullptr;
    DiffRun *last = nullptr;
    std::vector<int> forward;
    std::vector<int> reverse;
};
