/*
 * Answers a thumbnail request with a PNG taken either from an fstat record's hex attribute or from
 * Base64 text in the URL. The action picks the source, and both routes end in BinaryOutput, which
 * checks the bytes and writes the head before them. headerSent ties the steps together: once it is
 * set, further image data is dropped, and the URL route reads it to decide on an error box.
 */
#include "web/browse/q9wthumbnailview.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "support/debug.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/codecs.h"
#include "web/server/q9wrequest.h"

// --- the pane ---

q9wThumbnailPane::q9wThumbnailPane(q9wView *v, q9wRequest *r) : q9wMimeContentPane(v, r) {}
q9wThumbnailPane::~q9wThumbnailPane() = default;

int q9wThumbnailPane::IsPng(const char *data, int length)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length test comes first, so memcmp never reads past a shorter buffer.
    return length >= 8 && !memcmp(data, kSignature, 8);
}

void q9wThumbnailPane::StatRecord(StrBufDict *record)
{
    StrPtr *hex = record ? record->GetVar("attr-thumb") : nullptr;
    if (!hex || headerSent)
        return;
    // Two hex digits make one byte, so 16 digits get 9 bytes; the extra one keeps the buffer
    // non-empty for an empty attribute.
    std::vector<char> bytes(hex->Length() / 2 + 1);
    int n = HexToBytes(hex->Text(), hex->Length(), bytes.data());
    if (n > 0)
        BinaryOutput(bytes.data(), n);
}

void q9wThumbnailPane::BinaryOutput(const char *data, int length)
{
    // Only a PNG goes out, always as one: the bytes come from outside.
    if (headerSent || !IsPng(data, length))
        return;
    q9wHtml h;
    h.StatusLine(200);
    h.ContentType("image/png", 0, nullptr);
    h << "X-Content-Type-Options: nosniff\r\n\r\n";
    SendHead(h);
    ++typedHeads;
    SendBytes(data, length);
}

// Messages and text are swallowed, since they would otherwise mix with the image bytes.
void q9wThumbnailPane::InfoLine(const char *, int) {}

void q9wThumbnailPane::OutputText(const char *, int) {}

// --- the view ---

q9wThumbnailView::q9wThumbnailView(q9wRequest *r) : q9wView(r) {}

void q9wThumbnailView::Display()
{
    if (request->action == Ac::ThumbnailInUrl)
        FromUrl();
    else
        FromServer();
}

void q9wThumbnailView::FromServer()
{
    StrPtr *rev = request->query.GetVar("rev1");
    if (!rev)
        rev = request->state.GetVar("rev1");
    StrPtr *sr = request->query.GetVar("sr");
    if (!sr)
        sr = request->state.GetVar("sr");
    StrBuf path(request->path);
    // A backslash path becomes a depot path with two leading slashes: \depot\a.png turns into
    // /depot/a.png, then //depot/a.png, while \\depot\a.png needs no added slash.
    if (path.Length() && path[0] == '\\') {
        for (char *p = path.Text(); *p; ++p)
            if (*p == '\\')
                *p = '/';
        if (path.Length() < 2 || path[1] != '/') {
            StrBuf slashed("/");
            slashed << path;
            path.Set(slashed);
        }
    }
    // Revision "0" counts as none: rev1=7 appends #7, but rev1=0 with sr=12 appends @12.
    if (rev && !(*rev == "0"))
        path << "#" << *rev;
    else if (sr)
        path << "@" << *sr;
    if (q9debug.GetLevel(DT_NET) > 1) {
        StrBuf line;
        line << "Re-getting thumbnail: q9 fstat -Oae -A thumb " << path;
        // With -i standard output is the browser's connection.
        if (!request->inetd)
            printf("%s\n", line.Text());
        else if (request->log)
            q9wRequest::ReportToLog(request->log, line);
    }
    q9wThumbnailPane pane(this, request);
    request->AddArg(StrRef("-Oae"));
    request->AddArg(StrRef("-A"));
    request->AddArg(StrRef("thumb"));
    request->AddArg(path);
    request->CommandRunner("fstat", 0, nullptr, &pane);
    request->EndCommand();
}

void q9wThumbnailView::FromUrl()
{
    const char *text = request->url.Text();
    while (*text == '/')
        ++text;
    if (!strcmp(text, kActionQuery<Ac::ThumbnailInUrl>.text))
        return;
    int length = (int)strlen(text);
    // Base64 decodes to fewer bytes than its text has characters, so this size is enough.
    std::vector<char> bytes(length + 4);
    int n = Base64Decode(text, length, bytes.data(), (int)bytes.size());
    q9wThumbnailPane pane(this, request);
    if (n > 0)
        pane.BinaryOutput(bytes.data(), n);
    // Still unset when decoding gave nothing or the bytes were not a PNG.
    if (!pane.headerSent)
        pane.ErrorBox("File not found, or file is empty.", 1);
}
