/*
 * Carries out path operations by system calls on the stored path, without keeping a descriptor
 * open. Queries return 0 when nothing exists at the path, while changes report failure through the
 * Error. The umask taken by the first object built is shared by all and limits the modes Chmod
 * sets.
 */
#include "sys/files/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "support/datetime.h"
#include "sys/files/fileos.h"

int global_umask = -1;

const StrRef DS_STORE_NAME(".DS_Store", 9);

namespace {

// The modes tested by HasPerm, by permission code; 0 for none.
const int hasPermModes[] = {0, 0666, 0400, 0600, 0700};

// Write and execute are judged by the owner's bits alone, whoever runs the process. Directories
// count as special too, so one test of StatSpecial rules out everything but regular files.
void StatBits(const struct stat &st, int *bits)
{
    *bits |= StatExists;
    if (st.st_mode & S_IWUSR)
        *bits |= StatWritable;
    if (st.st_mode & S_IXUSR)
        *bits |= StatExecutable;
    if (S_ISDIR(st.st_mode))
        *bits |= StatDir | StatSpecial;
    else if (!S_ISREG(st.st_mode))
        *bits |= StatSpecial;
    if (st.st_size == 0)
        *bits |= StatEmpty;
}

} // namespace

FileIO::FileIO()
{
    if (global_umask < 0) {
        // The umask can only be read by setting it, so the old value is put back at once.
        int old = umask(0);
        umask(old);
        global_umask = old;
    }
}

int FileIO::Stat()
{
    struct stat st;
    if (lstat(path.Text(), &st) < 0)
        return 0;
    int bits = 0;
    if (S_ISLNK(st.st_mode)) {
        // A link whose target is missing yields StatSymlink without StatExists; otherwise the bits
        // describe the target.
        if (stat(path.Text(), &st) < 0)
            return StatSymlink;
        bits = StatSymlink;
    }
    StatBits(st, &bits);
    return bits;
}

int FileIO::ModTime()
{
    struct stat st;
    if (stat(path.Text(), &st) < 0)
        return 0;
    return (int)DateTime::AddZoneShift((int64_t)st.st_mtime);
}

void FileIO::SetModTime(int time, Error *e)
{
    struct utimbuf t;
    t.actime = t.modtime = (time_t)DateTime::SubZoneShift(time);
    if (utime(path.Text(), &t) < 0)
        e->Sys("utime", path.Text());
}

void FileIO::ApplyModTime(Error *e)
{
    if (modTime)
        SetModTime(modTime, e);
}

// PermReadOnly gives 0444, or 0555 with ModExec; PermOwnerRead gives 0400 or 0511.
int FileIO::PermMode(int perm, int type)
{
    int base = (type & ModExec) ? 0777 : 0666;
    switch (perm) {
    case PermReadOnly:
        return (base & 0555) | 0400;
    case PermOwnerRead:
        return (base & 0111) | 0400;
    case PermOwnerReadWrite:
        return 0600;
    default:
        return base;
    }
}

void FileIO::Chmod(FilePerm perm, Error *e)
{
    // chmod follows links, so it would change the target.
    if ((type & 0xf) == TypeSymlink)
        return;
    // With umask 022, 0666 becomes 0644, and ownerOnly then leaves 0600.
    int m = PermMode(perm, type) & ~global_umask;
    if (ownerOnly)
        m &= 0700;
    if (chmod(path.Text(), (mode_t)m) < 0 && e)
        e->Sys("chmod", path.Text());
}

int FileIO::HasPerm(FilePerm perm)
{
    struct stat st;
    if (stat(path.Text(), &st) < 0)
        return 0;
    if (perm < PermReadWrite || perm > PermOwnerAll)
        return 0;
    // The match is exact: a file of mode 0644 fits none of the codes.
    return (int)(st.st_mode & 0777) == hasPermModes[perm];
}

int FileIO::GetOwner()
{
    struct stat st;
    if (lstat(path.Text(), &st) < 0)
        return 0;
    if (S_ISLNK(st.st_mode) && stat(path.Text(), &st) < 0)
        return 0;
    return (int)st.st_uid;
}

// A null e ignores failure. A file that could not be removed stays registered as temporary.
void FileIO::Unlink(Error *e)
{
    if (!path.Length())
        return;
    if (unlink(path.Text()) < 0) {
        if (e)
            e->Sys("unlink", path.Text());
        return;
    }
    UnregisterTemp();
}

void FileIO::Rename(FileSys *target, Error *e)
{
    if (rename(path.Text(), target->Path()->Text()) < 0) {
        e->Sys("rename", target->Path()->Text());
        return;
    }
    // Under its new name the file is to be kept, so it stops being temporary.
    isTemp = 0;
    UnregisterTemp();
}

// A symbolic link in place of the file is not followed, unless the
// operator chose the path: its target is not ours to empty, and the open
// below refuses it.
void FileIO::Truncate(Error *e)
{
    int bits = Stat();
    if (!(bits & StatExists))
        return;
    // The direct call is enough for most files. If it fails, or a link may not be followed, the
    // open below decides and reports the error.
    if ((!(bits & StatSymlink) || followLinks) && truncate(path.Text(), 0) == 0)
        return;
    // Never waits for a reader of a pipe.
    int f = FileSysOs::calls.open(path.Text(),
                                  O_WRONLY | O_TRUNC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW),
                                  0);
    if (f < 0) {
        e->Sys("truncate", path.Text());
        return;
    }
    FileSysOs::calls.close(f);
}
