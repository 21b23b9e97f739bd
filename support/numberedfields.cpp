#include "support/numberedfields.h"

#include <cstring>

#include "support/strdict.h"

void NumberedFields::Read(StrDict &record, std::initializer_list<const char *> given)
{
    fields.clear();
    present.clear();
    count = 0;
    memset(firstBytes, 0, sizeof firstBytes);
    for (const char *name : given) {
        if (count == kMaxNames)
            break;
        names[count] = name;
        lengths[count] = strlen(name);
        firstBytes[(unsigned char)name[0]] = true;
        ++count;
    }
    // A number above the count of pairs names no row: row i needs rows 0
    // to i - 1 before it to be read at all.
    StrRef name, value;
    if (StrBufDict *d = dynamic_cast<StrBufDict *>(&record)) {
        // A record as the connection reads it: its pairs are counted, and
        // read without a virtual call each.
        uint32_t key;
        int pairs = d->Count();
        for (int k = 0; d->KeyedVarAt(k, name, value, key); ++k)
            ReadPair(name, value, pairs);
        return;
    }
    int pairs = 0;
    while (record.VarAt(pairs, name, value))
        ++pairs;
    for (int k = 0; record.VarAt(k, name, value); ++k)
        ReadPair(name, value, pairs);
}

void NumberedFields::ReadPair(const StrRef &name, const StrRef &value, int pairs)
{
    const char *n = name.Text();
    if (!firstBytes[(unsigned char)n[0]])
        return;
    for (int k = 0; k < count; ++k) {
        // The base name, then digits up to the NUL, with no leading zero
        // (base names hold no digit, so one base is never another's
        // start followed by digits).
        size_t base = lengths[k];
        if (n[0] != names[k][0] || (size_t)name.Length() <= base || memcmp(n, names[k], base))
            continue;
        const char *digits = n + base;
        if (*digits < '0' || *digits > '9' || (*digits == '0' && digits[1] >= '0' && digits[1] <= '9'))
            continue;
        long long i = 0;
        const char *end = digits;
        for (; *end >= '0' && *end <= '9' && i < pairs; ++end)
            i = i * 10 + (*end - '0');
        if (*end || i >= pairs)
            return;
        size_t row = (size_t)i;
        if (row >= present.size()) {
            present.resize(row + 1);
            fields.resize((row + 1) * (size_t)count);
        }
        if (!(present[row] >> k & 1)) {
            fields[row * (size_t)count + (size_t)k] = value;
            present[row] |= 1u << k;
        }
        return;
    }
}
