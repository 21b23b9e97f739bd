import os
import tempfile
import unittest

import scenario
import scrambler
from rpccodec import Message
from scenario import ScenarioError, parse_scenario


def msg(*pairs):
    return Message([(n.encode(), v if isinstance(v, bytes) else v.encode()) for n, v in pairs])


class Tokens(unittest.TestCase):
    def test_quotes_group_and_hash_starts_a_comment(self):
        self.assertEqual(
            scenario.tokenize('send f a="x y" b=c#d  # note "q', 1),
            ["send", "f", 'a="x y"', "b=c#d"],
        )
        self.assertEqual(scenario.tokenize('a="q\\"uote d"', 1), ['a="q\\"uote d"'])

    def test_unterminated_quote_names_the_line(self):
        with self.assertRaisesRegex(ScenarioError, "line 7: unterminated quote"):
            scenario.tokenize('a="x', 7)


class Values(unittest.TestCase):
    def value(self, text, caps=None, base="."):
        return scenario.parse_value(text, 1, base).resolve(caps or {})

    def test_forms(self):
        table = [
            ("plain", b"plain"),
            ('"two words"', b"two words"),
            ('"a\\tb\\n\\x00\\xff\\\\\\"\\$"', b"a\tb\n\x00\xff\\\"$"),
            ("hex:00ff41", b"\x00\xffA"),
            ("hex:", b""),
            ('""', b""),
            ("repeat:3:ab", b"ababab"),
            ('repeat:2:"a b"', b"a ba b"),
            ("repeat:0:x", b""),
            ("caf\u00e9", "caf\u00e9".encode()),
        ]
        for text, want in table:
            with self.subTest(text):
                self.assertEqual(self.value(text), want)

    def test_references(self):
        caps = {"h": b"H1", "n": b"7"}
        self.assertEqual(self.value("$h", caps), b"H1")
        self.assertEqual(self.value('"<${h}:${n}>"', caps), b"<H1:7>")
        with self.assertRaises(KeyError):
            self.value("$missing", caps)

    def test_file_values_are_read_beside_the_scenario(self):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "blob.bin"), "wb") as f:
                f.write(b"\x00\x01binary")
            self.assertEqual(self.value("file:blob.bin", base=d), b"\x00\x01binary")
            with self.assertRaisesRegex(ScenarioError, "line 1: cannot read"):
                self.value("file:nothere", base=d)

    def test_bad_values(self):
        for text in ("hex:0g", "hex:123", '"\\q"', "repeat:x:y", "$", "$1a", 'a"b', '"${}"'):
            with self.subTest(text):
                with self.assertRaises(ScenarioError):
                    self.value(text)


class Checks(unittest.TestCase):
    def run_checks(self, tokens, message, caps=None):
        checks = [scenario.parse_check(t, 1, ".") for t in tokens]
        caps = {} if caps is None else caps
        return scenario.apply_checks(checks, message, caps), caps

    def test_each_kind_of_condition(self):
        m = msg(("data", "hello world"), ("handle", "h7"), ("empty", ""))
        table = [
            (["data=\"hello world\""], True),
            (["data=hello"], False),
            (["data~hello*"], True),
            (["data~*xyz*"], False),
            (["handle~/h[0-9]+/"], True),
            (["handle~/h/"], False),  # a regular expression matches the whole value
            (["empty"], True),
            (["missing"], False),
            (["!missing"], True),
            (["!empty"], False),
            (["empty="], True),
            (["empty~*"], True),
        ]
        for tokens, ok in table:
            with self.subTest(tokens):
                problems, _ = self.run_checks(tokens, m)
                self.assertEqual(problems == [], ok, problems)

    def test_capture_then_compare(self):
        problems, caps = self.run_checks(["handle->h"], msg(("handle", "h7")))
        self.assertEqual((problems, caps), ([], {"h": b"h7"}))
        problems, _ = self.run_checks(["handle=$h"], msg(("handle", "h7")), caps)
        self.assertEqual(problems, [])
        problems, _ = self.run_checks(["handle=$h"], msg(("handle", "h8")), caps)
        self.assertEqual(len(problems), 1)
        self.assertIn('"h8"', problems[0])

    def test_nothing_is_captured_from_a_message_that_fails(self):
        problems, caps = self.run_checks(["a->x", "b=2"], msg(("a", "1"), ("b", "3")))
        self.assertTrue(problems)
        self.assertEqual(caps, {})

    def test_every_problem_is_reported(self):
        problems, _ = self.run_checks(["a=1", "b", "!c"], msg(("a", "2"), ("c", "")))
        self.assertEqual(len(problems), 3)

    def test_binary_values_compare_bytewise(self):
        problems, _ = self.run_checks(["d=hex:00ff"], Message([(b"d", b"\x00\xff")]))
        self.assertEqual(problems, [])

    def test_bad_conditions(self):
        for t in ("=x", "a->", "a->1x", 'a~"/[/"', "x~$cap"):
            with self.subTest(t):
                with self.assertRaises(ScenarioError):
                    scenario.parse_check(t, 1, ".")


