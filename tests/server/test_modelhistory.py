"""The model's diffs are correct diffs: the normal format applied to the
left text gives the right text, for random pairs of texts, with the
command letters and ranges the side-by-side diff page reads."""

import random
import re
import unittest

import modeldiff

COMMAND = re.compile(rb"^(\d+)(?:,(\d+))?([acd])(\d+)(?:,(\d+))?$")


def apply_normal(left, diff):
    """The right text rebuilt from the left lines and a normal diff."""
    lines = modeldiff.split_lines(left)
    out = []
    done = 0  # left lines copied or dropped so far
    body = diff.split(b"\n")[:-1] if diff else []
    i = 0
    while i < len(body):
        m = COMMAND.match(body[i])
        if not m:
            raise AssertionError("not a command line: %r" % body[i])
        l1 = int(m.group(1))
        l2 = int(m.group(2) or m.group(1))
        op = m.group(3)
        i += 1
        old, new = [], []
        while i < len(body) and body[i][:2] in (b"< ", b"> ") or (i < len(body) and body[i] == b"---"):
            if body[i].startswith(b"< "):
                old.append(body[i][2:] + b"\n")
            elif body[i].startswith(b"> "):
                new.append(body[i][2:] + b"\n")
            i += 1
        if op == b"a":
            out += lines[done:l1]
            done = l1
        else:
            out += lines[done : l1 - 1]
            assert lines[l1 - 1 : l2] == old, (lines[l1 - 1 : l2], old)
            done = l2
        out += new
    out += lines[done:]
    return b"".join(out)


class NormalDiffIsCorrect(unittest.TestCase):
    def test_random_texts(self):
        rng = random.Random(37)
        for _ in range(500):
            words = [b"a", b"b", b"c", b"d", b"<x>", b""]
            left = b"".join(rng.choice(words) + b"\n" for _ in range(rng.randint(0, 12)))
            right = b"".join(rng.choice(words) + b"\n" for _ in range(rng.randint(0, 12)))
            diff = modeldiff.diff(left, right)
            self.assertEqual(apply_normal(left, diff), right, (left, right, diff))

    def test_hunk_kinds(self):
        cases = [
            (b"a\nb\nc\nd\ne\n", b"a\nb\nC\nd\ne\n", b"3c3\n"),
            (b"a\nb\nc\n", b"x\ny\na\nb\nc\n", b"0a1,2\n"),
            (b"a\nb\nc\nd\n", b"a\nd\n", b"2,3d1\n"),
        ]
        for left, right, first in cases:
            diff = modeldiff.diff(left, right)
            self.assertTrue(diff.startswith(first), diff)
            self.assertEqual(apply_normal(left, diff), right)


if __name__ == "__main__":
    unittest.main()
