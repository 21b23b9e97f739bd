// Gzip: an incremental gzip stream (RFC 1952) over zlib's raw deflate and
// inflate. The header and the trailer are written and parsed here.
//
// The caller sets the four window pointers before each call and reads them
// back afterwards; a call may consume without producing and the reverse.
#pragma once

#include <cstdint>

#include "support/error.h"

struct z_stream_s;

class Gzip {
  public:
    Gzip();
    Gzip(const Gzip &) = delete;
    Gzip &operator=(const Gzip &) = delete;
    ~Gzip();

    // Plain bytes from [in, inEnd) become gzip bytes in [out, outEnd); a
    // null `in` says that no more input will come. 1: call again (input
    // used up, or output full); 0: the trailer has been produced, or a
    // failure (the error is set).
    int Compress(Error *e);

    // Gzip bytes from [in, inEnd) become plain bytes in [out, outEnd). 1:
    // call again (input used up, or output full); 0: a failure (the error
    // is set). The trailer of each member is checked against what was
    // produced; a member may be followed by another one.
    int Uncompress(Error *e);

    // Whether the input seen so far ends exactly after a whole member with
    // a good trailer: an end of input here is a clean end of the data.
    int AtMemberEnd() const;

    const char *in = nullptr;
    const char *inEnd = nullptr;
    char *out = nullptr;
    char *outEnd = nullptr;

  private:
    enum State {
        Start = 0,
        // compressing
        Deflating = 1,
        Finishing = 2,
        Trailer = 3,
        Done = 4,
        // uncompressing
        Magic = 5,
        Fields = 6,
        ExtraLength = 7,
        SkipExtra = 8,
        SkipText = 9,
        Inflating = 10,
        CheckTrailer = 11,
        MemberEnd = 12,
    };

    int Run(int (Gzip::*movePending)(), int (Gzip::*step)(Error *), Error *e);
    void StartMember();
    int MovePendingOut();
    int MovePendingIn();
    int CompressStep(Error *e);
    int UncompressStep(Error *e);
    int InflateStep(Error *e);
    int CheckTrailerStep(Error *e);

    z_stream_s *zs;
    int inflating = 0;
    int deflating = 0;
    int state = Start;
    char *hdrNext = nullptr; // header or trailer bytes still to move
    char *hdrEnd = nullptr;
    uint32_t crc = 0;
    uint32_t length = 0; // bytes produced by the member, modulo 2^32
    char hdr[12] = {};
    int flags = 0;
    int skip = 0;
};
