/*
 * Decides whether a web request may touch a file on the local disk, and replaces such a file's
 * content as a whole. The checks on path and client stand apart from the writing: Replace calls
 * neither, so its caller must run them first. Replace, Lock and ClientRefusal return null for
 * success and a message otherwise, the first two putting the detailed reason in an optional
 * buffer.
 */
#include "web/framework/q9wlocalfile.h"

#include <string.h>

#include "client/clientapi.h"
#include "support/error.h"
#include "sys/charset/charsetapi.h"
#include "sys/charset/charsetcvt.h"
#include "sys/files/filesys.h"
#include "sys/files/folderlock.h"
#include "sys/useros.h"
#include "web/framework/q9wclientrootpane.h"
#include "web/framework/q9wworkspacepath.h"
#include "web/server/q9wrequest.h"

const char q9wLocalFile::kWriteFailure[] = "Unable to write file.";

void q9wLocalFile::Because(Error &e, StrBuf &reason)
{
    if (!e.Test())
        return;
    e.Fmt(&reason, EF_PLAIN);
    reason << ".";
}

// The caller owns the returned file and, through cvt, its converter. The file is given only a raw
// pointer, so cvt must outlive it. Without a known charset, or for utf16, cvt stays null.
FileSys *q9wLocalFile::EditClass(q9wRequest *request, const char *headType, const StrPtr &path,
                                 std::unique_ptr<CharSetCvt> &cvt)
{
    int type = TypeText;
    cvt.reset();
    if (IsUtf16(headType)) {
        type = TypeUtf16;
    } else if (request->unicode) {
        type = TypeUnicode;
        int charset = CharSetApi::Lookup(request->api->GetCharset().Text());
        if (charset > 0)
            cvt.reset(CharSetCvt::Create(charset, CharSetApi::UTF_8));
    }
    FileSys *file = FileSys::Create(type);
    file->SetPath(path);
    if (cvt)
        file->SetContentCvt(cvt.get());
    return file;
}

int q9wLocalFile::IsUtf16(const char *headType) { return headType && !strcmp(headType, "utf16"); }

// Returns the best verdict over all roots: Inside beats ThroughLink, which beats Outside. The
// search stops at the first root that holds the path.
q9wLocalFile::Place q9wLocalFile::Judge(q9wRequest *request, const StrPtr &root,
                                        const StrPtr &altRoots, const StrPtr &path)
{
    Place place = Outside;
    auto judge = [&](const StrPtr &r) {
        switch (q9wWorkspacePath::Judge(request, r, path)) {
        case q9wWorkspacePath::Inside:
            place = Inside;
            break;
        case q9wWorkspacePath::ThroughLink:
            if (place == Outside)
                place = ThroughLink;
            break;
        case q9wWorkspacePath::Outside:
            break;
        }
    };
    judge(root);
    const char *p = altRoots.Text();
    const char *end = p + altRoots.Length();
    while (p < end && place != Inside) {
        const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
        const char *stop = nl ? nl : end;
        // For "/a\n\n/b" the pieces are 2, 0 and 2 bytes long; the empty one is skipped, so a
        // blank line is not judged as a root.
        if (stop > p)
            judge(StrRef(p, (int)(stop - p)));
        p = stop + 1;
    }
    return place;
}

const char *q9wLocalFile::Replace(FileSys *file, CharSetCvt *cvt, const StrPtr &data,
                                  const char *openFailure, StrBuf *why)
{
    StrBuf ignored;
    StrBuf &reason = why ? *why : ignored;
    const StrPtr &path = *file->Path();
    int bits = file->Stat();
    // A rename would put the new file in place of a link itself, not of its target. A path that
    // does not exist passes this and the next two tests, and is created.
    if (bits & (StatSymlink | StatDir | StatSpecial)) {
        reason.Set(path);
        reason << " is not a regular file.";
        return openFailure;
    }
    // The fresh file takes the old one's place with this process's owner:
    // only a file this process may write itself is replaced.
    uid_t self = UserOs::calls.geteuid();
    // Renaming over a file needs write permission on its folder only, so the file's own permission
    // has to be tested here.
    if ((bits & StatExists) && !(bits & StatWritable)) {
        reason.Set(path);
        reason << " is read-only.";
        return openFailure;
    }
    if ((bits & StatExists) && self != 0 && (uid_t)file->GetOwner() != self) {
        reason.Set(path);
        reason << " belongs to another user.";
        return openFailure;
    }
    int type = file->type;
    if (bits & StatExecutable)
        type |= ModExec;
    // The converter outlives the file that uses it.
    std::unique_ptr<CharSetCvt> writer(cvt ? cvt->Reverse() : nullptr);
    // Without a reverse converter the write stops before a file is made, rather than storing the
    // text unconverted.
    if (cvt && !writer)
        return kWriteFailure;
    // The fresh file goes away with its object unless it took the place.
    std::unique_ptr<FileSys> fresh(FileSys::Create(type));
    // Being in the same folder keeps the later rename within one file system.
    fresh->MakeTempBeside(file->Path()->Text());
    fresh->isTemp = 1;
    fresh->perms = PermReadWrite;
    if (writer)
        fresh->SetContentCvt(writer.get());
    Error opening;
    fresh->Open(OpenWrite, &opening);
    if (opening.Test()) {
        Because(opening, reason);
        return openFailure;
    }
    Error writing, closing;
    fresh->Write(data.Text(), data.Length(), &writing);
    fresh->Close(&closing);
    // Close can fail after a good Write, so both must succeed before the rename; until then the
    // old content is untouched. If both fail, the write's error is reported.
    if (writing.Test() || closing.Test()) {
        Because(writing.Test() ? writing : closing, reason);
        return kWriteFailure;
    }
    Error e;
    fresh->Rename(file, &e);
    Because(e, reason);
    return e.Test() ? kWriteFailure : nullptr;
}

const char *q9wLocalFile::Lock(FolderLock &lock, const StrPtr &path, const char *failure,
                               StrBuf *why)
{
    Error e;
    lock.Take(path, &e);
    if (!e.Test())
        return nullptr;
    if (why)
        Because(e, *why);
    return failure;
}

const char *q9wLocalFile::ClientRefusal(q9wRequest *request, q9wClientRootPane &client)
{
    // This comes first so that neither the AllClients setting nor a local request can lift it.
    if (client.locked || client.violation)
        return "Locked client may only be used by its owner";
    if (request->SecurityOn(Sec::AllClients) || request->IsLocal())
        return nullptr;
    // A client with an empty owner passes for any user when UnownedClients is on.
    if (client.owner != request->api->GetUser() &&
        !(request->SecurityOn(Sec::UnownedClients) && !client.owner.Length()))
        return "Client may only be used by its owner";
    // This applies to the client's own owner too.
    if (!client.host.Length() && !request->SecurityOn(Sec::HostlessClients))
        return "Clients without a Host may not be used";
    return nullptr;
}
