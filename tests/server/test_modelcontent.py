"""The read-only commands of modelcontent.py ("integrated", "depot -o",
"help") and the aliases the command bar may use, over a real socket."""

import unittest

from test_model import ModelTest


class ContentCommands(ModelTest):
    def test_integrated_lists_the_sources_of_a_branch(self):
        c = self.connect()
        res = c.run("integrated", "//depot/rel/a.txt")
        self.assertEqual(
            [(r["toFile"], r["fromFile"], r["how"], r["endFromRev"], r["change"])
             for r in res.records],
            [("//depot/rel/a.txt", "//depot/main/a.txt", "branch from", "#1", "2")])
        # The source's own revisions were integrated nowhere.
        self.assertEqual(c.run("integrated", "//depot/main/a.txt").records, [])
        res = c.run("integrated", "-r", "//depot/main/a.txt")
        self.assertEqual([r["how"] for r in res.records], ["branch into"])

    def test_depot_form_and_its_refusals(self):
        c = self.connect()
        res = c.run("depot", "-o", "depot")
        self.assertEqual([(r["Depot"], r["Type"], r["Map"]) for r in res.records],
                         [("depot", "local", "depot/...")])
        self.assertTrue(c.run("depot", "depot").errors)
        self.assertTrue(c.run("depot", "-o", "nosuch").errors)

    def test_help_and_aliases(self):
        c = self.connect()
        res = c.run("help")
        self.assertIn("\tprint", [text for _, text in res.infos])
        res = c.run("help", "print", "nosuch")
        self.assertEqual([text for _, text in res.infos],
                         ["print -- a command of the model depot.", "No help for nosuch."])
        self.assertEqual([r["change"] for r in c.run("changelists", "-m", "1").records], ["4"])


if __name__ == "__main__":
    unittest.main()
