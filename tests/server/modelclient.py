"""A small client for the tests of the model mode: it runs commands over a
real socket with the server's own codec and answers the server's calls the
way a client does (login answers, form input, workspace file calls,
merges), with a workspace in a local directory."""

import hashlib
import os
import stat
import subprocess
import sys
import tempfile

import scrambler
import test_server

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "q9testserver.py")


def md5hex(data):
    return hashlib.md5(data).hexdigest().upper()


class Result:
    """What one command sent back."""

    def __init__(self):
        self.records = []  # dicts of str -> str (bytes values that are not UTF-8 stay bytes)
        self.infos = []  # (level, text)
        self.text = b""
        self.binary = b""
        self.messages = []  # (severity, generic, formatted text)
        self.calls = []  # every call's function name, in order
        self.sends = []  # the variables of each client-SendFile, str -> str

    @property
    def errors(self):
        return [t for s, g, t in self.messages if s >= 3]

    @property
    def warnings(self):
        return [t for s, g, t in self.messages if s == 2]

    @property
    def lines(self):
        return [t for _, t in self.infos] + [t for s, g, t in self.messages if s == 1]

    def field(self, name, index=0):
        return self.records[index].get(name)


def _text(v):
    try:
        return v.decode("utf-8")
    except UnicodeDecodeError:
        return v


def format_message(msg):
    """The text of a client-Message in dictionary form, and its worst
    severity and generic code."""
    out = []
    sev = gen = 0
    p = 0
    args = {n.decode(): v.decode("utf-8", "replace") for n, v in msg.named()}
    while ("code%d" % p) in args and ("fmt%d" % p) in args:
        code = int(args["code%d" % p]) & 0xFFFFFFFF
        if (code >> 28) >= sev:
            sev, gen = code >> 28, (code >> 16) & 0xFF
        fmt = args["fmt%d" % p]
        text = ""
        i = 0
        while i < len(fmt):
            if fmt[i] == "%":
                j = fmt.find("%", i + 1)
                if j < 0:
                    text += fmt[i:]
                    break
                name = fmt[i + 1 : j]
                text += "%" if name == "" else args.get(name, "")
                i = j + 1
            else:
                text += fmt[i]
                i += 1
        out.append(text)
        p += 1
    return sev, gen, "\n".join(out)


