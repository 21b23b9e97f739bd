/*
 * Splits a text at its marks in one pass and can check that they occur in a required order. Marks
 * must not be empty, or the scan would never advance.
 */
#include "support/markcuts.h"

#include <cstring>

void MarkCuts::Make(const StrPtr &made, const char *const *marks, int count)
{
    text.Set(made);
    cuts.clear();
    const char *start = text.Text();
    const char *p = start;
    for (;;) {
        const char *first = nullptr;
        int which = kEnd;
        for (int i = 0; i < count; ++i) {
            const char *at = strstr(p, marks[i]);
            if (at && (!first || at < first)) {
                first = at;
                which = i;
            }
        }
        int length = first ? (int)(first - p) : (int)strlen(p);
        // For "aXbY" with marks X and Y the cuts are {0, 1, 0}, {2, 1, 1} and an empty last run
        // {4, 0, kEnd}.
        cuts.push_back(Cut{(int)(p - start), length, which});
        if (!first)
            return;
        p = first + strlen(marks[which]);
    }
}

bool MarkCuts::MarksAre(const char *const *marks, const char *const *order, int count) const
{
    if ((int)cuts.size() != count + 1)
        return false;
    for (int i = 0; i < count; ++i)
        if (cuts[i].mark == kEnd || strcmp(marks[cuts[i].mark], order[i]))
            return false;
    return true;
}
