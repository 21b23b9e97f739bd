"""The model mode end to end: q9testserver.py --model on a fixture, talked
to over real sockets by the small client of modelclient.py."""

import os
import shutil
import tempfile
import threading
import unittest

import modelfixture
from modelclient import ModelServerProcess, md5hex

FIXTURE = """\
level 33
depot depot
user alice email=alice@example.com name="Alice A"
user bob
client alice-ws owner=alice root=alice
    view //depot/... //alice-ws/...
    view -//depot/secret/... //alice-ws/secret/...
    have //depot/main/a.txt 2
client bob-ws owner=bob root=bob
    view //depot/main/... //bob-ws/...
    open //depot/main/a.txt edit change=4
change 1 submitted user=alice client=alice-ws time=1000 desc="Initial import."
    add //depot/main/a.txt content="one\\ntwo\\nthree\\n"
    add //depot/main/logo.png type=binary content=hex:89504e470d0a1a0a attr.thumb=hex:89504e
    add //depot/secret/key.txt content="k\\n"
change 2 submitted user=alice client=alice-ws time=2000 desc="Second: edit a and branch it."
    edit //depot/main/a.txt content="one\\n2\\nthree\\nfour\\n"
    branch //depot/rel/a.txt from=//depot/main/a.txt#1,#1 content="one\\ntwo\\nthree\\n"
change 3 submitted user=bob client=bob-ws time=3000 desc="Remove the logo."
    delete //depot/main/logo.png type=binary
change 4 pending user=bob client=bob-ws time=4000 desc="Bob's pending work."
label rel1 owner=alice
    file //depot/main/a.txt 1
branch main-rel owner=alice
    view //depot/main/... //depot/rel/...
job job000001 Status=open User=alice Date="2024/01/02 10:00:00" Description="The first job."
job job000002 Status=closed User=bob Date="2024/01/03 10:00:00" Description="Fixed long ago."
fix job000002 change=2
"""


class ModelTest(unittest.TestCase):
    fixture = FIXTURE

    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root, True)
        self.server = ModelServerProcess(self.fixture, workspaces=self.root)
        self.addCleanup(lambda: self.server.close())
        self.stopped = False

    def connect(self, user="alice", client="alice-ws", **kw):
        return self.server.connect(user=user, client=client, **kw)

    def stop(self):
        """Stops the server; its saved state as a Model."""
        text = self.server.stop()
        self.stopped = True
        self.assertEqual(self.server.status, 0, self.server.stderr)
        return modelfixture.parse_fixture(text)

    def tearDown(self):
        if not self.stopped:
            self.server.stop()
            self.assertEqual(self.server.status, 0, self.server.stderr)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def write(self, path, text):
        if os.path.exists(path):
            os.chmod(path, 0o644)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def read(self, path):
        with open(path) as f:
            return f.read()


def fields(res, *names):
    return [tuple(r.get(n) for n in names) for r in res.records]


