"""The state of the model depot: depots, files and revisions, changelists,
clients with their have lists and opened files, labels, branches, jobs,
fixes, users, groups and counters, and the path arguments of commands.

One Model is shared by every connection of the server; its lock makes each
command's reading or change of the state atomic.
"""

import hashlib
import re
import threading
import time

import modelpaths
from modelpaths import PathError, Pattern, View

TEXT_KINDS = ("text", "symlink", "unicode", "utf16")
BASE_TYPES = ("text", "binary", "symlink", "resource", "apple", "unicode", "utf16")
TYPE_ALIASES = {
    "xtext": "text+x",
    "ktext": "text+k",
    "kxtext": "text+kx",
    "xbinary": "binary+x",
    "ctext": "text+C",
    "cxtext": "text+Cx",
    "ltext": "text+F",
    "ubinary": "binary+F",
    "uxbinary": "binary+Fx",
    "tempobj": "binary+FSw",
    "xunicode": "unicode+x",
    "xutf16": "utf16+x",
}
_MODS_RE = re.compile(r"^[mwxkolCDFXS0-9]*$")

# The client's file type codes of the file calls: kind (and executable bit)
# to the code text.
CLIENT_TYPE_CODES = {
    ("text", False): "0",
    ("binary", False): "1",
    ("text", True): "2",
    ("binary", True): "3",
    ("symlink", False): "4",
    ("resource", False): "5",
    ("symlink", True): "6",
    ("resource", True): "7",
    ("unicode", False): "8",
    ("unicode", True): "a",
    ("apple", False): "d",
    ("apple", True): "f",
    ("utf16", False): "o",
    ("utf16", True): "q",
}

ACTIONS = ("add", "edit", "delete", "branch", "integrate", "import", "move/add", "move/delete")
DELETED = ("delete", "move/delete")
DEFAULT_CLIENT_OPTIONS = "noallwrite noclobber nocompress unlocked nomodtime normdir"
DEFAULT_SUBMIT_OPTIONS = "submitunchanged"

# Kinds of integration and their reverse records.
HOW_REVERSE = {
    "branch from": "branch into",
    "merge from": "merge into",
    "copy from": "copy into",
    "edit from": "edit into",
    "ignored": "ignored by",
    "delete from": "delete into",
}


def md5hex(data):
    return hashlib.md5(data).hexdigest().upper()


def normalize_type(text):
    """The canonical form of a file type text, or None when it is not one."""
    if not text:
        return None
    text = TYPE_ALIASES.get(text, text)
    base, _, mods = text.partition("+")
    if base not in BASE_TYPES or not _MODS_RE.match(mods):
        return None
    return base + ("+" + mods if mods else "")


def apply_type(old, given):
    """A -t argument: a whole type, or "+mods" added to the old type."""
    if given.startswith("+"):
        base, _, mods = (old or "text").partition("+")
        merged = "".join(dict.fromkeys(mods + given[1:]))
        return normalize_type(base + "+" + merged)
    return normalize_type(given)


def type_kind(ftype):
    return (ftype or "text").partition("+")[0]


def type_mods(ftype):
    return (ftype or "").partition("+")[2]


def is_text_type(ftype):
    return type_kind(ftype) in TEXT_KINDS


def is_exclusive(ftype):
    return "l" in type_mods(ftype)


def client_type_code(ftype):
    kind = type_kind(ftype)
    return CLIENT_TYPE_CODES.get((kind, "x" in type_mods(ftype)), "1")


def guess_type(path):
    """The type a new file gets when "add" is not told one: binary for the
    usual binary name endings, text otherwise."""
    low = path.lower()
    binary_ends = (
        ".png", ".gif", ".jpg", ".jpeg", ".bmp", ".ico", ".tif", ".tiff", ".pdf", ".zip",
        ".gz", ".tgz", ".bz2", ".xz", ".jar", ".exe", ".dll", ".so", ".o", ".a", ".bin",
        ".class", ".doc", ".xls", ".ppt", ".mp3", ".mp4", ".avi", ".mov",
    )
    return "binary" if low.endswith(binary_ends) else "text"


# ---------------------------------------------------------------------------
# Objects


class Revision:
    def __init__(self, rev, action, change, ftype, content, modtime=None):
        self.rev = rev
        self.action = action
        self.change = change  # Change object
        self.type = ftype
        self.content = content  # bytes, None for a deleted revision
        self.attrs = {}  # name -> bytes
        self.integ = []  # list of (how, other depot path, start rev, end rev)
        self.modtime = modtime

    @property
    def deleted(self):
        return self.action in DELETED

    @property
    def digest(self):
        return None if self.content is None else md5hex(self.content)

    @property
    def size(self):
        return None if self.content is None else len(self.content)

    @property
    def time(self):
        return self.change.time


