"""The parts of the model depot on their own: path patterns and views,
revision specifiers, spec forms, diffs, merges and annotation."""

import concurrent.futures
import os
import random
import shutil
import subprocess
import tempfile
import unittest

import modeldiff
import modelpaths
import modelspec
from modelpaths import PathError, Pattern, View


class Patterns(unittest.TestCase):
    def test_wildcards_match_what_they_should(self):
        cases = [
            ("//depot/...", "//depot/a/b/c.txt", ["a/b/c.txt"]),
            ("//depot/*", "//depot/a.txt", ["a.txt"]),
            ("//depot/*", "//depot/a/b.txt", None),
            ("//depot/.../*.c", "//depot/x/y/z.c", ["x/y", "z"]),
            ("//depot/%%1/x", "//depot/a/x", ["a"]),
            ("//depot/%%1/x", "//depot/a/b/x", None),
            ("//depot/a.txt", "//depot/a.txt", []),
            ("//depot/a.txt", "//depot/A.txt", None),
        ]
        for pattern, path, want in cases:
            with self.subTest(pattern=pattern, path=path):
                self.assertEqual(Pattern(pattern).match(path), want)

    def test_nocase_folds_letters(self):
        self.assertEqual(Pattern("//depot/a.txt", nocase=True).match("//DEPOT/A.TXT"), [])

    def test_substitution_pairs_wildcards_by_kind_and_number(self):
        cases = [
            ("//ws/...", ["..."], ["a/b"], "//ws/a/b"),
            ("//ws/%%2/%%1", ["%%1", "%%2"], ["x", "y"], "//ws/y/x"),
            ("//ws/*/.../end", ["...", "*"], ["deep/er", "top"], "//ws/top/deep/er/end"),
        ]
        for target, wilds, values, want in cases:
            with self.subTest(target=target):
                self.assertEqual(modelpaths.substitute(target, wilds, values), want)

    def test_bad_wildcard_runs_are_refused(self):
        for path in ("//depot/....", "//depot/...*", "//depot/*..."):
            with self.subTest(path=path), self.assertRaises(PathError):
                modelpaths.check_wildcards(path)

    def test_escapes_round_trip(self):
        name = "//depot/a@b#c%d*e.txt"
        self.assertEqual(modelpaths.escape_name(name), "//depot/a%40b%23c%25d%2Ae.txt")
        self.assertEqual(modelpaths.unescape_name(modelpaths.escape_name(name)), name)


class Views(unittest.TestCase):
    def view(self):
        return View([
            "//depot/main/... //ws/main/...",
            "-//depot/main/secret/... //ws/main/secret/...",
            "//depot/rel/%%1/* //ws/r%%1/*",
            '"//depot/with space/..." "//ws/with space/..."',
        ])

    def test_mapping_in_both_directions(self):
        v = self.view()
        cases = [
            ("//depot/main/a/b.c", "//ws/main/a/b.c"),
            ("//depot/main/secret/x", None),
            ("//depot/rel/1.0/a.txt", "//ws/r1.0/a.txt"),
            ("//depot/rel/1.0/sub/a.txt", None),
            ("//depot/with space/f", "//ws/with space/f"),
            ("//depot/other/f", None),
        ]
        for left, right in cases:
            with self.subTest(left=left):
                self.assertEqual(v.left_to_right(left), right)
                if right is not None:
                    self.assertEqual(v.right_to_left(right), left)

    def test_a_later_line_overrides_an_earlier_one(self):
        v = View(["-//depot/... //ws/...", "//depot/a/... //ws/a/..."])
        self.assertEqual(v.left_to_right("//depot/a/f"), "//ws/a/f")
        self.assertIsNone(v.left_to_right("//depot/b/f"))

    def test_bad_lines_are_refused(self):
        for line in ("//depot/...", "depot/... //ws/...", "//depot/... //ws/*", '"//depot/a //ws/a'):
            with self.subTest(line=line), self.assertRaises(PathError):
                View([line])

    def test_texts_quote_paths_with_blanks(self):
        self.assertEqual(self.view().texts()[3], '"//depot/with space/..." "//ws/with space/..."')


