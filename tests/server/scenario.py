"""Scenario files of the test server: parser, values, matching, login answer.

The format is described in README.md next to this file.
"""

import fnmatch
import hashlib
import os
import re

import scrambler

DEFAULT_TIMEOUT = 10.0
DEFAULT_PROTOCOL = [(b"server2", b"33"), (b"xfiles", b"3")]
DEFAULT_LOGIN_CONFIRM = b"login-Check"
DEFAULT_PROMPT_CONFIRM = b"dm-Password"
DEFAULT_PROMPT_TEXT = b"Enter password: "
DEFAULT_FILE_HANDLE = b"file"
DEFAULT_CHUNK = 4096
# The functions a getfile step names in client-SendFile for the answers.
SENDFILE_FUNCS = (
    (b"open", b"dm-OpenFile"),
    (b"write", b"dm-WriteFile"),
    (b"confirm", b"dm-SubmitFile"),
    (b"decline", b"dm-DeclineFile"),
)
MAX_PIPELINED = 3

SEVERITIES = {"empty": 0, "info": 1, "warning": 2, "failed": 3, "fatal": 4}

# The default rule: commands that no rule serves get this error and a release.
NO_RULE_FMT = b"Test server has no rule for command '%command%'."
NO_RULE_CODE = "failed:1:6:1"
# Sent for a wrong login answer, whatever the reason (unknown user or wrong
# password), so that the answer does not tell which users exist.
LOGIN_FAILED_FMT = b"Password invalid."
LOGIN_FAILED_CODE = "failed:7:6:2"
# Sent to the client when one of the scenario's expectations fails.
EXPECT_FAILED_FMT = b"Test server: %text%"
UNICODE_REFUSED_FMT = b"Unicode server permits only unicode enabled clients."
UNICODE_REFUSED_CODE = "failed:4:6:4"
EXPECT_FAILED_CODE = "fatal:0:6:3"

_NAME_RE = re.compile(r"[A-Za-z_][A-Za-z0-9_.-]*")
_CODE_RE = re.compile(r"^(?:0[xX][0-9a-fA-F]+|-?[0-9]+|[a-z0-9]+:[0-9]+:[0-9]+:[0-9]+)$")


class ScenarioError(Exception):
    def __init__(self, line, text):
        super().__init__("line %d: %s" % (line, text) if line else text)
        self.line = line


# ---------------------------------------------------------------------------
# Values


class Value:
    """A value made of literal bytes and references to captured values."""

    def __init__(self, pieces):
        self.pieces = pieces  # bytes, or ("cap", name)

    @staticmethod
    def literal(data):
        return Value([data])

    def is_literal(self):
        return all(isinstance(p, bytes) for p in self.pieces)

    def resolve(self, captures):
        out = []
        for p in self.pieces:
            if isinstance(p, bytes):
                out.append(p)
            elif p[1] in captures:
                out.append(captures[p[1]])
            else:
                raise KeyError(p[1])
        return b"".join(out)


def _enc(text):
    return text.encode("utf-8", "surrogateescape")


def parse_quoted(text, line):
    """A double-quoted token: escapes and ${name} references."""
    if len(text) < 2 or not text.endswith('"'):
        raise ScenarioError(line, "bad quoted text %s" % text)
    body = text[1:-1]
    pieces = []
    lit = bytearray()
    i = 0
    simple = {"\\": b"\\", '"': b'"', "n": b"\n", "t": b"\t", "r": b"\r", "0": b"\0", "$": b"$"}
    while i < len(body):
        c = body[i]
        if c == "\\":
            if i + 1 >= len(body):
                raise ScenarioError(line, "backslash at the end of %s" % text)
            e = body[i + 1]
            if e in simple:
                lit += simple[e]
                i += 2
            elif e == "x" and re.fullmatch(r"[0-9a-fA-F]{2}", body[i + 2 : i + 4]):
                lit.append(int(body[i + 2 : i + 4], 16))
                i += 4
            else:
                raise ScenarioError(line, "unknown escape \\%s in %s" % (e, text))
        elif c == "$" and body.startswith("{", i + 1):
            close = body.find("}", i + 2)
            name = body[i + 2 : close] if close > 0 else ""
            if not _NAME_RE.fullmatch(name):
                raise ScenarioError(line, "bad ${name} in %s" % text)
            if lit:
                pieces.append(bytes(lit))
                lit = bytearray()
            pieces.append(("cap", name))
            i = close + 1
        else:
            lit += _enc(c)
            i += 1
    if lit or not pieces:
        pieces.append(bytes(lit))
    return Value(pieces)


