/*
 * Moves file content between the server and the workspace, and deletes, moves or changes the mode
 * of workspace files. An incoming file takes several calls that share a ClientFile under a handle:
 * clientOpenFile prepares it, clientWriteFile adds blocks, and clientCloseFile checks the digest
 * and puts the file in place or shows a diff. Outgoing content is handled by clientSendFile within
 * a single call. Paths named by the server pass through Client::MakeClientFile, which checks them
 * against the workspace roots. A failed step marks the handle, so later steps skip their work and
 * clientAck can decline.
 */
#include "client/handlers/clientfile.h"

#include <cstring>

#include "client/client.h"
#include "client/handlers/clientdispatch.h"
#include "client/q9tag.h"
#include "support/debug.h"
#include "support/md5.h"
#include "support/msgs.h"
#include "sys/files/fileiosymlink.h"
#include "sys/files/filesys.h"

namespace {

constexpr uint32_t C(int sev, int args, int generic, int area, int sub)
{
    return ErrorId::Code(sev, args, generic, area, sub);
}

// The second number is the count of % parameters, which the << operands fill in order: path first,
// then the type word.
const ErrorId CantHandleType = {C(E_FAILED, 2, 34, 8, 50),
                                "%file% - file type %type% is not supported."};
const ErrorId LinkNotFollowed = {C(E_FAILED, 1, 34, 8, 51),
                                 "%file% - a symbolic link in its place is not followed."};

// What a refusal names in place of the client path when none is set:
// no workspace root was given, so no file is allowed.
const char kNoClientPath[] = "(none: no workspace root is set)";

// --- file types --------------------------------------------------------------

struct TypeRow {
    int code; // the third character's value * 256 + the first's
    int type;
    int lineEndFixed; // the second character is not applied
};

const TypeRow typeTable[] = {
    {0x000, 0x0001, 0}, {0x001, 0x0002, 0}, {0x002, 0x0101, 0}, {0x003, 0x0102, 0},
    {0x004, 0x0006, 0}, {0x005, 0x0007, 0}, {0x006, 0x0106, 0}, {0x007, 0x0107, 0},
    {0x008, 0x000C, 0}, {0x009, 0x1001, 1}, {0x00A, 0x010C, 0}, {0x00B, 0x1101, 1},
    {0x00C, 0x0201, 0}, {0x00D, 0x0202, 0}, {0x00E, 0x0301, 0}, {0x00F, 0x0302, 0},
    {0x018, 0x000E, 0}, {0x01A, 0x010E, 0}, {0x101, 0x000D, 0}, {0x103, 0x010D, 0},
};

// The line-end field of the second character's value 1 to 4.
int LineEndOf(int digit) { return digit >= 1 && digit <= 4 ? digit << 12 : 0; }

int TypeDigit(const StrPtr &code, int i)
{
    // A short code is read as if padded with zeros, so "1" means the same as "100".
    if (i >= code.Length())
        return 0;
    int c = (unsigned char)code[i];
    int v = c <= '9' ? c - '0' : c >= 'a' ? c - 'a' + 10 : c - 'A' + 10;
    // The mask keeps a stray character within one byte, so it cannot spill into the part of the
    // code made from the other character. A blank gives 32 - 48 = -16, masked to 240, which
    // matches no row and ends as binary.
    return v & 0xff;
}

// Text, unicode and utf16 files, Apple files and resource forks are
// digested as they arrive; the others as they are written.
int DigestedAsReceived(int type)
{
    int kind = type & 0xf;
    return kind == TypeText || kind == TypeUnicode || kind == TypeUtf16 || (type & ModApple) ||
           type == TypeResource;
}

// --- paths -------------------------------------------------------------------

int HasParentStep(const StrPtr &path)
{
    // Compares whole path components: "/a/../b" and "/a/.." match, while "/a..b/c" and "/a/...":
    // do not, since a component must be exactly two dots.
    const char *s = path.Text();
    const char *end = path.End();
    while (s < end) {
        const char *slash = (const char *)memchr(s, '/', end - s);
        const char *stop = slash ? slash : end;
        if (stop - s == 2 && s[0] == '.' && s[1] == '.')
            return 1;
        s = stop + 1;
    }
    return 0;
}

// The workspace root (of the ';'-separated client path) that holds the
// file, into root; 0 when none does. A root "." or "./..." lies below
// the client's working directory. A symbolic link in the file's place is
// judged where it leads.
int FindRoot(Client *client, FileSys *f, StrBuf &root)
{
    // A path whose target cannot be resolved belongs to no root. RemoveEmptyDirectories uses the
    // root as its upper limit, while Allowed needs just the yes or no.
    StrBuf resolved;
    return FileSys::ResolveTarget(*f->Path(), resolved) &&
           FileSys::RootHolding(client->GetClientPath(), client->GetCwd(), resolved, &root);
}

int IsCredentialFile(const StrPtr &path, const StrPtr &file)
{
    // An empty name means no such file is configured, so there is nothing to compare with.
    return file.Length() && FileSys::SameFile(path, file);
}

// A full path without "..", under a workspace root, and neither the
// ticket nor the trust file by any name.
int Allowed(Client *client, FileSys *f)
{
    // The order matters: the length is tested before the first character is read, and the plain
    // text tests run before those that must look at the disk.
    const StrPtr &path = *f->Path();
    StrBuf root;
    return path.Length() && path[0] == '/' && !HasParentStep(path) && FindRoot(client, f, root) &&
           !IsCredentialFile(path, client->GetTicketFile()) &&
           !IsCredentialFile(path, client->GetTrustFile());
}


// Removes the directories above the file that became empty, up to its
// workspace root; failures do not matter.
void RemoveEmptyDirectories(Client *client, FileSys *f)
{
    StrBuf root;
    Error ignored;
    if (FindRoot(client, f, root))
        f->RmDirUnder(*f->Path(), root, &ignored);
}

// A writable regular file, which "noclobber" keeps.
int Clobbers(int stat) { return (stat & (StatWritable | StatSymlink)) == StatWritable; }

// Marks the work under a handle as failed.
void FailHandle(Client *client, const StrPtr *handle)
{
    // The caller has its own error to report, so one from the marking itself is dropped.
    Error ignored;
    client->Handles().SetError(handle, &ignored);
}

// Handles of different kinds share one table, so a name may belong to other work, such as a
// ReconcileHandle. The dynamic cast turns that into an error instead of using the wrong object.
ClientFile *FindClientFile(Client *client, const StrPtr *handle, Error *e)
{
    LastChance *work = client->Handles().Get(handle, e);
    if (!work)
        return nullptr;
    ClientFile *cf = dynamic_cast<ClientFile *>(work);
    if (!cf)
        e->Set(MsgOs::NoSuch) << handle;
    return cf;
}

// --- opening -------------------------------------------------------------------

// New content for the workspace goes to a temporary file beside it; a
// file class that cannot write that way is written in place.
int PrepareWrite(Client *client, ClientFile *cf, Error *e)
{
    // On success cf->file is the object to open and write, and cf->target is set if the close must
    // rename onto it. On 0 the reason is in e, and clientOpenFile marks the handle as failed.
    FileSys *f = cf->file;
    StrBuf path(*f->Path());
    int s = f->Stat();
    if (client->GetVar(Q9Tag::v_noclobber) && Clobbers(s)) {
        e->Set(MsgClient::ClobberFile) << path;
        return 0;
    }
    if ((s & StatSpecial) && !(s & (StatDir | StatSymlink))) {
        e->Set(FileSys::NotRegular) << path;
        return 0;
    }
    // Both bits are tested because a link that leads nowhere still occupies the name, and its
    // directory therefore exists already.
    int missing = !(s & (StatExists | StatSymlink));
    if (missing) {
        f->MkDir(path, e);
        if (e->Test()) {
            e->Set(MsgClient::MkDir) << path;
            return 0;
        }
    }
    if (f->WritesViaTemp()) {
        FileSys *temp = NewClientFile(client, f->type, path, e);
        if (!temp)
            return 0;
        // A temporary file in the same directory stays on the same file system, so the close can
        // put it in place by a rename. The ClientFile now owns both objects; had creating the
        // second failed, it would still own the first.
        temp->MakeTempBeside(path.Text());
        temp->isTemp = 1;
        cf->target = f;
        cf->file = temp;
    } else if (s & StatSymlink) {
        // Writing in place would go through the link to wherever it leads, so the link is removed
        // and a new file takes its name.
        f->Unlink(e);
        if (e->Test())
            return 0;
        f->isTemp = 1;
    } else if (!missing) {
        // A failure to make the file writable is dropped, since the open that follows shows
        // whether writing works. isTemp is left alone here, unlike in the other branches, because
        // this file was there before the transfer.
        f->ChmodCopy(PermReadWrite, e);
        e->Clear();
    } else {
        f->isTemp = 1;
    }

    // From here on the settings go to the object that will be written, which is the temporary file
    // if one was made.
    FileSys *w = cf->file;
    StrPtr *perms = client->GetVar(Q9Tag::v_perms);
    w->perms = FileSys::Perm(perms ? perms->Text() : nullptr);
    if (StrPtr *time = client->GetVar(Q9Tag::v_time))
        w->modTime = time->Atoi();
    if (StrPtr *size = client->GetVar(Q9Tag::v_fileSize))
        w->sizeHint = size->Atoi64();
    return 1;
}

void PrepareDiff(Client *client, ClientFile *cf)
{
    cf->isDiff = 1;
    cf->file->isTemp = 1;
    // The workspace path must be saved before MakeSystemTemp gives the object another one;
    // ShowDiff needs it to find the file to compare with.
    cf->diffPath.Set(*cf->file->Path());
    if (StrPtr *flags = client->GetVar(Q9Tag::v_diffFlags))
        cf->diffFlags.Set(*flags);
    cf->file->MakeSystemTemp();
}

void StartDigest(Client *client, ClientFile *cf)
{
    // Checking needs a digest from the server and the tunable switched on, and links are exempt.
    // Without a checksum object clientCloseFile skips the comparison.
    StrPtr *digest = client->GetVar(Q9Tag::v_digest);
    int type = cf->file->type;
    if (!digest || !q9tunable.GetValue(T_LBR_VERIFY_OUT) || (type & 0xf) == TypeSymlink)
        return;
    cf->serverDigest.Set(*digest);
    cf->checksum = new MD5;
    // The file merely borrows the pointer. Exactly one side feeds the checksum, either the file
    // while writing or clientWriteFile on arrival; feeding it from both would count the content
    // twice.
    if (!DigestedAsReceived(type))
        cf->file->checksum = cf->checksum;
}

} // namespace

