/*
 * Converts C strings between character sets and finds the last separator by stepping over whole
 * characters.
 */
#include "web/server/charsetsearch.h"

#include <cstring>
#include <memory>

#include "sys/charset/charsetapi.h"
#include "sys/charset/charsetcvt.h"
#include "sys/charset/charstep.h"

char *ConvertCString(CharSetCvt *cvt, const char *text)
{
    char *out = cvt->ConvertAlloc(text, (int)strlen(text), nullptr);
    if (out && cvt->LastError()) {
        delete[] out;
        return nullptr;
    }
    return out;
}

const char *CharsetStrrchr(const char *text, char ch)
{
    int charset = GlobalCharSet::globCharSet;
    // strrchr would match the terminator for a zero ch; null is returned instead, as the walk
    // below does by stopping before it.
    if (!charset)
        return ch ? strrchr(text, ch) : nullptr;
    const char *end = text + strlen(text);
    const char *found = nullptr;
    std::unique_ptr<CharStep> step(CharStep::Create(text, charset));
    while (step->Ptr() < end) {
        if (*step->Ptr() == ch)
            found = step->Ptr();
        step->Next();
    }
    return found;
}
