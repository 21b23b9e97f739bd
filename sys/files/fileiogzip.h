// Compressed files. FileIOGzip keeps the file gzip-compressed on disk while
// its users read and write plain bytes; FileIOGunzip keeps the file plain
// on disk while its users read and write gzip data. One buffer of
// FileSys::BufferSize bytes is the disk side of the stream either way.
#pragma once

#include "sys/files/fileiobinary.h"

class Gzip;

// The stream of an open compressed file and the buffer on its disk side.
class GzipDisk {
  public:
    GzipDisk();
    GzipDisk(const GzipDisk &) = delete;
    GzipDisk &operator=(const GzipDisk &) = delete;
    ~GzipDisk();

    // A new stream, its input window empty at the start of the buffer and
    // its output window the whole buffer; then f is opened. No stream
    // when the open failed.
    void Open(FileIOBinary *f, FileOpenMode openMode, Error *e);
    // Writes what the stream put into the buffer; the output window starts
    // over.
    void Flush(FileIOBinary *f, Error *e);
    // The next bytes of f become the input window: their count, 0 at the
    // end of the file, -1 on failure.
    int Fill(FileIOBinary *f, Error *e);
    void End();

    Gzip *gz = nullptr;
    StrBlock buffer;
};

class FileIOGzip : public FileIOBinary {
  public:
    ~FileIOGzip() override;

    void Open(FileOpenMode openMode, Error *e) override;
    // Plain bytes in; a call with null data finishes the stream.
    void Write(const char *buf, int len, Error *e) override;
    // Plain bytes out; 0 once the data has ended, -1 on failure (a file
    // that ends inside its compressed data gives "Unexpected end of
    // file").
    int Read(char *buf, int len, Error *e) override;
    void Close(Error *e) override;

  private:
    GzipDisk disk;
};

class FileIOGunzip : public FileIOBinary {
  public:
    ~FileIOGunzip() override;

    void Open(FileOpenMode openMode, Error *e) override;
    // Gzip data in, plain bytes to disk.
    void Write(const char *buf, int len, Error *e) override;
    // The plain file out as gzip data.
    int Read(char *buf, int len, Error *e) override;
    // Fails with "Unexpected end of file" when the data written did not
    // end with a whole member.
    void Close(Error *e) override;

  private:
    GzipDisk disk;
    int sawEnd = 0; // the plain file has been read to its end
};