def parse_value(text, line, base_dir):
    """hex:HH.., file:PATH, repeat:N:TEXT, $name, "quoted" or a bare word."""
    if text.startswith('"'):
        return parse_quoted(text, line)
    if text.startswith("hex:"):
        try:
            return Value.literal(bytes.fromhex(text[4:]))
        except ValueError:
            raise ScenarioError(line, "bad hex value %s" % text) from None
    if text.startswith("file:"):
        path = os.path.join(base_dir, text[5:])
        try:
            with open(path, "rb") as f:
                return Value.literal(f.read())
        except OSError as exc:
            raise ScenarioError(line, "cannot read %s: %s" % (path, exc.strerror)) from None
    if text.startswith("repeat:"):
        m = re.fullmatch(r"repeat:([0-9]+):(.*)", text, re.S)
        if not m:
            raise ScenarioError(line, "bad repeat value %s (repeat:COUNT:TEXT)" % text)
        inner = parse_value(m.group(2), line, base_dir)
        if not inner.is_literal():
            raise ScenarioError(line, "repeat takes a literal text")
        return Value.literal(inner.resolve({}) * int(m.group(1)))
    if text.startswith("$"):
        if not _NAME_RE.fullmatch(text[1:]):
            raise ScenarioError(line, "bad reference %s" % text)
        return Value([("cap", text[1:])])
    if '"' in text:
        raise ScenarioError(line, "a quote inside the bare word %s" % text)
    return Value.literal(_enc(text))


def tokenize(text, line):
    """Splits a line at blanks; double quotes group; '#' at a word start
    begins a comment."""
    tokens = []
    i = 0
    n = len(text)
    while i < n:
        if text[i] in " \t\r\n":
            i += 1
            continue
        if text[i] == "#":
            break
        start = i
        while i < n and text[i] not in " \t\r\n":
            if text[i] == '"':
                i += 1
                while i < n and text[i] != '"':
                    i += 2 if text[i] == "\\" else 1
                if i >= n:
                    raise ScenarioError(line, "unterminated quote")
            i += 1
        tokens.append(text[start:i])
    return tokens


# ---------------------------------------------------------------------------
# Variables to send and expectations


class SendVar:
    def __init__(self, name, value):
        self.name = name  # bytes; empty for a positional argument
        self.value = value  # Value


def parse_send_var(token, line, base_dir):
    """name=VALUE, =VALUE (positional), or a bare name (empty value)."""
    eq = token.find("=")
    if eq < 0:
        if '"' in token:
            raise ScenarioError(line, "bad variable %s" % token)
        return SendVar(_enc(token), Value.literal(b""))
    return SendVar(_enc(token[:eq]), parse_value(token[eq + 1 :], line, base_dir))


class Check:
    """One condition of an expect step on one variable."""

    def __init__(self, name, op, arg=None):
        self.name = name  # bytes
        self.op = op  # "eq" "glob" "regex" "capture" "absent" "present"
        self.arg = arg  # Value, pattern bytes, compiled regex or capture name

    def describe(self):
        n = self.name.decode("utf-8", "backslashreplace")
        return {"absent": "!" + n, "present": n, "capture": n + "->" + str(self.arg)}.get(
            self.op, n + " " + self.op
        )


def parse_check(token, line, base_dir):
    if token.startswith("!"):
        return Check(_enc(token[1:]), "absent")
    ops = [(token.find(o), o) for o in ("->", "=", "~")]
    ops = [(i, o) for i, o in ops if i > 0]
    if not ops:
        if not token or '"' in token or "=" in token or "~" in token:
            raise ScenarioError(line, "bad expectation %s" % token)
        return Check(_enc(token), "present")
    i, op = min(ops)
    name, rest = _enc(token[:i]), token[i + len(op) :]
    if op == "->":
        if not _NAME_RE.fullmatch(rest):
            raise ScenarioError(line, "bad capture name in %s" % token)
        return Check(name, "capture", rest)
    if op == "=":
        return Check(name, "eq", parse_value(rest, line, base_dir))
    pat = parse_value(rest, line, base_dir)
    if not pat.is_literal():
        raise ScenarioError(line, "a pattern cannot hold references: %s" % token)
    pat = pat.resolve({})
    if len(pat) >= 2 and pat.startswith(b"/") and pat.endswith(b"/"):
        try:
            return Check(name, "regex", re.compile(pat[1:-1], re.S))
        except re.error as exc:
            raise ScenarioError(line, "bad regular expression in %s: %s" % (token, exc)) from None
    return Check(name, "glob", pat)


