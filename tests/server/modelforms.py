"""Commands of the model depot about the objects behind spec forms and
their lists: info, users, clients, labels, branches, groups, counters,
jobs and fixes, and the spec commands client, label, branch, user, job,
jobspec and change with -o, -i and -d."""

import re

import modelfiles
import modelpaths
import modelspec
from modelhelp import date_text, day_text, need_client, now, truncate_desc
from modelpaths import Pattern, View
from modelserver import CmdError
from modelstate import (
    DEFAULT_CLIENT_OPTIONS,
    Branch,
    Change,
    Client,
    Fix,
    JobField,
    Label,
    User,
    md5hex,
)

MASKED_PASSWORD = "******"


# ---------------------------------------------------------------------------
# Spec helpers


def spec_output(cmd, spec, values):
    """A spec form: in tagged mode a record of "specdef" and the values
    (list fields numbered), otherwise the form text."""
    if cmd.tagged:
        rec = [("specdef", spec.encode())]
        for f in spec.fields:
            v = values.get(f.tag)
            if v is None:
                continue
            if f.type in modelspec.LIST_TYPES:
                for i, item in enumerate(v):
                    rec.append(("%s%d" % (f.tag, i), item))
            else:
                rec.append((f.tag, v))
        cmd.tag(rec)
    else:
        cmd.info(spec.format(values))


def spec_input(cmd, spec):
    """Asks the client for the form text of a -i command and reads it."""
    msg = cmd.ask(b"client-InputData", [("specdef", spec.encode()), ("confirm", "dm-SpecInput")],
                  ("dm-SpecInput",))
    data = (msg.get(b"data") or b"").decode("utf-8", "surrogateescape")
    return spec.parse(data)


def check_name(name, kind):
    if not name or re.search(r"[\s@#*%,/]|\.\.\.", name) or name in (".", ".."):
        raise CmdError("SpecNameInvalid", name=name)
    if name.isdigit():
        raise CmdError("SpecNameNumeric", name=name)


def _one_name(cmd, args, usage, default=None):
    if len(args) > 1:
        raise CmdError("Usage", usage=usage)
    return args[0] if args else default


def _view_of(m, lines, two_sided):
    view = View([], m.nocase, two_sided)
    for line in lines or []:
        view.add(line)
    return view


def _locked_against(m, obj, cmd, flags):
    return ("locked" in obj.options.split() and not m.same(obj.owner, cmd.session.user)
            and "f" not in flags)


def check_force(cmd, flags):
    """-f sets aside ownership, locks and read-only fields: for super users
    only."""
    if "f" in flags and not cmd.model.is_super(cmd.session.user):
        raise CmdError("NotYourTicket")


def _check_on_a_depot(m, side):
    """Refuses a view line's depot side that names no depot. A side whose
    depot part is a wildcard ("//...", "//*/src/...") maps every depot it
    matches, so it is taken as it stands."""
    depot = side[2:].split("/", 1)[0]
    if side.startswith("//") and modelpaths.has_wildcards(depot):
        return
    if m.depot_of(side) is None:
        raise CmdError("DepotMissing", path=side, depot=depot)


def _views_on_depots(m, view):
    for vl in view.lines:
        _check_on_a_depot(m, vl.left)


# ---------------------------------------------------------------------------
# info


def cmd_info(cmd):
    m = cmd.model
    cmd.options("s", "info [-s]")
    c = m.client(cmd.session.client)
    fields = [("userName", cmd.session.user),
              ("clientName", c.name if c is not None else "*unknown*"),
              ("clientHost", (c.host if c is not None and c.host else cmd.session.host))]
    if c is not None:
        fields.append(("clientRoot", c.root or "null"))
    fields += [
        ("clientCwd", cmd.session.cwd),
        ("clientAddress", cmd.conn.peer.rsplit(":", 1)[0]),
        ("serverAddress", cmd.conn.address.decode()),
        ("serverRoot", m.server_root),
        ("serverDate", date_text(now()) + " +0000 UTC"),
        ("serverUptime", "%02d:%02d:%02d" % _hms(now() - m.start_time)),
        ("serverVersion", m.server_version),
        ("serverLicense", "none"),
        ("caseHandling", "insensitive" if m.nocase else "sensitive"),
    ]
    if m.unicode:
        fields.append(("unicode", "enabled"))
    if cmd.tagged:
        cmd.tag(fields)
        return
    labels = {
        "userName": "User name", "clientName": "Client name", "clientHost": "Client host",
        "clientRoot": "Client root", "clientCwd": "Current directory",
        "clientAddress": "Client address", "serverAddress": "Server address",
        "serverRoot": "Server root", "serverDate": "Server date", "serverUptime": "Server uptime",
        "serverVersion": "Server version", "serverLicense": "Server license",
        "caseHandling": "Case handling", "unicode": "Unicode",
    }
    for name, value in fields:
        if name == "clientName" and value == "*unknown*":
            cmd.info("Client unknown.")
            continue
        cmd.info("%s: %s" % (labels[name], value))


def _hms(seconds):
    seconds = max(0, seconds)
    return seconds // 3600, (seconds // 60) % 60, seconds % 60


# ---------------------------------------------------------------------------
# lists


