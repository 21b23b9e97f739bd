/*
 * Finds the content type for a file extension, decides whether a type may be shown inline, and
 * builds the two names of a download. The built-in table is searched in memory, while the map file
 * is opened, read whole and closed again at every call. Neither lookup calls the other, so their
 * order is the caller's choice. They also differ in letter case, which the table ignores and the
 * map file does not. No state is kept between calls.
 */
#include "web/browse/mimetypes.h"

#include <stdio.h>
#include <string.h>

#include <memory>

#include "support/error.h"
#include "sys/files/filesys.h"

namespace {

// Both texts are string literals, so a type answered from here outlives the call and is not the
// caller's to free.
struct MimePair {
    const char *extension;
    const char *type;
};

// Searched from the top, so the first row of an extension wins and a second one for it would not
// be reached. The dot belongs to the key.
const MimePair kMimeTypeTable[] = {
    {".ez", "application/andrew-inset"},
    {".hqx", "application/mac-binhex40"},
    {".cpt", "application/mac-compactpro"},
    {".doc", "application/msword"},
    {".dot", "application/msword"},
    {".bin", "application/octet-stream"},
    {".chm", "application/octet-stream"},
    {".class", "application/octet-stream"},
    {".dll", "application/octet-stream"},
    {".dms", "application/octet-stream"},
    {".exe", "application/octet-stream"},
    {".lha", "application/octet-stream"},
    {".lhz", "application/octet-stream"},
    {".so", "application/octet-stream"},
    {".oda", "application/oda"},
    {".pdf", "application/pdf"},
    {".ai", "application/postscript"},
    {".eps", "application/postscript"},
    {".ps", "application/postscript"},
    {".smi", "application/smil"},
    {".smil", "application/smil"},
    {".mif", "application/vnd.mif"},
    {".xls", "application/vnd.ms-excel"},
    {".xlam", "application/vnd.ms-excel.addin"},
    {".xlsm", "application/vnd.ms-excel.sheet"},
    {".xlsb", "application/vnd.ms-excel.sheet.binary"},
    {".xltm", "application/vnd.ms-excel.template"},
    {".ppt", "application/vnd.ms-powerpoint"},
    {".ppam", "application/vnd.ms-powerpoint.addin"},
    {".pptm", "application/vnd.ms-powerpoint.presentation"},
    {".ppsm", "application/vnd.ms-powerpoint.slideshow"},
    {".potm", "application/vnd.ms-powerpoint.template"},
    {".mpp", "application/vnd.ms-project"},
    {".docm", "application/vnd.ms-word.document"},
    {".dotm", "application/vnd.ms-word.template"},
    {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {".ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow"},
    {".potx", "application/vnd.openxmlformats-officedocument.presentationml.template"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {".xltx", "application/vnd.openxmlformats-officedocument.spreadsheetml.template"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".dotx", "application/vnd.openxmlformats-officedocument.wordprocessingml.template"},
    {".vsd", "application/vnd.visio"},
    {".vss", "application/vnd.visio"},
    {".vst", "application/vnd.visio"},
    {".vsw", "application/vnd.visio"},
    {".wbxml", "application/vnd.wap.wbxml"},
    {".wmlc", "application/vnd.wap.wmlc"},
    {".wmlsc", "application/vnd.wap.wmlscriptc"},
    {".bcpio", "application/x-bcpio"},
    {".vcd", "application/x-cdlink"},
    {".pgn", "application/x-chess-pgn"},
    {".cpio", "application/x-cpio"},
    {".csh", "application/x-csh"},
    {".dcr", "application/x-director"},
    {".dir", "application/x-director"},
    {".dxr", "application/x-director"},
    {".dvi", "application/x-dvi"},
    {".spl", "application/x-futuresplash"},
    {".gtar", "application/x-gtar"},
    {".gz", "application/x-gzip"},
    {".hdf", "application/x-hdf"},
    {".js", "application/x-javascript"},
    {".skd", "application/x-koan"},
    {".skm", "application/x-koan"},
    {".skp", "application/x-koan"},
    {".skt", "application/x-koan"},
    {".latex", "application/x-latex"},
    {".msi", "application/x-msi"},
    {".cdf", "application/x-netcdf"},
    {".nc", "application/x-netcdf"},
    {".sh", "application/x-sh"},
    {".shar", "application/x-shar"},
    {".swf", "application/x-shockwave-flash"},
    {".sit", "application/x-stuffit"},
    {".sv4cpio", "application/x-sv4cpio"},
    {".sv4crc", "application/x-sv4crc"},
    {".tar", "application/x-tar"},
    {".tcl", "application/x-tcl"},
    {".tex", "application/x-tex"},
    {".texinfo", "application/x-texinfo"},
    {".texi", "application/x-textinfo"},
    {".roff", "application/x-troff"},
    {".t", "application/x-troff"},
    {".tr", "application/x-troff"},
    {".man", "application/x-troff-man"},
    {".me", "application/x-troff-me"},
    {".ms", "application/x-troff-ms"},
    {".ustar", "application/x-ustar"},
    {".src", "application/x-wais-source"},
    {".zip", "application/zip"},
    {".au", "audio/basic"},
    {".snd", "audio/basic"},
    {".kar", "audio/midi"},
    {".mid", "audio/midi"},
    {".midi", "audio/midi"},
    {".mp2", "audio/mpeg"},
    {".mp3", "audio/mpeg"},
    {".mpga", "audio/mpeg"},
    {".aif", "audio/x-aiff"},
    {".aifc", "audio/x-aiff"},
    {".aiff", "audio/x-aiff"},
    {".m3u", "audio/x-mpegurl"},
    {".ram", "audio/x-pn-realaudio"},
    {".rm", "audio/x-pn-realaudio"},
    {".rpm", "audio/x-pn-realaudio-plugin"},
    {".ra", "audio/x-realaudio"},
    {".wav", "audio/x-wav"},
    {".pdb", "chemical/x-pdb"},
    {".xyz", "chemical/x-xyz"},
    {".bmp", "image/bmp"},
    {".gif", "image/gif"},
    {".ief", "image/ief"},
    {".jpe", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".png", "image/png"},
    {".tif", "image/tiff"},
    {".tiff", "image/tiff"},
    {".wbmp", "image/vnd.wap.wbmp"},
    {".ras", "image/x-cmu-raster"},
    {".pnm", "image/x-portable-anymap"},
    {".pbm", "image/x-portable-bitmap"},
    {".pgm", "image/x-portable-graymap"},
    {".ppm", "image/x-portable-pixmap"},
    {".rgb", "image/x-rgb"},
    {".xwd", "image/x-windowdump"},
    {".xbm", "image/x-xbitmap"},
    {".xpm", "image/x-xpixmap"},
    {".iges", "model/iges"},
    {".igs", "model/iges"},
    {".mesh", "model/mesh"},
    {".msh", "model/mesh"},
    {".silo", "model/mesh"},
    {".vrml", "model/vrml"},
    {".wrl", "model/vrml"},
    {".css", "text/css"},
    {".htm", "text/html"},
    {".html", "text/html"},
    {".asc", "text/plain"},
    {".c", "text/plain"},
    {".cc", "text/plain"},
    {".cpp", "text/plain"},
    {".def", "text/plain"},
    {".h", "text/plain"},
    {".pl", "text/plain"},
    {".py", "text/plain"},
    {".rc", "text/plain"},
    {".txt", "text/plain"},
    {".rtx", "text/richtext"},
    {".rtf", "text/rtf"},
    {".sgm", "text/sgml"},
    {".sgml", "text/sgml"},
    {".tsv", "text/tab-separated-values"},
    {".wml", "text/vnd.wap.wml"},
    {".wmls", "text/vnd.wap.wmlscript"},
    {".etx", "text/x-setext"},
    {".xml", "text/xml"},
    {".xsl", "text/xml"},
    {".mpe", "video/mpeg"},
    {".mpeg", "video/mpeg"},
    {".mpg", "video/mpeg"},
    {".mov", "video/quicktime"},
    {".qt", "video/quicktime"},
    {".mxu", "video/vnd.mpegurl"},
    {".wmv", "video/wmv"},
    {".avi", "video/x-msvideo"},
    {".movie", "video/x-sgi-movie"},
    {".ice", "x-conference/x-cooltalk"},
};

// The types shown inline without a sandbox: nothing in them runs.
const char *const kInertTypes[] = {
    "text/plain", "image/bmp",  "image/gif",  "image/jpeg", "image/png",
    "image/tiff", "image/x-icon", "image/vnd.microsoft.icon",
};
// Matched as prefixes with the slash included, so "audio/" takes "audio/midi" but not
// "audiobook/x". There is no "image/" here, which keeps "image/svg+xml" out.
const char *const kInertFamilies[] = {"audio/", "video/"};

// Case-insensitive comparison of ASCII text.
int FoldEqual(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b) {
        // Only A to Z move, by 32: 'H' (72) becomes 'h' (104). Bytes above 127 are compared as
        // they stand, with no locale involved.
        char x = *a >= 'A' && *a <= 'Z' ? (char)(*a + 32) : *a;
        char y = *b >= 'A' && *b <= 'Z' ? (char)(*b + 32) : *b;
        if (x != y)
            return 0;
    }
    // Equal only when both texts ended together: ".htm" against ".html" leaves a terminator
    // against 'l' and gives 0.
    return *a == *b;
}

} // namespace

const char *MimeTableType(const char *extension, int msie)
{
    if (!extension || !*extension)
        return nullptr;
    // The table has a ".chm" row, so this test must come before the search to hide it from other
    // browsers.
    if (!msie && FoldEqual(extension, ".chm"))
        return nullptr;
    for (const MimePair &p : kMimeTypeTable)
        if (FoldEqual(p.extension, extension))
            return p.type;
    return nullptr;
}

// Sets type on a match and leaves it untouched on the other two results. extension must not be
// null, since its length is taken.
MimeFileResult MimeFileType(const char *extension, const char *fileName, StrBuf &type)
{
    std::unique_ptr<FileSys> file(FileSys::Create(TypeText));
    file->SetPath(StrRef(fileName));
    Error e;
    file->Open(OpenRead, &e);
    if (e.Test())
        return MimeFileUnreadable;
    StrBuf text;
    file->ReadWhole(&text, &e);
    // A failure to close goes into its own Error and is dropped: the text is already read, and e
    // must still tell how the read went.
    Error closeError;
    file->Close(&closeError);
    // Tested after the close, so a failed read also passes through Close, and a text read in part
    // is not searched.
    if (e.Test())
        return MimeFileUnreadable;
    size_t n = strlen(extension);
    const char *p = text.Text();
    const char *end = p + text.Length();
    while (p < end) {
        const char *nl = (const char *)memchr(p, '\n', end - p);
        const char *stop = nl ? nl : end;
        // The length test comes first, so p[n] lies within the line. The tab asked for there makes
        // the match a whole one: with ".c", a line that starts with ".cpp" has 'p' at index 2 and
        // is passed over.
        if ((size_t)(stop - p) > n && !strncmp(p, extension, n) && p[n] == '\t') {
            const char *t = p + n;
            while (t < stop && *t == '\t')
                ++t;
            // Drops trailing bytes below '!' (33), such as the carriage return of a CRLF file. The
            // cast keeps bytes from 128 up from counting as negative. If only tabs follow the
            // extension, the type is empty and the result is still a match.
            const char *e2 = stop;
            while (e2 > t && (unsigned char)e2[-1] < '!')
                --e2;
            type.Set(t, (int)(e2 - t));
            return MimeFileMatch;
        }
        p = stop + 1;
    }
    return MimeFileNoMatch;
}

// The listed names are compared whole, so a type with a parameter, such as "text/plain;
// charset=utf-8", is not found among them and gives 0. A null type gives 0 too.
int IsInertMimeType(const char *type)
{
    if (!type)
        return 0;
    for (const char *t : kInertTypes)
        if (FoldEqual(t, type))
            return 1;
    for (const char *f : kInertFamilies)
        if (!strncmp(type, f, strlen(f)))
            return 1;
    return 0;
}

// Builds both names in one pass over the bytes. They are not converted, so the "UTF-8''" mark
// holds only for a name that is UTF-8 already.
void DownloadFileNames(const StrPtr &name, StrBuf &plain, StrBuf &extended)
{
    static const char hex[] = "0123456789ABCDEF";
    plain.Clear();
    extended.Set("UTF-8''");
    for (int i = 0; i < name.Length(); ++i) {
        // Unsigned, so that c >> 4 is an index from 0 to 15 for bytes from 128 up as well.
        unsigned char c = (unsigned char)name[i];
        // Dropping the zero byte here also matters for strchr below, which would find it as the
        // terminator of its list and let it through.
        if (c < 0x20 || c == 0x7F)
            continue;
        // A name such as "a;b" becomes "ab" here and "a%3Bb" in the extended form.
        if (c < 0x80 && c != '"' && c != '\\' && c != ';' && c != '%')
            plain.Extend((char)c);
        // RFC 5987 attr-char: letters, digits and !#$&+-.^_`|~ stand as
        // they are.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            strchr("!#$&+-.^_`|~", c)) {
            extended.Extend((char)c);
        } else {
            // High half first: byte 0xE9 gives hex[14] and hex[9], so "%E9".
            extended.Extend('%');
            extended.Extend(hex[c >> 4]);
            extended.Extend(hex[c & 15]);
        }
    }
    // Reached by an empty name and by one made wholly of bytes from 128 up, which extended still
    // holds in full.
    if (!plain.Length())
        plain.Set("download");
}