class Reads(ModelTest):
    def test_fstat_tells_a_file_state(self):
        c = self.connect()
        res = c.run("fstat", "-Ol", "//depot/main/...")
        self.assertEqual([r["depotFile"] for r in res.records], ["//depot/main/a.txt", "//depot/main/logo.png"])
        a, logo = res.records
        self.assertEqual((a["headRev"], a["haveRev"], a["headAction"], a["headChange"], a["headType"]),
                         ("2", "2", "edit", "2", "text"))
        self.assertEqual(a["clientFile"], self.path("alice", "main", "a.txt"))
        self.assertEqual((a["otherOpen"], a["otherOpen0"], a["otherAction0"], a["otherChange0"]),
                         ("1", "bob@bob-ws", "edit", "4"))
        self.assertEqual((a["fileSize"], a["digest"]), ("17", md5hex(b"one\n2\nthree\nfour\n")))
        self.assertNotIn("action", a)
        self.assertEqual((logo["headAction"], logo["headRev"]), ("delete", "2"))
        self.assertNotIn("fileSize", logo, "a deleted revision has no size")

    def test_fstat_flags(self):
        c = self.connect()
        cases = [
            (["-P", "//depot/main/a.txt"], [("//alice-ws/main/a.txt", self.path("alice", "main", "a.txt"))],
             ("clientFile", "path")),
            (["//depot/main/logo.png#1", "-Oa"], None, None),
            (["-Oae", "-A", "thumb", "//depot/main/logo.png#1"], [("89504E", None)], ("attr-thumb", "attrDigest-thumb")),
            (["-Od", "//depot/main/logo.png#1"], [(None, md5hex(b"\x89PN"))], ("attr-thumb", "attrDigest-thumb")),
            (["-Oaef", "//depot/main/logo.png"], [("2", None), ("1", "89504E")], ("headRev", "attr-thumb")),
            (["-C", "//depot/..."], [("//depot/main/a.txt",), ("//depot/main/logo.png",), ("//depot/rel/a.txt",)],
             ("depotFile",)),
            (["//depot/main/a.txt@1"], [("1", "1")], ("headRev", "headChange")),
            (["//depot/main/a.txt@rel1"], [("1",)], ("headRev",)),
        ]
        for args, want, names in cases:
            if want is None:
                continue
            with self.subTest(args=args):
                self.assertEqual(fields(c.run("fstat", *args), *names), want)
        bob = self.connect("bob", "bob-ws")
        res = bob.run("fstat", "-W", "//depot/...")
        self.assertEqual(fields(res, "depotFile", "action", "change", "actionOwner", "workRev"),
                         [("//depot/main/a.txt", "edit", "4", "bob", "2")])

    def test_paths_that_name_nothing(self):
        c = self.connect()
        cases = [
            ("//depot/nothing/...", (2, 17, "//depot/nothing/... - no such file(s).")),
            (self.path("alice", "secret", "key.txt"),
             (2, 17, self.path("alice", "secret", "key.txt") + " - file(s) not in client view.")),
            ("//other-ws/...", (3, 2, "//other-ws/... - must refer to client 'alice-ws'.")),
            ("/elsewhere/f", (3, 2, "Path '/elsewhere/f' is not under client's root '%s'." % self.path("alice"))),
            ("//depot/main/a.txt#x", (3, 1, "Invalid revision specifier '#x'.")),
        ]
        for arg, message in cases:
            with self.subTest(arg=arg):
                res = c.run("fstat", arg)
                self.assertEqual(res.records, [])
                self.assertEqual(res.messages, [message])

    def test_depots_dirs_files_where_have(self):
        c = self.connect()
        self.assertEqual(fields(c.run("depots"), "name", "type", "map"), [("depot", "local", "depot/...")])
        self.assertEqual(fields(c.run("dirs", "//depot/*"), "dir"),
                         [("//depot/main",), ("//depot/rel",), ("//depot/secret",)])
        self.assertEqual(fields(c.run("dirs", "-C", "//depot/*"), "dir"), [("//depot/main",), ("//depot/rel",)])
        self.assertEqual(fields(c.run("files", "-a", "//depot/main/a.txt"), "rev", "action", "change"),
                         [("2", "edit", "2"), ("1", "add", "1")])
        res = c.run("where", "//depot/main/a.txt")
        self.assertEqual(fields(res, "depotFile", "clientFile", "path"),
                         [("//depot/main/a.txt", "//alice-ws/main/a.txt", self.path("alice", "main", "a.txt"))])
        self.assertEqual(c.run("where", "//depot/secret/x").warnings,
                         ["//depot/secret/x - file(s) not in client view."])
        self.assertEqual(fields(c.run("have"), "depotFile", "haveRev"), [("//depot/main/a.txt", "2")])

    def test_changes_and_their_filters(self):
        c = self.connect()
        cases = [
            ([], ["4", "3", "2", "1"]),
            (["-s", "submitted"], ["3", "2", "1"]),
            (["-s", "pending"], ["4"]),
            (["-u", "bob"], ["4", "3"]),
            (["-c", "alice-ws"], ["2", "1"]),
            (["-m", "2"], ["4", "3"]),
            (["//depot/main/a.txt"], ["4", "2", "1"]),
            (["//depot/main/a.txt#2,#2"], ["4", "2"]),
            (["//depot/main/...@2,@3"], ["4", "3", "2"]),
            (["-i", "//depot/rel/..."], ["2", "1"]),
            (["//depot/rel/..."], ["2"]),
        ]
        for args, want in cases:
            with self.subTest(args=args):
                self.assertEqual([r["change"] for r in c.run("changes", *args).records], want)
        rec = c.run("changes", "-m", "1", "-s", "submitted").records[0]
        self.assertEqual((rec["user"], rec["client"], rec["time"], rec["status"], rec["desc"]),
                         ("bob", "bob-ws", "3000", "submitted", "Remove the logo."))
        self.assertEqual(c.run("changes", "-s", "submitted", "//depot/main/a.txt#1").records[0]["desc"],
                         "Initial import.", "without -l a description is cut to 31 characters")
        long_desc = c.run("changes", "//depot/rel/...").records[0]["desc"]
        self.assertEqual(long_desc, "Second: edit a and branch it."[:31])
        res = c.run("changes", "-m", "bad")
        self.assertEqual(res.errors, ["'bad' is not a valid number."])

    def test_changes_of_several_paths_lists_each_path_in_turn(self):
        c = self.connect()
        cases = [
            (["//depot/rel/...", "//depot/main/a.txt"], ["2", "4", "2", "1"]),
            (["//depot/main/a.txt", "//depot/rel/..."], ["4", "2", "1", "2"]),
            (["-s", "submitted", "//depot/main/...", "//depot/main/a.txt"],
             ["3", "2", "1", "2", "1"]),
            (["-m", "1", "//depot/main/...", "//depot/rel/..."], ["4", "2"]),
            (["-s", "submitted", "//depot/secret/...", "//depot/nothing/...", "//depot/rel/..."],
             ["1", "2"]),
        ]
        for args, want in cases:
            with self.subTest(args=args):
                self.assertEqual([r["change"] for r in c.run("changes", *args).records], want)
        untagged = self.connect(tagged=False)
        lines = [t for _, t in untagged.run("changes", "-s", "submitted", "//depot/rel/...",
                                            "//depot/main/a.txt#2,#2").infos]
        self.assertEqual([line.split()[1] for line in lines], ["2", "2"])

    def test_describe_of_submitted_and_pending_changes(self):
        c = self.connect()
        rec = c.run("describe", "-s", "2").records[0]
        self.assertEqual((rec["change"], rec["user"], rec["client"], rec["status"], rec["time"]),
                         ("2", "alice", "alice-ws", "submitted", "2000"))
        self.assertEqual([(rec["depotFile%d" % i], rec["action%d" % i], rec["rev%d" % i]) for i in range(2)],
                         [("//depot/main/a.txt", "edit", "2"), ("//depot/rel/a.txt", "branch", "1")])
        self.assertEqual((rec["job0"], rec["jobstat0"]), ("job000002", "closed"))
        res = c.run("describe", "2")
        self.assertIn(b"==== //depot/main/a.txt#2 (text) ====", res.text)
        self.assertIn(b"2c2\n< two\n---\n> 2\n", res.text)
        rec = c.run("describe", "-s", "4").records[0]
        self.assertEqual((rec["status"], rec["depotFile0"], rec["action0"]), ("pending", "//depot/main/a.txt", "edit"))
        self.assertEqual(c.run("describe", "99").messages, [(3, 2, "Change 99 unknown.")])

    def test_filelog_with_integrations(self):
        c = self.connect()
        rec = c.run("filelog", "//depot/main/a.txt").records[0]
        self.assertEqual([rec["rev0"], rec["rev1"]], ["2", "1"])
        self.assertEqual((rec["change1"], rec["action1"], rec["user1"], rec["desc1"], rec["time1"]),
                         ("1", "add", "alice", "Initial import.", "1000"))
        self.assertEqual((rec["how1,0"], rec["file1,0"], rec["srev1,0"], rec["erev1,0"]),
                         ("branch into", "//depot/rel/a.txt", "#none", "#1"))
        res = c.run("filelog", "-i", "//depot/rel/a.txt")
        self.assertEqual([r["depotFile"] for r in res.records], ["//depot/rel/a.txt", "//depot/main/a.txt"])
        self.assertEqual(res.records[0]["how0,0"], "branch from")
        self.assertEqual(res.records[1]["rev0"], "1", "the source's history stops at the branch point")
        self.assertNotIn("rev1", res.records[1])
        rec = c.run("filelog", "-m", "1", "//depot/main/a.txt").records[0]
        self.assertNotIn("rev1", rec)

    def test_print_and_annotate(self):
        c = self.connect()
        res = c.run("print", "//depot/main/a.txt#1")
        self.assertEqual(fields(res, "depotFile", "rev", "action"), [("//depot/main/a.txt", "1", "add")])
        self.assertEqual(res.text, b"one\ntwo\nthree\n")
        res = c.run("print", "-q", "//depot/main/logo.png#1")
        self.assertEqual((res.records, res.text, res.binary), ([], b"", b"\x89PNG\r\n\x1a\n"))
        res = c.run("annotate", "-q", "//depot/main/a.txt")
        self.assertEqual(fields(res, "lower", "upper", "data"),
                         [("1", "2", "one\n"), ("2", "2", "2\n"), ("1", "2", "three\n"), ("2", "2", "four\n")])
        res = c.run("annotate", "-q", "-a", "-c", "//depot/main/a.txt")
        self.assertIn(("1", "1", "two\n"), fields(res, "lower", "upper", "data"))

    def test_diff2_statuses(self):
        c = self.connect()
        res = c.run("diff2", "//depot/main/a.txt#1", "//depot/main/a.txt#2")
        self.assertEqual(fields(res, "status", "rev", "rev2"), [("content", "1", "2")])
        self.assertEqual(res.text, b"2c2\n< two\n---\n> 2\n3a4\n> four\n")
        res = c.run("diff2", "-q", "//depot/main/...", "//depot/rel/...")
        self.assertEqual(fields(res, "status", "depotFile", "depotFile2"),
                         [("content", "//depot/main/a.txt", "//depot/rel/a.txt")])
        self.assertEqual(res.text, b"", "-q gives no diff text")
        res = c.run("diff2", "//depot/main/...#1", "//depot/rel/...")
        self.assertEqual(fields(res, "status", "depotFile", "depotFile2"),
                         [("identical", "//depot/main/a.txt", "//depot/rel/a.txt"),
                          ("left only", "//depot/main/logo.png", None)])
        res = c.run("diff2", "-q", "-b", "main-rel")
        self.assertEqual(fields(res, "status", "depotFile2"), [("content", "//depot/rel/a.txt")],
                         "the logo is deleted on both sides")
        untagged = self.connect(tagged=False)
        res = untagged.run("diff2", "//depot/main/...#1", "//depot/rel/...")
        self.assertEqual([t for _, t in res.infos],
                         ["==== //depot/main/a.txt#1 (text) - //depot/rel/a.txt#1 (text) ==== identical",
                          "==== //depot/main/logo.png#1 (binary) - <none> ==== left only"])
        res = untagged.run("diff2", "//depot/rel/a.txt", "//depot/main/logo.png#1")
        self.assertEqual(res.lines[-1], "(... files differ ...)")

    def test_lists(self):
        c = self.connect()
        self.assertEqual(fields(c.run("users"), "User", "Email", "FullName"),
                         [("alice", "alice@example.com", "Alice A"), ("bob", "bob@model", "bob")])
        self.assertEqual(fields(c.run("clients", "-u", "bob"), "client", "Owner", "Root"),
                         [("bob-ws", "bob", self.path("bob"))])
        self.assertEqual(fields(c.run("labels", "//depot/main/a.txt"), "label", "Owner"), [("rel1", "alice")])
        self.assertEqual(fields(c.run("labels", "//depot/rel/..."), "label"), [])
        self.assertEqual(fields(c.run("branches"), "branch", "Owner"), [("main-rel", "alice")])
        self.assertEqual(fields(c.run("counter", "change"), "counter", "value"), [("change", "4")])
        self.assertEqual(fields(c.run("fixes", "-c", "2"), "Job", "Change", "User", "Client", "Status"),
                         [("job000002", "2", "alice", "alice-ws", "closed")])

    def test_jobs_and_their_filter(self):
        c = self.connect()
        res = c.run("jobs")
        self.assertEqual([r["Job"] for r in res.records], ["job000001", "job000002"])
        self.assertEqual([r["Job"] for r in c.run("jobs", "-r").records], ["job000002", "job000001"])
        self.assertIn("specdef", res.records[0])
        self.assertNotIn("specdef", res.records[1], "the definition comes with the first record")
        cases = [
            ("status=open", ["job000001"]),
            ("^status=open", ["job000002"]),
            ("status=open | user=bob", ["job000001", "job000002"]),
            ("first", ["job000001"]),
            ("(status=closed) & long", ["job000002"]),
            ("Date>2024/01/02:12:00:00", ["job000002"]),
        ]
        for expr, want in cases:
            with self.subTest(expr=expr):
                self.assertEqual(sorted(r["Job"] for r in c.run("jobs", "-e", expr).records), want)
        self.assertEqual([r["Job"] for r in c.run("jobs", "//depot/main/...").records], ["job000002"])
        self.assertEqual(c.run("jobs", "-e", "colour=red").errors,
                         ["Unknown field name 'colour' in job view."])
        self.assertEqual(len(c.run("jobs", "-e", "(status=open").errors), 1)

    def test_spec_forms_come_with_their_definition(self):
        c = self.connect()
        rec = c.run("client", "-o").records[0]
        self.assertEqual((rec["Client"], rec["Owner"], rec["Root"], rec["View0"], rec["View1"]),
                         ("alice-ws", "alice", self.path("alice"), "//depot/... //alice-ws/...",
                          "-//depot/secret/... //alice-ws/secret/..."))
        self.assertIn("Client;code:201;fmt:L;rq;ro;", rec["specdef"])
        rec = c.run("client", "-o", "new-ws").records[0]
        self.assertNotIn("Update", rec, "a new client has not been saved")
        self.assertEqual(rec["View0"], "//depot/... //new-ws/depot/...")
        rec = c.run("change", "-o").records[0]
        self.assertEqual((rec["Change"], rec["Status"], rec["Client"]), ("new", "new", "alice-ws"))
        rec = c.run("jobspec", "-o").records[0]
        self.assertEqual(rec["Values0"], "Status open/suspended/closed")
        untagged = self.connect(tagged=False)
        text = untagged.run("label", "-o", "rel1").infos[0][1]
        self.assertIn("Label:\trel1\n", text)
        self.assertIn("Owner:\talice\n", text)

    def test_info_with_known_and_unknown_clients(self):
        rec = self.connect().run("info").records[0]
        self.assertEqual((rec["userName"], rec["clientName"], rec["clientRoot"]),
                         ("alice", "alice-ws", self.path("alice")))
        self.assertEqual(rec["serverAddress"], "127.0.0.1:%d" % self.server.port)
        rec = self.connect(client="nobody-ws").run("info").records[0]
        self.assertEqual(rec["clientName"], "*unknown*")
        self.assertNotIn("clientRoot", rec)
        lines = [t for _, t in self.connect(tagged=False).run("info").infos]
        self.assertIn("Client root: " + self.path("alice"), lines)

    def test_long_output_waits_for_the_client_at_flush_marks(self):
        c = self.connect()
        c.input = "Client: big-ws\nRoot: %s\nView:\n\t//depot/... //big-ws/...\n" % self.path("big")
        c.run("client", "-i")
        big = self.connect(client="big-ws")
        os.makedirs(self.path("big", "big"))
        self.write(self.path("big", "big", "file.txt"), "0123456789abcdef\n" * 40000)
        big.run("add", self.path("big", "big", "file.txt"))
        self.assertEqual(big.run("submit", "-d", "Big.").errors, [])
        res = big.run("print", "-q", "//depot/big/file.txt")
        self.assertEqual(res.text, b"0123456789abcdef\n" * 40000)
        self.assertGreaterEqual(res.calls.count("flush1"), 2, "one mark per 256 KB")
        self.assertEqual(res.calls[-1], "release")

    def test_unknown_command_and_bad_flags(self):
        c = self.connect()
        self.assertEqual(c.run("frobnicate").messages, [(3, 1, "Unknown command.  Try 'q9 help' for info.")])
        self.assertEqual(c.run("files", "-z", "//...").messages[0][:2], (3, 1))


