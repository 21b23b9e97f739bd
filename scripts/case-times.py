#!/usr/bin/env python3
"""Writes tests/casetimes.txt, the seconds each test case took, from the
log of a ctest run (build/test/Testing/Temporary/LastTest.log).

ctest groups a GoogleTest program's cases into entries of about the same
seconds by this file, and starts the longest entries first
(tests/testgroups.cmake). A line holds the seconds, the program and the
case ("Suite.Case"); an entry that is no GoogleTest program (the browser
walk, a module of the test server's tests) has its own name for the
program and "-" for the case. Cases quicker than --min are left out (they
count as quick ones). The times of cases the log does not hold are kept,
unless --replace is given.

    scripts/case-times.py                      # after scripts/test.sh
    scripts/case-times.py --log other/LastTest.log --replace
    scripts/case-times.py --scale auto     # after a run on a loaded machine

A run on a machine that other work loads takes longer throughout; --scale
multiplies the log's times by a factor, or with "auto" by the median of
the table's time over the log's for the cases both hold (of a second or
more), so that the table keeps one machine's seconds.
"""

import argparse
import os
import re
import sys

HEADER = """\
# The seconds each test case took in one run of the tests (with the
# sanitizers, several tests at once), by which ctest groups a program's
# cases into entries and starts the longest first (tests/testgroups.cmake).
# Written by scripts/case-times.py from a run's log: <seconds> <program>
# <case>; "-" for the case of an entry that is no GoogleTest program.
"""

CASE = re.compile(r"^\[       OK \] (\S+) \((\d+) ms\)$")
TESTING = re.compile(r"^\d+/\d+ Testing: (\S+)$")
COMMAND = re.compile(r'^Command: "([^"]+)"')
TEST_TIME = re.compile(r"^Test time = +([\d.]+) sec$")


def read_log(path):
    """{(program, case): seconds} from a ctest log."""
    times = {}
    entry = program = None
    gtest = False
    with open(path, encoding="utf-8", errors="replace") as log:
        for line in log:
            line = line.rstrip("\n")
            found = TESTING.match(line)
            if found:
                entry, program, gtest = found.group(1), None, False
                continue
            found = COMMAND.match(line)
            if found and entry:
                program = os.path.basename(found.group(1))
                continue
            if line.startswith("[==========]"):
                gtest = True
            found = CASE.match(line)
            if found and program and gtest:
                times[(program, found.group(1))] = int(found.group(2)) / 1000.0
                continue
            found = TEST_TIME.match(line)
            if found and entry and not gtest:
                times[(entry, "-")] = float(found.group(1))
    return times


def read_table(path):
    times = {}
    if not os.path.exists(path):
        return times
    with open(path, encoding="utf-8") as table:
        for line in table:
            parts = line.split()
            if len(parts) == 3 and not line.startswith("#"):
                times[(parts[1], parts[2])] = float(parts[0])
    return times


def median_ratio(table, found):
    """The median of table / found over the cases of a second or more in
    both, or None when there are none."""
    ratios = sorted(table[key] / found[key] for key in found
                    if key in table and found[key] >= 1.0 and table[key] >= 1.0)
    if not ratios:
        return None
    return ratios[len(ratios) // 2]


def main():
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--log", default=os.path.join(source, "build", "test", "Testing", "Temporary",
                                                 "LastTest.log"))
    p.add_argument("--out", default=os.path.join(source, "tests", "casetimes.txt"))
    p.add_argument("--min", type=float, default=0.5, help="seconds of the quickest case kept")
    p.add_argument("--replace", action="store_true",
                   help="keep no time that the log does not hold")
    p.add_argument("--scale", default="1",
                   help='a factor for the log\'s times, or "auto" (see above)')
    args = p.parse_args()
    found = read_log(args.log)
    if not found:
        print("no test times in %s" % args.log, file=sys.stderr)
        return 1
    table = read_table(args.out)
    if args.scale == "auto":
        scale = median_ratio(table, found)
        if scale is None:
            print("no case of a second or more in both %s and the log" % args.out,
                  file=sys.stderr)
            return 1
    else:
        scale = float(args.scale)
    if scale != 1:
        print("the log's times times %.2f" % scale)
        found = {key: seconds * scale for key, seconds in found.items()}
    times = {} if args.replace else table
    times.update(found)
    kept = sorted((key for key, seconds in times.items() if seconds >= args.min),
                  key=lambda k: (k[0], -times[k], k[1]))
    with open(args.out, "w", encoding="utf-8") as out:
        out.write(HEADER)
        for program, case in kept:
            out.write("%.1f %s %s\n" % (times[(program, case)], program, case))
    print("%d times of %d cases into %s" % (len(kept), len(times), args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
