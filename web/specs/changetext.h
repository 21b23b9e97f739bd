// Two rules for the texts of changelists that the pending-changelist pages
// take from the browser and the server.
#pragma once

#include "support/strbuf.h"

// A changelist number as a browser may send it: one or more digits and
// nothing else (so it can never be read as a flag).
bool IsChangeNumber(const StrPtr &text);

// out = text, cut to at most max bytes; a cut never splits a UTF-8
// character (its lead byte goes with it).
void CutOnCharacter(const StrPtr &text, int max, StrBuf &out);
