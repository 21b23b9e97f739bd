#include "sys/files/fileioappend.h"

#include <sys/stat.h>
#include <unistd.h>

#include "support/errorsink.h"
#include "sys/files/fileos.h"
#include "sys/hostinfo.h"

namespace {

const ErrorId TiredOfWaiting = {ErrorId::Code(E_FAILED, 1, 0, 0, 0),
                                "Tired of waiting for %file% to be writeable."};

// The error sink's log file: an append file with read-write permissions
// (owner only, as every log), at a path the operator chose, which may be
// a symbolic link.
class SinkFile : public ErrorSinkFile {
  public:
    explicit SinkFile(const char *path)
    {
        file.SetPath(StrRef(path));
        file.perms = PermReadWrite;
        file.followLinks = 1;
    }

    const char *Path() const override { return file.path.Text(); }

    void Prepare(Error *e) override
    {
        file.MkDir(file.path, e);
        if (e->Test())
            return;
        file.Open(OpenWrite, e);
        if (e->Test())
            return;
        file.Close(e);
    }

    void Append(const StrPtr &text, Error *e) override
    {
        file.Open(OpenWrite, e);
        if (e->Test())
            return;
        file.Write(text.Text(), text.Length(), e);
        Error closing;
        file.Close(e->Test() ? &closing : e);
    }

    int64_t Size() override
    {
        Error e;
        file.Open(OpenRead, &e);
        if (e.Test())
            return 0;
        int64_t size = file.GetSize();
        file.Close(&e);
        return size > 0 ? size : 0;
    }

    void Rename(const char *path, Error *e) override
    {
        FileIOAppend target;
        target.SetPath(StrRef(path));
        file.Rename(&target, e);
    }

  private:
    FileIOAppend file;
};

} // namespace

FileIOAppend::FileIOAppend() : FileIOBuffer(ModeRaw)
{
    createMode = 0600;
    ownerOnly = 1;
}

void FileIOAppend::Open(FileOpenMode openMode, Error *e)
{
    OpenWith(openMode, openModes[openMode].appendFlags, 0, e);
    if (e->Test())
        isTemp = 0;
    ResetBuffer();
}

// One try at appending: 1 when done (written, or failed with the error
// set), 0 when the file had been rotated away and the path is open again.
int FileIOAppend::WriteAttempt(const char *buf, int len, Error *e)
{
    if (LockFile(fd, LockExclusive) < 0) {
        e->Sys("lock", path.Text());
        return 1;
    }
    struct stat st;
    if (fstat(fd, &st) < 0) {
        e->Sys("fstat", path.Text());
        LockFile(fd, LockRelease);
        return 1;
    }
    if (st.st_mode & S_IWUSR) {
        FileIOBinary::Write(buf, len, e);
        if (LockFile(fd, LockRelease) < 0)
            e->Sys("unlock", path.Text());
        return 1;
    }
    CloseFd(e);
    if (e->Test())
        return 1;
    Open((FileOpenMode)mode, e);
    return e->Test() ? 1 : 0;
}

void FileIOAppend::Write(const char *buf, int len, Error *e)
{
    for (int i = 0; i < kWriteAttempts; i++)
        if (WriteAttempt(buf, len, e))
            return;
    e->Set(TiredOfWaiting) << path;
}

// Rotation: the old log moves to the target under the exclusive lock and
// becomes read-only (owner only); when it cannot be moved, it is copied
// and emptied instead, with the lock held across both, so that no line
// appended in between is lost. The copy reads through a descriptor of its
// own: the lock stays with this one.
void FileIOAppend::Rename(FileSys *target, Error *e)
{
    Open(OpenWrite, e);
    if (e->Test())
        return;
    if (LockFile(fd, LockExclusive) < 0) {
        e->Sys("lock", path.Text());
        return;
    }
    if (FileSysOs::calls.rename(path.Text(), target->Path()->Text()) == 0) {
        target->Chmod(PermOwnerRead, e);
        if (e->Test())
            return;
        mode = OpenRead;
        Close(e);
        return;
    }
    FileIOAppend reader;
    reader.SetPath(path);
    reader.followLinks = followLinks;
    reader.Copy(target, PermOwnerRead, e);
    if (!e->Test())
        Truncate(e);
    mode = OpenRead;
    Error closing;
    Close(e->Test() ? &closing : e);
}

int64_t FileIOAppend::GetSize()
{
    int locked = IsOpen() && LockFile(fd, LockShared) == 0;
    int64_t size = FileIOBinary::GetSize();
    if (locked)
        LockFile(fd, LockRelease);
    return size;
}

ErrorSinkFile *FileIOAppend::MakeSinkFile(const char *path) { return new SinkFile(path); }

void FileIOAppend::InstallSinkFactory() { ErrorSink::fileFactory = MakeSinkFile; }
