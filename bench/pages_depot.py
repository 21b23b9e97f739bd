#!/usr/bin/env python3
"""Prints the model-depot fixture of the pages benchmark (bench/run_pages_bench.sh).

    pages_depot.py [--small | --huge]

The user "bench" works in the client "bench-ws". The depot holds:
- folders //depot/f10/, f100/ and f1000/ of that many files (and a
  subfolder "sub"), every ninth file open for edit in bench-ws, some of
  them in the pending changelist 2, every fifth synced one revision back;
- text files //depot/text/lines1000.txt and lines10000.txt;
- //depot/hist/h10.c, h100.c and h1000.c with that many revisions, and
  //depot/hist/a100.c with 100 revisions, each adding one line;
- //depot/diff/dN.c (N = 1000, 10000, 100000 lines) in two revisions
  that differ in every tenth line (every thousandth of the longest);
- 1,000 clients, 500 jobs (some fixed by changes), and the labels
  "l10" and "l1000" of 10 and 1,000 files.
With --small it holds only the user, 10 clients and nothing else (for the
10-row client list). With --huge it holds the user, the client bench-ws and
the lists that reach far past the page-content limit: the folder
//depot/f10000/ of 10,000 files (laid out, opened and synced as the
folders above) and //depot/hist/h10000.c of 10,000 revisions.
"""
import sys

TIME = 1704103200


