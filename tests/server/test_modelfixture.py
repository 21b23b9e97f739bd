"""Fixture files of the model depot: what they build, what they refuse
(with the line and the reason), and the state written back."""

import os
import tempfile
import unittest

import modelfixture
from modelfixture import FixtureError, dump_fixture, load_fixture, parse_fixture

HERE = os.path.dirname(os.path.abspath(__file__))
DEPOTS = os.path.join(HERE, "..", "data", "depots")

BASE = """\
depot depot
user alice
client ws owner=alice root=/w
    view //depot/... //ws/...
change 1 submitted user=alice client=ws time=100 desc="first"
    add //depot/a.txt content="a\\n"
"""


class Malformed(unittest.TestCase):
    def test_faults_name_their_line_and_reason(self):
        cases = [
            ("level x\n", 1, "level must be a number"),
            ("level 33\nlevel 34\n", 2, "level given twice"),
            ("bogus 1\n", 1, "unknown line 'bogus'"),
            ("    view //a/... //b/...\n", 1, "needs an object above it"),
            ("security maybe\n", 1, "security must be"),
            ("depot a/b\n", 1, "bad depot name"),
            (BASE + "change 1 submitted user=alice client=ws\n    add //depot/b.txt\n", 7,
             "change 1 given twice"),
            (BASE + "change 2 submitted user=alice client=ws\n    edit //depot/none.txt\n", 8,
             "which has no live revision"),
            (BASE + "change 2 submitted user=alice client=ws\n    add //depot/a.txt\n", 8,
             "which exists"),
            (BASE + "change 2 submitted user=alice client=ws\n    add //nodepot/x\n", 8, "is in no depot"),
            (BASE + "change 2 submitted user=alice client=ws\n    add //depot/x type=weird\n", 8,
             "bad file type weird"),
            (BASE + "change 2 submitted user=alice client=ws\n    add //depot/x colour=red\n", 8,
             "unknown setting colour="),
            (BASE + "change 2 pending user=alice client=ws\n    add //depot/x\n", 8,
             "a pending change holds no revisions"),
            (BASE + "change 2 submitted user=alice\n    add //depot/x\n", 7, "needs user= and client="),
            (BASE + "client ws owner=bob root=/x\n", 7, "client ws given twice"),
            ("depot depot\nclient w owner=a root=/r\n    view //depot/...\n", 3, "view LEFT RIGHT"),
            ("depot depot\nclient w owner=a root=/r\n    view //depot/... //w/*\n", 3, "bad view line"),
            (BASE.replace("    view", "    have //depot/a.txt 9\n    view"), 4, "have names no live revision"),
            (BASE + "job j1 Colour=red\n", 7, "job field Colour is not in the jobspec"),
            (BASE + "job j1 Status=sleeping\n", 7, "is not one of open/suspended/closed"),
            (BASE + "fix j9 change=1\n", 7, "fix of unknown job j9"),
            (BASE + 'label l owner=alice\n    file //depot/a.txt 5\n', 8, "no revision //depot/a.txt#5"),
            ('depot depot desc="open\n', 1, "unterminated quote"),
            ("depot depot desc=$x\n", 1, "no $ references"),
            ("depot depot desc=file:nowhere.txt\n", 1, "cannot read"),
            ("jobspec\n    field 102 Status select 10 required\n", 1, "needs field 101"),
            (BASE + "super alice bob\n", 7, "usage: super USER"),
        ]
        for text, line, reason in cases:
            with self.subTest(text=text):
                with self.assertRaises(FixtureError) as cm:
                    parse_fixture(text, HERE)
                self.assertEqual(cm.exception.line, line, str(cm.exception))
                self.assertIn(reason, cm.exception.reason)

    def test_the_server_refuses_a_bad_fixture_with_its_line(self):
        import subprocess
        import sys

        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "bad.txt")
            with open(path, "w") as f:
                f.write("depot depot\nuser alice\nwhatever\n")
            p = subprocess.run([sys.executable, "-B", os.path.join(HERE, "q9testserver.py"), "--model",
                                path], capture_output=True, timeout=60)
        self.assertEqual(p.returncode, 2)
        self.assertIn(b"bad.txt: line 3: unknown line 'whatever'", p.stderr)
        self.assertEqual(p.stdout, b"", "no port: the server did not start")


