/*
 * Builds the class for a type word and supplies the operations that the concrete classes share,
 * written in terms of their virtual Open, Read, Write, Close and Stat. Create enters each object
 * with the signaler, and the destructor withdraws it, so that an interrupt can still remove
 * temporary files. Temporary naming draws on one process-wide counter and leaves a state that the
 * path setter resets. The confinement tests split a path into components, resolve the existing
 * part through realpath, and compare the result with roots resolved the same way.
 */
#include "sys/files/filesys.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/debug.h"
#include "support/md5.h"
#include "support/strtools.h"
#include "sys/charset/charsetapi.h"
#include "sys/enviro.h"
#include "sys/files/fileio.h"
#include "sys/files/fileioapple.h"
#include "sys/files/fileioappend.h"
#include "sys/files/fileiobinary.h"
#include "sys/files/fileiobuffer.h"
#include "sys/files/fileiogzip.h"
#include "sys/files/fileiosymlink.h"
#include "sys/files/fileiounicode.h"
#include "sys/files/filesniff.h"
#include "sys/files/pathsys.h"
#include "sys/hostinfo.h"
#include "sys/signaler.h"
#include "sys/timer.h"

const ErrorId FileSys::NotRegular = {
    ErrorId::Code(E_FAILED, 1, 33, 0, 11),
    "%file% - not a regular file (a pipe, socket or device); it is not opened."};

