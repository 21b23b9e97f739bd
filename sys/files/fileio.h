// FileIO: the POSIX operations on a path (status, permissions, times,
// rename, unlink, truncate); FileIOEmpty: a file without content.
#pragma once

#include "sys/files/filesys.h"

// The process umask, read when the first FileIO object is built; -1 until
// then. Modes given to chmod are masked with it.
extern int global_umask;

// ".DS_Store": a directory holding only this entry counts as empty for
// FileSys::RmDir.
extern const StrRef DS_STORE_NAME;

class FileIO : public FileSys {
  public:
    FileIO();

    int Stat() override;
    int ModTime() override;
    void Truncate(Error *e) override;
    void Unlink(Error *e) override;
    void Rename(FileSys *target, Error *e) override;
    void Chmod(FilePerm perm, Error *e) override;
    void ApplyModTime(Error *e) override;
    int HasPerm(FilePerm perm) override;
    int GetOwner() override;

    virtual void SetModTime(int time, Error *e);

    // The mode Chmod gives for a permission code and a type word, before
    // the umask.
    static int PermMode(int perm, int type);
};

class FileIOEmpty : public FileSys {
  public:
    void Open(FileOpenMode, Error *) override {}
    void Write(const char *, int, Error *) override {}
    int Read(char *, int, Error *) override { return 0; }
    void Close(Error *) override {}
    int Stat() override { return StatEmpty; }
    int ModTime() override { return 0; }
    void Truncate(Error *) override {}
    void Unlink(Error *) override {}
    void Rename(FileSys *, Error *) override {}
    void Chmod(FilePerm, Error *) override {}
    void ApplyModTime(Error *) override {}
    void Seek(int64_t, Error *) override {}
    virtual void SetModTime(int, Error *) {}
};
