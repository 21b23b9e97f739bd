// A view of any lines: disambiguating it, translating paths both ways and
// joining it with itself must stay within bounds and within the join
// limits.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/map/viewmap.h"
#include "tests/fuzz/fuzzinput.h"

namespace {

const int kMaxLines = 12;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Lines of "<type digit><lhs> <rhs>", then a blank line, then paths.
    const char *p = (const char *)data, *end = p + size;
    ViewMap view;
    for (int n = 0; p < end && n < kMaxLines; ++n) {
        StrRef line = NextLine(p, end);
        if (!line.Length())
            break;
        int type = line[0] - '0';
        StrRef rest(line.Text() + 1, line.Length() - 1);
        const char *blank = (const char *)memchr(rest.Text(), ' ', rest.Length());
        int split = blank ? (int)(blank - rest.Text()) : rest.Length();
        StrBuf lhs, rhs;
        lhs.Set(rest.Text(), split);
        rhs.Set(blank ? StrRef(blank + 1, rest.Length() - split - 1) : StrRef(lhs));
        view.Insert(lhs, rhs, type);
    }
    StrBuf to;
    for (int n = 0; p < end && n < 16; ++n) {
        StrBuf path(NextLine(p, end));
        view.Translate(path, &to, 0);
        view.Translate(path, &to, 1);
    }
    for (int i = 0; i < view.Count(); ++i) {
        view.GetType(i);
        view.GetLeft(i);
    }
    ViewMap *joined = ViewMap::Join(&view, 0, &view, 1);
    joined->Translate(StrRef("//a/b"), &to, 0);
    delete joined;
    MapEngine *engine = view.Engine();
    engine->Hash();
    MapStringList *strings = engine->MapStrings(0);
    delete strings;
    engine->IsMapped(0, StrRef("//..."));
    return 0;
}
