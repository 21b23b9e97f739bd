"""scripts/run-server.sh in a terminal: it prints an address a browser can
open, serves there, and Ctrl-C stops it whole: afterwards the web port is
free and no q9web of the run is left.

The script runs on a pseudo-terminal as a user's shell would run it, with
Q9WEB_BINARY naming the q9web already built (so nothing is installed or
built), and the terminal's interrupt character is typed into it.
"""

import os
import pty
import select
import signal
import socket
import subprocess
import tempfile
import time
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(SOURCE, "scripts", "run-server.sh")
LIMIT = 120  # seconds for any one wait; a loaded machine is slow


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=LIMIT):
            return True
    except OSError:
        return False


def processes_with(words):
    """The processes whose command line holds every one of words."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % name, "rb") as f:
                args = f.read().split(b"\0")
            with open("/proc/%s/stat" % name) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state != "Z" and all(w.encode() in args for w in words):
            found.append(int(name))
    return found


class Terminal:
    """The script on a pseudo-terminal of its own."""

    def __init__(self, args, env, ignore_interrupt=False):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                if ignore_interrupt:  # as a parent that ignores SIGINT leaves it
                    signal.signal(signal.SIGINT, signal.SIG_IGN)
                os.execve("/bin/bash", ["bash", SCRIPT] + args, env)
            finally:
                os._exit(127)
        self.output = b""
        self.status = None

    def read(self, limit):
        """Reads what arrives within limit seconds; False at the end."""
        ready, _, _ = select.select([self.fd], [], [], limit)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 4096)
        except OSError:  # EIO: the terminal's other side closed
            data = b""
        self.output += data
        return bool(data)

    def wait_for(self, text):
        deadline = time.monotonic() + LIMIT
        while text.encode() not in self.output:
            left = deadline - time.monotonic()
            if left <= 0 or not self.read(left):
                return False
        return True

    def wait_for_end(self):
        deadline = time.monotonic() + LIMIT
        while time.monotonic() < deadline:
            if not self.read(deadline - time.monotonic()):
                break
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
                return True
            self.read(0.2)  # the end of the output may come late
        return False

    def kill(self):
        if self.status is None:
            try:
                os.killpg(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except OSError:
                pass
        os.close(self.fd)


def uid_of(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("Uid:"):
                return int(line.split()[1])
    raise AssertionError("no Uid line for %d" % pid)


class RunServer(unittest.TestCase):
    def setUp(self):
        self.binary = os.environ.get("Q9WEB_BINARY")
        if not self.binary:
            self.skipTest("Q9WEB_BINARY names no q9web")
        self.env = dict(os.environ, Q9WEB_BINARY=self.binary, PYTHONDONTWRITEBYTECODE="1")

    def start(self, address, **options):
        term = Terminal(["-w", address], self.env, **options)
        self.addCleanup(self.end, term, address)
        self.assertTrue(term.wait_for("http://%s/" % address), term.output.decode())
        return term

    def end(self, term, address):
        for pid in processes_with([self.binary, address]) + self.model_servers(term):
            os.kill(pid, signal.SIGKILL)
        term.kill()

    @staticmethod
    def workspaces(term):
        text = term.output.decode("utf-8", "replace")
        return text.split("workspaces in ", 1)[1].split()[0]

    def model_servers(self, term):
        return processes_with(["--model", "--workspaces", self.workspaces(term)])

    def assert_all_ended(self, term, address, port):
        self.assertTrue(term.wait_for_end(), term.output.decode())
        self.assertFalse(answers(port), "the port still answers")
        self.assertEqual(processes_with([self.binary, address]), [])
        self.assertEqual(self.model_servers(term), [])

    def test_the_workspaces_belong_to_the_user_q9web_runs_as(self):
        # As root q9web gives its privileges up for nobody; the demo's
        # workspaces must then be nobody's, or it cannot sync or save.
        port = free_port()
        address = "127.0.0.1:%d" % port
        term = self.start(address)
        running = processes_with([self.binary, address])
        self.assertTrue(running, "no q9web serving %s" % address)
        self.assertTrue(answers(port))  # q9web has bound its port and switched user
        uid = uid_of(running[0])
        if os.getuid() == 0:
            self.assertNotEqual(uid, 0, "q9web still runs as root")
        entries = []
        for top, dirs, files in os.walk(self.workspaces(term)):
            entries += [os.path.join(top, n) for n in dirs + files]
        self.assertTrue(entries, "the demo has no workspace files")
        for path in entries:
            self.assertEqual(os.lstat(path).st_uid, uid, path)

    def test_a_parent_that_ignores_ctrl_c_still_stops_both(self):
        port = free_port()
        address = "127.0.0.1:%d" % port
        term = self.start(address, ignore_interrupt=True)
        self.assertTrue(self.model_servers(term))
        os.write(term.fd, b"\x03")  # Ctrl-C: only the test server takes it
        self.assert_all_ended(term, address, port)

    def test_when_either_server_ends_the_other_is_stopped(self):
        for which in ("test server", "q9web"):
            with self.subTest(ends=which):
                port = free_port()
                address = "127.0.0.1:%d" % port
                term = self.start(address)
                if which == "q9web":
                    pids = processes_with([self.binary, address])
                else:
                    pids = self.model_servers(term)
                self.assertTrue(pids, "no %s running" % which)
                for pid in pids:
                    os.kill(pid, signal.SIGTERM)
                self.assert_all_ended(term, address, port)

    def test_ctrl_c_stops_q9web_and_frees_its_port(self):
        port = free_port()
        address = "127.0.0.1:%d" % port
        env = dict(os.environ, Q9WEB_BINARY=self.binary, PYTHONDONTWRITEBYTECODE="1")
        term = Terminal(["-w", address], env)
        try:
            # The banner names an address a browser can open.
            self.assertTrue(term.wait_for("http://%s/" % address), term.output.decode())
            self.assertNotIn(b"localhost:127.0.0.1", term.output)
            self.assertTrue(answers(port))
            running = processes_with([self.binary, address])
            self.assertTrue(running, "no q9web serving %s" % address)

            os.write(term.fd, b"\x03")  # Ctrl-C
            self.assertTrue(term.wait_for_end(), term.output.decode())
            self.assertFalse(answers(port), "the port still answers")
            self.assertEqual(processes_with([self.binary, address]), [])
            self.assertNotIn(b"already in use", term.output)
        finally:
            for pid in processes_with([self.binary, address]):
                os.kill(pid, signal.SIGKILL)
            term.kill()

        # The port is free for the next run.
        again = Terminal(["-w", address], env)
        try:
            self.assertTrue(again.wait_for("http://%s/" % address), again.output.decode())
            os.write(again.fd, b"\x03")
            self.assertTrue(again.wait_for_end(), again.output.decode())
        finally:
            for pid in processes_with([self.binary, address]):
                os.kill(pid, signal.SIGKILL)
            again.kill()


# What only the tests need: the run command installs none of it.
TEST_ONLY = {"libgtest-dev", "clang", "lld", "libclang-rt-dev", "chromium",
             "chromium-headless-shell", "chromium-driver", "python3-selenium",
             "python3-feedparser", "tidy", "libxml2-utils", "pkg-config"}
# What building and running q9web and the test server need.
TO_RUN = {"cmake", "g++", "ninja-build", "zlib1g-dev", "libssl-dev", "python3"}

STUBS = {
    # Nothing is installed.
    "dpkg-query": "exit 1\n",
    # apt-get writes down what it was asked; an install fails, which ends
    # the script before it builds anything.
    "apt-get": 'echo "apt-get $*" >> "$STUB_LOG"\n[ "$1" != install ]\n',
    "sudo": 'echo sudo >> "$STUB_LOG"\nexec "$@"\n',
    "id": 'if [ "$1" = -u ]; then echo "$STUB_UID"; else exec /usr/bin/id "$@"; fi\n',
}


class Installs(unittest.TestCase):
    """What the run and the test command ask apt-get for on a machine that
    has none of their packages, as root and as another user (through
    sudo): apt-get, sudo, dpkg-query and id are stand-ins that write
    down what they are asked."""

    def asked(self, script, uid):
        with tempfile.TemporaryDirectory() as tmp:
            stubs = os.path.join(tmp, "bin")
            os.mkdir(stubs)
            for name, body in STUBS.items():
                path = os.path.join(stubs, name)
                with open(path, "w") as f:
                    f.write("#!/bin/sh\n" + body)
                os.chmod(path, 0o755)
            log = os.path.join(tmp, "log")
            env = {"PATH": stubs + ":/usr/bin:/bin", "STUB_LOG": log, "STUB_UID": str(uid),
                   "HOME": tmp, "LC_ALL": "C"}
            done = subprocess.run(["bash", os.path.join(SOURCE, "scripts", script)], env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=LIMIT)
            self.assertNotEqual(done.returncode, 0, done.stdout)
            with open(log) as f:
                lines = f.read().splitlines()
        installs = [line.split()[1:] for line in lines if line.startswith("apt-get install")]
        self.assertEqual(len(installs), 1, lines)
        packages = {word for word in installs[0] if not word.startswith("-")}
        return lines, packages

    def test_the_run_command_installs_only_what_running_needs(self):
        for uid in (0, 1000):
            with self.subTest(uid=uid):
                lines, packages = self.asked("run-server.sh", uid)
                self.assertEqual(packages & TEST_ONLY, set())
                self.assertEqual(TO_RUN - packages, set())
                self.assertEqual("sudo" in lines, uid != 0, lines)

    def test_the_test_command_installs_the_rest(self):
        _, packages = self.asked("test.sh", 0)
        self.assertEqual((TO_RUN | TEST_ONLY) - packages, set())


if __name__ == "__main__":
    unittest.main()