class DepotFile:
    def __init__(self, path):
        self.path = path  # unescaped depot path
        self.revs = []  # index i holds revision i + 1

    def head(self):
        return self.revs[-1] if self.revs else None

    def rev(self, n):
        return self.revs[n - 1] if 1 <= n <= len(self.revs) else None


class Change:
    def __init__(self, number, user, client, desc, status="pending", when=None):
        self.number = number
        self.user = user
        self.client = client
        self.desc = desc
        self.status = status
        self.time = int(time.time()) if when is None else when
        self.files = []  # submitted: (depot path, rev) in order
        self.jobs_desc = None

    @property
    def pending(self):
        return self.status == "pending"


class OpenFile:
    def __init__(self, path, action, change, ftype, rev):
        self.path = path
        self.action = action
        self.change = change  # "default" or a number
        self.type = ftype
        self.rev = rev  # the revision it was opened at (0 for an add)
        self.locked = False
        # Pending integrations: dicts with "from", "srev", "erev", "how" and
        # "resolved" (None until resolved, then the resolve kind).
        self.integ = []
        self.moved_from = None

    def unresolved(self):
        return [i for i in self.integ if i["resolved"] is None]


class Client:
    def __init__(self, name, owner, root, nocase=False):
        self.name = name
        self.owner = owner
        self.host = ""
        self.root = root
        self.altroots = []
        self.options = DEFAULT_CLIENT_OPTIONS
        self.submit_options = DEFAULT_SUBMIT_OPTIONS
        self.line_end = "local"
        self.desc = "Created by %s.\n" % owner
        self.view = View([], nocase)
        self.update = int(time.time())
        self.access = self.update
        self.have = {}  # key -> (depot path, rev)
        self.opened = {}  # key -> OpenFile

    def option(self, word):
        return word in self.options.split()


class Label:
    def __init__(self, name, owner, nocase=False):
        self.name = name
        self.owner = owner
        self.desc = "Created by %s.\n" % owner
        self.options = "unlocked"
        self.revision = ""
        self.view = View([], nocase, two_sided=False)
        self.update = int(time.time())
        self.access = self.update
        self.files = {}  # key -> (depot path, rev)


class Branch:
    def __init__(self, name, owner, nocase=False):
        self.name = name
        self.owner = owner
        self.desc = "Created by %s.\n" % owner
        self.options = "unlocked"
        self.view = View([], nocase)
        self.update = int(time.time())
        self.access = self.update


class User:
    def __init__(self, name):
        self.name = name
        self.email = ""
        self.fullname = ""
        self.password = None  # MD5 digest (upper-case hex) or None
        self.jobview = ""
        self.reviews = []
        self.update = int(time.time())
        self.access = self.update
        self.tickets = {}  # ticket -> expiry time


class Group:
    def __init__(self, name):
        self.name = name
        self.users = []
        self.owners = []
        self.subgroups = []
        self.max_results = "unset"
        self.max_scan_rows = "unset"
        self.max_lock_time = "unset"
        self.timeout = 43200


class Depot:
    def __init__(self, name, dtype="local", desc=None):
        self.name = name
        self.type = dtype
        self.map = name + "/..."
        self.desc = desc if desc is not None else "Created by the model.\n"
        self.owner = ""
        self.time = int(time.time())


class JobField:
    """One field of the jobspec."""

    def __init__(self, code, name, ftype, length, fieldtype, values=None, preset=None):
        self.code = code
        self.name = name
        self.type = ftype  # word, text, line, select, date, bulk
        self.length = length
        self.fieldtype = fieldtype  # optional, default, required, once, always
        self.values = values  # "open/suspended/closed" for select fields
        self.preset = preset


def default_jobspec():
    return [
        JobField(101, "Job", "word", 32, "required"),
        JobField(102, "Status", "select", 10, "required", "open/suspended/closed", "open"),
        JobField(103, "User", "word", 32, "required", None, "$user"),
        JobField(104, "Date", "date", 20, "always", None, "$now"),
        JobField(105, "Description", "text", 0, "required", None, "$blank"),
    ]


class Fix:
    def __init__(self, job, change, user, client, when, status):
        self.job = job
        self.change = change
        self.user = user
        self.client = client
        self.time = when
        self.status = status


class Session:
    """Who runs a command: user, client, host and working directory."""

    def __init__(self, user, client, host="", cwd=""):
        self.user = user
        self.client = client
        self.host = host
        self.cwd = cwd


class FileArg:
    """One resolved file of a command's path argument."""

    def __init__(self, path, depot_file=None, rev=None, open_file=None):
        self.path = path  # unescaped depot path
        self.depot_file = depot_file
        self.rev = rev  # Revision at the specifier, None when none
        self.open_file = open_file
        self.revs = None  # the revisions of a range, oldest first


