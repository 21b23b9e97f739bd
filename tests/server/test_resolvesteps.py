"""The merge and actionresolve steps: their parse, what they send, and how
they judge the client's answer, with a small client over a real socket."""

import hashlib
import struct
import unittest

import resolvesteps
from scenario import ScenarioError, parse_scenario
from test_server import RunningServer, ServerTest


def md5(data):
    return hashlib.md5(data).hexdigest().upper().encode()


class Parse(unittest.TestCase):
    def test_bad_steps_name_their_line(self):
        table = [
            ("command a\n    merge", "merge PATH"),
            ("command a\n    merge /f 15:x outcome=maybe", "outcome"),
            ("command a\n    merge /f auto=sometimes", "auto"),
            ("command a\n    merge /f force=perhaps", "force"),
            ("command a\n    merge /f two noBase", "neither noBase nor showAll"),
            ("command a\n    merge /f loud", "unknown option"),
            ("command a\n    actionresolve auto=both", "auto"),
            ("command a\n    actionresolve without=all", "without="),
            ("command a\n    actionresolve preview outcome=theirs", "not answered"),
        ]
        for text, words in table:
            with self.subTest(text):
                with self.assertRaises(ScenarioError) as cm:
                    parse_scenario(text)
                self.assertEqual(cm.exception.line, 2)
                self.assertIn(words, str(cm.exception))

    def test_chunks_come_before_the_options(self):
        sc = parse_scenario('command a\n    merge /f 15:"a\\n" 10:t auto=safe outcome=theirs\n')
        step = sc.rules[0].steps[0]
        self.assertEqual([(b, v.resolve({})) for b, v in step.chunks], [(15, b"a\n"), (10, b"t")])
        self.assertEqual((step.auto, step.outcome), ("safe", "theirs"))

    def test_packed_messages_carry_code_format_and_walk(self):
        packed = resolvesteps.pack_message(0x10000001, b"Hi %x%", walk=0)
        sev, generic, count, code = struct.unpack("<iiii", packed[:16])
        self.assertEqual((sev, generic, count, code), (1, 0, 1, 0x10000001))
        self.assertIn(b"Hi %x%\0", packed)
        self.assertTrue(packed.endswith(b"errorMarshall2WalkOffset" + struct.pack("<i", 1) + b"0"))


class Judge(ServerTest):
    """A merge step checks the answer: its function, choice and digest."""

    def run_merge(self, step, answer):
        text = "command resolve\n    " + step + "\n"
        with RunningServer(text) as s:
            c = self.client(s.port)
            c.start(b"user-resolve")
            funcs = c.recv_funcs(6)
            self.assertEqual(funcs, ["protocol", "client-OpenMerge3", "client-WriteMerge",
                                     "client-WriteMerge", "client-WriteMerge",
                                     "client-CloseMerge"])
            c.call(*answer)
            c.read_to_end() if answer[0] == b"dm-Bad" else self.reply_release(c)
            status = s.stop()
        return status, s

    def reply_release(self, c):
        msg = c.recv()
        if msg.func == "release":
            c.call(b"release2")
        c.read_to_end()

    def test_a_right_answer_passes(self):
        status, s = self.run_merge(
            'merge /ws/f 15:"a\\n" 10:"t\\n" 12:"y\\n" outcome=merged',
            (b"dm-Merged", (b"handle", b"merge"), (b"mergeHow", b"merged"),
             (b"digest", md5(b"a\nt\ny\n"))))
        self.assertEqual(status, 0, s.stderr)
        self.assertEqual([e["outcome"] for e in s.events("merge")], ["merged"])

    def test_wrong_answers_fail(self):
        table = [
            ("a digest of other text",
             (b"dm-Merged", (b"handle", b"merge"), (b"mergeHow", b"theirs"),
              (b"digest", md5(b"a\ny\n"))), "is not that of the theirs text"),
            ("another choice",
             (b"dm-Merged", (b"handle", b"merge"), (b"mergeHow", b"yours")), "expected theirs"),
            ("a skip", (b"dm-MergeSkipped", (b"handle", b"merge")), "expected theirs"),
            ("another handle",
             (b"dm-Merged", (b"handle", b"x"), (b"mergeHow", b"theirs")), "names handle"),
            ("another function", (b"dm-Bad",), "called 'dm-Bad'"),
        ]
        for name, answer, words in table:
            with self.subTest(name):
                status, s = self.run_merge('merge /ws/f 15:"a\\n" 10:"t\\n" 15:"c\\n" '
                                           "outcome=theirs", answer)
                self.assertEqual(status, 1)
                self.assertIn(words, s.stderr)


if __name__ == "__main__":
    unittest.main()
