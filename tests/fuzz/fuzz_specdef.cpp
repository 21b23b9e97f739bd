// Spec definitions come from the server: decoding any bytes must stay in
// bounds, and whatever was decoded must encode to a definition that
// decodes again to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "support/spec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StrBuf input;
    input.Append((const char *)data, (int)size);
    Error e;
    Spec spec;
    spec.Decode(input, &e);
    StrBuf encoded;
    spec.Encode(&encoded);

    Error again;
    Spec copy;
    copy.Decode(encoded, &again);
    StrBuf reencoded;
    copy.Encode(&reencoded);
    if (again.Test() || !(encoded == reencoded))
        abort();
    for (int i = 0; i < spec.Count(); ++i) {
        SpecField *f = spec.Get(i);
        f->GetPreset(nullptr);
        f->GetPreset(f->values.Text());
        StrBuf value(f->presets);
        f->CheckValue(value);
        if (f->words < 0 || f->words > SpecField::kMaxWords || f->maxWords < 0 ||
            f->maxWords > SpecField::kMaxWords || f->maxLength < 0)
            abort();
    }
    return 0;
}
