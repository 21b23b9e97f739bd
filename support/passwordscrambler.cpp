/*
 * Runs a 16-round block cipher over 16-byte blocks and converts between raw bytes, hexadecimal
 * digits and bits around it. Encrypt and Decrypt have Pieces cut their input and pass each piece
 * through Crypt, which checks the size and builds a 16-byte block; Block then spreads block and
 * key into bits for Rounds. XorHex stands apart and uses no cipher. The constructor fills the
 * tables and the other methods just read them, so a result depends on the arguments alone.
 */
#include "support/passwordscrambler.h"

#include <cstring>

#include "support/msgs.h"
#include "support/strtools.h"

namespace {

// The published tables of the cipher.
const int kDiffusion[8] = {7, 6, 2, 1, 5, 0, 3, 4};
const int kPermutation[8] = {2, 5, 4, 0, 3, 1, 7, 6};
const int kSbox0[16] = {12, 15, 7, 10, 14, 13, 11, 0, 2, 6, 3, 1, 9, 4, 5, 8};
const int kSbox1[16] = {7, 2, 14, 9, 3, 11, 0, 4, 12, 13, 1, 10, 6, 15, 8, 5};
// This system's own values for entries 4 to 11 of box 1 when decrypting.
const int kDecryptSbox1[8] = {13, 1, 10, 3, 11, 0, 4, 12};

const int kRounds = 16;
const int kHalfBits = 64;

// Bit j of byte i at 8i + j.
void ToBits(const char *bytes, unsigned char *bits)
{
    for (int i = 0; i < PasswordScrambler::kBlockSize; ++i)
        for (int j = 0; j < 8; ++j)
            bits[8 * i + j] = ((unsigned char)bytes[i] >> j) & 1;
}

void FromBits(const unsigned char *bits, char *bytes)
{
    for (int i = 0; i < PasswordScrambler::kBlockSize; ++i) {
        // Each entry must be 0 or 1, as a larger one would spill into higher bits. The entries 1,
        // 0, 1, 0, 0, 0, 0, 0 give 5.
        int v = 0;
        for (int j = 0; j < 8; ++j)
            v |= bits[8 * i + j] << j;
        bytes[i] = (char)v;
    }
}

// The first 16 bytes of text, zero-padded.
void Padded(const StrPtr &text, char block[PasswordScrambler::kBlockSize])
{
    int n = text.Length() < PasswordScrambler::kBlockSize ? text.Length()
                                                          : PasswordScrambler::kBlockSize;
    // Zeroed before the copy, so that a short text is followed by zero bytes: "abc" fills 3 bytes
    // and leaves 13 zero.
    memset(block, 0, PasswordScrambler::kBlockSize);
    memcpy(block, text.Text(), n);
}

// The four bits from start, the first the least significant.
int Nibble(const unsigned char *start)
{
    // The bits 1, 0, 1, 1 give 1 + 4 + 8 = 13.
    return start[0] | start[1] << 1 | start[2] << 2 | start[3] << 3;
}

} // namespace

PasswordScrambler::PasswordScrambler()
{
    memcpy(diffusion, kDiffusion, sizeof(diffusion));
    memcpy(permutation, kPermutation, sizeof(permutation));
    memcpy(sbox0, kSbox0, sizeof(sbox0));
    memcpy(sbox1, kSbox1, sizeof(sbox1));
    memcpy(decryptSbox1, kDecryptSbox1, sizeof(decryptSbox1));
}

// Bytes 8-15 feed the substitution first and bytes 0-7 are changed; the
// halves change roles after every round and are exchanged at the end. The
// key-byte counter moves on after every byte step except the last of an
// encryption round; the interchange-control byte of a round is the one
// the counter names when the round starts.
void PasswordScrambler::Rounds(unsigned char bits[kBits], const unsigned char keyBits[kBits],
                               int decrypt) const
{
    // A local copy, because decrypting replaces entries 4 to 11 and the member table must stay as
    // it is for encrypting.
    int box1[16];
    memcpy(box1, sbox1, sizeof(box1));
    if (decrypt)
        memcpy(box1 + 4, decryptSbox1, sizeof(decryptSbox1));

    int changed = 0;
    int feeding = 1;
    // Encryption round r starts at key byte 7r mod 16, so the last one starts at 105 mod 16 = 9.
    // Decrypting starts there too (8, plus 1 before its first round) and then moves on by 9 a
    // round, which is 7 back modulo 16: 9, 2, 11 and so on.
    int kc = decrypt ? 8 : 0;
    for (int round = 0; round < kRounds; ++round) {
        if (decrypt)
            kc = (kc + 1) & 15;
        // Fixed before the byte loop, because kc moves on inside it; bit jj of this byte steers
        // byte jj.
        const unsigned char *control = keyBits + 8 * kc;
        for (int jj = 0; jj < 8; ++jj) {
            const unsigned char *in = bits + kHalfBits * feeding + 8 * jj;
            int low = Nibble(in);
            int high = Nibble(in + 4);
            // The control bit decides which nibble goes through which box. Encrypting 0x21 (low 1,
            // high 2) gives 0x27 when the bit is 0 and 0xEF when it is 1.
            int t = control[jj] ? (box1[high] << 4 | sbox0[low]) : (box1[low] << 4 | sbox0[high]);
            const unsigned char *key = keyBits + 8 * kc;
            for (int j = 0; j < 8; ++j) {
                // Bit p of the substituted byte and of the key byte go to bit j of a byte chosen
                // by the diffusion table: for jj = 0 and j = 0, bit 2 lands in bit 0 of byte 7.
                int p = permutation[j];
                unsigned char *out = bits + kHalfBits * changed + 8 * ((jj + diffusion[j]) & 7) + j;
                *out ^= ((t >> p) & 1) ^ key[p];
            }
            if (jj < 7 || decrypt)
                kc = (kc + 1) & 15;
        }
        int swap = changed;
        changed = feeding;
        feeding = swap;
    }
    // The number of rounds is even, so the last round changed the second half. The exchange moves
    // it to the front, the half that a decrypting run changes first.
    for (int i = 0; i < kHalfBits; ++i) {
        unsigned char swap = bits[i];
        bits[i] = bits[kHalfBits + i];
        bits[kHalfBits + i] = swap;
    }
}