// --- file types and checked file objects -----------------------------------------

FileSys *NewClientFile(Client *client, int type, const StrPtr &path, Error *e)
{
    // There is no check of the path here; MakeClientFile adds it. PrepareWrite and ShowDiff may
    // call this directly because their path was already checked when the file was opened.
    FileSys *f = client->CurrentUser()->NewFile(type);
    if (!f) {
        char word[24];
        // The hex digits are built backwards from the end of the buffer, hence the pointer past
        // its last byte.
        e->Set(CantHandleType) << path << StrPtr::FormatHex((uint32_t)type, word + sizeof(word));
        return nullptr;
    }
    if (FileIOSymlink *link = dynamic_cast<FileIOSymlink *>(f))
        link->SetTargetRoots(client->GetClientPath());
    f->contentCharSet = client->ContentCharSet();
    f->SetPath(path);
    return f;
}

// A link is acceptable where the type itself is a link; for other types, opening or changing it
// would affect the file it leads to. The caller keeps ownership of f and reports the error.
int LinkRefused(FileSys *f, Error *e)
{
    if ((f->type & TypeMask) == TypeSymlink || !(f->Stat() & StatSymlink))
        return 0;
    e->Set(LinkNotFollowed) << *f->Path();
    return 1;
}

// Turns the server's type code into the internal type. For "A2" the first character gives 10 and
// the absent third 0, so row 0x00A yields 0x010C, and the 2 adds 0x2000 to make 0x210C. For "92"
// the row is marked as fixed and 0x1001 stays as it is. No code at all means text, an unlisted one
// binary.
int DecodeFileType(const StrPtr *type)
{
    if (!type || !type->Length())
        return TypeText;
    int code = TypeDigit(*type, 2) * 256 + TypeDigit(*type, 0);
    int lineEnd = LineEndOf(TypeDigit(*type, 1));
    for (const TypeRow &row : typeTable)
        if (row.code == code)
            return row.lineEndFixed ? row.type : row.type | lineEnd;
    return TypeBinary | lineEnd;
}

