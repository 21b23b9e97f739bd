/*
 * Locks the folder that contains a path by flock on the folder's own descriptor, held in fd from
 * Take until Release. The lock is advisory: it holds back only those who ask for it too.
 */
#include "sys/files/folderlock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// open is variadic, so it needs a wrapper to fit the table.
int RealOpen(const char *path, int flags) { return ::open(path, flags); }

} // namespace

const FolderLockOs FolderLockOs::real = {RealOpen, ::flock, ::close};
FolderLockOs FolderLockOs::calls = {RealOpen, ::flock, ::close};

void FolderLock::FolderOf(const StrPtr &path, StrBuf &folder)
{
    const char *text = path.Text();
    int slash = path.Length() - 1;
    // "a/b" gives "a", "b" gives ".", and "/b" gives "/".
    while (slash >= 0 && text[slash] != '/')
        --slash;
    if (slash < 0)
        folder.Set(".");
    else if (slash == 0)
        folder.Set("/");
    else
        folder.Set(text, slash);
}

void FolderLock::Take(const StrPtr &path, Error *e)
{
    Release();
    StrBuf folder;
    FolderOf(path, folder);
    // O_CLOEXEC keeps a started program from inheriting the descriptor and with it the lock.
    int opened = FolderLockOs::calls.open(folder.Text(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) {
        e->Sys("open", folder.Text());
        return;
    }
    int locked;
    // A signal may interrupt the wait, which then starts again.
    while ((locked = FolderLockOs::calls.flock(opened, LOCK_EX)) < 0 && errno == EINTR) {
    }
    if (locked < 0) {
        e->Sys("flock", folder.Text());
        FolderLockOs::calls.close(opened);
        return;
    }
    fd = opened;
}

void FolderLock::Release()
{
    if (fd < 0)
        return;
    // Closing the only descriptor of the folder lets the lock go.
    FolderLockOs::calls.close(fd);
    fd = -1;
}
