"""Connections of the test server: transport, transcript, command runs."""

import collections
import json
import os
import secrets
import select
import signal
import socket
import sys
import time
import traceback

import resolvesteps
import rpccodec
import scrambler
from rpccodec import FrameError, Message
from scenario import (
    DEFAULT_FILE_HANDLE,
    DEFAULT_TIMEOUT,
    EXPECT_FAILED_CODE,
    EXPECT_FAILED_FMT,
    UNICODE_REFUSED_CODE,
    UNICODE_REFUSED_FMT,
    LOGIN_FAILED_CODE,
    LOGIN_FAILED_FMT,
    MAX_PIPELINED,
    apply_checks,
    error_code,
    SENDFILE_FUNCS,
    error_pairs,
    expected_login_token,
    expected_prompt_answer,
    glob_match,
    is_hex_digest,
    login_step,
    md5hex,
)

# ---------------------------------------------------------------------------
# Stopping and waiting


class Stopped(Exception):
    """The server was told to stop (SIGTERM, SIGINT)."""


class StopSignal:
    """Turns SIGTERM and SIGINT into a readable descriptor, so that every
    wait of the server ends at once when it is told to stop."""

    def __init__(self):
        self.requested = False
        self.r, self.w = socket.socketpair()
        self.r.setblocking(False)
        self.w.setblocking(False)

    def install(self):
        signal.set_wakeup_fd(self.w.fileno(), warn_on_full_buffer=False)
        for sig in (signal.SIGTERM, signal.SIGINT):
            signal.signal(sig, self._handler)

    def _handler(self, signum, frame):
        self.requested = True

    def request(self):
        """Asks for a stop from inside the process (used by tests)."""
        self.requested = True
        try:
            self.w.send(b"s")
        except OSError:
            pass

    def fileno(self):
        return self.r.fileno()

    def woke(self):
        try:
            while self.r.recv(256):
                pass
        except (BlockingIOError, InterruptedError):
            pass
        self.requested = True


def wait_fds(stop, rfds, wfds, deadline):
    """Waits until a descriptor is ready; returns (readable, writable),
    both empty on time-out.

    Once told to stop it still returns descriptors that are ready at
    once, so that what the client sent before the stop (the last
    messages, a connection not yet accepted) is handled and recorded;
    when nothing is ready it raises Stopped."""
    while True:
        if stop.requested:
            r, w, _ = select.select(list(rfds), list(wfds), [], 0)
            if r or w:
                return r, w
            raise Stopped()
        timeout = None if deadline is None else max(0.0, deadline - time.monotonic())
        r, w, _ = select.select(list(rfds) + [stop.fileno()], list(wfds), [], timeout)
        if stop.fileno() in r:
            stop.woke()
            continue
        if r or w or timeout == 0.0:
            return r, w
        if deadline is not None and time.monotonic() >= deadline:
            return [], []


def sleep_until(stop, deadline):
    wait_fds(stop, [], [], deadline)


class PeerGone(Exception):
    """The client closed the connection or reset it."""


class Channel:
    """A byte stream over a read and a write descriptor (a socket for
    both, or standard input and output). Non-blocking underneath.
    The TLS channel of tlsmode.py keeps the same interface.
    """

    def __init__(self, rfd, wfd, stop):
        self.rfd, self.wfd, self.stop = rfd, wfd, stop
        os.set_blocking(rfd, False)
        if wfd != rfd:
            os.set_blocking(wfd, False)
        self.read_closed = False

    def recv(self, deadline):
        """Some bytes, b"" at the end of the stream, None on time-out."""
        while True:
            r, _ = wait_fds(self.stop, [self.rfd], [], deadline)
            if not r:
                return None
            try:
                data = os.read(self.rfd, 65536)
            except (BlockingIOError, InterruptedError):
                continue
            except (ConnectionResetError, BrokenPipeError):
                data = b""
            if not data:
                self.read_closed = True
            return data

    def send_all(self, data, deadline, on_data):
        """Writes everything; what arrives meanwhile goes to on_data (b""
        once at the end of the input). Returns False on time-out."""
        view = memoryview(data)
        while view:
            rfds = [] if self.read_closed else [self.rfd]
            r, w = wait_fds(self.stop, rfds, [self.wfd], deadline)
            if not r and not w:
                return False
            if r:
                try:
                    got = os.read(self.rfd, 65536)
                except (BlockingIOError, InterruptedError):
                    got = None
                except (ConnectionResetError, BrokenPipeError):
                    got = b""
                if got is not None:
                    if not got:
                        self.read_closed = True
                    on_data(got)
            if w:
                try:
                    n = os.write(self.wfd, view)
                except (BlockingIOError, InterruptedError):
                    continue
                except (BrokenPipeError, ConnectionResetError):
                    raise PeerGone() from None
                view = view[n:]
        return True

    def close(self):
        for fd in {self.rfd, self.wfd}:
            try:
                os.close(fd)
            except OSError:
                pass


