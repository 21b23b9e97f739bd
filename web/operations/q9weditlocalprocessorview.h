// The save of a workspace file edited in the browser (action 176) and the
// upload of a file into the workspace (action 178). Neither view writes a
// page: Display does the work and leaves a failure text (null on success)
// that the dispatch turns into its error page, or into the file page.
//
// Both first check the client ("client -o": usable, and for a browser on
// another host owned by the user and bound to a host, unless the security
// flags allow otherwise), then ask the server ("fstat -C") whether the
// file is still open for edit or add and where it lies in the workspace.
// The file is written only when it lies under the client's root (every
// directory on its way resolved); a browser on another host may not pass
// through a symbolic link there unless the flag L allows it.
//
// The new content goes into a fresh file beside the workspace file, which
// then takes its place: a write that fails leaves the file as it was. A
// symbolic link in the file's place is never written through or replaced.
//
// The save carries the change-check Key, the digest of the file as it
// was shown in the form: when the file's digest differs now (it changed
// on disk meanwhile), nothing is written. The writers of a workspace file
// (the save, the upload and the three-way resolve page) hold the lock of
// its folder (FolderLock) from their check of the file to its
// replacement, so that of two saves made from one form exactly one is
// written and the other finds the Key stale. A save of the text as it was
// shown writes the file's bytes as they were on disk. A UTF-16 file whose
// workspace copy would not come back whole is never written
// (q9wUtf16Copy); a changed text goes back in its copy's byte order, with
// its mark or without one as it was. The same-origin
// rule of every post (q9wOrigin) has been applied before either view
// runs.
#pragma once

#include <memory>

#include "support/strbuf.h"
#include "web/framework/q9wlocalfile.h"
#include "web/framework/q9wprobepane.h"
#include "web/framework/q9wview.h"

class q9wClientRootPane;

// The "fstat -C" probe of the save and of the upload: the file must be
// open for edit or add. Writes nothing to the page.
class q9wEditLocalProcessorPane : public q9wProbePane {
  public:
    q9wEditLocalProcessorPane(q9wView *view, q9wRequest *request);
    void StatRecord(StrDict *record) override;

    StrBuf clientFile;
    StrBuf headType;
    // The type the file is open with (the upload's).
    StrBuf openType;
    const char *message = nullptr;
};

// The steps both views share; the save and the upload differ in what
// they write.
class q9wLocalSaveView : public q9wView {
  public:
    explicit q9wLocalSaveView(q9wRequest *request);
    void Display() override;
    // The failure of the last Display, null after success.
    const char *FailureText() const { return message; }
    // The refusal of the writers of a workspace file (the save, the
    // upload and the in-browser resolve) on a server that asks no login
    // (-a) outside the browse-only modes; null when they may run.
    static const char *Refusal(const q9wRequest &request);
    // The error page of a failed save (edited set: with the advice how to
    // keep the edited text) or upload: title (markup), then the failure
    // text.
    static void ShowFailure(q9wRequest *request, const char *title, const StrPtr &failure,
                            int edited);

    const char *message = nullptr;
    const char *body = nullptr;
    int bodyLength = 0;
    // The path and the reason of a failed write; the failure shown then.
    StrBuf why;
    StrBuf failure;

  protected:
    // Writes the file; null on success.
    virtual const char *Write(const StrPtr &path, const q9wEditLocalProcessorPane &probe,
                              const q9wClientRootPane &client) = 0;
    // "edited" or "uploaded", for the link refusal.
    virtual const char *LinkRefusal() const = 0;
    const char *CheckPlace(const StrPtr &path, const q9wClientRootPane &client);
};

class q9wEditLocalProcessorView : public q9wLocalSaveView {
  public:
    explicit q9wEditLocalProcessorView(q9wRequest *request);

    // The posted fields of the edit form: the Key as sent, the text
    // decoded ("+" a blank), the CR of every CR LF pair taken away, cut at
    // a NUL. A text that no field follows is refused (the form always
    // sends its button after it). Null on success, else the refusal.
    static const char *ReadEditForm(const char *body, int length, StrBuf &key, StrBuf &text);

    // Writes the posted text into the file as q9wEditText gives it back
    // (the file's own bytes, line ends and character set).
    const char *SaveEditedFile(const StrPtr &path, const char *headType,
                               const q9wClientRootPane &client);

  protected:
    const char *Write(const StrPtr &path, const q9wEditLocalProcessorPane &probe,
                      const q9wClientRootPane &client) override;
    const char *LinkRefusal() const override;

  private:
    // A refusal of the text that names what it cannot hold.
    StrBuf refusal;
};

class q9wUploadLocalProcessorView : public q9wLocalSaveView {
  public:
    explicit q9wUploadLocalProcessorView(q9wRequest *request);

    // The byte order of a leading byte-order mark: 0 none, 1 little-endian
    // (FF FE), 2 big-endian (FE FF).
    static int ByteOrderMark(const char *data, int length);
    // A text file's line ends made LF: with order 0 the CR of every CR LF
    // byte pair is taken away; with order 1 or 2 the data is UTF-16 of
    // that byte order, and a CR unit followed by an LF unit loses the CR
    // unit (units counted from the start, two bytes each; an odd last
    // byte stays).
    static void TextLineEnds(const char *data, int length, int order, StrBuf &out);
    // The uploaded data to write and the class to write it with, from the
    // type the file is open with: text kinds ("text", "unicode",
    // "symlink", "utf16") get their line ends made LF. A utf16 file gets
    // data without a mark that is UTF-8 text through the UTF-16 file (which
    // writes it as UTF-16 with a mark); data without a mark that is not
    // UTF-8 text is UTF-16 already, read little-endian as a UTF-16 file
    // without a mark is. Everything else is written as it came.
    static void Prepare(const char *data, int length, const char *openType, StrBuf &out,
                        int &fileType);

    const char *WriteUploadedFile(const StrPtr &path, const char *openType,
                                  const q9wClientRootPane &client);

  protected:
    const char *Write(const StrPtr &path, const q9wEditLocalProcessorPane &probe,
                      const q9wClientRootPane &client) override;
    const char *LinkRefusal() const override;
};
