#include "sys/files/filesniff.h"

#include <cstring>
#include <memory>

#include "support/debug.h"
#include "sys/charset/charsetcvt.h"
#include "sys/charset/charsetvalid.h"
#include "sys/charset/charstep.h"
#include "sys/files/filesys.h"

namespace {

// Signatures of content that is already compressed.
struct Signature {
    const char *bytes;
    int length;
};
const Signature compressed[] = {
    {"GIF", 3},      {"\xFF\xD8\xFF\xEE", 4}, {"\xFF\xD8\xFF\xE0", 4}, {"\xFF\xD8\xFF\xE1", 4},
    {"\x1F\x8B", 2}, {"PK\x03\x04", 4},       {"\xFF\x1F", 2},         {"\x1F\x9D", 2},
};

struct Flags {
    int high = 0;    // a byte of 0x80 or more
    int nul = 0;     // a NUL byte
    int control = 0; // an ASCII control character other than white space
};

Flags Scan(const unsigned char *p, int n)
{
    Flags f;
    for (int i = 0; i < n; ++i) {
        unsigned c = p[i];
        if (c >= 0x80)
            f.high = 1;
        else if (c == 0)
            f.nul = 1;
        if (c < 0x09 || (c >= 0x0E && c < 0x20) || c == 0x7F)
            f.control = 1;
    }
    return f;
}

int Utf16Mark(const unsigned char *p)
{
    return (p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF);
}

int Utf32Mark(const unsigned char *p)
{
    return !memcmp(p, "\xFF\xFE\0\0", 4) || !memcmp(p, "\0\0\xFE\xFF", 4);
}

int IsSpace(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int WithExec(int type, int exec) { return exec ? type | ModExec : type; }

} // namespace

int FileSniff::ScanSize(int scanSize)
{
    if (scanSize < 0 || q9tunable.IsSet(T_FILESYS_BINARYSCAN))
        scanSize = q9tunable.GetValue(T_FILESYS_BINARYSCAN);
    if (scanSize < 0)
        scanSize = 0;
    return scanSize < kMaxScan ? scanSize : kMaxScan;
}

int FileSniff::Type(FileSys *f, int scanSize)
{
    int st = f->Stat();
    if (st & StatSymlink)
        return TypeSymlink;
    if (!(st & StatExists))
        return TypeMissing;
    if (st & StatDir)
        return TypeDirectory;
    if (st & StatSpecial)
        return TypeSpecial;
    if (st & StatEmpty)
        return TypeEmpty;

    Error e;
    f->Open(OpenRead, &e);
    if (e.Test())
        return TypeUnreadable;
    int scan = ScanSize(scanSize);
    std::unique_ptr<unsigned char[]> buf(new unsigned char[scan + 4]());
    int n = scan ? f->Read((char *)buf.get(), scan, &e) : 0;
    f->Close(&e);
    if (e.Test() || n <= 0)
        return TypeEmpty;
    return Decide(buf.get(), n, scan, f->contentCharSet, st & StatExecutable);
}

int FileSniff::Decide(const unsigned char *p, int n, int scanSize, int charSet, int exec)
{
    if (n > 4 && !memcmp(p, "%PDF-", 5))
        return Binary(p, n, exec);
    // A UTF-16 mark, whatever the character set.
    if (Utf16Mark(p) && (p[2] || p[3]))
        return WithExec(TypeUtf16, exec);
    return ByCharSet(p, n, scanSize, charSet, exec);
}

int FileSniff::ByCharSet(const unsigned char *p, int n, int scanSize, int charSet, int exec)
{
    Flags f = Scan(p, n);
    int bom8 = !memcmp(p, "\xEF\xBB\xBF", 3);
    int unit = CharSetApi::UnitSize(charSet);
    if (charSet == CharSetApi::NOCONV)
        return f.control ? Binary(p, n, exec) : WithExec(TypeText, exec);
    if (charSet == CharSetApi::UTF_8 || charSet == CharSetApi::UTF_8_BOM) {
        if (f.control)
            return Binary(p, n, exec);
        if (!f.high)
            return WithExec(TypeText, exec);
        CharSetUTF8Valid v;
        // A character cut off by the end of the scan counts as valid.
        if (bom8 || v.Valid((const char *)p, n, nullptr) != CharSetValid::INVALID)
            return WithExec(TypeUnicode, exec);
        return Binary(p, n, exec);
    }
    if (unit == 2 || unit == 4) {
        int control = f.control || f.nul;
        if (!control && !f.high)
            return WithExec(TypeText, exec);
        if (bom8)
            return WithExec(TypeText, exec);
        if (unit == 4 && Utf32Mark(p))
            return WithExec(TypeUnicode, exec);
        if (Utf16Mark(p) || (unit == 2 && !p[0] && !p[1]))
            return Binary(p, n, exec);
        return TrialConversion(p, n, scanSize, charSet, exec);
    }
    if (f.control)
        return Binary(p, n, exec);
    if (bom8 || !f.high)
        return WithExec(TypeText, exec);
    std::unique_ptr<CharSetCvt> cvt(CharSetCvt::Create(charSet, CharSetApi::UTF_8));
    if (!cvt)
        return WithExec(TypeText, exec);
    std::unique_ptr<char[]> out(new char[3 * (int64_t)n]);
    const char *s = (const char *)p;
    char *d = out.get();
    cvt->Convert(&s, s + n, &d, d + 3 * (int64_t)n);
    return WithExec(cvt->LastError() == CharSetCvt::NOMAPPING ? TypeText : TypeUnicode, exec);
}

// UTF-16 and UTF-32 without a mark: text when the bytes convert and one
// character in forty or more is white space.
int FileSniff::TrialConversion(const unsigned char *p, int n, int scanSize, int charSet, int exec)
{
    std::unique_ptr<CharSetCvt> cvt(CharSetCvt::Create(charSet, CharSetApi::UTF_8));
    if (!cvt)
        return WithExec(TypeUnicode, exec);
    int64_t room = 2 * (int64_t)(scanSize > n ? scanSize : n);
    std::unique_ptr<char[]> out(new char[room]);
    const char *s = (const char *)p;
    char *d = out.get();
    cvt->Convert(&s, s + n, &d, d + room);
    if (cvt->LastError() == CharSetCvt::NOMAPPING)
        return Binary(p, n, exec);
    int64_t chars = 0, spaces = 0;
    for (const char *c = out.get(); c < d; c = CharStep::NextIn(CharSetApi::UTF_8, c, d)) {
        ++chars;
        spaces += IsSpace((unsigned char)*c);
    }
    if (chars && spaces * 40 >= chars)
        return WithExec(TypeUnicode, exec);
    return Binary(p, n, exec);
}

int FileSniff::Binary(const unsigned char *p, int n, int exec)
{
    if (exec)
        return TypeBinary | ModExec;
    if (n <= 4)
        return TypeBinary;
    for (const Signature &sig : compressed)
        if (!memcmp(p, sig.bytes, sig.length))
            return TypeBinary | ModCompressed;
    return TypeBinary;
}