FileSys *Client::MakeClientFile(Error *e) { return MakeClientFile(Q9Tag::v_path, e); }

FileSys *Client::MakeClientFile(const char *pathVar, Error *e)
{
    // Null has two meanings. When a variable is missing, the error is left in e for the caller;
    // when the path or type is refused, it has already been reported here. A caller must not
    // report the second case again.
    ClearTransDicts();
    StrPtr *name = FileNameDict()->GetVar(pathVar, e);
    StrPtr *type = GetVar(Q9Tag::v_type);
    if (e->Test())
        return nullptr;
    StrBuf path(*name);
    FileSys *f = NewClientFile(this, DecodeFileType(type), path, e);
    if (f && !Allowed(this, f)) {
        const StrPtr &roots = GetClientPath();
        e->Set(MsgClient::NotUnderPath) << path << (roots.Length() ? roots : StrRef(kNoClientPath));
        delete f;
        f = nullptr;
    }
    if (!f)
        ReportHandlerError(e);
    return f;
}

ClientFile::~ClientFile()
{
    // The file goes before the checksum because it may hold a borrowed pointer to it.
    delete file;
    delete target;
    delete checksum;
}

// --- the handlers --------------------------------------------------------------

void clientOpenFile(Client *client, Error *e)
{
    StrPtr *handle = client->GetVar(Q9Tag::v_handle, e);
    StrPtr *func = client->GetVar(Q9Tag::v_func, e);
    client->ClearTransDicts();
    client->FileNameDict()->GetVar(Q9Tag::v_path, e);
    // Just a fatal error leaves without a handle. After a lesser one a failed ClientFile is still
    // installed, so the writes and the close that follow find their handle and do no harm.
    if (e->IsFatal())
        return;

    ClientFile *cf = new ClientFile;
    if (!e->Test())
        cf->file = client->MakeClientFile(e);
    if (!cf->file)
        cf->SetError();
    client->ReportHandlerError(e);

    // A file the server left open under the same name goes first, with
    // its temporary file.
    delete client->Handles().Object(handle);
    // Once installed, the object lives until clientCloseFile deletes it or another open under the
    // same name replaces it. If installing fails, it is still ours to delete.
    client->Handles().Install(handle, cf, e);
    if (e->Test()) {
        delete cf;
        return;
    }
    // A failure stays with the handle until the server's client-Ack reads
    // it, so a transfer of many files under one handle ("sync") reports
    // a failure of any of them at its end.
    if (cf->IsError())
        return;

    // A diff goes to a system temporary file and leaves the workspace alone, so it skips the
    // checks for clobbering and directories.
    if (*func == Q9Tag::c_OpenDiff)
        PrepareDiff(client, cf);
    else if (!PrepareWrite(client, cf, e)) {
        cf->SetError();
        client->ReportHandlerError(e);
        return;
    }
    cf->file->Open(OpenWrite, e);
    StartDigest(client, cf);
    // Direction 0 is for content coming from the server; clientSendFile and AnsweredSame use 1 for
    // the way out.
    cf->file->SetContentCvt(client->ContentCvt(0));
    if (e->Test())
        cf->SetError();
    client->ReportHandlerError(e);
}