class ModelClient(test_server.Client):
    """One connection to the model server."""

    def __init__(self, port, user="alice", client="alice-ws", tagged=True, password=None,
                 host="", cwd="", unicode=False):
        super().__init__(port)
        self.sock.settimeout(60)
        self.address = ("127.0.0.1:%d" % port).encode()
        self.user, self.client, self.host, self.cwd = user, client, host, cwd
        self.password = password  # text, or a ticket
        self.unicode = unicode
        self.level = 0
        self.remembered = None  # the password digest a digest prompt left
        self.input = None  # the form text for the next client-InputData
        self.prompt_answers = []  # texts for client-Prompt, in order
        self.merge_choice = None  # "merged", "theirs", "yours", "edit" or None (skip)
        self.merge_edit = None  # the text an "edit" merge result is replaced with
        self.diffs = []  # (path, data) of client-OpenDiff files
        self.merges = []  # the chunks of each merge: list of (bits, data)
        self.files = {}  # handle -> [path, bytearray, perms]
        protocol = [(b"client", b"71"), (b"cmpfile", b"")]
        if tagged:
            protocol.append((b"tag", b""))
        self.call(b"protocol", *protocol)

    def close(self):
        try:
            self.call(b"release2")
        except OSError:
            pass
        super().close()

    # -- commands ----------------------------------------------------------------

    def run(self, command, *args, **vars_):
        pairs = [(b"", a.encode() if isinstance(a, str) else a) for a in args]
        vals = {"client": self.client, "cwd": self.cwd, "host": self.host, "os": "UNIX",
                "user": self.user}
        vals.update(vars_)
        for k, v in vals.items():
            pairs.append((k.encode(), v.encode()))
        if self.unicode:
            pairs.append((b"unicode", b""))
        self.call(b"user-" + command.encode(), *pairs)
        res = Result()
        while True:
            m = self.recv()
            func = m.func
            res.calls.append(func)
            if func == "release":
                return res
            handler = getattr(self, "on_" + func.replace("-", "_"), None)
            if handler is None:
                raise AssertionError("the test client does not know %s" % func)
            handler(m, res)

    # -- output ------------------------------------------------------------------

    def on_protocol(self, m, res):
        v = m.get(b"server2")
        if v is None:
            v = m.get(b"server")
        if v is not None:
            self.level = int(v)

    def on_client_FstatInfo(self, m, res):
        res.records.append({n.decode(): _text(v) for n, v in m.named() if n != b"func"})

    def on_client_OutputInfo(self, m, res):
        res.infos.append((int((m.get(b"level") or b"0")[:1] or b"0"), _text(m.get(b"data") or b"")))

    def on_client_OutputText(self, m, res):
        res.text += m.get(b"data") or b""

    def on_client_OutputBinary(self, m, res):
        res.binary += m.get(b"data") or b""

    def on_client_Message(self, m, res):
        res.messages.append(format_message(m))

    def on_flush1(self, m, res):
        self.call(b"flush2", *[(n, v) for n, v in m.named() if n not in (b"func", b"data")])

    def answer(self, m, func_var, *pairs):
        """Invokes the function the server named, copying its variables."""
        name = m.get(func_var.encode() if isinstance(func_var, str) else func_var)
        copied = [(n, v) for n, v in m.named() if n not in (b"func", b"data")]
        names = {p[0] for p in pairs}
        self.call(name, *[p for p in copied if p[0] not in names], *pairs)

    # -- credentials ---------------------------------------------------------------

    def on_client_Crypto(self, m, res):
        token = m.get(b"token")
        pw = self.password
        if not pw:
            self.call(m.get(b"confirm"), (b"token", b""))
            return
        value = pw.encode()
        if not (len(value) == 32 and all(c in b"0123456789ABCDEFabcdef" for c in value)):
            value = md5hex(value).encode()
        answer = md5hex(token + value).encode()
        if self.level > 28:
            answer = md5hex(answer + self.address).encode()
        self.call(m.get(b"confirm"), (b"token", answer))

    def on_client_Prompt(self, m, res):
        """Answers as the client does: a digest prompt with the MD5 of the
        password salted with the digest value (and the server's address
        above level 28), remembering the password's MD5 from level 20; a
        scrambled prompt with the text encrypted under the MD5 of the
        "mangle" value, the user and the remembered digest."""
        text = self.prompt_answers.pop(0) if self.prompt_answers else (self.password or "")
        digest, mangle = m.get(b"digest"), m.get(b"mangle")
        if text and digest is not None:
            answer = md5hex(text.encode())
            if self.level >= 20:
                self.remembered = answer.encode()
            if digest:
                answer = md5hex(answer.encode() + digest)
            if self.level > 28:
                answer = md5hex(answer.encode() + self.address)
            self.answer(m, "confirm", (b"data", answer.encode()), (b"daddr", self.address))
            return
        if text and mangle is not None:
            key = mangle + (m.get(b"user") or b"")
            use = self.level >= 20 and self.remembered
            if use:
                key += self.remembered
            answer = scrambler.encrypt(text.encode(), md5hex(key).encode())
            if use and m.has(b"data2"):
                self.remembered = None
            self.answer(m, "confirm", (b"data", answer))
            return
        self.answer(m, "confirm", (b"data", b""))

    def on_client_SetPassword(self, m, res):
        self.remembered = None
        if m.get(b"data2") == b"login":
            self.password = m.get(b"data").decode()
        elif m.get(b"data2") == b"logout":
            self.password = None
        elif m.has(b"output"):
            res.infos.append((0, m.get(b"data").decode()))

    def on_client_InputData(self, m, res):
        self.specdef = m.get(b"specdef")
        self.answer(m, "confirm", (b"data", (self.input or "").encode()))

    # -- workspace files -------------------------------------------------------------

    def local(self, path):
        return path.decode()

    def on_client_OpenFile(self, m, res):
        self.files[m.get(b"handle")] = [self.local(m.get(b"path")), bytearray(),
                                        m.get(b"perms"), m.has(b"noclobber"), False]
        path = self.local(m.get(b"path"))
        if m.has(b"noclobber") and os.path.exists(path) and writable(path):
            self.files[m.get(b"handle")][4] = True
            res.messages.append((3, 34, "Can't clobber writable file %s" % path))

    def on_client_WriteFile(self, m, res):
        self.files[m.get(b"handle")][1] += m.get(b"data")

    def on_client_CloseFile(self, m, res):
        path, data, perms, _, failed = self.files[m.get(b"handle")]
        if failed or not m.has(b"commit"):
            return
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if os.path.exists(path):
            os.chmod(path, 0o644)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, 0o644 if perms == b"rw" else 0o444)
        self.files.pop(m.get(b"handle"))

    def on_client_Ack(self, m, res):
        entry = self.files.pop(m.get(b"handle"), None)
        if entry is not None and entry[4]:
            self.answer(m, "decline")
        else:
            self.answer(m, "confirm")

    def on_client_DeleteFile(self, m, res):
        path = self.local(m.get(b"path"))
        if m.has(b"noclobber") and m.has(b"handle") and os.path.exists(path) and writable(path):
            self.files[m.get(b"handle")] = [path, bytearray(), None, True, True]
            res.messages.append((3, 34, "Can't clobber writable file %s" % path))
            return
        if os.path.exists(path):
            os.chmod(path, 0o644)
            os.unlink(path)

    def on_client_ChmodFile(self, m, res):
        path = self.local(m.get(b"path"))
        if os.path.exists(path):
            os.chmod(path, 0o644 if m.get(b"perms") == b"rw" else 0o444)

    def on_client_SendFile(self, m, res):
        res.sends.append({n.decode(): _text(v) for n, v in m.named() if n != b"func"})
        path = self.local(m.get(b"path"))
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            self.call(m.get(b"open"), (b"handle", m.get(b"handle")))
            self.answer(m, "decline")
            return
        sd = m.get(b"serverDigest")
        if sd is not None and sd == md5hex(data).encode():
            self.answer(m, "confirm", (b"status", b"same"), (b"digest", sd))
            if m.has(b"revertUnchanged"):
                self.set_perms(path, m.get(b"perms"))
            return
        self.call(m.get(b"open"), (b"handle", m.get(b"handle")))
        self.call(m.get(b"write"), (b"data", data), (b"handle", m.get(b"handle")))
        if not m.has(b"reopen"):
            self.set_perms(path, m.get(b"perms"))
        self.answer(m, "confirm", (b"fileSize", str(len(data)).encode()),
                    (b"digest", md5hex(data).encode()))

    @staticmethod
    def set_perms(path, perms):
        """A sent file takes the permission the server gave, as the client
        gives it after the send."""
        if perms is not None:
            os.chmod(path, 0o644 if perms == b"rw" else 0o444)

    def on_client_CheckFile(self, m, res):
        path = self.local(m.get(b"path"))
        status = b"missing"
        if os.path.exists(path):
            status = b"exists"
            with open(path, "rb") as f:
                if m.get(b"digest") == md5hex(f.read()).encode():
                    status = b"same"
        self.answer(m, "confirm", (b"status", status), (b"type", m.get(b"type") or b"text"))

    def on_client_OpenDiff(self, m, res):
        self.files[m.get(b"handle")] = [self.local(m.get(b"path")), bytearray(), None, False, False]

    def on_client_WriteDiff(self, m, res):
        self.files[m.get(b"handle")][1] += m.get(b"data")

    def on_client_CloseDiff(self, m, res):
        path, data, _, _, _ = self.files.pop(m.get(b"handle"))
        self.diffs.append((path, bytes(data)))

    def on_client_OpenMerge3(self, m, res):
        self.files[m.get(b"handle")] = [self.local(m.get(b"path")), [], None, False, False]

    on_client_OpenMerge2 = on_client_OpenMerge3

    def on_client_WriteMerge(self, m, res):
        bits = int(m.get(b"bits") or b"2")
        self.files[m.get(b"handle")][1].append((bits, m.get(b"data")))

    def on_client_CloseMerge(self, m, res):
        path, chunks, _, _, _ = self.files.pop(m.get(b"handle"))
        self.merges.append(chunks)
        choice = self.merge_choice
        if choice is None:
            self.call(m.get(b"mergeDecline"))
            return
        theirs = b"".join(d for b, d in chunks if b & 2)
        result = b"".join(d for b, d in chunks if b & 8)
        if choice == "theirs":
            self._install(path, theirs)
        elif choice == "merged":
            self._install(path, result)
        elif choice == "edit":
            self._install(path, (self.merge_edit or "").encode())
        self.call(m.get(b"mergeConfirm"), (b"mergeHow", choice.encode()),
                  (b"handle", m.get(b"handle")))

    def _install(self, path, data):
        if os.path.exists(path):
            os.chmod(path, 0o644)
        with open(path, "wb") as f:
            f.write(data)


