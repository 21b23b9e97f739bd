"""Paths of the model depot: wildcards, view mappings, revision specifiers
and dates.

Depot and client paths start with "//"; "..." matches any text (slashes
included), "*" any text within one path component and "%%1" to "%%9"
numbered components. A view is a list of lines "left right" (or only a
left side for label views); a line that starts with "-" excludes what it
matches and a later line overrides an earlier one.
"""

import calendar
import re
import time

import scenario

# The characters that file names cannot hold literally in a path argument:
# they are written as %40, %23, %25 and %2A.
_ESCAPES = [("%", "%25"), ("@", "%40"), ("#", "%23"), ("*", "%2A")]


def escape_name(path):
    for c, e in _ESCAPES:
        path = path.replace(c, e)
    return path


def unescape_name(path):
    return re.sub(r"%(40|23|25|2[Aa])", lambda m: chr(int(m.group(1), 16)), path)


class PathError(Exception):
    """A path or revision argument that cannot be used; msg names the
    message of modelmsgs, args its arguments."""

    def __init__(self, msg_name, **args):
        super().__init__(msg_name)
        self.msg = msg_name
        self.args_ = args


# ---------------------------------------------------------------------------
# Wildcards

_WILD_RE = re.compile(r"\.\.\.|\*|%%[1-9]")


def has_wildcards(path):
    return bool(_WILD_RE.search(path))


def check_wildcards(path):
    """Refuses "...." runs and more than one "..." or "*" run side by side."""
    if "...." in path:
        raise PathError("ExtraDots", arg=path)
    if re.search(r"(\.\.\.|\*)(\.\.\.|\*)", path):
        raise PathError("Juxtaposed", arg=path)


def wildcards(pattern):
    """The wildcards of a pattern in order: "...", "*" or "%%n"."""
    return _WILD_RE.findall(pattern)


class Pattern:
    """A compiled path pattern; match() returns the texts of its
    wildcards, or None."""

    def __init__(self, text, nocase=False):
        self.text = text
        self.wilds = wildcards(text)
        parts = []
        pos = 0
        for m in _WILD_RE.finditer(text):
            parts.append(re.escape(text[pos : m.start()]))
            parts.append("(.*)" if m.group(0) == "..." else "([^/]*)")
            pos = m.end()
        parts.append(re.escape(text[pos:]))
        flags = re.S | (re.I if nocase else 0)
        self.regex = re.compile("".join(parts), flags)

    def match(self, path):
        m = self.regex.fullmatch(path)
        return None if m is None else list(m.groups())

    def prefix(self):
        """The literal text before the first wildcard."""
        m = _WILD_RE.search(self.text)
        return self.text if m is None else self.text[: m.start()]


def substitute(target, source_wilds, values):
    """Puts the matched wildcard texts of the source side into the
    wildcards of the target side: "..." takes the n-th "..." of the
    source, "*" the n-th "*", "%%k" the source's "%%k"."""
    by_kind = {}
    for w, v in zip(source_wilds, values):
        key = w if w.startswith("%%") else w
        by_kind.setdefault(key, []).append(v)
    used = {}
    out = []
    pos = 0
    for m in _WILD_RE.finditer(target):
        out.append(target[pos : m.start()])
        w = m.group(0)
        lst = by_kind.get(w, [])
        n = used.get(w, 0)
        if w.startswith("%%"):
            n = 0
        if n >= len(lst):
            raise PathError("WildMismatch", arg=target, arg2=" ".join(source_wilds))
        out.append(lst[n])
        used[w] = used.get(w, 0) + 1
        pos = m.end()
    out.append(target[pos:])
    return "".join(out)


# ---------------------------------------------------------------------------
# Views


class ViewLine:
    def __init__(self, left, right, kind, nocase):
        self.left = left
        self.right = right
        self.kind = kind  # "" include, "-" exclude, "+" overlay
        self.left_pat = Pattern(left, nocase)
        self.right_pat = Pattern(right, nocase) if right is not None else None

    def text(self):
        left = self.kind + self.left
        if self.right is None:
            return quote_path(left)
        return "%s %s" % (quote_path(left), quote_path(self.right))


def quote_path(p):
    """A path as a word of a view line: in double quotes (with backslash
    escapes) when it holds blanks, quotes, backslashes or dollar signs."""
    if not any(c in p for c in ' \t"\\$'):
        return p
    return '"%s"' % p.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$")


def split_view_line(text):
    """The one or two paths of a view line (double quotes group, with
    the escapes of scenario texts); a "-" or "+" may stand before a
    quoted path."""
    try:
        tokens = scenario.tokenize(text, 0)
        out = []
        for t in tokens:
            sign = t[0] if t[:2] in ('-"', '+"') else ""
            body = t[len(sign):]
            if body.startswith('"'):
                body = scenario.parse_quoted(body, 0).resolve({}).decode("utf-8", "surrogateescape")
            out.append(sign + body)
        return out
    except (scenario.ScenarioError, KeyError):
        raise PathError("NoEndQuote", value=text) from None


