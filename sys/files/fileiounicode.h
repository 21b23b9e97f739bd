// FileIOUnicode: a text file kept on disk in another character set and
// read and written as UTF-8 through a converter (set with SetContentCvt
// before Open; without one it is a plain buffered text file).
// FileIOUTF16: the same with UTF-16 and a byte-order mark on disk,
// whatever the client's character set.
//
// Line ends are translated on the UTF-8 side. A character the converter
// cannot convert fails the Read or the Close with MsgSupp::NoTrans, which
// names the line and the file. A character cut off by the end of the
// file is reported on reading (MsgSupp::PartialChar, the data up to it
// delivered) and fails the Close on writing.
#pragma once

#include "sys/files/fileiobuffer.h"

class FileIOUnicode : public FileIOBuffer {
  public:
    explicit FileIOUnicode(int lineEndMode);

    void SetBufferSize(int size) override;
    // Keeps cvt (not owned) for the next Open, with its counters started
    // again and a new text begun.
    void SetContentCvt(CharSetCvt *c) override;
    // Flushes through the converter, closes, and forgets the converter.
    void Close(Error *e) override;
    void FlushBuffer(Error *e) override;
    int FillBuffer(Error *e) override;

  protected:
    CharSetCvt *cvt = nullptr;
    StrBlock convBuffer; // the disk side of the conversion
    int convPending = 0; // bytes in convBuffer not yet converted

  private:
    void NoTrans(Error *e);
};

class FileIOUTF16 : public FileIOUnicode {
  public:
    explicit FileIOUTF16(int lineEndMode);
    ~FileIOUTF16() override;

    void SetPath(const StrPtr &newPath) override;
    void SetContentCvt(CharSetCvt *) override {}
    // Writing puts a little-endian mark first; reading follows the mark
    // it finds (little-endian without one).
    void Open(FileOpenMode openMode, Error *e) override;
    void Close(Error *e) override;

  private:
    CharSetCvt *own = nullptr;
};
