// Searches that find a separator byte only where a character starts, so
// that the trail byte of a multi-byte character (Shift-JIS, EUC-JP, CP949,
// ...) that equals "/", "\" or "." is never taken for it. They step by
// the process character set (GlobalCharSet::globCharSet; 0 means bytes).
#pragma once

class CharSetCvt;

// The NUL-ended text converted into a new buffer that the caller frees
// with delete[]; null when the conversion fails.
char *ConvertCString(CharSetCvt *cvt, const char *text);

// The last ch that stands at a character start, or null.
const char *CharsetStrrchr(const char *text, char ch);
