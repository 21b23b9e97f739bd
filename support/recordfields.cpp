#include "support/recordfields.h"

uint32_t RecordNames::Read(StrDict &record, StrRef *values, int room) const
{
    // The names left out count as found: the read never writes them.
    const uint32_t leftOut = LeftOut(room);
    uint32_t found = leftOut;
    // The pairs are taken some at a time, one call a batch.
    const int kBatch = 8;
    StrRef names[kBatch], pairValues[kBatch];
    int got = kBatch;
    for (int from = 0; found != ~0u && got == kBatch; from += got) {
        got = record.VarsAt(from, names, pairValues, kBatch);
        for (int i = 0; i < got; ++i)
            Take(names[i], pairValues[i], values, found);
    }
    return found & ~leftOut;
}

uint32_t RecordNames::Read(StrBufDict &record, StrRef *values, int room) const
{
    // The dictionary knows the key of each name, and is read without a
    // virtual call a pair.
    const uint32_t leftOut = LeftOut(room);
    uint32_t found = leftOut;
    StrRef name, value;
    uint32_t key;
    for (int i = 0; found != ~0u && record.KeyedVarAt(i, name, value, key); ++i)
        TakeKeyed(name, key, value, values, found);
    return found & ~leftOut;
}
