// The numbered fields of a record from the server, whatever its pairs
// are: reading them whole or in steps must never read outside the record,
// make a row past the one a step asks for, or loop without end, and a
// step's rows hold what the whole reading found when the record gives its
// rows in order.
//
// The input is the record's pairs, one a line, "name=value" (a line
// without "=" is a name with an empty value).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/numberedfields.h"
#include "support/strdict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StrBufDict record;
    const char *p = (const char *)data, *end = p + size;
    while (p < end) {
        const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
        const char *stop = nl ? nl : end;
        const char *eq = (const char *)memchr(p, '=', (size_t)(stop - p));
        const char *nameEnd = eq ? eq : stop;
        record.PutVar(StrRef(p, (int)(nameEnd - p)),
                      eq ? StrRef(eq + 1, (int)(stop - eq - 1)) : StrRef(""));
        p = nl ? nl + 1 : end;
    }
    NumberedFields whole, steps;
    whole.Read(record, {"rev", "change", "erev,0"}, {"depotFile"});
    StrBufDict others;
    steps.Begin(record, {"rev", "change", "erev,0"}, {"depotFile"}, &others);
    // Whether every row's pairs come before the next row's, rows in order.
    bool inOrder = true;
    long last = -1;
    StrRef name, value;
    for (int i = 0; record.VarAt(i, name, value); ++i) {
        const char *n = name.Text();
        size_t base = strcspn(n, "0123456789");
        if (!n[base] || base == 0)
            continue;
        long row = strtol(n + base, nullptr, 10);
        inOrder = inOrder && row >= last;
        last = row > last ? row : last;
    }
    for (int i = 0; i < 1000; ++i) {
        steps.Through(i);
        if (steps.Get(i + 1, 0) || steps.Get(i + 1, 1) || steps.Get(i + 1, 2))
            abort(); // a row past the one asked for
        if (!steps.Get(i, 0))
            break;
        for (int k = 0; inOrder && k < 3; ++k) {
            const StrPtr *a = whole.Get(i, k), *b = steps.Get(i, k);
            if ((a == nullptr) != (b == nullptr) || (a && strcmp(a->Text(), b->Text())))
                abort();
        }
    }
    return 0;
}