class Security(ModelTest):
    fixture = FIXTURE.replace("level 33\n", "level 33\nsecurity password\n").replace(
        "user alice email=alice@example.com", "user alice password=wonder email=alice@example.com")

    def test_password_level_checks_every_command(self):
        good = self.connect(password="wonder")
        self.assertEqual(good.run("counter", "change").records[0]["value"], "4")
        for password in ("wrong", None):
            with self.subTest(password=password):
                res = self.connect(password=password).run("counter", "change")
                self.assertEqual(res.messages, [(3, 36, "Quorvant password (Q9PASSWD) invalid or unset.")])
                self.assertEqual(res.records, [])
        self.assertEqual(self.connect("bob", "bob-ws").run("counter", "change").records[0]["value"], "4",
                         "a user without a password answers with an empty token")
        self.assertEqual(self.connect("nobody").run("info").records[0]["userName"], "nobody",
                         "info needs no password")

    def test_passwd_changes_the_password(self):
        c = self.connect(password="wonder")
        c.prompt_answers = ["wonder", "new one", "new one"]
        self.assertEqual(c.run("passwd").lines, ["Password updated."])
        self.assertEqual(self.connect(password="wonder").run("users").errors,
                         ["Quorvant password (Q9PASSWD) invalid or unset."])
        c2 = self.connect(password="new one")
        self.assertEqual(len(c2.run("users").records), 2)
        c2.prompt_answers = ["new one", "a", "b"]
        self.assertEqual(c2.run("passwd").errors, ["Passwords don't match."])
        c2.prompt_answers = ["wrong", "a", "a"]
        self.assertEqual(c2.run("passwd").errors, ["Password invalid."])
        self.assertEqual(c2.run("passwd", "bob").errors, ["You don't have permission for this operation."])
        model = self.stop()
        self.assertEqual(model.user("alice").password, md5hex(b"new one"))

    def test_passwd_at_levels_with_and_without_the_remembered_digest(self):
        for level in ("19", "25"):
            with self.subTest(level=level):
                self.server.stop()
                self.server.close()
                self.server = ModelServerProcess(self.fixture.replace("level 33", "level " + level),
                                                 workspaces=self.root)
                c = self.connect(password="wonder")
                c.prompt_answers = ["wonder", "other", "other"]
                self.assertEqual(c.run("passwd").lines, ["Password updated."])
                self.assertEqual(self.connect(password="other").run("counter", "change").errors, [])


