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
// A name may carry the second number of its pairs after a comma: "erev,0"
// reads erev0,0, erev1,0, ... as GetVar("erev", i, 0) names them. The same
// pass can keep the first pair of a few names without a number too
// (Plain).
//
// A record of many rows can also be read in steps, only as far as the
// rows a reader shows (Begin, then Through each row before it is used):
// the pairs past the last row shown are never read.
//
//     lines.Begin(*record, {"depotFile", "rev"}, {}, &others);
//     for (int i = 0; lines.Through(i), lines.Get(i, 0); ++i)
//         ... lines.Get(i, 1) ..., others.GetVar("digest", i) ...
//
// The values point into the record: they are valid while it stays as it
// was.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "support/recordpairs.h"
#include "support/strbuf.h"

class StrDict;

class NumberedFields {
  public:
    static const int kMaxNames = 16;

    // Reads the record's pairs of the base names given (at most
    // kMaxNames, each non-empty and without digits before a comma; field
    // k is the k-th of them).
    void Read(StrDict &record, std::initializer_list<const char *> names);
    // The same, and the first pair of each of plainNames (at most
    // kMaxNames, non-empty and without digits) by its whole name.
    void Read(StrDict &record, std::initializer_list<const char *> names,
              std::initializer_list<const char *> plainNames);
    // The same with the names in arrays.
    void Read(StrDict &record, const char *const *names, int count, const char *const *plainNames,
              int plainCount);
    // Reading in steps, for a record that gives each row's pairs together
    // and its rows in the order of their numbers, as a server does: Begin
    // names the fields as Read does and reads nothing yet; Through(i)
    // reads the record's pairs on from where the last step stopped, up to
    // the first pair of a row past i or the record's end. Row i then holds
    // what Read finds in it, and no row past i is made however far the
    // next pair's number lies. The pairs read that are no row's field of a
    // name without a second number (the rows' other pairs, the plain
    // names', every pair of a name with a second number) are also put into
    // rest, when one is given, for lookups by name. The record must stay
    // as it was from step to step; Read or Begin ends the steps.
    void Begin(StrDict &record, std::initializer_list<const char *> names,
               std::initializer_list<const char *> plainNames, StrDict *rest = nullptr);
    void Begin(StrDict &record, const char *const *names, int count,
               const char *const *plainNames, int plainCount, StrDict *rest = nullptr);
    void Through(int i);
    // Field k of number i: what record.GetVar(names[k], i) found.
    const StrPtr *Get(int i, int k) const
    {
        if (i < 0 || (size_t)i >= present.size())
            return nullptr;
        return present[(size_t)i] >> k & 1 ? &fields[(size_t)i * (size_t)count + (size_t)k]
                                           : nullptr;
    }
    // Plain name k: what record.GetVar(plainNames[k]) found.
    const StrPtr *Plain(int k) const { return plainPairs.Get(k); }

  private:
    // Row i's fields, count a row, and which of them a pair gave.
    std::vector<StrRef> fields;
    std::vector<unsigned> present;
    // Reads one pair; false when its number lies beyond bound.
    bool ReadPair(const StrRef &name, const StrRef &value, long long bound);
    void ReadAll(StrDict &record);
    // Takes the names to read and forgets every row.
    void Name(const char *const *names, int count, const char *const *plainNames, int plainCount);
    // The number of a pair of a base name, with the base's index in k; -1
    // for a pair of no base name, kBeyond for a number of more digits
    // than any row count has.
    long long NumberOf(const StrRef &name, int &k) const;
    static const long long kBeyond = 1LL << 62;
    // Keeps value as field k of row i, unless the row has that field.
    void Store(size_t i, int k, const StrRef &value);
    // The record read in steps (null when none is), the next pair's index,
    // the pairs fetched and not read yet, and where the others go.
    static const int kBatch = 64;
    StrDict *stepped = nullptr;
    StrDict *rest = nullptr;
    int nextPair = 0;
    int batchAt = 0, batchCount = 0;
    StrRef batchNames[kBatch], batchValues[kBatch];
    const char *names[kMaxNames] = {};
    size_t lengths[kMaxNames] = {};
    // What follows the number: empty, or the comma and second number.
    const char *suffixes[kMaxNames] = {};
    // Bytes 1 to 8 of each base name as a word, and the mask of the bytes
    // it has there.
    uint64_t baseWords[kMaxNames] = {};
    uint64_t baseMasks[kMaxNames] = {};
    // The name starts with base name k.
    bool SameBase(const StrRef &name, int k) const;
    // The most digits a number below any bound can have.
    static const int kMaxDigits = 18;
    int count = 0;
    // The pairs of the plain names.
    RecordPairs plainPairs;
    // The base names by their first byte: the first name with each byte
    // and after each name the next with its byte (-1 ends). A pair whose
    // name starts with none of them is one of the plain names' or passed
    // over.
    signed char firstName[256];
    signed char nextName[kMaxNames];
};
