#include "sys/files/gzip.h"

#include <cstring>
#include <zlib.h>

#include "support/msgs.h"

namespace {

// ID1, ID2, CM = deflate, FLG = 0, MTIME = 0, XFL = 0, OS = 3 (Unix).
const unsigned char kHeader[10] = {0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 3};

const int kHeaderSize = 10;
const int kTrailerSize = 8;

// The optional header fields.
enum {
    FlagHcrc = 0x02,
    FlagExtra = 0x04,
    FlagName = 0x08,
    FlagComment = 0x10,
};

// A trailer that does not describe the data: the file is corrupt.
const ErrorId TrailerCrc = {ErrorId::Code(E_FATAL, 0, 0, 0, 0),
                            "Gzip data corrupt: CRC-32 mismatch!"};
const ErrorId TrailerLength = {ErrorId::Code(E_FATAL, 0, 0, 0, 0),
                               "Gzip data corrupt: length mismatch!"};

// What a step tells the loop: go on with the next step, or return.
const int kContinue = -1;

void PutLE32(char *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (char)((v >> (8 * i)) & 0xff);
}

// Copies from [from, fromEnd) to [to, toEnd) as much as fits, advancing
// both.
void CopyWhatFits(const char *&from, const char *fromEnd, char *&to, const char *toEnd)
{
    int n = (int)(fromEnd - from);
    if (n > (int)(toEnd - to))
        n = (int)(toEnd - to);
    if (n <= 0)
        return;
    memcpy(to, from, n);
    from += n;
    to += n;
}

uint32_t GetLE32(const char *p)
{
    const unsigned char *u = (const unsigned char *)p;
    return (uint32_t)u[0] | ((uint32_t)u[1] << 8) | ((uint32_t)u[2] << 16) |
           ((uint32_t)u[3] << 24);
}

} // namespace

Gzip::Gzip() : zs(new z_stream)
{
    memset(zs, 0, sizeof(*zs));
    hdrNext = hdrEnd = hdr; // nothing pending
}

Gzip::~Gzip()
{
    if (inflating)
        inflateEnd(zs);
    if (deflating)
        deflateEnd(zs);
    delete zs;
}

int Gzip::AtMemberEnd() const { return state == MemberEnd; }

// Moves pending header bytes before each step; returns when they cannot
// all move or a step says so.
int Gzip::Run(int (Gzip::*movePending)(), int (Gzip::*step)(Error *), Error *e)
{
    for (;;) {
        if (!(this->*movePending)())
            return 1;
        int r = (this->*step)(e);
        if (r != kContinue)
            return r;
    }
}

// The next member's 10 header bytes become pending input.
void Gzip::StartMember()
{
    hdrNext = hdr;
    hdrEnd = hdr + kHeaderSize;
    crc = crc32(0L, Z_NULL, 0);
    length = 0;
    state = Magic;
}

// Pending header or trailer bytes go to the output; 0 when the output
// filled up before they were all out.
int Gzip::MovePendingOut()
{
    const char *from = hdrNext;
    CopyWhatFits(from, hdrEnd, out, outEnd);
    hdrNext += from - hdrNext;
    return hdrNext == hdrEnd;
}

// Pending header bytes are collected from the input into hdr; 0 when the
// input ran out before they were all there.
int Gzip::MovePendingIn()
{
    CopyWhatFits(in, inEnd, hdrNext, hdrEnd);
    return hdrNext == hdrEnd;
}

// --- compressing -------------------------------------------------------------

int Gzip::Compress(Error *e) { return Run(&Gzip::MovePendingOut, &Gzip::CompressStep, e); }

