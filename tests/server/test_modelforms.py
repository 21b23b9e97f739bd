"""The model depot reads spec forms as a server does: every form it saves
is held to the definition it announces (field names, word counts, select
and option values, views on existing depots, revision syntax, required
fields), and who may save it is checked (a user's own spec, locked specs
for their owners, -f for super users only). A refused form changes
nothing."""

import os
import re
import unittest

from modelclient import ModelServerProcess
from test_model import FIXTURE, ModelTest

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO_DIR = os.path.join(HERE, "..", "data", "depots", "demo")


def demo_fixture():
    """The demo depot's fixture, its files named from wherever it is read."""
    with open(os.path.join(DEMO_DIR, "demo.txt"), encoding="utf-8") as f:
        text = f.read()
    return re.sub(r"=file:", "=file:" + os.path.abspath(DEMO_DIR) + "/", text)


def line_error(text, line):
    return "%s\nError detected at line %d." % (text, line)


def words_error(field, line):
    return line_error("Wrong number of words for field '%s'." % field, line)


LABEL = "Label: lab\nOwner: alice\n"
BRANCH = "Branch: br\nOwner: alice\n"
CLIENT = "Client: new-ws\nOwner: alice\nRoot: /tmp/new\n"
USER = "User: alice\nEmail: alice@example.com\nFullName: Alice A\n"
JOB = "Job: new\nStatus: open\nUser: alice\nDescription:\n\tA job.\n"

# (command, form, the server's error): each form is refused and saves nothing.
REFUSED = [
    ("label", LABEL + "Options: frobnicate\n",
     line_error("Value for field 'Options' must be one of unlocked/locked.", 3)),
    ("label", LABEL + "Options: locked frobnicate\n",
     line_error("Value for field 'Options' must be one of unlocked/locked.", 3)),
    ("label", LABEL + "View:\n\t//nodepot/...\n",
     "Mapping '//nodepot/...' is not under '//nodepot/...'."),
    ("label", LABEL + "View:\n\t//depot/main/...\n\t-//gone/x/...\n",
     "Mapping '//gone/x/...' is not under '//gone/...'."),
    ("label", LABEL + "View:\n\t//depot/... //lab/...\n", words_error("View", 4)),
    ("label", LABEL + "Revision: @@@garbage\n", "Invalid revision specifier '@@@garbage'."),
    ("label", LABEL + "Revision: 12\n", "Invalid revision specifier '12'."),
    ("label", LABEL + "Revision: @1,@2\n", "Invalid revision specifier '@1,@2'."),
    ("label", LABEL + "Revision: @nolabel\n", "Invalid revision specifier '@nolabel'."),
    ("label", LABEL + "Revision: @1 @2\n", words_error("Revision", 3)),
    ("label", LABEL + "Colour: red\n", line_error("Unknown field name 'Colour'.", 3)),
    ("label", "Owner: alice\n", "Missing required field 'Label'."),
    ("label", "Label: two words\n", words_error("Label", 1)),
    ("branch", BRANCH + "Options: frobnicate\n",
     line_error("Value for field 'Options' must be one of unlocked/locked.", 3)),
    ("branch", BRANCH + "View:\n\t//nodepot/... //depot/rel/...\n",
     "Mapping '//nodepot/...' is not under '//nodepot/...'."),
    ("branch", BRANCH + "View:\n\t//depot/main/... //nodepot/...\n",
     "Mapping '//nodepot/...' is not under '//nodepot/...'."),
    ("branch", BRANCH + "View:\n\t//depot/main/...\n", words_error("View", 4)),
    ("client", CLIENT + "Options: allwrite frobnicate\n",
     line_error("Value for field 'Options' must be one of noallwrite/allwrite noclobber/clobber "
                "nocompress/compress unlocked/locked nomodtime/modtime normdir/rmdir.", 4)),
    ("client", CLIENT + "View:\n\t//depot/...\n", words_error("View", 5)),
    ("client", CLIENT + "View:\n\t//depot/... //new-ws/... //new-ws/x/...\n", words_error("View", 5)),
    ("client", CLIENT + "Host: two hosts\n", words_error("Host", 4)),
    ("client", CLIENT + "SubmitOptions: whenever\n",
     line_error("Value for field 'SubmitOptions' must be one of submitunchanged/"
                "submitunchanged+reopen/revertunchanged/revertunchanged+reopen/leaveunchanged/"
                "leaveunchanged+reopen.", 4)),
    ("user", "User: alice\nEmail: alice@example.com\n", "Missing required field 'FullName'."),
    ("user", USER + "Email: a@b c@d\n", line_error("Too many entries for field 'Email'.", 4)),
    ("user", "User: alice\nEmail: a@b c@d\nFullName: A\n", words_error("Email", 2)),
    ("user", USER + "Reviews:\n\t//depot/a/... //depot/b/...\n", words_error("Reviews", 5)),
    ("job", "Job: new\nStatus: sleeping\nUser: alice\nDescription:\n\tx\n",
     line_error("Value for field 'Status' must be one of open/suspended/closed.", 2)),
    ("job", "Job: new\nStatus: open\nUser: alice bob\nDescription:\n\tx\n", words_error("User", 3)),
    ("job", "Job: new\nStatus: open\nUser: alice\n", "Missing required field 'Description'."),
    ("job", JOB + "Colour: red\n", line_error("Unknown field name 'Colour'.", 6)),
    ("jobspec", "Fields:\n\t101 Job word 32\n", words_error("Fields", 2)),
    ("change", "Change: new\nDescription:\n\tx\nJobStatus: sleeping\n",
     line_error("Value for field 'JobStatus' must be one of open/suspended/closed.", 4)),
    ("change", "Change: new\nDescription:\n\tx\nJobs:\n\tjob000001 job000002\n",
     words_error("Jobs", 5)),
    ("change", "Change: new\nStatus: new\n", "Missing required field 'Description'."),
]