class Tickets(ModelTest):
    fixture = FIXTURE.replace("level 33\n", "level 33\nsecurity ticket\n").replace(
        "user alice email=alice@example.com", "user alice password=wonder email=alice@example.com")

    def test_login_issues_a_ticket_that_later_commands_use(self):
        c = self.connect(password="wonder")
        self.assertEqual(c.run("counter", "change").errors,
                         ["Your session has expired or you are not logged in; please run 'q9 login'."],
                         "a password is not enough at the ticket level")
        res = c.run("login")
        self.assertEqual(res.lines, ["User alice logged in."])
        self.assertTrue(len(c.password) == 32 and c.password.isupper() or c.password.isdigit())
        self.assertEqual(c.run("counter", "change").records[0]["value"], "4")
        other = self.connect(password=c.password)
        self.assertEqual(other.run("counter", "change").records[0]["value"], "4", "the ticket works anywhere")
        self.assertEqual(c.run("logout").lines, ["User alice logged out."])
        self.assertEqual(other.run("counter", "change").messages[0][:2], (3, 1), "logout ends the ticket")

    def test_login_refuses_a_wrong_password_the_same_way_for_unknown_users(self):
        res = self.connect(password="nope").run("login")
        self.assertEqual(res.messages, [(3, 4, "Password invalid.")])
        res = self.connect("ghost", password="nope").run("login")
        self.assertEqual(res.messages, [(3, 4, "Password invalid.")])

    def test_login_at_low_levels_leaves_out_the_address(self):
        self.server.stop()
        self.server.close()
        self.server = ModelServerProcess(self.fixture.replace("level 33", "level 25"), workspaces=self.root)
        c = self.connect(password="wonder")
        self.assertEqual(c.run("login").lines, ["User alice logged in."])
        self.assertEqual(c.run("counter", "change").records[0]["value"], "4")