def cmd_users(cmd):
    m = cmd.model
    flags, args = cmd.options("m:al", "users [-m max] [user ...]")
    limit = cmd.limit(flags)
    pats = [Pattern(a, True) for a in args]
    count = 0
    for u in sorted(m.users.values(), key=lambda u: m.key(u.name)):
        if pats and not any(p.match(u.name) is not None for p in pats):
            continue
        if limit is not None and count >= limit:
            break
        count += 1
        fields = [("User", u.name), ("Email", u.email), ("Update", str(u.update)),
                  ("Access", str(u.access)), ("FullName", u.fullname)]
        if u.password is not None:
            fields.append(("Password", "enabled"))
        cmd.record(fields, "%s <%s> (%s) accessed %s" % (u.name, u.email, u.fullname,
                                                          day_text(u.access)))


def _filtered(cmd, flags, items):
    m = cmd.model
    limit = cmd.limit(flags)
    pat = Pattern(flags["e"], m.nocase) if "e" in flags else None
    count = 0
    for obj in sorted(items, key=lambda o: m.key(o.name)):
        if "u" in flags and not m.same(obj.owner, flags["u"]):
            continue
        if pat is not None and pat.match(obj.name) is None:
            continue
        if limit is not None and count >= limit:
            break
        count += 1
        yield obj


def cmd_clients(cmd):
    m = cmd.model
    flags, args = cmd.options("u:m:e:", "clients [-u user -m max -e pattern]")
    if args:
        raise CmdError("Usage", usage="clients [-u user -m max -e pattern]")
    for c in _filtered(cmd, flags, m.clients.values()):
        cmd.record(
            [("client", c.name), ("Update", str(c.update)), ("Access", str(c.access)),
             ("Owner", c.owner), ("Host", c.host), ("Root", c.root), ("Options", c.options),
             ("SubmitOptions", c.submit_options), ("LineEnd", c.line_end),
             ("Description", c.desc)],
            "Client %s %s root %s '%s'" % (c.name, day_text(c.update), c.root,
                                           truncate_desc(c.desc, False)),
        )


def cmd_labels(cmd):
    m = cmd.model
    usage = "labels [-u user -m max -e pattern] [file[revrange]]"
    flags, args = cmd.options("u:m:e:t", usage)
    holders = None
    if args:
        holders = set()
        for arg in args:
            paths, low, high, syntax, pattern = m.match_files(arg, cmd.session, include_opened=False)
            keys = {m.key(p) for p in paths}
            for lab in m.labels.values():
                if any(k in keys for k in lab.files):
                    holders.add(m.key(lab.name))
    for lab in _filtered(cmd, flags, m.labels.values()):
        if holders is not None and m.key(lab.name) not in holders:
            continue
        cmd.record(
            [("label", lab.name), ("Update", str(lab.update)), ("Access", str(lab.access)),
             ("Owner", lab.owner), ("Options", lab.options), ("Revision", lab.revision or None),
             ("Description", lab.desc)],
            "Label %s %s '%s'" % (lab.name, day_text(lab.update), truncate_desc(lab.desc, False)),
        )


def cmd_branches(cmd):
    m = cmd.model
    flags, args = cmd.options("u:m:e:t", "branches [-u user -m max -e pattern]")
    for b in _filtered(cmd, flags, m.branches.values()):
        cmd.record(
            [("branch", b.name), ("Update", str(b.update)), ("Access", str(b.access)),
             ("Owner", b.owner), ("Options", b.options), ("Description", b.desc)],
            "Branch %s %s '%s'" % (b.name, day_text(b.update), truncate_desc(b.desc, False)),
        )


def _group_members(m, g, seen=None):
    seen = seen or set()
    if m.key(g.name) in seen:
        return []
    seen.add(m.key(g.name))
    users = list(g.users)
    for sub in g.subgroups:
        sg = m.get(m.groups, sub)
        if sg is not None:
            users += _group_members(m, sg, seen)
    return users


def cmd_groups(cmd):
    m = cmd.model
    flags, args = cmd.options("vim:", "groups [-v] [-i] [user | group]")
    limit = cmd.limit(flags)
    who = args[0] if args else None
    count = 0
    for g in sorted(m.groups.values(), key=lambda g: m.key(g.name)):
        members = _group_members(m, g) if "i" in flags else list(g.users)
        if who is not None and not any(m.same(u, who) for u in members + g.owners):
            continue
        if limit is not None and count >= limit:
            break
        count += 1
        if who is not None:
            user = next((u for u in members + g.owners if m.same(u, who)), who)
            fields = [("group", g.name), ("user", user),
                      ("isOwner", "1" if any(m.same(o, who) for o in g.owners) else "0"),
                      ("isUser", "1" if any(m.same(u, who) for u in members) else "0")]
        else:
            fields = [("group", g.name)]
        if "v" in flags:
            fields += [("maxResults", g.max_results), ("maxScanRows", g.max_scan_rows),
                       ("maxLockTime", g.max_lock_time), ("timeout", str(g.timeout))]
        cmd.record(fields, g.name)


def cmd_counter(cmd):
    m = cmd.model
    usage = "counter [-f] [-d] name [value]"
    flags, args = cmd.options("fd", usage)
    if not args or len(args) > 2:
        raise CmdError("Usage", usage=usage)
    name = args[0]
    if name == "change":
        if len(args) == 2 or "d" in flags:
            raise CmdError("CounterReadOnly", counter=name)
        value = str(m.change_counter())
    elif "d" in flags:
        if name not in m.counters:
            raise CmdError("NoSuchCounter", counter=name)
        value = m.counters.pop(name)
        cmd.message("CounterValue", counter=name)
        return
    elif len(args) == 2:
        cmd.number(args[1])
        m.counters[name] = args[1]
        cmd.message("CounterValue", counter=name)
        return
    else:
        value = m.counters.get(name, "0")
    cmd.record([("counter", name), ("value", value)], value)


