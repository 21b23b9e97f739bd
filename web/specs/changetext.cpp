#include "web/specs/changetext.h"

bool IsChangeNumber(const StrPtr &text)
{
    if (!text.Length())
        return false;
    for (const char *p = text.Text(); *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

void CutOnCharacter(const StrPtr &text, int max, StrBuf &out)
{
    int n = text.Length();
    if (n > max) {
        n = max < 0 ? 0 : max;
        const unsigned char *p = (const unsigned char *)text.Text();
        // Back to the lead byte of the character the cut falls in.
        while (n > 0 && (p[n] & 0xC0) == 0x80)
            --n;
    }
    out.Set(text.Text(), n);
}