# ---------------------------------------------------------------------------
# Transcript


def json_value(data):
    """Text when the bytes are UTF-8, else {"hex": "..."}."""
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return {"hex": data.hex()}


class Transcript:
    """JSON lines: every message in both directions and every event."""

    def __init__(self, path=None):
        self.file = open(path, "w", encoding="ascii") if path else None

    def write(self, record):
        if self.file:
            self.file.write(json.dumps(record, ensure_ascii=True) + "\n")
            self.file.flush()

    def message(self, conn, direction, msg):
        self.write(
            {
                "conn": conn,
                "dir": direction,
                "func": json_value(msg.get(b"func")) if msg.has(b"func") else None,
                "vars": [[json_value(n), json_value(v)] for n, v in msg.pairs],
                "size": msg.size,
                "compressed": msg.compressed,
            }
        )

    def close(self):
        if self.file:
            self.file.close()
            self.file = None


# ---------------------------------------------------------------------------
# One connection


class Failure(Exception):
    """An expectation of the scenario failed."""


class ClientReleased(Exception):
    """The client sent "release2": the connection ends at once."""


def check_utf8(msg):
    """In unicode mode every name and value a client sends is UTF-8,
    except "data", which carries file content as it is."""
    for name, value in msg.pairs:
        for what, text in (("name", name), ("value", value)):
            if what == "value" and name == b"data":
                continue
            try:
                text.decode("utf-8")
            except UnicodeDecodeError:
                raise Failure(
                    "%s: the %s %s is not UTF-8 (unicode mode)"
                    % (msg.func, what, text.hex())
                ) from None


class ScenarioClose(Exception):
    """A step closed the connection."""

    def __init__(self, reason):
        super().__init__(reason)
        self.reason = reason


