"""The test server's scrambler against the known answers it shares with
the client library."""

import os
import unittest

import scrambler

VECTORS = os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "data", "scrambler", "vectors.txt"
)


def unhex(field):
    return b"" if field == b"-" else bytes.fromhex(field.decode())


class SharedVectors(unittest.TestCase):
    def test_every_vector(self):
        seen = set()
        for line, op, f in scrambler.read_vectors(VECTORS):
            with self.subTest(line=line, op=op):
                if op == "block":
                    got = scrambler.hex_upper(scrambler.encrypt_block(unhex(f[1]), unhex(f[0])))
                    self.assertEqual(got, f[2])
                    hex_in = f[1].upper()
                    self.assertEqual(scrambler.crypt_hex(hex_in, unhex(f[0])), f[2])
                elif op == "listing":
                    block = scrambler.encrypt_block(unhex(f[1]), unhex(f[0]), msb_first=True)
                    self.assertEqual(scrambler.hex_upper(block), f[2])
                elif op == "encrypt":
                    want = b"" if f[2] == b"-" else f[2]
                    self.assertEqual(scrambler.encrypt(unhex(f[1]), unhex(f[0])), want)
                elif op == "xor":
                    self.assertEqual(scrambler.xor_hex(f[0], f[1]), f[2])
                elif op == "mask":
                    key = scrambler.md5hex(unhex(f[2]))
                    self.assertEqual(scrambler.mask_secret(f[0], f[1], key), f[3])
                else:
                    self.fail("unknown operation %s" % op)
                seen.add(op)
        self.assertEqual(seen, {"block", "listing", "encrypt", "xor", "mask"})

    def test_decrypt_undoes_encrypt(self):
        for line, op, f in scrambler.read_vectors(VECTORS):
            if op == "encrypt" and f[2] != b"-":
                with self.subTest(line=line):
                    self.assertEqual(scrambler.decrypt(f[2], unhex(f[0])), unhex(f[1]).rstrip(b"\0"))
            if op == "block":
                with self.subTest(line=line):
                    self.assertEqual(scrambler.decrypt_block(bytes.fromhex(f[2].decode()), unhex(f[0])),
                                     unhex(f[1]))
        with self.assertRaises(scrambler.ScramblerError):
            scrambler.decrypt(b"0" * 31, b"key")

    def test_wrong_sizes(self):
        for bad in (b"0" * 31, b"0" * 33):
            with self.assertRaises(scrambler.ScramblerError):
                scrambler.crypt_hex(bad, b"key")
            with self.assertRaises(scrambler.ScramblerError):
                scrambler.xor_hex(bad, b"0" * 32)
        with self.assertRaises(scrambler.ScramblerError):
            scrambler.encrypt_block(b"x" * 17, b"key")

    def test_masking_twice_gives_the_secret_back(self):
        secret = b"00112233445566778899AABBCCDDEEFF"
        key = scrambler.md5hex(b"pw")
        masked = scrambler.mask_secret(secret, b"F" * 32, key)
        self.assertNotEqual(masked, secret)
        self.assertEqual(scrambler.mask_secret(masked, b"F" * 32, key), secret)


if __name__ == "__main__":
    unittest.main()
