"""The model mode's commands that change the depot (sync, edit, submit,
revert, reopen, change forms, integrate and resolve, labelsync, spec
input, diff), end to end on the fixture of test_model.py."""

import os
import stat
import unittest

from test_model import ModelTest, fields


class Operations(ModelTest):
    def sync_alice(self):
        c = self.connect()
        res = c.run("sync")
        self.assertEqual(res.errors, [])
        return c

    def test_sync_writes_the_workspace_and_the_have_list(self):
        self.assertEqual(self.read(self.path("alice", "main", "a.txt")), "one\n2\nthree\nfour\n",
                         "the server wrote the fixture's have list into the workspace")
        c = self.connect()
        res = c.run("sync", "-n")
        self.assertEqual(res.lines, ["//depot/rel/a.txt#1 - added as " + self.path("alice", "rel", "a.txt")])
        self.assertFalse(os.path.exists(self.path("alice", "rel")), "-n writes nothing")
        res = c.run("sync")
        self.assertEqual(sorted(os.listdir(self.path("alice"))), ["main", "rel"])
        self.assertEqual(self.read(self.path("alice", "main", "a.txt")), "one\n2\nthree\nfour\n")
        self.assertFalse(os.stat(self.path("alice", "rel", "a.txt")).st_mode & stat.S_IWUSR,
                         "synced files are read-only")
        self.assertFalse(os.path.exists(self.path("alice", "main", "logo.png")), "deleted at head")
        self.assertEqual(fields(c.run("have"), "depotFile", "haveRev"),
                         [("//depot/main/a.txt", "2"), ("//depot/rel/a.txt", "1")])
        self.assertEqual(c.run("sync").warnings, ["//alice-ws/... - file(s) up-to-date."])
        res = c.run("sync", "//depot/rel/...#none")
        self.assertEqual(res.lines, ["//depot/rel/a.txt#0 - deleted as " + self.path("alice", "rel", "a.txt")])
        self.assertFalse(os.path.exists(self.path("alice", "rel", "a.txt")))
        self.assertEqual(fields(c.run("have"), "depotFile"), [("//depot/main/a.txt",)])

    def test_sync_of_a_range_takes_the_files_with_revisions_inside_it(self):
        c = self.connect()
        res = c.run("sync", "//depot/...@1,1")
        self.assertEqual(res.errors, [])
        self.assertEqual(res.lines, [
            "//depot/main/a.txt#1 - updating " + self.path("alice", "main", "a.txt"),
            "//depot/main/logo.png#1 - added as " + self.path("alice", "main", "logo.png"),
        ])
        self.assertEqual(self.read(self.path("alice", "main", "a.txt")), "one\ntwo\nthree\n")
        self.assertEqual(fields(c.run("have"), "depotFile", "haveRev"),
                         [("//depot/main/a.txt", "1"), ("//depot/main/logo.png", "1")])
        res = c.run("sync", "//depot/rel/...@1,1")
        self.assertEqual(res.warnings, ["//depot/rel/...@1,1 - no file(s) at that revision."])
        self.assertFalse(os.path.exists(self.path("alice", "rel")))
        res = c.run("sync", "//depot/main/a.txt@2,3")
        self.assertEqual(res.lines, ["//depot/main/a.txt#2 - updating " + self.path("alice", "main", "a.txt")])

    def test_sync_does_not_clobber_a_writable_file(self):
        c = self.sync_alice()
        c.run("sync", "//depot/main/a.txt#1")
        self.write(self.path("alice", "main", "a.txt"), "local change\n")
        res = c.run("sync", "//depot/main/a.txt")
        self.assertIn("Can't clobber writable file " + self.path("alice", "main", "a.txt"), res.errors)
        self.assertEqual(self.read(self.path("alice", "main", "a.txt")), "local change\n")
        self.assertEqual(fields(c.run("have", "//depot/main/a.txt"), "haveRev"), [("1",)],
                         "the have list follows only what arrived")

    def test_removals_do_not_clobber_a_writable_file(self):
        # A file the workspace has and has not opened, changed and made
        # writable: neither a sync to #none nor an open for delete takes
        # it away; the read-only file beside it goes.
        c = self.sync_alice()
        local = self.path("alice", "main", "a.txt")
        kept = "local change\n"
        self.write(local, kept)
        res = c.run("sync", "//depot/main/a.txt#none")
        self.assertIn("Can't clobber writable file " + local, res.errors)
        self.assertIn(local + " - the workspace file was kept, not removed.", res.errors)
        self.assertEqual(self.read(local), kept)
        self.assertEqual(fields(c.run("have", "//depot/main/a.txt"), "haveRev"), [("2",)],
                         "the have list keeps the file that stayed")
        res = c.run("delete", "//depot/main/a.txt")
        self.assertIn("Can't clobber writable file " + local, res.errors)
        self.assertEqual(self.read(local), kept)
        res = c.run("sync", "//depot/rel/a.txt#none")
        self.assertEqual(res.errors, [])
        self.assertFalse(os.path.exists(self.path("alice", "rel", "a.txt")))

    def test_edit_then_submit_makes_a_change_every_command_shows(self):
        c = self.sync_alice()
        res = c.run("edit", "//depot/main/a.txt")
        self.assertEqual(res.lines, ["//depot/main/a.txt#2 - opened for edit",
                                     "//depot/main/a.txt - also opened by bob@bob-ws"])
        a = self.path("alice", "main", "a.txt")
        self.assertTrue(os.stat(a).st_mode & stat.S_IWUSR, "edit makes the file writable")
        self.write(a, "one\n2\nthree\nfour\nfive\n")
        self.write(self.path("alice", "main", "new.txt"), "new\n")
        self.assertEqual(c.run("add", self.path("alice", "main", "new.txt")).lines,
                         ["//depot/main/new.txt#1 - opened for add"])
        res = c.run("submit", "-d", "Alice adds five.")
        self.assertEqual(res.errors, [])
        self.assertEqual(res.lines[-1], "Change 5 submitted.")
        self.assertFalse(os.stat(a).st_mode & stat.S_IWUSR, "submitted files are read-only again")
        rec = c.run("describe", "-s", "5").records[0]
        self.assertEqual([(rec["depotFile%d" % i], rec["action%d" % i], rec["rev%d" % i]) for i in range(2)],
                         [("//depot/main/a.txt", "edit", "3"), ("//depot/main/new.txt", "add", "1")])
        self.assertEqual(rec["desc"], "Alice adds five.\n")
        self.assertEqual(c.run("changes", "-m", "1", "-s", "submitted").records[0]["change"], "5")
        log = c.run("filelog", "//depot/main/a.txt").records[0]
        self.assertEqual((log["rev0"], log["change0"], log["user0"]), ("3", "5", "alice"))
        st = c.run("fstat", "-Ol", "//depot/main/a.txt").records[0]
        self.assertEqual((st["headRev"], st["haveRev"], st["headChange"], st["fileSize"]), ("3", "3", "5", "22"))
        self.assertNotIn("action", st)
        self.assertEqual(c.run("print", "-q", "//depot/main/a.txt").text, b"one\n2\nthree\nfour\nfive\n")
        self.assertEqual(c.run("opened").warnings, ["File(s) not opened on this client."])

    def test_a_name_holding_a_wildcard_is_added_only_forced_and_never_with_an_ellipsis(self):
        c = self.connect()

        def local(name):
            return self.path("alice", "main", name)

        ellipsis = "%s - can't add filenames containing the ellipsis wildcard (...)."
        wildcard = ("%s - can't add filenames with wildcards [@#%%*] in them.  "
                    "Use -f option to force add.")
        self.assertEqual(c.run("add", local("new.txt")).errors, [])
        # (flags, name, the error, or the depot file opened for add)
        cases = [
            ((), "...txt", ellipsis, None),
            (("-f",), "...txt", ellipsis, None),
            (("-f",), "x/...", ellipsis, None),
            ((), "a*b", wildcard, None),
            ((), "a%%1b", wildcard, None),
            ((), "a@b", wildcard, None),
            ((), "a#b", wildcard, None),
            (("-f",), "a*b", None, "//depot/main/a%2Ab"),
            (("-f",), "c%%1d", None, "//depot/main/c%25%251d"),
            ((), "e%40f", None, "//depot/main/e%40f"),
        ]
        for flags, name, error, opened in cases:
            with self.subTest(flags=flags, name=name):
                res = c.run("add", *flags, local(name))
                if error:
                    self.assertEqual(res.errors, [error % local(name)])
                    self.assertEqual(res.lines, [])
                else:
                    self.assertEqual((res.errors, res.lines), ([], [opened + "#1 - opened for add"]))
        added = ["//depot/main/a%2Ab", "//depot/main/c%25%251d", "//depot/main/e%40f",
                 "//depot/main/new.txt"]
        self.assertEqual(sorted(r["depotFile"] for r in c.run("opened").records), added)
        # A forced name is one file, not a pattern: reverting it leaves the others.
        self.assertEqual(c.run("revert", "//depot/main/a%2Ab").lines,
                         ["//depot/main/a%2Ab#none - was add, abandoned"])
        self.assertEqual(sorted(r["depotFile"] for r in c.run("opened").records), added[1:])

    def test_a_pending_change_is_renumbered_when_submitted_after_others(self):
        c = self.sync_alice()
        c.run("edit", "//depot/rel/a.txt")
        c.input = "Change: new\nDescription:\n\tFirst pending.\nFiles:\n\t//depot/rel/a.txt\n"
        self.assertEqual(c.run("change", "-i").lines, ["Change 5 created with 1 open file(s)."])
        c.input = "Change: new\nDescription:\n\tAn empty one.\n"
        self.assertEqual(c.run("change", "-i").lines, ["Change 6 created."])
        res = c.run("submit", "-c", "5")
        self.assertEqual(res.lines[-1], "Change 5 renamed change 7 and submitted.")
        self.assertEqual(c.run("describe", "-s", "5").errors, ["Change 5 unknown."])
        self.assertEqual(c.run("describe", "-s", "7").records[0]["depotFile0"], "//depot/rel/a.txt")

    def test_submit_refuses_what_is_not_ready(self):
        alice = self.sync_alice()
        alice.run("edit", "//depot/rel/a.txt")
        alice.run("lock", "//depot/rel/a.txt")
        self.assertEqual(alice.run("lock", "//depot/rel/a.txt").warnings, ["//depot/rel/a.txt - already locked"])
        bob2 = self.connect("bob", "bob-ws")
        self.assertEqual(bob2.run("submit", "-c", "3").errors, ["Change 3 is already committed."])
        self.assertEqual(bob2.run("submit", "-d", "nothing").errors,
                         ["No files to submit from the default changelist."])
        self.assertEqual(self.connect().run("submit", "-c", "4").errors, ["Change 4 belongs to user bob."])

    def test_a_locked_file_cannot_be_submitted_by_another_client(self):
        alice = self.sync_alice()
        self.assertEqual(alice.run("edit", "//depot/main/a.txt").errors, [])
        self.assertEqual(alice.run("lock", "//depot/main/a.txt").lines, ["//depot/main/a.txt - locking"])
        st = self.connect("bob", "bob-ws").run("fstat", "//depot/main/a.txt").records[0]
        self.assertEqual((st["otherLock"], st["otherLock0"]), ("", "alice@alice-ws"))
        self.assertEqual(self.connect().run("fstat", "//depot/main/a.txt").records[0]["ourLock"], "")
        bob = self.connect("bob", "bob-ws")
        os.makedirs(self.path("bob"), exist_ok=True)
        self.write(self.path("bob", "a.txt"), "bob's\n")
        res = bob.run("submit", "-c", "4")
        self.assertIn("//depot/main/a.txt - locked by alice@alice-ws", res.errors[0])
        self.assertEqual(alice.run("unlock", "//depot/main/a.txt").lines, ["//depot/main/a.txt - unlocking"])

    def test_revert_undoes_opens(self):
        c = self.sync_alice()
        a = self.path("alice", "main", "a.txt")
        c.run("edit", a)
        self.write(a, "scribbled\n")
        self.write(self.path("alice", "main", "b.txt"), "b\n")
        c.run("add", self.path("alice", "main", "b.txt"))
        c.run("delete", "//depot/rel/a.txt")
        self.assertFalse(os.path.exists(self.path("alice", "rel", "a.txt")), "delete removes the file")
        res = c.run("revert", "-n", "//...")
        self.assertEqual(len(c.run("opened").records), 3, "-n reverts nothing")
        res = c.run("revert", "-a")
        self.assertEqual(res.lines, [], "-a leaves changed files open")
        res = c.run("revert", "//...")
        self.assertEqual(res.lines, ["//depot/main/a.txt#2 - was edit, reverted",
                                     "//depot/main/b.txt#none - was add, abandoned",
                                     "//depot/rel/a.txt#1 - was delete, reverted"])
        self.assertEqual(self.read(a), "one\n2\nthree\nfour\n")
        self.assertEqual(self.read(self.path("alice", "rel", "a.txt")), "one\ntwo\nthree\n")
        self.assertTrue(os.path.exists(self.path("alice", "main", "b.txt")), "an abandoned add stays on disk")
        self.assertEqual(c.run("opened").warnings, ["File(s) not opened on this client."])
        c.run("edit", a)
        self.assertEqual(c.run("revert", "-a").lines, ["//depot/main/a.txt#2 - was edit, reverted"])

    def test_reopen_moves_files_between_changes_and_types(self):
        c = self.sync_alice()
        c.run("edit", "//depot/main/a.txt")
        c.input = "Change: new\nDescription:\n\tTarget.\n"
        c.run("change", "-i")
        res = c.run("reopen", "-c", "5", "-t", "+x", "//depot/main/a.txt")
        self.assertEqual(res.lines, ["//depot/main/a.txt#2 - reopened; change 5",
                                     "//depot/main/a.txt#2 - reopened; type text+x"])
        self.assertEqual(fields(c.run("opened"), "change", "type"), [("5", "text+x")])
        self.assertEqual(c.run("reopen", "-t", "bogus", "//depot/main/a.txt").errors, ["Invalid file type 'bogus'."])
        self.assertEqual(c.run("reopen", "-c", "3", "//depot/main/a.txt").errors, ["Change 3 is already committed."])

    def test_change_forms_move_files_and_refuse_bad_deletes(self):
        c = self.sync_alice()
        c.run("edit", "//depot/main/a.txt")
        c.input = "Change: new\nClient: alice-ws\nDescription:\n\tWith a job.\nJobs:\n\tjob000001\n" \
                  "Files:\n\t//depot/main/a.txt\n"
        self.assertEqual(c.run("change", "-i").lines, ["Change 5 created with 1 open file(s)."])
        self.assertEqual(fields(c.run("fixes", "-c", "5"), "Job", "Status"), [("job000001", "closed")])
        self.assertEqual(c.run("change", "-d", "5").errors,
                         ["Change 5 has 1 open file(s) associated with it and can't be deleted."])
        c.input = "Change: 5\nDescription:\n\tNo files now.\nFiles:\n"
        self.assertEqual(c.run("change", "-i").lines, ["Change 5 updated."])
        self.assertEqual(fields(c.run("opened"), "change"), [("default",)])
        c.input = "Change: new\nDescription:\n\t<enter description here>\n"
        self.assertEqual(c.run("change", "-i").errors, ["Change description missing.  You must enter one."])
        c.input = "Change: new\nDescription: x\nColour: red\n"
        self.assertEqual(c.run("change", "-i").errors,
                         ["Unknown field name 'Colour'.\nError detected at line 3."])
        self.assertEqual(c.specdef.decode().split(";")[0], "Change")

    def test_submit_closes_the_jobs_it_fixes(self):
        c = self.sync_alice()
        c.run("edit", "//depot/main/a.txt")
        c.input = "Change: new\nDescription:\n\tFix it.\nJobs:\n\tjob000001\nFiles:\n\t//depot/main/a.txt\n"
        c.run("change", "-i")
        self.assertEqual(fields(c.run("jobs", "-e", "job=job000001"), "Status"), [("open",)])
        self.assertEqual(c.run("submit", "-c", "5").errors, [])
        self.assertEqual(fields(c.run("jobs", "-e", "job=job000001"), "Status"), [("closed",)])
        self.assertEqual(c.run("fix", "-c", "5", "job000009").errors, ["Job 'job000009' doesn't exist."])
        self.assertEqual(c.run("fix", "-c", "5", "-s", "suspended", "job000001").lines,
                         ["job000001 fixed by change 5."])
        self.assertEqual(fields(c.run("jobs", "-e", "job=job000001"), "Status"), [("suspended",)])
        self.assertEqual(c.run("fix", "-d", "-c", "5", "job000001").lines, ["Deleted fix job000001 by change 5."])

    def test_sync_of_an_opened_file_asks_for_a_resolve_that_merges(self):
        bob = self.connect("bob", "bob-ws")
        self.write(self.path("bob", "a.txt"), "one\n2\nthree\nfour\nbob\n")
        alice = self.sync_alice()
        alice.run("edit", "//depot/main/a.txt")
        self.write(self.path("alice", "main", "a.txt"), "zero\none\n2\nthree\nfour\n")
        self.assertEqual(alice.run("submit", "-d", "Top line.").errors, [])
        self.assertEqual(bob.run("submit", "-c", "4").errors[0],
                         "//depot/main/a.txt - must sync/resolve #3 before submitting\n"
                         "Submit aborted -- fix problems then use 'q9 submit -c 4'.")
        self.assertEqual(bob.run("sync").lines,
                         ["//depot/main/a.txt#3 - is opened for edit; resolve before submitting"])
        self.assertEqual(bob.run("submit", "-c", "4").errors[0],
                         "//depot/main/a.txt - must resolve before submitting\n"
                         "Submit aborted -- fix problems then use 'q9 submit -c 4'.")
        self.assertEqual(bob.run("resolve", "-n").lines,
                         [self.path("bob", "a.txt") + " - merging //depot/main/a.txt#3,#3"])
        bob.merge_choice = "merged"
        res = bob.run("resolve", "-am")
        self.assertEqual(res.lines[-1], self.path("bob", "a.txt") + " - merge from //depot/main/a.txt")
        self.assertEqual(bob.merges[0], [(15, b""), (10, b"zero\n"), (15, b"one\n2\nthree\nfour\n"), (12, b"bob\n")])
        self.assertEqual(self.read(self.path("bob", "a.txt")), "zero\none\n2\nthree\nfour\nbob\n")
        self.assertEqual(bob.run("submit", "-c", "4").lines[-1], "Change 4 renamed change 6 and submitted.")
        self.assertEqual(bob.run("print", "-q", "//depot/main/a.txt").text, b"zero\none\n2\nthree\nfour\nbob\n")
        log = bob.run("filelog", "//depot/main/a.txt").records[0]
        self.assertNotIn("how0,0", log, "a resolve against the file itself leaves no integration record")

    def test_integrate_and_resolve_through_a_branch(self):
        c = self.sync_alice()
        res = c.run("integrate", "-b", "main-rel")
        self.assertEqual(res.lines, ["//depot/rel/a.txt#1 - integrate from //depot/main/a.txt#2"])
        self.assertEqual(c.run("integrate", "-b", "main-rel").warnings,
                         ["main-rel - all revision(s) already integrated."])
        st = c.run("fstat", "//depot/rel/a.txt").records[0]
        self.assertEqual((st["action"], st["unresolved"]), ("integrate", ""))
        c.merge_choice = "theirs"
        res = c.run("resolve", "-at")
        self.assertEqual(res.lines[-1], self.path("alice", "rel", "a.txt") + " - copy from //depot/main/a.txt")
        self.assertEqual(self.read(self.path("alice", "rel", "a.txt")), "one\n2\nthree\nfour\n")
        self.assertEqual(c.run("submit", "-d", "Integrate.").errors, [])
        log = c.run("filelog", "//depot/rel/a.txt").records[0]
        self.assertEqual((log["action0"], log["how0,0"], log["file0,0"], log["erev0,0"]),
                         ("integrate", "copy from", "//depot/main/a.txt", "#2"))
        src = c.run("filelog", "//depot/main/a.txt").records[0]
        self.assertEqual((src["how0,0"], src["file0,0"]), ("copy into", "//depot/rel/a.txt"))

    def test_integrate_through_a_branch_limited_to_a_source(self):
        c = self.sync_alice()
        # Only the source named: the file that is not there yet stays out.
        self.assertEqual(c.run("integrate", "-b", "main-rel", "-s", "//depot/main/logo.png",
                               "//...").lines, [])
        self.assertEqual(c.run("opened").records, [])
        res = c.run("integrate", "-i", "-Dt", "-h", "-b", "main-rel", "-s", "//depot/main/a.txt",
                    "//...")
        self.assertEqual(res.lines, ["//depot/rel/a.txt#1 - integrate from //depot/main/a.txt#2"])

    def test_integrate_branches_new_files(self):
        c = self.sync_alice()
        res = c.run("integrate", "//depot/main/a.txt", "//depot/new/a.txt")
        self.assertEqual(res.lines, ["//depot/new/a.txt#1 - branch/sync from //depot/main/a.txt#1,#2"])
        self.assertEqual(self.read(self.path("alice", "new", "a.txt")), "one\n2\nthree\nfour\n")
        self.assertEqual(c.run("resolve").warnings, ["//alice-ws/... - no file(s) to resolve."])
        self.assertEqual(c.run("submit", "-d", "Branch.").errors, [])
        rec = c.run("filelog", "//depot/new/a.txt").records[0]
        self.assertEqual((rec["action0"], rec["how0,0"], rec["srev0,0"], rec["erev0,0"]),
                         ("branch", "branch from", "#none", "#2"))

    def test_labelsync(self):
        c = self.sync_alice()
        res = c.run("labelsync", "-l", "rel1")
        self.assertEqual(res.lines, ["//depot/main/a.txt#2 - updated", "//depot/rel/a.txt#1 - added"])
        self.assertEqual(fields(c.run("files", "@rel1"), "depotFile", "rev"),
                         [("//depot/main/a.txt", "2"), ("//depot/rel/a.txt", "1")])
        self.assertEqual(c.run("labelsync", "-d", "-l", "rel1", "//depot/rel/...").lines,
                         ["//depot/rel/a.txt#1 - deleted"])
        self.assertEqual(c.run("labelsync", "-a", "-l", "rel1", "//depot/main/a.txt#1").lines,
                         ["//depot/main/a.txt#1 - updated"])
        self.assertIn("the empty string is not allowed", c.run("labelsync", "-l", "rel1", "").errors[0])
        self.assertEqual(c.run("labelsync", "-l", "nolabel").errors, ["Label 'nolabel' doesn't exist."])

    def test_spec_input_creates_and_refuses(self):
        c = self.connect()
        c.input = ("Client: new-ws\nOwner: alice\nRoot: /tmp/new\nOptions: allwrite clobber\n"
                   "View:\n\t//depot/main/... //new-ws/...\n")
        self.assertEqual(c.run("client", "-i").lines, ["Client new-ws saved."])
        self.assertEqual(c.run("client", "-i").lines, ["Client new-ws not changed."])
        rec = c.run("client", "-o", "new-ws").records[0]
        self.assertEqual((rec["Options"], rec["View0"]),
                         ("allwrite clobber nocompress unlocked nomodtime normdir",
                          "//depot/main/... //new-ws/..."),
                         "the options the form left out take their defaults")
        cases = [
            ("Client: x-ws\nRoot: /r\nView:\n\t//nodepot/... //x-ws/...\n",
             "Mapping '//nodepot/...' is not under '//nodepot/...'."),
            ("Client: x-ws\nRoot: /r\nView:\n\t//depot/... //other/...\n",
             "//other/... - must refer to client 'x-ws'."),
            ("Client: 123\nRoot: /r\n", "Purely numeric name '123' not allowed."),
            ("Client: x-ws\n", "Missing required field 'Root'."),
            ("Client: x-ws\nRoot: /r\nLineEnd: sideways\n",
             "Value for field 'LineEnd' must be one of local/unix/mac/win/share.\nError detected at line 3."),
        ]
        for form, error in cases:
            with self.subTest(form=form):
                c.input = form
                self.assertEqual(c.run("client", "-i").errors, [error])
        self.assertEqual(c.run("client", "-d", "bob-ws").errors,
                         ["Client bob-ws has files opened.  To delete the client, revert any opened files first."])
        c.input = "Label: newlabel\nOwner: alice\nOptions: locked\nView:\n\t//depot/main/...\n"
        self.assertEqual(c.run("label", "-i").lines, ["Label newlabel saved."])
        bob = self.connect("bob", "bob-ws")
        self.assertEqual(bob.run("label", "-d", "newlabel").errors,
                         ["Locked label 'newlabel' owned by 'alice'; use -f to force update."])
        c.input = "Job: new\nStatus: open\nUser: alice\nDescription:\n\tThird.\n"
        self.assertEqual(c.run("job", "-i").lines, ["Job job000003 saved."])
        rec = c.run("job", "-o", "job000003").records[0]
        self.assertEqual((rec["Status"], rec["Description"]), ("open", "Third.\n"))
        self.assertRegex(rec["Date"], r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d$", "the always field is filled in")
        self.assertEqual(c.run("job", "-d", "job000002").errors,
                         ["Job job000002 has 1 fixes associated with it and can't be deleted."])
        self.assertEqual(c.run("job", "-d", "job000003").lines, ["Job job000003 deleted."])

    def test_diff_sends_the_depot_revision_to_the_client(self):
        c = self.sync_alice()
        c.run("edit", "//depot/main/a.txt")
        self.write(self.path("alice", "main", "a.txt"), "changed\n")
        res = c.run("diff")
        self.assertEqual(res.lines, ["==== //depot/main/a.txt#2 - %s ====" % self.path("alice", "main", "a.txt")])
        self.assertEqual(c.diffs, [(self.path("alice", "main", "a.txt"), b"one\n2\nthree\nfour\n")])
        os.chmod(self.path("alice", "rel", "a.txt"), 0o644)
        os.unlink(self.path("alice", "rel", "a.txt"))
        cases = [
            ("-sa", [self.path("alice", "main", "a.txt")]),
            ("-sr", []),
            ("-sd", [self.path("alice", "rel", "a.txt")]),
            ("-se", []),
        ]
        for flag, want in cases:
            with self.subTest(flag=flag):
                self.assertEqual([t for _, t in c.run("diff", flag).infos], want)
        self.write(self.path("alice", "main", "a.txt"), "one\n2\nthree\nfour\n")
        self.assertEqual([t for _, t in c.run("diff", "-sr").infos], [self.path("alice", "main", "a.txt")])


if __name__ == "__main__":
    unittest.main()
