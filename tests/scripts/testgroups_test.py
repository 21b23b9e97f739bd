"""The grouping of a GoogleTest program's cases into ctest entries
(tests/testgroups.cmake), run by cmake on a made-up program and a table
of case times: entries of about the group's seconds, long suites split,
each entry's COST its seconds, the browser's cases apart, every case in
exactly one entry. And scripts/case-times.py, which writes the table
from a run's log."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# The made-up program: --gtest_list_tests lists these suites and cases,
# only those that a --gtest_filter of "*Part*" patterns matches when one
# is given.
PROGRAM = r'''#!%s
import fnmatch, sys
SUITES = %r
args = sys.argv[1:]
patterns = ["*"]
for a in args:
    if a.startswith("--gtest_filter="):
        patterns = a.split("=", 1)[1].split(":")
for suite, cases in SUITES:
    chosen = [c for c in cases if any(fnmatch.fnmatchcase(suite + "." + c, p) for p in patterns)]
    if chosen:
        print(suite + ".")
        for c in chosen:
            print("  " + c)
'''

SUITES = [
    ("Quick", ["A", "B", "C", "D", "E", "F", "G", "H", "I", "J"]),
    ("Slow", ["S1", "S2", "S3", "S4", "S5"]),
    ("Mid1", ["M1", "M2"]),
    ("Mid2", ["M3", "DISABLED_M4"]),
    ("Mid3", ["M5"]),
    ("Codes/Answers", ["Every/from_0", "Every/from_24"]),
    ("PageInChromium", ["Loads", "Clicks", "Types"]),
    ("Many", ["C%d" % i for i in range(50)]),
]

TIMES = """\
# a comment
20.0 fake_tests Slow.S1
20.0 fake_tests Slow.S2
20 fake_tests Slow.S3
20.0 fake_tests Slow.S4
20.0 fake_tests Slow.S5
10.0 fake_tests Mid1.M1
10.0 fake_tests Mid1.M2
8.0 fake_tests Mid2.M3
5.0 fake_tests Mid3.M5
30.1 fake_tests Codes/Answers.Every/from_0
30.1 fake_tests Codes/Answers.Every/from_24
25.0 fake_tests PageInChromium.Loads
99.0 other_tests Quick.A
"""


def write_groups(work, times=TIMES):
    """Runs the grouping; {entry: (cases, properties)}."""
    program = os.path.join(work, "fake_tests")
    with open(program, "w") as f:
        f.write(PROGRAM % (sys.executable, SUITES))
    os.chmod(program, 0o755)
    with open(os.path.join(work, "times.txt"), "w") as f:
        f.write(times)
    driver = os.path.join(work, "driver.cmake")
    with open(driver, "w") as f:
        f.write(textwrap.dedent("""\
            cmake_policy(VERSION 3.16)
            set(Q9_PROGRAM fake_tests)
            set(Q9_EXECUTABLE "{work}/fake_tests")
            set(Q9_LIST_FILE "{work}/entries.cmake")
            set(Q9_WORKING_DIRECTORY "{work}")
            set(Q9_ENVIRONMENT "TZ=UTC")
            set(Q9_BROWSER_FILTER "*Chromium*")
            set(Q9_CASE_TIMES "{work}/times.txt")
            set(Q9_CASE_SECONDS 0.3)
            set(Q9_BROWSER_CASE_SECONDS 15)
            set(Q9_GROUP_SECONDS 30)
            set(Q9_GROUP_CASES 30)
            set(Q9_GROUP_BROWSER_CASES 6)
            set(Q9_BROWSER_PROCESSORS 2)
            set(Q9_BROWSER_TIMEOUT 1200)
            set(Q9_GROUP_TIMEOUT 900)
            include("{source}/tests/testgroups.cmake")
            q9_write_test_groups()
            """).format(work=work, source=SOURCE))
    run = subprocess.run(["cmake", "-P", driver], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, universal_newlines=True)
    if run.returncode != 0:
        raise AssertionError("cmake -P failed:\n" + run.stdout)
    entries = {}
    with open(os.path.join(work, "entries.cmake")) as f:
        text = f.read()
    for name, filt in re.findall(r'add_test\("([^"]+)" "[^"]+" "--gtest_filter=([^"]*)"\)', text):
        entries[name] = [filt.split(":"), {}]
    for name, props in re.findall(r'set_tests_properties\("([^"]+)" PROPERTIES (.*)\)', text):
        for key in ("COST", "PROCESSORS", "TIMEOUT"):
            found = re.search(r"\b%s (\S+)" % key, props)
            if found:
                entries[name][1][key] = found.group(1)
    return entries


def cases_of(patterns):
    """The cases of SUITES a filter's patterns name."""
    import fnmatch
    return {s + "." + c for s, cases in SUITES for c in cases
            if not c.startswith("DISABLED_") and
            any(fnmatch.fnmatchcase(s + "." + c, p) for p in patterns)}