namespace {

// --- the classes by type word ------------------------------------------------

FileSys *MakeText(int type) { return new FileIOBuffer(FileSys::LineEndMode(type)); }
FileSys *MakeBinary(int) { return new FileIOBinary; }
FileSys *MakeResource(int) { return new FileIOResource; }
FileSys *MakeEmpty(int) { return new FileIOEmpty; }
FileSys *MakeUnicode(int type) { return new FileIOUnicode(FileSys::LineEndMode(type)); }
FileSys *MakeUtf16(int type) { return new FileIOUTF16(FileSys::LineEndMode(type)); }
FileSys *MakeSymlink(int) { return new FileIOSymlink; }
FileSys *MakeAppend(int) { return new FileIOAppend; }
FileSys *MakeGzip(int) { return new FileIOGzip; }
FileSys *MakeGunzip(int) { return new FileIOGunzip; }
FileSys *MakeApple(int) { return new FileIOApple; }

struct CreateRow {
    int type; // the word masked with TypeMask | ModApple
    // Receives the whole type word, not the masked key, because the text makers read the line-end
    // field from it. TypeText | LineEndWin is 0x3001: it is looked up as 1, and MakeText still
    // gets 0x3001.
    FileSys *(*make)(int type);
};

// Words without a row make nothing.
const CreateRow createTable[] = {
    {TypeText, MakeText},       {TypeBinary, MakeBinary},   {TypeResource, MakeResource},
    {TypeEmpty, MakeEmpty},     {TypeUnicode, MakeUnicode}, {TypeAppend, MakeAppend},
    {TypeSymlink, MakeSymlink}, {TypeUtf16, MakeUtf16},     {TypeGzip, MakeGzip},
    {TypeGunzip, MakeGunzip},
    {ModApple | TypeText, MakeApple},
    {ModApple | TypeBinary, MakeApple},
};

// The translation mode of each value of the line-end field.
struct LineEndRow {
    int field;
    int mode;
};
const LineEndRow lineEndTable[] = {
    {LineEndMac, FileIOBuffer::ModeCr},
    {LineEndWin, FileIOBuffer::ModeCrLf},
    {LineEndShare, FileIOBuffer::ModeShare},
};

// The temporary-name counter of the process.
int tempCounter = 0;

// Reads until buf holds len bytes or the data ends; the count, or -1 on
// failure.
int ReadFull(FileSys *f, char *buf, int len, Error *e)
{
    int got = 0;
    // One Read may deliver less than was asked for, so a result below len means the end of the
    // data and not merely a short read.
    while (got < len) {
        int n = f->Read(buf + got, len - got, e);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// Closes f, reporting into e only when e is still clean.
void CloseKeepingError(FileSys *f, Error *e)
{
    // The file is closed in either case; a second failure goes to a scratch Error so that the
    // first cause stays the one reported.
    Error ignored;
    f->Close(e->Test() ? &ignored : e);
}

// The caller owns the list, which is in the order readdir gives, unsorted. Null means that the
// directory could not be opened, with the error set.
StrBufArray *ScanDirAt(const char *dir, Error *e)
{
    DIR *d = opendir(dir);
    if (!d) {
        e->Sys("opendir", dir);
        return nullptr;
    }
    StrBufArray *names = new StrBufArray;
    while (struct dirent *ent = readdir(d)) {
        if (!strcmp(ent->d_name, ".") || !strcmp(ent->d_name, ".."))
            continue;
        names->Put(StrRef(ent->d_name));
    }
    closedir(d);
    return names;
}

int IsDirectory(const char *p)
{
    // stat follows links, so a symbolic link to a directory counts as one.
    struct stat st;
    return stat(p, &st) == 0 && S_ISDIR(st.st_mode);
}

// The parent of p in the character set given; 0 when there is none.
int ParentOf(const StrPtr &p, int charSet, StrBuf &parent)
{
    PathSys *ps = PathSys::Create();
    ps->SetCharSet(charSet);
    ps->Set(p);
    // An empty parent counts as none, which is what ends the climb in MkDir and RmDir.
    int ok = ps->ToParent(nullptr) && ps->Length();
    parent.Set(*ps);
    delete ps;
    return ok;
}

// Splits a path into its components, dropping empty ones and ".".
void SplitComponents(const StrPtr &p, StrBufArray &out)
{
    const char *s = p.Text();
    const char *end = p.End();
    // "/a//./b" gives "a" and "b". A ".." is kept, because where it leads depends on the links
    // before it.
    while (s < end) {
        const char *slash = (const char *)memchr(s, '/', end - s);
        const char *stop = slash ? slash : end;
        int n = (int)(stop - s);
        if (n && !(n == 1 && *s == '.'))
            out.Put(StrRef(s, n));
        s = slash ? slash + 1 : end;
    }
}

// out = the real path of path; 0 when it cannot be resolved.
int RealPath(const char *path, StrBuf &out)
{
    // With a null buffer realpath allocates the result, which has to be freed here.
    char *real = realpath(path, nullptr);
    if (!real)
        return 0;
    out.Set(real);
    free(real);
    return 1;
}

// The real path of the first k components; 0 when it cannot be resolved.
int RealPrefix(int absolute, StrBufArray &comps, int k, StrBuf &out)
{
    // For k = 0 this is the root or the working directory. The first component gets no separator,
    // so an absolute "a", "b" becomes "/a/b" and a relative one "a/b".
    StrBuf prefix(absolute ? "/" : (k ? "" : "."));
    for (int i = 0; i < k; i++) {
        if (i)
            prefix.Append("/");
        prefix.Append(comps.Get(i));
    }
    return RealPath(prefix.Text(), out);
}

void AppendComponent(StrBuf &out, const StrPtr &comp)
{
    // The root already ends in a slash, and a second one would spoil the later comparison by text.
    if (!out.Length() || out[out.Length() - 1] != '/')
        out.Append("/");
    out.Append(comp);
}

// Resolves a path: the deepest existing directory of its first `dirCount`
// components through realpath, the rest appended by name. The rest must
// not step upwards, except for a last component ".." right after the
// resolved part.
int ResolveComponents(int absolute, StrBufArray &comps, int dirCount, StrBuf &out)
{
    int k = dirCount;
    // Tries the longest prefix first; k ends as the number of components resolved. For
    // "/srv/new/x" with dirCount 2 and only "/srv" present, k goes from 2 to 1, out is "/srv", and
    // "new" and "x" are appended below. When even k = 0 fails, there is nothing to build on.
    while (!RealPrefix(absolute, comps, k, out))
        if (--k < 0)
            return 0;
    // What is left must not exist yet: an entry there that cannot be
    // resolved (a dangling link, a file, a directory not open to us) could
    // lead anywhere once it is completed.
    if (k < dirCount) {
        StrBuf first(out);
        AppendComponent(first, *comps.Get(k));
        struct stat st;
        // errno has a meaning only because lstat has just failed, so the order of these tests
        // matters.
        if (*comps.Get(k) == ".." || lstat(first.Text(), &st) == 0 || errno != ENOENT)
            return 0;
    }
    for (int i = k; i < comps.Count(); i++) {
        StrBuf *c = comps.Get(i);
        if (*c != "..") {
            AppendComponent(out, *c);
            continue;
        }
        if (i != k || i != comps.Count() - 1)
            return 0;
        // out holds no links at this point, so its parent can be taken by text. With
        // "/srv/link/.." and link leading to "/data/x", the result is "/data", where the system
        // would go, and not "/srv".
        PathUNIX parent;
        parent.Set(out);
        parent.ToParent(nullptr);
        out.Set(parent);
    }
    return 1;
}

// Resolves a directory wholly, itself included.
int ResolveDirectory(const StrPtr &dir, StrBuf &out)
{
    // Every component counts as a directory here, unlike in ResolvePath. An empty path has no
    // components and resolves to the working directory.
    StrBufArray comps;
    SplitComponents(dir, comps);
    int absolute = dir.Length() && dir[0] == '/';
    return ResolveComponents(absolute, comps, comps.Count(), out);
}

// A last component that is a symbolic link is judged where it leads:
// whatever follows it (a read, a change of mode) ends up there. 0 when it
// leads nowhere yet, for it may come to lead anywhere.
int FollowLastLink(StrBuf &resolved)
{
    struct stat st;
    // A name that does not exist yet passes unchanged, so that a file about to be created can be
    // judged too.
    if (lstat(resolved.Text(), &st) != 0 || !S_ISLNK(st.st_mode))
        return 1;
    StrBuf target;
    if (!RealPath(resolved.Text(), target))
        return 0;
    resolved.Set(target);
    return 1;
}

// The process's own working directory; the PWD setting may not be it.
void RealCwd(StrBuf &cwd)
{
    // getcwd allocates the text when given no buffer; on failure cwd ends up empty.
    char *dir = getcwd(nullptr, 0);
    cwd.Set(dir ? dir : "");
    free(dir);
}

// Only root is resolved here; the first argument must be resolved already. A root that cannot be
// resolved holds nothing.
int UnderResolved(const StrPtr &resolved, const StrPtr &root)
{
    StrBuf r;
    if (!ResolveDirectory(root, r))
        return 0;
    return PathUNIX::UnderOffset(resolved, r) >= 0;
}

// A setting through a temporary Enviro.
const char *Setting(Enviro &enviro, const char *name)
{
    // A variable set to an empty text counts as unset, so that the caller goes on to its next
    // choice.
    const char *v = enviro.Get(name);
    return v && *v ? v : nullptr;
}

} // namespace

// --- construction ------------------------------------------------------------

FileSys::FileSys()
{
    nameCharSet = GlobalCharSet::globCharSet;
    contentCharSet = GlobalCharSet::globCharSet;
}

FileSys::~FileSys()
{
    // The signaler holds pointers to this object; an entry left behind would make it act on a
    // deleted one.
    UnregisterTemp();
    signaler.RemoveCleanup(this);
}

void FileSys::RegisterTemp()
{
    // Dropping the old entry first keeps one entry per object when a file is opened again, and
    // leaves none when isTemp has been cleared since.
    UnregisterTemp();
    if (!isTemp)
        return;
    signaler.AddTempFile(this, path.Text());
    tempRegistered = 1;
}

void FileSys::UnregisterTemp()
{
    if (!tempRegistered)
        return;
    signaler.RemoveTempFile(this);
    tempRegistered = 0;
}

FileSys *FileSys::Create(int fileType)
{
    // Other modifiers do not affect the choice: TypeText | ModExec (0x101) looks up as 1. ModApple
    // does, and only together with text or binary, so ModApple | TypeSymlink yields null.
    int key = fileType & (TypeMask | ModApple);
    for (const CreateRow &row : createTable) {
        if (row.type != key)
            continue;
        FileSys *f = row.make(fileType);
        // The constructors do not get the whole word, so the type is filled in here; an object
        // built directly keeps TypeText.
        f->type = fileType;
        signaler.AddCleanup(FileSysCleanup, f);
        return f;
    }
    return nullptr;
}

int FileSys::SniffType(int scanSize) { return FileSniff::Type(this, scanSize); }

int FileSys::LineEndMode(int fileType)
{
    int field = fileType & LineEndMask;
    // A field without a row, 0 included, ends in ModeRaw below.
    for (const LineEndRow &row : lineEndTable)
        if (row.field == field)
            return row.mode;
    return FileIOBuffer::ModeRaw;
}

int FileSys::BufferSize() { return q9tunable.GetValue(T_FILESYS_BUFSIZE); }

int FileSys::Perm(const char *word)
{
    return word && !strcmp(word, "rw") ? PermReadWrite : PermReadOnly;
}

int FileSys::FileExists(const char *filePath)
{
    if (!filePath)
        return 0;
    // TypeBinary has a row in the table, so the result needs no null test.
    FileSys *f = Create(TypeBinary);
    f->SetPath(StrRef(filePath));
    int exists = (f->Stat() & StatExists) != 0;
    delete f;
    return exists;
}

void FileSysCleanup(void *data)
{
    FileSys *f = (FileSys *)data;
    // The callback is registered for ordinary files as well, and those must survive an interrupt.
    if (!f->isTemp)
        return;
    Error ignored;
    f->Close(&ignored);
    f->Unlink(nullptr);
}

void FileSys::SetPath(const StrPtr &newPath)
{
    path.Set(newPath);
    // A path set from outside is not a generated name, so it must not be treated as one waiting
    // for its exclusive create.
    tempState = TempNone;
}

// --- temporary names ---------------------------------------------------------

// The counter part follows lclTemp; the random part after it makes the
// name impossible to guess in advance.
void FileSys::TempName(char *buf)
{
    int maxTmp = q9tunable.GetValue(T_FILESYS_MAXTMP);
    // The sum is made in 64 bits so that it cannot overflow before the remainder is taken. With a
    // limit of 1000, a counter of 980 and a step of 45, the next value is 25.
    tempCounter = (int)(((int64_t)tempCounter + Random::Integer(1, 100)) % maxTmp);
    int n = snprintf(buf, TempNameSize, lclTemp, Pid::GetID(), tempCounter);

    unsigned char bytes[6];
    Error e;
    // Falls back to the ordinary generator when the secure one fails; the error is dropped,
    // because naming has no way to report it.
    if (!Random::Secure(bytes, sizeof(bytes), &e))
        for (unsigned char &b : bytes)
            b = (unsigned char)Random::Integer(0, 255);
    StrBuf hex;
    StrTools::BytesToHex((const char *)bytes, sizeof(bytes), &hex);
    StrTools::Lower(hex);
    // n is the length of the first part, so this continues right behind it: a dot and 12 hex
    // digits for the 6 bytes.
    snprintf(buf + n, TempNameSize - n, ".%s", hex.Text());
}

void FileSys::NameTempIn()
{
    char name[TempNameSize];
    TempName(name);
    PathSys *p = PathSys::Create();
    p->SetCharSet(nameCharSet);
    p->SetFromLocal(tempDir, StrRef(name));
    SetPath(*p);
    delete p;
    // Must come after SetPath, which resets the state.
    tempState = TempNamed;
}

void FileSys::MakeTempIn(const StrPtr &dir, int tries)
{
    // Kept because TempRetry has to make further names in the same directory.
    tempDir.Set(dir);
    for (int i = 0; i < tries; i++) {
        NameTempIn();
        // A symbolic link counts as taken too. If all tries are used up, the last name stands, and
        // the exclusive create has to settle it.
        if (!(Stat() & (StatExists | StatSymlink)))
            break;
    }
    // A name that is free now may be taken before it is created, so the create gets its own count
    // of tries.
    tempTriesLeft = tries;
}

int FileSys::TempRetry()
{
    if (tempTriesLeft <= 0)
        return 0;
    // No Stat is made here: the caller's next exclusive create tests the new name.
    tempTriesLeft--;
    NameTempIn();
    return 1;
}

void FileSys::MakeTempBeside(const char *target)
{
    PathSys *p = PathSys::Create();
    p->SetCharSet(nameCharSet);
    p->Set(target);
    // Staying in the target's directory normally keeps both files on one file system, which a
    // plain rename needs.
    p->ToParent(nullptr);
    MakeTempIn(*p, q9tunable.GetValue(T_FILESYS_MAKETMP));
    delete p;
}

void FileSys::MakeSystemTemp()
{
    Enviro enviro;
    // TEMP goes before TMP, and gblTemp is the last resort. enviro stays in scope until dir has
    // been used, as dir may point into it.
    const char *dir = Setting(enviro, "TEMP");
    if (!dir)
        dir = Setting(enviro, "TMP");
    MakeTempIn(StrRef(dir ? dir : gblTemp), 10);
    ownerOnly = 1;
}

// --- whole-file helpers ------------------------------------------------------

void FileSys::WriteFile(const StrPtr *data, Error *e)
{
    Open(OpenWrite, e);
    if (e->Test())
        return;
    Write(data->Text(), data->Length(), e);
    // The file is open from here on, so it is closed even when the write failed.
    CloseKeepingError(this, e);
}

void FileSys::ReadWhole(StrBuf *out, Error *e)
{
    out->Clear();
    int chunk = BufferSize();
    for (;;) {
        // The position is kept as a count, not a pointer, since Alloc may move the text.
        int had = out->Length();
        char *p = out->Alloc(chunk);
        int n = Read(p, chunk, e);
        // Cuts the text back to what was really read. With 4096 bytes there, a chunk of 4096 and
        // 100 bytes read, the length becomes 4196. A failure adds nothing and keeps the earlier
        // data.
        out->SetEnd(out->Text() + had + (n > 0 ? n : 0));
        out->Terminate();
        if (n <= 0 || e->Test())
            return;
    }
}

void FileSys::ReadFile(StrBuf *out, Error *e)
{
    Open(OpenRead, e);
    if (e->Test())
        return;
    ReadWhole(out, e);
    if (!e->Test())
        Close(e);
    else
        CloseKeepingError(this, e);
}

void FileSys::Copy(FileSys *target, FilePerm perm, Error *e)
{
    Open(OpenRead, e);
    if (e->Test())
        return;
    // Set before the write because Close is what applies it.
    target->perms = perm;
    target->Open(OpenWrite, e);
    if (e->Test()) {
        CloseKeepingError(this, e);
        return;
    }
    int chunk = BufferSize();
    StrBlock buf;
    buf.Resize(chunk);
    for (;;) {
        int n = Read(buf.Text(), chunk, e);
        if (n <= 0 || e->Test())
            break;
        target->Write(buf.Text(), n, e);
        if (e->Test())
            break;
    }
    // Both files are closed on success and failure alike. A failing Close of the target counts as
    // a failed copy, since written data may be lost there. A partial target is not removed here.
    CloseKeepingError(this, e);
    CloseKeepingError(target, e);
}

void FileSys::ChmodCopy(FilePerm perm, Error *e)
{
    Chmod(perm, e);
    if (!e->Test())
        return;

    // Only the owner may change a mode, but a copy belongs to this process, and replacing the file
    // needs only write access to the directory. The copy has its own Error, so that the failure of
    // Chmod stays in e unless the replacement succeeds.
    Error copying;
    FileSys *copy = Create(type);
    if (!copy)
        return;
    // Set before the name is made, so that deleting the object also removes a copy that never took
    // the file's place.
    copy->isTemp = 1;
    copy->MakeTempBeside(path.Text());
    Copy(copy, perm, &copying);
    if (!copying.Test())
        copy->Rename(this, &copying);
    delete copy;
    if (!copying.Test())
        e->Clear();
}

int FileSys::Compare(FileSys *other, Error *e)
{
    Open(OpenRead, e);
    if (e->Test())
        return 0;
    other->Open(OpenRead, e);
    if (e->Test()) {
        CloseKeepingError(this, e);
        return 0;
    }
    int chunk = BufferSize();
    StrBlock a, b;
    a.Resize(chunk);
    b.Resize(chunk);
    int differ = 0;
    for (;;) {
        // Both buffers are filled as far as the data goes, so different read sizes do not look
        // like a difference. With chunks of 4096, files of 5000 and 4096 bytes agree in the first
        // round and differ in the second, 904 against 0. Two zero counts mean equal.
        int na = ReadFull(this, a.Text(), chunk, e);
        int nb = na < 0 ? -1 : ReadFull(other, b.Text(), chunk, e);
        if (na < 0 || nb < 0) {
            differ = 0;
            break;
        }
        if (na != nb || memcmp(a.Text(), b.Text(), na)) {
            differ = 1;
            break;
        }
        if (!na)
            break;
    }
    CloseKeepingError(this, e);
    CloseKeepingError(other, e);
    return differ;
}

void FileSys::Digest(StrBuf *digest, Error *e)
{
    MD5 md5;
    Open(OpenRead, e);
    if (!e->Test()) {
        int chunk = BufferSize();
        StrBlock buf;
        buf.Resize(chunk);
        for (;;) {
            int n = Read(buf.Text(), chunk, e);
            if (n <= 0 || e->Test())
                break;
            md5.Update(buf.Text(), n);
        }
        CloseKeepingError(this, e);
    }
    // Runs even after a failure, so digest always gets a value; callers have to test e to know
    // whether it covers the whole content.
    md5.Final(digest);
}

int FileSys::ReadLine(StrBuf *line, Error *e)
{
    line->Clear();
    line->Terminate();
    int limit = BufferSize();
    // Reads byte by byte so that nothing behind the LF is consumed. With a limit of 4096, a line
    // of 5000 characters comes as -1 with 4096 of them, then as 1 with the other 904.
    while (line->Length() < limit) {
        char c;
        int n = Read(&c, 1, e);
        if (n <= 0)
            break;
        if (c == '\n') {
            line->Terminate();
            return 1;
        }
        line->Extend(c);
    }
    line->Terminate();
    // A failed Read ends up here as well, so the result alone does not tell it from the end of the
    // data; e does.
    return line->Length() ? -1 : 0;
}

// File names in a Unicode set are folded like ASCII as well: the letters
// outside ASCII keep their case.
void FileSys::LowerCasePath() { StrTools::Lower(path); }

// --- directories -------------------------------------------------------------

StrBufArray *FileSys::ScanDir(Error *e) { return ScanDirAt(path.Text(), e); }

void FileSys::MkDir(const StrPtr &dirPath, Error *e)
{
    StrBuf parent;
    if (!ParentOf(dirPath, nameCharSet, parent) || IsDirectory(parent.Text()))
        return;
    // Climbs to the first directory that exists and creates on the way back. For "a/b/c/f" with
    // only "a" present, "a/b" is made before "a/b/c".
    MkDir(parent, e);
    if (e->Test())
        return;
    if (mkdir(parent.Text(), 0777) == 0)
        return;
    // An entry that appeared meanwhile is fine when it is a directory.
    int err = errno;
    if (err == EEXIST && IsDirectory(parent.Text()))
        return;
    // The directory test may have changed errno, so the cause is put back before it is reported.
    errno = err;
    e->Sys("mkdir", parent.Text());
}

namespace {

// Removes the directory when it is empty or holds only DS_STORE_NAME;
// 1 when it was removed.
int RemoveIfEmpty(const StrBuf &dir, Error *e)
{
    // rmdir refuses a directory with entries, so it serves as the test for emptiness and leaves no
    // gap between looking and removing.
    if (rmdir(dir.Text()) == 0)
        return 1;
    StrBuf store(dir);
    store << "/" << DS_STORE_NAME;
    struct stat st;
    if (lstat(store.Text(), &st) < 0)
        return 0;
    StrBufArray *names = ScanDirAt(dir.Text(), e);
    if (!names)
        return 0;
    // The listing makes sure that the store file is deleted only where nothing else would keep the
    // directory alive.
    int only = names->Count() == 1 && *names->Get(0) == DS_STORE_NAME;
    delete names;
    if (only && unlink(store.Text()) < 0) {
        e->Sys("unlink", store.Text());
        return 0;
    }
    // An entry that appeared in the meantime makes this fail, and the directory stays.
    return rmdir(dir.Text()) == 0;
}

} // namespace

void FileSys::RmDir(const StrPtr &dirPath, Error *e)
{
    StrBuf parent;
    // Climbs one level after each removal and stops at the first directory that stays.
    if (ParentOf(dirPath, nameCharSet, parent) && RemoveIfEmpty(parent, e))
        RmDir(parent, e);
}

void FileSys::RmDirUnder(const StrPtr &dirPath, const StrPtr &root, Error *e)
{
    StrBuf top;
    if (!ResolveDirectory(root, top))
        return;
    StrBuf current(dirPath);
    StrBuf parent, resolved;
    // Each parent is resolved before it is removed, as realpath needs it to exist. With top "/ws",
    // the directory "/ws/a" is longer and may go; "/ws" itself is not, which ends the climb.
    while (ParentOf(current, nameCharSet, parent) && ResolveDirectory(parent, resolved)) {
        // Only directories strictly inside the root.
        if (PathUNIX::UnderOffset(resolved, top) < 0 || resolved.Length() <= top.Length())
            return;
        if (!RemoveIfEmpty(parent, e))
            return;
        current.Set(parent);
    }
}

// --- confinement -------------------------------------------------------------

int FileSys::ResolvePath(const StrPtr &in, StrBuf &out)
{
    StrBufArray comps;
    SplitComponents(in, comps);
    int absolute = in.Length() && in[0] == '/';
    // For "/", "." or an empty path there is no last component to set aside, and the count below
    // would be -1.
    if (!comps.Count())
        return RealPrefix(absolute, comps, 0, out);
    // Leaving the last component out of the directory count is what keeps a link there from being
    // followed.
    return ResolveComponents(absolute, comps, comps.Count() - 1, out);
}

int FileSys::ResolveTarget(const StrPtr &in, StrBuf &out)
{
    return ResolvePath(in, out) && FollowLastLink(out);
}

int FileSys::IsUnderRoot(const StrPtr &root)
{
    StrBuf resolved;
    if (!ResolveTarget(path, resolved))
        return 0;
    return UnderResolved(resolved, root);
}

int FileSys::IsUnderPath(const StrPtr &roots)
{
    if (!roots.Length())
        return 1;
    // Matches the two dots anywhere, so a name such as "a..b" is refused as well.
    if (strstr(path.Text(), ".."))
        return 0;
    return PathUnderRoots(path, roots);
}

int FileSys::PathUnderRoots(const StrPtr &path, const StrPtr &roots)
{
    if (!roots.Length())
        return 1;
    StrBuf cwd;
    // Needed twice: to complete a relative path, and to expand roots that begin with ".".
    RealCwd(cwd);
    // A relative path lies below the working directory, and is resolved
    // from there like a full one: a link on its way leads elsewhere.
    StrBuf resolved;
    if (path.Length() && path[0] == '/') {
        if (!ResolvePath(path, resolved))
            return 0;
    } else if (path.Length() && cwd.Length()) {
        StrBuf full;
        full << cwd << "/" << path;
        if (!ResolvePath(full, resolved))
            return 0;
    } else if (!ResolveDirectory(cwd, resolved)) {
        return 0;
    }
    // ResolvePath leaves a last link alone, so it is followed here before the comparison.
    if (!FollowLastLink(resolved))
        return 0;

    return RootHolding(roots, cwd, resolved, nullptr);
}

int FileSys::RootHolding(const StrPtr &roots, const StrPtr &cwd, const StrPtr &resolved,
                         StrBuf *root)
{
    const char *s = roots.Text();
    const char *end = roots.End();
    while (s < end) {
        const char *semi = (const char *)memchr(s, ';', end - s);
        const char *stop = semi ? semi : end;
        StrBuf piece;
        // With cwd "/ws", "." becomes "/ws" and "./src" becomes "/ws/src"; a name such as ".cfg"
        // is taken as it stands.
        if (stop > s && *s == '.' && (stop - s == 1 || s[1] == '/'))
            piece << cwd << StrRef(s + 1, (int)(stop - s - 1));
        else
            piece.Set(s, (int)(stop - s));
        // Empty pieces, as in "a;;b", are skipped; they would otherwise resolve to the working
        // directory. root receives the piece with "." expanded, but not resolved.
        if (piece.Length() && UnderResolved(resolved, piece)) {
            if (root)
                root->Set(piece);
            return 1;
        }
        s = semi ? semi + 1 : end;
    }
    return 0;
}

int FileSys::SameFile(const StrPtr &filePath, const StrPtr &other)
{
    struct stat them;
    if (stat(other.Text(), &them) < 0) {
        StrBuf a, b;
        return ResolvePath(filePath, a) && ResolvePath(other, b) &&
               !StrPtr::FoldCompare(a.Text(), b.Text());
    }
    // An inode number is unique only within its device, so both have to match.
    struct stat st;
    if (lstat(filePath.Text(), &st) == 0 && st.st_dev == them.st_dev && st.st_ino == them.st_ino)
        return 1;
    return stat(filePath.Text(), &st) == 0 && st.st_dev == them.st_dev && st.st_ino == them.st_ino;
}
