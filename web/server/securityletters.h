// The security letters of q9web's -s option, in one place: the table
// maps each letter to its bit among the bits that a request holds
// (q9wRequest::secFlags), says what the letter means, and whether it
// applies to browsers on other hosts only (the usage text's "*"). Each
// letter has one name, in Sec, beside its letter; a place that asks
// whether a letter was given asks the request, or SecurityOn with the
// bits it was handed:
//
//     if (!request->IsLocal() && request->SecurityOn(Sec::HideEmail)) ...
//
// The parser of the argument (SecurityBits), the usage text and the
// about page's list read the letters from the table. A new letter is a
// row of the table and a name in Sec.
#pragma once

#include "support/strbuf.h"

struct SecurityLetter {
    char letter;
    int bit;
    // Browsers on this host are not held to it.
    bool remoteOnly;
    // What it means, as the usage text lists it.
    const char *meaning;
    // The about page's wording where it says more than the usage text,
    // else null.
    const char *aboutMeaning;

    const char *AboutMeaning() const { return aboutMeaning ? aboutMeaning : meaning; }
};

// In the order the usage text lists them.
inline constexpr SecurityLetter kSecurityLetters[] = {
    {'a', 0x1, true, "Don't allow switching clients", nullptr},
    {'B', 0x2, true, "Allow unowned clients", nullptr},
    {'C', 0x4, true, "Allow all clients", nullptr},
    {'D', 0x8, true, "Allow creating clients", nullptr},
    {'E', 0x10, true, "Allow editing client's Root/Altroots/Owner", nullptr},
    {'F', 0x20, true, "Show startup flags", nullptr},
    {'G', 0x40, true, "Allow clients with empty Host field", nullptr},
    {'h', 0x80, true, "Don't allow displaying branching history",
     "Don't allow displaying integration/branching history"},
    {'i', 0x100, true, "Don't allow integ", nullptr},
    {'L', 0x800, true, "Allow creating/changing symlinks", nullptr},
    {'N', 0x2000, true, "Allow clients with null roots", "Allow clients with null root"},
    {'P', 0x8000, true, "Allow clients with .. in their roots",
     "Allow clients with .. in their root"},
    {'q', 0x10000, false, "Link directly to file from Path Browser page", nullptr},
    {'r', 0x20000, true, "Don't allow running raw q9 commands", nullptr},
    {'s', 0x40000, false, "Use https", nullptr},
    {'w', 0x400000, true, "Don't show Workspace links", nullptr},
    {'x', 0x800000, true, "Don't show Email addresses", "Don't show users' email addresses"},
};

// The row of a letter; null for a character that is no security letter.
constexpr const SecurityLetter *FindSecurityLetter(char letter)
{
    for (const SecurityLetter &s : kSecurityLetters)
        if (s.letter == letter)
            return &s;
    return nullptr;
}

// The bit of a letter of the table (a name below whose letter is not in
// the table does not compile: it reads through a null row).
constexpr int SecurityBit(char letter) { return FindSecurityLetter(letter)->bit; }

// The letters by name.
namespace Sec {
enum Letter : int {
    NoClientSwitch = SecurityBit('a'),
    UnownedClients = SecurityBit('B'),
    AllClients = SecurityBit('C'),
    CreateClients = SecurityBit('D'),
    EditRootsAndOwner = SecurityBit('E'),
    ShowFlags = SecurityBit('F'),
    HostlessClients = SecurityBit('G'),
    NoBranchHistory = SecurityBit('h'),
    NoInteg = SecurityBit('i'),
    Symlinks = SecurityBit('L'),
    NullRoots = SecurityBit('N'),
    DotsInRoots = SecurityBit('P'),
    LinksToFiles = SecurityBit('q'),
    NoRawCommands = SecurityBit('r'),
    Https = SecurityBit('s'),
    NoWorkspaceLinks = SecurityBit('w'),
    HideEmail = SecurityBit('x'),
};
} // namespace Sec

// Whether the letter is among the bits of an -s argument.
constexpr bool SecurityOn(int bits, Sec::Letter letter) { return (bits & letter) != 0; }

// The bits of an -s argument: those of the table's letters found in it,
// in any order and as often as it likes; other characters add nothing
// (0 when it holds no letter).
int SecurityBits(const StrPtr &arg);

// The letters in the table's order ("aBC..."), appended to out.
void SecurityLetterList(StrBuf &out);

// The usage text's lines of the letters, one a letter with what it means
// and a "*" when it holds for remote users only, appended to out.
void SecurityUsageLines(StrBuf &out);
