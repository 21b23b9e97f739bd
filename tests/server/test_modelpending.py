"""The pending-changelist commands of the model depot over a real socket:
the submit options by protocol level, each taken from the level that
introduced it and refused with the usage error below it; and "opened -c"
of a changelist of another client."""

import os
import shutil
import stat
import tempfile
import unittest

from modelclient import ModelServerProcess

FIXTURE = """\
level %d
depot depot
user alice
client ws owner=alice root=ws
    view //depot/... //ws/...
    have //depot/a.txt 1
    open //depot/a.txt delete change=2
change 1 submitted user=alice client=ws time=1000 desc="Add a."
    add //depot/a.txt content="a\\n"
change 2 pending user=alice client=ws time=2000 desc="Delete a."
"""


class SubmitOptionsByLevel(unittest.TestCase):
    def submit(self, level, *flags):
        """The result of submitting change 2 with flags on a server of level,
        and the change's status afterwards."""
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root, True)
        server = ModelServerProcess(FIXTURE % level, workspaces=root)
        try:
            c = server.connect(user="alice", client="ws")
            result = c.run("submit", *flags, "-c", "2")
            status = [r["status"] for r in c.run("changes").records if r["change"] == "2"]
        finally:
            server.stop()
            server.close()
        self.assertEqual(server.status, 0, server.stderr)
        return result, status

    def test_each_option_from_its_level(self):
        cases = [
            (12, ["-r"], False),
            (13, ["-r"], True),
            (20, ["-R"], False),
            (21, ["-R"], True),
            (21, ["-f", "revertunchanged"], False),
            (22, ["-f", "revertunchanged"], True),
            (22, ["-f", "leaveunchanged+reopen"], True),
            (12, [], True),
        ]
        for level, flags, taken in cases:
            with self.subTest(level=level, flags=flags):
                result, status = self.submit(level, *flags)
                if taken:
                    self.assertEqual(result.errors, [])
                    self.assertEqual(status, ["submitted"])
                else:
                    self.assertEqual(len(result.errors), 1)
                    self.assertIn("Usage: submit", result.errors[0])
                    self.assertEqual(status, ["pending"])


OPENED_FIXTURE = """\
level 33
depot depot
user alice
client ws owner=alice root=ws
    view //depot/... //ws/...
    open //depot/w.txt add change=1
    open //depot/d.txt add
client other owner=alice root=other
    view //depot/... //other/...
    open //depot/o.txt add change=2
change 1 pending user=alice client=ws time=1000 desc="Here."
change 2 pending user=alice client=other time=1000 desc="There."
"""


class OpenedOfAChangelist(unittest.TestCase):
    def test_a_changelist_lists_its_files_on_its_own_client(self):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root, True)
        server = ModelServerProcess(OPENED_FIXTURE, workspaces=root)
        try:
            c = server.connect(user="alice", client="ws")
            cases = [
                (["-c", "1"], [("//depot/w.txt", "ws")]),
                (["-c", "2"], [("//depot/o.txt", "other")]),
                (["-c", "default"], [("//depot/d.txt", "ws")]),
                (["-C", "ws", "-c", "2"], []),
                ([], [("//depot/d.txt", "ws"), ("//depot/w.txt", "ws")]),
            ]
            for args, files in cases:
                with self.subTest(args=args):
                    res = c.run("opened", *args)
                    self.assertEqual([(r["depotFile"], r["client"]) for r in res.records], files)
                    if not files:
                        self.assertEqual(res.warnings, ["File(s) not opened on this client."])
        finally:
            server.stop()
            server.close()
        self.assertEqual(server.status, 0, server.stderr)


REFUSED_FIXTURE = """\
level 33
depot depot
user alice
client ws owner=alice root=ws
    view //depot/... //ws/...
    have //depot/a.txt 1
    have //depot/b.txt 1
    open //depot/a.txt edit change=2 rev=1
    open //depot/b.txt edit change=2 rev=1
change 1 submitted user=alice client=ws time=1000 desc="Add a and b."
    add //depot/a.txt content="a\\n"
    add //depot/b.txt content="b\\n"
change 2 pending user=alice client=ws time=2000 desc="Edit both."
change 3 submitted user=alice client=ws time=3000 desc="Edit both elsewhere."
    edit //depot/a.txt content="a2\\n"
    edit //depot/b.txt content="b2\\n"
"""


