#include "web/framework/filerecord.h"

namespace {

// In the order of FileRecord::Name.
constexpr const char *const kFieldNames[] = {
    "depotFile",  "clientFile", "headRev",   "haveRev",   "headType",    "headAction",
    "headChange", "headTime",   "fileSize",  "action",    "actionOwner", "type",
    "change",     "ourLock",    "otherLock", "otherOpen", "unresolved",  "specdef",
};
static_assert(sizeof kFieldNames / sizeof kFieldNames[0] == FileRecord::kNames,
              "a name for each field");

constexpr RecordNames kFields(kFieldNames);

} // namespace

const char *FileRecord::NameOf(Name n) { return kFieldNames[n]; }

void FileRecord::Read(StrBufDict *record)
{
    if (record)
        fields.Read(kFields, *record);
    else
        fields.Clear();
}

void FileRecord::Read(StrDict *record)
{
    if (record)
        fields.Read(kFields, *record);
    else
        fields.Clear();
}