class FormsAsTheServerReadsThem(ModelTest):
    def test_forms_that_do_not_fit_their_definition_are_refused(self):
        c = self.connect()
        for command, form, error in REFUSED:
            with self.subTest(command=command, form=form):
                c.input = form
                res = c.run(command, "-i")
                self.assertEqual(res.errors, [error])
                self.assertEqual(res.lines, [], "nothing is saved")
        model = self.stop()
        self.assertEqual(sorted(model.labels), ["rel1"])
        self.assertEqual(sorted(model.branches), ["main-rel"])
        self.assertEqual(sorted(model.clients), ["alice-ws", "bob-ws"])
        self.assertEqual(sorted(model.jobs), ["job000001", "job000002"])
        self.assertEqual(sorted(model.changes), [1, 2, 3, 4])
        alice = model.user("alice")
        self.assertEqual((alice.email, alice.fullname, alice.reviews),
                         ("alice@example.com", "Alice A", []))
        self.assertEqual([f.name for f in model.jobspec],
                         ["Job", "Status", "User", "Date", "Description"])

    def test_saved_values_take_the_form_the_server_keeps(self):
        c = self.connect()
        saves = [
            ("label", LABEL + "Options: LOCKED\nRevision: @2\nView:\n\t//depot/main/...\n"
                              '\t"-//depot/main/a b/..."\n'),
            ("branch", BRANCH + "Options:\nView:\n\t//depot/main/... //depot/rel/...\n"),
            ("client", CLIENT + "Options: locked rmdir\nView:\n\t//depot/main/... //new-ws/main/...\n"),
            ("job", JOB.replace("Status: open", "Status: CLOSED")),
            ("label", "Label: root\nOwner: alice\nView:\n\t//...\n"),
            ("client", "Client: root-ws\nOwner: alice\nRoot: /tmp/root\nView:\n\t//... //root-ws/...\n"),
        ]
        for command, form in saves:
            with self.subTest(command=command):
                c.input = form
                self.assertEqual(c.run(command, "-i").errors, [])
        for rev in ("@rel1", "#head", "@2024/01/02", "@now"):
            with self.subTest(revision=rev):
                c.input = "Label: rev\nRevision: %s\n" % rev
                self.assertEqual(c.run("label", "-i").errors, [])
        model = self.stop()
        lab = model.label("lab")
        self.assertEqual((lab.options, lab.revision, lab.view.texts()),
                         ("locked", "@2", ["//depot/main/...", '"-//depot/main/a b/..."']))
        self.assertEqual(model.branches["br"].options, "unlocked",
                         "an empty option line leaves the default")
        self.assertEqual(model.client("new-ws").options,
                         "noallwrite noclobber nocompress locked nomodtime rmdir",
                         "each option group holds the word given or its default")
        self.assertEqual(model.label("rev").revision, "@now")
        self.assertEqual(model.label("root").view.texts(), ["//..."],
                         "a view from the root names every depot")
        self.assertEqual(model.client("root-ws").view.texts(), ["//... //root-ws/..."])
        self.assertEqual(model.jobs["job000003"]["Status"], "closed",
                         "a select value takes the letter case of its alternative")


