#!/usr/bin/env python3
"""Prints the model-depot fixture of the diff-page benchmark: the file
//depot/big.c in two revisions of N lines (default 10,000) that differ in
C changed lines (default 1,000), spread evenly, and the user and client
the page runs as."""
import sys


def main():
    lines = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    changes = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    step = max(lines // changes, 1)
    left = ["int value%d = %d; /* line %d */" % (i, i * 7, i) for i in range(lines)]
    right = list(left)
    for k in range(changes):
        i = k * step + step // 2
        if i < lines:
            right[i] = "int value%d = %d; /* changed <%d> */" % (i, i * 11, k)

    def content(rows):
        return "\\n".join(r.replace('"', '\\"') for r in rows) + "\\n"

    print("level 33\nsecurity none\n"
          "depot depot type=local desc=\"d\\n\" time=1704103200\n"
          "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
          "client alice-ws owner=alice host=\"\" root=/ws/alice desc=\"w\\n\" "
          "update=1704103200 access=1704103200\n"
          "    view //depot/... //alice-ws/...\n"
          "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
          "    add //depot/big.c content=\"%s\"\n"
          "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
          "    edit //depot/big.c content=\"%s\"" % (content(left), content(right)))


if __name__ == "__main__":
    main()
