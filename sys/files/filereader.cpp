#include "sys/files/filereader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "sys/files/filesys.h"

const ErrorId FileReader::Changed = {ErrorId::Code(E_FAILED, 1, 33, 0, 23),
                                     "%file% changed while it was being read."};

FileReader::FileReader() = default;

FileReader::~FileReader() { Close(); }

void FileReader::Open(FileSys *f, Error *e)
{
    Close();
    f->Open(OpenRead, e);
    if (e->Test())
        return;
    file = f;
    int64_t size = f->GetSize();
    openSize = size;
    fileSize = size < 0 ? INT64_MAX : size;
    UseBuffer();
}

void FileReader::UseBuffer()
{
    length = FileSys::BufferSize();
    base = (char *)malloc((size_t)length);
    if (!base) {
        Error oom;
        errno = ENOMEM;
        oom.Sys("malloc", "out of memory");
        Fail(oom);
        length = 0;
    }
    cursor = windowEnd = base;
    filePos = 0;
}

int FileReader::Fill()
{
    if (!base || error.Test() || filePos >= fileSize)
        return 0;
    int64_t want = std::min(length, fileSize - filePos);
    int n = file->Read(base, (int)want, &error);
    cursor = windowEnd = base;
    if (n < 0 || error.Test()) {
        fileSize = filePos;
        return 0;
    }
    if (n == 0) {
        // Data seen before must come back on a second reading.
        if (filePos < highWater)
            FailChanged();
        fileSize = filePos;
        return 0;
    }
    windowEnd = base + n;
    filePos += n;
    highWater = std::max(highWater, filePos);
    return n;
}

void FileReader::Seek(int64_t offset)
{
    if (!base)
        return;
    offset = std::max<int64_t>(offset, 0);
    int64_t start = WindowStart();
    if (offset >= start && offset <= filePos) {
        cursor = base + (offset - start);
        return;
    }
    Error seeking;
    file->Seek(offset, &seeking);
    if (seeking.Test())
        Fail(seeking);
    filePos = offset;
    cursor = windowEnd = base;
}

int64_t FileReader::Avail()
{
    if (cursor == windowEnd)
        Fill();
    return windowEnd - cursor;
}

int64_t FileReader::BytesLeft() const
{
    return (fileSize > filePos ? fileSize - filePos : 0) + (windowEnd - cursor);
}

int FileReader::Compare(FileReader &other, int64_t len)
{
    while (len > 0) {
        int64_t a = Avail(), b = other.Avail();
        if (!a || !b)
            return 0;
        int64_t n = std::min(len, std::min(a, b));
        int r = memcmp(cursor, other.cursor, (size_t)n);
        if (r)
            return r > 0 ? 1 : -1;
        cursor += n;
        other.cursor += n;
        len -= n;
    }
    return 0;
}

int64_t FileReader::FindChar(int c, int64_t len)
{
    if (len < 0)
        len = BytesLeft();
    int64_t done = 0;
    while (done < len) {
        int64_t n = std::min(Avail(), len - done);
        if (!n)
            break;
        const char *p = (const char *)memchr(cursor, c, (size_t)n);
        if (p) {
            done += p - cursor;
            cursor = (char *)p;
            return done;
        }
        cursor += n;
        done += n;
    }
    return done;
}

int64_t FileReader::CopyUntil(char *dst, int c, int64_t len)
{
    int64_t done = 0;
    while (done < len) {
        int64_t n = std::min(Avail(), len - done);
        if (!n)
            break;
        char *end = (char *)memccpy(dst + done, cursor, c, (size_t)n);
        if (end) {
            int64_t k = end - (dst + done);
            cursor += k;
            return done + k;
        }
        cursor += n;
        done += n;
    }
    return done;
}

int64_t FileReader::Copy(char *dst, int64_t len)
{
    int64_t done = 0;
    while (done < len) {
        int64_t n = std::min(Avail(), len - done);
        if (!n)
            break;
        memcpy(dst + done, cursor, (size_t)n);
        cursor += n;
        done += n;
    }
    return done;
}

int64_t FileReader::CopyText(char *dst, int64_t dstLen, int64_t srcLen, int lineMode)
{
    if (lineMode == 1) {
        int64_t left = std::min(srcLen, dstLen), done = 0;
        while (left > 0) {
            int64_t n = CopyUntil(dst + done, '\r', left);
            if (!n)
                break;
            done += n;
            left -= n;
            if (dst[done - 1] == '\r')
                dst[done - 1] = '\n';
        }
        return done;
    }
    if (lineMode != 2 && lineMode != 3)
        return Copy(dst, std::min(srcLen, dstLen));
    int64_t done = 0;
    while (dstLen > 0 && srcLen > 0) {
        int64_t n = CopyUntil(dst + done, '\r', std::min(dstLen, srcLen));
        if (!n)
            break;
        done += n;
        dstLen -= n;
        srcLen -= n;
        // The LF of a CR LF pair is taken even when it lies beyond srcLen.
        if (dst[done - 1] == '\r' && Peek() == '\n') {
            ++cursor;
            dst[done - 1] = '\n';
            --srcLen;
        }
    }
    return done;
}

void FileReader::Close()
{
    free(base);
    base = cursor = windowEnd = nullptr;
    if (file) {
        Error closing;
        file->Close(&closing);
    }
    file = nullptr;
    fileSize = filePos = highWater = length = 0;
    openSize = -1;
    error.Clear();
}

// The first failure is kept; the data ends at the window.
void FileReader::Fail(const Error &why)
{
    if (!error.Test())
        error = why;
    fileSize = filePos;
}

void FileReader::FailChanged()
{
    Error changed;
    changed.Set(Changed) << (file ? file->Path()->Text() : "");
    Fail(changed);
}