# Words holding blanks in every spec kind's lists: reviews, views,
# alternate roots and a jobspec preset.
BLANKS = FIXTURE.replace(
    'user alice email=alice@example.com name="Alice A"\n',
    'user alice email=alice@example.com name="Alice A"\n'
    '    review "//depot/main/sub dir/..."\n'
    '    review //depot/rel/...\n'
    '    review "//depot/main/#hash/..."\n', 1).replace(
    'Description="Fixed long ago."', 'Description="Fixed long ago." Notes="two words"', 1) + """\
client blank-ws owner=alice root="/tmp/blank ws" altroots="/tmp/alt one"
    view "//depot/main/sub dir/..." "//blank-ws/sub dir/..."
    view "-//depot/main/sub dir/x/..." "//blank-ws/sub dir/x/..."
label blank owner=alice revision=@2 desc="Two words.\\n"
    view "//depot/main/sub dir/..."
branch blank owner=alice
    view "//depot/main/sub dir/..." "//depot/rel/sub dir/..."
jobspec
    field 101 Job word 32 required
    field 102 Status select 10 required values=open/suspended/closed preset=open
    field 103 User word 32 required preset="\\$user"
    field 104 Date date 20 always preset="\\$now"
    field 105 Description text 0 required preset="\\$blank"
    field 106 Notes line 64 optional preset="to be decided"
"""


def _lines_but(tag, form):
    """The lines of a form text, without the line of the field tag."""
    return [line for line in form.split("\n") if not tag or not line.startswith(tag + ":")]


class FormsComeBackUnchanged(ModelTest):
    """What "-o" writes, "-i" takes back as it stands, also when words of
    its lists hold blanks."""

    fixture = BLANKS

    def test_each_kind_takes_back_its_own_form(self):
        # (user, client, command, name, the answer to the form read back,
        # a field that every save sets afresh)
        kinds = [
            ("alice", "alice-ws", "user", "alice", "User alice not changed.", None),
            ("alice", "alice-ws", "client", "blank-ws", "Client blank-ws not changed.", None),
            ("alice", "alice-ws", "label", "blank", "Label blank not changed.", None),
            ("alice", "alice-ws", "branch", "blank", "Branch blank not changed.", None),
            ("alice", "alice-ws", "job", "job000002", "Job job000002 saved.", "Date"),
            ("bob", "bob-ws", "change", "4", "Change 4 updated.", None),
            ("alice", "alice-ws", "jobspec", None, "Spec jobspec saved.", None),
        ]
        for user, client, command, name, answer, fresh in kinds:
            with self.subTest(command=command):
                c = self.connect(user=user, client=client, tagged=False)
                out = c.run(command, "-o", *([name] if name else []))
                self.assertEqual(out.errors, [])
                form = "".join(out.lines)
                c.input = form
                back = c.run(command, "-i")
                self.assertEqual((back.errors, back.lines), ([], [answer]), form)
                again = c.run(command, "-o", *([name] if name else []))
                self.assertEqual(_lines_but(fresh, "".join(again.lines)), _lines_but(fresh, form))
        tagged = self.connect().run("user", "-o", "alice").records[0]
        self.assertEqual([tagged["Reviews%d" % i] for i in range(3)],
                         ['"//depot/main/sub dir/..."', "//depot/rel/...",
                          '"//depot/main/#hash/..."'])
        model = self.stop()
        self.assertEqual(model.user("alice").reviews,
                         ["//depot/main/sub dir/...", "//depot/rel/...", "//depot/main/#hash/..."],
                         "a review path is kept without the quotes of its form")
        self.assertEqual([(f.name, f.preset) for f in model.jobspec][-1], ("Notes", "to be decided"))


DEMO_USER = "User: %s\nEmail: %s@example.com\nFullName: %s\n"


