// The escapes of the folder listing's file rows that the rows write whole
// where a text needs none.
#pragma once

class StrBuf;

// The object argument of a file row's menu script for the file's path
// relative to the listed folder: a URL path (percent-encoded, blanks as
// %20) as a script string, nested when the script link stands in a
// string of document.write. A name that every one of these escapes leaves
// as it is goes whole.
void AppendMenuObject(StrBuf &out, const char *relative, int keepHigh, int nested);
// The same, always through each escape in turn.
void AppendMenuObjectEscaped(StrBuf &out, const char *relative, int keepHigh, int nested);