class ModelServerProcess:
    """q9testserver.py --model on a fixture text."""

    def __init__(self, fixture_text, *options, workspaces=None, save=True):
        self.dir = tempfile.TemporaryDirectory()
        self.fixture = os.path.join(self.dir.name, "fixture.txt")
        self.transcript = os.path.join(self.dir.name, "transcript.jsonl")
        self.state = os.path.join(self.dir.name, "state.txt")
        with open(self.fixture, "w", encoding="utf-8") as f:
            f.write(fixture_text)
        cmd = [sys.executable, "-B", SERVER, "--model", "--transcript", self.transcript]
        if save:
            cmd += ["--save", self.state]
        if workspaces:
            cmd += ["--workspaces", workspaces]
        cmd += list(options) + [self.fixture]
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        line = self.proc.stdout.readline()
        if not line.strip().isdigit():
            err = self.proc.stderr.read().decode()
            self.proc.kill()
            self.proc.wait()
            raise RuntimeError("the model server did not start: %r %s" % (line, err))
        self.port = int(line)
        self.clients = []

    def connect(self, **kw):
        c = ModelClient(self.port, **kw)
        self.clients.append(c)
        return c

    def stop(self):
        for c in self.clients:
            c.close()
        self.clients = []
        self.proc.terminate()
        _, err = self.proc.communicate(timeout=30)
        self.stderr = err.decode()
        self.status = self.proc.returncode
        saved = None
        if os.path.exists(self.state):
            with open(self.state, encoding="utf-8", errors="surrogateescape") as f:
                saved = f.read()
        return saved

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()
        self.dir.cleanup()


def writable(path):
    return bool(os.stat(path).st_mode & stat.S_IWUSR)
