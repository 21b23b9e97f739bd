#include "web/framework/filerecord.h"

#include <string.h>

#include "support/strdict.h"

namespace {

struct FieldName {
    const char *text;
    int length;
};

// In the order of FileRecord::Name.
const FieldName kFieldNames[] = {
    {"depotFile", 9}, {"clientFile", 10}, {"headRev", 7},    {"haveRev", 7},
    {"headType", 8},  {"headAction", 10}, {"headChange", 10}, {"headTime", 8},
    {"fileSize", 8},  {"action", 6},      {"actionOwner", 11}, {"type", 4},
    {"change", 6},    {"ourLock", 7},     {"otherLock", 9},   {"otherOpen", 9},
    {"unresolved", 10},
};
static_assert(sizeof kFieldNames / sizeof kFieldNames[0] == FileRecord::kNames,
              "a name for each field");

// Whether the name of `length` bytes at p is the literal.
template <int N>
bool Is(const char *p, const char (&literal)[N])
{
    return !memcmp(p, literal, N - 1);
}

// The field a name of `length` bytes names (kNames: none of them).
FileRecord::Name Classify(const char *p, size_t length)
{
    switch (length) {
    case 4:
        return Is(p, "type") ? FileRecord::Type : FileRecord::kNames;
    case 6:
        return Is(p, "action")   ? FileRecord::Action
               : Is(p, "change") ? FileRecord::Change
                                 : FileRecord::kNames;
    case 7:
        return Is(p, "headRev")   ? FileRecord::HeadRev
               : Is(p, "haveRev") ? FileRecord::HaveRev
               : Is(p, "ourLock") ? FileRecord::OurLock
                                  : FileRecord::kNames;
    case 8:
        return Is(p, "headType")   ? FileRecord::HeadType
               : Is(p, "headTime") ? FileRecord::HeadTime
               : Is(p, "fileSize") ? FileRecord::FileSize
                                   : FileRecord::kNames;
    case 9:
        return Is(p, "depotFile")   ? FileRecord::DepotFile
               : Is(p, "otherLock") ? FileRecord::OtherLock
               : Is(p, "otherOpen") ? FileRecord::OtherOpen
                                    : FileRecord::kNames;
    case 10:
        return Is(p, "headAction")   ? FileRecord::HeadAction
               : Is(p, "headChange") ? FileRecord::HeadChange
               : Is(p, "clientFile") ? FileRecord::ClientFile
               : Is(p, "unresolved") ? FileRecord::Unresolved
                                     : FileRecord::kNames;
    case 11:
        return Is(p, "actionOwner") ? FileRecord::ActionOwner : FileRecord::kNames;
    default:
        return FileRecord::kNames;
    }
}

} // namespace

const char *FileRecord::NameOf(Name n) { return kFieldNames[n].text; }

void FileRecord::Read(StrDict *record)
{
    found = 0;
    if (!record)
        return;
    StrRef name, value;
    for (int i = 0; record->VarAt(i, name, value); ++i) {
        const char *p = name.Text();
        Name n = Classify(p, name.Length());
        // Names compare as the record's lookups compare them: as texts up
        // to their first NUL.
        if (n == kNames && memchr(p, 0, name.Length()))
            n = Classify(p, strlen(p));
        if (n != kNames && !Has(n)) {
            values[n] = value;
            found |= 1u << n;
        }
    }
}
