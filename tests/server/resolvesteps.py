"""Scenario steps that resolve a file through the client: a merge
(client-OpenMerge2/3, client-WriteMerge, client-CloseMerge) and an action
resolve (client-ActionResolve). README.md describes both steps."""

import re
import struct

# The answer functions a merge step names in client-CloseMerge.
MERGE_CONFIRM = b"dm-Merged"
MERGE_DECLINE = b"dm-MergeSkipped"
DEFAULT_MERGE_HANDLE = b"merge"
# The answer functions of an action resolve.
ACTION_CONFIRM = b"dm-ResolvedAction"
ACTION_DECLINE = b"dm-ResolveSkipped"

MERGE_OUTCOMES = ("merged", "edit", "theirs", "yours", "skipped", "none", "any")
ACTION_OUTCOMES = ("theirs", "yours", "merge", "skip", "none", "any")
# The option variable a recommendation or an answer names.
OPTION_VARS = {"theirs": b"rOptTheirs", "yours": b"rOptYours", "merge": b"rOptMerge",
               "skip": b"rOptSkip"}

_CHUNK_RE = re.compile(r"([0-9]+):(.*)", re.S)


# ---------------------------------------------------------------------------
# Packed messages (the form a client unpacks with UnMarshall2)


def _pack_int(n):
    return struct.pack("<i", n)


def _pack_string(data):
    return _pack_int(len(data)) + data


def pack_message(code, fmt, args=(), walk=None):
    """One message in the packed form: severity, generic, count, then the
    code word and format, then the arguments; walk is the offset in the
    format where the receiver binds its next argument."""
    code &= 0xFFFFFFFF
    severity = code >> 28
    generic = (code >> 16) & 0xFF
    signed = code - (1 << 32) if code & 0x80000000 else code
    out = _pack_int(severity) + _pack_int(generic) + _pack_int(1)
    out += _pack_int(signed) + _pack_string(fmt) + b"\0"
    for name, value in args:
        out += _pack_string(name) + _pack_string(value)
    if walk is not None:
        out += _pack_string(b"errorMarshall2WalkOffset") + _pack_string(str(walk).encode())
    return out


def _info(sub, fmt):
    args = min(len(re.findall(rb"%[^%]+%", fmt)), 15)
    return (1 << 28) | (args << 24) | (6 << 10) | sub


# The texts of an action resolve, by variable: (format, whether the
# client binds an argument into it). The option words are those of a
# file-type resolve.
ACTION_TEXTS = (
    (b"rOptTheirs", b"at", False),
    (b"rOptYours", b"ay", False),
    (b"rOptMerge", b"am", False),
    (b"rOptSkip", b"s", False),
    (b"rOptHelp", b"?", False),
    (b"rOptAuto", b"a", False),
    (b"rActionTheirs", b"use their action", False),
    (b"rActionYours", b"keep your action", False),
    (b"rActionMerge", b"combine both actions", False),
    (b"rPromptTheirs", b"Theirs: %action%", True),
    (b"rPromptYours", b"Yours: %action%", True),
    (b"rPromptMerge", b"Merged: %action%", True),
    (b"rPromptType", b"Resolving %resolveType%:", True),
    (b"rUserPrompt", b"Accept(at/ay/am) Skip(s) Help(?) [%default%]: ", True),
    (b"rUserHelp", b"Help for the %resolveType% resolve.", True),
    (b"rUserError", b"Unknown answer '%answer%'.", True),
)


# ---------------------------------------------------------------------------
# Parsing


