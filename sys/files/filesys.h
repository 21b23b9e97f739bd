// The file abstraction: FileSys names one local file by its path and
// carries its file-type word; FileSys::Create makes the concrete class for
// a type word. Operations that can fail take an Error* as their last
// argument; callers test Error::Test after each call.
//
// Calling order for one object: Create; SetPath; the attributes wanted
// (perms, modTime, checksum, isTemp, ...); Open; Read or Write calls in the
// opened mode; Close; path operations (Stat, Rename, Chmod, Unlink...) at
// any time; delete. An object may be opened again after Close.
#pragma once

#include <cstdint>

#include "support/error.h"
#include "support/strbuf.h"
#include "support/vararray.h"

class MD5;
class CharSetCvt;

// The file-type word: base type in bits 0-4, modifiers in bits 5-10, the
// line-end field in bits 12-15.
enum FileSysType {
    TypeText = 1,
    TypeBinary = 2,
    TypeGzip = 3,
    TypeDirectory = 5,
    TypeSymlink = 6,
    TypeResource = 7,
    TypeSpecial = 8,
    TypeMissing = 9,
    TypeUnreadable = 10,
    TypeEmpty = 11,
    TypeUnicode = 12,
    TypeGunzip = 13,
    TypeUtf16 = 14,
    TypeAppend = 17,
    TypeMask = 0x1f,

    ModExclusive = 0x020, // Open for write creates the file only if it is new
    ModSync = 0x040,      // Close forces the data to disk first
    ModExec = 0x100,      // executable
    ModApple = 0x200,     // a Mac file: data file plus AppleDouble header
    ModCompressed = 0x400,

    // The line-end field.
    LineEndMac = 0x2000,   // CR on disk
    LineEndWin = 0x3000,   // CR LF on disk
    LineEndShare = 0x4000, // written with LF; CR, LF and CR LF read as LF
    LineEndMask = 0xf000,
};

enum FilePerm {
    PermReadOnly = 0,
    PermReadWrite = 1,
    PermOwnerRead = 2,
    PermOwnerReadWrite = 3,
    PermOwnerAll = 4,
};

// The bits of FileSys::Stat.
enum FileStat {
    StatExists = 0x01,
    StatWritable = 0x02,
    StatDir = 0x04,
    StatSymlink = 0x08,
    StatSpecial = 0x10,
    StatExecutable = 0x20,
    StatEmpty = 0x40,
};

enum FileOpenMode {
    OpenRead = 0,
    OpenWrite = 1,
};

class FileSys {
  public:
    // The room TempName needs, with its terminating NUL.
    static constexpr int TempNameSize = 64;
    // A pipe, device or socket in a file's place, refused unopened.
    static const ErrorId NotRegular;

    // The class for a type word, or null for a word without a class.
    static FileSys *Create(int type);
    // The line-end translation mode (0-3) of a type word's line-end field.
    static int LineEndMode(int type);
    // The chunk size of whole-file loops and the size of file buffers.
    static int BufferSize();
    // "rw" gives PermReadWrite, any other text PermReadOnly.
    static int Perm(const char *word);
    static int FileExists(const char *path);
    // A fresh temporary file name (no directory) into buf, which holds at
    // least TempNameSize bytes.
    static void TempName(char *buf);

    FileSys();
    FileSys(const FileSys &) = delete;
    FileSys &operator=(const FileSys &) = delete;

    virtual void SetBufferSize(int size) { (void)size; }
    virtual ~FileSys();
    virtual void SetPath(const StrPtr &newPath);
    virtual StrBuf *Path() { return &path; }
    virtual int WritesViaTemp() { return 1; }
    virtual void SetContentCvt(CharSetCvt *cvt) { (void)cvt; }

    virtual void Open(FileOpenMode openMode, Error *e) = 0;
    virtual void Write(const char *buf, int len, Error *e) = 0;
    // Bytes read, 0 at end of file, -1 on failure.
    virtual int Read(char *buf, int len, Error *e) = 0;
    virtual void Close(Error *e) = 0;
    virtual int Stat() = 0;
    virtual int ModTime() = 0;
    virtual void Truncate(Error *e) = 0;
    virtual void Unlink(Error *e) = 0;
    // The file takes the target's path.
    virtual void Rename(FileSys *target, Error *e) = 0;
    virtual void Chmod(FilePerm perm, Error *e) = 0;
    virtual void ApplyModTime(Error *e) = 0;
    virtual int HasPerm(FilePerm perm)
    {
        (void)perm;
        return 1;
    }
    virtual int GetFd() { return -1; }
    virtual int GetOwner() { return 0; }
    virtual int64_t GetSize() { return 0; }
    virtual void Seek(int64_t offset, Error *e)
    {
        (void)offset;
        (void)e;
    }
    virtual int64_t Tell() { return 0; }
    // Names a fresh temporary file in the directory of target.
    virtual void MakeTempBeside(const char *target);
    // The names in the directory at the path; the caller deletes the list.
    virtual StrBufArray *ScanDir(Error *e);
    // Makes the missing directories above path (not path itself).
    virtual void MkDir(const StrPtr &dirPath, Error *e);
    // Removes the directories above path that have become empty.
    virtual void RmDir(const StrPtr &dirPath, Error *e);
    // The same, going no higher than the directories that lie strictly
    // inside root (compared resolved): root itself and what is above it
    // stay.
    void RmDirUnder(const StrPtr &dirPath, const StrPtr &root, Error *e);
    // 1: a line ended by LF; -1: a line without LF (end of data or the
    // length limit); 0: nothing read.
    virtual int ReadLine(StrBuf *line, Error *e);
    // The MD5 of the content as Read delivers it, 32 upper-case hex digits.
    virtual void Digest(StrBuf *digest, Error *e);

