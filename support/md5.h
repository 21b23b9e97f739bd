// The MD5 message digest of RFC 1321 over a stream of bytes, delivered
// as 16 bytes or as 32 upper-case hexadecimal digits.
//
// One object digests one message: construct, Update as often as needed,
// then one Final.
#pragma once

#include <cstdint>

#include "support/strbuf.h"

class MD5 {
  public:
    MD5();

    void Update(const StrPtr &data);
    void Update(const void *data, int len);
    // Pads, finishes and writes the state words, each little-endian.
    void Final(unsigned char digest[16]);
    // out = the digest as 32 upper-case hexadecimal digits.
    void Final(StrBuf *out);

  private:
    void Transform(const unsigned char *block);

    uint32_t bits[2];  // bytes hashed so far, in bits: low, high
    uint32_t state[4]; // A, B, C, D
    unsigned char buffer[64];
};
