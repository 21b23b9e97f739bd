/*
 * Carries text between the caller and the disk through one buffer and translates line ends on the
 * way. Write fills the buffer by CopyIn and empties it by FlushBuffer; Read and ReadLine take
 * bytes from it by CopyOut and LineStep and fill it again by Refill. A CR LF may be cut in two by
 * the end of the buffer, so lfOwed and crPending remember the missing half until the next byte is
 * handled. The base class counts position in disk bytes, and Tell corrects it for what the buffer
 * still holds.
 */
#include "sys/files/fileiobuffer.h"

#include <cstring>

namespace {

// The first CR or LF among n bytes, or null.
const char *FirstLineEnd(const char *p, int n)
{
    const char *lf = (const char *)memchr(p, '\n', n);
    // The search for a CR stops at the LF, so a CR found here is always the earlier one. In
    // "a\rb\n" the LF is at 3 and the CR at 1, and the CR is returned.
    const char *cr = (const char *)memchr(p, '\r', lf ? (int)(lf - p) : n);
    return cr ? cr : lf;
}

} // namespace

FileIOBuffer::FileIOBuffer(int mode) : lineEndMode(mode) { buffer.Resize(FileSys::BufferSize()); }

// Bytes still pending are dropped: writers Close before deleting.
FileIOBuffer::~FileIOBuffer() { ResetBuffer(); }

void FileIOBuffer::SetBufferSize(int size)
{
    // Refused while the file is open, since the buffer may hold bytes and readCursor points into
    // it. The next Open sets readCursor to the resized block.
    if (IsOpen() || size < 1)
        return;
    buffer.Resize(size);
}

void FileIOBuffer::ResetBuffer()
{
    readCursor = buffer.Text();
    readAvail = 0;
    writePending = 0;
    crPending = 0;
    lfOwed = 0;
}

void FileIOBuffer::Open(FileOpenMode openMode, Error *e)
{
    FileIOBinary::Open(openMode, e);
    ResetBuffer();
}

// --- writing ---------------------------------------------------------------

void FileIOBuffer::FlushBuffer(Error *e)
{
    int n = writePending;
    // Cleared before the write, so bytes of a failed flush are dropped and not written a second
    // time by a later one.
    writePending = 0;
    if (n)
        FileIOBinary::Write(buffer.Text(), n, e);
}

// Copies up to n bytes into the buffer, translating the first LF; returns
// the bytes consumed.
int FileIOBuffer::CopyIn(const char *src, int n)
{
    // The caller makes sure that n bytes fit. In mode 2, "ab\ncd" stops after the LF: "ab\r" is
    // stored, lfOwed is set and 3 is returned. Write then adds the LF and calls again for "cd".
    char *dst = buffer.Text() + writePending;
    int k = n;
    if (lineEndMode == ModeCr || lineEndMode == ModeCrLf) {
        const char *lf = (const char *)memchr(src, '\n', n);
        if (lf)
            k = (int)(lf - src) + 1;
    }
    memcpy(dst, src, k);
    if (k && src[k - 1] == '\n' && (lineEndMode == ModeCr || lineEndMode == ModeCrLf)) {
        dst[k - 1] = '\r';
        lfOwed = lineEndMode == ModeCrLf;
    }
    writePending += k;
    return k;
}

void FileIOBuffer::Write(const char *buf, int len, Error *e)
{
    // An owed LF keeps the loop running after the input is used up. If the CR took the last free
    // byte, the buffer is flushed first and the LF starts the next one.
    while (len > 0 || lfOwed) {
        if (writePending == buffer.Size()) {
            FlushBuffer(e);
            if (e->Test()) {
                lfOwed = 0;
                return;
            }
        }
        if (lfOwed) {
            buffer.Text()[writePending++] = '\n';
            lfOwed = 0;
            continue;
        }
        int room = buffer.Size() - writePending;
        int k = CopyIn(buf, len < room ? len : room);
        buf += k;
        len -= k;
    }
}

void FileIOBuffer::Close(Error *e)
{
    // The base Close runs even after a failed flush, so the descriptor is released either way.
    while (writePending && !e->Test())
        FlushBuffer(e);
    writePending = 0;
    FileIOBinary::Close(e);
}

// --- reading ---------------------------------------------------------------

int FileIOBuffer::FillBuffer(Error *e)
{
    int n = FileIOBinary::Read(buffer.Text(), buffer.Size(), e);
    readAvail = n > 0 ? n : 0;
    return n;
}

// Starts a new fill; the count, 0 at end of file, -1 on failure.
int FileIOBuffer::Refill(Error *e)
{
    readCursor = buffer.Text();
    readAvail = 0;
    int n = FillBuffer(e);
    if (n < 0)
        return -1;
    return n;
}