int Gzip::CompressStep(Error *e)
{
    switch (state) {
    case Start:
        deflating = 1;
        crc = crc32(0L, Z_NULL, 0);
        length = 0;
        if (deflateInit2(zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK) {
            deflating = 0;
            e->Set(MsgSupp::DeflateInit);
            return 0;
        }
        memcpy(hdr, kHeader, kHeaderSize);
        hdrNext = hdr;
        hdrEnd = hdr + kHeaderSize;
        state = Deflating;
        return kContinue;

    case Deflating: {
        if (!in) {
            state = Finishing;
            return kContinue;
        }
        // Nothing to do without input or without room: zlib would answer
        // that no progress was possible.
        if (in == inEnd || out == outEnd)
            return 1;
        zs->next_in = (Bytef *)in;
        zs->avail_in = (uInt)(inEnd - in);
        zs->next_out = (Bytef *)out;
        zs->avail_out = (uInt)(outEnd - out);
        int r = deflate(zs, Z_NO_FLUSH);
        if (r != Z_OK) {
            e->Set(MsgSupp::Deflate);
            return 0;
        }
        const char *used = (const char *)zs->next_in;
        crc = crc32(crc, (const Bytef *)in, (uInt)(used - in));
        length += (uint32_t)(used - in);
        in = used;
        out = (char *)zs->next_out;
        return 1;
    }

    case Finishing: {
        if (out == outEnd)
            return 1;
        zs->next_in = Z_NULL;
        zs->avail_in = 0;
        zs->next_out = (Bytef *)out;
        zs->avail_out = (uInt)(outEnd - out);
        int r = deflate(zs, Z_FINISH);
        out = (char *)zs->next_out;
        if (r == Z_OK)
            return 1;
        if (r != Z_STREAM_END) {
            e->Set(MsgSupp::Deflate);
            return 0;
        }
        deflating = 0;
        if (deflateEnd(zs) != Z_OK) {
            e->Set(MsgSupp::DeflateEnd);
            return 0;
        }
        state = Trailer;
        return kContinue;
    }

    case Trailer:
        PutLE32(hdr, crc);
        PutLE32(hdr + 4, length);
        hdrNext = hdr;
        hdrEnd = hdr + kTrailerSize;
        state = Done;
        return kContinue;

    default:
        // Done (the trailer is out), or a stream that was uncompressing.
        return 0;
    }
}

// --- uncompressing -----------------------------------------------------------

int Gzip::Uncompress(Error *e) { return Run(&Gzip::MovePendingIn, &Gzip::UncompressStep, e); }

int Gzip::UncompressStep(Error *e)
{
    switch (state) {
    case Start:
        inflating = 1;
        if (inflateInit2(zs, -15) != Z_OK) {
            inflating = 0;
            e->Set(MsgSupp::InflateInit);
            return 0;
        }
        StartMember();
        return kContinue;

    case Magic:
        if (memcmp(hdr, kHeader, 3)) {
            e->Set(MsgSupp::MagicHeader);
            return 0;
        }
        flags = (unsigned char)hdr[3];
        state = Fields;
        return kContinue;

    case Fields:
        // The optional fields, in the order the format puts them.
        if (flags & FlagExtra) {
            flags &= ~FlagExtra;
            hdrNext = hdr + kHeaderSize;
            hdrEnd = hdrNext + 2;
            state = ExtraLength;
        } else if (flags & FlagName) {
            flags &= ~FlagName;
            state = SkipText;
        } else if (flags & FlagComment) {
            flags &= ~FlagComment;
            state = SkipText;
        } else if (flags & FlagHcrc) {
            flags &= ~FlagHcrc;
            hdrNext = hdr + kHeaderSize;
            hdrEnd = hdrNext + 2;
        } else {
            state = Inflating;
        }
        return kContinue;

    case ExtraLength:
        skip = (unsigned char)hdr[10] | ((unsigned char)hdr[11] << 8);
        state = SkipExtra;
        return kContinue;

    case SkipExtra: {
        int avail = (int)(inEnd - in);
        int n = skip < avail ? skip : avail;
        in += n;
        skip -= n;
        if (skip > 0)
            return 1;
        state = Fields;
        return kContinue;
    }

    case SkipText: {
        const char *nul = (const char *)memchr(in, 0, inEnd - in);
        if (!nul) {
            in = inEnd;
            return 1;
        }
        in = nul + 1;
        state = Fields;
        return kContinue;
    }

    case Inflating:
        return InflateStep(e);

    case CheckTrailer:
        return CheckTrailerStep(e);

    case MemberEnd:
        if (in == inEnd)
            return 1;
        // Another member follows.
        if (inflateReset(zs) != Z_OK) {
            e->Set(MsgSupp::Inflate);
            return 0;
        }
        StartMember();
        return kContinue;

    default:
        // A stream that was compressing.
        return 0;
    }
}

int Gzip::InflateStep(Error *e)
{
    if (out == outEnd)
        return 1;
    zs->next_in = (Bytef *)in;
    zs->avail_in = (uInt)(inEnd - in);
    zs->next_out = (Bytef *)out;
    zs->avail_out = (uInt)(outEnd - out);
    int r = inflate(zs, Z_NO_FLUSH);
    char *made = (char *)zs->next_out;
    crc = crc32(crc, (const Bytef *)out, (uInt)(made - out));
    length += (uint32_t)(made - out);
    out = made;
    in = (const char *)zs->next_in;
    if (r == Z_STREAM_END) {
        hdrNext = hdr;
        hdrEnd = hdr + kTrailerSize;
        state = CheckTrailer;
        return kContinue;
    }
    // No progress is possible only when the input is used up; any other
    // answer is a broken stream.
    if (r == Z_OK || (r == Z_BUF_ERROR && in == inEnd))
        return 1;
    e->Set(MsgSupp::Inflate);
    return 0;
}

int Gzip::CheckTrailerStep(Error *e)
{
    if (GetLE32(hdr) != crc) {
        e->Set(TrailerCrc);
        return 0;
    }
    if (GetLE32(hdr + 4) != length) {
        e->Set(TrailerLength);
        return 0;
    }
    state = MemberEnd;
    return kContinue;
}
