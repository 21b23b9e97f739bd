#include "web/framework/filerecord.h"

#include <string.h>

#include "support/strdict.h"

namespace {

// In the order of FileRecord::Name.
const char *const kFieldNames[] = {
    "depotFile",  "clientFile", "headRev",   "haveRev",   "headType",    "headAction",
    "headChange", "headTime",   "fileSize",  "action",    "actionOwner", "type",
    "change",     "ourLock",    "otherLock", "otherOpen", "unresolved",  "specdef",
};
static_assert(sizeof kFieldNames / sizeof kFieldNames[0] == FileRecord::kNames,
              "a name for each field");

// Whether the name at p, of the literal's length, is the literal.
template <int N>
bool Is(const char *p, const char (&literal)[N])
{
    return !memcmp(p, literal, N - 1);
}

// The key of a field's name.
template <int N>
constexpr uint32_t Key(const char (&name)[N])
{
    return StrBufDict::NameKey(name, N - 1);
}

// The field of a name by the key of its name: names of one key differ in
// their texts.
FileRecord::Name ClassifyKey(uint32_t key, const char *p)
{
    switch (key) {
    case Key("type"):
        return Is(p, "type") ? FileRecord::Type : FileRecord::kNames;
    case Key("action"):
        return Is(p, "action") ? FileRecord::Action : FileRecord::kNames;
    case Key("change"):
        return Is(p, "change") ? FileRecord::Change : FileRecord::kNames;
    case Key("headRev"):
        return Is(p, "headRev") ? FileRecord::HeadRev : FileRecord::kNames;
    case Key("haveRev"):
        return Is(p, "haveRev") ? FileRecord::HaveRev : FileRecord::kNames;
    case Key("ourLock"):
        return Is(p, "ourLock") ? FileRecord::OurLock : FileRecord::kNames;
    case Key("headType"): // and headTime
        return Is(p, "headType")   ? FileRecord::HeadType
               : Is(p, "headTime") ? FileRecord::HeadTime
                                   : FileRecord::kNames;
    case Key("fileSize"):
        return Is(p, "fileSize") ? FileRecord::FileSize : FileRecord::kNames;
    case Key("depotFile"):
        return Is(p, "depotFile") ? FileRecord::DepotFile : FileRecord::kNames;
    case Key("otherLock"): // and otherOpen
        return Is(p, "otherLock")   ? FileRecord::OtherLock
               : Is(p, "otherOpen") ? FileRecord::OtherOpen
                                    : FileRecord::kNames;
    case Key("headAction"): // and headChange
        return Is(p, "headAction")   ? FileRecord::HeadAction
               : Is(p, "headChange") ? FileRecord::HeadChange
                                     : FileRecord::kNames;
    case Key("clientFile"):
        return Is(p, "clientFile") ? FileRecord::ClientFile : FileRecord::kNames;
    case Key("unresolved"):
        return Is(p, "unresolved") ? FileRecord::Unresolved : FileRecord::kNames;
    case Key("specdef"):
        return Is(p, "specdef") ? FileRecord::SpecDef : FileRecord::kNames;
    case Key("actionOwner"):
        return Is(p, "actionOwner") ? FileRecord::ActionOwner : FileRecord::kNames;
    default:
        return FileRecord::kNames;
    }
}

} // namespace

const char *FileRecord::NameOf(Name n) { return kFieldNames[n]; }

void FileRecord::Read(StrBufDict *record)
{
    found = 0;
    if (!record)
        return;
    // The dictionary knows the key of each name (its length up to a NUL).
    StrRef name, value;
    uint32_t key;
    for (int i = 0; record->KeyedVarAt(i, name, value, key); ++i) {
        Name n = ClassifyKey(key, name.Text());
        if (n != kNames && !Has(n)) {
            values[n] = value;
            found |= 1u << n;
        }
    }
}

void FileRecord::Read(StrDict *record)
{
    found = 0;
    if (!record)
        return;
    StrRef name, value;
    for (int i = 0; record->VarAt(i, name, value); ++i) {
        const char *p = name.Text();
        Name n = ClassifyKey(StrBufDict::NameKey(p, name.Length()), p);
        // Names compare as the record's lookups compare them: as texts up
        // to their first NUL.
        if (n == kNames && memchr(p, 0, name.Length()))
            n = ClassifyKey(StrBufDict::NameKey(p, (int)strlen(p)), p);
        if (n != kNames && !Has(n)) {
            values[n] = value;
            found |= 1u << n;
        }
    }
}
