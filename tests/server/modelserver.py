"""The model mode of the test server: connections served concurrently (one
thread each) by the commands of the model depot.

Each connection speaks the same protocol as the scenario mode (the
Connection class of session.py does the transport, the flow-control and
compression calls and the transcript); only the commands differ: they run
against the shared Model.
"""

import os
import secrets
import sys
import threading

import modelfixture
import modelmsgs
from modelpaths import PathError
from modelspec import SpecError
from modelstate import Session, type_mods
from scenario import Step, error_pairs, expected_login_token
from session import Connection, Failure, PeerGone, Server, StopSignal, Transcript

# Commands that run without the security check.
NO_AUTH = ("info", "login")

# Output bytes after which a command waits for the client (flush1/flush2).
FLOW_MARK = 256 * 1024
FLOW_STEP = Step("flush1", 0, wait=True, vars=[])


class CmdError(Exception):
    """Ends a command with one message (or several, as (name, args) pairs)."""

    def __init__(self, msg_name, **args):
        super().__init__(msg_name)
        self.messages = [(msg_name, args)]


class LockedTranscript(Transcript):
    """The transcript shared by the connection threads."""

    def __init__(self, path=None):
        super().__init__(path)
        self.mutex = threading.Lock()

    def write(self, record):
        with self.mutex:
            super().write(record)


class ModelScenario:
    """What the Connection class reads of a scenario, made from the model."""

    def __init__(self, model):
        self.model = model
        self.protocol = [(model.level_name.encode(), str(model.level).encode()), (b"xfiles", b"6")]
        if model.nocase:
            self.protocol.append((b"nocase", b""))
        if model.unicode:
            self.protocol.append((b"unicode", b""))
        self.compress = False
        self.require_login = False
        # A unicode model refuses clients that do not translate, as the
        # scripted server in unicode mode does.
        self.unicode = model.unicode
        self.users = {}
        # A model server waits long for its clients' answers: it serves
        # whole test runs on a loaded machine, not one expectation.
        self.timeout = 60
        self.rules = []

    def protocol_answer(self):
        return list(self.protocol)

    def level(self):
        return self.model.level


def _text(v):
    return v.decode("utf-8", "surrogateescape") if isinstance(v, bytes) else str(v)


def _bytes(v):
    return v if isinstance(v, bytes) else str(v).encode("utf-8", "surrogateescape")


