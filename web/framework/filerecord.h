// FileRecord: the fields of a file's tagged record ("fstat") that the
// listings read, found in one pass over the record instead of one lookup
// by name each. A field answers what the record's GetVar answers: the
// first pair of that name, or null when there is none.
//
//     FileRecord f(record);
//     if (const char *rev = f.Text(FileRecord::HeadRev)) ...
//     if (f.Has(FileRecord::OurLock)) ...
//
// The values point into the record: a FileRecord lives no longer than the
// record it was read from, unchanged. Numbered fields ("otherOpen0", ...)
// are not among them; they are looked up in the record.
#pragma once

#include <stdint.h>

#include "support/strbuf.h"

class StrBufDict;
class StrDict;

class FileRecord {
  public:
    enum Name {
        DepotFile,
        ClientFile,
        HeadRev,
        HaveRev,
        HeadType,
        HeadAction,
        HeadChange,
        HeadTime,
        FileSize,
        Action,
        ActionOwner,
        Type,
        Change,
        OurLock,
        OtherLock,
        OtherOpen,
        Unresolved,
        // Not a file's field: a record that holds it is a spec's.
        SpecDef,
        kNames
    };

    FileRecord() = default;
    // Reads record (null: a record without fields).
    explicit FileRecord(StrDict *record) { Read(record); }
    explicit FileRecord(StrBufDict *record) { Read(record); }
    void Read(StrDict *record);
    void Read(StrBufDict *record);

    bool Has(Name n) const { return found & (1u << n); }
    // The value, or null.
    const StrPtr *Get(Name n) const { return Has(n) ? &values[n] : nullptr; }
    const char *Text(Name n) const { return Has(n) ? values[n].Text() : nullptr; }
    // The field's name as the record writes it.
    static const char *NameOf(Name n);

  private:
    StrRef values[kNames];
    uint32_t found = 0;
};
