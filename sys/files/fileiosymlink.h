// FileIOSymlink: a symbolic link whose content is its target. Reading
// gives the target and a LF; what is written is collected and becomes
// the link's target at Close.
#pragma once

#include "sys/files/fileio.h"

class FileIOSymlink : public FileIO {
  public:
    ~FileIOSymlink() override;

    void Open(FileOpenMode openMode, Error *e) override;
    void Write(const char *buf, int len, Error *e) override;
    int Read(char *buf, int len, Error *e) override;
    // After a write, makes the link from the text written up to its
    // first LF.
    void Close(Error *e) override;
    // The link's own modification time.
    int ModTime() override;
    // A link has no mode or time of its own to set, and no content to cut.
    void Truncate(Error *) override {}
    void Chmod(FilePerm, Error *) override {}
    void SetModTime(int, Error *) override {}

    // Where the target of a link made by Close may lead, as the roots of
    // FileSys::IsUnderPath (';'-separated; empty allows every target). A
    // target is taken relative to the link's directory and resolved like
    // any path before it is compared.
    void SetTargetRoots(const StrPtr &roots) { targetRoots.Set(roots); }

  private:
    void MakeLink(Error *e);
    int TargetAllowed();

    StrBuf target;
    int readOffset = 0;
    int complete = 0; // writing: the target's LF was seen
    StrBuf targetRoots;
};
