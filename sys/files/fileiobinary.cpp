#include "sys/files/fileiobinary.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/md5.h"
#include "sys/files/fileos.h"

const FileIOBinary::OpenMode FileIOBinary::openModes[2] = {
    {"open for read", O_RDONLY, O_RDONLY, 0},
    {"open for write", O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_APPEND, 1},
};

FileIOBinary::~FileIOBinary()
{
    if (IsOpen() && !isStdFd) {
        Error ignored;
        FileIOBinary::Close(&ignored);
    }
    if (isTemp)
        Unlink(nullptr);
}

void FileIOBinary::Open(FileOpenMode openMode, Error *e)
{
    OpenWith(openMode, openModes[openMode].flags, (type & ModExclusive) != 0, e);
}

void FileIOBinary::OpenWith(FileOpenMode openMode, int flags, int exclusive, Error *e)
{
    mode = openMode;
    position = 0;
    isStdFd = 0;
    writesRegular = 0;
    if (path == "-") {
        if (openMode == OpenWrite)
            fflush(stdout);
        fd = openModes[openMode].standardFd;
        isStdFd = 1;
        return;
    }

    // A write goes through a symbolic link at the last component only on
    // a path the operator chose.
    if (openMode == OpenWrite && !followLinks)
        flags |= O_NOFOLLOW;
    if (exclusive && (flags & O_CREAT))
        flags |= O_EXCL;

    int temp = openMode == OpenWrite && TempPending();
    int refused = !temp && !followLinks && IsSpecial(path.Text());
    if (!refused)
        fd = temp ? OpenTemp(flags) : OpenGuarded(flags, &refused);
    if (refused) {
        e->Set(FileSys::NotRegular) << path;
        return;
    }
    if (fd >= 0) {
        if (openMode == OpenWrite) {
            struct stat st;
            writesRegular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
            RegisterTemp();
        }
        return;
    }

    int err = errno;
    if (temp || ((flags & O_CREAT) && (flags & O_EXCL)))
        isTemp = 0; // the name belongs to somebody else's file
    errno = err;
    e->Sys(openModes[openMode].name, path.Text());
}

int FileIOBinary::OpenFd(int flags, int newFileMode)
{
    for (;;) {
        int f = FileSysOs::calls.open(path.Text(), flags | O_CLOEXEC, (mode_t)newFileMode);
        if (f >= 0 || errno != EINTR)
            return f;
    }
}

// A pipe, device or socket where a file should be: opening it could wait
// for good for a writer or reader, or read without end. Only a path the
// operator chose may name one.
int FileIOBinary::IsSpecial(const char *name)
{
    struct stat st;
    return stat(name, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// Opens without waiting on a special file that took the place of the one
// stat-ed before, and refuses it (refused set); the descriptor blocks
// again afterwards.
int FileIOBinary::OpenGuarded(int flags, int *refused)
{
    if (followLinks)
        return OpenFd(flags, createMode);
    int f = OpenFd(flags | O_NONBLOCK, createMode);
    if (f < 0)
        return f;
    struct stat st;
    if (fstat(f, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        FileSysOs::calls.close(f);
        *refused = 1;
        return -1;
    }
    int fl = fcntl(f, F_GETFL);
    if (fl >= 0)
        fcntl(f, F_SETFL, fl & ~O_NONBLOCK);
    return f;
}

// A fresh temporary name is created exclusively and only readable by its
// owner until Close applies perms; a name found taken is replaced by the
// next one.
int FileIOBinary::OpenTemp(int flags)
{
    flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    for (;;) {
        int f = OpenFd(flags, 0600);
        if (f >= 0) {
            TempCreatedNow();
            return f;
        }
        if (errno != EEXIST || !TempRetry())
            return -1;
    }
}

void FileIOBinary::Write(const char *buf, int len, Error *e)
{
    while (len > 0) {
        ssize_t n = FileSysOs::calls.write(fd, buf, (size_t)len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            e->Sys("write", path.Text());
            return;
        }
        position += n;
        if (checksum)
            checksum->Update(buf, (int)n);
        buf += n;
        len -= (int)n;
    }
}

int FileIOBinary::Read(char *buf, int len, Error *e)
{
    for (;;) {
        ssize_t n = FileSysOs::calls.read(fd, buf, (size_t)len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            e->Sys("read", path.Text());
            return -1;
        }
        position += n;
        return (int)n;
    }
}

void FileIOBinary::CloseFd(Error *e)
{
    if (isStdFd) {
        fd = -1;
        isStdFd = 0;
        return;
    }
    if (fd < 0)
        return;
    int f = fd;
    fd = -1;
    if (FileSysOs::calls.close(f) < 0)
        e->Sys("close", path.Text());
}

void FileIOBinary::Close(Error *e)
{
    if (isStdFd) {
        CloseFd(e);
        return;
    }
    if (fd < 0)
        return;
    if ((type & ModSync) && FileSysOs::calls.fsync(fd) < 0)
        e->Sys("fsync", path.Text());
    CloseFd(e);
    if (!isTemp)
        UnregisterTemp();
    if (mode == OpenWrite && writesRegular) {
        if (modTime)
            SetModTime(modTime, e);
        Chmod((FilePerm)perms, e);
    }
    writesRegular = 0;
}

void FileIOBinary::Seek(int64_t offset, Error *e)
{
    if (lseek(fd, (off_t)offset, SEEK_SET) < 0)
        e->Sys("seek", path.Text());
    position = offset;
}

int64_t FileIOBinary::GetSize()
{
    struct stat st;
    if (stat(path.Text(), &st) < 0)
        return -1;
    return (int64_t)st.st_size;
}
