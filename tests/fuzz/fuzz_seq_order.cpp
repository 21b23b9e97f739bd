// Spec definitions come from the server. Ordering an editable form's
// fields by their "seq" values must take any definition without a fault
// and keep every field the definition decodes to: the order changes,
// nothing is dropped or added.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "support/spec.h"
#include "web/framework/q9wpane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 20000)
        return 0;
    StrBuf definition(StrRef((const char *)data, (int)size));
    Error e;
    Spec *decoded = new Spec;
    decoded->Decode(definition, &e);
    if (e.Test()) {
        delete decoded;
        return 0;
    }
    int count = decoded->Count();
    q9wPane pane(nullptr, nullptr);
    pane.specEditable = 1;
    pane.spec = decoded;
    pane.SeqFieldOrder(definition);
    if (!pane.spec || pane.spec->Count() != count)
        abort();
    return 0;
}
