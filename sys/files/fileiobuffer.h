// FileIOBuffer: a text file read and written through one fixed-size
// buffer with line-end translation. Inside the system every line ends in
// LF; on disk a line may end in CR, CR LF or a mixture:
//
//   mode  Write (LF inside)   Read (disk)                  ReadLine ends at
//   0     unchanged           unchanged                    LF
//   1     LF written as CR    CR delivered as LF           first CR or LF
//   2     LF written as CR LF CR LF as LF, lone CR stays   LF (CR before it dropped)
//   3     unchanged           CR LF and lone CR as LF      LF (CR before it dropped)
#pragma once

#include "sys/files/fileiobinary.h"

class FileIOBuffer : public FileIOBinary {
  public:
    // Translation modes (the line-end field of the type word).
    enum { ModeRaw = 0, ModeCr = 1, ModeCrLf = 2, ModeShare = 3 };

    explicit FileIOBuffer(int lineEndMode);
    ~FileIOBuffer() override;

    void SetBufferSize(int size) override;
    void Open(FileOpenMode openMode, Error *e) override;
    void Write(const char *buf, int len, Error *e) override;
    int Read(char *buf, int len, Error *e) override;
    int ReadLine(StrBuf *line, Error *e) override;
    void Close(Error *e) override;
    void Seek(int64_t offset, Error *e) override;
    int64_t Tell() override;

    virtual void FlushBuffer(Error *e);
    virtual int FillBuffer(Error *e);

    int LineEndModeOf() const { return lineEndMode; }

  protected:
    // Empties both sides of the buffer.
    void ResetBuffer();

    char *readCursor = nullptr; // next unread byte
    int readAvail = 0;          // bytes not yet delivered (reading)
    int writePending = 0;       // bytes waiting to be written (writing)
    int lineEndMode;
    StrBlock buffer;

  private:
    int Refill(Error *e);
    int CopyOut(char *dst, int n);
    int CopyIn(const char *src, int n);
    int ResolvePendingCr(char *lastDelivered, Error *e);
    int LineStep(StrBuf *line, int n, int *crHeld);

    int crPending = 0; // reading: the last byte delivered was a CR (modes 2, 3)
    int lfOwed = 0;    // writing: mode 2 still owes the LF of a CR LF
};
