/*
 * Three independent walks over one table, in its row order, parse the letters and print them,
 * appending without clearing the output.
 */
#include "web/server/securityletters.h"

#include <cstring>

int SecurityBits(const StrPtr &arg)
{
    int bits = 0;
    // Case counts: "ia" gives 0x100 | 0x1 = 0x101, while "I" adds nothing.
    for (const SecurityLetter &s : kSecurityLetters)
        if (memchr(arg.Text(), s.letter, arg.Length()))
            bits |= s.bit;
    return bits;
}

void SecurityLetterList(StrBuf &out)
{
    for (const SecurityLetter &s : kSecurityLetters)
        out.Extend(s.letter);
}

void SecurityUsageLines(StrBuf &out)
{
    for (const SecurityLetter &s : kSecurityLetters) {
        out << "\t                ";
        out.Extend(s.letter);
        out << " = " << s.meaning << (s.remoteOnly ? " *\n" : "\n");
    }
}
