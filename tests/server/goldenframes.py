"""Reader of the golden frame file tests/data/rpc/frames.txt (its format is
described at the top of that file)."""

import os
import re

RESULTS = ("valid", "no-func", "bad-header", "truncated", "eof", "bad-payload")

DEFAULT_PATH = os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "data", "rpc", "frames.txt"
)


class GoldenFrame:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.result = None
        self.pairs = []  # (name bytes, value bytes)
        self.data = b""


def _value(text, line):
    if text.startswith("hex:"):
        return bytes.fromhex(text[4:])
    m = re.fullmatch(r'"((?:[^"\\]|\\.)*)"', text)
    if not m:
        raise ValueError("line %d: bad value %s" % (line, text))
    out = bytearray()
    body = m.group(1)
    i = 0
    while i < len(body):
        if body[i] != "\\":
            out += body[i].encode()
            i += 1
        elif body[i + 1] in '\\"':
            out += body[i + 1].encode()
            i += 2
        elif body[i + 1] == "x":
            out.append(int(body[i + 2 : i + 4], 16))
            i += 4
        else:
            raise ValueError("line %d: bad escape in %s" % (line, text))
    return bytes(out)


def load(path=DEFAULT_PATH):
    frames = []
    cur = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = raw.strip()
            if not text or text.startswith("#"):
                continue
            word, _, rest = text.partition(" ")
            rest = rest.strip()
            if word == "frame":
                cur = GoldenFrame(rest, number)
                frames.append(cur)
                continue
            if cur is None:
                raise ValueError("line %d: %s before the first frame" % (number, word))
            if word == "result":
                if rest not in RESULTS:
                    raise ValueError("line %d: unknown result %s" % (number, rest))
                cur.result = rest
            elif word == "var":
                name, _, value = rest.partition(" ")
                cur.pairs.append((name.encode(), _value(value.strip(), number)))
            elif word == "arg":
                cur.pairs.append((b"", _value(rest, number)))
            elif word == "+":
                if not cur.pairs:
                    raise ValueError("line %d: '+' without a variable" % number)
                n, v = cur.pairs[-1]
                cur.pairs[-1] = (n, v + _value(rest, number))
            elif word == "bytes":
                cur.data += bytes.fromhex(rest)
            else:
                raise ValueError("line %d: unknown item %s" % (number, word))
    return frames