class Revisions(unittest.TestCase):
    def parse(self, arg):
        return modelpaths.parse_revision(arg, lambda n: n == "rel1", lambda n: n == "ws")

    def test_specifiers(self):
        cases = [
            ("//a", None, None),
            ("//a#3", None, ("#", "rev", 3)),
            ("//a#head", None, ("#", "head", None)),
            ("//a#0", None, ("#", "none", 0)),
            ("//a@12", None, ("@", "change", 12)),
            ("//a@rel1", None, ("@", "label", "rel1")),
            ("//a@ws", None, ("@", "client", "ws")),
            ("//a@2024/01/02", None, ("@", "date", 1704153600)),
            ("//a@2024/01/02:10:00:00", None, ("@", "date", 1704189600)),
            ("//a#2,#4", ("#", "rev", 2), ("#", "rev", 4)),
            ("//a@3,5", ("@", "change", 3), ("@", "change", 5)),
            ("//a@3,#head", ("@", "change", 3), ("#", "head", None)),
        ]
        for arg, low, high in cases:
            with self.subTest(arg=arg):
                path, lo, hi = self.parse(arg)
                self.assertEqual(path, "//a")
                self.assertEqual(None if lo is None else (lo.sigil, lo.kind, lo.value), low)
                self.assertEqual(None if hi is None else (hi.sigil, hi.kind, hi.value), high)

    def test_bad_specifiers(self):
        for arg in ("//a#x", "//a@nolabel", "//a@", "//a#1,", "//a@2024/13/01"):
            with self.subTest(arg=arg), self.assertRaises(PathError):
                self.parse(arg)


