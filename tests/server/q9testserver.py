#!/usr/bin/env python3
"""The test server: speaks the version-control server's RPC protocol over
a real socket and serves commands as a scenario file says.

    q9testserver.py [--transcript FILE] [--timeout SECONDS] [--stdio | --tls DIR] SCENARIO
    q9testserver.py --model [--save FILE] [--workspaces DIR] [...] FIXTURE
    q9testserver.py --runs

It listens on an ephemeral loopback port and prints the port number as
the first line of standard output; with --stdio it serves one connection
over standard input and output instead. One connection at a time (with
--model: the model depot of a fixture, one thread per connection). It runs
until SIGTERM or SIGINT (with --stdio: until the connection ends) and then
exits with 0 when every expectation held, 1 when one failed (each failure
is printed to standard error), 2 for a bad command line or scenario.

With --runs one process serves one run after another, each as a process
of its own would (see serve_runs), so that a test program pays for the
interpreter's start once.

See README.md for the scenario format and the transcript.
"""

import argparse
import json
import os
import queue
import signal
import socket
import ssl
import sys
import threading
import time
import traceback

import tlsmode
from scenario import ScenarioError, load_scenario
from session import Channel, Server, StopSignal, Stopped, Transcript, wait_fds


def parse_args(argv):
    p = argparse.ArgumentParser(prog="q9testserver.py", description=__doc__.split("\n\n")[0])
    p.add_argument("scenario", help="scenario file (an empty file serves the default rule),"
                   " or with --model the fixture file of the model depot")
    p.add_argument("--transcript", metavar="FILE", help="write the transcript (JSON lines) here")
    p.add_argument("--timeout", type=float, metavar="SECONDS",
                   help="how long an expectation waits (overrides the scenario)")
    p.add_argument("--port", type=int, default=0, help="port to listen on (default: ephemeral)")
    p.add_argument("--stdio", action="store_true",
                   help="serve one connection over standard input and output")
    p.add_argument("--tls", metavar="DIR",
                   help="TLS with the certificate.txt and privatekey.txt in DIR")
    p.add_argument("--model", action="store_true",
                   help="serve the model depot of a fixture file instead of a scenario")
    p.add_argument("--save", metavar="FILE", help="model mode: write the final state here")
    p.add_argument("--workspaces", metavar="DIR",
                   help="model mode: directory of the fixture's relative client roots")
    return p.parse_args(argv)


def sock_address(fd, peer):
    """host:port of a socket descriptor, or "unknown" (a pipe)."""
    try:
        s = socket.socket(fileno=os.dup(fd))
    except OSError:
        return "unknown"
    try:
        if s.family not in (socket.AF_INET, socket.AF_INET6):
            return "unknown"
        a = s.getpeername() if peer else s.getsockname()
        return "%s:%d" % (a[0], a[1])
    except OSError:
        return "unknown"
    finally:
        s.close()


def serve_tcp(server, port, tls=None):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(8)
    listener.setblocking(False)
    sys.stdout.write("%d\n" % listener.getsockname()[1])
    sys.stdout.flush()
    try:
        while True:
            wait_fds(server.stop, [listener.fileno()], [], None)
            try:
                conn, _ = listener.accept()
            except (BlockingIOError, InterruptedError):
                continue
            # Every message goes out as it is written: a short closing
            # message must not wait for the client's delayed acknowledgement.
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            fd = conn.detach()
            address = sock_address(fd, False)
            peer = sock_address(fd, True)
            channel = tlsmode.channel(fd, tls, server.stop, server.timeout)
            server.serve(channel, address.encode(), peer)
    except Stopped:
        pass
    finally:
        listener.close()


def serve_stdio(server):
    # Standard output carries the protocol: nothing else may be printed.
    rfd, wfd = os.dup(0), os.dup(1)
    devnull = os.open(os.devnull, os.O_RDWR)
    os.dup2(devnull, 0)
    os.dup2(devnull, 1)
    os.close(devnull)
    address = sock_address(rfd, False)
    try:
        server.serve(Channel(rfd, wfd, server.stop), address.encode(), sock_address(rfd, True))
    except Stopped:
        pass


def run(args, make_server, transcript_class=Transcript, stop=None):
    """Serves until told to stop (SIGTERM, SIGINT, or the stop signal
    given): make_server(transcript, stop) builds the server. Returns the
    exit status."""
    tls = None
    if args.tls:
        try:
            tls = tlsmode.context(args.tls)
        except (ssl.SSLError, OSError) as exc:
            sys.stderr.write("q9testserver: --tls %s: %s\n" % (args.tls, exc))
            return 2
    try:
        transcript = transcript_class(args.transcript)
    except OSError as exc:
        sys.stderr.write("q9testserver: %s: %s\n" % (args.transcript, exc.strerror))
        return 2
    if stop is None:
        stop = StopSignal()
    stop.install()
    server = make_server(transcript, stop)
    if args.stdio:
        serve_stdio(server)
    else:
        serve_tcp(server, args.port, tls)
    status = server.finish()
    if status:
        sys.stderr.write("q9testserver: %d expectation(s) failed\n" % len(server.failures))
    return status


