#include "web/operations/q9wutf16copy.h"

#include <string.h>

#include <memory>

#include "sys/charset/charsetcvtutf.h"
#include "sys/charset/charsetvalid.h"

namespace {

const int kLittleEndian = 1;
const int kBigEndian = 0;

int IsUtf8(const StrPtr &text)
{
    CharSetUTF8Valid valid;
    return valid.Valid(text.Text(), text.Length(), nullptr) == CharSetValid::VALID;
}

// More zero bytes at even offsets than at odd ones.
int HighBytesFirst(const StrPtr &bytes)
{
    int even = 0, odd = 0;
    for (int i = 0; i < bytes.Length(); ++i)
        if (!bytes[i])
            ++(i % 2 ? odd : even);
    return even > odd;
}

// The whole of text through the converter; 0 when a character of it
// cannot be converted or the text ends inside one. The converter starts a
// new text first, when asked (a UTF-16 reader then drops a leading mark;
// a reader of UTF-8 would drop a leading U+FEFF of the text).
int ConvertsWhole(CharSetCvt &cvt, const StrPtr &text, StrBuf *out, int newText)
{
    if (newText)
        cvt.ResetStream();
    cvt.ResetError();
    int length = 0;
    std::unique_ptr<char[]> converted(cvt.ConvertAlloc(text.Text(), text.Length(), &length));
    if (!converted || cvt.LastError())
        return 0;
    if (out)
        out->Append(converted.get(), length);
    return 1;
}

} // namespace

const char q9wUtf16Copy::kOddLength[] =
    "The workspace file is not whole UTF-16 text: it has an odd number of bytes, and its last "
    "byte is no character.";
const char q9wUtf16Copy::kUtf8Text[] =
    "The workspace file holds UTF-8 text, not the UTF-16 text of its file type.";
const char q9wUtf16Copy::kBigEndianUnmarked[] =
    "The workspace file has no byte-order mark and reads as big-endian UTF-16, which a file of "
    "its type without a mark is not.";
const char q9wUtf16Copy::kNotUtf16[] = "The workspace file is not UTF-16 text.";

q9wUtf16Copy::q9wUtf16Copy(const StrPtr &bytes)
{
    const unsigned char *b = (const unsigned char *)bytes.Text();
    int n = bytes.Length();
    marked = n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
    bigEndian = marked && b[0] == 0xFE;
    if (!n) {
        // Nothing to lose: the file type's own form.
        marked = 1;
        return;
    }
    if (n % 2) {
        refusal = kOddLength;
        return;
    }
    if (!marked && !memchr(b, 0, (size_t)n) && IsUtf8(bytes)) {
        refusal = kUtf8Text;
        return;
    }
    if (!marked && HighBytesFirst(bytes)) {
        refusal = kBigEndianUnmarked;
        return;
    }
    CharSetCvtUTF168 reader(bigEndian ? kBigEndian : kLittleEndian, 0);
    if (!ConvertsWhole(reader, bytes, nullptr, 1))
        refusal = kNotUtf16;
}

int q9wUtf16Copy::Encode(const StrPtr &utf8, StrBuf &out) const
{
    out.Clear();
    if (marked)
        out.Append(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2);
    // The mark is the copy's own: the text's first character, even a
    // U+FEFF, is a character of the text.
    CharSetCvtUTF816 writer(bigEndian ? kBigEndian : kLittleEndian, 0);
    int whole = !utf8.Length() || (IsUtf8(utf8) && ConvertsWhole(writer, utf8, &out, 0));
    out.Terminate();
    return whole;
}
