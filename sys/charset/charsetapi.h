// Character-set ids and their names. Inside the system every text is
// UTF-8; a client may work in another set, named by one of these ids.
#pragma once

// The integer id of a character set: 0 means no translation, 1 is UTF-8.
typedef int CharSetId;

class CharSetApi {
  public:
    enum {
        NOCONV = 0,
        UTF_8 = 1,
        ISO8859_1 = 2,
        UTF_16 = 3, // little-endian, no byte-order mark
        SHIFTJIS = 4,
        EUCJP = 5,
        WINANSI = 6,
        WINOEM = 7,
        MACOSROMAN = 8,
        ISO8859_15 = 9,
        ISO8859_5 = 10,
        KOI8_R = 11,
        CP1251 = 12,
        UTF_16_LE = 13,
        UTF_16_BE = 14,
        UTF_16_LE_BOM = 15,
        UTF_16_BE_BOM = 16,
        UTF_16_BOM = 17,
        UTF_8_BOM = 18,
        UTF_32 = 19, // little-endian, no byte-order mark
        UTF_32_LE = 20,
        UTF_32_BE = 21,
        UTF_32_LE_BOM = 22,
        UTF_32_BE_BOM = 23,
        UTF_32_BOM = 24,
        UTF_8_UNCHECKED = 25,
        UTF_8_UNCHECKED_BOM = 26,
        CP949 = 27,
        CP936 = 28,
        CP950 = 29,
        CHARSET_COUNT = 30,
    };

    // The id of an exactly matching name (case-sensitive), or -1.
    static int Lookup(const char *name);
    // The name of an id, or null for an id outside the table.
    static const char *Name(int id);
    // 1 for the UTF-8, UTF-16 and UTF-32 sets.
    static int IsUnicode(int id);
    // Bytes per code unit: 2 for UTF-16, 4 for UTF-32, 1 for the other
    // sets, 0 for an id outside the table.
    static int UnitSize(int id);
};

// The character set of the process: file names and the character-aware
// string functions follow it. The string functions of the support library
// step through characters of this set (see CharStep::NextIn).
class GlobalCharSet {
  public:
    static int globCharSet;
};
