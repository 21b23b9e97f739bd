import struct
import unittest
import zlib

import goldenframes
import rpccodec
from rpccodec import FrameError, FrameReader, FrameWriter


class GoldenFrames(unittest.TestCase):
    """The codec against the hand-made bytes shared with the C++ tests."""

    @classmethod
    def setUpClass(cls):
        cls.frames = goldenframes.load()

    def test_file_has_every_kind_of_case(self):
        kinds = {g.result for g in self.frames}
        self.assertEqual(kinds, set(goldenframes.RESULTS))
        names = [g.name for g in self.frames]
        self.assertEqual(len(names), len(set(names)), "frame names are unique")

    def test_well_formed_frames_encode_to_the_golden_bytes(self):
        for g in self.frames:
            if g.result in ("valid", "no-func"):
                with self.subTest(g.name):
                    self.assertEqual(rpccodec.encode_message(g.pairs).hex(" "), g.data.hex(" "))

    def test_well_formed_frames_decode_to_their_variables(self):
        for g in self.frames:
            if g.result in ("valid", "no-func"):
                with self.subTest(g.name):
                    msgs = rpccodec.read_frames(g.data)
                    self.assertEqual(len(msgs), 1)
                    self.assertEqual(msgs[0].pairs, g.pairs)
                    self.assertEqual(msgs[0].size, len(g.data) - 5)
                    self.assertEqual(msgs[0].func is None, g.result == "no-func")

    def test_refused_frames_fail_the_way_the_file_says(self):
        for g in self.frames:
            if g.result not in ("valid", "no-func"):
                with self.subTest(g.name):
                    with self.assertRaises(FrameError) as cm:
                        rpccodec.read_frames(g.data)
                    self.assertEqual(cm.exception.kind, g.result, str(cm.exception))

    def test_bad_header_is_refused_before_the_payload_arrives(self):
        # Only the five header bytes are needed to refuse a frame.
        for g in self.frames:
            if g.result == "bad-header":
                with self.subTest(g.name):
                    r = FrameReader()
                    r.feed(g.data[:5])
                    with self.assertRaises(FrameError):
                        r.next_payload()

    def test_byte_by_byte_arrival_gives_the_same_messages(self):
        stream = b"".join(g.data for g in self.frames if g.result == "valid")
        r = FrameReader()
        got = []
        for i in range(len(stream)):
            r.feed(stream[i : i + 1])
            m = r.next_message()
            while m is not None:
                got.append(m.pairs)
                m = r.next_message()
        r.end_of_stream()
        self.assertEqual(got, [g.pairs for g in self.frames if g.result == "valid"])


class Limits(unittest.TestCase):
    def test_header_limits(self):
        def header(n):
            return rpccodec.frame_with(b"", length=n)[:5]

        self.assertEqual(rpccodec.header_length(header(11)), 11)
        self.assertEqual(rpccodec.header_length(header(0x1FFFFFFE)), 0x1FFFFFFE)
        for n in (0, 10, 0x1FFFFFFF, 0x80000000, 0xFFFFFFFF):
            with self.subTest(n=n):
                with self.assertRaises(FrameError) as cm:
                    rpccodec.header_length(header(n))
                self.assertEqual(cm.exception.kind, "bad-header")

    def test_sender_refuses_a_payload_over_the_limit(self):
        class Huge(bytes):
            def __len__(self):
                return 0x1FFFFFFF

        with self.assertRaises(FrameError) as cm:
            rpccodec.encode_frame(Huge())
        self.assertEqual(cm.exception.kind, "too-big")

    def test_value_with_nul_bytes_round_trips(self):
        pairs = [(b"data", b"\0a\0\0b\0"), (b"", b""), (b"func", b"f")]
        self.assertEqual(rpccodec.read_frames(rpccodec.encode_message(pairs))[0].pairs, pairs)

    def test_name_with_nul_cannot_be_encoded(self):
        with self.assertRaises(ValueError):
            rpccodec.encode_var(b"a\0b", b"")

    def test_forged_header_fields(self):
        f = rpccodec.frame_with(b"abc", check=0x42, length=300)
        self.assertEqual(f, b"\x42" + struct.pack("<I", 300) + b"abc")
        self.assertEqual(rpccodec.frame_with(b"x" * 11)[0], 11)

    def test_first_of_two_names_is_found(self):
        m = rpccodec.read_frames(rpccodec.encode_message([(b"x", b"1"), (b"x", b"2"), (b"func", b"f")]))
        self.assertEqual(m[0].get("x"), b"1")
        self.assertEqual(m[0].args(), [])


class Compression(unittest.TestCase):
    def test_switch_happens_at_a_message_boundary(self):
        # One plain message and two compressed ones arrive in one piece:
        # the reader must hand out the plain one, then, once told, inflate
        # the rest, including the bytes it already holds.
        w = FrameWriter()
        plain = w.wire(rpccodec.encode_message([(b"func", b"compress2")]))
        w.start_deflating()
        a = w.wire(rpccodec.encode_message([(b"data", b"a" * 5000), (b"func", b"one")]))
        b = w.wire(rpccodec.encode_message([(b"func", b"two")]))
        self.assertLess(len(a), 5000, "deflated")
        r = FrameReader()
        r.feed(plain + a + b[:3])
        self.assertEqual(r.next_message().func, "compress2")
        r.start_inflating()
        m = r.next_message()
        self.assertEqual((m.func, m.compressed, len(m.get("data"))), ("one", True, 5000))
        self.assertIsNone(r.next_message())
        r.feed(b[3:])
        self.assertEqual(r.next_message().func, "two")

    def test_every_message_is_decodable_at_once(self):
        # Sync flush: each message can be read without anything after it.
        w = FrameWriter()
        w.start_deflating()
        d = zlib.decompressobj(wbits=-15)
        for i in range(3):
            frame = rpccodec.encode_message([(b"n", b"%d" % i), (b"func", b"f")])
            self.assertEqual(d.decompress(w.wire(frame)), frame)

    def test_writer_output_is_raw_deflate(self):
        w = FrameWriter()
        w.start_deflating()
        out = w.wire(b"hello")
        self.assertTrue(out.endswith(b"\x00\x00\xff\xff"), "sync flush marker")
        with self.assertRaises(zlib.error):
            zlib.decompress(out)  # not a zlib stream with header
        self.assertEqual(zlib.decompressobj(-15).decompress(out), b"hello")

    def test_garbage_while_inflating_is_refused(self):
        r = FrameReader()
        r.start_inflating()
        with self.assertRaises(FrameError) as cm:
            r.feed(b"\xff\xff\xff\xff\xff")
        self.assertEqual(cm.exception.kind, "inflate")


if __name__ == "__main__":
    unittest.main()
