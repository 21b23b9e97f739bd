#include "support/numberedfields.h"

#include <cstdint>
#include <cstring>

#include "support/strdict.h"

void NumberedFields::Read(StrDict &record, std::initializer_list<const char *> given)
{
    Read(record, given, {});
}

void NumberedFields::Read(StrDict &record, std::initializer_list<const char *> given,
                          std::initializer_list<const char *> givenPlain)
{
    Read(record, given.begin(), (int)given.size(), givenPlain.begin(), (int)givenPlain.size());
}

void NumberedFields::Read(StrDict &record, const char *const *given, int givenCount,
                          const char *const *givenPlain, int plainCount)
{
    Name(given, givenCount, givenPlain, plainCount);
    ReadAll(record);
}

void NumberedFields::Begin(StrDict &record, std::initializer_list<const char *> given,
                           std::initializer_list<const char *> givenPlain, StrDict *restOut)
{
    Begin(record, given.begin(), (int)given.size(), givenPlain.begin(), (int)givenPlain.size(),
          restOut);
}

void NumberedFields::Begin(StrDict &record, const char *const *given, int givenCount,
                           const char *const *givenPlain, int plainCount, StrDict *restOut)
{
    Name(given, givenCount, givenPlain, plainCount);
    stepped = &record;
    rest = restOut;
}

void NumberedFields::Through(int row)
{
    while (stepped) {
        if (batchAt == batchCount) {
            batchAt = 0;
            batchCount = stepped->VarsAt(nextPair, batchNames, batchValues, kBatch);
            if (batchCount <= 0) {
                batchCount = 0;
                stepped = nullptr;
                return;
            }
        }
        const StrRef &name = batchNames[batchAt], &value = batchValues[batchAt];
        int k = -1;
        long long i = NumberOf(name, k);
        // The pairs of a later row wait for the step that wants it.
        if (i > row)
            return;
        ++batchAt;
        ++nextPair;
        if (i < 0)
            plainPairs.Take(name, value);
        else
            Store((size_t)i, k, value);
        if (rest && (i < 0 || *suffixes[k]))
            rest->SetVar(name, value);
    }
}

void NumberedFields::Name(const char *const *given, int givenCount,
                          const char *const *givenPlain, int plainCount)
{
    stepped = nullptr;
    rest = nullptr;
    nextPair = batchAt = batchCount = 0;
    fields.clear();
    present.clear();
    count = 0;
    memset(firstName, -1, sizeof firstName);
    for (int g = 0; g < givenCount; ++g) {
        const char *name = given[g];
        if (count == kMaxNames)
            break;
        const char *comma = strchr(name, ',');
        names[count] = name;
        lengths[count] = comma ? (size_t)(comma - name) : strlen(name);
        suffixes[count] = comma ? comma : "";
        // Bytes 1 to 8 of the base, and which of them it has.
        char bytes[8] = {}, mask[8] = {};
        for (size_t j = 1; j < lengths[count] && j <= 8; ++j) {
            bytes[j - 1] = name[j];
            mask[j - 1] = (char)0xff;
        }
        memcpy(&baseWords[count], bytes, sizeof bytes);
        memcpy(&baseMasks[count], mask, sizeof mask);
        ++count;
    }
    for (int k = count - 1; k >= 0; --k) {
        unsigned char first = (unsigned char)names[k][0];
        nextName[k] = firstName[first];
        firstName[first] = (signed char)k;
    }
    plainPairs.Names(givenPlain, plainCount);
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
    // its pairs counted. The pairs are taken some at a time, one call a
    // batch.
    const int kBatch = 64;
    StrRef names[kBatch], values[kBatch];
    bool beyond = false;
    int pairs = 0;
    for (int got; (got = record.VarsAt(pairs, names, values, kBatch)) > 0;)
        for (int j = 0; j < got; ++j, ++pairs)
            beyond |= !ReadPair(names[j], values[j], pairs + 1);
    if (!beyond)
        return;
    fields.clear();
    present.clear();
    plainPairs.Clear();
    for (int k = 0; record.VarAt(k, name, value); ++k)
        ReadPair(name, value, pairs);
}

bool NumberedFields::SameBase(const StrRef &name, int k) const
{
    // Bytes 1 to 8 of the base as one word, where the name has them (with
    // its NUL after them): a byte past a name's NUL differs from the
    // base's as its NUL does.
    const char *n = name.Text();
    size_t j = 1, base = lengths[k];
    if (name.Length() >= 8) {
        uint64_t word;
        memcpy(&word, n + 1, sizeof word);
        if ((word ^ baseWords[k]) & baseMasks[k])
            return false;
        j = 9;
    }
    for (; j < base; ++j)
        if (n[j] != names[k][j])
            return false;
    return true;
}

bool NumberedFields::ReadPair(const StrRef &name, const StrRef &value, long long bound)
{
    int k = -1;
    long long i = NumberOf(name, k);
    if (i < 0) {
        plainPairs.Take(name, value);
        return true;
    }
    if (i >= bound)
        return false;
    Store((size_t)i, k, value);
    return true;
}

void NumberedFields::Store(size_t row, int k, const StrRef &value)
{
    if (row >= present.size()) {
        // Rows are made some at a time; a row that no pair gave has no
        // field.
        size_t rows = row + 1 > present.size() * 2 ? row + 1 : present.size() * 2;
        present.resize(rows);
        fields.resize(rows * (size_t)count);
    }
    unsigned &seen = present[row];
    if (!(seen >> k & 1)) {
        fields[row * (size_t)count + (size_t)k] = value;
        seen |= 1u << k;
    }
}

long long NumberedFields::NumberOf(const StrRef &name, int &found) const
{
    const char *n = name.Text();
    for (int k = firstName[(unsigned char)n[0]]; k >= 0; k = nextName[k]) {
        // The base name (compared up to the name's NUL), then digits with
        // no leading zero (base names hold no digit, so one base is never
        // another's start followed by digits), then the suffix up to the
        // NUL.
        if (!SameBase(name, k))
            continue;
        const char *digits = n + lengths[k];
        if (*digits < '0' || *digits > '9' || (*digits == '0' && digits[1] >= '0' && digits[1] <= '9'))
            continue;
        // The number is read as its digits are found; one of more digits
        // than a row count has is beyond any bound.
        const char *end = digits;
        uint64_t i = 0;
        for (; *end >= '0' && *end <= '9'; ++end)
            i = i * 10 + (uint64_t)(*end - '0');
        const char *suffix = suffixes[k], *after = end;
        while (*suffix && *after == *suffix)
            ++after, ++suffix;
        if (*after || *suffix)
            continue;
        found = k;
        return end - digits > kMaxDigits || i >= (uint64_t)kBeyond ? kBeyond : (long long)i;
    }
    return -1;
}