def cmd_counters(cmd):
    m = cmd.model
    cmd.options("", "counters")
    values = dict(m.counters)
    values["change"] = str(m.change_counter())
    for name in sorted(values):
        cmd.record([("counter", name), ("value", values[name])], "%s = %s" % (name, values[name]))


# ---------------------------------------------------------------------------
# jobs


def job_values_text(m, job):
    """A job's fields as texts (dates as YYYY/MM/DD HH:MM:SS)."""
    return {f.name: job[f.name] for f in m.jobspec if job.get(f.name) is not None}


def _status_field(m):
    return m.job_field(code=102)


class JobView:
    """A job filter: words and field=value terms joined by blanks or "&"
    (and), "|" (or), "^" (not) and parentheses; values may use "*"."""

    def __init__(self, m, text):
        self.m = m
        # A double-quoted part is one literal value, operators and blanks
        # included.
        self.tokens = re.findall(r'\(|\)|\||&|\^|(?:"[^"]*"|[^\s()|&^"])+', text)
        self.pos = 0
        if not self.tokens:
            raise CmdError("BadJobView", expr=text, reason="empty expression")
        self.text = text
        self.tree = self.parse_or()
        if self.pos != len(self.tokens):
            raise CmdError("BadJobView", expr=text, reason="unexpected '%s'" % self.tokens[self.pos])

    def peek(self):
        return self.tokens[self.pos] if self.pos < len(self.tokens) else None

    def parse_or(self):
        left = self.parse_and()
        while self.peek() == "|":
            self.pos += 1
            left = ("or", left, self.parse_and())
        return left

    def parse_and(self):
        left = self.parse_not()
        while self.peek() not in (None, "|", ")"):
            if self.peek() == "&":
                self.pos += 1
            left = ("and", left, self.parse_not())
        return left

    def parse_not(self):
        if self.peek() == "^":
            self.pos += 1
            return ("not", self.parse_not())
        if self.peek() == "(":
            self.pos += 1
            inner = self.parse_or()
            if self.peek() != ")":
                raise CmdError("BadJobView", expr=self.text, reason="missing ')'")
            self.pos += 1
            return inner
        tok = self.peek()
        if tok is None or tok in ("|", "&", ")"):
            raise CmdError("BadJobView", expr=self.text, reason="missing term")
        self.pos += 1
        m = re.fullmatch(r"([A-Za-z][A-Za-z0-9_]*)(=|<=|>=|<|>)(.*)", tok)
        if m:
            field = self.m.job_field(name=m.group(1))
            if field is None:
                raise CmdError("UnknownJobField", field=m.group(1))
            return ("term", field.name, m.group(2), m.group(3).replace('"', ""))
        return ("word", tok.replace('"', ""))

    def matches(self, job, node=None):
        node = self.tree if node is None else node
        kind = node[0]
        if kind == "or":
            return self.matches(job, node[1]) or self.matches(job, node[2])
        if kind == "and":
            return self.matches(job, node[1]) and self.matches(job, node[2])
        if kind == "not":
            return not self.matches(job, node[1])
        if kind == "word":
            pat = re.compile(_glob_re(node[1]), re.I)
            return any(pat.search(v or "") for v in job.values())
        name, op, value = node[1], node[2], node[3]
        have = job.get(name) or ""
        if op == "=":
            if "*" in value:
                return re.fullmatch(_glob_re(value), have, re.I | re.S) is not None
            words = re.findall(r"\S+", have.lower())
            return value.lower() == have.lower() or value.lower() in words
        a, b = have, value
        da, db = modelpaths.parse_date(a), modelpaths.parse_date(b)
        if da is not None and db is not None:
            a, b = da, db
        return {"<": a < b, ">": a > b, "<=": a <= b, ">=": a >= b}[op]


def _glob_re(text):
    return ".*".join(re.escape(p) for p in text.split("*"))


def _jobs_by_paths(cmd, args, include_integ):
    m = cmd.model
    numbers, _ = modelfiles.change_paths_filter(cmd, args, include_integ)
    return {m.key(fx.job) for fx in m.fixes if fx.change in numbers}


def cmd_jobs(cmd):
    m = cmd.model
    usage = "jobs [-e jobview -i -l -r -m max] [file[revRange] ...]"
    flags, args = cmd.options("e:ilrm:", usage)
    limit = cmd.limit(flags)
    view = JobView(m, flags["e"]) if "e" in flags else None
    keep = _jobs_by_paths(cmd, args, "i" in flags) if args else None
    name_field = m.job_name_field()
    keys = sorted(m.jobs, reverse="r" in flags)
    spec = modelspec.job_spec(m.jobspec)
    count = 0
    for k in keys:
        job = m.jobs[k]
        if keep is not None and k not in keep:
            continue
        if view is not None and not view.matches(job):
            continue
        if limit is not None and count >= limit:
            break
        values = job_values_text(m, job)
        fields = [] if count else [("specdef", spec.encode())]
        count += 1
        fields += [(f.name, values[f.name]) for f in m.jobspec if f.name in values]
        status = values.get(_status_field(m).name, "") if _status_field(m) else ""
        user_f = m.job_field(code=103)
        date_f = m.job_field(code=104)
        desc_f = m.job_field(code=105)
        desc = values.get(desc_f.name, "") if desc_f else ""
        line = "%s on %s by %s *%s* '%s'" % (
            job[name_field], (values.get(date_f.name, "") if date_f else "")[:10],
            values.get(user_f.name, "") if user_f else "", status,
            desc if "l" in flags else truncate_desc(desc, False))
        cmd.record(fields, line)
    if count == 0 and keep is None and view is None and not m.jobs:
        return