class Modes(ModelTest):
    fixture = FIXTURE.replace("level 33\n", "level 21\nnocase\nunicode\n")

    def test_protocol_case_and_unicode(self):
        c = self.connect(unicode=True)
        res = c.run("fstat", "//DEPOT/MAIN/A.TXT")
        self.assertEqual(res.records[0]["depotFile"], "//depot/main/a.txt")
        self.assertEqual(c.level, 21)
        self.assertEqual(fields(c.run("users", "ALICE"), "User"), [("alice",)])
        self.assertEqual(fields(self.connect("ALICE", "ALICE-WS", unicode=True).run("have"), "haveRev"), [("2",)])
        res = self.connect().run("info")
        self.assertEqual(res.messages, [(3, 2, "Unicode server permits only unicode enabled clients.")])
        msgs = [m for m in self.server.proc.args]
        self.assertIn("--model", msgs)

    def protocol_answer(self):
        import socket

        import rpccodec

        s = socket.create_connection(("127.0.0.1", self.server.port))
        self.addCleanup(s.close)
        s.sendall(rpccodec.encode_message([(b"client", b"71"), (b"func", b"protocol")]) +
                  rpccodec.encode_message([(b"unicode", b""), (b"func", b"user-info")]))
        reader = rpccodec.FrameReader()
        while True:
            msg = reader.next_message()
            if msg is not None:
                return msg.pairs
            reader.feed(s.recv(4096))

    def test_the_protocol_answer_names_the_settings(self):
        self.assertEqual(self.protocol_answer(),
                         [(b"server2", b"21"), (b"xfiles", b"6"), (b"nocase", b""),
                          (b"unicode", b""), (b"func", b"protocol")])

    def test_an_older_server_sends_its_level_as_server_alone(self):
        self.server.stop()
        self.server.close()
        self.server = ModelServerProcess(self.fixture.replace("level 21\n", "level 21\nlevelname server\n"),
                                         workspaces=self.root)
        self.assertEqual(self.protocol_answer(),
                         [(b"server", b"21"), (b"xfiles", b"6"), (b"nocase", b""),
                          (b"unicode", b""), (b"func", b"protocol")])
        c = self.connect(unicode=True)
        c.run("info")
        self.assertEqual(c.level, 21, "the client reads the level from server=")
        self.assertEqual(self.stop().level_name, "server", "the saved state keeps it")


