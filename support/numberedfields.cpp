#include "support/numberedfields.h"

#include <cstring>

#include "support/strdict.h"

void NumberedFields::Read(StrDict &record, std::initializer_list<const char *> given)
{
    Read(record, given, {});
}

void NumberedFields::Read(StrDict &record, std::initializer_list<const char *> given,
                          std::initializer_list<const char *> givenPlain)
{
    fields.clear();
    present.clear();
    count = 0;
    plainCount = 0;
    plainPresent = 0;
    memset(firstName, -1, sizeof firstName);
    memset(plainFirstBytes, 0, sizeof plainFirstBytes);
    for (const char *name : given) {
        if (count == kMaxNames)
            break;
        const char *comma = strchr(name, ',');
        names[count] = name;
        lengths[count] = comma ? (size_t)(comma - name) : strlen(name);
        suffixes[count] = comma ? comma : "";
        ++count;
    }
    for (int k = count - 1; k >= 0; --k) {
        unsigned char first = (unsigned char)names[k][0];
        nextName[k] = firstName[first];
        firstName[first] = (signed char)k;
    }
    for (const char *name : givenPlain) {
        if (plainCount == kMaxNames)
            break;
        plainNames[plainCount] = name;
        plainLengths[plainCount] = strlen(name);
        plainFirstBytes[(unsigned char)name[0]] = true;
        ++plainCount;
    }
    ReadAll(record);
}

void NumberedFields::ReadAll(StrDict &record)
{
    // A number at or above the count of pairs names no row: row i needs
    // rows 0 to i - 1 before it to be read at all.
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
    // Another kind of record is read once with the pairs read so far as
    // the bound, which a number beyond them only exceeds in a record whose
    // rows come before the rows they need: that one is read again with
    // its pairs counted.
    bool beyond = false;
    int pairs = 0;
    for (; record.VarAt(pairs, name, value); ++pairs)
        beyond |= !ReadPair(name, value, pairs + 1);
    if (!beyond)
        return;
    fields.clear();
    present.clear();
    plainPresent = 0;
    for (int k = 0; record.VarAt(k, name, value); ++k)
        ReadPair(name, value, pairs);
}

bool NumberedFields::ReadPair(const StrRef &name, const StrRef &value, long long bound)
{
    const char *n = name.Text();
    for (int k = firstName[(unsigned char)n[0]]; k >= 0; k = nextName[k]) {
        // The base name (compared up to the name's NUL), then digits with
        // no leading zero (base names hold no digit, so one base is never
        // another's start followed by digits), then the suffix up to the
        // NUL.
        const char *b = names[k];
        size_t base = lengths[k], j = 1;
        while (j < base && n[j] == b[j])
            ++j;
        if (j < base)
            continue;
        const char *digits = n + base;
        if (*digits < '0' || *digits > '9' || (*digits == '0' && digits[1] >= '0' && digits[1] <= '9'))
            continue;
        // A number of more digits than a row count has is beyond any bound.
        long long i = 0;
        const char *end = digits;
        for (; *end >= '0' && *end <= '9'; ++end)
            i = i < bound ? i * 10 + (*end - '0') : i;
        const char *suffix = suffixes[k];
        while (*suffix && *end == *suffix)
            ++end, ++suffix;
        if (*end || *suffix)
            continue;
        if (i >= bound)
            return false;
        size_t row = (size_t)i;
        if (row >= present.size()) {
            present.resize(row + 1);
            fields.resize((row + 1) * (size_t)count);
        }
        if (!(present[row] >> k & 1)) {
            fields[row * (size_t)count + (size_t)k] = value;
            present[row] |= 1u << k;
        }
        return true;
    }
    if (plainFirstBytes[(unsigned char)n[0]])
        ReadPlain(name, value);
    return true;
}

void NumberedFields::ReadPlain(const StrRef &name, const StrRef &value)
{
    const char *n = name.Text();
    for (int k = 0; k < plainCount; ++k) {
        // Read up to the NUL, as a lookup compares it.
        if (n[0] == plainNames[k][0] && !(plainPresent >> k & 1) &&
            !strncmp(n, plainNames[k], plainLengths[k] + 1)) {
            plain[k] = value;
            plainPresent |= 1u << k;
            return;
        }
    }
}