class Building(unittest.TestCase):
    def test_revisions_follow_the_change_numbers(self):
        text = BASE + (
            "change 3 submitted user=alice client=ws time=300 desc=third\n"
            "    delete //depot/a.txt\n"
            "change 2 submitted user=alice client=ws time=200 desc=second\n"
            "    edit //depot/a.txt content=\"b\\n\"\n"
            "    branch //depot/b.txt from=//depot/a.txt#1,#2 content=\"b\\n\"\n"
        )
        m = parse_fixture(text)
        a = m.file("//depot/a.txt")
        self.assertEqual([(r.rev, r.action, r.change.number) for r in a.revs],
                         [(1, "add", 1), (2, "edit", 2), (3, "delete", 3)])
        self.assertIsNone(a.rev(3).content)
        b = m.file("//depot/b.txt").rev(1)
        self.assertEqual(b.integ, [("branch from", "//depot/a.txt", 1, 2, False)])
        self.assertEqual(a.rev(2).integ, [("branch into", "//depot/b.txt", 1, 1, True)])
        self.assertEqual(m.change_counter(), 3)

    def test_super_users(self):
        self.assertTrue(parse_fixture(BASE).is_super("alice"),
                        "without super lines every user is a super user")
        m = parse_fixture(BASE + "user bob\nsuper bob\n")
        self.assertEqual((m.is_super("alice"), m.is_super("bob")), (False, True))
        self.assertIn("\nsuper bob\n", dump_fixture(m))

    def test_settings_and_defaults(self):
        m = parse_fixture("level 21\nnocase\nunicode\nsecurity ticket\n")
        self.assertEqual((m.level, m.nocase, m.unicode, m.security), (21, True, True, "ticket"))
        self.assertEqual(list(m.depots), ["depot"], "a fixture without depots gets //depot")
        self.assertIs(m.user("ALICE"), None)
        m = parse_fixture("nocase\nuser Alice\n")
        self.assertIs(m.user("alice"), m.user("ALICE"))

    def test_relative_roots_go_under_the_workspaces(self):
        m = parse_fixture(BASE.replace("root=/w", "root=w1"), workspaces="/tmp/base")
        self.assertEqual(m.client("ws").root, "/tmp/base/w1")

    def test_an_opened_file_is_in_the_workspace(self):
        m = parse_fixture(BASE.replace("    view //depot/... //ws/...\n",
                                       "    view //depot/... //ws/...\n    open //depot/a.txt edit\n"))
        self.assertEqual(m.client("ws").have["//depot/a.txt"], ("//depot/a.txt", 1))


class Workspaces(unittest.TestCase):
    def test_missing_have_files_are_written_under_the_base_only(self):
        import stat

        import modelserver

        text = BASE.replace("root=/w", "root=inside").replace(
            "    view //depot/... //ws/...\n",
            "    view //depot/... //ws/...\n    have //depot/a.txt 1\n    have //depot/x.sh 1\n") + (
            "client out owner=alice root=%s\n    view //depot/... //out/...\n    have //depot/a.txt 1\n"
            "change 2 submitted user=alice client=ws time=200\n    add //depot/x.sh type=text+x content=run\n")
        with tempfile.TemporaryDirectory() as base, tempfile.TemporaryDirectory() as outside:
            m = parse_fixture(text % outside, workspaces=base)
            os.makedirs(os.path.join(base, "inside"))
            with open(os.path.join(base, "inside", "x.sh"), "w") as f:
                f.write("kept")
            modelserver.populate(m, base)
            a = os.path.join(base, "inside", "a.txt")
            with open(a) as f:
                self.assertEqual(f.read(), "a\n")
            self.assertEqual(stat.S_IMODE(os.stat(a).st_mode), 0o444)
            with open(os.path.join(base, "inside", "x.sh")) as f:
                self.assertEqual(f.read(), "kept", "an existing file stays as it is")
            self.assertEqual(os.listdir(outside), [], "a root outside the base is not touched")
            os.unlink(os.path.join(base, "inside", "x.sh"))
            modelserver.populate(m, base)
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(base, "inside", "x.sh")).st_mode), 0o555)


class SavedState(unittest.TestCase):
    def round_trip(self, model):
        text = dump_fixture(model)
        again = parse_fixture(text)
        self.assertEqual(dump_fixture(again), text)
        return text

    def test_fixtures_of_the_project_load_and_round_trip(self):
        for name in ("demo/demo.txt", "escaping.txt"):
            with self.subTest(name=name):
                m = load_fixture(os.path.join(DEPOTS, name))
                text = self.round_trip(m)
                self.assertTrue(text.startswith("# Model depot state.\n"))

    def test_bytes_that_are_not_text_travel_as_hex(self):
        m = parse_fixture(BASE + "change 2 submitted user=alice client=ws\n"
                                 "    add //depot/bin type=binary content=hex:00ff0a attr.thumb=hex:89\n"
                                 "    add //depot/t content=\"tab\\there \\\"q\\\" \\$x\\n\"\n")
        text = self.round_trip(m)
        self.assertIn("content=hex:00ff0a", text)
        self.assertIn("attr.thumb=hex:89", text)
        self.assertEqual(m.file("//depot/t").rev(1).content, b'tab\there "q" $x\n')

    def test_non_ascii_names_and_texts(self):
        m = parse_fixture("depot depot\nuser \u00e9mile name=\"\u00c9mile Zola \u65e5\u672c\"\n")
        text = self.round_trip(m)
        self.assertIn("user \"\u00e9mile\"", text)
        self.assertEqual(m.user("\u00e9mile").fullname, "\u00c9mile Zola \u65e5\u672c")


if __name__ == "__main__":
    unittest.main()