void clientWriteFile(Client *client, Error *e)
{
    StrPtr *handle = client->GetVar(Q9Tag::v_handle, e);
    StrPtr *data = client->GetVar(Q9Tag::v_data, e);
    if (e->Test())
        return;
    ClientFile *cf = FindClientFile(client, handle, e);
    // Blocks for a failed file are dropped silently, as the failure was reported when it happened.
    if (!cf || cf->IsError())
        return;
    // The digest takes the bytes as they arrived, before the write can store them in another form.
    if (cf->checksum && DigestedAsReceived(cf->file->type))
        cf->checksum->Update(*data);
    cf->file->Write(data->Text(), data->Length(), e);
    // The mark keeps clientCloseFile from putting an incomplete file in place.
    if (e->Test())
        cf->SetError();
    client->ReportHandlerError(e);
}

namespace {

// The content must have the digest the server gave.
void CheckDigest(ClientFile *cf, Error *e)
{
    StrBuf digest;
    // Final ends the computation, so the digest can be taken once per transfer.
    cf->checksum->Final(&digest);
    if (digest == cf->serverDigest)
        return;
    e->Set(MsgClient::DigestMisMatch) << *cf->file->Path() << digest << cf->serverDigest;
    cf->SetError();
}

void ShowDiff(Client *client, ClientFile *cf, Error *e)
{
    // Compares the received content with the workspace file at the saved path. The second object
    // exists just for this comparison.
    FileSys *ws = NewClientFile(client, cf->file->type, cf->diffPath, e);
    if (ws)
        client->CurrentUser()->Diff(cf->file, ws, 0, cf->diffFlags.Text(), e);
    delete ws;
}

} // namespace

