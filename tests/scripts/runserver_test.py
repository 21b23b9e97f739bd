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

    def __init__(self, args, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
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


class RunServer(unittest.TestCase):
    def setUp(self):
        self.binary = os.environ.get("Q9WEB_BINARY")
        if not self.binary:
            self.skipTest("Q9WEB_BINARY names no q9web")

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


if __name__ == "__main__":
    unittest.main()