class Connection:
    def __init__(self, server, channel, number, address, peer):
        self.server = server
        self.sc = server.scenario
        self.channel = channel
        self.number = number
        self.address = address  # this server's address as the client sees it
        self.peer = peer
        self.reader = rpccodec.FrameReader()
        self.writer = rpccodec.FrameWriter()
        self.eof = False
        self.pending = collections.deque()  # calls read ahead of an expect
        self.queue = collections.deque()  # pipelined commands
        self.in_command = False
        self.protocol_answered = False
        self.client_protocol = None
        self.flushes = collections.deque()  # our flush1 variables awaiting flush2
        self.awaiting_compress2 = False
        self.sent_since_flush = 0
        self.waiting = None  # what an expectation waits for, for messages
        self.ahead = []  # the running command's steps from the current one on
        self.password_digest = None  # what the client remembers after a password prompt

    # -- output ------------------------------------------------------------

    def event(self, kind, **fields):
        record = {"conn": self.number, "event": kind}
        record.update(fields)
        self.server.transcript.write(record)

    def send_pairs(self, pairs):
        frame = rpccodec.encode_message(pairs)
        self.send_frame(frame, Message(pairs, len(frame) - 5))

    def send_frame(self, frame, msg):
        msg.compressed = self.writer.deflating
        self.server.transcript.message(self.number, "out", msg)
        self.sent_since_flush += len(frame)
        self.send_wire(self.writer.wire(frame))

    def send_wire(self, data):
        deadline = time.monotonic() + self.server.timeout
        if not self.channel.send_all(data, deadline, self.absorb):
            raise Failure("the client read nothing for %gs" % self.server.timeout)

    def absorb(self, data):
        if data:
            self.reader.feed(data)
        else:
            self.eof = True

    def call(self, func, pairs=()):
        self.send_pairs(list(pairs) + [(b"func", func)])

    def send_error(self, messages, args=()):
        self.call(b"client-Message", error_pairs(messages, args))

    # -- input -------------------------------------------------------------

    def read_message(self, deadline):
        """The next message, or None at the end of the stream."""
        while True:
            msg = self.reader.next_message()
            if msg is not None:
                self.server.transcript.message(self.number, "in", msg)
                if self.sc.unicode:
                    check_utf8(msg)
                return msg
            if self.eof:
                self.reader.end_of_stream()
                return None
            data = self.channel.recv(deadline)
            if data is None:
                raise Failure(
                    "timed out after %gs waiting for %s" % (self.server.timeout, self.waiting)
                )
            self.absorb(data)

    def deadline(self):
        return time.monotonic() + self.server.timeout

    def next_call(self, waiting=None):
        """The next call that is not flow control, compression, or a
        pipelined command; None when the client closed the connection.
        With waiting set the wait is limited by the time-out."""
        if self.pending:
            return self.pending.popleft()
        # self.waiting stays set when the wait ends in an exception, so
        # that a stop in the middle of it is reported.
        self.waiting = waiting
        deadline = self.deadline() if waiting else None
        while True:
            msg = self.read_message(deadline)
            if msg is None or not self.handle_transparent(msg):
                self.waiting = None
                return msg

    def handle_transparent(self, msg):
        """Handles what the client sends between the steps of a scenario;
        True when msg is used up."""
        func = msg.func
        if func == "flush1":
            self.call(b"flush2", [(n, v) for n, v in msg.named() if n not in (b"data", b"func")])
        elif func == "flush2":
            self.check_flush2(msg)
        elif func == "compress1":
            self.reader.start_inflating()
            self.event("compress", direction="recv")
            self.call(b"compress2")
            self.writer.start_deflating()
            self.event("compress", direction="send")
        elif func == "compress2":
            if not self.awaiting_compress2:
                raise Failure("the client sent compress2 without a compress1")
            self.awaiting_compress2 = False
            self.reader.start_inflating()
            self.event("compress", direction="recv")
        elif func == "release2":
            raise ClientReleased()
        elif func == "protocol":
            raise Failure("the client sent a second protocol message")
        elif func is not None and func.startswith("user-") and self.in_command:
            if len(self.queue) >= MAX_PIPELINED:
                raise Failure(
                    "the client sent %s while %d commands were already waiting"
                    % (func, MAX_PIPELINED + 1)
                )
            self.queue.append(msg)
        else:
            return False
        return True

    def check_flush2(self, msg):
        if not self.flushes:
            raise Failure("the client sent flush2 without a flush1")
        want = self.flushes.popleft()
        got = [(n, v) for n, v in msg.named() if n != b"func"]
        if got != want:
            raise Failure("flush2 carries %r, the flush1 sent %r" % (got, want))

    # -- the connection ----------------------------------------------------

    def run(self):
        self.event("connect", peer=self.peer, address=self.address.decode())
        reason = "end of stream"
        try:
            self.serve()
        except ClientReleased:
            reason = "release2"
            self.check_orderly_end()
        except ScenarioClose as c:
            reason = c.reason
        except PeerGone:
            reason = "client closed the connection"
            self.check_nothing_awaited()
        except Stopped:
            reason = "server stopped"
            if self.waiting:
                self.server.fail(self.number, "stopped while waiting for %s" % self.waiting)
        except Failure as f:
            reason = "failure"
            self.server.fail(self.number, str(f))
            self.tell_client(str(f))
        except FrameError as e:
            reason = "bad input"
            self.server.fail(self.number, "bad message from the client: %s" % e)
        except Exception:  # a fault of the test server itself
            reason = "internal error"
            self.server.fail(self.number, "internal error: %s" % traceback.format_exc())
        finally:
            self.event("close", reason=reason)
            self.channel.close()

    def serve(self):
        first = self.read_message(None)
        if first is None:
            return
        if first.func != "protocol":
            raise Failure("the first message is %r, not protocol" % first.func)
        self.client_protocol = first
        while True:
            cmd = self.queue.popleft() if self.queue else self.next_call()
            if cmd is None:
                return
            func = cmd.func or ""
            if not func.startswith("user-"):
                raise Failure("the client called %r outside a command" % cmd.func)
            self.run_command(cmd)

    def check_orderly_end(self):
        if self.waiting:
            self.server.fail(self.number, "release2 came while waiting for %s" % self.waiting)
        elif self.flushes:
            self.server.fail(self.number, "release2 came before the flush2 of every flush1")
        if self.awaiting_compress2:
            self.server.fail(self.number, "release2 came before compress2")
        if self.pending:
            self.server.fail(
                self.number, "the client sent %r, which nothing expected" % self.pending[0].func
            )

    def check_nothing_awaited(self):
        """The client went away in the middle of a command: an answer that
        the rest of the command expects never came."""
        for step in self.ahead:
            what = awaited(step)
            if what:
                self.server.fail(
                    self.number, "the client closed the connection while %s was expected" % what
                )
                return

    def tell_client(self, text):
        """Best effort: the failure reaches the client as an error, then
        the command is released."""
        try:
            code = error_code(EXPECT_FAILED_CODE, EXPECT_FAILED_FMT)
            self.send_error([(code, EXPECT_FAILED_FMT)], [(b"text", text.encode())])
            self.call(b"release")
        except Exception:  # the connection may be gone already
            pass

    # -- one command -------------------------------------------------------

    def run_command(self, cmd):
        name = cmd.func[len("user-") :]
        if self.sc.unicode and not cmd.has(b"unicode"):
            self.refuse_untranslated(name)
            return
        tagged = self.client_protocol.has(b"tag")
        rule = self.server.pick_rule(name, cmd, tagged)
        self.event("command", name=name, rule=rule.label())
        captures = {n.decode("utf-8", "surrogateescape"): v for n, v in reversed(cmd.named())}
        for i, a in enumerate(cmd.args()):
            captures["arg%d" % i] = a
        captures["command"] = name.encode("utf-8", "surrogateescape")
        self.in_command = True
        self.answer_protocol()
        ended = False
        if rule.login or self.sc.require_login:
            login = login_step(0)
            self.ahead = [login] + rule.steps
            ended = not self.do_login(login, captures, cmd)
        for i, step in enumerate([] if ended else rule.steps):
            self.ahead = rule.steps[i:]
            if self.run_step(step, captures, cmd):
                ended = True
                break
        self.ahead = []
        if not ended:
            self.call(b"release")
        self.in_command = False

    def refuse_untranslated(self, name):
        """A server in unicode mode serves only clients that translate:
        emulated server behaviour, not a failure of the run."""
        self.event("command", name=name, rule="unicode refusal")
        self.in_command = True
        self.answer_protocol()
        code = error_code(UNICODE_REFUSED_CODE, UNICODE_REFUSED_FMT)
        self.send_error([(code, UNICODE_REFUSED_FMT)])
        self.call(b"release")
        self.in_command = False

    def answer_protocol(self):
        if self.protocol_answered:
            return
        self.protocol_answered = True
        if self.sc.protocol is not None:
            self.call(b"protocol", self.sc.protocol_answer())
        if self.sc.compress:
            self.start_compression()

    def start_compression(self):
        self.call(b"compress1")
        self.writer.start_deflating()
        self.awaiting_compress2 = True
        self.event("compress", direction="send")

    def resolve(self, value, captures, step):
        try:
            return value.resolve(captures)
        except KeyError as exc:
            raise Failure("line %d: nothing captured $%s" % (step.line, exc.args[0])) from None

    def pairs(self, vars_, captures, step):
        return [(v.name, self.resolve(v.value, captures, step)) for v in vars_]

    def run_step(self, step, captures, cmd):
        """Runs one step; True when it ended the command."""
        kind = step.kind
        if kind == "send":
            self.call(self.resolve(step.func, captures, step), self.pairs(step.vars, captures, step))
        elif kind == "message":
            self.send_pairs(self.pairs(step.vars, captures, step))
        elif kind == "expect":
            self.do_expect(step, captures)
        elif kind == "error":
            msgs = [(c, self.resolve(f, captures, step)) for c, f in step.messages]
            self.send_error(msgs, self.pairs(step.vars, captures, step))
        elif kind == "login":
            return not self.do_login(step, captures, cmd)
        elif kind == "password":
            return not self.do_password(step, captures, cmd)
        elif kind == "ticket":
            self.do_ticket(step, captures, cmd)
        elif kind == "putfile":
            self.do_putfile(step, captures)
        elif kind == "getfile":
            self.do_getfile(step, captures)
        elif kind == "merge":
            resolvesteps.run_merge(self, step, captures)
        elif kind == "actionresolve":
            resolvesteps.run_actionresolve(self, step, captures)
        elif kind == "compress1":
            self.start_compression()
        elif kind == "flush1":
            self.do_flush(step, captures)
        elif kind == "release":
            self.call(b"release")
            return True
        elif kind == "close":
            raise ScenarioClose("closed by the scenario")
        elif kind == "sleep":
            sleep_until(self.server.stop, time.monotonic() + step.seconds)
        elif kind == "stall":
            self.do_stall(step)
        elif kind == "raw":
            self.server.transcript.write({"conn": self.number, "dir": "out", "raw": step.data.hex()})
            self.send_wire(step.data)
        elif kind == "frame":
            frame = rpccodec.frame_with(step.payload, step.check, step.length)
            self.server.transcript.write({"conn": self.number, "dir": "out", "raw": frame.hex()})
            self.send_wire(self.writer.wire(frame))
        return False

    def do_expect(self, step, captures):
        what = "%s (line %d)" % (step.func.decode("utf-8", "replace"), step.line)
        msg = self.next_call(what)
        if msg is None:
            raise Failure("the client closed the connection while %s was expected" % what)
        func = msg.get(b"func")
        if func is None or not glob_match(step.func, func):
            raise Failure("line %d: expected a call of %s, the client called %r"
                          % (step.line, step.func.decode("utf-8", "replace"), msg.func))
        problems = apply_checks(step.checks, msg, captures)
        if problems:
            raise Failure("line %d: %s: %s" % (step.line, msg.func, "; ".join(problems)))

    def do_flush(self, step, captures):
        pairs = self.pairs(step.vars, captures, step)
        if not any(n == b"fseq" for n, _ in pairs):
            pairs.append((b"fseq", str(self.sent_since_flush + 60).encode()))
        self.sent_since_flush = 0
        # The client echoes every named variable except "data".
        self.flushes.append([(n, v) for n, v in pairs if n not in (b"data", b"")])
        self.call(b"flush1", pairs)
        if not step.wait:
            return
        self.waiting = "flush2 (line %d)" % step.line
        deadline = self.deadline()
        while self.flushes:
            msg = self.read_message(deadline)
            if msg is None:
                raise Failure("the client closed the connection before answering flush1")
            if not self.handle_transparent(msg):
                self.pending.append(msg)
        self.waiting = None

    def do_login(self, step, captures, cmd):
        """The login challenge; False when the login was refused (the
        client then got an error and the release)."""
        user = cmd.get(b"user") or b""
        token = (
            self.resolve(step.token, captures, step)
            if step.token is not None
            else secrets.token_hex(16).upper().encode()
        )
        pairs = [(b"token", token), (b"confirm", step.confirm)]
        if step.truncate:
            pairs.append((b"truncate", b""))
        pairs += self.pairs(step.extra, captures, step)
        self.call(b"client-Crypto", pairs)
        what = "the login answer %s" % step.confirm.decode()
        msg = self.next_call(what)
        if msg is None:
            raise Failure("the client closed the connection while %s was expected" % what)
        if msg.get(b"func") != step.confirm:
            raise Failure("expected %s, the client called %r" % (what, msg.func))
        truncate = step.truncate and not cmd.has(b"unicode")
        # An answer without "token" is no answer, also for an empty password.
        got = msg.get(b"token")
        ok = got is not None and any(
            got == expected_login_token(token, secret, self.sc.level(), self.address, truncate)
            for secret in self.server.secrets(user)
        )
        return self.login_result(user, ok)

    def login_result(self, user, ok, how=None):
        """Records a login; a refused one gets the error and the release.
        Returns ok."""
        fields = {"how": how} if how else {}
        self.event("login", user=user.decode("utf-8", "replace"),
                   result="ok" if ok else "refused", **fields)
        if ok:
            return True
        self.send_error([(error_code(LOGIN_FAILED_CODE, LOGIN_FAILED_FMT), LOGIN_FAILED_FMT)])
        self.call(b"release")
        return False

    def answer_to(self, confirm, what):
        """The client's call of the function confirm names."""
        msg = self.next_call(what)
        if msg is None:
            raise Failure("the client closed the connection while %s was expected" % what)
        if msg.get(b"func") != confirm:
            raise Failure("expected %s, the client called %r" % (what, msg.func))
        return msg

    def do_password(self, step, captures, cmd):
        """A password prompt that asks for the digest or the scrambled
        form; False when the answer was wrong (the client then got an
        error and the release)."""
        user = cmd.get(b"user") or b""
        level = self.sc.level()
        pairs = [(b"data", self.resolve(step.text, captures, step)), (b"confirm", step.confirm)]
        if step.noecho:
            pairs.append((b"noecho", b""))
        if step.truncate:
            pairs.append((b"truncate", b""))
        value = (
            self.resolve(step.value, captures, step)
            if step.value is not None
            else secrets.token_hex(16).upper().encode()
        )
        digest = mangle = None
        if step.mode == "digest":
            digest = value
            pairs.append((b"digest", digest))
        else:
            mangle = value
            pairs += [(b"mangle", mangle), (b"user", user)]
        if step.data2:
            pairs.append((b"data2", b""))
        self.call(b"client-Prompt", pairs)
        msg = self.answer_to(step.confirm, "the prompt answer %s" % step.confirm.decode())
        password = self.sc.users.get(user)
        got = msg.get(b"data")
        ok = False
        if password is not None and got is not None:
            want, remembered = expected_prompt_answer(
                password, level, self.address, step.truncate, digest, mangle, user,
                self.password_digest, step.data2)
            ok = got == want
            if ok:
                self.password_digest = remembered
        return self.login_result(user, ok, "prompt")

    def do_ticket(self, step, captures, cmd):
        """A new ticket (client-SetPassword), captured as $ticket; a
        login ticket is accepted by later logins of its user."""
        o = step.opts

        def opt(name):
            return self.resolve(o[name], captures, step) if name in o else None

        user = opt("user")
        owner = user if user is not None else (cmd.get(b"user") or b"")
        ticket = opt("value") or secrets.token_hex(16).upper().encode()
        data2 = None if "nodata2" in o else (opt("data2") or b"login")
        pairs = []
        if "masked" in o:
            key = self.password_digest or self.password_key(owner)
            challenge = secrets.token_hex(16).upper().encode()
            pairs += [(b"data", scrambler.mask_secret(ticket, challenge, key)), (b"digest", challenge)]
        else:
            pairs.append((b"data", ticket))
        if user is not None:
            pairs.append((b"user", user))
        if data2 is not None:
            pairs.append((b"data2", data2))
        if "serverAddress" in o:
            pairs.append((b"serverAddress", opt("serverAddress")))
        for flag in ("output", "noprompt"):
            if flag in o:
                pairs.append((flag.encode(), b""))
        self.call(b"client-SetPassword", pairs)
        captures["ticket"] = ticket
        if data2 == b"login":
            self.server.tickets.setdefault(owner, []).append(ticket)
        elif data2 == b"logout":
            self.server.tickets.pop(owner, None)
        self.event("ticket", user=owner.decode("utf-8", "replace"),
                   action=(data2 or b"").decode("utf-8", "replace"))

    def password_key(self, user):
        secret = self.sc.users.get(user) or b""
        return secret if is_hex_digest(secret) else md5hex(secret)

    def do_putfile(self, step, captures):
        """A file sent to the workspace: open, writes, close."""
        o = step.opts

        def opt(name):
            return self.resolve(o[name], captures, step) if name in o else None

        content = self.resolve(step.content, captures, step)
        handle = opt("handle") or DEFAULT_FILE_HANDLE
        kind = b"Diff" if "diff" in o else b"File"
        pairs = [(b"path", self.resolve(step.path, captures, step)), (b"handle", handle)]
        for name in ("type", "perms", "time", "diffFlags"):
            if name in o:
                pairs.append((name.encode(), opt(name)))
        if "noclobber" in o:
            pairs.append((b"noclobber", b""))
        digest = opt("digest")
        if digest is None:
            digest = md5hex(content)
        if digest != b"none":
            pairs.append((b"digest", digest))
        pairs.append((b"fileSize", str(len(content)).encode()))
        self.call(b"client-Open" + kind, pairs)
        for at in range(0, len(content), step.chunk):
            self.call(b"client-Write" + kind,
                      [(b"handle", handle), (b"data", content[at : at + step.chunk])])
        close = [(b"handle", handle)]
        if "nocommit" not in o:
            close.append((b"commit", b""))
        self.call(b"client-Close" + kind, close)

    def do_getfile(self, step, captures):
        """A workspace file read back (client-SendFile): the client's
        open, writes and final answer are checked against the outcome
        asked for, the content and its digest and size."""
        o = step.opts

        def opt(name):
            return self.resolve(o[name], captures, step) if name in o else None

        path = self.resolve(step.path, captures, step)
        handle = opt("handle") or DEFAULT_FILE_HANDLE
        pairs = [(b"path", path), (b"handle", handle)]
        for name in ("type", "serverDigest", "perms"):
            if name in o:
                pairs.append((name.encode(), opt(name)))
        for flag in ("revertUnchanged", "reopen"):
            if flag in o:
                pairs.append((flag.encode(), b""))
        pairs += list(SENDFILE_FUNCS)
        self.call(b"client-SendFile", pairs)
        names = {v.decode(): k.decode() for k, v in SENDFILE_FUNCS}
        what = "the answers to client-SendFile (line %d)" % step.line
        content = bytearray()
        seen = []
        while True:
            msg = self.next_call(what)
            if msg is None:
                raise Failure("the client closed the connection while %s were expected" % what)
            role = names.get(msg.func)
            if role is None:
                raise Failure("line %d: the client called %r while sending a file"
                              % (step.line, msg.func))
            seen.append(role)
            if role == "write":
                if msg.get(b"handle") != handle:
                    raise Failure("line %d: a write for handle %r" % (step.line, msg.get(b"handle")))
                content += msg.get(b"data") or b""
            elif role in ("confirm", "decline"):
                break
        self.check_getfile(step, captures, msg, bytes(content), seen)

    def check_getfile(self, step, captures, final, content, seen):
        level = self.sc.level()
        outcome = "declined" if seen[-1] == "decline" else (
            "same" if final.get(b"status") == b"same" else "confirmed")
        problems = []
        if outcome != step.outcome:
            problems.append("the outcome is %s, expected %s" % (outcome, step.outcome))
        if outcome == "confirmed":
            if seen[0] != "open":
                problems.append("no open call before the content")
            if level > 16 and final.get(b"digest") != md5hex(content):
                problems.append("digest %r does not match the content" % final.get(b"digest"))
            if level > 18 and final.get(b"fileSize") != str(len(content)).encode():
                problems.append("fileSize %r, the content has %d bytes"
                                % (final.get(b"fileSize"), len(content)))
        if final.has(b"data"):
            problems.append("the final answer carries data %r" % final.get(b"data")[:80])
        if "content" in step.opts:
            want = self.resolve(step.opts["content"], captures, step)
            if content != want:
                problems.append("the content is %r, expected %r" % (content[:80], want[:80]))
        if problems:
            raise Failure("line %d: getfile: %s" % (step.line, "; ".join(problems)))
        if step.capture:
            captures[step.capture] = content
        self.event("getfile", path=final.get(b"path", b"").decode("utf-8", "replace"),
                   outcome=outcome, size=len(content))

    def do_stall(self, step):
        """Answers nothing: records what arrives until the client closes,
        the time passes or the server is stopped."""
        deadline = None if step.seconds is None else time.monotonic() + step.seconds
        broken = False
        self.event("stall")
        try:
            while not self.eof:
                data = self.channel.recv(deadline)
                if data is None:
                    raise ScenarioClose("stall ended")
                self.absorb(data)
                while not broken:
                    try:
                        msg = self.reader.next_message()
                    except FrameError:
                        broken = True
                        break
                    if msg is None:
                        break
                    self.server.transcript.message(self.number, "in", msg)
        except Stopped:
            raise ScenarioClose("server stopped during a stall") from None
        raise ScenarioClose("client closed the connection during a stall")


