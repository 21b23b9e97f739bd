"""TLS transport of the test server (standard library `ssl`).

With --tls DIR the server reads DIR/certificate.txt and DIR/privatekey.txt
(PEM, made by the tests at run time), accepts TLS 1.2 or later, and wraps
each accepted socket in a TlsChannel: the handshake runs on the first read
or write, bounded by the server's time-out. A client that speaks cleartext
to it gets, readable, the error a real TLS server gives ("Failed client
connect, server using SSL. ..."), and the connection ends.

Without --tls, a client whose first bytes are a TLS handshake record is
refused the way a real plain server refuses one: the connection is closed
at once.
"""

import os
import socket
import ssl
import time

import rpccodec
from scenario import error_code, error_pairs
from session import Channel, PeerGone, ScenarioClose, wait_fds

KEY_FILE = "privatekey.txt"
CERT_FILE = "certificate.txt"

CLEARTEXT_FMT = (b"Failed client connect, server using SSL.\n"
                 b"Client must add SSL protocol prefix to Q9PORT.")
CLEARTEXT_CODE = "failed:38:3:33"


def classify(head):
    """0 fewer than three bytes, 1 a TLS handshake record (record version
    3.0 to 3.4), 2 anything else."""
    if len(head) < 3:
        return 0
    return 1 if head[0] == 0x16 and head[1] == 0x03 and head[2] <= 0x04 else 2


def context(directory):
    """The server context for the key and certificate in directory."""
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(os.path.join(directory, CERT_FILE), os.path.join(directory, KEY_FILE))
    return ctx


def channel(fd, ctx, stop, timeout):
    """The channel of an accepted socket: TLS with a context, else plain
    with TLS clients refused."""
    if ctx is None:
        return PlainChannel(fd, stop)
    return TlsChannel(socket.socket(fileno=fd), ctx, stop, timeout)


def _soonest(deadline, timeout):
    limit = time.monotonic() + timeout
    return limit if deadline is None else min(deadline, limit)


class PlainChannel(Channel):
    """A plain channel that closes on a client opening with TLS."""

    def __init__(self, fd, stop):
        super().__init__(fd, fd, stop)
        self.head = b""
        self.checked = False

    def recv(self, deadline):
        if self.checked:
            return super().recv(deadline)
        while True:
            data = super().recv(deadline)
            if data:
                self.head += data
                kind = classify(self.head)
                if kind == 1:
                    raise ScenarioClose("TLS client on a plain port")
                if kind == 0:
                    continue
            # Something else than TLS, the end of the stream or a time-out:
            # what was held back goes first.
            self.checked = True
            held, self.head = self.head, b""
            return held or data


class TlsChannel(Channel):
    """Channel over a TLS server socket, non-blocking underneath."""

    def __init__(self, sock, ctx, stop, timeout):
        super().__init__(sock.fileno(), sock.fileno(), stop)
        sock.setblocking(False)  # the library then never waits by itself
        self.raw = sock
        self.ctx = ctx
        self.timeout = timeout
        self.tls = None

    # -- the handshake ------------------------------------------------------

    def _peek_head(self, deadline):
        head = b""
        while len(head) < 3:
            r, _ = wait_fds(self.stop, [self.rfd], [], deadline)
            if not r:
                break
            try:
                head = self.raw.recv(3, socket.MSG_PEEK)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                break
            if not head:
                break
            if len(head) < 3:
                # Part of the first record: wait for more without spinning.
                time.sleep(0.001)
        return head

    def _refuse_cleartext(self, deadline):
        code = error_code(CLEARTEXT_CODE, CLEARTEXT_FMT)
        pairs = error_pairs([(code, CLEARTEXT_FMT)], []) + [(b"func", b"client-Message")]
        try:
            Channel.send_all(self, rpccodec.encode_message(pairs), deadline, lambda data: None)
        except PeerGone:
            pass
        self._discard_waiting()
        raise ScenarioClose("cleartext client on a TLS port")

    def _discard_waiting(self):
        """Reads away what the client sent that we only peeked at: a socket
        closed over unread bytes resets the connection, and the client could
        lose our answer."""
        for _ in range(256):
            try:
                if not self.raw.recv(4096, socket.MSG_DONTWAIT):
                    return
            except (BlockingIOError, InterruptedError):
                return
            except OSError:
                return

    def _start(self, deadline):
        if self.tls is not None:
            return
        deadline = _soonest(deadline, self.timeout)
        if classify(self._peek_head(deadline)) == 2:
            self._refuse_cleartext(deadline)
        self.tls = self.ctx.wrap_socket(self.raw, server_side=True,
                                        do_handshake_on_connect=False)
        while True:
            try:
                self.tls.do_handshake()
                return
            except ssl.SSLWantReadError:
                ready, _ = wait_fds(self.stop, [self.rfd], [], deadline)
            except ssl.SSLWantWriteError:
                _, ready = wait_fds(self.stop, [], [self.wfd], deadline)
            except (ssl.SSLError, OSError) as exc:
                raise ScenarioClose("TLS handshake failed: %s" % exc) from None
            if not ready:
                raise ScenarioClose("TLS handshake timed out")

    # -- transfers ------------------------------------------------------------

    def _read(self):
        """Bytes, b"" at the end of the stream, None when none are ready."""
        try:
            data = self.tls.recv(65536)
        except (ssl.SSLWantReadError, ssl.SSLWantWriteError, BlockingIOError, InterruptedError):
            return None
        except (ssl.SSLError, ConnectionResetError, BrokenPipeError):
            data = b""
        if not data:
            self.read_closed = True
        return data

    def recv(self, deadline):
        self._start(deadline)
        while True:
            if not self.tls.pending():
                r, _ = wait_fds(self.stop, [self.rfd], [], deadline)
                if not r:
                    return None
            data = self._read()
            if data is not None:
                return data

    def send_all(self, data, deadline, on_data):
        self._start(deadline)
        view = memoryview(data)
        while view:
            rfds = [] if self.read_closed else [self.rfd]
            if rfds and self.tls.pending():
                r, w = rfds, []
            else:
                r, w = wait_fds(self.stop, rfds, [self.wfd], deadline)
                if not r and not w:
                    return False
            if r:
                got = self._read()
                if got is not None:
                    on_data(got)
            if w:
                try:
                    n = self.tls.send(view[:16384])
                except (ssl.SSLWantReadError, ssl.SSLWantWriteError, BlockingIOError,
                        InterruptedError):
                    continue
                except (ssl.SSLError, BrokenPipeError, ConnectionResetError):
                    raise PeerGone() from None
                view = view[n:]
        return True

    def close(self):
        if self.tls is not None:
            try:
                self.tls.unwrap()  # sends the close notification
            except (ssl.SSLError, OSError, ValueError):
                pass
            self.tls.close()
        self.raw.close()
