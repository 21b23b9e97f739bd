#!/usr/bin/env python3
"""The test server: speaks the version-control server's RPC protocol over
a real socket and serves commands as a scenario file says.

    q9testserver.py [--transcript FILE] [--timeout SECONDS] [--stdio | --tls DIR] SCENARIO
    q9testserver.py --model [--save FILE] [--workspaces DIR] [...] FIXTURE

It listens on an ephemeral loopback port and prints the port number as
the first line of standard output; with --stdio it serves one connection
over standard input and output instead. One connection at a time (with
--model: the model depot of a fixture, one thread per connection). It runs
until SIGTERM or SIGINT (with --stdio: until the connection ends) and then
exits with 0 when every expectation held, 1 when one failed (each failure
is printed to standard error), 2 for a bad command line or scenario.

See README.md for the scenario format and the transcript.
"""

import argparse
import os
import socket
import ssl
import sys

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


def run(args, make_server, transcript_class=Transcript):
    """Serves until told to stop: make_server(transcript, stop) builds the
    server. Returns the exit status."""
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


def main(argv):
    args = parse_args(argv)
    if not args.model and (args.save or args.workspaces):
        sys.stderr.write("q9testserver: --save and --workspaces need --model\n")
        return 2
    if args.model:
        import modelserver

        return modelserver.main(args, run)
    try:
        scenario = load_scenario(args.scenario)
    except ScenarioError as exc:
        sys.stderr.write("q9testserver: %s: %s\n" % (args.scenario, exc))
        return 2
    except OSError as exc:
        sys.stderr.write("q9testserver: %s: %s\n" % (args.scenario, exc.strerror))
        return 2
    return run(args, lambda transcript, stop: Server(scenario, transcript, stop, args.timeout))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
