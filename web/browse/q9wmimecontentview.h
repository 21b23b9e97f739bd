// Raw answers: the bytes of a file or the plain output of a command
// instead of a page.
//
//   q9wMimeContentView  chooses what to send: the download of a workspace
//                       file (action 197), a command given in the URL
//                       (160 plain text, 161 tagged text, 201 XML, see
//                       q9wUrlCommand), or the content of a depot file
//                       revision ("print -q"; "/favicon.ico" prints the
//                       depot's icon, else the built-in one).
//   q9wMimeContentPane  receives the output and writes the head once, on
//                       the first output, then the bytes.
//
// The content type comes from the file name's extension: the MIME-map
// file (-m, else Q9WEBMIMEFILE) first, then the built-in table. Every raw
// answer is sent with "X-Content-Type-Options: nosniff", and every type a
// browser could run (HTML, SVG, XML, scripts, anything unknown) also with
// "Content-Security-Policy: sandbox", so depot content never runs as a
// page of this server. A download names its file in a plain and in an
// RFC 5987 form, without control bytes or quotes.
#pragma once

#include "support/strbuf.h"
#include "support/strxml.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wview.h"

class q9wHtml;

class q9wMimeContentView : public q9wView {
  public:
    explicit q9wMimeContentView(q9wRequest *request);
    void Display() override;

  private:
    void Download();
    void DepotContent();
    void UrlCommand();
    // An error page of text and its help topic; the connection is released.
    void Refuse(const char *text, const char *topic);
};

class q9wMimeContentPane : public q9wPane {
  public:
    q9wMimeContentPane(q9wView *view, q9wRequest *request);
    ~q9wMimeContentPane() override;

    void StatRecord(StrBufDict *record) override;
    void TextOutput(const char *text) override;
    void BinaryOutput(const char *data, int length) override;
    void EndPane() override;
    void InfoLine(const char *text, int level) override;
    // An error after a head that names no markup type (plain text, an
    // image) is written as text, after a line end; before any head, or
    // after an HTML one, it is the error box of a page.
    void ErrorBox(const char *text, int escape) override;
    // Text output keeps every byte (a NUL among them).
    void OutputText(const char *data, int length) override;

    // The head of the answer, once: the type by the leaf name's extension.
    void WriteContentHeader(int html, int serverCharset, int forceText);
    void WriteDownloadHeader();
    // The type of an extension ("." included): MIME-map file, then table.
    int LookupMimeType(const char *extension, StrBuf &type);
    int LookupMimeFile(const char *extension, StrBuf &type, const char *fileName);
    // Sends a file of this host's disk (its path already checked by the
    // caller) in blocks of kFileBlock bytes, however large it is. The
    // head goes out only once the file is open: a file that cannot be
    // opened (missing, a folder, not readable) sends nothing and sets
    // readFailed, and fileMissing when it is not there at all. The head
    // of a regular file names its size, and no more bytes than that are
    // sent: a file that shrinks meanwhile ends the answer short of it, so
    // that a browser knows the download failed.
    void SendLocalFile(const StrPtr &path, int forceText);
    static const int kFileBlock = 64 * 1024;
    // The answer to a file SendLocalFile could not open: an error page
    // "Unable to read file: " shown (the path as the browser asked for
    // it), with the status 404 when the file is not there, else 403.
    void UnreadablePage(const StrPtr &shown);
    // The answer to a path of the workspace that q9wWorkspacePath found
    // Outside although its text lies under the root (a symbolic link on
    // its way leads out, or nowhere): the page of UnreadablePage, 404 when
    // nothing is there, else 403. 0, with nothing written, for any other
    // path.
    int OutsidePage(const StrPtr &root, const StrPtr &path, const StrPtr &shown);
    void WriteXmlHead();
    void AddArgText(const char *text);

    int readFailed = 0;
    int fileMissing = 0;
    // The length the next head names (-1: none; the answer ends with the
    // connection).
    int64_t contentLength = -1;
    // The head sent names a type that a browser parses as markup (HTML,
    // or no type at all, which it sniffs).
    int markupBody = 0;
    StrBuf commandText;
    StrBuf argText;
    int headerSent = 0;
    int typedHeads = 0;
    StrXml xml;

  protected:
    // The guard lines of a raw answer of type (null: no type).
    void Guards(q9wHtml &h, const char *type);
    void SendHead(const StrPtr &head);
    // Ends a head: with the content length when one is known.
    void EndHead(q9wHtml &h);
    void PlainTextHead();
    void SendBytes(const char *data, int length);
    int IsUrlCommand() const;
    int IsXml() const;
};