def glob_match(pattern, value):
    return fnmatch.fnmatchcase(value.decode("latin-1"), pattern.decode("latin-1"))


def show(value, limit=80):
    text = value.decode("utf-8", "backslashreplace")
    if len(text) > limit:
        text = text[:limit] + "...(%d bytes)" % len(value)
    return '"' + text.replace("\n", "\\n") + '"'


def apply_checks(checks, message, captures):
    """Checks a message; returns the problems found (empty when it
    matches) and adds captured values to captures."""
    problems = []
    got = {}
    for c in checks:
        value = message.get(c.name)
        label = c.name.decode("utf-8", "backslashreplace")
        if c.op == "absent":
            if value is not None:
                problems.append("%s should be absent but is %s" % (label, show(value)))
            continue
        if value is None:
            problems.append("%s is missing" % label)
            continue
        if c.op == "capture":
            got[c.arg] = value
        elif c.op == "eq":
            try:
                want = c.arg.resolve(captures)
            except KeyError as exc:
                problems.append("%s compares with $%s, which nothing captured" % (label, exc.args[0]))
                continue
            if value != want:
                problems.append("%s is %s, expected %s" % (label, show(value), show(want)))
        elif c.op == "glob" and not glob_match(c.arg, value):
            problems.append("%s is %s, expected to match %s" % (label, show(value), show(c.arg)))
        elif c.op == "regex" and not c.arg.fullmatch(value):
            problems.append(
                "%s is %s, expected to match /%s/"
                % (label, show(value), c.arg.pattern.decode("utf-8", "backslashreplace"))
            )
    if not problems:
        captures.update(got)
    return problems


# ---------------------------------------------------------------------------
# Errors in dictionary form


def count_placeholders(fmt):
    n = 0
    i = 0
    while True:
        i = fmt.find(b"%", i)
        if i < 0:
            return n
        if fmt[i + 1 : i + 2] == b"%":
            i += 2
            continue
        j = fmt.find(b"%", i + 1)
        if j < 0:
            return n
        n += 1
        i = j + 1


def error_code(text, fmt, line=0):
    """The code word of "SEV:GENERIC:AREA:SUB" (the argument count comes
    from the format), or of a plain decimal or 0x number."""
    m = re.fullmatch(r"([a-z0-9]+):([0-9]+):([0-9]+):([0-9]+)", text)
    if not m:
        try:
            return int(text, 0) & 0xFFFFFFFF
        except ValueError:
            raise ScenarioError(line, "bad error code %s" % text) from None
    sev = SEVERITIES.get(m.group(1))
    if sev is None:
        sev = int(m.group(1)) if m.group(1).isdigit() else -1
    generic, area, sub = (int(m.group(k)) for k in (2, 3, 4))
    if not (0 <= sev <= 15 and generic <= 255 and area <= 63 and sub <= 1023):
        raise ScenarioError(line, "error code %s out of range" % text)
    args = min(count_placeholders(fmt), 15)
    return (sev << 28) | (args << 24) | (generic << 16) | (area << 10) | sub


def signed_decimal(code):
    code &= 0xFFFFFFFF
    return str(code - (1 << 32) if code & 0x80000000 else code).encode()


def error_pairs(messages, args):
    """The variables of an error in dictionary form: code0, fmt0, code1,
    fmt1, ... then the arguments."""
    pairs = []
    for p, (code, fmt) in enumerate(messages):
        pairs.append((b"code%d" % p, signed_decimal(code)))
        pairs.append((b"fmt%d" % p, fmt))
    return pairs + list(args)


# ---------------------------------------------------------------------------
# Login answer


def md5hex(data):
    return hashlib.md5(data).hexdigest().upper().encode()