def parse_merge(rest, line, base_dir):
    from scenario import ScenarioError, Step, _choice, _literal, _options, parse_value

    usage = ("merge PATH [BITS:VALUE]... [handle= type= type2= type3= type4= base= theirs= "
             "yours= digest= diffFlags= auto= perms= outcome= force= two noBase showAll "
             "noconfirm nodecline]")
    if not rest:
        raise ScenarioError(line, usage)
    chunks = []
    i = 1
    while i < len(rest):
        m = _CHUNK_RE.fullmatch(rest[i])
        if not m:
            break
        chunks.append((int(m.group(1)), parse_value(m.group(2), line, base_dir)))
        i += 1
    opts = _options(rest[i:], line, base_dir,
                    ("handle", "type", "type2", "type3", "type4", "base", "theirs", "yours",
                     "digest", "diffFlags", "auto", "perms", "outcome", "force"),
                    ("two", "noBase", "showAll", "noconfirm", "nodecline"), usage)
    outcome = _choice(opts, "outcome", MERGE_OUTCOMES, "any", line)
    auto = _choice(opts, "auto", ("auto", "safe", "force", "other"), None, line)
    force = _choice(opts, "force", ("yes", "no", "theirs"), None, line)
    if "two" in opts and ("noBase" in opts or "showAll" in opts):
        raise ScenarioError(line, "a two-way merge takes neither noBase nor showAll")
    return Step("merge", line, path=parse_value(rest[0], line, base_dir), chunks=chunks,
                opts=opts, outcome=outcome, auto=auto, force=force,
                handle=_literal(opts["handle"], line) if "handle" in opts
                else DEFAULT_MERGE_HANDLE)


def parse_actionresolve(rest, line, base_dir):
    from scenario import ScenarioError, Step, _choice, _options

    usage = ("actionresolve [type= auto=theirs|yours|merge|skip outcome= without=theirs,yours,"
             "merge preview noconfirm nodecline]")
    opts = _options(rest, line, base_dir, ("type", "auto", "outcome", "without"),
                    ("preview", "noconfirm", "nodecline"), usage)
    auto = _choice(opts, "auto", tuple(OPTION_VARS), "skip", line)
    outcome = _choice(opts, "outcome", ACTION_OUTCOMES, "any", line)
    without = set()
    if "without" in opts:
        without = set(opts["without"].resolve({}).decode().split(","))
        if not without <= {"theirs", "yours", "merge"}:
            raise ScenarioError(line, "without= names theirs, yours and merge")
    if "preview" in opts and outcome not in ("none", "any"):
        raise ScenarioError(line, "a preview is not answered")
    return Step("actionresolve", line, opts=opts, auto=auto, outcome=outcome, without=without)


PARSERS = {"merge": parse_merge, "actionresolve": parse_actionresolve}


def awaited(step):
    """What a step waits for from the client, or None."""
    if step.kind == "merge" and step.outcome != "none" and "noconfirm" not in step.opts:
        return "the answer to client-CloseMerge (line %d)" % step.line
    if step.kind == "actionresolve" and step.outcome != "none" and "preview" not in step.opts:
        return "the answer to client-ActionResolve (line %d)" % step.line
    return None


# ---------------------------------------------------------------------------
# Running


def _side_digest(chunks, bit):
    from scenario import md5hex

    return md5hex(b"".join(data for bits, data in chunks if bits & bit))


