"""Fixture files of the model depot: reading them into a Model and writing
a Model back.

A fixture is a text of lines in the word syntax of the scenario files
(blanks separate words, double quotes group, "#" at a word's start begins a
comment, values may be "text" with escapes, hex:HH.., file:PATH or
repeat:N:TEXT). Lines at the left margin name a setting or an object;
indented lines belong to the object above. The format is described in
README.md next to this file.
"""

import os
import re

import modelpaths
import modelstate
from modelpaths import PathError
from modelstate import (
    Branch,
    Change,
    Client,
    Depot,
    Fix,
    Group,
    JobField,
    Label,
    Model,
    OpenFile,
    Revision,
    User,
    md5hex,
    normalize_type,
)
from scenario import ScenarioError, parse_value, tokenize


class FixtureError(Exception):
    def __init__(self, line, text):
        super().__init__("line %d: %s" % (line, text) if line else text)
        self.line = line
        self.reason = text


# ---------------------------------------------------------------------------
# Reading


class Entry:
    """One line of the fixture: its words, named values and sub-lines."""

    def __init__(self, line, words, named):
        self.line = line
        self.words = words  # positional values (str)
        self.named = named  # name -> bytes
        self.subs = []

    def text(self, name, default=None):
        v = self.named.get(name)
        if v is None:
            return default
        return v.decode("utf-8", "surrogateescape")

    def number(self, name, default=None):
        v = self.text(name)
        if v is None:
            return default
        if not re.fullmatch(r"-?[0-9]+", v):
            raise FixtureError(self.line, "%s=%s is not a number" % (name, v))
        return int(v)

    def need(self, count, usage):
        if len(self.words) != count:
            raise FixtureError(self.line, "usage: %s" % usage)

    def allow(self, *names):
        for n in self.named:
            if n not in names and not (n.startswith("attr.") and "attr.*" in names):
                raise FixtureError(self.line, "unknown setting %s= for %s" % (n, self.words[0]))


def _parse_line(text, line, base_dir):
    try:
        tokens = tokenize(text, line)
    except ScenarioError as exc:
        raise FixtureError(line, exc.args[0].split(": ", 1)[-1]) from None
    words = []
    named = {}
    for t in tokens:
        eq = t.find("=")
        if eq > 0 and re.fullmatch(r"[A-Za-z][A-Za-z0-9_.-]*", t[:eq]):
            name = t[:eq]
            if name in named:
                raise FixtureError(line, "%s= given twice" % name)
            try:
                value = parse_value(t[eq + 1 :], line, base_dir)
            except ScenarioError as exc:
                raise FixtureError(line, exc.args[0].split(": ", 1)[-1]) from None
            if not value.is_literal():
                raise FixtureError(line, "no $ references in a fixture")
            named[name] = value.resolve({})
        else:
            try:
                value = parse_value(t, line, base_dir)
            except ScenarioError as exc:
                raise FixtureError(line, exc.args[0].split(": ", 1)[-1]) from None
            if not value.is_literal():
                raise FixtureError(line, "no $ references in a fixture")
            words.append(value.resolve({}).decode("utf-8", "surrogateescape"))
    return words, named


def parse_entries(text, base_dir):
    entries = []
    for n, raw in enumerate(text.split("\n"), 1):
        if not raw.strip() or raw.lstrip().startswith("#"):
            continue
        indented = raw[:1] in (" ", "\t")
        words, named = _parse_line(raw, n, base_dir)
        if not words:
            raise FixtureError(n, "a line must start with a word")
        entry = Entry(n, words, named)
        if indented:
            if not entries:
                raise FixtureError(n, "an indented line needs an object above it")
            entries[-1].subs.append(entry)
        else:
            entries.append(entry)
    return entries


def load_fixture(path, workspaces=None):
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", "surrogateescape")
    return parse_fixture(text, os.path.dirname(os.path.abspath(path)), workspaces)


def parse_fixture(text, base_dir=".", workspaces=None):
    """A Model from fixture text; FixtureError names the line at fault.
    Relative client roots are taken under workspaces when it is given."""
    entries = parse_entries(text, base_dir)
    builder = _Builder(workspaces)
    for e in entries:
        builder.top(e)
    return builder.finish()