class View:
    """A list of mapping lines; two-sided (left to right) or one-sided."""

    def __init__(self, lines=(), nocase=False, two_sided=True):
        self.nocase = nocase
        self.two_sided = two_sided
        self.lines = []
        for line in lines:
            self.add(line)

    def add(self, text):
        parts = split_view_line(text)
        if not parts or len(parts) > (2 if self.two_sided else 1) or (
            self.two_sided and len(parts) != 2
        ):
            raise PathError("BadViewLine", line=text)
        left = parts[0]
        kind = ""
        if left[:1] in "-+":
            kind, left = left[0], left[1:]
        right = parts[1] if self.two_sided else None
        for side in (left, right):
            if side is None:
                continue
            if not side.startswith("//") or len(side) < 3:
                raise PathError("BadViewPath", path=side)
            check_wildcards(side)
        if right is not None and sorted(wildcards(left)) != sorted(wildcards(right)):
            raise PathError("WildMismatch", arg=left, arg2=right)
        self.lines.append(ViewLine(left, right, kind, self.nocase))

    def texts(self):
        return [line.text() for line in self.lines]

    def _translate(self, path, forward):
        for line in reversed(self.lines):
            pat = line.left_pat if forward else line.right_pat
            values = pat.match(path)
            if values is None:
                continue
            if line.kind == "-":
                return None
            if not self.two_sided:
                return path
            target = line.right if forward else line.left
            return substitute(target, pat.wilds, values)
        return None

    def left_to_right(self, path):
        """The right side of a left path, or None when the view does not map it."""
        return self._translate(path, True)

    def right_to_left(self, path):
        return self._translate(path, False)

    def includes(self, path):
        return self._translate(path, True) is not None

    def line_for(self, path, forward=True):
        """The deciding line of a path (exclusions included), or None."""
        for line in reversed(self.lines):
            pat = line.left_pat if forward else line.right_pat
            if pat.match(path) is not None:
                return line
        return None

    def may_hold_under(self, prefix):
        """Whether some path beginning with prefix could be mapped (used to
        decide whether a folder or depot is inside the view at all)."""
        key = prefix.lower() if self.nocase else prefix
        for line in self.lines:
            if line.kind == "-":
                continue
            lit = line.left_pat.prefix()
            lk = lit.lower() if self.nocase else lit
            if lk.startswith(key) or key.startswith(lk):
                return True
        return False


# ---------------------------------------------------------------------------
# Revision specifiers


class RevSpec:
    """One end of a revision specifier: kind is "head", "have", "none",
    "rev", "change", "date", "label" or "client"."""

    def __init__(self, sigil, kind, value=None, text=""):
        self.sigil = sigil  # "#" or "@"
        self.kind = kind
        self.value = value
        self.text = text

    def __repr__(self):
        return "RevSpec(%s%s)" % (self.sigil, self.text)


_DATE_RE = re.compile(r"(\d{4})/(\d{1,2})/(\d{1,2})(?:[: ](\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?$")


def parse_date(text):
    """Seconds since 1970 (UTC) of "YYYY/MM/DD[:HH:MM[:SS]]", or None."""
    m = _DATE_RE.match(text)
    if not m:
        return None
    y, mo, d = int(m.group(1)), int(m.group(2)), int(m.group(3))
    h = int(m.group(4) or 0)
    mi = int(m.group(5) or 0)
    s = int(m.group(6) or 0)
    if not (1 <= mo <= 12 and 1 <= d <= 31 and h < 24 and mi < 60 and s < 60):
        return None
    try:
        return calendar.timegm((y, mo, d, h, mi, s, 0, 0, 0))
    except (ValueError, OverflowError):
        return None


def format_date(seconds, with_time=True):
    t = time.gmtime(int(seconds))
    if with_time:
        return time.strftime("%Y/%m/%d %H:%M:%S", t)
    return time.strftime("%Y/%m/%d", t)


def parse_one_spec(sigil, text, labels, clients):
    """labels and clients: functions that tell whether a name exists."""
    if sigil == "#":
        low = text.lower()
        if low == "head":
            return RevSpec(sigil, "head", text=text)
        if low == "have":
            return RevSpec(sigil, "have", text=text)
        if low == "none":
            return RevSpec(sigil, "none", text=text)
        if text.isdigit():
            n = int(text)
            return RevSpec(sigil, "none" if n == 0 else "rev", n, text)
        raise PathError("BadRevision", rev=sigil + text)
    if text.isdigit():
        return RevSpec(sigil, "change", int(text), text)
    if text.lower() == "now":
        return RevSpec(sigil, "date", int(time.time()), text)
    d = parse_date(text)
    if d is not None:
        return RevSpec(sigil, "date", d, text)
    if labels(text):
        return RevSpec(sigil, "label", text, text)
    if clients(text):
        return RevSpec(sigil, "client", text, text)
    raise PathError("BadRevision", rev=sigil + text)


def split_revision(arg):
    """(path, sigil, spec text) at the first "#" or "@"; sigil "" when none."""
    m = re.search(r"[#@]", arg)
    if not m:
        return arg, "", ""
    return arg[: m.start()], m.group(0), arg[m.end() :]


def parse_revision(arg, labels, clients):
    """(path, low, high): low is None for a single specifier, high is None
    without any."""
    path, sigil, text = split_revision(arg)
    if not sigil:
        return path, None, None
    if "," in text:
        a, b = text.split(",", 1)
        sig_b = sigil
        if b[:1] in ("#", "@"):
            sig_b, b = b[0], b[1:]
        if not a or not b:
            raise PathError("BadRevision", rev=sigil + text)
        return path, parse_one_spec(sigil, a, labels, clients), parse_one_spec(
            sig_b, b, labels, clients
        )
    if not text:
        raise PathError("BadRevision", rev=sigil)
    return path, None, parse_one_spec(sigil, text, labels, clients)