class Forms(unittest.TestCase):
    def spec(self):
        return modelspec.Spec([
            modelspec.Field("Name", 1, "word", "key"),
            modelspec.Field("Status", 2, "select", "required", values="open/closed"),
            modelspec.Field("Paths", 3, "llist"),
            modelspec.Field("Notes", 4, "text"),
        ], "# A form.\n")

    def test_definition_string(self):
        self.assertEqual(
            self.spec().encode(),
            "Name;code:1;rq;ro;;Status;code:2;type:select;opt:required;rq;val:open/closed;;"
            "Paths;code:3;type:llist;;Notes;code:4;type:text;;")

    def test_format_and_parse_round_trip(self):
        values = {"Name": "x", "Status": "open", "Paths": ["//a/...", "//b/..."],
                  "Notes": "hello\n\n  indented\nworld\n"}
        text = self.spec().format(values)
        self.assertEqual(text, "# A form.\n\nName:\tx\n\nStatus:\topen\n\nPaths:\n\t//a/...\n\t//b/...\n\n"
                               "Notes:\n\thello\n\t\n\t  indented\n\tworld\n")
        self.assertEqual(self.spec().parse(text), values)

    def test_parse_faults_name_their_line(self):
        cases = [
            ("Name: a\nName: b\nStatus: open\n", [("Field2Many", {"field": "Name"}), ("LineNo", {"line": "2"})]),
            ("Name: a\nStatus: gone\n", [("FieldBadVal", {"field": "Status", "text": "open/closed"}),
                                         ("LineNo", {"line": "2"})]),
            ("Name: a\nColour: red\n", [("FieldUnknown", {"field": "Colour"}), ("LineNo", {"line": "2"})]),
            ("Name: a\n", [("FieldMissing", {"field": "Status"})]),
            ("A B: x\n", [("Syntax", {"value": "A"}), ("LineNo", {"line": "1"})]),
            ('Name: "open\n', [("SpecNoEndQuote", {"value": '"open'}), ("LineNo", {"line": "2"})]),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                with self.assertRaises(modelspec.SpecError) as cm:
                    self.spec().parse(text)
                self.assertEqual(cm.exception.messages, want)

    def test_values_and_comments(self):
        got = self.spec().parse("Name: x # note\nStatus:\tOPEN\nPaths:\n\tone\n\n\ttwo\n")
        self.assertEqual(got, {"Name": "x", "Status": "open", "Paths": ["one", "two"]})


class Diffs(unittest.TestCase):
    def test_normal_format(self):
        five = b"1\n2\n3\n4\n5\n"
        cases = [
            (five, b"1\n2\nX\n4\n5\n", b"3c3\n< 3\n---\n> X\n"),
            (b"a\nb\nc\n", b"N\nM\na\nb\nc\n", b"0a1,2\n> N\n> M\n"),
            (b"1\n2\n3\n4\n", b"1\n4\n", b"2,3d1\n< 2\n< 3\n"),
            (b"a\nb\n", b"a\nb", b"2c2\n< b\n---\n> b\n"),
            (five, five, b""),
        ]
        for a, b, want in cases:
            with self.subTest(a=a, b=b):
                self.assertEqual(modeldiff.diff(a, b), want)

    def test_whitespace_flags(self):
        a, b = b"x  y\nz\r\n", b"x y\nz\n"
        self.assertNotEqual(modeldiff.diff(a, b, "b"), b"")
        self.assertEqual(modeldiff.diff(a, b, "bl"), b"")
        self.assertEqual(modeldiff.diff(b"xy\n", b"x y\n", "w"), b"")
        self.assertNotEqual(modeldiff.diff(b"xy\n", b"x y\n", "b"), b"")

    def test_other_formats(self):
        a, b = b"1\n2\n3\n", b"1\nX\n3\n"
        self.assertIn(b"@@ -1,3 +1,3 @@", modeldiff.diff(a, b, "u"))
        self.assertIn(b"***************", modeldiff.diff(a, b, "c"))
        self.assertEqual(modeldiff.diff(a, b, "n"), b"d2 1\na2 1\nX\n")
        self.assertEqual(modeldiff.diff(a, b, "s"),
                         b"add 0 chunks 0 lines\ndeleted 0 chunks 0 lines\nchanged 1 chunks 1 / 1 lines\n")


class Merges(unittest.TestCase):
    base = b"a\nb\nc\nd\ne\n"

    def test_separate_changes_merge(self):
        chunks, counts = modeldiff.merge3(self.base, b"a\nB\nc\nd\ne\n", b"a\nb\nc\nD\ne\n")
        self.assertEqual(chunks, [(15, b"a\n"), (10, b"B\n"), (15, b"c\n"), (12, b"D\n"), (15, b"e\n")])
        self.assertEqual(counts, {"theirs": 1, "yours": 1, "both": 0, "conflict": 0})
        self.assertEqual(modeldiff.merged_text(chunks), b"a\nB\nc\nD\ne\n")

    def test_a_change_at_the_top_still_counts(self):
        chunks, counts = modeldiff.merge3(self.base, b"T\n" + self.base, self.base)
        self.assertEqual(chunks[:2], [(15, b""), (10, b"T\n")], "an empty common chunk comes first")
        self.assertEqual(counts["theirs"], 1)

    def test_conflicts_and_equal_changes(self):
        chunks, counts = modeldiff.merge3(self.base, b"a\nX\nc\nd\nE\n", b"a\nY\nc\nd\nE\n")
        self.assertIn((17, b"b\n"), chunks)
        self.assertIn((26, b"X\n"), chunks)
        self.assertIn((28, b"Y\n"), chunks)
        self.assertIn((14, b"E\n"), chunks)
        self.assertEqual(counts, {"theirs": 0, "yours": 0, "both": 1, "conflict": 1})
        self.assertIsNone(modeldiff.merged_text(chunks))


    def test_whitespace_letters_make_blank_changes_equal(self):
        base, theirs, yours = b"a b\nx\nc\n", b"a  b\nx\nc\n", b"a b\nx\nC\n"
        _, counts = modeldiff.merge3(base, theirs, yours)
        self.assertEqual(counts, {"theirs": 1, "yours": 1, "both": 0, "conflict": 0})
        chunks, counts = modeldiff.merge3(base, theirs, yours, "b")
        self.assertEqual(counts, {"theirs": 0, "yours": 1, "both": 0, "conflict": 0})
        self.assertEqual(chunks, [(15, b"a b\nx\n"), (12, b"C\n")])


class MergesAgainstDiff3(unittest.TestCase):
    """Merges of changes that do not overlap give the text the standard
    diff3 -m gives, also where lines repeat and several diffs are equally
    short."""

    ALPHABET = ["a\n", "a\n", "a\n", "b\n", "c\n"]

    def edited(self, rng, base, regions):
        out, at = [], 0
        for start, end in regions:
            out += base[at:start]
            new = [rng.choice(self.ALPHABET) for _ in range(rng.randint(1, 3))]
            kind = rng.choice(["delete", "insert", "replace"])
            out += [] if kind == "delete" else new + base[start:end] if kind == "insert" else new
            at = end
        return out + base[at:]

    def triple(self, rng):
        """A base and two edits of it in regions apart from each other."""
        n = rng.randint(6, 30)
        base = [rng.choice(self.ALPHABET) for _ in range(n)]
        cuts = sorted(rng.sample(range(n + 1), rng.choice([2, 4, 4, 6])))
        regions = [(cuts[k], cuts[k + 1]) for k in range(0, len(cuts) - 1, 2)]
        theirs = self.edited(rng, base, regions[0::2])
        yours = self.edited(rng, base, regions[1::2])
        return ["".join(x).encode() for x in (base, theirs, yours)]

    def diff3(self, folder, base, theirs, yours):
        names = []
        for name, data in (("theirs", theirs), ("base", base), ("yours", yours)):
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(data)
            names.append(path)
        return subprocess.run(["diff3", "-m"] + names, capture_output=True, check=False)

    def test_the_same_text_as_diff3(self):
        if not shutil.which("diff3"):
            self.skipTest("diff3 (diffutils) is not installed")
        rng = random.Random(34)
        # diff3 runs diff twice: most of the time goes to starting those
        # programs, so that several triples are merged at once.
        triples = [t for t in (self.triple(rng) for _ in range(300))
                   if t[1] != t[2]]  # diff3 -m brackets an equal change as a conflict
        compared = 0
        with tempfile.TemporaryDirectory() as folder:
            def merged(numbered):
                number, (base, theirs, yours) = numbered
                own = os.path.join(folder, str(number))
                os.mkdir(own)
                return self.diff3(own, base, theirs, yours)
            with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
                results = list(pool.map(merged, enumerate(triples)))
        for (base, theirs, yours), result in zip(triples, results):
            self.assertIn(result.returncode, (0, 1), result.stderr)
            if result.returncode:
                continue
            compared += 1
            chunks, _ = modeldiff.merge3(base, theirs, yours)
            self.assertEqual(modeldiff.merged_text(chunks), result.stdout, (base, theirs, yours))
        self.assertGreater(compared, 200)

    def test_repeated_lines_are_aligned_as_diff3_aligns_them(self):
        chunks, counts = modeldiff.merge3(b"a\na\na\na\n", b"y\ny\na\na\na\n", b"a\na\na\n")
        self.assertEqual(modeldiff.merged_text(chunks), b"y\ny\na\na\n")
        self.assertEqual(counts, {"theirs": 1, "yours": 1, "both": 0, "conflict": 0})


class Annotation(unittest.TestCase):
    def test_lines_know_where_they_came_from(self):
        versions = [(1, b"a\nb\nc\n"), (2, b"a\nB\nc\n"), (3, b"a\nB\nc\nd\n")]
        got = [(ln.data, ln.lower, ln.upper) for ln in modeldiff.annotate(versions)]
        self.assertEqual(got, [(b"a\n", 1, None), (b"b\n", 1, 1), (b"B\n", 2, None),
                               (b"c\n", 1, None), (b"d\n", 3, None)])


if __name__ == "__main__":
    unittest.main()