def awaited(step):
    """What a step waits for from the client (as the failures name it), or
    None for a step that only sends."""
    if step.kind == "expect":
        return "%s (line %d)" % (step.func.decode("utf-8", "replace"), step.line)
    if step.kind == "login":
        return "the login answer %s" % step.confirm.decode()
    if step.kind == "password":
        return "the prompt answer %s" % step.confirm.decode()
    if step.kind == "getfile":
        return "the answers to client-SendFile (line %d)" % step.line
    if step.kind == "flush1" and step.wait:
        return "flush2 (line %d)" % step.line
    return resolvesteps.awaited(step)


# ---------------------------------------------------------------------------
# The server


class Server:
    def __init__(self, scenario, transcript, stop, timeout=None, log=None):
        self.scenario = scenario
        self.transcript = transcript
        self.stop = stop
        self.timeout = timeout or scenario.timeout or DEFAULT_TIMEOUT
        self.log = log or sys.stderr
        self.failures = []
        self.used = collections.Counter()
        self.connections = 0
        self.tickets = {}  # user -> the tickets handed out by ticket steps

    def secrets(self, user):
        """What a login of user may answer with: the user's password or
        ticket of the scenario, and tickets handed out since."""
        found = [self.scenario.users[user]] if user in self.scenario.users else []
        return found + self.tickets.get(user, [])

    def fail(self, conn, text):
        self.failures.append(text)
        self.transcript.write({"conn": conn, "event": "failure", "message": text})
        self.log.write("q9testserver: FAILED: %s\n" % text)
        self.log.flush()

    def pick_rule(self, name, command, tagged):
        for rule in self.scenario.rules:
            if rule.times is not None and self.used[id(rule)] >= rule.times:
                continue
            if rule.matches(name, command, tagged):
                self.used[id(rule)] += 1
                return rule
        return self.scenario.default

    def serve(self, channel, address, peer):
        self.connections += 1
        Connection(self, channel, self.connections, address, peer).run()

    def finish(self):
        """Final checks; the exit status (0 when nothing failed)."""
        for rule in self.scenario.rules:
            n = self.used[id(rule)]
            if rule.times is not None and n != rule.times:
                self.fail(0, "%s (command %s) served %d of %d commands"
                          % (rule.label(), rule.name, n, rule.times))
        self.transcript.write({"event": "stop", "failures": len(self.failures)})
        self.transcript.close()
        return 1 if self.failures else 0
