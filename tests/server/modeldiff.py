"""Line diffs, three-way merge chunks and annotation for the model depot.

The diff formats are the usual ones: normal ("3c3", "< ", "---", "> "),
context (-c), unified (-u), RCS (-n) and a summary (-s); the whitespace
flags -b (changes in runs of blanks), -w (all blanks) and -l (line
endings) make lines compare equal.
"""

import difflib
import re

import linediff


def split_lines(data):
    """Lines with their line ends (bytes)."""
    return data.splitlines(keepends=True) if data else []


def _norm(line, flags):
    if "l" in flags:
        line = line.rstrip(b"\r\n")
    if "w" in flags:
        line = re.sub(rb"[ \t]+", b"", line)
    elif "b" in flags:
        line = re.sub(rb"[ \t]+", b" ", line).rstrip(b" ")
        line = re.sub(rb"[ \t]+(\r?\n)$", rb"\1", line)
    return line


def opcodes(a, b, flags=""):
    """difflib opcodes of two line lists under the whitespace flags."""
    sm = difflib.SequenceMatcher(None, [_norm(x, flags) for x in a], [_norm(x, flags) for x in b],
                                 autojunk=False)
    return sm.get_opcodes()


def _range(start, end):
    """Line range of the normal format: 1-based, "a,b" or "a"."""
    if end - start <= 1:
        return str(end if end > start else start)
    return "%d,%d" % (start + 1, end)


def _ensure_nl(line):
    return line if line.endswith(b"\n") else line + b"\n"


def normal_diff(a, b, flags=""):
    out = []
    for tag, i1, i2, j1, j2 in opcodes(a, b, flags):
        if tag == "equal":
            continue
        if tag == "insert":
            out.append(b"%da%s\n" % (i1, _range(j1, j2).encode()))
            out += [b"> " + _ensure_nl(x) for x in b[j1:j2]]
        elif tag == "delete":
            out.append(b"%sd%d\n" % (_range(i1, i2).encode(), j1))
            out += [b"< " + _ensure_nl(x) for x in a[i1:i2]]
        else:
            out.append(b"%sc%s\n" % (_range(i1, i2).encode(), _range(j1, j2).encode()))
            out += [b"< " + _ensure_nl(x) for x in a[i1:i2]]
            out.append(b"---\n")
            out += [b"> " + _ensure_nl(x) for x in b[j1:j2]]
    return b"".join(out)


def rcs_diff(a, b, flags=""):
    out = []
    for tag, i1, i2, j1, j2 in opcodes(a, b, flags):
        if tag in ("delete", "replace"):
            out.append(b"d%d %d\n" % (i1 + 1, i2 - i1))
        if tag in ("insert", "replace"):
            out.append(b"a%d %d\n" % (i2, j2 - j1))
            out += [_ensure_nl(x) for x in b[j1:j2]]
    return b"".join(out)


def summary_diff(a, b, flags=""):
    counts = {"add": [0, 0], "deleted": [0, 0], "changed": [0, 0, 0]}
    for tag, i1, i2, j1, j2 in opcodes(a, b, flags):
        if tag == "insert":
            counts["add"][0] += 1
            counts["add"][1] += j2 - j1
        elif tag == "delete":
            counts["deleted"][0] += 1
            counts["deleted"][1] += i2 - i1
        elif tag == "replace":
            counts["changed"][0] += 1
            counts["changed"][1] += i2 - i1
            counts["changed"][2] += j2 - j1
    return (
        b"add %d chunks %d lines\ndeleted %d chunks %d lines\nchanged %d chunks %d / %d lines\n"
        % (counts["add"][0], counts["add"][1], counts["deleted"][0], counts["deleted"][1],
           counts["changed"][0], counts["changed"][1], counts["changed"][2])
    )


def _lines_text(lines):
    return [x.decode("utf-8", "surrogateescape") for x in lines]


def context_diff(a, b, flags="", n=3, names=("a", "b")):
    out = difflib.context_diff(_lines_text([_ensure_nl(x) for x in a]),
                               _lines_text([_ensure_nl(x) for x in b]),
                               names[0], names[1], n=n)
    return "".join(out).encode("utf-8", "surrogateescape")


def unified_diff(a, b, flags="", n=3, names=("a", "b")):
    out = difflib.unified_diff(_lines_text([_ensure_nl(x) for x in a]),
                               _lines_text([_ensure_nl(x) for x in b]),
                               names[0], names[1], n=n)
    return "".join(out).encode("utf-8", "surrogateescape")


def parse_flags(text):
    """The letters after -d: (format, context lines, whitespace flags)."""
    fmt = "normal"
    n = None
    ws = ""
    m = re.fullmatch(r"([a-zA-Z]*?)(\d*)", text or "")
    letters, digits = (m.group(1), m.group(2)) if m else (text or "", "")
    for c in letters:
        if c == "c":
            fmt = "context"
        elif c == "u":
            fmt = "unified"
        elif c == "n":
            fmt = "rcs"
        elif c == "s":
            fmt = "summary"
        elif c in "bwl":
            ws += c
    if digits:
        n = int(digits)
    return fmt, n, ws