class StateAndConcurrency(ModelTest):
    def test_the_saved_state_starts_the_next_server_where_this_one_ended(self):
        c = self.connect()
        c.run("sync")
        c.run("edit", "//depot/main/a.txt")
        c.input = "Change: new\nDescription:\n\tKept.\nFiles:\n\t//depot/main/a.txt\n"
        c.run("change", "-i")
        before = [c.run(*cmd).records for cmd in (("changes",), ("opened", "-a"), ("have",), ("fstat", "//..."))]
        text = self.server.stop()
        self.stopped = True
        self.server.close()
        self.server = ModelServerProcess(text, workspaces=self.root)
        self.stopped = False
        c = self.connect()
        after = [c.run(*cmd).records for cmd in (("changes",), ("opened", "-a"), ("have",), ("fstat", "//..."))]
        self.assertEqual(after, before)

    def test_concurrent_clients_keep_the_state_consistent(self):
        workers, rounds = 6, 5
        errors = []

        def work(n):
            try:
                user = "user%d" % n
                client = "ws%d" % n
                c = self.server.connect(user=user, client=client)
                c.input = ("Client: %s\nOwner: %s\nRoot: %s\nView:\n\t//depot/... //%s/...\n"
                           % (client, user, self.path(client), client))
                assert c.run("client", "-i").errors == []
                for r in range(rounds):
                    name = self.path(client, "w%d" % n, "f%d.txt" % r)
                    self.write(name, "worker %d round %d\n" % (n, r))
                    res = c.run("add", name)
                    assert res.errors == [], res.errors
                    res = c.run("submit", "-d", "worker %d round %d" % (n, r))
                    assert res.errors == [], res.errors
                    c.run("edit", "//depot/main/a.txt")
                    c.run("revert", "//depot/main/a.txt")
            except Exception as exc:  # noqa: BLE001 - reported by the test below
                errors.append(exc)

        threads = [threading.Thread(target=work, args=(n,)) for n in range(workers)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
        self.assertEqual(errors, [])
        c = self.connect()
        numbers = [int(r["change"]) for r in c.run("changes", "-s", "submitted").records]
        self.assertEqual(len(numbers), 3 + workers * rounds)
        self.assertEqual(len(set(numbers)), len(numbers), "every submit got its own number")
        self.assertEqual(c.run("counter", "change").records[0]["value"], str(max(numbers + [4])))
        files = c.run("files", "//depot/w...").records
        self.assertEqual(len(files), workers * rounds)
        for rec in files:
            self.assertEqual(c.run("describe", "-s", rec["change"]).records[0]["depotFile0"], rec["depotFile"])
        self.assertEqual(fields(c.run("opened", "-a"), "client"), [("bob-ws",)], "every edit was reverted")
        model = self.stop()
        self.assertEqual(len(model.changes), 4 + workers * rounds)


class LeavingClient(ModelTest):
    """A client that goes away in the middle of a command, as a browser
    does when it leaves a page, ends its connection; the server keeps
    serving and reports no failure."""

    fixture = FIXTURE.replace("level 33\n", "level 33\nsecurity password\n", 1).replace(
        'name="Alice A"', 'name="Alice A" password=secret', 1)

    def test_client_gone_at_the_login_challenge(self):
        class Gone(Exception):
            pass

        leaving = self.connect(password="secret")

        def leave(m, res):
            leaving.sock.close()
            raise Gone()

        leaving.on_client_Crypto = leave
        with self.assertRaises(Gone):
            leaving.run("depots")
        self.server.clients.remove(leaving)
        staying = self.connect(password="secret")
        res = staying.run("depots")
        self.assertEqual(res.errors, [])
        self.assertTrue(res.records or res.infos)
        self.stop()


if __name__ == "__main__":
    unittest.main()
