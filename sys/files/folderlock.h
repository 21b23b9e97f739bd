// FolderLock: an exclusive lock on the folder that holds a file, for the
// writers that check a file and then put a fresh file in its place. The
// check and the replacement of one writer then never interleave with
// another's.
//
// The lock is on the folder, not on the file: a replacement by rename
// makes a new file, and a lock on the old one would not keep out a writer
// who opened the new one. It is an advisory lock (flock) on the folder
// itself, so nothing is made or left in the folder; it goes with the
// object, and with the process when that ends first.
//
// The calls go through FolderLockOs, which a test may replace.
#pragma once

#include "support/error.h"
#include "support/strbuf.h"

struct FolderLockOs {
    int (*open)(const char *path, int flags);
    int (*flock)(int fd, int operation);
    int (*close)(int fd);

    // The table in use, and the real system calls.
    static FolderLockOs calls;
    static const FolderLockOs real;
};

class FolderLock {
  public:
    FolderLock() = default;
    ~FolderLock() { Release(); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // The folder of a file's path: all before its last "/" ("/" for a file
    // at the top, "." for a bare name).
    static void FolderOf(const StrPtr &path, StrBuf &folder);

    // Waits until this object holds the lock on the folder of path. On
    // failure (the folder cannot be opened or locked) e is set and nothing
    // is held.
    void Take(const StrPtr &path, Error *e);
    void Release();
    bool Held() const { return fd >= 0; }

  private:
    int fd = -1;
};