def diff(a, b, flag_text="", names=("a", "b")):
    """The diff output of two contents (bytes) for the letters of -d."""
    fmt, n, ws = parse_flags(flag_text)
    la, lb = split_lines(a), split_lines(b)
    if fmt == "context":
        return context_diff(la, lb, ws, 3 if n is None else n, names)
    if fmt == "unified":
        return unified_diff(la, lb, ws, 3 if n is None else n, names)
    if fmt == "rcs":
        return rcs_diff(la, lb, ws)
    if fmt == "summary":
        return summary_diff(la, lb, ws)
    return normal_diff(la, lb, ws)


def same(a, b, flag_text=""):
    _, _, ws = parse_flags(flag_text)
    la, lb = split_lines(a), split_lines(b)
    return all(tag == "equal" for tag, *_ in opcodes(la, lb, ws))


# ---------------------------------------------------------------------------
# Three-way merge

COMMON, THEIRS, YOURS, BOTH = 15, 10, 12, 14
CONFLICT_BASE, CONFLICT_THEIRS, CONFLICT_YOURS = 17, 26, 28


def _equal_map(base, side, flags=""):
    """The lines of base that a minimal diff of side against base keeps,
    with their places in side (the diff runs from side to base, as the
    standard diff3 runs it)."""
    m = {}
    for tag, i1, i2, j1, j2 in linediff.opcodes([_norm(x, flags) for x in side],
                                                [_norm(x, flags) for x in base]):
        if tag == "equal":
            for k in range(i2 - i1):
                m[j1 + k] = i1 + k
    return m


def merge3(base, theirs, yours, flag_text=""):
    """The chunks of a three-way merge: a list of (bits, data), and the
    counts {"theirs", "yours", "both", "conflict"}. The first chunk is an
    empty common one, so that every change chunk counts. The whitespace
    letters of flag_text (b, w, l) make lines that differ only there
    equal."""
    _, _, ws = parse_flags(flag_text)
    b, t, y = split_lines(base), split_lines(theirs), split_lines(yours)
    mt, my = _equal_map(b, t, ws), _equal_map(b, y, ws)
    chunks = [(COMMON, b"")]
    counts = {"theirs": 0, "yours": 0, "both": 0, "conflict": 0}
    i = j = k = 0

    def common(lines):
        if chunks[-1][0] == COMMON:
            chunks[-1] = (COMMON, chunks[-1][1] + b"".join(lines))
        else:
            chunks.append((COMMON, b"".join(lines)))

    def same(x, y):
        return [_norm(v, ws) for v in x] == [_norm(v, ws) for v in y]

    def region(bs, ts, ys):
        if not bs and not ts and not ys:
            return
        if same(ts, bs):
            counts["yours"] += 1
            chunks.append((YOURS, b"".join(ys)))
        elif same(ys, bs):
            counts["theirs"] += 1
            chunks.append((THEIRS, b"".join(ts)))
        elif same(ts, ys):
            counts["both"] += 1
            chunks.append((BOTH, b"".join(ts)))
        else:
            counts["conflict"] += 1
            chunks.append((CONFLICT_BASE, b"".join(bs)))
            chunks.append((CONFLICT_THEIRS, b"".join(ts)))
            chunks.append((CONFLICT_YOURS, b"".join(ys)))

    syncs = [p for p in range(len(b)) if p in mt and p in my]
    for p in syncs:
        if mt[p] < j or my[p] < k:
            continue
        if p == i and mt[p] == j and my[p] == k:
            common([b[p]])
        else:
            region(b[i:p], t[j : mt[p]], y[k : my[p]])
            common([b[p]])
        i, j, k = p + 1, mt[p] + 1, my[p] + 1
    region(b[i:], t[j:], y[k:])
    return chunks, counts


def merged_text(chunks):
    """The merge result when there is no conflict (None otherwise)."""
    out = []
    for bits, data in chunks:
        if bits in (CONFLICT_BASE, CONFLICT_THEIRS, CONFLICT_YOURS):
            return None
        if bits & 8:
            out.append(data)
    return b"".join(out)


# ---------------------------------------------------------------------------
# Annotation


class Line:
    def __init__(self, data, lower):
        self.data = data
        self.lower = lower
        self.upper = None  # None while the line is alive


def annotate(versions, flag_text=""):
    """versions: list of (label, content) oldest first (label: revision or
    change number; content None for a deletion). Returns every line ever
    seen, in file order, as Line objects; alive lines have upper None and
    deleted ones the label of the last version that held them."""
    _, _, ws = parse_flags(flag_text)
    all_lines = []
    alive = []
    prev = None
    for label, content in versions:
        new = split_lines(content or b"")
        result = []
        inserts = {}
        anchor = None
        for tag, i1, i2, j1, j2 in opcodes([ln.data for ln in alive], new, ws):
            if tag == "equal":
                result += alive[i1:i2]
                anchor = alive[i2 - 1]
                continue
            for ln in alive[i1:i2]:
                ln.upper = prev
            if i2 > i1:
                anchor = alive[i2 - 1]
            added = [Line(x, label) for x in new[j1:j2]]
            result += added
            inserts.setdefault(None if anchor is None else id(anchor), []).extend(added)
        merged = list(inserts.get(None, []))
        for ln in all_lines:
            merged.append(ln)
            merged += inserts.get(id(ln), [])
        all_lines = merged
        alive = result
        prev = label
    return all_lines