class WhoMaySave(unittest.TestCase):
    """The demo depot checks passwords and names bob its only super user."""

    def setUp(self):
        self.server = ModelServerProcess(demo_fixture())
        self.addCleanup(self.server.close)
        self.alice = self.server.connect(user="alice", client="alice-ws", password="alice")
        self.bob = self.server.connect(user="bob", client="bob-ws", password="bob")

    def save(self, who, command, form, *flags):
        who.input = form
        return who.run(command, "-i", *flags)

    def stop(self):
        import modelfixture

        text = self.server.stop()
        self.assertEqual(self.server.status, 0, self.server.stderr)
        return modelfixture.parse_fixture(text)

    def test_a_user_saves_only_their_own_user_spec(self):
        no = ["You don't have permission for this operation."]
        refused = [
            (self.alice, DEMO_USER % ("mallory", "mallory", "Mallory"), ()),
            (self.alice, DEMO_USER % ("mallory", "mallory", "Mallory"), ("-f",)),
            (self.alice, DEMO_USER % ("bob", "bob", "Robert"), ()),
            (self.alice, DEMO_USER % ("bob", "bob", "Robert"), ("-f",)),
            (self.bob, DEMO_USER % ("mallory", "mallory", "Mallory"), ()),
        ]
        for who, form, flags in refused:
            with self.subTest(who=who.user, form=form, flags=flags):
                self.assertEqual(self.save(who, "user", form, *flags).errors, no)
        for who, args in ((self.alice, ("-d", "bob")), (self.alice, ("-d", "-f", "bob"))):
            with self.subTest(who=who.user, args=args):
                self.assertEqual(who.run("user", *args).errors, no)
        self.assertEqual(self.save(self.alice, "user", DEMO_USER % ("alice", "alice", "Alice A.")).lines,
                         ["User alice saved."])
        self.assertEqual(self.save(self.bob, "user", DEMO_USER % ("mallory", "mallory", "Mallory"),
                                   "-f").lines, ["User mallory saved."], "bob is the super user")
        model = self.stop()
        self.assertEqual(sorted(model.users), ["alice", "bob", "carol", "mallory"])
        self.assertEqual((model.user("alice").fullname, model.user("bob").fullname),
                         ("Alice A.", "Bob Baker"))
        self.assertEqual(model.user("alice").reviews, [], "a saved form holds every field")

    def test_a_locked_spec_is_changed_only_by_its_owner(self):
        locked = "Locked %s '%s' owned by 'alice'; use -f to force update."
        self.assertEqual(self.save(self.alice, "branch", "Branch: mine\nOptions: locked\n"
                                   "View:\n\t//depot/main/... //depot/mine/...\n").errors, [])
        self.assertEqual(self.save(self.alice, "client", "Client: alice-ws\nOwner: alice\nRoot: /a\n"
                                   "Options: locked\nView:\n\t//depot/... //alice-ws/...\n").errors, [])
        carol = self.server.connect(user="carol", client="bob-ws")
        for who in (self.bob, carol):
            cases = [
                ("label", "Label: rel-1.0\nOwner: %s\nDescription:\n\tMine now.\n" % who.user,
                 locked % ("label", "rel-1.0")),
                ("branch", "Branch: mine\nOwner: %s\n" % who.user, locked % ("branch", "mine")),
                ("client", "Client: alice-ws\nOwner: %s\nRoot: /b\n" % who.user,
                 locked % ("client", "alice-ws")),
            ]
            for command, form, error in cases:
                with self.subTest(who=who.user, command=command):
                    self.assertEqual(self.save(who, command, form).errors, [error])
            with self.subTest(who=who.user, delete="label"):
                self.assertEqual(who.run("label", "-d", "rel-1.0").errors,
                                 [locked % ("label", "rel-1.0")])
        self.assertEqual(self.save(carol, "label", "Label: rel-1.0\nOwner: carol\n", "-f").errors,
                         ["You don't have permission for this operation."], "carol is no super user")
        self.assertEqual(self.save(self.alice, "label", "Label: nightly\nOwner: bob\n"
                                   "Description:\n\tAlice was here.\n").errors, [],
                         "an unlocked spec is anyone's to change")
        self.assertEqual(self.save(self.bob, "branch", "Branch: mine\nOwner: bob\nView:\n"
                                   "\t//depot/main/... //depot/mine/...\n", "-f").errors, [],
                         "the super user forces the change")
        model = self.stop()
        rel = model.label("rel-1.0")
        self.assertEqual((rel.owner, rel.desc, len(rel.files)),
                         ("alice", "The files of release 1.0.\n", 6))
        ws = model.client("alice-ws")
        self.assertEqual((ws.owner, ws.root), ("alice", "/a"))
        self.assertEqual(model.label("nightly").desc, "Alice was here.\n")
        self.assertEqual((model.branches["mine"].owner, model.branches["mine"].options),
                         ("bob", "unlocked"))

    def test_force_on_jobs_and_changes_is_for_the_super_user(self):
        no = ["You don't have permission for this operation."]
        job = ("Job: job000002\nStatus: open\nUser: alice\nDate: 2020/01/01 00:00:00\n"
               "Description:\n\tForced.\n")
        self.assertEqual(self.save(self.alice, "job", job, "-f").errors, no)
        self.assertEqual(self.alice.run("job", "-d", "-f", "job000003").errors, no)
        self.assertEqual(self.alice.run("change", "-d", "-f", "30").errors, no)
        self.assertEqual(self.save(self.alice, "change", "Change: 30\nDescription:\n\tMine.\n",
                                   "-f").errors, no)
        self.assertEqual(self.save(self.alice, "change", "Change: 30\nDescription:\n\tMine.\n").errors,
                         ["Change 30 belongs to user bob."])
        self.assertEqual(self.save(self.bob, "job", job, "-f").lines, ["Job job000002 saved."])
        model = self.stop()
        self.assertEqual(model.jobs["job000002"]["Date"], "2020/01/01 00:00:00",
                         "-f sets a read-only field")
        self.assertIn("job000003", model.jobs)
        self.assertEqual(model.change(30).desc, "Release 1.0.1 preparations.\n")


if __name__ == "__main__":
    unittest.main()
