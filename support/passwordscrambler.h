// The password scrambler: the 128-bit Lucifer block cipher (128-bit key,
// 16 rounds, two 4-bit substitution boxes) with its text forms. Passwords
// and tickets never travel in the clear: the client and the server both
// compute the same scrambled or masked values from what they share.
//
// Byte and bit conventions: a block of 16 bytes is 128 bits, bit j (0 the
// least significant) of byte i at position 8i + j, for the key and the
// data alike. A key is the first 16 bytes of the key text, padded with
// zero bytes; raw data of up to 16 bytes is padded the same way.
//
// No key is kept: every operation gets its key from the caller.
#pragma once

#include "support/error.h"
#include "support/strbuf.h"

class PasswordScrambler {
  public:
    static constexpr int kBlockSize = 16;
    static constexpr int kHexSize = 2 * kBlockSize;
    static constexpr int kBits = 8 * kBlockSize;

    PasswordScrambler();

    // One block. Decrypting takes 32 hexadecimal digits (or nothing, which
    // gives nothing); encrypting takes 32 digits with hexInput, else at
    // most 16 raw bytes. out gets 32 upper-case digits, except when
    // decrypting raw: then the result bytes up to the first zero byte.
    // A wrong size sets MsgSupp::BadMangleParams and leaves out as it was;
    // so does an error already set in e.
    void Crypt(const StrPtr &data, const StrPtr &key, StrBuf *out, int decrypt, int hexInput,
               Error *e);
    // Any length: each 16-byte piece encrypted, the digits joined.
    void Encrypt(const StrPtr &data, const StrPtr &key, StrBuf *out, Error *e);
    // The reverse form: each 32-digit piece decrypted to text, joined.
    void Decrypt(const StrPtr &data, const StrPtr &key, StrBuf *out, Error *e);
    // data = data XOR key, both exactly 32 hexadecimal digits (either
    // case); the result in upper case.
    void XorHex(StrBuf *data, const StrPtr &key, Error *e);

    // The cipher itself over a block of 128 bits, one bit (0 or 1) per
    // byte, in place, under 128 key bits. Decrypting runs the key schedule
    // backwards and uses the decryption table in place of entries 4 to 11
    // of substitution box 1, so it is not the plain inverse.
    void Rounds(unsigned char bits[kBits], const unsigned char keyBits[kBits], int decrypt) const;

  private:
    // Encrypt or Decrypt: pieces of 16 bytes or 32 digits through Crypt.
    void Pieces(const StrPtr &data, const StrPtr &key, StrBuf *out, int decrypt, Error *e);
    void Block(const char data[kBlockSize], const StrPtr &key, int decrypt,
               char result[kBlockSize]) const;

    int diffusion[8];
    int permutation[8];
    int sbox0[16];
    int sbox1[16];
    int decryptSbox1[8]; // entries 4 to 11 of box 1 when decrypting
};