@unittest.skipIf(shutil.which("cmake") is None, "cmake is not installed")
class TestGroups(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="q9-testgroups-")
        cls.entries = write_groups(cls.work)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def cost(self, name):
        return int(self.entries[name][1]["COST"])

    def test_every_case_is_in_exactly_one_entry(self):
        seen = []
        for patterns, _ in self.entries.values():
            seen += sorted(cases_of(patterns))
        expected = sorted(cases_of(["*"]))
        self.assertEqual(sorted(seen), expected)

    def test_a_long_suite_is_split_into_entries_of_about_the_groups_seconds(self):
        parts = sorted(n for n in self.entries if n.startswith("fake_tests.Slow."))
        self.assertEqual(parts, ["fake_tests.Slow.%d" % i for i in range(1, 6)])
        for name in parts:
            self.assertEqual(len(self.entries[name][0]), 1, name)
            self.assertEqual(self.cost(name), 20, name)
        for n in (0, 24):
            name = "fake_tests.Codes/Answers.%d" % (1 + n // 24)
            self.assertEqual(self.entries[name][0], ["Codes/Answers.Every/from_%d" % n])
            self.assertEqual(self.cost(name), 31)

    def test_short_suites_share_an_entry_up_to_the_groups_seconds(self):
        # 20 and 8 seconds together; 5 more would be past 30.
        self.assertEqual(self.entries["fake_tests.Mid1..Mid2"][0], ["Mid1.*", "Mid2.*"])
        self.assertEqual(self.cost("fake_tests.Mid1..Mid2"), 28)
        self.assertEqual(self.entries["fake_tests.Mid3"][0], ["Mid3.*"])

    def test_cases_without_a_time_count_the_default(self):
        # Ten quick cases of 0.3 s: 3 seconds.
        self.assertEqual(self.entries["fake_tests.Quick"][0], ["Quick.*"])
        self.assertEqual(self.cost("fake_tests.Quick"), 3)
        self.assertNotIn("PROCESSORS", self.entries["fake_tests.Quick"][1])

    def test_a_suite_of_more_cases_than_an_entry_holds_is_split_by_count(self):
        many = [n for n in self.entries if "Many" in n]
        sizes = sorted(len([c for c in cases_of(self.entries[n][0]) if c.startswith("Many.")])
                       for n in many)
        self.assertEqual(sizes, [20, 30])

    def test_browser_cases_have_entries_of_their_own(self):
        browser = {n: e for n, e in self.entries.items() if "Chromium" in n}
        self.assertEqual(sorted(browser), ["fake_tests.PageInChromium.1",
                                           "fake_tests.PageInChromium.2"])
        self.assertEqual(browser["fake_tests.PageInChromium.1"][0], ["PageInChromium.Loads"])
        self.assertEqual(browser["fake_tests.PageInChromium.2"][0],
                         ["PageInChromium.Clicks", "PageInChromium.Types"])
        self.assertEqual([e[1]["COST"] for _, e in sorted(browser.items())], ["25", "30"])
        for _, props in browser.values():
            self.assertEqual(props["PROCESSORS"], "2")
            self.assertEqual(props["TIMEOUT"], "1200")


class CaseTimes(unittest.TestCase):
    """scripts/case-times.py: a ctest log into the table."""

    LOG = textwrap.dedent("""\
        1/3 Testing: fake_tests.Quick
        1/3 Test: fake_tests.Quick
        Command: "/build/tests/fake_tests" "--gtest_filter=Quick.*"
        Directory: /build/tests
        Output:
        ----------------------------------------------------------
        [==========] Running 2 tests from 1 test suite.
        [ RUN      ] Quick.A
        [       OK ] Quick.A (2500 ms)
        [ RUN      ] Quick.B
        [       OK ] Quick.B (12 ms)
        [==========] 2 tests from 1 test suite ran. (2512 ms total)
        <end of output>
        Test time =   2.60 sec
        ----------------------------------------------------------
        Test Passed.
        2/3 Testing: fake_tests.Codes/Answers
        2/3 Test: fake_tests.Codes/Answers
        Command: "/build/tests/fake_tests" "--gtest_filter=Codes/Answers.*"
        Output:
        ----------------------------------------------------------
        [==========] Running 1 test from 1 test suite.
        [       OK ] Codes/Answers.Every/from_0 (30100 ms)
        <end of output>
        Test time =  30.20 sec
        3/3 Testing: browser_walk_normal_1
        3/3 Test: browser_walk_normal_1
        Command: "/usr/bin/python3" "walk.py" "--part" "1"
        Output:
        ----------------------------------------------------------
        [       OK ] Not.AGoogleTestLine (5000 ms)
        the walk passed
        <end of output>
        Test time = 120.40 sec
        """)

    def run_script(self, *args):
        return subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "case-times.py")] +
                              list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              universal_newlines=True)

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="q9-casetimes-")
        self.log = os.path.join(self.work, "LastTest.log")
        self.out = os.path.join(self.work, "casetimes.txt")
        with open(self.log, "w") as f:
            f.write(self.LOG)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def table(self):
        with open(self.out) as f:
            return [line.rstrip("\n") for line in f if not line.startswith("#")]

    def test_the_logs_cases_and_other_entries_make_the_table(self):
        run = self.run_script("--log", self.log, "--out", self.out, "--replace")
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertEqual(self.table(), ["120.4 browser_walk_normal_1 -",
                                        "30.1 fake_tests Codes/Answers.Every/from_0",
                                        "2.5 fake_tests Quick.A"])

    def test_times_the_log_does_not_hold_are_kept_unless_replaced(self):
        with open(self.out, "w") as f:
            f.write("# old\n9.0 fake_tests Quick.A\n7.0 other_tests Old.Case\n")
        run = self.run_script("--log", self.log, "--out", self.out)
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertIn("7.0 other_tests Old.Case", self.table())
        self.assertIn("2.5 fake_tests Quick.A", self.table())
        self.assertNotIn("9.0 fake_tests Quick.A", self.table())
        run = self.run_script("--log", self.log, "--out", self.out, "--replace")
        self.assertNotIn("7.0 other_tests Old.Case", self.table())

    def test_a_loaded_runs_times_are_scaled_to_the_tables(self):
        # The table's times over the log's, for the cases of a second or
        # more in both: 0.5, 0.5 and 1.0 / 2.5 = 0.4, whose median is 0.5;
        # Old.Case, which the log does not hold, keeps its time.
        with open(self.out, "w") as f:
            f.write("60.2 browser_walk_normal_1 -\n15.05 fake_tests Codes/Answers.Every/from_0\n"
                    "1.0 fake_tests Quick.A\n7.0 other_tests Old.Case\n")
        run = self.run_script("--log", self.log, "--out", self.out, "--scale", "auto")
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertEqual(self.table(), ["60.2 browser_walk_normal_1 -",
                                        "15.1 fake_tests Codes/Answers.Every/from_0",
                                        "1.2 fake_tests Quick.A",
                                        "7.0 other_tests Old.Case"])
        run = self.run_script("--log", self.log, "--out", self.out, "--scale", "2", "--replace")
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertEqual(self.table(), ["240.8 browser_walk_normal_1 -",
                                        "60.2 fake_tests Codes/Answers.Every/from_0",
                                        "5.0 fake_tests Quick.A"])
        # No case in both: nothing to scale by, and the table is kept.
        with open(self.out, "w") as f:
            f.write("7.0 other_tests Old.Case\n")
        run = self.run_script("--log", self.log, "--out", self.out, "--scale", "auto")
        self.assertNotEqual(run.returncode, 0)
        self.assertEqual(self.table(), ["7.0 other_tests Old.Case"])

    def test_a_log_without_times_changes_nothing(self):
        with open(self.log, "w") as f:
            f.write("nothing\n")
        run = self.run_script("--log", self.log, "--out", self.out)
        self.assertNotEqual(run.returncode, 0)
        self.assertFalse(os.path.exists(self.out))


if __name__ == "__main__":
    unittest.main()
