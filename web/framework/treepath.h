// The one rule by which the pages and feeds that list by path (the
// submitted changelists, the jobs with fixes in a path, and their feeds)
// make the depot path of everything below the object path, and the one
// rule by which a list's revision is added to a path or a pattern (those
// lists', and the folder pages' and their pattern searches').
#pragma once

#include "support/strbuf.h"

// out = path with "..." added: "//depot/main/" gives "//depot/main/...".
// A path whose last part holds a wildcard ("...", "*") names its files
// already and goes as it was typed: "//depot/main/...",
// "//depot/main/src/*.c", also when the address of a folder page put a
// "/" behind that part ("//depot/main/.../" gives "//depot/main/...").
// Paths joined by " | " are one text here: the rule looks at the last.
void TreePath(const StrPtr &path, StrBuf &out);

// Whether the last of the paths (joined by " | ") names its own revision,
// as a pattern such as "*.c@21", "*.c@rel-1.0" or "*.c#3" does (a depot
// name holds "@" and "#" only escaped). Such a path is listed at that
// revision once: the revision of the page is not added to it a second
// time, which the server would refuse ("*.c@21@3").
bool NamesOwnRevision(const StrPtr &path);

// path += the revision a list is of, the range "#" rev1 ("," rev2) or
// else the as-of "@" sr ("," sr2), each part when given; nothing when
// the path names its own revision.
void AddRevision(StrBuf &path, const StrPtr *rev1, const StrPtr *rev2, const StrPtr *sr,
                 const StrPtr *sr2);