def is_hex_digest(value):
    return len(value) == 32 and all(c in b"0123456789abcdefABCDEF" for c in value)


def expected_login_token(token, secret, level, address, truncate):
    """The answer a client must give to a client-Crypto challenge.

    secret: the user's password, or a ticket (a 32-digit hex digest, used
    as it is); an empty secret is answered with an empty token.
    level: the server level announced in the protocol answer; above 28
    the peer address (host:port of this server as the client sees it) is
    folded in.
    """
    if secret == b"":
        return b""
    value = secret
    if not is_hex_digest(value):
        value = md5hex(value[:16] if truncate else value)
    answer = md5hex(token + value)
    if level > 28 and address:
        answer = md5hex(answer + address)
    return answer


def expected_prompt_answer(password, level, address, truncate, digest=None, mangle=None,
                           user=b"", remembered=None, data2=False):
    """The answer a client must give to a client-Prompt for a password,
    and the password digest it remembers afterwards.

    digest: the value sent in "digest" (the answer is the password's MD5,
    salted with it and, above level 28, with this server's address);
    mangle: the value sent in "mangle" (the password scrambled under the
    MD5 of mangle, user and, from level 20, the remembered digest, which a
    prompt with "data2" then forgets).
    """
    if truncate:
        password = password[:16]
    if password == b"":
        return b"", remembered
    if digest is not None:
        answer = md5hex(password)
        if level >= 20:
            remembered = answer
        if digest:
            answer = md5hex(answer + digest)
        if level > 28 and address:
            answer = md5hex(answer + address)
        return answer, remembered
    key = mangle + user
    use = level >= 20 and bool(remembered)
    if use:
        key += remembered
    answer = scrambler.encrypt(password, md5hex(key))
    if use and data2:
        remembered = None
    return answer, remembered


# ---------------------------------------------------------------------------
# Steps, rules and the scenario


class Step:
    def __init__(self, kind, line, **fields):
        self.kind = kind
        self.line = line
        self.__dict__.update(fields)


ENDING_STEPS = ("release", "close", "stall")


class Rule:
    def __init__(self, line, name):
        self.line = line
        self.name = name  # glob over the command name (str)
        self.user = None  # glob over the "user" variable (bytes)
        self.tagged = None  # None any, True tagged only, False untagged only
        self.times = None
        self.login = False
        self.args = None  # None any; else globs, the last one may be "..."
        self.steps = []

    def label(self):
        return "default rule" if self.line == 0 else "rule at line %d" % self.line

    def matches(self, name, command, tagged):
        if not fnmatch.fnmatchcase(name, self.name):
            return False
        if self.user is not None and not glob_match(self.user, command.get(b"user") or b""):
            return False
        if self.tagged is not None and self.tagged != tagged:
            return False
        return self.args is None or args_match(self.args, command.args())


def args_match(patterns, args):
    if patterns and patterns[-1] is None:
        fixed = patterns[:-1]
        if len(args) < len(fixed):
            return False
    else:
        fixed = patterns
        if len(args) != len(fixed):
            return False
    return all(glob_match(p, a) for p, a in zip(fixed, args))


class Scenario:
    def __init__(self, base_dir="."):
        self.base_dir = base_dir
        self.protocol = list(DEFAULT_PROTOCOL)  # None: send no protocol answer
        self.users = {}  # bytes -> secret bytes
        self.timeout = None
        self.compress = False
        self.require_login = False
        self.unicode = False
        self.rules = []
        self.default = default_rule()

    def protocol_answer(self):
        """The variables of the protocol answer: a server in unicode mode
        announces it."""
        pairs = list(self.protocol)
        if self.unicode and not any(n == b"unicode" for n, _ in pairs):
            pairs.append((b"unicode", b""))
        return pairs

    def level(self):
        """The server level the protocol answer announces (0 when none)."""
        pairs = dict(reversed(self.protocol or []))
        for key in (b"server2", b"server"):
            if key in pairs:
                m = re.match(rb"\s*-?[0-9]+", pairs[key])
                return int(m.group(0)) if m else 0
        return 0


