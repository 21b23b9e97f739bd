#include "support/numberedfields.h"

#include <cstring>

#include "support/strdict.h"

void NumberedFields::Read(StrDict &record, std::initializer_list<const char *> given)
{
    rows.clear();
    count = 0;
    for (const char *name : given) {
        if (count == kMaxNames)
            break;
        names[count] = name;
        lengths[count] = strlen(name);
        ++count;
    }
    // A number above the count of pairs names no row: row i needs rows 0
    // to i - 1 before it to be read at all.
    int pairs = 0;
    StrRef name, value;
    while (record.VarAt(pairs, name, value))
        ++pairs;
    for (int k = 0; record.VarAt(k, name, value); ++k)
        ReadPair(name, value, pairs);
}

void NumberedFields::ReadPair(const StrRef &name, const StrRef &value, int pairs)
{
    const char *n = name.Text();
    const char *digits = n;
    while (*digits && (*digits < '0' || *digits > '9'))
        ++digits;
    size_t base = (size_t)(digits - n);
    // The number as a lookup writes it: digits to the end, no leading zero.
    if (!*digits || (*digits == '0' && digits[1] >= '0' && digits[1] <= '9'))
        return;
    int field = -1;
    for (int k = 0; k < count && field < 0; ++k)
        if (lengths[k] == base && !memcmp(n, names[k], base))
            field = k;
    if (field < 0)
        return;
    long long i = 0;
    const char *end = digits;
    for (; *end >= '0' && *end <= '9' && i < pairs; ++end)
        i = i * 10 + (*end - '0');
    if (*end || i >= pairs)
        return;
    if ((size_t)i >= rows.size())
        rows.resize((size_t)i + 1);
    Row &row = rows[(size_t)i];
    if (row.present >> field & 1)
        return;
    row.field[field] = value;
    row.present |= 1u << field;
}