void clientCloseFile(Client *client, Error *e)
{
    StrPtr *handle = client->GetVar(Q9Tag::v_handle, e);
    StrPtr *commit = client->GetVar(Q9Tag::v_commit);
    if (e->Test())
        return;
    ClientFile *cf = FindClientFile(client, handle, e);
    if (!cf)
        return;
    // A refused open left a handle without a file, and the server may still close it.
    if (cf->file) {
        cf->file->Close(e);
        if (e->Test())
            cf->SetError();
    }
    // The digest is compared after the close and before the rename, so a mismatch stops the new
    // content from replacing the target. Without commit the content is not wanted and needs no
    // check.
    if (!cf->IsError() && cf->checksum && commit)
        CheckDigest(cf, e);
    // A finished transfer ends in one of three ways: a diff is shown, the temporary file is
    // renamed onto its target, or a file written in place stops being temporary. Without commit
    // isTemp stays set and nothing is renamed.
    if (!cf->IsError()) {
        if (cf->isDiff)
            ShowDiff(client, cf, e);
        else if (commit && cf->target)
            cf->file->Rename(cf->target, e);
        else if (commit)
            cf->file->isTemp = 0;
        if (e->Test())
            cf->SetError();
    }
    // The object is deleted after success and failure alike; what SetError recorded is what
    // clientAck asks about later.
    client->ReportHandlerError(e);
    delete cf;
}

namespace {

// The blocks of an opened file, each read straight into the value of the
// next call's "data"; a block that cannot be read completely is dropped
// from the call, and so is the empty one at the end.
void SendBlocks(Client *client, FileSys *f, const StrPtr &handle, const StrPtr &write, MD5 *md5,
                int64_t *total, Error *e)
{
    int size = FileSys::BufferSize();
    // A receive error stops the loop at once, a send error just when nothing is left
    // unacknowledged.
    while (!client->GetRecvError()->Test() &&
           (!client->GetSendError()->Test() || client->Unacknowledged() > 0)) {
        StrBuf *payload = client->BeginSendVar(Q9Tag::v_data);
        // The buffer may already hold earlier parts of the call, so the block starts behind them.
        // With 40 bytes present and 100 read, the end is set to 140 and the digest covers the last
        // 100.
        int had = payload->Length();
        char *p = payload->Alloc(size);
        int n = f->Read(p, size, e);
        // A value that was begun must be either finished or cancelled; leaving without the cancel
        // would keep a half-built variable in the call.
        if (n <= 0 || e->Test()) {
            client->CancelSendVar();
            return;
        }
        payload->SetEnd(payload->Text() + had + n);
        payload->Terminate();
        md5->Update(payload->Text() + had, n);
        *total += n;
        client->SetVar(Q9Tag::v_handle, handle);
        client->Invoke(write.Text());
    }
}

void SetNumber(Client *client, const char *name, int64_t v)
{
    StrBuf text;
    text << v;
    client->SetVar(name, text);
}

// With a digest the server has, an unchanged file is answered "same"
// without its content; 1 when that was the answer.
int AnsweredSame(Client *client, FileSys *f, const StrPtr *serverDigest, const StrPtr &confirm,
                 Error *e)
{
    f->SetContentCvt(client->ContentCvt(1));
    StrBuf digest;
    f->Digest(&digest, e);
    // A digest that could not be computed also returns 0, with e still set. clientSendFile then
    // sends the open call, skips the content and declines.
    if (e->Test() || digest != *serverDigest)
        return 0;
    client->SetVar(Q9Tag::v_status, "same");
    client->SetVar(Q9Tag::v_digest, digest);
    client->InvokeConfirm(confirm);
    // The mode changes after the answer has gone out, and just when the server asked for it with
    // revertUnchanged.
    StrPtr *perms = client->GetVar(Q9Tag::v_perms);
    if (!e->Test() && perms && client->GetVar(Q9Tag::v_revertUnchanged))
        f->ChmodCopy((FilePerm)FileSys::Perm(perms->Text()), e);
    return 1;
}

} // namespace