class Errors(unittest.TestCase):
    def test_code_word_from_fields(self):
        # severity 3, 2 arguments, generic 17, area 6, sub-code 5
        code = scenario.error_code("failed:17:6:5", b"%a% and %b% but not %%c%%")
        self.assertEqual(code, (3 << 28) | (2 << 24) | (17 << 16) | (6 << 10) | 5)
        self.assertEqual(scenario.error_code("2:0:0:1", b"x"), 0x20000001)
        self.assertEqual(scenario.error_code("0x30000002", b"%a%"), 0x30000002)
        self.assertEqual(scenario.error_code("12", b""), 12)
        for bad in ("bogus:1:1:1", "3:256:1:1", "3:1:64:1", "3:1:1:1024", "x"):
            with self.subTest(bad):
                with self.assertRaises(ScenarioError):
                    scenario.error_code(bad, b"")

    def test_code_travels_as_signed_decimal(self):
        self.assertEqual(scenario.signed_decimal(0x30000002), b"805306370")
        self.assertEqual(scenario.signed_decimal(0x80000001), b"-2147483647")

    def test_dictionary_form(self):
        pairs = scenario.error_pairs([(0x31000001, b"no %x%"), (0x10000002, b"info")], [(b"x", b"1")])
        self.assertEqual(
            pairs,
            [(b"code0", b"822083585"), (b"fmt0", b"no %x%"), (b"code1", b"268435458"),
             (b"fmt1", b"info"), (b"x", b"1")],
        )


class Login(unittest.TestCase):
    # Expected answers computed with md5sum(1), independently of the code.
    TOKEN = b"TOKEN123"

    def test_password_answer(self):
        t = scenario.expected_login_token(self.TOKEN, b"secret", 28, b"127.0.0.1:2468", False)
        self.assertEqual(t, b"FE4EA3775E925814EB8F40305DB52945")

    def test_peer_address_is_folded_in_above_level_28(self):
        t = scenario.expected_login_token(self.TOKEN, b"secret", 29, b"127.0.0.1:2468", False)
        self.assertEqual(t, b"932BEF94E71335CAF4748B9A7D133921")
        t = scenario.expected_login_token(self.TOKEN, b"secret", 33, b"", False)
        self.assertEqual(t, b"FE4EA3775E925814EB8F40305DB52945")

    def test_truncate_cuts_the_password_to_16_bytes(self):
        pw = b"abcdefghijklmnopqrstuvwxyz"
        self.assertEqual(scenario.expected_login_token(self.TOKEN, pw, 0, b"", True),
                         b"F252D60025F17766C213610430FA06C9")
        self.assertEqual(scenario.expected_login_token(self.TOKEN, pw, 0, b"", False),
                         b"534F63F98097EA990C9054513867C837")

    def test_ticket_is_used_as_the_digest(self):
        ticket = b"0123456789abcdef0123456789abcdef"
        self.assertEqual(scenario.expected_login_token(self.TOKEN, ticket, 0, b"", True),
                         b"6809ED43B242CEF9DCE48B85D37576A6")

    def test_empty_password_answers_empty(self):
        self.assertEqual(scenario.expected_login_token(self.TOKEN, b"", 33, b"a:1", False), b"")

    def test_hex_digest_test(self):
        self.assertTrue(scenario.is_hex_digest(b"0123456789abcdefABCDEF0123456789"))
        self.assertFalse(scenario.is_hex_digest(b"0123456789abcdefABCDEF012345678"))
        self.assertFalse(scenario.is_hex_digest(b"0123456789abcdefABCDEF012345678g"))