def default_rule():
    r = Rule(0, "*")
    code = error_code(NO_RULE_CODE, NO_RULE_FMT)
    r.steps.append(
        Step(
            "error",
            0,
            messages=[(code, Value.literal(NO_RULE_FMT))],
            vars=[SendVar(b"command", Value([("cap", "command")]))],
        )
    )
    return r


def load_scenario(path):
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", "surrogateescape")
    return parse_scenario(text, os.path.dirname(os.path.abspath(path)))


def parse_scenario(text, base_dir="."):
    sc = Scenario(base_dir)
    rule = None
    ended_at = None
    for number, raw in enumerate(text.splitlines(), 1):
        tokens = tokenize(raw, number)
        if not tokens:
            continue
        if raw[0] in " \t":
            if rule is None:
                raise ScenarioError(number, "an indented step outside a command block")
            if ended_at is not None:
                raise ScenarioError(number, "a step after the block ended at line %d" % ended_at)
            step = parse_step(tokens, number, base_dir)
            rule.steps.append(step)
            if step.kind in ENDING_STEPS:
                ended_at = number
            continue
        rule, ended_at = None, None
        word = tokens[0]
        if word == "command":
            rule = parse_rule_header(tokens, number, base_dir)
            sc.rules.append(rule)
        elif word == "default":
            if len(tokens) != 1:
                raise ScenarioError(number, "default takes no options")
            rule = Rule(0, "*")
            sc.default = rule
        else:
            parse_global(sc, tokens, number)
    return sc


def parse_global(sc, tokens, line):
    word, rest = tokens[0], tokens[1:]
    if word == "protocol":
        if rest == ["none"]:
            sc.protocol = None
        else:
            sc.protocol = [(v.name, _literal(v.value, line)) for v in _send_vars(rest, line, sc)]
    elif word == "user":
        if len(rest) != 3 or rest[1] not in ("password", "ticket"):
            raise ScenarioError(line, "user NAME password|ticket VALUE")
        secret = _literal(parse_value(rest[2], line, sc.base_dir), line)
        if rest[1] == "ticket" and not is_hex_digest(secret):
            raise ScenarioError(line, "a ticket is 32 hexadecimal digits")
        sc.users[_enc(rest[0])] = secret
    elif word == "timeout":
        sc.timeout = _number(rest, line, "timeout SECONDS")
    elif word == "compress" and not rest:
        sc.compress = True
    elif word == "require-login" and not rest:
        sc.require_login = True
    elif word == "unicode" and not rest:
        sc.unicode = True
    else:
        raise ScenarioError(line, "unknown line '%s'" % " ".join(tokens))


def _literal(value, line):
    if not value.is_literal():
        raise ScenarioError(line, "a reference cannot be used here")
    return value.resolve({})


def _number(rest, line, usage):
    try:
        if len(rest) != 1:
            raise ValueError
        n = float(rest[0])
        if n < 0:
            raise ValueError
        return n
    except ValueError:
        raise ScenarioError(line, usage) from None


def _send_vars(tokens, line, sc_or_dir):
    base = sc_or_dir.base_dir if isinstance(sc_or_dir, Scenario) else sc_or_dir
    return [parse_send_var(t, line, base) for t in tokens]


def parse_rule_header(tokens, line, base_dir):
    if len(tokens) < 2:
        raise ScenarioError(line, "command NAME [options]")
    r = Rule(line, tokens[1])
    i = 2
    while i < len(tokens):
        t = tokens[i]
        if t == "args":
            pats = []
            for a in tokens[i + 1 :]:
                pats.append(None if a == "..." else _literal(parse_value(a, line, base_dir), line))
            if None in pats[:-1]:
                raise ScenarioError(line, "'...' may only end the argument patterns")
            r.args = pats
            break
        if t == "tagged":
            r.tagged = True
        elif t == "untagged":
            r.tagged = False
        elif t == "login":
            r.login = True
        elif t.startswith("user="):
            r.user = _literal(parse_value(t[5:], line, base_dir), line)
        elif t.startswith("times="):
            if not t[6:].isdigit():
                raise ScenarioError(line, "times=N takes a number")
            r.times = int(t[6:])
        else:
            raise ScenarioError(line, "unknown command option %s" % t)
        i += 1
    return r


def parse_step(tokens, line, base_dir):
    word, rest = tokens[0], tokens[1:]
    parser = _STEP_PARSERS.get(word)
    if parser is None:
        raise ScenarioError(line, "unknown step %s" % word)
    return parser(rest, line, base_dir)