void clientSendFile(Client *client, Error *e)
{
    client->ClearTransDicts();
    client->FileNameDict()->GetVar(Q9Tag::v_path, e);
    StrPtr *handle = client->GetVar(Q9Tag::v_handle, e);
    StrPtr *open = client->GetVar(Q9Tag::v_open, e);
    StrPtr *write = client->GetVar(Q9Tag::v_write, e);
    StrPtr *confirm = client->GetVar(Q9Tag::v_confirm, e);
    StrPtr *decline = client->GetVar(Q9Tag::v_decline, e);
    // All function names are required up front, so that once the open call has gone out there is a
    // name for either ending.
    if (HandlerStopped(client, e))
        return;
    FileSys *f = client->MakeClientFile(e);
    if (f && LinkRefused(f, e)) {
        client->ReportHandlerError(e);
        delete f;
        f = nullptr;
    }
    // With an error still set, a variable was missing and the dispatcher takes over. Otherwise the
    // refusal was reported already, and the server receives open followed by decline, as for a
    // file that failed later.
    if (!f) {
        if (e->Test())
            return;
        client->InvokeConfirm(*open);
        client->InvokeConfirm(*decline);
        return;
    }

    int level = client->Protocol().serverLevel;
    // Taken before the content is read, so a change made during the transfer does not show in the
    // time sent.
    int modTime = f->ModTime();
    StrPtr *serverDigest = client->GetVar(Q9Tag::v_serverDigest);
    if (serverDigest && AnsweredSame(client, f, serverDigest, *confirm, e)) {
        delete f;
        client->ReportHandlerError(e);
        return;
    }
    // Up to level 16 the time travels with the open call. From 17 it goes with the last answer
    // beside the digest, and from 19 the size is added. A time of 0 is left out at every level.
    if (modTime && level <= 16)
        SetNumber(client, Q9Tag::v_time, modTime);
    client->InvokeConfirm(*open);

    MD5 md5;
    int64_t total = 0;
    if (!e->Test()) {
        f->Open(OpenRead, e);
        if (!e->Test()) {
            f->SetContentCvt(client->ContentCvt(1));
            SendBlocks(client, f, *handle, *write, &md5, &total, e);
        }
        Error closing;
        // A close error after a failed read goes to a throwaway object, so that the first cause is
        // the one reported.
        f->Close(e->Test() ? &closing : e);
        StrPtr *perms = client->GetVar(Q9Tag::v_perms);
        // The new mode waits for a complete transfer, and is left out when the server sent reopen.
        if (!e->Test() && perms && !client->GetVar(Q9Tag::v_reopen))
            f->ChmodCopy((FilePerm)FileSys::Perm(perms->Text()), e);
    }
    delete f;

    if (level > 16) {
        if (level > 18)
            SetNumber(client, Q9Tag::v_fileSize, total);
        StrBuf digest;
        md5.Final(&digest);
        client->SetVar(Q9Tag::v_digest, digest);
        if (modTime)
            SetNumber(client, Q9Tag::v_time, modTime);
    }
    client->InvokeConfirm(e->Test() ? *decline : *confirm);
    client->ReportHandlerError(e);
}

void clientDeleteFile(Client *client, Error *e)
{
    client->ClearTransDicts();
    client->FileNameDict()->GetVar(Q9Tag::v_path, e);
    if (HandlerStopped(client, e))
        return;
    StrPtr *handle = client->GetVar(Q9Tag::v_handle);
    FileSys *f = client->MakeClientFile(e);
    if (!f)
        return;
    // The state is taken before the attempt, because the code below must know whether the file
    // existed and was writable before it.
    int s = f->Stat();
    // A writable file stays under noclobber also when no handle would
    // tell the server: the user is told instead.
    if (client->GetVar(Q9Tag::v_noclobber) && Clobbers(s)) {
        if (handle)
            FailHandle(client, handle);
        e->Set(MsgClient::ClobberFile) << *f->Path();
        client->ReportHandlerError(e);
        delete f;
        return;
    }

    f->Unlink(e);
    // With a handle, failing to delete a file that was not there counts as success. Types with
    // ModApple are looked at again after the attempt; the others are judged by the earlier state.
    if (e->Test() && handle) {
        if (f->type & ModApple)
            s = f->Stat();
        if (!(s & StatExists)) {
            e->Clear();
        } else {
            FailHandle(client, handle);
            client->ReportHandlerError(e);
            // A file that was read-only before the attempt is made read-only again, and a failure
            // to do so is ignored.
            if (!(s & (StatWritable | StatSymlink)))
                f->Chmod(PermReadOnly, nullptr);
            delete f;
            return;
        }
    }
    e->Clear();
    // This must follow the unlink, since the directory cannot be empty while the file is in it.
    if (client->GetVar(Q9Tag::v_rmdir))
        RemoveEmptyDirectories(client, f);
    delete f;
}

