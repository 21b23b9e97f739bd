// The one rule by which the pages and feeds that list by path (the
// submitted changelists, the jobs with fixes in a path, and their feeds)
// make the depot path of everything below the object path.
#pragma once

#include "support/strbuf.h"

// out = path with "..." added: "//depot/main/" gives "//depot/main/...".
// A path whose last part holds a wildcard ("...", "*") names its files
// already and goes as it was typed: "//depot/main/...",
// "//depot/main/src/*.c", also when the address of a folder page put a
// "/" behind that part ("//depot/main/.../" gives "//depot/main/...").
// Paths joined by " | " are one text here: the rule looks at the last.
void TreePath(const StrPtr &path, StrBuf &out);
