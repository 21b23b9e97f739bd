#!/usr/bin/env python3
"""The checks of the pages benchmark (bench/run_pages_bench.sh) on a page
that q9web answered and on what the floor made of the same replies.

    page_check.py normalize PAGE PORT... > COPY
        The page with what changes from run to run written as fixed
        names: each PORT (q9web's and the replayed server's) where it
        stands after "127.0.0.1:" or in the cookie name "Q9W", and the
        value of every link's cache token ("&c=", "&amp;c=" or "\\x26c="
        up to "@", "&", a double quote or a backslash, as
        tests/lib/storedcopy.h leaves them out).
    page_check.py compare PAGE COPY.xz PORT...
        Fails, showing the first lines that differ, when the normalized
        page differs from the stored copy.
    page_check.py rows PAGE PATTERN
        The number of rows the page shows: the matches of the regular
        expression PATTERN.
    page_check.py tokens PAGE
        The number of distinct cache tokens on the page.
    page_check.py pieces PAGE PIECES
        Fails unless every piece the floor made (PIECES: the floor's
        --check output, pieces ended by NUL bytes) stands on the page, each
        after the one before it; a piece that starts with the byte 1 (a
        cache token, which is random) is passed over.
    page_check.py identity STREAM
        The user, client and commands of a recorded client stream (what a
        client sent to the server), one command a line.
    page_check.py allocations CALLGRIND_OUT
        The calls of malloc, calloc, realloc and the aligned allocators
        in a callgrind profile.
    page_check.py pack FILE OUT.xz [PORT...]
        FILE compressed into OUT.xz; with ports, normalized first.
    page_check.py unpack IN.xz OUT
"""
import lzma
import re
import sys

TOKEN = re.compile(rb"(&c=|&amp;c=|\\x26c=)[^@&\"\\]{0,13}(?=[@&\"\\])")
WARNING = b"WARNING: data on this page has been truncated"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def normalize(page, ports):
    for port in ports:
        digits = port.encode()
        page = re.sub(rb"(127\.0\.0\.1:|Q9W)" + digits + rb"(?![0-9])", rb"\1PORT", page)
    return TOKEN.sub(rb"\1", page)


def first_difference(got, stored):
    a, b = got.split(b"\n"), stored.split(b"\n")
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            at = next(c for c in range(min(len(x), len(y)) + 1) if x[c:c + 1] != y[c:c + 1])
            start = max(0, at - 100)
            return "line %d, byte %d:\n  page: %r\n  copy: %r" % (
                i + 1, at + 1, x[start:at + 200], y[start:at + 200])
    return "the page has %d lines, the copy %d" % (len(a), len(b))


def pieces_missing(page, pieces):
    """The first piece that does not stand on the page after the one
    before it, with its number; None when all do."""
    at = 0
    for n, piece in enumerate(pieces.split(b"\0")[:-1]):
        if piece.startswith(b"\1"):
            continue
        found = page.find(piece, at)
        if found < 0:
            return n, piece, at
        at = found + len(piece)
    return None


ALLOCATORS = {"malloc", "calloc", "realloc", "posix_memalign", "aligned_alloc", "memalign"}


def allocations(path):
    """The calls of the allocators in a callgrind profile made with
    --dump-instr=yes: the executions of each allocator's first
    instruction while callgrind collected. (A "calls=" count is no
    measure: under --toggle-collect an arc that is used outside the
    collected function as well, like operator new's call of malloc,
    counts its calls of the whole run.)"""
    names, fn, called = {}, None, None
    entries = {}  # allocator -> its first instruction (the calls' target)
    costs = {}  # (allocator, instruction) -> executions
    last = 0

    def name_of(text):
        m = re.match(r"\((\d+)\)(?: (.*))?$", text)
        if not m:
            return text
        if m.group(2) is not None:
            names[m.group(1)] = m.group(2)
        return names.get(m.group(1))

    def position(text, before):
        if text.startswith("0x"):
            return int(text, 16)
        if text[0] in "+-":
            return before + int(text)
        return before

    with open(path, errors="replace") as f:
        for line in f:
            c = line[0]
            if c.isdigit() or c in "+-*":
                words = line.split()
                last = position(words[0], last)
                if fn in ALLOCATORS and len(words) > 2:
                    key = (fn, last)
                    costs[key] = costs.get(key, 0) + int(words[2])
            elif line.startswith("fn="):
                fn = name_of(line[3:].strip())
            elif line.startswith("cfn="):
                called = name_of(line[4:].strip())
            elif line.startswith("calls=") and called in ALLOCATORS:
                entries[called] = int(line.split()[1], 16)
    return sum(costs.get((a, at), 0) for a, at in entries.items())


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    what, page = sys.argv[1], read(sys.argv[2])
    if what == "normalize":
        sys.stdout.buffer.write(normalize(page, sys.argv[3:]))
    elif what == "compare":
        got = normalize(page, sys.argv[4:])
        stored = lzma.decompress(read(sys.argv[3]))
        if got != stored:
            sys.exit("the page differs from its stored copy %s at %s"
                     % (sys.argv[3], first_difference(got, stored)))
    elif what == "rows":
        print(len(re.findall(sys.argv[3].encode(), page)))
    elif what == "tokens":
        print(len(set(m.group(0) for m in re.finditer(
            rb"(?:&c=|&amp;c=|\\x26c=)([^@&\"\\]{1,13})(?=[@&\"\\])", page))))
    elif what == "allocations":
        print(allocations(sys.argv[2]))
    elif what == "pack":
        data = normalize(page, sys.argv[4:]) if len(sys.argv) > 4 else page
        with open(sys.argv[3], "wb") as f:
            f.write(lzma.compress(data, preset=9 | lzma.PRESET_EXTREME))
    elif what == "unpack":
        with open(sys.argv[3], "wb") as f:
            f.write(lzma.decompress(page))
    elif what == "truncated":
        print(1 if WARNING in page else 0)
    elif what == "pieces":
        missing = pieces_missing(page, read(sys.argv[3]))
        if missing:
            n, piece, at = missing
            sys.exit("the floor's piece %d, %r, is not on the page after byte %d (%r)"
                     % (n + 1, piece[:200], at, page[max(0, at - 80):at + 80]))
    elif what == "identity":
        sys.path.insert(0, __file__.rsplit("/", 1)[0])
        from record_replies import frames, variables
        for payload in frames(page):
            pairs = list(variables(payload))
            func = dict(pairs).get(b"func", b"")
            if func.startswith(b"user-"):
                values = dict(pairs)
                words = [func[5:]] + [v for n, v in pairs if n == b""]
                print("user=%s client=%s %s" % (values.get(b"user", b"").decode("latin1"),
                      values.get(b"client", b"").decode("latin1"),
                      b" ".join(words).decode("latin1")))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
