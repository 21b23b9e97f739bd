// Content types of raw file content: the built-in table by extension,
// the operator's MIME-map file, which types a browser may show inline
// without a sandbox, and the file name of a download head.
//
// MIME-map file: lines of an extension with its dot, one or more tabs and
// the type (trailing blanks, tabs and carriage returns dropped); the
// extension matches exactly, letter case included; the first match wins.
// The file is read again for every lookup.
#pragma once

#include "support/strbuf.h"

// The type of an extension (with its dot) in the built-in table, letter
// case ignored; null when none. ".chm" is only known to MSIE (msie set).
const char *MimeTableType(const char *extension, int msie);

enum MimeFileResult { MimeFileMatch, MimeFileNoMatch, MimeFileUnreadable };
// The type of an extension in a MIME-map file.
MimeFileResult MimeFileType(const char *extension, const char *fileName, StrBuf &type);

// 1 for a type a browser shows as an inert document (plain text, the
// bitmap images, sound, video): every other type (HTML, SVG, XML,
// scripts, anything unknown) is sent sandboxed.
int IsInertMimeType(const char *type);

// The two forms of a download's file name: a plain fallback (printable
// ASCII without quotes, backslashes, ";" or "%"; "download" when nothing
// is left) and the RFC 5987 value of the whole name ("UTF-8''" and the
// percent-encoded bytes; control bytes dropped).
void DownloadFileNames(const StrPtr &name, StrBuf &plain, StrBuf &extended);
