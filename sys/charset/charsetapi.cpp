/*
 * Answers questions about character-set ids from a name table and ranges of the ids, and ties the
 * support library's string stepping to the process character set.
 */
#include "sys/charset/charsetapi.h"

#include <cstring>

#include "support/strtools.h"
#include "sys/charset/charstep.h"

namespace {

// Indexed by id, so the order must follow the enum: "utf16" is entry 17, UTF_16_BOM, while UTF_16
// is entry 3, "utf16-nobom".
const char *const kNames[CharSetApi::CHARSET_COUNT] = {
    "none",     "utf8",          "iso8859-1",         "utf16-nobom", "shiftjis",    "eucjp",
    "winansi",  "winoem",        "macosroman",        "iso8859-15",  "iso8859-5",   "koi8-r",
    "cp1251",   "utf16le",       "utf16be",           "utf16le-bom", "utf16be-bom", "utf16",
    "utf8-bom", "utf32-nobom",   "utf32le",           "utf32be",     "utf32le-bom", "utf32be-bom",
    "utf32",    "utf8unchecked", "utf8unchecked-bom", "cp949",       "cp936",       "cp950",
};

bool InTable(int id) { return id >= 0 && id < CharSetApi::CHARSET_COUNT; }

// The string functions of the support library step through the process
// character set from the start; with no multi-byte set in force a step is
// one byte, as without the hook.
const char *StepGlobal(const char *p, const char *end)
{
    return CharStep::NextIn(GlobalCharSet::globCharSet, p, end);
}

struct InstallStepper {
    // Runs during static initialisation. The hook reads globCharSet at each step, so a later
    // change of the set takes effect at once.
    InstallStepper() { StrTools::nextChar = StepGlobal; }
} installStepper;

} // namespace

int GlobalCharSet::globCharSet = CharSetApi::NOCONV;

int CharSetApi::Lookup(const char *name)
{
    if (!name)
        return -1;
    for (int id = 0; id < CHARSET_COUNT; ++id)
        if (!strcmp(name, kNames[id]))
            return id;
    return -1;
}

const char *CharSetApi::Name(int id) { return InTable(id) ? kNames[id] : nullptr; }

int CharSetApi::IsUnicode(int id)
{
    // The range covers ids 13 to 26; UTF_8 and UTF_16 lie below it and are tested on their own.
    return id == UTF_8 || id == UTF_16 || (id >= UTF_16_LE && id <= UTF_8_UNCHECKED_BOM);
}

int CharSetApi::UnitSize(int id)
{
    if (id == UTF_16 || (id >= UTF_16_LE && id <= UTF_16_BOM))
        return 2;
    if (id >= UTF_32 && id <= UTF_32_BOM)
        return 4;
    return InTable(id) ? 1 : 0;
}
