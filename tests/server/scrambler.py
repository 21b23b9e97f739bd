"""The password scrambler as the server computes it: the 128-bit Lucifer
block cipher (1984 variant) and the text forms built on it.

Written from the published tables alone, working on whole bytes rather
than on bit arrays, so that it checks the client library's own version
instead of repeating it. Bit j (0 = least significant) of byte i is bit
8i + j of a block; `msb_first` reads the bytes the other way round, as
the original listing does.
"""

import hashlib

DIFFUSION = (7, 6, 2, 1, 5, 0, 3, 4)
PERMUTATION = (2, 5, 4, 0, 3, 1, 7, 6)
SBOX0 = (12, 15, 7, 10, 14, 13, 11, 0, 2, 6, 3, 1, 9, 4, 5, 8)
SBOX1 = (7, 2, 14, 9, 3, 11, 0, 4, 12, 13, 1, 10, 6, 15, 8, 5)

BLOCK = 16


class ScramblerError(ValueError):
    """Input of the wrong size ("Bad parameters passed to mangler!")."""


def _reverse_bits(b):
    return int("{:08b}".format(b)[::-1], 2)


def _round(halves, changed, feeding, key, kc):
    """One round: the feeding half, through the S-boxes and the key bytes
    from kc on, changes the other half. Returns the key counter after it.
    The feeding half stays as it is, so the same round undoes itself."""
    control = key[kc]
    for jj in range(8):
        byte = halves[feeding][jj]
        low, high = byte & 0xF, byte >> 4
        if (control >> jj) & 1:
            t = SBOX1[high] << 4 | SBOX0[low]
        else:
            t = SBOX1[low] << 4 | SBOX0[high]
        mixed = t ^ key[kc]
        for j in range(8):
            if (mixed >> PERMUTATION[j]) & 1:
                halves[changed][(jj + DIFFUSION[j]) % 8] ^= 1 << j
        if jj < 7:
            kc = (kc + 1) % 16
    return kc


def _key_block(key):
    return (bytes(key[:BLOCK]) + bytes(BLOCK))[:BLOCK]


def encrypt_block(data, key, msb_first=False):
    """One 16-byte block under the first 16 bytes of key (zero-padded)."""
    if len(data) != BLOCK:
        raise ScramblerError("a block is 16 bytes")
    key = _key_block(key)
    if msb_first:
        data = bytes(_reverse_bits(b) for b in data)
        key = bytes(_reverse_bits(b) for b in key)
    halves = [bytearray(data[:8]), bytearray(data[8:])]
    changed, feeding = 0, 1
    kc = 0
    for _ in range(16):
        kc = _round(halves, changed, feeding, key, kc)
        changed, feeding = feeding, changed
    out = bytes(halves[1] + halves[0])
    if msb_first:
        out = bytes(_reverse_bits(b) for b in out)
    return out


def decrypt_block(data, key):
    """The block that encrypt_block turned into data: the rounds undone in
    reverse order (the cipher's own inverse, which a server needs to read
    a scrambled password)."""
    if len(data) != BLOCK:
        raise ScramblerError("a block is 16 bytes")
    key = _key_block(key)
    halves = [bytearray(data[8:]), bytearray(data[:8])]
    for r in reversed(range(16)):
        changed = r % 2
        _round(halves, changed, 1 - changed, key, (7 * r) % 16)
    return bytes(halves[0] + halves[1])


def hex_upper(data):
    return data.hex().upper().encode()


def crypt_hex(hex_data, key):
    """Encrypts 32 hexadecimal digits; 32 upper-case digits."""
    if len(hex_data) != 2 * BLOCK:
        raise ScramblerError("32 hexadecimal digits expected")
    return hex_upper(encrypt_block(bytes.fromhex(hex_data.decode("ascii")), key))


def encrypt(data, key):
    """Any length in pieces of 16 bytes (the last zero-padded), each as 32
    upper-case digits."""
    out = []
    for at in range(0, len(data), BLOCK):
        piece = data[at : at + BLOCK]
        out.append(hex_upper(encrypt_block(piece + bytes(BLOCK - len(piece)), key)))
    return b"".join(out)


def decrypt(hex_text, key):
    """The text that encrypt scrambled (its zero padding removed)."""
    if len(hex_text) % (2 * BLOCK):
        raise ScramblerError("pieces of 32 hexadecimal digits expected")
    out = b"".join(decrypt_block(bytes.fromhex(hex_text[at : at + 2 * BLOCK].decode("ascii")), key)
                   for at in range(0, len(hex_text), 2 * BLOCK))
    return out.split(b"\0", 1)[0]


def xor_hex(a, b):
    if len(a) != 2 * BLOCK or len(b) != 2 * BLOCK:
        raise ScramblerError("32 hexadecimal digits expected")
    x = bytes(p ^ q for p, q in zip(bytes.fromhex(a.decode()), bytes.fromhex(b.decode())))
    return hex_upper(x)


def md5hex(data):
    return hashlib.md5(data).hexdigest().upper().encode()


def mask_secret(secret, challenge, password_digest):
    """What the server sends in client-SetPassword's "data" with "digest":
    the secret (32 digits) XOR the challenge (32 digits) encrypted under
    the user's password digest."""
    return xor_hex(secret, crypt_hex(challenge, password_digest))


def read_vectors(path):
    """The shared known-answer vectors: (line, op, [fields as bytes])."""
    rows = []
    with open(path, "rb") as f:
        for number, raw in enumerate(f, 1):
            words = raw.split(b"#", 1)[0].split()
            if words:
                rows.append((number, words[0].decode(), words[1:]))
    return rows