def _job_presets(cmd, job, creating, given=()):
    """Fields that the jobspec fills in: always fields at every
    save, once and preset fields when the job is created; given fields
    (set with -f) keep the form's value."""
    m = cmd.model
    for f in m.jobspec:
        if f.code == 101 or f.name in given:
            continue
        preset = _preset_value(cmd, f)
        if f.fieldtype == "always" and preset is not None:
            job[f.name] = preset
        elif creating and not job.get(f.name) and preset is not None:
            job[f.name] = preset


def _preset_value(cmd, f):
    if f.preset is None:
        return None
    if f.preset == "$user":
        return cmd.session.user
    if f.preset == "$now":
        return date_text(now())
    if f.preset == "$blank":
        return "<enter description here>\n"
    return f.preset


def new_job_name(m):
    n = 0
    for k in m.jobs:
        mm = re.fullmatch(r"job(\d+)", k, re.I)
        if mm:
            n = max(n, int(mm.group(1)))
    return "job%06d" % (n + 1)


def cmd_job(cmd):
    m = cmd.model
    usage = "job [-f] [-d | -o | -i] [jobName]"
    flags, args = cmd.options("fdoi", usage)
    spec = modelspec.job_spec(m.jobspec)
    name_field = m.job_name_field()
    if "i" in flags:
        return ("input", flags)
    name = _one_name(cmd, args, usage)
    if "d" in flags:
        if name is None:
            raise CmdError("Usage", usage=usage)
        job = m.get(m.jobs, name)
        if job is None:
            raise CmdError("NoSuchJob", job=name)
        check_force(cmd, flags)
        fixes = [fx for fx in m.fixes if m.same(fx.job, name)]
        if fixes:
            raise CmdError("JobHasFixes", job=name, count=str(len(fixes)))
        del m.jobs[m.key(name)]
        cmd.message("JobDeleted", job=job[name_field])
        return None
    if "o" not in flags:
        raise CmdError("Usage", usage=usage)
    job = m.get(m.jobs, name) if name not in (None, "new") else None
    if job is None:
        if name not in (None, "new"):
            values = {name_field: name}
        else:
            values = {name_field: "new"}
        _job_presets(cmd, values, True)
        date_f = m.job_field(code=104)
        if date_f is not None and date_f.fieldtype == "always":
            values.pop(date_f.name, None)
    else:
        values = job_values_text(m, job)
    spec_output(cmd, spec, values)
    return None


def job_input(cmd, flags):
    """job -i: runs without the lock while the client sends the form. With
    -f the form also sets the read-only fields."""
    m = cmd.model
    with m.lock:
        check_force(cmd, flags)
        spec = modelspec.job_spec(m.jobspec)
    values = spec_input(cmd, spec)
    with m.lock:
        name_field = m.job_name_field()
        name = values.get(name_field, "").strip()
        if not name:
            raise CmdError("JobNameMissing")
        if name == "new":
            name = new_job_name(m)
        check_name(name, "job")
        old = m.get(m.jobs, name)
        job = dict(old) if old is not None else {}
        forced = "f" in flags
        for f in m.jobspec:
            if f.code == 101:
                continue
            if f.fieldtype == "always" and not forced:
                continue
            if f.fieldtype == "once" and old is not None and old.get(f.name) and not forced:
                continue
            v = values.get(f.name)
            if v is None:
                job.pop(f.name, None)
            else:
                job[f.name] = v
        job[name_field] = old[name_field] if old is not None else name
        _job_presets(cmd, job, old is None, set(values) if forced else set())
        if old is not None and old == job:
            cmd.message("JobNotChanged", job=job[name_field])
        else:
            m.jobs[m.key(name)] = job
            cmd.message("JobCreated", job=job[name_field])


def cmd_jobspec(cmd):
    m = cmd.model
    usage = "jobspec [-o | -i]"
    flags, args = cmd.options("oi", usage)
    if args or not ("o" in flags or "i" in flags):
        raise CmdError("Usage", usage=usage)
    if "i" in flags:
        return ("input", flags)
    spec_output(cmd, modelspec.jobspec_spec(), jobspec_values(m))
    return None


def jobspec_values(m):
    fields, values, presets = [], [], []
    for f in m.jobspec:
        fields.append(modelspec.word_line([str(f.code), f.name, f.type, str(f.length),
                                           f.fieldtype]))
        if f.values:
            values.append(modelspec.word_line([f.name, f.values]))
        if f.preset:
            presets.append(modelspec.word_line([f.name, f.preset]))
    return {"Fields": fields, "Values": values, "Presets": presets,
            "Comments": "# The fields of a job.\n"}


