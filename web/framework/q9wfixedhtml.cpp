/*
 * Chains every piece into one list as it is constructed, so that PrepareAll can reach them all
 * without a register kept by hand.
 */
#include "web/framework/q9wfixedhtml.h"

q9wFixedHtml *q9wFixedHtml::first = nullptr;

q9wFixedHtml::q9wFixedHtml(Writer w) : writer(w), next(first) { first = this; }

const StrBuf &q9wFixedHtml::Text()
{
    if (!written) {
        writer(text);
        written = true;
    }
    return text;
}

void q9wFixedHtml::PrepareAll()
{
    for (q9wFixedHtml *piece = first; piece; piece = piece->next)
        piece->Text();
}
