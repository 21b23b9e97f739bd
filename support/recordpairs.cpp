/*
 * Chains the wanted names by first byte, then scans a record's pairs in batches through Take until
 * each name has a value or the record ends.
 */
#include "support/recordpairs.h"

#include <cstring>

#include "support/strdict.h"

void RecordPairs::Names(const char *const *given, int n)
{
    count = n < kMaxNames ? n : kMaxNames;
    // One bit a name: three names give 7. Zero is set apart because a shift by 32 is undefined.
    all = count ? ~0u >> (32 - count) : 0;
    found = 0;
    memset(firstName, -1, sizeof firstName);
    for (int k = count - 1; k >= 0; --k) {
        names[k] = given[k];
        lengths[k] = (int)strlen(given[k]);
        unsigned char first = (unsigned char)given[k][0];
        nextName[k] = firstName[first];
        firstName[first] = (signed char)k;
    }
}

void RecordPairs::Read(StrDict &record)
{
    found = 0;
    // The pairs are taken some at a time, one call a batch.
    const int kBatch = 8;
    StrRef pairNames[kBatch], pairValues[kBatch];
    int got = kBatch;
    // A batch that is not full was the last.
    for (int from = 0; !All() && got == kBatch; from += got) {
        got = record.VarsAt(from, pairNames, pairValues, kBatch);
        for (int i = 0; i < got; ++i)
            Take(pairNames[i], pairValues[i]);
    }
}