def _step_send(rest, line, base_dir):
    if not rest:
        raise ScenarioError(line, "send FUNC [variables]")
    func = parse_value(rest[0], line, base_dir)
    return Step("send", line, func=func, vars=_send_vars(rest[1:], line, base_dir))


def _step_message(rest, line, base_dir):
    return Step("message", line, vars=_send_vars(rest, line, base_dir))


def _step_expect(rest, line, base_dir):
    if not rest:
        raise ScenarioError(line, "expect FUNC|* [conditions]")
    checks = [parse_check(t, line, base_dir) for t in rest[1:]]
    func = _literal(parse_value(rest[0], line, base_dir), line)
    return Step("expect", line, func=func, checks=checks)


def _step_error(rest, line, base_dir):
    messages = []
    i = 0
    while i < len(rest) and _CODE_RE.match(rest[i]):
        if i + 1 >= len(rest):
            raise ScenarioError(line, "error code %s without a format" % rest[i])
        fmt = parse_value(rest[i + 1], line, base_dir)
        code = error_code(rest[i], _literal(fmt, line) if fmt.is_literal() else b"", line)
        messages.append((code, fmt))
        i += 2
    if not messages:
        raise ScenarioError(line, "error CODE FORMAT [CODE FORMAT]... [arguments]")
    return Step("error", line, messages=messages, vars=_send_vars(rest[i:], line, base_dir))


def login_step(line):
    """A login step with the defaults: random token, no truncation."""
    return Step("login", line, token=None, confirm=DEFAULT_LOGIN_CONFIRM, truncate=False, extra=[])


def _step_login(rest, line, base_dir):
    step = login_step(line)
    for t in rest:
        if t == "truncate":
            step.truncate = True
        elif t.startswith("token="):
            step.token = parse_value(t[6:], line, base_dir)
        elif t.startswith("confirm="):
            step.confirm = _literal(parse_value(t[8:], line, base_dir), line)
        elif t.startswith("serverAddress="):
            step.extra.append(parse_send_var(t, line, base_dir))
        else:
            raise ScenarioError(line, "unknown login option %s" % t)
    return step


def _options(rest, line, base_dir, values, flags, usage):
    """name=VALUE options among values, bare words among flags."""
    opts = {}
    for tok in rest:
        name, eq, text = tok.partition("=")
        if eq and name in values:
            opts[name] = parse_value(text, line, base_dir)
        elif not eq and name in flags:
            opts[name] = True
        else:
            raise ScenarioError(line, "unknown option %s (%s)" % (tok, usage))
    return opts


def _choice(opts, name, choices, default, line):
    value = opts.get(name)
    if value is None:
        return default
    text = _literal(value, line).decode("utf-8", "replace")
    if text not in choices:
        raise ScenarioError(line, "%s is one of %s" % (name, ", ".join(choices)))
    return text


def _step_putfile(rest, line, base_dir):
    usage = "putfile PATH CONTENT [handle= type= perms= time= digest= chunk= diffFlags= noclobber nocommit diff]"
    if len(rest) < 2:
        raise ScenarioError(line, usage)
    opts = _options(rest[2:], line, base_dir,
                    ("handle", "type", "perms", "time", "digest", "chunk", "diffFlags"),
                    ("noclobber", "nocommit", "diff"), usage)
    chunk = DEFAULT_CHUNK
    if "chunk" in opts:
        text = _literal(opts.pop("chunk"), line)
        if not text.isdigit() or int(text) < 1:
            raise ScenarioError(line, "chunk=N takes a number above 0")
        chunk = int(text)
    return Step("putfile", line, path=parse_value(rest[0], line, base_dir),
                content=parse_value(rest[1], line, base_dir), chunk=chunk, opts=opts)