# ---------------------------------------------------------------------------
# The model


class Model:
    def __init__(self):
        self.lock = threading.RLock()
        self.level = 33
        # The protocol variable that carries the level: "server2", or
        # "server" alone as an older server sends it.
        self.level_name = "server2"
        self.nocase = False
        self.unicode = False
        self.security = "none"  # none, password or ticket
        self.server_root = "/srv/q9model"
        self.server_version = "Q9MODEL/LINUX/2024.1/1"
        self.start_time = int(time.time())
        self.depots = {}
        self.files = {}
        self.changes = {}
        self.clients = {}
        self.labels = {}
        self.branches = {}
        self.users = {}
        self.groups = {}
        self.jobs = {}  # key -> dict of field name -> value
        self.jobspec = default_jobspec()
        self.fixes = []
        self.counters = {}
        self.next_change = 1
        # The users with super access (key -> name), or None for a server
        # without protections, where every user has it.
        self.supers = None

    # -- names ---------------------------------------------------------------

    def key(self, name):
        return name.lower() if self.nocase else name

    def same(self, a, b):
        return self.key(a) == self.key(b)

    def get(self, table, name):
        return table.get(self.key(name)) if name is not None else None

    # -- objects -------------------------------------------------------------

    def depot_of(self, path):
        """The depot named by a depot path, or None."""
        if not path.startswith("//"):
            return None
        name = path[2:].split("/", 1)[0]
        return self.get(self.depots, name)

    def file(self, path):
        return self.files.get(self.key(path))

    def add_file(self, path):
        f = self.file(path)
        if f is None:
            f = DepotFile(path)
            self.files[self.key(path)] = f
        return f

    def change(self, number):
        return self.changes.get(int(number))

    def new_change_number(self):
        n = max([self.next_change] + [c + 1 for c in self.changes])
        self.next_change = n + 1
        return n

    def change_counter(self):
        return max([0] + [c.number for c in self.changes.values()])

    def user(self, name):
        return self.get(self.users, name)

    def is_super(self, name):
        return self.supers is None or self.key(name) in self.supers

    def client(self, name):
        return self.get(self.clients, name)

    def job_field(self, code=None, name=None):
        for f in self.jobspec:
            if (code is not None and f.code == code) or (
                name is not None and f.name.lower() == name.lower()
            ):
                return f
        return None

    def job_name_field(self):
        return self.job_field(code=101).name

    # -- open files ----------------------------------------------------------

    def all_opens(self, path):
        """(client, OpenFile) of every client that has the file open."""
        k = self.key(path)
        out = []
        for c in sorted(self.clients.values(), key=lambda c: c.name):
            o = c.opened.get(k)
            if o is not None:
                out.append((c, o))
        return out

    def open_owner(self, client, change):
        """The user that owns an open on a client: the change's user, else
        the client's owner."""
        if change != "default":
            ch = self.change(change)
            if ch is not None:
                return ch.user
        return client.owner

    # -- client paths ----------------------------------------------------------

    def client_root(self, client):
        root = client.root or ""
        return root.rstrip("/") if root not in ("/", "") else root

    def depot_to_client(self, client, path):
        """Client-syntax path of a depot path, or None when unmapped."""
        if client is None:
            return None
        try:
            return client.view.left_to_right(path)
        except PathError:
            return None

    def client_to_depot(self, client, cpath):
        try:
            return client.view.right_to_left(cpath)
        except PathError:
            return None

    def client_to_local(self, client, cpath):
        prefix = "//" + client.name + "/"
        if not self.key(cpath).startswith(self.key(prefix)):
            return None
        root = self.client_root(client)
        rest = cpath[len(prefix) :]
        if root == "/":
            return "/" + rest
        return root + "/" + rest

    def local_to_client(self, client, local):
        root = self.client_root(client)
        if not root or root.lower() == "null":
            return None
        if root == "/":
            rest = local[1:] if local.startswith("/") else None
        else:
            k = self.key(local)
            kr = self.key(root)
            if k == kr:
                rest = ""
            elif k.startswith(kr + "/"):
                rest = local[len(root) + 1 :]
            else:
                rest = None
        if rest is None:
            return None
        return "//" + client.name + "/" + rest

    def local_path(self, client, path):
        """The local file of a depot path, or None."""
        c = self.depot_to_client(client, path)
        return None if c is None else self.client_to_local(client, c)

    # -- revisions ------------------------------------------------------------

    def label(self, name):
        return self.get(self.labels, name)

    def spec_exists(self, kind):
        if kind == "label":
            return lambda n: self.label(n) is not None
        return lambda n: self.client(n) is not None

    def rev_at(self, f, spec, session):
        """The revision number of a depot file at one specifier (0: none)."""
        head = len(f.revs)
        if spec is None or spec.kind == "head":
            return head
        if spec.kind == "none":
            return 0
        if spec.kind == "rev":
            return min(spec.value, head)
        if spec.kind == "have" or spec.kind == "client":
            name = session.client if spec.kind == "have" else spec.value
            c = self.client(name)
            if c is None:
                return 0
            h = c.have.get(self.key(f.path))
            return h[1] if h else 0
        if spec.kind in ("change", "date"):
            best = 0
            for r in f.revs:
                if (r.change.number if spec.kind == "change" else r.change.time) <= spec.value:
                    best = r.rev
            return best
        if spec.kind == "label":
            lab = self.label(spec.value)
            if lab is None:
                return 0
            h = lab.files.get(self.key(f.path))
            return h[1] if h else 0
        return head

    def rev_at_least(self, f, r, spec, session):
        """Whether revision r is at or after the lower end of a range."""
        if spec.kind == "rev":
            return r.rev >= spec.value
        if spec.kind == "change":
            return r.change.number >= spec.value
        if spec.kind == "date":
            return r.change.time >= spec.value
        if spec.kind == "none":
            return True
        return r.rev >= max(1, self.rev_at(f, spec, session))

    def revs_in_range(self, f, low, high, session):
        """The revisions of a file inside a range, oldest first."""
        top = self.rev_at(f, high, session)
        out = []
        for r in f.revs[:top]:
            if low is None or self.rev_at_least(f, r, low, session):
                out.append(r)
        return out

    # -- path arguments ----------------------------------------------------------

    def parse_arg(self, arg, session):
        """(path pattern in depot or client syntax, low, high, syntax) of a
        command's file argument; syntax is "depot", "client" or "local"."""
        path, low, high = modelpaths.parse_revision(
            arg, self.spec_exists("label"), self.spec_exists("client")
        )
        client = self.client(session.client)
        if path == "":
            # A bare revision specifier means the whole client view.
            if client is None:
                path = "//..."
            else:
                path = "//" + client.name + "/..."
        modelpaths.check_wildcards(path)
        if path.startswith("//"):
            first = path[2:].split("/", 1)[0]
            if first == "..." or first == "*" or self.get(self.depots, first) is not None:
                return modelpaths.unescape_name(path), low, high, "depot"
            if client is not None and self.same(first, client.name):
                cpath = "//" + client.name + path[2 + len(first) :]
                return modelpaths.unescape_name(cpath), low, high, "client"
            raise PathError(
                "MustReferToClient",
                path=path,
                client=session.client or "",
            )
        # A local path, absolute or relative to the command's directory.
        if not path.startswith("/"):
            base = session.cwd or (client.root if client else "/")
            path = base.rstrip("/") + "/" + path
        path = normalize_local(path)
        if client is None:
            raise PathError("NoSuchClient", client=session.client or "")
        cpath = self.local_to_client(client, path)
        if cpath is None:
            raise PathError("NotUnderRoot", path=path, root=client.root or "")
        return modelpaths.unescape_name(cpath), low, high, "local"

    def candidate_paths(self, session, include_opened=True):
        """Every depot path a file argument can name: the files in the
        depot and those opened for add on the session's client."""
        paths = {k: f.path for k, f in self.files.items()}
        client = self.client(session.client)
        if include_opened and client is not None:
            for k, o in client.opened.items():
                paths.setdefault(k, o.path)
        return paths

    def match_files(self, arg, session, limit_to_client=False, include_opened=True):
        """The depot paths that one argument names, sorted, and its
        (low, high) specifiers. Raises PathError for a bad argument."""
        pattern, low, high, syntax = self.parse_arg(arg, session)
        client = self.client(session.client)
        pat = Pattern(pattern, self.nocase)
        out = []
        for k, path in self.candidate_paths(session, include_opened).items():
            if syntax == "depot":
                if pat.match(path) is None:
                    continue
                if limit_to_client and self.depot_to_client(client, path) is None:
                    continue
            else:
                cpath = self.depot_to_client(client, path)
                if cpath is None or pat.match(cpath) is None:
                    continue
            out.append(path)
        out.sort(key=self.key)
        return out, low, high, syntax, pattern

    def target_path(self, arg, session):
        """The depot path of a file that need not exist yet (add): no
        wildcards, mapped through the client view when not in depot syntax."""
        pattern, low, high, syntax = self.parse_arg(arg, session)
        if syntax == "depot":
            return pattern, syntax
        client = self.client(session.client)
        depot = self.client_to_depot(client, pattern)
        return depot, syntax


def normalize_local(path):
    parts = []
    for p in path.split("/"):
        if p in ("", "."):
            continue
        if p == "..":
            if parts:
                parts.pop()
            continue
        parts.append(p)
    return "/" + "/".join(parts)