_SETTINGS = ("level", "levelname", "nocase", "unicode", "security", "serverroot")


class _Builder:
    def __init__(self, workspaces):
        self.m = Model()
        self.workspaces = workspaces
        self.changes = []
        self.clients = []
        self.labels = []
        self.branches = []
        self.jobs = []
        self.fixes = []
        self.users = []
        self.groups = []
        self.supers = []
        self.jobspec = None
        self.seen = set()

    def top(self, e):
        kind = e.words[0]
        handler = getattr(self, "t_" + kind, None)
        if handler is None:
            raise FixtureError(e.line, "unknown line '%s'" % kind)
        if kind in _SETTINGS:
            if kind in self.seen:
                raise FixtureError(e.line, "%s given twice" % kind)
            self.seen.add(kind)
            if e.subs:
                raise FixtureError(e.subs[0].line, "%s takes no indented lines" % kind)
        handler(e)

    # -- settings ------------------------------------------------------------

    def t_level(self, e):
        e.need(2, "level NUMBER")
        if not e.words[1].isdigit() or not 1 <= int(e.words[1]) <= 99:
            raise FixtureError(e.line, "level must be a number from 1 to 99")
        self.m.level = int(e.words[1])

    def t_levelname(self, e):
        e.need(2, "levelname server2|server")
        if e.words[1] not in ("server2", "server"):
            raise FixtureError(e.line, "levelname must be server2 or server")
        self.m.level_name = e.words[1]

    def t_nocase(self, e):
        e.need(1, "nocase")
        self.m.nocase = True

    def t_unicode(self, e):
        e.need(1, "unicode")
        self.m.unicode = True

    def t_security(self, e):
        e.need(2, "security none|password|ticket")
        if e.words[1] not in ("none", "password", "ticket"):
            raise FixtureError(e.line, "security must be none, password or ticket")
        self.m.security = e.words[1]

    def t_serverroot(self, e):
        e.need(2, "serverroot PATH")
        self.m.server_root = e.words[1]

    # -- objects ----------------------------------------------------------------

    def _name(self, e, what):
        if len(e.words) < 2:
            raise FixtureError(e.line, "%s needs a name" % what)
        return e.words[1]

    def t_depot(self, e):
        e.need(2, "depot NAME [type=] [map=] [desc=] [time=]")
        e.allow("type", "map", "desc", "time", "owner")
        name = e.words[1]
        if "/" in name or modelpaths.has_wildcards(name) or name.isdigit():
            raise FixtureError(e.line, "bad depot name %s" % name)
        if self.m.get(self.m.depots, name) is not None:
            raise FixtureError(e.line, "depot %s given twice" % name)
        d = Depot(name, e.text("type", "local"), e.text("desc"))
        d.map = e.text("map", d.map)
        d.owner = e.text("owner", "")
        d.time = e.number("time", d.time)
        self.m.depots[self.m.key(name)] = d
        if e.subs:
            raise FixtureError(e.subs[0].line, "depot takes no indented lines")

    def t_user(self, e):
        e.need(2, "user NAME [email=] [name=] [password=|password-digest=] [update=] [access=]")
        e.allow("email", "name", "password", "password-digest", "update", "access", "jobview")
        self.users.append(e)

    def t_group(self, e):
        e.need(2, "group NAME")
        e.allow("timeout", "maxresults", "maxscanrows", "maxlocktime")
        self.groups.append(e)

    def t_jobspec(self, e):
        e.need(1, "jobspec")
        if self.jobspec is not None:
            raise FixtureError(e.line, "jobspec given twice")
        self.jobspec = e

    def t_client(self, e):
        e.need(2, "client NAME owner= root= ...")
        e.allow("owner", "host", "root", "options", "submitoptions", "lineend",
                "desc", "update", "access", "altroots")
        self.clients.append(e)

    def t_change(self, e):
        e.need(3, "change NUMBER submitted|pending user= client= [time=] [desc=]")
        e.allow("user", "client", "time", "desc")
        if not e.words[1].isdigit() or int(e.words[1]) < 1:
            raise FixtureError(e.line, "a change number is a number above 0")
        if e.words[2] not in ("submitted", "pending"):
            raise FixtureError(e.line, "a change is submitted or pending")
        if e.text("user") is None or e.text("client") is None:
            raise FixtureError(e.line, "a change needs user= and client=")
        self.changes.append(e)

    def t_label(self, e):
        e.need(2, "label NAME ...")
        e.allow("owner", "desc", "options", "revision", "update", "access")
        self.labels.append(e)

    def t_branch(self, e):
        e.need(2, "branch NAME ...")
        e.allow("owner", "desc", "options", "update", "access")
        self.branches.append(e)

    def t_job(self, e):
        e.need(2, "job NAME FIELD=VALUE ...")
        self.jobs.append(e)

    def t_fix(self, e):
        e.need(2, "fix JOB change= [user=] [client=] [time=] [status=]")
        e.allow("change", "user", "client", "time", "status")
        self.fixes.append(e)

    def t_super(self, e):
        e.need(2, "super USER")
        self.supers.append(e)

    def t_counter(self, e):
        e.need(3, "counter NAME VALUE")
        if e.words[1] == "change":
            raise FixtureError(e.line, "the change counter follows the changes")
        self.m.counters[e.words[1]] = e.words[2]

    # -- building ----------------------------------------------------------------

    def finish(self):
        m = self.m
        if not m.depots:
            m.depots[m.key("depot")] = Depot("depot", "local", "Default depot\n")
        for e in self.users:
            self.build_user(e)
        for e in self.groups:
            self.build_group(e)
        for e in self.supers:
            self.build_super(e)
        if self.jobspec is not None:
            self.build_jobspec(self.jobspec)
        clients = [self.build_client(e) for e in self.clients]
        for e in sorted(self.changes, key=lambda e: int(e.words[1])):
            self.build_change(e)
        for e, c in zip(self.clients, clients):
            self.build_client_files(e, c)
        for e in self.labels:
            self.build_label(e)
        for e in self.branches:
            self.build_branch(e)
        for e in self.jobs:
            self.build_job(e)
        for e in self.fixes:
            self.build_fix(e)
        m.next_change = m.change_counter() + 1
        return m

    def build_user(self, e):
        m = self.m
        name = e.words[1]
        if m.user(name) is not None:
            raise FixtureError(e.line, "user %s given twice" % name)
        u = User(name)
        u.email = e.text("email", "%s@model" % name)
        u.fullname = e.text("name", name)
        if e.named.get("password") is not None and e.named.get("password-digest") is not None:
            raise FixtureError(e.line, "give password= or password-digest=, not both")
        if e.named.get("password") is not None:
            u.password = md5hex(e.named["password"])
        digest = e.text("password-digest")
        if digest is not None:
            if not re.fullmatch(r"[0-9A-Fa-f]{32}", digest):
                raise FixtureError(e.line, "password-digest is 32 hex digits")
            u.password = digest.upper()
        u.update = e.number("update", u.update)
        u.access = e.number("access", u.access)
        u.jobview = e.text("jobview", "")
        for s in e.subs:
            if s.words[0] != "review" or len(s.words) != 2:
                raise FixtureError(s.line, "under a user: review PATH")
            u.reviews.append(s.words[1])
        m.users[m.key(name)] = u

    def build_super(self, e):
        m = self.m
        if e.subs:
            raise FixtureError(e.subs[0].line, "super takes no indented lines")
        if m.supers is None:
            m.supers = {}
        m.supers[m.key(e.words[1])] = e.words[1]

    def build_group(self, e):
        m = self.m
        g = Group(e.words[1])
        if m.get(m.groups, g.name) is not None:
            raise FixtureError(e.line, "group %s given twice" % g.name)
        g.timeout = e.number("timeout", g.timeout)
        g.max_results = e.text("maxresults", g.max_results)
        g.max_scan_rows = e.text("maxscanrows", g.max_scan_rows)
        g.max_lock_time = e.text("maxlocktime", g.max_lock_time)
        for s in e.subs:
            if s.words[0] not in ("user", "owner", "subgroup") or len(s.words) != 2:
                raise FixtureError(s.line, "under a group: user|owner|subgroup NAME")
            {"user": g.users, "owner": g.owners, "subgroup": g.subgroups}[s.words[0]].append(
                s.words[1]
            )
        m.groups[m.key(g.name)] = g

    def build_jobspec(self, e):
        fields = []
        for s in e.subs:
            if s.words[0] != "field" or len(s.words) != 6:
                raise FixtureError(s.line, "under jobspec: field CODE NAME TYPE LENGTH FIELDTYPE")
            s.allow("values", "preset")
            code, name, ftype, length, fieldtype = s.words[1:]
            if not code.isdigit() or not length.isdigit():
                raise FixtureError(s.line, "field code and length are numbers")
            if ftype not in ("word", "text", "line", "select", "date", "bulk"):
                raise FixtureError(s.line, "unknown field type %s" % ftype)
            if fieldtype not in ("optional", "default", "required", "once", "always"):
                raise FixtureError(s.line, "unknown field kind %s" % fieldtype)
            if any(f.code == int(code) or f.name.lower() == name.lower() for f in fields):
                raise FixtureError(s.line, "field %s given twice" % name)
            fields.append(
                JobField(int(code), name, ftype, int(length), fieldtype, s.text("values"),
                         s.text("preset"))
            )
        codes = [f.code for f in fields]
        if 101 not in codes:
            raise FixtureError(e.line, "the jobspec needs field 101 (the job name)")
        self.m.jobspec = fields

    def _root(self, text):
        if text and not text.startswith("/") and text.lower() != "null" and self.workspaces:
            return os.path.join(self.workspaces, text)
        return text

    def build_client(self, e):
        m = self.m
        name = e.words[1]
        if m.client(name) is not None:
            raise FixtureError(e.line, "client %s given twice" % name)
        owner = e.text("owner")
        if owner is None:
            raise FixtureError(e.line, "a client needs owner=")
        c = Client(name, owner, self._root(e.text("root", "")), m.nocase)
        c.host = e.text("host", "")
        c.options = e.text("options", c.options)
        c.submit_options = e.text("submitoptions", c.submit_options)
        c.line_end = e.text("lineend", c.line_end)
        c.desc = e.text("desc", c.desc)
        c.update = e.number("update", c.update)
        c.access = e.number("access", c.access)
        alt = e.text("altroots")
        if alt:
            c.altroots = alt.split(",")
        for s in e.subs:
            if s.words[0] == "view":
                if len(s.words) != 3:
                    raise FixtureError(s.line, "view LEFT RIGHT")
                self._view_line(c.view, s, s.words[1], s.words[2])
        m.clients[m.key(name)] = c
        return c

    def _view_line(self, view, s, left, right=None):
        text = modelpaths.quote_path(left)
        if right is not None:
            text += " " + modelpaths.quote_path(right)
        try:
            view.add(text)
        except PathError as exc:
            raise FixtureError(s.line, "bad view line: %s" % exc.msg) from None

    def build_change(self, e):
        m = self.m
        number = int(e.words[1])
        if m.change(number) is not None:
            raise FixtureError(e.line, "change %d given twice" % number)
        ch = Change(number, e.text("user"), e.text("client"), e.text("desc", ""),
                    e.words[2], e.number("time"))
        m.changes[number] = ch
        if ch.pending:
            if e.subs:
                raise FixtureError(e.subs[0].line,
                                   "a pending change holds no revisions (open files under the client)")
            return
        if not e.subs:
            raise FixtureError(e.line, "a submitted change needs at least one file")
        for s in e.subs:
            self.build_revision(ch, s)

    def build_revision(self, ch, s):
        m = self.m
        action = s.words[0]
        if action not in modelstate.ACTIONS:
            raise FixtureError(s.line, "unknown action %s" % action)
        if len(s.words) != 2:
            raise FixtureError(s.line, "%s PATH [type=] [content=] ..." % action)
        s.allow("type", "content", "from", "how", "modtime", "attr.*")
        path = s.words[1]
        self._check_depot_path(s, path)
        ftype = normalize_type(s.text("type", "text"))
        if ftype is None:
            raise FixtureError(s.line, "bad file type %s" % s.text("type"))
        f = m.add_file(path)
        head = f.head()
        if action in ("add", "branch", "import", "move/add"):
            if head is not None and not head.deleted and action != "branch":
                raise FixtureError(s.line, "%s of %s, which exists" % (action, path))
        elif head is None or (head.deleted and action not in ("integrate",)):
            raise FixtureError(s.line, "%s of %s, which has no live revision" % (action, path))
        content = None if action in modelstate.DELETED else s.named.get("content", b"")
        if action in modelstate.DELETED and "content" in s.named:
            raise FixtureError(s.line, "a deleted revision has no content")
        rev = Revision(len(f.revs) + 1, action, ch, ftype, content, s.number("modtime"))
        for name, value in s.named.items():
            if name.startswith("attr."):
                rev.attrs[name[5:]] = value
        frm = s.text("from")
        if frm is not None:
            self._integ(s, f, rev, frm, action)
        elif s.text("how") is not None:
            raise FixtureError(s.line, "how= needs from=")
        f.revs.append(rev)
        ch.files.append((f.path, rev.rev))

    def _integ(self, s, f, rev, frm, action):
        m = self.m
        src_path, sigil, spec = modelpaths.split_revision(frm)
        if sigil != "#":
            raise FixtureError(s.line, "from= takes PATH#REV or PATH#START,#END")
        parts = spec.replace("#", "").split(",")
        if not all(p.isdigit() for p in parts) or len(parts) > 2:
            raise FixtureError(s.line, "bad revision range in from=")
        srev = int(parts[0]) if len(parts) == 2 else 1
        erev = int(parts[-1])
        src = m.file(src_path)
        if src is None or src.rev(erev) is None or srev > erev:
            raise FixtureError(s.line, "from= names no revision %s" % frm)
        default_how = {"branch": "branch from", "delete": "delete from"}.get(action, "merge from")
        how = s.text("how", default_how)
        if how not in modelstate.HOW_REVERSE:
            raise FixtureError(s.line, "unknown how=%s" % how)
        rev.integ.append((how, src.path, srev, erev, False))
        src.rev(erev).integ.append((modelstate.HOW_REVERSE[how], f.path, rev.rev, rev.rev, True))

    def _check_depot_path(self, s, path):
        if not path.startswith("//") or modelpaths.has_wildcards(path) or path.endswith("/"):
            raise FixtureError(s.line, "bad depot file path %s" % path)
        if self.m.depot_of(path) is None:
            raise FixtureError(s.line, "%s is in no depot" % path)

    def build_client_files(self, e, c):
        m = self.m
        for s in e.subs:
            kind = s.words[0]
            if kind == "view":
                continue
            if kind == "have":
                if len(s.words) != 3 or not s.words[2].isdigit():
                    raise FixtureError(s.line, "have PATH REV")
                f = m.file(s.words[1])
                rev = int(s.words[2])
                if f is None or f.rev(rev) is None or f.rev(rev).deleted:
                    raise FixtureError(s.line, "have names no live revision %s#%d"
                                       % (s.words[1], rev))
                c.have[m.key(f.path)] = (f.path, rev)
            elif kind == "open":
                self.build_open(c, s)
            else:
                raise FixtureError(s.line, "under a client: view, have or open")

    def build_open(self, c, s):
        m = self.m
        if len(s.words) != 3:
            raise FixtureError(s.line, "open PATH ACTION [change=] [type=] [rev=] [locked=yes] ...")
        s.allow("change", "type", "rev", "locked", "from", "how", "resolved")
        path, action = s.words[1], s.words[2]
        if action not in ("add", "edit", "delete", "branch", "integrate"):
            raise FixtureError(s.line, "cannot open for %s" % action)
        self._check_depot_path(s, path)
        f = m.file(path)
        if m.depot_to_client(c, path) is None:
            raise FixtureError(s.line, "%s is not in the view of %s" % (path, c.name))
        change = s.text("change", "default")
        if change != "default":
            ch = m.change(int(change)) if change.isdigit() else None
            if ch is None or not ch.pending or not m.same(ch.client, c.name):
                raise FixtureError(s.line, "change %s is no pending change of %s" % (change, c.name))
            change = ch.number
        if action == "add":
            if f is not None and f.head() is not None and not f.head().deleted:
                raise FixtureError(s.line, "add of %s, which exists" % path)
            rev = 0
        elif action == "branch":
            rev = 0
        else:
            if f is None or f.head() is None:
                raise FixtureError(s.line, "%s of %s, which has no revision" % (action, path))
            have = c.have.get(m.key(path))
            rev = s.number("rev", have[1] if have else len(f.revs))
            if f.rev(rev) is None:
                raise FixtureError(s.line, "%s has no revision %d" % (path, rev))
            if have is None:
                # An opened file is in the workspace.
                c.have[m.key(path)] = (f.path, rev)
        head_type = f.head().type if f is not None and f.head() is not None else None
        ftype = normalize_type(s.text("type", head_type or "text"))
        if ftype is None:
            raise FixtureError(s.line, "bad file type %s" % s.text("type"))
        if m.key(path) in c.opened:
            raise FixtureError(s.line, "%s is opened twice" % path)
        o = OpenFile(f.path if f is not None else path, action, change, ftype, rev)
        o.locked = s.text("locked", "no") == "yes"
        frm = s.text("from")
        if frm is not None:
            src_path, sigil, spec = modelpaths.split_revision(frm)
            parts = spec.replace("#", "").split(",")
            src = m.file(src_path)
            if sigil != "#" or not all(p.isdigit() for p in parts) or src is None:
                raise FixtureError(s.line, "from= takes an existing PATH#START,#END")
            o.integ.append({
                "from": src.path,
                "srev": int(parts[0]) if len(parts) == 2 else 1,
                "erev": int(parts[-1]),
                "how": s.text("how", "merge from"),
                "resolved": s.text("resolved"),
            })
        c.opened[m.key(o.path)] = o

    def build_label(self, e):
        m = self.m
        name = e.words[1]
        if m.label(name) is not None:
            raise FixtureError(e.line, "label %s given twice" % name)
        lab = Label(name, e.text("owner", ""), m.nocase)
        lab.desc = e.text("desc", lab.desc)
        lab.options = e.text("options", lab.options)
        lab.revision = e.text("revision", "")
        lab.update = e.number("update", lab.update)
        lab.access = e.number("access", lab.access)
        for s in e.subs:
            if s.words[0] == "view" and len(s.words) == 2:
                self._view_line(lab.view, s, s.words[1])
            elif s.words[0] == "file" and len(s.words) == 3 and s.words[2].isdigit():
                f = m.file(s.words[1])
                rev = int(s.words[2])
                if f is None or f.rev(rev) is None:
                    raise FixtureError(s.line, "no revision %s#%d" % (s.words[1], rev))
                lab.files[m.key(f.path)] = (f.path, rev)
            else:
                raise FixtureError(s.line, "under a label: view PATH or file PATH REV")
        m.labels[m.key(name)] = lab

    def build_branch(self, e):
        m = self.m
        name = e.words[1]
        if m.get(m.branches, name) is not None:
            raise FixtureError(e.line, "branch %s given twice" % name)
        b = Branch(name, e.text("owner", ""), m.nocase)
        b.desc = e.text("desc", b.desc)
        b.options = e.text("options", b.options)
        b.update = e.number("update", b.update)
        b.access = e.number("access", b.access)
        for s in e.subs:
            if s.words[0] != "view" or len(s.words) != 3:
                raise FixtureError(s.line, "under a branch: view LEFT RIGHT")
            self._view_line(b.view, s, s.words[1], s.words[2])
        m.branches[m.key(name)] = b

    def build_job(self, e):
        m = self.m
        name = e.words[1]
        if m.get(m.jobs, name) is not None:
            raise FixtureError(e.line, "job %s given twice" % name)
        job = {m.job_name_field(): name}
        for k in e.named:
            f = m.job_field(name=k)
            if f is None:
                raise FixtureError(e.line, "job field %s is not in the jobspec" % k)
            if f.code == 101:
                raise FixtureError(e.line, "the job name is the second word")
            value = e.text(k)
            if f.type == "select" and f.values and value not in f.values.split("/"):
                raise FixtureError(e.line, "%s=%s is not one of %s" % (f.name, value, f.values))
            job[f.name] = value
        m.jobs[m.key(name)] = job

    def build_fix(self, e):
        m = self.m
        job = e.words[1]
        if m.get(m.jobs, job) is None:
            raise FixtureError(e.line, "fix of unknown job %s" % job)
        number = e.number("change")
        ch = m.change(number) if number is not None else None
        if ch is None:
            raise FixtureError(e.line, "fix needs change= of a known change")
        m.fixes.append(Fix(m.get(m.jobs, job)[m.job_name_field()], ch.number,
                           e.text("user", ch.user), e.text("client", ch.client),
                           e.number("time", ch.time), e.text("status", "closed")))


