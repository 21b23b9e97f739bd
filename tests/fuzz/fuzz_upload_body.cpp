// The bodies of the upload and of the in-browser edit come from the
// browser: any bytes must be read without a fault. A file part found lies
// inside the body; the line ends of its text never make it longer; the
// edit form's text holds no NUL and is followed by a field; a file part
// ends at a delimiter line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sys/files/filesys.h"
#include "tests/fuzz/fuzzinput.h"
#include "web/operations/q9weditlocalprocessorview.h"
#include "web/operations/q9wmultipart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 100000)
        return 0;
    std::string body((const char *)data, size);
    const char *file = nullptr;
    int length = -1;
    q9wMultipart::Outcome outcome =
        q9wMultipart::FindFile(body.data(), (int)body.size(), "upfile", file, length);
    if (outcome == q9wMultipart::Found) {
        if (!file || length < 0 || file < body.data() ||
            file + length > body.data() + body.size())
            abort();
        // The part ends at a delimiter line: the line end, the body's
        // first line, then blanks and a line end, or "--", blanks and a
        // line end or the body's end.
        size_t nl = body.find('\n');
        bool crlf = nl > 0 && body[nl - 1] == '\r';
        std::string lineEnd = crlf ? "\r\n" : "\n";
        std::string delimiter = lineEnd + body.substr(0, crlf ? nl - 1 : nl);
        size_t after = (size_t)(file - body.data()) + (size_t)length;
        if (body.compare(after, delimiter.size(), delimiter) != 0)
            abort();
        after += delimiter.size();
        bool closing = body.compare(after, 2, "--") == 0;
        if (closing)
            after += 2;
        while (after < body.size() && (body[after] == ' ' || body[after] == '\t'))
            ++after;
        if (body.compare(after, lineEnd.size(), lineEnd) != 0 && !(closing && after == body.size()))
            abort();
        static const char *const types[] = {"text", "binary", "utf16", "unicode+x"};
        for (const char *type : types) {
            StrBuf out;
            int fileType = 0;
            q9wUploadLocalProcessorView::Prepare(file, length, type, out, fileType);
            if (out.Length() > length || (fileType != TypeBinary && fileType != TypeUtf16))
                abort();
        }
    }

    StrBuf key, text;
    if (!q9wEditLocalProcessorView::ReadEditForm(body.data(), (int)body.size(), key, text)) {
        if (memchr(text.Text(), 0, (size_t)text.Length()) || key.Length() > (int)size)
            abort();
        // A text that no field follows may be cut short: never taken.
        if (EditFieldIsLast(body.data(), body.data() + body.size()))
            abort();
    }
    return 0;
}