class Command:
    """One running command: its arguments and variables, and the output it
    sends back. Output is buffered until flush(), so that a handler can
    build it while it holds the model's lock."""

    def __init__(self, conn, msg, name):
        self.conn = conn
        self.model = conn.model
        self.msg = msg
        self.name = name
        self.args = [_text(a) for a in msg.args()]
        self.tagged = conn.client_protocol.has(b"tag")
        self.session = Session(
            _text(msg.get(b"user") or b""),
            _text(msg.get(b"client") or b""),
            _text(msg.get(b"host") or b""),
            _text(msg.get(b"cwd") or b""),
        )
        self.out = []
        self.failed = False

    # -- arguments ------------------------------------------------------------

    def var(self, name):
        v = self.msg.get(name.encode())
        return None if v is None else _text(v)

    def options(self, spec, usage, args=None, need_args=False):
        """Reads the flags of spec ("x" a flag, "x:" a flag with a value,
        attached or next, "x=" a flag with an attached value only).
        Returns (flags dict, remaining arguments); with need_args a
        command without arguments is refused with its usage."""
        args = list(self.args if args is None else args)
        kinds = {}
        i = 0
        while i < len(spec):
            c = spec[i]
            if i + 1 < len(spec) and spec[i + 1] in ":=":
                kinds[c] = spec[i + 1]
                i += 2
            else:
                kinds[c] = ""
                i += 1
        flags = {}
        rest = []
        while args:
            a = args.pop(0)
            if a == "--":
                rest.extend(args)
                break
            if not a.startswith("-") or a == "-" or rest:
                rest.append(a)
                continue
            j = 1
            while j < len(a):
                c = a[j]
                kind = kinds.get(c)
                if kind is None:
                    raise CmdError("Usage", usage=usage)
                if kind == "":
                    flags[c] = True
                    j += 1
                    continue
                value = a[j + 1 :]
                if not value and kind == ":":
                    if not args:
                        raise CmdError("Usage", usage=usage)
                    value = args.pop(0)
                flags[c] = value
                break
        if need_args and not rest:
            raise CmdError("Usage", usage=usage)
        return flags, rest

    def limit(self, flags):
        """The number of -m, or None."""
        return self.number(flags["m"]) if "m" in flags else None

    def number(self, text, what="value"):
        if text is None or not text.strip().lstrip("-").isdigit():
            raise CmdError("BadNumber", value=text or "")
        return int(text)

    # -- output -------------------------------------------------------------------

    def call(self, func, pairs=()):
        self.out.append((func, [(_bytes(n), _bytes(v)) for n, v in pairs]))

    def tag(self, fields):
        """A tagged record (fields: list of (name, value) or a dict)."""
        items = fields.items() if isinstance(fields, dict) else fields
        self.call(b"client-FstatInfo", [(n, v) for n, v in items if v is not None])

    def info(self, text, level=0):
        self.call(b"client-OutputInfo", [("data", text), ("level", str(level))])

    def record(self, fields, line):
        """A record in tagged mode, its line otherwise."""
        if self.tagged:
            self.tag(fields)
        else:
            self.info(line)

    def text(self, data):
        self.call(b"client-OutputText", [("data", data)])

    def binary(self, data):
        self.call(b"client-OutputBinary", [("data", data)])

    def message(self, msg_name, **args):
        m = modelmsgs.get(msg_name)
        if m.severity >= modelmsgs.FAILED:
            self.failed = True
        self.messages([(msg_name, args)])

    def messages(self, items):
        """Sends (name, args) messages, packed into one client-Message as
        long as their arguments' names differ: a client reads each name
        once, so a message that repeats one (a second file's depotFile)
        starts a client-Message of its own."""
        msgs, pairs, names = [], [], set()
        for name, args in items:
            if msgs and names & set(args):
                self.call(b"client-Message", error_pairs(msgs, pairs))
                msgs, pairs, names = [], [], set()
            m = modelmsgs.get(name)
            msgs.append((m.code, m.fmt))
            names.update(args)
            for k, v in args.items():
                pairs.append((_bytes(k), _bytes(v)))
        if msgs:
            self.call(b"client-Message", error_pairs(msgs, pairs))

    def flush(self):
        """Sends the buffered output. After every FLOW_MARK bytes a flush
        mark goes out and the rest waits for the client's answer, so that
        a long output never runs ahead of a slow client."""
        out, self.out = self.out, []
        for func, pairs in out:
            self.conn.call(func, pairs)
            if self.conn.sent_since_flush >= FLOW_MARK:
                self.conn.do_flush(FLOW_STEP, {})

    # -- questions to the client -------------------------------------------------

    def ask(self, func, pairs, answers):
        """Sends a call and waits for the client's answer: the call of one
        of the answer functions. Returns the answering message."""
        self.call(func, pairs)
        self.flush()
        what = "an answer to %s" % _text(func)
        msg = self.conn.next_call(what)
        if msg is None:
            # A client may go away in the middle of a command (a browser
            # that left the page ends its request): the connection ends,
            # and the depot keeps what earlier commands did.
            raise PeerGone()
        if msg.func not in answers:
            raise Failure("expected %s, the client called %r" % (" or ".join(answers), msg.func))
        return msg


class ModelConnection(Connection):
    def __init__(self, server, channel, number, address, peer):
        super().__init__(server, channel, number, address, peer)
        self.model = server.model
        # The password digest the client remembers from a digest prompt
        # (level 20 and above), which keys its scrambled answers.
        self.remembered_digest = None

    def run_command(self, msg):
        import modelcmds  # the command table (imported late: it imports this module)

        name = msg.func[len("user-") :]
        self.event("command", name=name, rule="model")
        self.in_command = True
        self.answer_protocol()
        cmd = Command(self, msg, name)
        try:
            self.check_unicode(cmd)
            if name not in NO_AUTH:
                self.authenticate(cmd)
            modelcmds.run(cmd)
        except CmdError as exc:
            cmd.failed = True
            cmd.messages(exc.messages)
        except PathError as exc:
            cmd.failed = True
            cmd.messages([(exc.msg, exc.args_)])
        except SpecError as exc:
            cmd.failed = True
            cmd.messages(exc.messages)
        cmd.flush()
        self.call(b"release")
        self.in_command = False

    def check_unicode(self, cmd):
        has = cmd.msg.has(b"unicode")
        if self.model.unicode and not has:
            raise CmdError("UnicodeOnly")
        if not self.model.unicode and has:
            raise CmdError("UnicodeRefused")

    def authenticate(self, cmd):
        """The login challenge of a security level: the answer must come
        from the user's password (password level) or from a ticket that
        login issued."""
        m = self.model
        if m.security == "none":
            return
        token = secrets.token_hex(16).upper().encode()
        answer = cmd.ask(b"client-Crypto", [("token", token), ("confirm", "dm-Auth")], ("dm-Auth",))
        got = answer.get(b"token")
        with m.lock:
            user = m.user(cmd.session.user)
            ok = False
            if user is not None and got is not None:
                secrets_ = [t.encode() for t in user.tickets]
                if m.security == "password":
                    secrets_.append((user.password or "").encode())
                for s in secrets_:
                    if got == expected_login_token(token, s, m.level, self.address, False):
                        ok = True
                        break
            self.event("login", user=cmd.session.user, result="ok" if ok else "refused")
            if not ok:
                raise CmdError("PasswordUnset" if m.security == "password" else "LoginNeeded")


