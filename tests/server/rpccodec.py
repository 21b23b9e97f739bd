"""RPC wire codec of the test server.

Written independently of the client library's C++ codec, so that a fault
shared by both sides cannot hide. Standard library only.

Frame:   check byte, payload length (4 bytes, little-endian), payload.
         The check byte is the exclusive-or of the four length bytes.
Payload: variables back to back: name, NUL, value length (4 bytes,
         little-endian, top bit clear), value, NUL. An empty name is a
         positional argument. The last variable of a call is "func".

Compression is raw deflate (window bits -15) with a sync flush after
every message that is sent.
"""

import struct
import zlib

HEADER_SIZE = 5
MIN_PAYLOAD = 11
MAX_PAYLOAD = 0x1FFFFFFE


class FrameError(Exception):
    """A frame or payload that a reader must refuse.

    kind is one of "bad-header", "truncated", "eof", "bad-payload",
    "too-big" (the sender refuses), "inflate".
    """

    def __init__(self, kind, text):
        super().__init__(text)
        self.kind = kind


def check_byte(length_bytes):
    c = 0
    for b in length_bytes:
        c ^= b
    return c


def encode_var(name, value):
    """One variable: name NUL length value NUL (name and value are bytes)."""
    if b"\0" in name:
        raise ValueError("a variable name cannot hold a NUL byte")
    return name + b"\0" + struct.pack("<I", len(value)) + value + b"\0"


def encode_payload(pairs):
    return b"".join(encode_var(n, v) for n, v in pairs)


def encode_frame(payload):
    """Header and payload; refuses what a reader could not accept."""
    if len(payload) > MAX_PAYLOAD:
        raise FrameError("too-big", "payload of %d bytes is over the limit" % len(payload))
    length = struct.pack("<I", len(payload))
    return bytes([check_byte(length)]) + length + payload


def frame_with(payload, check=None, length=None):
    """A frame whose header may be falsified (for injecting bad frames)."""
    n = len(payload) if length is None else length
    lb = struct.pack("<I", n & 0xFFFFFFFF)
    c = check_byte(lb) if check is None else check
    return bytes([c & 0xFF]) + lb + payload


def encode_message(pairs):
    return encode_frame(encode_payload(pairs))


def header_length(header):
    """Validates a 5-byte header and returns the payload length."""
    length = struct.unpack("<I", header[1:5])[0]
    if header[0] != check_byte(header[1:5]):
        raise FrameError(
            "bad-header",
            "bad check byte %02x (expected %02x) in header %s"
            % (header[0], check_byte(header[1:5]), header.hex()),
        )
    if length < MIN_PAYLOAD or length > MAX_PAYLOAD:
        raise FrameError(
            "bad-header", "payload length %d out of range in header %s" % (length, header.hex())
        )
    return length


def parse_payload(payload):
    """Splits a payload into (name, value) pairs; refuses it whole."""
    pairs = []
    p = 0
    end = len(payload)
    while p < end:
        nul = payload.find(b"\0", p)
        if nul < 0:
            raise FrameError("bad-payload", "variable name at offset %d has no NUL" % p)
        name = payload[p:nul]
        if nul + 5 > end:
            raise FrameError("bad-payload", "value length of '%s' is cut off" % _show(name))
        length = struct.unpack("<I", payload[nul + 1 : nul + 5])[0]
        if length & 0x80000000:
            raise FrameError("bad-payload", "value length of '%s' has the top bit set" % _show(name))
        start = nul + 5
        nxt = start + length + 1
        if nxt > end:
            raise FrameError(
                "bad-payload", "value of '%s' runs %d bytes past the end" % (_show(name), nxt - end)
            )
        if payload[nxt - 1] != 0:
            raise FrameError("bad-payload", "value of '%s' is not followed by NUL" % _show(name))
        pairs.append((name, payload[start : nxt - 1]))
        p = nxt
    return pairs


def _show(name):
    return name.decode("utf-8", "backslashreplace")


class Message:
    """A received or sent call: its variables in order."""

    def __init__(self, pairs, size=0, compressed=False):
        self.pairs = list(pairs)
        self.size = size
        self.compressed = compressed

    def get(self, name, default=None):
        """The first value of name (bytes), or default."""
        if isinstance(name, str):
            name = name.encode()
        for n, v in self.pairs:
            if n == name:
                return v
        return default

    def has(self, name):
        return self.get(name) is not None

    @property
    def func(self):
        v = self.get(b"func")
        return None if v is None else v.decode("utf-8", "surrogateescape")

    def args(self):
        return [v for n, v in self.pairs if n == b""]

    def named(self):
        return [(n, v) for n, v in self.pairs if n != b""]

    def __repr__(self):
        return "Message(%r)" % (self.pairs,)


class FrameReader:
    """Takes bytes as they arrive and hands out whole payloads.

    Plain bytes are kept as they come; once inflating starts (always at a
    message boundary) every byte not yet used and every later one goes
    through the raw-deflate decompressor.
    """

    def __init__(self):
        self.plain = bytearray()
        self.inflater = None

    def feed(self, data):
        if not data:
            return
        if self.inflater is None:
            self.plain += data
            return
        try:
            self.plain += self.inflater.decompress(data)
        except zlib.error as exc:
            raise FrameError("inflate", "inflate failed: %s" % exc) from None

    def start_inflating(self):
        if self.inflater is not None:
            return
        rest = bytes(self.plain)
        self.plain = bytearray()
        self.inflater = zlib.decompressobj(wbits=-15)
        self.feed(rest)

    @property
    def inflating(self):
        return self.inflater is not None

    def next_payload(self):
        """The next whole payload, or None when more bytes are needed."""
        if len(self.plain) < HEADER_SIZE:
            return None
        length = header_length(bytes(self.plain[:HEADER_SIZE]))
        if len(self.plain) < HEADER_SIZE + length:
            return None
        payload = bytes(self.plain[HEADER_SIZE : HEADER_SIZE + length])
        del self.plain[: HEADER_SIZE + length]
        return payload

    def next_message(self):
        payload = self.next_payload()
        if payload is None:
            return None
        return Message(parse_payload(payload), len(payload), self.inflating)

    def end_of_stream(self):
        """Raises when the stream ended inside a frame."""
        n = len(self.plain)
        if n == 0:
            return
        if n < HEADER_SIZE:
            raise FrameError("eof", "stream ended inside a frame header (%d bytes)" % n)
        raise FrameError("truncated", "stream ended inside a payload (%d bytes)" % n)


class FrameWriter:
    """Turns messages into wire bytes, deflating once compression is on."""

    def __init__(self):
        self.deflater = None

    def start_deflating(self):
        if self.deflater is None:
            self.deflater = zlib.compressobj(
                zlib.Z_DEFAULT_COMPRESSION, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY
            )

    @property
    def deflating(self):
        return self.deflater is not None

    def wire(self, frame_bytes):
        """The bytes that carry frame_bytes on the wire."""
        if self.deflater is None:
            return frame_bytes
        return self.deflater.compress(frame_bytes) + self.deflater.flush(zlib.Z_SYNC_FLUSH)


def read_frames(data):
    """Decodes a whole byte stream (for tests): the messages, or
    FrameError at the first fault anywhere in the stream."""
    reader = FrameReader()
    reader.feed(data)
    out = []
    while True:
        msg = reader.next_message()
        if msg is None:
            break
        out.append(msg)
    reader.end_of_stream()
    return out
