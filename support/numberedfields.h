// NumberedFields: the pairs of a record that are named by a base name and
// a number (depotFile0, depotFile1, ... as StrDict::GetVar(name, i) names
// them), read in one pass over the record's pairs instead of a lookup
// each. For each number the first pair of each name is kept, as a lookup
// finds it; names are read up to their NUL, and a number is read only in
// the form a lookup writes it (no leading zero).
//
//     NumberedFields lines;
//     lines.Read(*record, {"depotFile", "rev"});
//     for (int i = 0; lines.Get(i, 0); ++i)
//         ... lines.Get(i, 1) ...
//
// The values point into the record: they are valid while it stays as it
// was.
#pragma once

#include <initializer_list>
#include <vector>

#include "support/strbuf.h"

class StrDict;

class NumberedFields {
  public:
    static const int kMaxNames = 16;

    // Reads the record's pairs of the base names given (at most
    // kMaxNames, each non-empty and without digits; field k is the k-th
    // of them).
    void Read(StrDict &record, std::initializer_list<const char *> names);
    // Field k of number i: what record.GetVar(names[k], i) found.
    const StrPtr *Get(int i, int k) const
    {
        if (i < 0 || (size_t)i >= present.size())
            return nullptr;
        return present[(size_t)i] >> k & 1 ? &fields[(size_t)i * (size_t)count + (size_t)k]
                                           : nullptr;
    }

  private:
    // Row i's fields, count a row, and which of them a pair gave.
    std::vector<StrRef> fields;
    std::vector<unsigned> present;
    void ReadPair(const StrRef &name, const StrRef &value, int pairs);
    const char *names[kMaxNames] = {};
    size_t lengths[kMaxNames] = {};
    int count = 0;
    // The first bytes of the base names: a pair whose name starts with
    // none of them is passed over at once.
    bool firstBytes[256] = {};
};