    // Names a fresh temporary file in the system's temporary directory.
    void MakeSystemTemp();

    void WriteFile(const StrPtr *data, Error *e);
    void ReadWhole(StrBuf *out, Error *e);
    void ReadFile(StrBuf *out, Error *e);
    void Copy(FileSys *target, FilePerm perm, Error *e);
    void ChmodCopy(FilePerm perm, Error *e);
    // 1 when the contents differ, 0 when they are equal (or on failure,
    // with the error set).
    int Compare(FileSys *other, Error *e);
    void LowerCasePath();
    // The type word of the file as found on disk, from its status and its
    // first scanSize bytes (-1: the tunable filesys.binaryscan); read
    // with contentCharSet. The file must not be open.
    int SniffType(int scanSize);

    // Whether the path lies under one of the ';'-separated roots (an empty
    // text allows everything; a path holding ".." is refused). Path and
    // roots are compared resolved, by whole components; a relative path
    // or root is taken from the process's real working directory.
    int IsUnderPath(const StrPtr &roots);
    // The first of the ';'-separated roots that holds a path already
    // resolved (ResolvePath), into root when that is not null; a root "."
    // or "./..." lies below cwd. 0 when none does.
    static int RootHolding(const StrPtr &roots, const StrPtr &cwd, const StrPtr &resolved,
                           StrBuf *root);
    // The same test for any path; ".." in it is resolved like the rest.
    static int PathUnderRoots(const StrPtr &path, const StrPtr &roots);
    // Whether the path, with every existing directory above it resolved
    // through symbolic links, lies in root (resolved the same way) by
    // whole components. A last component that is a symbolic link is
    // judged by where it leads (a dangling one is refused).
    int IsUnderRoot(const StrPtr &root);
    // out = in with its deepest existing directory resolved through
    // realpath and the rest appended by name; the last component is not
    // followed. 0 when the rest steps upwards ("..") or starts with an
    // entry that exists but cannot be resolved (such as a dangling link).
    static int ResolvePath(const StrPtr &in, StrBuf &out);
    // ResolvePath, then a last component that is a symbolic link resolved
    // to where it leads; 0 also when it leads nowhere yet.
    static int ResolveTarget(const StrPtr &in, StrBuf &out);
    // Whether path names the file at other: when other exists, whether
    // path (itself or where it leads) has its device and inode, so that
    // no other spelling, link or hard link gets past; when other does not
    // exist, whether both resolve (ResolvePath) to the same text, letter
    // case ignored.
    static int SameFile(const StrPtr &path, const StrPtr &other);

    int mode = OpenRead;      // FileOpenMode of the current or last Open
    int perms = PermReadOnly; // FilePerm applied by Close after a write
    int modTime = 0;          // applied by Close after a write; 0 unset
    int64_t sizeHint = 0;     // the size the caller expects
    StrBuf path;              // local syntax
    int type = TypeText;      // the whole type word (1 when built directly)
    MD5 *checksum = nullptr;  // not owned; fed with every byte written
    int isTemp = 0;           // removed on delete and on interrupt
    // The path is one the operator chose (a log file, say): a write goes
    // through a symbolic link there. Otherwise the path may come from a
    // server or lie in a workspace, and a write refuses one.
    int followLinks = 0;
    int nameCharSet = 0;      // CharSetId of the path
    int contentCharSet = 0;   // CharSetId of the content

  protected:
    // Temporary files: a name made by MakeTempBeside or MakeSystemTemp is
    // created exclusively, without following a link, with mode 0600, and
    // a new name is taken when the exclusive create finds it taken.
    enum TempState { TempNone = 0, TempNamed = 1, TempCreated = 2 };
    int TempPending() const { return tempState == TempNamed; }
    void TempCreatedNow() { tempState = TempCreated; }
    // Takes the next name in the same directory; 0 when the tries are used.
    int TempRetry();
    // Modes applied by Chmod keep owner bits only (system temporary files
    // and logs).
    int ownerOnly = 0;

    // A temporary file on disk is also known to the interrupt handler,
    // which removes it; registered when it is opened for write, dropped
    // when it is renamed, removed, closed as no longer temporary, or its
    // object goes.
    void RegisterTemp();
    void UnregisterTemp();

  private:
    void MakeTempIn(const StrPtr &dir, int tries);
    void NameTempIn();

    int tempState = TempNone;
    int tempRegistered = 0;
    int tempTriesLeft = 0;
    StrBuf tempDir;
};

// The clean-up callback registered for every object made by Create:
// closes and removes the file when it is temporary.
void FileSysCleanup(void *file);