def jobspec_input(cmd, flags):
    m = cmd.model
    values = spec_input(cmd, modelspec.jobspec_spec())
    fields = []
    extra = {}
    for name, key in (("Values", "values"), ("Presets", "preset")):
        for line in values.get(name, []):
            parts = modelspec.split_words(line)
            if len(parts) != 2:
                raise CmdError("JobspecBad", reason="bad %s line '%s'" % (name, line))
            extra.setdefault(parts[0].lower(), {})[key] = parts[1]
    for line in values.get("Fields", []):
        parts = modelspec.split_words(line)
        if len(parts) != 5 or not parts[0].isdigit() or not parts[3].isdigit():
            raise CmdError("JobspecBad", reason="bad field line '%s'" % line)
        code, name, ftype, length, fieldtype = parts
        if ftype not in ("word", "text", "line", "select", "date", "bulk"):
            raise CmdError("JobspecBad", reason="unknown type '%s'" % ftype)
        if fieldtype not in ("optional", "default", "required", "once", "always"):
            raise CmdError("JobspecBad", reason="unknown field type '%s'" % fieldtype)
        e = extra.get(name.lower(), {})
        fields.append(JobField(int(code), name, ftype, int(length), fieldtype, e.get("values"),
                               e.get("preset")))
    codes = [f.code for f in fields]
    if 101 not in codes or len(set(codes)) != len(codes):
        raise CmdError("JobspecBad", reason="field 101 must be given once, codes must differ")
    with m.lock:
        m.jobspec = fields
        cmd.message("JobspecSaved")


def cmd_fixes(cmd):
    m = cmd.model
    usage = "fixes [-i -m max -c changelist# -j jobName] [file[revRange] ...]"
    flags, args = cmd.options("im:c:j:", usage)
    limit = cmd.limit(flags)
    keep = None
    if args:
            keep, _ = modelfiles.change_paths_filter(cmd, args, "i" in flags)
    count = 0
    change = cmd.number(flags["c"]) if "c" in flags else None
    for fx in sorted(m.fixes, key=lambda x: (m.key(x.job), x.change)):
        if change is not None and fx.change != change:
            continue
        if "j" in flags and not m.same(fx.job, flags["j"]):
            continue
        if keep is not None and fx.change not in keep:
            continue
        if limit is not None and count >= limit:
            break
        count += 1
        cmd.record(
            [("Job", fx.job), ("Change", str(fx.change)), ("Date", str(fx.time)),
             ("User", fx.user), ("Client", fx.client), ("Status", fx.status)],
            "%s fixed by change %d on %s by %s@%s (%s)" % (fx.job, fx.change, day_text(fx.time),
                                                          fx.user, fx.client, fx.status),
        )


def _status_values(m):
    f = _status_field(m)
    return f.values.split("/") if f is not None and f.values else []


def add_fix(cmd, job_name, ch, status):
    """Records a fix of a job by a change; a submitted change sets the
    job's status at once, a pending one at its submit."""
    m = cmd.model
    job = m.get(m.jobs, job_name)
    if job is None:
        raise CmdError("NoSuchJob", job=job_name)
    values = _status_values(m)
    if status is None:
        status = "closed" if "closed" in values or not values else values[-1]
    if values and status not in values and status != "same":
        raise CmdError("BadJobStatus", values="/".join(values))
    name = job[m.job_name_field()]
    m.fixes = [fx for fx in m.fixes if not (m.same(fx.job, name) and fx.change == ch.number)]
    m.fixes.append(Fix(name, ch.number, cmd.session.user, cmd.session.client, now(), status))
    if not ch.pending and status != "same" and _status_field(m) is not None:
        job[_status_field(m).name] = status
    return name


def cmd_fix(cmd):
    m = cmd.model
    usage = "fix [-d] [-s status] -c changelist# jobName ..."
    flags, args = cmd.options("ds:c:", usage)
    if "c" not in flags or not args:
        raise CmdError("Usage", usage=usage)
    number = cmd.number(flags["c"])
    ch = m.change(number)
    if ch is None:
        raise CmdError("NoSuchChange", change=flags["c"])
    for name in args:
        if "d" in flags:
            before = len(m.fixes)
            m.fixes = [fx for fx in m.fixes if not (m.same(fx.job, name) and fx.change == number)]
            if len(m.fixes) == before:
                cmd.message("FixMissing", job=name, change=str(number))
            else:
                cmd.message("FixDeleted", job=name, change=str(number))
            continue
        try:
            job = add_fix(cmd, name, ch, flags.get("s"))
        except CmdError as exc:
            cmd.messages(exc.messages)
            cmd.failed = True
            continue
        cmd.message("Fixed", job=job, change=str(number))


# ---------------------------------------------------------------------------
# client, label, branch, user: one command family over a table of kinds


class SpecKind:
    """What differs between the spec commands of one kind of object."""

    def __init__(self, word, title, key, table, spec, values, new_values, read, make,
                 unknown, default_name=None, templates=True, may_change=None, may_create=None,
                 may_delete=None):
        self.word = word  # the command
        self.title = title  # in messages
        self.key = key  # the form field that names the object
        self.table = table  # Model -> dict of the objects
        self.spec = spec  # () -> Spec
        self.values = values  # object -> form values
        self.new_values = new_values  # (cmd, name, template) -> form values
        self.read = read  # (cmd, name, values) -> attributes, checked
        self.make = make  # (model, name) -> a new object
        self.unknown = unknown  # name -> CmdError
        self.default_name = default_name or (lambda cmd: None)
        self.templates = templates
        self.may_change = may_change or _unlocked
        self.may_create = may_create or (lambda cmd, kind, name, flags: None)
        self.may_delete = may_delete or (lambda cmd, obj: None)


def _unlocked(cmd, kind, obj, flags):
    if _locked_against(cmd.model, obj, cmd, flags):
        raise CmdError("SpecLocked", type=kind.word, name=obj.name, owner=obj.owner)


