"""The test server run as a program, talked to over real sockets by a small
client built on the server's own codec."""

import hashlib
import json
import os
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import rpccodec
import scrambler

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "q9testserver.py")


class RunningServer:
    """Starts q9testserver.py on a scenario and stops it."""

    def __init__(self, text, *options, stdio=None):
        self.dir = tempfile.TemporaryDirectory()
        self.scenario = os.path.join(self.dir.name, "scenario.txt")
        self.transcript_path = os.path.join(self.dir.name, "transcript.jsonl")
        with open(self.scenario, "w") as f:
            f.write(text)
        cmd = [sys.executable, "-B", SERVER, "--transcript", self.transcript_path]
        cmd += list(options) + [self.scenario]
        self.proc = subprocess.Popen(
            cmd,
            stdin=stdio if stdio is not None else subprocess.DEVNULL,
            stdout=stdio if stdio is not None else subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        self.port = None
        if stdio is None:
            ready, _, _ = select.select([self.proc.stdout], [], [], 120)
            line = self.proc.stdout.readline() if ready else b""
            if not line.strip().isdigit():
                self.proc.kill()
                raise AssertionError("no port from the server: %r %r" % (line, self.proc.stderr.read()))
            self.port = int(line)

    def wait_for_event(self, name, limit=60):
        """Waits until the transcript records an event (a connection's
        "close", for example)."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            with open(self.transcript_path) as f:
                if any(json.loads(line).get("event") == name for line in f if line.endswith("\n")):
                    return
            time.sleep(0.01)
        raise AssertionError("no %s event in the transcript" % name)

    def stop(self, sig=signal.SIGTERM):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            _, err = self.proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.communicate()
            raise AssertionError("the server did not stop")
        self.stderr = err.decode()
        self.status = self.proc.returncode
        with open(self.transcript_path) as f:
            self.records = [json.loads(line) for line in f]
        self.dir.cleanup()
        return self.status

    def messages(self, direction, func=None):
        return [r for r in self.records if r.get("dir") == direction and "vars" in r
                and (func is None or r["func"] == func)]

    def events(self, name):
        return [r for r in self.records if r.get("event") == name]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()


class Client:
    def __init__(self, port=None, sock=None):
        self.sock = sock or socket.create_connection(("127.0.0.1", port))
        self.sock.settimeout(5)
        self.reader = rpccodec.FrameReader()
        self.writer = rpccodec.FrameWriter()

    def call(self, func, *pairs):
        self.sock.sendall(self.wire(func, *pairs))

    def wire(self, func, *pairs):
        return self.writer.wire(rpccodec.encode_message(list(pairs) + [(b"func", func)]))

    def recv(self):
        while True:
            m = self.reader.next_message()
            if m is not None:
                return m
            data = self.sock.recv(65536)
            if not data:
                raise EOFError("server closed the connection")
            self.reader.feed(data)

    def recv_funcs(self, n):
        return [self.recv().func for _ in range(n)]

    def read_to_end(self):
        out = b""
        while True:
            data = self.sock.recv(65536)
            if not data:
                return out
            out += data

    def start(self, command=b"user-info", *pairs, protocol=()):
        self.call(b"protocol", (b"client", b"71"), *protocol)
        self.call(command, *pairs)

    def close(self):
        self.sock.close()


class ServerTest(unittest.TestCase):
    def client(self, port=None, sock=None):
        c = Client(port, sock)
        self.addCleanup(c.close)
        return c


class DefaultRule(ServerTest):
    def test_empty_scenario_answers_error_and_release(self):
        with RunningServer("") as s:
            c = self.client(s.port)
            c.start(b"user-info", (b"", b"-s"), (b"user", b"bob"))
            proto, err, rel = c.recv(), c.recv(), c.recv()
            self.assertEqual(proto.pairs, [(b"server2", b"33"), (b"xfiles", b"3"),
                                           (b"func", b"protocol")])
            self.assertEqual(err.func, "client-Message")
            self.assertEqual(err.get("fmt0"), b"Test server has no rule for command '%command%'.")
            self.assertEqual(int(err.get("code0")) >> 28, 3, "severity failed")
            self.assertEqual(err.get("command"), b"info")
            self.assertEqual(rel.func, "release")
            c.call(b"release2")
            self.assertEqual(c.read_to_end(), b"", "release2 closes at once")
            self.assertEqual(s.stop(), 0, s.stderr)
        got = s.messages("in")
        self.assertEqual([m["func"] for m in got], ["protocol", "user-info", "release2"])
        self.assertEqual(got[1]["vars"], [["", "-s"], ["user", "bob"], ["func", "user-info"]])
        self.assertEqual([e["reason"] for e in s.events("close")], ["release2"])
        self.assertEqual(s.events("command")[0]["rule"], "default rule")

    def test_several_connections_one_after_another(self):
        with RunningServer("") as s:
            for _ in range(3):
                c = self.client(s.port)
                c.start()
                self.assertEqual(c.recv_funcs(3), ["protocol", "client-Message", "release"])
                c.call(b"release2")
                c.read_to_end()
            self.assertEqual(s.stop(), 0, s.stderr)
        self.assertEqual([e["conn"] for e in s.events("connect")], [1, 2, 3])

    def test_the_protocol_answer_goes_once_per_connection(self):
        with RunningServer("") as s:
            c = self.client(s.port)
            c.start()
            c.call(b"user-dirs")
            funcs = c.recv_funcs(5)
            self.assertEqual(funcs, ["protocol", "client-Message", "release",
                                     "client-Message", "release"])
            c.close()
            self.assertEqual(s.stop(), 0, s.stderr)


class Scenarios(ServerTest):
    def test_send_expect_and_captured_values(self):
        text = (
            "command edit args ...\n"
            "    send client-Prompt data=\"Enter:\" confirm=dm-Answer\n"
            "    expect dm-Answer data->answer !extra\n"
            "    send client-OutputInfo data=\"you said ${answer} as $user\" level=1\n"
        )
        with RunningServer(text) as s:
            c = self.client(s.port)
            c.start(b"user-edit", (b"", b"f"), (b"user", b"ann"))
            self.assertEqual(c.recv_funcs(2), ["protocol", "client-Prompt"])
            c.call(b"dm-Answer", (b"data", b"xyz"))
            info = c.recv()
            self.assertEqual(info.get("data"), b"you said xyz as $user")
            self.assertEqual(c.recv().func, "release")
            c.call(b"release2")
            self.assertEqual(s.stop(), 0, s.stderr)

    def test_captured_command_variables(self):
        text = "command *\n    send client-OutputInfo data=$user arg=$arg0 cmd=$command\n"
        with RunningServer(text) as s:
            c = self.client(s.port)
            c.start(b"user-where", (b"", b"//x"), (b"user", b"ann"))
            c.recv()
            info = c.recv()
            self.assertEqual((info.get("data"), info.get("arg"), info.get("cmd")),
                             (b"ann", b"//x", b"where"))
            c.close()
            self.assertEqual(s.stop(), 0, s.stderr)

    def test_failed_expectation_fails_the_run_and_tells_the_client(self):
        text = "command edit\n    send client-Ask confirm=dm-A\n    expect dm-A data=yes\n"
        with RunningServer(text) as s:
            c = self.client(s.port)
            c.start(b"user-edit")
            c.recv_funcs(2)
            c.call(b"dm-A", (b"data", b"no"))
            err = c.recv()
            self.assertEqual(err.func, "client-Message")
            self.assertIn(b"line 3", err.get("text"))
            self.assertEqual(c.recv().func, "release")
            self.assertEqual(c.read_to_end(), b"", "the connection is closed")
            self.assertEqual(s.stop(), 1)
        self.assertIn('line 3: dm-A: data is "no", expected "yes"', s.stderr)
        self.assertEqual(len(s.events("failure")), 1)

    def test_wrong_function_is_a_failure(self):
        text = "command a\n    expect dm-A\n"
        with RunningServer(text) as s:
            c = self.client(s.port)
            c.start(b"user-a")
            c.recv()
            c.call(b"dm-B")
            c.read_to_end()
            self.assertEqual(s.stop(), 1)
        self.assertIn("expected a call of dm-A, the client called 'dm-B'", s.stderr)

    def test_expectation_times_out(self):
        with RunningServer("timeout 0.3\ncommand a\n    expect dm-A\n") as s:
            c = self.client(s.port)
            c.start(b"user-a")
            t0 = time.monotonic()
            self.assertEqual(c.recv_funcs(3), ["protocol", "client-Message", "release"])
            self.assertLess(time.monotonic() - t0, 3)
            self.assertEqual(s.stop(), 1)
        self.assertIn("timed out after 0.3s waiting for dm-A (line 3)", s.stderr)

    def test_stop_while_an_answer_is_awaited_is_a_failure(self):
        with RunningServer("command a\n    expect dm-A\n") as s:
            c = self.client(s.port)
            c.start(b"user-a")
            # The server answers with its protocol and goes straight on to
            # wait for dm-A; a stop that comes before that wait begins
            # still finds it (every wait looks at the stop first).
            self.assertEqual(c.recv().func, "protocol")
            self.assertEqual(s.stop(), 1)
        self.assertIn("stopped while waiting for dm-A", s.stderr)

    def test_client_gone_before_a_later_expectation_is_a_failure(self):
        # The client answers dm-Go and resets the connection; after the
        # answer the server's next send (or else its wait for dm-A) finds
        # the connection gone, and the answer the scenario expects never
        # came.
        text = ("command a\n    send client-OutputInfo data=one\n    expect dm-Go\n"
                "    send client-OutputInfo data=two\n    expect dm-A\n")
        with RunningServer(text) as s:
            c = self.client(s.port)
            c.start(b"user-a")
            self.assertEqual(c.recv_funcs(2), ["protocol", "client-OutputInfo"])
            c.call(b"dm-Go")
            c.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            c.close()
            s.wait_for_event("close")
            self.assertEqual(s.stop(), 1, s.stderr)
        self.assertIn("the client closed the connection while dm-A (line 5) was expected",
                      s.stderr)

    def test_release2_instead_of_an_answer_is_a_failure(self):
        with RunningServer("command a\n    expect dm-A\n") as s:
            c = self.client(s.port)
            c.start(b"user-a")
            c.recv()
            c.call(b"release2")
            self.assertEqual(c.read_to_end(), b"")
            self.assertEqual(s.stop(), 1)
        self.assertIn("release2 came while waiting for dm-A (line 2)", s.stderr)

    def test_times_not_reached_is_a_failure(self):
        with RunningServer("command a times=2\n    release\n") as s:
            c = self.client(s.port)
            c.start(b"user-a")
            c.recv_funcs(2)
            c.call(b"release2")
            self.assertEqual(s.stop(), 1)
        self.assertIn("served 1 of 2 commands", s.stderr)

    def test_error_in_dictionary_form_with_two_messages(self):
        text = 'command a\n    error failed:17:6:5 "no %file%" info:0:6:6 "see %why%" file=f1 why=w\n'
        with RunningServer(text) as s:
            c = self.client(s.port)
            c.start(b"user-a")
            c.recv()
            err = c.recv()
            self.assertEqual(
                err.pairs,
                [(b"code0", str((3 << 28) | (1 << 24) | (17 << 16) | (6 << 10) | 5).encode()),
                 (b"fmt0", b"no %file%"),
                 (b"code1", str((1 << 28) | (1 << 24) | (6 << 10) | 6).encode()),
                 (b"fmt1", b"see %why%"), (b"file", b"f1"), (b"why", b"w"),
                 (b"func", b"client-Message")])
            c.close()
            self.assertEqual(s.stop(), 0, s.stderr)

    def test_sleep_delays_the_next_step(self):
        with RunningServer("command a\n    sleep 0.4\n") as s:
            c = self.client(s.port)
            c.start(b"user-a")
            c.recv()
            t0 = time.monotonic()
            c.recv()
            self.assertGreaterEqual(time.monotonic() - t0, 0.35)
            c.close()
            self.assertEqual(s.stop(), 0, s.stderr)

    def test_stall_holds_the_connection_until_stopped(self):
        with RunningServer("command a\n    stall\n") as s:
            c = self.client(s.port)
            c.start(b"user-a")
            self.assertEqual(c.recv().func, "protocol")
            c.call(b"dm-Late")
            c.sock.settimeout(0.3)
            with self.assertRaises(socket.timeout):
                c.recv()
            t0 = time.monotonic()
            self.assertEqual(s.stop(), 0, s.stderr)
            self.assertLess(time.monotonic() - t0, 3)
        self.assertEqual(s.messages("in")[-1]["func"], "dm-Late", "recorded during the stall")

    def test_first_message_must_be_protocol(self):
        with RunningServer("") as s:
            c = self.client(s.port)
            c.call(b"user-info")
            c.read_to_end()
            self.assertEqual(s.stop(), 1)
        self.assertIn("the first message is 'user-info', not protocol", s.stderr)

    def test_second_protocol_message_is_a_failure(self):
        with RunningServer("") as s:
            c = self.client(s.port)
            c.start()
            c.recv_funcs(3)
            c.call(b"protocol")
            c.read_to_end()
            self.assertEqual(s.stop(), 1)
        self.assertIn("second protocol message", s.stderr)

    def test_bad_frame_from_the_client_is_a_failure(self):
        with RunningServer("") as s:
            c = self.client(s.port)
            c.sock.sendall(bytes.fromhex("0c0b000000") + b"func\0\1\0\0\0x\0")
            c.read_to_end()
            self.assertEqual(s.stop(), 1)
        self.assertIn("bad message from the client: bad check byte 0c", s.stderr)


class Injection(ServerTest):
    def test_raw_bytes_arrive_exactly(self):
        text = "protocol none\ncommand a\n    raw 0c 0b 00 00 00 66\n    raw 75\n    close\n"
        with RunningServer(text) as s:
            c = self.client(s.port)
            c.start(b"user-a")
            self.assertEqual(c.read_to_end(), bytes.fromhex("0c0b0000006675"))
            self.assertEqual(s.stop(), 0, s.stderr)
        self.assertEqual([r["raw"] for r in s.records if "raw" in r], ["0c0b00000066", "75"])

    def test_forged_frame_and_message_without_func(self):
        text = ("protocol none\ncommand a\n    frame 66756e6300 check=aa length=10\n"
                "    message data=abc\n    close\n")
        with RunningServer(text) as s:
            c = self.client(s.port)
            c.start(b"user-a")
            got = c.read_to_end()
            self.assertEqual(got[:10], bytes.fromhex("aa0a000000") + b"func\0")
            self.assertEqual(got[10:], bytes.fromhex("0d0d000000") + b"data\0\3\0\0\0abc\0")
            self.assertEqual(s.stop(), 0, s.stderr)


class Pipelining(ServerTest):
    TEXT = "command a\n    send client-Ask confirm=dm-A\n    expect dm-A\n"

    def test_three_commands_wait_behind_the_first(self):
        with RunningServer(self.TEXT) as s:
            c = self.client(s.port)
            c.start(b"user-a")
            for name in (b"user-b", b"user-c", b"user-d"):
                c.call(name)
            self.assertEqual(c.recv_funcs(2), ["protocol", "client-Ask"])
            c.call(b"dm-A")
            funcs = c.recv_funcs(7)
            self.assertEqual(funcs, ["release"] + ["client-Message", "release"] * 3)
            c.call(b"release2")
            self.assertEqual(s.stop(), 0, s.stderr)
        self.assertEqual([e["name"] for e in s.events("command")], ["a", "b", "c", "d"])

    def test_a_fourth_waiting_command_is_a_failure(self):
        with RunningServer(self.TEXT) as s:
            c = self.client(s.port)
            c.start(b"user-a")
            for name in (b"user-b", b"user-c", b"user-d", b"user-e"):
                c.call(name)
            c.read_to_end()
            self.assertEqual(s.stop(), 1)
        self.assertIn("user-e while 4 commands were already waiting", s.stderr)


class FlowControlAndCompression(ServerTest):
    def test_server_started_compression_with_flush_marks(self):
        text = (
            "command sync\n"
            "    compress1\n"
            "    send client-OutputText data=repeat:1000:abc\n"
            "    flush1 himark=2000\n"
            "    send client-OutputInfo data=after\n"
        )
        with RunningServer(text) as s:
            c = self.client(s.port)
            c.start(b"user-sync")
            self.assertEqual(c.recv_funcs(2), ["protocol", "compress1"])
            c.reader.start_inflating()  # everything after compress1 is deflated
            c.call(b"compress2")  # plain; then this side deflates too
            c.writer.start_deflating()
            text_msg = c.recv()
            self.assertEqual((text_msg.func, text_msg.compressed), ("client-OutputText", True))
            self.assertEqual(text_msg.get("data"), b"abc" * 1000)
            flush = c.recv()
            self.assertEqual(flush.func, "flush1")
            c.call(b"flush2", *flush.named()[:-1])
            self.assertEqual(c.recv_funcs(2), ["client-OutputInfo", "release"])
            c.call(b"release2")
            self.assertEqual(s.stop(), 0, s.stderr)
        out = s.messages("out")
        # fseq: every byte sent before the flush (5-byte headers included) plus 60.
        sent = sum(m["size"] + 5 for m in out[: [m["func"] for m in out].index("flush1")])
        self.assertEqual(flush.pairs, [(b"himark", b"2000"), (b"fseq", str(sent + 60).encode()),
                                       (b"func", b"flush1")])
        self.assertEqual([m["compressed"] for m in out],
                         [False, False, True, True, True, True])
        flush2 = s.messages("in", "flush2")[0]
        self.assertTrue(flush2["compressed"])
        self.assertEqual([e["direction"] for e in s.events("compress")], ["send", "recv"])

    def test_wrong_flush2_is_a_failure(self):
        with RunningServer("command a\n    flush1 fseq=77\n") as s:
            c = self.client(s.port)
            c.start(b"user-a")
            c.recv_funcs(2)
            c.call(b"flush2", (b"fseq", b"78"))
            c.read_to_end()
            self.assertEqual(s.stop(), 1)
        self.assertIn("flush2 carries", s.stderr)

    def test_flush_without_waiting_is_checked_when_the_answer_comes(self):
        text = "command a\n    flush1 nowait fseq=5\n    send client-X\n"
        with RunningServer(text) as s:
            c = self.client(s.port)
            c.start(b"user-a")
            self.assertEqual(c.recv_funcs(4), ["protocol", "flush1", "client-X", "release"])
            c.call(b"flush2", (b"fseq", b"5"))
            c.call(b"release2")
            self.assertEqual(s.stop(), 0, s.stderr)

    def test_missing_flush2_before_release2_is_a_failure(self):
        with RunningServer("command a\n    flush1 nowait\n") as s:
            c = self.client(s.port)
            c.start(b"user-a")
            c.recv_funcs(3)
            c.call(b"release2")
            self.assertEqual(s.stop(), 1)
        self.assertIn("release2 came before the flush2", s.stderr)

    def test_client_flush1_is_answered_with_its_variables(self):
        with RunningServer("") as s:
            c = self.client(s.port)
            c.call(b"protocol")
            c.call(b"flush1", (b"himark", b"2000"), (b"fseq", b"321"), (b"rseq", b"2"),
                   (b"data", b"not echoed"))
            answer = c.recv()
            self.assertEqual(answer.pairs, [(b"himark", b"2000"), (b"fseq", b"321"),
                                            (b"rseq", b"2"), (b"func", b"flush2")])
            c.call(b"release2")
            self.assertEqual(s.stop(), 0, s.stderr)

    def test_client_started_compression(self):
        with RunningServer("") as s:
            c = self.client(s.port)
            c.call(b"protocol")
            c.call(b"compress1")
            c.writer.start_deflating()
            c.call(b"user-info")
            reply = c.recv()
            self.assertEqual((reply.func, reply.compressed), ("compress2", False))
            c.reader.start_inflating()
            funcs = []
            for _ in range(3):
                m = c.recv()
                self.assertTrue(m.compressed)
                funcs.append(m.func)
            self.assertEqual(funcs, ["protocol", "client-Message", "release"])
            c.call(b"release2")
            self.assertEqual(s.stop(), 0, s.stderr)
        self.assertTrue(s.messages("in", "user-info")[0]["compressed"])

    def test_compress_option_compresses_every_connection(self):
        with RunningServer("compress\n") as s:
            c = self.client(s.port)
            c.start(b"user-info")
            self.assertEqual(c.recv_funcs(2), ["protocol", "compress1"])
            c.reader.start_inflating()
            c.call(b"compress2")
            c.writer.start_deflating()
            self.assertEqual(c.recv_funcs(2), ["client-Message", "release"])
            c.call(b"release2")
            self.assertEqual(s.stop(), 0, s.stderr)

    def test_large_sends_while_the_client_also_sends(self):
        # The client sends 2 MB without reading while the server sends 1 MB:
        # unless the server reads while it writes, both sides block.
        text = ("command a\n" + "    send client-OutputBinary data=repeat:200000:x\n" * 5
                + "    expect dm-Noise\n")
        with RunningServer(text) as s:
            c = self.client(s.port)
            c.start(b"user-a")
            c.call(b"dm-Noise", (b"data", b"y" * 2000000))
            funcs = c.recv_funcs(7)
            self.assertEqual(funcs, ["protocol"] + ["client-OutputBinary"] * 5 + ["release"])
            c.call(b"release2")
            self.assertEqual(c.read_to_end(), b"")
            self.assertEqual(s.stop(), 0, s.stderr)
        self.assertEqual(len(s.messages("in", "dm-Noise")), 1)


def md5hex(data):
    return hashlib.md5(data).hexdigest().upper().encode()


class LoginEmulation(ServerTest):
    USERS = ("user ann password secret\n"
             "user tim ticket 0123456789abcdef0123456789abcdef\n")

    def login(self, scenario_text, user, answer_fn, command=b"user-info", extra=()):
        with RunningServer(self.USERS + scenario_text) as s:
            c = self.client(s.port)
            c.start(command, (b"user", user), *extra)
            self.assertEqual(c.recv().func, "protocol")
            crypto = c.recv()
            self.assertEqual(crypto.func, "client-Crypto")
            token = crypto.get("token")
            c.call(crypto.get("confirm"), (b"token", answer_fn(token, crypto)))
            funcs = []
            msgs = []
            while not funcs or funcs[-1] != "release":
                m = c.recv()
                msgs.append(m)
                funcs.append(m.func)
            c.call(b"release2")
            self.assertEqual(s.stop(), 0, s.stderr)
        return funcs, msgs, s, crypto

    def address(self, s):
        return s.events("connect")[0]["address"].encode()

    def test_password_at_level_28_leaves_out_the_address(self):
        text = "protocol server2=28\ncommand info login\n    send client-OutputInfo data=in\n"
        funcs, _, s, _ = self.login(text, b"ann",
                                    lambda t, m: md5hex(t + md5hex(b"secret")))
        self.assertEqual(funcs, ["client-OutputInfo", "release"])
        self.assertEqual(s.events("login")[0]["result"], "ok")

    def test_address_is_folded_in_above_level_28(self):
        text = "protocol server2=29\nrequire-login\n"
        addr = []

        def answer(t, m):
            # The server's address as this client sees it: host:port.
            return md5hex(md5hex(t + md5hex(b"secret")) + addr[0])

        with RunningServer(self.USERS + text) as s:
            c = self.client(s.port)
            addr.append(("%s:%d" % c.sock.getpeername()).encode())
            c.start(b"user-info", (b"user", b"ann"))
            c.recv()
            crypto = c.recv()
            c.call(crypto.get("confirm"), (b"token", answer(crypto.get("token"), crypto)))
            self.assertEqual(c.recv_funcs(2), ["client-Message", "release"])
            c.close()
            s.stop()
        self.assertEqual(s.events("login")[0]["result"], "ok", "then the default rule ran")

    def test_ticket_is_used_as_it_is(self):
        text = "protocol server2=20\ncommand info login\n"
        funcs, _, s, _ = self.login(
            text, b"tim", lambda t, m: md5hex(t + b"0123456789abcdef0123456789abcdef"))
        self.assertEqual(s.events("login")[0]["result"], "ok")

    def test_wrong_answer_gets_an_error_and_release_and_no_steps(self):
        text = "command info login\n    send client-OutputInfo data=secret-stuff\n"
        funcs, msgs, s, _ = self.login(text, b"ann", lambda t, m: md5hex(b"wrong"))
        self.assertEqual(funcs, ["client-Message", "release"])
        self.assertEqual(msgs[0].get("fmt0"), b"Password invalid.")
        self.assertEqual(s.events("login")[0]["result"], "refused")

    def test_unknown_user_gets_the_same_answer(self):
        text = "command info login\n"
        funcs, msgs, s, _ = self.login(text, b"nobody", lambda t, m: b"")
        self.assertEqual(msgs[0].get("fmt0"), b"Password invalid.")

    def test_empty_password_needs_an_empty_token_not_none(self):
        text = 'user eve password ""\ncommand info login\n    send client-OutputInfo data=in\n'
        results = []
        for answer in ((b"token", b""), None):
            with RunningServer(text) as s:
                c = self.client(s.port)
                c.start(b"user-info", (b"user", b"eve"))
                self.assertEqual(c.recv_funcs(2), ["protocol", "client-Crypto"])
                c.call(b"login-Check", *([answer] if answer else []))
                funcs = []
                while not funcs or funcs[-1] != "release":
                    funcs.append(c.recv().func)
                c.call(b"release2")
                self.assertEqual(s.stop(), 0, s.stderr)
            results.append(s.events("login")[0]["result"])
        self.assertEqual(results, ["ok", "refused"])

    def test_login_options_and_truncate(self):
        text = ("protocol server2=20\nuser long password abcdefghijklmnopqrstuvwxyz\n"
                "command info\n    login token=FIXED confirm=my-Check truncate serverAddress=s:1\n"
                "    send client-OutputInfo data=ok\n")
        funcs, _, s, crypto = self.login(
            text, b"long", lambda t, m: md5hex(t + md5hex(b"abcdefghijklmnop")))
        self.assertEqual(crypto.pairs, [(b"token", b"FIXED"), (b"confirm", b"my-Check"),
                                        (b"truncate", b""), (b"serverAddress", b"s:1"),
                                        (b"func", b"client-Crypto")])
        self.assertEqual(funcs, ["client-OutputInfo", "release"])

    def test_truncate_does_not_apply_to_a_translating_client(self):
        text = ("protocol server2=20\nuser long password abcdefghijklmnopqrstuvwxyz\n"
                "command info\n    login truncate\n    send client-OutputInfo data=ok\n")
        funcs, _, _, _ = self.login(
            text, b"long", lambda t, m: md5hex(t + md5hex(b"abcdefghijklmnopqrstuvwxyz")),
            extra=[(b"unicode", b"")])
        self.assertEqual(funcs, ["client-OutputInfo", "release"])


class PasswordAndTicketSteps(ServerTest):
    TEXT = ("protocol server2=20\nuser ann password secret\n"
            "command login\n    password digest=SALT\n    ticket value=" + "AB" * 16 + " masked\n"
            "command info login\n    send client-OutputInfo data=in\n"
            "command logout\n    ticket data2=logout\n")

    def run_commands(self, answers):
        """Serves login, info (answered with the ticket), logout, info;
        gives the functions the client received and the server."""
        ticket = b"AB" * 16
        with RunningServer(self.TEXT) as s:
            c = self.client(s.port)
            c.start(b"user-login", (b"user", b"ann"))
            self.assertEqual(c.recv().func, "protocol")
            prompt = c.recv()
            self.assertEqual(prompt.func, "client-Prompt")
            self.assertEqual(prompt.get("digest"), b"SALT")
            c.call(b"dm-Password", (b"data", answers))
            got = [c.recv() for _ in range(2)]
            funcs = [m.func for m in got]
            if funcs == ["client-SetPassword", "release"]:
                masked = got[0]
                key = md5hex(b"secret")
                mask = scrambler.crypt_hex(masked.get("digest"), key)
                self.assertEqual(scrambler.xor_hex(masked.get("data"), mask), ticket)
                for _ in range(2):
                    c.call(b"user-info", (b"user", b"ann"))
                    crypto = c.recv()
                    c.call(b"login-Check", (b"token", md5hex(crypto.get("token") + ticket)))
                    funcs += c.recv_funcs(2)
                    if len(funcs) == 4:
                        c.call(b"user-logout", (b"user", b"ann"))
                        funcs += [c.recv().func, c.recv().func]
            c.call(b"release2")
            s.stop()
        return funcs, s

    def test_a_login_ticket_is_accepted_until_the_logout(self):
        funcs, s = self.run_commands(md5hex(md5hex(b"secret") + b"SALT"))
        self.assertEqual(s.status, 0, s.stderr)
        self.assertEqual(funcs, ["client-SetPassword", "release", "client-OutputInfo", "release",
                                 "client-SetPassword", "release", "client-Message", "release"])
        self.assertEqual([e["result"] for e in s.events("login")], ["ok", "ok", "refused"])
        self.assertEqual(s.events("login")[0]["how"], "prompt")
        self.assertEqual([e["action"] for e in s.events("ticket")], ["login", "logout"])

    def test_a_wrong_prompt_answer_is_refused(self):
        funcs, s = self.run_commands(md5hex(b"secret"))
        self.assertEqual(funcs, ["client-Message", "release"])
        self.assertEqual(s.events("login")[0]["result"], "refused")
        self.assertEqual(s.events("ticket"), [])


class UnicodeMode(ServerTest):
    TEXT = "unicode\ncommand info\n    send client-OutputInfo data=\"\\xe6\\x97\\xa5\"\n"

    def test_translating_client_is_served_and_the_answer_says_unicode(self):
        with RunningServer(self.TEXT) as s:
            c = self.client(s.port)
            c.start(b"user-info", (b"", "\u65e5".encode()), (b"unicode", b""))
            proto, info, rel = c.recv(), c.recv(), c.recv()
            self.assertEqual(proto.pairs, [(b"server2", b"33"), (b"xfiles", b"3"),
                                           (b"unicode", b""), (b"func", b"protocol")])
            self.assertEqual(info.get("data"), "\u65e5".encode())
            self.assertEqual(rel.func, "release")
            c.call(b"release2")
            self.assertEqual(s.stop(), 0, s.stderr)

    def test_client_without_translation_is_refused(self):
        with RunningServer(self.TEXT) as s:
            c = self.client(s.port)
            c.start(b"user-info")
            proto, err, rel = c.recv(), c.recv(), c.recv()
            self.assertEqual(err.get("fmt0"),
                             b"Unicode server permits only unicode enabled clients.")
            self.assertEqual(int(err.get("code0")) >> 28, 3, "severity failed")
            self.assertEqual(rel.func, "release")
            c.call(b"release2")
            self.assertEqual(s.stop(), 0, "a refusal is no failure of the run: " + s.stderr)
        self.assertEqual(s.events("command")[0]["rule"], "unicode refusal")
        self.assertEqual(s.messages("out", "client-OutputInfo"), [])

    def test_bytes_that_are_not_utf8_are_a_failure(self):
        for pairs in ([(b"", b"caf\xe9")], [(b"desc\xff", b"x")]):
            with RunningServer(self.TEXT) as s:
                c = self.client(s.port)
                c.start(b"user-info", *pairs, (b"unicode", b""))
                c.read_to_end()
                self.assertEqual(s.stop(), 1)
            self.assertIn("is not UTF-8 (unicode mode)", s.stderr)

    def test_data_travels_as_it_is(self):
        text = "unicode\ncommand put\n    send client-Ask confirm=dm-A\n    expect dm-A\n"
        with RunningServer(text) as s:
            c = self.client(s.port)
            c.start(b"user-put", (b"unicode", b""))
            c.recv_funcs(2)
            c.call(b"dm-A", (b"data", b"\x00\xff\xfe"))
            self.assertEqual(c.recv().func, "release")
            c.call(b"release2")
            self.assertEqual(s.stop(), 0, s.stderr)


class ScenarioFiles(ServerTest):
    def test_compression_and_flush_scenario_like_a_client_library(self):
        path = os.path.join(HERE, "..", "data", "scenarios", "compress-flush.txt")
        with open(path) as f:
            text = f.read()
        with RunningServer(text) as s:
            c = self.client(s.port)
            # What the client library sends: its protocol message, then the
            # command with its variables.
            c.call(b"protocol", (b"cmpfile", b""), (b"client", b"71"), (b"sndbuf", b"4096"),
                   (b"rcvbuf", b"4096"))
            c.call(b"user-info", (b"client", b"ws"), (b"cwd", b"/w"), (b"host", b"h"),
                   (b"os", b"UNIX"), (b"user", b"u"))
            output = []
            while True:
                m = c.recv()
                if m.func == "compress1":
                    c.reader.start_inflating()
                    c.call(b"compress2")
                    c.writer.start_deflating()
                elif m.func == "flush1":
                    c.call(b"flush2", *[p for p in m.named() if p[0] not in (b"data", b"func")])
                elif m.func == "release":
                    break
                elif m.func != "protocol":
                    output.append((m.func, m.get("data"), m.compressed))
            c.call(b"release2")
            self.assertEqual(c.read_to_end(), b"")
            self.assertEqual(s.stop(), 0, s.stderr)
        self.assertEqual(output, [
            ("client-OutputInfo", b"compressed output", True),
            ("client-OutputBinary", b"0123456789" * 20000, True),
            ("client-OutputInfo", b"after the flush marks", True),
        ])
        self.assertEqual(len(s.messages("in", "flush2")), 2)
        self.assertTrue(all(m["compressed"] for m in s.messages("in", "flush2")))
        big = s.messages("out", "client-OutputBinary")[0]
        self.assertEqual(big["size"], len(rpccodec.encode_payload(
            [(b"data", b"0123456789" * 20000), (b"func", b"client-OutputBinary")])))


class CommandLine(ServerTest):
    def run_server(self, *args):
        return subprocess.run([sys.executable, "-B", SERVER, *args],
                              capture_output=True, timeout=20)

    def test_bad_scenario_exits_2_with_the_line(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
            f.write("protocol server2=1\n\nfrobnicate\n")
            f.flush()
            r = self.run_server(f.name)
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"line 3: unknown line 'frobnicate'", r.stderr)
        self.assertEqual(r.stdout, b"", "no port line")

    def test_missing_scenario_and_tls(self):
        r = self.run_server("/nonexistent/scenario")
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"No such file", r.stderr)
        with tempfile.NamedTemporaryFile("w") as f:
            r = self.run_server("--tls", "/nonexistent/dir", f.name)
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"--tls /nonexistent/dir: ", r.stderr)

    def test_stdio_serves_one_connection_and_exits(self):
        mine, theirs = socket.socketpair()
        with RunningServer("", "--stdio", stdio=theirs) as s:
            theirs.close()
            c = self.client(sock=mine)
            c.start(b"user-info")
            self.assertEqual(c.recv_funcs(3), ["protocol", "client-Message", "release"])
            c.call(b"release2")
            self.assertEqual(s.proc.wait(timeout=10), 0)
            self.assertEqual(s.stop(), 0, s.stderr)
        self.assertEqual(s.events("close")[0]["reason"], "release2")


class Runs:
    """q9testserver.py --runs: one interpreter, run after run."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory()
        self.proc = subprocess.Popen([sys.executable, "-B", SERVER, "--runs"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.count = 0

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def answer(self):
        ready, _, _ = select.select([self.proc.stdout], [], [], 120)
        return self.proc.stdout.readline().decode().strip() if ready else "(no answer)"

    def send(self, line):
        self.proc.stdin.write(line.encode() + b"\n")
        self.proc.stdin.flush()

    def start(self, *argv, cwd=None, env=None):
        """A run of argv; its answer (the port, or "exit N")."""
        self.count += 1
        self.transcript = self.path("transcript%d.jsonl" % self.count)
        self.stderr_path = self.path("stderr%d.txt" % self.count)
        self.send(json.dumps({"argv": ["--transcript", self.transcript] + list(argv),
                              "cwd": cwd or self.dir.name, "env": env or dict(os.environ),
                              "stderr": self.stderr_path}))
        return self.answer()

    def stop(self):
        """Ends the run: its status, transcript and standard error."""
        self.send("stop")
        status = self.answer()
        with open(self.transcript) as f:
            records = [json.loads(line) for line in f]
        with open(self.stderr_path) as f:
            return status, records, f.read()

    def scenario(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        for f in (self.proc.stdin, self.proc.stdout):
            f.close()
        self.dir.cleanup()


class RunsMode(ServerTest):
    def runs(self):
        r = Runs()
        self.addCleanup(r.close)
        return r

    def info(self, port, release=True):
        c = Client(port)
        try:
            c.start()
            funcs = c.recv_funcs(3)
            if release:
                c.call(b"release2")
                c.read_to_end()
        finally:
            c.close()
        return funcs

    def test_each_run_is_served_as_a_process_of_its_own(self):
        r = self.runs()
        ok = r.scenario("ok.txt", "command info times=1\n    send client-OutputInfo data=hi\n")
        # Served, served, left unserved (a failure of that run only), served.
        for served, expected in ((True, "exit 0"), (True, "exit 0"), (False, "exit 1"),
                                 (True, "exit 0")):
            port = r.start(ok)
            self.assertTrue(port.isdigit(), port)
            if served:
                self.assertEqual(self.info(int(port)), ["protocol", "client-OutputInfo", "release"])
            status, records, err = r.stop()
            self.assertEqual(status, expected, err)
            self.assertEqual([x["conn"] for x in records if x.get("event") == "connect"],
                             [1] if served else [])
            self.assertEqual(records[-1], {"event": "stop", "failures": 0 if served else 1})
            if served:
                self.assertEqual(err, "")
            else:
                self.assertIn("served 0 of 1 commands", err)
            with self.assertRaises(ConnectionRefusedError, msg="a stopped run listens no more"):
                socket.create_connection(("127.0.0.1", int(port)), timeout=10).close()

    def test_a_model_run_starts_from_its_fixture(self):
        from modelclient import ModelClient

        r = self.runs()
        fixture = r.scenario("fixture.txt", "level 33\nuser alice\nclient alice-ws owner=alice\n"
                                            "    view //depot/... //alice-ws/...\n")
        for _ in range(2):
            state = r.path("state.txt")
            port = r.start("--model", "--save", state, fixture)
            c = ModelClient(int(port), user="alice", client="alice-ws")
            try:
                clients = [x["client"] for x in c.run("clients").records]
                self.assertEqual(clients, ["alice-ws"], "the fixture's clients only")
                c.run("client", "-d", "alice-ws")
            finally:
                c.close()
            status, _, err = r.stop()
            self.assertEqual(status, "exit 0", err)
            with open(state) as f:
                self.assertNotIn("alice-ws", f.read(), "the run deleted the client")

    def test_runs_take_their_directory_and_environment(self):
        r = self.runs()
        r.scenario("here.txt", "")
        port = r.start("here.txt", cwd=r.dir.name, env={"Q9_RUN_MARK": "one"})
        self.assertTrue(port.isdigit(), "a path of the run's directory: " + port)
        self.assertEqual(r.stop()[0], "exit 0")
        self.assertEqual(r.start("here.txt", cwd="/"), "exit 2")
        with open(r.stderr_path) as f:
            self.assertIn("No such file", f.read())

    def test_bad_lines_and_runs_that_cannot_start_answer_exit_2(self):
        r = self.runs()
        r.send("this is not a run")
        self.assertEqual(r.answer(), "exit 2")
        self.assertEqual(r.start("--stdio", r.scenario("s.txt", "")), "exit 2")
        with open(r.stderr_path) as f:
            self.assertIn("--stdio", f.read())
        self.assertEqual(r.start("/nonexistent/scenario"), "exit 2")
        port = r.start(r.scenario("s.txt", ""))
        self.assertTrue(port.isdigit(), "the next run is served: " + port)
        self.assertEqual(r.stop()[0], "exit 0")

    def test_the_end_of_the_input_ends_the_run_and_the_process(self):
        r = self.runs()
        port = int(r.start(r.scenario("s.txt", "")))
        c = self.client(port)
        c.start()
        self.assertEqual(c.recv_funcs(3), ["protocol", "client-Message", "release"])
        r.proc.stdin.close()
        self.assertEqual(r.proc.wait(timeout=60), 0)
        with open(r.transcript) as f:
            records = [json.loads(line) for line in f]
        self.assertEqual([x["reason"] for x in records if x.get("event") == "close"],
                         ["server stopped"])
        self.assertEqual(records[-1]["event"], "stop")


class AcceptedSockets(unittest.TestCase):
    """The listener's accepted sockets, seen from inside the serving loop."""

    def test_accepted_connections_send_without_delay(self):
        import io
        import threading
        from unittest import mock

        import q9testserver
        from session import StopSignal

        seen = []

        class Recorder:
            """Stands for the server: records the socket option of the
            channel it is handed, then asks the loop to stop."""

            def __init__(self):
                self.stop = StopSignal()
                self.timeout = 10

            def serve(self, channel, address, peer):
                sock = socket.socket(fileno=os.dup(channel.rfd))
                try:
                    seen.append(sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY))
                finally:
                    sock.close()
                    channel.close()
                self.stop.request()

        server = Recorder()
        out = io.StringIO()
        with mock.patch.object(sys, "stdout", out):
            loop = threading.Thread(target=q9testserver.serve_tcp, args=(server, 0))
            loop.start()
            try:
                deadline = time.monotonic() + 120
                while not out.getvalue().strip() and time.monotonic() < deadline:
                    time.sleep(0.01)
                port = int(out.getvalue().strip())
                with socket.create_connection(("127.0.0.1", port), timeout=60):
                    loop.join(60)
            finally:
                server.stop.request()
                loop.join(60)
        self.assertFalse(loop.is_alive())
        self.assertEqual(len(seen), 1)
        self.assertNotEqual(seen[0], 0)


if __name__ == "__main__":
    unittest.main()
