// The permalink is cut out of the request URL as the browser sent it: the
// state block found, rewritten or dropped by action code, arguments taken
// out. Any bytes must come through without a read or write out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "support/strbuf.h"
#include "web/framework/q9wview.h"

namespace {

// The action codes with rules of their own, and one without.
const int kActions[] = {19, 22, 64, 65, 66, 67, 68, 83, 111, 126, 127, 185, 190, 205, 207, 208, 43};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    int ac = kActions[data[0] % (sizeof kActions / sizeof kActions[0])];
    q9wView::PermalinkState state;
    state.hasCdf = data[1] & 1;
    state.hasRevSpec = data[1] & 2;
    state.viewerMode = (data[1] & 4) ? 1 : 0;
    StrBuf url;
    url.Set((const char *)data + 2, (int)(size - 2));
    q9wView::CanonicalUrl(ac, state, url);
    if (url.Length() < 0 || url.Text()[url.Length()] != '\0')
        abort();
    return 0;
}
