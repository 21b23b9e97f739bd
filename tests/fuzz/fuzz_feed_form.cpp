// A feed writes the HTML of a description's texts straight in its feed
// form when they are printable ASCII, tabs and line ends (q9wFeedForm):
// such a text is always written, whatever is written is what FeedText
// makes of the escaper's HTML, and a refused text leaves the buffer as it
// was. (A text with links is written whenever its HTML is of those bytes,
// which the escaper may make of others.)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/strbuf.h"
#include "web/server/q9wstrbuf.h"
#include "web/specs/q9wrssview.h"

namespace {

[[noreturn]] void Fail(const char *what, const StrPtr &in, const StrPtr &got, const StrPtr &want)
{
    fprintf(stderr, "%s\n--- text (%d bytes):\n", what, in.Length());
    for (int i = 0; i < in.Length(); ++i)
        fprintf(stderr, "%02x", (unsigned char)in[i]);
    fprintf(stderr, "\n--- written:\n%s\n--- FeedText of the HTML:\n%s\n", got.Text(), want.Text());
    abort();
}

bool Plain(const StrPtr &text)
{
    for (int i = 0; i < text.Length(); ++i) {
        unsigned char c = (unsigned char)text[i];
        if ((c < 0x20 || c >= 0x7F) && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StrBuf text;
    text.Append((const char *)data, (int)size);
    bool plain = Plain(text);
    q9wStrBuf scratch; // the HTML of a linked text
    for (int kind = 0; kind < 3; ++kind) {
        q9wStrBuf html;
        if (kind == 0)
            html.Append(text);
        else if (kind == 1)
            html.HtmlEscape(text, 0, 0);
        else
            html.HtmlEscapeLinks(text, 0);
        StrBuf want("before");
        q9wRSSView::FeedText(want, html);
        StrBuf got("before");
        bool written = kind == 0   ? q9wFeedForm::Html(got, text)
                       : kind == 1 ? q9wFeedForm::Text(got, text)
                                   : q9wFeedForm::LinkedText(got, text, 0, scratch);
        if (plain && !written)
            Fail("a plain text was refused", text, got, want);
        if (!plain && written && kind < 2)
            Fail("a text of other bytes was written", text, got, want);
        if (!written && strcmp(got.Text(), "before") != 0)
            Fail("a refused text left bytes behind", text, got, want);
        if (written && (got.Length() != want.Length() || strcmp(got.Text(), want.Text()) != 0))
            Fail("the feed form differs", text, got, want);
    }
    return 0;
}
