// FileReader: a cursor over a whole file for readers that scan forwards,
// compare runs of bytes and jump back to offsets they have seen (the diff
// engine). The file is read through one buffer of filesys.bufsize bytes
// that is refilled as the cursor moves; a seek within the buffered window
// costs no read.
//
// The file is read, never mapped: a file that another process truncates
// while it is being compared cannot take the process down, and every byte
// goes through FileSys::Read.
//
// Read failures do not end the data quietly: the first one is kept in the
// reader's error (Failed, GetError) and the data ends there. So does a
// file that, read again, comes up shorter than it was seen before.
#pragma once

#include <cstdint>

#include "support/error.h"

class FileSys;

class FileReader {
  public:
    // The message of a file that changed under the reader.
    static const ErrorId Changed;

    FileReader();
    ~FileReader();
    FileReader(const FileReader &) = delete;
    FileReader &operator=(const FileReader &) = delete;

    // Opens file for read (the object stays the caller's and must outlive
    // the reader). A failure to open it is set in e.
    void Open(FileSys *file, Error *e);
    // Bytes made available in a fresh window; 0 at the end of the data.
    int Fill();
    // Moves the cursor to a file offset; within the window no read is made.
    void Seek(int64_t offset);
    // Compares the next len bytes with other's: +1 or -1 at the first
    // unsigned difference (neither cursor passes the start of the run that
    // holds it), else both cursors advance. 0 when len bytes were equal or
    // either reader reached its end first.
    int Compare(FileReader &other, int64_t len);
    // Searches the next len bytes (-1: all that are left) for c. Found: the
    // cursor stops on c and the result is its distance; not found: the
    // cursor is after the bytes examined and the result is their number.
    int64_t FindChar(int c, int64_t len);
    // Copies up to and including the first c, at most len bytes.
    int64_t CopyUntil(char *dst, int c, int64_t len);
    // Copies len bytes, fewer at the end of the data.
    int64_t Copy(char *dst, int64_t len);
    // Copies at most srcLen source bytes into at most dstLen bytes of dst,
    // turning line ends into LF by the line-end mode (1: CR; 2 and 3: CR
    // LF; a lone CR stays). Returns the bytes written.
    int64_t CopyText(char *dst, int64_t dstLen, int64_t srcLen, int lineMode);
    // Frees the window and closes the file; back to the constructed state.
    void Close();

    // The next byte and moves past it, or -1 at the end of the data.
    int Next()
    {
        if (cursor == windowEnd && !Fill())
            return -1;
        return (unsigned char)*cursor++;
    }
    // The next byte without moving, or -1 at the end of the data.
    int Peek()
    {
        if (cursor == windowEnd && !Fill())
            return -1;
        return (unsigned char)*cursor;
    }
    // The bytes from the cursor to the end of the window, refilling it when
    // it is used up; *len is 0 at the end of the data. Skip moves the cursor
    // over n of them.
    const char *Window(int64_t *len)
    {
        *len = Avail();
        return cursor;
    }
    void Skip(int64_t n) { cursor += n; }
    // The file offset of the cursor.
    int64_t Tell() const { return filePos - (windowEnd - cursor); }
    // The size the file had when it was opened (-1 when unknown).
    int64_t Size() const { return openSize; }
    int Failed() const { return error.Test(); }
    const Error &GetError() const { return error; }

  private:
    void UseBuffer();
    int64_t WindowStart() const { return filePos - (windowEnd - base); }
    // Bytes left in the window, refilling it when it is used up.
    int64_t Avail();
    int64_t BytesLeft() const;
    void Fail(const Error &why);
    void FailChanged();

    char *cursor = nullptr;
    char *base = nullptr;
    char *windowEnd = nullptr;
    int64_t fileSize = 0;  // where the data ends; lowered by a failure
    int64_t filePos = 0;   // file offset just after the window's last byte
    int64_t highWater = 0; // the furthest offset delivered by a read
    int64_t openSize = -1;
    int64_t length = 0; // the size of the buffer
    FileSys *file = nullptr;
    Error error;
};