// Copies up to n buffered bytes to dst, up to and including the first CR
// in the modes that translate CR; returns the bytes copied.
int FileIOBuffer::CopyOut(char *dst, int n)
{
    // Stops after the first CR because only the last byte copied is rewritten. Mode 2 leaves the
    // CR in place, as Read can turn it into an LF only once it has seen the next byte.
    int k = n;
    if (lineEndMode != ModeRaw) {
        const char *cr = (const char *)memchr(readCursor, '\r', n);
        if (cr)
            k = (int)(cr - readCursor) + 1;
    }
    memcpy(dst, readCursor, k);
    if (k && readCursor[k - 1] == '\r' && lineEndMode != ModeRaw) {
        if (lineEndMode != ModeCrLf)
            dst[k - 1] = '\n';
        crPending = lineEndMode == ModeCrLf || lineEndMode == ModeShare;
    }
    readCursor += k;
    readAvail -= k;
    return k;
}

int FileIOBuffer::Read(char *buf, int len, Error *e)
{
    if (len <= 0)
        return 0;
    int count = 0;
    // A pending CR needs a look at one more byte even when buf is full. In mode 2 with len 2 and
    // "a\r\nb" on disk, "a\r" is copied, the LF is consumed and buf becomes "a\n"; the next Read
    // starts at "b". Since crPending is set only by a copy in this same call, count is at least 1
    // here.
    while (count < len || crPending) {
        if (!readAvail) {
            int n = Refill(e);
            if (n < 0) {
                crPending = 0;
                return -1;
            }
            if (!n)
                break;
        }
        if (crPending) {
            // The CR just delivered is the first half of a CR LF.
            crPending = 0;
            if (*readCursor == '\n') {
                readCursor++;
                readAvail--;
                buf[count - 1] = '\n';
            }
            continue;
        }
        count += CopyOut(buf + count, readAvail < len - count ? readAvail : len - count);
    }
    crPending = 0;
    return count;
}

// One step of ReadLine over n buffered bytes; 1 when a line end was seen.
int FileIOBuffer::LineStep(StrBuf *line, int n, int *crHeld)
{
    // Needs n of at least 1. In modes 2 and 3, "ab\r\n" has its LF at 3, so "ab" is appended and 4
    // bytes are consumed.
    const char *p = readCursor;
    const char *end = nullptr;
    if (lineEndMode == ModeCr)
        end = FirstLineEnd(p, n);
    else
        end = (const char *)memchr(p, '\n', n);

    if (end) {
        int k = (int)(end - p);
        int keep = k;
        if ((lineEndMode == ModeCrLf || lineEndMode == ModeShare) && k && p[k - 1] == '\r')
            keep--;
        line->Append(p, keep);
        readCursor += k + 1;
        readAvail -= k + 1;
        return 1;
    }

    int keep = n;
    if ((lineEndMode == ModeCrLf || lineEndMode == ModeShare) && p[n - 1] == '\r') {
        // A CR at the end of the chunk may belong to a CR LF, so it is held back until ReadLine
        // has seen the byte after it.
        keep--;
        *crHeld = 1;
    }
    line->Append(p, keep);
    readCursor += n;
    readAvail -= n;
    return 0;
}

// Returns 1 for a complete line, 0 at the end of the file, and -1 for text without a line end,
// either because the file ended or because the line reached the buffer size. The rest of an
// overlong line stays for the next call. A failed read also gives 0 or -1, so e must be tested.
int FileIOBuffer::ReadLine(StrBuf *line, Error *e)
{
    line->Clear();
    line->Terminate();
    int limit = buffer.Size();
    int crHeld = 0;
    for (;;) {
        // At the limit no more is read, unless a CR is held: the next byte may be the LF that
        // completes the line.
        if (!readAvail && (crHeld || line->Length() < limit) && Refill(e) <= 0) {
            if (crHeld)
                line->Append("\r", 1);
            line->Terminate();
            return line->Length() ? -1 : 0;
        }
        if (crHeld) {
            crHeld = 0;
            if (*readCursor == '\n') {
                readCursor++;
                readAvail--;
                line->Terminate();
                return 1;
            }
            line->Append("\r", 1);
        }
        if (line->Length() >= limit) {
            line->Terminate();
            return -1;
        }
        int n = readAvail < limit ? readAvail : limit;
        if (LineStep(line, n, &crHeld)) {
            line->Terminate();
            return 1;
        }
    }
}

void FileIOBuffer::Seek(int64_t offset, Error *e)
{
    // Pending bytes belong at the old offset and must go out before the descriptor moves. If that
    // fails, the seek is skipped.
    if (mode == OpenWrite && writePending)
        FlushBuffer(e);
    if (!e->Test())
        FileIOBinary::Seek(offset, e);
    ResetBuffer();
}

int64_t FileIOBuffer::Tell()
{
    // With position at 4096 and 96 bytes not yet delivered, the reader stands at 4000. Both
    // results are offsets on disk, after translation when writing and before it when reading.
    if (mode == OpenWrite)
        return position + writePending;
    return position - readAvail;
}
