"""The test server's TLS mode, and its refusal of TLS clients on a plain
port. The key and certificate are made at run time with the openssl
program."""

import os
import socket
import ssl
import subprocess
import tempfile
import unittest

import tlsmode
from test_server import Client, RunningServer, ServerTest


def make_credentials(directory):
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
         "-nodes", "-days", "1", "-subj", "/CN=q9testserver",
         "-keyout", os.path.join(directory, tlsmode.KEY_FILE),
         "-out", os.path.join(directory, tlsmode.CERT_FILE)],
        check=True, capture_output=True, timeout=60)


def tls_client(port):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    raw = socket.create_connection(("127.0.0.1", port))
    raw.settimeout(5)
    return ctx.wrap_socket(raw)


class Classify(unittest.TestCase):
    def test_record_heads(self):
        cases = [
            (b"\x16\x03\x00", 1), (b"\x16\x03\x01", 1), (b"\x16\x03\x03", 1), (b"\x16\x03\x04", 1),
            (b"\x16\x03\x05", 2), (b"\x17\x03\x01", 2), (b"\x00\x00\x10", 2), (b"\x16\x03", 0),
            (b"", 0),
        ]
        for head, kind in cases:
            self.assertEqual(tlsmode.classify(head), kind, head)


class TlsMode(ServerTest):
    @classmethod
    def setUpClass(cls):
        cls.keys = tempfile.TemporaryDirectory()
        make_credentials(cls.keys.name)

    @classmethod
    def tearDownClass(cls):
        cls.keys.cleanup()

    def test_a_command_over_tls(self):
        with RunningServer("command info\n    send client-OutputInfo data=secret\n",
                           "--tls", self.keys.name) as s:
            c = self.client(sock=tls_client(s.port))
            self.assertGreaterEqual(c.sock.version(), "TLSv1.2")
            c.start(b"user-info")
            funcs = [c.recv() for _ in range(3)]
            self.assertEqual([m.func for m in funcs], ["protocol", "client-OutputInfo", "release"])
            self.assertEqual(funcs[1].get(b"data"), b"secret")
            c.call(b"release2")
            self.assertEqual(s.stop(), 0, s.stderr)
        self.assertEqual(s.events("close")[0]["reason"], "release2")
        self.assertEqual(len(s.messages("in", "user-info")), 1)

    def test_a_cleartext_client_is_told_readably(self):
        with RunningServer("", "--tls", self.keys.name) as s:
            c = self.client(s.port)
            c.start(b"user-info")
            m = c.recv()
            self.assertEqual(m.func, "client-Message")
            self.assertEqual(m.get(b"fmt0"), tlsmode.CLEARTEXT_FMT)
            self.assertEqual(c.read_to_end(), b"")
            self.assertEqual(s.stop(), 0, s.stderr)
        self.assertEqual(s.events("close")[0]["reason"], "cleartext client on a TLS port")

    def test_a_tls_client_of_a_plain_server_is_refused(self):
        with RunningServer("") as s:
            with self.assertRaises((ssl.SSLError, OSError)):
                tls_client(s.port)
            # A plain client after it is served as always.
            c = self.client(s.port)
            c.start(b"user-info")
            self.assertEqual(c.recv_funcs(3), ["protocol", "client-Message", "release"])
            c.call(b"release2")
            self.assertEqual(s.stop(), 0, s.stderr)
        closes = [e["reason"] for e in s.events("close")]
        self.assertEqual(closes, ["TLS client on a plain port", "release2"])

    def test_a_client_that_starts_no_handshake_is_dropped_in_time(self):
        with RunningServer("", "--tls", self.keys.name, "--timeout", "1") as s:
            raw = socket.create_connection(("127.0.0.1", s.port))
            raw.settimeout(10)
            self.assertEqual(raw.recv(100), b"", "closed without a word")
            raw.close()
            self.assertEqual(s.stop(), 0, s.stderr)
        self.assertEqual(s.events("close")[0]["reason"], "TLS handshake timed out")


if __name__ == "__main__":
    unittest.main()
