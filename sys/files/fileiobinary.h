// FileIOBinary: unbuffered reading and writing through a file descriptor.
// FileIOResource: a Mac resource fork, plain bytes on this host.
#pragma once

#include "sys/files/fileio.h"

class FileIOBinary : public FileIO {
  public:
    // One row per FileOpenMode: the operation text of a failed open, the
    // open flags, the flags of an append open and the standard descriptor
    // that the path "-" stands for.
    struct OpenMode {
        const char *name;
        int flags;
        int appendFlags;
        int standardFd;
    };
    static const OpenMode openModes[2];

    ~FileIOBinary() override;

    void Open(FileOpenMode openMode, Error *e) override;
    void Write(const char *buf, int len, Error *e) override;
    int Read(char *buf, int len, Error *e) override;
    void Close(Error *e) override;
    void Seek(int64_t offset, Error *e) override;
    int64_t Tell() override { return position; }
    int64_t GetSize() override;
    int GetFd() override { return fd; }

  protected:
    // Opens with the flags of one column of openModes; exclusive adds
    // O_EXCL to a create.
    void OpenWith(FileOpenMode openMode, int flags, int exclusive, Error *e);
    // Closes the descriptor without applying times or permissions.
    void CloseFd(Error *e);
    int IsOpen() const { return fd >= 0; }

    int fd = -1;
    int64_t position = 0;
    int createMode = 0666; // the mode of a new file, before the umask

    // The path names something that is neither a regular file nor a
    // directory (a pipe, a device, a socket).
    static int IsSpecial(const char *name);

  private:
    int OpenFd(int flags, int newFileMode);
    int OpenGuarded(int flags, int *refused);
    int OpenTemp(int flags);

    int isStdFd = 0; // the descriptor is standard input or output ("-")
    // The descriptor open for write is a regular file: only such a file
    // takes the times and permissions Close applies. A device, pipe or
    // socket that a path of the operator's names is written and left as
    // it was.
    int writesRegular = 0;
};

class FileIOResource : public FileIOBinary {};
