#include "sys/files/fileiosymlink.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "support/debug.h"
#include "support/msgs.h"
#include "sys/files/pathsys.h"

// Bytes after the first LF are dropped at Close, so they are not kept.
// A target longer than a path can be is refused as it is written.
FileIOSymlink::~FileIOSymlink()
{
    // Deleted without Close: no link is made from a half-written target,
    // and a temporary name never taken is nobody's to remove.
    target.Clear();
    mode = OpenRead;
    if (isTemp && !TempPending())
        Unlink(nullptr);
}

void FileIOSymlink::Open(FileOpenMode openMode, Error *e)
{
    mode = openMode;
    readOffset = 0;
    complete = 0;
    target.Clear();
    if (openMode != OpenRead)
        return;
    // Room for the tunable's length at most; no more than the link holds.
    int64_t room = q9tunable.GetValue(T_FILESYS_MAXSYMLINK);
    struct stat st;
    if (lstat(path.Text(), &st) == 0 && st.st_size > 0 && st.st_size < room)
        room = st.st_size + 1;
    char *p = target.Alloc((int)room);
    ssize_t n = readlink(path.Text(), p, (size_t)room);
    if (n < 0) {
        target.Clear();
        e->Sys("readlink", path.Text());
        return;
    }
    target.TruncateTo((int)n);
    target.Append("\n");
}

void FileIOSymlink::Write(const char *buf, int len, Error *e)
{
    if (complete || len <= 0)
        return;
    const char *lf = (const char *)memchr(buf, '\n', len);
    if (lf) {
        len = (int)(lf - buf);
        complete = 1;
    }
    if ((int64_t)target.Length() + len >= PATH_MAX) {
        errno = ENAMETOOLONG;
        e->Sys("symlink", path.Text());
        target.Clear();
        complete = 1;
        return;
    }
    target.Append(buf, len);
}

int FileIOSymlink::Read(char *buf, int len, Error *)
{
    int n = target.Length() - readOffset;
    if (n > len)
        n = len;
    if (n <= 0)
        return 0;
    memcpy(buf, target.Text() + readOffset, n);
    readOffset += n;
    return n;
}

void FileIOSymlink::Close(Error *e)
{
    if (mode == OpenWrite && target.Length())
        MakeLink(e);
    target.Clear();
    readOffset = 0;
    complete = 0;
    mode = OpenRead;
}

// The target resolved from the link's directory lies under the roots.
int FileIOSymlink::TargetAllowed()
{
    if (!targetRoots.Length())
        return 1;
    StrBuf where;
    if (target[0] == '/') {
        where.Set(target);
    } else {
        PathUNIX dir;
        dir.Set(path);
        dir.ToParent(nullptr);
        where << (dir.Length() ? dir.Text() : ".") << "/" << target;
    }
    return FileSys::PathUnderRoots(where, targetRoots);
}

void FileIOSymlink::MakeLink(Error *e)
{
    // A NUL would end the target early without a word.
    if (memchr(target.Text(), 0, target.Length())) {
        errno = EINVAL;
        e->Sys("symlink", path.Text());
        return;
    }
    if (!TargetAllowed()) {
        e->Set(MsgClient::NotUnderPath) << target << targetRoots;
        return;
    }
    for (;;) {
        if (symlink(target.Text(), path.Text()) == 0)
            break;
        // A temporary name taken meanwhile: the next one.
        if (errno != EEXIST || !TempPending() || !TempRetry()) {
            int err = errno;
            if (TempPending())
                isTemp = 0; // the name belongs to somebody else's entry
            errno = err;
            e->Sys("symlink", path.Text());
            return;
        }
    }
    if (TempPending())
        TempCreatedNow();
    RegisterTemp();
}

int FileIOSymlink::ModTime()
{
    struct stat st;
    if (lstat(path.Text(), &st) < 0)
        return 0;
    return (int)st.st_mtime;
}