class RefusedSubmit(unittest.TestCase):
    def test_each_refused_file_is_named_once(self):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root, True)
        server = ModelServerProcess(REFUSED_FIXTURE, workspaces=root)
        try:
            c = server.connect(user="alice", client="ws")
            res = c.run("submit", "-c", "2")
            status = [r["status"] for r in c.run("changes").records if r["change"] == "2"]
        finally:
            server.stop()
            server.close()
        self.assertEqual(server.status, 0, server.stderr)
        lines = "\n".join(res.errors).split("\n")
        self.assertEqual(lines, ["//depot/a.txt - must sync/resolve #2 before submitting",
                                 "//depot/b.txt - must sync/resolve #2 before submitting",
                                 "Submit aborted -- fix problems then use 'q9 submit -c 2'."])
        self.assertEqual(status, ["pending"])


REOPEN_FIXTURE = """\
level 33
depot depot
user alice
client ws owner=alice root=ws %s
    view //depot/... //ws/...
    have //depot/a.txt 1
    have //depot/b.txt 1
    open //depot/a.txt edit change=2 rev=1
    open //depot/b.txt edit change=2 rev=1
change 1 submitted user=alice client=ws time=1000 desc="Add a and b."
    add //depot/a.txt content="a\\n"
    add //depot/b.txt content="b\\n"
change 2 pending user=alice client=ws time=2000 desc="Edit a and b."
"""


class WhatASubmitLeavesInTheWorkspace(unittest.TestCase):
    """A submitted file is sent with the permission it takes once it is no
    longer opened, and with "reopen" when it stays opened: the client then
    keeps it writable."""

    def submit(self, client_options, flags, content):
        """Submits change 2 with a.txt holding content (b.txt is changed):
        what a.txt was sent with, whether it is writable and how it is
        opened afterwards."""
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root, True)
        server = ModelServerProcess(REOPEN_FIXTURE % client_options, workspaces=root)
        local = os.path.join(root, "ws", "a.txt")
        try:
            with open(local, "w") as f:
                f.write(content)
            with open(os.path.join(root, "ws", "b.txt"), "w") as f:
                f.write("b2\n")
            c = server.connect(user="alice", client="ws")
            res = c.run("submit", *flags, "-c", "2")
            self.assertEqual(res.errors, [])
            opened = [(r["depotFile"], r["action"], r["change"])
                      for r in c.run("opened", "//depot/a.txt").records]
        finally:
            server.stop()
            server.close()
        self.assertEqual(server.status, 0, server.stderr)
        sends = [v for v in res.sends if v["path"] == local]
        self.assertEqual(len(sends), 1)
        sent = {k: v for k, v in sends[0].items() if k in ("perms", "reopen", "revertUnchanged")}
        return sent, bool(os.stat(local).st_mode & stat.S_IWUSR), opened

    def test_reopened_files_stay_writable(self):
        edit = [("//depot/a.txt", "edit", "default")]
        cases = [
            ("", [], "a2\n", {"perms": "ro"}, False, []),
            ("", ["-r"], "a2\n", {"perms": "ro", "reopen": ""}, True, edit),
            ("submitoptions=submitunchanged+reopen", [], "a2\n", {"perms": "ro", "reopen": ""},
             True, edit),
            ("", ["-f", "leaveunchanged+reopen"], "a2\n", {"perms": "ro", "reopen": ""}, True, edit),
            ("", ["-f", "revertunchanged"], "a\n", {"perms": "ro", "revertUnchanged": ""}, False, []),
            ("", ["-f", "leaveunchanged"], "a\n", {"perms": "ro"}, True, edit),
            ("options=allwrite", [], "a2\n", {"perms": "rw"}, True, []),
        ]
        for options, flags, content, sent, writable, opened in cases:
            with self.subTest(options=options, flags=flags, content=content):
                self.assertEqual(self.submit(options, flags, content), (sent, writable, opened))


if __name__ == "__main__":
    unittest.main()