def run_merge(conn, step, captures):
    """Sends the merge and checks the client's answer: its function, the
    choice, the digest of the chosen side and the force value."""
    from session import Failure

    o = step.opts

    def opt(name):
        return conn.resolve(o[name], captures, step) if name in o else None

    two = "two" in o
    path = conn.resolve(step.path, captures, step)
    pairs = [(b"path", path), (b"handle", step.handle)]
    for name, var in (("type", b"type"), ("type2", b"type2"), ("type3", b"type3"),
                      ("type4", b"type4"), ("base", b"baseName"), ("theirs", b"theirName"),
                      ("yours", b"yourName"), ("digest", b"digest"), ("diffFlags", b"diffFlags")):
        if name in o:
            pairs.append((var, opt(name)))
    for flag in ("noBase", "showAll"):
        if flag in o:
            pairs.append((flag.encode(), b""))
    conn.call(b"client-OpenMerge2" if two else b"client-OpenMerge3", pairs)
    chunks = [(bits, conn.resolve(v, captures, step)) for bits, v in step.chunks]
    for bits, data in chunks:
        write = [(b"handle", step.handle), (b"data", data)]
        if not two:
            write.append((b"bits", str(bits).encode()))
        conn.call(b"client-WriteMerge", write)
    close = [(b"handle", step.handle)]
    if "noconfirm" not in o:
        close.append((b"mergeConfirm", MERGE_CONFIRM))
    if "nodecline" not in o:
        close.append((b"mergeDecline", MERGE_DECLINE))
    if "perms" in o:
        close.append((b"mergePerms", opt("perms")))
    if step.auto is not None:
        close.append((b"mergeAuto", step.auto.encode()))
    conn.call(b"client-CloseMerge", close)
    if awaited(step) is None:
        return
    what = awaited(step)
    msg = conn.next_call(what)
    if msg is None:
        raise Failure("the client closed the connection while %s was expected" % what)
    if msg.func not in (MERGE_CONFIRM.decode(), MERGE_DECLINE.decode()):
        raise Failure("line %d: the client called %r after client-CloseMerge" % (step.line, msg.func))
    how = (msg.get(b"mergeHow") or b"").decode("utf-8", "replace")
    outcome = "skipped" if msg.func == MERGE_DECLINE.decode() else how
    problems = []
    if step.outcome != "any" and outcome != step.outcome:
        problems.append("the outcome is %r, expected %s" % (outcome, step.outcome))
    if msg.get(b"handle") != step.handle:
        problems.append("the answer names handle %r" % msg.get(b"handle"))
    digest = msg.get(b"digest")
    side = {"merged": 8, "theirs": 2, "yours": 4}.get(outcome)
    if digest is not None and side is not None and not two:
        want = _side_digest(chunks, side)
        if digest != want:
            problems.append("digest %r is not that of the %s text %r" % (digest, outcome, want))
    if digest is not None and two and outcome == "theirs":
        want = _side_digest([(1, d) for _, d in chunks], 1)
        if digest != want:
            problems.append("digest %r is not that of theirs %r" % (digest, want))
    if step.force is not None and msg.get(b"force") != step.force.encode():
        problems.append("force is %r, expected %s" % (msg.get(b"force"), step.force))
    if problems:
        raise Failure("line %d: merge: %s" % (step.line, "; ".join(problems)))
    conn.event("merge", path=path.decode("utf-8", "replace"), outcome=outcome)


def run_actionresolve(conn, step, captures):
    """Sends an action resolve and checks the client's answer."""
    from scenario import error_code
    from session import Failure

    o = step.opts
    pairs = []
    for sub, (name, fmt, binds) in enumerate(ACTION_TEXTS, start=10):
        option = name[len(b"rAction"):].decode().lower() if name.startswith(b"rAction") else None
        if option in step.without:
            continue
        pairs.append((name, pack_message(_info(sub, fmt), fmt, walk=0 if binds else None)))
    action_type = conn.resolve(o["type"], captures, step) if "type" in o else b"filetype"
    pairs.append((b"rActionType", pack_message(error_code("info:0:6:9", b""), action_type)))
    pairs.append((b"rAutoResult", OPTION_VARS[step.auto]))
    if "preview" in o:
        pairs.append((b"preview", b""))
    if "noconfirm" not in o:
        pairs.append((b"confirm", ACTION_CONFIRM))
    if "nodecline" not in o:
        pairs.append((b"decline", ACTION_DECLINE))
    conn.call(b"client-ActionResolve", pairs)
    what = awaited(step)
    if what is None:
        return
    msg = conn.next_call(what)
    if msg is None:
        raise Failure("the client closed the connection while %s was expected" % what)
    answered = {v: k for k, v in OPTION_VARS.items()}.get(msg.get(b"rUserResult"))
    problems = []
    if msg.func not in (ACTION_CONFIRM.decode(), ACTION_DECLINE.decode()):
        problems.append("the client called %r" % msg.func)
    elif (msg.func == ACTION_DECLINE.decode()) != (answered == "skip"):
        problems.append("%s answered through %s" % (answered, msg.func))
    if answered is None:
        problems.append("rUserResult is %r" % msg.get(b"rUserResult"))
    elif step.outcome != "any" and answered != step.outcome:
        problems.append("the answer is %s, expected %s" % (answered, step.outcome))
    if problems:
        raise Failure("line %d: actionresolve: %s" % (step.line, "; ".join(problems)))
    conn.event("actionresolve", outcome=answered)
