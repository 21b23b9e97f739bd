"""What the spec pages of a branch, client, label and user ask of the model
depot: "-o" of an existing and of a new name, the comparison of a branch's
two sides with -q (nothing when they are the same), the files of a label
(and the note of an empty one), and labelsync adding, replacing and
removing files."""

import unittest

from test_model import ModelTest, fields

SAME = """\
branch same owner=alice
    view //depot/rel/... //depot/copy/...
label empty owner=alice
    view //depot/...
label old owner=alice update=1000 access=1000
    file //depot/main/a.txt 1
    file //depot/rel/a.txt 1
"""


class SpecPages(ModelTest):
    fixture = ModelTest.fixture + SAME.replace(
        "branch same", "change 5 submitted user=alice client=alice-ws time=5000 desc=\"Copy.\"\n"
        "    branch //depot/copy/a.txt from=//depot/rel/a.txt#1,#1 content=\"one\\ntwo\\nthree\\n\"\n"
        "branch same")

    def test_spec_output_of_existing_and_new_names(self):
        c = self.connect()
        cases = [
            ("branch", "main-rel", "Branch", True),
            ("branch", "newbranch", "Branch", False),
            ("label", "rel1", "Label", True),
            ("label", "newlabel", "Label", False),
            ("client", "bob-ws", "Client", True),
            ("client", "new-ws", "Client", False),
            ("user", "bob", "User", True),
            ("user", "carol", "User", False),
        ]
        for word, name, key, exists in cases:
            with self.subTest(word=word, name=name):
                rec = c.run(word, "-o", name).records[0]
                self.assertEqual(rec[key], name)
                # The pages tell an existing spec by its Update or Access.
                self.assertEqual("Update" in rec or "Access" in rec, exists)

    def test_branch_comparison_with_q(self):
        c = self.connect()
        res = c.run("diff2", "-q", "-b", "main-rel")
        self.assertEqual(fields(res, "status", "depotFile", "depotFile2"),
                         [("content", "//depot/main/a.txt", "//depot/rel/a.txt")])
        res = c.run("diff2", "-q", "-b", "same")
        self.assertEqual((res.records, res.messages, res.infos), ([], [], []),
                         "sides that are the same give nothing")
        untagged = self.connect(tagged=False)
        self.assertEqual([t for _, t in untagged.run("diff2", "-q", "-b", "main-rel").infos],
                         ["==== //depot/main/a.txt#2 (text) - //depot/rel/a.txt#1 (text) ==== content"])
        self.assertEqual(c.run("diff2", "-q", "-b", "nobranch").errors,
                         ["Branch 'nobranch' doesn't exist."])

    def test_files_of_a_label(self):
        c = self.connect()
        self.assertEqual(fields(c.run("files", "@rel1"), "depotFile", "rev", "action", "type"),
                         [("//depot/main/a.txt", "1", "add", "text")])
        self.assertEqual(c.run("files", "@empty").warnings, ["@empty - no file(s) at that revision."])

    def test_labelsync_adds_replaces_and_removes(self):
        c = self.connect()
        c.run("labelsync", "-a", "-l", "empty", "//depot/main/a.txt#2", "//depot/rel/a.txt#1")
        self.assertEqual(fields(c.run("files", "@empty"), "depotFile", "rev"),
                         [("//depot/main/a.txt", "2"), ("//depot/rel/a.txt", "1")])
        c.run("labelsync", "-l", "empty", "//depot/main/a.txt#1")
        self.assertEqual(fields(c.run("files", "@empty"), "depotFile", "rev"),
                         [("//depot/main/a.txt", "1"), ("//depot/rel/a.txt", "1")])
        c.run("labelsync", "-d", "-l", "empty", "//depot/rel/...")
        self.assertEqual(fields(c.run("files", "@empty"), "depotFile", "rev"),
                         [("//depot/main/a.txt", "1")])

    def test_a_preview_changes_nothing(self):
        c = self.connect()
        self.assertEqual(c.run("sync").errors, [])
        # (flags, files, what the preview tells)
        previews = [
            (["-n"], [], ["//depot/copy/a.txt#1 - added", "//depot/main/a.txt#2 - updated"]),
            (["-n", "-a"], ["//depot/main/a.txt"], ["//depot/main/a.txt#2 - updated"]),
            (["-n"], ["//depot/main/..."], ["//depot/main/a.txt#2 - updated"]),
            (["-n", "-d"], ["//depot/rel/..."], ["//depot/rel/a.txt#1 - deleted"]),
        ]
        for flags, files, lines in previews:
            with self.subTest(flags=flags, files=files):
                res = c.run("labelsync", *flags, "-l", "old", *files)
                self.assertEqual(sorted(res.lines), lines)
        self.assertEqual(fields(c.run("labels", "-e", "old"), "label", "Update"), [("old", "1000")])
        model = self.stop()
        lab = model.label("old")
        self.assertEqual(sorted(p for p, _ in lab.files.values()),
                         ["//depot/main/a.txt", "//depot/rel/a.txt"])
        self.assertEqual((lab.update, lab.access), (1000, 1000))

    def test_a_label_from_the_root_takes_files_of_every_depot(self):
        c = self.connect()
        c.input = "Label: everything\nOwner: alice\nView:\n\t//...\n"
        self.assertEqual(c.run("label", "-i").lines, ["Label everything saved."])
        self.assertEqual(c.run("sync").errors, [])
        res = c.run("labelsync", "-l", "everything")
        self.assertEqual(res.errors, [])
        self.assertEqual(fields(c.run("files", "@everything"), "depotFile", "rev"),
                         [("//depot/copy/a.txt", "1"), ("//depot/main/a.txt", "2"),
                          ("//depot/rel/a.txt", "1")])


if __name__ == "__main__":
    unittest.main()