def spec_command(kind):
    """The showing and deleting part of a spec command (under the lock)."""

    def show(cmd):
        m = cmd.model
        usage = "%s [-f] [-d | -o | -i]%s [name]" % (kind.word, " [-t template]" if kind.templates else "")
        flags, args = cmd.options("fdoit:" if kind.templates else "fdoi", usage)
        if "i" in flags:
            return ("input", flags)
        name = _one_name(cmd, args, usage, kind.default_name(cmd))
        if name is None or not ("d" in flags or "o" in flags):
            raise CmdError("Usage", usage=usage)
        table = kind.table(m)
        obj = m.get(table, name)
        if "d" in flags:
            if obj is None:
                raise kind.unknown(name)
            check_force(cmd, flags)
            kind.may_change(cmd, kind, obj, flags)
            kind.may_delete(cmd, obj)
            del table[m.key(name)]
            cmd.message("SpecDeleted", type=kind.title, name=obj.name)
            return None
        if obj is not None and "t" not in flags:
            spec_output(cmd, kind.spec(), kind.values(obj))
            return None
        template = None
        if "t" in flags:
            template = m.get(table, flags["t"])
            if template is None:
                raise kind.unknown(flags["t"])
        spec_output(cmd, kind.spec(), kind.new_values(cmd, name, template))
        return None

    return show


def spec_saver(kind):
    """The -i part of a spec command: the form first, then the lock."""

    def take(cmd, flags):
        m = cmd.model
        with m.lock:
            check_force(cmd, flags)
        values = spec_input(cmd, kind.spec())
        name = values.get(kind.key, "")
        check_name(name, kind.word)
        with m.lock:
            table = kind.table(m)
            obj = m.get(table, name)
            if obj is not None:
                kind.may_change(cmd, kind, obj, flags)
            else:
                kind.may_create(cmd, kind, name, flags)
            attrs = kind.read(cmd, name, values)
            creating = obj is None
            if creating:
                obj = kind.make(m, name)
            before = None if creating else kind.values(obj)
            for attr, value in attrs.items():
                setattr(obj, attr, value)
            if not creating and _same_spec(before, kind.values(obj)):
                cmd.message("SpecNotChanged", type=kind.title, name=obj.name)
                return
            obj.update = now()
            table[m.key(name)] = obj
            cmd.message("SpecSaved", type=kind.title, name=obj.name)

    return take


def _same_spec(a, b):
    ignore = ("Update", "Access")
    return {k: v for k, v in a.items() if k not in ignore} == {
        k: v for k, v in b.items() if k not in ignore
    }


def _depot_views(m):
    return sorted(m.depots.values(), key=lambda d: m.key(d.name))


def _owner(cmd, values):
    return values.get("Owner") or cmd.session.user


def client_values(c):
    return {
        "Client": c.name, "Update": date_text(c.update), "Access": date_text(c.access),
        "Owner": c.owner, "Host": c.host, "Description": c.desc, "Root": c.root,
        "AltRoots": list(c.altroots), "Options": c.options,
        "SubmitOptions": c.submit_options, "LineEnd": c.line_end, "View": c.view.texts(),
    }


def new_client_values(cmd, name, template):
    m = cmd.model
    values = {"Client": name, "Owner": cmd.session.user, "Host": cmd.session.host,
              "Description": "Created by %s.\n" % cmd.session.user,
              "Root": cmd.session.cwd or "/", "Options": DEFAULT_CLIENT_OPTIONS,
              "SubmitOptions": "submitunchanged", "LineEnd": "local"}
    if template is not None:
        values["Options"] = template.options
        values["Root"] = template.root
        values["View"] = [
            "%s %s" % (modelpaths.quote_path(vl.kind + vl.left),
                       modelpaths.quote_path(_rename_client(vl.right, template.name, name)))
            for vl in template.view.lines
        ]
    else:
        values["View"] = ["//%s/... //%s/%s/..." % (d.name, name, d.name) for d in _depot_views(m)]
    return values


def _rename_client(path, old, new):
    prefix = "//" + old + "/"
    return "//" + new + "/" + path[len(prefix):] if path.startswith(prefix) else path


def read_client(cmd, name, values):
    m = cmd.model
    if not values.get("Root"):
        raise CmdError("ClientRootMissing")
    view = _view_of(m, values.get("View"), True)
    _views_on_depots(m, view)
    for vl in view.lines:
        if not m.key(vl.right).startswith(m.key("//" + name + "/")):
            raise CmdError("MustReferToClient", path=vl.right, client=name)
    return {"owner": _owner(cmd, values), "host": values.get("Host", ""),
            "desc": values.get("Description", ""), "root": values["Root"],
            "altroots": values.get("AltRoots", []),
            "options": values.get("Options", DEFAULT_CLIENT_OPTIONS),
            "submit_options": values.get("SubmitOptions", "submitunchanged"),
            "line_end": values.get("LineEnd", "local"), "view": view}


def _client_has_opened(cmd, c):
    if c.opened:
        raise CmdError("ClientHasOpened", client=c.name)


def label_values(lab):
    return {"Label": lab.name, "Update": date_text(lab.update), "Access": date_text(lab.access),
            "Owner": lab.owner, "Description": lab.desc, "Options": lab.options,
            "Revision": lab.revision or None, "View": lab.view.texts()}


