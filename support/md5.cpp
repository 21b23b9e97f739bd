/*
 * Computes MD5 digests incrementally. Update counts the bits, fills the buffer and passes each
 * complete 64-byte block to Transform, which folds it into the four state words. Final pads
 * through Update as well, so it changes the state and an object can serve one message only.
 */
#include "support/md5.h"

#include "support/strtools.h"

namespace {

// Per-round shift amounts and the sine-derived constants of RFC 1321.
const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Valid for n from 1 to 31, as a shift by 32 would be undefined; the amounts in kShift run from 4
// to 23.
uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

uint32_t Load32(const unsigned char *p)
{
    // Assembling bytes gives the same word on any host: 78 56 34 12 in hexadecimal becomes
    // 0x12345678. The casts keep the shift by 24 out of signed int.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void Store32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(v >> (8 * i));
}

} // namespace

MD5::MD5()
{
    bits[0] = bits[1] = 0;
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
}

void MD5::Transform(const unsigned char *block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = Load32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        int round = i / 16;
        uint32_t f;
        int k;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            k = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            // Each round reads all 16 words in its own order; this one starts 1, 6, 11, 0.
            k = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            k = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            k = (7 * i) % 16;
            break;
        }
        uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + kSine[i] + x[k], kShift[round][i % 4]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5::Update(const StrPtr &data) { Update(data.Text(), data.Length()); }

void MD5::Update(const void *data, int len)
{
    if (len <= 0)
        return;
    const unsigned char *in = (const unsigned char *)data;
    // The bit count also tells how full the buffer is: after 70 bytes it is 560, and 560 / 8
    // modulo 64 gives 6.
    int have = (bits[0] >> 3) & 63;

    uint32_t low = bits[0] + ((uint32_t)len << 3);
    // An unsigned sum smaller than one of its terms has wrapped, so a carry is due. The shift by 3
    // also drops the top three bits of len, which are added to the high word below.
    if (low < bits[0])
        ++bits[1];
    bits[0] = low;
    bits[1] += (uint32_t)len >> 29;

    // Complete a partly filled block first.
    if (have) {
        int room = 64 - have;
        if (len < room) {
            memcpy(buffer + have, in, len);
            return;
        }
        memcpy(buffer + have, in, room);
        Transform(buffer);
        in += room;
        len -= room;
    }
    // Whole blocks straight from the caller's data.
    for (; len >= 64; in += 64, len -= 64)
        Transform(in);
    memcpy(buffer, in, len);
}

void MD5::Final(unsigned char digest[16])
{
    unsigned char length[8];
    // The length must be saved before padding, because Update counts the padding too.
    Store32(length, bits[0]);
    Store32(length + 4, bits[1]);

    static const unsigned char pad[64] = {0x80};
    int have = (bits[0] >> 3) & 63;
    // Padding ends 8 bytes short of a block: 55 bytes held need 1, while 56 need 64, the whole pad
    // array, and spill into another block.
    int padLen = have < 56 ? 56 - have : 120 - have;
    Update(pad, padLen);
    Update(length, 8);

    for (int i = 0; i < 4; ++i)
        Store32(digest + 4 * i, state[i]);
}

void MD5::Final(StrBuf *out)
{
    unsigned char digest[16];
    Final(digest);
    out->Clear();
    StrTools::BytesToHex((const char *)digest, 16, out);
}