class PromptAnswers(unittest.TestCase):
    # Digests computed with md5sum(1), independently of the code.
    SECRET_MD5 = b"5EBE2294ECD0E0F08EAB7690D2A6EE69"

    def answer(self, **kw):
        args = dict(password=b"secret", level=33, address=b"127.0.0.1:2468", truncate=False)
        args.update(kw)
        return scenario.expected_prompt_answer(**args)

    def test_digest_salted_then_with_the_address_above_level_28(self):
        self.assertEqual(self.answer(level=28, digest=b"SALT"),
                         (b"5BBE99CC27D577163020B843850C776A", self.SECRET_MD5))
        self.assertEqual(self.answer(level=29, digest=b"SALT")[0],
                         b"7AE7AA26BB5411D96DAA5D825896BABC")
        self.assertEqual(self.answer(level=28, digest=b""), (self.SECRET_MD5, self.SECRET_MD5))
        self.assertEqual(self.answer(level=19, digest=b"SALT", remembered=b"R"),
                         (b"5BBE99CC27D577163020B843850C776A", b"R"),
                         "below level 20 nothing new is remembered")

    def test_truncate_and_empty_password(self):
        got = self.answer(password=b"abcdefghijklmnopqrstuvwxyz", truncate=True, digest=b"",
                          level=20)
        self.assertEqual(got[0], b"1D64DCE239C4437B7736041DB089E1B9")
        self.assertEqual(self.answer(password=b"", digest=b"SALT"), (b"", None))

    def test_mangle_key_takes_the_remembered_digest_from_level_20(self):
        def key(text):
            return scenario.md5hex(text)

        plain = self.answer(level=33, mangle=b"M", user=b"u")
        self.assertEqual(plain, (scrambler.encrypt(b"secret", key(b"Mu")), None))
        with_r = self.answer(level=20, mangle=b"M", user=b"u", remembered=b"R")
        self.assertEqual(with_r, (scrambler.encrypt(b"secret", key(b"MuR")), b"R"))
        forgot = self.answer(level=20, mangle=b"M", user=b"u", remembered=b"R", data2=True)
        self.assertEqual(forgot, (with_r[0], None))
        old = self.answer(level=19, mangle=b"M", user=b"u", remembered=b"R", data2=True)
        self.assertEqual(old, (plain[0], b"R"))


FULL = """
# A scenario using every kind of line.
protocol server2=20 nocase security=3
user alice password "pass word"
user bob ticket 0123456789ABCDEF0123456789ABCDEF
timeout 2.5
compress
require-login

command fstat user=al* tagged times=2 login args -Ol "//depot/*" ...
    send client-FstatInfo depotFile=//depot/a =pos
    expect dm-Answer handle->h !bad data~/ok.*/ present
    error failed:1:6:5 "no %file%" 2:0:6:6 plain file=$h
    login token=T1 confirm=my-Check truncate serverAddress=srv:1
    compress1
    flush1 nowait himark=100
    message a=1
    sleep 0.1
    raw 0c 0b00 0000
    frame 66756e6300 check=ff length=3
    release

command info untagged args
  send client-OutputInfo data="x y"

default
    close
"""


