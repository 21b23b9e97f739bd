// Hexadecimal and base64 codecs over caller-supplied buffers. They
// allocate nothing and write no terminating NUL; callers size and clear
// the buffers.
#pragma once

// Decodes pairs of the digits 0-9, A-F and a-f into length / 2 bytes and
// returns that count; -1 for an odd or negative length or at the first
// character that is not a digit (the bytes decoded before stay in out).
int HexToBytes(const char *hex, int length, char *out);

// Standard base64 (RFC 4648) with "=" padding and no line breaks. Returns
// the number of characters written, 4 for every 3 bytes or part of them;
// with out null, the size needed; 0 when outSize is smaller than that.
int Base64Encode(const char *data, int length, char *out, int outSize);

// The lenient decoder of stored values: bytes outside the alphabet are
// skipped, a group holding a pad ends the decoding, an incomplete last
// group is dropped. Returns the bytes written; with out null, the size the
// caller must provide (3 for every 4 characters or part of them); 0 when
// outSize is smaller than that.
int Base64Decode(const char *text, int length, char *out, int outSize);

// The strict decoder of credentials: white space may stand anywhere before
// the padding; any other byte outside the alphabet, a missing or misplaced
// pad, text after the padding, leftover bits that are not zero, or an
// output index at or beyond outSize gives -1. Returns the number of bytes
// decoded; out may be null to count only.
int Base64DecodeStrict(const char *text, char *out, int outSize);