def main(argv, stop=None):
    """Runs the server of a command line; returns the exit status. With
    stop, a StopSignal that ends the run besides SIGTERM and SIGINT."""
    try:
        args = parse_args(argv)
    except SystemExit as exc:  # argparse has said why on standard error
        return exc.code
    if not args.model and (args.save or args.workspaces):
        sys.stderr.write("q9testserver: --save and --workspaces need --model\n")
        return 2
    if stop is not None and args.stdio:
        sys.stderr.write("q9testserver: --stdio is one connection of a process of its own\n")
        return 2
    serve = run if stop is None else (
        lambda a, make, transcript_class=Transcript: run(a, make, transcript_class, stop))
    if args.model:
        import modelserver

        return modelserver.main(args, serve)
    try:
        scenario = load_scenario(args.scenario)
    except ScenarioError as exc:
        sys.stderr.write("q9testserver: %s: %s\n" % (args.scenario, exc))
        return 2
    except OSError as exc:
        sys.stderr.write("q9testserver: %s: %s\n" % (args.scenario, exc.strerror))
        return 2
    return serve(args, lambda transcript, stop: Server(scenario, transcript, stop, args.timeout))


class RunControl:
    """The standard input of --runs: a thread reads its lines. A run's
    line goes to the queue; "stop" and the end of the input end the
    current run at once, as SIGTERM ends a process of its own."""

    END = None  # what the queue holds at the end of the input

    def __init__(self, fd):
        self.fd = fd
        self.lines = queue.Queue()
        self.lock = threading.Lock()
        self.current = None
        self.ended = False
        threading.Thread(target=self._read, daemon=True).start()

    def begin(self, stop):
        """stop is the signal of the run that starts now; False when the
        input ended meanwhile."""
        with self.lock:
            self.current = stop
            return not self.ended

    def _stop_current(self):
        with self.lock:
            if self.current is not None:
                self.current.request()

    def _read(self):
        with os.fdopen(self.fd, "rb", buffering=0) as f:
            data = b""
            while True:
                chunk = f.read(65536)
                if not chunk:
                    break
                data += chunk
                while b"\n" in data:
                    line, data = data.split(b"\n", 1)
                    if line.strip() == b"stop":
                        self._stop_current()
                    elif line.strip():
                        self.lines.put(line)
        with self.lock:
            self.ended = True
        self._stop_current()
        self.lines.put(self.END)


def redirect_stderr(path):
    """Standard error (descriptor 2) into path, truncated; back to the
    process's own when path is None."""
    sys.stderr.flush()
    if path is None:
        os.dup2(redirect_stderr.saved, 2)
        return
    if not hasattr(redirect_stderr, "saved"):
        redirect_stderr.saved = os.dup(2)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.dup2(fd, 2)
    os.close(fd)


def serve_runs():
    """One run after another, each a line of standard input holding a JSON
    object: "argv", the command line of a process of its own (not --stdio);
    "cwd" and "env", its working directory and environment; "stderr", the
    file its standard error goes to. A run prints its port on standard
    output and serves until the line "stop" comes; then, and also when it
    ended before it printed a port, the line "exit N" tells the status that
    the process of its own would have exited with. Nothing of a run
    outlives it: its server, listener, transcript and model go, and the
    next run starts from its own files as a fresh process does. The end of
    the input ends the run and the process; SIGTERM and SIGINT end the
    current run, and between runs the process."""
    control = RunControl(os.dup(0))
    devnull = os.open(os.devnull, os.O_RDONLY)
    os.dup2(devnull, 0)
    os.close(devnull)
    while True:
        line = control.lines.get()
        if line is RunControl.END:
            return 0
        try:
            job = json.loads(line)
            argv = [str(a) for a in job["argv"]]
            os.chdir(job.get("cwd") or "/")
            os.environ.clear()
            os.environ.update({str(k): str(v) for k, v in job.get("env", {}).items()})
            time.tzset()
            redirect_stderr(job.get("stderr") or os.devnull)
        except (ValueError, KeyError, TypeError, OSError) as exc:
            sys.stderr.write("q9testserver: bad run line %r: %s\n" % (line[:200], exc))
            sys.stdout.write("exit 2\n")
            sys.stdout.flush()
            continue
        stop = StopSignal()
        status = 2
        try:
            if control.begin(stop):
                status = main(argv, stop)
        except Exception:  # a fault of the server: as a process, it would end with 1
            sys.stderr.write(traceback.format_exc())
            status = 1
        finally:
            control.begin(None)
            for sig in (signal.SIGTERM, signal.SIGINT):
                signal.signal(sig, signal.SIG_DFL)
            signal.set_wakeup_fd(-1)
            stop.r.close()
            stop.w.close()
            redirect_stderr(None)
        sys.stdout.write("exit %d\n" % status)
        sys.stdout.flush()


if __name__ == "__main__":
    sys.exit(serve_runs() if sys.argv[1:] == ["--runs"] else main(sys.argv[1:]))