def new_label_values(cmd, name, template):
    values = {"Label": name, "Owner": cmd.session.user,
              "Description": "Created by %s.\n" % cmd.session.user, "Options": "unlocked",
              "View": ["//%s/..." % d.name for d in _depot_views(cmd.model)]}
    if template is not None:
        values.update({"Options": template.options, "Description": template.desc,
                       "View": template.view.texts()})
    return values


def read_label(cmd, name, values):
    m = cmd.model
    view = _view_of(m, values.get("View"), False)
    _views_on_depots(m, view)
    revision = values.get("Revision", "")
    if revision:
        _check_label_revision(m, revision)
    return {"owner": _owner(cmd, values), "desc": values.get("Description", ""),
            "options": values.get("Options", "unlocked"), "revision": revision,
            "view": view}


def _check_label_revision(m, text):
    """A label's Revision: one change, date, label or revision number after
    "@" or "#"; no range."""
    sigil, rest = text[:1], text[1:]
    if sigil not in ("@", "#") or not rest or "," in rest:
        raise CmdError("BadRevision", rev=text)
    try:
        modelpaths.parse_one_spec(sigil, rest, m.spec_exists("label"), m.spec_exists("client"))
    except modelpaths.PathError:
        raise CmdError("BadRevision", rev=text) from None


def branch_values(b):
    return {"Branch": b.name, "Update": date_text(b.update), "Access": date_text(b.access),
            "Owner": b.owner, "Description": b.desc, "Options": b.options,
            "View": b.view.texts()}


def new_branch_values(cmd, name, template):
    values = {"Branch": name, "Owner": cmd.session.user,
              "Description": "Created by %s.\n" % cmd.session.user, "Options": "unlocked",
              "View": []}
    if template is not None:
        values.update({"View": template.view.texts(), "Options": template.options})
    return values


def read_branch(cmd, name, values):
    m = cmd.model
    view = _view_of(m, values.get("View"), True)
    for vl in view.lines:
        for side in (vl.left, vl.right):
            _check_on_a_depot(m, side)
    return {"owner": _owner(cmd, values), "desc": values.get("Description", ""),
            "options": values.get("Options", "unlocked"), "view": view}


def user_values(u):
    return {"User": u.name, "Email": u.email, "Update": date_text(u.update),
            "Access": date_text(u.access), "FullName": u.fullname, "JobView": u.jobview or None,
            "Password": MASKED_PASSWORD if u.password is not None else None,
            "Reviews": [modelspec.quote_word(r) for r in u.reviews]}


def new_user_values(cmd, name, template):
    return {"User": name, "Email": "%s@%s" % (name, cmd.session.host or "model"), "FullName": name}


def read_user(cmd, name, values):
    # A review path comes back without the quotes that kept its blanks.
    reviews = [modelspec.split_words(r)[0] for r in values.get("Reviews", [])]
    attrs = {"email": values.get("Email", ""), "fullname": values.get("FullName", ""),
             "jobview": values.get("JobView", ""), "reviews": reviews}
    pw = values.get("Password")
    if pw is not None and pw != MASKED_PASSWORD:
        attrs["password"] = md5hex(pw.encode("utf-8", "surrogateescape")) if pw else None
    return attrs


def _own_user(cmd, kind, u, flags):
    _own_user_name(cmd, kind, u.name, flags)


def _own_user_name(cmd, kind, name, flags):
    """A user's spec is made and changed by that user; another's only with
    -f (which super users alone may give)."""
    if not cmd.model.same(name, cmd.session.user) and "f" not in flags:
        raise CmdError("NotYourTicket")


SPEC_KINDS = {
    "client": SpecKind(
        "client", "Client", "Client", lambda m: m.clients, modelspec.client_spec, client_values,
        new_client_values, read_client, lambda m, n: Client(n, "", "", m.nocase),
        lambda n: CmdError("NoSuchClient", client=n), lambda cmd: cmd.session.client,
        may_delete=_client_has_opened),
    "label": SpecKind(
        "label", "Label", "Label", lambda m: m.labels, modelspec.label_spec, label_values,
        new_label_values, read_label, lambda m, n: Label(n, "", m.nocase),
        lambda n: CmdError("NoSuchLabel", label=n)),
    "branch": SpecKind(
        "branch", "Branch", "Branch", lambda m: m.branches, modelspec.branch_spec, branch_values,
        new_branch_values, read_branch, lambda m, n: Branch(n, "", m.nocase),
        lambda n: CmdError("NoSuchBranch", branch=n)),
    "user": SpecKind(
        "user", "User", "User", lambda m: m.users, modelspec.user_spec, user_values,
        new_user_values, read_user, lambda m, n: User(n),
        lambda n: CmdError("NoSuchUser", user=n), lambda cmd: cmd.session.user,
        templates=False, may_change=_own_user, may_create=_own_user_name),
}


# ---------------------------------------------------------------------------
# change


def status_values_text(m):
    return "/".join(_status_values(m))


def change_values(cmd, ch):
    m = cmd.model
    values = {"Change": str(ch.number), "Date": date_text(ch.time), "Client": ch.client,
              "User": ch.user, "Status": ch.status, "Description": ch.desc}
    jobs = [fx.job for fx in m.fixes if fx.change == ch.number]
    if jobs:
        values["Jobs"] = jobs
        statuses = [fx.status for fx in m.fixes if fx.change == ch.number]
        values["JobStatus"] = statuses[0] if statuses[0] in _status_values(m) else None
    values["Files"] = [modelpaths.escape_name(p) for p, *_ in modelfiles.change_files(m, ch)]
    return values


