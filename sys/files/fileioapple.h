// FileIOApple: a Macintosh file kept the AppleDouble way. The data fork is
// a plain file under the file's own name; everything else is an AppleDouble
// header file named with "%" in front, in the same directory. Writing takes
// an AppleSingle stream and splits it into the two files; reading joins
// them into one AppleSingle stream.
#pragma once

#include "sys/files/fileio.h"

class AppleForkSplit;
class AppleForkCombine;
class DataFork;
class FileIOBinary;

class FileIOApple : public FileIO {
  public:
    FileIOApple();
    ~FileIOApple() override;

    void SetPath(const StrPtr &newPath) override;

    // For write: nothing is opened until the stream's entries arrive. For
    // read: the whole stream is built here, and Read hands it out.
    void Open(FileOpenMode openMode, Error *e) override;
    void Write(const char *buf, int len, Error *e) override;
    int Read(char *buf, int len, Error *e) override;
    // After a write: the header file is written and the stream must have
    // ended. A stream without a data fork leaves an empty data file.
    void Close(Error *e) override;

    int Stat() override;
    int ModTime() override;
    void Truncate(Error *e) override;
    void Unlink(Error *e) override;
    void Rename(FileSys *target, Error *e) override;
    void Chmod(FilePerm perm, Error *e) override;
    void SetModTime(int time, Error *e) override;
    int HasPerm(FilePerm perm) override;

    FileSys *DataFile();
    FileSys *HeaderFile();

  private:
    // The inner files take the type's executable and sync bits and the
    // attributes a writer set.
    void PassAttributes();
    void BuildStream(Error *e);

    AppleForkSplit *splitter = nullptr;
    AppleForkCombine *combine = nullptr;
    DataFork *dataFork = nullptr;
    FileIOBinary *dataFile;
    FileIOBinary *headerFile;
};
