// q9wLocalFile: the checks and the write of a workspace file that the
// save and the upload of the workspace editor, their forms and the file
// page's text of the workspace copy share. A file is written through a
// fresh file beside it that then takes its place, under the lock of its
// folder that every writer of the file holds.
#pragma once

#include <memory>

#include "support/strbuf.h"

class Error;
class q9wRequest;
class CharSetCvt;
class FileSys;
class FolderLock;
class q9wClientRootPane;

// What the file checks of the save, the upload and their forms share.
class q9wLocalFile {
  public:
    // The file class of the edit form and the save: the UTF-16 file for
    // the head type "utf16", the unicode file (converting from the
    // connection's character set, into cvt) on a unicode server, else the
    // text file. The path and the converter (for the first open) are set.
    static FileSys *EditClass(q9wRequest *request, const char *headType, const StrPtr &path,
                              std::unique_ptr<CharSetCvt> &cvt);
    // The head type of a file whose workspace copy is UTF-16 text
    // (q9wUtf16Copy says whether the editor may carry it).
    static int IsUtf16(const char *headType);
    // Where the file lies: under root (or one of the alternative roots,
    // one a line), and for a browser on another host not through a link.
    enum Place { Inside, Outside, ThroughLink };
    static Place Judge(q9wRequest *request, const StrPtr &root, const StrPtr &altRoots,
                       const StrPtr &path);
    // Writes data into the file (its class and path set) through a fresh
    // file beside it. Null on success, else the failure text: openFailure
    // when the file may not be written (not a regular file, a link, not
    // writable by its owner, owned by another user while this process is
    // not root, or the fresh file cannot be made), "Unable to write file."
    // when the write itself fails. why, when given, gets the file's path
    // and the reason, as a sentence.
    static const char *Replace(FileSys *file, CharSetCvt *cvt, const StrPtr &data,
                               const char *openFailure, StrBuf *why = nullptr);
    // Takes the lock the writers of the file at path share, waiting for
    // it. Null on success, else failure (why, when given, gets the
    // reason).
    static const char *Lock(FolderLock &lock, const StrPtr &path, const char *failure,
                            StrBuf *why = nullptr);
    // The refusal of the client for these operations, null when it may be
    // used.
    static const char *ClientRefusal(q9wRequest *request, q9wClientRootPane &client);
    // The failure of a write of the file.
    static const char kWriteFailure[];
    // The error's text as the reason of a failure, a sentence (nothing
    // when e holds no error).
    static void Because(Error &e, StrBuf &reason);
};
