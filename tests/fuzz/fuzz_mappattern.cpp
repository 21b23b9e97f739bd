// Map patterns come from the server's views and from the browser: any
// two halves and any path must compile, match, expand, compare and join
// within bounds, and a joined result must describe one pattern from both
// halves when neither uses a "%%" digit twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/map/mapengine.h"
#include "support/map/mapjoin.h"
#include "tests/fuzz/fuzzinput.h"

namespace {

class CheckJoiner : public Joiner {
  public:
    CheckJoiner(const MapSide &a, const MapSide &b, int strict) : A(a), B(b), strict(strict) {}
    void Emit() override
    {
        StrBuf fromA, fromB;
        A.Expand(*this, &fromA, &capsA);
        B.Expand(*this, &fromB, &capsB);
        if (strict && !(fromA == fromB))
            abort();
        if (++emitted > 100000)
            full = 1;
    }
    const MapSide &A;
    const MapSide &B;
    int strict;
    int emitted = 0;
};

int SharesADigit(const StrPtr &t)
{
    int seen[10] = {};
    for (int i = 0; i + 2 < t.Length(); ++i)
        if (t[i] == '%' && t[i + 1] == '%' && t[i + 2] >= '0' && t[i + 2] <= '9' &&
            seen[t[i + 2] - '0']++)
            return 1;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *p = (const char *)data, *end = p + size;
    StrBuf left(NextLine(p, end)), right(NextLine(p, end)), path(NextLine(p, end));
    MapSide a, b;
    a.Set(left);
    b.Set(right);

    MapParams caps;
    StrBuf out;
    int pos = 0;
    if (a.ComparePrefix(path, &pos) == 0 && a.Match(path, &caps))
        b.Expand(path, &out, &caps);
    a.Compare(b);
    a.CommonPrefix(b);
    a.PrefixOrder(b);
    a.TailConflict(b);
    a.Covers(b);
    Error e;
    MapSide::ValidatePair(&a, &b, &e);
    MapEngine::HasInnerWildcard(left.Text());
    MapEngine::IsSimpleSubtree(left);
    StrBuf folded;
    MapEngine::FoldCase(path, &folded);

    CheckJoiner j(a, b, !SharesADigit(a.Text()) && !SharesADigit(b.Text()));
    a.Join(b, &j);
    return 0;
}