def cmd_change(cmd):
    m = cmd.model
    usage = "change [-f -s -u] [-d | -o | -i] [changelist#]"
    flags, args = cmd.options("fsudoi", usage)
    if "i" in flags:
        return ("input", flags)
    number = _one_name(cmd, args, usage)
    spec = modelspec.change_spec(status_values_text(m))
    if "d" in flags:
        if number is None:
            raise CmdError("Usage", usage=usage)
        ch = m.change(cmd.number(number))
        if ch is None:
            raise CmdError("NoSuchChange", change=number)
        check_change_owner(cmd, ch, flags)
        if not ch.pending and "f" not in flags:
            raise CmdError("ChangeNotPending", change=number)
        files = modelfiles.change_files(m, ch)
        if files and ch.pending:
            raise CmdError("ChangeHasFiles", change=number, count=str(len(files)))
        fixes = [fx for fx in m.fixes if fx.change == ch.number]
        if fixes:
            raise CmdError("ChangeHasFixes", change=number, count=str(len(fixes)))
        del m.changes[ch.number]
        cmd.message("ChangeDeleted", change=number)
        return None
    if "o" not in flags:
        raise CmdError("Usage", usage=usage)
    if number is None or number == "new":
        client = need_client(cmd, check_use=False)
        files = [modelpaths.escape_name(o.path) for k, o in sorted(client.opened.items())
                 if o.change == "default"]
        values = {"Change": "new", "Client": client.name, "User": cmd.session.user,
                  "Status": "new", "Description": "<enter description here>\n"}
        if files:
            values["Files"] = files
    else:
        ch = m.change(cmd.number(number))
        if ch is None:
            raise CmdError("NoSuchChange", change=number)
        values = change_values(cmd, ch)
    spec_output(cmd, spec, values)
    return None


def check_change_owner(cmd, ch, flags):
    m = cmd.model
    check_force(cmd, flags)
    if not m.same(ch.user, cmd.session.user) and "f" not in flags:
        raise CmdError("ChangeNotYours", change=str(ch.number), user=ch.user)
    if ch.pending and not m.same(ch.client, cmd.session.client) and "f" not in flags:
        raise CmdError("ChangeNotThisClient", change=str(ch.number), client=ch.client)


def change_input(cmd, flags):
    """change -i: a new or updated pending change (its files and jobs), or
    with -u the description of a submitted one."""
    m = cmd.model
    with m.lock:
        check_force(cmd, flags)
        spec = modelspec.change_spec(status_values_text(m))
    values = spec_input(cmd, spec)
    with m.lock:
        apply_change_form(cmd, values, flags, submit=False)


def apply_change_form(cmd, values, flags, submit):
    """Creates or updates the pending change of a form; returns it."""
    m = cmd.model
    client = need_client(cmd)
    number = values.get("Change", "new").strip()
    desc = values.get("Description", "")
    if not desc.strip() or desc.strip() == "<enter description here>":
        raise CmdError("ChangeDescMissing")
    if not desc.endswith("\n"):
        desc += "\n"
    if number == "new":
        ch = None
    else:
        ch = m.change(cmd.number(number))
        if ch is None:
            raise CmdError("NoSuchChange", change=number)
        check_change_owner(cmd, ch, flags)
        if not ch.pending:
            if not ("u" in flags or "f" in flags) or submit:
                raise CmdError("ChangeNotPending", change=number)
            ch.desc = desc
            _set_jobs(cmd, ch, values)
            cmd.message("ChangeUpdated", change=str(ch.number))
            return ch
    listed = None
    if "Files" in values:
        listed = []
        for text in values["Files"]:
            path = modelpaths.unescape_name(text.split("\t")[0].split(" #")[0].strip())
            o = client.opened.get(m.key(path))
            if o is None:
                if submit:
                    continue
                raise CmdError("NotOpened", path=text)
            listed.append(o)
    creating = ch is None
    if creating:
        ch = Change(m.new_change_number(), cmd.session.user, client.name, desc)
        m.changes[ch.number] = ch
    ch.desc = desc
    added = 0
    if listed is not None:
        keep = {id(o) for o in listed}
        for o in client.opened.values():
            if o.change == ch.number and id(o) not in keep:
                o.change = "default"
        for o in listed:
            if o.change != ch.number:
                o.change = ch.number
                added += 1
    _set_jobs(cmd, ch, values)
    if creating:
        if added:
            cmd.message("ChangeCreatedFiles", change=str(ch.number), count=str(added))
        else:
            cmd.message("ChangeCreated", change=str(ch.number))
    elif not submit:
        if added:
            cmd.message("ChangeUpdatedFiles", change=str(ch.number), count=str(added))
        else:
            cmd.message("ChangeUpdated", change=str(ch.number))
    return ch


def _set_jobs(cmd, ch, values):
    m = cmd.model
    if "Jobs" not in values and "JobStatus" not in values:
        return
    wanted = [j.split()[0] for j in values.get("Jobs", []) if j.strip()]
    status = values.get("JobStatus")
    for j in wanted:
        if m.get(m.jobs, j) is None:
            raise CmdError("NoSuchJob", job=j)
    m.fixes = [fx for fx in m.fixes
               if fx.change != ch.number or any(m.same(fx.job, j) for j in wanted)]
    for j in wanted:
        if not any(m.same(fx.job, j) and fx.change == ch.number for fx in m.fixes):
            add_fix(cmd, j, ch, status)

