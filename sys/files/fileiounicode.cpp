#include "sys/files/fileiounicode.h"

#include <cstring>

#include "support/msgs.h"
#include "sys/charset/charsetapi.h"
#include "sys/charset/charsetcvtutf.h"

namespace {

// Both buffers hold at least a few characters with a byte-order mark, so
// that every conversion step can move.
const int kMinBuffer = 16;

} // namespace

FileIOUnicode::FileIOUnicode(int mode) : FileIOBuffer(mode)
{
    convBuffer.Resize(FileSys::BufferSize());
}

void FileIOUnicode::SetBufferSize(int size)
{
    FileIOBuffer::SetBufferSize(size < kMinBuffer ? kMinBuffer : size);
}

void FileIOUnicode::SetContentCvt(CharSetCvt *c)
{
    cvt = c;
    if (!cvt)
        return;
    cvt->ResetCount();
    cvt->ResetStream();
}

void FileIOUnicode::NoTrans(Error *e) { e->Set(MsgSupp::NoTrans) << cvt->Line() << path; }

void FileIOUnicode::Close(Error *e)
{
    FileIOBuffer::Close(e);
    convPending = 0;
    cvt = nullptr;
}

// --- writing -----------------------------------------------------------------

void FileIOUnicode::FlushBuffer(Error *e)
{
    if (!cvt) {
        FileIOBuffer::FlushBuffer(e);
        return;
    }
    int n = writePending;
    if (!n)
        return;
    cvt->ResetError();
    const char *s = buffer.Text();
    char *d = convBuffer.Text();
    cvt->Convert(&s, buffer.Text() + n, &d, convBuffer.Text() + convBuffer.Size());
    int used = (int)(s - buffer.Text());
    int out = (int)(d - convBuffer.Text());
    // A character that cannot be converted, or a text that ends inside
    // one (nothing moves any more): the file cannot be written as given.
    if (cvt->LastError() == CharSetCvt::NOMAPPING || (!used && !out)) {
        NoTrans(e);
        writePending = 0;
        return;
    }
    if (out)
        FileIOBinary::Write(convBuffer.Text(), out, e);
    memmove(buffer.Text(), s, n - used);
    writePending = n - used;
}

// --- reading -----------------------------------------------------------------

int FileIOUnicode::FillBuffer(Error *e)
{
    if (!cvt)
        return FileIOBuffer::FillBuffer(e);
    readAvail = 0;
    for (;;) {
        char *conv = convBuffer.Text();
        int n = FileIOBinary::Read(conv + convPending, convBuffer.Size() - convPending, e);
        if (n < 0)
            return -1;
        convPending += n;
        if (!convPending)
            return 0;
        cvt->ResetError();
        const char *s = conv;
        char *d = buffer.Text();
        cvt->Convert(&s, conv + convPending, &d, buffer.Text() + buffer.Size());
        int used = (int)(s - conv);
        memmove(conv, s, convPending - used);
        convPending -= used;
        if (cvt->LastError() == CharSetCvt::NOMAPPING) {
            NoTrans(e);
            return -1;
        }
        readAvail = (int)(d - buffer.Text());
        if (readAvail)
            return readAvail;
        if (n)
            continue; // a character still arriving
        // The file ends inside a character: what came before it was
        // delivered, and the cut bytes are reported.
        e->Set(MsgSupp::PartialChar);
        convPending = 0;
        return 0;
    }
}

// --- UTF-16 ------------------------------------------------------------------

FileIOUTF16::FileIOUTF16(int mode) : FileIOUnicode(mode)
{
    contentCharSet = CharSetApi::UTF_16_BOM;
}

FileIOUTF16::~FileIOUTF16() { delete own; }

void FileIOUTF16::SetPath(const StrPtr &newPath)
{
    FileIOUnicode::SetPath(newPath);
    contentCharSet = CharSetApi::UTF_16_BOM;
}

void FileIOUTF16::Open(FileOpenMode openMode, Error *e)
{
    delete own;
    if (openMode == OpenWrite)
        own = new CharSetCvtUTF816(1, 1);
    else
        own = new CharSetCvtUTF168(1, 0);
    FileIOUnicode::Open(openMode, e);
    FileIOUnicode::SetContentCvt(own);
}

void FileIOUTF16::Close(Error *e)
{
    FileIOUnicode::Close(e);
    delete own;
    own = nullptr;
}