class ModelServer(Server):
    """Serves each connection in a thread of its own."""

    def __init__(self, model, transcript, stop, timeout=None, log=None, save=None, stdio=False):
        super().__init__(ModelScenario(model), transcript, stop, timeout, log)
        self.model = model
        self.save_path = save
        self.stdio = stdio
        self.threads = []
        self.stops = []
        self.count_lock = threading.Lock()

    def serve(self, channel, address, peer):
        """Starts the connection's thread and returns at once."""
        with self.count_lock:
            self.connections += 1
            number = self.connections
        stop = StopSignal()
        channel.stop = stop
        self.stops.append(stop)
        t = threading.Thread(target=self._run, args=(channel, number, address, peer, stop),
                             daemon=True)
        self.threads.append(t)
        t.start()
        self.threads = [x for x in self.threads if x.is_alive()]

    def _run(self, channel, number, address, peer, stop):
        try:
            ModelConnection(self, channel, number, address, peer).run()
        finally:
            for s in (stop.r, stop.w):
                s.close()

    def wait_connections(self):
        """Waits for the running connections to end by themselves (standard
        input and output mode); a stop signal ends them."""
        for t in list(self.threads):
            while t.is_alive():
                t.join(0.2)
                if self.stop.requested:
                    for stop in self.stops:
                        stop.request()

    def finish(self):
        if self.stdio:
            self.wait_connections()
        for stop in self.stops:
            stop.request()
        for t in list(self.threads):
            t.join(self.timeout + 5)
        if self.save_path:
            with self.model.lock:
                text = modelfixture.dump_fixture(self.model)
            with open(self.save_path, "w", encoding="utf-8", errors="surrogateescape") as f:
                f.write(text)
        return super().finish()


def main(args, run):
    """The model mode of q9testserver.py: loads the fixture and serves it
    with run (q9testserver.run) until told to stop; then writes the state
    to args.save when given."""
    try:
        model = modelfixture.load_fixture(args.scenario, args.workspaces)
        if args.workspaces:
            populate(model, args.workspaces)
    except modelfixture.FixtureError as exc:
        sys.stderr.write("q9testserver: %s: %s\n" % (args.scenario, exc))
        return 2
    except OSError as exc:
        sys.stderr.write("q9testserver: %s: %s\n" % (exc.filename or args.scenario, exc.strerror))
        return 2
    return run(args, lambda transcript, stop: ModelServer(model, transcript, stop, args.timeout,
                                                          save=args.save, stdio=args.stdio),
               LockedTranscript)


def populate(model, base):
    """Writes the files of the have lists that are missing from workspaces
    under base (the fixture's relative client roots); nothing outside base
    is touched and existing files stay as they are."""
    base = os.path.realpath(base)
    for c in model.clients.values():
        root = os.path.realpath(c.root or "/")
        if root != base and not root.startswith(base + os.sep):
            continue
        for k, (path, rev) in sorted(c.have.items()):
            local = model.local_path(c, path)
            f = model.file(path)
            r = f.rev(rev) if f is not None else None
            if local is None or r is None or r.deleted or os.path.lexists(local):
                continue
            parent = os.path.realpath(os.path.dirname(local))
            if not (parent == root or parent.startswith(root + os.sep)) and os.path.exists(parent):
                continue
            os.makedirs(os.path.dirname(local), exist_ok=True)
            fd = os.open(local, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o644)
            with os.fdopen(fd, "wb") as out:
                out.write(r.content or b"")
            writable = c.option("allwrite") or k in c.opened
            mode = 0o644 if writable else 0o444
            if "x" in type_mods(r.type):
                mode |= 0o111
            os.chmod(local, mode)
