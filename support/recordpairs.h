// RecordPairs: the first pair of each of a few names, found in one pass
// over a record's pairs where the record holds them (no copy). A name
// matches as a lookup in the record matches it: up to the pair name's
// first NUL. Only the names of a pair's first byte are compared, so a
// pair of another name is passed over at once.
//
//     RecordPairs pairs;
//     pairs.Names(kNames, 3);          // once
//     pairs.Read(*record);             // each record
//     if (const StrPtr *rev = pairs.Get(1)) ...
//
// A reader of its own pass (NumberedFields) hands it the pairs one at a
// time instead: Clear, then Take for each pair.
//
// The values point into the record: they are valid while it stays as it
// was.
#pragma once

#include "support/strbuf.h"

class StrDict;

class RecordPairs {
  public:
    static const int kMaxNames = 16;

    RecordPairs() { Names(nullptr, 0); }
    // The names looked for (at most kMaxNames; their texts must outlive
    // the reads). Nothing is found until the next read.
    void Names(const char *const *names, int count);
    // Reads the record's pairs, up to the first pair of every name.
    void Read(StrDict &record);

    // Forgets what was found.
    void Clear() { found = 0; }
    // Keeps the pair when it is the first of a name looked for.
    void Take(const StrRef &name, const StrRef &value)
    {
        const char *text = name.Text();
        int length = name.Length();
        // An empty name matches a pair whose name is empty or starts with
        // a NUL; no byte past the pair name's length is read.
        for (int k = firstName[length ? (unsigned char)text[0] : 0]; k >= 0; k = nextName[k]) {
            int n = lengths[k];
            if (n > length || (length > n && text[n]) || found >> k & 1)
                continue;
            int j = 1;
            while (j < n && text[j] == names[k][j])
                ++j;
            if (j < n)
                continue;
            // No break: a name given twice gets the same first pair.
            values[k] = value;
            found |= 1u << k;
        }
    }
    // Whether every name has its pair.
    bool All() const { return found == all; }

    // Name k's value, or null when the record has no pair of that name.
    const StrPtr *Get(int k) const
    {
        return (unsigned)k < (unsigned)count && found >> k & 1 ? &values[k] : nullptr;
    }

  private:
    const char *names[kMaxNames] = {};
    int lengths[kMaxNames] = {};
    int count = 0;
    // The first name of each first byte, and the next name of the same
    // (-1 ends).
    signed char firstName[256];
    signed char nextName[kMaxNames] = {};
    StrRef values[kMaxNames];
    unsigned found = 0, all = 0;
};