void clientChmodFile(Client *client, Error *e)
{
    client->ClearTransDicts();
    client->FileNameDict()->GetVar(Q9Tag::v_path, e);
    StrPtr *perms = client->GetVar(Q9Tag::v_perms, e);
    if (HandlerStopped(client, e))
        return;
    StrBuf permWord(*perms);
    FileSys *f = client->MakeClientFile(e);
    if (!f)
        return;
    if (!LinkRefused(f, e)) {
        StrPtr *time = client->GetVar(Q9Tag::v_time);
        // The time is set while the file is still writable, before the mode below may make it
        // read-only. A file that is already read-only keeps its time, and if setting the time
        // fails the mode is not touched.
        if (time && (f->Stat() & StatWritable)) {
            f->modTime = time->Atoi();
            f->ApplyModTime(e);
        }
        if (!e->Test())
            f->ChmodCopy((FilePerm)FileSys::Perm(permWord.Text()), e);
    }
    delete f;
    client->ReportHandlerError(e);
}

void clientMoveFile(Client *client, Error *e)
{
    client->ClearTransDicts();
    StrPtr *from = client->FileNameDict()->GetVar(Q9Tag::v_path, e);
    StrPtr *to = client->FileNameDict()->GetVar(Q9Tag::v_path2, e);
    client->GetVar(Q9Tag::v_type2, e);
    StrPtr *confirm = client->GetVar(Q9Tag::v_confirm, e);
    if (e->Test())
        return;
    StrBuf fromPath(*from), toPath(*to);

    FileSys *src = client->MakeClientFile(Q9Tag::v_path, e);
    if (!src)
        return;
    // A link that leads nowhere still counts as a source, because it can be renamed.
    if (!(src->Stat() & (StatExists | StatSymlink))) {
        e->Set(MsgClient::NoSuchFile) << fromPath;
        client->ReportHandlerError(e);
        delete src;
        return;
    }
    // The file becomes read-write unless the server sent perm and the source is read-only.
    if (!client->GetVar(Q9Tag::v_perm) || (src->Stat() & StatWritable))
        src->perms = PermReadWrite;
    FileSys *dst = client->MakeClientFile(Q9Tag::v_path2, e);
    // The refusal has been reported already, so just the source object is left to free.
    if (!dst) {
        delete src;
        return;
    }
    // A rename that changes nothing but case may find its own source under the new name. From
    // /ws/Foo to /ws/foo the comparison gives 0, so without nocase the move goes on; with nocase,
    // or with names that really differ, a taken target is an error unless force is set.
    int taken = dst->Stat() & (StatExists | StatSymlink);
    if (taken && !client->GetVar(Q9Tag::v_force) &&
        (client->Protocol().nocase || StrPtr::CaseCompare(fromPath.Text(), toPath.Text())))
        e->Set(MsgClient::FileExists) << toPath;
    if (!e->Test()) {
        dst->MkDir(*dst->Path(), e);
        if (!e->Test())
            src->Rename(dst, e);
        // The source object still carries the old path, so the directories emptied by the move are
        // the ones removed. Failures there do not reach e and cannot undo a successful move.
        if (!e->Test() && client->GetVar(Q9Tag::v_rmdir))
            RemoveEmptyDirectories(client, src);
    }
    delete src;
    delete dst;
    // On failure no function is invoked at all; confirm goes out just for a completed move.
    if (e->Test())
        client->ReportHandlerError(e);
    else
        client->InvokeConfirm(*confirm);
}
