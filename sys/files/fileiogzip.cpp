/*
 * Puts a compressing or expanding stream between the caller and the descriptor. FileIOGzip keeps
 * compressed data on disk and deals in plain bytes; FileIOGunzip keeps plain data on disk and
 * deals in compressed bytes. GzipDisk owns the stream and the disk buffer: one end of the stream
 * points into that buffer, the other into the caller's memory for the length of a call. Close must
 * run after writing, since it brings out the last bytes before the stream is freed.
 */
#include "sys/files/fileiogzip.h"

#include "sys/files/gzip.h"

namespace {

const ErrorId UnexpectedEof = {ErrorId::Code(E_FAILED, 0, 0, 0, 0), "Unexpected end of file"};

void CloseQuietly(FileSys *f)
{
    Error ignored;
    f->Close(&ignored);
}

} // namespace

// --- the disk side -------------------------------------------------------------

GzipDisk::GzipDisk() { buffer.Resize(FileSys::BufferSize()); }

GzipDisk::~GzipDisk() { End(); }

void GzipDisk::Open(FileIOBinary *f, FileOpenMode openMode, Error *e)
{
    End();
    gz = new Gzip;
    // The input starts empty, which makes the first Read fill the buffer, and the output starts
    // with the whole buffer free. Each direction later replaces the end that belongs to the
    // caller.
    gz->in = gz->inEnd = buffer.Text();
    gz->out = buffer.Text();
    gz->outEnd = buffer.Text() + buffer.Size();
    // The class is named so that the call is not virtual; the override in the derived class would
    // lead straight back here. Flush and Fill do the same.
    f->FileIOBinary::Open(openMode, e);
    if (e->Test())
        End();
}

void GzipDisk::Flush(FileIOBinary *f, Error *e)
{
    int n = (int)(gz->out - buffer.Text());
    // The pointers are reset before the write, so a failed write drops these bytes.
    gz->out = buffer.Text();
    gz->outEnd = buffer.Text() + buffer.Size();
    if (n > 0)
        f->FileIOBinary::Write(buffer.Text(), n, e);
}

int GzipDisk::Fill(FileIOBinary *f, Error *e)
{
    int n = f->FileIOBinary::Read(buffer.Text(), buffer.Size(), e);
    if (n > 0) {
        gz->in = buffer.Text();
        gz->inEnd = buffer.Text() + n;
    }
    return n;
}

void GzipDisk::End()
{
    delete gz;
    gz = nullptr;
}

// --- FileIOGzip: compressed on disk -------------------------------------------

// Deleting an object that is still open finishes what it wrote.
FileIOGzip::~FileIOGzip()
{
    // This has to happen here, because the base destructor closes only the descriptor and would
    // not finish the stream.
    if (IsOpen())
        CloseQuietly(this);
}

void FileIOGzip::Open(FileOpenMode openMode, Error *e) { disk.Open(this, openMode, e); }

void FileIOGzip::Write(const char *buf, int len, Error *e)
{
    Gzip *gz = disk.gz;
    // A null buf is the request from Close to finish the stream. An empty write with a real buf is
    // dropped here.
    if (!gz || (buf && len <= 0))
        return;
    gz->in = buf;
    gz->inEnd = buf ? buf + len : nullptr;
    for (;;) {
        if (gz->out == gz->outEnd) {
            disk.Flush(this, e);
            if (e->Test())
                return;
        }
        // Zero means either a failure or, when finishing, that the stream is complete.
        if (!gz->Compress(e))
            return;
        // Compressed bytes may stay in the disk buffer for a later flush. When finishing, this
        // test never holds, so the loop goes on until Compress returns zero.
        if (buf && gz->in == gz->inEnd)
            return;
    }
}

int FileIOGzip::Read(char *buf, int len, Error *e)
{
    Gzip *gz = disk.gz;
    if (!gz || len <= 0)
        return 0;
    gz->out = buf;
    gz->outEnd = buf + len;
    while (gz->out < gz->outEnd) {
        if (gz->in == gz->inEnd) {
            int n = disk.Fill(this, e);
            if (n < 0)
                return -1;
            if (n == 0) {
                // The file may end only where a compressed member ends; anywhere else it was cut
                // short.
                if (gz->AtMemberEnd())
                    break;
                e->Set(UnexpectedEof);
                return -1;
            }
        }
        if (!gz->Uncompress(e))
            return -1;
    }
    return (int)(gz->out - buf);
}

void FileIOGzip::Close(Error *e)
{
    if (disk.gz && mode == OpenWrite && IsOpen()) {
        // Finishing fills the disk buffer with the tail of the stream, and the flush after it
        // writes what is left there. After an error both the stream and the descriptor are still
        // released.
        Write(nullptr, 0, e);
        if (!e->Test())
            disk.Flush(this, e);
    }
    disk.End();
    FileIOBinary::Close(e);
}

// --- FileIOGunzip: plain on disk ----------------------------------------------

FileIOGunzip::~FileIOGunzip()
{
    if (IsOpen())
        CloseQuietly(this);
}

void FileIOGunzip::Open(FileOpenMode openMode, Error *e)
{
    sawEnd = 0;
    disk.Open(this, openMode, e);
}

void FileIOGunzip::Write(const char *buf, int len, Error *e)
{
    Gzip *gz = disk.gz;
    if (!gz || !buf || len <= 0)
        return;
    gz->in = buf;
    gz->inEnd = buf + len;
    // Output still held by the stream comes out while the buffer is full.
    while (gz->in < gz->inEnd || gz->out == gz->outEnd) {
        if (gz->out == gz->outEnd) {
            disk.Flush(this, e);
            if (e->Test())
                return;
        }
        if (!gz->Uncompress(e))
            return;
    }
}

int FileIOGunzip::Read(char *buf, int len, Error *e)
{
    Gzip *gz = disk.gz;
    if (!gz || len <= 0)
        return 0;
    gz->out = buf;
    gz->outEnd = buf + len;
    while (gz->out < gz->outEnd) {
        // Once the end was seen, the input stays empty for good, and sawEnd keeps the loop from
        // reading the file again.
        if (!sawEnd && gz->in == gz->inEnd) {
            int n = disk.Fill(this, e);
            if (n < 0)
                return -1;
            if (n == 0) {
                // No more input: the stream finishes.
                sawEnd = 1;
                // Null input asks Compress to finish, as the null Write of FileIOGzip does.
                gz->in = gz->inEnd = nullptr;
            }
        }
        if (!gz->Compress(e)) {
            // Zero without an error is the regular end of the compressed stream, so the bytes made
            // so far are returned.
            if (e->Test())
                return -1;
            break;
        }
    }
    return (int)(gz->out - buf);
}

void FileIOGunzip::Close(Error *e)
{
    if (disk.gz && mode == OpenWrite && IsOpen()) {
        // The plain bytes are written first and the stream is checked afterwards, so a truncated
        // input still leaves what could be expanded on disk, along with the error.
        disk.Flush(this, e);
        if (!e->Test() && !disk.gz->AtMemberEnd())
            e->Set(UnexpectedEof);
    }
    disk.End();
    FileIOBinary::Close(e);
}