# ---------------------------------------------------------------------------
# Writing


def quote(value):
    """A value in the fixture syntax: quoted text, or hex: for bytes that
    are not text."""
    if isinstance(value, str):
        value = value.encode("utf-8", "surrogateescape")
    try:
        text = value.decode("utf-8")
    except UnicodeDecodeError:
        return "hex:" + value.hex()
    if any(ord(c) < 32 and c not in "\n\t\r" for c in text) or "\x7f" in text:
        return "hex:" + value.hex()
    if text and re.fullmatch(r"[A-Za-z0-9_./:,@%+-]+", text) and not text.startswith(("hex:", "file:", "repeat:")):
        return text
    out = ['"']
    for c in text:
        out.append({"\\": "\\\\", '"': '\\"', "\n": "\\n", "\t": "\\t", "\r": "\\r", "$": "\\$"}.get(c, c))
    out.append('"')
    return "".join(out)


def _kv(name, value):
    return "%s=%s" % (name, quote(value))


def dump_fixture(m):
    """The fixture text of a Model (loading it gives the same state)."""
    out = ["# Model depot state."]
    out.append("level %d" % m.level)
    if m.level_name != "server2":
        out.append("levelname %s" % m.level_name)
    if m.nocase:
        out.append("nocase")
    if m.unicode:
        out.append("unicode")
    out.append("security %s" % m.security)
    out.append("serverroot %s" % quote(m.server_root))
    out.append("")
    for d in sorted(m.depots.values(), key=lambda d: m.key(d.name)):
        out.append("depot %s %s %s %s %s %s" % (quote(d.name), _kv("type", d.type), _kv("map", d.map),
                                               _kv("desc", d.desc), _kv("owner", d.owner),
                                               _kv("time", str(d.time))))
    for u in sorted(m.users.values(), key=lambda u: m.key(u.name)):
        line = "user %s %s %s" % (quote(u.name), _kv("email", u.email), _kv("name", u.fullname))
        if u.password is not None:
            line += " " + _kv("password-digest", u.password)
        line += " %s %s" % (_kv("update", str(u.update)), _kv("access", str(u.access)))
        if u.jobview:
            line += " " + _kv("jobview", u.jobview)
        out.append(line)
        for r in u.reviews:
            out.append("    review %s" % quote(r))
    for key in sorted(m.supers or ()):
        out.append("super %s" % quote(m.supers[key]))
    for g in sorted(m.groups.values(), key=lambda g: m.key(g.name)):
        out.append("group %s %s %s %s %s" % (quote(g.name), _kv("timeout", str(g.timeout)),
                                            _kv("maxresults", g.max_results),
                                            _kv("maxscanrows", g.max_scan_rows),
                                            _kv("maxlocktime", g.max_lock_time)))
        for kind, names in (("user", g.users), ("owner", g.owners), ("subgroup", g.subgroups)):
            for n in names:
                out.append("    %s %s" % (kind, quote(n)))
    out.append("jobspec")
    for f in m.jobspec:
        line = "    field %d %s %s %d %s" % (f.code, quote(f.name), f.type, f.length, f.fieldtype)
        if f.values:
            line += " " + _kv("values", f.values)
        if f.preset:
            line += " " + _kv("preset", f.preset)
        out.append(line)
    out.append("")
    for ch in sorted(m.changes.values(), key=lambda c: c.number):
        out.append("change %d %s %s %s %s %s" % (ch.number, ch.status, _kv("user", ch.user),
                                                _kv("client", ch.client),
                                                _kv("time", str(ch.time)), _kv("desc", ch.desc)))
        for path, rev in ch.files:
            r = m.file(path).rev(rev)
            line = "    %s %s %s" % (r.action, quote(path), _kv("type", r.type))
            if r.content is not None:
                line += " " + _kv("content", r.content)
            if r.modtime is not None:
                line += " " + _kv("modtime", str(r.modtime))
            for name in sorted(r.attrs):
                line += " " + _kv("attr." + name, r.attrs[name])
            for how, other, srev, erev, reverse in r.integ:
                if not reverse:
                    line += " %s %s" % (_kv("from", "%s#%d,#%d" % (other, srev, erev)),
                                        _kv("how", how))
            out.append(line)
    out.append("")
    for c in sorted(m.clients.values(), key=lambda c: m.key(c.name)):
        line = "client %s %s %s %s %s %s %s %s %s %s" % (
            quote(c.name), _kv("owner", c.owner), _kv("host", c.host), _kv("root", c.root),
            _kv("options", c.options), _kv("submitoptions", c.submit_options),
            _kv("lineend", c.line_end), _kv("desc", c.desc), _kv("update", str(c.update)),
            _kv("access", str(c.access)))
        if c.altroots:
            line += " " + _kv("altroots", ",".join(c.altroots))
        out.append(line)
        for vl in c.view.lines:
            out.append("    view %s %s" % (quote(vl.kind + vl.left), quote(vl.right)))
        for k in sorted(c.have):
            path, rev = c.have[k]
            out.append("    have %s %d" % (quote(path), rev))
        for k in sorted(c.opened):
            o = c.opened[k]
            line = "    open %s %s %s %s" % (quote(o.path), o.action, _kv("change", str(o.change)),
                                             _kv("type", o.type))
            if o.action not in ("add", "branch"):
                line += " " + _kv("rev", str(o.rev))
            if o.locked:
                line += " locked=yes"
            for i in o.integ[:1]:
                line += " %s %s" % (_kv("from", "%s#%d,#%d" % (i["from"], i["srev"], i["erev"])),
                                    _kv("how", i["how"]))
                if i["resolved"]:
                    line += " " + _kv("resolved", i["resolved"])
            out.append(line)
    for lab in sorted(m.labels.values(), key=lambda x: m.key(x.name)):
        out.append("label %s %s %s %s %s %s %s" % (
            quote(lab.name), _kv("owner", lab.owner), _kv("desc", lab.desc),
            _kv("options", lab.options), _kv("revision", lab.revision),
            _kv("update", str(lab.update)), _kv("access", str(lab.access))))
        for vl in lab.view.lines:
            out.append("    view %s" % quote(vl.kind + vl.left))
        for k in sorted(lab.files):
            path, rev = lab.files[k]
            out.append("    file %s %d" % (quote(path), rev))
    for b in sorted(m.branches.values(), key=lambda x: m.key(x.name)):
        out.append("branch %s %s %s %s %s %s" % (
            quote(b.name), _kv("owner", b.owner), _kv("desc", b.desc), _kv("options", b.options),
            _kv("update", str(b.update)), _kv("access", str(b.access))))
        for vl in b.view.lines:
            out.append("    view %s %s" % (quote(vl.kind + vl.left), quote(vl.right)))
    name_field = m.job_name_field()
    for k in sorted(m.jobs):
        job = m.jobs[k]
        line = "job %s" % quote(job[name_field])
        for f in m.jobspec:
            if f.code != 101 and job.get(f.name) is not None:
                line += " " + _kv(f.name, job[f.name])
        out.append(line)
    for fx in m.fixes:
        out.append("fix %s %s %s %s %s %s" % (quote(fx.job), _kv("change", str(fx.change)),
                                             _kv("user", fx.user), _kv("client", fx.client),
                                             _kv("time", str(fx.time)), _kv("status", fx.status)))
    for name in sorted(m.counters):
        out.append("counter %s %s" % (quote(name), quote(str(m.counters[name]))))
    return "\n".join(out) + "\n"