def q(text):
    """A double-quoted fixture value."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def head(out, clients):
    out += ["level 33", "security none",
            'depot depot type=local desc="Depot.\\n" time=%d' % TIME,
            "user bench email=bench@example.com name=%s update=%d access=%d"
            % (q("Bench <Mark> & Co"), TIME, TIME)]
    for i in range(1, clients):
        out.append("client ws%04d owner=user%d host=%s root=/home/user%d/ws%04d desc=%s "
                   "update=%d access=%d" % (i, i % 10, q("" if i % 3 else "build"), i % 10, i,
                                            q("Workspace %d of user%d <main & release>.\n"
                                              % (i, i % 10)), TIME + i * 60, TIME + 3600 + i * 60))
        out.append("    view //depot/... //ws%04d/..." % i)


def text_file(lines):
    return "".join("%6d: v%d = compute(%d) & 0x%x;\n" % (i + 1, i, i * 7, i % 97)
                   for i in range(lines))


def diff_pair(lines):
    left = ["int value%d = %d; /* line %d */" % (i, i * 7, i) for i in range(lines)]
    right = list(left)
    # The model depot's diff takes long for many changes in a long file.
    step = 10 if lines <= 10000 else 1000
    for i in range(step // 2, lines, step):
        right[i] = "int value%d = %d; /* changed <%d> & \"more\" */" % (i, i * 11, i)
    return "\n".join(left) + "\n", "\n".join(right) + "\n"


class Changes:
    def __init__(self, out):
        self.out = out
        self.number = 0

    def new(self, desc, user="bench"):
        self.number += 1
        self.out.append("change %d submitted user=%s client=bench-ws time=%d desc=%s"
                        % (self.number, user, TIME + 600 * self.number, q(desc)))
        return self.number

    def file(self, action, path, content):
        self.out.append("    %s %s type=text content=%s" % (action, path, q(content)))


def folders(changes, have, opened, counts=(10, 100, 1000)):
    for count in counts:
        changes.new("Add the %d files of f%d <folder> & \"sub\".\n" % (count, count))
        changes.file("add", "//depot/f%d/sub/readme.txt" % count, "sub\n")
        for i in range(count):
            changes.file("add", "//depot/f%d/file%04d.c" % (count, i), "int f%d;\n" % i)
        changes.new("Edit every file of f%d.\n" % count)
        for i in range(count):
            path = "//depot/f%d/file%04d.c" % (count, i)
            changes.file("edit", path, "int f%d = %d;\n" % (i, i))
            have.append((path, 1 if i % 5 == 0 else 2))
            if i % 9 == 0:
                opened.append((path, 2 if i % 27 == 0 else None))


def histories(changes):
    annotated = []
    for r in range(1, 1001):
        changes.new("Revision %d of the history files: <b>bold</b> & \"quoted\".\n\nMore text.\n" % r,
                    user="bench" if r % 3 else "ann")
        for n in (10, 100, 1000):
            if r <= n:
                changes.file("add" if r == 1 else "edit", "//depot/hist/h%d.c" % n,
                             "revision %d of h%d\n" % (r, n))
        if r <= 100:
            annotated.append("line %d: added in revision %d <&>\n" % (r, r))
            changes.file("add" if r == 1 else "edit", "//depot/hist/a100.c", "".join(annotated))


def huge(out):
    """The folder of 10,000 files and the history of 10,000 revisions."""
    changes = Changes(out)
    have, opened = [], []
    folders(changes, have, opened, (10000,))
    for r in range(1, 10001):
        changes.new("Revision %d of the long history: <b>bold</b> & \"quoted\".\n\nMore text.\n" % r,
                    user="bench" if r % 3 else "ann")
        changes.file("add" if r == 1 else "edit", "//depot/hist/h10000.c",
                     "revision %d of h10000\n" % r)
    pending = changes.number + 1
    out.append("change %d pending user=bench client=bench-ws time=%d desc=%s"
               % (pending, TIME + 600 * pending, q("Work in progress <b> & \"more\".\n")))
    workspace(out, have, opened, pending)


def workspace(out, have, opened, pending):
    out.append("client bench-ws owner=bench host=\"\" root=/ws/bench desc=\"w\\n\" "
               "update=%d access=%d" % (TIME, TIME))
    out.append("    view //depot/... //bench-ws/...")
    for path, rev in have:
        out.append("    have %s %d" % (path, rev))
    for path, in_pending in opened:
        out.append("    open %s edit%s" % (path, " change=%d" % pending if in_pending else ""))


def main():
    small = "--small" in sys.argv[1:]
    if "--huge" in sys.argv[1:]:
        out = []
        head(out, 1)
        huge(out)
        print("\n".join(out))
        return
    out = []
    head(out, 11 if small else 1000)
    if small:
        out.append("client bench-ws owner=bench host=\"\" root=/ws/bench desc=\"w\\n\" "
                   "update=%d access=%d" % (TIME, TIME))
        out.append("    view //depot/... //bench-ws/...")
        print("\n".join(out))
        return
    changes = Changes(out)
    have, opened = [], []
    folders(changes, have, opened)
    changes.new("Add the text files.\n")
    for n in (1000, 10000):
        changes.file("add", "//depot/text/lines%d.txt" % n, text_file(n))
    histories(changes)
    pairs = {n: diff_pair(n) for n in (1000, 10000, 100000)}
    changes.new("Add the diff files.\n")
    for n, (left, _) in pairs.items():
        changes.file("add", "//depot/diff/d%d.c" % n, left)
    changes.new("Change every tenth line of the diff files.\n")
    for n, (_, right) in pairs.items():
        changes.file("edit", "//depot/diff/d%d.c" % n, right)
    pending = changes.number + 1
    out.append("change %d pending user=bench client=bench-ws time=%d desc=%s"
               % (pending, TIME + 600 * pending, q("Work in progress <b> & \"more\".\n")))
    workspace(out, have, opened, pending)
    for name, count in (("l10", 10), ("l1000", 1000)):
        out.append("label %s owner=bench desc=%s options=unlocked update=%d access=%d"
                   % (name, q("The %d files <of> & f1000.\n" % count), TIME, TIME))
        for i in range(count):
            out.append("    file //depot/f1000/file%04d.c %d" % (i, 1 + i % 2))
    statuses = ("open", "closed", "suspended")
    for i in range(1, 501):
        out.append("job job%06d Status=%s User=user%d Date=%s Description=%s"
                   % (i, statuses[i % 3], i % 10, q("2024/01/%02d 10:00:00" % (1 + i % 28)),
                      q("Job %d: the <widget> & its \"frame\".\n\nMore about it.\n" % i)))
    for i in range(1, 501, 5):
        out.append("fix job%06d change=%d" % (i, 10 + i))
    print("\n".join(out))


if __name__ == "__main__":
    main()