class Parser(unittest.TestCase):
    def test_full_scenario(self):
        sc = parse_scenario(FULL)
        self.assertEqual(sc.protocol, [(b"server2", b"20"), (b"nocase", b""), (b"security", b"3")])
        self.assertEqual(sc.level(), 20)
        self.assertEqual(sc.users, {b"alice": b"pass word",
                                    b"bob": b"0123456789ABCDEF0123456789ABCDEF"})
        self.assertEqual((sc.timeout, sc.compress, sc.require_login), (2.5, True, True))
        fstat, info = sc.rules
        self.assertEqual((fstat.name, fstat.user, fstat.tagged, fstat.times, fstat.login),
                         ("fstat", b"al*", True, 2, True))
        self.assertEqual(fstat.args, [b"-Ol", b"//depot/*", None])
        kinds = [s.kind for s in fstat.steps]
        self.assertEqual(kinds, ["send", "expect", "error", "login", "compress1", "flush1",
                                 "message", "sleep", "raw", "frame", "release"])
        send, expect, error, login, _, flush, message, sleep, raw, frame, _ = fstat.steps
        self.assertEqual([(v.name, v.value.resolve({})) for v in send.vars],
                         [(b"depotFile", b"//depot/a"), (b"", b"pos")])
        self.assertEqual([c.op for c in expect.checks], ["capture", "absent", "regex", "present"])
        self.assertEqual(len(error.messages), 2)
        self.assertEqual(error.messages[1][0] >> 28, 2)
        self.assertEqual([v.name for v in error.vars], [b"file"])
        self.assertEqual((login.token.resolve({}), login.confirm, login.truncate),
                         (b"T1", b"my-Check", True))
        self.assertEqual(login.extra[0].name, b"serverAddress")
        self.assertEqual((flush.wait, flush.vars[0].name), (False, b"himark"))
        self.assertEqual(sleep.seconds, 0.1)
        self.assertEqual(raw.data, bytes.fromhex("0c0b000000"))
        self.assertEqual((frame.payload, frame.check, frame.length), (b"func\0", 0xFF, 3))
        self.assertEqual((info.tagged, info.args), (False, []))
        self.assertEqual([s.kind for s in sc.default.steps], ["close"])

    def test_empty_scenario_serves_the_default_rule(self):
        sc = parse_scenario("")
        self.assertEqual(sc.rules, [])
        self.assertEqual(sc.protocol, scenario.DEFAULT_PROTOCOL)
        self.assertEqual([s.kind for s in sc.default.steps], ["error"])
        self.assertEqual(parse_scenario("protocol none").protocol, None)
        self.assertEqual(parse_scenario("protocol none").level(), 0)

    def test_errors_name_their_line(self):
        table = [
            ("bogus", 1, "unknown line"),
            ("\n  send x", 2, "outside a command"),
            ("command a\n    release\n    send x", 3, "after the block ended"),
            ("command a\n    jump", 2, "unknown step"),
            ("command a wobbly", 1, "unknown command option"),
            ("command a times=x", 1, "times"),
            ("command a args ... x", 1, "'...' may only end"),
            ("user a ticket short", 1, "32 hexadecimal"),
            ("user a password", 1, "user NAME"),
            ("timeout -1", 1, "timeout SECONDS"),
            ("command a\n    error \"fmt\"", 2, "error CODE"),
            ("command a\n    error 3:1:1:1", 2, "without a format"),
            ("command a\n    login wrong", 2, "unknown login option"),
            ("command a\n    raw zz", 2, "bad hex"),
            ("command a\n    frame 00 check=1ff", 2, "bad value"),
            ("command a\n    release now", 2, "takes nothing"),
            ("command a\n    sleep", 2, "sleep SECONDS"),
            ("command a\n    send", 2, "send FUNC"),
            ("command a\n    expect", 2, "expect FUNC"),
            ("default x", 1, "default takes no options"),
            ("command a\n    password", 2, "one of digest and mangle"),
            ("command a\n    password digest mangle", 2, "one of digest and mangle"),
            ("command a\n    password digest loud", 2, "unknown option loud"),
            ("command a\n    ticket value", 2, "unknown option value"),
            ("command a\n    putfile /a", 2, "putfile PATH CONTENT"),
            ("command a\n    putfile /a x chunk=0", 2, "chunk=N"),
            ("command a\n    putfile /a x size=1", 2, "unknown option size=1"),
            ("command a\n    getfile", 2, "getfile PATH"),
            ("command a\n    getfile /a outcome=maybe", 2, "outcome is one of"),
            ("command a\n    getfile /a capture=1x", 2, "bad capture name"),
        ]
        for text, line, words in table:
            with self.subTest(text):
                with self.assertRaises(ScenarioError) as cm:
                    parse_scenario(text)
                self.assertEqual(cm.exception.line, line)
                self.assertIn(words, str(cm.exception))

    def test_block_ends_at_the_next_unindented_line(self):
        sc = parse_scenario("command a\n    release\ncommand b\n    release\n")
        self.assertEqual([r.name for r in sc.rules], ["a", "b"])


class RuleChoice(unittest.TestCase):
    def server(self, text):
        import io

        import session

        return session.Server(parse_scenario(text), session.Transcript(None), None,
                              log=io.StringIO())

    def cmd(self, user="alice", args=()):
        return Message([(b"", a.encode()) for a in args] + [(b"user", user.encode()),
                                                            (b"func", b"user-x")])

    def test_matching_by_name_user_tag_and_arguments(self):
        s = self.server(
            "command fstat args -m 1 ...\n  release\n"
            "command fstat user=b*\n  release\n"
            "command f* tagged\n  release\n"
            "command changes args\n  release\n"
        )
        r0, r1, r2, r3 = s.scenario.rules
        table = [
            ("fstat", "alice", ["-m", "1"], False, r0),
            ("fstat", "alice", ["-m", "1", "a", "b"], False, r0),
            ("fstat", "alice", ["-m", "2"], False, s.scenario.default),
            ("fstat", "bob", ["-m"], False, r1),
            ("fstat", "alice", ["x"], True, r2),
            ("files", "alice", [], True, r2),
            ("files", "alice", [], False, s.scenario.default),
            ("changes", "alice", [], False, r3),
            ("changes", "alice", ["-l"], False, s.scenario.default),
        ]
        for name, user, args, tagged, want in table:
            with self.subTest(name=name, user=user, args=args, tagged=tagged):
                self.assertIs(s.pick_rule(name, self.cmd(user, args), tagged), want)

    def test_times_limits_a_rule_and_is_checked_at_the_end(self):
        s = self.server("command info times=2\n  release\ncommand info\n  close\n")
        first, second = s.scenario.rules
        picks = [s.pick_rule("info", self.cmd(), False) for _ in range(3)]
        self.assertEqual(picks, [first, first, second])
        self.assertEqual(s.finish(), 0)
        s = self.server("command info times=2\n  release\n")
        s.pick_rule("info", self.cmd(), False)
        self.assertEqual(s.finish(), 1)
        self.assertIn("served 1 of 2", s.failures[0])


if __name__ == "__main__":
    unittest.main()