def _step_getfile(rest, line, base_dir):
    usage = ("getfile PATH [handle= type= content= outcome=confirmed|declined|same capture=NAME "
             "serverDigest= perms= revertUnchanged reopen]")
    if not rest:
        raise ScenarioError(line, usage)
    opts = _options(rest[1:], line, base_dir,
                    ("handle", "type", "content", "outcome", "capture", "serverDigest", "perms"),
                    ("revertUnchanged", "reopen"), usage)
    outcome = _choice(opts, "outcome", ("confirmed", "declined", "same"), "confirmed", line)
    capture = opts.pop("capture", None)
    if capture is not None:
        capture = _literal(capture, line).decode()
        if not _NAME_RE.fullmatch(capture):
            raise ScenarioError(line, "bad capture name %s" % capture)
    return Step("getfile", line, path=parse_value(rest[0], line, base_dir), outcome=outcome,
                capture=capture, opts=opts)


def _step_password(rest, line, base_dir):
    usage = "password [digest[=V] | mangle[=V]] [text= confirm=] [noecho truncate data2]"
    opts = _options(rest, line, base_dir, ("digest", "mangle", "text", "confirm"),
                    ("digest", "mangle", "noecho", "truncate", "data2"), usage)
    if ("digest" in opts) == ("mangle" in opts):
        raise ScenarioError(line, "password takes one of digest and mangle")
    mode = "digest" if "digest" in opts else "mangle"
    value = opts[mode] if opts[mode] is not True else None
    confirm = _literal(opts["confirm"], line) if "confirm" in opts else DEFAULT_PROMPT_CONFIRM
    return Step("password", line, mode=mode, value=value, confirm=confirm,
                text=opts.get("text", Value.literal(DEFAULT_PROMPT_TEXT)),
                noecho="noecho" in opts, truncate="truncate" in opts, data2="data2" in opts)


def _step_ticket(rest, line, base_dir):
    usage = "ticket [value= data2= user= serverAddress=] [masked output noprompt nodata2]"
    opts = _options(rest, line, base_dir, ("value", "data2", "user", "serverAddress"),
                    ("masked", "output", "noprompt", "nodata2"), usage)
    return Step("ticket", line, opts=opts)


def _step_flush1(rest, line, base_dir):
    wait = True
    if rest and rest[0] == "nowait":
        wait, rest = False, rest[1:]
    return Step("flush1", line, wait=wait, vars=_send_vars(rest, line, base_dir))


def _step_plain(kind):
    def parse(rest, line, base_dir):
        if rest:
            raise ScenarioError(line, "%s takes nothing" % kind)
        return Step(kind, line)

    return parse


def _step_seconds(kind, optional):
    def parse(rest, line, base_dir):
        if optional and not rest:
            return Step(kind, line, seconds=None)
        return Step(kind, line, seconds=_number(rest, line, "%s SECONDS" % kind))

    return parse


def _hex_tokens(tokens, line):
    try:
        return bytes.fromhex("".join(tokens))
    except ValueError:
        raise ScenarioError(line, "bad hex bytes") from None


def _step_raw(rest, line, base_dir):
    data = _hex_tokens(rest, line)
    if not data:
        raise ScenarioError(line, "raw HEX...")
    return Step("raw", line, data=data)


def _step_frame(rest, line, base_dir):
    check = length = None
    hexes = []
    for t in rest:
        if t.startswith("check="):
            check = _int_option(t, 16, 0xFF, line)
        elif t.startswith("length="):
            length = _int_option(t, 0, 0xFFFFFFFF, line)
        else:
            hexes.append(t)
    return Step("frame", line, payload=_hex_tokens(hexes, line), check=check, length=length)


def _int_option(token, base, top, line):
    try:
        n = int(token.split("=", 1)[1], base)
        if not 0 <= n <= top:
            raise ValueError
        return n
    except ValueError:
        raise ScenarioError(line, "bad value in %s" % token) from None


_STEP_PARSERS = {
    "send": _step_send,
    "message": _step_message,
    "expect": _step_expect,
    "error": _step_error,
    "login": _step_login,
    "password": _step_password,
    "ticket": _step_ticket,
    "putfile": _step_putfile,
    "getfile": _step_getfile,
    "compress1": _step_plain("compress1"),
    "flush1": _step_flush1,
    "release": _step_plain("release"),
    "close": _step_plain("close"),
    "sleep": _step_seconds("sleep", False),
    "stall": _step_seconds("stall", True),
    "raw": _step_raw,
    "frame": _step_frame,
}

# The steps that resolve a file through the client live in resolvesteps.py.
import resolvesteps  # noqa: E402

_STEP_PARSERS.update(resolvesteps.PARSERS)
