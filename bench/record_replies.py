#!/usr/bin/env python3
"""Records what a version-control server answers, for the pages benchmark.

    record_replies.py UPSTREAM_PORT DIR

Listens on a loopback port (printed as the first line of standard output)
and relays every connection to 127.0.0.1:UPSTREAM_PORT byte for byte. Each
connection N (from 1, in the order of their first bytes) leaves
DIR/N.server (what the server sent) and DIR/N.client (what the client
sent); DIR/N.done appears when the connection has ended and both are
complete. A connection on which neither side sent a byte (a check that
the port answers) leaves nothing and takes no number.

    record_replies.py --commands FILE

prints the commands of a recorded client stream, one a line: the command
name and its arguments separated by blanks (an argument with a blank in it
is refused, since the bench's shell scripts split on blanks).
"""
import os
import select
import socket
import struct
import sys
import threading


def frames(data):
    """The payload of every frame of a stream."""
    at = 0
    while at + 5 <= len(data):
        length = struct.unpack("<I", data[at + 1:at + 5])[0]
        if data[at] != data[at + 1] ^ data[at + 2] ^ data[at + 3] ^ data[at + 4]:
            raise ValueError("bad frame header at byte %d" % at)
        yield data[at + 5:at + 5 + length]
        at += 5 + length
    if at != len(data):
        raise ValueError("the stream ends inside a frame")


def variables(payload):
    at = 0
    while at < len(payload):
        end = payload.index(b"\0", at)
        name = payload[at:end]
        length = struct.unpack("<I", payload[end + 1:end + 5])[0]
        yield name, payload[end + 5:end + 5 + length]
        at = end + 5 + length + 1


def commands(path):
    with open(path, "rb") as f:
        data = f.read()
    for payload in frames(data):
        pairs = list(variables(payload))
        func = dict(pairs).get(b"func", b"")
        if func.startswith(b"compress"):
            raise ValueError("a compressed stream cannot be replayed")
        if not func.startswith(b"user-"):
            continue
        words = [func[5:]] + [v for n, v in pairs if n == b""]
        if any(b" " in w or b"\n" in w or not w for w in words):
            raise ValueError("an argument cannot be passed on: %r" % words)
        print(b" ".join(words).decode("utf-8", "surrogateescape"))


class Numbers:
    """The connections' numbers, handed out in the order of their first
    bytes."""

    def __init__(self):
        self.last = 0
        self.lock = threading.Lock()

    def take(self):
        with self.lock:
            self.last += 1
            return self.last


def relay(client, upstream_port, directory, numbers):
    server = socket.create_connection(("127.0.0.1", upstream_port))
    for s in (client, server):
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    base, logs = None, {}
    pairs = {client: server, server: client}
    open_ends = {client, server}
    while open_ends:
        ready, _, _ = select.select(list(open_ends), [], [])
        for s in ready:
            data = s.recv(65536)
            other = pairs[s]
            if not data:
                open_ends.discard(s)
                try:
                    other.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                continue
            if base is None:
                base = os.path.join(directory, str(numbers.take()))
                logs = {client: open(base + ".client", "wb"), server: open(base + ".server", "wb")}
            logs[s].write(data)
            other.sendall(data)
    client.close()
    server.close()
    if base is not None:
        for log in logs.values():
            log.close()
        open(base + ".done", "w").close()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--commands":
        commands(sys.argv[2])
        return
    if len(sys.argv) != 3:
        sys.exit("usage: record_replies.py UPSTREAM_PORT DIR | --commands FILE")
    upstream, directory = int(sys.argv[1]), sys.argv[2]
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    numbers = Numbers()
    while True:
        client, _ = listener.accept()
        threading.Thread(target=relay, args=(client, upstream, directory, numbers),
                         daemon=True).start()


if __name__ == "__main__":
    main()
