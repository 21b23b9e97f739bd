/*
 * Turns a string of flag characters into a format, a token kind and a context count, using a table
 * of what each letter changes.
 */
#include "client/diff/diffoptions.h"

#include <climits>

namespace {

// What a letter sets: a format, a token kind, or both (-1 leaves a field).
struct Letter {
    char letter;
    int format;
    int kind;
};

const Letter letters[] = {
    {'c', DiffOptions::FormatContext, -1},
    {'C', DiffOptions::FormatContext, -1},
    {'u', DiffOptions::FormatUnified, -1},
    {'U', DiffOptions::FormatUnified, -1},
    {'n', DiffOptions::FormatRcs, -1},
    {'h', DiffOptions::FormatHtml, DiffOptions::KindWords},
    {'H', DiffOptions::FormatHtml, DiffOptions::KindWords},
    {'v', DiffOptions::FormatHtml, DiffOptions::KindClasses},
    {'s', DiffOptions::FormatSummary, -1},
    {'l', -1, DiffOptions::KindLineEnds},
    {'b', -1, DiffOptions::KindBlanks},
    {'w', -1, DiffOptions::KindAllBlanks},
};

} // namespace

void DiffOptions::Init(const char *text)
{
    format = FormatNormal;
    kind = KindLines;
    context = 0;
    if (!text)
        return;
    for (const char *p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            int digit = *p - '0';
            // Tested before multiplying, so the int cannot overflow. Digits need not be adjacent:
            // "c1u2" gives a context of 12.
            context = context > (INT_MAX - digit) / 10 ? INT_MAX : context * 10 + digit;
            continue;
        }
        for (const Letter &l : letters) {
            if (l.letter != *p)
                continue;
            // The two fields are set apart, so "hs" ends as a summary that counts words: s
            // replaces the format but keeps the kind h chose.
            if (l.format >= 0)
                format = l.format;
            if (l.kind >= 0)
                kind = l.kind;
        }
    }
}