void PasswordScrambler::Block(const char data[kBlockSize], const StrPtr &key, int decrypt,
                              char result[kBlockSize]) const
{
    char keyBlock[kBlockSize];
    Padded(key, keyBlock);
    unsigned char bits[kBits];
    unsigned char keyBits[kBits];
    ToBits(data, bits);
    ToBits(keyBlock, keyBits);
    Rounds(bits, keyBits, decrypt);
    FromBits(bits, result);
}

void PasswordScrambler::Crypt(const StrPtr &data, const StrPtr &key, StrBuf *out, int decrypt,
                              int hexInput, Error *e)
{
    int n = data.Length();
    int ok = decrypt ? (n == kHexSize || n == 0) : hexInput ? n == kHexSize : n <= kBlockSize;
    if (!ok)
        e->Set(MsgSupp::BadMangleParams);
    // Tested after the size check, so that an error from before the call stops the work as well.
    if (e->Test())
        return;

    if (decrypt && n == 0) {
        out->Clear();
        return;
    }
    char block[kBlockSize];
    if (decrypt || hexInput)
        StrTools::HexToBytes(data.Text(), block, kBlockSize);
    else
        Padded(data, block);

    // Data and key are fully read before out is cleared below, so out may be the same buffer as
    // either.
    char result[kBlockSize];
    Block(block, key, decrypt, result);
    out->Clear();
    // A result without a zero byte gives all 16 bytes. With hexInput the zero bytes are kept, as
    // digits.
    if (decrypt && !hexInput)
        out->Set(result, (int)strnlen(result, kBlockSize));
    else
        StrTools::BytesToHex(result, kBlockSize, out);
}

void PasswordScrambler::Pieces(const StrPtr &data, const StrPtr &key, StrBuf *out, int decrypt,
                               Error *e)
{
    int size = decrypt ? kHexSize : kBlockSize;
    StrBuf all, piece;
    for (int at = 0; at < data.Length() && !e->Test(); at += size) {
        // The last piece may be short: 40 raw bytes go as 16, 16 and 8 and give 96 digits. When
        // decrypting, a short piece fails the size check in Crypt.
        int n = data.Length() - at < size ? data.Length() - at : size;
        Crypt(StrRef(data.Text() + at, n), key, &piece, decrypt, 0, e);
        all.Append(piece);
    }
    // Joined in a local buffer first, so an error in a later piece leaves out untouched.
    if (!e->Test())
        out->Set(all);
}

void PasswordScrambler::Encrypt(const StrPtr &data, const StrPtr &key, StrBuf *out, Error *e)
{
    Pieces(data, key, out, 0, e);
}

void PasswordScrambler::Decrypt(const StrPtr &data, const StrPtr &key, StrBuf *out, Error *e)
{
    Pieces(data, key, out, 1, e);
}

void PasswordScrambler::XorHex(StrBuf *data, const StrPtr &key, Error *e)
{
    // The key here is 32 digits, not the raw key text that Crypt takes. Applying the same key
    // twice restores the value.
    if (data->Length() != kHexSize || key.Length() != kHexSize) {
        e->Set(MsgSupp::BadMangleParams);
        return;
    }
    char a[kBlockSize], b[kBlockSize];
    StrTools::HexToBytes(data->Text(), a, kBlockSize);
    StrTools::HexToBytes(key.Text(), b, kBlockSize);
    for (int i = 0; i < kBlockSize; ++i)
        a[i] ^= b[i];
    data->Clear();
    StrTools::BytesToHex(a, kBlockSize, data);
}
