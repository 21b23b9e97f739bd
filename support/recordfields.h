// RecordNames and RecordFields: the first pair of each of a few names,
// found in one pass over a record's pairs where the record holds them (no
// copy, no allocation) instead of one lookup each. A name matches as the
// record's lookup matches it: a pair's name is its text up to its first
// NUL. Only the names of a pair's first byte are compared.
//
//     constexpr const char *kNames[] = {"depotFile", "rev"};
//     constexpr RecordNames kRowNames(kNames);    // made once, at compile time
//     RecordFields<2> row;
//     row.Read(kRowNames, record);
//     if (const StrPtr *rev = row.Get(1)) ...
//
// The values point into the record: they are valid while it stays as it
// was. The names' texts must outlive the table.
#pragma once

#include <cstdint>
#include <cstring>

#include "support/strbuf.h"
#include "support/strdict.h"

class RecordNames {
  public:
    static const int kMaxNames = 32;

    constexpr RecordNames() : first(), next(), names(), lengths(), keys() { Clear(); }
    template <int N>
    constexpr explicit RecordNames(const char *const (&given)[N])
        : first(), next(), names(), lengths(), keys()
    {
        Set(given, N);
    }
    // The names looked for: the first kMaxNames of them, in their order.
    constexpr void Set(const char *const *given, int n)
    {
        Clear();
        for (int k = 0; k < n; ++k) {
            int length = 0;
            while (given[k][length])
                ++length;
            Add(given[k], length);
        }
    }
    // One more name: the length bytes at text (none of them a NUL);
    // ignored past kMaxNames.
    constexpr void Add(const char *text, int length)
    {
        if (count == kMaxNames)
            return;
        names[count] = text;
        lengths[count] = length;
        keys[count] = StrBufDict::NameKey(length ? text : "", length);
        next[count] = -1;
        // Kept in the order given: a chain is walked from its first name.
        unsigned char byte = length ? (unsigned char)text[0] : 0;
        if (first[byte] < 0) {
            first[byte] = (signed char)count;
        } else {
            int k = first[byte];
            while (next[k] >= 0)
                k = next[k];
            next[k] = (signed char)count;
        }
        ++count;
    }

    int Count() const { return count; }
    const char *Name(int k) const { return names[k]; }
    int Length(int k) const { return lengths[k]; }
    // The first name of a byte (for a name's first byte; 0 for an empty
    // one), and the next name of the same byte after name k; -1 ends.
    int First(unsigned char byte) const { return first[byte]; }
    int Next(int k) const { return next[k]; }

    // Whether name k is the pair's name: its text up to its first NUL. No
    // byte past the name's length is read.
    bool Is(int k, const char *text, int length) const
    {
        int n = lengths[k];
        return n <= length && (length == n || !text[n]) && !memcmp(text, names[k], (size_t)n);
    }

    // Takes one pair: each name it is that has no value yet gets its
    // value (a name given twice gets the same first pair).
    void Take(const StrRef &name, const StrRef &value, StrRef *values, uint32_t &found) const
    {
        const char *text = name.Text();
        int length = name.Length();
        for (int k = first[length ? (unsigned char)text[0] : 0]; k >= 0; k = next[k]) {
            if (!(found >> k & 1) && Is(k, text, length)) {
                values[k] = value;
                found |= 1u << k;
            }
        }
    }
    // The same for a pair whose name's key (StrBufDict::NameKey of its
    // text up to its NUL) is known: the names of other keys are passed
    // over without reading their texts.
    void TakeKeyed(const StrRef &name, uint32_t key, const StrRef &value, StrRef *values,
                   uint32_t &found) const
    {
        const char *text = name.Text();
        for (int k = first[name.Length() ? (unsigned char)text[0] : 0]; k >= 0; k = next[k]) {
            if (keys[k] == key && !(found >> k & 1) &&
                !memcmp(text, names[k], (size_t)lengths[k])) {
                values[k] = value;
                found |= 1u << k;
            }
        }
    }

    // Reads the record into room values: values[k] is name k's value
    // where bit k of the result is set (names from room on are not
    // read). The read stops once every name has a value.
    uint32_t Read(StrDict &record, StrRef *values, int room) const;
    uint32_t Read(StrBufDict &record, StrRef *values, int room) const;

    // No names.
    constexpr void Clear()
    {
        count = 0;
        for (signed char &f : first)
            f = -1;
    }

  private:
    // The bits of the names that a read of room values leaves out.
    uint32_t LeftOut(int room) const
    {
        int n = room < count ? room : count;
        return n ? ~(~0u >> (32 - n)) : ~0u;
    }

    signed char first[256];
    signed char next[kMaxNames];
    const char *names[kMaxNames];
    int lengths[kMaxNames];
    uint32_t keys[kMaxNames];
    int count = 0;
};

// The values that one read of a record found, for a table of at most N
// names.
template <int N>
class RecordFields {
  public:
    static_assert(N > 0 && N <= RecordNames::kMaxNames, "as many values as names");

    void Read(const RecordNames &names, StrDict &record) { found = names.Read(record, values, N); }
    void Read(const RecordNames &names, StrBufDict &record) { found = names.Read(record, values, N); }
    // A record without pairs.
    void Clear() { found = 0; }

    bool Has(int k) const { return found >> k & 1; }
    // Name k's value, or null when the record has no pair of that name.
    const StrPtr *Get(int k) const { return Has(k) ? &values[k] : nullptr; }
    const char *Text(int k) const { return Has(k) ? values[k].Text() : nullptr; }

  private:
    StrRef values[N];
    uint32_t found = 0;
};
